#pragma once

// Cursor over the whole DBC text for the parser: no copies, no allocations except for the texts
// it hands out. Keeps the line number and the start of the current line so that every position
// can be named by line and column. Internal to the parser library.

#include "platform/dbcparser/dbcModel.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace dbc::detail {

// A grammar error at a position; thrown inside the parser and caught per statement.
struct SyntaxError {
    Location where;
    std::string message;
};

// Character classes by table: the scanner looks at every byte of files of several megabytes.
enum CharClass : uint8_t { kIdent = 1, kDigit = 2, kBlank = 4, kTextStop = 8 };

struct CharTable {
    uint8_t cls[256] = {};
    constexpr CharTable()
    {
        for (int c = 'a'; c <= 'z'; ++c)
            cls[c] |= kIdent;
        for (int c = 'A'; c <= 'Z'; ++c)
            cls[c] |= kIdent;
        for (int c = '0'; c <= '9'; ++c)
            cls[c] |= kIdent | kDigit;
        cls[int('_')] |= kIdent;
        for (char c : { ' ', '\t', '\f', '\v' })
            cls[uint8_t(c)] |= kBlank;
        for (char c : { '"', '\\', '\n', '\r' })
            cls[uint8_t(c)] |= kTextStop;
    }
};
inline constexpr CharTable kChars;

inline bool is(char c, CharClass k)
{
    return (kChars.cls[uint8_t(c)] & k) != 0;
}
inline bool isIdentChar(char c)
{
    return is(c, kIdent);
}
inline bool isDigit(char c)
{
    return is(c, kDigit);
}
inline bool isBlank(char c)
{
    return is(c, kBlank);
}

// Names a character for a message: printable ASCII quoted, anything else as a byte value.
std::string describeChar(const char* p, const char* end);

class Scanner {
public:
    explicit Scanner(std::string_view text)
        : p_(text.data())
        , end_(text.data() + text.size())
        , lineStart_(text.data())
    {
    }

    bool atEnd() const { return p_ >= end_; }
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    char peekAt(size_t ahead) const { return size_t(end_ - p_) > ahead ? p_[ahead] : '\0'; }
    const char* cursor() const { return p_; }
    const char* end() const { return end_; }
    Location location() const { return { line_, uint32_t(p_ - lineStart_) + 1 }; }
    bool atLineEnd() const { return p_ >= end_ || *p_ == '\n' || *p_ == '\r'; }
    bool atLineStart() const { return p_ == lineStart_; }

    [[noreturn]] void fail(std::string message) const { throw SyntaxError { location(), std::move(message) }; }
    [[noreturn]] void failAt(Location where, std::string message) const
    {
        throw SyntaxError { where, std::move(message) };
    }

    void skipBlanks()
    {
        while (p_ < end_ && isBlank(*p_))
            ++p_;
    }

    // Consumes one line end (CR LF, LF or a lone CR) when the cursor is at one.
    bool skipLineEnd()
    {
        if (p_ >= end_)
            return false;
        if (*p_ == '\r') {
            ++p_;
            if (p_ < end_ && *p_ == '\n')
                ++p_;
        } else if (*p_ == '\n') {
            ++p_;
        } else {
            return false;
        }
        ++line_;
        lineStart_ = p_;
        return true;
    }

    // Blanks and line ends.
    void skipSpace()
    {
        for (;;) {
            skipBlanks();
            if (!skipLineEnd())
                return;
        }
    }

    // At a line end: the first word of the next line when that line starts with blanks (an
    // indented continuation), else empty. The cursor does not move.
    std::string_view nextLineIndentedWord() const
    {
        const char* q = p_;
        if (q < end_ && *q == '\r') {
            ++q;
            if (q < end_ && *q == '\n')
                ++q;
        } else if (q < end_ && *q == '\n') {
            ++q;
        } else {
            return {};
        }
        const char* lineStart = q;
        while (q < end_ && isBlank(*q))
            ++q;
        if (q == lineStart)
            return {};
        const char* w = q;
        while (q < end_ && isIdentChar(*q))
            ++q;
        return { w, size_t(q - w) };
    }

