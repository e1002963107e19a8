/*
 * Turns doubles, table cells, trigger times and texts into the forms that export writers put into
 * files, and presents channel samples as flat arrays. A number goes from appendFloat to digitsOf,
 * which tries the integer arithmetic of fastDigits and otherwise uses to_chars; either way a
 * Digits value comes back, and appendFloat lays it out in plain or exponent form. Both ways must
 * agree digit for digit, since the size of the value and the compiler decide which one runs.
 */
#include "qz/qzData/qzExportCommon.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qz::exporttext {

namespace {

// Cannot be changed here alone: fastDigits has 15 digits built into its 10^14 and 10^15 limits and
// its pair loops.
constexpr int kPrecision = 15;

// Significant digits (no trailing zeros) and the decimal exponent: value = 0.digits x 10^exponent.
struct Digits {
    // ASCII digits without a terminator, so n must go along with every use. The longest content is
    // the 17 digits that digitsOf requests.
    char d[24];
    int n = 0;
    int exponent = 0;
};

// The mantissa digits and exponent of to_chars' scientific form ("d.ddde+XX").
void parseScientific(const char* s, const char* end, Digits& out)
{
    const char* e = static_cast<const char*>(std::memchr(s, 'e', static_cast<size_t>(end - s)));
    out.n = 0;
    out.d[out.n++] = s[0];
    // Starts behind s[1], the decimal point, which is present because digitsOf asks for 16
    // decimals.
    for (const char* p = s + 2; p < e; ++p)
        out.d[out.n++] = *p;
    int e10 = 0;
    const char* q = e + 1;
    // from_chars accepts a minus sign but no plus, so the plus has to be stepped over.
    if (*q == '+')
        ++q;
    std::from_chars(q, end, e10);
    // The scientific form has one digit before the point, Digits has none: 1.25e+02 becomes digits
    // 125 with exponent 3.
    out.exponent = e10 + 1;
    while (out.n > 1 && out.d[out.n - 1] == '0')
        --out.n;
}

// The 15 digits of |v| by exact integer arithmetic, for 1e-5 <= a < 1e15 (false elsewhere, or
// without a 128-bit integer type).
//
// The formatting service rounds the correctly rounded 17 digits half away from zero to 15: with
// y = a x 10^(14 - E) in [1e14, 1e15), that is floor(y) + 1 exactly when the fraction of y is at
// least 0.495 (17-digit ties go to even, and 49.5 rounds to 50). a = m x 2^q with a 53-bit m and
// q < 0 here, so y = m x 10^k / 2^-q is split into its whole part and fraction without rounding.
bool fastDigits(double a, Digits& out)
{
#if defined(__SIZEOF_INT128__)
    // Within these bounds shift stays between 3 and 69, which the 128-bit arithmetic below relies
    // on.
    if (!(a >= 1e-5 && a < 1e15))
        return false;
    using u128 = unsigned __int128;
    static constexpr uint64_t kPow10[] = { 1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
        100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
        100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL,
        10000000000000000000ULL };
    const uint64_t bits = std::bit_cast<uint64_t>(a);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // Adds the leading one bit that a normal double leaves out of its stored mantissa; the range
    // check has excluded zero and subnormals.
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 1075 - biased; // a = m / 2^shift, shift > 0 in this range
    // The decimal exponent from the binary one (at most one too small), corrected below.
    int e = static_cast<int>(std::floor((biased - 1023) * 0.30102999566398120));
    uint64_t whole = 0;
    u128 rest = 0;
    for (int attempt = 0;; ++attempt) {
        // k scales a to 15 whole digits. For a = 12 the estimate e = 0 gives k = 14 and 1.2 x
        // 10^15, one digit too many, so e becomes 1 and the next pass yields 120000000000000. The
        // table ends at 10^19: just above 10^-5 the estimate is -6, k would be 20, and digitsOf
        // takes over with to_chars.
        const int k = 14 - e;
        if (k < 0 || k > 19 || attempt == 3)
            return false;
        // m is below 2^53 and the power below 2^64, so the product stays under 2^117. Later rest
        // is below 2^69, so 200 x rest fits as well.
        const u128 p = static_cast<u128>(m) * kPow10[k];
        const u128 w = p >> shift;
        if (w < 100000000000000ULL) {
            --e;
            continue;
        }
        if (w >= 1000000000000000ULL) {
            ++e;
            continue;
        }
        whole = static_cast<uint64_t>(w);
        rest = p - (w << shift);
        break;
    }
    // fraction >= 0.495  <=>  200 x rest >= 99 x 2^shift
    uint64_t n = whole + ((rest * 200 >= static_cast<u128>(99) << shift) ? 1 : 0);
    out.exponent = e + 1;
    // Rounding up 999999999999999 gives a sixteenth digit. The result is a power of ten, kept as
    // the single digit 1 with the exponent one higher.
    if (n == 1000000000000000ULL) {
        out.d[0] = '1';
        out.n = 1;
        ++out.exponent;
        return true;
    }
    // 15 digits: 7 above and 8 below 10^8, two at a time.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    // 123456789012345 splits into hi = 1234567 and lo = 89012345. The first pass stores 45 at
    // positions 13 and 14; after three passes over hi only the leading 1 is left for d[0].
    uint32_t hi = static_cast<uint32_t>(n / 100000000);
    uint32_t lo = static_cast<uint32_t>(n % 100000000);
    for (int i = 14; i > 6; i -= 2) { // the 8 low digits: 14 .. 7
        const uint32_t two = lo % 100;
        lo /= 100;
        out.d[i] = kPairs[2 * two + 1];
        out.d[i - 1] = kPairs[2 * two];
    }
    for (int i = 6; i > 0; i -= 2) { // the 7 high digits: 6 .. 1, then 0
        const uint32_t two = hi % 100;
        hi /= 100;
        out.d[i] = kPairs[2 * two + 1];
        out.d[i - 1] = kPairs[2 * two];
    }
    out.d[0] = static_cast<char>('0' + hi);
    out.n = kPrecision;
    while (out.n > 1 && out.d[out.n - 1] == '0')
        --out.n;
    return true;
#else
    (void)a;
    (void)out;
    return false;
#endif
}

// The digits of |v| rounded to 15 significant digits the way the formatting service rounds: from
// the correctly rounded 17 digits, half away from zero.
void digitsOf(double a, Digits& out)
{
    if (fastDigits(a, out))
        return;
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 16);
    parseScientific(buf, r.ptr, out);
    // Trailing zeros are already gone, so a short result is exact to 17 digits and has no
    // sixteenth digit to look at.
    if (out.n <= kPrecision)
        return;
    const bool up = out.d[kPrecision] >= '5';
    out.n = kPrecision;
    if (up) {
        // Carries the round-up through a run of nines. If all fifteen are nines, the value becomes
        // the digit 1 with the exponent one higher, as in fastDigits.
        int i = kPrecision - 1;
        while (i >= 0 && out.d[i] == '9') {
            out.d[i] = '0';
            --i;
        }
        if (i < 0) {
            out.d[0] = '1';
            out.n = 1;
            ++out.exponent;
            return;
        }
        ++out.d[i];
    }
    while (out.n > 1 && out.d[out.n - 1] == '0')
        --out.n;
}

} // namespace

