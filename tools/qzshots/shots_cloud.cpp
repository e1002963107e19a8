// The cloud's windows: the program update dialog with release notes, the server bookmark dialog,
// the cloud documents, the server tree and the request dialogs.

#include "tools/qzshots/qzShots.h"

#include "base/vrkGlobal.h"
#include "platform/map/qzMapTileProvider.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/gui/qzDlgAppUpdate.h"
#include "qz/qzCloud/gui/vrkDlgEditCloudServerBookmark.h"
#include "qz/qzCloud/gui/vrkDlgRequestFileList.h"
#include "qz/qzCloud/gui/vrkDlgTimeToLifeEdit.h"
#include "qz/qzCloud/gui/vrkFormCloudBase.h"
#include "qz/qzCloud/gui/vrkFormCloudDevices.h"
#include "qz/qzCloud/gui/vrkFormCloudMap.h"
#include "qz/qzCloud/gui/vrkNavInternet.h"
#include "support/httpsrv/httpServer.h"
#include "tools/qzshots/shots_maptiles.h"

#include <QComboBox>
#include <QMessageBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

TqzRodezidtionUpdater& sampleUpdater()
{
    static TqzRodezidtionUpdater u;
    u.HTTPUrl = QStringLiteral("https://download.example.invalid");
    u.RodezidtionProgramVersion = QStringLiteral("2.15.5.302");
    u.ServerProgramVersion = QStringLiteral("2.16.0.310");
    u.ServerInstallFilename = QStringLiteral("setup_bexu_20240110_0900V2.16.0.310.deb");
    u.ServerUpdateInfoText = { QStringLiteral("Version 2.16.0.310"), QStringLiteral(""),
        QStringLiteral("- Kartendarstellung: Spur über lokale Kacheln"),
        QStringLiteral("- Server-Lesezeichen mit geschützten Passwörtern"),
        QStringLiteral("- Update wird vor dem Start anhand seiner Signatur geprüft") };
    return u;
}

} // namespace

QZ_SHOT(app_update_dialog, QSize(560, 400))
{
    auto d = std::make_unique<TFormAppUpdate>();
    d->SetUpdater(&sampleUpdater());
    return d;
}

// The dashboard form with its role controls (no user yet: nothing is asked of a server).
QZ_SHOT(server_bookmark_dialog)
{
    auto d = std::make_unique<TFormEditServerBookmark>();
    d->SetValues(QStringLiteral("https://dashboard.example.invalid/"), {}, {}, true, {});
    return d;
}

// The cloud documents against a loopback server of fixture data (nothing leaves the machine):
// the device document's pages, the device list, the device map and the server tree over local
// map tiles, and the two request dialogs.

