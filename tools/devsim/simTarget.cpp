/*
 * Answers one received line in two stages. handle() first lets applyFault() shape the response,
 * and if the fault has not fixed the text, dropped the reply or closed the connection, answer()
 * looks the command up. The lookup order decides who wins: namespace probe, scripted replies,
 * added handlers, built-ins, stored values, then sets taken without a field. Set values go to
 * m_store under a key from valueKey(), while the fields themselves keep their initial values.
 * Refusals add a line to m_errors, the queue that "SYSTem:ERRor?" empties from the front.
 */
#include "tools/devsim/simTarget.h"

namespace devsim {

bool isFixedPoint(const QString& text)
{
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "1,5"
    // do not.
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    return re.match(text).hasMatch();
}

bool isDecimalNumber(const QString& text)
{
    // The exponent is optional, so a fixed-point text passes here too. A caller that must tell the
    // two apart has to ask isFixedPoint() as well.
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    return re.match(text).hasMatch();
}

bool isQuotedText(const QString& text)
{
    // The length test keeps out a single quote character, which would both start and end the text.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return false;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        if (text[i] == QLatin1Char('\\')) {
            // In "a\" with its quotes (four characters) the backslash at index 2 moves i to 3, the
            // last index, so nothing is left to close the text.
            if (++i >= text.size() - 1)
                return false; // the backslash escapes the closing quote
            continue;
        }
        if (text[i] == QLatin1Char('"'))
            return false;
    }
    return true;
}

FieldKind fieldKindOf(const QString& initial)
{
    // Fixed-point has to be tested first, because isDecimalNumber() accepts the same texts and
    // would turn "12" into a Number field that lets exponents in.
    if (isFixedPoint(initial))
        return FieldKind::Fixed;
    if (isDecimalNumber(initial))
        return FieldKind::Number;
    if (isQuotedText(initial))
        return FieldKind::Text;
    // An empty initial value ends here as well, so such a field takes any argument unless the
    // scenario names a type.
    return FieldKind::Raw;
}

// The comparison is case-sensitive; an empty or unknown name gives the caller's fallback.
FieldKind fieldKindNamed(const QString& name, FieldKind otherwise)
{
    if (name == QLatin1String("fixed"))
        return FieldKind::Fixed;
    if (name == QLatin1String("number"))
        return FieldKind::Number;
    if (name == QLatin1String("text"))
        return FieldKind::Text;
    if (name == QLatin1String("raw"))
        return FieldKind::Raw;
    return otherwise;
}

const char* fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Fixed:
        return "fixed";
    case FieldKind::Number:
        return "number";
    case FieldKind::Text:
        return "text";
    case FieldKind::Raw:
        break;
    }
    return "raw";
}

// For a Fixed field "1e3" gives -128, since it is a number in the wrong notation, while "1,5" or a
// word gives -104.
QString fieldSyntaxError(FieldKind kind, const QString& argument)
{
    switch (kind) {
    case FieldKind::Fixed:
        if (isFixedPoint(argument))
            return {};
        // A number with an exponent where the field is fixed-point, a decimal comma, a word.
        return isDecimalNumber(argument) ? QStringLiteral("-128,\"Numeric data not allowed\"")
                                         : QStringLiteral("-104,\"Data type error\"");
    case FieldKind::Number:
        return isDecimalNumber(argument) ? QString() : QStringLiteral("-104,\"Data type error\"");
    case FieldKind::Text:
        return isQuotedText(argument) ? QString() : QStringLiteral("-151,\"Invalid string data\"");
    case FieldKind::Raw:
        break;
    }
    return {};
}

QString jsonText(const nlohmann::json& j, const char* key, const QString& def)
{
    // The order matters: a const json may be indexed only when it is an object that holds the key.
    // A missing key and a value of another type both give def.
    if (!j.is_object() || !j.contains(key) || !j[key].is_string())
        return def;
    return QString::fromStdString(j[key].get<std::string>());
}

namespace {

QStringList textList(const nlohmann::json& j)
{
    // A single string becomes a list of one. Array elements that are not strings are skipped, and
    // any other JSON type gives an empty list.
    QStringList out;
    if (j.is_string())
        out << QString::fromStdString(j.get<std::string>());
    else if (j.is_array())
        for (const auto& e : j)
            if (e.is_string())
                out << QString::fromStdString(e.get<std::string>());
    return out;
}

// answer() addresses these by index (0 to 3), so a new entry belongs at the end.
const char* const kBuiltins[] = { "*IDN?", "SYSTem:ERRor?", "*SAV", "*RCL" };

} // namespace