// Appends to out without clearing it. NaN and the infinities leave first because to_chars writes
// them without the exponent that parseScientific searches for. Negative zero equals 0 and is
// written without a sign.
void appendFloat(std::string& out, double v, std::string_view decimalSeparator)
{
    if (std::isnan(v)) {
        out += "NAN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-INF" : "INF";
        return;
    }
    if (v == 0) {
        out += '0';
        return;
    }
    Digits d;
    digitsOf(std::fabs(v), d);
    if (v < 0)
        out += '-';
    // The largest double, 1.7976931348623157 x 10^308, has exponent 309 here and would round to
    // digits ending in 232, above the limit. Comparing as text works for trimmed digits too,
    // because they are read as a fraction from the first digit on.
    if (d.exponent == 309 && std::string_view(d.d, static_cast<size_t>(d.n)) > "179769313486231") {
        // 15 digits would round past the largest double, which readers take as infinity: the
        // shortest digits that read back to the value.
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
        const std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
        const size_t e = s.find('e');
        out += s[0];
        // Position 1 is the point, replaced by the caller's separator; digits follow it only when
        // the e stands beyond position 2.
        if (e > 2) {
            out += decimalSeparator;
            out.append(s.substr(2, e - 2));
        }
        out += 'E';
        std::string_view exp = s.substr(e + 1);
        if (!exp.empty() && exp.front() == '+')
            exp.remove_prefix(1);
        out.append(exp);
        return;
    }
    // 10^14 has exponent 15 and prints as 100000000000000, while 10^15 becomes 1E15. On the small
    // side 0.0001 has exponent -3 and stays plain, and 0.00001 becomes 1E-5. The printed exponent
    // is one lower than the stored one, as one digit moves before the point.
    if (d.exponent > kPrecision || d.exponent < -3) {
        out += d.d[0];
        if (d.n > 1) {
            out += decimalSeparator;
            out.append(d.d + 1, static_cast<size_t>(d.n - 1));
        }
        out += 'E';
        char exp[8];
        const auto r = std::to_chars(exp, exp + sizeof exp, d.exponent - 1);
        out.append(exp, r.ptr);
    } else if (d.exponent <= 0) {
        out += '0';
        out += decimalSeparator;
        out.append(static_cast<size_t>(-d.exponent), '0');
        out.append(d.d, static_cast<size_t>(d.n));
    } else {
        const int intDigits = d.exponent;
        // Puts back the zeros that trimming removed: 100 arrives as digit 1 with exponent 3 and
        // gets two zeros.
        if (d.n <= intDigits) {
            out.append(d.d, static_cast<size_t>(d.n));
            out.append(static_cast<size_t>(intDigits - d.n), '0');
        } else {
            out.append(d.d, static_cast<size_t>(intDigits));
            out += decimalSeparator;
            out.append(d.d + intDigits, static_cast<size_t>(d.n - intDigits));
        }
    }
}

