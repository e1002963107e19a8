// DBC text reader: a line reader, not a parser of the whole grammar. It knows message lines with
// their signal lines, the node line, comments and signal value types; every other line is passed
// over (and counted as dropped content). Within a line it cuts tokens: each token is the longest
// run of characters from the set fixed for that position; foreign characters before a token are
// skipped, and the character that ends a token is examined again by the next read.
//
// Beyond the plain token rule, the reader takes quoted texts whole: a unit between its quotes
// (so "%", "km h" or "°C" stay as they are) and comment texts between their quotes, also over
// several lines, with \" standing for a quote. Numbers take "e" as well as "E" for the exponent.
//
// A file is read on its bytes (UTF-8 or Windows-1252), a string on its UTF-16 units: every
// character the token sets know, apart from the degree and square signs of units, is ASCII, so
// the tokens fall on the same characters either way, and only the texts that are kept (names,
// units, comments) are turned into strings.

#include "qz/qzDevices/core/candb/qzCanDbcReadChars.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"
#include "base/qzTextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using namespace qzCanDbcRead;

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

// Reads tokens from one line (or, for comments, from a stretch of several lines).
template <typename Char> struct Cursor {
    View<Char> line;
    size_t pos = 0; // where the next read starts (0-based)
    bool utf8 = false; // the units are UTF-8 bytes

    // Hot: a signal line takes about fifteen reads.
    [[gnu::always_inline]] View<Char> read(const CharSet& set)
    {
        const size_t len = line.size();
        if (pos >= len) {
            // A read that starts beyond the line is empty and sends the next read to the start.
            pos = 0;
            return {};
        }
        if constexpr (sizeof(Char) == 1) {
            if (set.beyondAscii() && utf8)
                return readUtf8(set);
        }
        const Char* p = line.data();
        size_t i = pos;
        while (i < len && !set.has(p[i]))
            ++i;
        const size_t begin = i;
        while (i < len && set.has(p[i]))
            ++i;
        pos = i;
        return View<Char>(p + begin, i - begin);
    }

private:
    // Whether the character at `i` is in the set; `n` receives its length in bytes. The text is
    // valid UTF-8, and a line holds whole characters.
    bool utf8CharAt(const CharSet& set, size_t i, size_t& n) const
    {
        const unsigned lead = code(line[i]);
        n = 1;
        if (lead < 0x80)
            return set.has(lead);
        while (i + n < line.size() && (code(line[i + n]) & 0xC0) == 0x80)
            ++n;
        return n == 2 && set.has(((lead & 0x1F) << 6) | (code(line[i + 1]) & 0x3F));
    }

    View<Char> readUtf8(const CharSet& set)
    {
        const size_t len = line.size();
        size_t i = pos;
        size_t n = 0;
        while (i < len && !utf8CharAt(set, i, n))
            i += n;
        const size_t begin = i;
        while (i < len && utf8CharAt(set, i, n))
            i += n;
        pos = i;
        return line.substr(begin, i - begin);
    }
};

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

QString unescapeQuotes(QString t)
{
    if (t.contains(QLatin1Char('\\')))
        t.replace(QLatin1String("\\\""), QLatin1String("\""));
    return t;
}

// Units, receivers and transmitters repeat across a database; one shared string per distinct
// text saves an allocation per signal. The keys point into the text being read.
template <typename Char> class StringPool {
public:
    explicit StringPool(Encoding encoding)
        : m_encoding(encoding)
    {
    }

    QString get(View<Char> text)
    {
        if (text.empty())
            return QString();
        if (m_last && m_last->first == text)
            return m_last->second; // consecutive lines mostly repeat the text
        const auto it = m_map.find(text);
        if (it != m_map.end()) {
            m_last = &*it;
            return it->second;
        }
        m_last = &*m_map.emplace(text, decodeString(text, m_encoding)).first;
        return m_last->second;
    }

private:
    Encoding m_encoding;
    std::unordered_map<View<Char>, QString> m_map;
    const std::pair<const View<Char>, QString>* m_last = nullptr; // nodes stay in place
};

} // namespace

