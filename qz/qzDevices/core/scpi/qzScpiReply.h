#pragma once

// Assembles one reply from the bytes as they arrive: UTF-8 decoded across reads (a character
// split between two reads comes out whole, and the text is the same however the bytes were cut),
// complete once the text ends with CR LF (also when CR and LF came in separate reads).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qz::scpi {

class ReplyAssembler {
public:
    ReplyAssembler();
    // Forgets what arrived; the next bytes start a new reply.
    void reset();
    void append(QByteArrayView bytes);
    bool complete() const { return m_complete; }
    // Everything received since the reset, as it arrived.
    QString text() const;
    // The reply: the text without characters of code 32 and below at both ends.
    QString reply() const;

private:
    QString m_text; // decoded up to the last whole character
    QByteArray m_pending; // the bytes of a character whose rest has not arrived yet
    bool m_complete = false;
};

// The text without characters of code 32 and below at both ends.
QString trimControls(const QString& s);

} // namespace qz::scpi
