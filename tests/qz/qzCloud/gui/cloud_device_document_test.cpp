// The device document offscreen against the shared loopback server, with a fixed clock and
// scripted prompts: the periods it fetches, the status filter, the download into the data
// archive, the job files posted to the mailbox, the request dialogs and the track on the map.

#include "base/qzUtils.h"
#include "base/vrkGlobalPaths.h"
#include "cloud_gui_env.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/gui/vrkCloudGuiConsts.h"
#include "qz/qzCloud/gui/vrkDlgRequestFileList.h"
#include "qz/qzCloud/gui/vrkDlgTimeToLifeEdit.h"
#include "qz/qzCloud/gui/vrkFormCloudDevices.h"
#include "qz/qzData/qzDataFileOperations.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "support/httpsrv/httpServer.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <mutex>

namespace {

using qztest::HttpServer;
using Kind = qz::ScriptedPrompts::CallKind;

// Window bits of 31 are 15 plus 16, which makes zlib write a gzip header and trailer instead of
// its own framing. compressBound reckons with the smaller zlib framing, so 64 bytes are added for
// the difference.
std::string gzip(const std::string& data)
{
    z_stream z {};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // One call with Z_FINISH is enough because input and output are both complete in memory. The
    // buffer was sized for the worst case, so total_out then cuts it to what was written.
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The start time 1704164645 is 2024-01-02 03:04:05 UTC, the moment in the name of the first
// recording. It is the same for every file made here, so the archive's day folder is 20240102 for
// each of them.
std::string fileXml(const std::string& name, int status, const std::string& tag)
{
    return "<File><StartTime>1704164645</StartTime><Status>" + std::to_string(status) + "</Status><FileName>/sde/data/"
        + name + "</FileName><LocalName>files/SN1/" + name + "</LocalName><Tag>" + tag + "</Tag></File>";
}

// A data-file operation that reports the files it was given.
class ListFilesOperation : public TqzDataFileOperation {
public:
    bool Execute() override
    {
        // The test splits the message it sees at the same semicolon to get the file list back.
        SetOutputText(InputFiles().join(QLatin1Char(';')));
        return true;
    }
};

// Each test gets a server, a device list that loads one device from it, and a form showing that
// device. The device pointer is borrowed from the list. Since members are destroyed in reverse
// order, the form goes before the list it shows, the list before the server it asks, and the
// environment last.
class DeviceDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.on("GET", "/API/devices/list", [](const qztest::HttpRequestRecord&, httplib::Response& res) {
            res.set_content("<DeviceList>" + cloudtest::deviceXml("SN1", "Pumpe") + "</DeviceList>", "application/xml");
        });
        server.on("GET", "/API/messages/types.*", [](const qztest::HttpRequestRecord&, httplib::Response& res) {
            res.set_content("<MessageTypeList/>", "application/xml");
        });
        // One file for each of the states 2, 0 and 1, in this order. The tests rely on it: the
        // first is the one that the status filter at index 3 leaves over, and DataList.Items(0) is
        // its entry.
        server.on("GET", "/API/filelist/list/.*", [](const qztest::HttpRequestRecord&, httplib::Response& res) {
            res.set_content("<FileList>" + fileXml("run_20240102_030405.ylfz", 2, "fast")
                    + fileXml("a_20240102_030406.ylfz", 0, "can0") + fileXml("b_20240102_030407.ylfz", 1, "")
                    + "</FileList>",
                "application/xml");
        });
        server.on("GET", "/API/messages/list/.*", [](const qztest::HttpRequestRecord&, httplib::Response& res) {
            res.set_content("<MessageList><Message><ID>7</ID><Status>0</Status><Time>1704164645</Time><Type>9</Type>"
                            "<Data>mail/7.xml</Data><TTL>43200</TTL><ReturnID>0</ReturnID></Message></MessageList>",
                "application/xml");
        });
        // The handlers run on the server's threads while the tests change the two status members,
        // so both sides take the mutex.
        server.on("GET", "/API/status/list/.*", [this](const qztest::HttpRequestRecord&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.set_content(statusList, "application/xml");
        });
        // The last match is the captured part of the path, so a request for status/1.xml looks up
        // the key "1.xml". An unknown key gives an empty body with a good status, and operator[]
        // inserts it, which is why even this lookup needs the lock.
        server.on("GET", "/status/(.*)", [this](const qztest::HttpRequestRecord& r, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.set_content(statusContent[r.matches.back()], "application/xml");
        });
        // The path hangs off the root of the server and not off /API: the LocalName of the list
        // entry is resolved against the host. The body is packed, so a test can tell an unpacked
        // file in the archive from a mere copy.
        server.on(
            "GET", "/files/SN1/run_20240102_030405.ylfz", [](const qztest::HttpRequestRecord&, httplib::Response& res) {
                res.set_content(gzip("YLF recorded bytes"), "application/octet-stream");
            });
        server.on("POST", "/API/messages/element",
            [](const qztest::HttpRequestRecord&, httplib::Response& res) { res.set_content("", "text/plain"); });
        ASSERT_TRUE(server.start());
        list = CreateCloudDevices(server.url() + "/API", "u", "pw", "");
        // The client setup has to be in place before RequestDevices, which makes the first
        // request.
        list->OnConfigureClient = cloudtest::loopbackClient();
        ASSERT_TRUE(list->RequestDevices());
        device = list->Items(0);
        form = std::make_unique<TFormCloudDevices>();
        // The clock stands at Wednesday, 13 March 2024, 10:00 local time, so the periods the form
        // derives from it do not depend on the day of the run.
        form->Clock = [] { return QDateTime(QDate(2024, 3, 13), QTime(10, 0), Qt::LocalTime); };
        form->RunWaiting = env.waitRunner();
        form->OnArchiveChanged = [this] { ++archiveScans; };
        form->SetEditObject(device);
        form->BeforeShow();
        // The requests made while the form was set up are dropped, so a test counts only what it
        // causes itself.
        server.clearRequests();
    }
    std::vector<std::string> paths(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // rfind with start position 0 can match at the very beginning only, which makes it a test
        // for the prefix. The paths come back in the order of the requests, so back() is the
        // latest one.
        for (const auto& r : server.requests())
            if (r.path.rfind(prefix, 0) == 0)
                out.push_back(r.path);
        return out;
    }
    std::vector<qztest::HttpRequestRecord> posts() const
    {
        std::vector<qztest::HttpRequestRecord> out;
        for (const auto& r : server.requests())
            if (r.method == "POST")
                out.push_back(r);
        return out;
    }
    static std::string part(const qztest::HttpRequestRecord& r, const std::string& name)
    {
        for (const auto& p : r.parts)
            if (p.name == name)
                return p.content;
        // A missing part gives a text of its own, so it cannot be mistaken for a part that was
        // sent empty.
        return "<none>";
    }

