// The SCPI command explorer: element names of the documentation file, the file itself (checked by
// xmllint and read back), and the command tree of a simulated device that lists a namespace
// inside itself.

#include "devices_gui_testutil.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/gui/qzDevicesGuiTexts.h"
#include "qz/qzDevices/gui/vrkFormSCPICommands.h"
#include "tools/devsim/devsimClient.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QProcess>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace qz::devgui;

namespace {

// Gives the exit code of the parser, so 0 means well-formed XML. A crashed process has no usable
// exit code and is reported as -1, which the comparisons with 0 below reject too.
int xmllint(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), { QStringLiteral("--noout"), file });
    p.waitForFinished(10000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(ScpiDocNames, ElementNamesAreValidAndReadBack)
{
    struct Case {
        const char* part;
        const char* name;
    } cases[] = {
        { "SYST", "SYST" },
        { "ERR?", "ERR______" },
        { "*IDN?", "XXXXIDN______" },
        { "MEAS[1]", "MEASBOBOBO1BCBCBC" },
        { "1ST", "_x0031_ST" },
        { "A#B C", "A_x0023_B_x0020_C" },
        { "ÄNDERN", "_x00C4_NDERN" },
        { "_x", "_x005F_x" },
        { "?x", "______x005F_x" },
        { "-5", "_x002D_5" },
        { "", "_x_" },
    };
    for (const Case& c : cases) {
        const QString part = QString::fromUtf8(c.part);
        EXPECT_EQ(PartToElementName(part), QString::fromLatin1(c.name)) << c.part;
        // The mapping has to be reversible, because the command path is looked up again by its
        // original parts after loading.
        EXPECT_EQ(ElementNameToPart(PartToElementName(part)), part) << c.part;
    }
}

class ScpiDocFileTest : public guitest::DeviceWindowTest { };

TEST_F(ScpiDocFileTest, WrittenFileParsesWithXmllintAndLoadsBackEqual)
{
    TqzScpiDoc doc;
    // The texts carry what a file format tends to lose: a line break, quotes and commas. The first
    // field is the description.
    doc.Set({ "SYST", "ERR?" }, { "Liest die Fehler\nZeile 2", "keine", "\"Code\",Text", "0,\"No error\"" });
    doc.Set({ "*IDN?" }, { "Kennung", {}, {}, {} });
    // XML 1.0 cannot hold the character U+0001, not even as a character reference, so saving has
    // to encode it in some other way for xmllint to accept the file. The path parts also need
    // escaping: a leading digit, "#" and a space.
    doc.Set({ "1CH#", "A B" }, { "Tab\tund\x01Steuerzeichen", "ä", {}, {} });
    const QString file = dir.filePath("doc.xml");
    doc.Save(file);
    EXPECT_EQ(xmllint(file), 0);

    TqzScpiDoc back;
    back.Load(file);
    EXPECT_EQ(back.Entries(), doc.Entries());
    EXPECT_EQ(back.Entries().at("SYST:ERR?").Description, "Liest die Fehler\nZeile 2");
    EXPECT_EQ(back.Entries().at("1CH#:A B").Description, QString::fromUtf8("Tab\tund\x01Steuerzeichen"));
    EXPECT_TRUE(back.Entries().count("*IDN?"));
    // Equality after loading would hold for any reversible naming. This pins the element name that
    // is really written.
    EXPECT_TRUE(qztest::readFile(file).contains("<ERR______>"));
}

TEST_F(ScpiDocFileTest, FilesOfTheEarlierFormStillLoad)
{
    const QString file = dir.filePath("old.xml");
    // The description holds a backslash and an "n" as two characters, which loading turns into a
    // line break. Children are nested beside the fields of their parent, so SYST is an entry of
    // its own although its texts are empty; with SYST:ERR? and *IDN? that makes the three entries
    // counted below.
    qztest::writeFile(file,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCPI><SYST><command>SYST</command><description/>"
        "<parameters/><result/><example/><ERR______><command>ERR?</command><description>Fehler\\nliste</description>"
        "<parameters/><result/><example>0</example></ERR______></SYST><XXXXIDN______><command>*IDN?</command>"
        "<description>Kennung</description><parameters/><result/><example/></XXXXIDN______></SCPI>\n");
    TqzScpiDoc doc;
    doc.Load(file);
    EXPECT_EQ(doc.Get({ "SYST", "ERR?" }).Description, "Fehler\nliste");
    EXPECT_EQ(doc.Get({ "*IDN?" }).Description, "Kennung");
    EXPECT_EQ(doc.Entries().size(), 3u); // looking up made nothing new

    qztest::writeFile(file, "<SCPI><unclosed></SCPI>");
    EXPECT_THROW(doc.Load(file), qz::Exception);
}

// A device whose namespace LOOP lists itself, and queries of several kinds.
class CommandExplorerTest : public guitest::DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        // Requests ending in "__?" list the children of a namespace. The pattern (LOOP:)+ matches
        // at any depth, so LOOP offers another LOOP inside itself without end, and just the
        // explorer's own limit can stop the walk.
        ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"SN1",
            "faults":[{"match":"^__\\?$","reply":"SYST:,*IDN?,LOOP:,ERRSTAT?,MEAS:"},
                      {"match":"^SYST:__\\?$","reply":"ERR?,VERS:[default]?,BEEP"},
                      {"match":"^(LOOP:)+__\\?$","reply":"LOOP:,VAL?"},
                      {"match":"^(LOOP:)+VAL\\?$","reply":"7"},
                      {"match":"^MEAS:__\\?$","reply":"DATA?,COUNT?"},
                      {"match":"^MEAS:COUNT\\?$","reply":"3"},
                      {"match":"^SYST:VERS\\?$","reply":"1.2"}]}]})"))
            << sim.error().toStdString();
        client.SetIPAdress(sim.address());
        client.SetPort(sim.scpiPort());
        client.SetTimeout(2000);
        ASSERT_TRUE(client.Connect());
    }
    // Compares the full colon-joined path, not the item text, since LOOP occurs at many depths. A
    // path that is not in the tree gives nullptr.
    QTreeWidgetItem* find(TFormExploreSCPICommands& f, const QString& path)
    {
        for (QTreeWidgetItemIterator it(f.Tree()); *it; ++it)
            if (TFormExploreSCPICommands::PathOf(*it).join(':') == path)
                return *it;
        return nullptr;
    }

    qztest::DeviceSimulator sim;
    TqzNuvoTCPClient client;
};

