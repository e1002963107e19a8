#include "qz/qzHalvet/qzHalvetUtils.h"

#include "base/qzJson.h"
#include "base/qzTextCodec.h"

#include <QByteArray>

#include <cstring>

bool IsValidHalvetModulObject(const THalvetJson& aJsonObj)
{
    return aJsonObj.is_object() && aJsonObj.contains("module") && aJsonObj.contains("factory");
}

bool IsValidHalvetModulObject(const QString& aJsonStr)
{
    return IsValidHalvetModulObject(qz::JsonParse(aJsonStr.trimmed()));
}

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

QString DecodeBase64ToString(std::string_view base64)
{
    // Line breaks and blanks are passed over; most texts have none and are decoded in place.
    const auto has = [&](char c) { return std::memchr(base64.data(), c, base64.size()) != nullptr; };
    const bool blanks = !base64.empty() && (has('\n') || has('\r') || has(' ') || has('\t'));
    QByteArray clean;
    if (blanks) {
        clean.reserve(static_cast<qsizetype>(base64.size()));
        for (const char c : base64) {
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
                clean.append(c);
        }
    } else {
        clean = QByteArray::fromRawData(base64.data(), static_cast<qsizetype>(base64.size()));
    }
    const QByteArray bytes = QByteArray::fromBase64(clean);
    if (qz::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return qz::fromWindows1252(bytes);
}

QString DecodeBase64ToString(const QString& base64)
{
    const QByteArray latin = base64.toLatin1();
    return DecodeBase64ToString(std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
}