    cloudtest::GuiEnv env;
    HttpServer server;
    std::mutex mutex;
    std::string statusList = "<StatusList/>";
    std::map<std::string, std::string> statusContent;
    std::unique_ptr<TCloudDevicesBase> list;
    TCloudDevice* device = nullptr;
    std::unique_ptr<TFormCloudDevices> form;
    int archiveScans = 0;
};

TEST(CloudDevicePeriods, TableOfPeriods)
{
    const QDateTime now(QDate(2024, 3, 13), QTime(10, 0), Qt::LocalTime); // a Wednesday
    struct Case {
        int index;
        QDate start;
        QDate end;
    };
    // Weeks run from Monday to Sunday, so index 3 ends on the 17th, after the current day, while
    // index 5 starts at the Monday of the week before and stops today. Indices 7 and 8 go back to
    // the first of a month, one and six months before March: 1 February and 1 September of the
    // previous year.
    const Case cases[] = {
        { 1, { 2024, 3, 13 }, { 2024, 3, 13 } },
        { 2, { 2024, 3, 12 }, { 2024, 3, 12 } },
        { 3, { 2024, 3, 11 }, { 2024, 3, 17 } },
        { 4, { 2024, 3, 4 }, { 2024, 3, 10 } },
        { 5, { 2024, 3, 4 }, { 2024, 3, 13 } },
        { 6, { 2024, 3, 1 }, { 2024, 3, 13 } },
        { 7, { 2024, 2, 1 }, { 2024, 3, 13 } },
        { 8, { 2023, 9, 1 }, { 2024, 3, 13 } },
        { 9, { 2024, 1, 1 }, { 2024, 3, 13 } },
        { 10, { 1905, 1, 1 }, { 2024, 3, 13 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        QDateTime start;
        QDateTime end;
        TFormCloudDevices::PeriodRange(c.index, now, {}, {}, start, end);
        EXPECT_EQ(start, QDateTime(c.start, QTime(0, 0), Qt::LocalTime));
        // The end is the last millisecond of its day, so a recording made late on that day still
        // belongs to the period.
        EXPECT_EQ(end, QDateTime(c.end, QTime(23, 59, 59, 999), Qt::LocalTime));
    }
    QDateTime start;
    QDateTime end;
    // Index 12 is not rounded to days: it ends at the current moment and starts 120 minutes, 7200
    // seconds, before it. The comparison with now is one of instants, so the differing time zones
    // do not matter.
    TFormCloudDevices::PeriodRange(12, now, {}, {}, start, end);
    EXPECT_EQ(end, now.toUTC());
    EXPECT_EQ(start.secsTo(end), 120 * 60);
}

TEST_F(DeviceDocument, AllDataStartsAtZeroAndASwappedRangeIsPutRight)
{
    // This period starts in 1905, which as Unix time would be negative. The requests must carry 0
    // instead.
    form->PeriodBox()->setCurrentIndex(10);
    for (auto page : { TFormCloudDevices::pgData, TFormCloudDevices::pgMailbox, TFormCloudDevices::pgStatus }) {
        server.clearRequests();
        form->SetPage(page);
        std::vector<std::string> got;
        for (const auto& r : server.requests())
            if (r.path.find("/list/deviceid/SN1/") != std::string::npos)
                got.push_back(r.path);
        ASSERT_EQ(got.size(), 1u) << page;
        // The data and mailbox lists and the status list do not all name their time field alike,
        // so either spelling is accepted. If neither is in the path, both searches return npos,
        // the values are equal and the check fails.
        EXPECT_NE(got[0].find("/SN1/StartTime/0/"), got[0].find("/SN1/Time/0/")) << got[0];
    }

    form->SetPage(TFormCloudDevices::pgData);
    form->PeriodBox()->setCurrentIndex(0);
    server.clearRequests();
    // Index 0 takes its range from the two date fields. Once the second is set, the start of 10
    // March lies after the end of 5 March and the form exchanges them.
    form->FromEdit()->setDate(QDate(2024, 3, 10));
    form->ToEdit()->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(form->FromEdit()->date(), QDate(2024, 3, 5));
    EXPECT_EQ(form->ToEdit()->date(), QDate(2024, 3, 10));
    const std::vector<std::string> got = paths("/API/filelist/");
    // Each change of a date may fetch, so the last request is the one that has to show the
    // corrected range. It runs from 00:00:00 on the 5th to 23:59:59 on the 10th, as the
    // milliseconds are lost in the conversion to seconds.
    ASSERT_FALSE(got.empty());
    const qint64 from = QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59, 999), Qt::LocalTime).toSecsSinceEpoch();
    EXPECT_EQ(
        got.back(), "/API/filelist/list/deviceid/SN1/StartTime/" + std::to_string(from) + "/" + std::to_string(to));
}

