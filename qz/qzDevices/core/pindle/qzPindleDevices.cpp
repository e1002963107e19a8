/*
 * Reads, writes and exports the settings of a serial I/O module and records the values of its
 * inputs. Every command passes through comm(), which throws while there is no connection; Ask()
 * and WriteChecked() add the handling of refused or unanswered commands on top. ReadSettings()
 * notes which optional commands the module answers and which values it could not read, and
 * WriteSettings() and the script functions rely on these notes, so reading comes first. Each input
 * takes its value from the module it belongs to and adds it to its own channel.
 */
#include "qz/qzDevices/core/pindle/qzPindleDevices.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/pindle/qzPindleCommand.h"
#include "qz/qzDevices/core/pindle/qzPindleConsts.h"
#include "qz/qzDevices/core/pindle/qzPindleReplies.h"
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QDateTime>

using namespace qz::pindle;

namespace {

// The comment without one double quote at each end, as the module stores it between its quotes.
QString unquotedEnds(const QString& text)
{
    // At most one quote goes from each end: a text in two pairs of quotes keeps the inner pair. A
    // text that is a single quote becomes empty, because the second test then finds nothing left
    // to remove.
    QString s = text;
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CAN settings and inputs

TPindleDeviceCANSettings::TPindleDeviceCANSettings(QObject* parent)
    : TPersistent(parent)
{
}

// The input only refers to its module and does not own it, so the module has to outlive its
// inputs.
TPindleSensor::TPindleSensor(TPindleDevice* parentDevice, QObject* parent)
    : TPersistent(parent)
    , m_parent(parentDevice)
{
}

TPindleSensor::~TPindleSensor() = default;

// The input has no access to the connection itself; it passes its index to the module, which does
// the query.
double TPindleSensor::GetCurrentValue() const
{
    if (!m_parent)
        throw qz::EInvalidOperation(qz::_("ParentDevice nicht gesetzt!"));
    return m_parent->GetCurrentValue(SensorIndex());
}

TPindleAPLSensorChannel::TPindleAPLSensorChannel(TPindleDevice* parentDevice, QObject* parent)
    : TPindleCalibrationSensorRTD(parentDevice, parent)
    , m_channel(std::make_shared<qzc::Channel>())
{
}

TPindleAPLSensorChannel::~TPindleAPLSensorChannel() = default;

// Name and unit are copied to the channel after the base class has taken the index, so the channel
// also gets whatever the base class set for them.
void TPindleAPLSensorChannel::SetSensorIndex(int v)
{
    TPindleCalibrationSensorRTD::SetSensorIndex(v);
    m_channel->SetName(Name());
    m_channel->SetYUnit(YUnit());
}

void TPindleAPLSensorChannel::SetName(const QString& v)
{
    TPindleCalibrationSensorRTD::SetName(v);
    m_channel->SetName(v);
}

void TPindleAPLSensorChannel::SetYUnit(const QString& v)
{
    TPindleCalibrationSensorRTD::SetYUnit(v);
    m_channel->SetYUnit(v);
}

// The value is fetched before the channel is touched: if the query throws, no point is added.
void TPindleAPLSensorChannel::ReadData()
{
    m_channel->AddPointY(GetCurrentValue());
}

// ---------------------------------------------------------------------------------------------
// TPindleDevice

TPindleDevice::TPindleDevice(QObject* parent)
    : TPindleDevice(nullptr, parent)
{
}

// The connection may be null, as in the constructor above; Connect() then returns false and
// commands throw until SetComm() supplies one. The two ids start with their defaults and change
// when ReadSettings() gets an answer.
TPindleDevice::TPindleDevice(std::unique_ptr<TPindleCommunication> comm, QObject* parent)
    : TNuvoDeviceCustom(parent)
    , m_comm(std::move(comm))
    , m_can(new TPindleDeviceCANSettings(this))
    , m_sensors(new TPindleSensorList(this))
    , m_idModulInfo(kDefaultIdModulInfo)
    , m_idModulStatus(kDefaultIdModulStatus)
{
}

TPindleDevice::~TPindleDevice()
{
    m_sensors->Clear(); // the inputs point back at this module
    m_comm.reset();
}

// Replacing the pointer destroys the previous connection. Which id commands work has to be found
// out anew, since another module may be at the other end; the other settings stay until
// ReadSettings() runs.
void TPindleDevice::SetComm(std::unique_ptr<TPindleCommunication> comm)
{
    m_comm = std::move(comm);
    m_idCommands = IdCommands::Unknown;
}

QString TPindleDevice::InterfaceName() const
{
    if (!m_comm)
        return {};
    switch (m_comm->CommunicationType()) {
    case comSERIAL:
        // The type value alone does not prove the class, so the cast decides; a serial connection
        // of another class yields an empty name.
        if (const auto* serial = qobject_cast<const TPindleCommunicationSerialEx*>(m_comm.get()))
            return serial->PortName();
        return {};
    case comCANBUS:
        return QStringLiteral("CAN Bus");
    case comUNKNOWN:
        break;
    }
    return {};
}

void TPindleDevice::DeviceNameChanged(const QString&, const QString&) { }

void TPindleDevice::ActiveChanged() { }

// Returns false without a connection instead of throwing, unlike the commands that go through
// comm().
bool TPindleDevice::Connect()
{
    return m_comm && m_comm->Open();
}

bool TPindleDevice::Disconnect()
{
    return m_comm && m_comm->Close();
}

bool TPindleDevice::Connected() const
{
    return m_comm && m_comm->Connected();
}

// The reference stays valid only until SetComm() or the destructor replaces the connection.
TPindleCommunication& TPindleDevice::comm() const
{
    if (!m_comm)
        throw qz::Exception(qz::_("Keine Verbindung zu Pindle vorhanden! Bitte Gerätesuche ausführen."));
    return *m_comm;
}

QString TPindleDevice::Send(const QString& command)
{
    return comm().Send(command);
}

bool TPindleDevice::SendChecked(const QString& command)
{
    return comm().SendChecked(command);
}

// False covers two cases: the command went unanswered or the module replied with an error. A
// caller that must tell them apart asks comm().Cancled() right afterwards, before the next command
// is sent. The reply is overwritten in both cases.
bool TPindleDevice::Ask(const QString& query, QString& reply)
{
    reply = Send(query);
    return !comm().Cancled() && !TqzSCPI::IsError(reply);
}

// On false the target keeps its value. The default is used for a reply that arrived but holds no
// number, so it does not stand for a missing answer. ReadUInt() and ReadFloat() follow the same
// rule.
bool TPindleDevice::ReadInt(const QString& query, int32_t& target, int32_t def)
{
    QString reply;
    if (!Ask(query, reply))
        return false;
    target = TqzSCPI::StrToIntDef(reply, def);
    return true;
}

bool TPindleDevice::ReadUInt(const QString& query, uint32_t& target, uint32_t def)
{
    QString reply;
    if (!Ask(query, reply))
        return false;
    target = StrToUInt32Def(reply, def);
    return true;
}

bool TPindleDevice::ReadFloat(const QString& query, double& target, double def)
{
    QString reply;
    if (!Ask(query, reply))
        return false;
    target = TqzSCPI::StrToFloatDef(reply, def);
    return true;
}

// A refused command is logged and reported, not thrown, so the caller can go on with the next
// setting. The text is built before the call, even when it ends up unused.
bool TPindleDevice::WriteChecked(const QString& command, TqzLogMessageLevel level, const QString& rejectedText)
{
    if (SendChecked(command))
        return true;
    GlobalLogger()->Write(rejectedText, level);
    return false;
}

void TPindleDevice::ReadSettings()
{
    QString reply;
    if (Ask(QString::fromLatin1(kIdentify), reply)) {
        // The reply is parsed into a temporary module object and only its identity is copied over.
        // If no model matches, the pointer is null and the present identity stays.
        if (const std::unique_ptr<TPindleDevice> id = TPindleUtils::CreateIODevice(reply)) {
            SetSerialnumber(id->Serialnumber());
            SetManufacturer(id->Manufacturer());
            SetDeviceName(id->StoredDeviceName());
            SetDeviceType(id->DeviceType());
            SetHardwareVersion(id->HardwareVersion());
            SetModel(id->Model());
            SetFirmwareVersion(id->FirmwareVersion());
        }
    }
    ReadInt(QString::fromLatin1(kDebugQuery), m_debugLevel, 0);
    // A setting whose query went unanswered (or was refused) keeps its value, and the next write
    // leaves it out unless it was changed meanwhile: a default never overwrites the module's own.
    m_unread.clear();
    // The notes are kept under the set command, because that is the key WriteSettings() looks up,
    // with the value as text for comparison.
    if (Ask(QString::fromLatin1(kCommentQuery), reply))
        SetDeviceComment(CommentFromReply(reply));
    else
        m_unread[QString::fromLatin1(kCommentSet)] = DeviceComment();
    // Starts from the present value, which readKept() notes if the query fails; 500 applies only
    // to a reply that is not a number.
    uint32_t baud = m_can->Baudrate();
    if (readKept(kBaudQuery, kBaudSet, baud, 500))
        m_can->SetBaudrate(baud);
    uint32_t interval = m_can->Interval_MS();
    if (readKept(kIntervalQuery, kIntervalSet, interval, 0))
        m_can->SetInterval_MS(interval);
    uint32_t id1234 = m_can->MsgID_1234();
    uint32_t id5678 = m_can->MsgID_5678();
    // This query also finds out which id commands the module knows. An answer means the combined
    // ones, a refusal means the split ones, and silence leaves m_idCommands as it was.
    if (Ask(QString::fromLatin1(kId1234Query), reply)) {
        m_idCommands = IdCommands::Combined;
        m_can->SetMsgID_1234(StrToUInt32Def(reply, 0));
        if (readKept(kId5678Query, kId5678Set, id5678, 0))
            m_can->SetMsgID_5678(id5678);
    } else if (comm().Cancled()) {
        // Unanswered: which id commands the module knows is still open.
        m_unread[QString::fromLatin1(kId1234Set)] = QString::number(id1234);
        m_unread[QString::fromLatin1(kId5678Set)] = QString::number(id5678);
    } else {
        m_idCommands = IdCommands::Split;
        // Queried with the split command but noted under the combined set command, since
        // WriteSettings() checks both ids under those names whichever set the module uses.
        if (readKept(kId0104Query, kId1234Set, id1234, 0))
            m_can->SetMsgID_1234(id1234);
        if (readKept(kId0508Query, kId5678Set, id5678, 0))
            m_can->SetMsgID_5678(id5678);
    }
    // These settings are optional. A failed query clears the flag, and writing and exporting then
    // skip the setting.
    m_infoAvailable = ReadUInt(QString::fromLatin1(kIdInfoQuery), m_idModulInfo, 0);
    m_statusAvailable = ReadUInt(QString::fromLatin1(kIdStatusQuery), m_idModulStatus, 0);
    // The interval belongs to the status message, so it is asked for only when that message's id
    // could be read.
    if (m_statusAvailable)
        ReadUInt(QString::fromLatin1(kIntervalStatusQuery), m_intervalStatus, 0);
    m_delayAvailable = ReadInt(QString::fromLatin1(kDelayInfoQuery), m_delayModulInfo, 0);
}

// Sends the settings one by one and carries on after a refusal. Nothing is sent if nothing was
// changed. The save command is not part of it; that is SaveSettings().
void TPindleDevice::WriteSettings()
{
    if (!Dirty())
        return;
    const uint32_t id1234 = m_can->MsgID_1234();
    const uint32_t id5678 = m_can->MsgID_5678();
    // Outer quotes are removed first because Quoted() adds its own; a comment typed with quotes
    // would otherwise carry two pairs.
    if (!leftOut(kCommentSet, DeviceComment()))
        WriteChecked(Command(kCommentSet, TqzSCPI::Quoted(unquotedEnds(DeviceComment()))), lml_error,
            qz::_("Kommentar konnte nicht in das IO-Modul geschrieben werden!"));
    if (!leftOut(kBaudSet, QString::number(m_can->Baudrate())))
        WriteChecked(Command(kBaudSet, m_can->Baudrate()), lml_error,
            qz::Format(qz::_("Bitrate \"%d\" konnte nicht in das IO-Modul geschrieben werden!"), m_can->Baudrate()));
    if (!leftOut(kIntervalSet, QString::number(m_can->Interval_MS())))
        WriteChecked(Command(kIntervalSet, m_can->Interval_MS()), lml_debug,
            qz::Format(
                qz::_("CAN Intervall \"%d\" konnte nicht in das IO-Modul geschrieben werden!"), m_can->Interval_MS()));
    const QString idRejected = qz::_("Botschafts-ID \"%d\" konnte nicht in das IO-Modul geschrieben werden!");
    // Both results are kept in variables because leftOut() logs a warning when it returns true;
    // asking again would log it twice.
    const bool id1234Out = leftOut(kId1234Set, QString::number(id1234));
    const bool id5678Out = leftOut(kId5678Set, QString::number(id5678));
    // The combined command is tried first and its success decides the form for the second id. If
    // the module refuses it, the same id is sent again as can:id_01_04 and the second as
    // can:id_05_08.
    if (id1234Out && id5678Out) {
        // neither id was read: nothing to write
    } else if (!id1234Out && SendChecked(Command(kId1234Set, id1234))) {
        m_idCommands = IdCommands::Combined;
        if (!id5678Out)
            WriteChecked(Command(kId5678Set, id5678), lml_debug, qz::Format(idRejected, id5678));
    } else {
        m_idCommands = IdCommands::Split;
        if (!id1234Out)
            WriteChecked(Command(kId0104Set, id1234), lml_debug, qz::Format(idRejected, id1234));
        if (!id5678Out)
            WriteChecked(Command(kId0508Set, id5678), lml_debug, qz::Format(idRejected, id5678));
    }
    // Only settings the module answered for are sent, so a model without these commands does not
    // produce a rejected write each time.
    if (m_delayAvailable)
        WriteChecked(Command(kDelayInfoSet, m_delayModulInfo), lml_debug,
            qz::Format(qz::_("Verzögerungszeit ModulInfo \"%d\" konnte nicht in das IO-Modul geschrieben werden!"),
                m_delayModulInfo));
    if (m_infoAvailable)
        WriteChecked(Command(kIdInfoSet, m_idModulInfo), lml_debug,
            qz::Format(qz::_("ModulInfo-ID ModulInfo \"%d\" konnte nicht in das IO-Modul geschrieben werden!"),
                m_idModulInfo));
    if (m_statusAvailable) {
        WriteChecked(Command(kIdStatusSet, m_idModulStatus), lml_debug,
            qz::Format(qz::_("Status-ID \"%d\" konnte nicht in das IO-Modul geschrieben werden!"), m_idModulStatus));
        WriteChecked(Command(kIntervalStatusSet, m_intervalStatus), lml_debug,
            qz::Format(qz::_("Interval für Status-Botschaft \"%d\" konnte nicht in das IO-Modul geschrieben werden!"),
                m_intervalStatus));
    }
}

// If the interval is 100 and its query fails, "100" is noted under can:interval. WriteSettings()
// then skips the interval while it is still 100, but sends it once it has been changed to 50.
bool TPindleDevice::readKept(const char* query, const char* setCommand, uint32_t& value, uint32_t def)
{
    const uint32_t old = value;
    if (ReadUInt(QString::fromLatin1(query), value, def))
        return true;
    value = old;
    m_unread[QString::fromLatin1(setCommand)] = QString::number(old);
    return false;
}

// True only if the setting could not be read and still has the value it had then. Both sides are
// compared as text, so callers must format the value as readKept() does.
bool TPindleDevice::leftOut(const char* setCommand, const QString& value) const
{
    const auto it = m_unread.find(QString::fromLatin1(setCommand));
    if (it == m_unread.end() || it->second != value)
        return false;
    // The set command is a format; cutting at the first blank turns "can:baud %d" into "can:baud"
    // for the log.
    GlobalLogger()->Write(qz::_("IO-Modul: \"%s\" wird nicht geschrieben, da der Wert nicht gelesen werden konnte."),
        qz::Args(QString::fromLatin1(setCommand).section(QLatin1Char(' '), 0, 0)), lml_warning);
    return true;
}

// Produces the commands as text instead of sending them.
QStringList TPindleDevice::CommonSettingsLines()
{
    QStringList lines;
    lines << Command(kBaudSet, m_can->Baudrate());
    lines << Command(kIntervalSet, m_can->Interval_MS());
    lines << Command(kCommentSet, TqzSCPI::Quoted(DeviceComment()));
    // The one place here that talks to the module, and thus needs a connection. The result is
    // stored, so later calls do not ask again until SetComm() resets it.
    if (m_idCommands == IdCommands::Unknown) {
        QString reply;
        m_idCommands = Ask(QString::fromLatin1(kId1234Query), reply) ? IdCommands::Combined : IdCommands::Split;
    }
    const bool combined = m_idCommands == IdCommands::Combined;
    // The id values are the same in both forms; only the command names differ.
    lines << Command(combined ? kId1234Set : kId0104Set, m_can->MsgID_1234());
    lines << Command(combined ? kId5678Set : kId0508Set, m_can->MsgID_5678());
    if (m_delayAvailable)
        lines << Command(kDelayInfoSet, m_delayModulInfo);
    if (m_infoAvailable)
        lines << Command(kIdInfoSet, m_idModulInfo);
    if (m_statusAvailable) {
        lines << Command(kIdStatusSet, m_idModulStatus);
        lines << Command(kIntervalStatusSet, m_intervalStatus);
    }
    return lines;
}

QString TPindleDevice::ScriptText(const QStringList& lines)
{
    return qz::crlfText(lines);
}

QString TPindleDevice::BuildCommonSettingsScript()
{
    return ScriptText(CommonSettingsLines());
}

// Takes the ids as they are set here, including changes not yet written to the module.
CommonDbcIds TPindleDevice::DbcIds() const
{
    CommonDbcIds ids;
    ids.MsgID_1234 = m_can->MsgID_1234();
    ids.MsgID_5678 = m_can->MsgID_5678();
    ids.ID_ModulInfo = m_idModulInfo;
    ids.ID_ModulStatus = m_idModulStatus;
    return ids;
}

bool TPindleDevice::SaveSettings()
{
    return SendChecked(QString::fromLatin1(kSave));
}

// Only sends the command; the settings held in this object stay as they are.
bool TPindleDevice::Reset()
{
    return SendChecked(QString::fromLatin1(kReset));
}

// Rebuilds the list from scratch, so earlier inputs go along with their settings. A count of 0
// leaves it empty.
void TPindleDevice::SetSensorCount(int count)
{
    m_sensors->Clear();
    for (int k = 0; k < count; ++k) {
        auto input = std::make_unique<TPindleAPLSensorChannel>(this);
        // The plain pointer is taken first, because the unique_ptr is empty after the move into
        // the list.
        TPindleAPLSensorChannel* p = input.get();
        m_sensors->Add(std::move(input));
        // The index counts from 0 and the name from 1: with a count of 8, the last input has index
        // 7 and is called "Sensor 8". The name is set last, so that it also replaces any name that
        // came with the index.
        p->SetSensorIndex(k);
        p->SetName(qz::Format(QStringLiteral("Sensor %d"), k + 1));
    }
}

// Inputs are read one after another. An exception ends the round, and inputs read before it keep
// their new point.
void TPindleDevice::ReadData()
{
    for (int i = 0; i < m_sensors->Count(); ++i) {
        TPindleAPLSensorChannel* input = m_sensors->Items(i);
        if (input->Active())
            input->ReadData();
    }
}

// Clears inactive inputs too, since they may hold points from a time when they were active.
void TPindleDevice::ClearData()
{
    for (int i = 0; i < m_sensors->Count(); ++i)
        m_sensors->Items(i)->Channel()->DeleteData();
}

// The variant that does not throw for a bad index, an empty query or a failed command: it returns
// false and leaves value and timeStamp alone. An empty query means there is nothing to ask for
// this index.
bool TPindleDevice::CurrentValue(int index, const QString& query, double& value, TDateTime& timeStamp)
{
    if (index < 0 || index >= SensorCount() || query.isEmpty())
        return false;
    QString reply;
    if (!Ask(query, reply))
        return false;
    // Taken after the reply has arrived, so the time includes the wait for the module.
    timeStamp = qz::QDateTimeToDateTime(QDateTime::currentDateTime());
    // A reply that is not a number gives -1 and still counts as success.
    value = qz::StrToFloatDef(reply, -1, wireNumbers());
    return true;
}

// The variant for callers that need a value or a reason: each failure becomes an exception. The
// conversion has no default here, so an unreadable reply does not turn into -1. An empty errorText
// selects the general message with the index.
double TPindleDevice::CurrentValueOrRaise(int index, const QString& query, const QString& errorText)
{
    if (index < 0 || index >= SensorCount())
        throw qz::ERangeError(qz::Format(qz::_("Sensor-Index \"%d\" ausserhalb des gültigen Bereiches!"), index));
    if (query.isEmpty())
        throw qz::ERangeError(qz::_("Index ausserhalb des gültigen Bereichs!"));
    QString reply;
    if (!Ask(query, reply))
        throw qz::Exception(errorText.isEmpty()
                ? qz::Format(qz::_("Sensor-Wert \"%d\" konnte nicht ausgelesen werden!"), index)
                : errorText);
    return qz::StrToFloat(reply, wireNumbers());
}

// The three queries are independent: one that fails keeps its old value and makes the result
// false, while the others still take effect. For n = 2 the first one is "rtd:scale2?".
bool TPindleDevice::ReadRtdCalibration(int n, double& scale, double& offset, ERTDInputType& type)
{
    bool all = true;
    if (!ReadFloat(Command(kRtdScaleQuery, n), scale, 1.0)) {
        GlobalLogger()->Error(qz::_("Auslesen von Skalierungsfaktor fehlgeschlagen!"));
        all = false;
    }
    if (!ReadFloat(Command(kRtdOffsetQuery, n), offset, 0.0)) {
        GlobalLogger()->Error(qz::_("Auslesen von Offset-Wert fehlgeschlagen!"));
        all = false;
    }
    QString reply;
    if (Ask(Command(kRtdTypeQuery, n), reply)) {
        type = RtdTypeFromReply(reply);
    } else {
        GlobalLogger()->Error(qz::_("RTD-Eingangstype konnte nicht ausgelesen werden (PT100 oder PT1000)!"));
        all = false;
    }
    return all;
}

void TPindleDevice::ReadCalibration()
{
    for (int i = 0; i < SensorCount(); ++i) {
        TPindleAPLSensorChannel* input = Sensor(i);
        // The command carries the input's own index, not the loop counter; after SetSensorCount()
        // the two are equal.
        const int n = input->SensorIndex();
        // One variable serves both queries, so it is loaded with the matching present value before
        // each; the input is changed only after a successful read.
        double v = input->ScaleFactor();
        if (ReadFloat(Command(kCalibScaleQuery, n), v, 1.0))
            input->SetScaleFactor(v);
        else
            GlobalLogger()->Error(qz::_("Auslesen von Skalierungsfaktor fehlgeschlagen!"));
        v = input->Offset();
        if (ReadFloat(Command(kCalibOffsetQuery, n), v, 0.0))
            input->SetOffset(v);
        else
            GlobalLogger()->Error(qz::_("Auslesen von Offset-Wert fehlgeschlagen!"));
    }
}

// Both texts are translated here and then filled with the input's name, so each needs one text
// placeholder. A refusal is logged and the next value is still sent.
void TPindleDevice::WriteCalibration(const char* scaleRejected, const char* offsetRejected)
{
    for (int i = 0; i < SensorCount(); ++i) {
        const TPindleAPLSensorChannel* input = Sensor(i);
        const int n = input->SensorIndex();
        // The number is converted to text first, because the command format takes it as %s.
        WriteChecked(Command(kCalibScaleSet, n, TqzSCPI::FloatToStr(input->ScaleFactor())), lml_error,
            qz::Format(qz::_(scaleRejected), input->Name()));
        WriteChecked(Command(kCalibOffsetSet, n, TqzSCPI::FloatToStr(input->Offset())), lml_error,
            qz::Format(qz::_(offsetRejected), input->Name()));
    }
}

// Uses the same commands in the same order as WriteCalibration(), so a change to one belongs in
// the other as well. Existing lines are kept, and the new ones go behind them.
void TPindleDevice::AppendCalibrationLines(QStringList& lines) const
{
    for (int i = 0; i < SensorCount(); ++i) {
        const TPindleAPLSensorChannel* input = Sensor(i);
        const int n = input->SensorIndex();
        lines << Command(kCalibScaleSet, n, TqzSCPI::FloatToStr(input->ScaleFactor()));
        lines << Command(kCalibOffsetSet, n, TqzSCPI::FloatToStr(input->Offset()));
    }
}