TEST_F(CommandExplorerTest, TreeStopsAtTheDepthLimitAndSendsNoChangingQueries)
{
    TFormExploreSCPICommands form;
    form.SetClient(&client);
    form.SetApp("devicemanager", "1.0");
    form.LoadDoc();
    // The answer is queued before the tree is filled, because the question comes up during
    // FillTree. One consent covers the whole walk, as the count of one question shows.
    prompts.answerQuestion(qz::pbYes);
    form.FillTree(false);
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Question).size(), 1);
    EXPECT_TRUE(form.DepthLimited());
    EXPECT_EQ(form.GroupBox()->title(), "SCPI Kommandos von " + sim.address() + ":" + QString::number(sim.scpiPort()));

    // ERR entries are left out; ":[default]" is dropped from the query; error and data queries
    // are never sent.
    EXPECT_EQ(find(form, "ERRSTAT?"), nullptr);
    EXPECT_EQ(find(form, "SYST:ERR?"), nullptr);
    // The tree keeps the command as the device listed it, with the optional part; the request sent
    // for it is SYST:VERS?.
    ASSERT_NE(find(form, "SYST:VERS:[default]?"), nullptr);
    EXPECT_EQ(find(form, "SYST:VERS:[default]?")->text(TFormExploreSCPICommands::colExample), "1.2");
    EXPECT_EQ(find(form, "MEAS:COUNT?")->text(TFormExploreSCPICommands::colExample), "3");
    EXPECT_EQ(find(form, "MEAS:DATA?")->text(TFormExploreSCPICommands::colExample), QString());
    const QStringList sent = sim.received("SN1");
    EXPECT_FALSE(sent.contains("MEAS:DATA?"));
    EXPECT_TRUE(sent.contains("SYST:VERS?"));
    // The namespace inside itself: probed down to the limit, then no further.
    int probes = 0;
    // Adds one for each listing request below LOOP; the comparison yields 0 or 1.
    for (const QString& s : sent)
        probes += s.startsWith("LOOP:") && s.endsWith("__?");
    // A node at the limit is shown but not asked for its children. With a limit of 4, the requests
    // would run from LOOP:__? to LOOP:LOOP:LOOP:__?, which is three, and the fourth LOOP would be
    // a leaf.
    EXPECT_EQ(probes, kMaxCommandDepth - 1);
    QString deepest = "LOOP";
    for (int i = 1; i < kMaxCommandDepth; ++i)
        deepest += ":LOOP";
    EXPECT_NE(find(form, deepest), nullptr);
    EXPECT_EQ(find(form, deepest + ":LOOP"), nullptr);

    // Documentation written in the window: saved, valid, and merged back on the next opening;
    // the documented example replaces the live one unless the examples are read again.
    QTreeWidgetItem* idn = find(form, "*IDN?");
    ASSERT_NE(idn, nullptr);
    idn->setText(TFormExploreSCPICommands::colDescription, "Kennung\nzweite Zeile");
    // The device answers 3, so 42 tells a documented example apart from a live one.
    find(form, "MEAS:COUNT?")->setText(TFormExploreSCPICommands::colExample, "42");
    form.StoreDoc();
    ASSERT_TRUE(QFileInfo::exists(form.DocFilename()));
    EXPECT_EQ(xmllint(form.DocFilename()), 0);

    // A second window shares the client but no tree items with the first, so the edited texts can
    // reach it just through the saved file.
    TFormExploreSCPICommands again;
    again.SetClient(&client);
    again.SetApp("devicemanager", "1.0");
    again.LoadDoc();
    again.SetExecuteQueries(true);
    again.FillTree(false);
    EXPECT_EQ(find(again, "*IDN?")->text(TFormExploreSCPICommands::colDescription), "Kennung\nzweite Zeile");
    EXPECT_EQ(find(again, "MEAS:COUNT?")->text(TFormExploreSCPICommands::colExample), "42");
    // With true the examples are read from the device again, and the live 3 takes the place of the
    // documented 42.
    again.FillTree(true);
    EXPECT_EQ(find(again, "MEAS:COUNT?")->text(TFormExploreSCPICommands::colExample), "3");
    // The client outlives both windows, so a finished walk has to leave it at the warning level
    // for SCPI errors.
    EXPECT_EQ(client.SCPIErrorLogbookLevel(), lml_warning);
}

