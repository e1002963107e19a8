/*
 * Keeps the connection profiles with their output lists, moves them to and from XML files, and
 * works out the text that each list entry sends. A profile owns a telemetry and an attribute list;
 * both carry the player pointer through which an entry reads the sample at the play time or an
 * internal channel such as the used memory. Numeric limits are checked when a settings file is
 * loaded, and together with the topics on import and before connecting. The check methods return
 * an empty string when there is nothing to object to.
 */
#include "programs/pellquin/core/qzPellquinSettings.h"

#include "base/qzWireFormat.h"

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "base/qzXMLObjectStore.h"
#include "programs/pellquin/core/pellquinConsts.h"
#include "qz/qzData/qzDataFiler.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cmath>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

IPellquinPlayer::~IPellquinPlayer() = default;

// NaN and infinity are sorted out first, as JSON has no number for them. Their words fail
// IsJsonNumber and so go out as quoted strings.
QString MQTTValueText(double value)
{
    // Fixed-point with 8 decimals turned values below 5e-9 into 0 and 6 significant digits
    // changed counters: the receiver must get the recorded number.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return QString::fromStdString(qz::JsonNumber(value));
}

TMQTTChannel::TMQTTChannel(QObject* parent)
    : TCollectionItem(parent)
{
}

// An entry without a name is called by its place: the third one gets the prefix followed by 3.
// Such a name changes when the entry moves within the list.
QString TMQTTChannel::ChannelName() const
{
    if (!FChannelName.isEmpty())
        return FChannelName;
    return QString::fromLatin1(pellquin::kEntryNamePrefix) + QString::number(Index() + 1);
}

// An entry keeps no player of its own but asks the list it belongs to. Outside a TMQTTChannels
// list the result is null, which Value has to allow for.
IPellquinPlayer* TMQTTChannel::Player() const
{
    const auto* list = qobject_cast<const TMQTTChannels*>(Collection());
    return list ? list->Player() : nullptr;
}

// Although const, this stores the text and, for file channels, the text flag, so ValueIsText is
// right only after a call. An inactive entry or a stopped player gives "--" without overwriting
// the stored text. A manual entry returns the text it was given.
QString TMQTTChannel::Value() const
{
    IPellquinPlayer* player = Player();
    switch (FChannelType) {
    case mcdtChannel: {
        FValueIsText = false;
        if (!FActive || !player || !player->PlayerRunning())
            return QStringLiteral("--");
        // Text channels are asked first, because the numeric lookup below cannot report a miss:
        // its result is ignored and a channel that is not found gives the text for 0.
        if (QString text; player->FileTextAt(ChannelName(), text)) {
            FValueIsText = true;
            FValue = text;
            return FValue;
        }
        double v = 0;
        player->FileValueAt(ChannelName(), v);
        FValue = MQTTValueText(v);
        return FValue;
    }
    case mcdtInternal: {
        TMQTTInternalChannel* internal
            = player && player->InternalChannels() ? player->InternalChannels()->FindByName(ChannelName()) : nullptr;
        FValue = internal ? internal->Value() : QString();
        return FValue;
    }
    case mcdtManual:
        break;
    }
    return FValue;
}

TMQTTChannels::TMQTTChannels(IPellquinPlayer* player, QObject* parent)
    : TCollection(TCollection::factoryOf<TMQTTChannel>(), parent)
    , FPlayer(player)
{
}

// An empty name is not set, so the entry keeps its name by position. The cast holds because the
// list's factory creates nothing but TMQTTChannel.
TMQTTChannel* TMQTTChannels::AddChannel(TMQTTChannelDataType type, const QString& name, const QString& value)
{
    auto* c = static_cast<TMQTTChannel*>(Add());
    c->SetChannelType(type);
    if (!name.isEmpty())
        c->SetChannelName(name);
    c->SetValue(value);
    return c;
}

// Compares the name as ChannelName gives it, so unnamed entries are found by their positional name
// too. Among equal names the first one wins.
TMQTTChannel* TMQTTChannels::FindByName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ChannelName().compare(name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}

// Sets every entry anew, whatever it was before: manual and internal entries become active, file
// entries only if the file has a channel of that name. A null file is allowed and switches all
// file entries off.
void TMQTTChannels::CheckChannels(const TqzDataFiler* file)
{
    for (int i = 0; i < Count(); ++i) {
        TMQTTChannel* c = Items(i);
        c->SetActive(true);
        if (c->ChannelType() == mcdtChannel)
            c->SetActive(file && file->ChannelsByName(c->ChannelName()) != nullptr);
    }
}

