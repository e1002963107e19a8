/*
 * Holds the accelerometer settings and converts them between fields and the module's JSON
 * configuration. The setters accept only values from the static lists, while FromJSON also takes
 * unlisted numbers, with a warning. ToJSONObject starts from the JSON object of the base class and
 * merges the fields in, adding the "sensor" and "channelnames" sections only where a field calls
 * for them. FUnknownRangeText links reading and writing: while it is filled, it is written in
 * place of FMeasureRange.
 */
#include "qz/qzHalvet/qzHalvetModuleAccelerometer.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"

#include <algorithm>

namespace {

bool inList(const std::vector<uint32_t>& list, uint32_t v)
{
    return std::find(list.begin(), list.end(), v) != list.end();
}

// A value read from the file: taken as it stands, with a warning when the device list lacks it.
void readListed(const THalvetJson& o, const char* key, const std::vector<uint32_t>& list, uint32_t& field)
{
    const THalvetJson* v = HalvetMember(o, key);
    if (!v)
        return;
    field = HalvetReadUInt(*v, key);
    if (!inList(list, field))
        GlobalLogger()->Warning(qz::_("Accelerometer: Wert %1 für \"%2\" wird nicht unterstützt.")
                                    .arg(field)
                                    .arg(QString::fromLatin1(key)));
}

// Returns the section under `key`, making an empty one if it is absent. A value of another type
// raises EHalvetError; FromJSON passes over such a section, so the error comes up on writing.
THalvetJson& objectMember(THalvetJson& cfg, const char* key)
{
    THalvetJson* m = HalvetMember(cfg, key);
    if (!m) {
        cfg[key] = THalvetJson::object();
        return cfg[key];
    }
    if (!m->is_object())
        throw EHalvetError(qz::_("JSON-Wert ist kein Objekt: ") + QString::fromLatin1(key));
    return *m;
}

} // namespace

// The list is built on the first call and shared by later ones, so callers may keep the reference.
const std::vector<uint32_t>& THalvetModuleAccelerometerSettingsV2::RmsIntervals()
{
    static const std::vector<uint32_t> v = { 50, 100, 500, 1000 };
    return v;
}

const std::vector<uint32_t>& THalvetModuleAccelerometerSettingsV2::ExtremesIntervals()
{
    static const std::vector<uint32_t> v = { 100, 1000, 10000, 60000 };
    return v;
}

const std::vector<uint32_t>& THalvetModuleAccelerometerSettingsV2::SampleRates()
{
    static const std::vector<uint32_t> v = { 1, 10, 100, 200, 400 };
    return v;
}

// In the JSON these numbers carry a "g", 4 being "4g". FromJSON compares with its own fixed texts,
// so a new range has to be added there too.
const std::vector<uint32_t>& THalvetModuleAccelerometerSettingsV2::MeasureRanges()
{
    static const std::vector<uint32_t> v = { 2, 4, 8 };
    return v;
}

bool THalvetModuleAccelerometerSettingsV2::SetRmsInterval(uint32_t v)
{
    if (!inList(RmsIntervals(), v))
        return false;
    FRmsInterval = v;
    return true;
}

bool THalvetModuleAccelerometerSettingsV2::SetExtremesInterval(uint32_t v)
{
    if (!inList(ExtremesIntervals(), v))
        return false;
    FExtremesInterval = v;
    return true;
}

bool THalvetModuleAccelerometerSettingsV2::SetSampeRate(uint32_t v)
{
    if (!inList(SampleRates(), v))
        return false;
    FSampeRate = v;
    return true;
}

bool THalvetModuleAccelerometerSettingsV2::SetMeasureRange(uint32_t v)
{
    if (!inList(MeasureRanges(), v))
        return false;
    FMeasureRange = v;
    // Otherwise the kept text would still win in ToJSONObject and the new range would not be
    // written.
    FUnknownRangeText.clear();
    return true;
}

void THalvetModuleAccelerometerSettingsV2::Create()
{
    FFactory = QStringLiteral("accelerometer");
    FModuleName = QStringLiteral("Accelerometer");
    FRmsInterval = 1000;
    FExtremesInterval = 1000;
    FSampeRate = 100;
    FMeasureRange = 8;
    FUnknownRangeText.clear();
    ChannelNameXAxis.clear();
    ChannelNameYAxis.clear();
    ChannelNameZAxis.clear();
    THalvetModuleBase::Create();
    InitJsonObject();
}

void THalvetModuleAccelerometerSettingsV2::Create(const QString& aModulName, const QString& aFactory)
{
    THalvetModuleAccelerometerSettingsV2::Create();
    FModuleName = aModulName;
    FFactory = aFactory;
    // Needed a second time, because the call inside Create() ran while the default names were
    // still set.
    InitJsonObject();
}

