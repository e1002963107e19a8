/*
 * Speaks the framework's line protocol for the device app: a command goes out as one text line,
 * the reply is tested for a refusal, and lists and configurations are base64-decoded and parsed
 * into members that the accessors serve. ReadSettings fills the configurations, schemas, module
 * lists and channel list in that order, and it must have read the dynamic configuration before
 * WriteSettings sends one back. WriteSettings then stops the framework, waits for READY, sends and
 * starts again. The value query and the function call work on a client passed in; the app's own
 * methods forward to them with its connection.
 */
#include "qz/qzHalvet/app/qzHalvetBase.h"

#include "base/qzJson.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/qzHalvetUtils.h"

#include <algorithm>

namespace {

// Compares the whole trimmed reply and minds the case, so a base64 text that merely contains these
// three letters is not taken for a refusal. An empty reply gives false here, so callers that need
// content must test for it themselves.
bool isErr(const QString& reply)
{
    return reply.trimmed() == QLatin1String("ERR");
}

// A reply that answers a command: present and holding no "ERR" in any case. Unlike the client's
// checked send, no reply at all is a failure here.
bool answeredOk(const QString& reply)
{
    return !reply.isEmpty() && !reply.toUpper().contains(QLatin1String("ERR"));
}

// Waits with the event loop running.
void pause(int ms)
{
    // The condition never holds, so the wait ends when the time is up. Handlers that run meanwhile
    // may use the same app object in the middle of the caller's sequence.
    qz::net::EventWait w(ms);
    w.wait([] { return false; });
}

// A text that is no JSON, or is JSON but no object, becomes an empty object, so the members filled
// from here hold objects whatever the device sent.
THalvetJson objectOf(const QString& text)
{
    THalvetJson j = qz::JsonParse(text);
    return j.is_object() ? j : THalvetJson::object();
}

// Takes texts marked with N_ at the call site; the translation is looked up here, when the message
// is logged.
void logError(const char* text)
{
    GlobalLogger()->Error(qz::_(text));
}

} // namespace

bool HalvetGetLastSignalValue(TqzNuvoTCPClient& client, THalvetJsonParserBase& parser, const QString& aChannelName,
    QVariant& aValue, TDateTime& aTimestamp)
{
    // Reset before the name is checked, so each return of false leaves an empty value and a zero
    // time instead of the caller's old ones.
    aValue.clear();
    aTimestamp = 0;
    // The name goes between double quotes on one line: a quote or a line break in it would change
    // the command.
    for (const QChar c : aChannelName)
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return false;
    try {
        const QString reply = client.Send(QStringLiteral("DATA:VALUES? \"") + aChannelName + QLatin1Char('"'));
        if (isErr(reply))
            return false;
        THalvetValuePairList values;
        if (!parser.ParseDataValuesJsonStr(DecodeBase64ToString(reply), values) || values.empty())
            return false;
        // The reply is a list of value pairs; the first one is taken and the rest are ignored.
        aValue = values.front()->Value;
        aTimestamp = values.front()->Timestamp;
        return true;
    } catch (const std::exception&) {
        aValue.clear();
        aTimestamp = 0;
        return false;
    }
}

EHalvetCallResult HalvetCallModuleFunction(TqzNuvoTCPClient& client, const QString& aInstance, const QString& aFunction,
    const QString& aParamsJson, QString& aError)
{
    // Cleared first, so a refused call comes back with an empty text. The text can be empty after
    // Failed too, for example when the decoded reply is no JSON object.
    aError.clear();
    QString call;
    if (!THalvetUtils::CreateJsonScpiFunctionCall(aInstance, aFunction, aParamsJson, call))
        return EHalvetCallResult::Refused;
    const QString reply
        = client.Send(QStringLiteral("modules:call:instance:json? dyn,") + THalvetUtils::EncodeToBase64(call));
    if (!answeredOk(reply))
        return EHalvetCallResult::Refused;
    return THalvetUtils::CheckScpiFunctionCallResult(reply, aError) ? EHalvetCallResult::Succeeded
                                                                    : EHalvetCallResult::Failed;
}

// ---------------------------------------------------------------------------------------------

