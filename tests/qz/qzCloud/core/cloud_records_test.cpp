// Device records: list paths and readers, status content, downloads, and the mailbox job files.

#include "qz/qzCloud/core/qzCloudRESTBase.h"

#include "../cloud_log_lines.h"
#include "base/qzUtils.h"
#include "cloud_test_helpers.h"
#include "support/httpsrv/httpServer.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qztest::HttpServer;

namespace {

// Builds times in UTC, so the expected values do not depend on the time zone of the machine.
QDateTime utc(qint64 s)
{
    return QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
}

// A client with one device, SN1, ready for requests. The list owns the device and the plain
// pointer is just a shortcut, so it must not be used once the list is gone. The list is created in
// the initializer, because the device needs it for its constructor and for Add.
struct Fixture {
    std::unique_ptr<TCloudDevicesBase> list;
    TCloudDevice* device;
    explicit Fixture(const QString& url)
        : list(CreateCloudDevices(url, QStringLiteral("anna"), QStringLiteral("pw"), {}))
    {
        list->OnConfigureClient = cloudtest::loopbackClient();
        device = list->Add(std::make_unique<TCloudDevice>(list.get()));
        device->Serialnumber = QStringLiteral("SN1");
    }
};

} // namespace

// The paths come from static functions, so no server is needed. Times are written as seconds since
// 1970. A start before 1970 becomes 0 for files and status, while events keep it: -50 stays -50.
// With csfALL and no tag the path ends in "/", whereas the short form without a status has no such
// slash.
TEST(CloudRecords, RequestPathTable)
{
    // The last value lies 50 seconds before 1970 and separates the paths that raise it to 0 from
    // the one that does not.
    const QDateTime from = utc(1000), to = utc(2000), before1970 = utc(-50);
    const QString sn = QStringLiteral("SN1");
    struct Row {
        const char* name;
        QString path;
        const char* expected;
    } rows[] = {
        { "files", TCloudDevice::DataListPath(sn, from, to), "API/filelist/list/deviceid/SN1/StartTime/1000/2000" },
        { "files before 1970", TCloudDevice::DataListPath(sn, before1970, to),
            "API/filelist/list/deviceid/SN1/StartTime/0/2000" },
        { "all, no tag", TCloudDevice::DataListPath(sn, from, to, csfALL, {}),
            "API/filelist/list/deviceid/SN1/StartTime/1000/2000/" },
        { "all, tag", TCloudDevice::DataListPath(sn, from, to, csfALL, QStringLiteral("can0")),
            "API/filelist/list/deviceid/SN1/StartTime/1000/2000/Tag/can0" },
        { "status only", TCloudDevice::DataListPath(sn, from, to, csfServer, {}),
            "API/filelist/list/deviceid/SN1/StartTime/1000/2000/Status/2" },
        { "tag and status", TCloudDevice::DataListPath(sn, from, to, csfRequested, QStringLiteral("fast")),
            "API/filelist/list/deviceid/SN1/StartTime/1000/2000/Tag/fast/Status/1" },
        { "messages", TCloudDevice::MessageListPath(sn, from, to), "API/messages/list/deviceid/SN1/Time/1000/2000" },
        { "messages by status", TCloudDevice::MessageListPath(sn, from, to, csmsError),
            "API/messages/list/deviceid/SN1/Time/1000/2000/Status/2" },
        { "messages by status and type", TCloudDevice::MessageListPath(sn, from, to, csmsPending, csmRequestFile + 1),
            "API/messages/list/deviceid/SN1/Time/1000/2000/Status/0/Type/9" },
        { "status", TCloudDevice::StatusListPath(sn, before1970, to), "API/status/list/deviceid/SN1/Time/0/2000" },
        { "events keep their start", TCloudDevice::EventListPath(sn, before1970, to),
            "API/triggerevents/list/deviceid/SN1/eventtime/-50/2000" },
    };
    // The row's name is added to the message because all rows share this one check.
    for (const Row& r : rows)
        EXPECT_EQ(r.path, QString::fromLatin1(r.expected)) << r.name;
}

