// DBC text reader: a line reader, not a parser of the whole grammar. It knows message lines with
// their signal lines, the node line, comments and signal value types; the other statements of a
// DBC file are passed over (and counted as dropped content, with their continuation lines).
//
// Message and signal lines are read field by field: a field that does not read leaves the whole
// element out and is reported with its line number (ReadIssues), so that no field is ever taken
// from the wrong place. Lines that are no DBC statement are reported the same way. What the model
// cannot hold (a second multiplexer switch, value types and multiplex numbers that are no 32-bit
// numbers) is raised as an error naming the file, the line and the element.
//
// Texts: units, comments and the like are taken whole between their quotes (comments also over
// several lines), with \" standing for a quote and \\ for a backslash; a backslash before any
// other character is itself. An unquoted unit is the run of unit characters. Numbers take "e" as
// well as "E" for the exponent. Message identifiers may be written as signed 32-bit numbers (as
// some tools write extended identifiers); they are read as their two's complement.
//
// A file is read on its bytes (UTF-8 or Windows-1252), a string on its UTF-16 units: every
// character the reader looks at, apart from the degree and square signs of unquoted units, is
// ASCII, so both give the same result, and only the texts that are kept (names, units, comments)
// are turned into strings.

#include "qz/qzDevices/core/candb/qzCanDbcReadChars.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

using qzCanDbc::TDbcReadIssue;
using qzCanDbc::TSharedText;

namespace {

using namespace qzCanDbcRead;

const CharSet kCommentHead("\"0-9A-Za-z_");
const CharSet kCommentText(" \"+-0-9;A-Za-z_");
const CharSet kDigits("0-9");
const CharSet kName("0-9A-Za-z_");
const CharSet kNodeList(" ,0-9A-Za-z_");
const CharSet kMultiplex("0-9A-Za-z");
const CharSet kNumber("+-.0-9Ee");
const CharSet kUnit = withChars(CharSet("\"+-/0-9A-Z^_a-z"), { 176, 178 });
const CharSet kValueTypeName("-0-9A-Za-z_");

// At most this many issues are kept; the rest are counted.
constexpr int kMaxIssues = 500;

// The keywords of DBC statements; `semicolon`: the statement ends with ';' and may span lines.
struct Keyword {
    std::string_view text;
    bool semicolon;
};
constexpr Keyword kKeywords[] = {
    { "VERSION", false },
    { "NS_", false },
    { "BS_", false },
    { "BU_", false },
    { "BO_", false },
    { "SG_", false },
    { "CM_", true },
    { "BA_DEF_", true },
    { "BA_", true },
    { "VAL_", true },
    { "CAT_DEF_", true },
    { "CAT_", true },
    { "FILTER", true },
    { "BA_DEF_DEF_", true },
    { "EV_DATA_", true },
    { "ENVVAR_DATA_", true },
    { "SGTYPE_", true },
    { "SGTYPE_VAL_", true },
    { "BA_DEF_SGTYPE_", true },
    { "BA_SGTYPE_", true },
    { "SIG_TYPE_REF_", true },
    { "VAL_TABLE_", true },
    { "SIG_GROUP_", true },
    { "SIG_VALTYPE_", true },
    { "SIGTYPE_VALTYPE_", true },
    { "BO_TX_BU_", true },
    { "BA_DEF_REL_", true },
    { "BA_REL_", true },
    { "BA_DEF_DEF_REL_", true },
    { "BU_SG_REL_", true },
    { "BU_EV_REL_", true },
    { "BU_BO_REL_", true },
    { "SG_MUL_VAL_", true },
    { "EV_", true },
    { "NS_DESC_", true },
};

template <typename Char> const Keyword* findKeyword(View<Char> word)
{
    for (const Keyword& k : kKeywords)
        if (equals(word, k.text))
            return &k;
    return nullptr;
}

// The names of the fields, for the reasons of a line that does not read.
const char* const kFieldSignalName = qz::N_("Signalname");
const char* const kFieldMultiplex = qz::N_("Multiplex-Kennung");
const char* const kFieldStartBit = qz::N_("Startbit");
const char* const kFieldLength = qz::N_("Länge");
const char* const kFieldByteOrder = qz::N_("Byte-Reihenfolge");
const char* const kFieldSign = qz::N_("Vorzeichen");
const char* const kFieldFactor = qz::N_("Faktor");
const char* const kFieldOffset = qz::N_("Offset");
const char* const kFieldMinimum = qz::N_("Minimum");
const char* const kFieldMaximum = qz::N_("Maximum");
const char* const kFieldReceiver = qz::N_("Empfänger");
const char* const kFieldMessageId = qz::N_("Botschafts-ID");
const char* const kFieldMessageName = qz::N_("Botschaftsname");
const char* const kFieldDlc = qz::N_("Länge (DLC)");
const char* const kFieldTransmitter = qz::N_("Sender");

// Walks one line (or stretch of text) field by field.
template <typename Char> struct Scan {
    View<Char> s;
    size_t i = 0;

    bool atEnd() const { return i >= s.size(); }
    unsigned peek() const { return i < s.size() ? code(s[i]) : 0; }
    void blanks()
    {
        while (i < s.size() && isBlank(s[i]))
            ++i;
    }
    bool accept(char c)
    {
        blanks();
        if (i < s.size() && code(s[i]) == code(c)) {
            ++i;
            return true;
        }
        return false;
    }
    View<Char> run(const CharSet& set)
    {
        blanks();
        const size_t b = i;
        while (i < s.size() && set.has(s[i]))
            ++i;
        return s.substr(b, i - b);
    }
    // What stands at the cursor, for a reason text: the next few characters or "end of line".
    View<Char> rest() const { return s.substr(std::min(i, s.size())); }
};

// Parsing a line stops with the reason of the first field that does not read.
struct LineError {
    QString reason;
};

// The start of a text for a message, in characters (a line is short; only reasons use this).
template <typename Char> QString excerpt(View<Char> s, Encoding encoding, qsizetype length)
{
    const QString t = decodeString(s, encoding);
    return t.size() > length ? t.left(length) + QStringLiteral("...") : t;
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

// \" is a quote and \\ a backslash; a backslash before anything else stays.
QString unescapeText(QString t)
{
    if (!t.contains(QLatin1Char('\\')))
        return t;
    QString out;
    out.reserve(t.size());
    for (qsizetype k = 0; k < t.size(); ++k) {
        const QChar c = t[k];
        if (c == QLatin1Char('\\') && k + 1 < t.size()
            && (t[k + 1] == QLatin1Char('"') || t[k + 1] == QLatin1Char('\\')))
            out += t[++k];
        else
            out += c;
    }
    return out;
}

// Units, receivers and transmitters repeat across a database; one shared text per distinct text
// saves memory and an allocation per signal. The keys point into the text being read.
template <typename Char> class TextPool {
public:
    explicit TextPool(Encoding encoding)
        : m_encoding(encoding)
    {
    }

    TSharedText get(View<Char> text, bool unescape = false)
    {
        if (text.empty())
            return {};
        if (m_last && m_last->first == text)
            return m_last->second; // consecutive lines mostly repeat the text
        const auto it = m_map.find(text);
        if (it != m_map.end()) {
            m_last = &*it;
            return it->second;
        }
        QString s = decodeString(text, m_encoding);
        if (unescape)
            s = unescapeText(std::move(s));
        m_last = &*m_map.emplace(text, TSharedText(s)).first;
        return m_last->second;
    }

private:
    Encoding m_encoding;
    std::unordered_map<View<Char>, TSharedText> m_map;
    const std::pair<const View<Char>, TSharedText>* m_last = nullptr; // nodes stay in place
};

// The identifier of a message: decimal, or negative as some tools write extended identifiers
// (read as the 32-bit two's complement). Nullopt when it is no such number.
template <typename Char> std::optional<uint32_t> messageId(View<Char> tok)
{
    const bool negative = !tok.empty() && tok[0] == '-';
    const View<Char> digits = negative ? tok.substr(1) : tok;
    uint64_t v = 0;
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    for (Char c : digits) {
        if (code(c) < '0' || code(c) > '9')
            return std::nullopt;
        v = v * 10 + (code(c) - '0');
    }
    if (negative) {
        if (v > 0x80000000u)
            return std::nullopt;
        return uint32_t(0u - uint32_t(v));
    }
    if (v > 0xFFFFFFFFu)
        return std::nullopt;
    return uint32_t(v);
}

// A whole token as a number with "." and an optional exponent; nullopt when it does not read.
template <typename Char> std::optional<double> strictNumber(View<Char> tok)
{
    if (tok.empty())
        return std::nullopt;
    if (const std::optional<double> v = plainDecimalToDouble(tok))
        return v;
    char buf[64];
    if (tok.size() >= sizeof buf)
        return std::nullopt;
    size_t n = 0;
    size_t k = tok[0] == '+' ? 1 : 0;
    for (; k < tok.size(); ++k)
        buf[n++] = char(code(tok[k]));
    if (n == 0 || buf[0] == '+')
        return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != buf + n)
        return std::nullopt;
    return v;
}

} // namespace

