/*
 * Forms and creates the programs' folders, looks up file facts, and turns loosely typed values and
 * XML attributes into numbers or a caller's default. Folder getters join a root, a name and a
 * sub-folder with withSub and create the result with createdDir. The temporary folder alone keeps
 * state: a mutex-guarded path, shared by its getter and its removal, which also runs at program
 * end. Integer and float conversions go through the value's text, read by parseInteger or by
 * localFloatText and parseFloatDot. The XML readers feed the same conversions and pass a missing
 * attribute on as a null variant.
 */
#include "base/qzUtils.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormatSettings.h"
#include "base/qzTranslate.h"
#include "platform/os/qzSpecialFolders.h"
#include "platform/os/qzSystem.h"
#include "platform/os/qzTextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

namespace qz {

// =============================================================================================
// Folders

namespace {

// An empty `sub` must not add a second slash, so the base is then returned alone.
QString withSub(const QString& dir, const QString& sub)
{
    const QString d = os::withTrailingSlash(dir);
    return sub.isEmpty() ? d : d + os::withTrailingSlash(sub);
}

// Missing parent folders are made too, and a folder that already exists counts as success. The
// result refers to the argument, which may be a temporary, so callers must copy it within the same
// expression, as the getters do by returning a QString.
const QString& createdDir(const QString& path)
{
    if (!QDir().mkpath(path))
        throw EFileError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(path));
    return path;
}

// `path` and `pid` are set together under the mutex; `pid` is the process that formed the path.
// `atexitRegistered` stays set after a removal, so a folder formed again does not register the
// exit handler twice.
struct ProcessTempDirState {
    std::mutex mutex;
    QString path; // empty until formed
    qint64 pid = 0;
    bool atexitRegistered = false;
};

ProcessTempDirState& tempDirState()
{
    static ProcessTempDirState s;
    return s;
}

// Plain function without arguments, as both registrations require. Where both run, the second
// finds the path empty and does nothing.
void removeTempDirAtExit()
{
    RemoveProcessTempDir();
}

} // namespace

QString GetProcessTempDir(const QString& sub)
{
    ProcessTempDirState& s = tempDirState();
    QString path;
    {
        // The lock covers the shared state only; the folder itself is created from the local copy
        // after the lock is released.
        std::lock_guard lock(s.mutex);
        if (s.path.isEmpty()) {
            s.pid = QCoreApplication::applicationPid();
            s.path = os::localAppDataDir() + QStringLiteral("de.Travenor.temp.") + QString::number(s.pid)
                + QLatin1Char('/');
            // The state object exists before the handler is registered, so it is still alive when
            // the handler runs. The post routine covers programs that end through their
            // application object; the exit handler everything else.
            if (!s.atexitRegistered) {
                s.atexitRegistered = true;
                std::atexit(removeTempDirAtExit);
            }
            // Registered each time a path is formed. A surplus run is harmless, because
            // RemoveProcessTempDir returns at once on an empty path.
            qAddPostRoutine(removeTempDirAtExit);
        }
        path = withSub(s.path, sub);
    }
    return createdDir(path);
}

void RemoveProcessTempDir()
{
    ProcessTempDirState& s = tempDirState();
    std::lock_guard lock(s.mutex);
    if (s.path.isEmpty())
        return;
    // A forked child that never called exec inherits the handler; only the owner removes.
    if (s.pid == QCoreApplication::applicationPid()) {
        std::error_code ec;
        // Errors go to `ec` and are dropped: this runs in exit handlers, where an escaping
        // exception would terminate the program.
        std::filesystem::remove_all(QFile::encodeName(s.path).toStdString(), ec);
    }
    // Cleared in a forked child as well, so that its next GetProcessTempDir forms a folder under
    // its own process id instead of using the parent's.
    s.path.clear();
}

QString GetLogDir(const QString& sub)
{
    return createdDir(withSub(os::localAppDataDir() + QStringLiteral("de.Travenor.log"), sub));
}

QString GetGlobalDir(const QString& name, const QString& sub)
{
    const QString n = name.isEmpty() ? QStringLiteral("de.Travenor.global") : name;
    return createdDir(withSub(os::commonAppDataDir() + n, sub));
}

QString GetLocalDir(const QString& name, const QString& sub)
{
    const QString n = name.isEmpty() ? QStringLiteral("de.Travenor.local") : name;
    return createdDir(withSub(os::roamingAppDataDir() + n, sub));
}

