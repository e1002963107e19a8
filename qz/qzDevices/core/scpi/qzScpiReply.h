#pragma once

// Assembles one reply from the bytes as they arrive: UTF-8 decoded across reads (a character
// split between two reads comes out whole), complete once the text ends with CR LF (also when CR
// and LF came in separate reads).

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace qz::scpi {

class ReplyAssembler {
public:
    ReplyAssembler();
    // Forgets what arrived; the next bytes start a new reply.
    void reset();
    void append(QByteArrayView bytes);
    bool complete() const { return m_complete; }
    // Everything received since the reset, as it arrived.
    const QString& text() const { return m_text; }
    // The reply: the text without characters of code 32 and below at both ends.
    QString reply() const;

private:
    QStringDecoder m_decoder;
    QString m_text;
    bool m_complete = false;
};

// The text without characters of code 32 and below at both ends.
QString trimControls(const QString& s);

} // namespace qz::scpi
