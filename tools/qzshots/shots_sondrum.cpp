// The file utility: its main window with a recording opened and two channels previewed, the batch
// conversion after a run over a folder where a.ylf and a.ylfz lie side by side, the settings
// dialog and the curve window with channels of two files.

#include "tools/qzshots/qzShots.h"

#include "base/gui/about/qzAboutApplInfo.h"
#include "base/qzDateTime.h"
#include "programs/sondrum/lib/FormCurve.h"
#include "programs/sondrum/lib/FormWhitelabelingEditor.h"
#include "programs/sondrum/lib/FormYlfInfos.h"
#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/lib/plwFormBatchConvert.h"
#include "programs/sondrum/lib/plwFormSettings.h"
#include "programs/sondrum/lib/plwGlobals.h"
#include "programs/sondrum/lib/qzWhitelabeling.h"
#include "programs/sondrum/lib/sdDataExplorerWindow.h"
#include "programs/sondrum/lib/sdFormSelectDevice.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/qzGunzip.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "qz/qzDevices/gui/qzDataExplorerPaths.h"
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>

namespace {

// Keeps the shot's files while its window lives.
class ShotFolder : public QObject {
public:
    using QObject::QObject;
    // Deleted from disk together with this object, which the shots make a child of their window.
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the reader is gone by the time its folder is
    // removed. Channels taken from the reader are valid only as long as it is kept here.
    std::unique_ptr<TqzDataFilerZerinStreaming> reader;
};

// Writes one minute of four channels to path. The phase tells recordings apart, but enters only
// the acceleration and the temperature: with phase 2 the temperature starts at 42 instead of 40,
// while brake and speed stay the same.
void writeRecording(const QString& path, double phase)
{
    TqzDataFilerYlf4 w(path);
    // This is 31.01.2024 12:34:56 UTC, in line with the file name Fahrt_20240131_1234.
    const TDateTime start = qz::UnixMsToDateTime(1706704496000LL);
    // The last parameter is generic because each channel passes a different lambda. It is called
    // with the time in seconds and returns the sample.
    auto add = [&](const QString& name, const QString& unit, auto value) {
        auto c = qz::createVariable<TqzChannelSimple>();
        c->SetName(name);
        c->SetYUnit(unit);
        c->SetxUnit(QStringLiteral("s"));
        c->SetxDelta(0.01);
        c->SetTriggerTime(start);
        // 6000 samples 0.01 s apart run from 0 to 59.99 s. The factor must equal the x delta set
        // above, or the curves would be stretched against their time axis.
        for (int i = 0; i < 6000; ++i)
            c->AppendY(value(i * 0.01));
        w.Add(std::move(c));
    };
    add(QStringLiteral("Beschleunigung X"), QStringLiteral("m/s²"),
        [&](double t) { return 2.0 * std::sin(t * 1.7 + phase) + 0.3 * std::sin(t * 23.0); });
    add(QStringLiteral("Temperatur Motor"), QStringLiteral("°C"), [&](double t) { return 40.0 + t * 0.4 + phase; });
    // On for the first 4 s of every 12 s: t = 13 leaves a remainder of 1 and gives true, t = 20
    // leaves 8 and gives false.
    add(QStringLiteral("Bremse aktiv"), QStringLiteral("bool"), [](double t) { return std::fmod(t, 12.0) < 4.0; });
    add(QStringLiteral("Drehzahl"), QStringLiteral("1/min"), [&](double t) { return 1800 + 600 * std::sin(t * 0.4); });
    (void)w.Save();
}

// Packs source into packed with the external gzip program. Because of -c the result goes to
// standard output and the source stays, which lets the packed file have an unrelated name.
void gzip(const QString& source, const QString& packed)
{
    QProcess p;
    // The redirection takes effect only if it is set before start().
    p.setStandardOutputFile(packed);
    p.start(QStringLiteral("gzip"), { QStringLiteral("-c"), source });
    // Blocks until gzip has ended, for at most 30 s. The batch shot deletes the source right after
    // this call, so the packing must be over by then.
    p.waitForFinished(30000);
}

} // namespace

