/*
 * Reads, writes and watches the generator channels of the device with text commands built from
 * each channel's name. ReadSettings takes the channel count, drops the old channels and lets
 * readCan create and fill each one; WriteSettings sends the values back under the same names.
 * CheckState touches only the on/off state and relies on the list that a read or AddCan has built.
 * ParseBool is the common gate for state replies, while numbers go through unsignedOr, which
 * replaces unusable replies by a default.
 */
#include "qz/qzApps/core/qzNuvoCanSignalGeneratorLogApp.h"

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <exception>

namespace {

// The reply as an unsigned number of at most `max`, else the default.
quint32 unsignedOr(const QString& reply, quint32 def, quint32 max)
{
    // Parsed with 64 bits so that the full quint32 range fits and too large numbers are seen
    // before the cast. With a limit of 65535 the reply "70000" gives the default; a plain cast to
    // 16 bits would give 4464.
    int64_t v = 0;
    return TqzSCPI::StrToInt64(reply.trimmed(), v) && v >= 0 && v <= int64_t(max) ? quint32(v) : def;
}

} // namespace

TNuvoCan::TNuvoCan(QObject* parent)
    : TPersistent(parent)
{
}

void TNuvoCan::AssignTo(TPersistent* dest) const
{
    // The name is copied too, so the destination then addresses the same channel of the device.
    if (auto* d = qobject_cast<TNuvoCan*>(dest)) {
        d->m_name = m_name;
        d->m_bitrate = m_bitrate;
        d->m_state = m_state;
        d->m_cycle = m_cycle;
        d->m_id = m_id;
        d->m_type = m_type;
        d->m_amplitude = m_amplitude;
        d->m_period = m_period;
        d->m_phase = m_phase;
        return;
    }
    TPersistent::AssignTo(dest);
}

TNuvoSignalGeneratorApp::TNuvoSignalGeneratorApp(QObject* parent)
    : TNuvoApp(parent)
{
    SetID(QStringLiteral("nuvoSignalGenerator"));
    SetName(QStringLiteral("nuvoSignalGenerator"));
    SetMainVersion(1);
    SetVersion(0);
}

TNuvoSignalGeneratorApp::~TNuvoSignalGeneratorApp() = default;

// The list owns the channel. The returned pointer survives further AddCan calls, because only the
// unique_ptr moves when the vector grows, but not ClearCans or a new read.
TNuvoCan* TNuvoSignalGeneratorApp::AddCan(const QString& name)
{
    m_cans.push_back(std::make_unique<TNuvoCan>());
    m_cans.back()->SetName(name);
    return m_cans.back().get();
}

