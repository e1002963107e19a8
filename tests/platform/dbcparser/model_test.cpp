// What the parser puts into the model, and how it reports.

#include "dbcTestSupport.h"

#include "platform/dbcparser/qzDbcParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Runs DBC fixtures and short inline texts through dbc::Parser and compares the resulting
// database, or the diagnostics kept by the parser, with exact values. Model tests mostly share one
// helper, which parses a named fixture with logging off and hands over the database; a null result
// means the text was refused. Tests about reporting hold a parser of their own, since lastError()
// and diagnostics() describe its latest parse. The later tests cover the file entry points and the
// split between grammar errors and the additional checked mode.
std::unique_ptr<dbc::Database> parseFixture(const std::string& name, bool checked = true)
{
    dbc::Parser parser;
    parser.setLog(nullptr);
    // The explicit std::string_view picks the overload that carries a length, so the text does not
    // end at its first zero byte.
    auto db = parser.parse(std::string_view(dbctest::readFixture(name)), checked);
    // ASSERT_ macros return without a value and so cannot stand in a function that returns one.
    // The failure is recorded here with the parser's reason, and the caller has to stop on a null
    // result itself.
    EXPECT_TRUE(db) << name << ": " << parser.lastError();
    return db;
}

// Checks one file from end to end: the plain fields of messages and signals, and the comments and
// value types that have to land on the right owner.
TEST(Model, WriterLayout)
{
    const auto db = parseFixture("writer-layout.dbc");
    ASSERT_TRUE(db);
    EXPECT_EQ(db->version, "");
    EXPECT_TRUE(db->nodes.empty());
    ASSERT_EQ(db->messages.size(), 2u);
    const dbc::Message& m1 = db->messages[0];
    EXPECT_EQ(m1.id, 100u);
    EXPECT_EQ(m1.name, "M1");
    EXPECT_EQ(m1.dlc, 8u);
    EXPECT_EQ(m1.transmitter, "Vector__XXX");
    EXPECT_EQ(m1.comment, "Message comment");
    EXPECT_EQ(m1.location.line, 10u);
    ASSERT_EQ(m1.signalList.size(), 4u);
    const dbc::Signal& temp = m1.signalList[1];
    EXPECT_EQ(temp.name, "Temp");
    EXPECT_EQ(temp.startBit, 8u);
    EXPECT_EQ(temp.length, 16u);
    EXPECT_EQ(temp.byteOrder, dbc::ByteOrder::LittleEndian);
    EXPECT_TRUE(temp.isSigned);
    EXPECT_DOUBLE_EQ(temp.factor, 0.1);
    EXPECT_DOUBLE_EQ(temp.offset, -40.0);
    // The limit is not worked out from length and sign: 65535 * 0.1 - 40 gives 6513.5, while a
    // signed 16-bit raw value would reach only 32767 * 0.1 - 40 = 3236.7.
    EXPECT_DOUBLE_EQ(temp.maximum, 6513.5);
    // The literal is split because a hex escape takes every hex digit that follows, so "\xB0C"
    // would be read as one escape. The first two bytes are the UTF-8 degree sign.
    EXPECT_EQ(temp.unit,
        "\xC2\xB0"
        "C");
    EXPECT_EQ(temp.receivers, std::vector<std::string> { "ECU2" });
    EXPECT_EQ(m1.signalList[0].comment, "Signal comment");
    EXPECT_DOUBLE_EQ(m1.signalList[2].factor, 1e-6);
    EXPECT_EQ(m1.signalList[3].valueType, dbc::ExtendedValueType::Float);

    const dbc::Message& mux = db->messages[1];
    // 2147484000 is 0x80000160. The model keeps the raw number, whose top bit marks an extended
    // frame, and frameId() gives the rest, 0x160.
    EXPECT_EQ(mux.id, 2147484000u);
    EXPECT_TRUE(mux.isExtended());
    EXPECT_EQ(mux.frameId(), 0x160u);
    ASSERT_EQ(mux.signalList.size(), 3u);
    EXPECT_EQ(mux.signalList[0].muxRole, dbc::MuxRole::Switch);
    EXPECT_EQ(mux.signalList[1].muxRole, dbc::MuxRole::Multiplexed);
    // 0 is a real multiplexer value, so muxRole and not muxValue has to tell whether a signal is
    // multiplexed.
    EXPECT_EQ(mux.signalList[1].muxValue, 0u);
    EXPECT_EQ(mux.signalList[2].muxValue, 1u);
    EXPECT_EQ(mux.signalList[2].byteOrder, dbc::ByteOrder::BigEndian);
    EXPECT_DOUBLE_EQ(mux.signalList[2].factor, 1.5e20);
    EXPECT_EQ(db->comments, std::vector<std::string> { "Global comment" });
    // Counted over both messages: 4 in the first and 3 in the second.
    EXPECT_EQ(db->signalCount(), 7u);
    // Comparing addresses shows that the lookups return the stored elements and not copies. The
    // key is the raw id including the extended bit, not the frame id.
    EXPECT_EQ(db->findMessage(2147484000u), &mux);
    EXPECT_EQ(mux.findSignal("B"), &mux.signalList[2]);
}