QZ_SHOT(sondrum_main_window, QSize(1280, 720))
{
    auto w = qz::makeForm<TMainYlfUtilForm>(PlwGlobalSettings());
    // The window owns the folder through the QObject parent, so no delete is needed. Children go
    // in the base class destructor, after the window's own destructor has run.
    auto* folder = new ShotFolder(w.get());
    const QString dir = folder->dir.path();
    // Both recordings are on disk before the window is pointed at the folder, and the first is
    // opened by its full path.
    writeRecording(dir + QStringLiteral("/Fahrt_20240131_1234.ylf"), 0);
    writeRecording(dir + QStringLiteral("/Fahrt_20240131_1410.ylf"), 1.0);
    w->SetFolder(dir);
    w->OpenFile(dir + QStringLiteral("/Fahrt_20240131_1234.ylf"));
    w->SelectChannelRows({ 0, 2 });
    // The file list is filled by the file-system model's own thread.
    QEventLoop loop;
    QTimer::singleShot(800, &loop, &QEventLoop::quit);
    // Running a local loop for 800 ms lets this thread receive what the model's thread sends it,
    // before the window is handed back.
    loop.exec();
    return w;
}

QZ_SHOT(sondrum_batch_convert, QSize(860, 640))
{
    auto dlg = qz::makeForm<TFormBatchConvert>();
    auto* folder = new ShotFolder(dlg.get());
    const QString dir = folder->dir.path();
    writeRecording(dir + QStringLiteral("/a.ylf"), 0);
    // The packed file gets a recording with another phase, so a.ylf and a.ylfz share a base name
    // but not their content.
    writeRecording(dir + QStringLiteral("/b.tmp"), 2);
    gzip(dir + QStringLiteral("/b.tmp"), dir + QStringLiteral("/a.ylfz"));
    // Removed before the scan, which leaves a.ylf, a.ylfz and Messung 2/c.ylf in the tree.
    QFile::remove(dir + QStringLiteral("/b.tmp"));
    QDir(dir).mkpath(QStringLiteral("Messung 2"));
    writeRecording(dir + QStringLiteral("/Messung 2/c.ylf"), 1);
    // The fields are set by hand to agree with the arguments of ScanDir below, so the picture
    // shows the settings that belong to the run.
    dlg->edRoot->setText(dir);
    dlg->cbSubfolders->setChecked(true);
    // The formats must be ticked before CheckedFormats() is asked for them below.
    dlg->lbFormats->item(0)->setCheckState(Qt::Checked);
    dlg->lbFormats->item(1)->setCheckState(Qt::Checked);
    dlg->ScanDir(dir, true);
    dlg->CheckAll(true);
    QStringList files = dlg->CheckedFiles();
    // Sorting makes the order of the conversion, and so of the log, independent of the order in
    // which the scan found the files.
    files.sort();
    // Log lines go straight into the dialog through a raw pointer, so the dialog has to outlive
    // the conversion. The second callback does nothing.
    sondrum::DoFileConversion(
        files, dlg->CheckedFormats(), [d = dlg.get()](const QString& l) { d->AddLog(l); },
        [](QObject*, const QString&, const QString&, int, bool) {}, {});
    return dlg;
}

QZ_SHOT(sondrum_settings, QSize(560, 380))
{
    // The values are written into the settings object before the dialog is built on it.
    auto* settings = PlwGlobalSettings();
    settings->SetShowSignalsWithYUnitAsSteps(
        { QStringLiteral("bit"), QStringLiteral("bool"), QStringLiteral("Zustand") });
    settings->SetAnalysisCommand(QStringLiteral("/opt/analyse/bin/viewer --import"));
    auto dlg = std::make_unique<TFormPlwSettings>(settings, QStringLiteral("/usr/bin/sondrum"));
    // The dialog is made with make_unique instead of makeForm, so this second step is called by
    // hand once the constructor is done.
    dlg->AfterConstruction();
    return dlg;
}

