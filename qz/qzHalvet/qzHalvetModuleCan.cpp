/*
 * Converts the settings of two modules, canbus and dbc, between fields and JSON. In both, Create
 * sets the defaults, InitJsonObject writes a first set of members, FromJSON overwrites the fields
 * whose members are present, and ToJSONObject merges the fields back into the module's JSON
 * object. Both carry an "fmd" member whose default text is "Canbus". The dbc class also remembers
 * the file text it decoded, to decide on writing whether it has to encode again.
 */
#include "qz/qzHalvet/qzHalvetModuleCan.h"

#include "qz/qzHalvet/qzHalvetUtils.h"

#include "base/qzTranslate.h"

namespace {

// Turns a missing configuration into an exception, so FromJSON fails in two ways: false when the
// base class refuses the object, EHalvetError from here.
const THalvetJson& configOrRaise(const THalvetJson* cfg)
{
    if (!cfg)
        throw EHalvetError(qz::_("Config Value wurde nicht in JSON-Struktur gefunden!"));
    return *cfg;
}

} // namespace

// ---- canbus -----------------------------------------------------------------------------------------

void THalvetModuleCanBusV2::Create()
{
    THalvetModuleBase::Create();
    FFactory = QStringLiteral("canbus");
    FModuleName = QStringLiteral("Canbus");
    CanInterfaceID = 0;
    Bitrate = 500000;
    ListenOnly = false;
    WriteBufferSize = 8192;
    DispatchCanIdAsDataPrefix = false;
    MaxBurstDurationUs = 0;
    Priority = 80;
    // Has to follow the assignment of FModuleName, from which it takes "Canbus".
    FFmdName = FModuleName;
}

void THalvetModuleCanBusV2::Create(const QString& aModulName, const QString& aFactory)
{
    // The defaults go first, as they would overwrite the factory and the name passed in.
    THalvetModuleCanBusV2::Create();
    FFactory = aFactory;
    SetModuleName(aModulName);
}

// Adds members only if there is a config object. Priority, dispatchCanIdAsDataPrefix and
// maxBurstDurationUs are not among them; ToJSONObject deals with those.
void THalvetModuleCanBusV2::InitJsonObject()
{
    THalvetModuleBase::InitJsonObject();
    if (THalvetJson* cfg = TryGetConfigObject()) {
        WriteAlways(*cfg, "fmd", FFmdName);
        WriteAlways(*cfg, "interface", CanInterfaceID);
        WriteAlways(*cfg, "bitrate", Bitrate);
        WriteAlways(*cfg, "listenOnly", ListenOnly);
        WriteAlways(*cfg, "writeBufferSize", WriteBufferSize);
    }
}

bool THalvetModuleCanBusV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    // From here on, a member missing from the JSON leaves its field as it stands.
    const THalvetJson& cfg = configOrRaise(ConfigForRead());
    if (const auto* v = HalvetMember(cfg, "fmd"))
        FFmdName = HalvetReadText(*v, "fmd");
    if (const auto* v = HalvetMember(cfg, "interface"))
        CanInterfaceID = HalvetReadInt(*v, "interface");
    if (const auto* v = HalvetMember(cfg, "bitrate"))
        Bitrate = HalvetReadInt(*v, "bitrate");
    if (const auto* v = HalvetMember(cfg, "listenOnly"))
        ListenOnly = HalvetReadBool(*v, "listenOnly");
    if (const auto* v = HalvetMember(cfg, "writeBufferSize"))
        WriteBufferSize = HalvetReadInt(*v, "writeBufferSize");
    if (const auto* v = HalvetMember(cfg, "priority"))
        Priority = HalvetReadInt(*v, "priority");
    if (const auto* v = HalvetMember(cfg, "dispatchCanIdAsDataPrefix"))
        DispatchCanIdAsDataPrefix = HalvetReadBool(*v, "dispatchCanIdAsDataPrefix");
    if (const auto* v = HalvetMember(cfg, "maxBurstDurationUs"))
        MaxBurstDurationUs = HalvetReadInt(*v, "maxBurstDurationUs");
    return true;
}

THalvetJson* THalvetModuleCanBusV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return nullptr;
    // Only the written text is trimmed; FFmdName itself keeps its spaces.
    WriteAlways(*cfg, "fmd", FFmdName.trimmed());
    WriteAlways(*cfg, "interface", CanInterfaceID);
    WriteAlways(*cfg, "bitrate", Bitrate);
    // False is written too once the key exists, so that a stored true is replaced when the option
    // is switched off.
    WriteWhen(*cfg, "listenOnly", ListenOnly || JsonKeyExists(cfg, "listenOnly"), ListenOnly);
    // The tests here and below repeat the defaults of Create(), 8192, 0 and 80; a default changed
    // there must be changed here as well.
    WriteUnlessDefault(*cfg, "writeBufferSize", WriteBufferSize == 8192, WriteBufferSize);
    WriteWhen(*cfg, "dispatchCanIdAsDataPrefix",
        DispatchCanIdAsDataPrefix || JsonKeyExists(cfg, "dispatchCanIdAsDataPrefix"), DispatchCanIdAsDataPrefix);
    WriteUnlessDefault(*cfg, "maxBurstDurationUs", MaxBurstDurationUs == 0, MaxBurstDurationUs);
    WriteUnlessDefault(*cfg, "priority", Priority == 80, Priority);
    return FJsonObject.get();
}

// ---- dbc ----------------------------------------------------------------------------------------------

