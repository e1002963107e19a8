/*
 * Turns SCPI reply texts into fields, numbers, dates and flags, and turns values back into text
 * for commands. The functions are static and keep no state, so they can be called in any order.
 * SplitReply is the base for reading a list and GetField picks from its result; StrToIntDef, which
 * rests on StrToInt64, serves the Boolean, date and version readers. Number readers accept a text
 * only as a whole and otherwise hand back the caller's default. Quoted and StrEscapedToString are
 * the two directions of the same escaping.
 */
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include "base/qzFormat.h"
#include "base/qzWireFormat.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The ASCII text of `s` when every character is ASCII; false otherwise (such a text denotes no
// number).
bool asciiOf(const QString& s, std::string& out)
{
    out.clear();
    out.reserve(size_t(s.size()));
    for (QChar c : s) {
        // Stops at the first character above 127, so `out` may hold part of the text when the
        // result is false.
        if (c.unicode() > 127)
            return false;
        out.push_back(char(c.unicode()));
    }
    return true;
}

// Leading blanks are allowed before a number, as the platform's integer conversion allows them.
std::string_view skipLeadingSpaces(std::string_view v)
{
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    return v;
}

} // namespace

// Walks the reply once with a single flag for "inside quotes". Quotes may open in the middle of a
// field, and a quote left open takes in everything up to the end, commas included. The text
// a,"b,c",d gives the three fields a / b,c / d.
void TqzSCPI::SplitReply(const QString& reply, QStringList& list)
{
    list.clear();
    QString field;
    bool inQuotes = false;
    for (QChar c : reply) {
        if (inQuotes) {
            if (c == QLatin1Char('"'))
                inQuotes = false;
            else
                field += c;
        } else if (c == QLatin1Char(',')) {
            // A comma always closes a field here, even an empty one, so positions stay stable:
            // a,,b gives three fields with an empty one in the middle.
            list << qz::scpi::trimControls(field);
            field.clear();
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
        } else {
            field += c;
        }
    }
    // The test looks at the untrimmed text: "a," gives one field, while "a, " gives two, the
    // second empty after trimming. An empty reply therefore gives an empty list.
    if (!field.isEmpty())
        list << qz::scpi::trimControls(field);
}

QStringList TqzSCPI::SplitReply(const QString& reply)
{
    QStringList list;
    SplitReply(reply, list);
    return list;
}

QString TqzSCPI::GetField(const QString& reply, int index)
{
    const QStringList fields = SplitReply(reply);
    // A negative or too large index gives a null text, so callers cannot tell a missing field from
    // an empty one here.
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

bool TqzSCPI::IsError(const QString& reply)
{
    return reply.toUpper().contains(QLatin1String("ERR"));
}

bool TqzSCPI::IsErrorReply(const QString& reply, bool complete)
{
    // A reply that was cut short is an error whatever it holds, so this comes before any look at
    // the text.
    if (!complete)
        return true;
    const QString t = reply.trimmed();
    // A leading quote marks a text value, so "ERR" in quotes is a value and not a failure.
    if (t.startsWith(QLatin1Char('"')))
        return false;
    // Only the part before the first comma is judged: "err,5" and "Error: 12" are errors, while
    // "ERRATIC" is not, because neither word is followed by a colon or a blank there.
    const QString word = t.section(QLatin1Char(','), 0, 0).trimmed().toUpper();
    for (const char* w : { "ERR", "ERROR" }) {
        const QLatin1String e(w);
        if (word == e || word.startsWith(e + QLatin1Char(':')) || word.startsWith(e + QLatin1Char(' ')))
            return true;
    }
    return false;
}

QString TqzSCPI::Dequote(const QString& text, QChar quote)
{
    if (text.size() < 2 || text.front() != quote || text.back() != quote)
        return text;
    QString out;
    out.reserve(text.size() - 2);
    // The flag tells whether the previous character was a dropped quote; a quote right after one
    // is kept. So "a""b" gives a"b, and "a"b" gives ab. Starting with true lets the first of two
    // quotes directly behind the opening one be kept.
    bool afterDropped = true; // the opening quote was dropped
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text[i];
        if (c == quote && !afterDropped) {
            afterDropped = true;
            continue;
        }
        out += c;
        afterDropped = false;
    }
    return out;
}