TEST_F(CommandExplorerTest, QueriesDeclinedAndExports)
{
    TFormExploreSCPICommands form;
    form.SetClient(&client);
    form.SetApp("app", "2");
    form.LoadDoc();
    prompts.answerQuestion(qz::pbNo);
    form.FillTree(false);
    // Declining stops the value queries but not the listing requests, without which there would be
    // no tree.
    for (const QString& s : sim.received("SN1"))
        EXPECT_TRUE(s.endsWith("__?")) << s.toStdString();
    // Comma and quotes force quoting in CSV and escaping in HTML. StoreDoc is not called before
    // the exports, so they have to take the edit from the window.
    find(form, "SYST:BEEP")->setText(TFormExploreSCPICommands::colDescription, "Piept, \"laut\"");

    const QString csv = dir.filePath("k.csv");
    form.ExportCsv(csv);
    const QString xlsx = dir.filePath("k.xlsx");
    form.ExportXlsx(xlsx);
    const QString html = dir.filePath("k.htm");
    form.ExportHtml(html);
    QByteArray out;
    // Independent readers parse both files, and the tables must agree cell by cell. Empty workbook
    // cells come back as None and are turned into empty strings to match the CSV. A failed
    // assertion gives a non-zero exit code.
    ASSERT_EQ(qztest::runPython(R"(
import csv, sys, openpyxl
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
book = openpyxl.load_workbook(sys.argv[2])
cells = [[c.value or '' for c in r] for r in book.active.iter_rows()]
assert rows == cells, (rows, cells)
beep = [r for r in rows if r[0] == 'SYST:BEEP'][0]
print(beep[1])
)",
                  { csv, xlsx }, &out),
        0);
    EXPECT_EQ(out.trimmed(), "Piept, \"laut\"");
    EXPECT_TRUE(qztest::readFile(html).contains("Piept, &quot;laut&quot;"));
}

} // namespace
