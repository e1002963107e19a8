// Apps at the workstation, as a user brings a new app to a logger and measures with it: the user
// opens the device, types its login, installs an app package (uploaded over SFTP to the device's
// OpenSSH, then installed by the device), activates the new app, starts a measurement and watches
// its live data in the editor's curve view for ten seconds, stops it, downloads the device's
// recording with the file explorer and opens it from the data archive in the curve window.
//
// The device's SSH port is 22 and its app answers on the fixed app port, so the journey runs in a
// network of its own.

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormDataBase.h"
#include "shell/vrkFormEditDevice.h"
#include "shell/vrkMain.h"
#include "shell/vrkShellConsts.h"
#include "support/qzMosquitto.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace journey;
using kavreljourney::clickFirstFile;
using kavreljourney::openAllData;
using kavreljourney::tickAllChannels;
using kavreljourney::waitForNode;

namespace {

using kavreljourney::appEntry;
using kavreljourney::clickEntry;

const char* const kPackage = "/data/kolvane.bin";

// A logger whose only app is inactive; the package adds the Kolvane app (the list counts its entry
// once the package is installed), which answers on the app port with live records (eight float columns behind eight
// unused bytes, as the app sends them).
QByteArray scenario(const QString& installRoot)
{
    QByteArray d = R"({"udp":{},"devices":[{"serial":"A1","address":"127.0.0.3","acceptSets":true,
  "installRoot":"@ROOT",
  "idn":"Sim,nuvodevice,kolvane,2,{serial},{address},{port},1.2.3,20230415,Halle,",
  "values":{"SYSTem:NAME":"\"Pumpwerk Ost\"","SYSTem:COMMent":"\"\"",
    "SYSTem:APPS:COUNt":"1",
    "SYSTem:APPS0:VERSion":"2","SYSTem:APPS0:MAINversion":"1","SYSTem:APPS0:ID":"genericlog",
    "SYSTem:APPS0:NAME":"\"Generic Logger\"","SYSTem:APPS0:DESC":"\"\"",
    "SYSTem:APPS1:VERSion":"1","SYSTem:APPS1:MAINversion":"1","SYSTem:APPS1:ID":"kolvane",
    "SYSTem:APPS1:NAME":"\"Kolvane\"","SYSTem:APPS1:DESC":"\"\"",
    "SYSTem:APPS:ACTIvate":"\"\""},
  "types":{"SYSTem:APPS:ACTIvate":"raw"},
  "installs":{"@PKG":{"SYSTem:APPS:COUNt":"2"}},
  "replies":{
    "SYSTem:VERSION?":"\"devicemanager=6.2.1\",\"bsp=yocto-dunfell-3.1.20\",\"hwid=brastel-a\"",
    "SYSTem:APPS:INSTall:FTPUploadpath?":"\"/data\"",
    "SYSTem:COMMunicate:NETwork:DEVice:COUNt?":"0","SYSTem:COMMunicate:NETwork:AP:COUNt?":"0",
    "SYSTem:COMMunicate:NETwork:WAN:ENABLE?":"0",
    "SYSTem:CLOCK:SOURCE?":"NTP","SYSTem:CLOCK:NTP:INTerval?":"60","SYSTem:CLOCK:NTP:HOSTname?":"\"127.0.0.1\"",
    "SYSTem:SERVICE:HOST?":"\"127.0.0.1\"","SYSTem:SERVICE:PORT?":"2222","SYSTem:SERVICE:KEY?":"\"\"",
    "SYSTem:SERVICE:STATUS?":"0"},
  "apps":[{"id":"kolvane","port":5024,"acceptSets":true,"replies":{"STAT:OPER:COND?":"72"},
    "stream":{"block":"records","recordPrefix":8,"columns":8,"samplesPerPoll":20}}]}]})";
    return d.replace("@ROOT", installRoot.toUtf8()).replace("@PKG", kPackage);
}

