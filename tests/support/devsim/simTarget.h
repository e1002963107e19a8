#pragma once

// One SCPI target of the simulator: a device's management port or one app's port. It answers
// each received line from its scenario (fixed replies, a store of set/query values, built-in
// commands) and keeps one error queue, shared by every connection to the target.
//
// Scenario of a target (JSON, every member optional):
//   "replies": { "<pattern>": "<reply>" | ["<first>", "<second>", ...] }   the last one repeats
//   "values":  { "<pattern without ?>": "<initial value>" }                "X v" stores, "X?" reads
//   "setReply": "OK"                                                       reply to a stored set
//   "acceptSets": true                             any other set command is taken with setReply
//   "errors":  ["-200,\"...\""]                                            the initial error queue
//   "faults":  [ { "match": "<regex>", "times": n, "delay_ms": d, "drop": true, "truncate": true,
//                  "close": true, "close_after": true, "reply": "<text>", "errors": [...], "chunks": [n1, ...],
//                  "gap_ms": g, "repeat": n } ]                   "repeat": the reply text n times
// Built in: "*IDN?", "SYSTem:ERRor?" (pops the queue, else 0,"No error"), "<namespace>:__?" (the
// child nodes when the namespace is known, else "ERR"), "*SAV n" and "*RCL n". Anything else is
// answered "ERR" with -113,"Undefined header" on the queue.

#include "support/devsim/simHeader.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace devsim {

// What to do with one received line.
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

private:
    struct Reply {
        Pattern pattern;
        QStringList sequence;
        int next = 0;
    };
    struct Value {
        Pattern pattern;
        QString initial;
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
};

QString jsonText(const nlohmann::json& j, const char* key, const QString& def = {});

} // namespace devsim
