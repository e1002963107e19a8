// The module editor shell offscreen over small configurations: the trees, the page each module
// class gets, the JSON tab, the actions (add, delete, wizard, templates, export, import) and that no
// page keeps a module the shell removed (run under ASan).

#include "moduleeditor_fixture.h"

#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditor.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorJson.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorOdometer.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleTemplateEditor.h"
#include "qz/qzHalvet/gui/vrkHalvetModuleEditorPages.h"
#include "qz/qzHalvet/qzHalvetModuleModbus.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"
#include "qz/qzHalvet/qzHalvetParser.h"
#include "support/testutil.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cmath>

namespace {

using halvetgui::onModal;
using qz::ScriptedPrompts;

// The stored order zeta, Odo, alpha, Writer, Beta is not sorted in any way, so a test can tell the
// tree's order from the document's. The names mix upper and lower case for the same check. Five
// modules is the base for the counts further down.
const char* kDyn = R"({"plugins":[],"timeout":10000,"log":{"loggingtype":"file","filepath":"/sdi/log/"},
"device_based":{"profile":"x"},"modules":[
{"module":"zeta","factory":"cirrova","config":{"a":1}},
{"module":"Odo","factory":"odometer","config":{}},
{"module":"alpha","factory":"gps","config":{}},
{"module":"Writer","factory":"ylfwriter","config":{}},
{"module":"Beta","factory":"systeminfos","config":{}}]})";

// The module named "SCPI" is what makes the export treat this configuration as the static one.
const char* kStat = R"({"plugins":[],"timeout":10000,"modules":[{"module":"SCPI","factory":"scpi","config":{}}]})";

// Gives each test a shell loaded with both configurations, plus helpers to find nodes and modules
// by name. The fixture owns the configurations, the channel list and the parser; the shell works
// on raw pointers to them and therefore has to go first.
class ShellTest : public halvetgui::ModuleEditorTest {
protected:
    // The base has to run first: it registers the module types and creates the parser that
    // config() uses.
    void SetUp() override
    {
        ModuleEditorTest::SetUp();
        dyn = config(kDyn);
        stat = config(kStat);
        shell = std::make_unique<TFormHalvetModuleEditorBase>();
        shell->resize(1000, 600);
        shell->LoadConfig(stat.get(), dyn.get(), parser.get(), &channels);
    }
    // The shell is destroyed while the configurations and the parser still exist, and before the
    // base frees the list of module classes.
    void TearDown() override
    {
        shell.reset();
        ModuleEditorTest::TearDown();
    }

    // Returns the root's text followed by its direct children in tree order, or an empty list for
    // a tree without nodes.
    QStringList nodeTexts(QTreeWidget* tree) const
    {
        QStringList out;
        if (tree->topLevelItemCount() == 0)
            return out;
        QTreeWidgetItem* root = tree->topLevelItem(0);
        out << root->text(0);
        for (int i = 0; i < root->childCount(); ++i)
            out << root->child(i)->text(0);
        return out;
    }
    // Finds the first node whose text starts with the given text, case-sensitively, trying the
    // root before its children. Without a tree it searches the dynamic one. The tree must have a
    // root; null means that no node matched.
    QTreeWidgetItem* node(const QString& startsWith, QTreeWidget* tree = nullptr) const
    {
        tree = tree ? tree : shell->TreeDyn();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        if (root->text(0).startsWith(startsWith))
            return root;
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0).startsWith(startsWith))
                return root->child(i);
        return nullptr;
    }
    // Selecting the node makes the shell load the matching page. A failed ASSERT only leaves this
    // helper, so the test itself runs on.
    void select(const QString& startsWith)
    {
        QTreeWidgetItem* n = node(startsWith);
        ASSERT_NE(n, nullptr) << startsWith.toStdString();
        shell->TreeDyn()->setCurrentItem(n);
    }
    // Exact match on the current name, so a lookup under a new name also proves a rename. The
    // configuration stays the owner: the pointer is dead once the module is deleted or replaced.
    THalvetModuleBase* module(const QString& name) const
    {
        for (const auto& m : dyn->Modules())
            if (m->ModuleName() == name)
                return m.get();
        return nullptr;
    }
    // Names in the stored order, not in the sorted order of the tree.
    QStringList moduleNames() const
    {
        QStringList out;
        for (const auto& m : dyn->Modules())
            out << m->ModuleName();
        return out;
    }

    // Members are destroyed in reverse order, so the shell, declared last, would go before what it
    // points to even without the reset in TearDown.
    THalvetChannelList channels = halvetgui::makeChannels({ "GPS.Location", "GPS.Fix" });
    std::unique_ptr<THalvetJsonConfigV2> dyn;
    std::unique_ptr<THalvetJsonConfigV2> stat;
    std::unique_ptr<TFormHalvetModuleEditorBase> shell;
};