namespace {

// The fixed present time of the cloud documents. The age of a status is counted from here and not
// from the system clock, so the pictures look the same on any day.
const QDateTime kShotNow(QDate(2024, 3, 13), QTime(12, 0), Qt::UTC);

// `ago` is the age of the last status in seconds before `kShotNow`. The type drops the first two
// characters of the ID, so `SN1204` gives `NL-1204`; an ID shorter than that would make `substr`
// throw. The texts go into the XML unescaped, so they must not contain `&` or `<`.
std::string shotDevice(const std::string& id, const std::string& name, const std::string& location, qint64 ago)
{
    return "<Device><ID>" + id + "</ID><Manufacturer>Travenor</Manufacturer><Family>nuvoLogger</Family><Type>NL-"
        + id.substr(2) + "</Type><DeviceManagerPort>8000</DeviceManagerPort><FirmwareVersion>2.4.1</FirmwareVersion>"
        + "<TimeAdded>1700000000</TimeAdded><Status>1</Status><Name>" + name + "</Name><Location>" + location
        + "</Location><LastStatusTime>" + std::to_string(kShotNow.toSecsSinceEpoch() - ago)
        + "</LastStatusTime></Device>";
}

// The loopback server of the shots, started once.
qztest::HttpServer& cloudServer()
{
    // Later calls return the running server at once, so its address stays the same for all
    // documents.
    static qztest::HttpServer server;
    static bool started = false;
    if (started)
        return server;
    started = true;
    // The ages differ widely to give the list different states: two minutes, one hour, 25 hours
    // (90000 s) and five minutes.
    const std::string devices = "<DeviceList>" + shotDevice("SN1204", "Pumpstation Nord", "48.145,11.56", 120)
        + shotDevice("SN1205", "Brücke West", "48.128,11.545", 3600)
        + shotDevice("SN1206", "Turm Ost", "48.14,11.6", 90000) + shotDevice("SN1207", "Lager", "0,0", 300)
        + "</DeviceList>";
    server.reply("GET", "/API/devices/list", 200, devices, "application/xml");
    server.reply("GET", "/API/messages/types", 200,
        "<MessageTypeList><MessageType><ID>1</ID><Name>SCPI DeviceManager</Name></MessageType>"
        "<MessageType><ID>3</ID><Name>Bash</Name></MessageType></MessageTypeList>",
        "application/xml");
    std::string files = "<FileList>";
    const char* names[] = { "run_20240312_080000.ylfz", "run_20240312_090000.ylfz", "run_20240312_100000.ylfz",
        "fast_20240312_101500.ylfz", "preview_20240312_110000.ylfz" };
    const char* tags[] = { "can0", "can0", "fast", "fast", "preview" };
    // 1710230400 is 12 March 2024, 08:00 UTC, and each file starts an hour after the one before.
    // The status runs 0, 1, 2, 0, 1, so each of the three values occurs. `names` and `tags` are
    // read by the same index and need five entries each.
    for (int i = 0; i < 5; ++i)
        files += "<File><StartTime>" + std::to_string(1710230400 + i * 3600) + "</StartTime><Status>"
            + std::to_string(i % 3) + "</Status><FileName>/sde/data/" + names[i] + "</FileName><LocalName>files/SN1204/"
            + names[i] + "</LocalName><Tag>" + tags[i] + "</Tag></File>";
    // The pattern at the end of the path gives the same list whichever device is asked for.
    server.reply("GET", "/API/filelist/list/.*", 200, files + "</FileList>", "application/xml");
    std::string status = "<StatusList>";
    std::string messages = "<MessageList>";
    // Twelve entries ten minutes apart, from 08:00 to 09:50 UTC, one of them an upload. Each names
    // a data file that the same pass registers, so the number in `Data` and in the reply path must
    // stay equal.
    for (int i = 0; i < 12; ++i) {
        status += "<Status><ID>" + std::to_string(i) + "</ID><Time>" + std::to_string(1710230400 + i * 600)
            + "</Time><Type>" + (i == 5 ? "UPLOAD" : "PING")
            + "</Type><ProtocolVersion>1.0</ProtocolVersion><Data>status/" + std::to_string(i) + ".xml</Data></Status>";
        // `t` goes from 0 to 1 over the twelve points; 11.0 keeps the division from being an
        // integer one. Latitude grows evenly and longitude with the square, which bends the track:
        // it starts at 48.128, 11.54 and ends at 48.148, 11.59. The minutes `10 + i` always have
        // two digits.
        const double t = i / 11.0;
        const std::string gps = "12.03.2024,08:" + std::to_string(10 + i) + ":00," + std::to_string(48.128 + 0.02 * t)
            + "," + std::to_string(11.54 + 0.05 * t * t);
        server.reply("GET", "/status/" + std::to_string(i) + ".xml", 200,
            "<statuslist><status key=\"gps\" value=\"" + gps
                + "\"/><status key=\"uptime\" value=\"3600 s\"/></statuslist>",
            "application/xml");
    }
    // Four messages with the status values 0 to 3. Their types alternate between 1 and 3, the two
    // IDs that the type list above defines.
    for (int i = 0; i < 4; ++i)
        messages += "<Message><ID>" + std::to_string(i) + "</ID><Status>" + std::to_string(i) + "</Status><Time>"
            + std::to_string(1710230400 + i * 900) + "</Time><Type>" + std::to_string(i % 2 ? 3 : 1)
            + "</Type><Data>mail/" + std::to_string(i) + ".xml</Data><TTL>43200</TTL><ReturnID>0</ReturnID></Message>";
    server.reply("GET", "/API/status/list/.*", 200, status + "</StatusList>", "application/xml");
    server.reply("GET", "/API/messages/list/.*", 200, messages + "</MessageList>", "application/xml");
    server.reply("GET", "/mail/.*", 200, "SYST:POWER:REBOOT", "text/plain");
    // Started after all replies are registered, so that even the first request finds its answer.
    server.start();
    return server;
}

// The server list of the shots (read once).
TCloudDevicesBase& cloudList()
{
    // The documents hold pointers into this list, so it is static and outlives each of them.
    static std::unique_ptr<TCloudDevicesBase> list;
    if (!list) {
        list = CreateCloudDevices(
            cloudServer().url() + QStringLiteral("/API"), QStringLiteral("demo"), QStringLiteral("demo"), {});
        // Set before the request, so that nothing worked out from the reply uses the real time.
        list->Clock = [] { return kShotNow; };
        list->RequestDevices();
    }
    return *list;
}

// The shared set-up of the device pictures. The clock, the waiting and the tile source are
// replaced before the device is set, as the form may begin to load from then on; the page is
// chosen last.
std::unique_ptr<TFormCloudDevices> deviceDocument(TFormCloudDevices::Page page)
{
    auto form = std::make_unique<TFormCloudDevices>();
    form->resize(1100, 620);
    form->Clock = [] { return kShotNow; };
    // Runs the work directly in this call, without a wait window: the progress callback does
    // nothing and no one can cancel. `result` starts as true, so work that does not touch it
    // counts as successful.
    form->RunWaiting = [](const TOnFormWaitRunEvent& run) {
        bool result = true;
        bool canceled = false;
        run(
            nullptr, [](QObject*, const QString&, const QString&, int, bool) {}, result, canceled);
        return result;
    };
    // The tiles come from the local template, which needs no subdomains.
    form->TileProvider().SetSubdomains({});
    form->TileProvider().SetUrlTemplate(qzshots::tileTemplate());
    // The first device of the reply, the one the file and status entries are written for.
    form->SetEditObject(cloudList().Items(0));
    form->BeforeShow();
    form->PeriodBox()->setCurrentIndex(10);
    form->SetPage(page);
    return form;
}

// The server tree in a window that owns its builder.
class ServerTreeShot : public QWidget {
public:
    // `nav` is destroyed as a member before the `QWidget` base deletes the tree, so the builder
    // never outlives the tree it filled.
    ServerTreeShot()
        : nav(nullptr, nullptr, nullptr)
    {
        auto* layout = new QVBoxLayout(this);
        tree = new QTreeWidget(this);
        tree->setHeaderHidden(true);
        layout->addWidget(tree);
        // As in the device document, the work runs at once and in place, so the tree is complete
        // when `BuildNavTree` returns.
        nav.RunWaiting = [](const TOnFormWaitRunEvent& run) {
            bool result = true;
            bool canceled = false;
            run(
                nullptr, [](QObject*, const QString&, const QString&, int, bool) {}, result, canceled);
            return result;
        };
        // URLs and roles belong together by index, so both lists need the same length: the
        // loopback server has no role, the second address has `Tenant A`. They are set before the
        // tree is built from them, and stay in the global settings afterwards.
        GlobalSettings()->Settings()->RegisteredURLs()
            = { cloudServer().url() + QStringLiteral("/API"), QStringLiteral("http://127.0.0.1:1") };
        GlobalSettings()->Settings()->RegisteredURLRoles() = { QString(), QStringLiteral("Tenant A") };
        nav.BuildNavTree(tree, false);
        // Needs a first server with at least two children, the second of which has a child itself;
        // `child` returns null for an index that does not exist.
        tree->setCurrentItem(tree->topLevelItem(0)->child(1)->child(0));
    }
    TNavInternet nav;
    QTreeWidget* tree;
};

} // namespace