TEST(Model, NamespaceNodesAndLineEnds)
{
    const auto db = parseFixture("node-list-and-namespace.dbc");
    ASSERT_TRUE(db);
    EXPECT_EQ(db->version, "1.0");
    EXPECT_EQ(db->newSymbols.size(), 28u);
    // First and last entry together with the count show that the list keeps its order and loses
    // nothing at either end.
    EXPECT_EQ(db->newSymbols.front(), "NS_DESC_");
    EXPECT_EQ(db->newSymbols.back(), "SG_MUL_VAL_");
    ASSERT_EQ(db->nodes.size(), 3u);
    EXPECT_EQ(db->nodes[2].name, "Dashboard");
    ASSERT_EQ(db->messages.size(), 1u);
    EXPECT_EQ(db->messages[0].signalList[0].receivers, (std::vector<std::string> { "Gateway", "Dashboard" }));
}

// The node list goes on on indented lines; the next statement ends it, also after CR LF.
TEST(Model, NodeListOverSeveralLines)
{
    std::string text = dbctest::readFixture("multiline-node-list.dbc");
    for (const char* end : { "\n", "\r\n" }) {
        // Builds the text again with the wanted line end: the first pass leaves it as it was, the
        // second puts a CR before each LF.
        std::string t;
        for (char c : text)
            t += c == '\n' ? std::string(end) : std::string(1, c);
        dbc::Parser parser;
        parser.setLog(nullptr);
        const auto db = parser.parse(std::string_view(t), true);
        ASSERT_TRUE(db) << parser.lastError();
        std::vector<std::string> names;
        for (const dbc::Node& n : db->nodes)
            names.push_back(n.name);
        EXPECT_EQ(names, (std::vector<std::string> { "Gateway", "Engine", "Brakes", "Dashboard", "Logger" }));
        // The comment belongs to the last name in the list, so this also shows that the statements
        // after the list were read as such and not as more node names.
        EXPECT_EQ(db->nodes.back().comment, "Records everything");
        // A successful parse may still leave warnings, so the empty list asks for more than the
        // non-null result above.
        EXPECT_TRUE(parser.diagnostics().empty());
    }
    // An indented keyword after the list is a statement of its own.
    dbc::Parser parser;
    parser.setLog(nullptr);
    // Indentation alone does not continue the list. If it did, BO_, 1 and M would be taken for
    // further names and there would be no message.
    const auto db = parser.parse("BU_: A\n  BO_ 1 M: 8 A\n", true);
    ASSERT_TRUE(db) << parser.lastError();
    EXPECT_EQ(db->nodes.size(), 1u);
    EXPECT_EQ(db->messages.size(), 1u);
}