using ShellTreeTest = ShellTest;

// A JSON text that does not read (or reads only part-way) leaves the module whole: it is read into
// an empty module first, and the module is never re-read from its own output (which may not even
// be writable, as a NaN set in memory is not).
TEST(HalvetItemTakeJsonTest, AFailingTextLeavesTheModuleWhole)
{
    THalvetJsonParserV2 parser;
    std::unique_ptr<THalvetModuleBase> m = parser.CreateModuleObjectFromJson(QStringLiteral(
        R"({"module":"Mb","factory":"modbus","config":{"transport":{"type":"tcp"},"devices":[)"
        R"({"deviceName":"A","readChannelGroups":[[{"name":"a1"},{"name":"a2"}]],"readChannels":[{"name":"a3"}]},)"
        R"({"deviceName":"B","readChannels":[{"name":"b1"},{"name":"b2"}]}]}})"));
    auto* mb = dynamic_cast<THalvetModuleModbusSettingsV2*>(m.get());
    ASSERT_NE(mb, nullptr);
    // Yields the number of devices and of registers over all devices. Device A has two grouped
    // registers and one single one, B has two single ones, hence (2, 5).
    const auto count = [&] {
        int n = 0;
        for (const auto& d : mb->Devices)
            n += d->SignalCount();
        return std::make_pair(int(mb->Devices.size()), n);
    };
    ASSERT_EQ(count(), std::make_pair(2, 5));
    // JSON has no way to write NaN, so the module could not be restored from its own output after
    // a failed read.
    mb->Devices[1]->Channels[0]->ScaleFactor = std::nan("");
    // Device A reads well, and only the register format of B fails. Reading straight into the
    // module would already have replaced A's three registers with one.
    const QString partWay = QStringLiteral(
        R"({"module":"Mb","factory":"modbus","config":{"transport":{"type":"tcp"},"devices":[)"
        R"({"deviceName":"A","readChannels":[{"name":"x"}]},{"deviceName":"B","readChannels":[{"registerFormat":"dbl"}]}]}})");
    EXPECT_FALSE(HalvetItemTakeJson(*mb, partWay));
    // A text that breaks off fails at the syntax, before any member is looked at.
    EXPECT_FALSE(HalvetItemTakeJson(*mb, QStringLiteral("{\"module\":")));
    EXPECT_EQ(count(), std::make_pair(2, 5));
    // The NaN is still there, so the original register object was left alone and not rebuilt.
    EXPECT_TRUE(std::isnan(mb->Devices[1]->Channels[0]->ScaleFactor));
    // A text that reads is taken over.
    EXPECT_TRUE(HalvetItemTakeJson(*mb,
        QStringLiteral(R"({"module":"Mb","factory":"modbus","config":{"transport":{"type":"tcp"},"devices":[]}})")));
    EXPECT_EQ(count(), std::make_pair(0, 0));
}

// A realistic configuration (unknown members at every level, non-object elements, exact doubles,
// single-precision values, a cp1252 DBC): every page shown, nothing edited, written; Python walks
// every member of the input and finds it equal in the output.
using RealisticShellTest = halvetgui::ModuleEditorTest;

