/*
 * Reads JSON text into nlohmann's ordered model and writes the model back as compact or indented
 * text. For reading, JsonParse runs a Reader whose methods share one cursor that moves forward
 * only; each is entered with the cursor on the first byte of its item, and a false from one of
 * them ends the whole parse. For writing, writeValue walks the containers with a stack of its own
 * and hands the leaves to appendValue, which uses JsonAppendString and JsonAppendFloat. Strings
 * are written as pure ASCII, with other characters escaped, and no state is kept between calls.
 */
#include "base/qzJson.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "base/qzWireFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace qz {

namespace {

// Eight bytes at a time: whether any byte is below n (n <= 128), or equals b.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
// Subtracting n from a byte below n borrows and sets its top bit: 0x1F - 0x20 gives 0xFF, while
// 0x20 - 0x20 gives 0. The "& ~x" drops bytes whose top bit was set before. A borrow can spoil the
// byte above, but only after a real hit, so the yes or no stays right.
inline bool anyBelow(uint64_t x, unsigned n)
{
    return ((x - kOnes * n) & ~x & kHighs) != 0;
}
// The exclusive or turns a matching byte into zero, and the rest is the test for a byte below 1.
inline bool anyEqual(uint64_t x, unsigned char b)
{
    const uint64_t v = x ^ (kOnes * b);
    return ((v - kOnes) & ~v & kHighs) != 0;
}
// Copies because the text may start at an address not aligned for a 64-bit read. The caller must
// have 8 bytes left. Byte order does not matter, as the tests only ask about any byte.
inline uint64_t load8(const char* p)
{
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

const char kHex[] = "0123456789ABCDEF";

// Bytes that go out as they are: ASCII from U+0020 up to U+007F (DEL included) except the
// quotation mark, the reverse solidus and the solidus.
constexpr bool plain(unsigned char c)
{
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '/';
}

// One code point from UTF-8 at s[i]; advances i. A broken sequence gives U+FFFD for its first byte.
char32_t nextCodePoint(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end uses up one byte only; the bytes after it are then judged on
    // their own.
    if (i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each further byte adds six bits: E2 82 AC goes from 0x02 over 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // Refuses overlong forms, surrogates and values past the Unicode range. C0 AF would decode to
    // 0x2F, below the minimum 0x80 for two bytes, so it gives U+FFFD, and the AF left over gives
    // another.
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(len);
    return cp;
}

// A strict reader of RFC 8259 text into the ordered model, with the model's rules: a duplicate
// member keeps the first place and takes the last value; a negative integer that fits 64 bits is
// signed, a non-negative one unsigned, any other number a double (correctly rounded). Strings are
// copied in runs, so base64 texts of several megabytes cost little more than a copy. Nesting
// deeper than the limit counts as broken text (the model copies and compares recursively).
class Reader {
public:
    // Keeps pointers into the text, not a copy, so the text must outlive the reader.
    Reader(std::string_view text, int maxDepth)
        : p(text.data())
        , end(text.data() + text.size())
        , maxDepth(maxDepth)
    {
    }

    bool parse(nlohmann::ordered_json& out)
    {
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3; // a byte-order mark before the text is passed over, as the library does
        skipBlanks();
        if (!value(out, 0))
            return false;
        skipBlanks();
        // Anything but blanks after the value makes the text invalid, as in "1 2".
        return p == end;
    }

private:
    using json = nlohmann::ordered_json;
    const char* p;
    const char* end;
    int maxDepth;

    void skipBlanks()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    // Does not look at what follows the word: in "truex" the "x" is left for the caller, which
    // finds no comma, bracket or end there and fails.
    bool literal(const char* word, size_t n)
    {
        if (size_t(end - p) < n || std::memcmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    }

    // Chooses by the first byte. depth is the number of containers open around the value, so with
    // a maxDepth of 1 "[1]" is read and "[[1]]" refused. On failure out may hold a partial value,
    // which JsonParse throws away.
    bool value(json& out, int depth)
    {
        if (p == end)
            return false;
        switch (*p) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            std::string s;
            if (!string(s))
                return false;
            out = std::move(s);
            return true;
        }
        case 't':
            out = true;
            return literal("true", 4);
        case 'f':
            out = false;
            return literal("false", 5);
        case 'n':
            out = nullptr;
            return literal("null", 4);
        default:
            return number(out);
        }
    }

    bool object(json& out, int depth)
    {
        if (depth > maxDepth)
            return false;
        ++p;
        out = json::object();
        auto& members = out.get_ref<json::object_t&>();
        std::unordered_map<std::string, size_t> index;
        using base = std::vector<std::pair<const std::string, json>>;
        // The ordered object is a vector of pairs underneath. Appending through the base avoids
        // the linear search for the name in the map's own emplace, which means that the code below
        // must itself keep the names unique.
        base& vec = static_cast<base&>(members);
        skipBlanks();
        if (p < end && *p == '}') {
            ++p;
            return true;
        }
        for (;;) {
            skipBlanks();
            if (p == end || *p != '"')
                return false;
            std::string key;
            if (!string(key))
                return false;
            skipBlanks();
            if (p == end || *p != ':')
                return false;
            ++p;
            skipBlanks();
            json v;
            if (!value(v, depth))
                return false;
            // Duplicates looked up through an index once an object grows, so that a hostile object
            // of many members does not cost quadratic time.
            if (members.size() == 16) {
                // This step runs again if the 17th name was a duplicate and the size is still 16,
                // hence the clear; the refill costs 16 entries.
                index.clear();
                for (size_t i = 0; i < members.size(); ++i)
                    index.emplace(vec[i].first, i);
            }
            // The size itself stands for "not found", as no member has that position.
            size_t found = members.size();
            if (members.size() >= 16) {
                const auto it = index.find(key);
                if (it != index.end())
                    found = it->second;
            } else {
                for (size_t i = 0; i < members.size(); ++i) {
                    if (vec[i].first == key) {
                        found = i;
                        break;
                    }
                }
            }
            if (found < members.size()) {
                // Only the value is replaced, so {"a":1,"b":2,"a":3} gives a = 3 before b = 2.
                vec[found].second = std::move(v);
            } else {
                // Must come before the append: the key is moved away there, and the size is the
                // new member's position only until then.
                if (members.size() >= 16)
                    index.emplace(key, members.size());
                vec.emplace_back(std::move(key), std::move(v));
            }
            skipBlanks();
            if (p == end)
                return false;
            if (*p == ',') {
                ++p;
                // The loop now insists on another name, so a comma before the closing brace fails.
                continue;
            }
            if (*p == '}') {
                ++p;
                return true;
            }
            return false;
        }
    }

    bool array(json& out, int depth)
    {
        if (depth > maxDepth)
            return false;
        ++p;
        out = json::array();
        auto& elements = out.get_ref<json::array_t&>();
        skipBlanks();
        if (p < end && *p == ']') {
            ++p;
            return true;
        }
        for (;;) {
            skipBlanks();
            // The element is made first and filled in place, which saves a move. The reference
            // stays valid because this vector does not grow until value returns. In "[1,]" value
            // meets the bracket and fails.
            elements.emplace_back();
            if (!value(elements.back(), depth))
                return false;
            skipBlanks();
            if (p == end)
                return false;
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p == ']') {
                ++p;
                return true;
            }
            return false;
        }
    }

    // Expects a code point that is no surrogate; the caller has joined or refused those. U+00E9
    // becomes C3 A9.
    static void appendUtf8(std::string& s, char32_t cp)
    {
        if (cp < 0x80) {
            s.push_back(char(cp));
        } else if (cp < 0x800) {
            s.push_back(char(0xC0 | (cp >> 6)));
            s.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            s.push_back(char(0xE0 | (cp >> 12)));
            s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            s.push_back(char(0xF0 | (cp >> 18)));
            s.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    // Takes four hex digits of either case and leaves the cursor behind them.
    bool hex4(char32_t& v)
    {
        if (end - p < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= char32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // One well-formed UTF-8 sequence (no overlong forms, no surrogates, at most U+10FFFF).
    bool utf8(std::string& s)
    {
        // Limits on the second byte do the range checks without decoding: after E0 it starts at A0
        // and after F0 at 90 (no overlong forms), after ED it ends at 9F (no surrogates), after F4
        // at 8F (nothing past U+10FFFF). Unlike nextCodePoint, which substitutes U+FFFD, this
        // refuses the text.
        const auto b0 = static_cast<unsigned char>(*p);
        int len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0)
                lo = 0xA0;
            else if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0)
                lo = 0x90;
            else if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (end - p < len)
            return false;
        const auto b1 = static_cast<unsigned char>(p[1]);
        if (b1 < lo || b1 > hi)
            return false;
        for (int k = 2; k < len; ++k) {
            const auto b = static_cast<unsigned char>(p[k]);
            if (b < 0x80 || b > 0xBF)
                return false;
        }
        s.append(p, size_t(len));
        p += len;
        return true;
    }

    // Appends the decoded string to s. Each pass copies a run of ordinary ASCII, then deals with
    // the one thing that stopped it: the closing mark, a control character (an error), a UTF-8
    // sequence or an escape. Running out of text before the closing mark fails.
    bool string(std::string& s)
    {
        ++p; // the opening quotation mark
        for (;;) {
            const char* run = p;
            while (end - p >= 8) {
                const uint64_t x = load8(p);
                // A hit says only that one of the eight bytes needs care; the byte loop below
                // finds which.
                if ((x & kHighs) || anyBelow(x, 0x20) || anyEqual(x, '"') || anyEqual(x, '\\'))
                    break;
                p += 8;
            }
            while (p < end) {
                const auto c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++p;
            }
            s.append(run, size_t(p - run));
            if (p == end)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                ++p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                if (!utf8(s))
                    return false;
                continue;
            }
            ++p; // the reverse solidus
            if (p == end)
                return false;
            switch (*p++) {
            case '"':
                s.push_back('"');
                break;
            case '\\':
                s.push_back('\\');
                break;
            case '/':
                s.push_back('/');
                break;
            case 'b':
                s.push_back('\b');
                break;
            case 'f':
                s.push_back('\f');
                break;
            case 'n':
                s.push_back('\n');
                break;
            case 'r':
                s.push_back('\r');
                break;
            case 't':
                s.push_back('\t');
                break;
            case 'u': {
                char32_t cp = 0;
                if (!hex4(cp))
                    return false;
                // A low surrogate counts only as the second half of a pair, so one standing first
                // is an error.
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    char32_t low = 0;
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                        return false;
                    p += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(s, cp);
                break;
            }
            default:
                return false;
            }
        }
    }

    // The power of ten of a number's first significant digit (0 for a zero mantissa).
    static int64_t decimalExponent(const char* b, const char* e)
    {
        // Used by number to tell overflow from underflow, which from_chars reports with the same
        // error. "123.4e5" has pos 3 and gives 2 + 5 = 7; "0.005" has two zeros after the point
        // and gives -3.
        int64_t pos = 0; // digits before the point, leading zeros left out
        int64_t zerosAfterPoint = 0;
        bool seenDigit = false;
        bool afterPoint = false;
        const char* c = b;
        if (c < e && *c == '-')
            ++c;
        for (; c < e && *c != 'e' && *c != 'E'; ++c) {
            if (*c == '.') {
                afterPoint = true;
            } else if (!seenDigit && *c == '0') {
                if (afterPoint)
                    ++zerosAfterPoint;
            } else {
                seenDigit = true;
                if (!afterPoint)
                    ++pos;
            }
        }
        if (!seenDigit)
            return 0;
        int64_t exp = 0;
        if (c < e) {
            ++c;
            bool neg = false;
            if (c < e && (*c == '+' || *c == '-'))
                neg = *c++ == '-';
            // Stops adding digits once exp reaches 100000, so an exponent of any length cannot
            // overflow the integer.
            for (; c < e && exp < 100000; ++c)
                exp = exp * 10 + (*c - '0');
            if (neg)
                exp = -exp;
        }
        return (pos > 0 ? pos - 1 : -(zerosAfterPoint + 1)) + exp;
    }

    // Checks the JSON grammar by hand first, since from_chars also takes forms that JSON forbids,
    // such as "01" or "1.". For "01" the cursor stops after the 0 and the caller refuses the 1
    // that follows.
    bool number(json& out)
    {
        const char* start = p;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        if (p == end)
            return false;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        } else {
            return false;
        }
        bool isFloat = false;
        if (p < end && *p == '.') {
            ++p;
            if (p == end || *p < '0' || *p > '9')
                return false;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            isFloat = true;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || *p < '0' || *p > '9')
                return false;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            isFloat = true;
        }
        if (!isFloat) {
            if (negative) {
                int64_t v = 0;
                const auto r = std::from_chars(start, p, v);
                if (r.ec == std::errc() && r.ptr == p) {
                    out = v;
                    return true;
                }
            } else {
                // An integer that does not fit falls through to the double below:
                // 18446744073709551615 stays unsigned, while 18446744073709551616 becomes a
                // double.
                uint64_t v = 0;
                const auto r = std::from_chars(start, p, v);
                if (r.ec == std::errc() && r.ptr == p) {
                    out = v;
                    return true;
                }
            }
        }
        double d = 0;
        const auto r = std::from_chars(start, p, d);
        if (r.ptr != p)
            return false;
        if (r.ec == std::errc::result_out_of_range) {
            // Too large for a double is broken text (the model holds no infinity); too small is zero.
            if (decimalExponent(start, p) > 0)
                return false;
            d = 0.0;
        }
        out = d;
        return true;
    }
};

