/*
 * Converts event counter settings between a module's JSON entry and a list of channel objects.
 * FromJSON builds one channel per object in "channels", choosing the threshold type when a
 * "threshold" member is there, and keeps the source object with it. ToJSONObject starts from those
 * kept objects, so members that are not modelled survive the round trip. Elements that are not
 * objects travel through FChannelsCarried, which both directions share. Reading reports a bad
 * value by returning false, writing throws EHalvetError.
 */
#include "qz/qzHalvet/qzHalvetModuleEventCounter.h"

#include "base/qzTranslate.h"

using ET = EEventCounterEventType;

THvEventCounterChannel::THvEventCounterChannel(QString aInput, EEventCounterEventType aType, QString aOutput)
    : OutputChannelName(std::move(aOutput))
    , InputChannelName(std::move(aInput))
    , EventType(aType)
{
}

bool THvEventCounterChannel::SetEventTypeFromInt(int v)
{
    // The bounds match the enumerators 0 to 2 and have to grow with them: 2 gives evBOTH, 3 is
    // refused before the cast.
    if (v < 0 || v > 2)
        return false;
    EventType = static_cast<ET>(v);
    return true;
}

QString THvEventCounterChannel::EventTypeText(EEventCounterEventType t)
{
    switch (t) {
    case ET::evRISING:
        return QStringLiteral("Rising");
    case ET::evFALLING:
        return QStringLiteral("Falling");
    case ET::evBOTH:
        return QStringLiteral("Both");
    }
    return {};
}

THvEventCounterChannelThreshold::THvEventCounterChannelThreshold(
    QString aInput, EEventCounterEventType aType, QString aOutput, double aThreshold)
    : THvEventCounterChannel(std::move(aInput), aType, std::move(aOutput))
    , ThresholdValue(aThreshold)
{
}

void THalvetModuleEventCounterSettingsV2::Create()
{
    FFactory = QStringLiteral("eventcounter");
    FModuleName = QStringLiteral("EventCounter");
    PollingInterval_Ms = 500;
    EventCounterChannels.clear();
    THalvetModuleBase::Create();
}

void THalvetModuleEventCounterSettingsV2::Create(const QString& aModulName, const QString& aFactory)
{
    // Runs first because it sets both names itself; the arguments then replace them.
    THalvetModuleEventCounterSettingsV2::Create();
    FModuleName = aModulName;
    FFactory = aFactory;
}

void THalvetModuleEventCounterSettingsV2::InitJsonObject()
{
    // Puts the default name back, so a different name has to be assigned after this has run.
    FModuleName = QStringLiteral("EventCounter");
    THalvetModuleBase::InitJsonObject();
}