QString TqzSCPI::DequoteDef(const QString& text, const QString& def, QChar quote)
{
    // The default replaces an empty result too, so a pair of quotes with nothing between them
    // gives `def`.
    const QString s = Dequote(text, quote);
    return s.isEmpty() ? def : s;
}

bool TqzSCPI::StrToInt64(const QString& text, int64_t& value)
{
    std::string a;
    if (!asciiOf(text, a))
        return false;
    std::string_view v = skipLeadingSpaces(a);
    // std::from_chars takes a minus but no plus, so the plus is removed by hand. After a plus,
    // firstDigit stays 0 and a minus is not accepted as well, which refuses "+-5".
    const bool plus = !v.empty() && v.front() == '+';
    if (plus)
        v.remove_prefix(1);
    const size_t firstDigit = !plus && !v.empty() && v.front() == '-' ? 1 : 0;
    if (v.size() <= firstDigit || v[firstDigit] < '0' || v[firstDigit] > '9')
        return false;
    int64_t read = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), read, 10);
    // Both tests are needed: `ec` reports a number beyond 64 bits, and `end` shows leftover
    // characters, as in "12V" or "12 ". `value` is written only on success, so the caller's
    // variable keeps its content otherwise.
    if (ec != std::errc() || end != v.data() + v.size())
        return false;
    value = read;
    return true;
}

int32_t TqzSCPI::StrToIntDef(const QString& text, int32_t def)
{
    int64_t value = 0;
    // The range is tested in 64 bits before narrowing; 2147483648 gives the default instead of
    // wrapping to a negative number.
    if (!StrToInt64(text, value) || value < std::numeric_limits<int32_t>::min()
        || value > std::numeric_limits<int32_t>::max())
        return def;
    return int32_t(value);
}

uint64_t TqzSCPI::StrToUInt64Def(const QString& text, uint64_t def)
{
    std::string a;
    if (!asciiOf(text, a))
        return def;
    std::string_view v = skipLeadingSpaces(a);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    // A minus fails this test, so "-1" gives the default and not a huge unsigned value.
    if (v.empty() || v.front() < '0' || v.front() > '9')
        return def;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 10);
    if (ec != std::errc() || end != v.data() + v.size())
        return def;
    return value;
}

double TqzSCPI::StrToFloatDef(const QString& text, double def)
{
    std::string a;
    // Unlike the integer readers, this one also drops blanks and control characters behind the
    // number, so "1.5 " is read as 1.5.
    if (!asciiOf(qz::scpi::trimControls(text), a))
        return def;
    std::string_view v = a;
    bool negative = false;
    // The sign is taken off first so that the check below sees the first character of the number
    // itself; "-.5" passes as ".5" and is negated at the end.
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    // Digits or a decimal point must follow the sign: no "inf", "nan" or hexadecimal forms.
    if (v.empty() || !(v.front() == '.' || (v.front() >= '0' && v.front() <= '9')))
        return def;
    double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value))
        return def;
    return negative ? -value : value;
}

bool TqzSCPI::StrToBool(const QString& text)
{
    // Any nonzero number is true; words such as "ON" are not numbers and give false.
    return StrToIntDef(text, 0) != 0;
}

QString TqzSCPI::FloatToStr(double v)
{
    // Six decimals where they are exact, else the shortest exact fixed-point text; NaN, the
    // infinities and absurdly long texts raise qz::EWireNumberError, so nothing is sent.
    return qz::WireNumber(v, "%0.6f");
}

TDateTime TqzSCPI::StrToDate(const QString& text)
{
    // Each part falls back on its own: "202403" gives 1 March 2024, and an empty text gives 1
    // January 1980. A part that is numeric but out of range is passed on to EncodeDate as it is.
    const int year = StrToIntDef(text.mid(0, 4), 1980);
    const int month = StrToIntDef(text.mid(4, 2), 1);
    const int day = StrToIntDef(text.mid(6, 2), 1);
    return qz::EncodeDate(year, month, day);
}

