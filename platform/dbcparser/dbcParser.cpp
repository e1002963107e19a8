/*
 * Reads DBC text statement by statement into a Database and collects what is wrong with it as
 * diagnostics. Parser::parse() sets up one ParseRun per text; its run() loops over statement(),
 * which looks up the keyword and calls the matching parse method. Those methods take tokens from
 * the scanner and either fill db_ directly or queue entries for resolve(), which runs after the
 * reading. A SyntaxError ends the current statement only: run() records it and goes on further
 * down. context_ remembers between statements whether an SG_ line has a message to belong to, and
 * one counted error makes run() return null.
 */
#include "platform/dbcparser/dbcParser.h"

#include "platform/dbcparser/dbcParseRun.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace dbc {

namespace detail {

namespace {

// Limits the reading only: at the 100th error run() adds one more that says so and stops. Errors
// that resolve() finds afterwards are not cut off.
constexpr size_t kMaxErrors = 100;

// Unknown has no entry in the table below; it is the answer of lookup() when nothing matches, and
// parseNodes() relies on it to tell a node name from the next statement.
enum class Keyword {
    Version,
    NewSymbols,
    BitTiming,
    Nodes,
    ValueTable,
    Message,
    Signal,
    EnvironmentVariable,
    EnvironmentData,
    Comment,
    AttributeDefinition,
    AttributeDefault,
    Attribute,
    Values,
    AttributeDefinitionRelation,
    AttributeDefaultRelation,
    AttributeRelation,
    SignalGroup,
    SignalValueType,
    Transmitters,
    ExtendedMultiplexing,
    Skipped, // accepted up to its ';', not modelled
    Unknown,
};

struct KeywordEntry {
    std::string_view text;
    Keyword keyword;
};

// The frequent ones first: a large file is mostly SG_ lines.
constexpr KeywordEntry kKeywords[] = {
    { "SG_", Keyword::Signal },
    { "BO_", Keyword::Message },
    { "CM_", Keyword::Comment },
    { "BA_", Keyword::Attribute },
    { "VAL_", Keyword::Values },
    { "SIG_VALTYPE_", Keyword::SignalValueType },
    { "BA_DEF_", Keyword::AttributeDefinition },
    { "BA_DEF_DEF_", Keyword::AttributeDefault },
    { "VAL_TABLE_", Keyword::ValueTable },
    { "BO_TX_BU_", Keyword::Transmitters },
    { "SG_MUL_VAL_", Keyword::ExtendedMultiplexing },
    { "SIG_GROUP_", Keyword::SignalGroup },
    { "EV_", Keyword::EnvironmentVariable },
    { "ENVVAR_DATA_", Keyword::EnvironmentData },
    { "BA_DEF_REL_", Keyword::AttributeDefinitionRelation },
    { "BA_DEF_DEF_REL_", Keyword::AttributeDefaultRelation },
    { "BA_REL_", Keyword::AttributeRelation },
    { "VERSION", Keyword::Version },
    { "NS_", Keyword::NewSymbols },
    { "BS_", Keyword::BitTiming },
    { "BU_", Keyword::Nodes },
    { "SGTYPE_", Keyword::Skipped },
    { "SGTYPE_VAL_", Keyword::Skipped },
    { "SIG_TYPE_REF_", Keyword::Skipped },
    { "SIGTYPE_VALTYPE_", Keyword::Skipped },
    { "BA_DEF_SGTYPE_", Keyword::Skipped },
    { "BA_SGTYPE_", Keyword::Skipped },
    { "CAT_DEF_", Keyword::Skipped },
    { "CAT_", Keyword::Skipped },
    { "FILTER", Keyword::Skipped },
    { "EV_DATA_", Keyword::Skipped },
    { "NS_DESC_", Keyword::Skipped },
};

// Whole words are compared, so BA_ does not match BA_DEF_ and the order of the table affects
// speed, not the result. The test of the first character saves most full comparisons.
Keyword lookup(std::string_view word)
{
    if (word.size() == 3 && word[0] == 'S' && word[1] == 'G' && word[2] == '_')
        return Keyword::Signal;
    for (const KeywordEntry& k : kKeywords)
        if (k.text.size() == word.size() && k.text[0] == word[0] && k.text == word)
            return k.keyword;
    return Keyword::Unknown;
}

// On false, kind is left as it was, so an object that starts as Network stays so.
bool objectKeyword(std::string_view word, ObjectKind& kind)
{
    if (word == "BU_")
        kind = ObjectKind::Node;
    else if (word == "BO_")
        kind = ObjectKind::Message;
    else if (word == "SG_")
        kind = ObjectKind::Signal;
    else if (word == "EV_")
        kind = ObjectKind::EnvironmentVariable;
    else
        return false;
    return true;
}

// Kept apart from objectKeyword() so that BA_DEF_ refuses the relation keywords and BA_DEF_REL_
// refuses the plain ones.
bool relationKeyword(std::string_view word, ObjectKind& kind)
{
    if (word == "BU_BO_REL_")
        kind = ObjectKind::NodeMessage;
    else if (word == "BU_SG_REL_")
        kind = ObjectKind::NodeSignal;
    else if (word == "BU_EV_REL_")
        kind = ObjectKind::NodeEnvironment;
    else
        return false;
    return true;
}

} // namespace

// Names the character at p for error messages. The end is tested first because p may stand behind
// the last character, where nothing may be read.
std::string describeChar(const char* p, const char* end)
{
    if (p >= end)
        return "the end of the text";
    // Plain char can be signed; without the cast a byte such as 0xE4 would be negative and index
    // the digit table out of bounds. As it is, 0xE4 gives 14 and 4, hence "byte 0xE4".
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\n' || c == '\r')
        return "the end of the line";
    if (c >= 0x21 && c < 0x7F)
        return std::string("'") + char(c) + "'";
    if (c == ' ' || c == '\t')
        return "a blank";
    static const char hex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + hex[c >> 4] + hex[c & 15];
}

// The database exists from the start, as the parse methods write to it without a test. run() moves
// it out at the end, so an object of this class is good for one run().
ParseRun::ParseRun(std::string_view text, bool checked, std::vector<Diagnostic>& diagnostics)
    : s_(text)
    , checked_(checked)
    , diagnostics_(diagnostics)
    , db_(std::make_unique<Database>())
{
    // A UTF-8 byte-order mark before the first statement.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        s_.accept('\xEF');
        s_.accept('\xBB');
        s_.accept('\xBF');
    }
}

