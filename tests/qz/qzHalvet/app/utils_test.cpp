// The framework utilities: device files through a device whose file transfer reads a local
// folder, the JSON, base64 and module helpers, workstation files, and the generated scripts (the
// bash script run by bash, the python script compiled by python).

#include "qz/qzHalvet/app/qzHalvetUtils.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzHalvet/qzHalvetUtils.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// A device whose files are those of a local folder (remote "/sdi/config/x" is <root>/sdi/config/x).
class FolderDevice : public TNuvoDevice {
public:
    // The root has no trailing slash, because the remote paths appended to it begin with one.
    explicit FolderDevice(QString root)
        : m_root(std::move(root))
    {
    }
    // Notes the request before copying, so failed downloads are listed too. The file keeps its own
    // name in localDir, and a missing source gives false.
    bool Download(const QString& remoteFile, const QString& localDir) override
    {
        downloads << remoteFile;
        const QString target = QDir(localDir).filePath(QFileInfo(remoteFile).fileName());
        // QFile::copy does not overwrite, so a second download into the same folder would fail if
        // the earlier copy stayed.
        QFile::remove(target);
        return QFile::copy(m_root + remoteFile, target);
    }
    // Joins folder and name without a separator, so remoteDir has to end with a slash. The attempt
    // is noted even when there is no such file.
    bool Delete(const QString& remoteDir, const QString& fileName) override
    {
        deletes << remoteDir + fileName;
        return QFile::remove(m_root + remoteDir + fileName);
    }
    QStringList downloads;
    QStringList deletes;

private:
    QString m_root;
};