QZ_SHOT(sondrum_curve_window, QSize(1000, 560))
{
    auto curve = qz::makeForm<TFrmCurve>();
    auto* folder = new ShotFolder(curve.get());
    const QString a = folder->dir.path() + QStringLiteral("/a.ylf");
    writeRecording(a, 0);
    // The reader is stored in the folder object rather than in a local, since the curve goes on
    // using its channels after this function returns. If loading fails the pointer is null and the
    // curve window is returned empty.
    folder->reader = TqzDataUtils::LoadYflFile(a);
    if (folder->reader) {
        curve->LoadChannel(folder->reader->Channels(0));
        curve->LoadChannel(folder->reader->Channels(2));
        curve->LoadChannel(folder->reader->Channels(3));
    }
    return curve;
}

QZ_SHOT(sondrum_file_infos, QSize(640, 480))
{
    auto form = qz::makeForm<TFrmYlfInfos>();
    auto* folder = new ShotFolder(form.get());
    const QString a = folder->dir.path() + QStringLiteral("/Fahrt_20240131_1234.ylf");
    writeRecording(a, 0);
    folder->reader = TqzDataUtils::LoadYflFile(a);
    if (folder->reader) {
        // Our writer keeps no free facts; a device's file carries them in its header.
        auto& infos = folder->reader->Info().InfoBlock;
        // infos is a reference into the reader, so the additions have to be made before
        // SetInfoBlock passes the reader on. Text and numbers can both serve as values.
        infos.emplace_back(QStringLiteral("device_name"), QStringLiteral("Prüfstand 3"));
        infos.emplace_back(QStringLiteral("gps_latitude"), 48.137154);
        infos.emplace_back(QStringLiteral("gps_longitude"), 11.576124);
        form->SetInfoBlock(folder->reader.get());
    }
    return form;
}

namespace {

// Branding of the shots: a branding file in a private folder that stands for the user's one.
class BrandingFolder : public QObject {
public:
    // The old value of the variable is saved in the initialiser list, before the body overwrites
    // it. While the object lives, the whole process sees the private folder.
    explicit BrandingFolder(QObject* parent)
        : QObject(parent)
        , saved(qgetenv("QZ_ROAMING_DATA"))
    {
        // Has to precede the calls of UserFolder() and UserFile(), which are to lead into the
        // private folder.
        qputenv("QZ_ROAMING_DATA", dir.path().toUtf8());
        const QString folder = TWhitelabelSettings::UserFolder();
        QImage logo(360, 80, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the whole area is filled before the text is drawn.
        logo.fill(QColor(0x1f, 0x4e, 0x79));
        QPainter p(&logo);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Sans"), 28, QFont::Bold));
        p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("MESSBOX"));
        // Painting is ended explicitly, so the image is finished when it is saved.
        p.end();
        // The name is appended directly, so the folder has to end with a separator.
        logo.save(folder + QStringLiteral("logo.png"));
        settings.SetRodezidtionName(QStringLiteral("Messbox Pro"));
        settings.SetMainFormCaption(QStringLiteral("Messbox Datei-Werkzeug"));
        settings.SetCompanyName(QStringLiteral("Beispiel GmbH"));
        // Just the file name is stored, without the folder the image was written to. The height of
        // 80 below equals that of the image.
        settings.SetAboutBoxLogo(QStringLiteral("logo.png"));
        settings.SetAboutBoxLogoHeight(80);
        settings.SetAboutImpressText(
            { QStringLiteral("Beispiel GmbH"), QStringLiteral("Hauptstraße 1, 12345 Musterstadt") });
        settings.SetAboutInfoText({ QStringLiteral("Support: support@example.invalid") });
        (void)settings.SaveTo(TWhitelabelSettings::UserFile());
    }
    ~BrandingFolder() override
    {
        // An empty saved value covers a variable that was unset, so it is removed again. The
        // members are destroyed after this body, so the variable stops pointing to the folder
        // before the folder is deleted.
        if (saved.isEmpty())
            qunsetenv("QZ_ROAMING_DATA");
        else
            qputenv("QZ_ROAMING_DATA", saved);
    }
    QTemporaryDir dir;
    QByteArray saved;
    TWhitelabelSettings settings;
};

} // namespace

