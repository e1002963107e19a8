// The device list and map documents offscreen against the shared loopback server: flags by last
// contact, the centre of the map, the workbook read back by openpyxl, the framework configuration
// posted to several devices, "Gerät bearbeiten" on the signal bus, and a map reload while the
// server tree and the device document still show the devices.

#include "base/gui/qzNavBase.h"
#include "base/qzSignals.h"
#include "cloud_gui_env.h"
#include "platform/map/qzMapWidget.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/gui/vrkFormCloudBase.h"
#include "qz/qzCloud/gui/vrkFormCloudDevices.h"
#include "qz/qzCloud/gui/vrkFormCloudMap.h"
#include "qz/qzCloud/gui/vrkNavInternet.h"
#include "support/httpsrv/httpServer.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using qztest::HttpServer;

// The last contacts of the devices are counted back from this moment and the documents get it as
// their clock, so the ages are exact to the second.
const QDateTime kNow(QDate(2024, 3, 13), QTime(12, 0), Qt::UTC);

// A device element with a position and a last contact in Unix seconds.
std::string deviceXml(const std::string& id, const std::string& name, const std::string& location, qint64 lastContact)
{
    // Family and type carry the serial number with a different letter in front, so "FSN2" and
    // "TSN2" show at once when two columns or two devices are mixed up.
    return "<Device><ID>" + id + "</ID><Family>F" + id + "</Family><Type>T" + id
        + "</Type><DeviceManagerPort>8000</DeviceManagerPort><TimeAdded>1700000000</TimeAdded><Status>1</Status><Name>"
        + name + "</Name><Location>" + location + "</Location><LastStatusTime>" + std::to_string(lastContact)
        + "</LastStatusTime></Device>";
}

// The device list is text that a test can replace through setDevices while the server runs; the
// next request for devices then sees the new state. The documents under test are local to each
// test and borrow the list, so they are gone before the fixture destroys it.
class ListAndMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.on("GET", "/API/devices/list", [this](const qztest::HttpRequestRecord&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.set_content(deviceList, "application/xml");
        });
        server.on("POST", "/API/messages/element", [this](const qztest::HttpRequestRecord& r, httplib::Response& res) {
            for (const auto& p : r.parts)
                if (p.name == "device" && p.content == failingDevice) {
                    res.status = 500;
                    res.set_content("Serverfehler", "text/plain");
                    return;
                }
            res.set_content("", "text/plain");
        });
        ASSERT_TRUE(server.start());
        const qint64 now = kNow.toSecsSinceEpoch();
        // The ages lie on both sides of the two limits: 14:59 minutes is green, exactly 15 minutes
        // is yellow, one second under 6 hours is still yellow and exactly 6 hours is red.
        setDevices("<DeviceList>" + deviceXml("SN1", "Nord", "50.25,8.64", now - 14 * 60 - 59)
            + deviceXml("SN2", "West", "48.1,-3.5", now - 15 * 60) + deviceXml("SN3", "Alt", "0,0", now - 6 * 3600)
            + deviceXml("SN4", "Mitte", "45.0,-6.0", now - 6 * 3600 + 1) + "</DeviceList>");
        list = CreateCloudDevices(server.url() + "/API", "u", "pw", "");
        list->OnConfigureClient = cloudtest::loopbackClient();
        list->Clock = [] { return kNow; };
        ASSERT_TRUE(list->RequestDevices());
        // Without sorting by name the devices keep the server's order, and the fixed indices in
        // the tests depend on it. Sorted, "Alt" would come first and not "Nord".
        GlobalSettings()->Settings()->SetSortInternetDeviceListByName(false);
    }
    void setDevices(const std::string& xml)
    {
        std::lock_guard<std::mutex> lock(mutex);
        deviceList = xml;
    }

    cloudtest::GuiEnv env;
    HttpServer server;
    std::mutex mutex;
    std::string deviceList;
    std::string failingDevice = "none";
    std::unique_ptr<TCloudDevicesBase> list;
};

