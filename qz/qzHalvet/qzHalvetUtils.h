#pragma once

// Helpers of the framework configuration: module-entry checks and base64 of texts.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <QString>

// True when the text parses as a JSON object with both a "module" and a "factory" member.
bool IsValidHalvetModulObject(const QString& aJsonStr);
bool IsValidHalvetModulObject(const THalvetJson& aJsonObj);
// Clears both outs; for a valid module entry reads "factory" and "module" as texts and returns true.
bool GetInfosFromModulJson(const QString& aJsonStr, QString& aFactoryName, QString& aModuleName);
bool GetInfosFromModulJson(const THalvetJson& aJsonObj, QString& aFactoryName, QString& aModuleName);
// Base64 (RFC 4648, "=" fill, no line breaks) of the text's UTF-8 bytes.
QString EncodeToBase64(const QString& text);
std::string EncodeToBase64Utf8(const QString& text);
// The decoded bytes read as UTF-8; bytes that are not valid UTF-8 are read as Windows-1252.
// Line breaks and blanks inside the base64 text are passed over.
QString DecodeBase64ToString(const QString& base64);
QString DecodeBase64ToString(std::string_view base64);
