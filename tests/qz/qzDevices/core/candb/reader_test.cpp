// The DBC text reader: token rules, the quoted texts, line dispatch, comments, value types,
// errors and what it reports as dropped.

#include "candb_testhelp.h"

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"
#include "platform/os/qzTextCodec.h"

#include <QTemporaryDir>

#include "tests/support/testutil.h"
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

const char* kHeader = "VERSION \"\"\r\n\r\nNS_:\r\n\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n";

QString withHeader(const char* body)
{
    // The body is taken as UTF-8, so the cases can hold characters such as "°" directly.
    return QString::fromLatin1(kHeader) + QString::fromUtf8(body);
}

TCanMessage* msgAt(TDbcFile& doc, int i)
{
    return doc.CanNode()->Messages(i);
}

TCanSignal* sigAt(TDbcFile& doc, int m, int s)
{
    return doc.CanNode()->Messages(m)->Signals(s);
}

// One row of the table: "text" is put behind the header and read, then "check" looks at the
// document. "name" becomes part of the test name, so it has to be unique and may hold only
// letters, digits and underscores.
struct ReadCase {
    const char* name;
    const char* text;
    std::function<void(TDbcFile&)> check;
};

const ReadCase kReadCases[] = {
    { "signal_fields", "BO_ 291 EngineData: 8 ECU1\n SG_ Speed : 12|16@1+ (0.01,-40) [-40|615.35] \"km/h\" ECU2\n",
        [](TDbcFile& d) {
            // The counts are asserted first, because the accesses by index below rely on them. An
            // ASSERT leaves only this lambda, which is enough since it is the last step of the
            // test.
            ASSERT_EQ(d.GetMessageCount(), 1);
            TCanMessage* m = msgAt(d, 0);
            EXPECT_EQ(m->ID(), 291u);
            EXPECT_EQ(m->Name(), "EngineData");
            EXPECT_EQ(m->Length(), 8);
            EXPECT_EQ(m->Transmitter(), "ECU1");
            ASSERT_EQ(m->Count(), 1);
            TCanSignal* s = sigAt(d, 0, 0);
            EXPECT_EQ(s->Name(), "Speed");
            EXPECT_FALSE(s->IsMultiplexed());
            // "12|16@1+" reads as start bit 12, length 16, 1 for Intel and + for unsigned. The
            // brackets then give factor and offset, and minimum and maximum. The range fits the
            // rest: 65535 * 0.01 - 40 = 615.35.
            EXPECT_EQ(s->StartBit(), 12);
            EXPECT_EQ(s->Length(), 16);
            EXPECT_EQ(s->ByteOrder(), TByteOrder::Intel);
            EXPECT_EQ(s->ValueType(), TValueType::UNSIGNED);
            EXPECT_DOUBLE_EQ(s->Factor(), 0.01);
            EXPECT_DOUBLE_EQ(s->Offset(), -40);
            EXPECT_DOUBLE_EQ(s->Minimum(), -40);
            EXPECT_DOUBLE_EQ(s->Maximum(), 615.35);
            EXPECT_EQ(s->YUnit(), "km/h");
            EXPECT_EQ(s->Reciever(), "ECU2");
            EXPECT_EQ(s->CanMessage(), m);
            EXPECT_FALSE(d.HasDroppedLines());
        } },
    { "motorola_signed_degree", "BO_ 1 M: 8 X\n SG_ T : 7|8@0- (0.5,-40) [-40|87.5] \"°C\" Y\n",
        [](TDbcFile& d) {
            TCanSignal* s = sigAt(d, 0, 0);
            // The counterpart of the first case: 0 after the @ means Motorola and - means signed.
            EXPECT_EQ(s->ByteOrder(), TByteOrder::Motorola);
            EXPECT_EQ(s->ValueType(), TValueType::SIGNED);
            EXPECT_EQ(s->YUnit(), QStringLiteral("°C"));
        } },
    { "unit_with_blank_and_percent",
        "BO_ 1 M: 8 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"km h\" ECU2\n SG_ B : 8|8@1+ (1,0) [0|0] \"%\" ECU2\n"
        " SG_ C : 16|8@1+ (1,0) [0|0] \"1/min, [rel.]\" ECU2\n SG_ D : 24|8@1+ (1,0) [0|0] \"\" ECU2\n",
        [](TDbcFile& d) {
            // Inside the quotes a blank, a comma or a bracket is part of the unit and separates
            // nothing.
            EXPECT_EQ(sigAt(d, 0, 0)->YUnit(), "km h");
            EXPECT_EQ(sigAt(d, 0, 1)->YUnit(), "%");
            EXPECT_EQ(sigAt(d, 0, 2)->YUnit(), "1/min, [rel.]");
            EXPECT_EQ(sigAt(d, 0, 3)->YUnit(), "");
            // The receiver comes after the unit, so a unit that ended too early or too late would
            // show up here.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(sigAt(d, 0, i)->Reciever(), "ECU2");
        } },
    { "exponents_both_cases", "BO_ 1 M: 8 X\n SG_ A : 0|8@1+ (1e-05,2) [-1.5E+020|1E-006] \"\" Y\n",
        [](TDbcFile& d) {
            // The upper-case E with a three-digit exponent, as in -1.5E+020, must read like the
            // usual form.
            TCanSignal* s = sigAt(d, 0, 0);
            EXPECT_DOUBLE_EQ(s->Factor(), 1e-05);
            EXPECT_DOUBLE_EQ(s->Offset(), 2);
            EXPECT_DOUBLE_EQ(s->Minimum(), -1.5e20);
            EXPECT_DOUBLE_EQ(s->Maximum(), 1e-6);
        } },
    { "number_that_does_not_read_leaves_the_signal_out",
        "BO_ 1 M: 8 X\n SG_ A : 0|8@1+ (1.2.3,--4) [+5|.5] \"\" Y\n SG_ B : 0|8@1+ (1,0) [+5|.5] \"\" Y\n",
        [](TDbcFile& d) {
            // One unreadable number takes out the whole signal, not just the field, and the next
            // line is read normally. "+5" and ".5" in signal B count as numbers.
            ASSERT_EQ(msgAt(d, 0)->Count(), 1);
            TCanSignal* s = sigAt(d, 0, 0);
            EXPECT_EQ(s->Name(), "B");
            EXPECT_EQ(s->Minimum(), 5);
            EXPECT_EQ(s->Maximum(), 0.5);
            EXPECT_EQ(d.ReadIssues(),
                (QList<qzCanDbc::TDbcReadIssue> {
                    { 11, QStringLiteral("Signal \"A\" ausgelassen: Faktor \"1.2.3\" ist ungültig") } }));
        } },
    { "multiplexing",
        "BO_ 100 Mux: 8 X\n SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" Y\n SG_ A m3 : 8|8@1+ (1,0) [0|0] \"\" Y\n"
        " SG_ B m12M : 16|8@1+ (1,0) [0|0] \"\" Y\n SG_ P : 24|8@1+ (1,0) [0|0] \"\" Y\n",
        [](TDbcFile& d) {
            TCanMessage* m = msgAt(d, 0);
            EXPECT_TRUE(m->ContainsMultiplexSignals());
            auto* sel = m->Signals(0)->AsMultiplexed();
            ASSERT_NE(sel, nullptr);
            // The switch is registered in the message, and its signal knows its role; both are
            // checked.
            EXPECT_EQ(m->MultiplexSwitcherSignal(), sel);
            EXPECT_TRUE(sel->IsMultiplexerSwitch());
            EXPECT_FALSE(sel->IsMultiplexerSwitchValue());
            auto* a = m->Signals(1)->AsMultiplexed();
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(a->IsMultiplexerSwitchValue());
            EXPECT_EQ(a->MultiplexerSwitchValue(), 3);
            EXPECT_EQ(a->StartBit(), 8);
            auto* b = m->Signals(2)->AsMultiplexed();
            ASSERT_NE(b, nullptr);
            // "m12M" is both a value signal and a switch. Signal B is kept as a value signal for
            // 12, so it does not collide with Sel, the switch already registered. The lost role is
            // reported below.
            EXPECT_EQ(b->MultiplexerSwitchValue(), 12);
            EXPECT_EQ(b->StartBit(), 16);
            EXPECT_EQ(m->Signals(3)->AsMultiplexed(), nullptr);
            // The start bits check that the optional token before the colon does not shift the
            // fields behind it.
            EXPECT_EQ(m->Signals(3)->StartBit(), 24);
            EXPECT_TRUE(d.DroppedItems().contains("SG_ m<n>M")); // the switch role of B is not modelled
        } },
    // Signal lines after empty lines still belong to the message above (as for the parser
    // library); after another statement they belong to none and are reported.
    { "signal_lines_after_a_blank_line",
        "BO_ 1 M: 8 X\n\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" Y\n\nCM_ \"x\";\n SG_ B : 0|8@1+ (1,0) [0|0] \"\" Y\n",
        [](TDbcFile& d) {
            ASSERT_EQ(d.GetMessageCount(), 1);
            EXPECT_EQ(msgAt(d, 0)->Count(), 1);
            // Read issues and dropped lines are separate accounts: a signal line without a message
            // is an issue with a line number and does not count as dropped.
            EXPECT_FALSE(d.HasDroppedLines());
            EXPECT_EQ(d.ReadIssues(),
                (QList<qzCanDbc::TDbcReadIssue> {
                    { 15, QStringLiteral("Signalzeile ohne vorangehende Botschaft übergangen") } }));
        } },
    { "message_on_the_last_line", "BO_ 1 M: 8",
        [](TDbcFile& d) {
            // Neither a transmitter nor a line end follows, and the message must still be taken
            // over.
            ASSERT_EQ(d.GetMessageCount(), 1);
            EXPECT_EQ(msgAt(d, 0)->Count(), 0);
            EXPECT_EQ(msgAt(d, 0)->Transmitter(), "");
        } },
    { "extended_id_in_message_and_value_type",
        "BO_ 2147483940 Ext: 8 X\n SG_ F : 0|32@1- (1,0) [0|0] \"\" Y\n\nSIG_VALTYPE_ 2147483940 F : 1;\n",
        [](TDbcFile& d) {
            // 2147483940 is 2^31 + 292, too large for a signed 32-bit number. The message and the
            // value type line have to agree on it, since the value type names its message only by
            // this identifier.
            EXPECT_EQ(msgAt(d, 0)->ID(), 2147483940u);
            ASSERT_EQ(d.ValueTypes().size(), 1u);
            EXPECT_EQ(d.ValueTypes()[0]->MsgID(), 2147483940u);
            EXPECT_EQ(d.ValueTypes()[0]->SignalName(), "F");
            EXPECT_EQ(d.ValueTypes()[0]->DataType(), TSignalExtendedValueType::evtFLOAT);
        } },
    { "id_beyond_32_bits_leaves_the_message_out", "BO_ 4294967297 M: 8 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" Y\n",
        [](TDbcFile& d) {
            // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits, a wrong but
            // plausible identifier. The signals go with their message: they are counted in its one
            // issue and not reported as lines without a message.
            EXPECT_EQ(d.GetMessageCount(), 0);
            EXPECT_EQ(d.ReadIssues(),
                (QList<qzCanDbc::TDbcReadIssue> { { 10,
                    QStringLiteral(
                        "Botschaft mit 1 Signalen ausgelassen: Botschafts-ID \"4294967297\" ist ungültig") } }));
        } },
    { "comments_attach_by_id_and_name",
        "BO_ 100 M1: 8 X\n SG_ Speed : 0|8@1+ (1,0) [0|0] \"\" Y\n\n"
        "CM_ \"Database, whole.\";\nCM_ BO_ 100 \"Message \\\"one\\\", first.\";\nCM_ SG_ 100 speed \"Speed, "
        "filtered.\";\n"
        "CM_ BO_ 100 \"second comment loses\";\nCM_ BU_ ECU1 \"node comment\";\n",
        [](TDbcFile& d) {
            // A comment without an element keyword belongs to the database and stays in its own
            // list with an empty TypeElement.
            ASSERT_EQ(d.GlobalComments().size(), 1u);
            EXPECT_EQ(d.GlobalComments()[0]->Comment(), "Database, whole.");
            EXPECT_EQ(d.GlobalComments()[0]->TypeElement(), "");
            // The first comment for a message wins, and the escaped quotes arrive without their
            // backslashes.
            EXPECT_EQ(msgAt(d, 0)->Comment(), "Message \"one\", first.");
            EXPECT_EQ(sigAt(d, 0, 0)->Comment(), "Speed, filtered."); // signal name matched ignoring case
            // Attached comments leave the working list, so it is empty after a complete read.
            EXPECT_TRUE(d.ElementComments().empty());
            EXPECT_TRUE(d.DroppedItems().contains("CM_ BU_"));
        } },
    { "comment_over_several_lines",
        "BO_ 100 M1: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" Y\n\n"
        "CM_ BO_ 100 \"first line\r\nsecond line\r\nthird\";\nCM_ SG_ 100 S \"one\ntwo\";\nBO_ 200 M2: 8 X\n",
        [](TDbcFile& d) {
            ASSERT_EQ(d.GetMessageCount(), 2);
            // Line breaks inside the quotes are kept as written, CR LF here and a single LF in the
            // signal comment below. Message M2 shows that the reader goes on correctly behind the
            // closing quote.
            EXPECT_EQ(msgAt(d, 0)->Comment(), "first line\r\nsecond line\r\nthird");
            EXPECT_EQ(sigAt(d, 0, 0)->Comment(), "one\ntwo");
            EXPECT_EQ(msgAt(d, 1)->Name(), "M2");
            EXPECT_FALSE(d.HasDroppedLines());
        } },
    { "unterminated_comment_stays_on_its_line", "CM_ BO_ 100 \"open\nBO_ 100 M1: 8 X\n",
        [](TDbcFile& d) {
            // Without this rule the open quote would swallow the message on the next line. The
            // comment stands before its message and is still attached, since attaching waits until
            // the whole text is read.
            ASSERT_EQ(d.GetMessageCount(), 1);
            EXPECT_EQ(msgAt(d, 0)->Comment(), "open");
        } },
    { "node_line_and_others_passed_over",
        "VERSION \"1.0\"\nNS_ :\n\tNS_DESC_\n\tCM_\n\nBS_: 500\nBU_: ECU1 ECU2\nVAL_TABLE_ T 1 \"a\" 0 \"b\";\n"
        "BO_ 1 M: 8 ECU1\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" ECU2,ECU1\n\nBO_TX_BU_ 1 : ECU2;\n"
        "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 1000;\nBA_ \"GenMsgCycleTime\" BO_ 1 100;\nVAL_ 1 S 1 \"on\" 0 "
        "\"off\";\n"
        "SIG_GROUP_ 1 G 1 : S;\n",
        [](TDbcFile& d) {
            // The text behind "BU_:" becomes the node name unchanged, including its leading blank.
            EXPECT_EQ(d.CanNode()->Name(), " ECU1 ECU2");
            ASSERT_EQ(d.GetMessageCount(), 1);
            // Only the first of several receivers is kept; the loss is reported as "SG_
            // Empfänger".
            EXPECT_EQ(sigAt(d, 0, 0)->Reciever(), "ECU2");
            // The kinds stand in the order in which they occur in the text. The entries of the NS_
            // block are not among them, although "CM_" there looks like a statement.
            EXPECT_EQ(d.DroppedItems(),
                (QStringList { "VERSION", "BS_", "BU_", "VAL_TABLE_", "SG_ Empfänger", "BO_TX_BU_", "BA_DEF_", "BA_",
                    "VAL_", "SIG_GROUP_" }));
            EXPECT_EQ(d.DroppedLineCount(), 10);
        } },
    { "writer_header_drops_nothing", "",
        [](TDbcFile& d) {
            EXPECT_EQ(d.GetMessageCount(), 0);
            // The header contains VERSION, BS_ and BU_ too, but without content, so nothing is
            // lost and nothing may be reported.
            EXPECT_FALSE(d.HasDroppedLines());
        } },
    { "truncated_signal_line_is_left_out", "BO_ 1 M: 8 X\n SG_ S : 0|8@1+\n",
        [](TDbcFile& d) {
            EXPECT_EQ(msgAt(d, 0)->Count(), 0);
            // The issue names the signal, what was expected and what was found. The end of the
            // line counts as a token that can be found.
            EXPECT_EQ(d.ReadIssues(),
                (QList<qzCanDbc::TDbcReadIssue> {
                    { 11, QStringLiteral("Signal \"S\" ausgelassen: \"(\" erwartet, gefunden: Zeilenende") } }));
        } },
    { "line_ends_cr_lf_and_cr",
        "BO_ 1 A: 8 X\r SG_ S : 0|8@1+ (2,0) [0|0] \"\" Y\rBO_ 2 B: 8 X\r\n SG_ T : 0|8@1+ (3,0) [0|0] \"\" Y\r\n",
        [](TDbcFile& d) {
            // A single CR ends a line just as CR LF does, even when both occur in one text. If it
            // did not, the first three statements would run together.
            ASSERT_EQ(d.GetMessageCount(), 2);
            EXPECT_EQ(sigAt(d, 0, 0)->Factor(), 2);
            EXPECT_EQ(sigAt(d, 1, 0)->Factor(), 3);
        } },
};