// Guards against pages that write while loading: selecting a node fills editors, and an editor
// that reports this as a change would round values or drop unknown members.
TEST_F(RealisticShellTest, EveryPageShownWithoutAnEditChangesNothing)
{
    const QString input = QStringLiteral(QZ_TEST_SOURCE_DIR "/../fixtures/realistic-config.json");
    const QByteArray text = qztest::readFile(input);
    auto dynCfg = config(text.constData());
    auto statCfg = config(kStat);
    THalvetChannelList channelList = halvetgui::makeChannels({ "GPS.Location", "Motor" });
    auto shell = std::make_unique<TFormHalvetModuleEditorBase>();
    shell->resize(1000, 600);
    // The shell is really shown here, so that showing each page and its pending events are part of
    // the check.
    shell->show();
    shell->LoadConfig(statCfg.get(), dynCfg.get(), parser.get(), &channelList);
    QTreeWidgetItem* root = shell->TreeDyn()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    int pages = 0;
    // Goes through the section nodes as well as the modules, since both are children of the root.
    for (int i = 0; i < root->childCount(); ++i) {
        shell->TreeDyn()->setCurrentItem(root->child(i));
        QApplication::processEvents();
        if (shell->CurrentPage())
            ++pages;
    }
    shell->TreeDyn()->setCurrentItem(root);
    QApplication::processEvents();
    // Counts the selections that led to a page, not different pages, because modules of one class
    // share theirs.
    EXPECT_GE(pages, 12);
    const QString written = dynCfg->ToJSON();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.json"));
    qztest::writeFile(out, written.toLatin1());
    QByteArray report;
    const QString script
        = QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/../roundtrip_check.py")));
    // The script compares input and output member by member; exit code 0 means equal, and its
    // report is printed on failure.
    EXPECT_EQ(qztest::runPython(script, { input, out }, &report), 0) << report.toStdString();
    // Writing again gives the same text, so ToJSON itself does not alter the document any further.
    EXPECT_EQ(dynCfg->ToJSON(), written);
    shell.reset();
}

// The sections come first, then the modules sorted without regard to case: alpha, Beta, Odo,
// Writer, zeta. A case-sensitive sort would put Beta, Odo and Writer before alpha.
TEST_F(ShellTreeTest, NodesShowSectionsAndModulesSortedByName)
{
    EXPECT_EQ(shell->TreeDyn()->headerItem()->text(0), "Halvet - Dynamische Module");
    EXPECT_EQ(shell->TreeStat()->headerItem()->text(0), "Halvet - Statische Module");
    EXPECT_EQ(nodeTexts(shell->TreeDyn()),
        QStringList({ "Module: Dynamische Konfig", "Log", "device_based", "alpha - (gps)", "Beta - (systeminfos)",
            "Odo - (odometer)", "Writer - (ylfwriter)", "zeta - (cirrova)" }));
    EXPECT_EQ(nodeTexts(shell->TreeStat()), QStringList({ "Module: Statische Konfig", "SCPI - (scpi)" }));
    // Only the tree is sorted: the configuration keeps its stored order and is written in it.
    EXPECT_EQ(moduleNames(), QStringList({ "zeta", "Odo", "alpha", "Writer", "Beta" }));
    // Compares positions in the written text: zeta stands before Odo and Writer before Beta, the
    // reverse of the sorted order.
    const QString written = dyn->ToJSON();
    EXPECT_LT(written.indexOf("\"zeta\""), written.indexOf("\"Odo\""));
    EXPECT_LT(written.indexOf("\"Writer\""), written.indexOf("\"Beta\""));
    EXPECT_TRUE(shell->TreeDyn()->topLevelItem(0)->isExpanded());
}

// The static tab and the two file actions depend on an app being set. Taking the app away hides
// the tab again, so the state follows each call of SetNuvoApp and not just the first.
TEST_F(ShellTreeTest, StaticTabAndFileActionsFollowTheApp)
{
    EXPECT_FALSE(shell->ConfigTabs()->isTabVisible(1));
    EXPECT_FALSE(shell->acExport()->isVisible());
    EXPECT_FALSE(shell->acImport()->isVisible());
    THalvetAppV2* app = startApp();
    shell->SetNuvoApp(app);
    EXPECT_TRUE(shell->ConfigTabs()->isTabVisible(1));
    EXPECT_TRUE(shell->acExport()->isVisible());
    EXPECT_TRUE(shell->acImport()->isVisible());
    shell->SetNuvoApp(nullptr);
    EXPECT_FALSE(shell->ConfigTabs()->isTabVisible(1));
}