// Creates the folders on the way to the file. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns an empty array for a missing file as well as for an empty one, so a test cannot tell the
// two apart by it.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class HalvetUtilsTest : public ::testing::Test {
protected:
    // Writes the device's static configuration with the given entry as the second module. The
    // first is a decoy with the factory "configautoload" but another module name: if the search
    // went by factory, it would return "falsch.json".
    QString staticConfig(const QByteArray& autoload)
    {
        const QString p = dir.filePath("dev/sdi/config/halvet.json");
        writeFile(p,
            R"({"modules":[{"module":"gps","factory":"configautoload","config":{"configfilename":"falsch.json"}},)"
                + autoload + "]}");
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(HalvetUtilsTest, DynamicFileNameComesFromTheAutoloadModule)
{
    FolderDevice device(dir.filePath("dev"));
    struct Case {
        QByteArray entry;
        bool ok;
        QString name;
    };
    // The module name decides, in any case of letters, and the factory does not count. The file
    // name must be a plain one: a missing name, "..", and names with a slash are refused.
    const Case cases[] = {
        { R"({"module":"ConfigAutoLoad","factory":"x","config":{"configfilename":"mess.json"}})", true, "mess.json" },
        { R"({"module":"configautoload","factory":"x","config":{}})", false, {} },
        { R"({"module":"configautoload","factory":"x","config":{"configfilename":"../x"}})", false, {} },
        { R"({"module":"configautoload","factory":"x","config":{"configfilename":"a/b.json"}})", false, {} },
        { R"({"module":"configautoload","factory":"x","config":{"configfilename":".."}})", false, {} },
        { R"({"module":"andere","factory":"configautoload","config":{"configfilename":"y"}})", false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        staticConfig(c.entry);
        // Starts with an old value, so the comparison below shows that a failed call empties the
        // name.
        QString name = "alt";
        EXPECT_EQ(THalvetUtils::GetHalvetDynamicFilename(device, name), c.ok);
        EXPECT_EQ(name, c.name);
    }
    // The name is looked up in the static configuration, so that is the file fetched from the
    // device.
    EXPECT_EQ(device.downloads.last(), "/sdi/config/halvet.json");

    // No static configuration on the device at all.
    QFile::remove(dir.filePath("dev/sdi/config/halvet.json"));
    QString name;
    EXPECT_FALSE(THalvetUtils::GetHalvetDynamicFilename(device, name));
}

TEST_F(HalvetUtilsTest, DownloadAndDeleteTheConfigurations)
{
    FolderDevice device(dir.filePath("dev"));
    staticConfig(R"({"module":"configautoload","factory":"x","config":{"configfilename":"mess.json"}})");
    writeFile(dir.filePath("dev/sdi/config/mess.json"), "{\"dyn\":1}");
    const QString local = dir.filePath("local");
    // QFile::copy does not create folders, so the target must exist before the first download.
    QDir().mkpath(local);
    QString path;
    // Takes two steps: the static configuration is read to learn the name "mess.json", then that
    // file is fetched.
    ASSERT_TRUE(THalvetUtils::DownloadHalvetDynamicConfigFromDevice(device, local, path));
    EXPECT_EQ(path, local + "/mess.json");
    EXPECT_EQ(readFile(path), "{\"dyn\":1}");
    ASSERT_TRUE(THalvetUtils::DownloadHalvetStaticConfigFromDevice(device, local, path));
    EXPECT_EQ(path, local + "/halvet.json");
    ASSERT_TRUE(THalvetUtils::DeleteHalvetDynamicConfigFile(device));
    EXPECT_EQ(device.deletes, QStringList({ "/sdi/config/mess.json" }));
    // The static configuration still names "mess.json", but the file is gone, so the second step
    // fails and the path from the previous call is cleared.
    EXPECT_FALSE(THalvetUtils::DownloadHalvetDynamicConfigFromDevice(device, local, path));
    EXPECT_TRUE(path.isEmpty());
    ASSERT_TRUE(THalvetUtils::DeleteHalvetStaticConfigFile(device));
    // With the static configuration deleted there is no way to learn the dynamic file's name, so
    // no delete reaches the device.
    EXPECT_FALSE(THalvetUtils::DeleteHalvetDynamicConfigFile(device));

    // A name that leaves the folder is never used.
    staticConfig(R"({"module":"configautoload","factory":"x","config":{"configfilename":"../x"}})");
    EXPECT_FALSE(THalvetUtils::DownloadHalvetDynamicConfigFromDevice(device, local, path));
    EXPECT_FALSE(THalvetUtils::DeleteHalvetDynamicConfigFile(device));
    // The two entries are "mess.json" and "halvet.json" from above; "../x" added none.
    EXPECT_EQ(device.deletes.size(), 2);
}

TEST_F(HalvetUtilsTest, JsonAndModuleHelpers)
{
    // Valid here means that the text parses as JSON, so an array passes. FormatJsonString below
    // wants an object and raises for the same text.
    EXPECT_TRUE(THalvetUtils::IsValidHalvetConfigStr("[1]"));
    EXPECT_FALSE(THalvetUtils::IsValidHalvetConfigStr("{"));
    // A missing file raises and is not reported as an invalid configuration.
    EXPECT_THROW(THalvetUtils::IsValidHalvetConfig(dir.filePath("fehlt.json")), qz::EFileError);
    const QString m = THalvetUtils::CreateHalvetJsonModul("GPS", "gps");
    // The module name is changed to "Gps" while the factory stays as given, and the empty "config"
    // is written too.
    EXPECT_EQ(m, "{\n    \"module\": \"Gps\",\n    \"factory\": \"gps\",\n    \"config\": {}\n}");
    QString factory, module;
    EXPECT_TRUE(THalvetUtils::GetInfosFromModulJson(m, factory, module));
    EXPECT_EQ(factory + "/" + module, "gps/Gps");
    EXPECT_THROW(THalvetUtils::FormatJsonString("[1]"), EHalvetError);

    QString call;
    // An array is valid JSON but cannot hold named parameters, so the call returns false; text
    // that does not parse raises instead.
    EXPECT_FALSE(THalvetUtils::CreateJsonScpiFunctionCall("c", "reset", "[]", call));
    EXPECT_THROW(THalvetUtils::CreateJsonScpiFunctionCall("c", "reset", "{", call), EHalvetError);
    ASSERT_TRUE(THalvetUtils::CreateJsonScpiFunctionCall("zähler", "reset", R"({"counter": 1})", call));
    EXPECT_EQ(call, R"({"instance":"z\u00E4hler","function":"reset","params":{"counter":1}})");

    struct Result {
        const char* json;
        bool ok;
        QString error;
    };
    // Only result 0 counts as success, and an error text beside it is ignored. A missing or null
    // result gets a message of its own, even when the reply has an error text. Other numbers, a
    // text result or an array fail with an empty message.
    const Result results[] = {
        { R"({"result":1})", false, "" },
        { R"({"result":0,"error":"x"})", true, "" },
        { R"({"result":1,"error":"kaputt"})", false, "kaputt" },
        { R"({"error":"x"})", false, "\"result\"-Wert in Json nicht gefunden!" },
        { R"({"result":null})", false, "\"result\"-Wert in Json nicht gefunden!" },
        { R"({"result":2})", false, "" },
        { R"([0])", false, "" },
        { R"({"result":"abc"})", false, "" },
    };
    for (const Result& r : results) {
        SCOPED_TRACE(r.json);
        // A leftover "alt" would show that the function did not reset the message.
        QString error = "alt";
        // The reply comes base64 encoded from the framework, so the plain JSON of the table is
        // encoded first.
        EXPECT_EQ(THalvetUtils::CheckScpiFunctionCallResult(EncodeToBase64(r.json), error), r.ok);
        EXPECT_EQ(error, r.error);
    }
}

TEST_F(HalvetUtilsTest, CanDatabasesOfAConfiguration)
{
    std::vector<TDbcConfig> dbcs;
    // The factory is matched without regard to case and the gps module is skipped. The file
    // contents stay in base64.
    EXPECT_TRUE(THalvetUtils::GetAllCANDbcConfigStr(
        R"({"modules":[{"factory":"CANDBC","config":{"dbcFileContents":"QUJD","interface":1,"bitrate":500000,"module":"can1"}},
            {"factory":"gps","config":{}}]})",
        dbcs));
    ASSERT_EQ(dbcs.size(), 1u);
    EXPECT_EQ(dbcs[0].Base64Config, "QUJD");
    EXPECT_EQ(dbcs[0].InterfaceID, 1);
    EXPECT_EQ(dbcs[0].Bitrate, 500000u);
    EXPECT_EQ(dbcs[0].ModuleName, "can1");
    // False means that no CAN database was found, also when the root is not an object. A candbc
    // module without "dbcFileContents" raises instead.
    EXPECT_FALSE(THalvetUtils::GetAllCANDbcConfigStr(R"({"modules":[]})", dbcs));
    EXPECT_FALSE(THalvetUtils::GetAllCANDbcConfigStr(R"([])", dbcs));
    EXPECT_THROW(THalvetUtils::GetAllCANDbcConfigStr(
                     R"({"modules":[{"factory":"candbc","config":{"interface":1,"bitrate":1,"module":"m"}}]})", dbcs),
        EHalvetError);
}

