#pragma once

// Reads configuration texts into the model, turns each "modules" entry into the settings class of
// its module type (or a generic module), edits configuration texts directly and reads the
// framework's JSON replies. The parser keeps no state.

#include "qz/qzHalvet/qzHalvetEnums.h"
#include "qz/qzHalvet/qzHalvetTypes.h"

#include <memory>

class THalvetJsonParserBase {
public:
    virtual ~THalvetJsonParserBase() = default;
    virtual bool ParseModulesGet(const QString& aJsonStr, THalvetModuleFactoryInstancePairList& pairList) = 0;
    virtual bool ParseModuleJsonStr(const QString& aJsonStr, THalvetModuleInfosList& moduleList) = 0;
    virtual bool ParseDataInfosJsonStr(const QString& aJsonStr, THalvetChannelList& channelList) = 0;
    virtual bool ParseDataValuesJsonStr(const QString& aJsonStr, THalvetValuePairList& valueList) = 0;
    virtual bool ParseHalvetJsonConfig(const QString& aJsonStr, THalvetJsonConfigV2& aConfig) = 0;
    virtual bool RemoveModulInJSONConfig(const THalvetModuleBase& aModule, QString& aJsonConfig) = 0;
    virtual bool AddToPluginList(const QString& aFactoryName, QString& aJsonConfig) = 0;
    virtual bool RemoveFromPluginList(const QString& aFactoryName, QString& aJsonConfig) = 0;
    virtual std::unique_ptr<THalvetModuleBase> CreateModuleObjectFromJson(const QString& aJsonStr) = 0;
    virtual std::unique_ptr<THalvetModuleBase> CreateModuleObject(
        const THalvetJson& jObject, const QString& aFactoryName, const QString& aModuleName)
        = 0;
};

class THalvetJsonParserV2 : public THalvetJsonParserBase {
public:
    bool ParseModulesGet(const QString& aJsonStr, THalvetModuleFactoryInstancePairList& pairList) override;
    bool ParseModuleJsonStr(const QString& aJsonStr, THalvetModuleInfosList& moduleList) override;
    bool ParseDataInfosJsonStr(const QString& aJsonStr, THalvetChannelList& channelList) override;
    bool ParseDataValuesJsonStr(const QString& aJsonStr, THalvetValuePairList& valueList) override;
    // Reads a configuration text. The configuration changes only when the whole text reads: the
    // text is read into a copy (plugin list, time-out, log and device section carried over, no
    // modules) that replaces the configuration's content at the end. False for text that is not
    // JSON; errors of the content raise and leave the configuration as it was.
    bool ParseHalvetJsonConfig(const QString& aJsonStr, THalvetJsonConfigV2& aConfig) override;
    bool RemoveModulInJSONConfig(const THalvetModuleBase& aModule, QString& aJsonConfig) override;
    bool AddToPluginList(const QString& aFactoryName, QString& aJsonConfig) override;
    bool RemoveFromPluginList(const QString& aFactoryName, QString& aJsonConfig) override;
    std::unique_ptr<THalvetModuleBase> CreateModuleObjectFromJson(const QString& aJsonStr) override;
    std::unique_ptr<THalvetModuleBase> CreateModuleObject(
        const THalvetJson& jObject, const QString& aFactoryName, const QString& aModuleName) override;

private:
    void parseInto(const THalvetJson& doc, THalvetJsonConfigV2& config);
};

// One row of the parser's chain of module types: the factory key, the settings class and the
// message raised when its settings do not read. Rows of later module types join at their place.
struct THalvetParserChainRow {
    const char* factory;
    std::unique_ptr<THalvetModuleBase> (*create)();
    const char* message; // German, translated where it is raised
    bool translated;
};
const std::vector<THalvetParserChainRow>& HalvetParserChain();

struct THalvetJsonParserFactory {
    // A parser for the framework's major version 0 or 2; any other raises.
    static std::unique_ptr<THalvetJsonParserBase> CreateParser(int halvetMajorVersion);
};
