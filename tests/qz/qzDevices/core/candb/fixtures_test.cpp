// Files that once read back differently, were misread or misjudged, one fixture each: what the
// reader makes of them, that our text of them reads back and writes again byte for byte, that
// canmatrix reads our text with the same values, and that the checker program (the parser
// library on the file) and the editor's check (the read, the structural check, the library on our
// text) give the same verdict.

#include "canmatrix_view.h"

#include "qz/qzDevices/core/candb/qzCanTools.h"

#include "base/qzException.h"
#include "platform/dbcparser/qzDbcParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

using Issues = QList<qzCanDbc::TDbcReadIssue>;

TCanMessage* messageNamed(const TDbcFile& d, const char* name)
{
    for (int i = 0; i < d.CanNode()->Count(); ++i)
        if (d.CanNode()->Messages(i)->Name() == QLatin1String(name))
            return d.CanNode()->Messages(i);
    return nullptr;
}

TCanSignal* signalNamed(const TDbcFile& d, const char* msg, const char* name)
{
    TCanMessage* m = messageNamed(d, msg);
    for (int i = 0; m && i < m->Count(); ++i)
        if (m->Signals(i)->Name() == QLatin1String(name))
            return m->Signals(i);
    return nullptr;
}

struct FixtureCase {
    const char* file;
    bool accepted; // by the checker program and by the editor's check alike
    std::function<void(const TDbcFile&)> check;
};