Target::Target(QString name, const nlohmann::json& s)
    : m_name(std::move(name))
{
    // Parsed before the early return below, so that a target without a scenario object still has
    // the entries answer() indexes.
    for (const char* b : kBuiltins)
        m_builtins.push_back(parsePattern(QString::fromLatin1(b)));
    if (!s.is_object())
        return;
    m_setReply = jsonText(s, "setReply", m_setReply);
    // The default stands in for an absent member; a member of another type, such as a string,
    // makes value() throw.
    m_acceptSets = s.value("acceptSets", false);
    // A json object iterates in key order, not in the order of the scenario text. When two
    // patterns match the same command, the one whose key sorts first answers.
    if (s.contains("replies") && s["replies"].is_object())
        for (const auto& [k, v] : s["replies"].items())
            m_replies.push_back({ parsePattern(QString::fromStdString(k)), textList(v), 0 });
    const nlohmann::json types = s.value("types", nlohmann::json::object());
    if (s.contains("values") && s["values"].is_object())
        for (const auto& [k, v] : s["values"].items()) {
            // A value that is not a JSON string, such as a bare 5, counts as an empty initial
            // value.
            const QString initial = v.is_string() ? QString::fromStdString(v) : QString();
            // A valid name under "types" beats the guess from the initial value: "12" alone gives
            // a Fixed field, but with "number" it also takes "1.5e-06".
            const FieldKind kind
                = fieldKindNamed(types.is_object() ? jsonText(types, k.c_str()) : QString(), fieldKindOf(initial));
            m_values.push_back({ parsePattern(QString::fromStdString(k)), initial, kind });
        }
    if (s.contains("errors"))
        m_errors = textList(s["errors"]);
    if (s.contains("faults") && s["faults"].is_array()) {
        for (const auto& f : s["faults"]) {
            Fault fault;
            // Without "match" the expression is empty and fits every line.
            fault.match = QRegularExpression(jsonText(f, "match"), QRegularExpression::CaseInsensitiveOption);
            fault.times = f.value("times", -1);
            // The whole rule is kept, and applyFault() reads its actions when the fault fires.
            fault.rule = f;
            m_faults.push_back(std::move(fault));
        }
    }
}

void Target::addHandler(const QString& pattern, Handler handler)
{
    // Handlers are tried in the order they were added.
    m_extras.push_back({ parsePattern(pattern), std::move(handler) });
}

QString Target::value(const QString& pattern) const
{
    const Pattern p = parsePattern(pattern);
    // The same text is parsed as a pattern and as a command, because valueKey() needs both.
    const Header h = parseCommand(pattern);
    const QString key = valueKey(p, h);
    const auto it = m_store.find(key);
    if (it != m_store.end())
        return it->second;
    // Nothing is stored under the key yet, so the initial value of the first matching field
    // counts. Without such a field the result is an empty text.
    for (const Value& v : m_values)
        if (matches(v.pattern, Header { h.letters, h.digits, false, {}, true }))
            return v.initial;
    return {};
}

void Target::setValue(const QString& pattern, const QString& value)
{
    const Pattern p = parsePattern(pattern);
    const QString key = valueKey(p, parseCommand(pattern));
    // No syntax check and no declared field is needed here, unlike a set that arrives through
    // answer(). Both maps get the same key so that state() can name the field.
    m_store[key] = value;
    m_storedPattern[key] = pattern;
}

bool Target::knownNamespace(const Header& ns, QStringList& children) const
{
    bool known = false;
    auto consider = [&](const Pattern& p) {
        if (!isPrefixOf(ns, p))
            return;
        known = true;
        // A pattern exactly as long as the namespace makes it known but adds no child; answer()
        // then replies "OK" instead of a list.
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
    for (Fault& f : m_faults) {
        // The first rule that matches and has uses left is the one applied; later rules are not
        // looked at for this line.
        if (f.times == 0 || !f.match.match(line).hasMatch())
            continue;
        // A negative count is left alone and so never runs out. With "times": 2 the rule fires on
        // two matching lines and is skipped from the third on.
        if (f.times > 0)
            --f.times;
        const nlohmann::json& j = f.rule;
        r.delayMs = j.value("delay_ms", 0);
        r.gapMs = j.value("gap_ms", 0);
        // handle() then returns before answer(), so a dropped set command stores nothing.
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
            // These errors stay queued even when a "reply" below replaces the "ERR" text.
            m_errors << textList(j["errors"]);
            r.text = QStringLiteral("ERR");
            fixed = true;
        }
        if (j.contains("reply")) {
            // A repeat of 0 or less still gives the text once; "AB" with repeat 3 gives "ABABAB".
            r.text = jsonText(j, "reply").repeated(std::max(1, j.value("repeat", 1)));
            fixed = true;
        }
        // On false the delay, gap and chunks stay in r, and answer() fills in the normal text.
        return fixed;
    }
    return false;
}