// LF, CR LF and a lone CR end lines alike: the same model, the same positions.
TEST(Model, LineEndsGiveTheSameModelAndPositions)
{
    for (const char* name : { "writer-layout.dbc", "multiline-comment.dbc", "attributes.dbc" }) {
        const std::string text = dbctest::readFixture(name);
        // Holds the dump of the first pass, the one with LF, which the CR LF and CR passes are
        // measured against.
        std::string first;
        for (const char* end : { "\n", "\r\n", "\r" }) {
            dbc::Parser parser;
            parser.setLog(nullptr);
            // The view looks into a temporary string that is gone after this statement, while the
            // dump below still reads the database. The model therefore has to own its texts.
            const auto db = parser.parse(std::string_view(dbctest::withLineEnds(text, end)), true);
            ASSERT_TRUE(db) << name << ": " << parser.lastError();
            // Quoted texts that run over several lines can hold the line ends of the input, so the
            // dump is brought back to LF before the comparison.
            const std::string dump = dbctest::withLineEnds(dbctest::dump(*db), "\n");
            if (first.empty())
                first = dump;
            else
                EXPECT_EQ(dump, first) << name;
        }
    }
    const std::string broken = dbctest::readFixture("missing-semicolon.dbc");
    for (const char* end : { "\n", "\r\n", "\r" }) {
        dbc::Parser parser;
        parser.setLog(nullptr);
        EXPECT_FALSE(parser.parse(std::string_view(dbctest::withLineEnds(broken, end)), false));
        EXPECT_EQ(parser.lastError().rfind("line 7, column 25: ", 0), 0u) << parser.lastError();
    }
}

TEST(Model, CommentsOverSeveralLinesWithEscapes)
{
    const auto db = parseFixture("multiline-comment.dbc");
    ASSERT_TRUE(db);
    ASSERT_EQ(db->comments.size(), 1u);
    // The stored text has the escapes resolved: plain quotes and a single backslash. The semicolon
    // inside the quotes does not end the statement, and the line breaks stay in the text.
    EXPECT_EQ(db->comments[0], "First line\nsecond line with a \"quote\" and a backslash \\ ;\nthird line");
    EXPECT_EQ(db->messages[0].comment, "Speed, filtered.\nUpdated every 10 ms");
    EXPECT_EQ(db->messages[0].signalList[0].comment, "multi\nline");
    EXPECT_EQ(db->nodes[0].comment, "The engine unit");
}

TEST(Model, NumberForms)
{
    const auto db = parseFixture("number-forms.dbc");
    ASSERT_TRUE(db);
    const auto& s = db->messages[0].signalList;
    ASSERT_EQ(s.size(), 5u);
    // EXPECT_DOUBLE_EQ allows a difference of four units in the last place, so different spellings
    // of a number need not give the very same bits.
    EXPECT_DOUBLE_EQ(s[0].factor, 0.001);
    EXPECT_DOUBLE_EQ(s[0].maximum, 0.255);
    EXPECT_DOUBLE_EQ(s[1].factor, 0.001);
    EXPECT_DOUBLE_EQ(s[1].offset, -100.0);
    EXPECT_DOUBLE_EQ(s[1].maximum, 100.0);
    EXPECT_DOUBLE_EQ(s[2].factor, 1.5e20);
    EXPECT_DOUBLE_EQ(s[2].maximum, 1.5e20);
    EXPECT_DOUBLE_EQ(s[3].factor, 1e-6);
    EXPECT_DOUBLE_EQ(s[3].offset, 0.5);
    EXPECT_DOUBLE_EQ(s[3].minimum, 2.0);
    // The minimum of 2 lies above this maximum of 0 and the checked parse still succeeds, so the
    // order of the two limits is not treated as an error.
    EXPECT_DOUBLE_EQ(s[3].maximum, 0.0);
    EXPECT_DOUBLE_EQ(s[4].offset, -40.0);
}

