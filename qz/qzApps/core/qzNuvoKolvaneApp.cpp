/*
 * Turns the settings of an eight-channel logger into SCPI commands and drives its start, stop and
 * firmware installation. WriteSettings sends the member fields in a fixed order, and StartOnDevice
 * sends the start condition again before it may trigger the device. ReadSettings and WriteSettings
 * both refresh the data handler, which takes its x step from the same sample interval that is sent
 * as a rate. These two turn an exception into a log entry and false, while the other methods let
 * it pass to their caller.
 */
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoRecordDecoders.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QFileInfo>

#include <climits>
#include <cmath>
#include <exception>

TNuvoKolvaneChannel::TNuvoKolvaneChannel(QObject* parent)
    : TNuvoChannel(parent)
{
}

void TNuvoKolvaneChannel::AssignTo(TPersistent* dest) const
{
    TNuvoChannel::AssignTo(dest);
    // A destination of another channel class takes the base fields alone, as it has no gain to
    // receive.
    if (auto* d = qobject_cast<TNuvoKolvaneChannel*>(dest))
        d->m_gain = m_gain;
}

TNuvoKolvaneApp::TNuvoKolvaneApp(QObject* parent)
    : TNuvoApp(parent)
{
    SetName(QStringLiteral("Kolvane"));
    SetID(QStringLiteral("kolvane"));
    SetMainVersion(1);
    SetVersion(1);
    // The item class is set ahead of the count, so that the items made for the count are of the
    // type Channel() casts to.
    SetChannelItemClass(TCollection::factoryOf<TNuvoKolvaneChannel>());
    SetChannelCount(kChannels);
    SetDataHandler(std::make_unique<TNuvoKolvaneDataHandler>(this));
}

TNuvoKolvaneChannel* TNuvoKolvaneApp::Channel(int index) const
{
    return qobject_cast<TNuvoKolvaneChannel*>(Channels()->Items(index));
}

int TNuvoKolvaneApp::RateFromInterval(double interval)
{
    if (!std::isfinite(interval) || interval <= 0)
        return 0;
    // The default interval of 0.00025 s gives 4000 Hz. Rates are whole hertz: 0.0003 s gives 3333,
    // and an interval above 2 s rounds to 0, which callers treat as invalid.
    const double rate = std::round(1.0 / interval);
    // The range is tested on the double because converting a value beyond int is undefined; 1e-10
    // s would be 1e10 Hz and gives 0.
    return rate >= 1 && rate <= double(INT_MAX) ? int(rate) : 0;
}

bool TNuvoKolvaneApp::ReadSettings()
{
    try {
        RefreshDataHandler();
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TNuvoKolvaneApp::WriteSettings()
{
    bool result = false;
    try {
        const int rate = RateFromInterval(m_sampleRate);
        if (rate <= 0)
            GlobalLogger()->Error(qz::Format(
                qz::_("Kolvane: die Abtastrate kann nicht geschrieben werden, das Abtastintervall %s s ist ungültig."),
                QString::number(m_sampleRate)));
        // Each step runs only while chain is true, so an invalid rate also holds back the duration
        // and the input mode.
        bool chain = rate > 0 && SendChecked(QStringLiteral("MEAS:SAMP %1").arg(rate));
        if (chain) {
            const double duration = std::round(m_duration);
            // The duration goes out as a whole number, 10.4 as 10; a non-finite or too large one
            // breaks the chain without a command.
            chain = std::isfinite(duration) && std::fabs(duration) <= double(INT_MAX)
                && SendChecked(QStringLiteral("TRIGger:RECOrdtime %1").arg(qint64(duration)));
        }
        if (chain)
            chain = SendChecked(m_supply ? QStringLiteral("MEASure:DIN:GNDMode (@ 3),STRONG-PULL-UP")
                                         : QStringLiteral("MEASure:DIN:GNDMode (@ 3),BUS-KEEPER"));
        // Kept apart from chain because it alone decides whether the gains follow, while the
        // returned result needs both.
        const bool ready = SendChecked(QStringLiteral("TRIGger:READyfromhost %1").arg(int(m_start)));
        result = chain && ready;
        if (ready) {
            // The device answers the gains with nothing worth judging.
            for (int i = 0; i < GetChannelCount(); ++i) {
                const TNuvoKolvaneChannel* ch = Channel(i);
                Send(QStringLiteral("MEASure:AIN:GAIN (@ %1), %2").arg(i).arg(ch ? ch->Gain() : 0));
            }
        }
        // Runs after refused commands too, so the channels follow the settings held here.
        RefreshDataHandler();
        return result;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TNuvoKolvaneApp::StartOnDevice()
{
    TNuvoApp::StartDeviceMeasurement();
    const bool result = SendChecked(QStringLiteral("TRIGger:READyfromhost %1").arg(int(m_start)));
    if (m_start == qzKolvane::smscPC)
        SendChecked(QStringLiteral("TRIGger:STARt"));
    if (auto* handler = qobject_cast<TNuvoRecordDecoder*>(DataHandler()))
        handler->SampleCounter = 0;
    return result;
}

bool TNuvoKolvaneApp::StopOnDevice()
{
    bool ok = false;
    // A reply that is no decimal number leaves ok false, and no stop is sent. The mask covers bits
    // 3 and 6: a state of 8, 64 or 72 stops the device, a state of 16 does not.
    const int state = Send(QStringLiteral("STAT:OPER:COND?")).trimmed().toInt(&ok);
    if (ok && (state & 0x48) != 0)
        SendChecked(QStringLiteral("TRIG:STOP"));
    return true;
}

bool TNuvoKolvaneApp::InstallFirmware(const QString& localFile)
{
    TNuvoDevice* device = Device();
    if (!device) {
        GlobalLogger()->Error(qz::_("Die App ist keinem Gerät zugeordnet."));
        return false;
    }
    const QString folder = QString::fromLatin1(kFirmwareFolder);
    if (!device->Upload(localFile, folder + QLatin1Char('/')))
        return false;
    // The install command needs the path on the device: a local "C:/fw/app.bin" becomes
    // "/sdi/app.bin".
    const QString path = folder + QLatin1Char('/') + QFileInfo(localFile).fileName();
    if (!device->DeviceManager()->SendChecked(QStringLiteral("SYST:APPS:INSTALL:FILE %1").arg(TqzSCPI::Quoted(path))))
        return false;
    device->Disconnect();
    return true;
}

TNuvoKolvaneApp2::TNuvoKolvaneApp2(QObject* parent)
    : TNuvoKolvaneApp(parent)
{
    // The base constructor has already set version 1.1, so these calls replace it; the main
    // version must agree with GetMainVersion().
    SetMainVersion(2);
    SetVersion(5);
}
