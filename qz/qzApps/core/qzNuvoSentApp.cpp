/*
 * Runs the SENT monitor over SCPI: it reads the inputs and outputs, builds app channels from a
 * SENT configuration and adds a second stream to the measurement of the base app. The SENT reader
 * opens only after the base start has succeeded and feeds m_sentHandler until a stop destroys it.
 * App channels and configuration channels point at each other without owning, so the app channels
 * have to be cleared before the configuration is replaced or destroyed. After a rebuild the
 * handler is refreshed to match the new channels.
 */
#include "qz/qzApps/core/qzNuvoSentApp.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzNuvoSentDataHandler.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

TNuvoSentChannel::~TNuvoSentChannel()
{
    // The back reference is cleared only if it still names this channel; a later channel may have
    // taken it over. The configuration channel must still exist at this point.
    if (m_ref && m_ref->NuvoChannelRef == this)
        m_ref->NuvoChannelRef = nullptr;
}

QString SentDigitalOutNamespaceSuffix = QStringLiteral("travenor");

TNuvoSentDigitalOutVar::TNuvoSentDigitalOutVar(QObject* parent)
    : TqzVariableBase(parent)
{
}

void TNuvoSentDigitalOutVar::SetValue(const QVariant& value)
{
    // Reset first, so that the early returns below count as success and not as the result of an
    // earlier refused switch.
    m_lastWriteOk = true;
    if (!m_app)
        return;
    const bool on = value.isValid() && !value.isNull() && value.toBool();
    if (on == m_value)
        return;
    // The variable's name is part of the command: "DOUT1" gives "DOUT1:SET", so renaming the
    // variable would change what is sent.
    const QString command = Name() + (on ? QStringLiteral(":SET") : QStringLiteral(":CLEAR"));
    m_lastWriteOk = m_app->SendChecked(command);
    if (!m_lastWriteOk)
        return;
    m_value = on;
    RefreshData();
}

TNuvoSentApp::TNuvoSentApp(QObject* parent)
    : TNuvoApp(parent)
    , m_sentChannels(new TNuvoChannels(TCollection::factoryOf<TNuvoSentChannel>(), this))
    , m_config(std::make_unique<TqzSentConfig>())
{
    SetName(QStringLiteral("VavoRevadiv"));
    SetID(QStringLiteral("vavorevadiv"));
    SetMainVersion(1);
    SetVersion(3);
    m_sentChannels->SetApp(this);
    SetChannelCount(4);
    // The analog block: a 16-byte header, then sixteen floats a record.
    SetDataHandler(std::make_unique<TNuvoSentAnalogDataHandler>(this, 16));
    m_sentHandler = std::make_unique<TNuvoSentDataHandler>(this);
}

TNuvoSentApp::~TNuvoSentApp()
{
    // The reader feeds the handler; then the channels, which refer into the configuration.
    m_sentReader.reset();
    // The list is a child object and would otherwise be deleted by the QObject destructor, after
    // m_config is gone; its channels would then reach into freed configuration channels.
    m_sentChannels->Clear();
    m_sentHandler.reset();
}

void TNuvoSentApp::SetDigitalOutCount(int v)
{
    // The old variables go here, so pointers obtained from DigitalOutVar do not outlast a change
    // of the count. A count of 0 or less leaves no outputs.
    m_outs.Clear();
    for (int k = 1; k <= v; ++k) {
        auto out = qz::createVariable<TNuvoSentDigitalOutVar>();
        out->SetName(QStringLiteral("DOUT%1").arg(k));
        out->SetNamespace(QStringLiteral("devices.") + SentDigitalOutNamespaceSuffix);
        out->SetApp(this);
        m_outs.AddOwned(std::move(out));
    }
}

TNuvoSentDigitalOutVar* TNuvoSentApp::DigitalOutVar(int k) const
{
    // Output 1 is item 0. The cast holds because SetDigitalOutCount puts only this type into
    // m_outs.
    return k >= 1 && k <= m_outs.Count() ? static_cast<TNuvoSentDigitalOutVar*>(m_outs.Items(k - 1)) : nullptr;
}