TEST(Model, UnitsAndTextsKeepTheirBytes)
{
    const auto db = parseFixture("unit-characters.dbc");
    ASSERT_TRUE(db);
    const auto& s = db->messages[0].signalList;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].unit, "%");
    EXPECT_EQ(s[0].receivers, std::vector<std::string> { "N" });
    // The blank is part of the unit: the closing quote ends it, not white space.
    EXPECT_EQ(s[1].unit, "km h");
    EXPECT_EQ(s[2].unit,
        "\xC2\xB0"
        "C");
    // A lone 0xB0 is the degree sign in Latin-1 and is not valid UTF-8. It has to come through
    // unchanged, so the parser may neither convert texts nor refuse them for their encoding.
    EXPECT_EQ(s[3].unit,
        "\xB0"
        "C");
    EXPECT_EQ(s[4].unit, "m/s\xC2\xB2");
    // The literal is cut before "e" because e is a hex digit too and would be drawn into the
    // escape \x9F.
    EXPECT_EQ(s[2].comment,
        "Gr\xC3\xB6\xC3\x9F"
        "e in \xC2\xB0"
        "C");
    EXPECT_EQ(s[3].comment,
        "Gr\xF6\xDF"
        "e in \xB0"
        "C");
}

TEST(Model, MultiplexingAndExtendedIds)
{
    const auto db = parseFixture("multiplexed-extended-id.dbc");
    ASSERT_TRUE(db);
    const dbc::Message& m = db->messages[0];
    // 0x98FEF1FE is 0x80000000 plus the 29-bit id 0x18FEF1FE, which frameId() returns on the next
    // line.
    EXPECT_EQ(m.id, 0x98FEF1FEu);
    EXPECT_EQ(m.frameId(), 0x18FEF1FEu);
    EXPECT_EQ(m.comment, "An extended frame");
    EXPECT_EQ(m.signalList[1].muxValue, 3u);
    EXPECT_DOUBLE_EQ(m.signalList[1].offset, -40.0);
    EXPECT_EQ(m.signalList[1].comment, "Vehicle speed");
    ASSERT_EQ(m.signalList[0].values.size(), 2u);
    EXPECT_EQ(m.signalList[0].values[1].text, "Temperature");
    EXPECT_EQ(m.signalList[3].valueType, dbc::ExtendedValueType::Float);

    const auto signedIds = parseFixture("signed-extended-id.dbc");
    ASSERT_TRUE(signedIds);
    // As a signed 32-bit number the same bits are -2147483296. The model holds the id unsigned, so
    // the top bit can be tested and the lookup by id works.
    EXPECT_EQ(signedIds->messages[0].id, 2147484000u);
    EXPECT_EQ(signedIds->messages[0].signalList[0].valueType, dbc::ExtendedValueType::Float);

    const auto ext = parseFixture("extended-multiplexing.dbc");
    ASSERT_TRUE(ext);
    // This role joins the two others: the signal is present only for switch value 1 and itself
    // selects further signals.
    EXPECT_EQ(ext->messages[0].signalList[1].muxRole, dbc::MuxRole::MultiplexedSwitch);
    EXPECT_EQ(ext->messages[0].signalList[1].muxValue, 1u);
    ASSERT_EQ(ext->extendedMultiplexing.size(), 3u);
    // Extended multiplexing is kept in a list of the database and refers to signals by name. The
    // ranges stand beside the single muxValue of the signal and do not replace it.
    const auto& x = ext->extendedMultiplexing[1];
    EXPECT_EQ(x.signalName, "S2");
    EXPECT_EQ(x.switchName, "S1");
    ASSERT_EQ(x.ranges.size(), 2u);
    EXPECT_EQ(x.ranges[1].from, 5u);
    EXPECT_EQ(x.ranges[1].to, 7u);
}

