/*
 * Checks values before they enter a SCPI command and adds or removes the quotes around texts. The
 * checks come in two layers: predicates that only answer yes or no, and functions that call them
 * and raise a translated EArgumentException when the answer is no. Such a function hands back the
 * very reference it was given, so a check can stand inside the expression that builds the command.
 * Quoting adds no escapes and therefore relies on the check having run first, while unquoting
 * resolves the escapes of a reply.
 */
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

namespace qz::scpi {

namespace {

// QChar::isDigit would also accept digits of other scripts, for which the subtraction of '0' in
// isIPv4Address gives no value from 0 to 9.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The value as a message shows it: control characters, quotes and backslashes escaped.
QString shown(const QString& value)
{
    return TqzSCPI::StringToStrEscaped(value);
}

} // namespace

bool isIPv4Address(QStringView text)
{
    int parts = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (parts < 4) {
        int value = 0;
        int digits = 0;
        // Stops after four digits, so value stays at 9999 or below and cannot overflow however
        // long the input is. The fourth digit is read only so that the test below rejects it:
        // "1.2.3.0004" ends with digits == 4.
        for (; i < n && isAsciiDigit(text[i]) && digits < 4; ++i, ++digits)
            value = value * 10 + (text[i].unicode() - '0');
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (parts < 4) {
            if (i >= n || text[i] != QLatin1Char('.'))
                return false;
            ++i;
        }
    }
    // Text left after the fourth number, such as the last dot of "1.2.3.4.", fails here.
    return i == n;
}

bool isPlainName(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.'
            || u == '_' || u == '-' || u == ':';
        if (!ok)
            return false;
    }
    return true;
}

bool isQuotableText(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 127 || u == '"' || u == '\\')
            return false;
    }
    // front() and back() need a non-empty text, so the empty test comes first; an empty text
    // counts as quotable, and as bare too.
    return text.isEmpty() || (text.front() != QLatin1Char(' ') && text.back() != QLatin1Char(' '));
}

bool isBareText(QStringView text)
{
    return isQuotableText(text) && !text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char(','));
}

const QString& requireQuotableText(const QString& value, const QString& what)
{
    if (!isQuotableText(value))
        throw EArgumentException(qz::_("%1: \"%2\" kann nicht an das Gerät übertragen werden (erlaubt sind keine "
                                       "Anführungszeichen, Backslashes, Steuerzeichen und Leerzeichen am Anfang oder "
                                       "Ende).")
                                     .arg(what, shown(value)));
    return value;
}

const QString& requireBareText(const QString& value, const QString& what)
{
    if (!isBareText(value))
        throw EArgumentException(qz::_("%1: \"%2\" kann nicht an das Gerät übertragen werden (erlaubt sind keine "
                                       "Leerzeichen, Kommas, Anführungszeichen, Backslashes und Steuerzeichen).")
                                     .arg(what, shown(value)));
    return value;
}

QString unquoteEscaped(const QString& reply)
{
    const QString t = reply.trimmed();
    if (!t.startsWith(QLatin1Char('"')))
        return TqzSCPI::StrEscapedToString(TqzSCPI::GetField(t, 0));
    qsizetype i = 1;
    // A backslash takes the next character with it. For "a\"b" the index goes 1, 2, 4, 5 and stops
    // at the closing quote. A backslash at the very end moves i one past the size, hence the
    // std::min below.
    while (i < t.size() && t[i] != QLatin1Char('"'))
        i += t[i] == QLatin1Char('\\') ? 2 : 1;
    return TqzSCPI::StrEscapedToString(t.mid(1, std::min(i, t.size()) - 1));
}

QString plainQuoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QString& requireIPv4Address(const QString& value, const QString& what)
{
    if (!isIPv4Address(value))
        throw EArgumentException(
            qz::_("%1: \"%2\" ist keine IPv4-Adresse (vier Zahlen von 0 bis 255, durch Punkte getrennt).")
                .arg(what, shown(value)));
    return value;
}

const QString& requirePlainName(const QString& value, const QString& what)
{
    if (!isPlainName(value))
        throw EArgumentException(
            qz::_("%1: \"%2\" ist kein gültiger Name (nur Buchstaben, Ziffern und \". _ - :\", ohne Leerzeichen).")
                .arg(what, shown(value)));
    return value;
}

const QString& requireKeyword(const QString& value, const QStringList& words, const QString& what)
{
    if (!words.contains(value, Qt::CaseInsensitive))
        throw EArgumentException(qz::_("%1: \"%2\" ist nicht erlaubt (erlaubt: %3).")
                                     .arg(what, shown(value), words.join(QStringLiteral(", "))));
    return value;
}

} // namespace qz::scpi
