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

inline bool isIdentChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Names a character for a message: printable ASCII quoted, anything else as a byte value.
std::string describeChar(const char* p, const char* end);

class Scanner {
public:
    explicit Scanner(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()), lineStart_(text.data())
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
            fail("unexpected " + describeChar(p_, end_) + " after " + after);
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
            fail(std::string("'") + c + "' expected " + what + ", found " + describeChar(p_, end_));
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
        if (p_ < end_ && isDigit(*p_)) {
            const Location at = location();
            failAt(at, std::string(what) + " '" + std::string(word()) + "' must begin with a letter or '_'");
        }
        const std::string_view w = word();
        if (w.empty())
            fail(std::string(what) + " expected, found " + describeChar(p_, end_));
        return w;
    }

    uint64_t unsignedNumber(const char* what, uint64_t max, bool multiLine = false)
    {
        multiLine ? skipSpace() : skipBlanks();
        const Location at = location();
        const char* s = p_;
        while (p_ < end_ && isDigit(*p_))
            ++p_;
        if (s == p_)
            fail(std::string(what) + " expected, found " + describeChar(p_, end_));
        if (p_ < end_ && (isIdentChar(*p_) || *p_ == '.'))
            failAt(at, std::string("invalid ") + what + " '" + std::string(s, numberEnd(s)) + "'");
        uint64_t v = 0;
        const auto r = std::from_chars(s, p_, v);
        if (r.ec != std::errc() || v > max)
            failAt(at, std::string(what) + " " + std::string(s, p_) + " out of range");
        return v;
    }

    // An integer with an optional sign, in [min, max].
    int64_t signedNumber(const char* what, int64_t min, int64_t max, bool multiLine = false)
    {
        multiLine ? skipSpace() : skipBlanks();
        const Location at = location();
        const char* s = p_;
        if (p_ < end_ && (*p_ == '-' || *p_ == '+'))
            ++p_;
        const char* digits = p_;
        while (p_ < end_ && isDigit(*p_))
            ++p_;
        if (digits == p_)
            failAt(at, std::string(what) + " expected, found " + describeChar(s, end_));
        if (p_ < end_ && (isIdentChar(*p_) || *p_ == '.'))
            failAt(at, std::string("invalid ") + what + " '" + std::string(s, numberEnd(s)) + "'");
        int64_t v = 0;
        const auto r = std::from_chars(*s == '+' ? s + 1 : s, p_, v);
        if (r.ec != std::errc() || v < min || v > max)
            failAt(at, std::string(what) + " " + std::string(s, p_) + " out of range");
        return v;
    }

    // A decimal number with optional sign, fraction and exponent ("e" or "E").
    double realNumber(const char* what, bool multiLine = false)
    {
        multiLine ? skipSpace() : skipBlanks();
        const Location at = location();
        const char* s = p_;
        const char* e = numberEnd(s);
        const char* from = (s < e && *s == '+') ? s + 1 : s;
        double v = 0.0;
        if (e == s)
            fail(std::string(what) + " expected, found " + describeChar(p_, end_));
        // from_chars would also take "inf" and "nan"; a DBC number starts with a digit or a point.
        const char* first = (from < e && *from == '-') ? from + 1 : from;
        const bool startsRight = first < e && (isDigit(*first) || *first == '.');
        const auto r = std::from_chars(from, e, v);
        if (!startsRight || r.ec != std::errc() || r.ptr != e)
            failAt(at, std::string("invalid ") + what + " '" + std::string(s, e) + "'");
        p_ = e;
        return v;
    }

    // A quoted text; the cursor must be at the opening quote (after blanks). \" and \\ are
    // unescaped. A text of a line statement must end on its line; others may span lines.
    void quoted(std::string& out, const char* what, bool multiLine)
    {
        multiLine ? skipSpace() : skipBlanks();
        const Location open = location();
        if (!accept('"'))
            fail(std::string(what) + " expected (a quoted text), found " + describeChar(p_, end_));
        out.clear();
        const char* run = p_;
        for (;;) {
            if (p_ >= end_)
                failAt(open, std::string("unterminated ") + what + ": the closing '\"' is missing");
            const char c = *p_;
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return;
            }
            if (c == '\\' && p_ + 1 < end_ && (p_[1] == '"' || p_[1] == '\\')) {
                out.append(run, p_);
                out.push_back(p_[1]);
                p_ += 2;
                run = p_;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (!multiLine)
                    failAt(open, std::string("unterminated ") + what + ": the closing '\"' is missing on this line");
                out.append(run, p_);
                const char* nl = p_;
                skipLineEnd();
                out.append(nl, p_); // line ends inside texts are kept as written
                run = p_;
                continue;
            }
            ++p_;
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

private:
    // The end of a number-like token, for messages and for realNumber.
    const char* numberEnd(const char* s) const
    {
        const char* q = s;
        if (q < end_ && (*q == '-' || *q == '+'))
            ++q;
        while (q < end_ && (isIdentChar(*q) || *q == '.' ||
                            ((*q == '-' || *q == '+') && q > s && (q[-1] == 'e' || q[-1] == 'E'))))
            ++q;
        return q;
    }

    const char* p_;
    const char* end_;
    const char* lineStart_;
    uint32_t line_ = 1;
};

} // namespace dbc::detail
