/*
 * Turns floating-point values into text for device commands and JSON without the process locale.
 * On the wire path a conversion such as "%0.6f" is parsed first, the value is printed with that
 * precision and read back, and the text is kept if the same value returns; otherwise its shortest
 * digits are spelled out in fixed point. WireFormatV walks a whole command text, sends float
 * arguments down this path and hands the others one by one to FormatV with invariant settings. The
 * JSON path takes no format and just tidies the exponent. On both paths a value that is not finite
 * ends in refuse, which throws, so the caller gets either a complete text or an exception.
 */
#include "base/qzWireFormat.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

namespace qz {

namespace {

struct WireSpec {
    bool left = false; // "-": pad on the right
    int width = 0;
    int precision = 2; // Format's "%f" without a precision
};

// Limits width and precision alike. It is tested after each digit, so a long digit run stops early
// and the int cannot overflow: "99999" fails at 999.
constexpr int kMaxWidth = 100;

EArgumentException badFormat(const QString& format)
{
    return EArgumentException(Format(qz::_("Ungültiges Zahlenformat \"%s\" für einen Gerätebefehl."), format));
}

// The step through unsigned char keeps a byte from 0x80 on from being sign-extended to 0xFFxx.
// With the QChar overload it lets readSpec work on both text types.
char16_t code(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

char16_t code(QChar c)
{
    return c.unicode();
}

// Reads "[-][width][.precision]" of a conversion from text[i] on; i ends on the conversion letter.
template <typename Text> bool readSpec(const Text& text, std::size_t& i, WireSpec& spec)
{
    // Past the end this yields 0, which is no sign, digit or point, so the loops below need no
    // bounds test of their own.
    const auto at = [&](std::size_t k) -> char16_t { return k < std::size_t(text.size()) ? code(text[k]) : 0; };
    if (at(i) == u'-') {
        spec.left = true;
        ++i;
    }
    // A leading zero is just a digit here: "%0.6f" has width 0, and "%08.1f" is filled with
    // blanks, not zeros.
    for (; at(i) >= u'0' && at(i) <= u'9'; ++i) {
        spec.width = spec.width * 10 + (at(i) - u'0');
        if (spec.width > kMaxWidth)
            return false;
    }
    if (at(i) == u'.') {
        ++i;
        // A point without digits after it means precision 0, not the default of 2.
        spec.precision = 0;
        for (; at(i) >= u'0' && at(i) <= u'9'; ++i) {
            spec.precision = spec.precision * 10 + (at(i) - u'0');
            if (spec.precision > kMaxWidth)
                return false;
        }
    }
    return true;
}

WireSpec parseFormat(const char* format)
{
    // A null format becomes an empty view and is rejected below like any malformed one.
    const std::string_view f = format ? std::string_view(format) : std::string_view();
    WireSpec spec;
    std::size_t i = 1;
    // The order matters: readSpec moves i, and the size test then proves that f[i] exists and is
    // the last character. For "%8.1f" i ends at 4 with size 5.
    if (f.empty() || f[0] != '%' || !readSpec(f, i, spec) || i + 1 != f.size() || f[i] != 'f')
        throw badFormat(QString::fromLatin1(f));
    return spec;
}

[[noreturn]] void refuse(double value)
{
    if (std::isnan(value))
        throw EWireNumberError(qz::_("Ein ungültiger Zahlenwert (NaN) kann nicht an ein Gerät übertragen werden."));
    if (std::isinf(value))
        throw EWireNumberError(qz::_("Ein unendlicher Zahlenwert kann nicht an ein Gerät übertragen werden."));
    // The shortest text of a double has at most 24 characters, so this conversion cannot run out
    // of room.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    throw EWireNumberError(Format(
        qz::_("Der Zahlenwert %s ist als Festkommazahl länger als %d Zeichen und wird nicht an das Gerät übertragen."),
        QString::fromLatin1(buf, int(r.ptr - buf)), WireNumberMaxLength));
}

// Digits of |value| in fixed-point with the given precision; empty when they do not fit.
template <typename T> std::string fixedDigits(T value, int precision)
{
    // Far beyond the length limit (a double's integer part has at most 309 digits).
    char buf[512];
    // The sign is dropped here and put back by padded. With precision limited to 100, the longest
    // double needs 309 + 1 + 100 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, precision);
    if (r.ec != std::errc())
        return {};
    return std::string(buf, r.ptr);
}

// The shortest digits that read back as |value| (to_chars' round trip), written out in fixed
// point: 1.5e-6 -> "0.0000015", 1e35 -> "1" and 35 zeros. Empty when longer than `limit`.
template <typename T> std::string shortestFixedDigits(T value, int limit)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view sci(buf, std::size_t(r.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits(sci.substr(0, e));
    if (digits.size() > 1)
        digits.erase(1, 1); // the point after the first digit
    int exponent = 0;
    std::string_view ex = sci.substr(e + 1);
    const bool negativeExponent = ex.front() == '-';
    ex.remove_prefix(1);
    // from_chars accepts no plus sign, so the sign was cut off beforehand and is applied
    // afterwards.
    std::from_chars(ex.data(), ex.data() + ex.size(), exponent);
    if (negativeExponent)
        exponent = -exponent;
    // value = 0.d1d2... * 10^(exponent + 1): the point stands after `point` digits.
    const int point = exponent + 1;
    std::string out; // at most about 330 characters for a double
    // 1.5e-06 has digits "15" and point -5, giving "0." + "00000" + "15"; 1e+35 has point 36 and
    // gets 35 zeros; 12.5 has digits "125" and point 2, giving "12" + "." + "5".
    if (point <= 0)
        out = "0." + std::string(std::size_t(-point), '0') + digits;
    else if (point >= int(digits.size()))
        out = digits + std::string(std::size_t(point) - digits.size(), '0');
    else
        out = digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
    if (int(out.size()) > limit)
        return {};
    return out;
}

// Parses in the field's own type T, so 2.55f is compared as a float. 1e-9 printed as "0.000000"
// reads back as 0 and fails, which sends wireText to the shortest digits.
template <typename T> bool readsBack(const std::string& digits, bool negative, T value)
{
    T back = 0;
    const auto [end, ec]
        = std::from_chars(digits.data(), digits.data() + digits.size(), back, std::chars_format::fixed);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    if (negative)
        back = -back;
    // 0.0 == -0.0 is true, so the sign bit has to be compared separately.
    return back == value && std::signbit(back) == std::signbit(value);
}

// Blanks go outside the sign: -2.55 at width 8 gives three blanks and "-2.55". A width smaller
// than the text cuts nothing off.
QString padded(const std::string& digits, bool negative, const WireSpec& spec)
{
    const std::string sign = negative ? "-" : "";
    std::string out;
    const int length = int(sign.size() + digits.size());
    const int fill = spec.width > length ? spec.width - length : 0;
    if (spec.left)
        out = sign + digits + std::string(std::size_t(fill), ' ');
    else
        out = std::string(std::size_t(fill), ' ') + sign + digits;
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

template <typename T> QString wireText(T value, const WireSpec* spec)
{
    if (!std::isfinite(value))
        refuse(double(value));
    const bool negative = std::signbit(value);
    static const WireSpec plain;
    if (spec) {
        const std::string digits = fixedDigits(value, spec->precision);
        if (!digits.empty() && int(digits.size()) + (negative ? 1 : 0) <= WireNumberMaxLength
            && readsBack(digits, negative, value))
            return padded(digits, negative, *spec);
    }
    // The minus takes one of the 40 characters: 1e39 has exactly 40 digits and passes, -1e39 is
    // refused. Padding is not counted.
    const std::string digits = shortestFixedDigits(value, WireNumberMaxLength - (negative ? 1 : 0));
    if (digits.empty() || int(digits.size()) + (negative ? 1 : 0) > WireNumberMaxLength)
        refuse(double(value));
    return padded(digits, negative, spec ? *spec : plain);
}

template <typename T> std::string jsonText(T value)
{
    if (!std::isfinite(value))
        refuse(double(value));
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, r.ptr);
    // "e+20" -> "e20", "e-07" -> "e-7" (to_chars writes at least two exponent digits).
    const std::size_t e = out.find('e');
    if (e != std::string::npos) {
        std::size_t d = e + 1;
        std::string exponent;
        if (out[d] == '-') {
            exponent = "-";
            ++d;
        } else if (out[d] == '+') {
            ++d;
        }
        // Stops before the last character, so at least one exponent digit stays.
        while (d + 1 < out.size() && out[d] == '0')
            ++d;
        exponent += out.substr(d);
        out = out.substr(0, e + 1) + exponent;
    }
    return out;
}

} // namespace

QString WireNumber(double value, const char* format)
{
    const WireSpec spec = parseFormat(format);
    return wireText(value, &spec);
}

QString WireNumberSingle(float value, const char* format)
{
    const WireSpec spec = parseFormat(format);
    return wireText(value, &spec);
}

QString WireNumberShortest(double value)
{
    return wireText(value, nullptr);
}

QString WireNumberShortestSingle(float value)
{
    return wireText(value, nullptr);
}

QString WireFormatV(const QString& format, std::span<const FormatArg> args)
{
    static const FormatSettings invariant = FormatSettings::invariant();
    QString out;
    std::size_t next = 0;
    std::size_t i = 0;
    const std::size_t n = std::size_t(format.size());
    while (i < n) {
        const std::size_t start = i;
        while (i < n && format[qsizetype(i)] != u'%')
            ++i;
        out += QStringView(format).mid(qsizetype(start), qsizetype(i - start));
        if (i >= n)
            break;
        // Remembers where the "%" stands, so that the whole conversion can be cut out for FormatV
        // below.
        const std::size_t specStart = i++;
        if (i < n && format[qsizetype(i)] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        WireSpec spec;
        // Rejects a width or precision that is too large, a text that ends inside a conversion,
        // and a conversion with no argument left.
        if (!readSpec(format, i, spec) || i >= n || next >= args.size())
            throw badFormat(format);
        const char16_t type = format[qsizetype(i)].toUpper().unicode();
        ++i;
        const FormatArg& arg = args[next++];
        if (arg.kind() == FormatArg::Kind::Float) {
            if (type != u'F')
                throw badFormat(format);
            // Narrowing back to float selects the float instance of wireText; as a double, 2.55f
            // would fail the read-back and come out with many more digits.
            out += arg.isSingle() ? wireText(float(arg.asFloat()), &spec) : wireText(double(arg.asFloat()), &spec);
            continue;
        }
        // One conversion of another kind: Format's text for it with "." as decimal separator.
        const QString one = format.mid(qsizetype(specStart), qsizetype(i - specStart));
        out += FormatV(invariant, one, std::span<const FormatArg>(&arg, 1));
    }
    // Surplus arguments are an error too, so the counts of conversions and arguments must match
    // exactly.
    if (next != args.size())
        throw badFormat(format);
    return out;
}

std::string JsonNumber(double value)
{
    return jsonText(value);
}

std::string JsonNumberSingle(float value)
{
    return jsonText(value);
}

} // namespace qz
