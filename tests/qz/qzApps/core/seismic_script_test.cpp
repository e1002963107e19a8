// The configuration script of the seismic logger from main version 9 on: scripts become matrix
// entries and reach the device as "FASTMATH:CONFIG ..." and "SLOWMATH:CONFIG ..."; a failed
// compile or run leaves both matrices (and the channel list) as they were; the script travels as
// Base64 of its Windows-1252 bytes, checked against Python's codec, and a text outside that code
// page is refused before anything is sent.

#include "seismic_fixture.h"

#include "base/qzFormatSettings.h"

namespace {

using namespace seismictest;

// Puts scripts into the app, runs them, and checks the math matrices, the channel list and the
// lines a write sends. A run needs three steps in order: set the text, register the script
// variables so that channel names are known, then run. A successful run replaces the entries of
// both matrices, and a failed one leaves entries and sample rates alone. The last test sends the
// script text itself to the device and reads it back, with Python as an independent check of the
// encoding.
struct ScriptCase {
    const char* name;
    const char* script;
    QStringList math; // the FASTMATH/SLOWMATH lines the write sends
    const char* logged; // an error the run logs (empty: none)
};

// The device's inputs are Nord and Ost (channels 1 and 2, unit mm/s).
TEST_F(SeismicTest, ScriptsBecomeMathEntriesOnTheDevice)
{
    // An entry holds position, name, unit, function and inputs: INT of Nord at 5 gives
    // 5#v#mm/ss#INT#1. DIFF of that output at 6 names position 5 as its input and extends the
    // unit: 6#a#mm/ss/s#DIFF#5. Entries of one matrix are joined by "@" in script order, so 6 can
    // stand before 4.
    const ScriptCase cases[] = {
        { "rates", "SetMathModeFrequency(\"SLOW\", 20)\nSetMathModeFrequency(\"fast\", 1000)",
            { "FASTMATH:FREQ 1000", "FASTMATH:CONFIG", "SLOWMATH:FREQ 20", "SLOWMATH:CONFIG" }, "" },
        { "an output used as input", "v = INT(\"FAST\", Nord, 5)\na = DIFF(\"SLOW\", v, 6)",
            { "FASTMATH:FREQ 500", "FASTMATH:CONFIG", "FASTMATH:CONFIG 5#v#mm/ss#INT#1", "SLOWMATH:FREQ 50",
                "SLOWMATH:CONFIG", "SLOWMATH:CONFIG 6#a#mm/ss/s#DIFF#5" },
            "" },
        { "STADLTA has no unit", "r = STADLTA(\"FAST\", Nord, 0.5, 10, 7)",
            { "FASTMATH:FREQ 500", "FASTMATH:CONFIG", "FASTMATH:CONFIG 7#r##STADLTA#1#0.5#10", "SLOWMATH:FREQ 50",
                "SLOWMATH:CONFIG" },
            "" },
        { "DIV rounds its default to even", "d = DIV(\"SLOW\", Nord, Ost, 2.5, 8)",
            { "FASTMATH:FREQ 500", "FASTMATH:CONFIG", "SLOWMATH:FREQ 50", "SLOWMATH:CONFIG",
                "SLOWMATH:CONFIG 8#d#mm/s#DIV#1#2#2" },
            "" },
        { "MAG3 takes channel indexes", "m = MAG3(\"FAST\", Nord, Ost, Nord, 9)",
            { "FASTMATH:FREQ 500", "FASTMATH:CONFIG", "FASTMATH:CONFIG 9#m#mm/s#MAG3#1#2#1", "SLOWMATH:FREQ 50",
                "SLOWMATH:CONFIG" },
            "" },
        { "a bad mode is logged and the next line runs",
            "x = COPY(\"MID\", Nord, 5)\ny = ABS(\"FAST\", Nord, 6)\nb = BP(\"FAST\", Ost, 2, 5.5, 1, 4)\nh = "
            "HP(\"SLOW\", Ost, 4, 0.5, 10)\ns = ADDCONST(\"SLOW\", Nord, 1.5, 11)",
            { "FASTMATH:FREQ 500", "FASTMATH:CONFIG", "FASTMATH:CONFIG 6#y#mm/s#ABS#1@4#b#mm/s#BP#2#2#5.5#1",
                "SLOWMATH:FREQ 50", "SLOWMATH:CONFIG",
                "SLOWMATH:CONFIG 10#h#mm/s#HP#2#4#0.5@11#s#mm/s#ADDCONST#1#1.5" },
            "Laufzeitfehler: SetMathModeFrequence - Mode darf nur \"FAST\" oder \"SLOW\" sein - ist aber \"MID\"!" },
    };
    auto* app = connect<TNuvoDezOdiApp10>(10);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    // The scripts address inputs by name, so the second one must be called Ost before the
    // variables are registered.
    app->Channels()->Items(1)->SetName("Ost");
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The "rates" row sets 1000 and 20, and a script that sets no rate keeps the current one,
        // so each row starts from 500 and 50.
        app->MathMatrixFast()->SetSampleRate(500);
        app->MathMatrixSlow()->SetSampleRate(50);
        log.lines.clear();
        app->SetScriptText(QString::fromUtf8(c.script));
        app->RegisterScriptVariables();
        ASSERT_TRUE(app->RunScript()) << app->RunErrorText().toStdString();
        // The wrong mode "MID" is a logged error and not a failed run: its line yields no entry,
        // and the four after it do.
        EXPECT_EQ(log.at(lml_error), *c.logged ? QStringList({ QString::fromUtf8(c.logged) }) : QStringList());
        const int before = receivedCount();
        EXPECT_TRUE(app->WriteSettings());
        // Compares the full list, so order counts as well: fast before slow, and for each the
        // rate, then a bare CONFIG line, then the entries if there are any.
        EXPECT_EQ(received(before).filter(QRegularExpression("^(FAST|SLOW)MATH")), c.math);
    }
    // The outputs named the channels of the list.
    EXPECT_EQ(app->Channels()->Items(9)->Name(), "h");
    // Positions count from 1 and list items from 0, so the output at position 10 is item 9. It
    // takes over the unit of its input Ost.
    EXPECT_EQ(app->Channels()->Items(9)->yUnit(), "mm/s");
    EXPECT_EQ(app->Script()->Variables().Variable("h")->AsChannel()->Comment, "Ergebniskanal von: HP");
}