// errors_ is what run() goes by, so an error has to come through here; pushing it to diagnostics_
// directly would still hand out the database.
void ParseRun::error(Location at, std::string message)
{
    ++errors_;
    diagnostics_.push_back({ Severity::Error, at.line, at.column, std::move(message) });
}

// Leaves errors_ alone: a text with nothing but warnings still yields a database.
void ParseRun::warning(Location at, std::string message)
{
    diagnostics_.push_back({ Severity::Warning, at.line, at.column, std::move(message) });
}

std::unique_ptr<Database> ParseRun::run()
{
    s_.skipSpace();
    if (s_.atEnd()) {
        error(s_.location(), "the text holds no DBC statement");
        return nullptr;
    }
    while (!s_.atEnd()) {
        s_.skipSpace();
        if (s_.atEnd())
            break;
        // Needed for progress: a statement that fails on its first character leaves the cursor
        // here, and without the comparison below the loop would try the same place for ever.
        const char* startPtr = s_.cursor();
        try {
            statement();
        } catch (const SyntaxError& e) {
            error(e.where, e.message);
            if (errors_ >= kMaxErrors) {
                error(s_.location(), "too many errors, the rest of the text is not read");
                break;
            }
            // Go on at the next line, unless the failed statement ran onto a new line (a ';'
            // statement whose end was missing): then the next statement starts there.
            if (!s_.atLineStart() || s_.cursor() == startPtr)
                s_.skipRestOfLine();
        }
    }
    // Runs even after syntax errors, so that one pass reports faults of grammar and of meaning
    // together.
    resolve();
    // Reading and the separate checks of resolve() each add findings in their own order. Sorting
    // brings them into text order, stable so that findings at the same place keep theirs;
    // Parser::parse() then takes the first error as the earliest one.
    std::stable_sort(diagnostics_.begin(), diagnostics_.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    // Counts the errors of resolve() as well, so this test has to come after it.
    if (errors_ > 0)
        return nullptr;
    return std::move(db_);
}

void ParseRun::statement()
{
    // Taken before the keyword is read, so that stored locations and errors point at its first
    // character.
    const Location at = s_.location();
    const std::string_view word = s_.word();
    if (word.empty())
        s_.fail("a DBC keyword expected at the start of a statement, found " + describeChar(s_.cursor(), s_.end()));
    const Keyword keyword = lookup(word);

    // Handled before the switch because SG_ is the one keyword that must not reset context_.
    if (keyword == Keyword::Signal) {
        if (context_ == Context::SkippingSignals) {
            s_.skipRestOfLine();
            return;
        }
        if (context_ != Context::InMessage) {
            context_ = Context::SkippingSignals; // one error for a block of stray signal lines
            s_.failAt(at, "signal outside a message: SG_ must follow a BO_ line or another SG_ line");
        }
        parseSignal(at);
        return;
    }
    // Any other keyword closes the message, even an unknown one: an SG_ line after a CM_ statement
    // is a stray one. A line that does not begin with a word fails further up and leaves the
    // message open.
    context_ = Context::None;

    switch (keyword) {
    case Keyword::Version:
        s_.quoted(db_->version, "version text", false);
        s_.expectLineEnd("the version text");
        break;
    case Keyword::NewSymbols:
        parseNewSymbols();
        break;
    case Keyword::BitTiming:
        parseBitTiming();
        break;
    case Keyword::Nodes:
        parseNodes();
        break;
    case Keyword::ValueTable:
        parseValueTable(at);
        break;
    case Keyword::Message:
        // If parseMessage() throws, this value stays and the signal lines that follow are skipped
        // without further errors. With InMessage they would be added to the message before, since
        // the failed one has been removed.
        context_ = Context::SkippingSignals; // until the message line is read completely
        parseMessage(at);
        context_ = Context::InMessage;
        break;
    case Keyword::EnvironmentVariable:
        parseEnvironmentVariable(at);
        break;
    case Keyword::EnvironmentData:
        parseEnvironmentData(at);
        break;
    case Keyword::Comment:
        parseComment(at);
        break;
    case Keyword::AttributeDefinition:
        parseAttributeDefinition(at, false);
        break;
    case Keyword::AttributeDefinitionRelation:
        parseAttributeDefinition(at, true);
        break;
    case Keyword::AttributeDefault:
        parseAttributeDefault(at, false);
        break;
    case Keyword::AttributeDefaultRelation:
        parseAttributeDefault(at, true);
        break;
    case Keyword::Attribute:
        parseAttribute(at);
        break;
    case Keyword::AttributeRelation:
        parseAttributeRelation(at);
        break;
    case Keyword::Values:
        parseValues(at);
        break;
    case Keyword::SignalGroup:
        parseSignalGroup(at);
        break;
    case Keyword::SignalValueType:
        parseSignalValueType(at);
        break;
    case Keyword::Transmitters:
        parseTransmitters(at);
        break;
    case Keyword::ExtendedMultiplexing:
        parseExtendedMultiplexing(at);
        break;
    case Keyword::Skipped:
        s_.skipStatement(at);
        break;
    // Dealt with above; the label only completes the switch.
    case Keyword::Signal:
        break;
    case Keyword::Unknown:
        s_.failAt(at, "unknown keyword '" + std::string(word) + "'");
    }
}

// ---- line statements -------------------------------------------------------------------------

void ParseRun::parseNewSymbols()
{
    // Names such as CM_ or BA_ are ordinary entries of this list. They have to be consumed here,
    // or statement() would take them for the start of a statement.
    s_.expect(':', "after NS_");
    // Symbols may follow on the same line, then on indented lines; the list ends at the first
    // line that starts without a blank.
    for (;;) {
        s_.skipBlanks();
        while (!s_.atLineEnd()) {
            db_->newSymbols.emplace_back(s_.identifier("symbol"));
            s_.skipBlanks();
        }
        s_.skipLineEnd();
        // An empty line does not end the list. When the next line starts with, say, BS_, the
        // peeked character is neither a blank nor a line end, and that line is left for
        // statement().
        if (s_.atEnd() || !(isBlank(s_.peek()) || s_.atLineEnd()))
            return;
    }
}

// Accepts an empty entry, a baud rate alone, or a rate with both registers, as in "BS_: 500000 :
// 1,2". The numbers are checked for form and range and then dropped, as Database has no field for
// them.
void ParseRun::parseBitTiming()
{
    s_.expect(':', "after BS_");
    s_.skipBlanks();
    if (!s_.atLineEnd()) {
        s_.unsignedNumber("baud rate", std::numeric_limits<uint32_t>::max());
        s_.skipBlanks();
        if (s_.accept(':')) {
            s_.unsignedNumber("bit timing register 1", std::numeric_limits<uint32_t>::max());
            s_.expect(',', "between the bit timing registers");
            s_.unsignedNumber("bit timing register 2", std::numeric_limits<uint32_t>::max());
        }
    }
    s_.expectLineEnd("the bit timing");
}

void ParseRun::parseNodes()
{
    s_.expect(':', "after BU_");
    for (;;) {
        s_.skipBlanks();
        if (s_.atLineEnd()) {
            // Like every list of names, the node list may go on on the following lines: those
            // that are indented and start with a name that is no keyword.
            const std::string_view next = s_.nextLineIndentedWord();
            // After "BU_: A B", an indented line "C D" continues the list. An indented "BO_ 100
            // ..." ends it, because BO_ is a keyword, and so does a line that starts with a digit.
            // The line end is still unread at that point and is skipped after the loop.
            if (next.empty() || lookup(next) != Keyword::Unknown || isDigit(next[0]))
                break;
            s_.skipLineEnd();
            continue;
        }
        db_->nodes.push_back({ std::string(s_.identifier("node name")), {} });
    }
    s_.skipLineEnd();
}

// The cast brings both notations to the same id: -2147483548 becomes 2147483748, which is
// 0x80000064, the extended frame id 100. Statements bound to one line pass false for multiLine,
// those that end with ';' pass true.
uint32_t ParseRun::messageId(bool multiLine)
{
    // Some writers give extended ids (bit 31 set) as signed 32-bit numbers.
    const int64_t v = s_.signedNumber(
        "message id", std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(), multiLine);
    return static_cast<uint32_t>(v);
}

// Adds the message first and fills it in place, so that parseSignal() finds it as the last one.
// The length may be any 32-bit number here; the limit of 64 belongs to checkMessages().
void ParseRun::parseMessage(Location at)
{
    Message& m = db_->messages.emplace_back();
    m.location = at;
    try {
        m.id = messageId(false);
        m.name = s_.identifier("message name");
        s_.expect(':', "after the message name");
        m.dlc = uint32_t(s_.unsignedNumber("message length", std::numeric_limits<uint32_t>::max()));
        m.transmitter = s_.identifier("transmitter");
        s_.expectLineEnd("the transmitter");
    } catch (...) {
        // A half-read message must not stay: resolve() would check it and attach statements to it.
        db_->messages.pop_back();
        throw;
    }
}

// Relies on statement() calling it only in context InMessage: then the list of messages is not
// empty and its last one is the owner. A failed signal is removed again but leaves the context
// alone, so the following SG_ lines still go to the same message.
void ParseRun::parseSignal(Location at)
{
    std::vector<Signal>& list = db_->messages.back().signalList;
    if (list.capacity() == 0)
        list.reserve(8); // most messages hold a handful of signals: fewer moves while they grow
    Signal& sig = list.emplace_back();
    try {
        parseSignalFields(sig);
    } catch (...) {
        list.pop_back();
        throw;
    }
    sig.location = at;
}

// Reads, for example, Speed m3 : 8|16@1+ (0.1,0) [0|250] "km/h" ECU1 as multiplexed for switch
// value 3, start bit 8, length 16, little endian, unsigned, factor 0.1 and offset 0. It checks the
// form only; whether the signal fits its message is left to checkMessages().
void ParseRun::parseSignalFields(Signal& sig)
{
    sig.name = s_.identifier("signal name");
    s_.skipBlanks();
    // Without a colon right after the name, the next word has to be the multiplex indicator.
    if (s_.peek() != ':') {
        const Location muxAt = s_.location();
        const std::string_view mux = s_.word();
        bool ok = false;
        if (mux == "M") {
            sig.muxRole = MuxRole::Switch;
            ok = true;
        } else if (mux.size() >= 2 && mux[0] == 'm') {
            // For m12M the loop gives v = 12 and stops at n = 3; one character is left and it is
            // an M, so the signal is both multiplexed and a switch. The loop also stops once v
            // exceeds 32 bits, which keeps v far from overflowing its 64: m4294967296 is refused
            // as invalid.
            size_t n = 1;
            uint64_t v = 0;
            while (n < mux.size() && isDigit(mux[n]) && v <= std::numeric_limits<uint32_t>::max())
                v = v * 10 + uint64_t(mux[n++] - '0');
            // n is still 1 when no digit follows the m, so "mM" or "mx" is not accepted.
            if (n > 1 && v <= std::numeric_limits<uint32_t>::max()) {
                sig.muxValue = uint32_t(v);
                if (n == mux.size()) {
                    sig.muxRole = MuxRole::Multiplexed;
                    ok = true;
                } else if (n + 1 == mux.size() && mux[n] == 'M') {
                    sig.muxRole = MuxRole::MultiplexedSwitch;
                    ok = true;
                }
            }
        }
        if (!ok) {
            // A missing word or a digit, as in "SG_ Speed 8|16@1+", points to a forgotten colon
            // rather than a wrong indicator. The word has been read already, so its length is
            // taken off the cursor to show its first character.
            if (mux.empty() || isDigit(mux[0]))
                s_.failAt(muxAt,
                    "':' expected after the signal name, found " + describeChar(s_.cursor() - mux.size(), s_.end()));
            s_.failAt(muxAt, "invalid multiplex indicator '" + std::string(mux) + "' (M, m<n> or m<n>M expected)");
        }
    }
    s_.expect(':', "after the signal name");
    sig.startBit = uint32_t(s_.unsignedNumber("start bit", std::numeric_limits<uint32_t>::max()));
    s_.expect('|', "between start bit and length");
    sig.length = uint32_t(s_.unsignedNumber("signal length", std::numeric_limits<uint32_t>::max()));
    s_.expect('@', "after the signal length");
    s_.skipBlanks();
    if (s_.accept('0'))
        sig.byteOrder = ByteOrder::BigEndian;
    else if (s_.accept('1'))
        sig.byteOrder = ByteOrder::LittleEndian;
    else
        s_.fail("byte order 0 or 1 expected after '@', found " + describeChar(s_.cursor(), s_.end()));
    s_.skipBlanks();
    // isSigned is false from the start, so '+' only has to be consumed.
    if (s_.accept('-'))
        sig.isSigned = true;
    else if (!s_.accept('+'))
        s_.fail("value type '+' or '-' expected after the byte order, found " + describeChar(s_.cursor(), s_.end()));
    s_.expect('(', "before the factor");
    sig.factor = s_.realNumber("factor");
    s_.expect(',', "between factor and offset");
    sig.offset = s_.realNumber("offset");
    s_.expect(')', "after the offset");
    s_.expect('[', "before the minimum");
    sig.minimum = s_.realNumber("minimum");
    s_.expect('|', "between minimum and maximum");
    sig.maximum = s_.realNumber("maximum");
    s_.expect(']', "after the maximum");
    s_.quoted(sig.unit, "unit", false);
    // Blanks and commas both separate, in any number: "A,B", "A B" and "A,,B" give the same two
    // receivers.
    for (;;) {
        s_.skipBlanks();
        if (s_.atLineEnd())
            break;
        if (s_.accept(','))
            continue;
        sig.receivers.emplace_back(s_.identifier("receiver"));
    }
    // At least one name is required. The placeholder Vector__XXX is stored like any other
    // receiver.
    if (sig.receivers.empty())
        s_.fail("receiver expected after the unit (Vector__XXX when there is none)");
    s_.skipLineEnd();
}

// ---- statements that end with ';' ------------------------------------------------------------

void ParseRun::endStatement(const char* what)
{
    // Remembers where the ';' belongs before line ends are skipped, so a missing one is reported
    // behind the statement and not at the start of the next. The cursor may then already stand on
    // the next line, which is the case where run() goes on without skipping.
    s_.skipBlanks();
    const Location after = s_.location();
    s_.skipSpace();
    if (!s_.accept(';'))
        s_.failAt(after, std::string("';' expected after ") + what + ", found " + describeChar(s_.cursor(), s_.end()));
}

// Reads pairs of number and quoted text and consumes the closing ';' itself, so callers must not
// call endStatement() as well. A list without pairs is accepted, and a repeated number is kept
// twice, in text order.
void ParseRun::valueDescriptions(std::vector<ValueDescription>& out)
{
    out.reserve(4);
    for (;;) {
        s_.skipSpace();
        if (s_.accept(';'))
            return;
        ValueDescription& v = out.emplace_back();
        v.value
            = s_.signedNumber("value", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), true);
        s_.quoted(v.text, "value description", true);
    }
}