void appendValue(std::string& out, const nlohmann::ordered_json& v, int indent);

void newline(std::string& out, int indent, int level)
{
    out.push_back('\n');
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(level), ' ');
}

// Writes without recursion (a frame per open array or object), so the depth of a value is bounded
// by memory only. indent < 0 gives the compact form.
void writeValue(std::string& out, const nlohmann::ordered_json& root, int indent)
{
    using json = nlohmann::ordered_json;
    // A container that is open in the output and the index of its next child. It points into the
    // caller's model, which must not change during the write.
    struct Frame {
        const json* container;
        size_t next;
    };
    std::vector<Frame> stack;
    const json* current = &root;
    // Each pass writes the pending value, if there is one, and then advances the innermost open
    // container by one child or closes it. For [1,[2]] the inner array is pushed, writes 2, is
    // closed and popped, and the outer one goes on from its saved index.
    for (;;) {
        if (current) {
            if (current->is_object() && !current->empty()) {
                out.push_back('{');
                stack.push_back({ current, 0 });
            } else if (current->is_array() && !current->empty()) {
                out.push_back('[');
                stack.push_back({ current, 0 });
            } else {
                appendValue(out, *current, indent);
            }
            current = nullptr;
        }
        if (stack.empty())
            return;
        Frame& top = stack.back();
        const bool isObject = top.container->is_object();
        const size_t count = top.container->size();
        // Children are indented by the number of open containers, the closing bracket by one level
        // less.
        const int level = static_cast<int>(stack.size());
        if (top.next == count) {
            if (indent >= 0)
                newline(out, indent, level - 1);
            out.push_back(isObject ? '}' : ']');
            stack.pop_back();
            continue;
        }
        if (top.next > 0)
            out.push_back(',');
        if (indent >= 0)
            newline(out, indent, level);
        if (isObject) {
            // Members are reached by position through the underlying vector, as indexing the
            // object itself would look up a name.
            const auto& member
                = *(top.container->get_ref<const json::object_t&>().begin() + static_cast<std::ptrdiff_t>(top.next));
            JsonAppendString(out, member.first);
            out.push_back(':');
            if (indent >= 0)
                out.push_back(' ');
            current = &member.second;
        } else {
            current = &(*top.container)[top.next];
        }
        // Must happen before the next pass, which may push a frame and so move the one that top
        // refers to.
        ++top.next;
    }
}