TEST_F(SeismicTest, AFailedScriptLeavesTheMatricesAsTheyWere)
{
    // In the first four rows the first line is valid and the second is not, so the entry already
    // made at position 4 has to be undone. Positions 0 and 25 lie just outside the range, and "#"
    // and "@" separate fields and entries in the device's list.
    const std::pair<const char*, const char*> cases[] = {
        { "v = COPY(\"FAST\", Nord, 4)\nw = INT(\"SLOW\", Nord, 0)", "Die Kanalposition 0" },
        { "v = COPY(\"FAST\", Nord, 4)\nw = INT(\"SLOW\", Nord, 25)", "Die Kanalposition 25" },
        { "v = COPY(\"FAST\", Nord, 4)\nw#1 = INT(\"SLOW\", Nord, 5)", "\"#\"" },
        { "v = COPY(\"FAST\", Nord, 4)\nw@1 = INT(\"SLOW\", Nord, 5)", "\"@\"" },
        { "v = MAG2(\"FAST\", Nord, Nord, 4)", "Ungültige Funktion" }, // a function of version 10
    };
    auto* app = connect<TNuvoDezOdiApp9>(9);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    const QString fast = app->MathMatrixFast()->ConfigText();
    // The matrix must hold something at the start, or a run that emptied it would go unnoticed.
    ASSERT_EQ(fast, "3#v#mm/ss#INT#1");
    for (const auto& [script, why] : cases) {
        SCOPED_TRACE(script);
        app->SetScriptText(QString::fromUtf8(script));
        app->RegisterScriptVariables();
        EXPECT_FALSE(app->RunScript());
        EXPECT_TRUE(app->RunErrorText().contains(QString::fromUtf8(why))) << app->RunErrorText().toStdString();
        EXPECT_EQ(app->MathMatrixFast()->ConfigText(), fast);
        EXPECT_EQ(app->MathMatrixSlow()->Count(), 0);
        EXPECT_EQ(app->MathMatrixFast()->SampleRate(), 500);
        // Position 4 is item 3. A COPY that had taken effect would have renamed it to "v".
        EXPECT_EQ(app->Channels()->Items(3)->Name(), "Kanal3");
    }
    // A unit that would break the device's list is refused as well.
    app->Channels()->Items(0)->SetyUnit("mm\r\n*RST");
    app->SetScriptText("w = COPY(\"SLOW\", Nord, 5)");
    app->RegisterScriptVariables();
    EXPECT_FALSE(app->RunScript());
    EXPECT_TRUE(app->RunErrorText().contains("Steuerzeichen")) << app->RunErrorText().toStdString();
    EXPECT_EQ(app->MathMatrixSlow()->Count(), 0);
}