THalvetAppV0::THalvetAppV0(QObject* parent)
    : TNuvoApp(parent)
{
    SetName(QStringLiteral("Halvet"));
    SetID(QStringLiteral("halvet"));
    SetMainVersion(0);
    SetVersion(4);
}

THalvetAppV2::THalvetAppV2(QObject* parent)
    : THalvetAppV0(parent)
    , FJsonParser(THalvetJsonParserFactory::CreateParser(2))
    , FConfigDyn(std::make_unique<THalvetJsonConfigV2>())
    , FConfigStat(std::make_unique<THalvetJsonConfigV2>())
{
    // The base constructor has already set 0 and 4; these calls replace both numbers, while the
    // name and the ID set there stay.
    SetMainVersion(2);
    SetVersion(2);
}

THalvetAppV2::~THalvetAppV2() = default;

EHalvetState THalvetAppV2::State()
{
    return THalvetTypeHelpers::StringToState(StateStr());
}

QString THalvetAppV2::StateStr()
{
    return Send(QStringLiteral("SYSTEM:STATE?"));
}

QString THalvetAppV2::HalvetVersion()
{
    return Send(QStringLiteral("SYSTEM:VERSION?"));
}

QString THalvetAppV2::HalvetChangelog()
{
    return Send(QStringLiteral("SYSTEM:CHANGELOG?"));
}

THalvetChannel* THalvetAppV2::HalvetChannel(int index) const
{
    // The pointer belongs to the list. A later ReadSettings clears that list when it gets a
    // channel reply, so callers should fetch the pointer again after a read.
    return index >= 0 && index < HalvetChannelCount() ? FChannelList[static_cast<std::size_t>(index)].get() : nullptr;
}

THalvetModuleInfos* THalvetAppV2::Modules(int index) const
{
    return index >= 0 && index < AvailableModulesCount() ? FModulesList[static_cast<std::size_t>(index)].get()
                                                         : nullptr;
}

QString THalvetAppV2::pretty(const THalvetJson& j) const
{
    // The indent is applied when the text is asked for, so a changed indent shows in the next call
    // without another read from the device.
    return QString::fromStdString(qz::JsonToPretty(j, FJSONFormatIndent));
}

QString THalvetAppV2::JSONDynConfigStr() const
{
    return pretty(FJSONDynConfigObject);
}
QString THalvetAppV2::JSONStatConfigStr() const
{
    return pretty(FJSONStatConfigObject);
}
QString THalvetAppV2::JSONDynSchemaStr() const
{
    return pretty(FJSONDynSchemaObject);
}
QString THalvetAppV2::JSONStatSchemaStr() const
{
    return pretty(FJSONStatSchemaObject);
}