using ShellPageTest = ShellTest;

// Compares the whole table, so a row that is added, removed or moved fails here and has to be
// changed in both places on purpose.
TEST_F(ShellPageTest, TableOrderIsFrozen)
{
    QStringList order;
    for (const auto& row : HalvetModuleEditorPageTable())
        order << row.pageClass;
    EXPECT_EQ(order,
        QStringList({ "TFormModuleEditorYlfWriter", "TFormModuleEditorGPS", "TFormModuleEditorSysInfos",
            "TFormHalvetModuleEditorOdometer", "TFormHalvetModuleEditorDBC", "TFormHalvetModuleEditorCanbus",
            "TFormHalvetModuleEditorModbus", "TFormModuleEditorUptime", "TFormHalvetModuleEditorAccelerometer",
            "TFormHalvetModuleEditorEventCounter" }));
}

TEST_F(ShellPageTest, EachClassGetsItsPageAndOthersTheRawJsonPage)
{
    shell->SetNuvoApp(startApp());
    // The last member says whether the tabs are offered. The raw JSON page already shows the text,
    // so it comes without them; this applies to sections and to modules without a page of their
    // own.
    const struct {
        const char* node;
        const char* page;
        bool tabs;
    } cases[] = {
        { "alpha", "TFormModuleEditorGPS", true },
        { "zeta", "TFormModuleJsonEditor", false },
        { "Writer", "TFormModuleEditorYlfWriter", true },
        { "Beta", "TFormModuleEditorSysInfos", true },
        { "Odo", "TFormHalvetModuleEditorOdometer", true },
        { "Log", "TFormModuleJsonEditor", false },
        { "device_based", "TFormModuleJsonEditor", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        select(QString::fromLatin1(c.node));
        ASSERT_NE(shell->CurrentPage(), nullptr);
        // Compares pointers: the current page has to be the very instance the shell keeps under
        // that class name.
        EXPECT_EQ(shell->CurrentPage(), shell->Page(QString::fromLatin1(c.page)));
        // The shell is never shown in this test, so isVisible would be false for every page;
        // isVisibleTo asks whether the page would be visible if the shell were.
        EXPECT_TRUE(shell->CurrentPage()->isVisibleTo(shell.get()));
        EXPECT_EQ(shell->EditorTabsShown(), c.tabs);
        EXPECT_EQ(shell->PageTabs()->currentIndex(), 0);
    }
    // The same page serves every module of its class; the caption names the module.
    select("alpha");
    EXPECT_EQ(shell->PageBox()->title(), "Modul-Einstellungen: alpha");
    EXPECT_EQ(shell->SelectedModule(), module("alpha"));
    EXPECT_TRUE(module("alpha")->Modified()); // selecting lets the module read its own JSON
    // The raw JSON page shows the section it was given.
    select("Log");
    auto* json = qobject_cast<TFormModuleJsonEditor*>(shell->CurrentPage());
    ASSERT_NE(json, nullptr);
    // A section is handed to the page in the same way as a module, so the selected object is the
    // log section itself.
    EXPECT_EQ(json->SelectedModule(), dyn->LogType());
}

// Checks what a page is given along with its module, and that a page used for several nodes does
// not keep references from the one before.
TEST_F(ShellPageTest, PagesGetTheirReferencesInTheCallingOrder)
{
    THalvetAppV2* app = startApp();
    shell->SetNuvoApp(app);
    select("alpha");
    TFormHalvetModuleEditorBaseTemplate* gps = shell->CurrentPage();
    EXPECT_EQ(gps->Config(), dyn.get());
    EXPECT_EQ(gps->App(), app);
    EXPECT_EQ(gps->AvailableChannelList(), &channels);
    // A section is loaded without a configuration: the page shown sees its references cleared.
    select("Log");
    TFormHalvetModuleEditorBaseTemplate* json = shell->CurrentPage();
    EXPECT_EQ(json->Config(), nullptr);
    EXPECT_EQ(json->App(), nullptr);
    EXPECT_EQ(json->AvailableChannelList(), nullptr);
    // The section and this module share the raw JSON page, so the pointer taken above is still the
    // current page and now has its references back.
    select("zeta");
    EXPECT_EQ(json->Config(), dyn.get());
    EXPECT_EQ(json->AvailableChannelList(), &channels);
}

// The root stands for no module: the selection becomes null, but the page and its caption stay as
// they were. The current page alone therefore does not tell whether a module is selected.
TEST_F(ShellPageTest, RootSelectionLeavesThePage)
{
    select("Odo");
    TFormHalvetModuleEditorBaseTemplate* page = shell->CurrentPage();
    ASSERT_NE(page, nullptr);
    select("Module: Dynamische Konfig");
    EXPECT_EQ(shell->SelectedModule(), nullptr);
    EXPECT_EQ(shell->CurrentPage(), page);
    EXPECT_EQ(shell->PageBox()->title(), "Modul-Einstellungen: Odo");
}

TEST_F(ShellPageTest, RenameOnAPageShowsTheBareNameUntilTheTreesAreRebuilt)
{
    select("Odo");
    auto* page = qobject_cast<TFormHalvetModuleEditorOdometer*>(shell->CurrentPage());
    ASSERT_NE(page, nullptr);
    auto* name = qobject_cast<QLineEdit*>(page->Grid()->editor("ModuleName"));
    // setText neither marks the line edit as modified nor emits editingFinished, so both are done
    // by hand to act like a user's input. The blanks around the name are trimmed on the way to the
    // module.
    name->setText("  Kilometer ");
    name->setModified(true);
    emit name->editingFinished();
    EXPECT_EQ(module("Kilometer")->ModuleName(), "Kilometer");
    // The rename only puts the bare name on the node. The form with the factory comes back when
    // FillTreeList builds the nodes anew.
    EXPECT_EQ(shell->TreeDyn()->currentItem()->text(0), "Kilometer");
    shell->FillTreeList();
    EXPECT_NE(node("Kilometer - (odometer)"), nullptr);
}

using ShellJsonTabTest = ShellTest;

// Each change of the text is checked at once. A valid text goes into the module, anything else
// changes only the status, and the module keeps the last valid state.
TEST_F(ShellJsonTabTest, EditsAreTakenOverWhenValidAndRefusedOtherwise)
{
    select("Odo");
    // Tab 1 holds the JSON editor; the module's text is there once the tab is current.
    shell->PageTabs()->setCurrentIndex(1);
    QsciScintilla* ed = shell->JsonEditor();
    EXPECT_TRUE(ed->text().contains("\"Odo\""));
    EXPECT_TRUE(shell->JsonStatus()->IsOk());
    EXPECT_EQ(shell->JsonStatus()->Text(), "JSON OK!");

    QString text = ed->text();
    // setText emits textChanged, which is enough for the new name to be taken over without a save
    // step.
    ed->setText(text.replace("\"Odo\"", "\"Odo2\""));
    EXPECT_EQ(module("Odo2")->ModuleName(), "Odo2");
    EXPECT_TRUE(shell->JsonStatus()->IsOk());

    ed->setText(R"({"factory":"odometer","config":{}})"); // "module" missing
    EXPECT_FALSE(shell->JsonStatus()->IsOk());
    EXPECT_EQ(shell->JsonStatus()->Text(), "JSON nicht valide! Änderungen werden nicht übernommen!");
    ed->setText("{ kein json");
    EXPECT_FALSE(shell->JsonStatus()->IsOk());
    // Both refused texts left the module under its new name and with its factory.
    ASSERT_NE(module("Odo2"), nullptr);
    EXPECT_EQ(module("Odo2")->Factory(), "odometer");
}

using ShellActionTest = ShellTest;

TEST_F(ShellActionTest, SecondGpsIsRefusedWithALogAndClashingNamesGetACounter)
{
    // Queues a step that ticks the given classes and accepts the dialog. It has to be called
    // before AddModuleClick, which blocks while the dialog is open. The list is captured by value,
    // because the step runs after this lambda has returned.
    const auto check = [](QStringList factories) {
        onModal([factories](QDialog* d) {
            auto* lb = d->findChild<QListWidget*>();
            for (const QString& f : factories)
                lb->findItems(f, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
            d->accept();
        });
    };
    // The configuration already has a gps module, so that choice is refused with a log entry while
    // canbus from the same dialog is still added.
    check({ "gps", "canbus" });
    shell->AddModuleClick();
    EXPECT_TRUE(log.at(lml_error).contains(
        "Eine \"gps\" Instanz ist bereits in Konfig enthalten! Eine weitere Instanz darf nicht hinzugefügt werden."));
    // The name of the first new module comes from its class information, not from a fixed text.
    const QString canbus = FindModuleClassInfo("canbus")->ModuleName();
    EXPECT_TRUE(moduleNames().contains(canbus));
    check({ "canbus" });
    shell->AddModuleClick();
    EXPECT_TRUE(moduleNames().contains("canbus01"));
    EXPECT_NE(node("canbus01 - (canbus)"), nullptr);
    // Five modules at the start plus two canbus modules; the refused gps adds nothing.
    EXPECT_EQ(dyn->Modules().size(), 7u);
}

TEST_F(ShellActionTest, NoConfigurationWarns)
{
    // Loading null configurations takes away what the actions work on, while parser and channels
    // stay.
    shell->LoadConfig(nullptr, nullptr, parser.get(), &channels);
    shell->AddModuleClick();
    shell->ExportClick();
    shell->ImportClick();
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList(3, "Bitte einen Konfigurations-Typ auswählen (statisch oder dynamisch)!"));
    shell->DeleteModuleClick(); // nothing to delete: no question
    // Counts calls of every kind: the three warnings are all there is, so the delete asked no
    // question.
    EXPECT_EQ(answers.calls().size(), 3);
}

// The proposed name is built from the device serial "H1", the app name and the kind of
// configuration. Without an app there is no serial, so the proposal is empty.
TEST_F(ShellActionTest, ExportProposesTheSerialAndWritesTheDocument)
{
    EXPECT_EQ(shell->ExportFileProposal(*dyn), QString());
    shell->SetNuvoApp(startApp());
    EXPECT_EQ(shell->ExportFileProposal(*dyn), "H1_halvet_dynamic.json");
    EXPECT_EQ(shell->ExportFileProposal(*stat), "H1_halvet.json"); // "SCPI" in any case
    // The same static name is proposed for the module "scpi" in lower case, even though its
    // factory is a different one.
    auto lower = config(R"({"modules":[{"module":"scpi","factory":"x","config":{}}]})");
    EXPECT_EQ(shell->ExportFileProposal(*lower), "H1_halvet.json");

    (void)dyn->ToJSON(); // the first write moves the written members to the end
    const QString path = folder.filePath("out.json");
    answers.answerFile(path);
    shell->ExportClick();
    // The proposal reaches the file prompt as its starting path; the scripted answer then decides
    // where the file is written.
    EXPECT_EQ(answers.calls().first().dir, "H1_halvet_dynamic.json");
    EXPECT_EQ(QString::fromUtf8(qztest::readFile(path)).trimmed().toStdString(), dyn->ToJSON().toStdString());
}

TEST_F(ShellActionTest, ImportReplacesTheDocument)
{
    select("Odo");
    const QString path = folder.filePath("in.json");
    qztest::writeFile(path,
        R"({"modules":[{"module":"b","factory":"odometer","config":{}},)"
        R"({"module":"a","factory":"vandor","config":{}}]})");
    // The file is offered while the page of "Odo" is open, so the import also replaces the module
    // that is selected.
    answers.answerFile(path);
    shell->ImportClick();
    EXPECT_EQ(moduleNames(), QStringList({ "b", "a" }));
    // mid(3) skips the root and the two section nodes. What follows is sorted, a before b, while
    // the configuration keeps the file's order b, a.
    EXPECT_EQ(nodeTexts(shell->TreeDyn()).mid(3), QStringList({ "a - (vandor)", "b - (odometer)" }));
    EXPECT_TRUE(answers.texts(ScriptedPrompts::CallKind::Message).isEmpty());
}

TEST_F(ShellActionTest, ImportOfWhatIsNoConfigurationShowsAnErrorAndKeepsTheDocument)
{
    (void)dyn->ToJSON(); // the first write moves the written members to the end
    const QString before = dyn->ToJSON();
    // Three stages of failure: no JSON at all, JSON whose "modules" is not an array, and a module
    // without its "factory". The last one fails only while the modules are being read.
    const char* bad[] = { "kein JSON", R"({"modules":5})", R"({"modules":[{"module":"m","config":{}}]})" };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Without this the messages of earlier rounds would add up and the check for exactly one
        // error would fail from the second text on.
        answers.clear();
        const QString path = folder.filePath("bad.json");
        qztest::writeFile(path, text);
        answers.answerFile(path);
        shell->ImportClick();
        const auto errors = answers.texts(ScriptedPrompts::CallKind::Message);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(
            errors.first().startsWith("Die Datei \"" + path + "\" enthält keine gültige Halvet Konfiguration."));
        // The text is the same as before the import, so a file that fails part-way does not leave
        // a half-replaced document.
        EXPECT_EQ(dyn->ToJSON().toStdString(), before.toStdString());
    }
}