bool TNuvoSentApp::DigitalOut(int k) const
{
    const TNuvoSentDigitalOutVar* out = DigitalOutVar(k);
    return out && out->OutValue();
}

bool TNuvoSentApp::SetDigitalOut(int k, bool on)
{
    TNuvoSentDigitalOutVar* out = DigitalOutVar(k);
    if (!out)
        return false;
    out->SetValue(on);
    // Also emitted when the output already had the state, since SetValue then reports success
    // without sending.
    if (out->LastWriteOk())
        emit changed();
    return out->LastWriteOk();
}

bool TNuvoSentApp::Prepare()
{
    if (!TNuvoApp::Prepare())
        return false;
    m_sentHandler->ClearData();
    m_sentHandler->UpdateChannels();
    SetPrepared(true);
    return true;
}

bool TNuvoSentApp::Start()
{
    // A SENT stream that is still open (a stop that never came through) is an error, as for the
    // analog stream; it is told before anything is sent.
    if (m_sentReader)
        throw qz::EInvalidOperation(qz::Format(qz::_("Gerät %s:%s: DataReader war schon initialisiert!"),
            Device() ? Device()->DeviceName() : QString(), Name()));
    if (!TNuvoApp::Start())
        return false;
    // Old data, decoder state and start time are dealt with before the reader starts, because it
    // feeds this handler. StartTime() is read after the base start.
    m_sentHandler->ClearData();
    m_sentHandler->ResetDecoder();
    m_sentHandler->SetStartNs(SentStartNs(StartTime()));
    // A SENT stream that cannot be opened is only logged; Start still returns true and the analog
    // measurement goes on.
    startSentReader();
    return true;
}

bool TNuvoSentApp::Stop()
{
    const bool ok = TNuvoApp::Stop();
    stopSentReader();
    return ok;
}

void TNuvoSentApp::StopDeviceMeasurement()
{
    TNuvoApp::StopDeviceMeasurement();
    stopSentReader();
}

void TNuvoSentApp::startSentReader()
{
    m_sentReader = MakeNuvoStreamReader(*this, *m_sentHandler);
    if (!m_sentReader) {
        GlobalLogger()->Error(qz::Format(qz::_("SENT-Datenerfassung konnte auf %s:%s nicht gestartet werden!"),
            Device() ? Device()->DeviceName() : QString(), Name()));
        return;
    }
    // Commands and reply format are set before Start(), which opens the connection.
    m_sentReader->SetSCPICommandOpen(QStringLiteral("SENT:OPEN 1"));
    m_sentReader->SetSCPICommandGetData(QStringLiteral("SENT?"));
    m_sentReader->SetSCPICommandClose(QStringLiteral("SENT:CLOSE"));
    m_sentReader->SetScpiResponseFormat(qzDevices::srfRAW);
    m_sentReader->Start();
    if (!m_sentReader->Connected()) {
        // A reader without its connection is not kept.
        GlobalLogger()->Error(qz::Format(qz::_("SENT-Datenerfassung konnte auf %s:%s nicht gestartet werden!"),
            Device() ? Device()->DeviceName() : QString(), Name()));
        m_sentReader.reset();
    }
}

void TNuvoSentApp::stopSentReader()
{
    // Stop and StopDeviceMeasurement both end here; whichever comes second finds no reader and
    // does nothing.
    if (!m_sentReader)
        return;
    m_sentReader->Stop();
    m_sentReader.reset();
}

void TNuvoSentApp::RefreshSentDataHandler()
{
    if (Device())
        m_sentHandler->UpdateChannels();
}