    void skipRestOfLine()
    {
        while (p_ < end_ && *p_ != '\n' && *p_ != '\r')
            ++p_;
        skipLineEnd();
    }

    // After the last field of a line statement: only blanks may follow before the line end.
    void expectLineEnd(const char* after)
    {
        skipBlanks();
        if (!atLineEnd())
            failUnexpectedAfter(after);
        skipLineEnd();
    }

    bool accept(char c)
    {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    // Skips blanks (and line ends when multiLine), then requires the character c.
    void expect(char c, const char* what, bool multiLine = false)
    {
        multiLine ? skipSpace() : skipBlanks();
        if (!accept(c))
            failExpectedChar(c, what);
    }

    // A run of [A-Za-z0-9_]; empty when the cursor is not at one.
    std::string_view word()
    {
        const char* s = p_;
        while (p_ < end_ && isIdentChar(*p_))
            ++p_;
        return { s, size_t(p_ - s) };
    }

    // A DBC identifier: a letter or underscore, then letters, digits and underscores.
    std::string_view identifier(const char* what, bool multiLine = false)
    {
        multiLine ? skipSpace() : skipBlanks();
        if (p_ < end_ && isDigit(*p_))
            failNameStartsWithDigit(what);
        const std::string_view w = word();
        if (w.empty())
            failExpected(what);
        return w;
    }

    uint64_t unsignedNumber(const char* what, uint64_t max, bool multiLine = false)
    {
        multiLine ? skipSpace() : skipBlanks();
        const char* s = p_;
        uint64_t v = 0;
        bool overflow = false;
        while (p_ < end_ && isDigit(*p_)) {
            const unsigned d = unsigned(*p_ - '0');
            if (v > (UINT64_MAX - d) / 10)
                overflow = true;
            else
                v = v * 10 + d;
            ++p_;
        }
        if (s == p_)
            failExpected(what);
        if (p_ < end_ && (isIdentChar(*p_) || *p_ == '.'))
            failInvalidNumber(what, s);
        if (overflow || v > max)
            failOutOfRange(what, s);
        return v;
    }

    // An integer with an optional sign, in [min, max] (min <= 0 <= max).
    int64_t signedNumber(const char* what, int64_t min, int64_t max, bool multiLine = false)
    {
        multiLine ? skipSpace() : skipBlanks();
        const char* s = p_;
        const bool negative = p_ < end_ && *p_ == '-';
        if (p_ < end_ && (*p_ == '-' || *p_ == '+'))
            ++p_;
        const char* digits = p_;
        uint64_t magnitude = 0;
        bool overflow = false;
        while (p_ < end_ && isDigit(*p_)) {
            const unsigned d = unsigned(*p_ - '0');
            if (magnitude > (UINT64_MAX - d) / 10)
                overflow = true;
            else
                magnitude = magnitude * 10 + d;
            ++p_;
        }
        if (digits == p_) {
            p_ = s;
            failExpected(what);
        }
        if (p_ < end_ && (isIdentChar(*p_) || *p_ == '.'))
            failInvalidNumber(what, s);
        // -min as an unsigned magnitude without overflowing for INT64_MIN.
        const uint64_t limit = negative ? uint64_t(-(min + 1)) + 1 : uint64_t(max);
        if (overflow || magnitude > limit)
            failOutOfRange(what, s);
        if (!negative)
            return int64_t(magnitude);
        return magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1;
    }

    // A decimal number with optional sign, fraction and exponent ("e" or "E").
    double realNumber(const char* what, bool multiLine = false)
    {
        multiLine ? skipSpace() : skipBlanks();
        // One pass for the common short forms ("0.01", "-40", "655.35"): up to 15 digits and no
        // exponent give the correctly rounded value from one exact division.
        static constexpr double kPow10[]
            = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
        const char* q = p_;
        bool negative = false;
        if (q < end_ && (*q == '-' || *q == '+'))
            negative = *q++ == '-';
        uint64_t mantissa = 0;
        int digits = 0;
        int fraction = -1;
        for (; q < end_; ++q) {
            const char c = *q;
            if (isDigit(c)) {
                mantissa = mantissa * 10 + uint64_t(c - '0');
                ++digits;
                if (fraction >= 0)
                    ++fraction;
            } else if (c == '.' && fraction < 0) {
                fraction = 0;
            } else {
                break;
            }
        }
        if (digits > 0 && digits <= 15 && (q >= end_ || !(isIdentChar(*q) || *q == '.'))) {
            double v = double(mantissa);
            if (fraction > 0)
                v /= kPow10[fraction];
            p_ = q;
            return negative ? -v : v;
        }
        return realNumberSlow(what);
    }

    // A quoted text; the cursor must be at the opening quote (after blanks). \" and \\ are
    // unescaped. A text of a line statement must end on its line; others may span lines.
    void quoted(std::string& out, const char* what, bool multiLine)
    {
        multiLine ? skipSpace() : skipBlanks();
        const Location open = location();
        if (!accept('"'))
            failExpected(what, " (a quoted text)");
        out.clear();
        const char* run = p_;
        for (;;) {
            while (p_ < end_ && !is(*p_, kTextStop))
                ++p_;
            if (p_ >= end_)
                failUnterminated(open, what, false);
            const char c = *p_;
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return;
            }
            if (c == '\\') {
                if (p_ + 1 < end_ && (p_[1] == '"' || p_[1] == '\\')) {
                    out.append(run, p_);
                    out.push_back(p_[1]);
                    p_ += 2;
                    run = p_;
                } else {
                    ++p_;
                }
                continue;
            }
            // A line end inside the text: kept as written, counted for the positions.
            if (!multiLine)
                failUnterminated(open, what, true);
            skipLineEnd();
        }
    }