const FixtureCase kCases[] = {
    // The writer escaped quotes but not backslashes: the closing quote of "C:\data\" was taken
    // as escaped, and the next comment was lost.
    { "comment-trailing-backslash.dbc", true,
        [](const TDbcFile& d) {
            EXPECT_EQ(messageNamed(d, "Logger")->Comment(), QStringLiteral("C:\\data\\"));
            EXPECT_EQ(signalNamed(d, "Logger", "Path")->Comment(), QStringLiteral("the comment after it"));
        } },
    // A quote in a unit cut the unit and made the rest the receiver.
    { "unit-with-quote.dbc", true,
        [](const TDbcFile& d) {
            EXPECT_EQ(signalNamed(d, "Sizes", "Width")->YUnit(), QStringLiteral("in\"ch"));
            EXPECT_EQ(signalNamed(d, "Sizes", "Width")->Reciever(), QStringLiteral("Vector__XXX"));
            EXPECT_EQ(signalNamed(d, "Sizes", "Depth")->YUnit(), QStringLiteral("say \"\\\"\""));
            EXPECT_EQ(signalNamed(d, "Sizes", "Depth")->Reciever(), QStringLiteral("Gauge"));
        } },
    // An extended id written as a signed number came back as a different, invalid id.
    { "signed-message-id.dbc", true,
        [](const TDbcFile& d) {
            const TCanMessage* m = messageNamed(d, "ExtendedSigned");
            EXPECT_EQ(m->ID(), 2147484000u); // -2147483296 as 32-bit two's complement
            EXPECT_EQ(m->Comment(), QStringLiteral("extended id written as a signed number"));
            ASSERT_EQ(d.ValueTypes().size(), 1u);
            EXPECT_EQ(d.ValueTypes()[0]->MsgID(), 2147484000u);
        } },
    // 15 significant digits changed factors of real files.
    { "factor-beyond-15-digits.dbc", true,
        [](const TDbcFile& d) {
            EXPECT_EQ(signalNamed(d, "Scales", "Ratio")->Factor(), 0.39215686274509803);
            EXPECT_EQ(signalNamed(d, "Scales", "Tiny")->Factor(), 2.4e-7);
            EXPECT_EQ(signalNamed(d, "Scales", "Tiny")->Offset(), -2e-5);
            EXPECT_EQ(signalNamed(d, "Scales", "Third")->Factor(), 1.0 / 3.0);
            EXPECT_EQ(signalNamed(d, "Scales", "Third")->Offset(), 1e-300);
        } },
    // The parser library refused node lists that go on on indented lines.
    { "multiline-node-list.dbc", true,
        [](const TDbcFile& d) {
            EXPECT_TRUE(d.ReadIssues().isEmpty());
            EXPECT_EQ(d.DroppedItems(), (QStringList { "BU_", "SG_ Empfänger", "CM_ BU_" }));
            EXPECT_EQ(signalNamed(d, "EngineStatus", "Speed")->Reciever(), QStringLiteral("Dashboard"));
        } },
    // The structural check "repaired" the pseudo-message of unassigned signals.
    { "independent-signals-message.dbc", true,
        [](const TDbcFile& d) {
            const TCanMessage* m = messageNamed(d, "VECTOR__INDEPENDENT_SIG_MSG");
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->IsIndependentSignals());
            EXPECT_EQ(m->Length(), 0);
            EXPECT_EQ(m->Count(), 3);
        } },
    // Unreadable lines were skipped without a word, a start bit "xx" shifted the fields, a line cut
    // short read its fields from wherever.
    { "damaged-lines.dbc", false,
        [](const TDbcFile& d) {
            EXPECT_EQ(d.ReadIssues(),
                (Issues {
                    { 12,
                        QStringLiteral("Zeile ist keine DBC-Anweisung und wurde übergangen: #### garbage that is no "
                                       "DBC statement") },
                    { 13, QStringLiteral("Signal \"Temp\" ausgelassen: Startbit \"xx\" ist ungültig") },
                    { 18, QStringLiteral("Unbekanntes Schlüsselwort \"FROB_\"; Zeile übergangen") },
                    { 20, QStringLiteral("Signal \"Pressure\" ausgelassen: \",\" erwartet, gefunden: Zeilenende") },
                }));
            EXPECT_EQ(messageNamed(d, "Engine")->Count(), 2); // Speed and Load, whole
            EXPECT_EQ(signalNamed(d, "Engine", "Load")->StartBit(), 24);
            EXPECT_EQ(signalNamed(d, "Engine", "Load")->Factor(), 0.4);
            EXPECT_EQ(messageNamed(d, "Cut")->Count(), 0);
        } },
    // Control characters in a comment counted towards "binary data": the file read, but once its
    // attribute lines were dropped on saving they made up enough of the text that our own file
    // was refused.
    { "comment-control-characters.dbc", true,
        [](const TDbcFile& d) {
            EXPECT_EQ(messageNamed(d, "Status")->Comment(),
                QStringLiteral("a\x01\x02\x03\x0E\x0F\x10\x1B\x1F"
                               "b"));
            EXPECT_EQ(d.DroppedItems(), (QStringList { "BU_", "BA_DEF_" }));
        } },
    // A bare "m" made a plain signal without a word.
    { "bare-multiplex-indicator.dbc", false,
        [](const TDbcFile& d) {
            EXPECT_EQ(d.ReadIssues(),
                (Issues { { 12,
                    QStringLiteral("Signal \"Bare\": Multiplex-Kennung \"m\" ohne Nummer; als einfaches "
                                   "Signal gelesen") } }));
            EXPECT_FALSE(signalNamed(d, "Muxed", "Bare")->IsMultiplexed());
        } },
};

class FaultFixture : public ::testing::TestWithParam<FixtureCase> { };

// The editor's verdict: the read without a passed-over line, the structural check, the library
// on our text.
bool editorAccepts(const QString& path)
{
    TDbcFile doc;
    try {
        doc.LoadFromFile(path);
    } catch (const qz::Exception&) {
        return false;
    }
    QStringList lines;
    bool changed = false;
    const bool structural = TDbcFile::CheckDbcFile(&doc, lines, changed);
    return doc.ReadIssues().isEmpty() && structural && TqzCanTools::CheckDbcText(&doc);
}

} // namespace

