// DBC text reader: a line reader, not a parser of the whole grammar. It knows message lines with
// their signal lines, the node line, comments and signal value types; every other line is passed
// over (and counted as dropped content). Within a line it cuts tokens: each token is the longest
// run of characters from the set fixed for that position; foreign characters before a token are
// skipped, and the character that ends a token is examined again by the next read.
//
// Beyond the plain token rule, the reader takes quoted texts whole: a unit between its quotes
// (so "%", "km h" or "°C" stay as they are) and comment texts between their quotes, also over
// several lines, with \" standing for a quote. Numbers take "e" as well as "E" for the exponent.

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"
#include "base/qzTextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

// A set of characters with codes up to 255.
class CharSet {
public:
    explicit CharSet(const char* spec)
    {
        // "a-z" between two letters or digits is a range; every other character stands for
        // itself.
        m.fill(false);
        const auto* s = reinterpret_cast<const unsigned char*>(spec);
        for (size_t i = 0; s[i]; ++i) {
            if (s[i + 1] == '-' && std::isalnum(s[i]) && std::isalnum(s[i + 2])) {
                for (unsigned c = s[i]; c <= s[i + 2]; ++c)
                    m[c] = true;
                i += 2;
            } else {
                m[s[i]] = true;
            }
        }
    }
    void add(unsigned char c) { m[c] = true; }
    bool has(char16_t c) const { return c <= 255 && m[c]; }

private:
    std::array<bool, 256> m;
};

CharSet withChars(CharSet set, std::initializer_list<unsigned char> extra)
{
    for (unsigned char c : extra)
        set.add(c);
    return set;
}

const CharSet kMessageKeyword("BO_");
const CharSet kNodeKeyword("BU_");
const CharSet kCommentKeyword("CM_");
const CharSet kSignalKeyword("GS_");
const CharSet kValueTypeKeyword("AEGILPSTVY_");
const CharSet kDigits("0-9");
const CharSet kName("0-9A-Za-z_");
const CharSet kNodeList(" ,0-9A-Za-z_");
const CharSet kMultiplex("0-9Mm");
const CharSet kSign("+-");
const CharSet kNumber("+-.0-9Ee");
const CharSet kUnit = withChars(CharSet("\"+-/0-9A-Z^_a-z"), { 176, 178 });
const CharSet kCommentHead("\"0-9A-Za-z_");
const CharSet kCommentText(" \"+-0-9;A-Za-z_");
const CharSet kValueTypeName("-0-9A-Za-z_");

// Whether the token is just this one character.
bool isChar(QStringView tok, char c)
{
    return tok.size() == 1 && tok[0].unicode() == char16_t(c);
}

bool isBlank(QChar c)
{
    return c.unicode() <= ' ';
}

QStringView trimLeft(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.mid(i);
}

QStringView trimBoth(QStringView s)
{
    s = trimLeft(s);
    qsizetype n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.left(n);
}

// Reads tokens from one line (or, for comments, from a stretch of several lines).
struct Cursor {
    QStringView line;
    qsizetype pos = 0; // where the next read starts (0-based)

    QStringView read(const CharSet& set)
    {
        const qsizetype len = line.size();
        if (pos >= len) {
            // A read that starts beyond the line is empty and sends the next read to the start.
            pos = 0;
            return {};
        }
        qsizetype i = pos;
        while (i < len && !set.has(line[i].unicode()))
            ++i;
        const qsizetype begin = i;
        while (i < len && set.has(line[i].unicode()))
            ++i;
        pos = i;
        return line.mid(begin, i - begin);
    }
};

// Digits token as a signed 32-bit value; 0 when empty or out of range.
int digitsToInt(QStringView tok)
{
    int64_t v = 0;
    if (tok.isEmpty() || tok.size() > 10)
        return 0;
    for (QChar c : tok)
        v = v * 10 + (c.unicode() - '0');
    return v > std::numeric_limits<int>::max() ? 0 : int(v);
}

