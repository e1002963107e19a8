/*
 * Reads a measuring unit's signal list by SCPI, sets up one channel per signal and prepares their
 * live data. ReadSettings asks for the list, SplitInfo cuts the reply into fields, and the
 * channels are filled from these before the data handler is refreshed. Prepare then empties the
 * handler and updates its channels for a measurement. While data comes in, the handler warns of
 * samples whose signal id has no channel, using a set of ids that ClearData empties.
 */
#include "qz/qzApps/core/qzNuvoTarnoltApp.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QDateTime>

#include <climits>
#include <exception>
#include <vector>

TNuvoOrbeckChannel::TNuvoOrbeckChannel(QObject* parent)
    : TNuvoRidEdeChannel(parent)
{
}

TNuvoOrbeckDataHandler::TNuvoOrbeckDataHandler(TNuvoApp* owner)
    : TNuvoRidEdeDataHandler(owner)
{
}

std::unique_ptr<TqzVariableBase> TNuvoOrbeckDataHandler::CreateChannel(TNuvoChannel& appChannel)
{
    std::unique_ptr<TqzVariableBase> v = TNuvoRidEdeDataHandler::CreateChannel(appChannel);
    // Channels of other types and a null result fail the cast and pass through unchanged. Dividing
    // by 1000.0 keeps the milliseconds as a fraction.
    if (auto* xy = qobject_cast<TqzChannelXY*>(v.get()))
        xy->SetTriggerTime(qz::UnixSecondsToDateTime(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0));
    return v;
}

void TNuvoOrbeckDataHandler::ClearData()
{
    TNuvoRidEdeDataHandler::ClearData();
    m_reported.clear();
}

void TNuvoOrbeckDataHandler::UnknownSignal(uint16_t id, int32_t samples)
{
    // A call without samples returns before the id is remembered, so the warning is still due when
    // samples do arrive.
    if (samples <= 0 || m_reported.contains(int(id)))
        return;
    m_reported.insert(int(id));
    GlobalLogger()->Warning(qz::_("Kein Signal mit ID %d in Kanalliste gefunden!"), qz::Args(int(id)));
}

TNuvoTarnoltApp::TNuvoTarnoltApp(QObject* parent)
    : TNuvoApp(parent)
{
    SetName(QStringLiteral("Orbeck HBU"));
    SetID(QStringLiteral("orbeckHbu"));
    SetMainVersion(1);
    SetVersion(1);
    SetChannelItemClass(TCollection::factoryOf<TNuvoOrbeckChannel>());
    SetDataHandler(std::make_unique<TNuvoOrbeckDataHandler>(this));
}

TNuvoOrbeckChannel* TNuvoTarnoltApp::Channel(int index) const
{
    return qobject_cast<TNuvoOrbeckChannel*>(Channels()->Items(index));
}

// The reply 7,"Axle load",kN,0 gives the fields 7, Axle load, kN and 0. A quote sets hasField by
// itself, so "" still counts as an empty field and the groups of four stay aligned.
QStringList TNuvoTarnoltApp::SplitInfo(const QString& reply)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool hasField = false;
    for (const QChar c : reply) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            hasField = true;
        } else if (!quoted && (c == QLatin1Char(',') || c.unicode() <= 32)) {
            // A comma always ends a field; blanks end one only when it has begun.
            if (hasField || c == QLatin1Char(','))
                fields << field;
            field.clear();
            hasField = false;
        } else {
            field += c;
            hasField = true;
        }
    }
    if (hasField)
        fields << field;
    return fields;
}

bool TNuvoTarnoltApp::ReadSettings()
{
    const bool result = TNuvoApp::ReadSettings();
    if (!result)
        return false;
    try {
        const QString active = Send(QStringLiteral("QOV:ACTIVE?")).trimmed();
        // On "err" the old state stays; any other reply that is no number counts as inactive.
        if (active.compare(QLatin1String("err"), Qt::CaseInsensitive) == 0)
            GlobalLogger()->Error(qz::_("Command QOV:ACTIVE? unknown!"));
        else
            m_daqActive = TqzSCPI::StrToIntDef(active, 0) != 0;

        const QStringList fields = SplitInfo(Send(QStringLiteral("QOV:MEAS:INFO?")).trimmed());
        // A list that isn't made of whole groups leaves the channels alone and returns the base
        // result. An empty list passes this check with a count of 0.
        if (fields.size() % 4 != 0)
            return result;
        const int count = int(fields.size() / 4);
        // All ids are converted before SetChannelCount touches the channels, so a bad id in the
        // last group can't leave a half-changed list.
        std::vector<int> ids(std::size_t(count), -1);
        for (int k = 0; k < count; ++k) {
            int64_t id = 0;
            if (!TqzSCPI::StrToInt64(fields[4 * k].trimmed(), id) || id < INT_MIN || id > INT_MAX) {
                GlobalLogger()->Error(qz::Format(
                    qz::_("QOV:MEAS:INFO?: die Signalnummer \"%s\" ist keine Zahl; die Kanäle bleiben unverändert."),
                    fields[4 * k]));
                return false;
            }
            ids[std::size_t(k)] = int(id);
        }
        SetChannelCount(count);
        for (int k = 0; k < count; ++k) {
            TNuvoOrbeckChannel* ch = Channel(k);
            if (!ch)
                continue;
            ch->SetChannelType(qzDevices::sctCANInput);
            // Group k starts at field 4 * k: for k = 1 the name is field 5 and the unit field 6.
            ch->SetName(fields[4 * k + 1]);
            ch->SetActive(true);
            ch->SetyUnit(fields[4 * k + 2]);
            ch->SetSignalIdx(ids[std::size_t(k)]);
        }
        RefreshDataHandler();
        return result;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TNuvoTarnoltApp::Prepare()
{
    try {
        if (!Connected() && !Connect(false))
            return false;
        // This also empties the set of reported ids, so an id that is still unknown gets its
        // warning again.
        DataHandler()->ClearData();
        DataHandler()->UpdateChannels();
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

void TNuvoTarnoltApp::InitDataReader(TNuvoDataReaderBase& reader)
{
    reader.SetSCPICommandGetData(QStringLiteral("QOV:MEAS:DATA?"));
}

bool TNuvoTarnoltApp::SetDaqActiveOnDevice(bool active)
{
    const QString command = QStringLiteral("QOV:ACTIVE %1").arg(active ? 1 : 0);
    if (!SendChecked(command)) {
        GlobalLogger()->Error(qz::_("Befehl nicht ausgeführt: ") + command);
        return false;
    }
    GlobalLogger()->Write(qz::_("Befehl ausgeführt: ") + command, lml_info);
    // SetDaqActive changes just this member, whereas here the device has to accept the command
    // first.
    m_daqActive = active;
    return true;
}