// The model's private parts that reading needs.
class TDbcReader {
public:
    static void clearContent(TDbcFile& doc) { doc.ClearContent(); }
    static void noteDropped(TDbcFile& doc, const QString& item)
    {
        ++doc.m_droppedLineCount;
        if (!item.isEmpty() && !doc.m_droppedItems.contains(item))
            doc.m_droppedItems.append(item);
    }
    static QList<TDbcReadIssue>& issues(TDbcFile& doc) { return doc.m_readIssues; }
    static void reserveSignals(TCanMessage& msg, size_t n) { msg.m_signals.reserve(n); }
    static void setTexts(TCanSignal& sig, TSharedText unit, TSharedText receiver)
    {
        sig.m_yUnit = std::move(unit);
        sig.m_reciever = std::move(receiver);
    }
    static void setTransmitter(TCanMessage& msg, TSharedText t) { msg.m_transmitter = std::move(t); }
    static void setName(TCanSignal& sig, QString name) { sig.m_name = std::move(name); }
    // A new signal of the message, in the memory of the message's node.
    template <typename T> static std::unique_ptr<T, qzCanDbc::TCanSignalDeleter> newSignal(TCanMessage* msg)
    {
        void* mem = msg->CanNode()->m_signalMemory.allocate(sizeof(T));
        T* s = new (mem) T(msg);
        s->m_inNodeMemory = true;
        return std::unique_ptr<T, qzCanDbc::TCanSignalDeleter>(s);
    }
};