// Each list is fetched from a scripted path and then read, so a wrong path shows up as a missing
// list. The replies leave out or spoil some fields on purpose, to pin what the readers put in
// their place.
TEST(CloudRecords, ListsAreFetchedAndRead)
{
    HttpServer srv;
    // The start is 0 although the call below passes -5, and the closing slash comes from csfALL
    // without a tag. The second entry has a start time that is no number.
    srv.reply("GET", "/API/filelist/list/deviceid/SN1/StartTime/0/2000/", 200,
        "<FileList><F><StartTime>1704164645</StartTime><Status>2</Status><FileName>/sde/run_20240102_030405.ylfz</"
        "FileName>"
        "<LocalName>files/SN1/a.ylfz</LocalName><Tag>can0</Tag></F><F><StartTime>x</StartTime></F></FileList>");
    srv.reply("GET", "/API/messages/list/deviceid/SN1/Time/0/2000", 200,
        "<MessageList><M><ID>4</ID><Status>1</Status><Type>9</Type><TTL>60</TTL><ReturnID>3</ReturnID></M></"
        "MessageList>");
    srv.reply("GET", "/API/status/list/deviceid/SN1/Time/0/2000", 200,
        "<StatusList><S><ID>1</ID><Time>300</Time><Type>attn</Type><ProtocolVersion>v2.1</ProtocolVersion><Data>st/"
        "1.xml</Data></S>"
        "<S><ID>2</ID><Time>100</Time><Type>PING</Type></S></StatusList>");
    srv.reply("GET", "/API/triggerevents/list/deviceid/SN1/eventtime/0/2000", 200,
        "<TriggerList><E><ID>77</ID></E></TriggerList>");
    ASSERT_TRUE(srv.start());
    Fixture f(srv.url() + QStringLiteral("/API"));
    // Filled by hand so that type 9 has a name to show; the server here has no reply for the type
    // list.
    f.list->MessageTypes << QStringLiteral("9=Datei anfordern");

    f.device->GetDataList(utc(-5), utc(2000), csfALL, {});
    ASSERT_EQ(f.device->DataList.Count(), 2);
    const TCloudDataItem* file = f.device->DataList.Items(0);
    // 1704164645 is 2024-01-02 03:04:05 UTC, the same moment that the file name carries.
    EXPECT_EQ(file->DateTime, utc(1704164645));
    EXPECT_EQ(file->StatusAsEnum(), csfServer);
    // Only the part after the last "/" of the device path is returned.
    EXPECT_EQ(file->Filename(), QStringLiteral("run_20240102_030405.ylfz"));
    EXPECT_EQ(file->Tag, QStringLiteral("can0"));
    EXPECT_EQ(f.device->DataList.Items(1)->DateTime, utc(0)); // not a number: 0
    int index = -1;
    // The whole device path is compared without regard to case, and the index of the match comes
    // back in the second argument.
    EXPECT_TRUE(f.device->DataList.ContainsDeviceFileName(QStringLiteral("/SDE/RUN_20240102_030405.YLFZ"), index));
    EXPECT_EQ(index, 0);

    f.device->GetMessageList(utc(0), utc(2000));
    ASSERT_EQ(f.device->MessageList.Count(), 1);
    const TCloudMessageItem* m = f.device->MessageList.Items(0);
    EXPECT_FALSE(m->DateTime.isValid()); // no Time
    EXPECT_TRUE(m->DataURL.isEmpty()); // no Data
    // Type 9 in the reply is the enum's ordinal plus 1, the same shift as in the upload, so it
    // maps to ordinal 8, csmRequestFile.
    EXPECT_EQ(m->MessageTypeAsEnum(), csmRequestFile);
    EXPECT_EQ(m->MessageTypeText, QStringLiteral("Datei anfordern"));
    EXPECT_EQ(m->StatusAsEnum(), csmsSend);

    f.device->GetStatusList(utc(0), utc(2000));
    ASSERT_EQ(f.device->StatusList.Count(), 2);
    // The reply says "attn" in small letters; the type is matched without regard to case.
    EXPECT_EQ(f.device->StatusList.Items(0)->StatusTypeAsEnum, ATTN);
    // "v2.1" loses its letter and dot and becomes 21.
    EXPECT_EQ(f.device->StatusList.Items(0)->ProtocolVersionAsNumber, 21);
    // The first entry has time 300 and the second 100; after the call the one with 100 stands
    // first.
    f.device->StatusList.SortDescending();
    EXPECT_EQ(f.device->StatusList.Items(0)->ID, 2); // oldest first

    f.device->GetEventList(utc(0), utc(2000));
    ASSERT_EQ(f.device->EventList.Count(), 1);
    EXPECT_EQ(f.device->EventList.Items(0)->ID, 77);

    // Filename has two ways to report an unusable path, and callers must expect both: a path that
    // ends in "/" throws, while one without a "/" gives an empty text.
    TCloudDataItem bad(f.device);
    bad.DeviceFileName = QStringLiteral("/sde/");
    EXPECT_THROW(bad.Filename(), qz::EConvertError);
    bad.DeviceFileName = QStringLiteral("plain");
    EXPECT_TRUE(bad.Filename().isEmpty());
    // An item cannot exist without its device, so a null one is refused in the constructor.
    EXPECT_THROW(TCloudDataItem(nullptr), qz::EArgumentException);
}