// Members absent from the JSON leave their fields as they stand. An EHalvetError while reading the
// members becomes false, and fields read before it keep their new values.
bool THalvetModuleAccelerometerSettingsV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    try {
        readListed(*cfg, "rmsInterval", RmsIntervals(), FRmsInterval);
        readListed(*cfg, "extremesInterval", ExtremesIntervals(), FExtremesInterval);
        const THalvetJson* sensor = HalvetMember(*cfg, "sensor");
        if (sensor && sensor->is_object()) {
            readListed(*sensor, "rate", SampleRates(), FSampeRate);
            if (const auto* v = HalvetMember(*sensor, "range")) {
                const QString text = HalvetReadText(*v, "range");
                // Case does not matter: "8G" becomes "8g", and its first character gives 8. For
                // "16g", FMeasureRange stays as it was and the text is kept in its original case.
                const QString lower = text.toLower();
                if (lower == QLatin1String("2g") || lower == QLatin1String("4g") || lower == QLatin1String("8g")) {
                    FMeasureRange = lower.left(1).toUInt();
                    FUnknownRangeText.clear();
                } else {
                    FUnknownRangeText = text;
                    GlobalLogger()->Warning(
                        qz::_("Accelerometer: Messbereich \"%1\" wird nicht unterstützt.").arg(text));
                }
            }
        }
        const THalvetJson* names = HalvetMember(*cfg, "channelnames");
        if (names && names->is_object()) {
            if (const auto* v = HalvetMember(*names, "xaxis"))
                ChannelNameXAxis = HalvetReadText(*v, "xaxis");
            if (const auto* v = HalvetMember(*names, "yaxis"))
                ChannelNameYAxis = HalvetReadText(*v, "yaxis");
            if (const auto* v = HalvetMember(*names, "zaxis"))
                ChannelNameZAxis = HalvetReadText(*v, "zaxis");
        }
    } catch (const EHalvetError&) {
        return false;
    }
    return true;
}

THalvetJson* THalvetModuleAccelerometerSettingsV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return nullptr;
    const bool unknownRange = !FUnknownRangeText.isEmpty();
    const QString x = ChannelNameXAxis.trimmed();
    const QString y = ChannelNameYAxis.trimmed();
    const QString z = ChannelNameZAxis.trimmed();
    // The rate is compared with 10, not with its default: an item at 100 always writes "sensor".
    const bool sensorWanted = JsonKeyExists(cfg, "sensor") || FSampeRate != 10 || FMeasureRange != 8 || unknownRange;
    const bool namesWanted = JsonKeyExists(cfg, "channelnames") || !x.isEmpty() || !y.isEmpty() || !z.isEmpty();
    // Sections are made before the members that move are written, so that a new section stands in
    // front of them already on the first write and a second write gives the same text.
    if (sensorWanted)
        (void)objectMember(*cfg, "sensor");
    if (namesWanted)
        (void)objectMember(*cfg, "channelnames");
    WriteUnlessDefault(*cfg, "rmsInterval", FRmsInterval == 1000, FRmsInterval);
    WriteUnlessDefault(*cfg, "extremesInterval", FExtremesInterval == 1000, FExtremesInterval);
    if (sensorWanted) {
        // Fetched again, since the writes in between can move the members of cfg and a reference
        // kept from above might no longer hold.
        THalvetJson& sensor = objectMember(*cfg, "sensor");
        // With the defaults 100 and 8 and no stored section, "sensor" ends up holding the rate
        // alone.
        WriteWhen(sensor, "rate", FSampeRate != 10 || JsonKeyExists(&sensor, "rate"), FSampeRate);
        // A range of 8 is written only if the member is already there, so that going back from 4
        // to 8 also updates a stored "4g".
        if (FMeasureRange != 8 || unknownRange || JsonKeyExists(&sensor, "range"))
            SetJsonValue(
                sensor, "range", false, unknownRange ? FUnknownRangeText : QStringLiteral("%1g").arg(FMeasureRange));
    }
    if (namesWanted) {
        THalvetJson& names = objectMember(*cfg, "channelnames");
        // A stored name that reads as the same name once trimmed stays as stored.
        const auto put = [&names](const char* key, const QString& v) {
            // With " X " stored and "X" in the field, both trim to "X" and the stored spaces
            // remain. A field that was cleared is written as empty text if the key exists, so that
            // the old name does not come back.
            const THalvetJson* stored = HalvetMember(names, key);
            if (stored && stored->is_string() && QString::fromStdString(stored->get<std::string>()).trimmed() == v) {
                SetJsonValue(names, key, false, QString::fromStdString(stored->get<std::string>()));
                return;
            }
            WriteWhen(names, key, !v.isEmpty() || JsonKeyExists(&names, key), v);
        };
        put("xaxis", x);
        put("yaxis", y);
        put("zaxis", z);
    }
    // The object still belongs to FJsonObject; callers must not delete it.
    return FJsonObject.get();
}