TEST(Model, AttributesValueTablesEnvironmentGroups)
{
    const auto attrs = parseFixture("attributes.dbc");
    ASSERT_TRUE(attrs);
    ASSERT_EQ(attrs->attributeDefinitions.size(), 9u);
    const auto& sendType = attrs->attributeDefinitions[3];
    EXPECT_EQ(sendType.name, "GenMsgSendType");
    EXPECT_EQ(sendType.object, dbc::ObjectKind::Message);
    EXPECT_EQ(sendType.type, dbc::AttributeDefinition::Type::Enum);
    EXPECT_EQ(sendType.enumValues, (std::vector<std::string> { "Cyclic", "NotUsed", "IfActive" }));
    // The default is part of the definition, not an entry in the attributes list. hasDefault keeps
    // a missing default apart from one that happens to be empty or 0.
    EXPECT_TRUE(sendType.hasDefault);
    EXPECT_EQ(sendType.defaultValue.text, "Cyclic");
    EXPECT_DOUBLE_EQ(attrs->attributeDefinitions[4].minimum, -3.4e38);
    EXPECT_EQ(attrs->attributeDefinitions[6].object, dbc::ObjectKind::NodeSignal);
    ASSERT_EQ(attrs->attributes.size(), 9u);
    EXPECT_EQ(attrs->attributes[0].value.text, "CAN FD");
    EXPECT_EQ(attrs->attributes[4].object, dbc::ObjectKind::Signal);
    EXPECT_EQ(attrs->attributes[4].signalName, "Sig");
    EXPECT_DOUBLE_EQ(attrs->attributes[4].value.number, 1.5);
    // A node-signal relation needs all three keys: the node, the message id and the signal name. A
    // plain signal attribute, as in entry 4, belongs to no particular node.
    const auto& rel = attrs->attributes[6];
    EXPECT_EQ(rel.object, dbc::ObjectKind::NodeSignal);
    EXPECT_EQ(rel.nodeName, "ECU2");
    EXPECT_EQ(rel.messageId, 300u);
    EXPECT_EQ(rel.signalName, "Sig");
    EXPECT_DOUBLE_EQ(rel.value.number, 500.0);

    const auto tables = parseFixture("value-tables.dbc");
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->valueTables.size(), 2u);
    EXPECT_EQ(tables->valueTables[0].values[0].value, -1);
    // A table without entries is kept as an empty one and still counts in the list.
    EXPECT_TRUE(tables->valueTables[1].values.empty());
    const auto& gear = tables->messages[0].signalList[0].values;
    ASSERT_EQ(gear.size(), 4u);
    // Together with the -1 above this needs a range that no 32-bit integer type covers.
    EXPECT_EQ(gear[3].value, 4294967295);
    EXPECT_EQ(tables->environmentVariables[0].values.size(), 2u);

    const auto env = parseFixture("environment-variables.dbc");
    ASSERT_TRUE(env);
    ASSERT_EQ(env->environmentVariables.size(), 3u);
    EXPECT_EQ(env->environmentVariables[0].accessNodes, (std::vector<std::string> { "ECU1", "ECU2" }));
    EXPECT_EQ(env->environmentVariables[0].comment, "Speed of the vehicle");
    EXPECT_EQ(env->environmentVariables[1].dataSize, 8u);
    EXPECT_DOUBLE_EQ(env->environmentVariables[2].initialValue, 0.5);
    EXPECT_EQ(env->nodes[1].comment, "The second unit");

    const auto groups = parseFixture("signal-groups-and-transmitters.dbc");
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->messages[0].extraTransmitters, (std::vector<std::string> { "A", "B" }));
    ASSERT_EQ(groups->signalGroups.size(), 1u);
    EXPECT_EQ(groups->signalGroups[0].signalNames, (std::vector<std::string> { "X", "Y" }));
}

// ---- diagnostics and log ---------------------------------------------------------------------

TEST(Diagnostics, TextNamesLineAndColumn)
{
    const dbc::Diagnostic error { dbc::Severity::Error, 12, 5, "bad" };
    const dbc::Diagnostic warning { dbc::Severity::Warning, 3, 1, "odd" };
    // Only warnings name their severity. Errors go straight from the position to the message,
    // which the prefix tests in this file rely on.
    EXPECT_EQ(error.text(), "line 12, column 5: bad");
    EXPECT_EQ(warning.text(), "line 3, column 1: warning: odd");
}

