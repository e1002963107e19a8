/*
 * Sets up the two-channel drives logger and starts and stops its measurement with trigger
 * commands. The start condition chosen in the program decides which commands go out, and a start
 * also resets the data handler's sample count.
 */
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"

#include "qz/qzApps/core/qzNuvoRecordDecoders.h"

TNuvoZaveriDavChannel::TNuvoZaveriDavChannel(QObject* parent)
    : TNuvoChannel(parent)
{
}

void TNuvoZaveriDavChannel::AssignTo(TPersistent* dest) const
{
    TNuvoChannel::AssignTo(dest);
    if (auto* d = qobject_cast<TNuvoZaveriDavChannel*>(dest))
        d->m_gain = m_gain;
}

TNuvoZaveriDavApp::TNuvoZaveriDavApp(QObject* parent)
    : TNuvoApp(parent)
{
    SetName(QStringLiteral("ZoruruZid"));
    SetID(QStringLiteral("zaveridav"));
    SetMainVersion(1);
    SetVersion(1);
    // The item class comes before the count, because Channel() gives null for an item of another
    // class.
    SetChannelItemClass(TCollection::factoryOf<TNuvoZaveriDavChannel>());
    SetChannelCount(kChannels);
    SetDataHandler(std::make_unique<TNuvoZaveriDavDataHandler>(this));
}

TNuvoZaveriDavChannel* TNuvoZaveriDavApp::Channel(int index) const
{
    return qobject_cast<TNuvoZaveriDavChannel*>(Channels()->Items(index));
}

bool TNuvoZaveriDavApp::StartOnDevice()
{
    bool result = false;
    if (m_start == qzZaveriDav::smscDevice) {
        result = SendChecked(QStringLiteral("TRIGger:READyfromhost 1"));
    } else {
        result = SendChecked(QStringLiteral("TRIGger:READyfromhost 0"));
        SendChecked(QStringLiteral("TRIGger:STARt"));
    }
    // The count restarts at 0 whatever the device answered, so samples of a new measurement are
    // not numbered on from the last one.
    if (auto* handler = qobject_cast<TNuvoRecordDecoder*>(DataHandler()))
        handler->SampleCounter = 0;
    return result;
}

bool TNuvoZaveriDavApp::StopOnDevice()
{
    return SendChecked(QStringLiteral("TRIG:STOP"));
}