TEST_F(ListAndMap, FlagsByLastContactAndTheCentreOnAPositionedDevice)
{
    TFormCloudMap map;
    map.Clock = [] { return kNow; };
    map.SetEditObject(list.get());
    map.BeforeShow();
    const auto& e = map.Elements();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].Flag, TFormCloudMap::Green());
    EXPECT_EQ(e[1].Flag, TFormCloudMap::Yellow()) << "exactly 15 minutes";
    EXPECT_EQ(e[2].Flag, TFormCloudMap::Red()) << "exactly 6 hours";
    EXPECT_EQ(e[3].Flag, TFormCloudMap::Yellow());
    // The labels do not follow the names of the XML elements: "Typ" shows the family and "Modell"
    // the type.
    EXPECT_TRUE(e[3].TipDescription.contains("Typ: FSN4"));
    EXPECT_TRUE(e[3].TipDescription.contains("Modell: TSN4"));
    // The device at (0, 0) keeps its flag there but is not the centre.
    EXPECT_EQ(e[2].Latitude, 0.0);
    EXPECT_EQ(map.Map()->Pointers().size(), 4u);
    // The centre lies on the device SN4 itself and is no average: the mean latitude of the three
    // positioned devices would be about 47.78.
    EXPECT_DOUBLE_EQ(map.Map()->Center().Latitude, 45.0);
    EXPECT_EQ(map.Map()->ZoomLevel(), 10);

    // "Gerät bearbeiten" sends the device on the signal bus.
    EXPECT_FALSE(map.EditAction()->isEnabled());
    TqzSignalReceiver receiver(QStringLiteral("spy"), QStringLiteral("clouddevices"));
    QObject* got = nullptr;
    QString command;
    receiver.SignalExEvent = [&](const QString& cmd, const TqzSignalArgs& args) {
        command = cmd;
        got = args.value(0).value<QObject*>();
    };
    map.resize(800, 600);
    map.Map()->resize(800, 560);
    // A flag stands above its position. Screen coordinates grow downwards, so taking 17 pixels off
    // y moves the click from the tip into the flag. The map gets a fixed size first, as the
    // conversion depends on it.
    const QPointF pin = map.Map()->GeoToScreen(45.0, -6.0) - QPointF(0, 17);
    map.SelectAt(pin.toPoint());
    ASSERT_EQ(map.SelectedIndex(), 3);
    EXPECT_TRUE(map.EditAction()->isEnabled());
    // The command is checked right after the trigger without running an event loop, so the signal
    // has to be delivered directly.
    map.EditAction()->trigger();
    EXPECT_EQ(command, "editdevice");
    EXPECT_EQ(got, list->Items(3));
    // A click that hits no flag clears the selection, shown as index -1.
    map.SelectAt(QPoint(-500, -500));
    EXPECT_EQ(map.SelectedIndex(), -1);
}

