#include "base/qzJson.h"

#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"

#include <cmath>
#include <vector>

namespace qz {

namespace {

// Deepest nesting of arrays and objects in a text, strings skipped; stops counting past `limit`.
int nestingDepth(std::string_view s, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

const char kHex[] = "0123456789ABCDEF";

// Bytes that go out as they are: printable ASCII except the quotation mark, the reverse solidus
// and the solidus.
constexpr bool plain(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '/';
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
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(len);
    return cp;
}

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
    struct Frame {
        const json* container;
        size_t next;
    };
    std::vector<Frame> stack;
    const json* current = &root;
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
            const auto& member = *(top.container->get_ref<const json::object_t&>().begin() + static_cast<std::ptrdiff_t>(top.next));
            JsonAppendString(out, member.first);
            out.push_back(':');
            if (indent >= 0)
                out.push_back(' ');
            current = &member.second;
        } else {
            current = &(*top.container)[top.next];
        }
        ++top.next;
    }
}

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

nlohmann::ordered_json JsonParse(std::string_view utf8, int maxDepth)
{
    if (nestingDepth(utf8, maxDepth) > maxDepth)
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return nlohmann::ordered_json::parse(utf8.begin(), utf8.end(), nullptr, false);
}

nlohmann::ordered_json JsonParse(const QString& text, int maxDepth)
{
    const QByteArray utf8 = text.toUtf8();
    return JsonParse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), maxDepth);
}

void JsonAppendUnicodeEscape(std::string& out, char16_t unit)
{
    const char buf[6] = { '\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
        kHex[unit & 0xF] };
    out.append(buf, 6);
}

void JsonAppendString(std::string& out, std::string_view s)
{
    out.push_back('"');
    size_t i = 0;
    while (i < s.size()) {
        // Runs of plain bytes go out in one piece (base64 texts of several megabytes are one run).
        size_t run = i;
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
        const char32_t cp = nextCodePoint(s, i);
        if (cp >= 0x10000) {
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
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    static const FormatSettings invariant = FormatSettings::invariant();
    out.append(FloatToStr(value, invariant).toStdString());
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
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string JsonToPretty(const nlohmann::ordered_json& value, int indent)
{
    std::string out;
    writeValue(out, value, indent < 0 ? 0 : indent);
    return out;
}

} // namespace qz