TEST_F(DeviceDocument, TheFilterHidesRowsButTheWholeListIsFetched)
{
    form->SetPage(TFormCloudDevices::pgData);
    EXPECT_EQ(form->DataTree()->topLevelItemCount(), 3);
    server.clearRequests();
    form->StatusFilterBox()->setCurrentIndex(3); // "Daten auf dem Server"
    ASSERT_EQ(form->DataTree()->topLevelItemCount(), 1);
    EXPECT_EQ(form->DataTree()->topLevelItem(0)->text(1), "files/SN1/run_20240102_030405.ylfz");
    // Exactly one request without a status in its path proves that the form fetches all three
    // files and hides two of them itself.
    const std::vector<std::string> got = paths("/API/filelist/");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].find("/Status/"), std::string::npos) << got[0];
}

TEST_F(DeviceDocument, ACancelledDownloadLeavesNoFile)
{
    form->SetPage(TFormCloudDevices::pgData);
    form->StatusFilterBox()->setCurrentIndex(3);
    form->DataTree()->topLevelItem(0)->setSelected(true);
    // The wait runner counts progress calls and sets the cancel flag at the second one. A value of
    // 0 would cancel before the work starts, and then no request for the file would be made.
    env.cancelAfter = 2; // "Abbruch" once the file's name shows: the running transfer ends
    form->DownloadSelected();
    EXPECT_FALSE(paths("/files/").empty()) << "the transfer had begun";
    const QString target = form->ArchiveTarget(*device->DataList.Items(0));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(target).dir().filePath("run_20240102_030405.ylf")));
    // The folder may have been created before the cancel. If so it must be empty, which also rules
    // out a partial file left under some other name.
    if (QFileInfo(target).dir().exists())
        EXPECT_TRUE(QFileInfo(target).dir().entryList(QDir::Files).isEmpty());
    // The callback sits on the device list, which lives longer than the download, so it must be
    // removed after a cancelled transfer as well.
    EXPECT_EQ(device->Devices->OnTransferProgress, nullptr);
}