TEST_F(ShellActionTest, TemplatesAreMadeFromAModuleAndAddedFromTheMenu)
{
    select("Odo");
    // Answers the prompt for the template's name, under which the template then appears in the
    // menu.
    answers.answerInput("Mein Odometer");
    shell->CreateTemplateClick();
    QAction* entry = nullptr;
    for (QAction* a : shell->TemplateMenu()->actions())
        if (a->text() == "Mein Odometer")
            entry = a;
    ASSERT_NE(entry, nullptr);
    // Triggering the menu entry adds a module made from the template to the current configuration.
    entry->trigger();
    // A second odometer may be added; its name clashes and gets the counter.
    EXPECT_TRUE(moduleNames().contains("odometer01"));
}

// Delete, wizard and import while a page shows the module: the page lets go of it first.
using ShellRemovalTest = ShellTest;

// The page object outlives the module it showed, which is why the test can keep its pointer, check
// that it let go, and go on editing it.
TEST_F(ShellRemovalTest, DeleteClearsThePageArea)
{
    select("Odo");
    auto* page = qobject_cast<TFormHalvetModuleEditorOdometer*>(shell->CurrentPage());
    ASSERT_NE(page, nullptr);
    answers.answerQuestion(qz::pbYes);
    shell->DeleteModuleClick();
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Question),
        QStringList({ "Wollen Sie wirklich das Modul \"Odo\" löschen?" }));
    EXPECT_EQ(module("Odo"), nullptr);
    EXPECT_EQ(page->Module(), nullptr);
    EXPECT_EQ(shell->CurrentPage(), nullptr);
    EXPECT_EQ(shell->SelectedModule(), nullptr);
    // Edits after the removal reach nothing.
    auto* radius = qobject_cast<QLineEdit*>(page->Grid()->editor("SignalNameTotalDistance"));
    // The editors remain usable after the removal, so this runs the same path as a real edit, now
    // without a module behind it.
    radius->setText("x");
    radius->setModified(true);
    emit radius->editingFinished();
    // This text would be valid for a module. With nothing selected it must neither be taken over
    // nor create one, so four of the five modules remain.
    shell->JsonEditor()->setText(R"({"module":"m","factory":"odometer","config":{}})");
    EXPECT_EQ(dyn->Modules().size(), 4u);
}

