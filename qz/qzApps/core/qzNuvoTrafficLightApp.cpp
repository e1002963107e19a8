/*
 * Moves the traffic light app's settings between its members and the device by SCPI. ReadSettings
 * fetches inputs, triggers, actions and display modes and notes whether the replies were complete;
 * WriteSettings sends settings back, those of the base class first. The trigger object keeps the
 * device's action list from the read, and ActionText merges it with the current action bits for
 * the write. Items the form doesn't know therefore survive a write only if a read came before it.
 */
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"

#include "base/qzLog.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

#include <cmath>

namespace {

// The enumerator is a bit position: one with the value 2 gives the mask 4.
constexpr int bit(qzApps::TNuvoDezOdiTriggerAction a)
{
    return 1 << int(a);
}

// The items the read takes into the action set ("CSV" shows in its box too), and those the form
// offers as boxes; any other item of the device (a "REC" among them) is kept as the device has it.
const NuvoTriggerActions::Offered kReadActions[] = { { "CSV", bit(qzApps::sglaSaveCSV) },
    { "REC", bit(qzApps::sglaSaveYLF) }, { "MSG", bit(qzApps::sglaSendMessage) } };
const NuvoTriggerActions::Offered kFormActions[]
    = { { "CSV", bit(qzApps::sglaSaveCSV) }, { "MSG", bit(qzApps::sglaSendMessage) } };

} // namespace

TNuvoTrafficLightTriggers::TNuvoTrafficLightTriggers(QObject* parent)
    : TNuvoDezOdiTriggers(parent)
{
    SetMessageText(QStringLiteral("Trigger <channel> <date> <time>"));
}

TNuvoTrafficLightApp::TNuvoTrafficLightApp(QObject* parent)
    : TNuvoCloudApp(parent)
    , m_trigger(new TNuvoTrafficLightTriggers(this))
{
    SetName(QStringLiteral("TrafficLight"));
    SetID(QStringLiteral("trafficlight"));
    SetMainVersion(1);
    SetVersion(1);
    SetChannelItemClass(TCollection::factoryOf<TNuvoTrafficLightChannel>());
    SetChannelCount(4);
    SetDataHandler(std::make_unique<TNuvoTrafficLightDataHandler>(this));
}

QString TNuvoTrafficLightApp::ActionText() const
{
    // The form's table is used here, not the one of the read. It lacks "REC", so ToWrite treats
    // that item as unknown and keeps it whatever the bits say.
    return NuvoTriggerActions::Text(m_trigger->DeviceActions().ToWrite(m_trigger->Action(), kFormActions));
}

