/*
 * Reads and writes the logger's settings for main versions 1 to 4. The public ReadSettings and
 * WriteSettings run the virtual DoReadSettings and DoWriteSettings under a guard, and a version's
 * override adds its own commands around a call to the version below. Checked commands report to a
 * shared tracker, which keeps a failure even when a later command overwrites the local result.
 * Channels have to be set up before the data handler is refreshed, and StoreSettings(0) comes
 * after the commands it follows.
 */
#include "qz/qzApps/core/qzNuvoDezOdiApp.h"

#include "base/qzFormat.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

#include <cmath>

namespace {

int intField(const QString& reply, int def)
{
    // Looks at the first field of the reply; def stands in when that field holds no number.
    return TqzSCPI::StrToIntDef(TqzSCPI::GetField(reply, 0), def);
}

double floatField(const QString& reply, double def)
{
    return TqzSCPI::StrToFloatDef(TqzSCPI::GetField(reply, 0), def);
}

// Halves to the even neighbour, as the device's settings have always been rounded.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

constexpr int bit(qzApps::TNuvoDezOdiTriggerAction a)
{
    // Turns the enumerator's value into a bit position, so an action of value 2 becomes 4 and
    // several actions can share one int.
    return 1 << int(a);
}

// The actions a read takes into the action set, and those the settings form offers as boxes.
const NuvoTriggerActions::Offered kReadActions[] = { { "CSV", bit(qzApps::sglaSaveCSV) },
    { "REC", bit(qzApps::sglaSaveYLF) }, { "MSG", bit(qzApps::sglaSendMessage) } };
const NuvoTriggerActions::Offered kFormActions[]
    = { { "CSV", bit(qzApps::sglaSaveCSV) }, { "MSG", bit(qzApps::sglaSendMessage) } };

} // namespace

// ---------------------------------------------------------------------------------------------
// Main version 1

TNuvoDezOdiApp::TNuvoDezOdiApp(QObject* parent)
    : TNuvoCloudApp(parent)
    , m_trigger(new TNuvoDezOdiTriggers(this))
    , m_tracker(*SCPIClient())
{
    SetName(QStringLiteral("DezOdi"));
    SetID(QStringLiteral("dezodi"));
    SetMainVersion(1);
    SetVersion(1);
    SetChannelItemClass(TCollection::factoryOf<TNuvoDezOdiChannel>());
    SetChannelCount(4);
    SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(this, 8));
}

bool TNuvoDezOdiApp::ReadSettings()
{
    // The call is virtual, so the read of the most derived version runs as a whole inside the
    // guard.
    return dezodi::Guarded([this] { return DoReadSettings(); });
}

bool TNuvoDezOdiApp::WriteSettings()
{
    // Clears what an earlier write left behind; this has to happen before the first checked
    // command.
    m_tracker.Reset();
    const bool ok = dezodi::Guarded([this] { return DoWriteSettings(); });
    // The tracker is asked as well because DoWriteSettings can return true after an earlier
    // command failed.
    return ok && !m_tracker.Failed();
}

void TNuvoDezOdiApp::RefreshDataHandler()
{
    // Version 6 switches this off during the inherited read, which would otherwise refresh before
    // its channel list is complete.
    if (m_doRefreshDataHandler)
        TNuvoCloudApp::RefreshDataHandler();
}

void TNuvoDezOdiApp::StartDeviceMeasurement()
{
    TNuvoCloudApp::StartDeviceMeasurement();
    // The cast gives null when there is no handler or it is not a block decoder, and then there is
    // no counter to restart.
    if (auto* decoder = dynamic_cast<TNuvoBlockDecoder*>(DataHandler()))
        decoder->SampleCounter = 0;
}

int TNuvoDezOdiApp::DeviceManagerMajorVersion() const
{
    // A missing device or manager counts as 0, so tests such as "below 10" treat it like an old
    // device.
    return Device() && Device()->DeviceManager() ? Device()->DeviceManager()->MajorVersion() : 0;
}