TEST_F(DeviceDocument, ARecordingLandsUnpackedInTheArchiveOnce)
{
    form->SetPage(TFormCloudDevices::pgData);
    form->StatusFilterBox()->setCurrentIndex(3);
    form->DataTree()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(form->Action("actLoadData")->isEnabled());
    form->DownloadSelected();
    // ArchiveTarget names the packed .ylfz file. After the download only the unpacked .ylf beside
    // it may exist. The folder is built from the serial number, the tag and the day of the start
    // time: SN1/fast/20240102.
    const QString target = form->ArchiveTarget(*device->DataList.Items(0));
    const QString ylf = QFileInfo(target).dir().filePath("run_20240102_030405.ylf");
    EXPECT_TRUE(QFileInfo::exists(ylf)) << ylf.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(target.startsWith(GlobalSettings()->Paths()->DataDir())) << target.toStdString();
    EXPECT_TRUE(target.contains("/SN1/fast/20240102/")) << target.toStdString();
    EXPECT_EQ(qztest::readFile(ylf), QByteArray("YLF recorded bytes"));
    // One download tells the archive once, through the handler set in SetUp.
    EXPECT_EQ(archiveScans, 1);
    EXPECT_EQ(
        form->DataTree()->topLevelItem(0)->data(0, qz::cloudgui::kFileStateRole).toInt(), TFormCloudDevices::fsLocal);
    EXPECT_EQ(GlobalSettings()->Paths()->GetDataDeviceName("SN1"), "Pumpe");
    // The wait window showed what arrived of the file.
    bool shownArrived = false;
    for (const auto& p : env.progress)
        shownArrived = shownArrived || (p.text.startsWith("run_20240102_030405.ylfz: ") && p.text.endsWith(" kB"));
    EXPECT_TRUE(shownArrived);

    // Already in the archive: no second request.
    server.clearRequests();
    // The row is selected again so that the second call certainly has a file to work on. An empty
    // list of requests then means that the local copy was found and not that nothing was selected.
    form->DataTree()->topLevelItem(0)->setSelected(true);
    form->DownloadSelected();
    EXPECT_TRUE(paths("/files/").empty());

    // The drag hands the local file.
    std::unique_ptr<QMimeData> drag = form->DragData();
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(drag->urls().size(), 1);
    EXPECT_EQ(drag->urls()[0].toLocalFile(), ylf);
}