QString quoteCell(const QString& cell, QChar separator)
{
    bool needs = false;
    for (QChar c : cell) {
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            needs = true;
            break;
        }
    }
    if (!needs)
        return cell;
    QString q = cell;
    // Must happen before the outer quotes are added, or those would be doubled too.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The view either borrows the channel's arrays or points into its own vectors. Borrowed pointers
// last only until the channel's arrays grow, and a copied view would still point into the vectors
// of the first one.
void samplesOf(const TqzChannelTuple& channel, SampleView& view)
{
    view.ownX.clear();
    view.ownY.clear();
    const int64_t count = channel.Count();
    const bool fromZero = channel.FirstIndex() == 0;
    if (const auto* xy = qobject_cast<const TqzChannelXY*>(&channel)) {
        if (fromZero && xy->DataX().Count() == count && xy->DataY().Count() == count) {
            view.x = xy->DataX().pData();
            view.y = xy->DataY().pData();
            view.count = count;
            return;
        }
    } else if (const auto* s = qobject_cast<const TqzChannelSimple*>(&channel)) {
        if (fromZero && s->Data().Count() == count) {
            view.x = nullptr;
            view.y = s->Data().pData();
            view.count = count;
            return;
        }
    }
    const int64_t first = channel.FirstIndex();
    // Count() serves as the end index, so a channel with FirstIndex 30 and Count 100 yields 70
    // samples.
    const int64_t n = std::max<int64_t>(0, count - first);
    const bool equidistant = qobject_cast<const TqzChannelSimple*>(&channel) != nullptr;
    view.ownY.resize(static_cast<size_t>(n));
    if (!equidistant)
        view.ownX.resize(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) {
        view.ownY[static_cast<size_t>(k)] = channel.ValueY(first + k);
        // Takes the offset off again, so that copied x values mean the same as those borrowed from
        // DataX().
        if (!equidistant)
            view.ownX[static_cast<size_t>(k)] = channel.ValueX(first + k) - channel.xOffset();
    }
    view.x = equidistant ? nullptr : view.ownX.data();
    view.y = view.ownY.data();
    view.count = n;
}