bool THalvetAppV2::ReadSettings()
{
    // Leaving here touches nothing: the data and the read mark of an earlier read stay as they
    // were. The state in the warning comes from a second query and may already differ from the one
    // tested.
    if (State() != EHalvetState::RUNNING) {
        GlobalLogger()->Warning(qz::_("Halvet nicht im State \"RUNNING\"! Aktueller State ist: ") + StateStr());
        return false;
    }
    // The two configurations: a refused or empty reply ends the read.
    struct ConfigStep {
        const char* command;
        THalvetJson& object;
        THalvetJsonConfigV2& config;
        const char* error;
        bool dynamic;
    };
    // Withdrawn before the first query, because the parser fills the configuration model in place
    // and a failed parse may leave it half changed. The mark returns once the dynamic step has
    // gone through.
    FConfigDynRead = false;
    for (const ConfigStep& step : { ConfigStep { "CONFIG:GET? DYN", FJSONDynConfigObject, *FConfigDyn,
                                        qz::N_("Dynamische Halvet Konfig konnte nicht ausgelsen werden!"), true },
             ConfigStep { "CONFIG:GET? STAT", FJSONStatConfigObject, *FConfigStat,
                 qz::N_("Statische Halvet Konfig konnte nicht ausgelsen werden!"), false } }) {
        // The larger of the two values is taken, so a client set to wait longer than 60 seconds
        // keeps its own time-out. It is set again for each of the two configurations.
        SCPIClient()->SetTempTimeout(std::max(SCPIClient()->Timeout(), kLargeReplyTimeoutMs));
        const QString reply = Send(QString::fromLatin1(step.command));
        if (isErr(reply) || reply.trimmed().isEmpty()) {
            GlobalLogger()->Error(qz::_(step.error));
            return false;
        }
        const QString text = DecodeBase64ToString(reply);
        // A text that does not read (cut, a number beyond the double range, content the model
        // refuses) fails the read: nothing of it may later be written back as the configuration.
        QString reason;
        bool ok = false;
        try {
            ok = FJsonParser->ParseHalvetJsonConfig(text, step.config);
            if (!ok)
                reason = qz::_("Der Text ist kein gültiges JSON.");
        } catch (const qz::Exception& e) {
            reason = e.message();
        }
        if (!ok) {
            GlobalLogger()->Error(qz::_(step.error) + QLatin1Char(' ') + reason);
            return false;
        }
        // Replaced after the model has accepted the text, so a failed parse leaves the JSON shown
        // to the user as it was.
        step.object = objectOf(text);
        if (step.dynamic)
            FConfigDynRead = true;
    }
    // A refused dynamic schema ends the read with false, although both configurations are in place
    // by then. From the static schema on, a refusal is passed over and the read still returns
    // true.
    QString reply = Send(QStringLiteral("CONFIG:SCHEMA? DYN"));
    if (isErr(reply))
        return false;
    FJSONDynSchemaObject = objectOf(DecodeBase64ToString(reply));
    reply = Send(QStringLiteral("CONFIG:SCHEMA? STAT"));
    if (!isErr(reply))
        FJSONStatSchemaObject = objectOf(DecodeBase64ToString(reply));

    reply = Send(QStringLiteral("MODULES:FACT:GET?"));
    if (!isErr(reply)) {
        const QString text = DecodeBase64ToString(reply);
        // Emptied once a reply other than "ERR" is there, so a refusal keeps the list of the
        // previous read. The active module lists and the channel list follow the same rule.
        FModulesList.clear();
        if (!FJsonParser->ParseModuleJsonStr(text, FModulesList))
            logError(qz::N_("Halvet Modulliste konnte nicht gelesen werden!"));
    }
    struct ModulesStep {
        const char* command;
        THalvetModuleFactoryInstancePairList& list;
        const char* error;
    };
    for (const ModulesStep& step : { ModulesStep { "MODULES:GET? DYN", FActiveDynModules,
                                         qz::N_("Halvet aktive dynamische Modulliste konnte nicht gelesen werden!") },
             ModulesStep { "MODULES:GET? STAT", FActiveStatModules,
                 qz::N_("Halvet aktive statische Modulliste konnte nicht gelesen werden!") } }) {
        reply = Send(QString::fromLatin1(step.command));
        if (isErr(reply))
            continue;
        step.list.clear();
        if (!FJsonParser->ParseModulesGet(DecodeBase64ToString(reply), step.list))
            logError(step.error);
    }

    // The count itself is not used. A reply that is a number shows that the data commands are
    // answered, and only then is the long channel list requested.
    reply = Send(QStringLiteral("DATA:COUNT?")).trimmed();
    bool isNumber = false;
    reply.toLongLong(&isNumber);
    if (!isErr(reply) && isNumber) {
        SCPIClient()->SetTempTimeout(std::max(SCPIClient()->Timeout(), kLargeReplyTimeoutMs));
        reply = Send(QStringLiteral("DATA:INFOS?"));
        if (!isErr(reply)) {
            const QString text = DecodeBase64ToString(reply);
            FChannelList.clear();
            if (!FJsonParser->ParseDataInfosJsonStr(text, FChannelList))
                logError(qz::N_("Halvet Kanalliste konnte nicht gelesen werden!"));
        }
    }
    return true;
}

