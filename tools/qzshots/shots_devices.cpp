// The device windows: the SCPI console after a short session, the file explorer over a listing
// of a logger's recordings, and the command explorer over a small command tree. The device's
// replies come from a table instead of the network.

#include "tools/qzshots/qzShots.h"

#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/sftp/qzNuvoFTPClient.h"
#include "qz/qzDevices/gui/qzFormSCPIConsole.h"
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"
#include "qz/qzDevices/gui/vrkFormSCPICommands.h"

#include "base/qzDateTime.h"
#include "base/qzLog.h"

#include <QAction>
#include <QMap>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Replies of a logger by command (the line end is added).
void answerFrom(TqzNuvoTCPClient& client, QMap<QString, QString> replies)
{
    client.SetIPAdress(QStringLiteral("192.168.10.42"));
    client.SetPort(5025);
    // The table is captured by value, so it lives as long as the client keeps the function. The
    // command is trimmed before the lookup, which drops its line end, and then has to match a key
    // exactly, including case. A command without an entry is answered with "ERR" and a line end.
    client.SetReplySource([replies](const QString& command) {
        return (replies.value(command.trimmed(), QStringLiteral("ERR")) + QStringLiteral("\r\n")).toUtf8();
    });
}

// Plays a session through the console's own key handling, so the picture shows what typing would
// produce. The client is a member and has to be set before the first command is entered.
class ConsoleShot : public TFormSCPIConsole {
public:
    ConsoleShot()
    {
        // The CONF:B64? reply is encoded here from readable JSON, which gives the Base64 action
        // below something to decode. Keys are compared literally: "SYSTem:ERRor?" has a reply,
        // whereas the short form "SYST:ERR?" would get "ERR".
        answerFrom(m_client,
            { { "*IDN?", "Muster,Logger,A1-0042,4.2.1" }, { "SYST:TIME?", "2024-05-06T08:12:44Z" },
                { "CONF:B64?",
                    QString::fromLatin1(QByteArray(R"({"name":"Kanal 1","rate":100,"unit":"km/h"})").toBase64()) },
                { "SYSTem:ERRor?", "0,\"No error\"" } });
        SetClient(&m_client);
        Console1()->Boot();
        // Each command is finished with Return before the next is typed. __DEBUG has no entry in
        // the reply table.
        for (const char* cmd : { "*IDN?", "SYST:TIME?", "__DEBUG", "CONF:B64?" }) {
            QTest::keyClicks(Console1(), QString::fromLatin1(cmd));
            QTest::keyClick(Console1(), Qt::Key_Return);
        }
        ActionBase64()->trigger();
        // No Return follows, so this command stays on the input line.
        QTest::keyClicks(Console1(), QStringLiteral("SYST:BEEP"));
    }
    // Shuts the console down while m_client still exists; the member is destroyed right after this
    // body, before the base class.
    ~ConsoleShot() override { Console1()->Shutdown(); }

private:
    TqzNuvoTCPClient m_client;
};

// A logger's file system as a listing.
class FakeFiles : public TqzNuvoFTPClientBase {
public:
    // Accepts any host and login. The returned value is that of the assignment, which is true.
    bool Connect(const QString&, const QString&, const QString&) override { return m_connected = true; }
    bool Connected() const override { return m_connected; }
    void Disconnect() override { m_connected = false; }
    bool ChangeDirectory(const QString& dir) override
    {
        m_dir = dir;
        return true;
    }
    QString CurrentDirectory() const override { return m_dir; }
    bool ListDirectory() override { return true; }
    // Builds a new list on each call, from the current directory alone, and hands it to the
    // caller. ListDirectory() therefore has nothing to prepare.
    std::unique_ptr<TqzRemoteItems> GetDirectoryListing() const override
    {
        auto items = std::make_unique<TqzRemoteItems>();
        const TDateTime day = qz::EncodeDateTime(2024, 5, 6, 8, 0, 0, 0);
        auto add = [&](const char* name, qint64 size, double hours, TqzRemoteItemType type = ditFile) {
            TqzRemoteItem i;
            i.FileName = QString::fromLatin1(name);
            i.Size = size;
            // TDateTime counts in days, so hours are divided by 24, relative to 08:00 on the 6th.
            // An offset of 1 gives 09:00, and -18 gives 14:00 on the 5th, which matches the time
            // in that file's name.
            i.ModifiedDate = day + hours / 24.0;
            i.ItemType = type;
            items->append(i);
        };
        // The test expects the path with its trailing slash. Any other directory, including the
        // empty one before the first change, yields the top-level listing.
        if (m_dir.endsWith(QLatin1String("config/"))) {
            add("device.settings.xml", 18342, 0.1);
            add("apps.xml", 5210, 0.1);
            return items;
        }
        add("config", 0, 0, ditDirectory);
        add("trigger", 0, 0, ditDirectory);
        add("A1-0042_20240506_080000.ylf", 48213544, 1);
        add("A1-0042_20240506_090000.ylfz", 9183022, 2);
        add("A1-0042_20240506_100000.ylfz", 11834005, 3);
        add("A1-0042_20240505_140000.ylf", 734, -18);
        add("readme.txt", 1023, -30);
        return items;
    }
    // Transfers and changes all report failure, so the listing stays the same whatever the window
    // tries.
    bool Upload(const QString&) override { return false; }
    bool Upload(QIODevice&, const QString&) override { return false; }
    bool Download(const QString&, QIODevice&) override { return false; }
    bool Delete(const QString&, const QString&) override { return false; }
    bool RmDir(const QString&, const QString&) override { return false; }
    bool Rename(const QString&, const QString&, const QString&) override { return false; }

private:
    bool m_connected = false;
    QString m_dir;
};