bool TNuvoDezOdiApp::DoReadSettings()
{
    TqzNuvoTCPClient& client = *SCPIClient();
    const int n = dezodi::ReadInputCount(client);
    // The count has to fit before the loop, which uses Items(i) without a null check.
    SetChannelCount(n);
    for (int i = 0; i < n; ++i) {
        TNuvoChannel* ch = Channels()->Items(i);
        // A default set ahead of the read, so a name that the read delivers wins. It counts from
        // 0: the first input is "Kanal0" though the device knows it as number 1.
        ch->SetName(QStringLiteral("Kanal") + QString::number(i));
        NuvoAnalogInput::Read(client, *ch, i + 1, NuvoAnalogInput::AllRows);
        // DoWriteSettings sends channels of this type and passes over the others.
        ch->SetChannelType(qzDevices::sctAnalogInput);
    }
    RefreshDataHandler();
    if (GetMainVersion() < 8) {
        TNuvoDezOdiTriggers& list = *m_trigger;
        // The loop below appends, so without this a second read would double the list.
        list.Clear();
        const int count = intField(Send(QStringLiteral("TRIGger:COUNt?")), 0);
        list.SetMessageText(qz::scpi::unquoteEscaped(Send(QStringLiteral("TRIGger:MSGtext?"))));
        list.SetPretrigger(floatField(Send(QStringLiteral("TRIGger:PRETrigger?")), 0));
        list.SetRecordTime(floatField(Send(QStringLiteral("TRIGger:RECLength?")), 0));
        // Every item of the device's list is kept for the write; "CSV" shows in its box too.
        list.SetAction(0);
        const QString actions = Send(QStringLiteral("TRIGger:ACTion?"));
        // LastReplyComplete() speaks of the most recent reply, so no other query may come between
        // it and the action query. An incomplete or error reply leaves the action set at 0 and
        // drops the remembered device list.
        if (client.LastReplyComplete() && !TqzSCPI::IsError(actions)) {
            const QStringList items = NuvoTriggerActions::Parse(actions);
            list.SetAction(NuvoTriggerActions::BitsOf(items, kReadActions));
            list.DeviceActions().Read(items, list.Action());
        } else {
            list.DeviceActions().Forget();
        }
        using namespace NuvoTriggerRows;
        // Triggers are added in the device's order, so number k ends up at Items(k - 1), which the
        // write relies on. A count of 0 adds nothing.
        for (int k = 1; k <= count; ++k)
            NuvoTriggerRows::Read(client, QString(), k, *list.Add(),
                { NuvoTriggerRows::Name, Level, Slope, Source, Coupling, Hysteresis });
    }
    m_storageInterval = intField(Send(QStringLiteral(":TRACe:YLF:GRIDtime?")), 1);
    TNuvoCloudApp::ReadSettings();
    // Reaching this point counts as success; an exception on the way is what makes ReadSettings
    // return false.
    return true;
}

bool TNuvoDezOdiApp::DoWriteSettings()
{
    TqzNuvoTCPClient& client = *SCPIClient();
    // A false result here skips the inputs, the triggers and the grid time, but the refresh and
    // StoreSettings(0) still run.
    bool ok = TNuvoCloudApp::WriteSettings();
    for (int i = 0; i < Channels()->Count() && ok; ++i) {
        const TNuvoChannel* ch = Channels()->Items(i);
        if (ch->ChannelType() != qzDevices::sctAnalogInput)
            continue;
        ok = NuvoAnalogInput::Write(client, *ch, i + 1, NuvoAnalogInput::AllRows);
        // This write goes to the client directly and not through Checked(), so its failure has to
        // be entered by hand.
        if (!ok)
            m_tracker.Fail();
    }
    RefreshDataHandler();
    if (GetMainVersion() < 8 && ok) {
        const TNuvoDezOdiTriggers& list = *m_trigger;
        // The list is rebuilt from number 1. If the device held five triggers and the model has
        // three, numbers 4 and 5 would otherwise stay behind.
        ok = Checked(QStringLiteral("TRIGger:DELete ALL"));
        // Pretrigger and record length go out as whole numbers: 2.5 is sent as 2 and 3.5 as 4.
        if (ok)
            ok = Checked(QStringLiteral("TRIGger:PRETrigger ") + QString::number(roundEven(list.Pretrigger())));
        if (ok)
            ok = Checked(QStringLiteral("TRIGger:RECLength ") + QString::number(roundEven(list.RecordTime())));
        // The device's own list while the actions are unchanged; else the form's boxes, keeping
        // the device's items that have no box ("REC" switches trigger recording on).
        const QString action = NuvoTriggerActions::Text(list.DeviceActions().ToWrite(list.Action(), kFormActions));
        if (ok)
            ok = Checked(QStringLiteral("TRIGger:ACTIon \"") + action + QLatin1Char('"'));
        if (ok)
            ok = Checked(QStringLiteral("TRIGger:MSGtext ") + TqzSCPI::Quoted(list.MessageText()));
        if (ok) {
            using namespace NuvoTriggerRows;
            for (int k = 1; k <= list.Count(); ++k) {
                const TNuvoDezOdiTrigger& t = *list.Items(k - 1);
                // The source is sent whatever ok holds, so a trigger that failed does not stop the
                // next one. Its failure stays in the tracker although ok is overwritten.
                ok = Checked(SetCommand(QString(), k, Source, t));
                for (Field f : { Coupling, Slope, Level, Hysteresis })
                    if (ok)
                        ok = Checked(SetCommand(QString(), k, f, t));
            }
        }
    }
    if (ok)
        ok = Checked(QStringLiteral(":TRACe:YLF:GRIDtime ") + QString::number(m_storageInterval));
    StoreSettings(0);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Main versions 2 to 4

TNuvoDezOdiApp2::TNuvoDezOdiApp2(QObject* parent)
    : TNuvoDezOdiApp(parent)
{
    SetMainVersion(2);
    SetVersion(1);
}

TNuvoDezOdiApp3::TNuvoDezOdiApp3(QObject* parent)
    : TNuvoDezOdiApp2(parent)
{
    SetMainVersion(3);
    SetVersion(1);
}

bool TNuvoDezOdiApp3::DoReadSettings()
{
    // 500 is taken when the reply holds no number, the same value the member starts with.
    m_sampleRate = intField(Send(QStringLiteral(":TRACe:YLF:SAMPLERATE?")), 500);
    return TNuvoDezOdiApp2::DoReadSettings();
}

bool TNuvoDezOdiApp3::DoWriteSettings()
{
    // Sent ahead of the inherited write because that one ends with StoreSettings(0). The reply is
    // not checked, so it has no part in the result.
    Send(QStringLiteral(":TRACe:YLF:SAMPLERATE ") + QString::number(m_sampleRate));
    return TNuvoDezOdiApp2::DoWriteSettings();
}

TNuvoDezOdiApp4::TNuvoDezOdiApp4(QObject* parent)
    : TNuvoDezOdiApp3(parent)
{
    SetMainVersion(4);
    SetVersion(1);
    // The read casts the inputs to this class and uses the pointer unchecked, so the items have to
    // come from this factory.
    SetChannelItemClass(TCollection::factoryOf<TNuvoDezOdiCalculatedChannel>());
    SetChannelCount(4);
    SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(this, 16));
}

