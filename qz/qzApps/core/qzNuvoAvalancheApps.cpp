/*
 * Runs the settings exchange of the avalanche box and the avalanche centre over text commands. The
 * box reads its inputs, then the two thresholds, then the settings of its cloud base class; its
 * write covers the inputs and thresholds alone. The centre has no values to send: its write is a
 * single command chosen by the reset flag. In the box's read and in both writes a standard
 * exception is logged and becomes false, so it does not reach the caller.
 */
#include "qz/qzApps/core/qzNuvoAvalancheApps.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <exception>

namespace {

// Takes the first field of a reply as a number, trimmed: " 33.5 " gives 33.5. A field that is no
// number gives def, without a log line here.
double fieldFloat(const QString& reply, double def)
{
    return TqzSCPI::StrToFloatDef(TqzSCPI::GetField(reply, 0).trimmed(), def);
}

} // namespace

TNuvoVaveradirIriTriggers::TNuvoVaveradirIriTriggers(QObject* parent)
    : TPersistent(parent)
{
}

void TNuvoVaveradirIriTriggers::AssignTo(TPersistent* dest) const
{
    // Another triggers object gets all four values written straight into its members, past the
    // setters; a target of any other class is left to the base class.
    if (auto* d = qobject_cast<TNuvoVaveradirIriTriggers*>(dest)) {
        d->m_pretrigger = m_pretrigger;
        d->m_recordTime = m_recordTime;
        d->m_message = m_message;
        d->m_action = m_action;
        return;
    }
    TPersistent::AssignTo(dest);
}

TNuvoVaveradirIriChannel::TNuvoVaveradirIriChannel(QObject* parent)
    : TNuvoChannel(parent)
{
}

void TNuvoVaveradirIriChannel::SetSampleRate(double v)
{
    // Because of the rounding, SampleRate() may return another value than the one passed in.
    m_sampleRate = TNuvoDezOdiChannel::RoundSampleRate(v);
}

TNuvoVaveradirIriApp::TNuvoVaveradirIriApp(QObject* parent)
    : TNuvoCloudApp(parent)
    , m_trigger(new TNuvoVaveradirIriTriggers(this))
{
    SetName(QStringLiteral("VaveradirIri"));
    SetID(QStringLiteral("VaveradirIri"));
    SetMainVersion(1);
    SetVersion(0);
    SetChannelItemClass(TCollection::factoryOf<TNuvoVaveradirIriChannel>());
    SetChannelCount(4);
    // Each block row holds 8 values, although the app starts with 4 channels. The decoder matches
    // columns to channels by index, so with 4 channels the last four values of a row are stepped
    // over.
    SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(this, 8));
}

TNuvoVaveradirIriChannel* TNuvoVaveradirIriApp::Channel(int index) const
{
    return qobject_cast<TNuvoVaveradirIriChannel*>(Channels()->Items(index));
}

bool TNuvoVaveradirIriApp::ReadSettings()
{
    try {
        TqzNuvoTCPClient& client = *SCPIClient();
        // The device's count is applied first, since it decides how many channels the loop visits.
        SetChannelCount(NuvoAnalogInput::ReadCount(client));
        for (int i = 0; i < GetChannelCount(); ++i) {
            TNuvoVaveradirIriChannel* ch = Channel(i);
            if (!ch)
                continue;
            // Names count from 0 and device inputs from 1: the channel named "Kanal0" belongs to
            // input 1.
            ch->SetName(QStringLiteral("Kanal%1").arg(i));
            NuvoAnalogInput::Read(client, *ch, i + 1, NuvoAnalogInput::BaseRows | NuvoAnalogInput::Active);
        }
        RefreshDataHandler();
        // An unusable reply sets the threshold to its default, 33 here and 55 for the alert, and
        // does not make the read fail.
        m_warning = fieldFloat(Send(QStringLiteral("TRIGger1:WARNing?")), kDefaultWarning);
        m_alert = fieldFloat(Send(QStringLiteral("TRIGger1:ALERt?")), kDefaultAlert);
        TNuvoCloudApp::ReadSettings();
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TNuvoVaveradirIriApp::WriteSettings()
{
    try {
        TqzNuvoTCPClient& client = *SCPIClient();
        bool ok = true;
        for (int i = 0; i < GetChannelCount() && ok; ++i)
            if (const TNuvoVaveradirIriChannel* ch = Channel(i))
                ok = NuvoAnalogInput::Write(client, *ch, i + 1, NuvoAnalogInput::BaseRows | NuvoAnalogInput::Active);
        RefreshDataHandler();
        // Both results are stored before they are combined: joining the two calls with && would
        // skip the alert command once the warning command is refused.
        const bool warning = SendChecked(QStringLiteral("TRIGger1:WARNing ") + TqzSCPI::FloatToStr(m_warning));
        const bool alert = SendChecked(QStringLiteral("TRIGger1:ALERt ") + TqzSCPI::FloatToStr(m_alert));
        return ok && warning && alert;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

void TNuvoVaveradirIriApp::StartDeviceMeasurement()
{
    TNuvoCloudApp::StartDeviceMeasurement();
    // The count starts again at 0 with each measurement. The cast leaves a handler that is no
    // block decoder alone.
    if (auto* handler = qobject_cast<TNuvoBlockDecoder*>(DataHandler()))
        handler->SampleCounter = 0;
}

TNuvoZadavidevIderorApp::TNuvoZadavidevIderorApp(QObject* parent)
    : TNuvoCloudApp(parent)
{
    SetName(QStringLiteral("ZadavidevIderor"));
    SetID(QStringLiteral("ZadavidevIderor"));
    SetMainVersion(1);
    SetVersion(0);
}

bool TNuvoZadavidevIderorApp::ReadSettings()
{
    TNuvoCloudApp::ReadSettings();
    return true;
}

bool TNuvoZadavidevIderorApp::WriteSettings()
{
    try {
        // The flag is not cleared by a successful reset, so further writes repeat the reset until
        // SetReset(false) is called.
        if (m_reset) {
            if (!SendChecked(QStringLiteral("CENT:RES"))) {
                GlobalLogger()->Error(qz::_("Failed to reset."));
                return false;
            }
            return true;
        }
        if (!SendChecked(QStringLiteral("CENT:ALERt"))) {
            GlobalLogger()->Error(qz::_("Failed to alert."));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}