// The first item fetches its XML through DataURL, the second gets the text directly. Both go
// through the same keys, and a key that is absent must leave its field recognisable as unset.
TEST(CloudRecords, StatusContentIsReadInOneFixedFormat)
{
    HttpServer srv;
    // The gps value holds date, time, latitude and longitude, split at commas, and the blanks
    // around 50.25 must not matter. The last element has the key uptime but is not named status,
    // so it must be ignored.
    srv.reply("GET", "/st/1.xml", 200,
        "<?xml version=\"1.0\"?><statuslist>"
        "<status key=\"gps\" value=\"01.02.2024,10:11:12, 50.25 ,8.64\"/>"
        "<status key=\"uptime\" value=\"3600.4 s\"/>"
        "<status key=\"external SD card OK\" value=\"TRUE\"/>"
        "<status key=\"version\" value=\"fw halvet 2.1.3   \"/>"
        "<other key=\"uptime\" value=\"1\"/></statuslist>");
    ASSERT_TRUE(srv.start());
    Fixture f(srv.url() + QStringLiteral("/API"));
    TCloudStatusItem item(f.device);
    item.DataURL = QStringLiteral("st/1.xml");
    // Content lies under the server root, not under /API: root plus "st/1.xml" gives the scripted
    // path /st/1.xml.
    EXPECT_EQ(item.BaseURL(), srv.url() + QStringLiteral("/"));
    item.ReadContent();
    EXPECT_DOUBLE_EQ(item.GPSLatitude, 50.25);
    EXPECT_DOUBLE_EQ(item.GPSLongitude, 8.64);
    // The date is day first: 01.02.2024 is 1 February, read as UTC.
    EXPECT_EQ(item.GPSTime, QDateTime(QDate(2024, 2, 1), QTime(10, 11, 12), Qt::UTC));
    // "3600.4 s" loses its unit and fraction. A result of 1 would mean that the foreign element
    // had been read too.
    EXPECT_EQ(item.Uptime, 3600);
    EXPECT_EQ(item.SDCardState, sdOK);
    // Only the version number is kept, without the words before it or the blanks behind it.
    EXPECT_EQ(item.HalvetVersion, QStringLiteral("2.1.3"));

    TCloudStatusItem corrupt(f.device);
    corrupt.ReadContentText(QStringLiteral("<s><status key=\"external SD card OK\" value=\"no\"/></s>"));
    // "TRUE" gave sdOK above; "no" must be reported as a corrupt card.
    EXPECT_EQ(corrupt.SDCardState, sdCorrupt);
    // -1 marks an uptime that was not reported, so it cannot be taken for a device that has just
    // started.
    EXPECT_EQ(corrupt.Uptime, -1);
}

// A reply with status 404 still has a body, here an HTML page. It must not end up on disk under
// the name of a measurement file, where it would look like a finished download.
TEST(CloudRecords, DownloadWritesOnlyCompleteSuccessfulReplies)
{
    cloudtest::LogLines log;
    QTemporaryDir dir;
    HttpServer srv;
    srv.reply("GET", "/files/SN1/a.ylf", 200, "YLF-BYTES", "application/octet-stream");
    srv.reply("GET", "/files/SN1/gone.ylf", 404, "<html>Not Found</html>", "text/html");
    ASSERT_TRUE(srv.start());
    Fixture f(srv.url() + QStringLiteral("/API"));
    TCloudDataItem item(f.device);
    item.ServerFileName = QStringLiteral("files/SN1/a.ylf");
    // The folders Archive and SN1 do not exist yet in the fresh temporary directory, so SaveToFile
    // has to create them.
    const QString target = dir.filePath(QStringLiteral("Archive/SN1/a.ylf"));
    EXPECT_TRUE(item.SaveToFile(target));
    EXPECT_EQ(qztest::readFile(target), "YLF-BYTES");
    EXPECT_TRUE(log.contains(QStringLiteral("Datei gespeichert: ") + target))
        << log.all().join(QLatin1Char('\n')).toStdString();

    item.ServerFileName = QStringLiteral("files/SN1/gone.ylf");
    const QString missing = dir.filePath(QStringLiteral("Archive/SN1/gone.ylf"));
    EXPECT_FALSE(item.SaveToFile(missing));
    // The return value alone is not enough: no file, not even an empty one, may be left behind.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(log.contains(QStringLiteral("Fehler beim Datei Download von")));
    const auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // Downloads lie outside /API but must carry the same login as the other requests.
    EXPECT_EQ(reqs[0].header("Authorization"), "Basic " + QByteArray("anna:pw").toBase64().toStdString());
}

