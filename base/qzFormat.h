#pragma once

// Text formatting used everywhere in the tree: the printf-like Format with its strict,
// type-checked argument kinds, FloatToStr (general form, 15 significant digits), FormatFloat
// patterns, FormatDateTime patterns and the string/number conversions. Every function that
// depends on the locale takes the format settings, by default FormatSettings::current().
//
// Format specifiers: "%" [index ":"] ["-"] [width] ["." precision] type, with width and
// precision also as "*" (taken from an integer argument); types d u e f g n m p s x and "%%".
// An argument of the wrong kind, a missing argument or a broken specifier raises EConvertError
// ("Format '%s' ungültig oder nicht kompatibel mit Argument"); never undefined behaviour.

#include "base/qzException.h"
#include "base/qzFormatSettings.h"
#include "base/qzTypes.h"

#include <QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

namespace qz {

// One argument of Format. Integers, floats, texts, characters and pointers; bool is refused at
// compile time so that it never slips in as an integer.
class FormatArg {
public:
    enum class Kind { Int, UInt, Float, String, Pointer };

    FormatArg(int v)
        : m_kind(Kind::Int)
        , m_int(v)
    {
    }
    FormatArg(long v)
        : m_kind(Kind::Int)
        , m_int(v)
    {
    }
    FormatArg(long long v)
        : m_kind(Kind::Int)
        , m_int(v)
    {
    }
    FormatArg(unsigned v)
        : m_kind(Kind::UInt)
        , m_uint(v)
    {
    }
    FormatArg(unsigned long v)
        : m_kind(Kind::UInt)
        , m_uint(v)
    {
    }
    FormatArg(unsigned long long v)
        : m_kind(Kind::UInt)
        , m_uint(v)
    {
    }
    FormatArg(short v)
        : m_kind(Kind::Int)
        , m_int(v)
    {
    }
    FormatArg(unsigned short v)
        : m_kind(Kind::UInt)
        , m_uint(v)
    {
    }
    FormatArg(signed char v)
        : m_kind(Kind::Int)
        , m_int(v)
    {
    }
    FormatArg(unsigned char v)
        : m_kind(Kind::UInt)
        , m_uint(v)
    {
    }
    FormatArg(double v)
        : m_kind(Kind::Float)
        , m_float(v)
    {
    }
    FormatArg(float v)
        : m_kind(Kind::Float)
        , m_float(v)
        , m_single(true)
    {
    }
    FormatArg(long double v)
        : m_kind(Kind::Float)
        , m_float(v)
    {
    }
    FormatArg(const QString& v)
        : m_kind(Kind::String)
        , m_string(v)
    {
    }
    FormatArg(QChar v)
        : m_kind(Kind::String)
        , m_string(v)
    {
    }
    FormatArg(const char* utf8)
        : m_kind(Kind::String)
        , m_string(QString::fromUtf8(utf8))
    {
    }
    FormatArg(const void* p)
        : m_kind(Kind::Pointer)
        , m_ptr(p)
    {
    }
    FormatArg(std::nullptr_t)
        : m_kind(Kind::Pointer)
        , m_ptr(nullptr)
    {
    }
    FormatArg(bool) = delete;

