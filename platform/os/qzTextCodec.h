#pragma once

// Text codecs for files and devices: byte order mark sniffing, UTF-8, UTF-16 (both byte orders),
// Latin-1 and Windows-1252 ("ANSI") in both directions. Characters that an 8-bit code cannot hold
// are written as '?'; nothing here depends on the C library's locale.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace qz {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Latin1, Windows1252 };

struct Bom {
    TextEncoding encoding;
    int length; // bytes of the mark
};

// The encoding announced by a byte order mark at the start of `data`, if any.
std::optional<Bom> sniffBom(QByteArrayView data);
// The mark for an encoding (empty for the 8-bit codes).
QByteArray bomBytes(TextEncoding encoding);

// Decodes the bytes as they are (a byte order mark stays in the text as U+FEFF).
QString decodeText(QByteArrayView data, TextEncoding encoding);
// Decodes with the encoding of a byte order mark when there is one (the mark is dropped), else
// with `fallback`. `used` receives the encoding taken.
QString decodeTextWithBom(QByteArrayView data, TextEncoding fallback, TextEncoding* used = nullptr);
// For files of unknown origin: a byte order mark wins; else UTF-8 when the bytes are valid
// UTF-8, else Windows-1252.
QString decodeUtf8OrAnsi(QByteArrayView data, TextEncoding* used = nullptr);

QByteArray encodeText(const QString& text, TextEncoding encoding, bool withBom = false);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView data);

QString fromWindows1252(QByteArrayView data);
QByteArray toWindows1252(const QString& text);
QString fromLatin1(QByteArrayView data);
QByteArray toLatin1(const QString& text);

// The lines of a text whose lines end in CR LF, LF or a lone CR; a line end after the last line
// adds no empty line.
QStringList textLines(const QString& text);
// The text of the lines, each followed by CR LF (textLines reads it back).
QString crlfText(const QStringList& lines);

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int hexDigitValue(QChar c);

} // namespace qz