namespace {

// Fills a document from DBC text: UTF-16 units or the bytes of a file.
template <typename Char> class DbcReader {
public:
    DbcReader(TDbcFile& doc, View<Char> text, Encoding encoding, const QString& source)
        : m_doc(doc)
        , m_text(text)
        , m_encoding(encoding)
        , m_source(source)
        , m_pool(encoding)
        , m_unitPool(encoding)
    {
    }

    void run()
    {
        TDbcReader::clearContent(m_doc);
        // A signal line takes some 70 characters: room for the names up front, so that the list
        // is not copied while it grows (freeing large blocks is what costs).
        m_signalNames.reserve(m_text.size() / 64);
        try {
            readLines();
        } catch (...) {
            // What was read stays, the element comments among it.
            keepPendingComments();
            finishIssues();
            throw;
        }
        attachComments();
        finishIssues();
    }

private:
    struct Line {
        size_t begin;
        size_t end; // without the line break
        int number; // 1-based
    };

    View<Char> lineView(Line l) const { return m_text.substr(l.begin, l.end - l.begin); }
    QString decode(View<Char> s) const { return decodeString(s, m_encoding); }

    // --- lines

    // Position of the first CR or LF at or after `from`, or the end of the text.
    size_t findBreak(size_t from) const
    {
        const Char* p = m_text.data();
        const size_t n = m_text.size();
        // A word at a time while none of its units is below 0x0E (no line break can be among
        // them).
        constexpr size_t units = 8 / sizeof(Char);
        constexpr uint64_t lanes = sizeof(Char) == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
        constexpr uint64_t high = sizeof(Char) == 1 ? 0x80 : 0x8000;
        size_t i = from;
        for (;;) {
            while (i + units <= n) {
                uint64_t w;
                std::memcpy(&w, p + i, sizeof w);
                if (((w - 0x0E * lanes) & ~w & (high * lanes)) != 0)
                    break;
                i += units;
            }
            const size_t stop = std::min(i + units, n);
            for (; i < stop; ++i)
                if (p[i] == '\n' || p[i] == '\r')
                    return i;
            if (i >= n)
                return n;
        }
    }

    size_t afterBreak(size_t at) const
    {
        const size_t n = m_text.size();
        if (at >= n)
            return n;
        if (m_text[at] == '\r' && at + 1 < n && m_text[at + 1] == '\n')
            return at + 2;
        return at + 1;
    }

    // The line that starts at m_next; m_next moves past its break. Lines end at CR LF, LF or
    // CR; a break at the very end opens no further line.
    Line takeLine()
    {
        const size_t begin = m_next;
        const size_t end = findBreak(begin);
        m_next = afterBreak(end);
        return Line { begin, end, m_lineNo++ };
    }

    // Puts a line back (it was only looked at).
    void untake(Line ln)
    {
        m_next = ln.begin;
        m_lineNo = ln.number;
    }

    // Goes on reading at the line after the one that holds position `pos`.
    void continueAfter(size_t pos)
    {
        const size_t end = afterBreak(findBreak(pos));
        for (size_t k = m_next; k < end && k < m_text.size(); ++k)
            if (m_text[k] == '\n' || (m_text[k] == '\r' && (k + 1 >= m_text.size() || m_text[k + 1] != '\n')))
                ++m_lineNo;
        m_next = std::max(m_next, end);
    }

    // --- reporting

    void issue(int line, QString text)
    {
        if (m_issueCount++ < kMaxIssues)
            TDbcReader::issues(m_doc).append(TDbcReadIssue { line, std::move(text) });
    }

    void finishIssues()
    {
        QList<TDbcReadIssue>& list = TDbcReader::issues(m_doc);
        std::stable_sort(
            list.begin(), list.end(), [](const TDbcReadIssue& a, const TDbcReadIssue& b) { return a.Line < b.Line; });
        if (m_issueCount > kMaxIssues)
            list.append(
                TDbcReadIssue { 0, qz::_("... und %1 weitere übergangene Zeilen").arg(m_issueCount - kMaxIssues) });
    }

    // An error the model cannot take: raised with the place it stands.
    template <typename E> [[noreturn]] void raise(int line, const QString& what) const
    {
        if (m_source.isEmpty())
            throw E(qz::_("Zeile %1: %2").arg(line).arg(what));
        throw E(qz::_("%1, Zeile %2: %3").arg(QDir::toNativeSeparators(m_source)).arg(line).arg(what));
    }

    QString found(Scan<Char>& sc) const
    {
        sc.blanks();
        if (sc.atEnd())
            return qz::_("Zeilenende");
        return QStringLiteral("\"") + excerpt(sc.rest(), m_encoding, 12) + QStringLiteral("\"");
    }

    [[noreturn, gnu::cold, gnu::noinline]] void failExpected(Scan<Char>& sc, char c) const
    {
        throw LineError { qz::_("\"%1\" erwartet, gefunden: %2").arg(QLatin1Char(c)).arg(found(sc)) };
    }

    [[noreturn, gnu::cold, gnu::noinline]] void failField(Scan<Char>& sc, View<Char> tok, const char* field) const
    {
        if (tok.empty())
            throw LineError { qz::_("%1 erwartet, gefunden: %2").arg(qz::tr(field), found(sc)) };
        throw LineError { qz::_("%1 \"%2\" ist ungültig").arg(qz::tr(field), decode(tok)) };
    }

    [[gnu::always_inline]] void expect(Scan<Char>& sc, char c) const
    {
        if (!sc.accept(c))
            failExpected(sc, c);
    }

    // A DBC name: a letter or "_" first. Its characters go on as long as they are name characters,
    // so "1abc" is refused as a whole.
    View<Char> name(Scan<Char>& sc, const char* field) const
    {
        const View<Char> tok = sc.run(kName);
        if (tok.empty() || (code(tok[0]) >= '0' && code(tok[0]) <= '9'))
            failField(sc, tok, field);
        return tok;
    }

    int unsignedInt(Scan<Char>& sc, const char* field) const
    {
        sc.blanks();
        const size_t begin = sc.i;
        const size_t n = sc.s.size();
        int64_t v = 0;
        size_t i = begin;
        while (i < n && i - begin < 10 && code(sc.s[i]) - '0' < 10u)
            v = v * 10 + (code(sc.s[i++]) - '0');
        if (i == begin || (i < n && kName.has(sc.s[i])) || v > std::numeric_limits<int>::max()) {
            sc.i = begin;
            failField(sc, sc.run(kName), field); // digits, and whatever letters stick to them
        }
        sc.i = i;
        return int(v);
    }

    static bool allDigits(View<Char> tok)
    {
        for (Char c : tok)
            if (code(c) < '0' || code(c) > '9')
                return false;
        return true;
    }

    [[gnu::always_inline]] double number(Scan<Char>& sc, const char* field) const
    {
        // One pass for the common short forms ("0.01", "-40", "655.35"): up to 15 digits and no
        // exponent give the correctly rounded value from one exact division.
        static constexpr double kPow10[]
            = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
        sc.blanks();
        const size_t n = sc.s.size();
        size_t q = sc.i;
        bool negative = false;
        if (q < n && (sc.s[q] == '-' || sc.s[q] == '+'))
            negative = sc.s[q++] == '-';
        uint64_t mantissa = 0;
        int digits = 0;
        int fraction = -1;
        for (; q < n; ++q) {
            const unsigned c = code(sc.s[q]);
            if (c - '0' < 10u) {
                mantissa = mantissa * 10 + (c - '0');
                ++digits;
                if (fraction >= 0)
                    ++fraction;
            } else if (c == '.' && fraction < 0 && digits > 0) {
                fraction = 0;
            } else {
                break;
            }
        }
        if (digits > 0 && digits <= 15 && fraction != 0 && (q >= n || !(kNumber.has(sc.s[q]) || kName.has(sc.s[q])))) {
            double v = double(mantissa);
            if (fraction > 0)
                v /= kPow10[fraction];
            sc.i = q;
            return negative ? -v : v;
        }
        return numberSlow(sc, field);
    }

    // Numbers with an exponent or of many digits.
    [[gnu::noinline]] double numberSlow(Scan<Char>& sc, const char* field) const
    {
        const View<Char> tok = sc.run(kNumber);
        const std::optional<double> v = strictNumber(tok);
        if (!v || (!sc.atEnd() && kName.has(sc.s[sc.i])))
            failField(sc, tok.empty() ? sc.run(kName) : tok, field);
        return *v;
    }

    // --- dispatch

    void readLines()
    {
        while (m_next < m_text.size()) {
            const Line ln = takeLine();
            const View<Char> line = lineView(ln);
            const View<Char> t = trimLeft(line);
            if (t.empty())
                continue;
            const View<Char> word = firstWord(t);
            if (equals(word, "BO_")) {
                parseMessage(ln);
            } else if (equals(word, "BU_")) {
                parseNodes(t);
            } else if (equals(word, "CM_")) {
                parseComment(ln);
            } else if (equals(word, "SIG_VALTYPE_")) {
                parseValueType(ln);
            } else if (equals(word, "SG_")) {
                issue(ln.number, qz::_("Signalzeile ohne vorangehende Botschaft übergangen"));
            } else {
                passOver(ln, t, word);
            }
        }
    }

    static View<Char> firstWord(View<Char> t)
    {
        size_t i = 0;
        while (i < t.size() && kName.has(t[i]))
            ++i;
        return t.substr(0, i);
    }

    // Whether a line starts a statement of its own (its first word is a DBC keyword).
    static bool startsStatement(View<Char> line)
    {
        const View<Char> t = trimLeft(line);
        return findKeyword(firstWord(t)) != nullptr;
    }

    void noteDropped(const QString& kind) { TDbcReader::noteDropped(m_doc, kind); }

    // A statement the model does not hold: counted as dropped with the lines it takes up. A
    // statement that ends with ';' goes on until its ';' (outside quoted texts), or up to the next
    // line that starts a statement.
    void passOver(Line ln, View<Char> t, View<Char> word)
    {
        const Keyword* k = findKeyword(word);
        if (!k) {
            reportNoStatement(ln, t, word);
            return;
        }
        if (equals(word, "NS_")) {
            passOverNamespace();
            return;
        }
        // The header lines our writer produces itself lose nothing.
        if (equals(word, "VERSION")) {
            if (!equals(trimBoth(t.substr(word.size())), "\"\""))
                noteDropped(asciiString(word));
            return;
        }
        if (equals(word, "BS_")) {
            View<Char> rest = trimBoth(t.substr(word.size()));
            if (!rest.empty() && rest[0] == ':')
                rest = trimBoth(rest.substr(1));
            if (!rest.empty())
                noteDropped(asciiString(word));
            return;
        }
        noteDropped(asciiString(word));
        if (k->semicolon)
            skipToSemicolon(ln, t.data() - m_text.data() + word.size());
    }

    // A line that starts with no keyword: an unknown one, or no statement at all.
    void reportNoStatement(Line ln, View<Char> t, View<Char> word)
    {
        const bool keywordLike
            = !word.empty() && !(code(word[0]) >= '0' && code(word[0]) <= '9') && code(word.back()) == '_';
        if (keywordLike)
            issue(ln.number, qz::_("Unbekanntes Schlüsselwort \"%1\"; Zeile übergangen").arg(decode(word)));
        else
            issue(ln.number,
                qz::_("Zeile ist keine DBC-Anweisung und wurde übergangen: %1")
                    .arg(excerpt(trimBoth(t), m_encoding, 40)));
    }

    // NS_ with its symbol list: the list's lines are indented, one name a line.
    void passOverNamespace()
    {
        while (m_next < m_text.size()) {
            const Line ln = takeLine();
            const View<Char> line = lineView(ln);
            const View<Char> t = trimLeft(line);
            if (!t.empty() && t.size() == line.size()) {
                untake(ln);
                return;
            }
        }
    }

    void skipToSemicolon(Line ln, size_t from)
    {
        const Char* p = m_text.data();
        size_t i = from;
        size_t lineEnd = ln.end;
        for (;;) {
            for (; i < lineEnd; ++i) {
                if (p[i] == ';')
                    return;
                if (p[i] == '"') {
                    const size_t close = findClosingQuote(i + 1);
                    if (close == size_t(-1))
                        return; // unterminated: the rest of this line only
                    if (close > lineEnd) {
                        continueAfter(close);
                        lineEnd = findBreak(close);
                    }
                    i = close;
                }
            }
            // No ';' on this line: the statement goes on unless the next line starts one.
            if (m_next >= m_text.size())
                return;
            const Line next = takeLine();
            if (startsStatement(lineView(next))) {
                untake(next);
                return;
            }
            noteDropped(QString());
            i = next.begin;
            lineEnd = next.end;
        }
    }

    // --- messages and signals

    static bool isSignalLine(View<Char> t) { return equals(firstWord(t), "SG_"); }

    void parseMessage(Line ln)
    {
        // The signal lines of the message: those that follow it, also after empty lines and after
        // lines that are no statement at all (reported); the next statement ends them.
        m_signalLines.clear();
        while (m_next < m_text.size()) {
            const size_t at = m_next;
            const int atLine = m_lineNo;
            Line next = takeLine();
            while (trimLeft(lineView(next)).empty() && m_next < m_text.size())
                next = takeLine();
            const View<Char> t = trimLeft(lineView(next));
            if (isSignalLine(t)) {
                m_signalLines.push_back(next);
                continue;
            }
            if (!t.empty() && !findKeyword(firstWord(t))) {
                reportNoStatement(next, t, firstWord(t));
                continue;
            }
            m_next = at;
            m_lineNo = atLine;
            break;
        }

        std::unique_ptr<TCanMessage> msg;
        try {
            msg = readMessageLine(lineView(ln));
        } catch (const LineError& e) {
            const QString what = m_signalLines.empty()
                ? qz::_("Botschaft ausgelassen: %1").arg(e.reason)
                : qz::_("Botschaft mit %1 Signalen ausgelassen: %2").arg(m_signalLines.size()).arg(e.reason);
            issue(ln.number, what);
            return;
        }
        TCanMessage* m = msg.get();
        m_doc.CanNode()->Add(std::move(msg));
        m_messages.push_back(ReadMessage { m->ID(), m_signalNames.size() });
        TDbcReader::reserveSignals(*m, m_signalLines.size());
        for (const Line& sl : m_signalLines)
            parseSignal(sl, m);
    }

    std::unique_ptr<TCanMessage> readMessageLine(View<Char> line)
    {
        Scan<Char> sc { line };
        sc.run(kName); // BO_
        const View<Char> idTok = sc.run(kValueTypeName);
        const std::optional<uint32_t> id = messageId(idTok);
        if (!id)
            failField(sc, idTok, kFieldMessageId);
        const View<Char> msgName = name(sc, kFieldMessageName);
        expect(sc, ':');
        const int length = unsignedInt(sc, kFieldDlc);
        sc.blanks();
        View<Char> transmitter;
        if (!sc.atEnd())
            transmitter = name(sc, kFieldTransmitter);
        sc.blanks();
        if (!sc.atEnd())
            throw LineError { qz::_("Unerwarteter Text am Zeilenende: %1").arg(found(sc)) };

        auto msg = std::make_unique<TCanMessage>(m_doc.CanNode());
        msg->SetID(*id);
        msg->SetName(asciiString(msgName));
        msg->SetLength(length);
        TDbcReader::setTransmitter(*msg, m_pool.get(transmitter));
        return msg;
    }

    void parseSignal(Line ln, TCanMessage* msg)
    {
        const View<Char> line = lineView(ln);
        Scan<Char> sc { line };
        sc.run(kName); // SG_
        View<Char> sigName;
        try {
            sigName = name(sc, kFieldSignalName);
        } catch (const LineError& e) {
            issue(ln.number, qz::_("Signal ausgelassen: %1").arg(e.reason));
            return;
        }
        try {
            readSignalLine(sc, ln, sigName, msg);
        } catch (const LineError& e) {
            issue(ln.number, qz::_("Signal \"%1\" ausgelassen: %2").arg(asciiString(sigName), e.reason));
        }
    }

    void readSignalLine(Scan<Char>& sc, Line ln, View<Char> sigName, TCanMessage* msg)
    {
        // The multiplex indicator: M, m<n>, m<n>M (whose switch role is not held), or a bare m,
        // which the model cannot hold: the signal is read as a plain one and that is reported.
        TCanSignalPtr sig;
        bool isSwitch = false;
        sc.blanks();
        if (sc.peek() != ':') {
            const View<Char> mux = sc.run(kMultiplex);
            if (isChar(mux, 'M')) {
                TCanSignalMultiplexedPtr s = TDbcReader::newSignal<TCanSignalMultiplexed>(msg);
                s->SetIsMultiplexerSwitch(true);
                isSwitch = true;
                sig = std::move(s);
            } else if (isChar(mux, 'm')) {
                issue(ln.number,
                    qz::_("Signal \"%1\": Multiplex-Kennung \"m\" ohne Nummer; als einfaches Signal gelesen")
                        .arg(asciiString(sigName)));
            } else if (mux.size() >= 2 && mux[0] == 'm') {
                View<Char> digits = mux.substr(1);
                if (digits.back() == 'M') {
                    digits = digits.substr(0, digits.size() - 1);
                    noteDropped(QStringLiteral("SG_ m<n>M"));
                }
                if (digits.empty() || !allDigits(digits) || digits.size() > 10)
                    raise<qz::EConvertError>(ln.number,
                        qz::_("Signal \"%1\": Multiplex-Kennung \"%2\" ist keine gültige Zahl")
                            .arg(asciiString(sigName), decode(mux)));
                uint64_t v = 0;
                digitsToUInt64(digits, v);
                if (v > uint64_t(std::numeric_limits<int>::max()))
                    raise<qz::EConvertError>(ln.number,
                        qz::_("Signal \"%1\": Multiplex-Kennung \"%2\" ist keine gültige Zahl")
                            .arg(asciiString(sigName), decode(mux)));
                TCanSignalMultiplexedPtr s = TDbcReader::newSignal<TCanSignalMultiplexed>(msg);
                s->SetIsMultiplexerSwitchValue(true);
                s->SetMultiplexerSwitchValue(int(v));
                sig = std::move(s);
            } else {
                failField(sc, mux, kFieldMultiplex);
            }
        }
        if (!sig)
            sig = TDbcReader::newSignal<TCanSignal>(msg);
        expect(sc, ':');
        const int startBit = unsignedInt(sc, kFieldStartBit);
        expect(sc, '|');
        const int length = unsignedInt(sc, kFieldLength);
        expect(sc, '@');
        sc.blanks();
        const unsigned order = sc.peek();
        if (order != '0' && order != '1')
            failField(sc, {}, kFieldByteOrder);
        ++sc.i;
        sc.blanks();
        const unsigned sign = sc.peek();
        if (sign != '+' && sign != '-')
            failField(sc, {}, kFieldSign);
        ++sc.i;
        expect(sc, '(');
        const double factor = number(sc, kFieldFactor);
        expect(sc, ',');
        const double offset = number(sc, kFieldOffset);
        expect(sc, ')');
        expect(sc, '[');
        const double minimum = number(sc, kFieldMinimum);
        expect(sc, '|');
        const double maximum = number(sc, kFieldMaximum);
        expect(sc, ']');
        TSharedText unit = readUnit(sc);
        // Receivers: the first is held, further ones are dropped content.
        View<Char> receiver;
        sc.blanks();
        if (!sc.atEnd()) {
            receiver = name(sc, kFieldReceiver);
            bool more = false;
            for (;;) {
                sc.blanks();
                if (sc.atEnd())
                    break;
                sc.accept(',');
                name(sc, kFieldReceiver);
                more = true;
            }
            if (more)
                noteDropped(QStringLiteral("SG_ Empfänger"));
        }

        if (sig->IsMultiplexed())
            msg->SetContainsMultiplexSignals(true);
        if (isSwitch && msg->MultiplexSwitcherSignal())
            raise<qz::EReadError>(ln.number,
                qz::_("Signal \"%1\" der Botschaft \"%2\" (erstes Multiplexer-Signal: \"%3\"): %4")
                    .arg(asciiString(sigName), msg->Name(), msg->MultiplexSwitcherSignal()->Name(),
                        qz::_("MultiplexSwitcherSignal-Eigenschaft der Botschaft bereist belegt!")));
        TDbcReader::setName(*sig, asciiString(sigName));
        sig->SetStartBit(startBit);
        sig->SetLength(length);
        sig->SetByteOrder(order == '1' ? TByteOrder::Intel : TByteOrder::Motorola);
        sig->SetValueType(sign == '+' ? TValueType::UNSIGNED : TValueType::SIGNED);
        sig->SetFactor(factor);
        sig->SetOffset(offset);
        sig->SetMinimum(minimum);
        sig->SetMaximum(maximum);
        TDbcReader::setTexts(*sig, std::move(unit), m_pool.get(receiver));

        TCanSignal* raw = sig.get();
        msg->Add(std::move(sig));
        m_signalNames.push_back(sigName);
        if (isSwitch)
            msg->SetMultiplexSwitcherSignal(static_cast<TCanSignalMultiplexed*>(raw));
    }

    // The unit between its quotes (on the signal's line); without quotes the run of unit
    // characters.
    TSharedText readUnit(Scan<Char>& sc)
    {
        sc.blanks();
        if (sc.peek() != '"') {
            Cursor c { sc.s, sc.i, m_encoding == Encoding::Utf8 };
            const View<Char> unit = c.take(kUnit);
            sc.i = c.pos;
            QString u = decode(unit);
            u.remove(QLatin1Char('"'));
            return TSharedText(u);
        }
        const size_t open = sc.i;
        size_t k = open + 1;
        bool escaped = false;
        for (; k < sc.s.size(); ++k) {
            if (sc.s[k] == '\\' && k + 1 < sc.s.size() && (sc.s[k + 1] == '"' || sc.s[k + 1] == '\\')) {
                ++k;
                escaped = true;
            } else if (sc.s[k] == '"') {
                break;
            }
        }
        if (k >= sc.s.size())
            throw LineError { qz::_("Einheit ohne schließendes Anführungszeichen") };
        sc.i = k + 1;
        return m_unitPool.get(sc.s.substr(open + 1, k - open - 1), escaped);
    }

    // Token reads of the reader's old rules, for unquoted units and unquoted comments: the run of
    // characters of a set, where in UTF-8 bytes the degree and square signs are two bytes each.
    struct Cursor {
        View<Char> line;
        size_t pos;
        bool utf8;

        // The run at the position.
        View<Char> take(const CharSet& set)
        {
            const size_t len = line.size();
            size_t i = pos;
            size_t n = 0;
            while (i < len && charAt(set, i, n))
                i += n;
            const View<Char> r = line.substr(pos, i - pos);
            pos = i;
            return r;
        }
        // The first run after the characters foreign to the set.
        View<Char> read(const CharSet& set)
        {
            const size_t len = line.size();
            size_t n = 0;
            while (pos < len && !charAt(set, pos, n))
                pos += n;
            return take(set);
        }

    private:
        bool charAt(const CharSet& set, size_t i, size_t& n) const
        {
            n = 1;
            const unsigned lead = code(line[i]);
            if constexpr (sizeof(Char) == 1) {
                if (utf8 && lead >= 0x80) {
                    while (i + n < line.size() && (code(line[i + n]) & 0xC0) == 0x80)
                        ++n;
                    return n == 2 && set.has(((lead & 0x1F) << 6) | (code(line[i + 1]) & 0x3F));
                }
            }
            return set.has(lead);
        }
    };

    // --- nodes

    void parseNodes(View<Char> t)
    {
        // The node list: after "BU_:", and on the indented lines that follow it (no keyword first).
        View<Char> rest = t.substr(3);
        rest = trimLeft(rest);
        if (!rest.empty() && rest[0] == ':')
            rest = rest.substr(1);
        Cursor c { rest, 0, false };
        const View<Char> names = c.read(kNodeList);
        m_doc.CanNode()->SetName(asciiString(names));
        bool dropped = !trimBoth(names).empty(); // node names: the writer writes an empty node list
        while (m_next < m_text.size()) {
            const Line next = takeLine();
            const View<Char> line = lineView(next);
            const View<Char> nt = trimLeft(line);
            if (nt.empty() || nt.size() == line.size() || startsStatement(line)) {
                untake(next);
                break;
            }
            dropped = true;
            noteDropped(QString());
        }
        if (dropped)
            noteDropped(QStringLiteral("BU_"));
    }

    // --- comments

    // Position of the quote that closes a text opened before `from`, or -1. A quote after a
    // backslash belongs to the text, and so does a backslash after a backslash.
    size_t findClosingQuote(size_t from)
    {
        if (m_noQuoteFrom != size_t(-1) && from >= m_noQuoteFrom)
            return size_t(-1);
        const Char* p = m_text.data();
        const size_t n = m_text.size();
        for (size_t i = from; i < n; ++i) {
            if (p[i] == '\\' && i + 1 < n && (p[i + 1] == '"' || p[i + 1] == '\\'))
                ++i;
            else if (p[i] == '"')
                return i;
        }
        m_noQuoteFrom = from;
        return size_t(-1);
    }

    // The quoted text that opens at or after `pos` of the line, over as many lines as it takes;
    // the reading goes on after the line that closes it. Null when the line has no quote there.
    std::optional<QString> quotedText(Line ln, size_t pos)
    {
        const View<Char> line = lineView(ln);
        if (pos >= line.size())
            return std::nullopt;
        const size_t open = find(line, '"', pos);
        if (open == size_t(-1))
            return std::nullopt;
        const size_t absOpen = ln.begin + open;
        const size_t absClose = findClosingQuote(absOpen + 1);
        if (absClose == size_t(-1)) {
            // Unterminated: the rest of this line only.
            const QString rest = decode(line.substr(open));
            return unescapeText(cleanCommentText(rest));
        }
        if (absClose > ln.end)
            continueAfter(absClose);
        return unescapeText(decode(m_text.substr(absOpen + 1, absClose - absOpen - 1)));
    }

    void parseComment(Line ln)
    {
        const View<Char> line = lineView(ln);
        if (equals(trimBoth(line), "CM_"))
            return;
        Scan<Char> sc { line };
        sc.run(kName); // CM_
        sc.blanks();
        const size_t afterKeyword = sc.i;
        if (sc.peek() == '"') {
            std::optional<QString> text = quotedText(ln, afterKeyword);
            m_doc.GlobalComments().push_back(std::make_unique<TCanComment>(*text));
            return;
        }
        PendingComment comment;
        comment.line = ln.number;
        const View<Char> head = sc.run(kCommentHead);
        comment.typeElement = head;
        if (equals(head, "BO_") || equals(head, "SG_")) {
            const View<Char> idTok = sc.run(kValueTypeName);
            const std::optional<uint32_t> id = messageId(idTok);
            if (!id) {
                issue(ln.number, qz::_("Kommentar übergangen: Botschafts-ID \"%1\" ist ungültig").arg(decode(idTok)));
                skipRestOfComment(ln, sc.i);
                return;
            }
            comment.id = *id;
            comment.hasId = true;
            if (equals(head, "SG_"))
                comment.signalName = sc.run(kCommentHead);
        } else if (equals(head, "BU_") || equals(head, "EV_")) {
            comment.msgIdOrNodeName = sc.run(kName);
        } else {
            issue(ln.number,
                qz::_("Kommentar übergangen: BO_, SG_, BU_, EV_ oder ein Text in Anführungszeichen "
                      "erwartet, gefunden: %1")
                    .arg(found(sc)));
            skipRestOfComment(ln, sc.i);
            return;
        }
        std::optional<QString> text = quotedText(ln, sc.i);
        if (!text) {
            Cursor c { line, sc.i, false };
            text = cleanCommentText(decode(c.read(kCommentText)));
        }
        comment.text = std::move(*text);
        m_comments.push_back(std::move(comment));
    }

    // A comment that is not read: its text may still span lines, which belong to it.
    void skipRestOfComment(Line ln, size_t pos)
    {
        const View<Char> line = lineView(ln);
        if (pos < line.size() && find(line, '"', pos) != size_t(-1))
            (void)quotedText(ln, pos);
    }

    // --- value types

    void parseValueType(Line ln)
    {
        const View<Char> line = lineView(ln);
        Scan<Char> sc { line };
        sc.run(kName); // SIG_VALTYPE_
        const View<Char> idTok = sc.run(kValueTypeName);
        if (idTok.empty()) {
            issue(ln.number, qz::_("SIG_VALTYPE_ ohne Botschafts-ID übergangen"));
            return;
        }
        const std::optional<uint32_t> id = messageId(idTok);
        if (!id)
            raise<qz::EConvertError>(
                ln.number, qz::_("SIG_VALTYPE_: Botschafts-ID \"%1\" ist keine gültige Zahl").arg(decode(idTok)));
        const View<Char> sigName = sc.run(kValueTypeName);
        sc.accept(':');
        const View<Char> typeTok = sc.run(kValueTypeName);
        if (typeTok.empty() || !allDigits(typeTok) || typeTok.size() > 9)
            raise<qz::EConvertError>(ln.number,
                qz::_("SIG_VALTYPE_ des Signals \"%1\": Werttyp \"%2\" ist keine gültige Zahl")
                    .arg(decode(sigName), decode(typeTok)));
        auto vt = std::make_unique<TCanSignalValueType>();
        vt->SetMsgID(*id);
        vt->SetSignalName(asciiString(sigName));
        vt->SetDataType(static_cast<TSignalExtendedValueType>(digitsToInt(typeTok)));
        m_doc.ValueTypes().push_back(std::move(vt));
    }

    // --- comments to their messages and signals

    // Element comments wait here until the messages are read; the parts other than the text
    // point into the DBC text.
    struct PendingComment {
        View<Char> typeElement;
        View<Char> msgIdOrNodeName; // BU_, EV_
        View<Char> signalName;
        uint32_t id = 0; // BO_, SG_
        bool hasId = false;
        int line = 0;
        QString text;
    };

    QString idText(const PendingComment& pc) const
    {
        return pc.hasId ? QString::number(pc.id) : asciiString(pc.msgIdOrNodeName);
    }

    void keepPendingComments()
    {
        for (PendingComment& pc : m_comments) {
            auto cm = std::make_unique<TCanComment>();
            cm->SetTypeElement(asciiString(pc.typeElement));
            cm->SetMsgIDOrNodeName(idText(pc));
            if (equals(pc.typeElement, "SG_"))
                cm->SetSignalName(asciiString(pc.signalName));
            cm->SetComment(pc.text);
            m_doc.ElementComments().push_back(std::move(cm));
        }
        m_comments.clear();
    }

    static std::string foldedKey(View<Char> name)
    {
        std::string key(name.size(), '\0');
        for (size_t i = 0; i < name.size(); ++i)
            key[i] = char(asciiLower(code(name[i])));
        return key;
    }

    // Message comments go to the message with that identifier, signal comments to the signal of
    // that name (ignoring case) in such a message; the first comment of an element wins.
    void attachComments()
    {
        const std::vector<PendingComment>& comments = m_comments;
        if (comments.empty()) {
            m_doc.ElementComments().clear();
            return;
        }
        std::vector<bool> used(comments.size(), false);
        // (identifier, comment) of the message and of the signal comments, by identifier and then
        // in text order: the first comment of an element wins.
        using IdComment = std::pair<uint32_t, int>;
        std::vector<IdComment> messageComments;
        std::vector<IdComment> signalComments;
        for (size_t k = 0; k < comments.size(); ++k) {
            const PendingComment& cm = comments[k];
            if (!cm.hasId)
                continue;
            if (equals(cm.typeElement, "SG_"))
                signalComments.emplace_back(cm.id, int(k));
            else if (equals(cm.typeElement, "BO_"))
                messageComments.emplace_back(cm.id, int(k));
        }
        std::sort(messageComments.begin(), messageComments.end());
        std::sort(signalComments.begin(), signalComments.end());
        const auto commentsOf = [](const std::vector<IdComment>& list, uint32_t id) {
            const auto from = std::lower_bound(list.begin(), list.end(), IdComment { id, 0 });
            auto to = from;
            while (to != list.end() && to->first == id)
                ++to;
            return std::pair { from, to };
        };

        TCanNode* node = m_doc.CanNode();
        for (int m = 0; m < node->Count(); ++m) {
            const ReadMessage& read = m_messages[size_t(m)];
            // Messages and signals are new, so their comments are empty unless set here.
            const auto [mFrom, mTo] = commentsOf(messageComments, read.id);
            if (mFrom != mTo) {
                node->Messages(m)->SetComment(comments[size_t(mFrom->second)].text);
                used[size_t(mFrom->second)] = true;
            }
            const auto [sFrom, sTo] = commentsOf(signalComments, read.id);
            if (sFrom == sTo)
                continue;
            TCanMessage* msg = node->Messages(m);
            const View<Char>* names = m_signalNames.data() + read.firstSignal;
            if (size_t(sTo - sFrom) * size_t(msg->Count()) > 4096) {
                // Many signals and comments in one message: by name instead of pairwise.
                std::unordered_map<std::string, int> byName;
                for (auto k = sTo; k-- != sFrom;)
                    byName.insert_or_assign(foldedKey(comments[size_t(k->second)].signalName), k->second);
                for (int s = 0; s < msg->Count(); ++s) {
                    const auto n = byName.find(foldedKey(names[s]));
                    if (n != byName.end()) {
                        msg->Signals(s)->SetComment(comments[size_t(n->second)].text);
                        used[size_t(n->second)] = true;
                    }
                }
                continue;
            }
            std::vector<bool>& done = m_done;
            done.assign(size_t(msg->Count()), false);
            for (auto it = sFrom; it != sTo; ++it) {
                const int k = it->second;
                const View<Char> name = comments[size_t(k)].signalName;
                for (int s = 0; s < msg->Count(); ++s) {
                    if (done[size_t(s)] || !equalsIgnoringCase(names[s], name))
                        continue;
                    msg->Signals(s)->SetComment(comments[size_t(k)].text);
                    done[size_t(s)] = true;
                    used[size_t(k)] = true;
                }
            }
        }
        for (size_t k = 0; k < comments.size(); ++k)
            if (!used[k])
                noteDropped(QStringLiteral("CM_ ") + asciiString(comments[k].typeElement));
        m_comments.clear();
        m_doc.ElementComments().clear();
    }

    TDbcFile& m_doc;
    View<Char> m_text;
    Encoding m_encoding;
    QString m_source; // the file, for errors; empty for a string
    size_t m_next = 0; // where the next line starts
    int m_lineNo = 1; // the number of the line that starts at m_next
    size_t m_noQuoteFrom = size_t(-1);
    int m_issueCount = 0;
    TextPool<Char> m_pool; // transmitters and receivers
    TextPool<Char> m_unitPool;
    // Per message read: its identifier and where its signals' names start in m_signalNames. Kept
    // beside the objects, so that attaching comments walks two compact arrays.
    struct ReadMessage {
        uint32_t id;
        size_t firstSignal;
    };
    std::vector<ReadMessage> m_messages;
    std::vector<View<Char>> m_signalNames; // point into the DBC text
    std::vector<Line> m_signalLines; // of the message being read
    std::vector<PendingComment> m_comments;
    std::vector<bool> m_done; // of attachComments
};

// Whether the bytes or units look like text: no zero anywhere, and not more than a few control
// characters other than tabs, line and page breaks among the first units outside quoted texts.
// Quoted texts (comments, units) are free content that the writer passes through as it stands,
// so they are not looked at: a file we saved never holds such characters outside them, and reads
// again whatever its comments hold. Quotes follow the reader's rules (\" and \\ inside, a quote
// that never closes holds the rest of its line).
template <typename Char> bool looksLikeText(View<Char> s)
{
    if (s.find(Char(0)) != View<Char>::npos)
        return false;
    constexpr size_t kLooked = 65536;
    const size_t n = s.size();
    size_t looked = 0;
    size_t controls = 0;
    bool closesFound = true; // false once a quote found no closing one up to the end
    for (size_t i = 0; i < n && looked < kLooked; ++i) {
        const unsigned c = code(s[i]);
        if (c == '"') {
            size_t close = size_t(-1);
            if (closesFound) {
                for (size_t k = i + 1; k < n; ++k) {
                    if (s[k] == '\\' && k + 1 < n && (s[k + 1] == '"' || s[k + 1] == '\\'))
                        ++k;
                    else if (s[k] == '"') {
                        close = k;
                        break;
                    }
                }
                closesFound = close != size_t(-1);
            }
            if (close == size_t(-1)) {
                close = i + 1;
                while (close < n && s[close] != '\n' && s[close] != '\r')
                    ++close;
            }
            i = close;
            continue;
        }
        ++looked;
        controls += c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A;
    }
    return controls * 32 <= looked;
}

[[noreturn]] void raiseNotText(const QString& source)
{
    if (source.isEmpty())
        throw qz::EReadError(qz::_("Der Text ist kein DBC-Text: er enthält Binärdaten."));
    throw qz::EReadError(qz::_("Die Datei \"%1\" ist keine DBC-Datei: sie enthält Binärdaten statt Text.")
                             .arg(QDir::toNativeSeparators(source)));
}

void readText(TDbcFile& doc, const QString& text, const QString& source)
{
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    if (!looksLikeText(view))
        raiseNotText(source);
    DbcReader<char16_t>(doc, view, Encoding::Utf16, source).run();
}

} // namespace

