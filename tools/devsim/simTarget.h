#pragma once

// One SCPI target of the simulator: a device's management port or one app's port. It answers
// each received line from its scenario (fixed replies, a store of set/query values, built-in
// commands) and keeps one error queue, shared by every connection to the target.
//
// Scenario of a target (JSON, every member optional):
//   "replies": { "<pattern>": "<reply>" | ["<first>", "<second>", ...] }   the last one repeats
//   "values":  { "<pattern without ?>": "<initial value>" }                "X v" stores, "X?" reads
//   "types":   { "<pattern without ?>": "fixed" | "number" | "text" | "raw" }   the field's syntax
//   "setReply": "OK"                                                       reply to a stored set
//   "acceptSets": true          any other set command is taken with setReply (a number with an
//                               exponent in its argument is refused all the same)
//   "errors":  ["-200,\"...\""]                                            the initial error queue
//   "faults":  [ { "match": "<regex>", "times": n, "delay_ms": d, "drop": true, "truncate": true,
//                  "close": true, "close_after": true, "reply": "<text>", "errors": [...], "chunks": [n1, ...],
//                  "gap_ms": g, "repeat": n } ]                   "repeat": the reply text n times
// Built in: "*IDN?", "SYSTem:ERRor?" (pops the queue, else 0,"No error"), "<namespace>:__?" (the
// child nodes when the namespace is known, else "ERR"), "*SAV n" and "*RCL n". Anything else is
// answered "ERR" with -113,"Undefined header" on the queue.
//
// A stored value takes only an argument of its field's syntax, as a device parses it; anything
// else is answered "ERR" with the device's error on the queue, and the value stays as it was:
//   fixed   a fixed-point number with "." ("-0.0000015", "12"): no decimal comma, no exponent
//   number  a number that may carry an exponent ("1.5e-06")
//   text    one double-quoted text; a quote inside is escaped with a backslash
//   raw     anything (keywords, lists, mixed arguments)
// Without "types" the initial value tells: a fixed-point number gives "fixed", a number with an
// exponent "number", one quoted text "text", anything else "raw".

#include "tools/devsim/simHeader.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace devsim {

// What to do with one received line.
// The syntax of a stored field (see above) and its check.
enum class FieldKind { Fixed, Number, Text, Raw };
FieldKind fieldKindOf(const QString& initial);
FieldKind fieldKindNamed(const QString& name, FieldKind otherwise);
const char* fieldKindName(FieldKind kind);
bool isFixedPoint(const QString& text);
bool isDecimalNumber(const QString& text); // fixed-point, or with an exponent
bool isQuotedText(const QString& text);
// The error line the device queues for an argument that does not fit the field; empty when it fits.
QString fieldSyntaxError(FieldKind kind, const QString& argument);

struct Response {
    bool reply = true; // false: no reply at all
    QString text; // without CR LF
    QByteArray raw; // when set: these bytes as they are (binary), instead of text and CR LF
    int delayMs = 0;
    bool truncate = false; // no CR LF after the text
    bool close = false; // close the connection (after the delay) instead of replying
    bool closeAfter = false; // close the connection right after the reply's bytes
    std::vector<int> chunks; // byte sizes of the leading pieces; the rest follows last
    int gapMs = 0;
};

class Target {
public:
    Target(QString name, const nlohmann::json& scenario);

    const QString& name() const { return m_name; }

    // The reply of the target to one line (without its line end).
    Response handle(const QString& line);

    // Extra commands of the owner (device-level behaviour): return true when handled.
    using Handler = std::function<bool(const Header& h, const QString& line, Response& r)>;
    void addHandler(const QString& pattern, Handler handler);

    // The identification text for "*IDN?".
    void setIdentification(const QString& idn) { m_idn = idn; }

    // Values of the store (tests of later behaviours read and preset them).
    QString value(const QString& pattern) const;
    void setValue(const QString& pattern, const QString& value);
    void pushError(const QString& line) { m_errors << line; }

    // The whole stored state (JSON): every value field with its initial value and syntax, every
    // value set since the start, and the state of each store an installer added (lists, keyed
    // values). Tests compare it before and after a round trip.
    using StateProvider = std::function<nlohmann::json()>;
    void addState(const QString& name, StateProvider provider);
    nlohmann::json state() const;
    // Whether the last handled line may have changed the state (a set command).
    bool changedByLast() const { return m_changedByLast; }

private:
    struct Reply {
        Pattern pattern;
        QStringList sequence;
        int next = 0;
    };
    struct Value {
        Pattern pattern;
        QString initial;
        FieldKind kind = FieldKind::Raw;
    };
    struct Fault {
        QRegularExpression match;
        int times = -1; // -1: always
        nlohmann::json rule;
    };
    struct Extra {
        Pattern pattern;
        Handler handler;
    };

    bool knownNamespace(const Header& ns, QStringList& children) const;
    // True when the fault fixed the reply text.
    bool applyFault(const QString& line, Response& r);
    void answer(const Header& h, const QString& line, Response& r);

    QString m_name;
    QString m_idn;
    QString m_setReply = QStringLiteral("OK");
    bool m_acceptSets = false;
    std::vector<Reply> m_replies;
    std::vector<Value> m_values;
    std::map<QString, QString> m_store; // value key -> current value
    std::vector<Fault> m_faults;
    std::vector<Extra> m_extras;
    std::vector<Pattern> m_builtins;
    QStringList m_errors;
    std::vector<std::pair<QString, StateProvider>> m_states;
    std::map<QString, QString> m_storedPattern; // value key -> pattern text
    bool m_changedByLast = false;
};

QString jsonText(const nlohmann::json& j, const char* key, const QString& def = {});

} // namespace devsim