TEST_F(DeviceDocument, NamesFromTheServerStayInsideTheArchive)
{
    // Serial number, file name and tag all contain steps to a parent folder. cleanPath resolves
    // such steps, so a path that left the archive would no longer start with its folder. The slash
    // added to the prefix keeps a sibling whose name merely begins like the archive's from
    // passing.
    device->Serialnumber = "../x";
    TCloudDataItem item(device);
    item.DeviceFileName = "/sde/../../evil.ylfz";
    item.Tag = "../../t";
    item.DateTime = QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
    const QString target = QDir::cleanPath(form->ArchiveTarget(item));
    const QString archive = QDir::cleanPath(GlobalSettings()->Paths()->DataDir() + "/Archive");
    EXPECT_TRUE(target.startsWith(archive + "/")) << target.toStdString();
    EXPECT_FALSE(target.contains("/../"));
    EXPECT_TRUE(target.endsWith("/evil.ylfz")) << target.toStdString();
}

TEST_F(DeviceDocument, JobFilesHaveExactBytes)
{
    // The answers have to be queued before the jobs run, as the prompts are answered from the
    // script while a job is under way.
    env.prompts.answerQuestion(qz::pbYes).answerQuestion(qz::pbYes);
    form->JobReboot();
    form->JobGetLogs();
    form->SetDeviceNameText(QStringLiteral("Pumpe \"Nord\"\n*RST"));
    form->SetCommentText(QStringLiteral("a\\b"));
    form->JobWriteDescription();
    form->JobRequestInfo();
    form->JobCanDump(0);
    // The posts are in the order of the calls above: reboot, logs, description, information, CAN
    // dump.
    const auto p = posts();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(part(p[0], "type"), "1");
    EXPECT_EQ(part(p[0], "ttl"), "43200");
    EXPECT_EQ(part(p[0], "device"), "SN1");
    EXPECT_EQ(part(p[0], "userfile"), "SYST:POWER:REBOOT");
    EXPECT_EQ(part(p[1], "type"), "3");
    EXPECT_EQ(part(p[1], "userfile"), TFormCloudDevices::GetLogsScript().toStdString());
    // The 13 characters are the 11 of the first line and two line feeds. A shell script needs
    // plain line feeds here, whereas the command files below end their lines with CR LF.
    EXPECT_EQ(part(p[1], "userfile").substr(0, 13), "#!/bin/bash\n\n");
    // Quotes and backslashes get a backslash in front, and the line break in the name becomes the
    // two characters \n. The text after it, "*RST", thus stays inside the quoted name and does not
    // become a command on a line of its own.
    EXPECT_EQ(part(p[2], "userfile"), "SYST:NAME \"Pumpe \\\"Nord\\\"\\n*RST\"\r\nSYST:COMMENT \"a\\\\b\"\r\n");
    EXPECT_EQ(part(p[3], "userfile"), "*IDN?\r\n");
    // The channel is counted from zero in the call and from one in the script, so 0 becomes
    // "can1".
    EXPECT_EQ(part(p[4], "userfile"), THalvetUtils::CreateGetCanDump("can1").toStdString());
    EXPECT_TRUE(QFileInfo::exists(QDir(qz::GetProcessTempDir("scpi")).filePath("reboot_device_SN1.scpi")));
    EXPECT_TRUE(env.log->at(lml_error).isEmpty()) << env.log->at(lml_error).join('\n').toStdString();
}

TEST_F(DeviceDocument, OnlyYesUploadsTheStaticConfiguration)
{
    QTemporaryDir dir;
    const QString json = dir.filePath("halvet.json");
    qztest::writeFile(json, "{\"modules\":[]}");
    // Cancel and No must both end the job. No file answer is queued for them, as the file comes
    // into play after Yes only.
    for (qz::PromptButton answer : { qz::pbCancel, qz::pbNo }) {
        env.prompts.answerQuestion(answer);
        form->JobStaticConfig();
    }
    EXPECT_TRUE(posts().empty());
    env.prompts.answerQuestion(qz::pbYes).answerFile(json);
    form->JobStaticConfig();
    const auto p = posts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(part(p[0], "userfile"), THalvetUtils::CreateHalvetStaticConfigBashScript(json, true).toStdString());

    // A CAN configuration whose path holds a blank is refused before any request.
    QTemporaryDir blank;
    // The file is never created. The refusal therefore comes from the blank in its name, before
    // anything is read or sent.
    env.prompts.answerQuestion(qz::pbYes).answerFile(blank.filePath("a b.can"));
    server.clearRequests();
    form->JobCanConfig();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(env.prompts.texts(Kind::Message).back().startsWith("Der Dateiname enthält ungültige Zeichen"));
}