// Containers get here only when empty, so the brackets are written as a pair on one line.
// Discarded and binary values have no JSON form and become null; writing the result of a failed
// parse therefore gives "null".
void appendValue(std::string& out, const nlohmann::ordered_json& v, int /*indent*/)
{
    using value_t = nlohmann::ordered_json::value_t;
    switch (v.type()) {
    case value_t::null:
    case value_t::discarded:
        out.append("null");
        return;
    case value_t::boolean:
        out.append(v.get<bool>() ? "true" : "false");
        return;
    case value_t::number_integer:
        out.append(std::to_string(v.get<int64_t>()));
        return;
    case value_t::number_unsigned:
        out.append(std::to_string(v.get<uint64_t>()));
        return;
    case value_t::number_float:
        JsonAppendFloat(out, v.get<double>());
        return;
    case value_t::string:
        JsonAppendString(out, v.get_ref<const std::string&>());
        return;
    case value_t::object:
        out.append("{}");
        return;
    case value_t::array:
        out.append("[]");
        return;
    case value_t::binary:
        out.append("null");
        return;
    }
}

} // namespace

// Broken text raises nothing: the result is a discarded value, which the caller must test for with
// is_discarded(). What was read up to the error is dropped.
nlohmann::ordered_json JsonParse(std::string_view utf8, int maxDepth)
{
    nlohmann::ordered_json out;
    Reader reader(utf8, maxDepth);
    if (!reader.parse(out))
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return out;
}