void writeRecording(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    TqzDataFilerYlf4 f(path);
    for (const char* name : { "AIN1", "AIN2" }) {
        auto c = qz::createVariable<TqzChannelSimple>();
        c->SetName(QString::fromLatin1(name));
        c->SetxDelta(0.1);
        c->SetTriggerTime(qz::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
        for (int i = 0; i < 100; ++i)
            c->AppendY(name[3] == '1' ? i * 0.5 : 100.0 - i);
        f.Add(std::move(c));
    }
    ASSERT_TRUE(f.Save());
}

TEST(KavrelApps, AnAppInstalledOverSftpActivatedMeasuredLiveAndItsRecordingOpenedFromTheArchive)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    qztest::SshServer sshd;
    sshd.setListen(QStringLiteral("127.0.0.3"), 22);
    ASSERT_TRUE(sshd.start()) << sshd.error().toStdString();
    const QString onDevice = sshd.root() + QStringLiteral("/sde/kolvane_20240506_070809.ylf");
    writeRecording(onDevice);
    sshd.handToUser(sshd.root() + QStringLiteral("/sde"));
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(scenario(sshd.root()))) << sim.error().toStdString();

    // The package the user has on the workstation.
    const QString package = session().home() + QStringLiteral("/Downloads/kolvane.bin");
    QDir().mkpath(QFileInfo(package).path());
    QByteArray packageBytes;
    for (int i = 0; i < 70000; ++i)
        packageBytes.append(char(i * 7 % 251));
    {
        QFile f(package);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(packageBytes);
    }

    kavreljourney::Workstation ws(sim.udpPort());
    ASSERT_TRUE(waitFor([&] { return ws.deviceItem(QStringLiteral("A1")) != nullptr; }));
    TFormEditDevice* editor = ws.openDevice(ws.deviceItem(QStringLiteral("A1")));
    ASSERT_TRUE(editor);
    auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    ASSERT_TRUE(page);
    typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDeviceUsername"))), sshd.user());
    typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDevicePassword"))), sshd.password());
    shot(QStringLiteral("apps-device-opened"));

    // "App installieren": the package is chosen in the file dialog, uploaded and installed.
    {
        ModalAnswer choose(QStringLiteral("apps-install-choose-package"), chooseFile(package));
        ModalAnswer hostKey(QStringLiteral("apps-install-host-key"), clickStandardButton(QMessageBox::Yes), 20000,
            [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
        clickAction(editor, editor->Action(QStringLiteral("actInstallApp")));
        ASSERT_TRUE(choose.answered());
    }
    ASSERT_TRUE(waitFor([&] { return appEntry(editor, QStringLiteral("Kolvane")) != nullptr; }, 30000))
        << ws.logbookLines().join('\n').toStdString();
    EXPECT_EQ(qztest::readFile(sshd.root() + QString::fromLatin1(kPackage)), packageBytes);
    EXPECT_TRUE(sim.received(QStringLiteral("A1"))
                    .contains(QStringLiteral("SYST:APPS:INSTall:FILE \"%1\"").arg(QString::fromLatin1(kPackage))))
        << sim.received(QStringLiteral("A1")).join('\n').toStdString();
    shot(QStringLiteral("apps-installed"));

    // The new app is activated from its entry.
    clickEntry(editor, appEntry(editor, QStringLiteral("Kolvane")));
    clickAction(editor, editor->Action(QStringLiteral("actActivateApp")));
    ASSERT_TRUE(waitFor(
        [&] {
            TNuvoDevice* d = editor->GetDevice();
            return d && d->ActiveApp() && d->ActiveApp()->ID() == QStringLiteral("kolvane")
                && editor->Action(QStringLiteral("actStartMeasurement"))->isEnabled();
        },
        30000))
        << ws.logbookLines().join('\n').toStdString() << "\n"
        << sim.received(QStringLiteral("A1")).join('\n').toStdString() << "\nselected "
        << (editor->AppList()->currentItem() ? editor->AppList()->currentItem()->text().toStdString() : "none")
        << " enabled " << editor->Action(QStringLiteral("actActivateApp"))->isEnabled();
    EXPECT_TRUE(sim.received(QStringLiteral("A1")).contains(QStringLiteral("SYST:APPS:ACTI kolvane")));
    shot(QStringLiteral("apps-activated"));

    // "Messung starten": the measure tab shows; the user has the view add the app's channels
    // ("Kanäle automatisch hinzufügen") and watches the live data for ten seconds.
    clickAction(editor, editor->Action(QStringLiteral("actStartMeasurement")));
    TFormCurveViewBase* view = editor->CurveView();
    ASSERT_TRUE(waitFor([&] { return view->isVisible() && view->DataChannels().Count() > 0; }))
        << ws.logbookLines().join('\n').toStdString();
    clickAction(view, view->Action(QStringLiteral("actAutoChannels")));
    ASSERT_TRUE(waitFor([&] { return view->Curve().Count() > 0; })) << view->DataChannels().Count();
    TNuvoApp* app = editor->GetDevice()->ActiveApp();
    auto* live = qobject_cast<TqzChannelSimple*>(app->Channels()->Items(0)->Data());
    ASSERT_TRUE(live);
    QElapsedTimer watching;
    watching.start();
    qint64 shownAt5s = -1;
    waitFor(
        [&] {
            if (shownAt5s < 0 && watching.elapsed() >= 5000) {
                shownAt5s = live->Count();
                shot(QStringLiteral("apps-live-data-5s"));
            }
            return watching.elapsed() >= 10000;
        },
        20000);
    shot(QStringLiteral("apps-live-data-10s"));
    EXPECT_GT(view->Curve().Count(), 0);
    EXPECT_GT(live->Count(), shownAt5s) << "the live data stood still";
    clickAction(editor, editor->Action(QStringLiteral("actStopMeasurement")));
    ASSERT_TRUE(waitFor([&] { return !app->Running(); }));
    // The app was told to start, streamed, and was told to stop.
    const QStringList appLines = sim.received(QStringLiteral("A1"), QStringLiteral("kolvane"));
    EXPECT_FALSE(appLines.filter(QStringLiteral("TRIGger:READyfromhost")).isEmpty())
        << appLines.join('\n').toStdString();
    EXPECT_TRUE(appLines.contains(QStringLiteral("MEAS:DATA:OPEN 1")));
    EXPECT_TRUE(appLines.contains(QStringLiteral("TRIG:STOP")));
    // Every record the device sent arrived once, in order.
    ASSERT_GT(live->Count(), 100);
    for (qint64 i = 0; i < live->Count(); ++i)
        ASSERT_EQ(live->ValueY(i), double(i)) << "sample " << i;
    shot(QStringLiteral("apps-measurement-stopped"));

    // The device's recording, downloaded with the file explorer.
    ModalAnswer hostKey(QStringLiteral("apps-explorer-host-key"), clickStandardButton(QMessageBox::Yes), 8000,
        [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
    kavreljourney::clickTab(editor->Pages(), editor->Tab("tsExplorer"));
    TFormDataExplorer* explorer = editor->DataExplorer();
    ASSERT_TRUE(explorer);
    QTreeWidgetItem* file = waitForNode(explorer->Tree(), QStringLiteral("kolvane_20240506_070809.ylf"));
    ASSERT_TRUE(file) << ws.logbookLines().join('\n').toStdString();
    clickItem(explorer->Tree(), file);
    clickAction(explorer, explorer->ActionDownload());
    const QString local = explorer->LocalFileName(QStringLiteral("kolvane_20240506_070809.ylf"));
    ASSERT_FALSE(local.isEmpty());
    ASSERT_TRUE(waitFor([&] { return QFileInfo(local).size() == QFileInfo(onDevice).size(); }, 20000))
        << ws.logbookLines().join('\n').toStdString();
    EXPECT_EQ(qztest::readFile(local), qztest::readFile(onDevice));
    shot(QStringLiteral("apps-recording-downloaded"));

    // The data archive lists it; "Daten anzeigen" shows its channels in the curve window.
    TFormDataBase* doc = openAllData(ws, 1);
    ASSERT_TRUE(doc);
    EXPECT_EQ(clickFirstFile(doc), QStringLiteral("kolvane_20240506_070809.ylf"));
    ASSERT_EQ(doc->SelectedFiles(), QStringList { local });
    shot(QStringLiteral("apps-recording-in-archive"));
    doc->BuildPopup();
    QAction* show = nullptr;
    for (QAction* a : doc->PopupOperations().actions())
        if (a->text() == QStringLiteral("Daten anzeigen"))
            show = a;
    ASSERT_TRUE(show);
    show->trigger(); // the popup's entry, chosen
    TFormCurveViewBase* curve = nullptr;
    EXPECT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::allWidgets()) // the curve window is a tool window of its own
            if (auto* v = qobject_cast<TFormCurveViewBase*>(w);
                v && v != view && v->isVisible() && v->ChannelTree().topLevelItemCount() == 2)
                curve = v;
        return curve != nullptr;
    }));
    if (curve) {
        tickAllChannels(curve->ChannelTree());
        EXPECT_TRUE(waitFor([&] { return curve->Curve().Count() == 2; })) << curve->Curve().Count();
    }
    shot(QStringLiteral("apps-recording-in-curve-window"));
    ws.closeMainWindow();
}

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