void TqzSCPI::SplitVersion(const QString& text, int& v1, int& v2, int& v3, int& v4)
{
    // The outputs are cleared first because the loop writes only the parts present: "2.10" gives
    // 2, 10, 0, 0. Parts after the fourth are ignored.
    v1 = v2 = v3 = v4 = 0;
    const QStringList parts = qz::scpi::splitDelimitedText(text, QLatin1Char('.'));
    int* out[4] = { &v1, &v2, &v3, &v4 };
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        *out[i] = StrToIntDef(parts[i], 0);
}

QString TqzSCPI::StringToStrEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case 7:
            out += QLatin1String("\\a");
            break;
        case 8:
            out += QLatin1String("\\b");
            break;
        case 9:
            out += QLatin1String("\\t");
            break;
        case 10:
            out += QLatin1String("\\n");
            break;
        case 11:
            out += QLatin1String("\\v");
            break;
        case 12:
            out += QLatin1String("\\f");
            break;
        case 13:
            out += QLatin1String("\\r");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            // Two digits are written even for small codes, and the reader takes at most two. Code
            // 1 followed by the letter A becomes \x01A and is read back as those two characters,
            // without the A joining the number.
            if (c.unicode() < 32)
                out += QString::asprintf("\\x%.2X", unsigned(c.unicode()));
            else
                out += c;
        }
    }
    return out;
}

QString TqzSCPI::StrEscapedToString(const QString& text, TEscapedCodes codes)
{
    // In the Windows-1252 case only the low eight bits count, so octal \777 (511) stands for byte
    // 255.
    auto codeChar = [codes](int code) {
        if (codes == TEscapedCodes::Windows1252)
            return qz::fromWindows1252(QByteArray(1, char(code & 0xff)));
        return QString(QChar(ushort(code)));
    };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        // A backslash as the very last character has nothing to escape and is copied.
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const QChar e = text[i + 1];
        switch (e.unicode()) {
        case '"':
        case '\'':
        case '?':
        case '\\':
            out += e;
            i += 2;
            continue;
        case 'a':
            out += QChar(7);
            i += 2;
            continue;
        case 'b':
            out += QChar(8);
            i += 2;
            continue;
        case 'f':
            out += QChar(12);
            i += 2;
            continue;
        case 'n':
            out += QChar(10);
            i += 2;
            continue;
        case 'r':
            out += QChar(13);
            i += 2;
            continue;
        case 't':
            out += QChar(9);
            i += 2;
            continue;
        case 'v':
            out += QChar(11);
            i += 2;
            continue;
        default:
            break;
        }
        if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
            int code = 0;
            qsizetype j = i + 1;
            // Up to three octal digits are taken, and the first other character ends the number:
            // \101 gives code 65, and \08 gives code 0 followed by the character 8.
            for (int k = 0; k < 3 && j < n && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('7'); ++k, ++j)
                code = code * 8 + (text[j].unicode() - '0');
            out += codeChar(code);
            i = j;
            continue;
        }
        // One hexadecimal digit is enough and a second is optional; \x7g gives code 7 followed by
        // g.
        if (e == QLatin1Char('x') && i + 2 < n && qz::hexDigitValue(text[i + 2]) >= 0) {
            int code = qz::hexDigitValue(text[i + 2]);
            qsizetype j = i + 3;
            if (j < n && qz::hexDigitValue(text[j]) >= 0) {
                code = code * 16 + qz::hexDigitValue(text[j]);
                ++j;
            }
            out += codeChar(code);
            i = j;
            continue;
        }
        // An unknown escape, or "\x" without a hexadecimal digit: both characters as they stand.
        out += c;
        out += e;
        i += 2;
    }
    return out;
}

QString TqzSCPI::Quoted(const QString& text)
{
    return QLatin1Char('"') + StringToStrEscaped(text) + QLatin1Char('"');
}