void ParseRun::parseValueTable(Location at)
{
    ValueTable& t = db_->valueTables.emplace_back();
    t.location = at;
    t.name = s_.identifier("value table name", true);
    valueDescriptions(t.values);
}

void ParseRun::parseValues(Location at)
{
    PendingValues& p = values_.emplace_back();
    p.location = at;
    s_.skipSpace();
    // The first character decides: VAL_ 100 Gear 0 "P" 1 "R" ; is about signal Gear of message
    // 100, while VAL_ EnvGear 0 "Off" ; is about an environment variable. The minus sign counts
    // because messageId() takes ids written as signed numbers.
    if (isDigit(s_.peek()) || s_.peek() == '-') {
        p.messageId = messageId(true);
        p.name = s_.identifier("signal name", true);
    } else {
        p.forEnvironment = true;
        p.name = s_.identifier("message id or environment variable name", true);
    }
    valueDescriptions(p.values);
}

void ParseRun::parseEnvironmentVariable(Location at)
{
    EnvironmentVariable& e = db_->environmentVariables.emplace_back();
    e.location = at;
    e.name = s_.identifier("environment variable name", true);
    s_.expect(':', "after the environment variable name", true);
    e.type = uint32_t(s_.unsignedNumber("environment variable type", 2, true));
    s_.expect('[', "before the minimum", true);
    e.minimum = s_.realNumber("minimum", true);
    s_.expect('|', "between minimum and maximum", true);
    e.maximum = s_.realNumber("maximum", true);
    s_.expect(']', "after the maximum", true);
    s_.quoted(e.unit, "unit", true);
    e.initialValue = s_.realNumber("initial value", true);
    e.id = uint32_t(s_.unsignedNumber("environment variable id", std::numeric_limits<uint32_t>::max(), true));
    e.accessType = s_.identifier("access type", true);
    // At least one access node is needed, and a comma must be followed by another name, stricter
    // than in nameList().
    for (;;) {
        e.accessNodes.emplace_back(s_.identifier("access node", true));
        s_.skipSpace();
        if (!s_.accept(','))
            break;
    }
    endStatement("the access nodes");
}