// Digits token as an unsigned 64-bit value; false when empty or too large.
bool digitsToUInt64(QStringView tok, uint64_t& v)
{
    v = 0;
    if (tok.isEmpty())
        return false;
    for (QChar c : tok) {
        const unsigned d = c.unicode() - '0';
        if (v > (std::numeric_limits<uint64_t>::max() - d) / 10)
            return false;
        v = v * 10 + d;
    }
    return true;
}

int strToIntOrRaise(QStringView tok)
{
    bool ok = false;
    const int v = tok.toInt(&ok, 10);
    if (!ok || tok.isEmpty() || tok.startsWith(QLatin1Char('+')))
        throw qz::EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(tok));
    return v;
}

// Plain decimals ("-12", "0.001", "200.5", "1E-006") of few digits are the bulk of the numbers.
// Such a number is an integer up to 2^53 times or divided by a power of ten up to 10^22: both are
// exact doubles, so one operation rounds it correctly, as the full conversion does. Anything
// else: nullopt.
std::optional<double> plainDecimalToDouble(QStringView tok)
{
    const char16_t* p = tok.utf16();
    const char16_t* end = p + tok.size();
    if (p != end && *p == '+')
        ++p;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1; // digits after the point; -1 without a point
    for (; p != end; ++p) {
        const char16_t c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > 18)
                return std::nullopt;
            mantissa = mantissa * 10 + unsigned(c - '0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0 && digits > 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (digits == 0 || fraction == 0 || mantissa > (uint64_t(1) << 53))
        return std::nullopt;
    int scale = fraction > 0 ? -fraction : 0; // value = mantissa * 10^scale
    if (p != end) {
        // An exponent ("E-006", "e3") of at most four digits.
        if (*p != 'E' && *p != 'e')
            return std::nullopt;
        ++p;
        const bool negativeExp = p != end && (*p == '-' || *p == '+') && *p++ == '-';
        int e = 0;
        int expDigits = 0;
        for (; p != end; ++p) {
            if (*p < '0' || *p > '9' || ++expDigits > 4)
                return std::nullopt;
            e = e * 10 + (*p - '0');
        }
        if (expDigits == 0)
            return std::nullopt;
        scale += negativeExp ? -e : e;
    }
    if (scale < -22 || scale > 22)
        return std::nullopt;
    static constexpr double kPow10[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
        1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    double v = double(mantissa);
    if (scale < 0)
        v /= kPow10[-scale];
    else if (scale > 0)
        v *= kPow10[scale];
    return negative ? -v : v;
}

// Number token with "." and an optional exponent; 0 when it does not convert as a whole.
double numberToDouble(QStringView tok)
{
    if (tok.isEmpty())
        return 0;
    if (const std::optional<double> v = plainDecimalToDouble(tok))
        return *v;
    char buf[64];
    if (tok.isEmpty() || tok.size() >= qsizetype(sizeof buf))
        return 0;
    qsizetype n = 0;
    qsizetype i = 0;
    if (tok[0] == QLatin1Char('+'))
        i = 1;
    for (; i < tok.size(); ++i)
        buf[n++] = char(tok[i].unicode());
    if (n == 0 || buf[0] == '+')
        return 0;
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != buf + n)
        return 0;
    return v;
}

// Removes blanks at both ends, then a leading quote, a trailing ";" and a trailing quote.
QString cleanCommentText(QStringView s)
{
    QString t = trimBoth(s).toString();
    if (t.isEmpty())
        return t;
    if (t.front() == QLatin1Char('"'))
        t = trimBoth(QStringView(t).mid(1)).toString();
    if (!t.isEmpty() && t.back() == QLatin1Char(';'))
        t = trimBoth(QStringView(t).left(t.size() - 1)).toString();
    if (!t.isEmpty() && t.back() == QLatin1Char('"'))
        t = trimBoth(QStringView(t).left(t.size() - 1)).toString();
    return t;
}

QString unescapeQuotes(QStringView s)
{
    QString t = s.toString();
    if (t.contains(QLatin1Char('\\')))
        t.replace(QLatin1String("\\\""), QLatin1String("\""));
    return t;
}

// Units, receivers and transmitters repeat across a database; one shared string per distinct
// text saves an allocation per signal. The keys point into the data of the mapped strings.
class StringPool {
public:
    QString get(QStringView text)
    {
        if (text.isEmpty())
            return QString();
        const std::u16string_view key(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
        if (m_last && m_last->first == key)
            return m_last->second; // consecutive lines mostly repeat the text
        const auto it = m_map.find(key);
        if (it != m_map.end()) {
            m_last = &*it;
            return it->second;
        }
        QString s = text.toString();
        m_last = &*m_map.emplace(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())), s)
                      .first;
        return s;
    }

private:
    std::unordered_map<std::u16string_view, QString> m_map;
    const std::pair<const std::u16string_view, QString>* m_last = nullptr; // nodes stay in place
};

