// Runs the accept/reject table of the parser's header over the fixtures, in both modes.

#include "dbcTestSupport.h"

#include "platform/dbcparser/qzDbcParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// The first error of each rejected fixture (checked mode): position and a part of its text.
struct FirstError {
    // Counted from 1 like the positions in the diagnostics; an empty file is reported at 1, 1.
    uint32_t line;
    uint32_t column;
    // A part of the message is enough, so wording around it may change. The pointers refer to
    // string literals, which live as long as the program.
    const char* contains;
};

// Looks up expectations by fixture name. The map is built on the first call and stays until the
// program ends, so the returned reference and iterators into it remain valid.
const std::map<std::string, FirstError>& firstErrors()
{
    // Grammar errors point at the offending token, for example column 18 for the factor '0x10'.
    // Errors found by the checks, such as factor 0 or a duplicate id, point at the start of the
    // statement: column 1 for BO_, column 2 for an SG_ line with one leading blank.
    static const std::map<std::string, FirstError> errors = {
        { "empty-file.dbc", { 1, 1, "no DBC statement" } },
        { "message-missing-colon.dbc", { 5, 16, "':' expected after the message name, found '8'" } },
        { "signal-missing-at.dbc", { 6, 14, "'@' expected after the signal length" } },
        { "signal-missing-pipe.dbc", { 6, 12, "'|' expected between start bit and length" } },
        { "bad-byte-order.dbc", { 6, 14, "byte order 0 or 1 expected after '@', found '2'" } },
        { "bad-sign.dbc", { 6, 15, "value type '+' or '-' expected" } },
        { "bad-number.dbc", { 6, 18, "invalid factor '0x10'" } },
        { "truncated-signal-line.dbc", { 6, 19, "',' expected between factor and offset, found the end of the line" } },
        { "missing-receiver.dbc", { 6, 31, "receiver expected" } },
        { "missing-transmitter.dbc", { 5, 11, "transmitter expected, found the end of the line" } },
        { "name-starts-with-digit.dbc", { 5, 9, "message name '1Engine' must begin with a letter" } },
        { "signal-outside-message.dbc", { 5, 2, "signal outside a message" } },
        { "unterminated-comment.dbc", { 7, 13, "unterminated comment" } },
        { "unterminated-unit.dbc", { 6, 29, "unterminated unit" } },
        { "missing-semicolon.dbc", { 7, 25, "';' expected after the comment" } },
        { "unknown-keyword.dbc", { 7, 1, "unknown keyword 'bo_'" } },
        { "multiplex-indicator.dbc", { 6, 8, "invalid multiplex indicator 'x3'" } },
        { "little-endian-outside-message.dbc", { 6, 2, "does not fit into the 8 bytes of message 'M'" } },
        { "big-endian-outside-message.dbc", { 6, 2, "big endian) does not fit into the 1 bytes" } },
        { "signal-length-zero.dbc", { 6, 2, "length 0 is outside 1 to 64 bits" } },
        { "signal-length-65.dbc", { 6, 2, "length 65 is outside 1 to 64 bits" } },
        { "dlc-out-of-range.dbc", { 5, 1, "length 65 is above 64 bytes" } },
        { "duplicate-message-id.dbc", { 8, 1, "id 1 is already used by message 'M' (line 5)" } },
        { "duplicate-message-name.dbc", { 8, 1, "the name is already used (line 5)" } },
        { "duplicate-signal-name.dbc", { 7, 2, "signal 'S': the name is already used" } },
        { "standard-id-out-of-range.dbc", { 5, 1, "standard id 2048 is above 0x7FF" } },
        { "extended-id-out-of-range.dbc", { 5, 1, "extended id 0x20000000 is above 0x1FFFFFFF" } },
        { "factor-zero.dbc", { 6, 2, "factor 0" } },
        { "second-multiplexer-switch.dbc", { 7, 2, "second multiplexer switch" } },
        { "multiplexed-without-switch.dbc", { 7, 2, "has no multiplexer switch" } },
        { "valtype-unknown-signal.dbc", { 8, 1, "SIG_VALTYPE_ names signal 'T' of message 1" } },
        { "valtype-bad-type.dbc", { 8, 1, "value type 3 is not 0" } },
        { "valtype-length-mismatch.dbc", { 8, 1, "a float signal must be 32 bits long, the signal has 16" } },
        { "mux-value-unknown-switch.dbc", { 10, 1, "'C' is no multiplexer switch" } },
    };
    return errors;
}