// First fixes the exact bytes of the job files, with CRLF line ends and the order of the
// attributes, then reads generated jobs back to show that escaping loses nothing.
TEST(CloudRecords, JobFilesByteForByteAndTheirRoundTrip)
{
    // With an empty tag the attribute is left out altogether, not written as tag="".
    EXPECT_EQ(qz::cloud::RequestFileJobText(QStringLiteral("/sde/a.ylf"), {}),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<request>\r\n"
                   "  <file name=\"/sde/a.ylf\"/>\r\n</request>\r\n"));
    // All four characters that are special in an attribute appear here: & " < and > must each be
    // written as an entity.
    EXPECT_EQ(qz::cloud::RequestFileJobText(QStringLiteral("/sde/a&b\"<c>.ylf"), QStringLiteral("can0")),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<request>\r\n"
                   "  <file name=\"/sde/a&amp;b&quot;&lt;c&gt;.ylf\" tag=\"can0\"/>\r\n</request>\r\n"));
    // The 6 milliseconds show that the fraction is padded to three digits, .006; the end time
    // shows that .000 is written even when it is zero.
    const QDateTime start(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    const QDateTime end(QDate(2024, 1, 3), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(qz::cloud::RequestListJobText(QStringLiteral("fast"), start, end),
        QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<request>\r\n"
            "  <timesegment tag=\"fast\" start=\"2024-01-02T03:04:05.006Z\" end=\"2024-01-03T00:00:00.000Z\"/>\r\n"
            "</request>\r\n"));

    for (const QString& name :
        { QStringLiteral("/sde/a&b.ylf"), QStringLiteral("x\"y<z>.ylf"), QStringLiteral("Öl ä.ylf") }) {
        // Adds the first two characters of the name, so each round has its own tag, for example
        // t&"</s for the first name, and the last one also puts a non-ASCII letter into the tag.
        const QString tag = QStringLiteral("t&\"<") + name.left(2);
        QString n, t;
        // The job is UTF-8 bytes and the reader takes a QString, so it is decoded first; the name
        // with umlauts would break with another encoding.
        ASSERT_TRUE(
            TCloudUtils::ReadRequestFileMsgValues(QString::fromUtf8(qz::cloud::RequestFileJobText(name, tag)), n, t));
        EXPECT_EQ(n, name);
        EXPECT_EQ(t, tag);
    }
    QDateTime s, e;
    QString tag;
    ASSERT_TRUE(TCloudUtils::ReadRequestListMsgValues(
        QString::fromUtf8(qz::cloud::RequestListJobText(QStringLiteral("a&<\""), start, end)), s, e, tag));
    // Equal only if the milliseconds survive the trip, since the start ends in .006.
    EXPECT_EQ(s, start);
    EXPECT_EQ(e, end);
    EXPECT_EQ(tag, QStringLiteral("a&<\""));
}