bool TNuvoTrafficLightApp::ReadSettings()
{
    TqzNuvoTCPClient& client = *SCPIClient();
    bool complete = true;
    // LastReplyComplete speaks of the latest request, so it is taken right after Send. One
    // incomplete reply makes the final result false, but the reading goes on.
    const auto ask = [&](const QString& query) {
        const QString reply = client.Send(query);
        complete = complete && client.LastReplyComplete();
        return reply;
    };
    const auto floatField
        = [](const QString& reply) { return TqzSCPI::StrToFloatDef(TqzSCPI::GetField(reply, 0).trimmed(), 0); };

    const int count = NuvoAnalogInput::ReadCount(client);
    complete = complete && client.LastReplyComplete();
    if (count > 0)
        SetChannelCount(count);
    // Read stands left of && so that it still runs for the remaining inputs once complete is
    // false. The device's inputs are numbered from 1.
    for (int i = 0; i < GetChannelCount(); ++i)
        complete = NuvoAnalogInput::Read(
                       client, *Channels()->Items(i), i + 1, NuvoAnalogInput::BaseRows | NuvoAnalogInput::Active)
            && complete;
    RefreshDataHandler();

    const int triggers = TqzSCPI::StrToIntDef(ask(QStringLiteral("TRIGger:COUNt?")).trimmed(), 0);
    m_trigger->SetMessageText(qz::scpi::unquoteEscaped(ask(QStringLiteral("TRIGger:MSGtext?"))));
    m_trigger->SetPretrigger(floatField(ask(QStringLiteral("TRIGger:PRETrigger?"))));
    m_trigger->SetRecordTime(floatField(ask(QStringLiteral("TRIGger:RECLength?"))));
    // Every item of the device's list is kept for the write while the actions stay unedited.
    m_trigger->SetAction(0);
    const QString actions = ask(QStringLiteral("TRIGger:ACTion?"));
    if (client.LastReplyComplete() && !TqzSCPI::IsErrorReply(actions)) {
        const QStringList items = NuvoTriggerActions::Parse(actions);
        m_trigger->SetAction(NuvoTriggerActions::BitsOf(items, kReadActions));
        // This has to follow SetAction: the bits stored here are what ToWrite later compares with
        // to see whether the actions were edited.
        m_trigger->DeviceActions().Read(items, m_trigger->Action());
    } else {
        // Without a usable list the next write builds its text from the action bits alone, and
        // these were set to 0 above.
        m_trigger->DeviceActions().Forget();
    }
    m_trigger->Clear();
    namespace R = NuvoTriggerRows;
    for (int k = 1; k <= triggers; ++k)
        complete = R::Read(client, QString(), k, *m_trigger->Add(),
                       { R::Name, R::Level, R::Slope, R::Source, R::Coupling, R::Hysteresis })
            && complete;
    m_storageInterval
        = TqzSCPI::StrToIntDef(TqzSCPI::GetField(ask(QStringLiteral(":TRACe:YLF:GRIDtime?")), 0).trimmed(), 1);
    m_mode = TqzSCPI::StrToIntDef(ask(QStringLiteral("TRAFFIC:MODE?")).trimmed(), 0);
    m_showVoltage = TqzSCPI::StrToIntDef(ask(QStringLiteral("TRAFFIC:SHOW?")).trimmed(), 0);
    // The base read is the left operand for the same reason: it must run even after an incomplete
    // reply.
    complete = TNuvoCloudApp::ReadSettings() && complete;
    return complete;
}

bool TNuvoTrafficLightApp::WriteSettings()
{
    TqzNuvoTCPClient& client = *SCPIClient();
    bool ok = TNuvoCloudApp::WriteSettings();
    for (int i = 0; ok && i < GetChannelCount(); ++i)
        ok = NuvoAnalogInput::Write(
            client, *Channels()->Items(i), i + 1, NuvoAnalogInput::BaseRows | NuvoAnalogInput::Active);
    RefreshDataHandler();
    // Once ok is false the remaining calls do nothing, so the sequence below needs no checks
    // between its steps.
    const auto send = [&](const QString& command) {
        if (ok)
            ok = client.SendChecked(command);
    };
    // The old triggers go first; deleted later, the ones written by the loop would be lost as
    // well.
    send(QStringLiteral("TRIGger:DELete ALL"));
    // lround sends whole numbers and rounds halves away from zero: 2.5 goes out as 3.
    send(QStringLiteral("TRIGger:PRETrigger %1").arg(std::lround(m_trigger->Pretrigger())));
    send(QStringLiteral("TRIGger:RECLength %1").arg(std::lround(m_trigger->RecordTime())));
    send(QStringLiteral("TRIGger:ACTIon \"%1\"").arg(ActionText()));
    send(QStringLiteral("TRIGger:MSGtext \"<chidx>\""));
    namespace R = NuvoTriggerRows;
    // k is the device's trigger number and starts at 1, while the list starts at 0: trigger 1 is
    // Items(0).
    for (int k = 1; k <= m_trigger->Count(); ++k)
        for (R::Field f : { R::Source, R::Coupling, R::Slope, R::Level, R::Hysteresis })
            send(R::SetCommand(QString(), k, f, *m_trigger->Items(k - 1)));
    send(QStringLiteral(":TRACe:YLF:GRIDtime %1").arg(m_storageInterval));
    if (!ok)
        return false;
    const QString mode = QStringLiteral("TRAFFIC:MODE ") + QString::number(m_mode);
    GlobalLogger()->Debug(QStringLiteral("Mode: ") + mode);
    client.SendChecked(mode);
    const QString show = QStringLiteral("TRAFFIC:SHOW ") + QString::number(m_showVoltage);
    GlobalLogger()->Debug(QStringLiteral("Show: ") + show);
    return client.SendChecked(show);
}

void registerTrafficLightApp()
{
    RegisterNuvoAppClass<TNuvoTrafficLightApp>(QStringLiteral("TrafficLight"), 1);
}