// Both lists are children of the profile, which deletes them with itself; the plain pointers need
// no release in the destructor.
TPellquinSetting::TPellquinSetting(IPellquinPlayer* player, QObject* parent)
    : TCollectionItem(parent)
    , FDeviceID(QString::fromLatin1(pellquin::kDefaultDeviceID))
    , FTelemetryURL(QString::fromLatin1(pellquin::kDefaultTelemetryURL))
    , FAttributesURL(QString::fromLatin1(pellquin::kDefaultAttributesURL))
    , FTelemetryChannels(new TMQTTChannels(player, this))
    , FAttributeChannels(new TMQTTChannels(player, this))
{
}

TPellquinSetting::~TPellquinSetting() = default;

QString TPellquinSetting::StoredUserName() const
{
    return FUserName.toStored(QStringLiteral("UserName"));
}

void TPellquinSetting::SetStoredUserName(const QString& v)
{
    FUserName.fromStored(v, QStringLiteral("UserName"));
}

QString TPellquinSetting::TopicProblem(const QString& topic)
{
    if (topic.contains(QLatin1Char('+')) || topic.contains(QLatin1Char('#')))
        return qz::_("Der Pfad „%1“ enthält „+“ oder „#“: diese Platzhalter gelten nur beim Abonnieren; an sie kann "
                     "nicht gesendet werden.")
            .arg(topic);
    return QString();
}

// Gives the first problem only, the topics ahead of the numbers, so a profile with several faults
// shows them one after the other.
QString TPellquinSetting::Problem() const
{
    for (const QString& topic : { FTelemetryURL, FAttributesURL })
        if (const QString p = TopicProblem(topic); !p.isEmpty())
            return p;
    return RangeProblem();
}

QString TPellquinSetting::RangeProblem() const
{
    // Timers count milliseconds in an int.
    const struct {
        double value;
        double unitMs;
        double minimum;
        const char* caption;
    } ranges[] = {
        { FInterval, 1000.0, 0, qz::N_("Sendeintervall für Telemetrie Daten (s)") },
        { FConnectionTimeoutSeconds, 1000.0, 0, qz::N_("Timeout beim Verbinden (s)") },
        { FReconnectIntervalHours, 3600.0 * 1000.0, 0, qz::N_("Reconnect nach (N) Stunden") },
    };
    for (const auto& r : ranges) {
        // The largest whole number of units that still fits: 2147483 seconds or 596 hours.
        // Rounding down keeps the limit shown in the message an accepted value.
        const double maximum = std::floor(double(INT_MAX) / r.unitMs);
        // The negation also refuses NaN, which a test for "too small or too large" would let
        // through.
        if (!(r.value >= r.minimum && r.value <= maximum))
            return qz::_("Der Wert %1 für „%2“ liegt außerhalb des erlaubten Bereichs (%3 bis %4).")
                .arg(qz::FloatToStr(r.value), qz::_(r.caption), qz::FloatToStr(r.minimum), qz::FloatToStr(maximum));
    }
    return QString();
}

void TPellquinSetting::SetPlayer(IPellquinPlayer* p)
{
    FTelemetryChannels->SetPlayer(p);
    FAttributeChannels->SetPlayer(p);
}

// The factory hands the player to every profile it creates, so those read from a file are tied to
// it like those added by hand.
TPellquinSettings::TPellquinSettings(IPellquinPlayer* player, QObject* parent)
    : TCollection([player] { return std::make_unique<TPellquinSetting>(player); }, parent)
    , FPlayer(player)
{
}

TPellquinSetting* TPellquinSettings::FindByName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}

// Looks for the object itself and not for its name, so profiles of equal name are told apart.
int TPellquinSettings::IndexOf(const TPellquinSetting* s) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i) == s)
            return i;
    return -1;
}

// A profile that is not in this list, or null, is ignored.
void TPellquinSettings::Remove(TPellquinSetting* s)
{
    const int i = IndexOf(s);
    if (i >= 0)
        Delete(i);
}