    Kind kind() const { return m_kind; }
    long long asInt() const { return m_int; }
    unsigned long long asUInt() const { return m_uint; }
    long double asFloat() const { return m_float; }
    bool isSingle() const { return m_single; } // built from a 32-bit float
    const QString& asString() const { return m_string; }
    const void* asPointer() const { return m_ptr; }

private:
    Kind m_kind;
    long long m_int = 0;
    unsigned long long m_uint = 0;
    long double m_float = 0;
    bool m_single = false;
    QString m_string;
    const void* m_ptr = nullptr;
};

QString FormatV(const FormatSettings& fs, const QString& fmt, std::span<const FormatArg> args);

inline QString Format(const QString& fmt, std::initializer_list<FormatArg> args)
{
    return FormatV(FormatSettings::current(), fmt, std::span<const FormatArg>(args.begin(), args.size()));
}

template <typename... Args> QString Format(const QString& fmt, const Args&... args)
{
    const FormatArg list[] = { FormatArg(args)..., FormatArg(0) }; // the last one only avoids a zero-size array
    return FormatV(FormatSettings::current(), fmt, std::span<const FormatArg>(list, sizeof...(Args)));
}

template <typename... Args> QString Format(const FormatSettings& fs, const QString& fmt, const Args&... args)
{
    const FormatArg list[] = { FormatArg(args)..., FormatArg(0) };
    return FormatV(fs, fmt, std::span<const FormatArg>(list, sizeof...(Args)));
}

// Floats.
enum class FloatFormat { General, Exponent, Fixed, Number, Currency };
QString FloatToStr(double v, const FormatSettings& fs = FormatSettings::current());
// The same general form with the fewest digits from 15 on that read back to the very same double
// (settings files and values that 15 digits would push past the double range).
QString FloatToStrExact(double v, const FormatSettings& fs = FormatSettings::current());
QString FloatToStrF(
    double v, FloatFormat format, int precision, int digits, const FormatSettings& fs = FormatSettings::current());
// Patterns such as "0.00", "#,##0.###", "0.00E+00", "0;-0;zero".
QString FormatFloat(const QString& pattern, double v, const FormatSettings& fs = FormatSettings::current());

// Text to numbers: Str* raise EConvertError ("'%s' ist kein gültiger Gleitkommawert" /
// "'%s' ist kein gültiger Integerwert"); TryStr* return false.
double StrToFloat(const QString& s, const FormatSettings& fs = FormatSettings::current());
bool TryStrToFloat(const QString& s, double& v, const FormatSettings& fs = FormatSettings::current());
double StrToFloatDef(const QString& s, double def, const FormatSettings& fs = FormatSettings::current());
int StrToInt(const QString& s);
bool TryStrToInt(const QString& s, int& v);
int StrToIntDef(const QString& s, int def);
int64_t StrToInt64(const QString& s);
bool TryStrToInt64(const QString& s, int64_t& v);
int64_t StrToInt64Def(const QString& s, int64_t def);
QString IntToStr(int64_t v);
QString IntToHex(uint64_t v, int digits); // upper case, at least `digits` digits
// Signed values print in the width of their own type: IntToHex(-1, 2) of an int is "FFFFFFFF".
template <std::integral T> QString IntToHex(T v, int digits)
{
    return IntToHex(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(v)), digits);
}

// Date and time texts. Pattern language: d dd ddd dddd ddddd dddddd, m mm mmm mmmm, yy yyyy,
// h hh, n nn, s ss, z zzz, t tt, am/pm a/p ampm, c, / and : (the locale separators),
// "..." and '...' literals; "m"/"mm" right after "h"/"hh" means minutes.
QString FormatDateTime(const QString& pattern, TDateTime dt, const FormatSettings& fs = FormatSettings::current());
QString DateTimeToStr(TDateTime dt, const FormatSettings& fs = FormatSettings::current());
QString DateToStr(TDateTime dt, const FormatSettings& fs = FormatSettings::current());
QString TimeToStr(TDateTime dt, const FormatSettings& fs = FormatSettings::current());
// Locale date/time text back to a value (ShortDateFormat order, optional time); EConvertError
// ("'%s' ist kein gültiges Datum und Uhrzeit") on failure.
TDateTime StrToDateTime(const QString& s, const FormatSettings& fs = FormatSettings::current());
bool TryStrToDateTime(const QString& s, TDateTime& v, const FormatSettings& fs = FormatSettings::current());

// Calendar parts of a date-time value (local wall time as stored, no zone applied).
TDateTime EncodeDate(int year, int month, int day); // EConvertError when invalid
TDateTime EncodeTime(int hour, int minute, int second, int msec); // EConvertError when invalid
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& dt);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& dt);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime dt); // 1 = Sunday ... 7 = Saturday

} // namespace qz