// Queued, since the EV_ statement it belongs to may come later in the text.
void ParseRun::parseEnvironmentData(Location at)
{
    PendingEnvData& d = envData_.emplace_back();
    d.location = at;
    d.name = s_.identifier("environment variable name", true);
    s_.expect(':', "after the environment variable name", true);
    d.size = uint32_t(s_.unsignedNumber("data size", std::numeric_limits<uint32_t>::max(), true));
    endStatement("the data size");
}

// Meant to be called directly after a failed word(): if the word is empty, the cursor still stands
// on the character to be named.
std::string ParseRun::describeWord(std::string_view word) const
{
    return word.empty() ? describeChar(s_.cursor(), s_.end()) : "'" + std::string(word) + "'";
}

// The caller skips the space beforehand, so that the error points at the keyword. At most one of
// the three names is written for each kind, which is what lets parseComment() pass the same string
// for all of them; the others keep their values.
void ParseRun::objectReference(std::string_view expected, ObjectKind& kind, uint32_t& id, std::string& nodeName,
    std::string& signalName, std::string& envVarName)
{
    const Location kindAt = s_.location();
    const std::string_view word = s_.word();
    if (!objectKeyword(word, kind))
        s_.failAt(kindAt, std::string(expected) + ", found " + describeWord(word));
    switch (kind) {
    case ObjectKind::Node:
        nodeName = s_.identifier("node name", true);
        break;
    case ObjectKind::Message:
        id = messageId(true);
        break;
    case ObjectKind::Signal:
        id = messageId(true);
        signalName = s_.identifier("signal name", true);
        break;
    default:
        envVarName = s_.identifier("environment variable name", true);
        break;
    }
}

