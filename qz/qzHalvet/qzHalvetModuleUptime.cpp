/*
 * Holds the uptime settings and moves them between fields and JSON while keeping what the stored
 * document already contains. Each trigger has its condition in two forms, the text CountIf and an
 * operator with a value, and setting one form updates the other if the text starts with a known
 * operator. FromJSON splits the trigger array into trigger objects and carried elements;
 * ToJSONObject merges both again, starting from the object each trigger was read from. The
 * defaults assigned in InitJsonObject are compared again when writing, so both places have to
 * agree.
 */
#include "qz/qzHalvet/qzHalvetModuleUptime.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"

namespace {

using C = EUptimeTriggerChannelCondition;

// Tested in this order, so that ">=" is not taken for ">".
const std::pair<const char*, C> kOperators[] = { { ">=", C::tccGreaterEqual }, { "<=", C::tccLowerEqual },
    { "==", C::tccEQUAL }, { "!=", C::tccNotEqual }, { ">", C::tccGreater }, { "<", C::tccLower } };

// Fifteen significant digits turn the double 0.1 into "0.1", where 17 would give
// 0.10000000000000001. A value stored by SetCountIf is already a string and comes back unchanged.
QString valueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

// Counterpart of kOperators for writing. tccBOOL has no operator and gives an empty text, as does
// a value outside the enum, which reaches the last return. A new condition needs an entry in both
// places, or it could be written but not read back.
QString THalvetUptimeTriggerChannel::OperatorText(EUptimeTriggerChannelCondition c)
{
    switch (c) {
    case C::tccEQUAL:
        return QStringLiteral("==");
    case C::tccGreaterEqual:
        return QStringLiteral(">=");
    case C::tccLowerEqual:
        return QStringLiteral("<=");
    case C::tccBOOL:
        return {};
    case C::tccGreater:
        return QStringLiteral(">");
    case C::tccLower:
        return QStringLiteral("<");
    case C::tccNotEqual:
        return QStringLiteral("!=");
    }
    return {};
}

void THalvetUptimeTriggerChannel::SetCountIf(const QString& text)
{
    QString t = text;
    // Inner blanks go as well, so "> = 5" becomes ">=5" and is recognised; trimmed() then takes
    // tabs and line breaks off the ends.
    t.remove(QLatin1Char(' '));
    t = t.trimmed();
    // Stored before an operator is looked for, so a text that matches none is still what CountIf()
    // returns.
    FCountIf = t;
    if (t.isEmpty()) {
        FCondition = C::tccBOOL;
        FValue = QString();
        return;
    }
    // With ">" tested first, ">=5" would end up as tccGreater with the value "=5", and the rebuilt
    // text would still look right.
    for (const auto& [op, cond] : kOperators) {
        const QString opText = QString::fromLatin1(op);
        if (!t.startsWith(opText))
            continue;
        QString value = t;
        value.remove(opText);
        FCondition = cond;
        FValue = value;
        FCountIf = opText + value;
        return;
    }
    // Only an operator in front is understood; 'x<=3' must not become '<=x3'.
    GlobalLogger()->Warning(qz::_("CountIf wird nicht unterstützt: ") + t);
}

// FValue survives a change to tccBOOL although CountIf turns empty: after ">5", tccBOOL gives ""
// and a following tccLower gives "<5".
void THalvetUptimeTriggerChannel::SetTriggerCondition(EUptimeTriggerChannelCondition v)
{
    FCondition = v;
    rebuildCountIf();
}

// Under tccBOOL the value is stored but CountIf stays empty; it appears in the text once an
// operator is set.
void THalvetUptimeTriggerChannel::SetTriggerValue(const QVariant& v)
{
    FValue = v;
    rebuildCountIf();
}

void THalvetUptimeTriggerChannel::rebuildCountIf()
{
    FCountIf = FCondition == C::tccBOOL ? QString() : OperatorText(FCondition) + valueText(FValue);
}

void THalvetModuleUptimeSettingsV2::Create()
{
    TriggerChannels.clear();
    THalvetModuleBase::Create();
}

void THalvetModuleUptimeSettingsV2::Create(const QString& aModulName, const QString& aFactory)
{
    // The qualified call runs exactly this class's Create(), even on a derived object. The names
    // follow it so that nothing set there can replace them.
    THalvetModuleUptimeSettingsV2::Create();
    FModuleName = aModulName;
    FFactory = aFactory;
}

void THalvetModuleUptimeSettingsV2::InitJsonObject()
{
    FFactory = QStringLiteral("uptime");
    FModuleName = QStringLiteral("Uptime");
    Filename.clear();
    PollingIntervallMs = 1000;
    ReproductionTimeoutMs = 60000;
    WriteIntervallMs = 60000;
    THalvetModuleBase::InitJsonObject();
}

// An absent key leaves its field untouched here, so earlier values remain. An EHalvetError from a
// reader becomes false, with the fields read before it already changed;
// THalvetJsonParserV2::CreateModuleObject turns that false into an exception with the module's
// message.
bool THalvetModuleUptimeSettingsV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    try {
        if (const auto* v = HalvetMember(*cfg, "fileName"))
            Filename = HalvetReadText(*v, "fileName");
        if (const auto* v = HalvetMember(*cfg, "pollingIntervalMs"))
            PollingIntervallMs = HalvetReadUInt(*v, "pollingIntervalMs");
        if (const auto* v = HalvetMember(*cfg, "writeIntervalMs"))
            WriteIntervallMs = HalvetReadUInt(*v, "writeIntervalMs");
        if (const auto* v = HalvetMember(*cfg, "reproductionTimeoutMs"))
            ReproductionTimeoutMs = HalvetReadUInt(*v, "reproductionTimeoutMs");
        const auto* triggers = HalvetMember(*cfg, "triggerChannels");
        if (triggers && triggers->is_array()) {
            // Both lists are replaced together, because the positions of the carried elements
            // refer to the triggers read with them.
            TriggerChannels.clear();
            FTriggersCarried.Clear();
            for (const auto& e : *triggers) {
                if (!e.is_object()) {
                    // The position is the number of triggers read so far: in [a, 5, b], with a and
                    // b objects, 5 is stored with position 1.
                    FTriggersCarried.Add(TriggerChannels.size(), e);
                    continue;
                }
                auto t = std::make_unique<THalvetUptimeTriggerChannel>();
                // Preserves keys that have no field here, since ToJSONObject edits a copy of this
                // object.
                t->Json = e;
                if (const auto* v = HalvetMember(e, "inputChannel"))
                    t->InputChannel = HalvetReadText(*v, "inputChannel");
                if (const auto* v = HalvetMember(e, "counterChannel"))
                    t->OutputChannel = HalvetReadText(*v, "counterChannel");
                else if (const auto* o = HalvetMember(e, "outputChannel"))
                    t->OutputChannel = HalvetReadText(*o, "outputChannel");
                const auto* c = HalvetMember(e, "countIf");
                t->SetCountIf(c ? HalvetReadText(*c, "countIf") : QString());
                if (const auto* v = HalvetMember(e, "offset"))
                    t->Offset_Secs = HalvetReadInt(*v, "offset");
                if (const auto* v = HalvetMember(e, "counterVariable"))
                    t->CounterVariable = HalvetReadText(*v, "counterVariable");
                TriggerChannels.push_back(std::move(t));
            }
        }
    } catch (const EHalvetError&) {
        return false;
    }
    return true;
}

