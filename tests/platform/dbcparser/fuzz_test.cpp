// Deterministic mutation fuzzing over the fixtures: truncations, bit flips, inserted and removed
// bytes. Runs in CI under AddressSanitizer; a crash, a hang or a broken invariant fails it.

#include "dbcTestSupport.h"

#include "platform/dbcparser/dbcParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Checks what holds for any input, valid or not.
void parseAndCheck(const std::string& text, const char* what)
{
    // One parser serves both runs, so state left by the first would show in the second. The errors
    // and diagnostics read below belong to the checked run, which has to stay last.
    dbc::Parser parser;
    parser.setLog(nullptr);
    const bool grammarOk = parser.parse(std::string_view(text), false) != nullptr;
    const bool checkedOk = parser.parse(std::string_view(text), true) != nullptr;
    // Checked mode only adds rules.
    EXPECT_TRUE(grammarOk || !checkedOk) << what;
    if (checkedOk) {
        EXPECT_TRUE(parser.lastError().empty()) << what;
        return;
    }
    ASSERT_FALSE(parser.lastError().empty()) << what;
    EXPECT_EQ(parser.lastError().rfind("line ", 0), 0u) << what << ": " << parser.lastError();
    // An upper bound, not the exact count: \r\n adds two, so "a\r\nb" allows 3 lines.
    uint32_t lines = 1;
    for (char c : text)
        lines += c == '\n' || c == '\r';
    for (const auto& d : parser.diagnostics()) {
        EXPECT_GE(d.line, 1u) << what;
        EXPECT_LE(d.line, lines) << what;
        EXPECT_GE(d.column, 1u) << what;
        // One past the text's length is allowed for an error at its very end; for an empty text
        // that is column 1.
        EXPECT_LE(d.column, text.size() + 1) << what;
    }
}

TEST(Fuzz, EveryTruncationOfEveryFixture)
{
    for (const std::string& name : dbctest::fixtureNames()) {
        const std::string text = dbctest::readFixture(name);
        // Starts with the empty text and stops one byte short of the whole. There is one parse per
        // byte, so large fixtures make this test slow quickly.
        for (size_t n = 0; n < text.size(); ++n)
            parseAndCheck(text.substr(0, n), name.c_str());
    }
}

TEST(Fuzz, RandomMutationsOfEveryFixture)
{
    static const char kSpecial[] = { '"', ';', ':', '|', '@', '(', ')', '[', ']', ',', '-', '+', 'e', 'E', '.', '\\',
        '\n', '\r', '\0', ' ', '\t', 'M', 'm', '9', '\xB0', '\xFF' };
    // The values are used with % rather than a standard distribution, whose results may differ
    // between libraries.
    std::mt19937 rng(20240611); // fixed seed: the same variants in every run
    for (const std::string& name : dbctest::fixtureNames()) {
        const std::string original = dbctest::readFixture(name);
        if (original.empty())
            continue;
        for (int round = 0; round < 150; ++round) {
            std::string text = original;
            const int edits = 1 + int(rng() % 4);
            // An erase can empty the text, and rng() % 0 would be undefined.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const size_t at = rng() % text.size();
                switch (rng() % 5) {
                case 0:
                    // Flips one of the eight bits: '0' (0x30) with bit 0 flipped becomes '1'.
                    text[at] = char(uint8_t(text[at]) ^ uint8_t(1u << (rng() % 8)));
                    break;
                case 1:
                    // sizeof equals the number of entries, as the elements are single chars and
                    // the list has no added terminator.
                    text.insert(text.begin() + long(at), kSpecial[rng() % sizeof kSpecial]);
                    break;
                case 2:
                    // Near the end fewer bytes are removed, since erase stops at the end of the
                    // text.
                    text.erase(at, 1 + rng() % 8);
                    break;
                case 3:
                    text[at] = kSpecial[rng() % sizeof kSpecial];
                    break;
                default: { // repeat a piece: long lines, duplicate statements
                    const size_t len = 1 + rng() % 64;
                    // substr returns a copy, cut short at the end of the text, so inserting into
                    // the same string does not disturb the piece.
                    text.insert(at, text.substr(rng() % text.size(), len));
                    break;
                }
                }
            }
            parseAndCheck(text, (name + " round " + std::to_string(round)).c_str());
        }
    }
}

TEST(Fuzz, LongAndExtremeTokens)
{
    const std::string digits(5000, '9');
    const std::string name(100000, 'a');
    // Aims at number limits and lengths. 4294967295 is the largest 32-bit value, so adding a
    // length of 64 in 32 bits would wrap to 63. The two backslash runs differ in parity: the odd
    // one leaves an unpaired backslash before the closing quote.
    const std::vector<std::string> texts = {
        "BO_ " + digits + " M: 8 N\n",
        "BO_ 1 " + name + ": 8 N\n SG_ " + name + " : 0|8@1+ (1,0) [0|0] \"\" N\n",
        "BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (1" + digits + ",0) [0|0] \"\" N\n",
        "BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (1e99999,0) [0|0] \"\" N\n",
        "BO_ 1 M: 8 N\n SG_ S m" + digits + " : 0|8@1+ (1,0) [0|0] \"\" N\n",
        "BO_ 1 M: 8 N\n SG_ S : 4294967295|64@0+ (1,0) [0|0] \"\" N\n",
        "BO_ 1 M: 4294967295 N\n SG_ S : 4294967295|64@1+ (1,0) [0|0] \"\" N\n",
        "CM_ \"" + std::string(100000, '\\') + "\";\n",
        "CM_ \"" + std::string(99999, '\\') + "\";\n",
        "VAL_TABLE_ T " + digits + " \"x\";\n",
        "SG_MUL_VAL_ 1 A B 5-;\n",
        std::string(100000, '\n'),
        std::string(50000, '\r') + "x",
    };
    // The label is cut to 40 characters because some texts are 100000 long.
    for (const std::string& text : texts)
        parseAndCheck(text, text.substr(0, 40).c_str());
}

} // namespace