// The fixture holds no state; it only brings in the table row, so each row becomes a test that
// passes or fails by itself.
class AcceptReject : public ::testing::TestWithParam<dbctest::TableRow> { };

TEST_P(AcceptReject, Fixture)
{
    const dbctest::TableRow& row = GetParam();
    const std::string text = dbctest::readFixture(row.fixture);

    dbc::Parser parser;
    parser.setLog(nullptr);
    // Only the verdict is kept and the database is dropped at once. The grammar pass runs first on
    // the same parser, whose results the checked pass below then replaces.
    const bool grammarOk = parser.parse(std::string_view(text), false) != nullptr;
    EXPECT_EQ(grammarOk, row.grammarAccepts) << parser.lastError();
    // Without checks an accepted file leaves no diagnostics at all, so warnings can come only from
    // checked mode. The text after << is evaluated just on failure, when the list has a first
    // entry.
    if (grammarOk) {
        EXPECT_TRUE(parser.diagnostics().empty()) << parser.diagnostics().front().text();
    }

    const bool checkedOk = parser.parse(std::string_view(text), true) != nullptr;
    EXPECT_EQ(checkedOk, row.checkedAccepts) << parser.lastError();
    const auto warnings = std::count_if(parser.diagnostics().begin(), parser.diagnostics().end(),
        [](const dbc::Diagnostic& d) { return d.severity == dbc::Severity::Warning; });
    if (checkedOk) {
        EXPECT_TRUE(parser.lastError().empty());
        // The table tells only whether there are warnings, not how many. This is compared for
        // accepted files only; a rejected one is judged by its first error.
        EXPECT_EQ(warnings > 0, row.checkedWarns);
    } else {
        const auto it = firstErrors().find(row.fixture);
        // A rejected row without an entry in firstErrors() fails here and prints the actual error,
        // so a new rejecting fixture needs both a table row and an expected position.
        ASSERT_NE(it, firstErrors().end()) << "no expected error for " << row.fixture << ": " << parser.lastError();
        const std::string where
            = "line " + std::to_string(it->second.line) + ", column " + std::to_string(it->second.column) + ": ";
        // The position has to open the text, while the message part may stand anywhere in it.
        EXPECT_EQ(parser.lastError().rfind(where, 0), 0u) << parser.lastError();
        EXPECT_NE(parser.lastError().find(it->second.contains), std::string::npos) << parser.lastError();
    }

    // The plain entry point gives the same verdict for the file.
    const std::string path = dbctest::fixtureDir() + "/" + row.fixture;
    // Only the low byte of the result is compared. The call reads the file by its path, so reading
    // and parsing are covered together.
    EXPECT_EQ(checkDbcFile(path.c_str()) & 0xFF, checkedOk ? 1 : 0);
}

// Makes a test name from the file name, for example factor_zero from factor-zero.dbc: the four
// characters of the extension go, and hyphens become underscores because GoogleTest allows only
// letters, digits and underscores. Two fixtures that differ only in - and _ would collide.
std::string rowName(const ::testing::TestParamInfo<dbctest::TableRow>& info)
{
    std::string name = info.param.fixture.substr(0, info.param.fixture.size() - 4);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptReject, ::testing::ValuesIn(dbctest::headerTable()), rowName);

// Keeps three lists in step: the header's table, the fixture files and the expected errors.
TEST(AcceptRejectTable, CoversEveryFixtureOnce)
{
    std::vector<std::string> listed;
    for (const auto& row : dbctest::headerTable())
        listed.push_back(row.fixture);
    // The order matters three times: adjacent_find sees only neighbouring duplicates,
    // binary_search needs sorted input, and the comparison with fixtureNames() is made element by
    // element.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "a fixture is listed twice";
    // Equality works both ways: a fixture without a row fails as well as a row without a fixture.
    EXPECT_EQ(listed, dbctest::fixtureNames());
    // Finds expectations left behind after a fixture was renamed or removed, which the row tests
    // would never look up.
    for (const auto& [fixture, expected] : firstErrors())
        EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), fixture)) << fixture;
}

} // namespace
