// The cloud server client against the shared loopback server: resource joins, the device list,
// version and message types, and the mailbox upload.

#include "qz/qzCloud/core/qzCloudRESTBase.h"

#include "../cloud_log_lines.h"
#include "cloud_test_helpers.h"
#include "support/httpsrv/httpServer.h"
#include "support/testutil.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pugixml.hpp>

using qztest::HttpServer;

namespace {

// Builds the client that most tests here drive. A test scripts replies on an HttpServer, calls the
// returned list, then checks both the records it read and the requests the server received. The
// loopback hook is set before the list is handed out, so it is in place for the first request. The
// caller owns the list.
std::unique_ptr<TCloudDevicesBase> listFor(const QString& url, const QString& user = {}, const QString& pw = {})
{
    auto list = CreateCloudDevices(url, user, pw, {});
    list->OnConfigureClient = cloudtest::loopbackClient();
    return list;
}

} // namespace

TEST(CloudClient, FactoryAndBaseUrlRules)
{
    // The fourth argument is blank, not empty, and the factory must still choose TCloudDevicesV1.
    auto v1 = CreateCloudDevices(
        QStringLiteral("http://h:1/API/"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("  "));
    ASSERT_NE(dynamic_cast<TCloudDevicesV1*>(v1.get()), nullptr);
    EXPECT_EQ(v1->RESTBaseURL(), QStringLiteral("http://h:1/API")); // one trailing "/" dropped
    EXPECT_EQ(v1->GetBaseURL(), QStringLiteral("http://h:1"));
    EXPECT_EQ(v1->UserName(), QStringLiteral("u"));
    v1->SetBaseURL(QStringLiteral("   "));
    EXPECT_EQ(v1->RESTBaseURL(), QStringLiteral("http://h:1/API")); // a blank value keeps the old one
    v1->SetBaseURL(QStringLiteral("http://h:1"));
    EXPECT_EQ(v1->GetBaseURL(), QStringLiteral("http://h:1")); // no path: its own root
}

TEST(CloudClient, ResourceJoinTable)
{
    struct Row {
        const char* base;
        const char* command;
        const char* url;
    } rows[] = {
        { "http://h/API", "API/version", "http://h/API/version" },
        { "http://h/API", "API/devices/list", "http://h/API/devices/list" },
        { "http://h", "API/version", "http://h/API/version" }, // never .../API/API/...
        { "http://h", "version", "http://h/API/version" },
        { "http://h/cloud/API/", "API/filelist/list/deviceid/S/StartTime/0/1/",
            "http://h/cloud/API/filelist/list/deviceid/S/StartTime/0/1/" },
    };
    for (const Row& r : rows) {
        // All rows fail on the same source line, so the trace names the pair of base and command
        // that broke.
        SCOPED_TRACE(std::string(r.base) + " + " + r.command);
        auto list = CreateCloudDevices(QString::fromLatin1(r.base), {}, {}, {});
        EXPECT_EQ(list->RequestURL(QString::fromLatin1(r.command)), QString::fromLatin1(r.url));
    }
    struct MsgRow {
        const char* base;
        const char* command;
        const char* url;
    } msgRows[] = {
        { "http://h/API", "API/messages/element", "http://h/API/messages/element" },
        { "http://h/API", "addconfig/SN1", "http://h/API/addconfig/SN1" }, // never .../APIaddconfig/...
        { "http://h/x/API", "/addconfig/SN1", "http://h/x/API/addconfig/SN1" },
    };
    for (const MsgRow& r : msgRows) {
        SCOPED_TRACE(std::string(r.base) + " + " + r.command);
        auto list = CreateCloudDevices(QString::fromLatin1(r.base), {}, {}, {});
        EXPECT_EQ(list->MessageURL(QString::fromLatin1(r.command)), QString::fromLatin1(r.url));
    }
}

// One reply with three devices covers the field rules, the request headers and the log. The third
// device is built with a false flag; the call must still return true with all three in the list,
// and leave exactly one error line.
TEST(CloudClient, DeviceListKeepsWhatWasReadAndLogsOneError)
{
    // Declared first and so destroyed last: it records from before the server starts until the
    // client and server are gone.
    cloudtest::LogLines log;
    HttpServer srv;
    const std::string xml = "<?xml version=\"1.0\"?><DeviceList>" + cloudtest::deviceXml("SN1", "  Alpha ")
        + cloudtest::deviceXml("SN2", "") + cloudtest::deviceXml("SN3", "Gamma", false) + "</DeviceList>";
    srv.reply("GET", "/API/devices/list", 200, xml, "application/xml");
    ASSERT_TRUE(srv.start());
    // The password carries the marker SECRET, so the checks at the end can search the whole log
    // for a leak.
    auto list = listFor(srv.url() + QStringLiteral("/API"), QStringLiteral("anna"), QStringLiteral("pw-SECRET"));
    EXPECT_TRUE(list->RequestDevices());
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Items(0)->Name, QStringLiteral("Alpha"));
    EXPECT_EQ(list->Items(1)->Name, QStringLiteral("SN2")); // empty name: the serial
    EXPECT_EQ(list->Items(2)->Serialnumber, QStringLiteral("SN3"));
    // The list owns the device; this pointer is only good while the list keeps it.
    const TCloudDevice* d = list->Items(0);
    EXPECT_EQ(d->DeviceManagerPort, 8000);
    EXPECT_EQ(d->ProtocolVersionAsNumber, 12);
    EXPECT_FALSE(d->ProductionDate.isValid()); // none given
    EXPECT_EQ(d->TimeAdded.toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(d->LastContact, QDateTime::fromSecsSinceEpoch(1700000600, Qt::UTC));
    EXPECT_DOUBLE_EQ(d->LocationLatitude(), 50.25);
    EXPECT_DOUBLE_EQ(d->LocationLongitude(), 8.64);
    const QStringList errors = log.at(lml_error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Die Geräteliste für die URL"))) << errors[0].toStdString();

    const auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The header is compared as exact text, including the uneven blanks around its q values.
    EXPECT_EQ(reqs[0].header("Accept"), "application/xml, text/plain; q=0.9, text/html;q=0.8");
    // Basic authentication sends base64 of "user:password", so the expected value is built the
    // same way.
    EXPECT_EQ(reqs[0].header("Authorization"), "Basic " + QByteArray("anna:pw-SECRET").toBase64().toStdString());
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
    // Base64 can be decoded by anyone, so the encoded pair must stay out of the log just like the
    // plain password.
    EXPECT_FALSE(log.contains(QString::fromLatin1(QByteArray("anna:pw-SECRET").toBase64())));
}

// Covers two kinds of failure: a server that answers with status 500, and a port where nothing
// listens any more. In both the caller gets false, and no error body such as "boom" may reach it
// as text.
TEST(CloudClient, ErrorStatusAndRefusedPortGiveEmptyText)
{
    cloudtest::LogLines log;
    HttpServer srv;
    srv.reply("GET", "/API/version", 500, "boom");
    ASSERT_TRUE(srv.start());
    auto list = listFor(srv.url() + QStringLiteral("/API"));
    // Preset to a non-empty value, so the check below proves that a failed Request clears the
    // output and does not just leave it alone.
    QString text = QStringLiteral("x");
    EXPECT_FALSE(list->Request(QStringLiteral("API/version"), text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(list->ResponseError);
    // Starts at 0 so that the -1 below must come from RequestAPIVersion, which marks a failed
    // query that way.
    double v = 0;
    EXPECT_FALSE(list->RequestAPIVersion(v));
    EXPECT_EQ(v, -1.0);
    // The port is taken while the server runs, then the server is stopped, so a connection to that
    // port should be refused.
    const int port = srv.port();
    srv.stop();
    auto gone = listFor(QStringLiteral("http://127.0.0.1:%1/API").arg(port));
    EXPECT_FALSE(gone->RequestDevices());
    // The logged text is the base URL followed by the command as passed, so API shows up twice
    // here, unlike in the result of RequestURL. A change to the message format breaks this line.
    EXPECT_TRUE(log.contains(QStringLiteral("(URL=http://127.0.0.1:%1/API/API/devices/list)").arg(port)));
}

// Walks the small XML replies through their readers: a number, an ID and name table, and a single
// device element that updates a device already in the list.
TEST(CloudClient, VersionMessageTypesAndRefresh)
{
    HttpServer srv;
    srv.reply("GET", "/API/version", 200, "<version>2.5</version>", "application/xml");
    srv.reply("GET", "/API/messages/types", 200,
        "<MessageTypeList><T><ID>1</ID><Name>SCPI</Name></T><T><ID>9</ID><Name>File</Name></T></MessageTypeList>");
    // The single-device reply has a different root name than a list entry. The first 8 characters
    // are "<Device>" and the last 9 are "</Device>"; both are swapped and the fields between them
    // stay. This relies on deviceXml returning nothing before or after the element.
    std::string element = cloudtest::deviceXml("SN1", "Neu");
    element.replace(0, 8, "<DezOdiDevice>");
    element.replace(element.size() - 9, 9, "</DezOdiDevice>");
    srv.reply("GET", "/API/devices/element/SN1", 200, element);
    ASSERT_TRUE(srv.start());
    auto list = listFor(srv.url() + QStringLiteral("/API"));
    double v = 0;
    EXPECT_TRUE(list->RequestAPIVersion(v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    list->ReadMessageTypes();
    list->ReadMessageTypes(); // once only
    // Each type is kept as "ID=Name", and MessageTypeName looks up by that ID, not by position: 9
    // finds the second entry and the unlisted 4 gives an empty text.
    EXPECT_EQ(list->MessageTypes, (QStringList { QStringLiteral("1=SCPI"), QStringLiteral("9=File") }));
    EXPECT_EQ(list->MessageTypeName(9), QStringLiteral("File"));
    EXPECT_TRUE(list->MessageTypeName(4).isEmpty());

    // Add takes ownership and returns a plain pointer for further use. The device is also given
    // its list, through which it reaches the server.
    TCloudDevice* d = list->Add(std::make_unique<TCloudDevice>(list.get()));
    // Must be set before Refresh, since the serial is part of the requested path,
    // /API/devices/element/SN1.
    d->Serialnumber = QStringLiteral("SN1");
    d->Refresh();
    EXPECT_EQ(d->Name, QStringLiteral("Neu"));
    // Counts requests on the server side: two ReadMessageTypes calls and two name lookups may cost
    // only one fetch.
    size_t typeRequests = 0;
    for (const auto& r : srv.requests())
        typeRequests += r.path == "/API/messages/types";
    EXPECT_EQ(typeRequests, 1u);
}

// The age is cut to whole minutes and the limit itself still counts as online. With a limit of 15,
// an age of 15 min 59 s is 15 whole minutes and passes, while 16 min 0 s is 16 and fails.
TEST(CloudClient, IsOnlineCountsWholeMinutes)
{
    auto list = CreateCloudDevices(QStringLiteral("http://h/API"), {}, {}, {});
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // A fixed clock makes the one-second border testable. The lambda holds a reference, so the
    // time must outlive the calls to IsOnline.
    list->Clock = [&] { return now; };
    // This device is never added to the list; it only needs the list for its clock.
    TCloudDevice d(list.get());
    EXPECT_FALSE(d.IsOnline(15)); // never seen
    d.LastContact = now.addSecs(-15 * 60 - 59);
    EXPECT_TRUE(d.IsOnline(15));
    d.LastContact = now.addSecs(-16 * 60);
    EXPECT_FALSE(d.IsOnline(15));
    EXPECT_TRUE(d.IsOnline(10080));
}

// Goes through the upload in stages: a message with a file, one without, a missing file, an error
// status and a lost connection. The request log is cleared between the early stages so that each
// count covers one call only.
TEST(CloudClient, MailboxUploadSendsFieldsInOrderAndReportsFailures)
{
    cloudtest::LogLines log;
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("job.sh"));
    // Line ends, quotes and an ampersand would show any text conversion or escaping; the server
    // must receive these bytes unchanged.
    const QByteArray bytes = "#!/bin/sh\r\necho \"a&b\"\r\n";
    qztest::writeFile(job, bytes);
    HttpServer srv;
    srv.reply("POST", "/API/messages/element", 200, "");
    srv.reply("POST", "/API/addconfig/SN7", 500, "kaputt");
    ASSERT_TRUE(srv.start());
    auto list = listFor(srv.url() + QStringLiteral("/API"), QStringLiteral("anna"), QStringLiteral("pw"));
    TCloudDevice* d = list->Add(std::make_unique<TCloudDevice>(list.get()));
    d->Serialnumber = QStringLiteral("SN7");

    // Non-empty at first, so the check below shows that success clears the result text.
    QString result = QStringLiteral("x");
    EXPECT_TRUE(d->CreateServerMessage(job, csmBash, result, 43200));
    EXPECT_TRUE(result.isEmpty());
    auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_EQ(reqs[0].parts.size(), 4u);
    // The order of the form fields is part of what is tested, so names are compared by index.
    const char* names[] = { "device", "type", "ttl", "userfile" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reqs[0].parts[size_t(i)].name, names[i]);
    EXPECT_EQ(reqs[0].parts[0].content, "SN7");
    EXPECT_EQ(reqs[0].parts[1].content, "3"); // csmBash: ordinal 2 + 1
    EXPECT_EQ(reqs[0].parts[2].content, "43200");
    EXPECT_EQ(reqs[0].parts[3].content, bytes.toStdString());
    EXPECT_EQ(reqs[0].parts[3].filename, "job.sh");

    // Abort and reset go without a file part.
    srv.clearRequests();
    // The path does not exist, yet the call succeeds: for csmReset the file is not needed and the
    // userfile part is left out, giving three parts instead of four.
    EXPECT_TRUE(d->CreateServerMessage(dir.filePath(QStringLiteral("none")), csmReset, result, 60));
    reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_EQ(reqs[0].parts.size(), 3u);
    // The same rule as for csmBash: the sent number is the enum's ordinal plus 1, so csmReset has
    // ordinal 6.
    EXPECT_EQ(reqs[0].parts[1].content, "7");

    // A missing job file raises before anything is sent.
    srv.clearRequests();
    // The same missing path as for the reset, but csmBash needs the file, so here the call throws
    // instead of returning false.
    EXPECT_THROW(d->CreateServerMessage(dir.filePath(QStringLiteral("none")), csmBash, result, 60), qz::EFileError);
    EXPECT_TRUE(srv.requests().empty());

    // A status outside 2xx is a failure with a text, never an empty success.
    EXPECT_FALSE(list->CreateServerMessage(
        QStringLiteral("addconfig/SN7"), job, result, 60, csmFileDownload, QStringLiteral("SN7")));
    // The caller's text must name the status and also carry the server's own reply, "kaputt".
    EXPECT_TRUE(result.contains(QStringLiteral("500"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("kaputt")));
    EXPECT_TRUE(log.contains(QStringLiteral("Fehler bei CreateServerMessage auf")));
    // A transport failure too.
    const int port = srv.port();
    srv.stop();
    // The job file still exists at this point, so this failure comes from the connection and is
    // returned as false with a text, not thrown as EFileError.
    auto gone = listFor(QStringLiteral("http://127.0.0.1:%1/API").arg(port));
    EXPECT_FALSE(gone->CreateServerMessage(
        QStringLiteral("API/messages/element"), job, result, 60, csmBash, QStringLiteral("SN7")));
    EXPECT_FALSE(result.isEmpty());
}

// The same server is asked twice: a client without the test authority must fail and keep an empty
// list, and one that adds the authority must read both devices.
TEST(CloudClient, DeviceListOverTlsTrustsOnlyTheConfiguredAuthority)
{
    HttpServer srv(HttpServer::Tls::Trusted);
    srv.reply("GET", "/API/devices/list", 200, cloudtest::deviceListXml(2), "application/xml");
    ASSERT_TRUE(srv.start());
    auto untrusting = listFor(srv.url() + QStringLiteral("/API"));
    EXPECT_FALSE(untrusting->RequestDevices());
    EXPECT_EQ(untrusting->Count(), 0);

    auto list = listFor(srv.url() + QStringLiteral("/API"));
    // This replaces the hook that listFor installed, so the loopback setup has to be called again
    // before the authority is added.
    list->OnConfigureClient = [](qz::http::THttpClient& c) {
        cloudtest::loopbackClient()(c);
        c.addCaCertificateFile(HttpServer::caFile());
    };
    EXPECT_TRUE(list->RequestDevices());
    EXPECT_EQ(list->Count(), 2);
    EXPECT_TRUE(list->RequestDevices()); // the client set up again keeps working
    EXPECT_EQ(list->Count(), 2);
}

// Feeds XML straight to ReadDeviceList, so no server runs and the URL is only a placeholder. A
// reload keeps the device objects whose serial is still listed, moves them to the new order and
// frees the rest, so pointers held elsewhere stay good for devices that remain.
TEST(CloudClient, ReloadingTheListUpdatesItsDevicesInPlaceBySerial)
{
    auto list = listFor(QStringLiteral("http://127.0.0.1:1/API"));
    const auto read = [&](const std::string& devices) {
        return list->ReadDeviceList(QString::fromStdString("<DeviceList>" + devices + "</DeviceList>"));
    };
    ASSERT_TRUE(read(cloudtest::deviceXml("SN1", "Eins") + cloudtest::deviceXml("SN2", "Zwei")
        + cloudtest::deviceXml("SN3", "Drei")));
    // QPointer turns null when its object is deleted, so a freed device can be detected without
    // touching a dangling pointer.
    QPointer<TCloudDevice> one = list->Items(0);
    QPointer<TCloudDevice> two = list->Items(1);
    QPointer<TCloudDevice> three = list->Items(2);
    // The server's new order, a renamed device, one gone, one new.
    ASSERT_TRUE(read(cloudtest::deviceXml("SN3", "Drei neu") + cloudtest::deviceXml("SN4", "Vier")
        + cloudtest::deviceXml("sn1", "Eins")));
    ASSERT_EQ(list->Count(), 3);
    // SN3 moves from index 2 to 0 as the same object, and its new name is written into it.
    EXPECT_EQ(list->Items(0), three.data());
    EXPECT_EQ(three->Name, QStringLiteral("Drei neu"));
    EXPECT_EQ(list->Items(2), one.data()) << "serial numbers compare without regard to case";
    EXPECT_TRUE(two.isNull()) << "a device the server no longer lists is freed";
    EXPECT_EQ(list->Items(1)->Serialnumber, QStringLiteral("SN4"));
    // A device created by a reload must point back to its list, just like one added by hand.
    EXPECT_EQ(list->Items(1)->Devices, list.get());

    // A serial that repeats takes its earlier devices once each, in list order; the one more
    // is new.
    ASSERT_TRUE(
        read(cloudtest::deviceXml("SN5", "A") + cloudtest::deviceXml("sn5", "B") + cloudtest::deviceXml("SN6", "C")));
    QPointer<TCloudDevice> a = list->Items(0);
    QPointer<TCloudDevice> b = list->Items(1);
    QPointer<TCloudDevice> c = list->Items(2);
    // Traced: "Sn5" takes a, the first SN5 device; "SN6" takes c; "SN5" takes b, the next one
    // still free; the last "sn5" finds none left and becomes a new object.
    ASSERT_TRUE(read(cloudtest::deviceXml("Sn5", "A2") + cloudtest::deviceXml("SN6", "C2")
        + cloudtest::deviceXml("SN5", "B2") + cloudtest::deviceXml("sn5", "D")));
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->Items(0), a.data());
    EXPECT_EQ(list->Items(1), c.data());
    EXPECT_EQ(list->Items(2), b.data());
    EXPECT_NE(list->Items(3), a.data());
    EXPECT_NE(list->Items(3), b.data());
    EXPECT_EQ(list->Items(3)->Name, QStringLiteral("D"));
}

// A status time outside the date-time range (seconds beyond the year 9999, or no finite number)
// refuses the list with a message instead of overflowing the conversion.
TEST(CloudClient, AStatusTimeOutsideTheDateRangeIsRefusedWithAMessage)
{
    auto list = listFor(QStringLiteral("http://127.0.0.1:1/API"));
    // Held the same for every row, so that only LastStatusTime decides whether the list is
    // accepted.
    const std::string kRequired
        = "<DeviceManagerPort>8000</DeviceManagerPort><TimeAdded>1</TimeAdded><Status>1</Status>";
    // Covers too many digits with either sign, a huge negative exponent, a value that is no
    // number, and the first second past the limit, one more than the value accepted at the end.
    const char* times[]
        = { "29999999999999999999999999999999", "-29999999999999999999999999999999", "-1e300", "nan", "253402300800" };
    for (const char* t : times) {
        SCOPED_TRACE(t);
        // A new recorder for each value resets the logger and starts empty, so the count of one
        // belongs to this value alone.
        cloudtest::LogLines log;
        const std::string xml = "<DeviceList><Device><ID>SN1</ID>" + kRequired + "<LastStatusTime>" + std::string(t)
            + "</LastStatusTime></Device></DeviceList>";
        EXPECT_FALSE(list->ReadDeviceList(QString::fromStdString(xml)));
        EXPECT_EQ(log.at(lml_error).filter("außerhalb des gültigen Datumsbereichs").size(), 1)
            << log.at(lml_error).join('\n').toStdString();
    }
    // The last second of the year 9999 is still a time.
    EXPECT_TRUE(list->ReadDeviceList(QString::fromStdString("<DeviceList><Device><ID>SN1</ID>" + kRequired
        + "<LastStatusTime>253402300799</LastStatusTime></Device></DeviceList>")));
}
