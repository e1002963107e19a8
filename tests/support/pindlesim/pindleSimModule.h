#pragma once

// The module side of a serial I/O module, driven by a table per model: the identification reply,
// the settings the module keeps (a set command stores its argument, the query gives it back),
// fixed replies of value queries, and commands that only answer "OK". A configuration (JSON)
// changes the table for a test: other identification, settings added or taken away (a query or
// set of a missing one is rejected), fixed replies, and faults per command (no reply, a reply
// without CR LF, a reply in pieces).
//
//   { "idn": "...", "set": { "can:baud": "250" }, "remove": [ "can:id_1234" ],
//     "replies": { "ain:__?": "ERR" }, "reject": "err -113",
//     "silent": [ "can:interval?" ], "noCrLf": [ ... ], "chunks": { "*idn?": [ "AC", "ME,..." ] } }

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pindlesim {

struct Reply {
    enum class Mode { Line, Silent, NoCrLf, Pieces };
    Mode mode = Mode::Line;
    QString text; // without CR LF
    QStringList pieces; // Mode::Pieces: sent one after another, CR LF after the last
};

class Module {
public:
    // An unknown model answers every command with the rejection.
    Module(const QString& model, const QJsonObject& config);

    Reply handle(const QString& command);

    // The settings as they are now (for the tests' checks through the transcript).
    const QMap<QString, QString>& store() const { return m_store; }

private:
    QString m_idn;
    QString m_reject = QStringLiteral("ERR");
    QMap<QString, QString> m_store;
    QMap<QString, QString> m_fixed;
    QSet<QString> m_actions;
    QSet<QString> m_silent;
    QSet<QString> m_noCrLf;
    QMap<QString, QStringList> m_pieces;
};

} // namespace pindlesim