TEST_F(DeviceDocument, RequestDialogsWriteUtcAndTheirLifetime)
{
    // The hook stands in for running the dialog: it sets the fields as a user would, and its
    // result of true means "Ok".
    form->ExecRequestList = [](TFormRequestList& d) {
        EXPECT_EQ(d.Tag(), "preview");
        d.TagBox()->setCurrentText("fast");
        d.StartEdit()->setDateTime(QDateTime(QDate(2024, 3, 12), QTime(8, 0), Qt::LocalTime));
        d.EndEdit()->setDateTime(QDateTime(QDate(2024, 3, 12), QTime(9, 30), Qt::LocalTime));
        return true;
    };
    form->RequestFileList();
    auto p = posts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(part(p[0], "type"), "8");
    QDateTime start;
    QDateTime end;
    QString tag;
    // The message is read back with the reader of the cloud utilities, so the check covers the
    // values and not the exact text. The times were entered as local time and must come back as
    // the same instants in UTC.
    ASSERT_TRUE(TCloudUtils::ReadRequestListMsgValues(QString::fromStdString(part(p[0], "userfile")), start, end, tag));
    EXPECT_EQ(tag, "fast");
    EXPECT_EQ(start, QDateTime(QDate(2024, 3, 12), QTime(8, 0), Qt::LocalTime).toUTC());
    EXPECT_EQ(end, QDateTime(QDate(2024, 3, 12), QTime(9, 30), Qt::LocalTime).toUTC());

    // End before start: the warning, nothing sent.
    server.clearRequests();
    form->ExecRequestList = [](TFormRequestList& d) {
        // The hook still returns true with an end 60 seconds before the start, so it is the form
        // that has to compare the times after the dialog and stop.
        d.EndEdit()->setDateTime(d.StartEdit()->dateTime().addSecs(-60));
        return true;
    };
    form->RequestFileList();
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(env.prompts.texts(Kind::Message).back(), "Startdatum darf nicht aktueller sein als das Enddatum!");

    // The lifetime: hours times 3600, no tag; a text that is no number gives 12 hours.
    form->SetPage(TFormCloudDevices::pgData);
    form->DataTree()->topLevelItem(0)->setSelected(true);
    // 48 hours give 48 * 3600 = 172800 seconds. The text "x" falls back to 12 hours, 12 * 3600 =
    // 43200.
    for (const auto& [text, ttl] :
        std::vector<std::pair<QString, std::string>> { { "48", "172800" }, { "x", "43200" } }) {
        server.clearRequests();
        // The init capture is needed because a lambda cannot portably capture a structured binding
        // by its own name in C++17.
        form->ExecTimeToLife = [text = text](TFormMessageTimeToLife& d) {
            d.HoursBox()->setCurrentText(text);
            return true;
        };
        form->RequestSelectedWithLifetime();
        p = posts();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(part(p[0], "ttl"), ttl);
        QString name;
        QString fileTag;
        ASSERT_TRUE(
            TCloudUtils::ReadRequestFileMsgValues(QString::fromStdString(part(p[0], "userfile")), name, fileTag));
        EXPECT_TRUE(fileTag.isEmpty()) << part(p[0], "userfile");
    }
}