void THalvetModuleDBCV2::Create()
{
    THalvetModuleBase::Create();
    FFactory = QStringLiteral("dbc");
    FModuleName = QStringLiteral("Dbc");
    DebugOutput = false;
    ChannelNamePrefix.clear();
    DbcContentString.clear();
    FastMessageDispatcherName = QStringLiteral("Canbus");
    BufferSize = 1024;
    SeparateEFFlag = false;
    ProduceOnChangeOnly = true;
    AbsoluteTolerance = 0;
    ReproductionTimeoutMs = 60000;
    DoubleChannels.clear();
}

void THalvetModuleDBCV2::Create(const QString& aModulName, const QString& aFactory)
{
    THalvetModuleDBCV2::Create();
    FFactory = aFactory;
    SetModuleName(aModulName);
}

void THalvetModuleDBCV2::InitJsonObject()
{
    THalvetModuleBase::InitJsonObject();
    if (THalvetJson* cfg = TryGetConfigObject()) {
        WriteAlways(*cfg, "channelPrefix", ChannelNamePrefix);
        WriteAlways(*cfg, "dbcFileContents", EncodeToBase64(DbcContentString));
        WriteAlways(*cfg, "fmd", FastMessageDispatcherName);
        WriteAlways(*cfg, "separateEFFlag", SeparateEFFlag);
    }
}

bool THalvetModuleDBCV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson& cfg = configOrRaise(ConfigForRead());
    if (const auto* v = HalvetMember(cfg, "channelPrefix"))
        ChannelNamePrefix = HalvetReadText(*v, "channelPrefix");
    // Cleared before the lookup, so that a JSON without the member does not keep the flag of an
    // earlier read.
    FDbcRead = false;
    if (const auto* v = HalvetMember(cfg, "dbcFileContents")) {
        // A string is decoded straight from the JSON's own buffer, which saves a copy of the file
        // contents; the view is needed only during the call.
        if (v->is_string())
            DbcContentString = DecodeBase64ToString(std::string_view(v->get_ref<const std::string&>()));
        else
            DbcContentString = DecodeBase64ToString(HalvetReadText(*v, "dbcFileContents"));
        FDbcAsRead = DbcContentString;
        FDbcRead = true;
    }
    if (const auto* v = HalvetMember(cfg, "fmd"))
        FastMessageDispatcherName = HalvetReadText(*v, "fmd");
    if (const auto* v = HalvetMember(cfg, "separateEFFlag"))
        SeparateEFFlag = HalvetReadBool(*v, "separateEFFlag");
    if (const auto* v = HalvetMember(cfg, "dbcParserDebugOutput"))
        DebugOutput = HalvetReadBool(*v, "dbcParserDebugOutput");
    if (const auto* v = HalvetMember(cfg, "bufferSize"))
        BufferSize = HalvetReadInt(*v, "bufferSize");
    if (const auto* v = HalvetMember(cfg, "produceOnChangeOnly"))
        ProduceOnChangeOnly = HalvetReadBool(*v, "produceOnChangeOnly");
    if (const auto* v = HalvetMember(cfg, "reproductionTimeoutMs"))
        ReproductionTimeoutMs = HalvetReadInt(*v, "reproductionTimeoutMs");
    // Narrowed to float, so 0.1 is held as about 0.100000001.
    if (const auto* v = HalvetMember(cfg, "absoluteTolerance"))
        AbsoluteTolerance = static_cast<float>(HalvetReadFloat(*v, "absoluteTolerance"));
    return true;
}

THalvetJson* THalvetModuleDBCV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return nullptr;
    // Always written, so that switching the debug output on is never lost.
    WriteAlways(*cfg, "dbcParserDebugOutput", DebugOutput);
    const QString prefix = ChannelNamePrefix.trimmed();
    // An emptied prefix is written as empty text if the key exists, so that the earlier prefix
    // does not stay in force.
    WriteWhen(*cfg, "channelPrefix", !prefix.isEmpty() || JsonKeyExists(cfg, "channelPrefix"), prefix);
    const auto stored = cfg->find("dbcFileContents");
    // The value already stored is taken over when FromJSON has decoded a file text and
    // DbcContentString still equals it, because encoding again need not give the same characters.
    // FDbcRead is needed besides the comparison: before the first read FDbcAsRead is empty and
    // would match an empty DbcContentString.
    THalvetJson dbc = (FDbcRead && stored != cfg->end() && DbcContentString == FDbcAsRead)
        ? std::move(stored.value())
        : THalvetJson(EncodeToBase64Utf8(DbcContentString));
    // The value has to be moved out before this, since erasing ends the life of the member that
    // `stored` points to.
    cfg->erase("dbcFileContents");
    (*cfg)["dbcFileContents"] = std::move(dbc);
    WriteAlways(*cfg, "fmd", FastMessageDispatcherName);
    // 1024, and further down 0 and 60000, repeat the defaults of Create() and have to change
    // together with them.
    WriteUnlessDefault(*cfg, "bufferSize", BufferSize == 1024, BufferSize);
    WriteWhen(*cfg, "separateEFFlag", SeparateEFFlag || JsonKeyExists(cfg, "separateEFFlag"), SeparateEFFlag);
    // The default is true, so the flag serves as its own default test, and false is the value that
    // counts as a change.
    WriteUnlessDefault(*cfg, "produceOnChangeOnly", ProduceOnChangeOnly, ProduceOnChangeOnly);
    WriteUnlessDefault(*cfg, "absoluteTolerance", AbsoluteTolerance == 0.0f, AbsoluteTolerance);
    WriteUnlessDefault(*cfg, "reproductionTimeoutMs", ReproductionTimeoutMs == 60000, ReproductionTimeoutMs);
    return FJsonObject.get();
}