QList<QByteArray> imcTriggerParams(const TqzChannelBase& channel)
{
    constexpr int64_t NsPerSecond = 1000000000;
    constexpr int64_t Epoch1980Ns = int64_t(315532800) * NsPerSecond;
    // The clamp also keeps t positive, so that division and remainder give a proper second and
    // fraction.
    const int64_t t = std::max(channel.TriggerTimeNs(), Epoch1980Ns);
    const int64_t seconds = t / NsPerSecond;
    const int64_t fraction = t % NsPerSecond;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QDate d = utc.date();
    const QTime tm = utc.time();
    QByteArray second = QByteArray::number(tm.second());
    if (fraction != 0) {
        // Padding to nine places keeps the leading zeros: 5000000 ns becomes 005000000 and then
        // 005, not 5.
        QByteArray digits = QByteArray::number(static_cast<qlonglong>(fraction)).rightJustified(9, '0');
        while (digits.endsWith('0'))
            digits.chop(1);
        second += '.' + digits;
    }
    return { QByteArray::number(d.day()), QByteArray::number(d.month()), QByteArray::number(d.year()),
        QByteArray::number(tm.hour()), QByteArray::number(tm.minute()), second };
}

namespace {

// Spelled-out forms of characters that Windows-1252 lacks and units use.
QString spelledOut(char32_t c)
{
    // Each replacement must itself exist in Windows-1252, since imcText does not test it again.
    // Superscripts one to three are not listed because the code page has them.
    static const struct {
        char32_t c;
        const char* text;
    } table[] = { { 0x2126, "Ohm" }, { 0x03A9, "Ohm" }, { 0x03BC, "\u00B5" }, { 0x2103, "\u00B0C" },
        { 0x2109, "\u00B0F" }, { 0x212A, "K" }, { 0x212B, "\u00C5" }, { 0x2212, "-" }, { 0x22C5, "\u00B7" },
        { 0x2219, "\u00B7" }, { 0x221A, "sqrt" }, { 0x221E, "inf" }, { 0x03B1, "alpha" }, { 0x03B2, "beta" },
        { 0x03B3, "gamma" }, { 0x03B4, "delta" }, { 0x0394, "Delta" }, { 0x03B5, "epsilon" }, { 0x03B7, "eta" },
        { 0x03B8, "theta" }, { 0x03BB, "lambda" }, { 0x03BD, "nu" }, { 0x03C0, "pi" }, { 0x03C1, "rho" },
        { 0x03C3, "sigma" }, { 0x03A3, "Sigma" }, { 0x03C4, "tau" }, { 0x03C6, "phi" }, { 0x03A6, "Phi" },
        { 0x03C9, "omega" }, { 0x2070, "^0" }, { 0x2074, "^4" }, { 0x2075, "^5" }, { 0x2076, "^6" }, { 0x2077, "^7" },
        { 0x2078, "^8" }, { 0x2079, "^9" }, { 0x207B, "^-" } };
    for (const auto& e : table) {
        if (e.c == c)
            return QString::fromUtf8(e.text);
    }
    return {};
}

} // namespace

QByteArray imcText(const QString& text)
{
    // A text fits if it survives the round trip unchanged.
    const auto fits = [](const QString& t) { return fromWindows1252(toWindows1252(t)) == t; };
    if (fits(text))
        return toWindows1252(text);
    QString out;
    bool unknown = false;
    // Goes by code points, so that a surrogate pair is looked up and written as one character.
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (fits(one)) {
            out += one;
            continue;
        }
        const QString spelled = spelledOut(c);
        if (!spelled.isEmpty()) {
            out += spelled;
        } else {
            out += QStringLiteral("U+")
                + QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
            unknown = true;
        }
    }
    if (unknown)
        GlobalLogger()->Warning(
            qz::tr("„%1“ hat Zeichen ohne Form in Windows-1252; sie werden als „U+…“ geschrieben: „%2“")
                .arg(text, out));
    return toWindows1252(out);
}

} // namespace qz::exporttext