bool THalvetAppV2::WriteSettings()
{
    // Nothing is sent for a configuration that was not read: it would replace the device's.
    if (!FConfigDynRead) {
        logError(qz::N_("Dynamische Halvet Konfig wurde nicht gelesen und wird nicht geschrieben!"));
        return false;
    }
    // Built and encoded before the framework is stopped: a writer error leaves it running.
    const std::string json = FConfigDyn->ToJSONUtf8();
    const QString payload = EncodeToBase64(QString::fromUtf8(json.data(), static_cast<qsizetype>(json.size())));
    // A framework that is already READY gets no stop command.
    if (State() != EHalvetState::READY && !StopHalvet()) {
        logError(qz::N_("Halvet konnte nicht gestoppt werden!"));
        return false;
    }
    // The stop reply does not prove that the framework has come to rest, so the state is polled.
    // Up to 1000 rounds of 1 ms add up to at least a second, plus the time of the queries, and the
    // state is asked once more afterwards.
    for (int i = 0; i < kReadyPolls && State() != EHalvetState::READY; ++i)
        pause(1);
    if (State() != EHalvetState::READY) {
        logError(qz::N_("Halvet nicht im READY State! Konfig kann nicht geschrieben werden."));
        return false;
    }
    // The framework decodes and checks the whole configuration before it answers.
    const qint64 extra = qint64(payload.size()) * kSetMsPerMB / (1024 * 1024);
    // Example: a payload of 5 MB (5242880 characters) adds 5242880 * 10000 / 1048576 = 50000 ms to
    // the client's time-out. The product is formed in 64 bits because 32 bits would overflow above
    // 214748 characters. The sum is capped at ten minutes, which also lets it fit an int.
    SCPIClient()->SetTempTimeout(static_cast<int>(std::min<qint64>(SCPIClient()->Timeout() + extra, 600000)));
    // After a failed set the method returns without a start, so the framework stays stopped until
    // someone starts it.
    if (!answeredOk(Send(QStringLiteral("CONFIG:SET BASE64,DYN,") + payload))) {
        logError(qz::N_("Dynamische Halvet Konfig konnte nicht geschrieben werden!"));
        return false;
    }
    pause(200);
    const bool started = answeredOk(Send(QStringLiteral("SYSTEM:START ") + ConfigTypeToStr(EHalvetConfigType::ALL)));
    pause(100);
    // Connect follows an accepted start only; otherwise the failure is logged and false goes back,
    // although the new configuration has been sent.
    if (started)
        Connect(false);
    else
        logError(qz::N_("Starten des Halvets fehlgeschlagen!"));
    return started;
}

bool THalvetAppV2::StartHalvet(EHalvetConfigType aKind)
{
    // Judged like the start in WriteSettings: an empty reply is a failure, which the checked send
    // used for restart and stop does not report.
    return answeredOk(Send(QStringLiteral("SYSTEM:START ") + ConfigTypeToStr(aKind)));
}

bool THalvetAppV2::RestartHalvet(EHalvetConfigType aKind)
{
    return SendChecked(QStringLiteral("SYSTEM:RESTART ") + ConfigTypeToStr(aKind));
}

bool THalvetAppV2::StopHalvet()
{
    return SendChecked(QStringLiteral("SYSTEM:STOP"));
}

QString THalvetAppV2::GetLastError()
{
    return Send(QStringLiteral("SYSTEM:ERROR?"));
}

bool THalvetAppV2::GetHelpText(const QString& aFactoryName, QString& aText)
{
    // The trimmed reply is stored in either case, so the text reads "ERR" when the method returns
    // false. An empty reply gives true with an empty text.
    aText = Send(QStringLiteral("MODULES:FACT:DOC? ") + aFactoryName).trimmed();
    return aText != QLatin1String("ERR");
}

bool THalvetAppV2::GetLastSignalValue(const QString& aChannelName, QVariant& aValue, TDateTime& aTimestamp)
{
    // The client is dereferenced here, so the app must have one before this or CallModuleFunction
    // is called.
    return HalvetGetLastSignalValue(*SCPIClient(), *FJsonParser, aChannelName, aValue, aTimestamp);
}

EHalvetCallResult THalvetAppV2::CallModuleFunction(
    const QString& aInstance, const QString& aFunction, const QString& aParamsJson, QString& aError)
{
    return HalvetCallModuleFunction(*SCPIClient(), aInstance, aFunction, aParamsJson, aError);
}

void RegisterHalvetAppClasses()
{
    RegisterNuvoAppClass<THalvetAppV0>(QStringLiteral("halvet"), 0);
    RegisterNuvoAppClass<THalvetAppV2>(QStringLiteral("halvet"), 2);
}