THalvetJson* THalvetModuleUptimeSettingsV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return FJsonObject.get();
    WriteUnlessDefault(*cfg, "reproductionTimeoutMs", ReproductionTimeoutMs == 60000, ReproductionTimeoutMs);
    WriteUnlessDefault(*cfg, "writeIntervalMs", WriteIntervallMs == 60000, WriteIntervallMs);
    // An emptied name is still written if the key exists; otherwise the old name would stay in the
    // JSON.
    WriteWhen(*cfg, "fileName", !Filename.trimmed().isEmpty() || JsonKeyExists(cfg, "fileName"), Filename.trimmed());
    WriteUnlessDefault(*cfg, "pollingIntervalMs", PollingIntervallMs == 1000, PollingIntervallMs);
    THalvetJson list = FTriggersCarried.Merge(TriggerChannels.size(), [&](size_t i) {
        const THalvetUptimeTriggerChannel& t = *TriggerChannels[i];
        THalvetJson o = t.Json.is_object() ? t.Json : THalvetJson::object();
        HalvetPutValue(o, "inputChannel", t.InputChannel);
        // The counter channel goes where it was read from (the older key "outputChannel").
        const bool older = !o.contains("counterChannel") && o.contains("outputChannel");
        HalvetPutValue(o, older ? "outputChannel" : "counterChannel", t.OutputChannel);
        // Zero is written only over an existing key, so a trigger read without "offset" does not
        // gain one.
        if (t.Offset_Secs != 0 || o.contains("offset"))
            HalvetPutValue(o, "offset", t.Offset_Secs);
        const QString countIf = t.CountIf().trimmed();
        bool sameCountIf = false;
        // Compares meaning, not spelling: a stored ">= 5" goes through the same SetCountIf, equals
        // ">=5" and keeps its blanks, whereas a changed ">=6" replaces it.
        if (const THalvetJson* stored = HalvetMember(o, "countIf")) {
            try {
                THalvetUptimeTriggerChannel probe;
                probe.SetCountIf(HalvetReadText(*stored, "countIf"));
                sameCountIf = probe.CountIf().trimmed() == countIf;
            } catch (const EHalvetError&) {
                sameCountIf = false;
            }
        }
        if (!sameCountIf && (!countIf.isEmpty() || o.contains("countIf")))
            HalvetPutValue(o, "countIf", countIf);
        const QString variable = t.CounterVariable.trimmed();
        // As with "countIf", an empty text only overwrites an existing key. A stored value that
        // cannot be read as text counts as different and is replaced.
        if (!variable.isEmpty() || o.contains("counterVariable")) {
            const THalvetJson* stored = HalvetMember(o, "counterVariable");
            bool same = false;
            try {
                same = stored && HalvetReadText(*stored, "counterVariable").trimmed() == variable;
            } catch (const EHalvetError&) {
                same = false;
            }
            if (!same)
                HalvetPutValue(o, "counterVariable", variable);
        }
        return o;
    });
    // The new list is complete before the old one goes, so an exception while building it leaves
    // the stored array in place.
    cfg->erase("triggerChannels");
    (*cfg)["triggerChannels"] = std::move(list);
    return FJsonObject.get();
}