TEST_F(HalvetUtilsTest, WorkstationFilesKeepTheirLines)
{
    const QString p = dir.filePath("c.json");
    struct Case {
        QString text;
        QByteArray bytes;
    };
    // Existing line ends are kept, CRLF included. A missing line end is added to the last line,
    // and the text is written as UTF-8 without a byte order mark.
    const Case cases[] = {
        { "a\r\nb\r\n", "a\r\nb\r\n" },
        { "a\nb", "a\nb\n" },
        { "ä\n", "\xC3\xA4\n" },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(THalvetUtils::SaveConfigToFile(c.text, p));
        EXPECT_EQ(readFile(p), c.bytes);
    }
    writeFile(p, "\xEF\xBB\xBF{\"a\":1}");
    QString text;
    ASSERT_TRUE(THalvetUtils::LoadConfigFromFile(p, text));
    // Loading drops the byte order mark and ends the last line, so the text differs from the
    // file's bytes in both places.
    EXPECT_EQ(text, "{\"a\":1}\n");
    EXPECT_FALSE(THalvetUtils::LoadConfigFromFile(dir.filePath("fehlt"), text));
    EXPECT_TRUE(text.isEmpty());
}

// A full disk fails the save with its cause and keeps the old configuration: a truncated one
// would otherwise be uploaded to the device. Where no small file system can be mounted, the
// write seam gives the same failure.
TEST_F(HalvetUtilsTest, SavingOnAFullDiskFailsWithTheCauseAndKeepsTheOldFile)
{
    // A folder of its own, so that a small file system can be mounted there and the listing shows
    // only what the saves left behind.
    const QString folder = dir.filePath("full");
    QDir().mkpath(folder);
    const QString bigConfig = "{\"modules\": \"" + QString(256 * 1024, QLatin1Char('x')) + "\"}";
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Saves a small configuration, then the big one, and returns outcome, file content and folder
    // listing joined by "|". The parts are taken apart again below, so none of them may contain
    // that character.
    const auto save = [&] {
        const QString p = QDir(folder).filePath("halvet.json");
        QString out;
        try {
            THalvetUtils::SaveConfigToFile("{\"old\": 1}", p);
            THalvetUtils::SaveConfigToFile(bigConfig, p);
            out = "reported as written";
        } catch (const qz::Exception& e) {
            out = e.message();
        }
        // Hidden files are listed too, otherwise a temporary file starting with a dot would go
        // unnoticed.
        out += "|" + QString::fromUtf8(readFile(p)) + "|"
            + QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(',');
        return out;
    };
    std::optional<QString> got = qztest::inSmallFileSystem(folder, save);
    // Without a value no small file system was available, so the same steps run against the
    // simulated write failure.
    if (!got) {
        qz::setSaveFileFailureForTests(ENOSPC);
        const QString p = QDir(folder).filePath("halvet.json");
        // Written directly, since SaveConfigToFile would already fail here. The line end is
        // included because the save would have added it.
        writeFile(p, "{\"old\": 1}\n");
        QString out;
        try {
            THalvetUtils::SaveConfigToFile(bigConfig, p);
            out = "reported as written";
        } catch (const qz::Exception& e) {
            out = e.message();
        }
        // The failure has to be switched off again, or saves in later tests would fail as well.
        qz::setSaveFileFailureForTests(0);
        got = out + "|" + QString::fromUtf8(readFile(p)) + "|"
            + QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(',');
    }
    const QStringList parts = got->split('|');
    ASSERT_EQ(parts.size(), 3) << got->toStdString();
    // The message must name the file and end with the system's text for ENOSPC, which is taken
    // from strerror so that the language does not matter.
    EXPECT_TRUE(parts[0].contains("halvet.json") && parts[0].endsWith(noSpace)) << parts[0].toStdString();
    EXPECT_EQ(parts[1], "{\"old\": 1}\n"); // the old configuration, whole
    EXPECT_EQ(parts[2], "halvet.json"); // no temporary file left
}