void Target::answer(const Header& h, const QString& line, Response& r)
{
    // A namespace probe: "<namespace>:__?".
    if (h.valid && h.query && !h.letters.isEmpty() && h.letters.last() == QLatin1String("__")) {
        QString ns = line.trimmed();
        ns.chop(4); // ":__?"
        // Trace of the doubled form: "TRAC:__?:__?" loses four characters and becomes "TRAC:__?",
        // then its "?" and its ":__", which leaves "TRAC".
        if (ns.endsWith(QLatin1Char('?')))
            ns.chop(1);
        // Some callers pass "<namespace>:__?" to a probe that appends the suffix once more.
        if (ns.endsWith(QLatin1String(":__")))
            ns.chop(3);
        QStringList children;
        const Header nsHeader = parseCommand(ns);
        // A probe without a namespace skips the lookup, so children stays empty and the reply is
        // "OK".
        if (ns.isEmpty() || knownNamespace(nsHeader, children)) {
            r.text = children.isEmpty() ? QStringLiteral("OK") : children.join(QLatin1Char(','));
            return;
        }
        r.text = QStringLiteral("ERR");
        m_errors << QStringLiteral("-113,\"Undefined header\"");
        return;
    }
    // Scripted replies come before handlers, built-ins and stored values, so a scenario can
    // override each of them.
    for (Reply& rep : m_replies) {
        if (matches(rep.pattern, h)) {
            r.text
                = rep.sequence.isEmpty() ? QString() : rep.sequence[std::min<int>(rep.next, rep.sequence.size() - 1)];
            // The counter runs on past the end and the index above is capped: with two replies,
            // calls three and later use min(2, 1) = 1, the last one.
            ++rep.next;
            return;
        }
    }
    // A handler that returns false passes the command on to the next match.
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
    // Acknowledged without reading the argument or touching the store.
    if (matches(m_builtins[2], h) || matches(m_builtins[3], h)) {
        r.text = QStringLiteral("OK");
        return;
    }
    for (const Value& v : m_values) {
        // Fields are written without "?", so the copy takes the query flag of the command and one
        // field serves both the set and the query.
        Pattern asSet = v.pattern;
        asSet.query = h.query;
        if (!matches(asSet, h))
            continue;
        const QString key = valueKey(v.pattern, h);
        if (h.query) {
            const auto it = m_store.find(key);
            r.text = it != m_store.end() ? it->second : v.initial;
        } else if (const QString error = fieldSyntaxError(v.kind, h.argument); !error.isEmpty()) {
            // The device parses the argument before it stores anything.
            r.text = QStringLiteral("ERR");
            m_errors << error;
        } else {
            // The argument is stored as text, exactly as parsed from the line, and a later query
            // returns it unchanged.
            m_store[key] = h.argument;
            m_storedPattern[key] = v.pattern.text;
            r.text = m_setReply;
        }
        return;
    }
    if (m_acceptSets && h.valid && !h.query) {
        // A set the scenario takes without a stored field still goes through the device's number
        // parser: a number with an exponent is refused where every field is fixed-point.
        for (const QString& field : h.argument.split(QLatin1Char(','))) {
            // In "1, 2e3" the second piece is refused once its space is gone. Words and empty
            // pieces pass, as they are not numbers.
            const QString f = field.trimmed();
            if (isDecimalNumber(f) && !isFixedPoint(f)) {
                r.text = QStringLiteral("ERR");
                m_errors << QStringLiteral("-128,\"Numeric data not allowed\"");
                return;
            }
        }
        r.text = m_setReply;
        return;
    }
    r.text = QStringLiteral("ERR");
    m_errors << QStringLiteral("-113,\"Undefined header\"");
}

void Target::addState(const QString& name, StateProvider provider)
{
    // The provider is kept and called again on each state(), so whatever it captures must live as
    // long as the target.
    m_states.emplace_back(name, std::move(provider));
}

nlohmann::json Target::state() const
{
    nlohmann::json j;
    nlohmann::json fields = nlohmann::json::object();
    for (const Value& v : m_values)
        fields[v.pattern.text.toStdString()]
            = { { "initial", v.initial.toStdString() }, { "kind", fieldKindName(v.kind) } };
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [key, value] : m_store) {
        const auto p = m_storedPattern.find(key);
        stored[key.toStdString()] = { { "value", value.toStdString() },
            { "field", p == m_storedPattern.end() ? "" : p->second.toStdString() } };
    }
    j["fields"] = fields;
    j["stored"] = stored;
    nlohmann::json stores = nlohmann::json::object();
    for (const auto& [name, provider] : m_states)
        stores[name.toStdString()] = provider();
    j["stores"] = stores;
    return j;
}

Response Target::handle(const QString& line)
{
    // Set before any fault or refusal is known, so a dropped or rejected set command also counts
    // as a possible change.
    m_changedByLast = !parseCommand(line).query;
    Response r;
    // applyFault() has to run first, because it writes the reply and close flags tested after it.
    if (applyFault(line, r) || !r.reply || r.close)
        return r;
    answer(parseCommand(line), line, r);
    return r;
}

} // namespace devsim