QString GetDataDir(const QString& name, const QString& sub, bool create)
{
    const QString n = name.isEmpty() ? QStringLiteral("de.Travenor.data") : name;
    const QString path = withSub(os::documentsDir() + n, sub);
    return create ? createdDir(path) : path;
}

// =============================================================================================
// Files and system

namespace {

// The first entry (file or folder) matching `path`, whose last part may hold "*" and "?".
bool firstMatch(const QString& path, QFileInfo& found)
{
    if (path.isEmpty())
        return false;
    const QFileInfo given(path);
    QString pattern = given.fileName();
    // Without wildcards the path is checked directly, folders included. A path ending in "/" has
    // an empty last part and takes this branch too.
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?'))) {
        if (!given.exists())
            return false;
        found = given;
        return true;
    }
    if (pattern == QStringLiteral("*.*"))
        pattern = QStringLiteral("*"); // also names without an extension
    QString rx;
    // Everything but the two wildcards is escaped, so a point in the pattern matches only a point:
    // "log?.*" becomes "log.\..*" and finds "log1.txt" but not "log1".
    for (QChar c : pattern) {
        if (c == QLatin1Char('*'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // Anchored, because "a*" would otherwise also match inside "ba". The option lets a wildcard
    // cover a line break in a name. Matching is case-sensitive.
    const QRegularExpression re(
        QRegularExpression::anchoredPattern(rx), QRegularExpression::DotMatchesEverythingOption);
    const QDir dir = given.dir();
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    // The entries come sorted by name, which makes the first hit the one that counts.
    for (const QFileInfo& fi : entries) {
        if (re.match(fi.fileName()).hasMatch()) {
            found = fi;
            return true;
        }
    }
    return false;
}

} // namespace

bool IsSafePathElement(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both slashes are refused on every platform. Characters from 0x80 up pass, so names with
    // umlauts are accepted.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

void RequireSafePathElement(const QString& name, const QString& what)
{
    if (IsSafePathElement(name))
        return;
    // The name is shown, but never with the control characters that made it unsafe.
    QString shown;
    for (const QChar c : name) {
        // A line break, for example, is shown as "\x0a".
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    // Both values go in through a single arg call, so a "%2" inside `what` is not mistaken for a
    // place marker.
    throw EArgumentException(
        qz::_("%1 „%2“ ist als Ordner- oder Dateiname nicht zulässig: das Gerät wird abgelehnt.").arg(what, shown));
}

void ListSubDirectories(const QString& folder, QStringList& list)
{
    list.clear();
    if (folder.isEmpty())
        return;
    // Hidden folders are included; a folder that does not exist gives an empty list.
    list = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// An empty file gives 0 as well, so 0 does not prove that the file is missing.
int64_t GetFileSize64(const QString& path)
{
    QFileInfo fi;
    if (!firstMatch(path, fi) || fi.isDir())
        return 0;
    return fi.size();
}

// Unlike GetFileSize64, this accepts a folder as the match.
TDateTime GetFileTimeStamp(const QString& path)
{
    QFileInfo fi;
    if (!firstMatch(path, fi))
        return 0.0;
    return QDateTimeToDateTime(fi.lastModified().toLocalTime());
}

QString GetLoginUserName()
{
    return os::loginUserName();
}

bool GetComputerLocation(double& Latitude, double& Longitude, double& Altitude)
{
    Latitude = Longitude = Altitude = 0.0;
    // A source that fails part-way is asked again, a bounded number of times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt fills fresh locals, so values left by a failed attempt never reach the
        // caller's outputs. The attempts follow one another without a pause.
        double lat = 0, lon = 0, alt = 0;
        if (os::computerLocation(lat, lon, alt)) {
            Latitude = lat;
            Longitude = lon;
            Altitude = alt;
            return true;
        }
    }
    return false;
}

// =============================================================================================
// Loosely typed values

namespace {

// Line breaks do not count as blanks. parseInteger skips blanks at the start only, parseFloatDot
// at both ends.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// An integer text: leading blanks, a sign, decimal digits or hexadecimal after "$" or "0x".
// Decimal values must fit the signed (or unsigned) range; hexadecimal ones the unsigned range of
// the width, taken as the bit pattern.
bool parseInteger(QStringView s, int bits, bool isSigned, uint64_t& pattern)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        neg = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == QLatin1Char('0')
        && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A sign or a prefix without digits after it ("-", "$", "0x") is not a number.
    if (i >= s.size())
        return false;
    // Shifting a 64-bit value by 64 is undefined, hence the separate case.
    const uint64_t widthMax = bits == 64 ? std::numeric_limits<uint64_t>::max() : ((uint64_t(1) << bits) - 1);
    uint64_t mag = 0;
    for (; i < s.size(); ++i) {
        const int d = qz::hexDigitValue(s[i]);
        if (d < 0 || d >= base)
            return false;
        // Tests for overflow before multiplying. With 32 bits and `mag` 429496729, the digit 5
        // passes and gives 4294967295, while for 6 the limit drops to 429496728 and the text is
        // refused.
        if (mag > (widthMax - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            return false;
        mag = mag * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (base == 10 && isSigned) {
        // The negative side reaches one further: in 32 bits "-2147483648" passes and "2147483648"
        // does not. Hexadecimal skips this test, so "$FFFFFFFF" read as a signed 32-bit value is
        // -1.
        const uint64_t posMax = widthMax >> 1;
        if (neg ? mag > posMax + 1 : mag > posMax)
            return false;
    }
    // For unsigned types "-0" is accepted and "-1" refused.
    if (neg && !isSigned && mag != 0)
        return false;
    // Two's complement within the width: "-5" in 32 bits gives 0xFFFFFFFB, which the cast in
    // varToIntegerDef turns back into -5. `pattern` is set on success only.
    pattern = neg ? (~mag + 1) & widthMax : mag;
    return true;
}

// A float text with "." as decimal separator: blanks, sign, digits, fraction, exponent, blanks.
bool parseFloatDot(QStringView s, double& out)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    // Collects the checked characters as plain ASCII for std::from_chars, which reads "." whatever
    // the locale is. It accepts no leading "+", so the sign is kept apart in `neg`.
    std::string t;
    t.reserve(static_cast<size_t>(e - b));
    qsizetype i = b;
    bool neg = false;
    if (i < e && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        neg = s[i] == QLatin1Char('-');
        ++i;
    }
    int digits = 0;
    auto takeDigits = [&](int& n) {
        while (i < e && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9')) {
            t += static_cast<char>(s[i].unicode());
            ++i;
            ++n;
        }
    };
    takeDigits(digits);
    if (i < e && s[i] == QLatin1Char('.')) {
        t += '.';
        ++i;
        takeDigits(digits);
    }
    // Digits on both sides of the point are counted together: "5." and ".5" pass, "." alone does
    // not.
    if (digits == 0)
        return false;
    if (i < e && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        t += 'e';
        ++i;
        if (i < e && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            t += static_cast<char>(s[i].unicode());
            ++i;
        }
        int expDigits = 0;
        takeDigits(expDigits);
        // An exponent mark needs digits, so "1e" and "1e+" are refused.
        if (expDigits == 0)
            return false;
    }
    // Any rest makes the text invalid, such as the second point in "1.234.5".
    if (i != e)
        return false;
    double v = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    // Also refuses values outside the range of double, such as "1e999".
    if (res.ec != std::errc() || res.ptr != t.data() + t.size())
        return false;
    out = neg ? -v : v;
    return true;
}

bool isEmptyOrNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Type width and signedness select the range that parseInteger checks. Since the value is read as
// text, a double 2.5 arrives as "2.5" and gives the default; it is not rounded.
template <typename T> T varToIntegerDef(const QVariant& v, T def)
{
    if (isEmptyOrNull(v))
        return def;
    uint64_t pattern = 0;
    if (!parseInteger(v.toString(), sizeof(T) * 8, std::is_signed_v<T>, pattern))
        return def;
    return static_cast<T>(pattern);
}

// The text with every "." and "," replaced by the local decimal separator, read with that
// separator (which the parser below knows as ".").
bool localFloatText(const QString& text, double& out)
{
    // The local separator is included in case it is neither "." nor ",". Grouping is not
    // recognised: "1.000" reads as 1.0.
    const QChar dec = FormatSettings::current().DecimalSeparator;
    QString t = text;
    for (QChar& c : t) {
        if (c == QLatin1Char('.') || c == QLatin1Char(',') || c == dec)
            c = QLatin1Char('.');
    }
    return parseFloatDot(t, out);
}

} // namespace

int VarToIntDef(const QVariant& v, int def)
{
    return varToIntegerDef<int32_t>(v, def);
}

int64_t VarToInt64Def(const QVariant& v, int64_t def)
{
    return varToIntegerDef<int64_t>(v, def);
}

uint64_t VarToUInt64Def(const QVariant& v, uint64_t def)
{
    return varToIntegerDef<uint64_t>(v, def);
}

double VarToFloatDef(const QVariant& v, double def)
{
    if (isEmptyOrNull(v))
        return def;
    double d = 0;
    return localFloatText(v.toString(), d) ? d : def;
}

bool VarToBoolDef(const QVariant& v, bool def)
{
    if (isEmptyOrNull(v))
        return def;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toLongLong() != 0 || v.toULongLong() != 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() != 0.0;
    default:
        break;
    }
    // Types not handled above are judged by their text: "0,0" is false and "2" is true. An empty
    // text is neither a word nor a number, so it raises instead of giving `def`.
    const QString text = v.toString();
    if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    double d = 0;
    if (localFloatText(text, d))
        return d != 0.0;
    throw EConvertError(QStringLiteral("Variante des Typs (%1) konnte nicht in Typ (Boolean) konvertiert werden: '%2'")
                            .arg(QString::fromLatin1(v.metaType().name()), text));
}

// =============================================================================================
// XML attributes

namespace {

QVariant xmlAttr(const pugi::xml_node& node, const QString& name)
{
    const pugi::xml_attribute a = node.attribute(name.toUtf8().constData());
    // The null variant keeps a missing attribute apart from an empty one. An empty attribute comes
    // back from ReadXmlAttrStr as an empty text, while the number readers cannot parse it and give
    // their default.
    if (!a)
        return QVariant::fromValue(nullptr);
    return QString::fromUtf8(a.value());
}

} // namespace

QString ReadXmlAttrStr(const pugi::xml_node& node, const QString& name, const QString& def)
{
    const QVariant v = xmlAttr(node, name);
    return isEmptyOrNull(v) ? def : v.toString();
}

int ReadXmlAttrInt(const pugi::xml_node& node, const QString& name, int def)
{
    return VarToIntDef(xmlAttr(node, name), def);
}

int64_t ReadXmlAttrInt64(const pugi::xml_node& node, const QString& name, int64_t def)
{
    return VarToInt64Def(xmlAttr(node, name), def);
}

uint64_t ReadXmlAttrUInt64(const pugi::xml_node& node, const QString& name, uint64_t def)
{
    return VarToUInt64Def(xmlAttr(node, name), def);
}

double ReadXmlAttrFloat(const pugi::xml_node& node, const QString& name, double def)
{
    return VarToFloatDef(xmlAttr(node, name), def);
}

// =============================================================================================
// Text

QString ExtractDigits(const QString& text)
{
    QString r;
    for (QChar c : text) {
        // Compares with ASCII digits, so digits of other scripts are dropped: "A-12/3" gives
        // "123".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += c;
    }
    return r;
}

void SplitToStrings(const QString& text, QChar sep, QStringList& strings)
{
    // Every separator becomes a line break and one more closes the text; then lines end at CR,
    // LF or CR LF.
    QString t = text;
    t.replace(sep, QLatin1Char('\n'));
    // The closing break ends the last piece, so the loop needs no extra step after it and an empty
    // text still yields one piece.
    t += QLatin1Char('\n');
    const qsizetype n = t.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        strings.append(t.mid(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise add an empty piece: "a;b", CR LF,
        // "c" split at ";" gives "a", "b" and "c".
        if (c == QLatin1Char('\r') && i + 1 < n && t[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
}

QString JoinStrings(const QStringList& list, const QString& sep)
{
    return list.join(sep);
}

// The point is replaced too, so an extension must be added after this call. Different texts can
// give the same name: "a.b" and "a b" both become "a_b".
QString MakeValidFileName(const QString& text)
{
    static const QString bad = QStringLiteral(" +@!?$%&/\\.,;|");
    QString r = text;
    for (QChar& c : r) {
        if (bad.contains(c))
            c = QLatin1Char('_');
    }
    return r;
}

int32_t SignExtendBits(int32_t value, int bits)
{
    const int b = bits & 31;
    if (b == 0)
        return value; // all 32 bits: nothing to extend
    const uint32_t u = static_cast<uint32_t>(value);
    // With `bits` 12, 0xFFF has its sign bit 0x800 set, gets the mask 0xFFFFF000 and becomes -1;
    // 0x7FF stays 2047. The work is done unsigned to keep the shifts well defined. Bits above the
    // width are not cleared when the sign bit is 0, so the caller must pass them as 0.
    if (u & (uint32_t(1) << (b - 1)))
        return static_cast<int32_t>(u | (~uint32_t(0) << b));
    return value;
}

} // namespace qz