// The raw JSON page holds its module in a way of its own, so it needs the same check as the pages
// with a grid.
TEST_F(ShellRemovalTest, DeleteWhileTheRawJsonPageShowsTheModule)
{
    select("zeta");
    auto* page = qobject_cast<TFormModuleJsonEditor*>(shell->CurrentPage());
    ASSERT_NE(page, nullptr);
    answers.answerQuestion(qz::pbYes);
    shell->DeleteModuleClick();
    EXPECT_EQ(module("zeta"), nullptr);
    EXPECT_EQ(page->SelectedModule(), nullptr);
    page->Editor()->setText(R"({"module":"zeta","factory":"cirrova","config":{}})");
    // Runs the page's own take-over of the text directly. The text names the deleted module and
    // would read well, so only the missing module stops it.
    page->CheckAndFormat();
    EXPECT_EQ(dyn->Modules().size(), 4u);
}

TEST_F(ShellRemovalTest, DeleteAnsweredNoKeepsTheModule)
{
    select("Odo");
    answers.answerQuestion(qz::pbNo);
    shell->DeleteModuleClick();
    EXPECT_NE(module("Odo"), nullptr);
    EXPECT_NE(shell->CurrentPage(), nullptr);
}

// Wizard and import replace the whole module list at once, so the module shown disappears without
// a delete of its own.
TEST_F(ShellRemovalTest, WizardAndImportClearThePageArea)
{
    select("Writer");
    TFormHalvetModuleEditorBaseTemplate* page = shell->CurrentPage();
    // Accepts the wizard as it opens; the four modules expected below are the result of its
    // default choice.
    onModal([](QDialog* d) { d->accept(); });
    shell->WizardClick();
    EXPECT_EQ(moduleNames(), QStringList({ "Systeminfos", "Ylfwriter", "GPS", "Cirrova" }));
    EXPECT_EQ(shell->CurrentPage(), nullptr);
    // The page is still alive, and loading null is refused as usual.
    EXPECT_FALSE(page->LoadModule(nullptr));
    // Sends the editor's change signal by hand, to show that its handler copes with no module
    // being selected.
    emit shell->JsonEditor()->textChanged();

    select("Ylfwriter");
    page = shell->CurrentPage();
    ASSERT_NE(page, nullptr);
    const QString path = folder.filePath("in.json");
    qztest::writeFile(path, R"({"modules":[{"module":"b","factory":"odometer","config":{}}]})");
    answers.answerFile(path);
    shell->ImportClick();
    EXPECT_EQ(shell->CurrentPage(), nullptr);
    // The page is held by its base type, so its grid is looked up among its children. The edit
    // that follows must not reach the writer module freed by the import.
    auto* tag = qobject_cast<QLineEdit*>(page->findChild<qz::PropertyGrid*>()->editor("Tag"));
    tag->setText("x");
    tag->setModified(true);
    emit tag->editingFinished();
    EXPECT_EQ(moduleNames(), QStringList({ "b" }));
}

// GetHalvetModuleEditor hands out one shared shell, separate from the fixture's own, though here
// both work on the same dynamic configuration.
TEST_F(ShellRemovalTest, ProcessWideShellIsMadeOnceAndFreed)
{
    TFormHalvetModuleEditorBase* a = GetHalvetModuleEditor();
    EXPECT_EQ(GetHalvetModuleEditor(), a);
    // Static configuration and channel list may be null; the dynamic tree is filled all the same.
    a->LoadConfig(nullptr, dyn.get(), parser.get(), nullptr);
    QTreeWidgetItem* root = a->TreeDyn()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0).startsWith("Odo"))
            a->TreeDyn()->setCurrentItem(root->child(i));
    // The shared shell has to be showing the module at this point, otherwise the rename at the end
    // would prove nothing.
    ASSERT_EQ(a->SelectedModule(), module("Odo"));
    FreeHalvetModuleEditor();
    // A second call finds nothing to free and has to do no harm.
    FreeHalvetModuleEditor();
    // A module renamed after the shell went does not reach it.
    module("Odo")->SetModuleName("x");
}

} // namespace