void ParseRun::parseComment(Location at)
{
    s_.skipSpace();
    // A text right after CM_ belongs to the whole database and can be stored at once. Any other
    // comment waits in comments_ until its object can be looked up.
    if (s_.peek() == '"') {
        std::string& text = db_->comments.emplace_back();
        s_.quoted(text, "comment", true);
        endStatement("the comment");
        return;
    }
    PendingComment& c = comments_.emplace_back();
    c.location = at;
    // A comment keeps the node, signal or environment variable name in one field.
    objectReference(
        "BU_, BO_, SG_, EV_ or a quoted text expected after CM_", c.object, c.messageId, c.name, c.name, c.name);
    s_.quoted(c.text, "comment", true);
    endStatement("the comment");
}

void ParseRun::parseAttributeDefinition(Location at, bool relation)
{
    AttributeDefinition& d = db_->attributeDefinitions.emplace_back();
    d.location = at;
    s_.skipSpace();
    // For BA_DEF_ the keyword may be absent, and the definition stays at Network. A relation has
    // no such form, so there a quote at this place is an error.
    if (s_.peek() != '"') {
        const Location kindAt = s_.location();
        const std::string_view kind = s_.word();
        const bool ok = relation ? relationKeyword(kind, d.object) : objectKeyword(kind, d.object);
        if (!ok)
            s_.failAt(kindAt,
                std::string(relation ? "BU_BO_REL_, BU_SG_REL_ or BU_EV_REL_" : "BU_, BO_, SG_, EV_")
                    + " or the quoted attribute name expected, found " + describeWord(kind));
    } else if (relation) {
        s_.fail("BU_BO_REL_, BU_SG_REL_ or BU_EV_REL_ expected before the attribute name");
    }
    s_.quoted(d.name, "attribute name", true);
    s_.skipSpace();
    const Location typeAt = s_.location();
    const std::string_view type = s_.word();
    // The bounds of all three number types are read as reals, so INT and HEX accept them in the
    // same notation as FLOAT.
    if (type == "INT" || type == "HEX" || type == "FLOAT") {
        d.type = type == "INT" ? AttributeDefinition::Type::Int
            : type == "HEX"    ? AttributeDefinition::Type::Hex
                               : AttributeDefinition::Type::Float;
        d.minimum = s_.realNumber("minimum", true);
        d.maximum = s_.realNumber("maximum", true);
    } else if (type == "STRING") {
        d.type = AttributeDefinition::Type::String;
    } else if (type == "ENUM") {
        d.type = AttributeDefinition::Type::Enum;
        // The list ends at the first thing that is not a quoted text. The result of accept() is
        // ignored on purpose of the syntax here: "Off","On" and "Off" "On" both give two values.
        for (;;) {
            s_.skipSpace();
            if (s_.peek() != '"')
                break;
            s_.quoted(d.enumValues.emplace_back(), "enumeration value", true);
            s_.skipSpace();
            s_.accept(',');
        }
    } else {
        s_.failAt(typeAt, "attribute type INT, HEX, FLOAT, STRING or ENUM expected, found " + describeWord(type));
    }
    endStatement("the attribute definition");
}