bool TNuvoSentApp::ReadSettings()
{
    TqzNuvoTCPClient& client = *SCPIClient();
    const int count = NuvoAnalogInput::ReadCount(client);
    // LastReplyComplete speaks of the latest query only, so it is asked after each one and
    // gathered in complete.
    bool complete = client.LastReplyComplete();
    SetChannelCount(count);
    for (int i = 0; i < GetChannelCount(); ++i) {
        TNuvoChannel* ch = Channels()->Items(i);
        // An input that reports no name is "Kanal" with its index from 0.
        ch->SetName(QStringLiteral("Kanal%1").arg(i));
        // Read stands left of && so that it runs even when an earlier reply was incomplete. List
        // and default name count from 0, the device from 1: "Kanal0" is input 1.
        complete = NuvoAnalogInput::Read(client, *ch, i + 1, NuvoAnalogInput::BaseRows | NuvoAnalogInput::Active)
            && complete;
    }
    const int outs = TqzSCPI::StrToIntDef(client.Send(QStringLiteral("DOUT:COUNT?")).trimmed(), 0);
    complete = complete && client.LastReplyComplete();
    SetDigitalOutCount(outs);
    for (int k = 1; k <= m_outs.Count(); ++k) {
        TNuvoSentDigitalOutVar* out = DigitalOutVar(k);
        // Stores the reported state without sending a switch, unlike SetValue. A reply that is no
        // number counts as off.
        out->SetOutValue(TqzSCPI::StrToIntDef(client.Send(out->Name() + QLatin1Char('?')).trimmed(), 0) != 0);
        complete = complete && client.LastReplyComplete();
    }
    BuildSentChannels(*this, *m_config);
    RefreshDataHandler();
    RefreshSentDataHandler();
    // The base read comes first in the expression, so it runs even when complete is already false.
    return TNuvoApp::ReadSettings() && complete;
}

bool TNuvoSentApp::WriteSettings()
{
    bool ok = TNuvoApp::WriteSettings();
    for (int i = 0; ok && i < GetChannelCount(); ++i)
        ok = NuvoAnalogInput::Write(
            *SCPIClient(), *Channels()->Items(i), i + 1, NuvoAnalogInput::BaseRows | NuvoAnalogInput::Active);
    // Runs after a refused write as well.
    RefreshDataHandler();
    return ok;
}

bool TNuvoSentApp::LoadSentConfigFile(const QString& filePath)
{
    // Kept even when loading fails, so SentConfigFile() names the last file tried, not the last
    // one read.
    m_configFile = filePath;
    // Must come before the configuration is replaced: the channel destructors clear references
    // inside the old one.
    m_sentChannels->Clear();
    m_config = std::make_unique<TqzSentConfig>();
    bool ok = false;
    try {
        ok = TqzSentConfig::LoadFromFile(filePath, *m_config);
        if (!ok)
            GlobalLogger()->Error(
                qz::_("Die SENT-Konfiguration \"%1\" fehlt oder hat eine andere Version.").arg(filePath));
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::_("Die SENT-Konfiguration \"%1\" kann nicht gelesen werden: %2")
                                  .arg(filePath, qz::exceptionMessage(e)));
    }
    BuildSentChannels(*this, *m_config);
    m_sentHandler->ResetDecoder();
    RefreshSentDataHandler();
    return ok;
}

namespace {

// Adds an app channel and links it with its configuration channel in both directions; ref may be
// null. The cast relies on the list having been created with a factory for TNuvoSentChannel.
TNuvoSentChannel* addChannel(TNuvoSentApp& app, const QString& name, const QString& unit, double factor, double offset,
    ESentChannelType type, TqzSentChannel* ref)
{
    auto* ch = static_cast<TNuvoSentChannel*>(app.SentChannels()->Add());
    ch->SetName(name);
    ch->SetyUnit(unit);
    ch->SetScalingFactor(factor);
    ch->SetOffset(offset);
    ch->SetActive(true);
    ch->SetSentChannelType(type);
    ch->SetSentConfigChannelRef(ref);
    if (ref)
        ref->NuvoChannelRef = ch;
    return ch;
}

} // namespace

