/*
 * Adds two kinds of changeable stores to a target, a numbered list of cloud targets and values
 * keyed by part of the argument, along with the text helpers that take command arguments apart.
 * Each install function puts its data behind a shared pointer captured by the handlers and by a
 * state callback, so a set, a query and the written state see the same data. Arguments are split
 * while still quoted and unquoted afterwards; the other order would let a comma inside a quoted
 * text split it.
 */
#include "tools/devsim/simLists.h"

#include <map>
#include <memory>
#include <vector>

namespace devsim {

// Drops one pair of outer quotes if both are there, then resolves escapes: \n, \r and \t become
// control characters, and a backslash before another character yields that character. A lone
// backslash at the end is kept.
QString unquote(QString t)
{
    t = t.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('\\') && i + 1 < t.size()) {
            const QChar e = t[++i];
            out += e == QLatin1Char('n') ? QChar(10)
                : e == QLatin1Char('r')  ? QChar(13)
                : e == QLatin1Char('t')  ? QChar(9)
                                         : e;
        } else {
            out += t[i];
        }
    }
    return out;
}

// The input "a,b",60 with its quotes gives "a,b" and 60. Later commas stay in the second part, and
// without a comma outside quotes the second part is empty.
std::pair<QString, QString> splitPair(const QString& t)
{
    bool quoted = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Steps over the escaped character, so an escaped quote does not end the quoted text.
        if (t[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (t[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (t[i] == QLatin1Char(',') && !quoted)
            return { t.left(i), t.mid(i + 1) };
    }
    return { t, QString() };
}

// Gives at least one field, even for empty text, and keeps empty fields: "1,,2" gives three.
// Escapes are copied unresolved, since the fields are still quoted.
QStringList splitFields(const QString& t)
{
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('\\') && i + 1 < t.size()) {
            field += c;
            field += t[++i];
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            out << field.trimmed();
            field.clear();
            continue;
        }
        field += c;
    }
    out << field.trimmed();
    return out;
}

bool isUrlArgument(const QString& t)
{
    if (t.startsWith(QLatin1Char('"')))
        return isQuotedText(t);
    // A bare field runs to the end of the line: it cannot hold a quote, a blank or a comma.
    return !t.isEmpty() && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char(' '))
        && !t.contains(QLatin1Char(','));
}

namespace {

struct CloudTarget {
    QString url;
    int interval = 60;
    QString status;
};

QString jsonString(const nlohmann::json& j)
{
    return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString();
}

} // namespace

