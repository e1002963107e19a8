#include "qz/qzHalvet/qzHalvetUtils.h"

#include "base/qzJson.h"
#include "base/qzTextCodec.h"

#include <QByteArray>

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
    const QByteArray b = text.toUtf8().toBase64();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString EncodeToBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString DecodeBase64ToString(std::string_view base64)
{
    QByteArray clean;
    clean.reserve(static_cast<qsizetype>(base64.size()));
    for (const char c : base64) {
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            clean.append(c);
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
