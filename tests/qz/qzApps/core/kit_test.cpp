// The analog input channel (rate rounding with its bounds, tara, the calculated channel's
// defaults) and the math and file entries: ConfigString per operation both ways, with "," and "."
// parameters, the parse errors, and names or units that would break the joined texts.

#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"
#include "qz/qzApps/core/qzNuvoTriggerActions.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

namespace {

// The trigger action lists: both reply forms give the items; the list to write is the device's
// own while unedited, else the boxes with the device's items that have no box kept in place.
TEST(TriggerActions, ParseAndTheListToWrite)
{
    using namespace NuvoTriggerActions;
    // Items may be quoted one by one or share one pair of quotes. Blanks around an item are cut,
    // empty items dropped, and upper and lower case stay as received.
    EXPECT_EQ(Parse(R"("REC","MSG")"), QStringList({ "REC", "MSG" }));
    EXPECT_EQ(Parse(R"("REC,MSG")"), QStringList({ "REC", "MSG" }));
    EXPECT_EQ(Parse(R"(" csv ", "",GSM)"), QStringList({ "csv", "GSM" }));
    EXPECT_TRUE(Parse(QString()).isEmpty());

    // The numbers are bits of the box mask: 5 means both boxes on, 4 only MSG, 0 none.
    const Offered offered[] = { { "CSV", 1 }, { "MSG", 4 } };
    struct Case {
        const char* name;
        const char* device; // empty: no list read
        int bits; // the boxes at write time
        QStringList written;
    };
    // The boxes count as edited when the bits at write time differ from those read. "REC","MSG"
    // reads as 4: writing with 0 removes MSG and keeps REC, which has no box; writing with 5
    // appends CSV. In the first case "msg" matches MSG regardless of case, so the bits are 5
    // before and after and the list goes back unchanged.
    const Case cases[] = {
        { "unedited, every item as read", R"("msg","GSM","REC","CSV")", 5, { "msg", "GSM", "REC", "CSV" } },
        { "a box off keeps the others", R"("REC","MSG")", 0, { "REC" } },
        { "a box on is appended", R"("REC","MSG")", 5, { "REC", "MSG", "CSV" } },
        { "a doubled item is written once", R"("MSG","MSG","REC")", 5, { "MSG", "REC", "CSV" } },
        { "nothing read: the boxes", "", 5, { "CSV", "MSG" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TState state;
        // Without a call of Read the state knows no device list, and the boxes alone are written
        // in the order offered.
        if (*c.device) {
            const QStringList items = Parse(QString::fromLatin1(c.device));
            state.Read(items, BitsOf(items, offered));
        }
        EXPECT_EQ(state.ToWrite(c.bits, offered), c.written);
    }
    EXPECT_EQ(Text({ "REC", "MSG" }), "REC,MSG");
}

TEST(AnalogChannel, SampleRateRounding)
{
    // Rates between two borders go to the step of that band, and a rate exactly on a border gives
    // 0: 2599.9 becomes 2000, 2600 becomes 0 and 3000 becomes 5000. The top band ends below 1e30;
    // 0.8, 0 and negative rates give 0 as well.
    const std::pair<double, double> cases[]
        = { { 1e30, 0 }, { 1e29, 5000 }, { 3000, 5000 }, { 2600, 0 }, { 2599.9, 2000 }, { 1500, 0 }, { 1499.9, 1000 },
              { 1000, 1000 }, { 950, 0 }, { 949, 500 }, { 450, 0 }, { 451, 500 }, { 200, 200 }, { 150, 0 },
              { 100, 100 }, { 80, 0 }, { 50, 50 }, { 40, 0 }, { 20, 20 }, { 15, 0 }, { 10, 10 }, { 6, 0 }, { 5, 5 },
              { 3, 0 }, { 2, 2 }, { 1.5, 0 }, { 1, 1 }, { 0.8, 0 }, { 0.5, 0 }, { 0, 0 }, { -100, 0 } };
    TNuvoDezOdiChannel ch;
    EXPECT_EQ(ch.SampleRate(), 0);
    // The same channel is used throughout, so a rate without a step must reset the value to 0 and
    // not leave the previous one.
    for (const auto& [in, out] : cases) {
        ch.SetSampleRate(in);
        EXPECT_EQ(ch.SampleRate(), out) << in;
    }
    ch.SetTaraValue(-1.25);
    EXPECT_EQ(ch.TaraValue(), -1.25);
}

TEST(AnalogChannel, CalculatedChannelDefaults)
{
    TNuvoDezOdiCalculatedChannel ch;
    EXPECT_EQ(ch.STHTime(), 0);
    EXPECT_EQ(ch.LTHTime(), 0);
    EXPECT_EQ(ch.STHLTHRatio(), qzApps::QUOTIENT);
    // Reads the value through Qt's property system, so the property and its enum must stay known
    // to the meta object under these names.
    EXPECT_EQ(ch.property("STHLTHRatio").toInt(), 0);
    EXPECT_EQ(QString::fromLatin1(QMetaEnum::fromType<TNuvoDezOdiSTHLTHRatioType>().valueToKey(qzApps::DIFFERENCE)),
        "DIFFERENCE");
}

struct MathCase {
    TNuvoDezOdiMathOperation op;
    const char* text; // from output 5, "Vs", "mm/s", input 2, parameters "4", "0,5", "7.25"
};

TEST(MathEntry, ConfigStringPerOperation)
{
    // The operation decides how many parameters are written: COPY none, ADD one, HP two, BP three.
    // ODIV is the one whose text differs from its name, "DIV".
    const MathCase cases[] = {
        { qzApps::COPY, "5#Vs#mm/s#COPY#2" },
        { qzApps::DIFF, "5#Vs#mm/s#DIFF#2" },
        { qzApps::ABS, "5#Vs#mm/s#ABS#2" },
        { qzApps::STAMLTA, "5#Vs#mm/s#STAMLTA#2#4#0.5" },
        { qzApps::STADLTA, "5#Vs#mm/s#STADLTA#2#4#0.5" },
        { qzApps::INT, "5#Vs#mm/s#INT#2" },
        { qzApps::HP, "5#Vs#mm/s#HP#2#4#0.5" },
        { qzApps::TP, "5#Vs#mm/s#TP#2#4#0.5" },
        { qzApps::BP, "5#Vs#mm/s#BP#2#4#0.5#7.25" },
        { qzApps::MAG2, "5#Vs#mm/s#MAG2#2#4" },
        { qzApps::MAG3, "5#Vs#mm/s#MAG3#2#4#0.5" },
        { qzApps::ADD, "5#Vs#mm/s#ADD#2#4" },
        { qzApps::ADDCONST, "5#Vs#mm/s#ADDCONST#2#4" },
        { qzApps::SUB, "5#Vs#mm/s#SUB#2#4" },
        { qzApps::SUBCONST, "5#Vs#mm/s#SUBCONST#2#4" },
        { qzApps::MUL, "5#Vs#mm/s#MUL#2#4" },
        { qzApps::MULCONST, "5#Vs#mm/s#MULCONST#2#4" },
        { qzApps::ODIV, "5#Vs#mm/s#DIV#2#4#0.5" },
        { qzApps::DIVCONST, "5#Vs#mm/s#DIVCONST#2#4#0.5" },
    };
    for (const MathCase& c : cases) {
        TNuvoDezOdiMathFunction f;
        f.SetOutputIndex(5);
        f.SetOutputName("Vs");
        f.SetOutputUnit("mm/s");
        f.SetOperation(c.op);
        f.SetInputIndex(2);
        // All three parameters are set for every operation, so those it does not use must be left
        // out of the text. The comma in "0,5" becomes a point there.
        f.SetParameter1("4");
        f.SetParameter2("0,5");
        f.SetParameter3("7.25");
        EXPECT_EQ(f.ConfigString(), c.text) << c.text;
        // Back: the same entry, parameters with the decimal comma, those not written empty.
        TNuvoDezOdiMathFunction g;
        g.SetConfigString(QString::fromLatin1(c.text));
        EXPECT_EQ(g.OutputIndex(), 5);
        EXPECT_EQ(g.OutputName(), "Vs");
        EXPECT_EQ(g.OutputUnit(), "mm/s");
        EXPECT_EQ(g.Operation(), c.op);
        EXPECT_EQ(g.InputIndex(), 2);
        // Five fields are fixed, the rest are parameters: the text of BP has seven "#", hence
        // eight fields and all three parameters, while that of ADD has six fields and only the
        // first.
        const int fields = int(QString::fromLatin1(c.text).count('#')) + 1;
        EXPECT_EQ(g.Parameter1(), fields > 5 ? "4" : "");
        EXPECT_EQ(g.Parameter2(), fields > 6 ? "0,5" : "");
        EXPECT_EQ(g.Parameter3(), fields > 7 ? "7,25" : "");
        EXPECT_EQ(g.ConfigString(), c.text);
    }
}

TEST(MathEntry, DefaultsAndParsing)
{
    TNuvoDezOdiMathFunction f;
    EXPECT_EQ(f.ConfigString(), "1#Neuer Kanal#V#COPY#1");
    // "div" is accepted in small letters, while "copy" is an error in ParseErrors.
    f.SetConfigString("1#a#b#div#2#3#4");
    EXPECT_EQ(f.Operation(), qzApps::ODIV);
    EXPECT_EQ(f.Parameter1(), "3");
    EXPECT_EQ(f.Parameter2(), "4");
    f.SetConfigString(" 7 #  Kanal Nord  # m/s² #HP#3#1.5");
    EXPECT_EQ(f.OutputIndex(), 7);
    EXPECT_EQ(f.OutputName(), "Kanal Nord");
    EXPECT_EQ(f.OutputUnit(), "m/s²");
    EXPECT_EQ(f.Parameter1(), "1,5");
    // The same object held "4" here from the text before; a shorter text must clear the parameters
    // it does not name.
    EXPECT_EQ(f.Parameter2(), "");
}

TEST(MathEntry, ParseErrors)
{
    const QString prefix = "Beim Setzen der Konfiguration für eine Berechnung ist ein Fehler aufgetreten: ";
    // In order: an output index that is no number, a missing input, an unknown operation, the
    // wrong case, an input that is no number, and no text at all.
    for (const char* text : { "x#a#b#COPY#1", "1#a#b#COPY", "1#a#b#NOPE#1", "1#a#b#copy#1", "1#a#b#COPY#z", "" }) {
        TNuvoDezOdiMathFunction f;
        try {
            f.SetConfigString(QString::fromLatin1(text));
            ADD_FAILURE() << "no error for " << text;
        } catch (const EDezOdiConfig& e) {
            EXPECT_TRUE(e.message().startsWith(prefix)) << e.message().toStdString();
        }
    }
    // Fields taken before the failure keep their new values.
    TNuvoDezOdiMathFunction f;
    // The fields are stored one after the other and nothing is rolled back, so a caller that
    // catches the error holds a partly changed entry.
    EXPECT_THROW(f.SetConfigString("9#Neu#mV#NOPE#1"), EDezOdiConfig);
    EXPECT_EQ(f.OutputIndex(), 9);
    EXPECT_EQ(f.OutputName(), "Neu");
}

TEST(MathEntry, SeparatorsInNamesAreRefused)
{
    for (const auto& [name, unit] : { std::pair { "a#b", "V" }, { "a@b", "V" }, { "ok", "m#s" }, { "ok", "@" } }) {
        TNuvoDezOdiMathFunction f;
        // The setters take any text; the check comes when the entry is joined. A "#" would add a
        // field to the entry and an "@" would split it in two.
        f.SetOutputName(name);
        f.SetOutputUnit(unit);
        try {
            (void)f.ConfigString();
            ADD_FAILURE() << name << unit;
        } catch (const EDezOdiConfig& e) {
            EXPECT_TRUE(e.message().contains("darf weder \"#\" noch \"@\" enthalten")) << e.message().toStdString();
        }
    }
}

TEST(MathEntry, MatrixJoinsWithAt)
{
    TNuvoDezOdiMathMatrix m;
    m.SetConfigText("5#Vs#mm/s#HP#2#4#0.5@4#Vel#mm/s#INT#0");
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Items(1)->Operation(), qzApps::INT);
    EXPECT_EQ(m.ConfigText(), "5#Vs#mm/s#HP#2#4#0.5@4#Vel#mm/s#INT#0");
    // An empty text is a valid matrix without entries, whereas a single entry refuses it.
    m.SetConfigText("");
    EXPECT_EQ(m.Count(), 0);
    TNuvoDezOdiFiles files;
    TNuvoDezOdiFileChannel* c = files.Add();
    EXPECT_EQ(c->ChannelIndex(), 1);
    EXPECT_EQ(c->Rate(), "IN");
}

} // namespace
