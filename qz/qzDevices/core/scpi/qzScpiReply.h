#pragma once

// Assembles one reply from the bytes as they arrive: UTF-8 decoded across reads (a character
// split between two reads comes out whole, and the text is the same however the bytes were cut),
// complete once the text ends with CR LF (also when CR and LF came in separate reads).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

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

// Splits a text the way a delimited text list does without strict delimiting: characters of code
// 32 and below are skipped before and after each item and also end an unquoted item, so a blank
// inside one splits it in two; an item that begins with a double quote runs to the closing quote
// (a doubled quote inside stands for one; an unclosed one runs to the end) and may hold blanks;
// a delimiter that is the very last character adds one empty item.
QStringList splitDelimitedText(const QString& text, QChar delimiter);

} // namespace qz::scpi