// The notation decides between text and number, not the attribute's definition, which may come
// later in the text or be missing.
void ParseRun::attributeValue(AttributeValue& out)
{
    s_.skipSpace();
    if (s_.peek() == '"') {
        out.isString = true;
        s_.quoted(out.text, "attribute value", true);
    } else {
        out.number = s_.realNumber("attribute value", true);
    }
}

// Waits in defaults_ because the BA_DEF_ that it completes may stand further down.
void ParseRun::parseAttributeDefault(Location at, bool relation)
{
    PendingDefault& d = defaults_.emplace_back();
    d.location = at;
    d.relation = relation;
    s_.quoted(d.name, "attribute name", true);
    attributeValue(d.value);
    endStatement("the default value");
}

void ParseRun::parseAttribute(Location at)
{
    Attribute& a = db_->attributes.emplace_back();
    a.location = at;
    s_.quoted(a.name, "attribute name", true);
    s_.skipSpace();
    // A character that can begin a value means that no object is named, and the attribute stays
    // with the network. In BA_ "Cycle" BO_ 100 50; the B leads to objectReference(), which takes
    // BO_ and 100 and leaves 50 as the value.
    if (s_.peek() != '"' && !isDigit(s_.peek()) && s_.peek() != '-' && s_.peek() != '+' && s_.peek() != '.')
        objectReference("BU_, BO_, SG_, EV_ or the attribute value expected", a.object, a.messageId, a.nodeName,
            a.signalName, a.envVarName);
    attributeValue(a.value);
    endStatement("the attribute value");
}