TEST(Diagnostics, LogGetsEveryLineInTextOrderAndDefaultsToStandardError)
{
    const std::string text = dbctest::readFixture("comment-unknown-message.dbc") + "BO_ 1 Again: 8 N\n";
    std::ostringstream log;
    dbc::Parser parser;
    parser.setLog(&log);
    EXPECT_FALSE(parser.parse(std::string_view(text), true));
    std::string expected;
    for (const auto& d : parser.diagnostics())
        expected += d.text() + "\n";
    EXPECT_EQ(log.str(), expected);
    EXPECT_EQ(parser.diagnostics().size(), 7u); // six warnings, then the duplicate id
    // Six warnings come first in the list, yet lastError() holds the error: warnings do not count
    // as the reason for a refusal.
    EXPECT_EQ(parser.lastError().rfind("line 15, column 1: ", 0), 0u) << parser.lastError();

    // The default log is std::cerr (the stream, not the process's file descriptor).
    std::ostringstream captured;
    // rdbuf returns the former buffer. It has to be put back before captured goes out of scope, or
    // std::cerr would write into a destroyed buffer; for that reason no ASSERT_ stands between the
    // two calls.
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    dbc::Parser byDefault;
    byDefault.parse("BO_ 1 M 8 N\n", false);
    std::cerr.rdbuf(old);
    // The position is that of the token found instead: in "BO_ 1 M 8 N" the 8 is the ninth
    // character.
    EXPECT_EQ(captured.str(), "line 1, column 9: ':' expected after the message name, found '8'\n");

    dbc::Parser silent;
    silent.setLog(nullptr);
    EXPECT_FALSE(silent.parse("BO_ 1 M 8 N\n", false));
    // Switching the log off silences the output only; the reason can still be asked for.
    EXPECT_FALSE(silent.lastError().empty());
}

TEST(Diagnostics, GoesOnAfterAnErrorAndStopsAtOneHundred)
{
    const std::string text = "VERSION \"\"\n"
                             "BO_ 1 M: 8 N\n"
                             " SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n"
                             " SG_ B : 8|8@3+ (1,0) [0|0] \"\" N\n"
                             " SG_ C : 16|8@1+ (1,0) [0|0] \"\" N\n"
                             "CM_ BO_ 1 \"x\"\n"
                             "BO_ 2 M2 8 N\n"
                             " SG_ D : 0|8@1+ (1,0) [0|0] \"\" N\n"
                             "BO_ 3 M3: 8 N\n"
                             " SG_ E : 0|8@1+ (1,0) [0|0] \"\" N\n";
    dbc::Parser parser;
    parser.setLog(nullptr);
    EXPECT_FALSE(parser.parse(text.c_str(), true));
    std::vector<std::string> lines;
    // Cuts each text at its first colon, which follows the column, so that just the position is
    // left for the comparison.
    for (const auto& d : parser.diagnostics())
        lines.push_back(d.text().substr(0, d.text().find(':')));
    // One error for each broken statement: byte order 3, the missing semicolon and the missing
    // colon. Signal D after the broken BO_ 2 line adds no "signal outside a message", and the
    // sound lines between are read without complaint.
    EXPECT_EQ(lines, (std::vector<std::string> { "line 4, column 14", "line 6, column 14", "line 7, column 10" }));

    std::string many = "VERSION \"\"\n";
    for (int i = 0; i < 500; ++i)
        many += "BO_ x\n";
    EXPECT_FALSE(parser.parse(many.c_str(), false));
    // 100 errors and one closing entry that says why the parser stopped; the other 400 bad lines
    // are not reported.
    EXPECT_EQ(parser.diagnostics().size(), 101u);
    EXPECT_NE(parser.diagnostics().back().message.find("too many errors"), std::string::npos);
}