    // Skips a statement that is accepted but not modelled: up to and including its ';',
    // passing over quoted texts.
    void skipStatement(Location start)
    {
        for (;;) {
            if (p_ >= end_)
                failAt(start, "';' missing at the end of the statement");
            const char c = *p_;
            if (c == ';') {
                ++p_;
                return;
            }
            if (c == '"') {
                std::string ignored;
                quoted(ignored, "text", true);
                continue;
            }
            if (!skipLineEnd())
                ++p_;
        }
    }

    // Failures; out of line and cold, so that the paths above stay small.
    [[noreturn, gnu::cold, gnu::noinline]] void failExpected(const char* what, const char* detail = "") const;
    [[noreturn, gnu::cold, gnu::noinline]] void failExpectedChar(char c, const char* what) const;
    [[noreturn, gnu::cold, gnu::noinline]] void failUnexpectedAfter(const char* after) const;
    [[noreturn, gnu::cold, gnu::noinline]] void failNameStartsWithDigit(const char* what);
    [[noreturn, gnu::cold, gnu::noinline]] void failInvalidNumber(const char* what, const char* start) const;
    [[noreturn, gnu::cold, gnu::noinline]] void failOutOfRange(const char* what, const char* start) const;
    [[noreturn, gnu::cold, gnu::noinline]] void failUnterminated(Location open, const char* what, bool onItsLine) const;

private:
    // From from_chars, for exponents and long numbers; out of line.
    double realNumberSlow(const char* what);
    // The position of a byte on the current line.
    Location locationOf(const char* p) const { return { line_, uint32_t(p - lineStart_) + 1 }; }

    // The end of a number-like token, for messages and for realNumber.
    const char* numberEnd(const char* s) const
    {
        const char* q = s;
        if (q < end_ && (*q == '-' || *q == '+'))
            ++q;
        while (q < end_
            && (isIdentChar(*q) || *q == '.' || ((*q == '-' || *q == '+') && q > s && (q[-1] == 'e' || q[-1] == 'E'))))
            ++q;
        return q;
    }

    const char* p_;
    const char* end_;
    const char* lineStart_;
    uint32_t line_ = 1;
};

} // namespace dbc::detail