TEST_F(HalvetUtilsTest, BashScriptWritesTheJsonByteForByte)
{
    // Holds the characters that a shell would interpret: single and double quotes, a dollar sign
    // and backticks. It also has blank space at both ends and a non-ASCII letter.
    const QByteArray json = "  {\n  \"name\": \"it's \\\"mine\\\" $HOME `x` ä\",\n  \"b\": 1\n}\n\n";
    const QString src = dir.filePath("src.json");
    writeFile(src, json);
    const QString plain = THalvetUtils::CreateHalvetDynamicConfigBashScript(src, false);
    EXPECT_TRUE(plain.startsWith("#!/bin/bash\necho '{"));
    EXPECT_TRUE(plain.endsWith("' > /sdi/config/halvet_dynamic.json"));
    const QString withRestart = THalvetUtils::CreateHalvetStaticConfigBashScript(src, true);
    EXPECT_TRUE(
        withRestart.endsWith("' > /sdi/config/halvet.json\n\nscpi -h 127.0.0.1 -p 5025 -- \"SYST:APPS:RESTART\""));

    const QString target = dir.filePath("out.json");
    QString script = plain;
    // Only the target path is changed, so bash runs the generated quoting as it stands.
    script.replace("/sdi/config/halvet_dynamic.json", target);
    QProcess bash;
    bash.start("/bin/bash", { "-c", script });
    ASSERT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    // Blank space around the JSON is trimmed when the script is built, and echo adds the single
    // line end.
    EXPECT_EQ(readFile(target), json.trimmed() + "\n");
}

TEST_F(HalvetUtilsTest, CanDumpScript)
{
    const QString can1 = THalvetUtils::CreateGetCanDump(" can1 ");
    // The spaces around the name are trimmed. The script records from can1 but announces can0, and
    // renames the interface in the recorded text; for can0 it is the other way round.
    EXPECT_TRUE(can1.contains("    print(\"Start dumping can data from can0\")\n    cmd = \"candump can1 > /sde"));
    EXPECT_TRUE(can1.contains("data = file.read().replace(\"can1\", \"can0\")\n"));
    const QString can0 = THalvetUtils::CreateGetCanDump("can0");
    EXPECT_TRUE(can0.contains("    print(\"Start dumping can data from can1\")\n    cmd = \"candump can0 > /sde"));
    EXPECT_TRUE(can0.endsWith("    print(\"Unknown device plattform!\")\n"));
    // The name ends up in a shell command inside a Python string, so quotes, blanks, semicolons
    // and slashes are refused. The long name has 16 characters; the 15 accepted below are the most
    // that Linux allows for an interface.
    for (const char* bad : { "", "can0; rm -rf /", "can 0", "abcdefghijklmnop", "can\"0", "../can" })
        EXPECT_THROW(THalvetUtils::CreateGetCanDump(bad), qz::EArgumentException) << bad;
    EXPECT_NO_THROW(THalvetUtils::CreateGetCanDump("abcdefghijklmno"));

    const QString py = dir.filePath("dump.py");
    writeFile(py, can1.toUtf8());
    QProcess python;
    // py_compile checks the syntax without running the script, so no candump is needed here.
    python.start("/usr/bin/python3", { "-m", "py_compile", py });
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

} // namespace