// With a scenario value that is not an array, the commands are installed all the same and work on
// an empty list.
void installCloudList(const nlohmann::json& list, Target& t)
{
    auto cloud = std::make_shared<std::vector<CloudTarget>>();
    if (list.is_array())
        for (const auto& c : list)
            cloud->push_back(
                { jsonText(c, "url"), c.value("interval", 60), jsonText(c, "status", QStringLiteral("OK")) });
    auto ok = [](Response& r, bool done) {
        r.text = done ? QStringLiteral("OK") : QStringLiteral("ERR");
        return true;
    };
    // The status is left out, so the written state holds what the commands can change.
    t.addState(QStringLiteral("cloud"), [cloud] {
        nlohmann::json j = nlohmann::json::array();
        for (const CloudTarget& c : *cloud)
            j.push_back({ { "url", c.url.toStdString() }, { "interval", c.interval } });
        return j;
    });
    // Numbers start at 0: CLOUD0 is the first target. A number at or beyond the size gives -1,
    // which the handlers answer with "ERR" before they touch the list.
    auto index = [cloud](const Header& h) {
        const int i = h.digits.value(0).toInt();
        return !h.digits.value(0).isEmpty() && i >= 0 && i < int(cloud->size()) ? i : -1;
    };
    t.addHandler(QStringLiteral("CLOUD:COUNT?"), [cloud](const Header&, const QString&, Response& r) {
        r.text = QString::number(cloud->size());
        return true;
    });
    t.addHandler(QStringLiteral("CLOUD#:URL?"), [cloud, index](const Header& h, const QString&, Response& r) {
        const int i = index(h);
        r.text = i < 0 ? QStringLiteral("ERR") : QLatin1Char('"') + (*cloud)[size_t(i)].url + QLatin1Char('"');
        return true;
    });
    t.addHandler(QStringLiteral("CLOUD#:INTerval?"), [cloud, index](const Header& h, const QString&, Response& r) {
        const int i = index(h);
        r.text = i < 0 ? QStringLiteral("ERR") : QString::number((*cloud)[size_t(i)].interval);
        return true;
    });
    t.addHandler(QStringLiteral("CLOUD#:STATUS?"), [cloud, index](const Header& h, const QString&, Response& r) {
        const int i = index(h);
        r.text = i < 0 ? QStringLiteral("ERR") : QLatin1Char('"') + (*cloud)[size_t(i)].status + QLatin1Char('"');
        return true;
    });
    // An argument other than TRUE deletes nothing but is still answered "OK" when the number
    // exists. Deleting CLOUD0 of three makes the former CLOUD1 and CLOUD2 answer as CLOUD0 and
    // CLOUD1.
    t.addHandler(QStringLiteral("CLOUD#:DELETE"), [cloud, index, ok](const Header& h, const QString&, Response& r) {
        const int i = index(h);
        if (i >= 0 && h.argument.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            cloud->erase(cloud->begin() + i);
        return ok(r, i >= 0);
    });
    // "CLOUD:ADD" takes its address quoted and bare (the device pages send it quoted, the apps
    // bare); the interval is a whole number.
    t.addHandler(QStringLiteral("CLOUD:ADD"), [cloud, ok](const Header& h, const QString&, Response& r) {
        const auto [url, interval] = splitPair(h.argument);
        bool good = false;
        const int n = interval.trimmed().toInt(&good);
        // The quotes are still on the address here, as the form check needs them; the second test
        // refuses a quoted text with nothing in it.
        good = good && isUrlArgument(url.trimmed()) && !unquote(url).isEmpty();
        if (good)
            cloud->push_back({ unquote(url), n, QStringLiteral("OK") });
        return ok(r, good);
    });
    t.addHandler(QStringLiteral("CLOUD#:URL"), [cloud, index, ok](const Header& h, const QString&, Response& r) {
        const int i = index(h);
        const bool good = i >= 0 && isUrlArgument(h.argument);
        if (good)
            (*cloud)[size_t(i)].url = unquote(h.argument);
        return ok(r, good);
    });
    t.addHandler(QStringLiteral("CLOUD#:INTerval"), [cloud, index, ok](const Header& h, const QString&, Response& r) {
        const int i = index(h);
        bool good = false;
        const int n = h.argument.toInt(&good);
        // The number and the index must both be good before anything is stored, so a failed set
        // keeps the old interval.
        good = good && i >= 0;
        if (good)
            (*cloud)[size_t(i)].interval = n;
        return ok(r, good);
    });
}

void installKeyedValues(const nlohmann::json& keyed, Target& t)
{
    if (!keyed.is_array())
        return;
    for (const auto& k : keyed) {
        // One store per scenario entry: the same key in two entries holds two separate values.
        struct Store {
            std::map<QString, QString> values;
            QString def;
        };
        auto store = std::make_shared<Store>();
        store->def = jsonText(k, "default");
        // Both the scenario's keys and the received ones pass through here, so "1, fast" finds
        // what was set as "1,FAST".
        const auto keyOf = [](const QStringList& fields) {
            QStringList upper;
            for (const QString& f : fields)
                upper << f.trimmed().toUpper();
            return upper.join(QLatin1Char(','));
        };
        if (k.contains("values") && k["values"].is_object())
            for (const auto& [key, v] : k["values"].items())
                store->values[keyOf(splitFields(QString::fromStdString(key)))] = jsonString(v);
        // The state entry is named by the set pattern, or by the query when there is no set
        // command. Two entries with the same pattern would share that name.
        t.addState(QStringLiteral("keyed:") + jsonText(k, "set", jsonText(k, "query")), [store] {
            nlohmann::json j = nlohmann::json::object();
            for (const auto& [key, value] : store->values)
                j[key.toStdString()] = value.toStdString();
            return j;
        });
        if (const QString q = jsonText(k, "query"); !q.isEmpty())
            t.addHandler(q, [store, keyOf](const Header& h, const QString&, Response& r) {
                // An unknown key is no error; it answers the default.
                const auto it = store->values.find(keyOf(splitFields(h.argument)));
                r.text = it != store->values.end() ? it->second : store->def;
                return true;
            });
        if (const QString s = jsonText(k, "set"); !s.isEmpty())
            t.addHandler(s, [store, keyOf](const Header& h, const QString&, Response& r) {
                QStringList fields = splitFields(h.argument);
                if (fields.size() < 2) {
                    r.text = QStringLiteral("ERR");
                    return true;
                }
                // The last field is the value and the rest the key: "1, FAST, 2" stores "2" under
                // "1,FAST". That is why fewer than two fields are refused.
                const QString value = fields.takeLast();
                store->values[keyOf(fields)] = value;
                r.text = QStringLiteral("OK");
                return true;
            });
        if (const QString e = jsonText(k, "erase"); !e.isEmpty())
            t.addHandler(e, [store](const Header&, const QString&, Response& r) {
                // Clears the values from the scenario too, so queries fall back to the default.
                store->values.clear();
                r.text = QStringLiteral("OK");
                return true;
            });
    }
}

} // namespace devsim