void TNuvoSentApp::BuildSentChannels(TNuvoSentApp& app, TqzSentConfig& config)
{
    // When the same configuration is built again, the old channels let go of it here, before new
    // ones are linked.
    app.SentChannels()->Clear();
    for (const auto& sensor : config.SensorList) {
        // Sensor 2 with a slow channel "Temp" gives "Sensor2_SLOW_Temp" and
        // "Sensor2_SLOW_Temp_CRC".
        const QString p = QStringLiteral("Sensor%1").arg(sensor->SensorID);
        for (const auto& c : sensor->ChannelList) {
            if (auto* slow = dynamic_cast<TqzSentSlowChannel*>(c.get())) {
                TNuvoSentChannel* ch = addChannel(app, p + QStringLiteral("_SLOW_") + slow->Name, slow->YUnit,
                    slow->ScaleFactor, slow->Offset, ctSLOW, slow);
                ch->SetChannelID(slow->ChannelID);
                // Each slow channel has to bring its CRC channel, as crc is written to below.
                TqzSentChannel* crc = slow->CRCChannel.get();
                addChannel(app, p + QStringLiteral("_SLOW_") + slow->Name + QStringLiteral("_CRC"), QString(), 1, 0,
                    ctCRC, crc);
                crc->ScaleFactor = 1;
                crc->Offset = 0;
            } else if (auto* fast = dynamic_cast<TqzSentFastChannel*>(c.get())) {
                // The fast channel itself gets no app channel, only its bit fields do.
                for (const auto& sub : fast->SubChannels)
                    addChannel(app, p + QStringLiteral("_FAST_") + sub->Name, sub->YUnit, sub->ScaleFactor, sub->Offset,
                        ctFAST_SUB, sub.get());
            }
        }
        // As a factor, a raw 65536 becomes 5.5 V; in the same way a tick time of 1500 becomes 3 µs
        // with 0.002.
        constexpr double kVolt = 11.0 / 131072.0;
        const struct {
            const char* suffix;
            const char* unit;
            double factor;
            ESentChannelType type;
        } status[] = {
            { "_HIGH_Level", "V", kVolt, ctHIGH_LEVEL },
            { "_LOW_Level", "V", kVolt, ctLOW_LEVEL },
            { "_SUPPLY", "V", kVolt, ctSENSOR_SUPPLY },
            { "_TickTime", "\xC2\xB5s", 0.002, ctTICKTIME },
            { "_CRC", "", 1, ctCRC },
            { "_Counter", "", 1, ctCOUNTER },
            { "_Status1", "", 1, ctSTATUS1 },
            { "_Status0", "", 1, ctSTATUS0 },
            { "_MSN_Error", "", 1, ctMSN },
        };
        for (const auto& s : status) {
            TqzSentChannel* ref = nullptr;
            // Takes the first channel of the type directly in the sensor's list; CRC channels held
            // by slow channels are not searched. Without a match the app channel is still added,
            // with no reference.
            for (const auto& c : sensor->ChannelList)
                if (c->ChannelType == s.type) {
                    ref = dynamic_cast<TqzSentChannel*>(c.get());
                    break;
                }
            addChannel(app, p + QString::fromLatin1(s.suffix), QString::fromUtf8(s.unit), s.factor, 0, s.type, ref);
            if (ref) {
                // Written back so that the configuration channel scales like the app channel just
                // made.
                ref->ScaleFactor = s.factor;
                ref->Offset = 0;
            }
        }
    }
}

TNuvoSentAppV2::TNuvoSentAppV2(QObject* parent)
    : TNuvoSentApp(parent)
{
    // Replaces the versions the base constructor has just set; the app id stays the same.
    SetMainVersion(2);
    SetVersion(1);
}

void registerSentApps()
{
    // Both classes share one id, so the main version decides between them.
    RegisterNuvoAppClass<TNuvoSentApp>(QStringLiteral("vavorevadiv"), 1);
    RegisterNuvoAppClass<TNuvoSentAppV2>(QStringLiteral("vavorevadiv"), 2);
}
