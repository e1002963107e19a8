#pragma once

// Number texts shared by the DBC and JSON writers of the CAN database: 15 significant digits,
// "." as decimal separator, trailing zeros dropped; fixed point from 0.0001 up to 15 integer
// digits, otherwise "E" with the exponent padded to `minExponentDigits` (3 in DBC text, none in
// the JSON form) and no "+" sign. The writers take the 15-digit text when it reads back to the
// same double, else the shortest text that does (16 or 17 digits, same layout), so a file keeps
// every value exactly.
//
// Also the text builder the DBC writer fills: files of several megabytes are written line by
// line into one growing buffer, without a string per number or per line.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

class TCanComment;
class TCanMessage;
class TCanSignal;
class TCanSignalValueType;

namespace qzCanDbc {

// Longest number text: sign, 17 digits, point, "E", exponent sign and digits.
constexpr int kFloatTextMax = 32;

// Writes the 15-digit number text into `out` (room for kFloatTextMax characters); returns the end.
char* formatGeneral15To(char* out, double v, int minExponentDigits);
QString formatGeneral15(double v, int minExponentDigits);

// The 15-digit text when it reads back to v, else the shortest that does, in the same layout.
char* formatExactTo(char* out, double v, int minExponentDigits);
QString formatExact(double v, int minExponentDigits);

inline QString formatDbcFloat(double v)
{
    return formatExact(v, 3);
}
inline QString formatJsonFloat(double v)
{
    return formatExact(v, 0);
}

// Appends to one UTF-16 buffer that grows by doubling.
class TextBuilder {
public:
    explicit TextBuilder(qsizetype reserve = 0)
    {
        if (reserve > 0)
            grow(reserve);
    }

    void ascii(std::string_view s)
    {
        ensure(qsizetype(s.size()));
        for (char c : s)
            *m_p++ = char16_t(static_cast<unsigned char>(c));
    }
    void ch(char c)
    {
        ensure(1);
        *m_p++ = char16_t(static_cast<unsigned char>(c));
    }
    void text(QStringView s)
    {
        ensure(s.size());
        if (!s.isEmpty())
            std::memcpy(m_p, s.utf16(), size_t(s.size()) * sizeof(char16_t));
        m_p += s.size();
    }
    template <typename Int> void number(Int v)
    {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        ascii(std::string_view(buf, size_t(r.ptr - buf)));
    }
    void dbcFloat(double v)
    {
        char buf[kFloatTextMax];
        ascii(std::string_view(buf, size_t(formatExactTo(buf, v, 3) - buf)));
    }
    // A text between the quotes of a DBC string: a backslash and a quote are written with a
    // backslash before them (\\ and \"), so that the text reads back whole.
    void quotedText(QStringView s)
    {
        ensure(2 * s.size());
        for (QChar c : s) {
            const char16_t u = c.unicode();
            if (u == '"' || u == '\\')
                *m_p++ = u'\\';
            *m_p++ = u;
        }
    }

    // The text; a null string when nothing was written.
    QString take()
    {
        if (m_p == m_begin)
            return QString();
        m_s.resize(m_p - m_begin);
        m_begin = m_p = m_end = nullptr;
        return std::move(m_s);
    }

private:
    void ensure(qsizetype n)
    {
        if (m_end - m_p < n)
            grow(n);
    }
    void grow(qsizetype n)
    {
        const qsizetype used = m_p - m_begin;
        const qsizetype cap = std::max<qsizetype>({ used + n, 2 * (m_end - m_begin), 64 });
        m_s.resize(cap);
        m_begin = reinterpret_cast<char16_t*>(m_s.data());
        m_p = m_begin + used;
        m_end = m_begin + cap;
    }

    QString m_s;
    char16_t* m_begin = nullptr;
    char16_t* m_p = nullptr;
    char16_t* m_end = nullptr;
};

// The DBC lines of the model's items, as the model's own classes give them in ToString / AsString.
// The writer takes the virtual AsString instead for classes derived from the section items.
void appendMessageLine(TextBuilder& b, const TCanMessage& msg);
void appendSignalLine(TextBuilder& b, const TCanSignal& sig);
void appendCommentLine(TextBuilder& b, const TCanComment& cm);
void appendValueTypeLine(TextBuilder& b, const TCanSignalValueType& vt);

} // namespace qzCanDbc