TEST(Diagnostics, ParserIsReusableAndHandlesOddInput)
{
    dbc::Parser parser;
    parser.setLog(nullptr);
    // The cast names the const char* overload. A null pointer has no text and so no position,
    // hence the bare message.
    EXPECT_FALSE(parser.parse(static_cast<const char*>(nullptr), true));
    EXPECT_EQ(parser.lastError(), "no text given");
    EXPECT_TRUE(parser.parse("VERSION \"\"\n", true));
    // The same parser just failed, so this shows that a new parse clears the earlier error.
    EXPECT_TRUE(parser.lastError().empty());
    EXPECT_TRUE(parser.diagnostics().empty());
    // Blank lines alone are refused, as a file needs at least one statement.
    EXPECT_FALSE(parser.parse(" \r\n\t\n", true));

    // A zero byte is text like any other inside quotes, an error elsewhere.
    const std::string zeroInComment("CM_ \"a\0b\";\n", 11);
    // The length 11 counts the zero byte and the final LF; without it the string would end after
    // the a.
    const auto db = parser.parse(std::string_view(zeroInComment), true);
    ASSERT_TRUE(db) << parser.lastError();
    EXPECT_EQ(db->comments[0], std::string("a\0b", 3));
    const std::string zeroOutside("VERSION \"\"\n\0", 12);
    EXPECT_FALSE(parser.parse(std::string_view(zeroOutside), true));
    EXPECT_EQ(
        parser.lastError(), "line 2, column 1: a DBC keyword expected at the start of a statement, found byte 0x00");
}

TEST(CheckFile, ReportsReasonsOrUnreadableFiles)
{
    std::ostringstream log;
    std::string error;
    EXPECT_TRUE(dbc::checkFile(dbctest::fixtureDir() + "/writer-layout.dbc", &log, &error));
    EXPECT_TRUE(log.str().empty());
    EXPECT_TRUE(error.empty());

    EXPECT_FALSE(dbc::checkFile(dbctest::fixtureDir() + "/factor-zero.dbc", &log, &error));
    EXPECT_EQ(error.rfind("line 6, column 2: signal 'S': factor 0", 0), 0u) << error;
    // The log was still empty after the first file, so it now holds exactly the line that error
    // received, with a line end.
    EXPECT_EQ(log.str(), error + "\n");

    const std::string missing = dbctest::fixtureDir() + "/no-such-file.dbc";
    EXPECT_FALSE(dbc::checkFile(missing, nullptr, &error));
    // A file that cannot be read has no position to report, and a null log is accepted.
    EXPECT_EQ(error, "cannot read the file '" + missing + "'");
    EXPECT_EQ(checkDbcFile(missing.c_str()), 0);
    EXPECT_EQ(checkDbcFile(dbctest::fixtureDir().c_str()), 0); // a folder
    EXPECT_EQ(checkDbcFile(nullptr), 0);
}

} // namespace

namespace {

TEST(Checks, DuplicateSignalNameInALongMessage)
{
    // 64 bytes are 512 bits. S0 to S39 fill bits 0 to 319 and the second S7 takes 400 to 407, so
    // it fits and overlaps nothing: the name is the only fault.
    std::string text = "BO_ 1 Long: 64 N\n";
    for (int i = 0; i < 40; ++i)
        text += " SG_ S" + std::to_string(i) + " : " + std::to_string(i * 8) + "|8@1+ (1,0) [0|0] \"\" N\n";
    text += " SG_ S7 : 400|8@1+ (1,0) [0|0] \"\" N\n";
    dbc::Parser parser;
    parser.setLog(nullptr);
    EXPECT_TRUE(parser.parse(text.c_str(), false));
    EXPECT_FALSE(parser.parse(text.c_str(), true));
    EXPECT_EQ(parser.lastError(), "line 42, column 2: signal 'S7': the name is already used in message 'Long'");
}

} // namespace
