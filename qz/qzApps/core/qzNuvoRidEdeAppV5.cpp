// Versions 4 to 6 of the CAN logger app: analog inputs (4); dashboard uplink, cloud targets,
// humidity sensors, I/O board and counter message (5); uplink under "DASHBOARD" and GPS rate (6).

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"

#include <limits>

namespace {

// Reads and writes the settings of CAN loggers over SCPI text commands, with members holding the
// values between a read and a write. ReadSettings and writeSteps run the base class first, stop if
// it fails, then handle what their version adds. Versions 4 and 5 both build on version 3, so the
// analog inputs are not part of 5; version 6 builds on 5. Optional command groups are probed with
// NamespaceExists, and flags such as m_fdExists steer later steps. A successful write ends in one
// restart, which version 5 leaves to version 6.
constexpr const char* kThingsboard = "THINGSBOARD";

// Takes a number or a word: "-1" and "1" are true, "0" is false, and "TRUE" in any case is true.
// Other text such as "yes" counts as false. The uplink flags are written as "-1" or "0", so the
// test has to be for nonzero and not for 1.
bool replyBool(const QString& reply)
{
    const QString t = reply.trimmed();
    int64_t n = 0;
    if (TqzSCPI::StrToInt64(t, n))
        return n != 0;
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Trims twice because blanks may stand outside and inside the quotes: a reply of " 5 " with its
// quotes still gives 5. A reply that is no number gives def, so callers choose what a failed query
// means, for example 0 for a count.
int dequotedInt(const QString& reply, int def)
{
    return TqzSCPI::StrToIntDef(TqzSCPI::Dequote(reply.trimmed()).trimmed(), def);
}

// Texts the device takes on the command line as they stand: nothing that would end the argument
// or start another command.
bool isUplinkText(const QString& text)
{
    // An empty text passes, so a blank server, client id or token does not block the uplink write.
    return text.isEmpty() || (qz::scpi::isBareText(text) && !text.contains(QLatin1Char(';')));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Version 4

TNuvoRidEdeAppV4::TNuvoRidEdeAppV4(QObject* parent)
    : TNuvoRidEdeAppV3(parent)
    , m_analog(new TNuvoChannels(TCollection::factoryOf<TNuvoDezOdiChannel>(), this))
{
    SetMainVersion(4);
    SetVersion(1);
    m_analog->SetApp(this);
}

// Rebuilds the analog channel list from the device. The list is cleared only after the version 3
// read has succeeded, so a failure there leaves the old channels in place.
bool TNuvoRidEdeAppV4::ReadSettings()
{
    if (!TNuvoRidEdeAppV3::ReadSettings())
        return false;
    // A negative count is raised to 0, which leaves the list empty and skips the loop.
    m_analogCount = std::max(0, NuvoAnalogInput::ReadCount(*SCPIClient()));
    m_analog->Clear();
    for (int k = 1; k <= m_analogCount; ++k) {
        TNuvoChannel* ch = m_analog->Add();
        ch->SetChannelType(qzDevices::sctAnalogInput);
        // An input without a name is called after its position from 0 (its commands count from 1).
        ch->SetName(qz::Format(QStringLiteral("Kanal%d"), k - 1));
        // Runs after the default name is set, so that a name read from the device can replace it.
        // Input k = 1 starts out as "Kanal0".
        NuvoAnalogInput::Read(*SCPIClient(), *ch, k, NuvoAnalogInput::AllRows);
    }
    return true;
}

// Nothing is stored or restarted unless the version 3 steps and each analog input went through;
// the first input that fails ends the loop, and the inputs behind it are not sent.
bool TNuvoRidEdeAppV4::writeSteps()
{
    bool result = TNuvoRidEdeAppV3::writeSteps();
    if (!result)
        return false;
    for (int k = 0; k < m_analog->Count(); ++k) {
        const TNuvoChannel* ch = m_analog->Items(k);
        if (ch->ChannelType() != qzDevices::sctAnalogInput)
            continue;
        // The list counts from 0 and the device from 1, so Items(0) is written as input 1. A
        // channel of another type is skipped but still uses up its number, which keeps the later
        // ones aligned. The read asks for AllRows, while the write sends just the base rows and
        // the active flag.
        if (!NuvoAnalogInput::Write(*SCPIClient(), *ch, k + 1, NuvoAnalogInput::BaseRows | NuvoAnalogInput::Active)) {
            GlobalLogger()->Error(qz::_("Fehler beim Speichern der Kanaleinstellungen."));
            result = false;
            break;
        }
    }
    if (result) {
        // The order matters: the values are saved first, the delay gives the device time to finish
        // that, and the restart comes last. Restarting earlier could interrupt the save.
        Send(QStringLiteral("*SAV 0"));
        qz::net::responsiveDelay(m_saveSettleMs);
        Restart();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Items of version 5

TNuvoThingsboardSignal::TNuvoThingsboardSignal(QObject* parent)
    : TPersistent(parent)
{
}

TNuvoFoedischSensor::TNuvoFoedischSensor(QObject* parent)
    : TPersistent(parent)
{
}

TNuvoIOBoard::TNuvoIOBoard(TNuvoApp* owner)
    : TPersistent(owner)
    , m_owner(owner)
{
}

// Asks the device on each call, nothing is cached. A reply that is no number gives the lowest
// finite double, so callers must test for that value before they use the result as a measurement.
double TNuvoIOBoard::GetAnalogeInputValue(int AIndex)
{
    return TqzSCPI::StrToFloatDef(m_owner->Send(QStringLiteral("IOBoard:AI%d?"), qz::Args(AIndex)).trimmed(),
        std::numeric_limits<double>::lowest());
}

// Uses the same marker as the analog inputs: the lowest finite double means that no number came
// back.
double TNuvoIOBoard::GetPowerSupplyValue()
{
    return TqzSCPI::StrToFloatDef(
        m_owner->Send(QStringLiteral("IOBoard:SUPPLYVoltage?")).trimmed(), std::numeric_limits<double>::lowest());
}

bool TNuvoIOBoard::SetAnalogOut(int AIndex, double AValue)
{
    // Written as a negated range test so that NaN is refused too: both comparisons are false for
    // it, while "AValue < 0 || AValue > 10" would let it through. The limits 0 and 10 themselves
    // are accepted, and nothing is sent for a refused value.
    if (!(AValue >= 0 && AValue <= 10))
        return false;
    return m_owner->SendChecked(QStringLiteral("IOB:AO%d %.2f"), qz::Args(AIndex, AValue));
}

bool TNuvoIOBoard::SetDOState(bool AState)
{
    // The cached state changes only after the device has accepted the command, so after a failure
    // m_doActive still holds the last known state.
    if (!m_owner->SendChecked(QStringLiteral("IOBOARD:DOACTIVE %d"), qz::Args(AState ? 1 : 0)))
        return false;
    m_doActive = AState;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Version 5

TNuvoRidEdeAppV5::TNuvoRidEdeAppV5(QObject* parent)
    : TNuvoRidEdeAppV3(parent)
    , m_cloudItems(std::make_unique<TNuvoCloudItems>())
    , m_signals(std::make_unique<TNuvoThingsboardSignals>())
    , m_sensors(std::make_unique<TNuvoFoedischSensors>())
    , m_ioBoard(new TNuvoIOBoard(this))
{
    SetMainVersion(5);
    SetVersion(1);
}

TNuvoRidEdeAppV5::~TNuvoRidEdeAppV5() = default;

// Gives the stored form of the user name for saving. The setter below passes the same key
// "ThingsboardUsername"; both must change together, or stored values may no longer be read back.
QString TNuvoRidEdeAppV5::StoredThingsboardUsername() const
{
    return m_username.toStored(QStringLiteral("ThingsboardUsername"));
}

void TNuvoRidEdeAppV5::SetStoredThingsboardUsername(const QString& v)
{
    m_username.fromStored(v, QStringLiteral("ThingsboardUsername"));
}

// One bus in DBC format is enough; without buses the result is false.
bool TNuvoRidEdeAppV5::DbcModeActive() const
{
    for (int i = 0; i < BusCount(); ++i)
        if (Bus(i)->LogFormat() == qzCanApps::LF_DBC)
            return true;
    return false;
}

// Fills the sensor list and sets the two flags that the write depends on: m_fdExists chooses
// between sensors and counters in writeSteps, and m_fdPrefix chooses the form of the add command
// in writeSensors.
void TNuvoRidEdeAppV5::readSensors()
{
    m_fdExists = SCPIClient()->NamespaceExists(QStringLiteral("FDSENSORS:__?"));
    if (!m_fdExists)
        return;
    const QString version = SCPIClient()->Send(QStringLiteral("FDSENSORS:INTERFACEVERSion?"));
    // A device that answers the version query with something other than an empty text or "ERR" is
    // taken to support prefixes. Only then are prefixes read here and sent with ADDPREFix later.
    m_fdPrefix = !version.isEmpty() && version != QLatin1String("ERR");
    m_sensors->Clear();
    const QString countReply = Send(QStringLiteral("FDSENSORS:COUNT?"));
    const int count = TqzSCPI::IsError(countReply) ? 0 : dequotedInt(countReply, 0);
    // Sensors are addressed from 0, unlike messages and signals, which count from 1. With a count
    // of 3 the queries go to FDSENSORS0 to FDSENSORS2.
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<TNuvoFoedischSensor>();
        s->SetSensorAddress(TqzSCPI::StrToIntDef(Send(QStringLiteral("FDSENSORS%d:ADDR?"), qz::Args(i)).trimmed(), 0));
        if (m_fdPrefix)
            s->SetPrefix(Send(QStringLiteral("FDSENSORS%d:PREFIX?"), qz::Args(i)).trimmed());
        // Marks the sensor as already on the device. writeSensors acts on fdNEW and fdDELETED
        // alone, so an unchanged sensor causes no command.
        s->SetStatus(qzCanApps::fdOK);
        m_sensors->Add(std::move(s));
    }
}

// Sends just the differences, driven by the status of each sensor. A failure does not stop the
// loop: it is logged and passed on through noteSetFailed, since the method returns nothing and
// writeSteps carries on.
void TNuvoRidEdeAppV5::writeSensors()
{
    for (int i = 0; i < m_sensors->Count(); ++i) {
        const TNuvoFoedischSensor* s = m_sensors->Items(i);
        const int address = s->SensorAddress();
        if (s->Status() == qzCanApps::fdDELETED) {
            // Deletes by address and not by list position, so earlier deletions do not shift the
            // target of later ones.
            if (TqzSCPI::IsError(Send(QStringLiteral("FDSENSORS:DELETEADDR %d"), qz::Args(address)))) {
                GlobalLogger()->Error(qz::_("Sensor mit Adresse %d konnte nicht gelöscht werden!"), qz::Args(address));
                noteSetFailed();
            } else
                GlobalLogger()->Write(qz::_("Sensor mit Adresse %d wurde gelöscht!"), qz::Args(address), lml_debug);
        } else if (s->Status() == qzCanApps::fdNEW) {
            QString reply;
            if (m_fdPrefix) {
                // The prefix goes on the command line as it stands: only a plain name may.
                if (!qz::scpi::isPlainName(s->Prefix())) {
                    GlobalLogger()->Error(qz::_("Das Präfix \"%s\" des Sensors mit Adresse %d ist kein einfacher Name "
                                                "(Buchstaben, Ziffern, \".\", \"_\", \"-\", \":\") und wird nicht an "
                                                "das Gerät übertragen."),
                        qz::Args(TqzSCPI::StringToStrEscaped(s->Prefix()), address));
                    noteSetFailed();
                    // Skips this sensor only; those behind it are still handled.
                    continue;
                }
                reply = Send(QStringLiteral("FDSENSORS:ADDPREFix %d,%s"), qz::Args(address, s->Prefix()));
            } else {
                reply = Send(QStringLiteral("FDSENSORS:ADD %d"), qz::Args(address));
            }
            if (TqzSCPI::IsError(reply)) {
                GlobalLogger()->Error(
                    qz::_("Sensor mit Adresse %d konnte nicht hinzugefügt werden!"), qz::Args(address));
                noteSetFailed();
            } else
                GlobalLogger()->Write(qz::_("Sensor mit Adresse %d hinzugefügt!"), qz::Args(address), lml_debug);
        }
    }
}

// Decides in two stages whether there is a board, then reads its output state and channel counts.
// An error reply to one of these last queries leaves the previous value in m_ioBoard.
void TNuvoRidEdeAppV5::readIOBoard()
{
    m_ioExists = SCPIClient()->NamespaceExists(QStringLiteral("IOBoard:__?"));
    if (!m_ioExists)
        return;
    TqzNuvoTCPClient* c = SCPIClient();
    const QString available = c->Send(QStringLiteral("IOBOARD:AVAILable?"));
    // An error reply means the device cannot answer this query, and then the existing command
    // group is proof enough. A valid reply has the last word: "0" means no board even though the
    // group exists.
    if (!TqzSCPI::IsError(available))
        m_ioExists = TqzSCPI::StrToIntDef(available.trimmed(), 0) != 0;
    if (!m_ioExists)
        return;
    const QString dout = c->Send(QStringLiteral("IOBOARD:DOACTIVE?"));
    if (!TqzSCPI::IsError(dout))
        m_ioBoard->SetDOActive(TqzSCPI::StrToIntDef(dout.trimmed(), 0) != 0);
    const QString ai = c->Send(QStringLiteral("IOBoard:AICOUNt?"));
    if (!TqzSCPI::IsError(ai))
        m_ioBoard->SetAnalogInputCount(TqzSCPI::StrToIntDef(ai.trimmed(), 0));
    const QString ao = c->Send(QStringLiteral("IOBoard:AOCOUNt?"));
    if (!TqzSCPI::IsError(ao))
        m_ioBoard->SetAnalogeOutputCount(TqzSCPI::StrToIntDef(ao.trimmed(), 0));
}

// The bus name serves as the command prefix, so a bus named CAN1 is asked with CAN1:SENDCOUNTer?.
// That first reply also shows whether the bus knows the counter at all; the result is kept in
// CounterExists, and the id is asked only if it does.
void TNuvoRidEdeAppV5::readCounters()
{
    for (int i = 0; i < BusCount(); ++i) {
        TNuvoCANBus* bus = Bus(i);
        const QString reply = Send(bus->Name() + QLatin1String(":SENDCOUNTer?")).trimmed();
        bus->SetCounterExists(!TqzSCPI::IsError(reply));
        if (!bus->CounterExists())
            continue;
        bus->SetSendCounterMsg(TqzSCPI::StrToIntDef(reply, 0) != 0);
        bus->SetCounterMessageID(
            uint(TqzSCPI::StrToIntDef(Send(bus->Name() + QLatin1String(":COUNTERID?")).trimmed(), 0)));
    }
}

void TNuvoRidEdeAppV5::writeCounters()
{
    for (int i = 0; i < BusCount(); ++i) {
        const TNuvoCANBus* bus = Bus(i);
        // Relies on the flag set by readCounters. A bus that refused the counter query gets no
        // counter commands, which would otherwise end in error messages.
        if (!bus->CounterExists())
            continue;
        sendLogged(bus->Name() + QLatin1String(":SENDCOUNTer ") + (bus->SendCounterMsg() ? "1" : "0"),
            qz::_("Speichern von SENDCOUNTer fehlgeschlagen!"));
        sendLogged(bus->Name() + QLatin1String(":COUNTERID ") + QString::number(bus->CounterMessageID()),
            qz::_("Speichern von COUNTERID fehlgeschlagen!"));
    }
}

bool TNuvoRidEdeAppV5::ReadSettings()
{
    if (!TNuvoRidEdeAppV3::ReadSettings())
        return false;
    // Version 6 has its uplink under another group name and reads it itself after this method
    // returns, so it is left out here.
    if (!isV6()) {
        ReadThingsboardSettings(QString::fromLatin1(kThingsboard));
        readSensors();
    }
    // The probe comes first, so devices without cloud commands cause no error. A failed cloud read
    // is logged but does not fail the whole read.
    if (SCPIClient()->NamespaceExists(QStringLiteral("CLOUD:__?")) && !ReadCloudItems(*m_cloudItems))
        GlobalLogger()->Error(qz::_("Fehler beim Cloud-Einstellungen ausgelesen aufgetreten!"));
    readIOBoard();
    // Counters are read only on devices without the FDSENSORS group. writeSteps makes the same
    // choice, and the two must stay in step. m_fdExists has to be set by readSensors before this
    // line.
    if (!m_fdExists)
        readCounters();
    return true;
}

bool TNuvoRidEdeAppV5::writeUplinkIfPresent(const QString& group)
{
    // Asked now, not taken from the read: the group may be gone since (firmware) or the read may
    // not have run; without it every uplink command would be refused.
    m_tbExists = SCPIClient()->NamespaceExists(group + QLatin1String(":__?"));
    // A missing group counts as success, because there is nothing to write; false means that the
    // group exists and its write failed.
    return !m_tbExists || WriteThingsboardSettings(group);
}

// Uplink and cloud come before sensors and counters, and a failure in either ends the write
// without a restart. Single failures of sensors or counters do not end it.
bool TNuvoRidEdeAppV5::writeSteps()
{
    bool result = TNuvoRidEdeAppV3::writeSteps();
    if (!result)
        return false;
    if (!isV6() && !writeUplinkIfPresent(QString::fromLatin1(kThingsboard))) {
        GlobalLogger()->Error(qz::_("Speichern der Dashboard-Einstellungen fehlgeschlagen!"));
        return false;
    }
    if (SCPIClient()->NamespaceExists(QStringLiteral("CLOUD:__?")) && !WriteCloudItems()) {
        GlobalLogger()->Error(qz::_("Speichern der Cloud-Einstellungen fehlgeschlagen!"));
        return false;
    }
    if (m_fdExists)
        writeSensors();
    else
        writeCounters();
    // Gives the device time to work through the last commands before the restart.
    qz::net::responsiveDelay(m_pauseMs);
    // Version 6 still has its uplink and GPS rate to send after this method, so it restarts itself
    // at the end. A restart here would come in the middle of its write.
    if (!isV6())
        Restart();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Version 6

TNuvoRidEdeAppV6::TNuvoRidEdeAppV6(QObject* parent)
    : TNuvoRidEdeAppV5(parent)
{
    SetMainVersion(6);
    SetVersion(1);
}

bool TNuvoRidEdeAppV6::ReadSettings()
{
    if (!TNuvoRidEdeAppV5::ReadSettings())
        return false;
    // Only the fast rate is kept, as a flag: "0.1" sets m_gps10 and "1" clears it. A reply that is
    // no number is taken as 1, so it clears the flag, while an error reply leaves the flag
    // unchanged.
    const QString gps = Send(QStringLiteral("CAN:GPSFREq?"));
    if (TqzSCPI::IsError(gps))
        GlobalLogger()->Error(qz::_("Auslesen von CAN:GPSFREq? fehlgeschlagen!"));
    else
        m_gps10 = TqzSCPI::StrToFloatDef(TqzSCPI::Dequote(gps.trimmed()).trimmed(), 1) <= 0.1;
    ReadThingsboardSettings(QStringLiteral("DASHBOARD"));
    return true;
}

bool TNuvoRidEdeAppV6::writeSteps()
{
    if (!TNuvoRidEdeAppV5::writeSteps())
        return false;
    // A failed uplink write is remembered in result but does not keep the GPS rate from being
    // sent.
    bool result = writeUplinkIfPresent(QStringLiteral("DASHBOARD"));
    if (!result)
        GlobalLogger()->Error(qz::_("Speichern der Dashboard-Einstellungen fehlgeschlagen!"));
    if (TqzSCPI::IsError(Send(QStringLiteral("CAN:GPSFREq %f"), qz::Args(m_gps10 ? 0.1 : 1.0)))) {
        GlobalLogger()->Error(qz::_("Speichern von CAN:GPSFREq fehlgeschlagen!"));
        result = false;
    }
    // The one restart of a version 6 write. It also runs when the uplink or the GPS rate failed,
    // so that what was accepted can take effect; only a failure in the version 5 steps returns
    // before it.
    Restart();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Uplink and cloud targets

bool TNuvoRidEdeAppV5::ReadThingsboardSettings(const QString& group)
{
    try {
        // Selects the wording of the messages; the commands themselves are built from group.
        const bool tb = group == QLatin1String(kThingsboard);
        m_tbExists = SCPIClient()->NamespaceExists(group + QLatin1String(":__?"));
        // name, unit, source of each selected signal
        QStringList selected;
        if (!m_tbExists)
            return true;
        // Every reply here is a free text or a number: only the device's error reply counts as one
        // (a client id "Terrain7" or a token holding "err" is a value).
        auto query = [&](const char* suffix, const QString& errorText, const std::function<void(const QString&)>& set) {
            // The setter runs only for a valid reply, so after an error the member keeps its
            // earlier value. LastReplyComplete refers to the reply just received, so no other
            // command may come between the two calls.
            const QString reply = Send(group + QLatin1String(suffix));
            if (TqzSCPI::IsErrorReply(reply, SCPIClient()->LastReplyComplete()))
                GlobalLogger()->Error(errorText);
            else
                set(TqzSCPI::Dequote(reply.trimmed()));
        };
        query(":SERVERurl?",
            tb ? qz::_("Auslesen von THINGSBOARD:SERVERurl? fehlgeschlagen!")
               : qz::_("Auslesen von DASHBOARD:SERVERurl? fehlgeschlagen!"),
            [this](const QString& v) { m_server = v; });
        query(":CLIENTID?",
            tb ? qz::_("Reading THINGSBOARD:CLIENTID? failed!") : qz::_("Reading DASHBOARD:CLIENTID? failed!"),
            [this](const QString& v) { m_clientId = v; });
        query(":USERNAME?",
            tb ? qz::_("Reading THINGSBOARD:USERNAME? failed!") : qz::_("Reading DASHBOARD:USERNAME? failed!"),
            [this](const QString& v) { m_username.setPlain(v); });
        query(":ACTIVE?",
            tb ? qz::_("Reading THINGSBOARD:ACTIVE? failed!") : qz::_("Reading DASHBOARD:ACTIVE? failed!"),
            [this](const QString& v) { m_tbActive = replyBool(v); });
        query(":ALLACTive?",
            tb ? qz::_("Reading THINGSBOARD:ALLACTive? failed!") : qz::_("Reading DASHBOARD:ALLACTive? failed!"),
            [this](const QString& v) { m_allSignals = replyBool(v); });
        query(":PUBLISHINTERval?",
            tb ? qz::_("Reading THINGSBOARD:PUBLISHINTERval? failed!")
               : qz::_("Reading DASHBOARD:PUBLISHINTERval? failed!"),
            [this](const QString& v) { m_interval = TqzSCPI::StrToIntDef(v.trimmed(), 2); });

        // The selection is one flat text of name, unit and source per signal, such as
        // Speed;km/h;CAN1;Temp;C;CAN2. It is read before the signals so that each one can be
        // marked as it is created.
        const QString signalsReply = Send(group + QLatin1String(":SIGNALS?"));
        if (TqzSCPI::IsErrorReply(signalsReply, SCPIClient()->LastReplyComplete())) {
            GlobalLogger()->Error(
                tb ? qz::_("Reading THINGSBOARD:SIGNALS? failed!") : qz::_("Reading DASHBOARD:SIGNALS? failed!"));
        } else {
            // The selection goes to the device in double quotes and may come back in them: as one
            // quoted item it would select nothing, and the next write would drop the selection.
            QString text = signalsReply.trimmed();
            // Strips the quotes only if the text has exactly two and they enclose it. A text such
            // as "a";"b" also starts and ends with a quote, but has four; cutting its ends would
            // break the items, so it goes to the splitter as it is.
            if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))
                && text.count(QLatin1Char('"')) == 2)
                text = text.mid(1, text.size() - 2);
            // Seven items give 7 / 3 * 3 = 6, so two triples are kept and the last item is
            // dropped. With fewer than three items nothing is selected.
            const QStringList items = qz::scpi::splitDelimitedText(text, QLatin1Char(';'));
            // Whole triples only: a trailing incomplete one selects nothing.
            if (items.size() > 2)
                selected = items.mid(0, items.size() / 3 * 3);
        }

        // The list is rebuilt from the messages and signals the device reports, and the selection
        // merely sets the active flag. Each signal costs two queries, so the run time grows with
        // the number of signals.
        m_signals->Clear();
        for (int b = 1; b <= BusCount(); ++b) {
            const QString messages = Send(QStringLiteral("CAN%d:MESSAGE:COUNT?"), qz::Args(b));
            if (TqzSCPI::IsError(messages))
                continue;
            const int m = dequotedInt(messages, 0);
            const QString source = QStringLiteral("CAN") + QString::number(b);
            for (int j = 1; j <= m; ++j) {
                // A reply that is no number counts as 0 signals, so the loop goes on with the next
                // message.
                const int s = dequotedInt(Send(QStringLiteral("CAN%d:MESSAGE%d:SIGNALS:COUNT?"), qz::Args(b, j)), 0);
                for (int i = 1; i <= s; ++i) {
                    auto sig = std::make_unique<TNuvoThingsboardSignal>();
                    sig->SetName(Send(QStringLiteral("CAN%d:MESSAGE%d:SIGNALS%d:NAME?"), qz::Args(b, j, i)));
                    sig->SetPhysicalUnit(Send(QStringLiteral("CAN%d:MESSAGE%d:SIGNALS%d:UNIT?"), qz::Args(b, j, i)));
                    sig->SetSource(source);
                    // Steps through the triples; t + 2 must still be a valid index. With six items
                    // t takes the values 0 and 3. Name, unit and source must all match, as the
                    // same name may occur on two buses.
                    for (qsizetype t = 0; t + 2 < selected.size(); t += 3) {
                        if (selected[t].compare(sig->Name(), Qt::CaseInsensitive) == 0
                            && selected[t + 1].compare(sig->PhysicalUnit(), Qt::CaseInsensitive) == 0
                            && selected[t + 2].compare(source, Qt::CaseInsensitive) == 0) {
                            sig->SetActive(true);
                            break;
                        }
                    }
                    m_signals->Add(std::move(sig));
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}

// Sends the uplink settings one by one and gives up at the first refused command, except for
// ALLACTive. Commands accepted before a failure are not taken back.
bool TNuvoRidEdeAppV5::WriteThingsboardSettings(const QString& group)
{
    try {
        const bool tb = group == QLatin1String(kThingsboard);
        // The device takes these texts unquoted: refuse what would end the argument before
        // anything is sent.
        const struct {
            QString value;
            QString what;
        } texts[] = {
            { m_server, qz::_("Server-Adresse") },
            { m_clientId, qz::_("Client-ID") },
            { m_username.plain(), qz::_("Zugangs-Token") },
        };
        // All three texts are checked before the first command, so an unusable token cannot leave
        // the device with a new server address and the old token.
        for (const auto& t : texts) {
            if (!isUplinkText(t.value)) {
                GlobalLogger()->Error(
                    qz::_("%s der Dashboard-Anbindung darf weder Leerzeichen, Komma, Semikolon, Anführungszeichen, "
                          "Backslash noch Zeilenumbrüche enthalten; die Einstellungen werden nicht übertragen."),
                    qz::Args(t.what));
                return false;
            }
        }
        // Sends one command, logs the given text if the device refuses it, and tells the caller
        // whether to go on.
        auto step = [&](const QString& command, const QString& errorText) {
            if (!TqzSCPI::IsError(Send(command)))
                return true;
            GlobalLogger()->Error(errorText);
            return false;
        };
        if (!step(group + QLatin1String(":SERVERURL ") + m_server,
                tb ? qz::_("Speichern von THINGSBOARD:SERVERURL fehlgeschlagen!")
                   : qz::_("Speichern von DASHBOARD:SERVERURL fehlgeschlagen!")))
            return false;
        if (!step(group + QLatin1String(":CLIENTID ") + m_clientId,
                tb ? qz::_("Speichern von THINGSBOARD:CLIENTID fehlgeschlagen!")
                   : qz::_("Speichern von DASHBOARD:CLIENTID fehlgeschlagen!")))
            return false;
        if (!step(group + QLatin1String(":USERNAME ") + m_username.plain(),
                tb ? qz::_("Speichern von THINGSBOARD:USERNAME fehlgeschlagen!")
                   : qz::_("Speichern von DASHBOARD:USERNAME fehlgeschlagen!")))
            return false;
        if (!step(group + QLatin1String(":ACTIVE ") + (m_tbActive ? "-1" : "0"),
                tb ? qz::_("Speichern von THINGSBOARD:ACTIVE fehlgeschlagen!")
                   : qz::_("Speichern von DASHBOARD:ACTIVE fehlgeschlagen!")))
            return false;
        // A refusal here is kept in result and the remaining settings are still sent; the method
        // then returns false at the end.
        bool result = step(group + QLatin1String(":ALLACTive ") + (m_allSignals ? "-1" : "0"),
            tb ? qz::_("Speichern von THINGSBOARD:ALLACTive fehlgeschlagen!")
               : qz::_("Speichern von DASHBOARD:ALLACTive fehlgeschlagen!"));
        if (!step(group + QLatin1String(":PUBLISHINTERVAL ") + QString::number(m_interval),
                tb ? qz::_("Speichern von THINGSBOARD:PUBLISHINTERVAL fehlgeschlagen!")
                   : qz::_("Speichern von DASHBOARD:PUBLISHINTERVAL fehlgeschlagen!")))
            return false;
        // With all signals active the selection is not sent, so the individual choice is left as
        // it is on the device.
        if (m_allSignals)
            return result;
        // Must use the same order as ReadThingsboardSettings compares: name, unit, source. Without
        // an active signal the list is empty and the command carries a pair of empty quotes.
        QStringList parts;
        for (int i = 0; i < m_signals->Count(); ++i) {
            const TNuvoThingsboardSignal* s = m_signals->Items(i);
            if (s->Active())
                parts << s->Name() + QLatin1Char(';') + s->PhysicalUnit() + QLatin1Char(';') + s->Source();
        }
        if (!step(group + QLatin1String(":SIGNALS \"") + parts.join(QLatin1Char(';')) + QLatin1Char('"'),
                tb ? qz::_("Speichern von THINGSBOARD:SIGNAL fehlgeschlagen!")
                   : qz::_("Speichern von DASHBOARD:SIGNAL fehlgeschlagen!")))
            return false;
        return result;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}

// Fills the list the caller passes, so it serves both the normal read into m_cloudItems and the
// snapshot WriteCloudItems compares with. Entries are addressed from 0, and an interval that is no
// number becomes 2. A status other than DELETED, OK or ERR leaves the item's initial status. False
// is returned only after an exception.
bool TNuvoRidEdeAppV5::ReadCloudItems(TNuvoCloudItems& list)
{
    try {
        const int count = dequotedInt(Send(QStringLiteral("CLOUD:COUNT?")), 0);
        list.Clear();
        for (int i = 0; i < count; ++i) {
            auto item = std::make_unique<TNuvoCloudItem>();
            item->SetServerURL(TqzSCPI::Dequote(Send(QStringLiteral("CLOUD%d:URL?"), qz::Args(i)).trimmed()));
            item->SetInterval(dequotedInt(Send(QStringLiteral("CLOUD%d:INTerval?"), qz::Args(i)), 2));
            const QString status = TqzSCPI::Dequote(Send(QStringLiteral("CLOUD%d:STATUS?"), qz::Args(i)).trimmed());
            if (status.compare(QLatin1String("DELETED"), Qt::CaseInsensitive) == 0)
                item->SetStatus(qzDevices::DELETED);
            else if (status.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0)
                item->SetStatus(qzDevices::OK);
            else if (status.compare(QLatin1String("ERR"), Qt::CaseInsensitive) == 0)
                item->SetStatus(qzDevices::ERROR);
            list.Add(std::move(item));
        }
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}

// Brings the device in line with m_cloudItems by comparing with a fresh snapshot: first it deletes
// entries without a counterpart, then it adds the missing ones. Refused commands are reported
// through noteSetFailed and the result stays true; false means an exception.
bool TNuvoRidEdeAppV5::WriteCloudItems()
{
    try {
        TNuvoCloudItems device;
        ReadCloudItems(device);
        // Address and interval must both agree, so a changed interval counts as another entry. If
        // the device holds b with 5 and the list has b with 10, the old entry is deleted and b is
        // added again with 10.
        auto same = [](const TNuvoCloudItem* onDevice, const TNuvoCloudItem* ours) {
            return onDevice->ServerURL().compare(ours->ServerURL(), Qt::CaseInsensitive) == 0
                && onDevice->Status() != qzDevices::DELETED && onDevice->Interval() == ours->Interval();
        };
        auto failed = [](const QString& command) {
            GlobalLogger()->Error(qz::_("Befehl  %s fehlgeschlagen!"), qz::Args(command));
        };
        // From the highest index down: the device renumbers the entries behind a deleted one. An
        // entry the device already marks deleted stays as it is.
        for (int i = device.Count() - 1; i >= 0; --i) {
            if (device.Items(i)->Status() == qzDevices::DELETED)
                continue;
            bool matched = false;
            for (int j = 0; j < m_cloudItems->Count() && !matched; ++j)
                matched = same(device.Items(i), m_cloudItems->Items(j));
            if (matched)
                continue;
            const QString command = qz::Format(QStringLiteral("CLOUD%d:DELETE TRUE"), i);
            if (TqzSCPI::IsError(Send(command))) {
                failed(command);
                noteSetFailed();
            }
            // Lets the device finish the deletion before the next command refers to its entries.
            qz::net::responsiveDelay(m_pauseMs);
        }
        for (int j = 0; j < m_cloudItems->Count(); ++j) {
            const TNuvoCloudItem* ours = m_cloudItems->Items(j);
            // A target the device reported as deleted is hidden in the form; it is no new one.
            if (ours->Status() == qzDevices::DELETED)
                continue;
            bool matched = false;
            // The snapshot still holds the entries deleted above, but those matched none of ours,
            // so they cannot hide a target that has to be added.
            for (int i = 0; i < device.Count() && !matched; ++i)
                matched = same(device.Items(i), ours);
            if (matched)
                continue;
            // Quoted as the device takes addresses elsewhere (a comma would end it otherwise).
            if (!qz::scpi::isQuotableText(ours->ServerURL())) {
                GlobalLogger()->Error(qz::_("Die Server-Adresse \"%s\" kann nicht an das Gerät übertragen werden."),
                    qz::Args(TqzSCPI::StringToStrEscaped(ours->ServerURL())));
                noteSetFailed();
                // An address that cannot be quoted costs only this target; the others are still
                // added.
                continue;
            }
            const QString command = qz::Format(
                QStringLiteral("CLOUD:ADD %s,%d"), qz::scpi::plainQuoted(ours->ServerURL()), ours->Interval());
            if (TqzSCPI::IsError(Send(command))) {
                failed(command);
                noteSetFailed();
            }
            qz::net::responsiveDelay(m_pauseMs);
        }
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}