// Runs that would send what the device cannot take fail with a message; nothing changes.
TEST_F(SeismicTest, ScriptRunsRefuseWhatTheDeviceCannotTake)
{
    // A variable that is not yet set, or one merely assigned from Nord, has no channel position to
    // use as input. 99999999999 does not fit 32 bits, and 9223372036854775808 is 2^63, one more
    // than a signed 64-bit integer can hold.
    const std::pair<const char*, const char*> cases[] = {
        { "x = COPY(\"FAST\", x, 5)", "keine Kanalposition" },
        { "y = Nord\nz = COPY(\"FAST\", y, 5)", "keine Kanalposition" },
        { "SetMathModeFrequency(\"FAST\", 0)", "Die Frequenz \"0\" ist ungültig" },
        { "SetMathModeFrequency(\"SLOW\", 99999999999)", "ist ungültig" },
        { "d = DIV(\"SLOW\", Nord, Ost, 100000000000000000000.0, 8)", "außerhalb des Bereichs einer 64-Bit-Ganzzahl" },
        { "d = DIVCONST(\"SLOW\", Nord, 2.5, 9223372036854775808.0, 8)", "64-Bit-Ganzzahl" },
    };
    auto* app = connect<TNuvoDezOdiApp10>(10);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    app->Channels()->Items(1)->SetName("Ost");
    const QString fast = app->MathMatrixFast()->ConfigText();
    for (const auto& [script, why] : cases) {
        SCOPED_TRACE(script);
        // Known rates before each run, so that the comparison after it shows whether the refused
        // script changed them.
        app->MathMatrixFast()->SetSampleRate(500);
        app->MathMatrixSlow()->SetSampleRate(50);
        app->SetScriptText(QString::fromUtf8(script));
        app->RegisterScriptVariables();
        EXPECT_FALSE(app->RunScript());
        EXPECT_TRUE(app->RunErrorText().contains(QString::fromUtf8(why))) << app->RunErrorText().toStdString();
        EXPECT_EQ(app->MathMatrixFast()->ConfigText(), fast);
        EXPECT_EQ(app->MathMatrixFast()->SampleRate(), 500);
        EXPECT_EQ(app->MathMatrixSlow()->SampleRate(), 50);
    }
    // The largest default within 64 bits still goes, exactly; a German desktop sends a point.
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    // 9223372036854774784 is 2^63 - 1024, the largest double below 2^63. Its neighbour is 2^63
    // itself, which was refused above.
    app->SetScriptText("d = DIV(\"SLOW\", Nord, Ost, 9223372036854774784.0, 8)\n"
                       "m = MULCONST(\"SLOW\", Nord, 0.0000015, 9)");
    app->RegisterScriptVariables();
    ASSERT_TRUE(app->RunScript()) << app->RunErrorText().toStdString();
    const int before = receivedCount();
    EXPECT_TRUE(app->WriteSettings());
    EXPECT_TRUE(
        received(before).contains("SLOWMATH:CONFIG 8#d#mm/s#DIV#1#2#9223372036854774784@9#m#mm/s#MULCONST#1#0.0000015"))
        << received(before).join(u'|').toStdString();
}

TEST_F(SeismicTest, TheScriptTravelsAsBase64OfWindows1252)
{
    // The euro sign, the dash and the German quotation marks have places in Windows-1252 where
    // Latin-1 has control characters, so an encoder for Latin-1 would fail here while umlauts
    // alone would pass.
    const QString script = QStringLiteral("// Grüße, Ölfaß für 5 € – „Test“\r\nv = COPY(\"FAST\", Nord, 5)\r\n");
    QByteArray python;
    // Python reads the raw bytes as UTF-8, whatever the console's encoding, and writes without a
    // line end, so the output can be compared as it is.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import base64,sys\n"
                                               "s=sys.stdin.buffer.read().decode('utf-8')\n"
                                               "sys.stdout.write(base64.b64encode(s.encode('cp1252')).decode())\n"),
                  {}, &python, script.toUtf8()),
        0);
    EXPECT_EQ(TNuvoDezOdiApp9::EncodeScriptText(script), QString::fromLatin1(python));
    EXPECT_EQ(TNuvoDezOdiApp9::DecodeScriptText(QString::fromLatin1(python)), script);

    auto* app = connect<TNuvoDezOdiApp12>(12);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    app->SetScriptText(script);
    int before = receivedCount();
    EXPECT_TRUE(app->WriteSettings());
    EXPECT_TRUE(received(before).contains("META:SET ConfigScript, \"" + QString::fromLatin1(python) + "\""));
    // Emptied so that the text compared below can come only from the device.
    app->SetScriptText(QString());
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->ScriptText(), script);

    // "Ω" has no byte in the code page: refused with a message, nothing sent.
    app->SetScriptText(QStringLiteral("// Widerstand in Ω\r\n"));
    // The static check gives the reason without a device; the write below then refuses the same
    // text.
    EXPECT_FALSE(TNuvoDezOdiApp9::ScriptTextError(app->ScriptText()).isEmpty());
    log.lines.clear();
    before = receivedCount();
    EXPECT_FALSE(app->WriteSettings());
    // Not one line has arrived, so the script is checked before the first command and the device
    // is not left with half of the settings.
    EXPECT_EQ(receivedCount(), before);
    // Has to stop the test if it fails, because the next line takes element 0 of this list.
    ASSERT_EQ(log.at(lml_error).size(), 1);
    EXPECT_TRUE(log.at(lml_error)[0].contains("\"Ω\" (U+03A9)")) << log.at(lml_error)[0].toStdString();
}

} // namespace