class DbcReadTable : public ::testing::TestWithParam<ReadCase> { };

} // namespace

TEST_P(DbcReadTable, Reads)
{
    // Each case reads into a new document, so no case depends on another.
    TDbcFile doc;
    doc.LoadFromString(withHeader(GetParam().text));
    GetParam().check(doc);
}

INSTANTIATE_TEST_SUITE_P(CanDbcReader, DbcReadTable, ::testing::ValuesIn(kReadCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanDbcReader, ErrorsKeepWhatWasReadBefore)
{
    TDbcFile doc;
    const QString text = withHeader("CM_ \"g\";\nBO_ 1 A: 8 X\n SG_ S1 M : 0|8@1+ (1,0) [0|0] \"\" Y\n"
                                    " SG_ S2 M : 8|8@1+ (1,0) [0|0] \"\" Y\n SG_ S3 : 16|8@1+ (1,0) [0|0] \"\" Y\n"
                                    "BO_ 2 B: 8 X\nCM_ BO_ 1 \"c\";\n");
    try {
        doc.LoadFromString(text);
        FAIL() << "second switch accepted";
    } catch (const qz::Exception& e) {
        // The Part's text, after the line and the element it stands for.
        EXPECT_EQ(e.message(),
            QStringLiteral("Zeile 13: Signal \"S2\" der Botschaft \"A\" (erstes Multiplexer-Signal: \"S1\"): "
                           "MultiplexSwitcherSignal-Eigenschaft der Botschaft bereist belegt!"));
    }
    // Reading stops at S2, so S1 stays while S3 and message B are not reached. The global comment
    // was read before and is kept.
    ASSERT_EQ(doc.GetMessageCount(), 1);
    EXPECT_EQ(doc.CanNode()->Messages(0)->Count(), 1);
    EXPECT_EQ(doc.GlobalComments().size(), 1u);

    // Faults that end the whole read, unlike a bad factor or message identifier, which only leaves
    // its element out. The rows are a type that is no number, one that is too large, an identifier
    // of 2^32, a switch value that is too large and an "m" without a number.
    for (const char* bad :
        { "SIG_VALTYPE_ 1 S : x;\n", "SIG_VALTYPE_ 1 S : 99999999999;\n", "SIG_VALTYPE_ 4294967296 S : 1;\n",
            "BO_ 1 A: 8 X\n SG_ S m99999999999 : 0|8@1+\n", "BO_ 1 A: 8 X\n SG_ S mM : 0|8@1+\n" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(doc.LoadFromString(withHeader(bad)), qz::EConvertError);
    }

    // Element comments read before the failing line stay in the working list, unattached.
    EXPECT_THROW(doc.LoadFromString(withHeader("BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" Y\n"
                                               "CM_ BO_ 1 \"m\";\nCM_ SG_ 1 S \"s \\\"q\\\"\";\n"
                                               "SIG_VALTYPE_ 1 S : x;\n")),
        qz::EConvertError);
    // Comments are attached only after the last line, so the failing SIG_VALTYPE_ line leaves both
    // in the list. The last check shows that message 1, though present, has not received its
    // comment.
    ASSERT_EQ(doc.ElementComments().size(), 2u);
    const TCanComment& m = *doc.ElementComments()[0];
    const TCanComment& sg = *doc.ElementComments()[1];
    EXPECT_EQ(m.TypeElement(), QStringLiteral("BO_"));
    EXPECT_EQ(m.MsgIDOrNodeName(), QStringLiteral("1"));
    EXPECT_TRUE(m.SignalName().isEmpty());
    EXPECT_EQ(m.Comment(), QStringLiteral("m"));
    EXPECT_EQ(sg.TypeElement(), QStringLiteral("SG_"));
    EXPECT_EQ(sg.SignalName(), QStringLiteral("S"));
    EXPECT_EQ(sg.Comment(), QStringLiteral("s \"q\""));
    EXPECT_TRUE(doc.CanNode()->Messages(0)->Comment().isEmpty());
}

// Numbers of a signal line: the quick path for short decimals gives the same double as the full
// conversion, and a signal whose number the full conversion rejects is left out with its line.
TEST(CanDbcReader, NumbersConvertLikeTheFullConversion)
{
    // Borderline cases for a quick path: 9007199254740993 is 2^53 + 1 and has no exact double,
    // 1e22 is the largest power of ten that is exact while 1e23 is not, and 4.9e-324 is the
    // smallest double above zero. Malformed numbers such as "1e", "--1" and "1.2.3" are mixed in
    // to test the rejection.
    std::vector<std::string> tokens = { "1", "-0", "0.001", "+2.5", "1E-006", "1e+5", "1.5E020", "9007199254740993",
        "900719925474099.3", "0.1234567890123456789", "123456789012345678", "1e22", "1e23", "4.9e-324", "1e-23", "5.",
        ".5", "1e", "1e5e", "--1", "+-1", "-+1", "++1", "1.2.3", "1E+-5", "00012.5000", "1e0005" };
    // The fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 3000; ++i) {
        double v = 0;
        const uint64_t bits = rng();
        // Random bits taken as a double spread over the whole range of exponents, including
        // infinities and NaN, which isfinite sorts out below.
        std::memcpy(&v, &bits, sizeof v);
        char buf[64];
        const int prec = int(rng() % 20);
        const auto fmt = rng() & 1 ? std::chars_format::fixed : std::chars_format::scientific;
        // The limit of 1e30 keeps the fixed form within the buffer: at most a sign, 30 digits, a
        // point and 19 decimals, 51 of the 64 characters.
        if (std::isfinite(v) && (fmt == std::chars_format::scientific || std::fabs(v) < 1e30)) {
            const auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, prec);
            if (r.ec == std::errc())
                tokens.emplace_back(buf, r.ptr);
        }
        // Short plain decimals with up to five places, the kind of number the quick path is meant
        // for.
        tokens.push_back(std::to_string(int64_t(rng() % 2000000) - 1000000) + "." + std::to_string(rng() % 100000));
    }
    std::string body = "BO_ 1 A: 8 X\n";
    for (const std::string& t : tokens)
        body += " SG_ S : 0|8@1+ (" + t + ",0) [0|0] \"\" Y\n";
    TDbcFile doc;
    doc.LoadFromString(withHeader(body.c_str()));
    const TCanMessage* msg = doc.CanNode()->Messages(0);
    const int firstSignalLine = 11; // after the header and the message line
    // Index of the next signal that was really taken over. It runs behind i, because a signal that
    // was left out takes no place in the message.
    int next = 0;
    QList<int> leftOut;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string t = tokens[i];
        // std::from_chars does not accept a leading plus, so one is removed before the comparison.
        // "+-1" thus becomes "-1" and is expected to read as -1, while "++1" is left as it is and
        // rejected.
        if (t.size() > 1 && t[0] == '+' && t[1] != '+')
            t.erase(0, 1);
        double expected = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
        // from_chars stops at the first character that does not fit and reports success for
        // "1.2.3" after "1.2", so the end pointer has to be checked too. Tokens of 64 characters
        // or more are expected to be left out as well.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.size() >= 64) {
            leftOut << firstSignalLine + int(i);
            continue;
        }
        // Stops the test if the reader rejected more signals than expected; the index would
        // otherwise run past the last one.
        ASSERT_LT(next, msg->Count()) << tokens[i];
        const double got = msg->Signals(next++)->Factor();
        // Compares the bytes, because == would treat -0 and 0 as equal and miss a lost sign of the
        // token "-0".
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << tokens[i] << ": " << got << " != " << expected;
    }
    // No signal may remain that the full conversion would have rejected.
    EXPECT_EQ(next, msg->Count());
    QList<int> reported;
    for (const auto& issue : doc.ReadIssues())
        reported << issue.Line;
    // Both lists are in line order, so this checks that each signal left out has one issue with
    // the right line, and that there are no others.
    EXPECT_EQ(reported, leftOut);
    // Makes sure that the rejection was really exercised and the comparison above did not pass on
    // two empty lists.
    EXPECT_GT(leftOut.size(), 5);
}