TEST_F(DeviceDocument, TheTrackDrawsEveryPositionButNoFix)
{
    {
        // The lock ends with the block, before SetPage sends its requests. Held any longer, it
        // would block the handler while this thread waits for its answer.
        std::lock_guard<std::mutex> lock(mutex);
        statusList = "<StatusList><Status><ID>1</ID><Time>1704164645</Time><Type>PING</Type>"
                     "<ProtocolVersion>1.0</ProtocolVersion><Data>status/1.xml</Data></Status></StatusList>";
        statusContent["1.xml"]
            = "<statuslist><status key=\"gps\" value=\"01.02.2024,10:11:12,50.25,-3.5\"/></statuslist>";
    }
    form->SetPage(TFormCloudDevices::pgMap);
    // A single record reports 0 and nothing more. With three records the steps are 0, 50 and 100,
    // so the last one ends at 100.
    EXPECT_EQ(form->MapProgress, std::vector<int>({ 0 }));
    EXPECT_TRUE(env.log->at(lml_error).isEmpty()) << env.log->at(lml_error).join('\n').toStdString();
    ASSERT_EQ(form->TrackPoints().size(), 1u);
    // A point takes the first coordinate of the gps value as x and the second as y, with the sign
    // kept.
    EXPECT_DOUBLE_EQ(form->TrackPoints()[0].x(), 50.25);
    EXPECT_DOUBLE_EQ(form->TrackPoints()[0].y(), -3.5);

    {
        std::lock_guard<std::mutex> lock(mutex);
        statusList = "<StatusList>";
        // Record 1 still has the content stored under "1.xml" above, so its point stays the first
        // of the track. Record 2 lies at 0,0 and is left out, but it still counts as a progress
        // step.
        for (int i = 1; i <= 3; ++i)
            statusList += "<Status><ID>" + std::to_string(i) + "</ID><Time>170416464" + std::to_string(i)
                + "</Time><Type>ATTN</Type><ProtocolVersion>1.0</ProtocolVersion><Data>status/" + std::to_string(i)
                + ".xml</Data></Status>";
        statusList += "</StatusList>";
        statusContent["2.xml"] = "<statuslist><status key=\"gps\" value=\"01.02.2024,10:11:13,0,0\"/></statuslist>";
        statusContent["3.xml"]
            = "<statuslist><status key=\"gps\" value=\"01.02.2024,10:11:14,-33.9,18.4\"/></statuslist>";
    }
    // Choosing another period reloads the map page that is already open, with the new status list.
    form->PeriodBox()->setCurrentIndex(10);
    EXPECT_EQ(form->MapProgress, std::vector<int>({ 0, 50, 100 }));
    ASSERT_EQ(form->TrackPoints().size(), 2u) << "(0, 0) is the device's no fix";
    EXPECT_DOUBLE_EQ(form->TrackPoints()[1].x(), -33.9);
}

TEST_F(DeviceDocument, AMapOfManyRecordsAsksFirst)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        statusList = "<StatusList>";
        // The list itself has to be fetched to know the number 151. The question comes before the
        // content of the records is asked for, so "No" must leave no request below /status/ and no
        // progress.
        for (int i = 0; i < 151; ++i)
            statusList += "<Status><ID>" + std::to_string(i)
                + "</ID><Time>1704164645</Time><Type>PING</Type>"
                  "<ProtocolVersion>1.0</ProtocolVersion><Data>status/x.xml</Data></Status>";
        statusList += "</StatusList>";
    }
    env.prompts.answerQuestion(qz::pbNo);
    form->SetPage(TFormCloudDevices::pgMap);
    EXPECT_EQ(env.prompts.texts(Kind::Question).size(), 1);
    EXPECT_TRUE(env.prompts.texts(Kind::Question)[0].startsWith("151 Status-Einträge gefunden."));
    EXPECT_TRUE(form->MapProgress.empty());
    EXPECT_TRUE(paths("/status/").empty());
}