TEST_F(ListAndMap, TheWorkbookReadsBackInOpenpyxl)
{
    TFormCloudBase table;
    table.Clock = [] { return kNow; };
    table.SetEditObject(list.get());
    table.BeforeShow();
    // The label shows the server's address without the /API that the list was created with.
    EXPECT_EQ(table.RootLabel()->text(), server.url());
    ASSERT_EQ(table.Table()->rowCount(), 4);
    QTemporaryDir dir;
    const QString file = dir.filePath("devices.xlsx");
    env.prompts.answerFile(file);
    table.ExportToExcel();
    // Another library reads the workbook, so an error in the written format cannot be hidden by a
    // reader that shares it. Each row is printed as one line, with an empty text for an empty
    // cell.
    const QString script = QStringLiteral(
        "import openpyxl,sys\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "for r in ws.iter_rows(values_only=True): print('|'.join('' if v is None else str(v) for v in r))\n");
    QProcess py;
    py.start("/usr/bin/python3", { "-c", script, file });
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList rows = QString::fromUtf8(py.readAllStandardOutput()).trimmed().split('\n');
    // Five rows are the heading and four devices, so rows[2] is the second device. Its two contact
    // times in the middle are not compared.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], "Gerätename|Letzter Kontakt|Erster Kontakt|Seriennummer|Gerätetyp|Gerätemodell");
    EXPECT_TRUE(rows[2].startsWith("West|")) << rows[2].toStdString();
    EXPECT_TRUE(rows[2].endsWith("|SN2|FSN2|TSN2")) << rows[2].toStdString();
}

TEST_F(ListAndMap, AFailedUploadIsLoggedAsAFailure)
{
    TFormCloudBase table;
    table.SetEditObject(list.get());
    table.BeforeShow();
    // Nothing is selected yet, so the call has to stop with the message. No file answer has been
    // queued at this point.
    table.UploadDynamicConfig();
    EXPECT_EQ(
        env.prompts.texts(qz::ScriptedPrompts::CallKind::Message), QStringList({ "Es sind keine Geräte selektiert!" }));

    // Select without a clearing flag adds to the selection, so the three calls together select
    // Nord, West and Mitte.
    for (int row : { 0, 1, 3 })
        table.Table()->selectionModel()->select(
            table.Table()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTemporaryDir dir;
    const QString json = dir.filePath("halvet_dynamic.json");
    qztest::writeFile(json, "{\"modules\":[]}");
    // The failing device is the second of three. The upload must go on after it: three requests, a
    // success line for the first and third, and one error line for the one between.
    failingDevice = "SN2";
    env.prompts.answerFile(json);
    env.log->lines.clear();
    server.clearRequests();
    table.UploadDynamicConfig();
    const QStringList info = env.log->at(lml_info);
    EXPECT_EQ(info,
        QStringList({ "Neue Konfig für Gerät \"Nord\" hochgeladen!", "Neue Konfig für Gerät \"Mitte\" hochgeladen!" }));
    EXPECT_EQ(env.log->at(lml_error).size(), 1) << env.log->at(lml_error).join('\n').toStdString();
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(ListAndMap, AMapReloadKeepsTreeAndDocumentOnLiveDevices)
{
    GlobalSettings()->Settings()->RegisteredURLs() = { server.url() + "/API" };
    TFormCloudMap map;
    TFormCloudDevices document;
    // The tree object gets pointers to the map and the document. Declared last of the three, it is
    // destroyed first, while both still exist.
    TNavInternet nav(nullptr, &map, &document);
    nav.OnConfigureClient = cloudtest::loopbackClient();
    nav.RunWaiting = env.waitRunner();
    QTreeWidget tree;
    nav.BuildNavTree(&tree, false);
    QTreeWidgetItem* devices = tree.topLevelItem(0)->child(1);
    ASSERT_EQ(devices->childCount(), 4);
    tree.setCurrentItem(devices->child(1));
    // A QPointer turns null when its object is deleted, so these two can tell later whether a
    // device survived the reload or was destroyed.
    QPointer<QObject> shown = TNavBase::NodeData(devices->child(1))->DataClass();
    QPointer<QObject> dropped = TNavBase::NodeData(devices->child(2))->DataClass();
    document.SetEditObject(shown);
    map.SetEditObject(TNavBase::NodeData(tree.topLevelItem(0)->child(0))->DataClass());

    // The server now lists SN2 last, renamed, and SN3 no more.
    const qint64 now = kNow.toSecsSinceEpoch();
    // SN2 moves from the second to the third place, where SN3 was. Matching old and new devices by
    // position would therefore mix them up; the serial number has to decide.
    setDevices("<DeviceList>" + deviceXml("SN1", "Nord", "50.25,8.64", now) + deviceXml("SN4", "Mitte", "45,-6", now)
        + deviceXml("SN2", "West neu", "48.1,-3.5", now) + "</DeviceList>");
    map.RefreshDevices();
    ASSERT_TRUE(shown) << "the shown device is the same object, updated";
    EXPECT_EQ(document.Device(), shown.data());
    EXPECT_EQ(document.Device()->Name, "West neu");
    EXPECT_TRUE(dropped.isNull());
    EXPECT_EQ(TNavBase::NodeData(devices->child(2))->DataClass(), nullptr) << "its node sees null, not freed memory";
    EXPECT_EQ(map.Elements().size(), 3u);
    // Everything the tree and the document hold can still be read.
    for (int i = 0; i < devices->childCount(); ++i) {
        if (auto* d = qobject_cast<TCloudDevice*>(TNavBase::NodeData(devices->child(i))->DataClass())) {
            EXPECT_FALSE(d->Serialnumber.isEmpty());
        }
    }
    document.SetPage(TFormCloudDevices::pgOverview);
    // The page is refreshed because the new name has to come from the updated device into the
    // field that shows it.
    document.RefreshPage();
    EXPECT_EQ(document.DeviceNameText(), "West neu");
}

} // namespace