// Sends one job for a single file and one for a list, then checks the posted parts and what
// remains in the temporary folders. The two differ there: the list job's file stays, the file
// job's is removed.
TEST(CloudRecords, JobsArePostedAndLocalNamesMadeSafe)
{
    HttpServer srv;
    srv.reply("POST", "/API/messages/element", 200, "");
    ASSERT_TRUE(srv.start());
    Fixture f(srv.url() + QStringLiteral("/API"));
    EXPECT_TRUE(f.device->RequestDeviceFile(QStringLiteral("/sde/a&b.ylf"), 3600, QStringLiteral("can1")));
    // A serial like this, used unchanged in a file name, would lead out of the temporary folder.
    f.device->Serialnumber = QStringLiteral("../../evil/SN");
    QString result;
    EXPECT_TRUE(f.device->CreateRequestFileList(utc(0), utc(60), QStringLiteral("can0"), 7200, result));
    const auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 2u);
    ASSERT_EQ(reqs[0].parts.size(), 4u);
    EXPECT_EQ(reqs[0].parts[1].content, "9");
    // The posted file must be exactly what the job builder gives for the same name and tag.
    EXPECT_EQ(reqs[0].parts[3].content,
        qz::cloud::RequestFileJobText(QStringLiteral("/sde/a&b.ylf"), QStringLiteral("can1")).toStdString());
    ASSERT_EQ(reqs[1].parts.size(), 4u);
    EXPECT_EQ(reqs[1].parts[1].content, "8");
    // Each dot and slash of the serial becomes "_": "../../" gives six, after the one that belongs
    // to "requestlist_", so seven stand in a row before "evil".
    EXPECT_EQ(reqs[1].parts[3].filename, "requestlist_______evil_SN.xml");
    EXPECT_TRUE(QFile::exists(
        QDir(qz::GetProcessTempDir(QStringLiteral("scpi"))).filePath(QStringLiteral("requestlist_______evil_SN.xml"))));
    // The temporary file of the file request is gone.
    EXPECT_TRUE(QDir(qz::GetProcessTempDir()).entryList({ QStringLiteral("requestfile_*") }, QDir::Files).isEmpty());
}

// The date and time are the last two parts split by "_", without folder and extension, so more
// underscores earlier in the name do no harm. Eight digits are not enough: month 13 and minute 60
// are refused, as are letters in the date and an empty time.
TEST(CloudRecords, TimestampFromFileNameTable)
{
    struct Row {
        const char* name;
        bool ok;
        QDateTime expected;
    } rows[] = {
        { "x_20240102_030405.ylfz", true, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC) },
        { "/sde/a_b_20231231_235959.ylf", true, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::UTC) },
        { "x_20240102_030405", true, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC) },
        { "nounderscore.ylf", false, {} },
        { "x_2024AB02_030405.ylf", false, {} },
        { "x_20241302_030405.ylf", false, {} },
        { "x_20240102_036005.ylf", false, {} },
        { "x_20240102_.ylf", false, {} },
    };
    for (const Row& r : rows) {
        QDateTime d;
        EXPECT_EQ(TCloudUtils::ParseTimestampFromFileName(QString::fromLatin1(r.name), d), r.ok) << r.name;
        // The output is compared only for names that parse; for the others the test promises
        // nothing about it.
        if (r.ok) {
            EXPECT_EQ(d, r.expected) << r.name;
        }
    }
}

// Flag names are matched without regard to case, and an unknown one falls back to UNKNWON, whose
// spelling is also the text returned for it.
TEST(CloudRecords, StatusFlagsAndReturnLists)
{
    EXPECT_EQ(TCloudUtils::GetStatusFlagType(QStringLiteral("return_list")), RETURN_LIST);
    EXPECT_EQ(TCloudUtils::GetStatusFlagType(QStringLiteral("what")), UNKNWON);
    EXPECT_EQ(TCloudUtils::GetStatusFlagTypeAsString(UNKNWON), QStringLiteral("UNKNWON"));
    TCloudReturnListItemArray items;
    // Every child of a files group gives an item, even <x/>, and the names of group and file match
    // in any case. An item starts with the values of the one before it.
    ASSERT_TRUE(TCloudUtils::ReadReturnListValues(
        QStringLiteral("<r><Files status=\"ok\"><file name=\"a_20240102_030405.ylf\" tag=\"can0\"/><x/></Files>"
                       "<files status=\"err\"><FILE name=\"b.ylf\"/></files></r>"),
        items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Status, QStringLiteral("ok"));
    // The start date is not in the XML; it is taken from the time stamp in the file name.
    EXPECT_EQ(items[0].FileStartDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(items[1].Filename, QStringLiteral("a_20240102_030405.ylf")); // values not present keep the preceding ones
    EXPECT_EQ(items[2].Status, QStringLiteral("err"));
    EXPECT_EQ(items[2].Filename, QStringLiteral("b.ylf"));
    // b.ylf has no tag of its own, so can0 carries over, even across the border between the two
    // groups.
    EXPECT_EQ(items[2].Tag, QStringLiteral("can0"));
}