void ParseRun::parseAttributeRelation(Location at)
{
    Attribute& a = db_->attributes.emplace_back();
    a.location = at;
    s_.quoted(a.name, "attribute name", true);
    s_.skipSpace();
    const Location kindAt = s_.location();
    const std::string_view kind = s_.word();
    if (!relationKeyword(kind, a.object))
        s_.failAt(kindAt, "BU_BO_REL_, BU_SG_REL_ or BU_EV_REL_ expected after the attribute name");
    a.nodeName = s_.identifier("node name", true);
    // After the test above just three kinds are possible, so default is NodeEnvironment. The
    // signal form carries an extra keyword, as in BU_SG_REL_ ECU1 SG_ 100 Speed 5; the message
    // form goes straight from the node to the id.
    switch (a.object) {
    case ObjectKind::NodeMessage:
        a.messageId = messageId(true);
        break;
    case ObjectKind::NodeSignal: {
        s_.skipSpace();
        const Location sgAt = s_.location();
        if (s_.word() != "SG_")
            s_.failAt(sgAt, "SG_ expected after the node name of a BU_SG_REL_ attribute");
        a.messageId = messageId(true);
        a.signalName = s_.identifier("signal name", true);
        break;
    }
    default:
        a.envVarName = s_.identifier("environment variable name", true);
        break;
    }
    attributeValue(a.value);
    endStatement("the attribute value");
}