void TDbcFile::LoadFromString(const QString& DbcText)
{
    readText(*this, DbcText, QString());
}

void TDbcFile::LoadFromFile(const QString& AFilename)
{
    QFile file(AFilename);
    if (!file.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Datei \"%1\" kann nicht geöffnet werden: %2")
                                 .arg(QDir::toNativeSeparators(AFilename), file.errorString()));
    // A regular file is read where the system maps it, without a copy; anything else as bytes.
    QByteArray bytesRead;
    QByteArrayView data;
    const qint64 size = file.size();
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        data = QByteArrayView(reinterpret_cast<const char*>(mapped), size);
    } else {
        bytesRead = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw qz::EFileError(qz::_("Datei \"%1\" kann nicht gelesen werden: %2")
                                     .arg(QDir::toNativeSeparators(AFilename), file.errorString()));
        data = bytesRead;
    }
    LoadFromData(data, AFilename);
    m_fileName = QFileInfo(AFilename).fileName();
}

void TDbcFile::LoadFromData(QByteArrayView data, const QString& source)
{
    // A byte-order mark decides; without one the bytes are UTF-8 when they are valid UTF-8 (what
    // our writer produces), else Windows-1252. Qt's check is the one of its decoder (no overlong
    // forms, no surrogates) and runs at memory speed, which matters for files of several
    // megabytes. Bytes are read as they are; only the rare marked file is decoded first.
    if (qz::sniffBom(data)) {
        readText(*this, qz::decodeTextWithBom(data, qz::TextEncoding::Utf8), source);
    } else {
        const std::string_view bytes(data.constData(), size_t(data.size()));
        if (!looksLikeText(bytes))
            raiseNotText(source);
        DbcReader<char>(*this, bytes, qz::isValidUtf8(data) ? Encoding::Utf8 : Encoding::Windows1252, source).run();
    }
}