QZ_SHOT(sondrum_whitelabeling_editor, QSize(620, 620))
{
    // The editor needs the settings in its constructor, so their owner must exist before it. The
    // holder is a temporary parent that frees the branding if making the editor throws.
    auto holder = std::make_unique<QObject>();
    auto* branding = new BrandingFolder(holder.get());
    auto editor = qz::makeForm<TFormWhitelabelingEditor>(&branding->settings);
    // Now the editor owns the holder and, through it, the settings it points to. release() must
    // follow, or holder would delete the object at the end of the function while the editor still
    // needs it.
    holder->setParent(editor.get());
    holder.release();
    return editor;
}

QZ_SHOT(sondrum_about_branded, QSize(560, 560))
{
    // A local object here: at the return the variable is restored and the folder deleted, so the
    // about box must have taken over all it needs by then.
    BrandingFolder branding(nullptr);
    // Reads back what the constructor has just saved.
    branding.settings.Load();
    auto about = qz::makeForm<TqzAboutBox>();
    branding.settings.ApplyToAbout(*about);
    // Selects the last page, whatever their number.
    about->pages->setCurrentIndex(about->pages->count() - 1);
    return about;
}

QZ_SHOT(sondrum_select_device, QSize(980, 360))
{
    // Rows as a search fills them; the shot sends nothing.
    auto dlg = qz::makeForm<TFormSelectDevice>();
    // Each row holds serial number, name, address and firmware in this order. The second device
    // has two addresses, separated by a line break within one cell.
    const char* const rows[][4] = { { "20230415001", "Prüfstand 3", "127.0.0.2", "2.4.1" },
        { "20230502017", "Fahrzeug 12", "127.0.0.3\n127.0.0.13", "2.4.1" },
        { "20221130005", "Labor", "127.0.0.4", "2.3.9" } };
    for (const auto& r : rows) {
        // A fresh preset for each row. It must already have an entry for every column written
        // below, since indexing does not extend a QStringList.
        QStringList v = TFormSelectDevice::ManualPreset();
        v[TFormSelectDevice::colSerial] = QString::fromUtf8(r[0]);
        v[TFormSelectDevice::colName] = QString::fromUtf8(r[1]);
        v[TFormSelectDevice::colIP] = QString::fromUtf8(r[2]);
        v[TFormSelectDevice::colFirmware] = QString::fromUtf8(r[3]);
        v[TFormSelectDevice::colModel] = QStringLiteral("kolvane");
        dlg->AddManualRow(v);
    }
    dlg->lbCaption->setText(qz::_("Gefundene Travenor Geräte"));
    return dlg;
}

QZ_SHOT(sondrum_device_explorer, QSize(1120, 460))
{
    // A device whose file server is not there (port 1 on loopback): the listing fails at once and
    // the rows below stand for what a device lists.
    auto w = qz::makeForm<TDataExplorerWindow>();
    auto list = std::make_unique<TNuvoDevices>();
    auto d = std::make_unique<TNuvoDevice>();
    d->SetSerialnumber(QStringLiteral("20230415001"));
    d->SetDeviceName(QStringLiteral("Prüfstand 3"));
    d->SetIPAdress(QStringLiteral("127.0.0.1"));
    d->SCPIClient()->FTP()->SetSFTPPort(1);
    // The device is set up completely before this, as the move leaves d empty.
    list->AddDevice(std::move(d));
    w->TakeDevice(std::move(list), QStringLiteral("user"), QStringLiteral("x"));
    // A zero timer runs its function once control is back in the event loop, so the rows come
    // after TakeDevice has returned. With the window as context the call is dropped if the window
    // is destroyed first, which keeps the raw tree pointer from being used too late.
    QTimer::singleShot(0, w.get(), [t = w->Explorer()->Tree()] {
        const char* const rows[][3] = { { "Fahrt_20240131_123456.ylfz", "31.01.2024 12:34", "1,84 MB" },
            { "Fahrt_20240131_141000.ylf", "31.01.2024 14:10", "7,12 MB" },
            { "notizen.txt", "02.02.2024 09:00", "1,00 kB" } };
        auto* folder = new QTreeWidgetItem(t, { QStringLiteral("archiv") });
        // The role carries the icon number as an int; the enum value is converted so that it fits
        // a QVariant directly.
        folder->setData(0, TFormDataExplorer::ImageRole, int(qz::devgui::eiFolder));
        for (const auto& r : rows)
            new QTreeWidgetItem(t, { QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]) });
    });
    return w;
}
