/*
 * Turns numbers into text and text into numbers by the separators of a FormatSettings, and fills
 * format strings from a list of typed arguments. For output a double is first broken into decimal
 * digits and an exponent (toDecimal), cut to the wanted length (roundTo) and laid out by
 * formatGeneral, formatExponent, formatFixed or formatCurrency; FormatV and the FloatToStr family
 * choose the layout and its limits. Input goes through TryStrToFloat or parseInteger, which leave
 * the result untouched on failure, and the StrTo functions add an EConvertError or a default on
 * top. No state is kept between calls.
 */
#include "base/qzFormat.h"

#include "base/qzFormatDecimal.h"
#include "platform/os/qzTextCodec.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

namespace qz {

namespace fmtdetail {

// The digits stand behind an implied decimal point, so the value is 0.DIGITS times ten to the
// exponent: 1234.5 gives "12345" and exponent 4, 0.03125 gives "3125" and exponent -1. Trailing
// zeros are dropped and zero is the empty digit string; the layout functions rely on both.
Decimal toDecimal(double v)
{
    Decimal d;
    if (std::isnan(v)) {
        d.nan = true;
        return d;
    }
    d.negative = std::signbit(v);
    if (std::isinf(v)) {
        d.inf = true;
        return d;
    }
    if (v == 0)
        return d;
    // 17 significant digits, correctly rounded: enough to tell every double apart. The requested
    // digit count is rounded from these half away from zero, like the classic runtime does.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16);
    const std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = s.find('e');
    d.digits.reserve(17);
    // The text looks like d.ddde+XX, so index 1 is the point and the digits behind it run up to
    // the e.
    d.digits.push_back(s[0]);
    d.digits.append(s.substr(2, e - 2));
    std::string_view expText = s.substr(e + 1);
    // to_chars writes a plus before a non-negative exponent, which from_chars does not accept.
    if (!expText.empty() && expText.front() == '+')
        expText.remove_prefix(1);
    int e10 = 0;
    std::from_chars(expText.data(), expText.data() + expText.size(), e10);
    // Scientific form has one digit before the point and the implied form none, hence one more:
    // 1.2345e3 is 0.12345 times ten to the 4.
    d.exponent = e10 + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps the first n digits and rounds by the first dropped one. Digits "996" with exponent 1
// (9.96) and n = 2: the 6 rounds up, both nines roll over to 0, a 1 goes in front and the exponent
// becomes 2. Stripping the zeros leaves "1" with exponent 2, which is 10.
void roundTo(Decimal& d, int n)
{
    if (d.nan || d.inf)
        return;
    if (n >= static_cast<int>(d.digits.size()))
        return;
    // At least one zero stands between the cut and the first digit, so the value is below a tenth
    // of the last place kept: 0.09 to no decimals has n = -1 and becomes zero.
    if (n < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[static_cast<size_t>(n)] >= '5';
    d.digits.resize(static_cast<size_t>(n));
    if (up) {
        // With n = 0 the loop does not run and the 1 goes into an empty string: 0.6 to no decimals
        // becomes 1.
        int i = n - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

QString special(const Decimal& d)
{
    if (d.nan)
        return QStringLiteral("NAN");
    return d.negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// minDigits pads but does not cut: 5 with 3 digits and plusSign gives "+005", -120 with 2 digits
// gives "-120".
void appendExponent(QString& out, int e, int minDigits, bool plusSign)
{
    if (e < 0)
        out += QLatin1Char('-');
    else if (plusSign)
        out += QLatin1Char('+');
    QString digits = QString::number(std::abs(e));
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    out += digits;
}

// fromRight is the number of digits still to come; a separator follows a digit when that count is
// a positive multiple of 3, so "1234567" breaks after the 1 and the 4. A null separator turns
// grouping off.
void appendGrouped(QString& out, const std::string& intDigits, QChar separator, bool group)
{
    const size_t n = intDigits.size();
    for (size_t i = 0; i < n; ++i) {
        out += QLatin1Char(intDigits[i]);
        const size_t fromRight = n - 1 - i;
        if (group && fromRight > 0 && fromRight % 3 == 0 && !separator.isNull())
            out += separator;
    }
}

} // namespace fmtdetail

using namespace fmtdetail;

namespace {

QString formatGeneral(double v, int precision, int expDigits, const FormatSettings& fs)
{
    Decimal d = toDecimal(v);
    if (d.nan || d.inf)
        return special(d);
    precision = std::clamp(precision, 1, 17);
    expDigits = std::clamp(expDigits, 0, 4);
    roundTo(d, precision);
    // Tested before the sign is written, so a negative zero prints as 0 too.
    if (d.digits.empty())
        return QStringLiteral("0");
    QString out;
    if (d.negative)
        out += QLatin1Char('-');
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent > precision || d.exponent < -3) {
        out += QLatin1Char(d.digits[0]);
        if (n > 1) {
            out += fs.DecimalSeparator;
            out += QLatin1String(d.digits.data() + 1, n - 1);
        }
        out += QLatin1Char('E');
        appendExponent(out, d.exponent - 1, expDigits, false);
    } else if (d.exponent <= 0) {
        out += QLatin1Char('0');
        out += fs.DecimalSeparator;
        out += QString(-d.exponent, QLatin1Char('0'));
        out += QLatin1String(d.digits.data(), n);
    } else {
        // Integer places beyond the stored digits are the zeros stripped earlier: 1200 is held as
        // "12" with exponent 4.
        for (int i = 0; i < d.exponent; ++i)
            out += QLatin1Char(i < n ? d.digits[static_cast<size_t>(i)] : '0');
        if (n > d.exponent) {
            out += fs.DecimalSeparator;
            out += QLatin1String(d.digits.data() + d.exponent, n - d.exponent);
        }
    }
    return out;
}

QString formatExponent(double v, int precision, int expDigits, const FormatSettings& fs)
{
    Decimal d = toDecimal(v);
    if (d.nan || d.inf)
        return special(d);
    precision = std::clamp(precision, 1, 18);
    expDigits = std::clamp(expDigits, 0, 4);
    // At most 17 digits are held, so an 18th is a zero added by the resize below.
    roundTo(d, std::min(precision, 17));
    QString out;
    if (d.negative && !d.digits.empty())
        out += QLatin1Char('-');
    std::string m = d.digits;
    m.resize(static_cast<size_t>(precision), '0');
    out += QLatin1Char(m[0]);
    if (precision > 1) {
        out += fs.DecimalSeparator;
        out += QLatin1String(m.data() + 1, precision - 1);
    }
    out += QLatin1Char('E');
    // Zero has no first digit to count from, so its exponent is written as 0 instead of the -1 the
    // subtraction would give.
    appendExponent(out, d.digits.empty() ? 0 : d.exponent - 1, expDigits, true);
    return out;
}

// Fixed point with `decimals` places; `precision` significant digits at most (the rest zeros).
// Values with more integer digits than `precision` fall back to the general form.
QString formatFixed(double v, int precision, int decimals, bool group, const FormatSettings& fs, bool* isNegative)
{
    Decimal d = toDecimal(v);
    if (d.nan || d.inf)
        return special(d);
    precision = std::clamp(precision, 1, 18);
    decimals = std::clamp(decimals, 0, 18);
    // isNegative stays unset here because the general form writes its own sign; formatCurrency
    // depends on this to avoid a second minus.
    if (d.exponent > precision)
        return formatGeneral(v, precision, 0, fs);
    // exponent + decimals counts the digits from the first one to the last wanted decimal:
    // 1234.567 with 2 decimals needs 4 + 2 = 6 and gives 1234.57. For 0.004 it is -2 + 2 = 0, and
    // the 4 rounds down to zero.
    roundTo(d, std::min({ precision, 17, d.exponent + decimals }));
    // Judged after rounding, so -0.001 with 2 decimals prints as 0.00 without a minus.
    const bool neg = d.negative && !d.digits.empty();
    if (isNegative)
        *isNegative = neg;
    const int n = static_cast<int>(d.digits.size());
    std::string intDigits;
    if (d.exponent > 0) {
        for (int i = 0; i < d.exponent; ++i)
            intDigits.push_back(i < n ? d.digits[static_cast<size_t>(i)] : '0');
    } else {
        intDigits = "0";
    }
    QString out;
    // A caller that passes isNegative places the sign itself.
    if (neg && !isNegative)
        out += QLatin1Char('-');
    appendGrouped(out, intDigits, fs.ThousandSeparator, group);
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        for (int k = 0; k < decimals; ++k) {
            // Below 0 the index falls on the zeros between the point and the first digit, from n
            // on it falls on stripped trailing zeros. 0.03125 has exponent -1, so its first
            // decimal has index -1 and is a 0.
            const int idx = d.exponent + k;
            out += QLatin1Char(idx >= 0 && idx < n ? d.digits[static_cast<size_t>(idx)] : '0');
        }
    }
    return out;
}

// The currency layout: a "$"-like sign goes in front, any other (e.g. "€") behind after a blank,
// which is how the English and the German settings write money.
QString formatCurrency(double v, int decimals, const FormatSettings& fs)
{
    bool neg = false;
    // The sign is fetched separately because it belongs in front of the currency sign: -1234.5
    // becomes -$1,234.50 or -1.234,50 €, depending on the settings.
    const QString body = formatFixed(v, 18, decimals, true, fs, &neg);
    // The text for NaN or infinity already holds its sign and gets no currency sign.
    if (std::isnan(v) || std::isinf(v))
        return body;
    const QString& cur = fs.CurrencyString;
    const bool prefix = cur == QLatin1String("$");
    QString out = neg ? QStringLiteral("-") : QString();
    if (prefix)
        out += cur + body;
    else
        out += cur.isEmpty() ? body : body + QLatin1Char(' ') + cur;
    return out;
}

[[noreturn]] void formatError(const QString& fmt)
{
    throw EConvertError(
        QStringLiteral("Format '") + fmt + QStringLiteral("' ungültig oder nicht kompatibel mit Argument"));
}

// A minDigits of 0 or less, such as the -1 that FormatV passes for a missing precision, adds no
// padding. Longer values are not cut.
QString hexDigits(unsigned long long v, int minDigits)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
    QString s = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf)).toUpper();
    if (s.size() < minDigits)
        s.prepend(QString(minDigits - s.size(), QLatin1Char('0')));
    return s;
}

// Negative integers print as two's complement of 32 bits when they fit, else of 64 bits (the
// width the caller most likely had: an `int`).
unsigned long long asUnsignedBits(const FormatArg& a)
{
    if (a.kind() == FormatArg::Kind::UInt)
        return a.asUInt();
    const long long v = a.asInt();
    // -1 becomes FFFFFFFF in hex, while -3000000000 lies below INT_MIN and keeps all 64 bits.
    if (v < 0 && v >= INT_MIN)
        return static_cast<unsigned int>(static_cast<int>(v));
    return static_cast<unsigned long long>(v);
}

} // namespace

// Copies plain text and replaces each %[index:][-][width][.precision]type by an argument; the type
// letter may have either case and %% stands for a percent sign. A missing argument, an argument of
// the wrong kind or a malformed specifier raises EConvertError, while surplus arguments are
// ignored. "%.3d|%s" with 7 and "ab" gives "007|ab".
QString FormatV(const FormatSettings& fs, const QString& fmt, std::span<const FormatArg> args)
{
    constexpr int maxWidth = 1 << 20; // far beyond any sensible field; refuses absurd allocations
    QString out;
    out.reserve(fmt.size() + 16 * static_cast<int>(args.size()));
    size_t argIndex = 0;
    const int len = fmt.size();
    int i = 0;

    // Each call moves the index on, so stars and values use up arguments in the order they are
    // read: %*.*f takes the width, the precision and then the number.
    auto nextArg = [&]() -> const FormatArg& {
        if (argIndex >= args.size())
            formatError(fmt);
        return args[argIndex++];
    };
    auto intArg = [&]() -> long long {
        const FormatArg& a = nextArg();
        if (a.kind() == FormatArg::Kind::Int)
            return a.asInt();
        if (a.kind() == FormatArg::Kind::UInt && a.asUInt() <= static_cast<unsigned long long>(INT_MAX))
            return static_cast<long long>(a.asUInt());
        formatError(fmt);
    };
    // A number or "*" (its value taken from an integer argument); nothing when neither is there.
    auto readNumber = [&]() -> std::optional<long long> {
        if (i < len && fmt[i] == QLatin1Char('*')) {
            ++i;
            const long long v = intArg();
            if (v > maxWidth || v < -maxWidth)
                formatError(fmt);
            return v;
        }
        if (i >= len || fmt[i].unicode() < '0' || fmt[i].unicode() > '9')
            return std::nullopt;
        long long n = 0;
        while (i < len && fmt[i].unicode() >= '0' && fmt[i].unicode() <= '9') {
            n = n * 10 + (fmt[i].unicode() - '0');
            // Checked after each digit, so a long run of digits raises the error before n can
            // overflow.
            if (n > maxWidth)
                formatError(fmt);
            ++i;
        }
        return n;
    };

    while (i < len) {
        const QChar c = fmt[i];
        if (c != QLatin1Char('%')) {
            const int start = i;
            while (i < len && fmt[i] != QLatin1Char('%'))
                ++i;
            out += QStringView(fmt).mid(start, i - start);
            continue;
        }
        ++i;
        if (i >= len)
            formatError(fmt);
        if (fmt[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // A leading number is an index when a colon follows, otherwise it is already the width. In
        // the second case n stays set, which keeps the code below from looking for a minus or
        // another number.
        std::optional<long long> n = readNumber();
        if (n && i < len && fmt[i] == QLatin1Char(':')) {
            if (*n < 0)
                formatError(fmt);
            // Indexes count from 0 and later specifiers go on from there: after %1:s the next one
            // takes argument 2. An index past the end is caught by nextArg.
            argIndex = static_cast<size_t>(*n);
            ++i;
            n.reset();
        }
        bool left = false;
        if (!n && i < len && fmt[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        if (!n)
            n = readNumber();
        long long width = n.value_or(0);
        if (width < 0) {
            left = true; // a negative width from "*" justifies to the left
            width = -width;
        }
        long long prec = -1;
        if (i < len && fmt[i] == QLatin1Char('.')) {
            ++i;
            prec = readNumber().value_or(0); // "%.f" is a precision of 0
            if (prec < 0)
                prec = -1; // a negative precision from "*" means none
        }
        if (i >= len)
            formatError(fmt);
        const char16_t type = fmt[i].toUpper().unicode();
        ++i;

        const FormatArg& a = nextArg();
        using K = FormatArg::Kind;
        const bool isInt = a.kind() == K::Int || a.kind() == K::UInt;
        QString s;
        switch (type) {
        case u'D':
        case u'U': {
            if (!isInt)
                formatError(fmt);
            bool neg = false;
            unsigned long long mag;
            if (type == u'U') {
                // A negative integer shows its bit pattern here: -1 prints as 4294967295.
                mag = asUnsignedBits(a);
            } else if (a.kind() == K::UInt) {
                mag = a.asUInt();
            } else {
                neg = a.asInt() < 0;
                // Negated as unsigned, because the smallest 64-bit value has no positive
                // counterpart in the signed type.
                mag = neg ? 0ULL - static_cast<unsigned long long>(a.asInt())
                          : static_cast<unsigned long long>(a.asInt());
            }
            s = QString::number(mag);
            // Precision is a minimum digit count and is filled up before the sign goes on: -42
            // with %.5d gives -00042.
            if (prec > s.size())
                s.prepend(QString(static_cast<int>(prec) - s.size(), QLatin1Char('0')));
            if (neg)
                s.prepend(QLatin1Char('-'));
            break;
        }
        case u'X':
            if (!isInt)
                formatError(fmt);
            s = hexDigits(asUnsignedBits(a), static_cast<int>(prec));
            break;
        case u'E':
        case u'F':
        case u'G':
        case u'N':
        case u'M': {
            // Integers are not converted: %f with an integer argument raises the error.
            if (a.kind() != K::Float)
                formatError(fmt);
            const double v = static_cast<double>(a.asFloat());
            // For E and G the precision counts significant digits, 15 by default. For F, N and M
            // it counts decimals, by default 2 for F and N and CurrencyDecimals for M.
            if (type == u'E')
                s = formatExponent(v, prec < 0 ? 15 : static_cast<int>(prec), 3, fs);
            else if (type == u'G')
                s = formatGeneral(v, prec < 0 ? 15 : static_cast<int>(prec), 0, fs);
            else if (type == u'M')
                s = formatCurrency(v, prec < 0 ? fs.CurrencyDecimals : static_cast<int>(prec), fs);
            else
                s = formatFixed(v, 18, prec < 0 ? 2 : static_cast<int>(prec), type == u'N', fs, nullptr);
            break;
        }
        case u'P':
            if (a.kind() != K::Pointer)
                formatError(fmt);
            // Padded to the full pointer width, 16 digits where pointers have 64 bits.
            s = hexDigits(reinterpret_cast<uintptr_t>(a.asPointer()), static_cast<int>(2 * sizeof(void*)));
            break;
        case u'S':
            if (a.kind() != K::String)
                formatError(fmt);
            s = a.asString();
            // For strings the precision is a maximum length: %.3s of "abcdef" gives abc.
            if (prec >= 0 && prec < s.size())
                s.truncate(static_cast<int>(prec));
            break;
        default:
            formatError(fmt);
        }
        // The width is a minimum, so longer text is left whole.
        if (width > s.size()) {
            const QString pad(static_cast<int>(width) - s.size(), QLatin1Char(' '));
            s = left ? s + pad : pad + s;
        }
        out += s;
    }
    return out;
}

// 15 digits hide binary rounding noise (0.1 + 0.2 prints as 0.3), so the text need not read back
// to the same double. Use FloatToStrExact where it must.
QString FloatToStr(double v, const FormatSettings& fs)
{
    return formatGeneral(v, 15, 0, fs);
}

QString FloatToStrExact(double v, const FormatSettings& fs)
{
    if (!std::isfinite(v))
        return formatGeneral(v, 15, 0, fs);
    // from_chars knows only the point, so the trial texts use it and the result is formatted again
    // with the caller's separator. 0.1 passes at 15 digits, whereas 0.1 + 0.2 needs all 17
    // (0.30000000000000004).
    FormatSettings dot = fs;
    dot.DecimalSeparator = QLatin1Char('.');
    // 15 digits where they read back to the same double (the usual text), else 16, else 17.
    for (int precision = 15; precision < 17; ++precision) {
        const std::string text = formatGeneral(v, precision, 0, dot).toStdString();
        double back = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        if (res.ec == std::errc() && back == v)
            return formatGeneral(v, precision, 0, fs);
    }
    return formatGeneral(v, 17, 0, fs);
}

// digits has two meanings: the minimum number of exponent digits for General and Exponent, the
// number of decimals for Fixed, Number and Currency. Currency ignores precision.
QString FloatToStrF(double v, FloatFormat format, int precision, int digits, const FormatSettings& fs)
{
    switch (format) {
    case FloatFormat::General:
        return formatGeneral(v, precision, digits, fs);
    case FloatFormat::Exponent:
        return formatExponent(v, precision, digits, fs);
    case FloatFormat::Fixed:
        return formatFixed(v, precision, digits, false, fs, nullptr);
    case FloatFormat::Number:
        return formatFixed(v, precision, digits, true, fs, nullptr);
    case FloatFormat::Currency:
        return formatCurrency(v, digits, fs);
    }
    return formatGeneral(v, precision, digits, fs);
}

// ---- text to numbers ----------------------------------------------------------------------------

bool TryStrToFloat(const QString& s, double& v, const FormatSettings& fs)
{
    // v is written only on success. Thousand separators are not accepted: with a comma as decimal
    // separator "1234,5" is read and "1.234,5" is refused.
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    const QString upper = t.toUpper();
    if (upper == QLatin1String("NAN")) {
        v = std::nan("");
        return true;
    }
    if (upper == QLatin1String("INF") || upper == QLatin1String("+INF")) {
        v = HUGE_VAL;
        return true;
    }
    if (upper == QLatin1String("-INF")) {
        v = -HUGE_VAL;
        return true;
    }
    // Sign, digits with at most one locale separator, optional exponent; nothing else.
    std::string ascii;
    ascii.reserve(static_cast<size_t>(t.size()));
    int i = 0;
    const int n = t.size();
    bool negative = false;
    // from_chars takes no leading plus, so the sign is kept apart and applied at the end.
    if (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    int mantissaDigits = 0;
    bool seenSep = false;
    for (; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (c >= '0' && c <= '9') {
            ascii.push_back(static_cast<char>(c));
            ++mantissaDigits;
        } else if (t[i] == fs.DecimalSeparator && !seenSep) {
            ascii.push_back('.');
            seenSep = true;
        } else {
            break;
        }
    }
    // Refuses a lone sign or separator; a separator with digits on just one side, as in ",5" or
    // "5,", passes.
    if (mantissaDigits == 0)
        return false;
    bool negativeExponent = false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ascii.push_back('e');
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            negativeExponent = t[i] == QLatin1Char('-');
            if (negativeExponent)
                ascii.push_back('-');
            ++i;
        }
        int expDigits = 0;
        for (; i < n && t[i].unicode() >= '0' && t[i].unicode() <= '9'; ++i) {
            ascii.push_back(static_cast<char>(t[i].unicode()));
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Whatever stopped the loops early, such as a letter, a second separator or an inner blank,
    // makes the whole text invalid.
    if (i != n)
        return false;
    double r = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), r, std::chars_format::general);
    if (res.ptr != ascii.data() + ascii.size())
        return false;
    // from_chars reports the same code at both ends of the range and leaves r unchanged, so the
    // exponent's sign decides: 1e400 is refused, 1e-400 becomes 0.
    if (res.ec == std::errc::result_out_of_range) {
        if (!negativeExponent)
            return false; // too large for a double
        r = 0; // too small: underflows to zero
    } else if (res.ec != std::errc()) {
        return false;
    }
    v = negative ? -r : r;
    return true;
}

double StrToFloat(const QString& s, const FormatSettings& fs)
{
    double v = 0;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError(QStringLiteral("'") + s + QStringLiteral("' ist kein gültiger Gleitkommawert"));
    return v;
}

double StrToFloatDef(const QString& s, double def, const FormatSettings& fs)
{
    double v = 0;
    return TryStrToFloat(s, v, fs) ? v : def;
}

namespace {

// Decimal or hexadecimal ("$1F", "0x1F") with an optional sign and blanks around. Hexadecimal
// accepts the full unsigned range of `bits` and wraps into the signed type, as the classic
// runtime does ("$FFFFFFFF" is -1 as an integer).
bool parseInteger(const QString& s, int bits, int64_t& out)
{
    // out is written only on success; TryStrToInt64 passes its caller's variable straight in and
    // so keeps it intact on failure.
    const QString t = s.trimmed();
    const int n = t.size();
    int i = 0;
    bool negative = false;
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && t[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && t[i] == QLatin1Char('0')
        && (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    unsigned long long mag = 0;
    const unsigned long long limit = bits == 64 ? ~0ULL : 0xFFFFFFFFULL;
    for (; i < n; ++i) {
        const int digit = qz::hexDigitValue(t[i]);
        if (digit < 0 || digit >= base)
            return false;
        // Tests whether mag * base + digit would exceed the limit without computing it, as that
        // could overflow. At 32 bits 4294967296 fails on its last digit, because 429496729 is more
        // than (4294967295 - 6) / 10 = 429496728.
        if (mag > (limit - static_cast<unsigned>(digit)) / static_cast<unsigned>(base))
            return false;
        mag = mag * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    if (base == 16) {
        // The value wraps first and the sign is applied afterwards, in unsigned arithmetic to
        // avoid signed overflow: at 32 bits $FFFFFFFF is -1 and -$FFFFFFFF is 1.
        int64_t v = bits == 64 ? static_cast<int64_t>(mag)
                               : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(mag)));
        out = negative ? static_cast<int64_t>(0ULL - static_cast<uint64_t>(v)) : v;
        return true;
    }
    // The loop allowed the whole unsigned range, so decimal text needs this narrower check. The
    // negative side reaches one further: at 32 bits -2147483648 is accepted and 2147483648 is
    // refused.
    const unsigned long long maxPos
        = bits == 64 ? static_cast<unsigned long long>(INT64_MAX) : static_cast<unsigned long long>(INT32_MAX);
    if (negative) {
        if (mag > maxPos + 1)
            return false;
        out = static_cast<int64_t>(0ULL - mag);
    } else {
        if (mag > maxPos)
            return false;
        out = static_cast<int64_t>(mag);
    }
    return true;
}

[[noreturn]] void intError(const QString& s)
{
    throw EConvertError(QStringLiteral("'") + s + QStringLiteral("' ist kein gültiger Integerwert"));
}

} // namespace

bool TryStrToInt(const QString& s, int& v)
{
    int64_t r = 0;
    if (!parseInteger(s, 32, r))
        return false;
    v = static_cast<int>(r);
    return true;
}

int StrToInt(const QString& s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        intError(s);
    return v;
}

int StrToIntDef(const QString& s, int def)
{
    // Decimal text too large for an int yields def as well, not a clipped value.
    int v = 0;
    return TryStrToInt(s, v) ? v : def;
}

bool TryStrToInt64(const QString& s, int64_t& v)
{
    return parseInteger(s, 64, v);
}

int64_t StrToInt64(const QString& s)
{
    int64_t v = 0;
    if (!TryStrToInt64(s, v))
        intError(s);
    return v;
}

int64_t StrToInt64Def(const QString& s, int64_t def)
{
    int64_t v = 0;
    return TryStrToInt64(s, v) ? v : def;
}

QString IntToStr(int64_t v)
{
    return QString::number(v);
}

QString IntToHex(uint64_t v, int digits)
{
    // digits is a minimum and is capped at 64, which bounds the padding; the value itself needs at
    // most 16 digits and is not cut.
    return hexDigits(v, std::min(digits, 64));
}

} // namespace qz