QZ_SHOT(cloud_device_data, QSize(1100, 620))
{
    auto form = deviceDocument(TFormCloudDevices::pgData);
    form->DataTree()->topLevelItem(1)->setSelected(true);
    return form;
}

QZ_SHOT(cloud_device_overview, QSize(1100, 620))
{
    return deviceDocument(TFormCloudDevices::pgOverview);
}

QZ_SHOT(cloud_device_mailbox, QSize(1100, 620))
{
    auto form = deviceDocument(TFormCloudDevices::pgMailbox);
    // A current message is needed to show its content beside the list.
    form->MessageTree()->setCurrentItem(form->MessageTree()->topLevelItem(0));
    return form;
}

QZ_SHOT(cloud_device_map, QSize(1100, 620))
{
    auto form = deviceDocument(TFormCloudDevices::pgMap);
    // Shown first, so that the layout has given the map its real size; then the zoom is set, as it
    // decides which tiles `loadTiles` has to fetch.
    form->show();
    form->Map()->SetZoomLevel(13);
    qzshots::loadTiles(*form->Map());
    return form;
}

QZ_SHOT(cloud_device_list, QSize(900, 300))
{
    auto form = std::make_unique<TFormCloudBase>();
    form->Clock = [] { return kShotNow; };
    form->SetEditObject(&cloudList());
    form->BeforeShow();
    // Row 1 is the second device, as rows count from 0.
    form->Table()->selectRow(1);
    return form;
}

QZ_SHOT(cloud_map, QSize(900, 600))
{
    auto form = std::make_unique<TFormCloudMap>();
    form->resize(900, 600);
    form->Clock = [] { return kShotNow; };
    // The tile source is changed before the list is set and the form shown, so that no tile is
    // asked of the default server.
    form->TileProvider().SetSubdomains({});
    form->TileProvider().SetUrlTemplate(qzshots::tileTemplate());
    form->SetEditObject(&cloudList());
    form->BeforeShow();
    form->show();
    form->Map()->SetZoomLevel(13);
    qzshots::loadTiles(*form->Map());
    return form;
}

QZ_SHOT(cloud_server_tree, QSize(380, 420))
{
    return std::make_unique<ServerTreeShot>();
}

QZ_SHOT(cloud_request_list_dialog)
{
    // Without a time zone this is local time, unlike `kShotNow`, so the dialog starts from noon in
    // whichever zone the tool runs.
    return std::make_unique<TFormRequestList>(QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
}

QZ_SHOT(cloud_time_to_live_dialog)
{
    return std::make_unique<TFormMessageTimeToLife>();
}
