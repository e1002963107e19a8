// The exact JSON text of the framework configuration: escapes, numbers, pretty forms.

#include "base/qzException.h"
#include "base/qzJson.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstring>

namespace {

using json = nlohmann::ordered_json;

std::string compactOf(const json& v)
{
    return qz::JsonToCompact(v);
}

TEST(HalvetJsonWriter, EscapesEachUtf16UnitAndTheShortForms)
{
    struct Row {
        const char* name;
        std::string in;
        const char* out;
    };
    const Row rows[] = {
        { "umlaut", "\xC3\xA4", R"("\u00E4")" },
        { "solidus", "/sdi/log/", R"("\/sdi\/log\/")" },
        { "beyond BMP", "\xF0\x9F\x98\x80", R"("\uD83D\uDE00")" },
        { "tab and line feed", "\t\n", R"("\t\n")" },
        { "short escapes", "\"\\\b\f\r", R"("\"\\\b\f\r")" },
        { "unit separator", std::string(1, '\x1F'), R"("\u001F")" },
        { "nul", std::string(1, '\0'), R"("\u0000")" },
        // Only units below U+0020 and above U+007F are escaped: DEL goes out as it is.
        { "delete", "\x7F", "\"\x7F\"" },
        { "euro sign", "\xE2\x82\xAC", R"("\u20AC")" },
        { "plain ascii", "abc XYZ 09~", R"("abc XYZ 09~")" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(compactOf(json(r.in)), r.out) << r.name;
}

TEST(HalvetJsonWriter, FloatsShortestExactAndIntegersExact)
{
    // Every float as the shortest text that reads back as the same double, and still a float
    // (a point or an exponent); integers exactly as held.
    struct Row {
        const char* name;
        json in;
        const char* out;
    };
    const Row rows[] = {
        { "widened single", json(static_cast<double>(0.1f)), "0.10000000149011612" },
        { "one millionth", json(1e-6), "1e-6" },
        { "1e20", json(1e20), "1e20" },
        { "1.5e-7", json(1.5e-7), "1.5e-7" },
        { "0.001", json(0.001), "0.001" },
        { "fifteen digits", json(123456789012345.0), "123456789012345.0" },
        { "1e15", json(1e15), "1e15" },
        { "integral float", json(1.0), "1.0" },
        { "negative", json(-2.5), "-2.5" },
        { "negative zero", json(-0.0), "-0.0" },
        { "0.05", json(0.05), "0.05" },
        { "seventeen digits", json(0.30000000000000004), "0.30000000000000004" },
        { "pi", json(3.141592653589793), "3.141592653589793" },
        { "largest double", json(1.7976931348623157e308), "1.7976931348623157e308" },
        { "smallest subnormal", json(5e-324), "5e-324" },
        { "big integer exact", json(int64_t { 123456789012345678 }), "123456789012345678" },
        { "unsigned 64", json(uint64_t { 18446744073709551615ull }), "18446744073709551615" },
        { "int64 min", json(INT64_MIN), "-9223372036854775808" },
    };
    for (const Row& r : rows) {
        EXPECT_EQ(compactOf(r.in), r.out) << r.name;
        const json back = qz::JsonParse(std::string_view(r.out));
        ASSERT_FALSE(back.is_discarded()) << r.name;
        EXPECT_EQ(back.is_number_float(), r.in.is_number_float()) << r.name;
        EXPECT_EQ(back, r.in) << r.name;
        if (r.in.is_number_float()) {
            const double a = r.in.get<double>();
            const double b = back.get<double>();
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << r.name;
        }
    }
    // NaN and the infinities have no JSON form: nothing is written as null.
    for (const double v : { std::nan(""), HUGE_VAL, -HUGE_VAL })
        EXPECT_THROW((void)compactOf(json(v)), qz::EConvertError) << v;
}

TEST(HalvetJsonWriter, CarriedValuesKeepTheirValueAndKind)
{
    // Values read from a text and written back: the spelling of a number may change, never its
    // value or its kind; of a duplicate member the last value is kept.
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        { R"({"a":1.0})", R"({"a":1.0})" },
        { R"({"a":0.12345678901234567})", R"({"a":0.12345678901234566})" },
        { R"({"a":123456789012345678})", R"({"a":123456789012345678})" },
        { R"({"a":1.23456789012345678E17})", R"({"a":123456789012345680.0})" },
        { R"({"a":99999999999999999999})", R"({"a":1e20})" },
        { R"({"a":1e2,"b":-0.0,"c":1E-6,"d":1.7976931348623157E308})",
            R"({"a":100.0,"b":-0.0,"c":1e-6,"d":1.7976931348623157e308})" },
        { R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})" },
        { R"({ "x" : [ true , false , null ] , "y" : { } , "z" : [ ] })", R"({"x":[true,false,null],"y":{},"z":[]})" },
    };
    for (const Row& r : rows) {
        const json v = qz::JsonParse(std::string_view(r.in));
        ASSERT_FALSE(v.is_discarded()) << r.in;
        EXPECT_EQ(compactOf(v), r.out) << r.in;
        // Written twice (and read back in between) the bytes stay the same.
        EXPECT_EQ(compactOf(qz::JsonParse(compactOf(v))), r.out) << r.in;
    }
}

TEST(HalvetJsonWriter, PrettyAtFourAndTwoBlanks)
{
    const json v = qz::JsonParse(std::string_view(R"({"module":"Gps","list":[1,{"a":"\/"}],"empty":{},"none":[]})"));
    EXPECT_EQ(qz::JsonToPretty(v, 4),
        "{\n"
        "    \"module\": \"Gps\",\n"
        "    \"list\": [\n"
        "        1,\n"
        "        {\n"
        "            \"a\": \"\\/\"\n"
        "        }\n"
        "    ],\n"
        "    \"empty\": {},\n"
        "    \"none\": []\n"
        "}");
    EXPECT_EQ(qz::JsonToPretty(v, 2),
        "{\n"
        "  \"module\": \"Gps\",\n"
        "  \"list\": [\n"
        "    1,\n"
        "    {\n"
        "      \"a\": \"\\/\"\n"
        "    }\n"
        "  ],\n"
        "  \"empty\": {},\n"
        "  \"none\": []\n"
        "}");
    EXPECT_EQ(qz::JsonToPretty(json(5), 4), "5");
}

TEST(HalvetJsonWriter, ParseRefusesBrokenTextAndHostileNesting)
{
    EXPECT_TRUE(qz::JsonParse(std::string_view("{")).is_discarded());
    EXPECT_TRUE(qz::JsonParse(std::string_view("")).is_discarded());
    EXPECT_TRUE(qz::JsonParse(std::string_view("{\"a\":\"\xC3\"}")).is_discarded()); // broken UTF-8
    const std::string deep(100000, '[');
    EXPECT_TRUE(qz::JsonParse(std::string_view(deep + std::string(100000, ']'))).is_discarded());
    const std::string ok = std::string(100, '[') + std::string(100, ']');
    EXPECT_FALSE(qz::JsonParse(std::string_view(ok)).is_discarded());
    // Brackets inside strings do not count.
    const std::string inString = "[\"" + std::string(2000, '[') + "\"]";
    EXPECT_FALSE(qz::JsonParse(std::string_view(inString)).is_discarded());
    // A QString goes in as UTF-8 and comes out escaped.
    EXPECT_EQ(qz::JsonToCompactText(qz::JsonParse(QStringLiteral("[\"\u00E4\"]"))), QStringLiteral("[\"\\u00E4\"]"));
}

TEST(HalvetJsonWriter, ReaderAgreesWithTheLibrary)
{
    const char* texts[] = {
        R"({"a":-0,"b":18446744073709551615,"c":18446744073709551616,"d":-9223372036854775809,"e":1e-400})",
        R"(["\ud83d\ude00","\u00e4\/\b\f\n\r\t\"\\",0.1,-1.5E+3,2e-2])",
        "\xEF\xBB\xBF {\"bom\": true} ",
        R"({"dup":1,"x":[],"dup":{"y":null}})",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        "[1,]",
        "{\"a\":1,}",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "[1e400]",
        "\"\xC0\x80\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"a\tb\"",
        "nul",
        "[] []",
        "\"\xE2\x82\xAC\xF0\x9F\x98\x80\"",
        "{\"\":\"\"}",
        " 7 ",
    };
    for (const char* t : texts) {
        const auto ours = qz::JsonParse(std::string_view(t));
        const auto lib = json::parse(t, nullptr, false);
        ASSERT_EQ(ours.is_discarded(), lib.is_discarded()) << t;
        if (!ours.is_discarded()) {
            EXPECT_EQ(compactOf(ours), compactOf(lib)) << t;
        }
    }
    // A NUL byte ends the library's text; ours refuses what follows, as the standard says.
    EXPECT_TRUE(qz::JsonParse(std::string_view("{}\0 +n", 6)).is_discarded());
    // Many members: duplicates are still found once the object is indexed.
    std::string many = "{";
    for (int i = 0; i < 100; ++i)
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    many += "\"k3\":\"last\",\"k99\":true}";
    EXPECT_EQ(compactOf(qz::JsonParse(std::string_view(many))), compactOf(json::parse(many)));
}

} // namespace