// Consumes the ';' like valueDescriptions(), so no endStatement() may follow. An empty list
// passes.
void ParseRun::nameList(std::vector<std::string>& out, const char* what)
{
    for (;;) {
        s_.skipSpace();
        if (s_.accept(';'))
            return;
        if (s_.accept(','))
            continue;
        out.emplace_back(s_.identifier(what, true));
    }
}

// Stored at once, as a group keeps its message id and signal names as written; resolve() only
// checks that they exist.
void ParseRun::parseSignalGroup(Location at)
{
    SignalGroup& g = db_->signalGroups.emplace_back();
    g.location = at;
    g.messageId = messageId(true);
    g.name = s_.identifier("signal group name", true);
    g.repetitions = uint32_t(s_.unsignedNumber("repetitions", std::numeric_limits<uint32_t>::max(), true));
    s_.expect(':', "after the repetitions", true);
    nameList(g.signalNames, "signal name");
}

void ParseRun::parseSignalValueType(Location at)
{
    PendingValueType& v = valueTypes_.emplace_back();
    v.location = at;
    v.messageId = messageId(true);
    v.signalName = s_.identifier("signal name", true);
    s_.expect(':', "after the signal name", true);
    // Any 32-bit number is read; resolve() decides whether it is a known type.
    v.type = uint32_t(s_.unsignedNumber("value type", std::numeric_limits<uint32_t>::max(), true));
    endStatement("the value type");
}

void ParseRun::parseTransmitters(Location at)
{
    PendingTransmitters& t = transmitters_.emplace_back();
    t.location = at;
    t.messageId = messageId(true);
    s_.expect(':', "after the message id", true);
    nameList(t.nodes, "transmitter");
}

void ParseRun::parseExtendedMultiplexing(Location at)
{
    ExtendedMultiplexing& x = db_->extendedMultiplexing.emplace_back();
    x.location = at;
    x.messageId = messageId(true);
    x.signalName = s_.identifier("signal name", true);
    x.switchName = s_.identifier("multiplexer switch name", true);
    // "1-3, 5-5" gives the ranges 1 to 3 and 5 to 5. A single value needs both ends, and a
    // backward range is accepted here and left to resolve().
    for (;;) {
        auto& r = x.ranges.emplace_back();
        r.from = uint32_t(s_.unsignedNumber("switch value", std::numeric_limits<uint32_t>::max(), true));
        s_.expect('-', "in the switch value range");
        r.to = uint32_t(s_.unsignedNumber("switch value", std::numeric_limits<uint32_t>::max()));
        s_.skipSpace();
        if (!s_.accept(','))
            break;
    }
    endStatement("the switch value ranges");
}

} // namespace detail

// ---- the public classes ----------------------------------------------------------------------

std::string Diagnostic::text() const
{
    std::string out = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    // Only warnings carry a mark; a line without one is an error.
    if (severity == Severity::Warning)
        out += "warning: ";
    out += message;
    return out;
}

// Diagnostics go to the standard error stream by default. parse() tests log_ before each use, so
// null means no log output.
Parser::Parser()
    : log_(&std::cerr)
{
}

Parser::~Parser() = default;

std::unique_ptr<Database> Parser::parse(const char* text, bool checked)
{
    // Must be caught here, as building a string_view from a null pointer is undefined. There is no
    // position to report, so lastError_ gets the bare message without line and column.
    if (!text) {
        diagnostics_.clear();
        diagnostics_.push_back({ Severity::Error, 0, 0, "no text given" });
        lastError_ = diagnostics_.front().message;
        if (log_)
            *log_ << lastError_ << '\n' << std::flush;
        return nullptr;
    }
    // The explicit string_view selects the other overload; passing the pointer on would call this
    // one again.
    return parse(std::string_view(text), checked);
}

// ParseRun writes straight into diagnostics_, so the results of an earlier text are cleared first.
// With warnings alone, lastError_ stays empty and the database is returned.
std::unique_ptr<Database> Parser::parse(std::string_view text, bool checked)
{
    diagnostics_.clear();
    lastError_.clear();
    detail::ParseRun run(text, checked, diagnostics_);
    std::unique_ptr<Database> db = run.run();
    for (const Diagnostic& d : diagnostics_) {
        // The list is in text order by now, so this keeps the earliest error and passes over
        // warnings before it.
        if (d.severity == Severity::Error && lastError_.empty())
            lastError_ = d.text();
    }
    if (log_ && !diagnostics_.empty()) {
        for (const Diagnostic& d : diagnostics_)
            *log_ << d.text() << '\n';
        log_->flush();
    }
    return db;
}

} // namespace dbc
