#pragma once

// The rules every component follows when it reads SCPI replies and builds SCPI arguments:
// replies are comma-separated lists in which double quotes group text, numbers travel with "."
// whatever the user's locale, Booleans as 1 and 0, dates as YYYYMMDD, versions as dotted
// quadruples, and a reply that contains "ERR" in any case counts as a failure.
//
// Text that the device unescapes goes inside a quoted SCPI string through Quoted (escaped, then
// enclosed in double quotes), so that a quote, a comma or a line break in it cannot end the
// argument. Texts the device takes as they stand are checked instead (qzScpiArgs.h).

#include "base/qzTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TqzSCPI {
public:
    TqzSCPI() = delete;

    // Clears `list`, then adds the fields of the reply: commas separate, double quotes group (and
    // are dropped), every field is trimmed of characters with code 32 and below at both ends.
    // The last field counts only when it holds a character before trimming.
    static void SplitReply(const QString& reply, QStringList& list);
    static QStringList SplitReply(const QString& reply);
    // The field with that index; the empty text when there is none.
    static QString GetField(const QString& reply, int index);
    // True when the reply, in upper case, contains "ERR" anywhere.
    static bool IsError(const QString& reply);
    // The test for replies that carry a free text (names, addresses, ids, tokens, lists): true
    // only for the reply the device gives instead of a value, that is no whole reply (`complete`
    // false) or an unquoted "ERR" or "ERROR" word alone or before ":", a blank or a comma. A text
    // that merely holds the letters ("Terrain7", "Overrun") is a value.
    static bool IsErrorReply(const QString& reply, bool complete = true);

    // Removes one enclosing pair of quote characters and undoubles inner ones; a single inner
    // quote disappears. A text that is not enclosed is returned unchanged.
    static QString Dequote(const QString& text, QChar quote = QLatin1Char('"'));
    static QString DequoteDef(const QString& text, const QString& def, QChar quote = QLatin1Char('"'));

    // The whole decimal integer the text denotes (blanks before it and one sign allowed); false when
    // it denotes none or one beyond 64 bits.
    static bool StrToInt64(const QString& text, int64_t& value);
    // The whole decimal integer the text denotes, else the default.
    static int32_t StrToIntDef(const QString& text, int32_t def);
    static uint64_t StrToUInt64Def(const QString& text, uint64_t def);
    // The number with "." as decimal separator (sign and exponent allowed), else the default.
    static double StrToFloatDef(const QString& text, double def);
    static bool StrToBool(const QString& text);
    static bool IntToBool(int v) { return v != 0; }
    static int BoolToInt(bool b) { return b ? 1 : 0; }
    static QString BoolToStr(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
    // The wire text of a number toward the device (qz::WireNumber with "%0.6f"): six decimals with
    // "." whatever the locale where they are exact, else the shortest exact fixed-point text
    // (1.5e-6 -> "0.0000015"). NaN, infinities and texts over 40 characters raise
    // qz::EWireNumberError.
    static QString FloatToStr(double v);
    // YYYYMMDD; missing parts default to 1980, 1 and 1. An impossible date raises EConvertError.
    static TDateTime StrToDate(const QString& text);
    // The four parts of a dotted version; missing or non-numeric parts give 0.
    static void SplitVersion(const QString& text, int& v1, int& v2, int& v3, int& v4);

    // C-style escaping of control characters, double quote and backslash, and its reverse.
    // StrEscapedToString(StringToStrEscaped(s)) == s for every text.
    static QString StringToStrEscaped(const QString& text);
    // What a numeric escape (\ooo, \xhh) stands for when read back: the character of that code,
    // or the byte of that value in Windows-1252 (how the CAN loggers write their texts).
    enum class TEscapedCodes { Unicode, Windows1252 };
    static QString StrEscapedToString(const QString& text, TEscapedCodes codes = TEscapedCodes::Unicode);

    // A text argument for the device: escaped and enclosed in double quotes.
    static QString Quoted(const QString& text);
};