// A canonical decimal text of an unsigned 32-bit number ("0", "291"; no sign, no leading zero).
bool canonicalDecimal(QStringView s, uint32_t& v)
{
    if (s.isEmpty() || s.size() > 10 || (s.size() > 1 && s[0] == QLatin1Char('0')))
        return false;
    uint64_t x = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        x = x * 10 + (c.unicode() - '0');
    }
    if (x > 0xFFFFFFFFu)
        return false;
    v = uint32_t(x);
    return true;
}

} // namespace

// Fills a document from DBC text.
class TDbcReader {
public:
    TDbcReader(TDbcFile& doc, QStringView text)
        : m_doc(doc)
        , m_text(text)
    {
    }

    void run()
    {
        m_doc.ClearContent();
        splitLines();
        try {
            readLines();
        } catch (...) {
            // What was read stays, the element comments among it.
            keepPendingComments();
            throw;
        }
        attachComments();
    }

private:
    void readLines()
    {
        size_t i = 0;
        bool inNamespace = false;
        while (i < m_lines.size()) {
            const QStringView line = lineAt(i);
            const QStringView t = trimLeft(line);
            if (inNamespace) {
                // The symbol list of NS_ is indented, one name a line.
                if (!t.isEmpty() && t.size() != line.size()) {
                    ++i;
                    continue;
                }
                inNamespace = false;
            }
            if (t.startsWith(QLatin1String("BO_")) && !t.startsWith(QLatin1String("BO_TX_BU_"))) {
                i = parseMessage(i);
            } else if (t.startsWith(QLatin1String("BU_"))) {
                parseNodes(line, t);
                ++i;
            } else if (t.startsWith(QLatin1String("CM_"))) {
                i = parseComment(i);
            } else if (t.startsWith(QLatin1String("SIG_VALTYPE_"))) {
                parseValueType(line);
                ++i;
            } else {
                passOver(t, inNamespace);
                ++i;
            }
        }
    }

    struct Line {
        qsizetype begin;
        qsizetype end; // without the line break
    };

    QStringView lineAt(size_t i) const { return m_text.mid(m_lines[i].begin, m_lines[i].end - m_lines[i].begin); }

    // Lines end at CR LF, LF or CR; a break at the very end opens no further line.
    void splitLines()
    {
        m_lines.clear();
        const char16_t* p = m_text.utf16();
        const qsizetype n = m_text.size();
        m_lines.reserve(size_t(n / 40) + 1);
        qsizetype begin = 0;
        for (qsizetype i = 0; i < n; ++i) {
            // Four units at a time while none is below 0x0E (no line break can be among them).
            constexpr uint64_t lanes = 0x0001000100010001ull;
            while (i + 4 <= n) {
                uint64_t w;
                std::memcpy(&w, p + i, sizeof w);
                if (((w - 0x0E * lanes) & ~w & (0x8000 * lanes)) != 0)
                    break;
                i += 4;
            }
            if (i >= n)
                break;
            const char16_t c = p[i];
            if (c != '\n' && c != '\r')
                continue;
            m_lines.push_back(Line { begin, i });
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n')
                ++i;
            begin = i + 1;
        }
        if (begin < n)
            m_lines.push_back(Line { begin, n });
    }

    static bool isSignalLine(QStringView t)
    {
        return t.startsWith(QLatin1String("SG_")) && !t.startsWith(QLatin1String("SG_MUL_VAL_"));
    }

    static QStringView firstWord(QStringView t)
    {
        qsizetype i = 0;
        while (i < t.size() && kName.has(t[i].unicode()))
            ++i;
        return t.left(i);
    }

