/*
 * Exchanges the app's settings with the device as text commands and prepares the handling of its
 * live data. Reading and writing both walk the analog inputs, using NuvoAnalogInput for the common
 * rows and three range commands for the limits and the error code, and then run through
 * kValveSettings, which ties each pair of commands to a Qt property. Exceptions derived from
 * std::exception end the exchange, are logged and give false. Channel() depends on the item class
 * that the constructor sets.
 */
#include "qz/qzApps/core/qzNuvoWendalVmsApp.h"

#include "base/qzLog.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <exception>

namespace {

// A first field that is empty or not a number counts as 0.
double fieldFloat(const QString& reply)
{
    return TqzSCPI::StrToFloatDef(TqzSCPI::GetField(reply, 0).trimmed(), 0.0);
}

} // namespace

// The property names are looked up as text at run time, so they must match the Q_PROPERTY
// declarations exactly. A misspelled one still compiles, but a read would put its value into a
// dynamic property and leave the member unchanged. The set strings end in a space because the
// number is appended to them directly.
const TNuvoWendalVmsApp::ValveSetting TNuvoWendalVmsApp::kValveSettings[9] = {
    { "WENDAL:VALPRetrigger?", "WENDAL:VALPretrigger ", "VALPretrigger" },
    { "WENDAL:VALPOsttrigger?", "WENDAL:VALPOsttrigger ", "VALPOsttrigger" },
    { "WENDAL:ALMPRetrigger?", "WENDAL:ALMPRetrigger ", "ALMPRetrigger" },
    { "WENDAL:ALMPOsttrigger?", "WENDAL:ALMPOsttrigger ", "ALMPOsttrigger" },
    { "WENDAL:TQSTime?", "WENDAL:TQSTime ", "TQSTime" },
    { "WENDAL:TQETime?", "WENDAL:TQETime ", "TQETime" },
    { "WENDAL:SNPTime?", "WENDAL:SNPTime ", "SNPTime" },
    { "WENDAL:TQCLimit?", "WENDAL:TQCLimit ", "TQCLimit" },
    { "WENDAL:TQOLimit?", "WENDAL:TQOLimit ", "TQOLimit" },
};

TNuvoWendalVmsChannel::TNuvoWendalVmsChannel(QObject* parent)
    : TNuvoChannel(parent)
{
}

void TNuvoWendalVmsChannel::SetSampleRate(double v)
{
    m_sampleRate = TNuvoDezOdiChannel::RoundSampleRate(v);
}

// The base class copies its part for whatever dest is; the rate, the limits and the code follow
// only when dest is a channel of this class too.
void TNuvoWendalVmsChannel::AssignTo(TPersistent* dest) const
{
    TNuvoChannel::AssignTo(dest);
    if (auto* d = qobject_cast<TNuvoWendalVmsChannel*>(dest)) {
        d->m_sampleRate = m_sampleRate;
        d->m_warn = m_warn;
        d->m_alarm = m_alarm;
        d->m_code = m_code;
    }
}

TNuvoWendalVmsApp::TNuvoWendalVmsApp(QObject* parent)
    : TNuvoCloudApp(parent)
{
    SetName(QStringLiteral("WendalValve"));
    SetID(QStringLiteral("wendalvalve"));
    SetMainVersion(1);
    SetVersion(1);
    // The item class comes before the count, because Channel() gives null for an item of another
    // class.
    SetChannelItemClass(TCollection::factoryOf<TNuvoWendalVmsChannel>());
    SetChannelCount(4);
    SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(this, 8));
    SetSampleRate(500);
}

TNuvoWendalVmsChannel* TNuvoWendalVmsApp::Channel(int index) const
{
    return qobject_cast<TNuvoWendalVmsChannel*>(Channels()->Items(index));
}