class ExplorerShot : public TFormDataExplorer {
public:
    // Device and file client are set before FillTree(), and the loop comes after it because it
    // looks for items by their text. The prefix ending in "_09" matches one recording, the one
    // from 09:00.
    ExplorerShot()
    {
        m_device.SetSerialnumber(QStringLiteral("A1-0042"));
        m_device.SetIPAdress(QStringLiteral("192.168.10.42"));
        SetDevice(&m_device);
        SetFileClient(&m_files);
        FillTree();
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it) {
            if ((*it)->text(0) == QLatin1String("config"))
                (*it)->setExpanded(true);
            if ((*it)->text(0).startsWith(QLatin1String("A1-0042_20240506_09")))
                (*it)->setSelected(true);
        }
    }

private:
    FakeFiles m_files;
    TNuvoDevice m_device;
};

class CommandsShot : public TFormExploreSCPICommands {
public:
    CommandsShot()
    {
        // A prefix followed by "__?" asks for the entries below it. A trailing colon marks a
        // branch, a question mark a query, and neither a plain command such as BEEP. The path to
        // an address runs "__?" to SYST:, "SYST:__?" to COMM:, "SYST:COMM:__?" to LAN:,
        // "SYST:COMM:LAN:__?" to ADDR?, and "SYST:COMM:LAN:ADDR?" returns the value. A new branch
        // needs its own "__?" entry. SYST:ERR? and MEAS:DATA? are listed without a value and would
        // be answered with "ERR".
        answerFrom(m_client,
            { { "__?", "*IDN?,SYST:,MEAS:,CONF:" }, { "SYST:__?", "ERR?,TIME?,NAME?,BEEP,COMM:" },
                { "SYST:COMM:__?", "LAN:,WLAN:" }, { "SYST:COMM:LAN:__?", "ADDR?,MASK?,DHCP?" },
                { "SYST:COMM:WLAN:__?", "SSID?,KEY" }, { "MEAS:__?", "DATA?,COUNT?" },
                { "CONF:__?", "RATE:[default]?,CHAN?" }, { "*IDN?", "Muster,Logger,A1-0042,4.2.1" },
                { "SYST:TIME?", "2024-05-06T08:12:44Z" }, { "SYST:NAME?", "\"Prüfstand 3\"" },
                { "SYST:COMM:LAN:ADDR?", "192.168.10.42" }, { "SYST:COMM:LAN:MASK?", "255.255.255.0" },
                { "SYST:COMM:LAN:DHCP?", "0" }, { "SYST:COMM:WLAN:SSID?", "\"Werkstatt\"" }, { "MEAS:COUNT?", "12" },
                { "CONF:RATE?", "100" }, { "CONF:CHAN?", "\"speed\",\"rpm\"" } });
        SetClient(&m_client);
        SetApp(QStringLiteral("devicemanager"), QStringLiteral("4.2"));
        // Switched on before FillTree(), so that it is in force while the tree is built.
        SetExecuteQueries(true);
        FillTree(false);
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it) {
            (*it)->setExpanded(true);
            // The parts of the path are joined with colons, so an item is recognised by its full
            // command: TIME? below SYST becomes "SYST:TIME?".
            const QString path = PathOf(*it).join(QLatin1Char(':'));
            if (path == QLatin1String("*IDN?")) {
                (*it)->setText(colDescription, QStringLiteral("Kennung des Geräts"));
                (*it)->setText(colResult, QStringLiteral("Hersteller,Modell,Seriennummer,Firmware"));
            } else if (path == QLatin1String("SYST:TIME?")) {
                (*it)->setText(colDescription, QStringLiteral("Uhrzeit des Geräts (UTC)"));
                (*it)->setText(colResult, QStringLiteral("ISO 8601"));
            }
        }
    }

private:
    TqzNuvoTCPClient m_client;
};

} // namespace

QZ_SHOT(device_scpi_console, QSize(640, 760))
{
    return std::make_unique<ConsoleShot>();
}

QZ_SHOT(device_file_explorer, QSize(820, 420))
{
    return std::make_unique<ExplorerShot>();
}

QZ_SHOT(device_scpi_commands, QSize(1100, 640))
{
    return std::make_unique<CommandsShot>();
}