TEST_F(DeviceDocument, AnUploadOfTheDeviceIsSavedFromTheStatusPage)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // For this type the data is a file to be saved and not a status document, so the text of
        // the row names the file and the download action becomes available. It stays disabled
        // until a row is current.
        statusList = "<StatusList><Status><ID>4</ID><Time>1704164645</Time><Type>UPLOAD</Type>"
                     "<ProtocolVersion>1.0</ProtocolVersion><Data>status/logs.tar.gz</Data></Status></StatusList>";
        statusContent["logs.tar.gz"] = "packed logs";
    }
    form->SetPage(TFormCloudDevices::pgStatus);
    ASSERT_EQ(form->StatusTree()->topLevelItemCount(), 1);
    EXPECT_FALSE(form->Action("actStatusDownload")->isEnabled());
    form->StatusTree()->setCurrentItem(form->StatusTree()->topLevelItem(0));
    EXPECT_EQ(form->StatusText()->text(), "Datei-Upload von Gerät: logs.tar.gz");
    EXPECT_TRUE(form->Action("actStatusDownload")->isEnabled());
    QTemporaryDir dir;
    env.prompts.answerFile(dir.filePath("saved.tar.gz"));
    form->Action("actStatusDownload")->trigger();
    EXPECT_EQ(qztest::readFile(dir.filePath("saved.tar.gz")), QByteArray("packed logs"));
    ASSERT_FALSE(env.prompts.calls().empty());
    EXPECT_EQ(env.prompts.calls().back().kind, Kind::SaveFile);
    // The recorded dir of the save prompt holds the proposed name, built from "Logs_", the
    // device's name and the name of the uploaded file.
    EXPECT_EQ(env.prompts.calls().back().dir, "Logs_Pumpe_logs.tar.gz");
}

TEST_F(DeviceDocument, DragAndOperationsTakeTheLocalFilesOfTheSelection)
{
    form->SetPage(TFormCloudDevices::pgData);
    QStringList local;
    for (int i = 0; i < 2; ++i) {
        // Only the last suffix is replaced, so "run_20240102_030405.ylfz" is looked for as
        // "run_20240102_030405.ylf". That is the unpacked name under which a download would leave
        // the file.
        const QString ylf = QFileInfo(form->ArchiveTarget(*device->DataList.Items(i)))
                                .dir()
                                .filePath(QFileInfo(device->DataList.Items(i)->Filename()).completeBaseName() + ".ylf");
        QDir().mkpath(QFileInfo(ylf).path());
        qztest::writeFile(ylf, "local");
        local << ylf;
    }
    // The files were written behind the form's back, so the page has to be refreshed before its
    // rows count as local.
    form->RefreshPage();
    DataFileOperations()->Add(std::make_unique<ListFilesOperation>());
    for (int i = 0; i < 3; ++i)
        form->DataTree()->topLevelItem(i)->setSelected(true);
    // Three selected, two of them local: both local files in one drag; mixed states enable nothing.
    std::unique_ptr<QMimeData> drag = form->DragData();
    ASSERT_NE(drag, nullptr);
    QStringList dragged;
    for (const QUrl& u : drag->urls())
        dragged << u.toLocalFile();
    // The order of the drag is not part of the check, so both lists are sorted before they are
    // compared.
    dragged.sort();
    local.sort();
    EXPECT_EQ(dragged, local);
    EXPECT_FALSE(form->Action("actLoadData")->isEnabled());
    form->FillDataMenu();
    EXPECT_EQ(form->DataMenu()->actions().size(), 3) << "not all local: no operations";

    form->DataTree()->topLevelItem(2)->setSelected(false);
    int localRows = 0;
    // The rows are picked by their state and not by their index, as the tree need not have the
    // order of the device's list.
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* node = form->DataTree()->topLevelItem(i);
        const bool isLocal = node->data(0, qz::cloudgui::kFileStateRole).toInt() == TFormCloudDevices::fsLocal;
        node->setSelected(isLocal);
        localRows += isLocal;
    }
    ASSERT_EQ(localRows, 2);
    form->FillDataMenu();
    const QList<QAction*> items = form->DataMenu()->actions();
    // The three fixed entries are followed by a separator and the one operation registered above,
    // which makes five. The operation is therefore at index 4.
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[3]->isSeparator());
    // Triggering the entry hands the local files to the operation and shows its output text as a
    // message.
    items[4]->trigger();
    const QStringList shown = env.prompts.texts(Kind::Message);
    ASSERT_EQ(shown.size(), 1);
    QStringList got = shown[0].split(';');
    got.sort();
    EXPECT_EQ(got, local);
    // The operations are held process-wide, so they are freed here to keep this one out of the
    // menus of later tests.
    qz::freeDataFileOperations();
}

} // namespace