// The comparisons exclude their bounds, so exactly 800 or 1900 fits no range and falls through to
// 0, as NaN does. For example 2000 gives 5000, 1000 stays 1000, and 100 or a negative value gives
// 500.
double TNuvoWendalVmsApp::RoundSampleRate(double v)
{
    if (v > 1900 && v < 1e30)
        return 5000;
    if (v > 800 && v < 1900)
        return 1000;
    if (v > -1e30 && v < 800)
        return 500;
    return 0;
}

void TNuvoWendalVmsApp::SetSampleRate(double v)
{
    m_sampleRate = RoundSampleRate(v);
}

bool TNuvoWendalVmsApp::ReadSettings()
{
    try {
        TqzNuvoTCPClient& client = *SCPIClient();
        SetChannelCount(NuvoAnalogInput::ReadCount(client));
        for (int i = 0; i < GetChannelCount(); ++i) {
            TNuvoWendalVmsChannel* ch = Channel(i);
            if (!ch)
                continue;
            // Names count from 0 but the device's inputs count from 1: channel 0 is named "Kanal0"
            // and read as AINput1.
            ch->SetName(QStringLiteral("Kanal%1").arg(i));
            NuvoAnalogInput::Read(client, *ch, i + 1, NuvoAnalogInput::BaseRows);
            const QString n = QString::number(i + 1);
            ch->SetWarnLimit(fieldFloat(Send(QStringLiteral("AINput%1:RANGe:WARNing?").arg(n))));
            ch->SetAlarmLimit(fieldFloat(Send(QStringLiteral("AINput%1:RANGe:ALARming?").arg(n))));
            ch->SetErrorCode(
                TqzSCPI::StrToIntDef(TqzSCPI::GetField(Send(QStringLiteral("AINput%1:RANGe:CODE?").arg(n)), 0), 0));
        }
        RefreshDataHandler();
        // The values are assigned by property name, so each one passes through its setter.
        for (const ValveSetting& s : kValveSettings)
            setProperty(s.property, fieldFloat(Send(QString::fromLatin1(s.query))));
        TNuvoCloudApp::ReadSettings();
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TNuvoWendalVmsApp::WriteSettings()
{
    try {
        TqzNuvoTCPClient& client = *SCPIClient();
        // A refusal here makes ok false and skips every input, since the loop below runs only
        // while ok holds.
        bool ok = TNuvoCloudApp::WriteSettings();
        for (int i = 0; i < GetChannelCount() && ok; ++i) {
            const TNuvoWendalVmsChannel* ch = Channel(i);
            if (!ch)
                continue;
            const QString n = QString::number(i + 1);
            // The chain stops at the first refused command, so the rest of this input and all
            // later inputs are not sent.
            ok = NuvoAnalogInput::Write(client, *ch, i + 1, NuvoAnalogInput::BaseRows)
                && SendChecked(QStringLiteral("AINput%1:RANGe:WARNing %2").arg(n, TqzSCPI::FloatToStr(ch->WarnLimit())))
                && SendChecked(
                    QStringLiteral("AINput%1:RANGe:ALARming %2").arg(n, TqzSCPI::FloatToStr(ch->AlarmLimit())))
                && SendChecked(QStringLiteral("AINput%1:RANGe:CODE %2").arg(n).arg(ch->ErrorCode()));
        }
        RefreshDataHandler();
        // The valve settings go out whatever happened to the inputs.
        for (const ValveSetting& s : kValveSettings) {
            // The command is sent before ok is looked at; written as "ok && SendChecked(...)" it
            // would be skipped after an earlier refusal.
            const bool taken
                = SendChecked(QString::fromLatin1(s.set) + TqzSCPI::FloatToStr(property(s.property).toDouble()));
            ok = taken && ok;
        }
        return ok;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

// The base class starts the measurement first, then the sample count begins again at 0. A handler
// that is no TNuvoBlockDecoder is left alone.
void TNuvoWendalVmsApp::StartDeviceMeasurement()
{
    TNuvoCloudApp::StartDeviceMeasurement();
    if (auto* handler = qobject_cast<TNuvoBlockDecoder*>(DataHandler()))
        handler->SampleCounter = 0;
}
