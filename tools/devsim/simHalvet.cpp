/*
 * Gives one simulated app port a scripted module framework: the scenario is read once into a
 * shared HalvetState, and small handlers registered on the target answer from it or change it. The
 * run state ties the commands together, since a configuration is stored just while the state is
 * "Ready", which a stop reaches at once or after some state queries. Configurations and schemas
 * are held in base64, while factories, modules, channels and call results stay JSON and are
 * encoded when asked for. A refused command answers "ERR" and also queues an error on the target.
 */
#include "tools/devsim/simHalvet.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <map>
#include <memory>

namespace devsim {

namespace {

QString base64Of(const std::string& text)
{
    return QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
}

// A JSON string is encoded by its content, without the JSON quotes, and other values by their
// compact dump. A scenario may thus give a configuration as the object {"a":1} or as a string
// holding that text, and both are stored alike.
QString base64Of(const nlohmann::json& j)
{
    return base64Of(j.is_string() ? j.get<std::string>() : j.dump());
}

struct HalvetState {
    QString state = QStringLiteral("Running");
    int stopPolls = 0;
    // State queries still to be answered with "Stopping"; while it is above zero it hides the
    // state member from the reply.
    int stoppingLeft = 0;
    std::map<QString, QString> configs; // kind -> base64
    std::map<QString, QString> schemas; // kind -> base64
    nlohmann::json factories = nlohmann::json::array();
    nlohmann::json modules = nlohmann::json::object();
    nlohmann::json channels = nlohmann::json::array();
    QString dataCount;
    nlohmann::json docs = nlohmann::json::object();
    nlohmann::json calls = nlohmann::json::object();
    // Calls answered so far per "<instance>.<function>", which picks the next scripted result.
    std::map<std::string, int> callCounts;
    QString version = QStringLiteral("2.4.1");
    QString changelog = QStringLiteral("# Änderungen\n");
};

// Upper case and trimmed, so "dyn" and " DYN " name the same entry. The keys of configs and
// schemas are put in upper case for this lookup.
QString kindOf(const Header& h)
{
    return h.argument.trimmed().toUpper();
}

} // namespace

void installHalvet(const nlohmann::json& scenario, Target& target)
{
    // The handlers and the state callback hold copies of this pointer, so the state lives on after
    // this function returns and is common to them.
    auto s = std::make_shared<HalvetState>();
    const nlohmann::json h = scenario.contains("halvet") ? scenario["halvet"] : nlohmann::json::object();
    s->state = jsonText(h, "state", s->state);
    s->stopPolls = h.value("stopPolls", 0);
    for (const char* group : { "configs", "schemas" }) {
        if (h.contains(group) && h[group].is_object())
            for (const auto& [k, v] : h[group].items())
                (group[0] == 'c' ? s->configs : s->schemas)[QString::fromStdString(k).toUpper()] = base64Of(v);
    }
    // Read after "configs", so a kind given in both takes this text. It is stored undecoded, which
    // lets a scenario serve a text that is not valid base64.
    if (h.contains("configsBase64") && h["configsBase64"].is_object())
        for (const auto& [k, v] : h["configsBase64"].items())
            s->configs[QString::fromStdString(k).toUpper()] = QString::fromStdString(v.get<std::string>());
    if (h.contains("factories"))
        s->factories = h["factories"];
    if (h.contains("modules"))
        s->modules = h["modules"];
    if (h.contains("channels"))
        s->channels = h["channels"];
    if (h.contains("docs"))
        s->docs = h["docs"];
    if (h.contains("calls"))
        s->calls = h["calls"];
    // Needs the channels read above for its default. Being free text, it can be scripted to
    // disagree with the real number of channels.
    s->dataCount = jsonText(h, "dataCount", QString::number(s->channels.size()));
    // The configurations in the state: small ones as text, large ones (megabytes of DBC text) by
    // size and digest, worked out once per stored text, since the state is written after every set.
    auto digests = std::make_shared<std::map<QString, std::pair<QString, nlohmann::json>>>();
    target.addState(QStringLiteral("halvet"), [s, digests] {
        nlohmann::json configs = nlohmann::json::object();
        for (const auto& [k, v] : s->configs) {
            // A new kind starts with a null entry and is filled here; afterwards the work is
            // repeated when the stored base64 differs from the one last seen. A decoded text of
            // 65536 bytes is still written in full, one of 65537 bytes as size and digest.
            auto& [seen, entry] = (*digests)[k];
            if (entry.is_null() || seen != v) {
                const QByteArray text = QByteArray::fromBase64(v.toLatin1());
                entry = text.size() <= 65536
                    ? nlohmann::json(text.toStdString())
                    : nlohmann::json { { "size", text.size() },
                          { "sha256",
                              QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString() } };
                seen = v;
            }
            configs[k.toStdString()] = entry;
        }
        return nlohmann::json { { "configs", configs } };
    });
    s->version = jsonText(h, "version", s->version);
    s->changelog = jsonText(h, "changelog", s->changelog);

    // Adapts a handler that needs just the header and the response: the captured digits are
    // dropped, and true reports the command as handled even when the reply is "ERR".
    auto on = [&target](const char* pattern, std::function<void(const Header&, Response&)> f) {
        target.addHandler(QString::fromLatin1(pattern), [f](const Header& hd, const QString&, Response& r) {
            f(hd, r);
            return true;
        });
    };
    const auto ok = [](Response& r) { r.text = QStringLiteral("OK"); };
    const auto err = [&target](Response& r) {
        r.text = QStringLiteral("ERR");
        target.pushError(QStringLiteral("-200,\"Execution error\""));
    };

    // With stopPolls 2, the two queries after a stop answer "Stopping" and the third "Ready". The
    // state itself turns "Ready" along with the last "Stopping", so a configuration is accepted
    // from then on, before any query has said so.
    on("SYSTEM:STATE?", [s](const Header&, Response& r) {
        if (s->stoppingLeft > 0) {
            --s->stoppingLeft;
            r.text = QStringLiteral("Stopping");
            if (s->stoppingLeft == 0)
                s->state = QStringLiteral("Ready");
            return;
        }
        r.text = s->state;
    });
    // A stop during the countdown starts it again from stopPolls. A framework that is already
    // "Ready" stays so without a countdown.
    on("SYSTEM:STOP", [s, ok](const Header&, Response& r) {
        if (s->stopPolls > 0 && s->state != QLatin1String("Ready"))
            s->stoppingLeft = s->stopPolls;
        else
            s->state = QStringLiteral("Ready");
        ok(r);
    });
    on("SYSTEM:START", [s, ok, err](const Header& hd, Response& r) {
        const QString k = kindOf(hd);
        if (k != QLatin1String("ALL") && k != QLatin1String("DYN") && k != QLatin1String("STAT"))
            return err(r);
        s->state = QStringLiteral("Running");
        ok(r);
    });
    on("SYSTEM:RESTART", [s, ok](const Header&, Response& r) {
        s->state = QStringLiteral("Running");
        ok(r);
    });
    on("SYSTEM:VERSION?", [s](const Header&, Response& r) { r.text = s->version; });
    on("SYSTEM:CHANGELOG?", [s](const Header&, Response& r) { r.text = s->changelog; });
    on("CONFIG:GET?", [s, err](const Header& hd, Response& r) {
        const auto it = s->configs.find(kindOf(hd));
        if (it == s->configs.end())
            return err(r);
        r.text = it->second;
    });
    on("CONFIG:SCHEMA?", [s, err](const Header& hd, Response& r) {
        const auto it = s->schemas.find(kindOf(hd));
        if (it == s->schemas.end())
            return err(r);
        r.text = it->second;
    });
    on("CONFIG:SET", [s, ok, err](const Header& hd, Response& r) {
        // "BASE64,<kind>,<payload>": only a stopped framework takes a configuration.
        const QString& a = hd.argument;
        // For "BASE64,DYN,e30=" the commas are at 6 and 10, so the kind is the 3 characters from 7
        // and the payload starts at 11. With one comma or none, c2 is -1 and the command is
        // refused.
        const qsizetype c1 = a.indexOf(QLatin1Char(','));
        const qsizetype c2 = c1 < 0 ? -1 : a.indexOf(QLatin1Char(','), c1 + 1);
        if (c2 < 0 || a.left(c1).trimmed().toUpper() != QLatin1String("BASE64") || s->state != QLatin1String("Ready"))
            return err(r);
        const QString payload = a.mid(c2 + 1).trimmed();
        // Decoding is a check here: the strict option makes a stray character fail instead of
        // being skipped. What gets stored is the received text, so "CONFIG:GET?" returns it
        // character for character.
        const auto decoded
            = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return err(r);
        s->configs[a.mid(c1 + 1, c2 - c1 - 1).trimmed().toUpper()] = payload;
        ok(r);
    });
    on("MODULES:FACT:GET?", [s](const Header&, Response& r) { r.text = base64Of(s->factories.dump()); });
    // The kind is looked up in upper case but the scenario's keys are kept as written, so
    // "modules" has to spell its keys in capitals.
    on("MODULES:GET?", [s, err](const Header& hd, Response& r) {
        const std::string k = kindOf(hd).toStdString();
        if (!s->modules.contains(k))
            return err(r);
        r.text = base64Of(s->modules[k].dump());
    });
    // Factory names keep their case, unlike the kinds.
    on("MODULES:FACT:DOC?", [s, err](const Header& hd, Response& r) {
        const std::string f = hd.argument.trimmed().toStdString();
        if (!s->docs.contains(f))
            return err(r);
        r.text = QString::fromStdString(s->docs[f].get<std::string>());
    });
    on("DATA:COUNT?", [s](const Header&, Response& r) { r.text = s->dataCount; });
    on("DATA:INFOS?", [s](const Header&, Response& r) {
        nlohmann::json infos = nlohmann::json::array();
        for (const auto& c : s->channels) {
            // A copy, so that dropping the values from the description leaves them in place for
            // "DATA:VALUES?".
            nlohmann::json e = c;
            e.erase("values");
            infos.push_back(e);
        }
        r.text = base64Of(infos.dump());
    });
    on("DATA:VALUES?", [s, err](const Header& hd, Response& r) {
        QString name = hd.argument.trimmed();
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (name.size() < 2 || !name.startsWith(QLatin1Char('"')) || !name.endsWith(QLatin1Char('"')))
            return err(r);
        name = name.mid(1, name.size() - 2);
        // The name must match exactly, and of two channels with the same name the first answers. A
        // channel without values gives an empty array.
        for (const auto& c : s->channels) {
            if (c.value("name", std::string()) == name.toStdString()) {
                r.text = base64Of(c.value("values", nlohmann::json::array()).dump());
                return;
            }
        }
        err(r);
    });
    on("MODULES:CALL:INSTANCE:JSON?", [s, err](const Header& hd, Response& r) {
        const QString& a = hd.argument;
        const qsizetype c = a.indexOf(QLatin1Char(','));
        if (c < 0 || a.left(c).trimmed().toUpper() != QLatin1String("DYN"))
            return err(r);
        const auto bytes = QByteArray::fromBase64Encoding(
            a.mid(c + 1).trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Parsing without exceptions turns bad JSON into a discarded value, and undecodable base64
        // gives null. Neither is an object, so both end in the refusal below.
        const nlohmann::json call
            = bytes ? nlohmann::json::parse(bytes.decoded.toStdString(), nullptr, false) : nlohmann::json();
        if (!call.is_object() || !call.contains("instance") || !call.contains("function")
            || !call.value("params", nlohmann::json()).is_object())
            return err(r);
        const std::string key = call["instance"].get<std::string>() + "." + call["function"].get<std::string>();
        if (!s->calls.contains(key))
            return err(r);
        const nlohmann::json& results = s->calls[key];
        // The counter is read before it is raised: with two scripted results the calls take index
        // 0, then 1, then 1 again. A result that is not an array is repeated for each call.
        const int n = s->callCounts[key]++;
        const nlohmann::json& res = results.is_array()
            ? results[std::min<std::size_t>(static_cast<std::size_t>(n), results.size() - 1)]
            : results;
        r.text = base64Of(res.dump());
    });
}

} // namespace devsim
