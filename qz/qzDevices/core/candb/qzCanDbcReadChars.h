#pragma once

// Character sets and number conversions of the DBC text reader, for the units of either form of
// text it reads: UTF-16 units of a string (char16_t) or the bytes of a file (char). Only
// qzNuvoCanDbcReader.cpp includes this.

#include "base/qzException.h"
#include "platform/os/qzTextCodec.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>

namespace qzCanDbcRead {

template <typename Char> using View = std::basic_string_view<Char>;

// How the units of the text are to be read as characters.
enum class Encoding { Utf16, Utf8, Windows1252 };

inline unsigned code(char c)
{
    return static_cast<unsigned char>(c);
}
inline unsigned code(char16_t c)
{
    return c;
}

// A set of characters with codes up to 255.
class CharSet {
public:
    explicit CharSet(const char* spec)
    {
        // "a-z" between two letters or digits is a range; every other character stands for
        // itself.
        m.fill(false);
        const auto* s = reinterpret_cast<const unsigned char*>(spec);
        for (size_t i = 0; s[i]; ++i) {
            if (s[i + 1] == '-' && std::isalnum(s[i]) && std::isalnum(s[i + 2])) {
                for (unsigned c = s[i]; c <= s[i + 2]; ++c)
                    m[c] = true;
                i += 2;
            } else {
                m[s[i]] = true;
            }
        }
    }
    void add(unsigned char c)
    {
        m[c] = true;
        m_beyondAscii = m_beyondAscii || c >= 0x80;
    }
    bool has(unsigned c) const { return c <= 255 && m[c]; }
    bool has(char c) const { return m[code(c)]; }
    bool has(char16_t c) const { return c <= 255 && m[c]; }
    bool beyondAscii() const { return m_beyondAscii; }

private:
    std::array<bool, 256> m;
    bool m_beyondAscii = false;
};

inline CharSet withChars(CharSet set, std::initializer_list<unsigned char> extra)
{
    for (unsigned char c : extra)
        set.add(c);
    return set;
}

// Whether the token is just this one character.
template <typename Char> bool isChar(View<Char> tok, char c)
{
    return tok.size() == 1 && code(tok[0]) == code(c);
}

template <typename Char> bool isBlank(Char c)
{
    return code(c) <= ' ';
}

template <typename Char> bool startsWith(View<Char> s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (code(s[i]) != code(prefix[i]))
            return false;
    return true;
}

template <typename Char> bool equals(View<Char> s, std::string_view t)
{
    return s.size() == t.size() && startsWith(s, t);
}

inline unsigned asciiLower(unsigned c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Equal ignoring the case of ASCII letters. Names and comment heads are ASCII, where this is
// what a comparison ignoring case does.
template <typename A, typename B> bool equalsIgnoringCase(View<A> a, View<B> b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(code(a[i])) != asciiLower(code(b[i])))
            return false;
    return true;
}

template <typename Char> View<Char> trimLeft(View<Char> s)
{
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.substr(i);
}

template <typename Char> View<Char> trimBoth(View<Char> s)
{
    s = trimLeft(s);
    size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

template <typename Char> size_t find(View<Char> s, char c, size_t from)
{
    const size_t i = s.find(Char(c), from);
    return i == View<Char>::npos ? size_t(-1) : i;
}

inline bool isAscii(std::string_view s)
{
    constexpr uint64_t highBits = 0x8080808080808080ull;
    size_t i = 0;
    uint64_t any = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, sizeof w);
        any |= w;
    }
    for (; i < s.size(); ++i)
        any |= code(s[i]);
    return (any & highBits) == 0;
}

// A token of ASCII characters as a string.
inline QString asciiString(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}
inline QString asciiString(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

// Any part of the text as a string.
inline QString decodeString(std::u16string_view s, Encoding)
{
    return asciiString(s);
}
inline QString decodeString(std::string_view s, Encoding encoding)
{
    if (isAscii(s))
        return asciiString(s);
    const QByteArrayView bytes(s.data(), qsizetype(s.size()));
    return encoding == Encoding::Utf8 ? QString::fromUtf8(bytes) : qz::fromWindows1252(bytes);
}

// Digits token as a signed 32-bit value; 0 when empty or out of range.
template <typename Char> int digitsToInt(View<Char> tok)
{
    int64_t v = 0;
    if (tok.empty() || tok.size() > 10)
        return 0;
    for (Char c : tok)
        v = v * 10 + (code(c) - '0');
    return v > std::numeric_limits<int>::max() ? 0 : int(v);
}

// Digits token as an unsigned 64-bit value; false when empty or too large.
template <typename Char> bool digitsToUInt64(View<Char> tok, uint64_t& v)
{
    v = 0;
    if (tok.empty())
        return false;
    for (Char c : tok) {
        const unsigned d = code(c) - '0';
        if (v > (std::numeric_limits<uint64_t>::max() - d) / 10)
            return false;
        v = v * 10 + d;
    }
    return true;
}

// Plain decimals ("-12", "0.001", "200.5", "1E-006") of few digits are the bulk of the numbers.
// Such a number is an integer up to 2^53 times or divided by a power of ten up to 10^22: both are
// exact doubles, so one operation rounds it correctly, as the full conversion does. Anything
// else: nullopt.
template <typename Char> [[gnu::always_inline]] inline std::optional<double> plainDecimalToDouble(View<Char> tok)
{
    const Char* p = tok.data();
    const Char* end = p + tok.size();
    if (p != end && *p == '+')
        ++p;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1; // digits after the point; -1 without a point
    for (; p != end; ++p) {
        const unsigned c = code(*p);
        if (c >= '0' && c <= '9') {
            if (++digits > 18)
                return std::nullopt;
            mantissa = mantissa * 10 + (c - '0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0 && digits > 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (digits == 0 || fraction == 0 || mantissa > (uint64_t(1) << 53))
        return std::nullopt;
    int scale = fraction > 0 ? -fraction : 0; // value = mantissa * 10^scale
    if (p != end) {
        // An exponent ("E-006", "e3") of at most four digits.
        if (*p != 'E' && *p != 'e')
            return std::nullopt;
        ++p;
        const bool negativeExp = p != end && (*p == '-' || *p == '+') && *p++ == '-';
        int e = 0;
        int expDigits = 0;
        for (; p != end; ++p) {
            if (*p < '0' || *p > '9' || ++expDigits > 4)
                return std::nullopt;
            e = e * 10 + int(code(*p) - '0');
        }
        if (expDigits == 0)
            return std::nullopt;
        scale += negativeExp ? -e : e;
    }
    if (scale < -22 || scale > 22)
        return std::nullopt;
    static constexpr double kPow10[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
        1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    double v = double(mantissa);
    if (scale < 0)
        v /= kPow10[-scale];
    else if (scale > 0)
        v *= kPow10[scale];
    return negative ? -v : v;
}

inline QStringView trimBoth(QStringView s)
{
    const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
    const std::u16string_view t = trimBoth(std::u16string_view(p, size_t(s.size())));
    return QStringView(t.data(), qsizetype(t.size()));
}

} // namespace qzCanDbcRead