bool TNuvoDezOdiApp4::DoReadSettings()
{
    // The inherited read sets the channel count back to the number of inputs, so computed channels
    // from an earlier read do not pile up.
    const bool ok = TNuvoDezOdiApp3::DoReadSettings();
    if (!ok)
        return ok;
    // Taken before the loop adds channels, so the loop covers the inputs alone. With four inputs,
    // items 0 to 3 are the inputs, 4 to 6 belong to input 0 and 7 to 9 to input 1, up to 16 in
    // total.
    const int n = Channels()->Count();
    for (int i = 0; i < n; ++i)
        Channels()->Items(i)->SetChannelType(qzDevices::sctAnalogInput);
    const char* const suffixes[] = { "STH", "LTH", "STH_LTH_Ratio" };
    for (int i = 0; i < n; ++i) {
        auto* input = qobject_cast<TNuvoDezOdiCalculatedChannel*>(Channels()->Items(i));
        for (int s = 0; s < 3; ++s) {
            TNuvoChannel* ch = Channels()->Add();
            // Input "Kanal0" gives "Kanal0_STH", "Kanal0_LTH" and "Kanal0_STH_LTH_Ratio".
            ch->SetName(qz::Format(QStringLiteral("%s_%s"), input->Name(), QString::fromLatin1(suffixes[s])));
            // The two averages carry the input's unit; the ratio gets none.
            ch->SetyUnit(s < 2 ? input->yUnit() : QString());
            ch->SetChannelType(qzDevices::sctVirtualInput);
            ch->SetActive(input->Active());
        }
        const QString number = QString::number(i + 1);
        input->SetSTHTime(floatField(Send(QStringLiteral("STHLthratio%1:STHTime?").arg(number)), 0));
        input->SetLTHTime(floatField(Send(QStringLiteral("STHLthratio%1:LTHTime?").arg(number)), 0));
        // A reply other than exactly QUOTIENT, an error text included, selects DIFFERENCE.
        input->SetSTHLTHRatio(Send(QStringLiteral("STHLthratio%1:RATIomode?").arg(number)) == QLatin1String("QUOTIENT")
                ? qzApps::QUOTIENT
                : qzApps::DIFFERENCE);
    }
    // The refresh inside the inherited read came before the computed channels were added.
    RefreshDataHandler();
    return ok;
}

bool TNuvoDezOdiApp4::DoWriteSettings()
{
    bool ok = TNuvoDezOdiApp3::DoWriteSettings();
    // The channel list also holds the computed channels, so the number of inputs is asked from the
    // device: 4 where the list may hold 16. The second bound in the loop covers a device that
    // reports more inputs than the list has.
    const int n = NuvoAnalogInput::ReadCount(*SCPIClient());
    for (int i = 0; i < n && i < Channels()->Count(); ++i) {
        const auto* input = qobject_cast<const TNuvoDezOdiCalculatedChannel*>(Channels()->Items(i));
        if (!input)
            continue;
        const QString number = QString::number(i + 1);
        // The results of the two time commands reach the caller through the tracker, not through
        // ok.
        Checked(QStringLiteral("STHLthratio%1:STHTime %2").arg(number, TqzSCPI::FloatToStr(input->STHTime())));
        Checked(QStringLiteral("STHLthratio%1:LTHTime %2").arg(number, TqzSCPI::FloatToStr(input->LTHTime())));
        ok = Checked(QStringLiteral("STHLthratio%1:RATIomode %2")
                         .arg(number,
                             input->STHLTHRatio() == qzApps::QUOTIENT ? QStringLiteral("QUOTIENT")
                                                                      : QStringLiteral("DIFFERENCE")));
    }
    // The inherited write stored before these commands were sent, so storing is repeated.
    StoreSettings(0);
    return ok;
}
