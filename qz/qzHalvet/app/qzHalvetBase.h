#pragma once

// The module framework as a device app: THalvetAppV0 (the placeholder of main version 0) and
// THalvetAppV2 with the framework's SCPI dialogue: state, the two configurations and their
// schemas, factories, running modules, channels and their last values, help texts, version and
// change log; writing the dynamic configuration back; start, stop, restart; module function calls.
//
// Configuration texts and lists travel base64-encoded in one reply line (several megabytes for a
// configuration that carries DBC files). A configuration write is judged by its reply: an empty or
// timed-out reply to "CONFIG:SET" or "SYSTEM:START" is a failure, and no start follows a failed
// set, so a write that got no answer is never taken as done.
//
// The value query and the function call also exist as free functions over a given line client,
// so a collector that polls values on its own connection (and its own thread) never interleaves
// with the exchanges of the app's connection.

#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzHalvet/qzHalvetEnums.h"
#include "qz/qzHalvet/qzHalvetParser.h"
#include "qz/qzHalvet/qzHalvetTypes.h"

#include <QVariant>

#include <memory>

class TqzNuvoTCPClient;

// The outcome of a module function call.
enum class EHalvetCallResult {
    Refused, // the framework answered "ERR" (or nothing): ask "SYSTEM:ERROR?" for the reason
    Failed, // the module ran the function and reported a failure (the error text says why)
    Succeeded
};

// "DATA:VALUES? "<name>"" over the client: the first value pair of the reply. Never raises; false
// for a refused or unreadable reply, an empty list, and a name holding a double quote or a line
// break (nothing is sent then).
bool HalvetGetLastSignalValue(TqzNuvoTCPClient& client, THalvetJsonParserBase& parser, const QString& aChannelName,
    QVariant& aValue, TDateTime& aTimestamp);
// "modules:call:instance:json? dyn,<base64 of the call>" over the client. Raises
// "JSON-Parameter Struktur nicht valide!" for a parameter text that is no JSON; a parameter that
// is JSON but no object gives Refused without sending anything.
EHalvetCallResult HalvetCallModuleFunction(TqzNuvoTCPClient& client, const QString& aInstance, const QString& aFunction,
    const QString& aParamsJson, QString& aError);

class THalvetAppV0 : public TNuvoApp {
    Q_OBJECT
public:
    explicit THalvetAppV0(QObject* parent = nullptr);
    bool ReadSettings() override { return true; }
    bool WriteSettings() override { return false; }

protected:
    QString FConfigJSONStr;
};

class THalvetAppV2 : public THalvetAppV0 {
    Q_OBJECT
public:
    explicit THalvetAppV2(QObject* parent = nullptr);
    ~THalvetAppV2() override;

    // Fails (and logs why) when a configuration reply is refused, empty or does not read; the
    // dynamic configuration is then marked unread, and WriteSettings sends nothing until a read
    // succeeds.
    bool ReadSettings() override;
    // Builds and encodes the dynamic configuration first (a writer error raises before anything
    // is sent), then stops the framework, sends the configuration and starts it again.
    bool WriteSettings() override;
    // True after a read whose dynamic configuration was read in full.
    bool ConfigDynRead() const { return FConfigDynRead; }

    virtual void RefreshChannelList() { }
    virtual void RefreshChannelList(const QStringList& names) { (void)names; }
    virtual void RefreshChannelListRegExp(const QString& pattern) { (void)pattern; }
    virtual void RefreshChannelValues() { }

    bool StartHalvet(EHalvetConfigType aKind);
    bool RestartHalvet(EHalvetConfigType aKind);
    bool StopHalvet();
    QString GetLastError();
    bool GetHelpText(const QString& aFactoryName, QString& aText);
    // Never raises (see HalvetGetLastSignalValue); uses the app's own connection.
    bool GetLastSignalValue(const QString& aChannelName, QVariant& aValue, TDateTime& aTimestamp);
    EHalvetCallResult CallModuleFunction(
        const QString& aInstance, const QString& aFunction, const QString& aParamsJson, QString& aError);

    // Each of these sends its query anew.
    EHalvetState State();
    QString StateStr();
    QString HalvetVersion();
    QString HalvetChangelog();

    int HalvetChannelCount() const { return static_cast<int>(FChannelList.size()); }
    // Null outside the list.
    THalvetChannel* HalvetChannel(int index) const;
    // The channel list as last read, as a whole (for the module editor shell, which keeps a
    // reference to it; it lives as long as the app).
    const THalvetChannelList& ChannelList() const { return FChannelList; }
    int AvailableModulesCount() const { return static_cast<int>(FModulesList.size()); }
    THalvetModuleInfos* Modules(int index) const;
    const THalvetModuleFactoryInstancePairList& ActiveDynModules() const { return FActiveDynModules; }
    const THalvetModuleFactoryInstancePairList& ActiveStatModules() const { return FActiveStatModules; }

    QString JSONDynConfigStr() const;
    QString JSONStatConfigStr() const;
    QString JSONDynSchemaStr() const;
    QString JSONStatSchemaStr() const;
    int JSONFormatIndent() const { return FJSONFormatIndent; }
    void SetJSONFormatIndent(int v) { FJSONFormatIndent = v; }

    THalvetJsonConfigV2& ConfigDyn() { return *FConfigDyn; }
    THalvetJsonConfigV2& ConfigStat() { return *FConfigStat; }
    THalvetJsonParserBase& JsonParser() { return *FJsonParser; }

    // The state polls of the write sequence (1 ms apart).
    static constexpr int kReadyPolls = 1000;
    // A configuration write may take this long per megabyte of payload on top of the client's
    // time-out: a slow but good write must not count as failed.
    static constexpr int kSetMsPerMB = 10000;
    // The configurations and the channel list come in one reply line each, several megabytes for
    // a configuration that carries DBC files: their replies may take this long.
    static constexpr int kLargeReplyTimeoutMs = 60000;

private:
    QString pretty(const THalvetJson& j) const;

    std::unique_ptr<THalvetJsonParserBase> FJsonParser;
    THalvetJson FJSONDynConfigObject = THalvetJson::object();
    THalvetJson FJSONStatConfigObject = THalvetJson::object();
    THalvetJson FJSONDynSchemaObject = THalvetJson::object();
    THalvetJson FJSONStatSchemaObject = THalvetJson::object();
    int FJSONFormatIndent = 2;
    std::unique_ptr<THalvetJsonConfigV2> FConfigDyn;
    std::unique_ptr<THalvetJsonConfigV2> FConfigStat;
    bool FConfigDynRead = false;
    THalvetModuleInfosList FModulesList;
    THalvetModuleFactoryInstancePairList FActiveDynModules;
    THalvetModuleFactoryInstancePairList FActiveStatModules;
    THalvetChannelList FChannelList;
};

// Registers both classes under the app id "halvet" (main versions 0 and 2); kavrel's start-up.
void RegisterHalvetAppClasses();