    void noteDropped(QStringView keyword)
    {
        // Continuation lines of statements we pass over start with anything; only words that
        // look like keywords are named.
        if (!keyword.isEmpty() && keyword[0].isLetter())
            m_doc.NoteDropped(keyword.toString());
        else
            m_doc.NoteDropped(QString());
    }

    void passOver(QStringView t, bool& inNamespace)
    {
        if (t.isEmpty())
            return;
        const QStringView word = firstWord(t);
        if (word == QLatin1String("NS_")) {
            inNamespace = true;
            return;
        }
        // The header lines our writer produces itself lose nothing.
        if (word == QLatin1String("VERSION")) {
            if (trimBoth(t.mid(word.size())) != QLatin1String("\"\""))
                noteDropped(word);
            return;
        }
        if (word == QLatin1String("BS_")) {
            QStringView rest = trimBoth(t.mid(word.size()));
            if (rest.startsWith(QLatin1Char(':')))
                rest = trimBoth(rest.mid(1));
            if (!rest.isEmpty())
                noteDropped(word);
            return;
        }
        noteDropped(word);
    }

    size_t parseMessage(size_t i)
    {
        Cursor c { lineAt(i) };
        c.read(kMessageKeyword);
        uint64_t id64 = 0;
        if (!digitsToUInt64(c.read(kDigits), id64) || id64 > uint64_t(std::numeric_limits<int64_t>::max()))
            id64 = 0;
        const QStringView name = c.read(kName);
        const int length = digitsToInt(c.read(kDigits));
        const QStringView transmitter = c.read(kName);

        auto msg = std::make_unique<TCanMessage>(m_doc.CanNode());
        msg->SetID(uint32_t(id64 & 0xFFFFFFFFu));
        msg->SetName(name.toString());
        msg->SetLength(length);
        msg->SetTransmitter(m_pool.get(transmitter));
        TCanMessage* m = msg.get();
        m_doc.CanNode()->Add(m->Name(), std::move(msg));
        m_messages.push_back(ReadMessage { m->ID(), m_signalNames.size() });

        ++i;
        size_t end = i;
        while (end < m_lines.size() && isSignalLine(trimLeft(lineAt(end))))
            ++end;
        m->m_signals.reserve(end - i);
        for (; i < end; ++i)
            parseSignal(lineAt(i), m);
        return i;
    }

    void parseSignal(QStringView line, TCanMessage* msg)
    {
        Cursor c { line };
        c.read(kSignalKeyword);
        const QStringView name = c.read(kName);
        const qsizetype afterName = c.pos;
        const QStringView mux = c.read(kMultiplex);
        const qsizetype afterMux = c.pos;

        std::unique_ptr<TCanSignal> sig;
        bool isSwitch = false;
        if (isChar(mux, 'M')) {
            auto s = std::make_unique<TCanSignalMultiplexed>(msg);
            s->SetIsMultiplexerSwitch(true);
            isSwitch = true;
            sig = std::move(s);
        } else if (mux.size() >= 2 && mux[0] == QLatin1Char('m')) {
            // The digits of the token; the usual "m<digits>" needs no copy.
            QStringView digits = mux.mid(1);
            QString collected;
            for (QChar ch : digits) {
                if (!ch.isDigit()) {
                    for (QChar d : mux)
                        if (d.isDigit())
                            collected += d;
                    digits = collected;
                    break;
                }
            }
            if (mux.back() == QLatin1Char('M'))
                m_doc.NoteDropped(QStringLiteral("SG_ m<n>M"));
            auto s = std::make_unique<TCanSignalMultiplexed>(msg);
            s->SetIsMultiplexerSwitchValue(true);
            s->SetMultiplexerSwitchValue(strToIntOrRaise(digits));
            sig = std::move(s);
        } else {
            sig = std::make_unique<TCanSignal>(msg);
        }
        const bool multiplexed = sig->IsMultiplexed();
        if (multiplexed)
            msg->SetContainsMultiplexSignals(true);
        if (isSwitch && msg->MultiplexSwitcherSignal())
            throw qz::EReadError(QStringLiteral("MultiplexSwitcherSignal-Eigenschaft der Botschaft bereist belegt!"));
        sig->SetName(name.toString());

        c.pos = multiplexed ? afterMux : afterName;
        sig->SetStartBit(digitsToInt(c.read(kDigits)));
        sig->SetLength(digitsToInt(c.read(kDigits)));
        sig->SetByteOrder(static_cast<TByteOrder>(digitsToInt(c.read(kDigits))));
        sig->SetValueType(isChar(c.read(kSign), '+') ? TValueType::UNSIGNED : TValueType::SIGNED);
        sig->SetFactor(numberToDouble(c.read(kNumber)));
        sig->SetOffset(numberToDouble(c.read(kNumber)));
        sig->SetMinimum(numberToDouble(c.read(kNumber)));
        sig->SetMaximum(numberToDouble(c.read(kNumber)));
        sig->SetYUnit(readUnit(c, m_unitPool));
        sig->SetReciever(m_pool.get(c.read(kName)));
        if (!c.read(kName).isEmpty())
            m_doc.NoteDropped(QStringLiteral("SG_ Empfänger"));

        TCanSignal* raw = sig.get();
        msg->Add(raw->Name(), std::move(sig));
        m_signalNames.push_back(name);
        if (isSwitch)
            msg->SetMultiplexSwitcherSignal(static_cast<TCanSignalMultiplexed*>(raw));
    }