TEST(CanDbcReader, SecondReadReplacesTheFirst)
{
    TDbcFile doc;
    // Puts something into each list that the second read has to clear: a message, a global
    // comment, a value type and a dropped line. FromJSON behaves differently and adds its messages
    // to those present.
    doc.LoadFromString(withHeader("BO_ 1 A: 8 X\nCM_ \"a\";\nSIG_VALTYPE_ 1 S : 1;\nVAL_ 1 S 0 \"x\";\n"));
    ASSERT_TRUE(doc.HasDroppedLines());
    doc.LoadFromString(withHeader("BO_ 2 B: 8 X\nBO_ 3 C: 8 X\n"));
    EXPECT_EQ(doc.GetMessageCount(), 2);
    EXPECT_EQ(doc.CanNode()->Messages(0)->Name(), "B");
    EXPECT_TRUE(doc.GlobalComments().empty());
    EXPECT_TRUE(doc.ValueTypes().empty());
    EXPECT_FALSE(doc.HasDroppedLines());
}

TEST(CanDbcReader, FileEncodings)
{
    QTemporaryDir dir;
    // Single-byte text with B0 for "°", E4 for "ä" and DF for "ß". The literal is split behind B0
    // and DF because the following "C" and "e" are hexadecimal digits and would be taken into the
    // escape.
    const QByteArray body = "BO_ 1 M: 8 X\r\n SG_ T : 0|8@1- (0.5,-40) [-40|87.5] \"\xB0"
                            "C\" Y\r\n\r\nCM_ SG_ 1 T \"\xE4u\xDF"
                            "ere\";\r\n";
    struct Enc {
        const char* name;
        QByteArray bytes;
    };
    // fromLatin1 fits here, since these three characters have the same codes in Latin-1 and
    // Windows-1252.
    const QByteArray utf8 = QString::fromLatin1(body).toUtf8();
    // The same content in four encodings, two of them with a byte order mark. For UTF-16 the size
    // is twice that of the body because each of its characters takes one unit; utf16() gives the
    // byte order of the machine, which has to be little-endian to match the FF FE mark.
    const Enc encodings[] = {
        { "ansi-degree-unit.dbc", body },
        { "utf8-degree-unit.dbc", utf8 },
        { "utf8-bom-degree-unit.dbc", QByteArray("\xEF\xBB\xBF") + utf8 },
        { "utf16le-bom-degree-unit.dbc",
            QByteArray("\xFF\xFE")
                + QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(body).utf16()), body.size() * 2) },
    };
    for (const Enc& e : encodings) {
        SCOPED_TRACE(e.name);
        const QString path = dir.filePath(QString::fromLatin1(e.name));
        qztest::writeFile(path, e.bytes);
        TDbcFile doc;
        doc.LoadFromFile(path);
        // The document keeps the bare file name without the folder.
        EXPECT_EQ(doc.FileName(), QString::fromLatin1(e.name));
        TCanSignal* s = doc.CanNode()->Messages(0)->Signals(0);
        EXPECT_EQ(s->YUnit(), QStringLiteral("°C"));
        EXPECT_EQ(s->Comment(), QStringLiteral("äußere"));
    }
    // Bytes that only look like UTF-8 (a surrogate, an overlong form) are Windows-1252.
    for (const char* bytes : { "BO_ 1 M: 8 X\n SG_ T : 0|8@1+ (1,0) [0|0] \"\xED\xA0\x80\" Y\n",
             "BO_ 1 M: 8 X\n SG_ T : 0|8@1+ (1,0) [0|0] \"\xC0\xAF\" Y\n" }) {
        const QString path = dir.filePath(QStringLiteral("not-utf8.dbc"));
        qztest::writeFile(path, bytes);
        TDbcFile doc;
        doc.LoadFromFile(path);
        // The unit is the only quoted text on these lines, so the second piece of a split at the
        // quotes holds its raw bytes.
        const QByteArray unit = QByteArray(bytes).split('"')[1];
        EXPECT_EQ(doc.CanNode()->Messages(0)->Signals(0)->YUnit(), qz::fromWindows1252(unit));
    }

    TDbcFile doc;
    // The name may change only after a successful read. It has to survive both a file that cannot
    // be opened and one whose content fails while being read.
    doc.SetFileName(QStringLiteral("keep.dbc"));
    EXPECT_THROW(doc.LoadFromFile(dir.filePath(QStringLiteral("missing.dbc"))), qz::EFileError);
    qztest::writeFile(dir.filePath(QStringLiteral("bad.dbc")), "SIG_VALTYPE_ 1 S : x;\n");
    EXPECT_THROW(doc.LoadFromFile(dir.filePath(QStringLiteral("bad.dbc"))), qz::EConvertError);
    EXPECT_EQ(doc.FileName(), QStringLiteral("keep.dbc"));
}

