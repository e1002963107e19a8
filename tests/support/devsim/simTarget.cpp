/*
 * Turns one received line into a Response, driven by a JSON scenario. handle() first lets
 * applyFault() shape or fix the reply, then answer() tries namespace probes, scripted replies,
 * owner handlers, built-ins and stored values in that order and stops at the first hit. Answering
 * changes state: reply counters advance, limited faults run down, sets go to m_store, and unknown
 * headers queue an error that a later SYSTem:ERRor? takes out. Nothing here locks, so calls on one
 * Target must not overlap.
 */
#include "support/devsim/simTarget.h"

namespace devsim {

QString jsonText(const nlohmann::json& j, const char* key, const QString& def)
{
    // The const operator[] must not meet an absent key, so contains() has to be tested first. A
    // number or boolean under the key gives def, not a conversion error.
    if (!j.is_object() || !j.contains(key) || !j[key].is_string())
        return def;
    return QString::fromStdString(j[key].get<std::string>());
}

namespace {

// A lone string becomes a list of one, so a scenario may write either form. Array items that are
// not strings are dropped, and other JSON types give an empty list.
QStringList textList(const nlohmann::json& j)
{
    QStringList out;
    if (j.is_string())
        out << QString::fromStdString(j.get<std::string>());
    else if (j.is_array())
        for (const auto& e : j)
            if (e.is_string())
                out << QString::fromStdString(e.get<std::string>());
    return out;
}

// answer() picks these by index, 0 to 3, so their order must stay in step with it.
const char* const kBuiltins[] = { "*IDN?", "SYSTem:ERRor?", "*SAV", "*RCL" };

} // namespace

Target::Target(QString name, const nlohmann::json& s)
    : m_name(std::move(name))
{
    for (const char* b : kBuiltins)
        m_builtins.push_back(parsePattern(QString::fromLatin1(b)));
    if (!s.is_object())
        return;
    m_setReply = jsonText(s, "setReply", m_setReply);
    m_acceptSets = s.value("acceptSets", false);
    // The JSON object iterates in sorted key order, not in the order written. Since the first
    // match wins in answer(), that order decides between overlapping patterns.
    if (s.contains("replies") && s["replies"].is_object())
        for (const auto& [k, v] : s["replies"].items())
            m_replies.push_back({ parsePattern(QString::fromStdString(k)), textList(v), 0 });
    if (s.contains("values") && s["values"].is_object())
        for (const auto& [k, v] : s["values"].items())
            m_values.push_back(
                { parsePattern(QString::fromStdString(k)), v.is_string() ? QString::fromStdString(v) : QString() });
    if (s.contains("errors"))
        m_errors = textList(s["errors"]);
    if (s.contains("faults") && s["faults"].is_array()) {
        for (const auto& f : s["faults"]) {
            Fault fault;
            fault.match = QRegularExpression(jsonText(f, "match"), QRegularExpression::CaseInsensitiveOption);
            fault.times = f.value("times", -1);
            // The whole rule is kept, as applyFault() reads the remaining members when the fault
            // strikes.
            fault.rule = f;
            m_faults.push_back(std::move(fault));
        }
    }
}

void Target::addHandler(const QString& pattern, Handler handler)
{
    m_extras.push_back({ parsePattern(pattern), std::move(handler) });
}

QString Target::value(const QString& pattern) const
{
    const Pattern p = parsePattern(pattern);
    const Header h = parseCommand(pattern);
    const QString key = valueKey(p, h);
    const auto it = m_store.find(key);
    if (it != m_store.end())
        return it->second;
    // With nothing stored, the scenario's initial value counts. The header is rebuilt as a plain
    // set because the patterns of "values" carry no question mark.
    for (const Value& v : m_values)
        if (matches(v.pattern, Header { h.letters, h.digits, false, {}, true }))
            return v.initial;
    return {};
}

// The store takes any pattern, but answer() reads it through m_values, so a query sees the value
// when the scenario lists a matching pattern there.
void Target::setValue(const QString& pattern, const QString& value)
{
    const Pattern p = parsePattern(pattern);
    m_store[valueKey(p, parseCommand(pattern))] = value;
}

bool Target::knownNamespace(const Header& ns, QStringList& children) const
{
    bool known = false;
    auto consider = [&](const Pattern& p) {
        if (!isPrefixOf(ns, p))
            return;
        known = true;
        // A pattern that ends at ns makes it known without adding a child. answer() then says "OK"
        // instead of a list.
        if (p.nodes.size() > ns.letters.size()) {
            const QString child = p.nodes[ns.letters.size()].longForm;
            if (!children.contains(child))
                children << child;
        }
    };
    for (const Reply& r : m_replies)
        consider(r.pattern);
    for (const Value& v : m_values)
        consider(v.pattern);
    for (const Extra& e : m_extras)
        consider(e.pattern);
    for (const Pattern& b : m_builtins)
        consider(b);
    return known;
}

bool Target::applyFault(const QString& line, Response& r)
{
    // The first matching rule that is not used up applies, and later ones are not looked at. With
    // times 2 it strikes twice, reaches 0 and is then skipped; -1 is never counted down.
    for (Fault& f : m_faults) {
        if (f.times == 0 || !f.match.match(line).hasMatch())
            continue;
        if (f.times > 0)
            --f.times;
        const nlohmann::json& j = f.rule;
        r.delayMs = j.value("delay_ms", 0);
        r.gapMs = j.value("gap_ms", 0);
        if (j.value("drop", false))
            r.reply = false;
        r.truncate = j.value("truncate", false);
        r.close = j.value("close", false);
        r.closeAfter = j.value("close_after", false);
        if (j.contains("chunks") && j["chunks"].is_array())
            for (const auto& c : j["chunks"])
                r.chunks.push_back(c.get<int>());
        bool fixed = false;
        if (j.contains("errors")) {
            m_errors << textList(j["errors"]);
            r.text = QStringLiteral("ERR");
            fixed = true;
        }
        // This comes after "errors" so that a rule with both queues its errors but sends its own
        // text instead of "ERR". "AB" with repeat 3 gives "ABABAB"; a repeat below 1 counts as 1.
        if (j.contains("reply")) {
            r.text = jsonText(j, "reply").repeated(std::max(1, j.value("repeat", 1)));
            fixed = true;
        }
        return fixed;
    }
    return false;
}

void Target::answer(const Header& h, const QString& line, Response& r)
{
    // A namespace probe: "<namespace>:__?".
    if (h.valid && h.query && !h.letters.isEmpty() && h.letters.last() == QLatin1String("__")) {
        // "SYST:__?" becomes "SYST". The doubled form "SYST:__?:__?" loses four characters, then
        // the question mark, then ":__", and ends as "SYST" too.
        QString ns = line.trimmed();
        ns.chop(4); // ":__?"
        if (ns.endsWith(QLatin1Char('?')))
            ns.chop(1);
        // Some callers pass "<namespace>:__?" to a probe that appends the suffix once more.
        if (ns.endsWith(QLatin1String(":__")))
            ns.chop(3);
        QStringList children;
        const Header nsHeader = parseCommand(ns);
        if (ns.isEmpty() || knownNamespace(nsHeader, children)) {
            r.text = children.isEmpty() ? QStringLiteral("OK") : children.join(QLatin1Char(','));
            return;
        }
        r.text = QStringLiteral("ERR");
        m_errors << QStringLiteral("-113,\"Undefined header\"");
        return;
    }
    for (Reply& rep : m_replies) {
        if (matches(rep.pattern, h)) {
            // The index stops at the last entry: with two replies, next runs 0, 1, 2 and picks
            // entries 0, 1, 1. An empty list answers with an empty text, not with an error.
            r.text
                = rep.sequence.isEmpty() ? QString() : rep.sequence[std::min<int>(rep.next, rep.sequence.size() - 1)];
            ++rep.next;
            return;
        }
    }
    // A handler that returns false passes the line on to later handlers and then to the steps
    // below.
    for (Extra& e : m_extras)
        if (matches(e.pattern, h) && e.handler(h, line, r))
            return;
    if (matches(m_builtins[0], h)) {
        r.text = m_idn;
        return;
    }
    if (matches(m_builtins[1], h)) {
        r.text = m_errors.isEmpty() ? QStringLiteral("0,\"No error\"") : m_errors.takeFirst();
        return;
    }
    if (matches(m_builtins[2], h) || matches(m_builtins[3], h)) {
        r.text = QStringLiteral("OK");
        return;
    }
    for (const Value& v : m_values) {
        // A copy takes over the query flag of the line, so one pattern serves both "X v" and "X?".
        Pattern asSet = v.pattern;
        asSet.query = h.query;
        if (!matches(asSet, h))
            continue;
        const QString key = valueKey(v.pattern, h);
        if (h.query) {
            const auto it = m_store.find(key);
            r.text = it != m_store.end() ? it->second : v.initial;
        } else {
            m_store[key] = h.argument;
            r.text = m_setReply;
        }
        return;
    }
    // This catch-all stays behind the other lookups, otherwise it would swallow sets that should
    // reach m_store or a handler.
    if (m_acceptSets && h.valid && !h.query) {
        r.text = m_setReply;
        return;
    }
    r.text = QStringLiteral("ERR");
    m_errors << QStringLiteral("-113,\"Undefined header\"");
}

Response Target::handle(const QString& line)
{
    Response r;
    // A dropped or closed line never reaches answer(), so it uses up no scripted reply and stores
    // nothing. A fault that merely delays, truncates or chunks leaves its settings in r, and
    // answer() adds the text.
    if (applyFault(line, r) || !r.reply || r.close)
        return r;
    answer(parseCommand(line), line, r);
    return r;
}

} // namespace devsim
