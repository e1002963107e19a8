/*
 * Reads and writes the settings of a CAN logger as SCPI text commands, in three class layers that
 * each add the commands of one main version. Every ReadSettings runs its parent's first and stops
 * when that fails, because the first layer rebuilds the bus list that the later ones fill in.
 * WriteSettings clears the refusal flag and runs the virtual writeSteps, whose layers also start
 * with the parent's part; a refused command sets the flag and the writing goes on. Settings that
 * differ only in command and conversion are table rows walked in a loop. A restart ends the write
 * and, from version 3 on, reads all settings back.
 */
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "base/qzWireFormat.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzNuvoRidEdeDataHandler.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"

#include <QElapsedTimer>

#include <algorithm>

#include <functional>
#include <limits>
#include <optional>

namespace {

// True goes out as "-1". replyBool takes any non-zero number as true, so a device may answer "-1"
// or "1" and both read back the same.
QString boolText(bool v)
{
    return v ? QStringLiteral("-1") : QStringLiteral("0");
}

// A Boolean reply: a number (non-zero is true) or the words true and false; `def` otherwise.
bool replyBool(const QString& reply, bool def)
{
    const QString t = reply.trimmed();
    int64_t n = 0;
    if (TqzSCPI::StrToInt64(t, n))
        return n != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

int replyInt(const QString& reply, int def)
{
    return TqzSCPI::StrToIntDef(reply.trimmed(), def);
}

QString logFormatText(ELogFormat f)
{
    // There is no way back to ASC from here: LF_ASC is sent as "BIN", and readV1 turns a "BIN"
    // reply into LF_RAW_BIN.
    switch (f) {
    case qzCanApps::LF_DBC:
        return QStringLiteral("DBC");
    case qzCanApps::LF_OBD2:
        return QStringLiteral("OBD2");
    case qzCanApps::LF_ASC:
    case qzCanApps::LF_RAW_BIN:
        break;
    }
    // The device records ASCII and raw alike as "BIN".
    return QStringLiteral("BIN");
}

// One per-bus setting of the version 2 and 3 rows: the query suffix (empty: write only), the set
// suffix, how the reply is taken, how the value is written, and the error texts.
struct BusRow {
    // Each loop uses only its half of a row: reading needs query and read, writing needs set,
    // value and writeError. Calling an empty std::function throws, so a row may only stand in a
    // table whose loops find their half filled.
    const char* query;
    const char* set;
    std::function<void(TNuvoCANBus&, const QString& reply, bool error)> read;
    std::function<QString(const TNuvoCANBus&)> value;
    // May be null only in splitRows, whose loop tests for it. The heartbeat loop passes it on
    // untested, logs it as an error and supplies no bus name, so the heartbeat texts carry no %s.
    const char* readError; // logged as a warning, with the bus name for %s
    const char* writeError; // logged at error level
    // Written only for a bus in this mode: the read fetches the setting only then, and a bus in
    // another mode keeps the device's value (it comes back when the bus returns to that mode).
    std::optional<ELogFormat> mode = std::nullopt;
};

// Rows for reading only; the matching set commands are in v2WriteRows. The table is built at the
// first call and kept, so the returned reference stays valid.
const std::vector<BusRow>& splitRows()
{
    static const std::vector<BusRow> rows = {
        { ":FILESPLITMode?", nullptr,
            [](TNuvoCANBus& b, const QString& r, bool err) {
                // Only 0 and 1 are cast to the enum. With an error or a reply such as "2" the bus
                // keeps the mode it was created with.
                int64_t n = 0;
                if (!err && TqzSCPI::StrToInt64(r.trimmed(), n) && (n == 0 || n == 1))
                    b.SetSplitMode(EFileSplitMode(n));
            },
            nullptr, nullptr, nullptr },
        { ":FILESPLITT?", nullptr,
            [](TNuvoCANBus& b, const QString& r, bool err) {
                // The range test comes before the cast to a 32-bit unsigned value: 4294967295 is
                // taken, while 4294967296 would wrap to 0 and is ignored instead.
                int64_t n = 0;
                if (!err && TqzSCPI::StrToInt64(r.trimmed(), n) && n >= 0 && n <= 0xffffffffLL)
                    b.SetSplitTime(uint(n));
            },
            nullptr, nullptr, nullptr },
        { ":LISTENOnly?", nullptr,
            [](TNuvoCANBus& b, const QString& r, bool err) {
                // An error leaves the bus's own default, but a reply that is neither a number nor
                // true or false counts as false.
                if (!err)
                    b.SetListenOnly(replyBool(r, false));
            },
            nullptr, qz::N_("ListenOnly property of CAN Bus interfaces %s can not determined!"), nullptr },
        { ":BURSTDuration?", nullptr,
            [](TNuvoCANBus& b, const QString& r, bool err) {
                if (!err)
                    b.SetBurstduration(replyInt(r, 0));
            },
            nullptr, qz::N_("BURSTDuration property of CAN Bus interfaces %s can not determined!"), nullptr },
    };
    return rows;
}

// Rows without a mode go to every bus, the others only to a bus in that log format. A DBC bus gets
// six commands (GPS, inputs and the four common ones), an OBD2 bus also six (poll period,
// addressing and the four), and an ASC or raw bus just the four.
const std::vector<BusRow>& v2WriteRows()
{
    static const std::vector<BusRow> rows = {
        { nullptr, ":SAVEGPS ", nullptr, [](const TNuvoCANBus& b) { return boolText(b.SaveGPSData()); }, nullptr,
            qz::N_("Writing GPS storage setting failed!"), qzCanApps::LF_DBC },
        { nullptr, ":SAVEDIs ", nullptr, [](const TNuvoCANBus& b) { return boolText(b.SaveDIData()); }, nullptr,
            qz::N_("Writing DIs storage setting failed!"), qzCanApps::LF_DBC },
        { nullptr, ":FILESPLITMode ", nullptr, [](const TNuvoCANBus& b) { return QString::number(int(b.SplitMode())); },
            nullptr, qz::N_("Writing FILESPLITMode setting failed!") },
        { nullptr, ":FILESPLITT ", nullptr, [](const TNuvoCANBus& b) { return QString::number(b.SplitTime()); },
            nullptr, qz::N_("Writing FILESPLITT storage setting failed!") },
        { nullptr, ":OBD2:POLLFREQ ", nullptr, [](const TNuvoCANBus& b) { return QString::number(b.OBDPollFreq()); },
            nullptr, qz::N_("Writing OBDPOLLFREQ storage setting failed!"), qzCanApps::LF_OBD2 },
        { nullptr, ":OBD2:EXTADDRessing ", nullptr,
            [](const TNuvoCANBus& b) { return boolText(b.OBDExtendedAdressing()); }, nullptr,
            qz::N_("Writing OBDEXTADDRessing setting failed!"), qzCanApps::LF_OBD2 },
        { nullptr, ":LISTENOnly ", nullptr, [](const TNuvoCANBus& b) { return boolText(b.ListenOnly()); }, nullptr,
            qz::N_("Writing LISTENOnly property to device failed!") },
        { nullptr, ":BURSTDuration ", nullptr, [](const TNuvoCANBus& b) { return QString::number(b.Burstduration()); },
            nullptr, qz::N_("Writing BURSTDuration property to device failed!") },
    };
    return rows;
}

// These rows serve both directions: ReadSettings of version 3 walks the queries and its writeSteps
// the set commands, so a new heartbeat setting needs all six entries.
const std::vector<BusRow>& heartbeatRows()
{
    static const std::vector<BusRow> rows = {
        { ":HEARTBEATLENth?", ":HEARTBEATLENth ",
            [](TNuvoCANBus& b, const QString& r, bool err) {
                if (!err)
                    b.SetHeartBeatByteCount(ushort(replyInt(r, 0)));
            },
            [](const TNuvoCANBus& b) { return QString::number(b.HeartBeatByteCount()); },
            qz::N_("Reading HEARTBEATLENth property from device failed!"),
            qz::N_("Writing HEARTBEATLENth property to device failed!") },
        { ":HEARTBEATMSGID?", ":HEARTBEATMSGID ",
            [](TNuvoCANBus& b, const QString& r, bool err) {
                if (!err)
                    b.SetHeartBeatCanMessageID(uint(TqzSCPI::StrToUInt64Def(r.trimmed(), 0)));
            },
            [](const TNuvoCANBus& b) { return QString::number(b.HeartBeatCanMessageID()); },
            qz::N_("Reading HEARTBEATMSGID property from device failed!"),
            qz::N_("Writing HEARTBEATMSGID property to device failed!") },
        { ":HEARTBEATDAta?", ":HEARTBEATDAta ",
            [](TNuvoCANBus& b, const QString& r, bool err) {
                if (err)
                    return;
                // The eight data bytes travel as one number. Signed parsing comes first, so "-1"
                // gives all bits set; a value above the signed range, such as
                // 18446744073709551615, fails there and is parsed as unsigned. Both casts keep the
                // bit pattern, so the two texts end as the same value.
                int64_t v = 0;
                if (!TqzSCPI::StrToInt64(r.trimmed(), v))
                    v = int64_t(TqzSCPI::StrToUInt64Def(r.trimmed(), 0));
                b.SetHeartBeatDataValue(uint64_t(v));
            },
            [](const TNuvoCANBus& b) { return QString::number(b.HeartBeatDataValue()); },
            qz::N_("Reading HEARTBEATDAta property from device failed!"),
            qz::N_("Writing HEARTBEATDAta property to device failed!") },
    };
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Channel

TNuvoRidEdeChannel::TNuvoRidEdeChannel(QObject* parent)
    : TNuvoChannel(parent)
{
}

// The signal id is copied only when the target is of this class too; for another kind of channel
// just the base part is assigned.
void TNuvoRidEdeChannel::AssignTo(TPersistent* dest) const
{
    TNuvoChannel::AssignTo(dest);
    if (auto* d = qobject_cast<TNuvoRidEdeChannel*>(dest))
        d->m_signalIdx = m_signalIdx;
}

// ---------------------------------------------------------------------------------------------
// Version 1

TNuvoRidEdeApp::TNuvoRidEdeApp(QObject* parent)
    : TNuvoCloudApp(parent)
    , m_buses(std::make_unique<TNuvoCANBusList>())
{
    SetID(QStringLiteral("ridEde"));
    SetName(QStringLiteral("RidEde"));
    SetMainVersion(1);
    SetVersion(4);
}

TNuvoRidEdeApp::~TNuvoRidEdeApp() = default;

void TNuvoRidEdeApp::SetSaveCanMsgToOneASCFile(bool v)
{
    m_oneFile = v;
    // Reaches only the buses that exist now. The next read creates new ones, with flags of their
    // own.
    for (int i = 0; i < BusCount(); ++i)
        Bus(i)->SetSaveDataOneAsciiFile(v);
}

QString TNuvoRidEdeApp::ScpiText(const QString& text)
{
    // Example: the text a"b'c followed by a line feed becomes 'a\"b''c\n', which is one line and
    // one quoted argument.
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        switch (c.unicode()) {
        case 7:
            out += QLatin1String("\\a");
            break;
        case 8:
            out += QLatin1String("\\b");
            break;
        case 9:
            out += QLatin1String("\\t");
            break;
        case 10:
            out += QLatin1String("\\n");
            break;
        case 11:
            out += QLatin1String("\\v");
            break;
        case 12:
            out += QLatin1String("\\f");
            break;
        case 13:
            out += QLatin1String("\\r");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        // The backslash must be escaped as well. Otherwise a text that really contains a backslash
        // and an n would be read back as a line feed.
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            // The control characters without a short form get two hex digits, so code 1 becomes
            // \x01.
            if (c.unicode() < 32)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    // Doubling has to come before the outer quotes are added, or those would be doubled too. The
    // escapes above produce no single quote, so only quotes of the text itself are affected.
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString TNuvoRidEdeApp::CUnescape(const QString& text)
{
    return TqzSCPI::StrEscapedToString(text, TqzSCPI::TEscapedCodes::Windows1252);
}

QString TNuvoRidEdeApp::DbcConfigFromReply(const QString& reply)
{
    if (TqzSCPI::IsErrorReply(reply))
        return {};
    QString t = reply.trimmed();
    // The device escapes quotes inside (\"), so only the enclosing pair goes and doubled ones are
    // undoubled; a plain dequote would drop the escaped ones.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    // Resolving the escapes comes last. Done first, it would turn an escaped quote at the end of
    // the text into a plain one that looks like the enclosing quote.
    return CUnescape(t);
}

QString TNuvoRidEdeApp::ObdConfigFromReply(const QString& reply)
{
    // Makes no error test, so the caller has to sort out an error reply first. The two passes
    // resolve text that was escaped twice: two backslashes and an n become one backslash and an n
    // here, and a line feed in the last line.
    QString t = CUnescape(reply);
    if (t.startsWith(QLatin1Char('"')))
        t[0] = QLatin1Char(' ');
    // Each end is treated alone, so a reply with a quote on one side only loses it too. The quotes
    // become blanks that the trim below removes, together with blanks and line breaks at the ends
    // of the text. A reply of a single quote is already blank here and ends up empty.
    if (t.size() > 0 && t.endsWith(QLatin1Char('"')))
        t[t.size() - 1] = QLatin1Char(' ');
    return CUnescape(t.trimmed());
}

bool TNuvoRidEdeApp::sendLogged(const QString& command, const QString& errorText)
{
    if (!TqzSCPI::IsError(Send(command)))
        return true;
    GlobalLogger()->Error(errorText);
    // The write steps in this file ignore the return value, so this note is what carries a refusal
    // to the result of WriteSettings.
    noteSetFailed();
    return false;
}

void TNuvoRidEdeApp::restartActiveAppOfVersion(int mainVersion)
{
    // Only the write of that version's own class ends here: a later class (the locomotive
    // variant reports main version 1) still has settings to write, and a restart now would read
    // the device's old ones over them.
    if (!Device() || Level() != mainVersion)
        return;
    // The active app can be another object than this one, so its own version is tested as well.
    // For a version 3 object the calls with 1 and 2 have already returned above, and its own
    // writeSteps does the restart.
    TNuvoApp* active = Device()->ActiveApp();
    if (active && active->GetMainVersion() == mainVersion)
        active->Restart();
}

bool TNuvoRidEdeApp::readV1()
{
    // This result turns false only through the base read or an exception. A single failed query is
    // logged and replaced by a default, so the later versions still go on.
    bool result = TNuvoCloudApp::ReadSettings();
    try {
        const QString countReply = Send(QStringLiteral("CAN:COUNT?"));
        if (TqzSCPI::IsError(countReply))
            GlobalLogger()->Warning(qz::_("Number of CAN Bus interfaces can not determined!"));
        // An error reply is no number and gives 0, which leaves the bus list empty.
        const int count = replyInt(countReply, 0);
        // Cleared only after the count query has returned, so an exception from that query leaves
        // the old buses in place. From here on pointers to earlier buses are invalid.
        m_buses->Clear();
        for (int k = 1; k <= count; ++k) {
            auto owned = std::make_unique<TNuvoCANBus>();
            // The plain pointer is taken before the move, which leaves `owned` empty. The bus
            // joins the list before its queries, so an exception further down leaves it there
            // partly filled, with a false result.
            TNuvoCANBus* bus = owned.get();
            m_buses->Add(std::move(owned));
            // The name is also the prefix of all commands of this bus, and numbering starts at 1:
            // index 0 is "CAN1".
            bus->SetName(QStringLiteral("CAN") + QString::number(k));
            const QString name = bus->Name();
            const QString baud = Send(name + QLatin1String(":BAUD?"));
            const QString size = Send(name + QLatin1String(":FILESIZ?"));
            const QString format = Send(name + QLatin1String(":FORMAT?"));
            // From version 3 on the one-file setting is neither asked for here nor sent by
            // writeV1; the two conditions have to stay in step.
            if (Level() >= 3) {
                bus->SetSaveDataOneAsciiFile(false);
            } else {
                QString one = Send(name + QLatin1String(":ONEASCFIL?"));
                if (TqzSCPI::IsError(one)) {
                    GlobalLogger()->Warning(qz::_("%s: Save ASC data to one file can not determined!"), qz::Args(name));
                    one = QStringLiteral("0");
                }
                bus->SetSaveDataOneAsciiFile(replyBool(one, false));
            }
            const QString formatError = qz::_("LogFormat of CAN Bus interfaces %s can not determined!");
            if (TqzSCPI::IsError(format))
                GlobalLogger()->Warning(formatError, qz::Args(name));
            if (TqzSCPI::IsError(baud))
                GlobalLogger()->Warning(qz::_("Bitrate of CAN Bus interfaces %s can not determined!"), qz::Args(name));
            if (TqzSCPI::IsError(size))
                GlobalLogger()->Warning(
                    qz::_("Filesize of measure files of CAN Bus interfaces %s can not determined!"), qz::Args(name));
            // An unknown or failed reply leaves the format the bus was created with. Version 2
            // picks its OBD2 or DBC queries by this value, so it has to be settled in this first
            // layer.
            const QString f = format.trimmed().toUpper();
            if (f == QLatin1String("DBC"))
                bus->SetLogFormat(qzCanApps::LF_DBC);
            else if (f == QLatin1String("ASC"))
                bus->SetLogFormat(qzCanApps::LF_ASC);
            else if (f == QLatin1String("BIN"))
                bus->SetLogFormat(qzCanApps::LF_RAW_BIN);
            else if (f == QLatin1String("OBD2"))
                bus->SetLogFormat(qzCanApps::LF_OBD2);
            else
                GlobalLogger()->Error(formatError, qz::Args(name));
            // A reply that is no number, an error reply included, gives the file size 10 and the
            // bit rate 0.
            bus->SetFileSize(float(TqzSCPI::StrToFloatDef(size.trimmed(), 10)));
            bus->SetBitRate(uint(TqzSCPI::StrToUInt64Def(baud.trimmed(), 0)));
        }
    } catch (const std::exception& e) {
        // Exceptions end here as false, which makes the ReadSettings of the later versions return
        // before they touch a half-built list.
        GlobalLogger()->Error(QStringLiteral("TNuvoRidEdeApp.ReadSettings: ") + qz::exceptionMessage(e));
        result = false;
    }
    return result;
}

bool TNuvoRidEdeApp::ReadSettings()
{
    return readV1();
}

void TNuvoRidEdeApp::writeV1()
{
    for (int i = 0; i < BusCount(); ++i) {
        const TNuvoCANBus* bus = Bus(i);
        const QString name = bus->Name();
        // The format pads to eight characters with one decimal, and the trim takes the padding
        // off: 10 goes out as "10.0".
        sendLogged(name + QLatin1String(":FILESIZ ") + qz::WireNumberSingle(bus->FileSize(), "%8.1f").trimmed(),
            qz::_("Writing new filesize to device failed!"));
        sendLogged(name + QLatin1String(":BAUD ") + QString::number(bus->BitRate()),
            qz::_("Writing new bitrate to device failed!"));
        if (Level() < 3)
            sendLogged(name + QLatin1String(":ONEASCFIL ") + boolText(bus->SaveDataOneAsciiFile()),
                qz::_("Speichern der Eigenschaft ONEASCFIL fehlgeschlagen!"));
        sendLogged(name + QLatin1String(":FORMAT ") + logFormatText(bus->LogFormat()),
            qz::_("Writing new log format to device failed!"));
    }
}

bool TNuvoRidEdeApp::WriteSettings()
{
    // The steps go on after a refused set command, as the device keeps the others; the write
    // still reports that not everything was taken.
    m_setFailed = false;
    const bool result = writeSteps();
    // Failure has two sources: `result` is the answer of TNuvoCloudApp::WriteSettings, handed up
    // unchanged through the layers of versions 1 to 3, and the flag stands for set commands
    // refused on the way.
    return result && !m_setFailed;
}

bool TNuvoRidEdeApp::writeSteps()
{
    const bool result = TNuvoCloudApp::WriteSettings();
    // The bus settings are sent even when the base write reported failure; its result is only kept
    // for the caller.
    writeV1();
    restartActiveAppOfVersion(1);
    return result;
}

bool TNuvoRidEdeApp::Prepare()
{
    try {
        if (!Connected() && !Connect(false))
            return false;
        DataHandler()->ClearData();
        DataHandler()->UpdateChannels();
        // The virtual channels are initialised last, after the handler has dropped the old data
        // and brought its channels up to date. Items of another class are skipped.
        for (int i = 0; i < VirtualChannels()->Count(); ++i)
            if (auto* vc = qobject_cast<TNuvoVirtualChannel*>(VirtualChannels()->Items(i)))
                vc->Init();
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::_("Gerät nicht vorbereitet: ") + qz::exceptionMessage(e));
        return false;
    }
}

void TNuvoRidEdeApp::InitDataReader(TNuvoDataReaderBase& reader)
{
    reader.SetSCPICommandGetData(QStringLiteral("CAN:AIN?"));
}

// ---------------------------------------------------------------------------------------------
// Version 2

TNuvoRidEdeAppV2::TNuvoRidEdeAppV2(QObject* parent)
    : TNuvoRidEdeApp(parent)
{
    SetMainVersion(2);
    SetVersion(1);
}

bool TNuvoRidEdeAppV2::ReadSettings()
{
    if (!TNuvoRidEdeApp::ReadSettings())
        return false;
    for (int i = 0; i < BusCount(); ++i) {
        TNuvoCANBus* bus = Bus(i);
        const QString name = bus->Name();
        for (const BusRow& row : splitRows()) {
            const QString reply = Send(name + QLatin1String(row.query));
            const bool error = TqzSCPI::IsError(reply);
            if (error && row.readError)
                GlobalLogger()->Warning(qz::_(row.readError), qz::Args(name));
            row.read(*bus, reply, error);
        }
        // Asked only for a bus in OBD2 format, just as the write sends these settings only to such
        // a bus. On any other bus they keep their defaults.
        if (bus->LogFormat() == qzCanApps::LF_OBD2) {
            const QString ext = Send(name + QLatin1String(":OBD2:EXTADDRessing?"));
            bus->SetOBDExtendedAdressing(!TqzSCPI::IsError(ext) && replyBool(ext, false));
            const QString poll = Send(name + QLatin1String(":OBD2:POLLFREQ?"));
            // An error sets 100, while a reply that is no number keeps the value the bus already
            // has.
            bus->SetOBDPollFreq(TqzSCPI::IsError(poll) ? 100 : replyInt(poll, bus->OBDPollFreq()));
            // Free texts: only the device's error reply is one (an alias "Overrun" is not).
            const QString config = Send(name + QLatin1String(":OBD2:CONFIG?"));
            bus->SetOBD_Config(TqzSCPI::IsErrorReply(config, SCPIClient()->LastReplyComplete())
                    ? QString()
                    : ObdConfigFromReply(config));
        }
        if (bus->LogFormat() != qzCanApps::LF_DBC)
            continue;
        const QString dbcName = Send(name + QLatin1String(":DBC:Name?"));
        bus->SetDBC_Name(TqzSCPI::IsErrorReply(dbcName, SCPIClient()->LastReplyComplete()) ? QString() : dbcName);
        // Needs no error test here, since DbcConfigFromReply itself gives an empty text for an
        // error reply.
        bus->SetDBC_Config(DbcConfigFromReply(Send(name + QLatin1String(":DBC:CONFIG?"))));
        const QString gps = Send(name + QLatin1String(":SAVEGPS?"));
        bus->SetSaveGPSData(!TqzSCPI::IsError(gps) && replyBool(gps, false));
        const QString dis = Send(name + QLatin1String(":SAVEDIs?"));
        bus->SetSaveDIData(!TqzSCPI::IsError(dis) && replyBool(dis, false));
    }
    return true;
}

bool TNuvoRidEdeAppV2::writeSteps()
{
    const bool result = TNuvoRidEdeApp::writeSteps();
    for (int i = 0; i < BusCount(); ++i) {
        const TNuvoCANBus* bus = Bus(i);
        const QString name = bus->Name();
        for (const BusRow& row : v2WriteRows())
            if (!row.mode || *row.mode == bus->LogFormat())
                sendLogged(name + QLatin1String(row.set) + row.value(*bus), qz::_(row.writeError));
        // The list goes out only after SetUploadOBDConfig(true). The flag is not cleared here, so
        // each further write sends the list again until the caller resets it.
        if (m_uploadObd && bus->LogFormat() == qzCanApps::LF_OBD2)
            sendLogged(name + QLatin1String(":OBD2:CONFIG ") + ScpiText(bus->OBD_Config()),
                qz::_("Writing OBD2:CONFIG setting failed!"));
    }
    restartActiveAppOfVersion(2);
    return result;
}

bool TNuvoRidEdeAppV2::UploadDbcConfig(const QString& CanBusName, const QString& DbcConfig)
{
    const QString command = CanBusName.toUpper() + QLatin1String(":DBC:CONFIG ") + ScpiText(DbcConfig);
    QString reply;
    // The longer text gets its own timeout for this one command. The value -1 ends it on both ways
    // out, also before an exception is passed on, so that it does not stay in force for later
    // commands.
    SCPIClient()->SetTempTimeout(2000);
    try {
        reply = Send(command);
    } catch (...) {
        SCPIClient()->SetTempTimeout(-1);
        throw;
    }
    SCPIClient()->SetTempTimeout(-1);
    // An incomplete reply counts as failure too: without the whole answer it is not known that the
    // device took the text.
    if (TqzSCPI::IsError(reply) || !SCPIClient()->LastReplyComplete()) {
        GlobalLogger()->Error(qz::_("Schreiben der DBC-Konfiguration fehlgeschlagen!"));
        return false;
    }
    // The device has already accepted the text at this point. The false result tells only that the
    // one-file flag was on, not that the upload was refused.
    if (SaveCanMsgToOneASCFile()) {
        GlobalLogger()->Write(qz::_("RidEde App wird neugestartet!"), lml_info);
        Restart();
        return false;
    }
    GlobalLogger()->Write(CanBusName
            + qz::_(
                ": DBC-Konfiguration erfolgreich gespeichert und Geräte neu konfiguriert! Gerät wird neugestartet."),
        lml_info);
    // Has to come last: in version 3 the restart reads the settings and rebuilds the bus list, so
    // a CanBusName that refers to a bus's own name must not be used afterwards. Whether the
    // restart worked does not change the result.
    Restart();
    return true;
}

bool TNuvoRidEdeAppV2::SameLogFormat() const
{
    // Starting at 1 compares each bus with the first one, and with no bus or a single one the loop
    // does not run and Bus(0) is not touched.
    for (int i = 1; i < BusCount(); ++i)
        if (Bus(i)->LogFormat() != Bus(0)->LogFormat())
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Version 3

TNuvoRidEdeAppV3::TNuvoRidEdeAppV3(QObject* parent)
    : TNuvoRidEdeAppV2(parent)
{
    SetMainVersion(3);
    SetVersion(1);
    SetUploadOBDConfig(false);
    SetRestartWaitMs(kRestartReconnectMs);
    // Emptied before the factory is set, so no channel of the general class remains. ReadSettings
    // needs TNuvoRidEdeChannel items to store the signal ids.
    Channels()->Clear();
    Channels()->SetItemFactory(TCollection::factoryOf<TNuvoRidEdeChannel>());
    SetDataHandler(std::make_unique<TNuvoRidEdeDataHandler>(this));
}

bool TNuvoRidEdeAppV3::ReadSettings()
{
    if (!TNuvoRidEdeAppV2::ReadSettings())
        return false;
    // readV1 has already cleared the flag of each bus at this level. This clears the app's flag
    // too, which UploadDbcConfig tests.
    SetSaveCanMsgToOneASCFile(false);
    QString type = Send(QStringLiteral("CAN:DEVICETYpe?")).trimmed();
    if (type.isEmpty())
        type = QStringLiteral("0");
    if (TqzSCPI::IsError(type)) {
        GlobalLogger()->Error(qz::_("Geräte-Typ konnte nicht ermittelt werden!"));
    } else {
        int64_t v = 0;
        // A reply that is neither an error nor a number raises an exception out of ReadSettings,
        // and the signals and heartbeat settings are then not read. An empty reply was replaced by
        // "0" above and does not get here.
        if (!TqzSCPI::StrToInt64(type, v))
            throw qz::EConvertError(qz::Format(qz::_("'%s' ist kein gültiger Integerwert"), type));
        // Clamped before the cast, so the enum holds a known value: -3 becomes 0, and a number
        // above the last type becomes DevTypeUnkown.
        m_deviceType = ENuvoDeviceType(std::clamp<int64_t>(v, 0, int64_t(qzCanApps::DevTypeUnkown)));
    }

    const QString countReply = Send(QStringLiteral("CAN:AIN:COUNT?"));
    // The count only decides whether the signals are asked for; how many channels there are
    // follows from the fields of the info reply.
    const int count = TqzSCPI::IsError(countReply) ? 0 : replyInt(countReply, 0);
    if (count > 0) {
        QString info = Send(QStringLiteral("CAN:AIN:INFO?"));
        // The device may answer empty while it is still loading its signals: ask again for a
        // while, but never forever.
        QElapsedTimer waited;
        waited.start();
        // With the default of 5000 ms and a pause of 50 ms this asks at most about 100 times,
        // fewer as each query takes time itself. An error reply is not empty and ends the wait at
        // once.
        while (info.trimmed().isEmpty() && waited.elapsed() < m_infoRetryMs) {
            qz::net::responsiveDelay(kInfoRetryPauseMs);
            info = Send(QStringLiteral("CAN:AIN:INFO?"));
        }
        if (info.trimmed().isEmpty()) {
            GlobalLogger()->Error(qz::Format(
                qz::_("Das Gerät hat die CAN-Signale (CAN:AIN:INFO?) in %d s nicht gemeldet; die Kanäle bleiben "
                      "unverändert."),
                m_infoRetryMs / 1000));
        } else {
            const QStringList fields = qz::scpi::splitDelimitedText(info.trimmed(), QLatin1Char(','));
            // Each signal takes four fields: id, name, unit and one that is not used here. Eight
            // fields give two channels, and the second reads fields 4 to 6. A number not divisible
            // by four, such as the single field of a plain error text, leaves the channels alone.
            if (!fields.isEmpty() && fields.size() % 4 == 0) {
                SetChannelCount(int(fields.size() / 4));
                for (int k = 0; k < Channels()->Count(); ++k) {
                    TNuvoChannel* ch = Channels()->Items(k);
                    ch->SetChannelType(qzDevices::sctCANInput);
                    ch->SetName(fields[4 * k + 1]);
                    ch->SetActive(true);
                    ch->SetyUnit(fields[4 * k + 2]);
                    if (auto* rc = qobject_cast<TNuvoRidEdeChannel*>(ch))
                        rc->SetSignalIdx(TqzSCPI::StrToIntDef(fields[4 * k], -1));
                }
                // The handler is refreshed only after all channels have their new names, units and
                // signal ids.
                RefreshDataHandler();
            }
        }
    }

    for (int i = 0; i < BusCount(); ++i) {
        TNuvoCANBus* bus = Bus(i);
        const QString name = bus->Name();
        QString hb = Send(name + QLatin1String(":SENDHEARTbeat?"));
        // Any first answer other than 0 or 1 is asked for once more, and the second is taken as it
        // comes: an error is logged and the bus keeps its value, and "true" still counts as true.
        if (hb.trimmed() != QLatin1String("0") && hb.trimmed() != QLatin1String("1"))
            hb = Send(name + QLatin1String(":SENDHEARTbeat?"));
        if (TqzSCPI::IsError(hb))
            GlobalLogger()->Error(qz::_("Reading SENDHEARTbeat property from device failed!"));
        else
            bus->SetSendHeartBeatMessage(replyBool(hb, false));
        for (const BusRow& row : heartbeatRows()) {
            const QString reply = Send(name + QLatin1String(row.query));
            const bool error = TqzSCPI::IsError(reply);
            if (error)
                GlobalLogger()->Error(qz::_(row.readError));
            row.read(*bus, reply, error);
        }
    }
    return true;
}

bool TNuvoRidEdeAppV3::writeSteps()
{
    const bool result = TNuvoRidEdeAppV2::writeSteps();
    // Clears the app's flag alone; the flags of the buses are left as they are.
    SetOneFileFlag(false);
    for (int i = 0; i < BusCount(); ++i) {
        TNuvoCANBus* bus = Bus(i);
        const QString name = bus->Name();
        sendLogged(name + QLatin1String(":SENDHEARTbeat ") + boolText(bus->SendHeartBeatMessage()),
            qz::_("Writing SENDHEARTbeat property to device failed!"));
        // The bytes beyond the data length go out as zero.
        for (std::size_t b = std::min<std::size_t>(bus->HeartBeatByteCount(), 8); b < 8; ++b)
            bus->HeartBeatData()[b] = 0;
        // These rows must follow the zeroing, because the data row sends all eight bytes as one
        // number: with a length of 2, bytes 2 to 7 are zero in it.
        for (const BusRow& row : heartbeatRows())
            sendLogged(name + QLatin1String(row.set) + row.value(*bus), qz::_(row.writeError));
    }
    // The later versions still have settings of their own to send, and a restart here would read
    // the device's old ones over them. The test goes by class name along the inheritance chain, so
    // version 6 is covered through version 5.
    if (!inherits("TNuvoRidEdeAppV4") && !inherits("TNuvoRidEdeAppV5"))
        Restart();
    return result;
}

bool TNuvoRidEdeAppV3::Restart()
{
    if (!Connected() || !Device())
        return false;
    if (OnAppRestartStart)
        OnAppRestartStart(this);
    if (Running())
        Stop();
    Disconnect();
    // The command goes over the device's connection, not the app's, which has just been closed.
    Device()->SCPIClient()->SetTempTimeout(kRestartCommandTimeoutMs);
    if (!Device()->DeviceManager()->SendChecked(QString::fromLatin1(devices::kAppRestart)))
        return false;
    // The app port closes and opens again: try it until it answers or the wait is over.
    QElapsedTimer waited;
    waited.start();
    bool connected = false;
    while (!connected) {
        qz::net::responsiveDelay(50);
        // Recomputed in each round, so the attempts share one limit: with 4000 ms to wait and 1500
        // ms gone, the next connect may take at most 2500 ms.
        const qint64 left = RestartWaitMs() - waited.elapsed();
        if (left <= 0)
            break;
        SCPIClient()->SetTempTimeout(int(std::max<qint64>(left, 1)));
        connected = Connect(false);
    }
    // Runs whether or not the app answered, so the shortened timeout does not stay on the app's
    // client.
    SCPIClient()->SetTempTimeout(-1);
    if (!connected)
        return false;
    // The call is virtual, so an object of a later version reads all of its layers again. The bus
    // list is rebuilt by it, and buses fetched before the restart must not be used any more.
    const bool result = ReadSettings();
    if (OnAppRestartEnd)
        OnAppRestartEnd(this);
    return result;
}