std::optional<bool> TNuvoSignalGeneratorApp::ParseBool(const QString& reply)
{
    const QString t = reply.trimmed();
    int64_t v = 0;
    // Numbers come first, and any nonzero one counts as true: "-1", the form WriteSettings sends,
    // as well as "1" or "2".
    if (TqzSCPI::StrToInt64(t, v))
        return v != 0;
    if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// Adds the channel before asking for its values, since its name is part of each query. When the
// state is unusable, the channel stays in the list with only name and bit rate set.
bool TNuvoSignalGeneratorApp::readCan(int k)
{
    TNuvoCan* can = AddCan(QStringLiteral("CAN%1").arg(k));
    const QString prefix = QStringLiteral("SIGG:") + can->Name();
    // Only logs an error reply and still returns it, so the caller decides: a number falls back to
    // its default, a state ends the read.
    auto ask = [&](const char* suffix, const char* errorText) {
        const QString reply = Send(prefix + QLatin1String(suffix));
        if (TqzSCPI::IsError(reply))
            GlobalLogger()->Error(qz::Format(qz::_(errorText), can->Name()));
        return reply;
    };
    can->SetBitrate(unsignedOr(ask(":BITR?", qz::N_("%s: Failed to read bitrate.")), 250000, 0xffffffffu));
    const QString state = ask(":STAT?", qz::N_("%s: Failed to read state."));
    const std::optional<bool> on = ParseBool(state);
    // No default is assumed for the state, as a guessed one could be written back later and switch
    // the generator.
    if (!on) {
        GlobalLogger()->Error(qz::Format(
            qz::_("%s: der Zustand \"%s\" ist kein Wahrheitswert; das Lesen wird abgebrochen."), can->Name(), state));
        return false;
    }
    can->SetState(*on);
    can->SetCycle(unsignedOr(ask(":CYCL?", qz::N_("%s: Failed to read cycle.")), 1000, 0xffffffffu));
    // The default id follows the position: CAN0 gets 1, CAN1 gets 2. The limit of 0xffff makes the
    // cast to quint16 lossless.
    can->SetId(quint16(unsignedOr(ask(":ID?", qz::N_("%s: Failed to read id.")), quint32(k + 1) & 0xffff, 0xffff)));
    can->SetSType(quint16(unsignedOr(ask(":SIGN:TYP?", qz::N_("%s: Failed to read signal type.")), 1, 0xffff)));
    can->SetSAmplitude(
        quint16(unsignedOr(ask(":SIGN:AMPL?", qz::N_("%s: Failed to read amplitude of signal.")), 1, 0xffff)));
    can->SetSPeriodlength(
        quint16(unsignedOr(ask(":SIGN:PER?", qz::N_("%s: Failed to read period length of signal.")), 2, 0xffff)));
    can->SetSPhasedelay(
        quint16(unsignedOr(ask(":SIGN:PHAS?", qz::N_("%s: Failed to read phase delay of signal.")), 0, 0xffff)));
    return true;
}

bool TNuvoSignalGeneratorApp::ReadSettings()
{
    try {
        if (!TNuvoApp::ReadSettings())
            return false;
        // A count above 64 gives 0 channels, not 64, because unsignedOr falls back to its default
        // instead of clamping.
        const int count = int(unsignedOr(Send(QStringLiteral("SIGG:COUN?")), 0, 64));
        // Cleared only after the count query, so an exception before this point leaves the old
        // channels in place. A failure later leaves those read so far.
        m_cans.clear();
        for (int k = 0; k < count; ++k)
            if (!readCan(k))
                return false;
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TNuvoSignalGeneratorApp::WriteSettings()
{
    TNuvoApp::WriteSettings();
    if (OnStopTimer)
        OnStopTimer(this);
    try {
        for (const auto& can : m_cans) {
            const QString prefix = QStringLiteral("SIGG:") + can->Name();
            // A failed command is logged and the next one is still sent. The suffix ends with a
            // blank that separates command and value, as in "SIGG:CAN0:BITR 250000".
            auto set = [&](const char* suffix, const QString& value, const char* errorText) {
                if (!SendChecked(prefix + QLatin1String(suffix) + value))
                    GlobalLogger()->Error(qz::Format(qz::_(errorText), can->Name()));
            };
            set(":BITR ", QString::number(can->Bitrate()), qz::N_("%s: Failed to set bitrate."));
            set(":STAT ", can->State() ? QStringLiteral("-1") : QStringLiteral("0"),
                qz::N_("%s: Failed to set state."));
            set(":CYCL ", QString::number(can->Cycle()), qz::N_("%s: Failed to set cycle."));
            set(":ID ", QString::number(can->Id()), qz::N_("%s: Failed to set id."));
            set(":SIGN:TYP ", QString::number(can->SType()), qz::N_("%s: Failed to set signal type."));
            set(":SIGN:AMPL ", QString::number(can->SAmplitude()), qz::N_("%s: Failed to set amplitude of signal."));
            set(":SIGN:PER ", QString::number(can->SPeriodlength()),
                qz::N_("%s: Failed to set period length of signal."));
            set(":SIGN:PHAS ", QString::number(can->SPhasedelay()), qz::N_("%s: Failed to set phase delay of signal."));
        }
        // Comes after the loop so that the values of every channel are set before the device
        // stores them. An exception in the loop skips it.
        if (!SendChecked(QStringLiteral("SIGG:SAV")))
            GlobalLogger()->Error(qz::_("Failed to write settings to device."));
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
    }
    // Stands behind the catch so that the timer starts again also after an exception.
    if (OnStartTimer)
        OnStartTimer(this);
    return true;
}

bool TNuvoSignalGeneratorApp::CheckState()
{
    // Only ever turns false, and the loop goes on after a change, so one call brings all channels
    // up to date.
    bool unchanged = true;
    for (const auto& can : m_cans) {
        const QString reply = Send(QStringLiteral("SIGG:") + can->Name() + QStringLiteral(":STAT?"));
        if (TqzSCPI::IsError(reply))
            GlobalLogger()->Error(qz::Format(qz::_("%s: Failed to read state."), can->Name()));
        const std::optional<bool> on = ParseBool(reply);
        if (!on) {
            GlobalLogger()->Error(
                qz::Format(qz::_("%s: der Zustand \"%s\" ist kein Wahrheitswert; der bekannte Zustand bleibt."),
                    can->Name(), reply));
            // An unreadable reply does not count as a change, and the remaining channels are still
            // asked.
            continue;
        }
        if (*on != can->State()) {
            can->SetState(*on);
            unchanged = false;
        }
    }
    return unchanged;
}
