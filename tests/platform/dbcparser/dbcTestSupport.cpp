/*
 * Supplies the DBC parser tests with input and with something to compare. Fixtures and the
 * parser's header are both read through readFile, from folders fixed at build time; the header's
 * comment table yields the expected verdict for each fixture. dump turns a parsed database into
 * text, so two parses can be compared as strings, and withLineEnds makes variants of a text that
 * differ in their line ends.
 */
#include "dbcTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dbctest {

std::string fixtureDir()
{
    return std::string(QZ_TEST_SOURCE_DIR) + "/fixtures";
}

std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    // Looks in this one folder, not below it, and the extension has to be lower case. A missing
    // folder throws.
    for (const auto& e : std::filesystem::directory_iterator(fixtureDir()))
        if (e.path().extension() == ".dbc")
            names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting gives the tests the same sequence on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps \r\n as two bytes on Windows too, so the parser sees the file as stored.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // For an empty file this sets the fail bit on s, but str() still returns an empty string, so
    // an empty file is no error.
    s << in.rdbuf();
    return s.str();
}

std::string readFixture(const std::string& name)
{
    return readFile(fixtureDir() + "/" + name);
}

// Reads the table out of the header's comments. The line "//  a.dbc accept accept*" becomes a row
// with all three flags set; a verdict that does not begin with "accept" counts as rejected.
std::vector<TableRow> headerTable()
{
    std::istringstream in(readFile(std::string(QZ_SOURCE_ROOT) + "/platform/dbcparser/dbcParser.h"));
    std::vector<TableRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("//  ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(4));
        TableRow row;
        std::string grammar, checked;
        // Prose lines are dropped here, since their first word does not end in .dbc. The length
        // test comes first, because size() - 4 would wrap around for a shorter word.
        if (!(fields >> row.fixture >> grammar >> checked) || row.fixture.size() < 5
            || row.fixture.compare(row.fixture.size() - 4, 4, ".dbc") != 0)
            continue;
        row.grammarAccepts = grammar == "accept";
        // A prefix test, so that "accept*" counts as accepted as well as warned.
        row.checkedAccepts = checked.rfind("accept", 0) == 0;
        row.checkedWarns = checked == "accept*";
        rows.push_back(row);
    }
    return rows;
}

namespace {

std::string kind(dbc::ObjectKind k)
{
    return std::to_string(int(k));
}

void values(std::ostream& o, const std::vector<dbc::ValueDescription>& v)
{
    for (const auto& d : v)
        o << " " << d.value << "=\"" << d.text << "\"";
}

void value(std::ostream& o, const dbc::AttributeValue& v)
{
    // Quotes keep the text "5" apart from the number 5 in the dump.
    if (v.isString)
        o << "\"" << v.text << "\"";
    else
        o << v.number;
}

} // namespace

std::string dump(const dbc::Database& db)
{
    std::ostringstream o;
    // 17 digits tell any two different doubles apart; the default of 6 would print 0.1234567 and
    // 0.1234568 alike.
    o.precision(17);
    o << "version \"" << db.version << "\"\n";
    o << "ns";
    for (const auto& s : db.newSymbols)
        o << " " << s;
    o << "\n";
    for (const auto& n : db.nodes)
        o << "node " << n.name << " \"" << n.comment << "\"\n";
    for (const auto& t : db.valueTables) {
        o << "table " << t.name;
        values(o, t.values);
        o << "\n";
    }
    for (const auto& m : db.messages) {
        o << "message " << m.id << " " << m.name << " " << m.dlc << " " << m.transmitter << " \"" << m.comment << "\"";
        for (const auto& t : m.extraTransmitters)
            o << " tx:" << t;
        // Positions are part of the dump, so two texts with the same content but a shifted line
        // compare as different.
        o << " @" << m.location.line << ":" << m.location.column << "\n";
        for (const auto& s : m.signalList) {
            // Enums are cast to int because a scoped enum has no stream output. The sign is
            // written in DBC style, - for signed and + for unsigned.
            o << "  signal " << s.name << " mux" << int(s.muxRole) << "/" << s.muxValue << " " << s.startBit << "|"
              << s.length << "@" << int(s.byteOrder) << (s.isSigned ? "-" : "+") << " (" << s.factor << "," << s.offset
              << ") [" << s.minimum << "|" << s.maximum << "] \"" << s.unit << "\" type" << int(s.valueType) << " \""
              << s.comment << "\"";
            for (const auto& r : s.receivers)
                o << " rx:" << r;
            values(o, s.values);
            o << " @" << s.location.line << ":" << s.location.column << "\n";
        }
    }
    for (const auto& e : db.environmentVariables) {
        o << "env " << e.name << " " << e.type << " [" << e.minimum << "|" << e.maximum << "] \"" << e.unit << "\" "
          << e.initialValue << " " << e.id << " " << e.accessType << " size" << e.dataSize << " \"" << e.comment
          << "\"";
        for (const auto& n : e.accessNodes)
            o << " " << n;
        values(o, e.values);
        o << "\n";
    }
    for (const auto& c : db.comments)
        o << "comment \"" << c << "\"\n";
    for (const auto& d : db.attributeDefinitions) {
        o << "attrdef " << kind(d.object) << " " << d.name << " " << int(d.type) << " " << d.minimum << " "
          << d.maximum;
        for (const auto& e : d.enumValues)
            o << " enum:" << e;
        // Written only if present, so a missing default differs from a default of 0 or an empty
        // text.
        if (d.hasDefault) {
            o << " default ";
            value(o, d.defaultValue);
        }
        o << "\n";
    }
    for (const auto& a : db.attributes) {
        // All owner fields are written whatever the object kind, so a stray value in an unused one
        // shows up too.
        o << "attr " << a.name << " " << kind(a.object) << " " << a.nodeName << " " << a.messageId << " "
          << a.signalName << " " << a.envVarName << " ";
        value(o, a.value);
        o << "\n";
    }
    for (const auto& g : db.signalGroups) {
        o << "group " << g.messageId << " " << g.name << " " << g.repetitions;
        for (const auto& s : g.signalNames)
            o << " " << s;
        o << "\n";
    }
    for (const auto& x : db.extendedMultiplexing) {
        o << "mulval " << x.messageId << " " << x.signalName << " " << x.switchName;
        for (const auto& r : x.ranges)
            o << " " << r.from << "-" << r.to;
        o << "\n";
    }
    return o.str();
}

// \r\n, a lone \r and a lone \n each count as one line end: "a\r\nb\rc" with "\n" becomes
// "a\nb\nc".
std::string withLineEnds(const std::string& text, const std::string& lineEnd)
{
    std::string out;
    // Room for some growth when \n becomes \r\n; a longer result still works, with a reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // The bounds test covers a text that ends in \r.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += lineEnd;
        } else if (text[i] == '\n') {
            out += lineEnd;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace dbctest
