// The line script language: one table of texts with what compiling them gives (result, error line,
// position and message, the kinds of the compiled lines, the variables made) and what running
// them hands the host's functions; then the type texts, registration, references, running errors
// and clearing the variables under compiled lines.

#include "script_host.h"

#include <gtest/gtest.h>

namespace {

using scripttest::Host;

// The line type is used as an index into the letters, so their order must match the numeric values
// of the enum, and a value above 3 would read past the string.
QString kinds(TqzNuvoScript& s)
{
    QString out;
    for (int i = 0; i < s.Count(); ++i)
        out += QString("FVCE").at(int(s.Lines(i)->LineType()));
    return out;
}

// The variables a script made (the registered inputs Kanal0..2 aside), as name:type=value.
QString variables(TqzNuvoScript& s)
{
    QStringList out;
    for (int i = 0; i < s.Variables().Count(); ++i) {
        TqzNuvoScriptVariable* v = s.Variables().Items(i);
        // The prefix alone decides, so a case whose script makes its own variable starting with
        // Kanal would not see it listed.
        if (v->Name().startsWith(QLatin1String("Kanal")))
            continue;
        QString text = v->Name() + ':' + ScriptTypeToText(v->DataType());
        // A channel has no plain value to compare, so it is listed as name:channel only.
        if (v->DataType() != stChannel)
            text += '=' + v->AsString();
        out << text;
    }
    return out.join(u';');
}

struct Case {
    // Becomes part of the GoogleTest name, so it must be unique in the table and use only letters
    // and digits.
    const char* name;
    QString text;
    int errorLine; // -1: compiles
    int errorPos;
    QString message;
    QString kinds; // of the compiled lines: F function, V variable, C comment
    QString vars;
    QString calls; // what Run handed the host, joined with " | "
    // Compared only when filled in, so most rows can leave it out.
    QString comment = {}; // of the first compiled line
};

// Objects at namespace scope in one source file are initialised from top to bottom, so this text
// and the next must stay above the table that copies them.
const QString kTooFew = QStringLiteral("Zu wenig Parameter: SetMathModeFrequency(mode:text;frequency:int)");
const QString kCopy5 = QStringLiteral("COPY(mode=FAST,inputchannel=ch:Kanal0,newindex=5)");

// Positions count from 1 in UTF-16 units: in x = "a,b" the closing quote is 9, and a name with one
// character outside the basic plane moves it to 11. A lone CR and a CRLF each end one line. Lines
// compiled before the failing one stay, and so can a variable of the failing line itself:
// BadSeparator leaves y:channel, while UnknownFunction leaves nothing. Digits without quotes give
// a float, but 1.2.3 gives 0.
const Case kCases[] = {
    { "Empty", "", -1, -1, "", "", "", "" },
    { "OnlyLineBreaks", "\n\r\n\r", -1, -1, "", "", "", "" },
    { "BlanksDoNothing", "   \t", -1, -1, "", "C", "", "" },
    { "Comment", "// note", -1, -1, "", "C", "", "", " note" },
    { "CallWithComment", "y = COPY(\"FAST\", Kanal0, 5) // copy", -1, -1, "", "F", "y:channel", kCopy5 + " -> y",
        " copy" },
    { "QuoteAfterName", "x = \"a,b\"", 1, 9, "Bezeichner vor einer Zeichenkette", "", "", "" },
    { "StopsAtFirstFailingLine", "// a\n// b\nx = \"a,b\"\nFoo(", 3, 9, "Bezeichner vor einer Zeichenkette", "CC", "",
        "" },
    { "PositionsCountUtf16Units", QString::fromUtf8("x\xF0\x9D\x84\x9E = \"a,b\""), 1, 11,
        "Bezeichner vor einer Zeichenkette", "", "", "" },
    { "CrLfAndCrEndLines", "// a\r// b\r\nx = (", 3, 1, "Ungültige Wertzuweisung", "CC", "", "" },
    { "TextAssignment", "x = \"abc\"", -1, -1, "", "V", "x:text=abc", "" },
    { "TextAssignmentDropsTrailingComment", "x = \"abc\" // note", -1, -1, "", "V", "x:text=abc", "" },
    { "DigitsMakeAFloat", "x = 5", -1, -1, "", "V", "x:float=5", "" },
    { "DottedDigitsAreAFloat", "x = 1.2.3", -1, -1, "", "V", "x:float=0", "" },
    { "CopyOfVariable", "x = \"abc\"\ny = x", -1, -1, "", "VV", "x:text=abc;y:text=abc", "" },
    { "UnclosedText", "x = \"abc", 1, 1, "Ungültige Wertzuweisung", "", "", "" },
    { "BracketValue", "x = (", 1, 1, "Ungültige Wertzuweisung", "", "", "" },
    { "UnknownValue", "x = abc", 1, 1, "Ungültige Wertzuweisung", "", "", "" },
    { "EmptyBracketsDoNothing", "Proc()\nx = COPY()", -1, -1, "", "CC", "", "" },
    { "ProcedureWithResult", "x = SetMathModeFrequency(\"FAST\", 500)", 1, 1,
        "Ungültige Zuweisung. Die Funktion hat keinen Rückgabewert.", "", "", "" },
    { "FunctionWithoutResult", "COPY(\"FAST\", Kanal0, 5)", 1, 1,
        "Ungültiger Funktionsaufruf. Die Funktion sollte einen Rückgabewert haben.", "", "", "" },
    { "UnknownProcedure", "Foo(1)", 1, 1, "Ungültige Procedur", "", "", "" },
    { "UnknownFunction", "y = Foo(1)", 1, 1, "Ungültige Funktion", "", "", "" },
    { "TooFewArguments", "SetMathModeFrequency(\"FAST\")", 1, 1, kTooFew, "", "", "" },
    { "TooManyArguments", "SetMathModeFrequency(\"FAST\", 500, 1)", 1, 1, "Zu viele Parameter in der Funktion", "", "",
        "" },
    { "SignedIntegerIsNoInteger", "SetMathModeFrequency(\"FAST\", -5)", 1, 1,
        "SetMathModeFrequency: Falscher Datentype für 2. Parameter \"frequency\". Erwartet wurde der Datentyp \"int\"",
        "", "", "" },
    { "NoClosingBracket", "SetMathModeFrequency(\"FAST\", 500", 1, 1, "Syntaxfehler beim Funktionsaufruf", "", "", "" },
    { "BadSeparator", "y = COPY(\"FAST\" = Kanal0, 5)", 1, 1, "Syntax Fehler bei Funktionsparameter", "", "y:channel",
        "" },
    { "Procedure", "SetMathModeFrequency(\"SLOW\", 50)", -1, -1, "", "F", "",
        "SetMathModeFrequency(mode=SLOW,frequency=50)" },
    { "NamesIgnoreCase", "y = copy(\"FAST\", kanal0, 5)", -1, -1, "", "F", "y:channel",
        "copy(mode=FAST,inputchannel=ch:Kanal0,newindex=5) -> y" },
    { "LastSeparatorUnchecked", "SetMathModeFrequency(\"FAST\" 500)", 1, 1, kTooFew, "", "", "" },
    { "CommaBeforeBracketSwallowed", "y = COPY(\"FAST\", Kanal0, 5,)", -1, -1, "", "F", "y:channel", kCopy5 + " -> y" },
    { "DoubleCommaPassesAComma", "SetMathModeFrequency(\"a\",,)", 1, 1,
        "SetMathModeFrequency: Falscher Datentype für 2. Parameter \"frequency\". Erwartet wurde der Datentyp \"int\"",
        "", "", "" },
    { "VariableArgumentIsAReference", "m = \"SLOW\"\ny = INT(m, Kanal1, 7)", -1, -1, "", "VF", "m:text=SLOW;y:channel",
        "INT(mode=SLOW,inputchannel=ch:Kanal1,newindex=7) -> y" },
    { "ResultFeedsNextCall", "v = INT(\"FAST\", Kanal0, 4)\nd = DIFF(\"FAST\", v, 5)", -1, -1, "", "FF",
        "v:channel;d:channel",
        "INT(mode=FAST,inputchannel=ch:Kanal0,newindex=4) -> v | DIFF(mode=FAST,inputchannel=ch:v,newindex=5) -> d" },
    { "RetypedVariableKeepsItsName", "x = 5\nx = COPY(\"FAST\", Kanal0, 5)", -1, -1, "", "VF", "x:channel",
        kCopy5 + " -> x" },
    { "FloatArgument", "y = ADDCONST(\"FAST\", Kanal2, 2.5, 9)", -1, -1, "", "F", "y:channel",
        "ADDCONST(mode=FAST,inputchannel1=ch:Kanal2,value=2.5,newindex=9) -> y" },
};

// Lets a failing case print its name; GoogleTest would otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptTable : public ::testing::TestWithParam<Case> { };

// Each row goes through compile, then run if compiling succeeded. Variables and calls are compared
// in both outcomes, so a failing row also pins what compiling left behind and that no function was
// called.
TEST_P(ScriptTable, CompilesAndRuns)
{
    const Case& c = GetParam();
    // A new host for each row, since variables outlive a compilation and would leak into the next
    // row.
    Host host;
    // The rows use Kanal0 to Kanal2, and an unregistered name would fail as an unknown value.
    host.registerInputs(3);
    int events = 0;
    // The event must carry the same line, position and message that the script's getters return
    // after Compile.
    host.script.OnParseError
        = [&](TqzNuvoScript* sender, const QString& lineText, int line, int pos, const QString& text) {
              ++events;
              EXPECT_EQ(sender, &host.script);
              EXPECT_EQ(line, c.errorLine);
              EXPECT_EQ(pos, c.errorPos);
              EXPECT_EQ(text, c.message);
              EXPECT_FALSE(lineText.isEmpty());
          };
    host.script.SetText(c.text);
    const bool ok = host.script.Compile();
    // An expected line of -1 stands for success, and the getters also return -1 and no message
    // then.
    EXPECT_EQ(ok, c.errorLine == -1);
    EXPECT_EQ(host.script.ErrorLine(), c.errorLine);
    EXPECT_EQ(host.script.ErrorPos(), c.errorPos);
    EXPECT_EQ(host.script.ErrorText(), c.message);
    // Exactly one event per failure: in StopsAtFirstFailingLine the fourth line is broken too and
    // would raise a second one if compiling went on.
    EXPECT_EQ(events, ok ? 0 : 1);
    EXPECT_EQ(kinds(host.script), c.kinds);
    // The guard also keeps Lines(0) from being asked of a script with no compiled lines.
    if (!c.comment.isEmpty())
        EXPECT_EQ(host.script.Lines(0)->Comment().Comment, c.comment);
    if (ok)
        EXPECT_TRUE(host.script.Run());
    // Read after Run, so a successful row shows the state left by both steps, such as x turned
    // from float to channel in RetypedVariableKeepsItsName.
    EXPECT_EQ(variables(host.script), c.vars);
    EXPECT_EQ(host.calls.join(QStringLiteral(" | ")), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptTable, ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptTypes, TextsBothWays)
{
    // Words are matched without regard to case, and any word outside the known ones, such as bool,
    // gives stUnknown instead of an error.
    const std::pair<const char*, TqzNuvoScriptType> from[] = { { "int", stInteger }, { "FLOAT", stFloat },
        { "Text", stText }, { "channel", stChannel }, { "void", stVoid }, { "reference", stVarRef },
        { "unknown", stUnknown }, { "bool", stUnknown }, { "", stUnknown } };
    for (const auto& [text, type] : from)
        EXPECT_EQ(ScriptTypeFromText(QString::fromLatin1(text)), type) << text;
    // The position in this list is the numeric value of the type, from 0 for unknown to 6 for
    // channel, so reordering the enum breaks this test.
    const char* const to[] = { "unknown", "reference", "void", "int", "float", "text", "channel" };
    for (int i = 0; i <= 6; ++i) {
        QString s = "x";
        ScriptTypeToText(i, s);
        EXPECT_EQ(s, QString::fromLatin1(to[i]));
    }
    // A number outside 0 to 6 leaves the output string as it was, so a caller has to preset it.
    for (int i : { -1, 7, 100 }) {
        QString s = "kept";
        ScriptTypeToText(i, s);
        EXPECT_EQ(s, "kept") << i;
    }
}

TEST(ScriptRegistration, ParamTextAndCheck)
{
    TqzNuvoScript s;
    // Blanks around names, types and separators are dropped, as ParamText shows. The handler may
    // be null here because nothing is run.
    TqzNuvoScriptRegisteredFunction* f
        = s.RegisterFunction("F", " mode : text ; frequency:int;ch:channel", "int", "usage", nullptr);
    EXPECT_EQ(f->ParamText(), "mode:text;frequency:int;ch:channel");
    EXPECT_EQ(f->FunctionType(), sftFunction);
    EXPECT_EQ(f->ParamTypeByName("FREQUENCY"), stInteger);
    EXPECT_EQ(f->ParamTypeByName("none"), stUnknown);
    // Parameter positions count from 0, so the third one is 2.
    EXPECT_EQ(f->IndexOfParam("ch"), 2);
    EXPECT_EQ(s.RegisterFunction("P", "", "void", "", nullptr)->FunctionType(), sftProcedure);
    // The catch is written out because the message is checked as well as the exception type.
    try {
        s.RegisterFunction("B", "on:bool", "void", "", nullptr);
        FAIL() << "no exception";
    } catch (const EqzNuvoScript& e) {
        EXPECT_EQ(e.message(),
            "Fehler bei der Parameterüberprüfung der Funktion \"B\". Parameter \"on\" darf nur int, "
            "text oder float sein - ist aber \"bool\"!");
    }
    // The refused function leaves no entry behind: F and P are the two that remain.
    EXPECT_FALSE(s.RegisteredFunctions().Exists("B"));
    EXPECT_EQ(s.RegisteredFunctions().Count(), 2);
}

TEST(ScriptVariables, ValuesReferencesAndChannels)
{
    TqzNuvoScript s;
    TqzNuvoScriptVariable* ch = s.RegisterChannel("Kanal0", 1, "V", "Analoger Kanal0");
    EXPECT_EQ(ch->AsString(), "ch[Name=\"Kanal0\",Index=1,Comment=Analoger Kanal0]");
    TqzNuvoScriptVariable* u = s.RegisterVariable("u", stUnknown, {});
    // Reading the value of an untyped variable returns this message as text, whereas asking it for
    // a channel or a reference throws.
    EXPECT_EQ(u->Value().toString(), "Variable \"u\" - unbekanter Datentyp UNKNOWN wird nicht unterstützt");
    try {
        u->AsChannel();
        FAIL();
    } catch (const EqzNuvoScript& e) {
        EXPECT_EQ(e.message(), "Fehler bei Variable \"u\" GetChannel - Datentyp ist (unknown) statt (channel)!");
    }
    EXPECT_THROW(u->VarRef(), EqzNuvoScript);

    // A reference without target raises instead of reading through nothing, also inside a script.
    TqzNuvoScriptVariable* p = s.RegisterVariable("p", stInteger, 3);
    // Setting a reference, even a null one, turns the integer into a reference, so its former
    // value 3 can no longer be read.
    p->SetVarRef(nullptr);
    EXPECT_THROW(p->Value(), EqzNuvoScript);
    EXPECT_THROW(p->SetValue(1), EqzNuvoScript);
    EXPECT_THROW(p->AsChannel(), EqzNuvoScript);
    s.SetText("y = p");
    // The exception passes out of Compile instead of becoming a false result, so a host that sets
    // null references has to catch it.
    EXPECT_THROW((void)s.Compile(), EqzNuvoScript);

    // References resolve through chains and stop on a cycle.
    TqzNuvoScriptVariable* a = s.RegisterVariable("a", stInteger, 0);
    TqzNuvoScriptVariable* b = s.RegisterVariable("b", stInteger, 0);
    // Two steps to resolve: a points to b, and b to the channel.
    a->SetVarRef(b);
    b->SetVarRef(ch);
    EXPECT_EQ(a->AsChannel()->Name, "Kanal0");
    // Closes the loop a to b to a, leaving no channel to reach.
    b->SetVarRef(a);
    EXPECT_THROW(a->AsChannel(), EqzNuvoScript);
    EXPECT_THROW(a->Value(), EqzNuvoScript);
    // The text of every shown variable: a cycle raises the same error instead of overflowing the stack.
    try {
        (void)a->AsString();
        FAIL() << "no exception";
    } catch (const EqzNuvoScript& e) {
        // The message names the variable that was asked, not the one where the loop closes.
        EXPECT_EQ(e.message(), "Fehler bei Variable \"a\" AsString - die Referenzen bilden einen Kreis!");
    }
    // Nothing remembers the earlier cycle: once b points to the channel again, a resolves as
    // before.
    b->SetVarRef(ch);
    EXPECT_TRUE(a->AsString().startsWith("ch[Name=\"Kanal0\"")) << a->AsString().toStdString();
}

TEST(ScriptRun, FailingHandlerStopsTheRun)
{
    Host host;
    host.registerInputs(2);
    // Only the second call fails, which leaves one call before it and one after it to tell
    // stopping from carrying on.
    host.failName = "DIFF";
    int events = 0;
    host.script.OnParseError = [&](TqzNuvoScript*, const QString& text, int line, int pos, const QString& msg) {
        ++events;
        EXPECT_EQ(text, "d = DIFF(\"FAST\", Kanal1, 6)");
        EXPECT_EQ(line, 3);
        // The event reports position 0 for a running error, while ErrorPos afterwards returns -1;
        // a running error has a line but no column.
        EXPECT_EQ(pos, 0);
        EXPECT_EQ(msg, "Fehler beim Ausführen");
    };
    host.script.SetText("a = COPY(\"FAST\", Kanal0, 5)\n\nd = DIFF(\"FAST\", Kanal1, 6)\ne = ABS(\"FAST\", Kanal1, 7)");
    ASSERT_TRUE(host.script.Compile());
    EXPECT_FALSE(host.script.Run());
    EXPECT_EQ(host.script.ErrorText(), "Fehler beim Ausführen");
    EXPECT_EQ(host.script.ErrorLine(), 3);
    EXPECT_EQ(host.script.ErrorPos(), -1);
    EXPECT_EQ(events, 1);
    // COPY and the failing DIFF were recorded; ABS was never reached.
    EXPECT_EQ(host.calls.size(), 2);
}

TEST(ScriptRun, ClearingVariablesDropsCompiledLines)
{
    Host host;
    host.registerInputs(1);
    // Both lines depend on variables: the first assigns m, the second passes m and Kanal0 and
    // stores into y.
    host.script.SetText("m = \"FAST\"\ny = COPY(m, Kanal0, 5)");
    ASSERT_TRUE(host.script.Compile());
    EXPECT_EQ(host.script.Count(), 2);
    // Compiled lines refer to variables, so they have to go together with them; otherwise the next
    // Run would use variables that no longer exist.
    host.script.Variables().Clear();
    EXPECT_EQ(host.script.Count(), 0);
    // Running with no compiled lines counts as success and calls nothing.
    EXPECT_TRUE(host.script.Run());
    EXPECT_TRUE(host.calls.isEmpty());
    // Variables survive compilations until the host clears them.
    host.registerInputs(1);
    // The text outlives the clearing, so it compiles again without SetText, but only once Kanal0
    // is back. The second pass reuses m and y, so the count stays at Kanal0, m and y.
    ASSERT_TRUE(host.script.Compile());
    ASSERT_TRUE(host.script.Compile());
    EXPECT_EQ(host.script.Variables().Count(), 3);
}

// CRLF, a lone CR and LF are all read back as a single LF, so a text does not return byte for
// byte.
TEST(ScriptText, LinesReadBack)
{
    TqzNuvoScript s;
    s.SetText("a\r\nb\rc\n");
    EXPECT_EQ(s.Text(), "a\nb\nc\n");
}

} // namespace
