/*
 * Moves the settings of the vibration monitor between the model and the device as text commands.
 * ReadSettings passes one Reader to helpers that fill channels, trace files, cloud services and
 * mail, and its result is what that Reader says at the end. WriteSettings sends the same groups
 * through one CommandChain, with the cloud services sent beside it. In both directions the
 * channels come first, then the data handler is refreshed, then the trace files follow.
 */
#include "qz/qzApps/core/qzNuvoDIN4150App.h"

#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

namespace {
const QString kEventTrace = QStringLiteral("TRACe:YLFTrig");
const QString kHistoryTrace = QStringLiteral("TRACe:YLFile");
const QString kDayTrace = QStringLiteral("TRACe:YLFDay");
} // namespace

TNuvoDIN4150Channel::TNuvoDIN4150Channel(QObject* parent)
    : TNuvoVibrationChannel(parent)
{
}

TNuvoDIN4150App::TNuvoDIN4150App(QObject* parent)
    : TNuvoApp(parent)
    , m_cloud(new TCollection(TCollection::factoryOf<qzVibration::TNuvoCloudServiceItem>(), this))
    , m_mail(new TNuvoDIN4150EmailConfig(this))
    , m_fileEvent(new TNuvoDIN4150TraceFileEvent(this))
    , m_fileHistory(new TNuvoDIN4150TraceFileHistory(this))
    , m_fileDay(new TNuvoDIN4150TraceFileDay(this))
{
    SetName(QStringLiteral("DIN4150"));
    SetID(QStringLiteral("DIN4150"));
    SetMainVersion(1);
    SetVersion(1);
    // Channel() casts to this class and gives null for an item of another one, so the factory and
    // the cast have to change together.
    SetChannelItemClass(TCollection::factoryOf<TNuvoDIN4150Channel>());
    SetChannelCount(8);
    for (int k = 0; k < NuvoVibration::kCloudServices; ++k)
        m_cloud->Add();
    SetDataHandler(std::make_unique<TNuvoDIN4150DataHandler>(this));
}

TNuvoDIN4150App::~TNuvoDIN4150App() = default;

qzVibration::TNuvoCloudServiceItem* TNuvoDIN4150App::CloudService(int index) const
{
    return qobject_cast<qzVibration::TNuvoCloudServiceItem*>(m_cloud->Items(index));
}

TNuvoDIN4150Channel* TNuvoDIN4150App::Channel(int index) const
{
    return qobject_cast<TNuvoDIN4150Channel*>(Channels()->Items(index));
}

bool TNuvoDIN4150App::ReadSettings()
{
    using namespace NuvoVibration;
    Reader r(*SCPIClient());
    // The reply is decoded into a local copy, so the preset keeps its old value when the word is
    // not recognised.
    TNuvoDIN4150CorePreset preset = m_preset;
    if (qzVibration::fromWireWord(TqzSCPI::GetField(r.Ask(QStringLiteral("AINput:FILT?")), 0), "cp", preset))
        m_preset = preset;
    TNuvoDIN4150TimebaseSync timebase = m_timebase;
    if (qzVibration::fromWireWord(
            TqzSCPI::GetField(r.Ask(QStringLiteral("SYSTem:SYNChronize:MODE?")), 0), "tb", timebase))
        m_timebase = timebase;
    ReadChannelCount(r, *this);
    // The model counts channels from 0 and the device from 1: Channel(0) is exchanged as number 1.
    for (int i = 0; i < GetChannelCount(); ++i)
        if (TNuvoDIN4150Channel* ch = Channel(i))
            ReadChannel(r, *ch, i + 1, true);
    RefreshDataHandler();
    ReadTrace(r, kHistoryTrace, *m_fileHistory, *Channels(), TNuvoVibrationTrace::History);
    ReadTrace(r, kDayTrace, *m_fileDay, *Channels(), TNuvoVibrationTrace::Day);
    ReadTrace(r, kEventTrace, *m_fileEvent, *Channels(), TNuvoVibrationTrace::Event);
    if (WithCloud())
        ReadCloud(r, *m_cloud);
    ReadMail(r, *m_mail);
    return r.Complete();
}

bool TNuvoDIN4150App::WriteSettings()
{
    using namespace NuvoVibration;
    // The base class's write runs before the chain exists, and its result is the chain's starting
    // value.
    CommandChain c(*SCPIClient(), TNuvoApp::WriteSettings());
    // The 2 is the length of the "cp" prefix that the read passes; a longer prefix would need both
    // places changed.
    c.Send(QStringLiteral("AINput:FILTer ") + qzVibration::wireWord(m_preset, 2));
    c.Send(QStringLiteral("SYSTem:SYNChronize:MODE ") + qzVibration::wireWord(m_timebase, 2));
    for (int i = 0; i < GetChannelCount(); ++i)
        if (TNuvoDIN4150Channel* ch = Channel(i))
            WriteChannel(c, *ch, i + 1, true);
    RefreshDataHandler();
    WriteTrace(c, kEventTrace, *m_fileEvent, *Channels(), TNuvoVibrationTrace::Event);
    WriteTrace(c, kHistoryTrace, *m_fileHistory, *Channels(), TNuvoVibrationTrace::History);
    WriteTrace(c, kDayTrace, *m_fileDay, *Channels(), TNuvoVibrationTrace::Day);
    WriteEventSettings(c, kEventTrace, *m_fileEvent);
    // Cloud replies decide nothing, but an address that could not be sent fails the write.
    const bool cloudSent = !WithCloud() || WriteCloud(*SCPIClient(), *m_cloud);
    WriteMail(c, *m_mail);
    return c.Ok() && cloudSent;
}

TNuvoDIN4150AppV2::TNuvoDIN4150AppV2(QObject* parent)
    : TNuvoDIN4150App(parent)
{
    // The base constructor has already set version 1 and filled the cloud collection, so the
    // version is replaced here. The collection still exists in version 2; WithCloud() keeps it out
    // of the exchange.
    SetMainVersion(2);
}