// Reads the file twice, first into a trial list without a player. One profile with a number out of
// range refuses the whole file. Topics are not checked here: a profile with a wildcard loads and
// can be corrected, and Connect refuses it until then.
bool TPellquinSettings::LoadFromFile(const QString& fileName)
{
    // Checked in a copy first, so that a refused file leaves the list as it was.
    TPellquinSettings probe;
    if (!LoadObjectFromFile(&probe, QString::fromLatin1(pellquin::kSettingsPath), fileName))
        return false;
    for (int i = 0; i < probe.Count(); ++i) {
        const QString problem = probe.Items(i)->RangeProblem();
        if (problem.isEmpty())
            continue;
        GlobalLogger()->Error(qz::_("Die Einstellungsdatei %1 wird nicht geladen, die Datei bleibt erhalten: "
                                    "Einstellung „%2“: %3")
                                  .arg(fileName, probe.Items(i)->Name(), problem));
        return false;
    }
    return LoadObjectFromFile(this, QString::fromLatin1(pellquin::kSettingsPath), fileName);
}

bool TPellquinSettings::SaveToFile(const QString& fileName)
{
    return SaveObjectToFile(this, QString::fromLatin1(pellquin::kSettingsPath), fileName);
}

void TPellquinSettings::ExportSetting(TPellquinSetting& setting, const QString& fileName, bool withToken)
{
    // The token is protected for this user account: another account cannot read it anyway.
    const QString token = setting.UserName();
    const bool leaveOut = !withToken && !token.isEmpty();
    if (leaveOut)
        setting.SetUserName(QString());
    const bool saved = SaveObjectToFile(&setting, QString::fromLatin1(pellquin::kExportPath), fileName);
    // The token is put back before the result is looked at, so a failed save cannot leave the
    // profile without it.
    if (leaveOut)
        setting.SetUserName(token);
    if (!saved)
        throw qz::EFileError(qz::_("Die Einstellung konnte nicht in %1 gespeichert werden.").arg(fileName));
}

// Every failure raises an exception, so a returned profile is valid and already in the list.
TPellquinSetting* TPellquinSettings::ImportSetting(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        throw qz::EFileError(qz::_("Die Datei %1 existiert nicht.").arg(fileName));
    TqzXMLObjectStore store(QStringLiteral("ObjectStore"), 2);
    store.LoadFromFile(fileName); // raises for a file that is no settings file
    if (!store.PathExists(QString::fromLatin1(pellquin::kExportPath)))
        throw qz::EConvertError(qz::_("Die Datei %1 enthält keine Einstellung.").arg(fileName));
    // The profile is added first because the store fills an existing object; if the check then
    // fails it is taken out again and the list is as before.
    TPellquinSetting* s = AddSetting();
    store.GetObject(QString::fromLatin1(pellquin::kExportPath), s);
    if (const QString problem = s->Problem(); !problem.isEmpty()) {
        Remove(s);
        throw qz::EConvertError(qz::_("Die Einstellung in %1 wird nicht übernommen: %2").arg(fileName, problem));
    }
    return s;
}

TMQTTInternalChannel::TMQTTInternalChannel(QObject* parent)
    : TCollectionItem(parent)
{
}

TMQTTInternalChannels::TMQTTInternalChannels(QObject* parent)
    : TCollection(TCollection::factoryOf<TMQTTInternalChannel>(), parent)
{
}

TMQTTInternalChannel* TMQTTInternalChannels::FindByName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}

// Adds without looking for existing entries, so it is meant to be called once per list, as the
// player's constructor does.
void TMQTTInternalChannels::CreateDefaults()
{
    auto* used = static_cast<TMQTTInternalChannel*>(Add());
    used->SetName(QString::fromLatin1(pellquin::kUsedMemoryName));
    used->SetYUnit(QString::fromLatin1(pellquin::kUsedMemoryUnit));
    used->SetCompute([] { return QString::number(pellquin::UsedMemoryBytes()); });
}

namespace pellquin {

// Gives 0 when the figure cannot be read or the platform is not Linux.
qint64 UsedMemoryBytes()
{
#if defined(Q_OS_LINUX)
    // The second number of statm: pages resident in memory.
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    if (parts.size() < 2)
        return 0;
    // The file counts pages and not bytes: 1200 pages of 4096 bytes give 4,915,200.
    return parts[1].toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
#else
    return 0;
#endif
}

// Drops other characters instead of replacing them: " Speed (km/h) " becomes "Speed_kmh". Trimming
// comes before the replacement, or outer blanks would turn into underscores. A text of nothing but
// dropped characters gives an empty name.
QString MakeValidVariableName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')
            || c == QLatin1Char(' '))
            out.append(c);
    return out.trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The file name is appended as it stands, so the directory has to come with its closing separator.
QString DefaultSettingsFile()
{
    return qz::GetLocalDir(QString::fromLatin1(kLocalDirName), QString::fromLatin1(kSettingsSubDir))
        + QString::fromLatin1(kSettingsFileName);
}

} // namespace pellquin
