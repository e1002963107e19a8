// FormatFloat: number patterns with "0" (digit), "#" (optional digit), "." (decimal point),
// "," (thousands grouping), "E+"/"E-" (scientific, the zeros after it give the exponent's digits),
// quoted literals and up to three sections "positive;negative;zero".

#include "base/qzFormat.h"

#include "base/qzFormatDecimal.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qz {

using namespace fmtdetail;

namespace {

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Cuts the pattern at each semicolon outside quotes. The quotation marks stay in the pieces, since
// analyse and applySection look for them again. An unclosed quote runs to the end of the pattern.
// Even an empty pattern yields one entry, so sections[0] can be read.
QStringList splitSections(const QString& pattern)
{
    QStringList sections;
    QString cur;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    return sections;
}

bool isSciMarker(const QString& s, int i)
{
    return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size()
        && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

// What analyse counts in one section before applySection writes it. For "#0##.0#0#" intCount is 4,
// forcedInt 3, decCount 4 and forcedDec 3.
struct Layout {
    int intCount = 0; // digit placeholders before the decimal point
    int forcedInt = 0; // of these, the ones from the first "0" on
    int decCount = 0; // digit placeholders after the decimal point
    int forcedDec = 0; // up to the last "0" after the decimal point
    bool thousands = false;
    bool scientific = false;
};

// Quotes must be skipped here just as applySection skips them, or the placeholders counted would
// not be the ones filled.
Layout analyse(const QString& sec)
{
    Layout l;
    bool afterDot = false;
    int firstZero = -1;
    for (int i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (isQuote(c)) {
            const int close = sec.indexOf(c, i + 1);
            i = close < 0 ? sec.size() : close;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterDot) {
                ++l.decCount;
                if (c == QLatin1Char('0'))
                    l.forcedDec = l.decCount;
            } else {
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = l.intCount;
                ++l.intCount;
            }
        } else if (c == QLatin1Char('.')) {
            afterDot = true;
        } else if (c == QLatin1Char(',')) {
            if (!afterDot)
                l.thousands = true;
        } else if (isSciMarker(sec, i)) {
            l.scientific = true;
            // The zeros behind the marker set the width of the exponent and must not count as
            // digits of the mantissa.
            break;
        }
    }
    l.forcedInt = firstZero < 0 ? 0 : l.intCount - firstZero;
    return l;
}

// One section applied to a value that is not negative. Returns whether the value rounded to 0.
QString applySection(const QString& sec, double value, const FormatSettings& fs, bool* roundedZero)
{
    const Layout l = analyse(sec);
    Decimal d = toDecimal(value);
    std::string intStr;
    std::string frac;
    int exp10 = 0;
    if (l.scientific) {
        const int sig = std::max(1, l.intCount + l.decCount);
        roundTo(d, std::min(sig, 17));
        // Taken after rounding, as a carry can raise the exponent. With "0.00E+00", 1234.5 has the
        // digits 12345 and exponent 4; three digits are kept, exp10 is 4 - 1 = 3 and the result is
        // 1.23E+03.
        exp10 = d.digits.empty() ? 0 : d.exponent - l.intCount;
        std::string m = d.digits;
        // The digits carry no trailing zeros, so they are padded before being cut in two: 5 under
        // "0.00E+0" becomes 500.
        m.resize(static_cast<size_t>(sig), '0');
        intStr = m.substr(0, static_cast<size_t>(l.intCount));
        frac = m.substr(static_cast<size_t>(l.intCount), static_cast<size_t>(l.decCount));
        // Leading zeros of the mantissa's integer part are optional like any other.
        while (!intStr.empty() && intStr.front() == '0')
            intStr.erase(intStr.begin());
    } else {
        // The digits to keep are those before the point plus the wanted decimals: 1234.567 with
        // two decimals has exponent 4, keeps 6 and gives 1234.57.
        roundTo(d, std::min(17, d.exponent + l.decCount));
        const int n = static_cast<int>(d.digits.size());
        for (int i = 0; i < d.exponent; ++i)
            intStr.push_back(i < n ? d.digits[static_cast<size_t>(i)] : '0');
        // A negative index stands for a zero between the point and the first digit: 0.05 has the
        // digit 5 and exponent -1, so two decimals give "05".
        for (int k = 0; k < l.decCount; ++k) {
            const int idx = d.exponent + k;
            frac.push_back(idx >= 0 && idx < n ? d.digits[static_cast<size_t>(idx)] : '0');
        }
    }
    *roundedZero = d.digits.empty();
    while (static_cast<int>(frac.size()) > l.forcedDec && !frac.empty() && frac.back() == '0')
        frac.pop_back();
    while (static_cast<int>(intStr.size()) < l.forcedInt)
        intStr.insert(intStr.begin(), '0');

    QString out;
    const int intLen = static_cast<int>(intStr.size());
    int nextInt = 0; // next digit of intStr to write
    int intSeen = 0;
    int decSeen = 0;
    bool afterDot = false;
    // Writes the pending digits that stand at least posFromRight places from the right end. The
    // first placeholder thereby takes the surplus digits too: "0-00" with 12345 gives 123-45.
    auto writeIntUpTo = [&](int posFromRight) {
        while (nextInt < intLen && intLen - 1 - nextInt >= posFromRight) {
            out += QLatin1Char(intStr[static_cast<size_t>(nextInt)]);
            const int fromRight = intLen - 1 - nextInt;
            if (l.thousands && fromRight > 0 && fromRight % 3 == 0)
                out += fs.ThousandSeparator;
            ++nextInt;
        }
    };
    for (int i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (isQuote(c)) {
            const int close = sec.indexOf(c, i + 1);
            const int end = close < 0 ? sec.size() : close;
            out += sec.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterDot) {
                if (decSeen < static_cast<int>(frac.size()))
                    out += QLatin1Char(frac[static_cast<size_t>(decSeen)]);
                ++decSeen;
            } else {
                writeIntUpTo(l.intCount - 1 - intSeen);
                ++intSeen;
            }
        } else if (c == QLatin1Char('.')) {
            if (!afterDot) {
                writeIntUpTo(0);
                afterDot = true;
                // An empty fraction drops the separator as well: 3 under "0.##" gives "3".
                if (!frac.empty())
                    out += fs.DecimalSeparator;
            }
        } else if (c == QLatin1Char(',')) {
            // grouping flag only
        } else if (l.scientific && isSciMarker(sec, i)) {
            writeIntUpTo(0);
            out += c;
            const bool plus = sec[i + 1] == QLatin1Char('+');
            i += 2;
            int minDigits = 0;
            while (i < sec.size() && sec[i] == QLatin1Char('0')) {
                ++minDigits;
                ++i;
            }
            --i;
            appendExponent(out, exp10, minDigits, plus);
        } else {
            out += c;
        }
    }
    writeIntUpTo(0);
    return out;
}

} // namespace

// Picks a section by sign, lets applySection round and write, then looks at whether the result
// became zero. With the invariant separators "#,##0.00" turns 1234.5 into 1,234.50.
QString FormatFloat(const QString& pattern, double v, const FormatSettings& fs)
{
    if (std::isnan(v) || std::isinf(v))
        return special(toDecimal(v));
    if (pattern.isEmpty())
        return FloatToStr(v, fs);
    const QStringList sections = splitSections(pattern);
    const bool negative = v < 0;
    bool zero = false;
    QString out;
    // A section for negative values gets the magnitude and must bring its own sign or brackets. If
    // it is absent or empty, the first section is used with a minus in front.
    if (negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        out = applySection(sections[1], -v, fs, &zero);
    } else {
        out = applySection(sections[0], std::fabs(v), fs, &zero);
        // A value that rounds to 0 loses its minus: -0.004 under "0.00" gives 0.00.
        if (negative && !zero)
            out.prepend(QLatin1Char('-'));
    }
    // The choice rests on the rounded result, so 0.001 under "0.00;-0.00;none" gives "none".
    if (zero && sections.size() >= 3 && !sections[2].isEmpty())
        out = applySection(sections[2], 0.0, fs, &zero);
    return out;
}

} // namespace qz