    // The unit between its quotes; without quotes the token of the unit set.
    static QString readUnit(Cursor& c, StringPool& pool)
    {
        const QStringView line = c.line;
        const qsizetype open = c.pos < line.size() ? line.indexOf(QLatin1Char('"'), c.pos) : -1;
        if (open < 0) {
            QString unit = c.read(kUnit).toString();
            unit.remove(QLatin1Char('"'));
            return unit;
        }
        const qsizetype close = line.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0) {
            c.pos = line.size();
            return trimBoth(line.mid(open + 1)).toString();
        }
        c.pos = close + 1;
        return pool.get(line.mid(open + 1, close - open - 1));
    }

    void parseNodes(QStringView line, QStringView t)
    {
        Cursor c { line };
        c.read(kNodeKeyword);
        const QStringView names = c.read(kNodeList);
        m_doc.CanNode()->SetName(names.toString());
        const QStringView word = firstWord(t);
        if (word != QLatin1String("BU_"))
            noteDropped(word);
        else if (!trimBoth(names).isEmpty())
            noteDropped(word); // node names: the writer writes an empty node list
    }

    // Position of the quote that closes a text opened before `from`, or -1. A quote after a
    // backslash belongs to the text.
    qsizetype findClosingQuote(qsizetype from)
    {
        if (m_noQuoteFrom >= 0 && from >= m_noQuoteFrom)
            return -1;
        const char16_t* p = m_text.utf16();
        const qsizetype n = m_text.size();
        for (qsizetype i = from; i < n; ++i) {
            if (p[i] == '\\' && i + 1 < n && p[i + 1] == '"')
                ++i;
            else if (p[i] == '"')
                return i;
        }
        m_noQuoteFrom = from;
        return -1;
    }

    // The quoted text that opens at or after the cursor, over as many lines as it takes. Sets
    // `next` to the line after the one that closes it. Null when the line has no quote there.
    std::optional<QString> quotedText(size_t i, const Cursor& c, size_t& next)
    {
        const QStringView line = c.line;
        if (c.pos >= line.size())
            return std::nullopt;
        const qsizetype open = line.indexOf(QLatin1Char('"'), c.pos);
        if (open < 0)
            return std::nullopt;
        const qsizetype absOpen = m_lines[i].begin + open;
        const qsizetype absClose = findClosingQuote(absOpen + 1);
        if (absClose < 0) {
            // Unterminated: the rest of this line only.
            next = i + 1;
            return cleanCommentText(line.mid(open));
        }
        size_t j = i;
        while (j + 1 < m_lines.size() && m_lines[j].end < absClose)
            ++j;
        next = j + 1;
        return unescapeQuotes(m_text.mid(absOpen + 1, absClose - absOpen - 1));
    }

    size_t parseComment(size_t i)
    {
        const QStringView line = lineAt(i);
        if (trimBoth(line) == QLatin1String("CM_"))
            return i + 1;
        Cursor c { line };
        c.read(kCommentKeyword);
        const qsizetype afterKeyword = c.pos;
        const QStringView head = c.read(kCommentHead);
        size_t next = i + 1;
        if (head.startsWith(QLatin1Char('"'))) {
            Cursor q { line, afterKeyword };
            std::optional<QString> text = quotedText(i, q, next);
            if (!text) {
                QString whole = trimBoth(line).toString();
                whole.remove(QLatin1String("CM_"));
                text = cleanCommentText(whole);
            }
            m_doc.GlobalComments().push_back(std::make_unique<TCanComment>(*text));
            return next;
        }
        PendingComment comment;
        comment.typeElement = head;
        comment.msgIdOrNodeName = c.read(kDigits);
        if (head == QLatin1String("SG_"))
            comment.signalName = c.read(kCommentHead);
        std::optional<QString> text = quotedText(i, c, next);
        if (!text)
            text = cleanCommentText(c.read(kCommentText));
        comment.text = std::move(*text);
        m_comments.push_back(std::move(comment));
        return next;
    }

    void parseValueType(QStringView line)
    {
        Cursor c { line };
        c.read(kValueTypeKeyword);
        const QStringView idTok = trimBoth(c.read(kDigits));
        if (idTok.isEmpty()) {
            noteDropped(QStringView(u"SIG_VALTYPE_"));
            return;
        }
        // Unsigned like the message lines: an extended identifier has bit 31 set.
        uint64_t id = 0;
        if (!digitsToUInt64(idTok, id) || id > 0xFFFFFFFFu)
            throw qz::EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(idTok));
        auto vt = std::make_unique<TCanSignalValueType>();
        vt->SetMsgID(uint32_t(id));
        vt->SetSignalName(trimBoth(c.read(kValueTypeName)).toString());
        vt->SetDataType(static_cast<TSignalExtendedValueType>(strToIntOrRaise(c.read(kValueTypeName))));
        m_doc.ValueTypes().push_back(std::move(vt));
    }

    // Element comments wait here until the messages are read; the parts other than the text
    // point into the DBC text.
    struct PendingComment {
        QStringView typeElement;
        QStringView msgIdOrNodeName;
        QStringView signalName;
        QString text;
    };

    void keepPendingComments()
    {
        for (PendingComment& pc : m_comments) {
            auto cm = std::make_unique<TCanComment>();
            cm->SetTypeElement(pc.typeElement.toString());
            cm->SetMsgIDOrNodeName(pc.msgIdOrNodeName.toString());
            if (pc.typeElement == QLatin1String("SG_"))
                cm->SetSignalName(pc.signalName.toString());
            cm->SetComment(pc.text);
            m_doc.ElementComments().push_back(std::move(cm));
        }
        m_comments.clear();
    }

    // Message comments go to the message with that identifier, signal comments to the signal of
    // that name (ignoring case) in such a message; the first comment of an element wins.
    void attachComments()
    {
        const std::vector<PendingComment>& comments = m_comments;
        std::vector<bool> used(comments.size(), false);
        QHash<uint32_t, int> messageComments; // identifier -> first comment
        QHash<uint32_t, std::vector<int>> signalComments; // identifier -> comments in order
        for (size_t k = 0; k < comments.size(); ++k) {
            const PendingComment& cm = comments[k];
            uint32_t id = 0;
            if (cm.typeElement.compare(QLatin1String("SG_"), Qt::CaseInsensitive) == 0
                && canonicalDecimal(cm.msgIdOrNodeName, id))
                signalComments[id].push_back(int(k));
        }
        // Backwards, so that insert() leaves the first comment of an identifier.
        for (size_t k = comments.size(); k-- > 0;) {
            const PendingComment& cm = comments[k];
            uint32_t id = 0;
            if (cm.typeElement.compare(QLatin1String("BO_"), Qt::CaseInsensitive) == 0
                && canonicalDecimal(cm.msgIdOrNodeName, id))
                messageComments.insert(id, int(k));
        }

        TCanNode* node = m_doc.CanNode();
        for (int m = 0; m < node->Count(); ++m) {
            const ReadMessage& read = m_messages[size_t(m)];
            const auto it = messageComments.constFind(read.id);
            // Messages and signals are new, so their comments are empty unless set here.
            if (it != messageComments.cend()) {
                node->Messages(m)->SetComment(comments[size_t(*it)].text);
                used[size_t(*it)] = true;
            }
            const auto st = signalComments.constFind(read.id);
            if (st == signalComments.cend())
                continue;
            TCanMessage* msg = node->Messages(m);
            const QStringView* names = m_signalNames.data() + read.firstSignal;
            if (st->size() * size_t(msg->Count()) > 4096) {
                // Many signals and comments in one message: by name instead of pairwise.
                QHash<QString, int> byName;
                for (auto k = st->rbegin(); k != st->rend(); ++k)
                    byName.insert(comments[size_t(*k)].signalName.toString().toCaseFolded(), *k);
                for (int s = 0; s < msg->Count(); ++s) {
                    const auto n = byName.constFind(names[s].toString().toCaseFolded());
                    if (n != byName.cend()) {
                        msg->Signals(s)->SetComment(comments[size_t(*n)].text);
                        used[size_t(*n)] = true;
                    }
                }
                continue;
            }
            std::vector<bool> done(size_t(msg->Count()), false);
            for (int k : *st) {
                const QStringView name = comments[size_t(k)].signalName;
                for (int s = 0; s < msg->Count(); ++s) {
                    // Equal ignoring case means equal length: case is folded unit by unit.
                    const QStringView sigName = names[s];
                    if (done[size_t(s)] || sigName.size() != name.size()
                        || sigName.compare(name, Qt::CaseInsensitive) != 0)
                        continue;
                    msg->Signals(s)->SetComment(comments[size_t(k)].text);
                    done[size_t(s)] = true;
                    used[size_t(k)] = true;
                }
            }
        }
        for (size_t k = 0; k < comments.size(); ++k)
            if (!used[k])
                m_doc.NoteDropped(QStringLiteral("CM_ ") + comments[k].typeElement.toString());
        m_comments.clear();
        m_doc.ElementComments().clear();
    }

    TDbcFile& m_doc;
    QStringView m_text;
    std::vector<Line> m_lines;
    qsizetype m_noQuoteFrom = -1;
    StringPool m_pool; // transmitters and receivers
    StringPool m_unitPool;
    // Per message read: its identifier and where its signals' names start in m_signalNames. Kept
    // beside the objects, so that attaching comments walks two compact arrays.
    struct ReadMessage {
        uint32_t id;
        size_t firstSignal;
    };
    std::vector<ReadMessage> m_messages;
    std::vector<QStringView> m_signalNames; // point into the DBC text
    std::vector<PendingComment> m_comments;
};

namespace {

// A byte-order mark decides; without one the bytes are UTF-8 when they are valid UTF-8 (what our
// writer produces), else Windows-1252. Qt's decoder checks strictly (no overlong forms, no
// surrogates) and runs at memory speed, which matters for files of several megabytes.
QString decodeDbcBytes(const QByteArray& data)
{
    if (qz::sniffBom(data))
        return qz::decodeTextWithBom(data, qz::TextEncoding::Utf8);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (utf8.hasError())
        return qz::decodeText(data, qz::TextEncoding::Windows1252);
    return text;
}

} // namespace

void TDbcFile::LoadFromString(const QString& DbcText)
{
    TDbcReader(*this, DbcText).run();
}

void TDbcFile::LoadFromFile(const QString& AFilename)
{
    QFile file(AFilename);
    if (!file.open(QIODevice::ReadOnly))
        throw qz::EFileError(
            QStringLiteral("Datei \"%1\" kann nicht geöffnet werden: %2").arg(AFilename, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw qz::EFileError(
            QStringLiteral("Datei \"%1\" kann nicht gelesen werden: %2").arg(AFilename, file.errorString()));
    TDbcReader(*this, decodeDbcBytes(data)).run();
    m_fileName = QFileInfo(AFilename).fileName();
}