// A text is refused as binary data on a zero, or on many control characters outside quoted
// texts; what comments and units hold inside their quotes is content and never decides.
TEST(CanDbcReader, BinaryDataIsJudgedOutsideQuotedTexts)
{
    const QByteArray controls(40, '\x0E');
    struct Row {
        const char* name;
        QByteArray bytes;
        bool text;
    };
    // The third row holds an escaped quote, an escaped backslash and another escaped quote, so the
    // text is still open when the control characters come; taking the backslash pair wrongly would
    // end it early. An unclosed quote covers only its own line, so the controls on the next line
    // count. The last row needs the explicit length 11, because a plain C string would end at the
    // zero.
    const Row rows[] = {
        { "controls in a comment", "BO_ 1 M: 8 X\nCM_ BO_ 1 \"" + controls + "\";\n", true },
        { "controls in a unit", "BO_ 1 M: 8 X\n SG_ T : 0|8@1+ (1,0) [0|0] \"" + controls + "\" Y\n", true },
        { "escaped quote and backslash keep the text open", "CM_ \"a\\\"\\\\\\\"" + controls + "\";\n", true },
        { "controls outside quotes", "BO_ 1 M: 8 X\n" + controls + "\n", false },
        { "after a closed comment", "CM_ \"a\";\n" + controls + "\n", false },
        { "an unclosed quote holds only its line", "CM_ \"abc\n" + controls + "\n", false },
        { "a zero inside quotes", QByteArray("CM_ \"a\0b\";\n", 11), false },
    };
    // Bytes and text go through different entry points and have to come to the same verdict.
    // fromLatin1 turns each byte into one character, so the control characters and the zero reach
    // the second one unchanged.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TDbcFile bytes;
        TDbcFile text;
        if (r.text) {
            EXPECT_NO_THROW(bytes.LoadFromData(r.bytes));
            EXPECT_NO_THROW(text.LoadFromString(QString::fromLatin1(r.bytes)));
        } else {
            EXPECT_THROW(bytes.LoadFromData(r.bytes), qz::EReadError);
            EXPECT_THROW(text.LoadFromString(QString::fromLatin1(r.bytes)), qz::EReadError);
        }
    }
}