TEST_P(FaultFixture, ReadWriteAndCheck)
{
    const FixtureCase& c = GetParam();
    const QString path = candbtest::fixture(c.file);
    TDbcFile doc;
    doc.LoadFromFile(path);
    c.check(doc);

    // Our text reads back without a passed-over line and writes again byte for byte.
    const QString written = doc.ToString();
    TDbcFile back;
    back.LoadFromString(written);
    EXPECT_TRUE(back.ReadIssues().isEmpty());
    EXPECT_FALSE(back.HasDroppedLines()) << back.DroppedItems().join(u' ').toStdString();
    EXPECT_EQ(back.ToString(), written);

    // canmatrix reads our text with the same values.
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.dbc"));
    ASSERT_TRUE(back.SaveToFile(ours));
    candbtest::expectSameContent(back, candbtest::canmatrixView(ours), false);

    // The checker program and the editor's check agree.
    EXPECT_EQ(dbc::checkFile(path.toStdString()), c.accepted);
    EXPECT_EQ(editorAccepts(path), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(CanDbcFixtures, FaultFixture, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
});

// The pseudo-message of unassigned signals is left alone by the structural check: no "repair" of
// its length, no change, no finding; the library takes it as it is.
TEST(CanDbcFixtures, PseudoMessageIsLeftAlone)
{
    TDbcFile doc;
    doc.LoadFromFile(candbtest::fixture("independent-signals-message.dbc"));
    QStringList lines;
    bool changed = true;
    EXPECT_TRUE(TDbcFile::CheckDbcFile(&doc, lines, changed));
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u'|').toStdString();
    EXPECT_FALSE(changed);
    EXPECT_EQ(doc.CanNode()->Messages(0)->Length(), 0);
    EXPECT_TRUE(TDbcFile::CheckDbcFile(doc.ToString()));
}

// What the model cannot hold is an error that names the file, the line and the element; a file
// that is no text is refused.
TEST(CanDbcFixtures, ReadErrorsNameFileLineAndElement)
{
    struct Row {
        const char* file;
        QString message;
    };
    const Row rows[] = {
        { "second-multiplexer-switch.dbc",
            QStringLiteral("Zeile 12: Signal \"Second\" der Botschaft \"TwoSwitches\" (erstes Multiplexer-Signal: "
                           "\"First\"): MultiplexSwitcherSignal-Eigenschaft der Botschaft bereist belegt!") },
        { "valtype-bad-id.dbc",
            QStringLiteral("Zeile 13: SIG_VALTYPE_: Botschafts-ID \"12x34\" ist keine gültige Zahl") },
        { "binary-file.dbc", QString() },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        const QString path = candbtest::fixture(r.file);
        TDbcFile doc;
        try {
            doc.LoadFromFile(path);
            ADD_FAILURE() << "read without an error";
        } catch (const qz::Exception& e) {
            const QString expected = r.message.isNull()
                ? QStringLiteral("Die Datei \"%1\" ist keine DBC-Datei: sie enthält Binärdaten statt Text.").arg(path)
                : path + QStringLiteral(", ") + r.message;
            EXPECT_EQ(e.message(), expected);
        }
        EXPECT_FALSE(dbc::checkFile(path.toStdString())); // the checker program refuses them too
        EXPECT_FALSE(editorAccepts(path));
    }
}

// A name that no DBC line can carry (here from the JSON form) is refused by the writer, naming
// the element, instead of being written so that it reads back cut.
TEST(CanDbcFixtures, WriterRefusesNamesThatReadBackDifferently)
{
    TDbcFile doc;
    ASSERT_TRUE(doc.LoadFromJSONFile(candbtest::fixture("name-with-blank.json")));
    try {
        (void)doc.ToString();
        ADD_FAILURE() << "written";
    } catch (const qz::EWriteError& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Botschaft \"My Msg\" (ID 100): der Name \"My Msg\" kann nicht "
                                                  "in DBC-Text geschrieben werden.")))
            << e.message().toStdString();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.dbc"));
    EXPECT_THROW((void)doc.SaveToFile(path), qz::EWriteError);
    EXPECT_FALSE(QFile::exists(path));

    // Receivers and transmitters alike; a blank one gets the default node.
    doc.CanNode()->Messages(0)->SetName(QStringLiteral("MyMsg"));
    doc.CanNode()->Messages(0)->Signals(0)->SetReciever(QStringLiteral("Dash board"));
    EXPECT_THROW((void)doc.ToString(), qz::EWriteError);
    doc.CanNode()->Messages(0)->Signals(0)->SetReciever(QStringLiteral("  "));
    EXPECT_TRUE(doc.ToString().contains(QStringLiteral("\"\"  Vector__XXX")));
}