namespace {

// The CAN dump script runs in the shell of the SSH fixture (its own mount namespace, as its test
// user), with fake uname, candump and killall first on PATH and a private folder for /sde: the
// fake killall ends only the fake candump it started, never a process of this machine.
TEST(HalvetCanDumpScript, RunsOnAFakeDevice)
{
    qztest::SshServer server;
    server.setShellMode(true);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir keys;
    qztest::ScopedEnv env;
    env.set("QZ_LOCAL_DATA", keys.path());

    const QString home = server.dataDir();
    const QString bin = home + "/bin";
    const QString sde = home + "/sde";
    QDir().mkpath(bin);
    QDir().mkpath(sde);
    // A fixed answer, so that the platform the script sees does not depend on the machine running
    // the test.
    qztest::writeFile(bin + "/uname", "#!/bin/sh\necho 'Linux rovik-a1 5.10.0 armv7l GNU/Linux'\n");
    // exec keeps the process id that was written to the file, so the fake killall ends the sleep
    // itself. Without it the kill would hit the shell and leave the sleep running. $1 is the
    // interface name the script passed.
    qztest::writeFile(bin + "/candump",
        "#!/bin/sh\necho $$ > \"$HOME/candump.pid\"\necho \"  $1  123   [2]  11 22\"\nexec sleep 60\n");
    // Does nothing for another process name or before the id was written, and reports success
    // either way.
    qztest::writeFile(bin + "/killall",
        "#!/bin/sh\n[ \"$1\" = candump ] && [ -f \"$HOME/candump.pid\" ] && kill \"$(cat \"$HOME/candump.pid\")\"\n"
        "exit 0\n");
    // The script runs as the fixture's user, so group and others need the right to execute too.
    for (const char* f : { "/uname", "/candump", "/killall" })
        QFile::setPermissions(bin + f,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                | QFile::ReadGroup | QFile::ExeGroup);
    // The device's folder for the dump is a private one. The ten seconds of recording become a
    // wait for the fake candump's first line: a fixed short sleep lost that race on a loaded machine.
    QString script = THalvetUtils::CreateGetCanDump("can1");
    // The folder has to be replaced first. The wait inserted by the second step contains "/sde/"
    // itself, and in the other order that path would be replaced again and get the home folder
    // twice.
    script.replace("/sde/", sde + "/")
        .replace("time.sleep(10)",
            "while not (os.path.exists(\"" + sde + "/can_output.txt\") and os.path.getsize(\"" + sde
                + "/can_output.txt\") > 0): time.sleep(0.05)");
    qztest::writeFile(home + "/dump.py", script.toUtf8());
    // Comes after the last file is written, so that all of them are handed over.
    server.handToUser(home);

    TNuvoDeviceSSHClient client;
    client.SetHostName(server.host());
    client.SetPort(server.port());
    client.SetUsername(server.user());
    client.SetPassword(server.password());
    QString output;
    // Output arrives in pieces, so it is collected; the connection is made before the command is
    // sent so that no piece is missed.
    QObject::connect(&client, &TNuvoDeviceSSHClient::Received, [&](const QString& t) { output += t; });
    // Puts the fake programs first on PATH for the script alone and then prints its exit code as
    // the end mark.
    client.SendCmd("PATH=\"$HOME/bin:$PATH\" /usr/bin/python3 \"$HOME/dump.py\"; echo \"ENDE-$?\"");
    qz::net::EventWait w(30000);
    w.wakeOn(&client, &TNuvoDeviceSSHClient::Received);
    // The shell may echo the command line, but that contains "ENDE-$?" and cannot match. A script
    // that fails prints another number, so the wait runs to its limit and the output is shown.
    ASSERT_TRUE(w.wait([&] { return output.contains("ENDE-0\r\n"); })) << output.toStdString();
    // Announced and printed under the other name, as the devices expect.
    EXPECT_TRUE(output.contains("Start dumping can data from can0")) << output.toStdString();
    // The fake candump printed "can1", so "can0" here proves that the script renamed it.
    EXPECT_TRUE(output.contains("Data:\r\n  can0  123   [2]  11 22")) << output.toStdString();
    client.Disconnect();
}

} // namespace
