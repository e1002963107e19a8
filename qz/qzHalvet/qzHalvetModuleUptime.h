#pragma once

// Settings of the framework's uptime module (factory "uptime"): per trigger an input channel, the
// condition under which operating time is counted and the counter channel it is published on.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <QVariant>

#include <memory>
#include <vector>

enum class EUptimeTriggerChannelCondition {
    tccEQUAL = 0,
    tccGreaterEqual,
    tccLowerEqual,
    tccBOOL,
    tccGreater,
    tccLower,
    tccNotEqual
};

// One counted trigger. CountIf and the pair TriggerCondition/TriggerValue are kept in step.
class THalvetUptimeTriggerChannel {
public:
    QString InputChannel;
    QString OutputChannel;
    QString CounterVariable;
    int Offset_Secs = 0;
    // The object it was read from; a new trigger gets a new one.
    THalvetJson Json = THalvetJson::object();

    const QString& CountIf() const { return FCountIf; }
    // Blanks are removed; an operator at the start of the text sets the condition and the value.
    // A text that does not start with a known operator is kept as it is (a warning is logged) and
    // leaves the condition and the value unchanged.
    void SetCountIf(const QString& text);
    EUptimeTriggerChannelCondition TriggerCondition() const { return FCondition; }
    void SetTriggerCondition(EUptimeTriggerChannelCondition v);
    const QVariant& TriggerValue() const { return FValue; }
    void SetTriggerValue(const QVariant& v);

    static QString OperatorText(EUptimeTriggerChannelCondition c);

private:
    void rebuildCountIf();

    QString FCountIf;
    EUptimeTriggerChannelCondition FCondition = EUptimeTriggerChannelCondition::tccBOOL;
    QVariant FValue = QString();
};

class THalvetModuleUptimeSettingsV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleUptimeSettingsV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    uint32_t ReproductionTimeoutMs = 60000;
    uint32_t WriteIntervallMs = 60000;
    QString Filename;
    uint32_t PollingIntervallMs = 1000;
    std::vector<std::unique_ptr<THalvetUptimeTriggerChannel>> TriggerChannels;

private:
    THalvetCarriedElements FTriggersCarried; // elements of "triggerChannels" that are not objects
};
