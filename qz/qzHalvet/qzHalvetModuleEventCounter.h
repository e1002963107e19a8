#pragma once

// Settings of the framework's event counter module (factory "eventcounter"): per counter an input
// channel whose edges (or threshold crossings) are counted onto an output channel.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <memory>
#include <vector>

enum class EEventCounterEventType { evRISING = 0, evFALLING, evBOTH };

class THvEventCounterChannel {
public:
    THvEventCounterChannel() = default;
    THvEventCounterChannel(QString aInput, EEventCounterEventType aType, QString aOutput);
    virtual ~THvEventCounterChannel() = default;

    QString OutputChannelName;
    QString InputChannelName;
    EEventCounterEventType EventType = EEventCounterEventType::evRISING;
    bool EnableStartTimeChannel = false;
    // The object it was read from; a new counter gets a new one.
    THalvetJson Json = THalvetJson::object();
    virtual bool HasThreshold() const { return false; }

    // Takes 0 to 2 only; false otherwise (type unchanged).
    bool SetEventTypeFromInt(int v);
    static QString EventTypeText(EEventCounterEventType t);
};

class THvEventCounterChannelThreshold : public THvEventCounterChannel {
public:
    THvEventCounterChannelThreshold() = default;
    THvEventCounterChannelThreshold(QString aInput, EEventCounterEventType aType, QString aOutput, double aThreshold);
    bool HasThreshold() const override { return true; }
    double ThresholdValue = 0.0;
};

class THalvetModuleEventCounterSettingsV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleEventCounterSettingsV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    uint32_t PollingInterval_Ms = 500;
    std::vector<std::unique_ptr<THvEventCounterChannel>> EventCounterChannels;

private:
    THalvetCarriedElements FChannelsCarried; // elements of "channels" that are not objects
};
