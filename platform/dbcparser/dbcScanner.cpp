/*
 * Words the scanner's failures and throws them as SyntaxError, and holds the slower path for real
 * numbers. Failures given a start pointer are placed at the token's first byte, which must lie on
 * the current line.
 */
#include "platform/dbcparser/dbcScanner.h"

namespace dbc::detail {

void Scanner::failExpected(const char* what, const char* detail) const
{
    fail(std::string(what) + " expected" + detail + ", found " + describeChar(p_, end_));
}

void Scanner::failExpectedChar(char c, const char* what) const
{
    fail(std::string("'") + c + "' expected " + what + ", found " + describeChar(p_, end_));
}

void Scanner::failUnexpectedAfter(const char* after) const
{
    fail("unexpected " + describeChar(p_, end_) + " after " + after);
}

void Scanner::failNameStartsWithDigit(const char* what)
{
    // Taken before word() moves the cursor, so the error for "12ab" at column 5 names column 5 and
    // not 9.
    const Location at = location();
    failAt(at, std::string(what) + " '" + std::string(word()) + "' must begin with a letter or '_'");
}

void Scanner::failInvalidNumber(const char* what, const char* start) const
{
    failAt(locationOf(start), std::string("invalid ") + what + " '" + std::string(start, numberEnd(start)) + "'");
}

void Scanner::failOutOfRange(const char* what, const char* start) const
{
    failAt(locationOf(start), std::string(what) + " " + std::string(start, numberEnd(start)) + " out of range");
}

void Scanner::failUnterminated(Location open, const char* what, bool onItsLine) const
{
    failAt(open,
        std::string("unterminated ") + what + ": the closing '\"' is missing" + (onItsLine ? " on this line" : ""));
}

double Scanner::realNumberSlow(const char* what)
{
    const char* s = p_;
    const char* e = numberEnd(s);
    if (e == s)
        failExpected(what);
    // from_chars accepts a leading '-' but no '+', so the plus is stepped over: "+1e3" is
    // converted from "1e3".
    const char* from = *s == '+' ? s + 1 : s;
    // from_chars would also take "inf" and "nan"; a DBC number starts with a digit or a point.
    const char* first = (from < e && *from == '-') ? from + 1 : from;
    const bool startsRight = first < e && (isDigit(*first) || *first == '.');
    double v = 0.0;
    const auto r = std::from_chars(from, e, v);
    // The number must use up the whole token: "1e5x" stops at the x and is rejected, as is
    // "1e999", which no double can hold.
    if (!startsRight || r.ec != std::errc() || r.ptr != e)
        failInvalidNumber(what, s);
    p_ = e;
    return v;
}

} // namespace dbc::detail
