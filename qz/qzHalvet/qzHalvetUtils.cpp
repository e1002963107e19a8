/*
 * Checks and reads the two identifying members of a module entry, and converts texts to and from
 * base64. The overloads that take text parse or convert it and pass it on to the one that does the
 * work. Encoding goes through UTF-8 bytes. Decoding first tries a fast strict pass, falls back to
 * Qt's tolerant decoder, and only then decides which character set the bytes are in.
 */
#include "qz/qzHalvet/qzHalvetUtils.h"

#include "base/qzJson.h"
#include "platform/os/qzTextCodec.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstring>

bool IsValidHalvetModulObject(const THalvetJson& aJsonObj)
{
    return aJsonObj.is_object() && aJsonObj.contains("module") && aJsonObj.contains("factory");
}

bool IsValidHalvetModulObject(const QString& aJsonStr)
{
    return IsValidHalvetModulObject(qz::JsonParse(aJsonStr.trimmed()));
}

// Both outs are cleared before the check, so a rejected entry never leaves names from an earlier
// call behind.
bool GetInfosFromModulJson(const THalvetJson& aJsonObj, QString& aFactoryName, QString& aModuleName)
{
    aFactoryName.clear();
    aModuleName.clear();
    if (!IsValidHalvetModulObject(aJsonObj))
        return false;
    aModuleName = HalvetReadText(aJsonObj["module"], "module");
    aFactoryName = HalvetReadText(aJsonObj["factory"], "factory");
    return true;
}

bool GetInfosFromModulJson(const QString& aJsonStr, QString& aFactoryName, QString& aModuleName)
{
    return GetInfosFromModulJson(qz::JsonParse(aJsonStr.trimmed()), aFactoryName, aModuleName);
}

std::string EncodeToBase64Utf8(const QString& text)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const QByteArray bytes = text.toUtf8();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t n = static_cast<size_t>(bytes.size());
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // Filling with '=' up front means the tail below writes only its real characters.
    std::string out((n + 2) / 3 * 4, '=');
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = alphabet[(v >> 6) & 63];
        o[3] = alphabet[v & 63];
    }
    // One or two bytes are left. The single byte "M" (77) gives the indexes 19 and 16, hence "TQ"
    // and two '=' that stay from the fill; two bytes leave one '='.
    if (i < n) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (i + 1 < n ? uint32_t(in[i + 1]) << 8 : 0);
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        if (i + 1 < n)
            o[2] = alphabet[(v >> 6) & 63];
    }
    return out;
}

QString EncodeToBase64(const QString& text)
{
    const std::string b = EncodeToBase64Utf8(text);
    return QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size()));
}

namespace {

// Standard base64 with "=" fill and nothing else in it, decoded four characters at a time (a DBC
// of several megabytes travels this way); false for any other text.
bool decodeStrict(std::string_view in, QByteArray& out)
{
    // Built once, on the first call. Characters outside the alphabet map to -1, and so does '=',
    // which is therefore refused anywhere but at the end.
    static const auto table = [] {
        std::array<int8_t, 256> t {};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    size_t n = in.size();
    if (n % 4 != 0)
        return false;
    size_t fill = 0;
    while (fill < 2 && n > 0 && in[n - 1] == '=') {
        --n;
        ++fill;
    }
    // Two characters left over carry one byte and three carry two: "TQ==" has n = 2 after the fill
    // is taken off, so the size is 0 + 1.
    out.resize(static_cast<qsizetype>(n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1)));
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* c = reinterpret_cast<const unsigned char*>(in.data());
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const int a = table[c[i]];
        const int b = table[c[i + 1]];
        const int d = table[c[i + 2]];
        const int e = table[c[i + 3]];
        // A single -1 makes the combined value negative, so one test covers all four characters.
        if ((a | b | d | e) < 0)
            return false;
        const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(d) << 6) | uint32_t(e);
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
    }
    const size_t rest = n - i;
    if (rest == 1)
        return false;
    if (rest >= 2) {
        const int a = table[c[i]];
        const int b = table[c[i + 1]];
        const int d = rest == 3 ? table[c[i + 2]] : 0;
        if ((a | b | d) < 0)
            return false;
        const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(d) << 6);
        *o++ = static_cast<unsigned char>(v >> 16);
        if (rest == 3)
            *o++ = static_cast<unsigned char>(v >> 8);
    }
    return true;
}

} // namespace

QString DecodeBase64ToString(std::string_view base64)
{
    // Line breaks and blanks are passed over; most texts have none and are decoded in place.
    const auto has = [&](char c) { return std::memchr(base64.data(), c, base64.size()) != nullptr; };
    // The empty text is tested first so that memchr is not handed the possibly null pointer of an
    // empty view.
    const bool blanks = !base64.empty() && (has('\n') || has('\r') || has(' ') || has('\t'));
    QByteArray clean;
    if (blanks) {
        clean.reserve(static_cast<qsizetype>(base64.size()));
        for (const char c : base64) {
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
                clean.append(c);
        }
    } else {
        // Refers to the caller's characters without copying them; they have to outlive clean,
        // which ends with this call.
        clean = QByteArray::fromRawData(base64.data(), static_cast<qsizetype>(base64.size()));
    }
    QByteArray bytes;
    // After a failure bytes may hold part of the output; the second decoding replaces it as a
    // whole.
    if (!decodeStrict(std::string_view(clean.constData(), static_cast<size_t>(clean.size())), bytes))
        bytes = QByteArray::fromBase64(clean); // stray characters: the lenient reading passes over them
    // The bytes alone decide: "5A==" decodes to the single byte 0xE4, which is not valid UTF-8 and
    // so becomes "ä" by way of Windows-1252.
    if (qz::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return qz::fromWindows1252(bytes);
}

QString DecodeBase64ToString(const QString& base64)
{
    // Kept in a local because the view passed on only points into it.
    const QByteArray latin = base64.toLatin1();
    return DecodeBase64ToString(std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
}
