/*
 * Moves the analog logger's settings between its objects and the device as text commands. Reading
 * takes the channels, the event trace and the UDP stream target through one Reader, whose
 * Complete() is the result. Writing sends the same groups in the same order through one
 * CommandChain, whose Ok() is the result. Both refresh the data handler right after the channels.
 * A write also depends on the stream's enable value remembered from the last read.
 */
#include "qz/qzApps/core/qzNuvoAnalogApp.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDIN4150App.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

#include <algorithm>

namespace {
// The analog logger keeps its event trace where the vibration monitor keeps the history trace.
const QString kEventTrace = QStringLiteral("TRACe:YLFile");
} // namespace

TNuvoAnalogChannel::TNuvoAnalogChannel(QObject* parent)
    : TNuvoVibrationChannel(parent)
{
    // Fixed at construction, because the app does not exchange an input type with the device.
    SetInputType(qzVibration::citGENERIC);
}

TNuvoAnalogUDPStreamConf::TNuvoAnalogUDPStreamConf(QObject* parent)
    : TPersistent(parent)
{
}

TNuvoAnalogApp::TNuvoAnalogApp(QObject* parent)
    : TNuvoApp(parent)
    , m_cloud(new TCollection(TCollection::factoryOf<qzVibration::TNuvoCloudServiceItem>(), this))
    , m_mail(new TNuvoAnalogEmailConfig(this))
    , m_fileEvent(new TNuvoAnalogTraceFileEvent(this))
    , m_fileHistory(new TNuvoAnalogTraceFileHistory(this))
    , m_fileDay(new TNuvoAnalogTraceFileDay(this))
    , m_udp(new TNuvoAnalogUDPStreamConf(this))
{
    SetName(QStringLiteral("NuvoAnalog"));
    SetID(QStringLiteral("NuvoAnalog"));
    SetMainVersion(2);
    SetVersion(1);
    SetChannelItemClass(TCollection::factoryOf<TNuvoAnalogChannel>());
    SetChannelCount(8);
    // Filled to its fixed number of entries up front, as no read from the device ever adds them.
    for (int k = 0; k < NuvoVibration::kCloudServices; ++k)
        m_cloud->Add();
    SetDataHandler(std::make_unique<TNuvoAnalogDataHandler>(this));
}

TNuvoAnalogApp::~TNuvoAnalogApp() = default;

TNuvoAnalogChannel* TNuvoAnalogApp::Channel(int index) const
{
    // The cast gives null for an item of another class; the loops in ReadSettings and
    // WriteSettings skip such an entry.
    return qobject_cast<TNuvoAnalogChannel*>(Channels()->Items(index));
}

bool TNuvoAnalogApp::ReadSettings()
{
    using namespace NuvoVibration;
    Reader r(*SCPIClient());
    // Comes before the loop, which runs up to GetChannelCount(). The device numbers its channels
    // from 1, hence i + 1 there.
    ReadChannelCount(r, *this);
    for (int i = 0; i < GetChannelCount(); ++i)
        if (TNuvoAnalogChannel* ch = Channel(i))
            ReadChannel(r, *ch, i + 1, false);
    RefreshDataHandler();
    ReadTrace(r, kEventTrace, *m_fileEvent, *Channels(), TNuvoVibrationTrace::Event);
    m_udp->SetPortNr(TqzSCPI::StrToIntDef(
        TqzSCPI::GetField(r.Ask(QStringLiteral("MEAS:UDP:PORT?")), 0), TNuvoAnalogUDPStreamConf::kDefaultPort));
    // The number is kept beside the flag: a reply of 2 sets the stream active and leaves 2 here
    // for the next write, while a reply without a number counts as 0, inactive.
    m_udpEnableRead = TqzSCPI::StrToIntDef(TqzSCPI::GetField(r.Ask(QStringLiteral("MEAS:UDP:ENABLE?")), 0), 0);
    m_udp->SetActive(m_udpEnableRead > 0);
    const QString host = qz::scpi::unquoteEscaped(r.Ask(QStringLiteral("MEAS:UDP:HOST?")));
    m_udp->SetIPAddress(host.isEmpty() ? TNuvoAnalogUDPStreamConf::DefaultAddress() : host);
    return r.Complete();
}

bool TNuvoAnalogApp::WriteSettings()
{
    using namespace NuvoVibration;
    // The host goes on the command line as it stands; nothing is written for a host that is not
    // an address, so the device is never left with half the settings.
    if (!qz::scpi::isIPv4Address(m_udp->IPAddress())) {
        GlobalLogger()->Error(
            qz::_("Die IP-Adresse des UDP-Ziels \"%s\" ist keine IPv4-Adresse; die Einstellungen werden nicht "
                  "geschrieben."),
            qz::Args(m_udp->IPAddress()));
        return false;
    }
    // The base class writes first, and its result is handed to the chain that the commands below
    // run through.
    CommandChain c(*SCPIClient(), TNuvoApp::WriteSettings());
    for (int i = 0; i < GetChannelCount(); ++i)
        if (TNuvoAnalogChannel* ch = Channel(i))
            WriteChannel(c, *ch, i + 1, false);
    RefreshDataHandler();
    WriteTrace(c, kEventTrace, *m_fileEvent, *Channels(), TNuvoVibrationTrace::Event);
    WriteEventSettings(c, kEventTrace, *m_fileEvent);
    c.Send(QStringLiteral("MEAS:UDP:PORT ") + QString::number(m_udp->PortNr()));
    // After a read of 2, a stream still active writes max(1, 2) = 2; one switched on after a read
    // of 0 writes 1; an inactive one writes 0 whatever was read.
    const int enable = m_udp->Active() ? std::max(1, m_udpEnableRead) : 0;
    c.Send(QStringLiteral("MEAS:UDP:ENABLE ") + QString::number(enable));
    c.Send(QStringLiteral("MEAS:UDP:HOST ") + m_udp->IPAddress());
    return c.Ok();
}

void registerVibrationApps()
{
    RegisterNuvoAppClass<TNuvoDIN4150App>(QStringLiteral("DIN4150"), 1);
    RegisterNuvoAppClass<TNuvoDIN4150AppV2>(QStringLiteral("DIN4150"), 2);
    RegisterNuvoAppClass<TNuvoAnalogApp>(QStringLiteral("NuvoAnaLOG"), 2);
}