bool THalvetModuleEventCounterSettingsV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    try {
        if (const auto* v = HalvetMember(*cfg, "pollingInterval")) {
            PollingInterval_Ms = HalvetReadUInt(*v, "pollingInterval");
            // An interval out of range does not fail the read: 50 and 20000 both become 500, while
            // 100 and 10000 are kept.
            if (PollingInterval_Ms < 100 || PollingInterval_Ms > 10000)
                PollingInterval_Ms = 500;
        }
        // Emptied before the lookup, so an entry without a "channels" array leaves no counters
        // from an earlier read.
        EventCounterChannels.clear();
        FChannelsCarried.Clear();
        const auto* channels = HalvetMember(*cfg, "channels");
        if (channels && channels->is_array()) {
            for (const auto& e : *channels) {
                if (!e.is_object()) {
                    // Stored with the number of channels read before it, which marks its place: in
                    // [A, 5, B] with objects A and B, the 5 is carried at 1.
                    FChannelsCarried.Add(EventCounterChannels.size(), e);
                    continue;
                }
                std::unique_ptr<THvEventCounterChannel> c;
                // The mere presence of "threshold" decides the type, so it has to be looked up
                // before the object is created. A value that is not a number fails the whole read.
                if (const auto* t = HalvetMember(e, "threshold")) {
                    if (!t->is_number())
                        return false;
                    auto th = std::make_unique<THvEventCounterChannelThreshold>();
                    th->ThresholdValue = HalvetReadFloat(*t, "threshold");
                    c = std::move(th);
                } else {
                    c = std::make_unique<THvEventCounterChannel>();
                }
                c->Json = e;
                if (const auto* v = HalvetMember(e, "inputChannel"))
                    c->InputChannelName = HalvetReadText(*v, "inputChannel");
                if (const auto* v = HalvetMember(e, "outputChannel"))
                    c->OutputChannelName = HalvetReadText(*v, "outputChannel");
                // A missing or unknown text leaves the type at evRISING, the default of a new
                // channel.
                if (const auto* v = HalvetMember(e, "eventType")) {
                    const QString t = HalvetReadText(*v, "eventType");
                    if (HalvetSameText(t, QStringLiteral("rising")))
                        c->EventType = ET::evRISING;
                    else if (HalvetSameText(t, QStringLiteral("falling")))
                        c->EventType = ET::evFALLING;
                    else if (HalvetSameText(t, QStringLiteral("both")))
                        c->EventType = ET::evBOTH;
                }
                if (const auto* v = HalvetMember(e, "enableStartTimeChannel"))
                    c->EnableStartTimeChannel = HalvetReadBool(*v, "enableStartTimeChannel");
                EventCounterChannels.push_back(std::move(c));
            }
        }
    } catch (const EHalvetError&) {
        // Fields and channels read before the failing value keep what they got; nothing is rolled
        // back.
        return false;
    }
    return true;
}

THalvetJson* THalvetModuleEventCounterSettingsV2::ToJSONObject()
{
    if (!THalvetModuleBase::ToJSONObject())
        throw EHalvetError(qz::_("JSON-Objekt des EventCounter-Moduls fehlt!"));
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return FJsonObject.get();
    WriteUnlessDefault(*cfg, "pollingInterval", PollingInterval_Ms == 500, PollingInterval_Ms);
    THalvetJson* arr = HalvetMember(*cfg, "channels");
    // Without counters and without a stored key, no empty array is added.
    if (EventCounterChannels.empty() && !arr)
        return FJsonObject.get();
    if (!arr) {
        (*cfg)["channels"] = THalvetJson::array();
        arr = HalvetMember(*cfg, "channels");
    } else if (!arr->is_array()) {
        // Reading passes over such a value, but writing refuses to replace it.
        throw EHalvetError(qz::_("JSON-Wert ist kein Array: ") + QStringLiteral("channels"));
    }
    // Replaced in place, so that "channels" keeps its position among the keys.
    *arr = FChannelsCarried.Merge(EventCounterChannels.size(), [&](size_t i) {
        const THvEventCounterChannel& c = *EventCounterChannels[i];
        THalvetJson o = c.Json.is_object() ? c.Json : THalvetJson::object();
        HalvetPutValue(o, "inputChannel", c.InputChannelName);
        if (!c.OutputChannelName.isEmpty() || o.contains("outputChannel"))
            HalvetPutValue(o, "outputChannel", c.OutputChannelName);
        // A stored spelling of the same event type stays.
        const QString type = THvEventCounterChannel::EventTypeText(c.EventType);
        // Text that names no known type was read as evRISING, so here it differs from "Rising" and
        // is replaced.
        const THalvetJson* storedType = HalvetMember(o, "eventType");
        if (!storedType || !storedType->is_string()
            || !HalvetSameText(QString::fromStdString(storedType->get<std::string>()), type))
            HalvetPutValue(o, "eventType", type);
        // The cast holds because only the threshold class returns true from HasThreshold; another
        // class doing so would break it.
        if (c.HasThreshold())
            HalvetPutValue(o, "threshold", static_cast<const THvEventCounterChannelThreshold&>(c).ThresholdValue);
        // A false flag is written only over a stored one, so untouched entries gain no new key.
        if (c.EnableStartTimeChannel || o.contains("enableStartTimeChannel"))
            HalvetPutValue(o, "enableStartTimeChannel", c.EnableStartTimeChannel);
        return o;
    });
    return FJsonObject.get();
}