nlohmann::ordered_json JsonParse(const QString& text, int maxDepth)
{
    // Named so that the bytes live until the parse is done, as the view only points at them.
    const QByteArray utf8 = text.toUtf8();
    return JsonParse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), maxDepth);
}

// Takes one UTF-16 unit, so a code point above U+FFFF needs two calls.
void JsonAppendUnicodeEscape(std::string& out, char16_t unit)
{
    const char buf[6]
        = { '\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF], kHex[unit & 0xF] };
    out.append(buf, 6);
}

void JsonAppendString(std::string& out, std::string_view s)
{
    out.push_back('"');
    size_t i = 0;
    while (i < s.size()) {
        // Runs of plain bytes go out in one piece (base64 texts of several megabytes are one run).
        size_t run = i;
        while (s.size() - run >= 8) {
            const uint64_t x = load8(s.data() + run);
            // The solidus is tested here but not in the reader, because it is escaped on output
            // while a bare one is valid input.
            if ((x & kHighs) || anyBelow(x, 0x20) || anyEqual(x, '"') || anyEqual(x, '\\') || anyEqual(x, '/'))
                break;
            run += 8;
        }
        while (run < s.size() && plain(static_cast<unsigned char>(s[run])))
            ++run;
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            if (i == s.size())
                break;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"':
            out.append("\\\"");
            ++i;
            continue;
        case '\\':
            out.append("\\\\");
            ++i;
            continue;
        case '/':
            out.append("\\/");
            ++i;
            continue;
        case '\b':
            out.append("\\b");
            ++i;
            continue;
        case '\t':
            out.append("\\t");
            ++i;
            continue;
        case '\n':
            out.append("\\n");
            ++i;
            continue;
        case '\f':
            out.append("\\f");
            ++i;
            continue;
        case '\r':
            out.append("\\r");
            ++i;
            continue;
        default:
            break;
        }
        // Left here are control characters without a short escape and bytes from 0x80 up. The call
        // moves i on by at least one byte, so the loop ends even on broken UTF-8.
        const char32_t cp = nextCodePoint(s, i);
        if (cp >= 0x10000) {
            // Splits into two halves of ten bits: U+1F600 leaves 0xF600, which gives D83D and
            // DE00.
            const char32_t v = cp - 0x10000;
            JsonAppendUnicodeEscape(out, static_cast<char16_t>(0xD800 + (v >> 10)));
            JsonAppendUnicodeEscape(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            JsonAppendUnicodeEscape(out, static_cast<char16_t>(cp));
        }
    }
    out.push_back('"');
}

void JsonAppendFloat(std::string& out, double value)
{
    // The digits of the one wire formatter's JSON form (shortest text that reads back exactly; NaN
    // and the infinities raise). A float of the document stays a float when read back: an
    // integral one keeps a point (1.0, -0.0), so neither its kind nor the sign of zero is lost.
    std::string text = JsonNumber(value);
    // A point or an exponent is what makes Reader::number choose a double; without either, 1 would
    // come back as an integer.
    if (text.find_first_of(".e") == std::string::npos)
        text.append(".0");
    out.append(text);
}

std::string JsonToCompact(const nlohmann::ordered_json& value)
{
    std::string out;
    writeValue(out, value, -1);
    return out;
}

QString JsonToCompactText(const nlohmann::ordered_json& value)
{
    const std::string s = JsonToCompact(value);
    // Latin-1 is enough because characters outside ASCII were written as escapes.
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string JsonToPretty(const nlohmann::ordered_json& value, int indent)
{
    std::string out;
    // A negative indent would select the compact form, so it is raised to 0, which still puts each
    // item on its own line.
    writeValue(out, value, indent < 0 ? 0 : indent);
    return out;
}

} // namespace qz