// The model's private parts that reading needs.
class TDbcReader {
public:
    static void clearContent(TDbcFile& doc) { doc.ClearContent(); }
    static void noteDropped(TDbcFile& doc, const QString& item) { doc.NoteDropped(item); }
    static void reserveSignals(TCanMessage& msg, size_t n) { msg.m_signals.reserve(n); }
};

namespace {

// Fills a document from DBC text: UTF-16 units or the bytes of a file.
template <typename Char> class DbcReader {
public:
    DbcReader(TDbcFile& doc, View<Char> text, Encoding encoding)
        : m_doc(doc)
        , m_text(text)
        , m_encoding(encoding)
        , m_pool(encoding)
        , m_unitPool(encoding)
    {
    }

    void run()
    {
        TDbcReader::clearContent(m_doc);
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
    struct Line {
        size_t begin;
        size_t end; // without the line break
    };

    View<Char> lineView(Line l) const { return m_text.substr(l.begin, l.end - l.begin); }

    Cursor<Char> cursor(View<Char> line, size_t pos = 0) const
    {
        return Cursor<Char> { line, pos, m_encoding == Encoding::Utf8 };
    }

    QString decode(View<Char> s) const { return decodeString(s, m_encoding); }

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

    // The line that starts at m_next; m_next moves past its break. Lines end at CR LF, LF or
    // CR; a break at the very end opens no further line.
    Line takeLine()
    {
        const size_t begin = m_next;
        const size_t end = findBreak(begin);
        m_next = afterBreak(end);
        return Line { begin, end };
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

    void readLines()
    {
        bool inNamespace = false;
        while (m_next < m_text.size()) {
            const Line ln = takeLine();
            const View<Char> line = lineView(ln);
            const View<Char> t = trimLeft(line);
            if (inNamespace) {
                // The symbol list of NS_ is indented, one name a line.
                if (!t.empty() && t.size() != line.size())
                    continue;
                inNamespace = false;
            }
            if (startsWith(t, "BO_") && !startsWith(t, "BO_TX_BU_")) {
                parseMessage(line);
            } else if (startsWith(t, "BU_")) {
                parseNodes(line, t);
            } else if (startsWith(t, "CM_")) {
                parseComment(ln);
            } else if (startsWith(t, "SIG_VALTYPE_")) {
                parseValueType(line);
            } else {
                passOver(t, inNamespace);
            }
        }
    }

    static bool isSignalLine(View<Char> t) { return startsWith(t, "SG_") && !startsWith(t, "SG_MUL_VAL_"); }

    static View<Char> firstWord(View<Char> t)
    {
        size_t i = 0;
        while (i < t.size() && kName.has(t[i]))
            ++i;
        return t.substr(0, i);
    }

    void noteDropped(View<Char> keyword)
    {
        // Continuation lines of statements we pass over start with anything; only words that
        // look like keywords are named.
        const unsigned c = keyword.empty() ? 0 : asciiLower(code(keyword[0]));
        if (c >= 'a' && c <= 'z')
            TDbcReader::noteDropped(m_doc, asciiString(keyword));
        else
            TDbcReader::noteDropped(m_doc, QString());
    }

    void passOver(View<Char> t, bool& inNamespace)
    {
        if (t.empty())
            return;
        const View<Char> word = firstWord(t);
        if (equals(word, "NS_")) {
            inNamespace = true;
            return;
        }
        // The header lines our writer produces itself lose nothing.
        if (equals(word, "VERSION")) {
            if (!equals(trimBoth(t.substr(word.size())), "\"\""))
                noteDropped(word);
            return;
        }
        if (equals(word, "BS_")) {
            View<Char> rest = trimBoth(t.substr(word.size()));
            if (!rest.empty() && rest[0] == ':')
                rest = trimBoth(rest.substr(1));
            if (!rest.empty())
                noteDropped(word);
            return;
        }
        noteDropped(word);
    }

    void parseMessage(View<Char> line)
    {
        Cursor<Char> c = cursor(line);
        c.read(kMessageKeyword);
        uint64_t id64 = 0;
        if (!digitsToUInt64(c.read(kDigits), id64) || id64 > uint64_t(std::numeric_limits<int64_t>::max()))
            id64 = 0;
        const View<Char> name = c.read(kName);
        const int length = digitsToInt(c.read(kDigits));
        const View<Char> transmitter = c.read(kName);

        auto msg = std::make_unique<TCanMessage>(m_doc.CanNode());
        msg->SetID(uint32_t(id64 & 0xFFFFFFFFu));
        msg->SetName(asciiString(name));
        msg->SetLength(length);
        msg->SetTransmitter(m_pool.get(transmitter));
        TCanMessage* m = msg.get();
        m_doc.CanNode()->Add(m->Name(), std::move(msg));
        m_messages.push_back(ReadMessage { m->ID(), m_signalNames.size() });

        m_signalLines.clear();
        while (m_next < m_text.size()) {
            const size_t at = m_next;
            const Line ln = takeLine();
            if (!isSignalLine(trimLeft(lineView(ln)))) {
                m_next = at;
                break;
            }
            m_signalLines.push_back(ln);
        }
        TDbcReader::reserveSignals(*m, m_signalLines.size());
        for (const Line& ln : m_signalLines)
            parseSignal(lineView(ln), m);
    }

    void parseSignal(View<Char> line, TCanMessage* msg)
    {
        Cursor<Char> c = cursor(line);
        c.read(kSignalKeyword);
        const View<Char> name = c.read(kName);
        const size_t afterName = c.pos;
        const View<Char> mux = c.read(kMultiplex);
        const size_t afterMux = c.pos;

        std::unique_ptr<TCanSignal> sig;
        bool isSwitch = false;
        if (isChar(mux, 'M')) {
            auto s = std::make_unique<TCanSignalMultiplexed>(msg);
            s->SetIsMultiplexerSwitch(true);
            isSwitch = true;
            sig = std::move(s);
        } else if (mux.size() >= 2 && mux[0] == 'm') {
            // The digits of the token; the usual "m<digits>" needs no copy.
            View<Char> digits = mux.substr(1);
            std::basic_string<Char> collected;
            for (Char ch : digits) {
                if (ch < '0' || ch > '9') {
                    for (Char d : mux)
                        if (d >= '0' && d <= '9')
                            collected += d;
                    digits = collected;
                    break;
                }
            }
            if (mux.back() == 'M')
                TDbcReader::noteDropped(m_doc, QStringLiteral("SG_ m<n>M"));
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
        sig->SetName(asciiString(name));

        c.pos = multiplexed ? afterMux : afterName;
        sig->SetStartBit(digitsToInt(c.read(kDigits)));
        sig->SetLength(digitsToInt(c.read(kDigits)));
        sig->SetByteOrder(static_cast<TByteOrder>(digitsToInt(c.read(kDigits))));
        sig->SetValueType(isChar(c.read(kSign), '+') ? TValueType::UNSIGNED : TValueType::SIGNED);
        sig->SetFactor(numberToDouble(c.read(kNumber)));
        sig->SetOffset(numberToDouble(c.read(kNumber)));
        sig->SetMinimum(numberToDouble(c.read(kNumber)));
        sig->SetMaximum(numberToDouble(c.read(kNumber)));
        sig->SetYUnit(readUnit(c));
        sig->SetReciever(m_pool.get(c.read(kName)));
        if (!c.read(kName).empty())
            TDbcReader::noteDropped(m_doc, QStringLiteral("SG_ Empfänger"));

        TCanSignal* raw = sig.get();
        msg->Add(raw->Name(), std::move(sig));
        m_signalNames.push_back(name);
        if (isSwitch)
            msg->SetMultiplexSwitcherSignal(static_cast<TCanSignalMultiplexed*>(raw));
    }

    // The unit between its quotes; without quotes the token of the unit set.
    QString readUnit(Cursor<Char>& c)
    {
        const View<Char> line = c.line;
        const size_t open = c.pos < line.size() ? find(line, '"', c.pos) : size_t(-1);
        if (open == size_t(-1)) {
            QString unit = decode(c.read(kUnit));
            unit.remove(QLatin1Char('"'));
            return unit;
        }
        const size_t close = find(line, '"', open + 1);
        if (close == size_t(-1)) {
            c.pos = line.size();
            return decode(trimBoth(line.substr(open + 1)));
        }
        c.pos = close + 1;
        return m_unitPool.get(line.substr(open + 1, close - open - 1));
    }

    void parseNodes(View<Char> line, View<Char> t)
    {
        Cursor<Char> c = cursor(line);
        c.read(kNodeKeyword);
        const View<Char> names = c.read(kNodeList);
        m_doc.CanNode()->SetName(asciiString(names));
        const View<Char> word = firstWord(t);
        if (!equals(word, "BU_"))
            noteDropped(word);
        else if (!trimBoth(names).empty())
            noteDropped(word); // node names: the writer writes an empty node list
    }

    // Position of the quote that closes a text opened before `from`, or -1. A quote after a
    // backslash belongs to the text.
    size_t findClosingQuote(size_t from)
    {
        if (m_noQuoteFrom != size_t(-1) && from >= m_noQuoteFrom)
            return size_t(-1);
        const Char* p = m_text.data();
        const size_t n = m_text.size();
        for (size_t i = from; i < n; ++i) {
            if (p[i] == '\\' && i + 1 < n && p[i + 1] == '"')
                ++i;
            else if (p[i] == '"')
                return i;
        }
        m_noQuoteFrom = from;
        return size_t(-1);
    }

    // The quoted text that opens at or after the cursor, over as many lines as it takes; the
    // reading goes on after the line that closes it. Null when the line has no quote there.
    std::optional<QString> quotedText(Line ln, const Cursor<Char>& c)
    {
        const View<Char> line = c.line;
        if (c.pos >= line.size())
            return std::nullopt;
        const size_t open = find(line, '"', c.pos);
        if (open == size_t(-1))
            return std::nullopt;
        const size_t absOpen = ln.begin + open;
        const size_t absClose = findClosingQuote(absOpen + 1);
        if (absClose == size_t(-1)) {
            // Unterminated: the rest of this line only.
            const QString rest = decode(line.substr(open));
            return cleanCommentText(rest);
        }
        if (absClose > ln.end)
            m_next = afterBreak(findBreak(absClose));
        return unescapeQuotes(decode(m_text.substr(absOpen + 1, absClose - absOpen - 1)));
    }

    void parseComment(Line ln)
    {
        const View<Char> line = lineView(ln);
        if (equals(trimBoth(line), "CM_"))
            return;
        Cursor<Char> c = cursor(line);
        c.read(kCommentKeyword);
        const size_t afterKeyword = c.pos;
        const View<Char> head = c.read(kCommentHead);
        if (!head.empty() && head[0] == '"') {
            std::optional<QString> text = quotedText(ln, cursor(line, afterKeyword));
            if (!text) {
                QString whole = decode(trimBoth(line));
                whole.remove(QLatin1String("CM_"));
                text = cleanCommentText(whole);
            }
            m_doc.GlobalComments().push_back(std::make_unique<TCanComment>(*text));
            return;
        }
        PendingComment comment;
        comment.typeElement = head;
        comment.msgIdOrNodeName = c.read(kDigits);
        if (equals(head, "SG_"))
            comment.signalName = c.read(kCommentHead);
        std::optional<QString> text = quotedText(ln, c);
        if (!text)
            text = cleanCommentText(decode(c.read(kCommentText)));
        comment.text = std::move(*text);
        m_comments.push_back(std::move(comment));
    }

    void parseValueType(View<Char> line)
    {
        Cursor<Char> c = cursor(line);
        c.read(kValueTypeKeyword);
        const View<Char> idTok = trimBoth(c.read(kDigits));
        if (idTok.empty()) {
            TDbcReader::noteDropped(m_doc, QStringLiteral("SIG_VALTYPE_"));
            return;
        }
        // Unsigned like the message lines: an extended identifier has bit 31 set.
        uint64_t id = 0;
        if (!digitsToUInt64(idTok, id) || id > 0xFFFFFFFFu)
            throw qz::EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(asciiString(idTok)));
        auto vt = std::make_unique<TCanSignalValueType>();
        vt->SetMsgID(uint32_t(id));
        vt->SetSignalName(asciiString(trimBoth(c.read(kValueTypeName))));
        vt->SetDataType(static_cast<TSignalExtendedValueType>(strToIntOrRaise(c.read(kValueTypeName))));
        m_doc.ValueTypes().push_back(std::move(vt));
    }

    // Element comments wait here until the messages are read; the parts other than the text
    // point into the DBC text.
    struct PendingComment {
        View<Char> typeElement;
        View<Char> msgIdOrNodeName;
        View<Char> signalName;
        QString text;
    };

    void keepPendingComments()
    {
        for (PendingComment& pc : m_comments) {
            auto cm = std::make_unique<TCanComment>();
            cm->SetTypeElement(asciiString(pc.typeElement));
            cm->SetMsgIDOrNodeName(asciiString(pc.msgIdOrNodeName));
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
        std::vector<bool> used(comments.size(), false);
        QHash<uint32_t, int> messageComments; // identifier -> first comment
        QHash<uint32_t, std::vector<int>> signalComments; // identifier -> comments in order
        for (size_t k = 0; k < comments.size(); ++k) {
            const PendingComment& cm = comments[k];
            uint32_t id = 0;
            if (equalsIgnoringCase(cm.typeElement, std::string_view("SG_")) && canonicalDecimal(cm.msgIdOrNodeName, id))
                signalComments[id].push_back(int(k));
        }
        // Backwards, so that insert() leaves the first comment of an identifier.
        for (size_t k = comments.size(); k-- > 0;) {
            const PendingComment& cm = comments[k];
            uint32_t id = 0;
            if (equalsIgnoringCase(cm.typeElement, std::string_view("BO_")) && canonicalDecimal(cm.msgIdOrNodeName, id))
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
            const View<Char>* names = m_signalNames.data() + read.firstSignal;
            if (st->size() * size_t(msg->Count()) > 4096) {
                // Many signals and comments in one message: by name instead of pairwise.
                std::unordered_map<std::string, int> byName;
                for (auto k = st->rbegin(); k != st->rend(); ++k)
                    byName.insert_or_assign(foldedKey(comments[size_t(*k)].signalName), *k);
                for (int s = 0; s < msg->Count(); ++s) {
                    const auto n = byName.find(foldedKey(names[s]));
                    if (n != byName.end()) {
                        msg->Signals(s)->SetComment(comments[size_t(n->second)].text);
                        used[size_t(n->second)] = true;
                    }
                }
                continue;
            }
            std::vector<bool> done(size_t(msg->Count()), false);
            for (int k : *st) {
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
                TDbcReader::noteDropped(m_doc, QStringLiteral("CM_ ") + asciiString(comments[k].typeElement));
        m_comments.clear();
        m_doc.ElementComments().clear();
    }

    TDbcFile& m_doc;
    View<Char> m_text;
    Encoding m_encoding;
    size_t m_next = 0; // where the next line starts
    size_t m_noQuoteFrom = size_t(-1);
    StringPool<Char> m_pool; // transmitters and receivers
    StringPool<Char> m_unitPool;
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
};

void readText(TDbcFile& doc, const QString& text)
{
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    DbcReader<char16_t>(doc, view, Encoding::Utf16).run();
}

} // namespace

void TDbcFile::LoadFromString(const QString& DbcText)
{
    readText(*this, DbcText);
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
    // A byte-order mark decides; without one the bytes are UTF-8 when they are valid UTF-8 (what
    // our writer produces), else Windows-1252. Qt's check is the one of its decoder (no overlong
    // forms, no surrogates) and runs at memory speed, which matters for files of several
    // megabytes. Bytes are read as they are; only the rare marked file is decoded first.
    if (qz::sniffBom(data)) {
        readText(*this, qz::decodeTextWithBom(data, qz::TextEncoding::Utf8));
    } else {
        const std::string_view bytes(data.constData(), size_t(data.size()));
        DbcReader<char>(*this, bytes, data.isValidUtf8() ? Encoding::Utf8 : Encoding::Windows1252).run();
    }
    m_fileName = QFileInfo(AFilename).fileName();
}
