// The framework's choice dialogs offscreen: the configuration wizard's items and dependencies, the
// help display's HTML, the signal selection, and the add-module dialog against the device
// simulator's "halvet" target (the help query as the transcript shows it).

#include "qz/qzDevices/core/devices/devices_fixture.h"

#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/qzDlgHalvetConfigWizard.h"
#include "qz/qzHalvet/gui/qzHalvetHelp.h"
#include "qz/qzHalvet/gui/vrkDlgAddHalvetModule.h"
#include "qz/qzHalvet/gui/vrkDlgSelectSignal.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Runs `f` on the modal dialog as soon as it is shown.
void onModal(std::function<void(QDialog*)> f)
{
    // Must be called before the blocking call that opens the dialog: the timer fires only once an
    // event loop runs, which is then the dialog's own. f is captured by value because onModal has
    // returned by that time.
    QTimer::singleShot(0, [f] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        f(dlg);
    });
}

QStringList factories(const THalvetModulClassInfoArray& list)
{
    QStringList out;
    for (const auto* info : list)
        out << info->FactoryName();
    return out;
}

// The list of module classes is global to the process, so each test starts by emptying it and
// registering a known set, and TearDown empties it again for the tests that follow.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeModuleClassList();
        RegisterStaticModuleTypes(THalvetProgram::Kavrel);
        // Types of libraries that come later, as the framework page registers reported ones.
        for (const char* f : { "cirrova", "modbus" })
            RegisterModuleClass(QString::fromLatin1(f), QString::fromLatin1(f), QStringLiteral("Ersatz"),
                HalvetModuleClassOf<THalvetModuleBase>());
    }
    void TearDown() override { FreeModuleClassList(); }
};

using WizardTest = Registry;

TEST_F(WizardTest, ConfirmedAtOnceGivesTheFourDefaultsInOrder)
{
    TFormConfigWizard w;
    // These four are ticked without the user doing anything, and the result lists them in the
    // order of the wizard's items.
    EXPECT_EQ(factories(w.SelectedModules()), QStringList({ "systeminfos", "ylfwriter", "gps", "cirrova" }));
    EXPECT_TRUE(w.btnCreate()->isEnabled());
    EXPECT_EQ(w.windowTitle(), "Halvet Konfigurations-Assistent");
}

TEST_F(WizardTest, DependantsFollowTheirModule)
{
    TFormConfigWizard w;
    // The items are addressed by position: 2 is gps, 3 odometer, 5 canbus and 6 dbc. Inserting an
    // item into the wizard shifts these numbers.
    QCheckBox* gps = w.Item(2);
    QCheckBox* odo = w.Item(3);
    QCheckBox* can = w.Item(5);
    QCheckBox* dbc = w.Item(6);
    EXPECT_FALSE(dbc->isEnabled()); // canbus is unchecked at start
    // Ticked last, yet odometer comes before cirrova in the result: the order is that of the
    // items, not of the clicks.
    odo->setChecked(true);
    EXPECT_EQ(
        factories(w.SelectedModules()), QStringList({ "systeminfos", "ylfwriter", "gps", "odometer", "cirrova" }));
    // Taking away a module also clears and disables what depends on it, so the selection can't
    // contain odometer without gps.
    gps->setChecked(false);
    EXPECT_FALSE(odo->isChecked());
    EXPECT_FALSE(odo->isEnabled());
    EXPECT_EQ(factories(w.SelectedModules()), QStringList({ "systeminfos", "ylfwriter", "cirrova" }));
    can->setChecked(true);
    dbc->setChecked(true);
    EXPECT_EQ(factories(w.SelectedModules()), QStringList({ "systeminfos", "ylfwriter", "cirrova", "canbus", "dbc" }));
    // The same rule for the second pair: dbc was ticked by hand and still goes when canbus goes.
    can->setChecked(false);
    EXPECT_FALSE(dbc->isChecked());
    EXPECT_EQ(factories(w.SelectedModules()), QStringList({ "systeminfos", "ylfwriter", "cirrova" }));
}

TEST_F(WizardTest, NothingCheckedDisablesCreateAndUnknownFactoriesAreLeftOut)
{
    TFormConfigWizard w;
    // Goes through the items in order, so a dependant that was already cleared with its module is
    // simply cleared once more.
    for (int i = 0; i < TFormConfigWizard::kItemCount; ++i)
        w.Item(i)->setChecked(false);
    EXPECT_FALSE(w.btnCreate()->isEnabled());
    EXPECT_TRUE(w.SelectedModules().empty());

    FreeModuleClassList();
    RegisterStaticModuleTypes(THalvetProgram::Kavrel); // without the stand-ins
    TFormConfigWizard w2;
    EXPECT_EQ(factories(w2.SelectedModules()), QStringList({ "systeminfos", "ylfwriter", "gps", "cirrova" }));
}

TEST(HelpTest, MarkdownTableFollowsTheStyleBlock)
{
    // The first argument says that help is available. The result is the style block followed by
    // the converted Markdown; the |---|---| line only marks the header and gives no row of its
    // own.
    const QString html = HalvetHelpHtml(
        true, QStringLiteral("# GPS\n\n| Schlüssel | Bedeutung |\n|---|---|\n| port | Gerät |\n| baud | Rate |\n"));
    EXPECT_EQ(html,
        HalvetHelpStyleBlock()
            + QStringLiteral("<h1>GPS</h1>\n<table>\n<thead>\n<tr>\n<th>Schlüssel</th>\n<th>Bedeutung</th>\n</tr>\n"
                             "</thead>\n<tbody>\n<tr>\n<td>port</td>\n<td>Gerät</td>\n</tr>\n<tr>\n<td>baud</td>\n"
                             "<td>Rate</td>\n</tr>\n</tbody>\n</table>\n"));
    EXPECT_TRUE(HalvetHelpStyleBlock().startsWith("<style> table {border-collapse: collapse;}"));
    // The browser gets frames and alternating rows as attributes.
    const QString shown = HalvetHtmlForTextBrowser(html);
    // Qt's rich text supports only part of CSS, so what the style block says about borders and row
    // colours has to be written into the tags for the browser to show it.
    EXPECT_TRUE(shown.contains("<table border=\"1\" cellspacing=\"0\" cellpadding=\"10\""));
    EXPECT_EQ(shown.count("<tr bgcolor=\"#ffffff\">"), 2); // header row and first body row
    // The row for baud. The alternation starts anew in the table body: header white, port white,
    // baud grey.
    EXPECT_EQ(shown.count("<tr bgcolor=\"#eeeeee\">"), 1);
}

TEST(HelpTest, MissingHelpAndChangelog)
{
    // Without help the text passed in is ignored, and "# egal" does not show up in the result.
    EXPECT_EQ(HalvetHelpHtml(false, QStringLiteral("# egal")),
        QStringLiteral("<b>Hilfetext ist für dieses Modul noch nicht verfügbar!</b>"));
    // The changelog goes through the same Markdown conversion but gets no style block in front.
    EXPECT_EQ(HalvetChangelogHtml(QStringLiteral("## 2.4\n- neu")),
        QStringLiteral("<h2>2.4</h2>\n<ul>\n<li>neu</li>\n</ul>\n"));
    // Raw HTML from a device is not passed on.
    EXPECT_FALSE(HalvetMarkdownToHtml(QStringLiteral("<script>x()</script>")).contains("<script>"));
    ShowHtmlInBrowser(nullptr, QStringLiteral("<b>x</b>")); // no browser: nothing happens
}

// Builds n channels named sig0 to sig(n-1) that are otherwise alike, so a test recognises a row by
// its name alone. The list owns the channels and must outlive the dialog calls that read it.
THalvetChannelList channels(int n)
{
    THalvetChannelList list;
    for (int i = 0; i < n; ++i) {
        auto c = std::make_unique<THalvetChannel>();
        c->Name = QStringLiteral("sig%1").arg(i);
        c->PhysicalUnit = QStringLiteral("km/h");
        c->DataType = EHalvetDataType::hxDOUBLE;
        c->ChannelType = EHalvetChannelType::SINGLE_VALUE;
        list.push_back(std::move(c));
    }
    return list;
}

TEST(SignalSelectionTest, RowsAndEmptyList)
{
    TFormDlgSelectSignal dlg;
    const THalvetChannelList list = channels(2);
    dlg.FillSignalList(list);
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    const QTreeWidgetItem* row = dlg.List()->topLevelItem(1);
    // The columns are name, unit, data type and channel type, with the two enum values shown as
    // text.
    EXPECT_EQ(QStringList({ row->text(0), row->text(1), row->text(2), row->text(3) }),
        QStringList({ "sig1", "km/h", "double", "singlevalue" }));
    // Filling the list selects nothing, so there is no signal to return yet.
    EXPECT_EQ(dlg.SelectedSignal(), QString());

    const THalvetChannelList none;
    QString name = QStringLiteral("alt");
    onModal([](QDialog* d) { d->accept(); });
    // Accepting is not enough: with nothing to select the call returns false, and the name passed
    // in is emptied rather than kept.
    EXPECT_FALSE(ShowSignalSelection(none, name));
    EXPECT_EQ(name, QString());
}

TEST(SignalSelectionTest, MultiGivesTheFocusedRowOnly)
{
    const THalvetChannelList list = channels(5);
    onModal([](QDialog* d) {
        auto* tree = d->findChild<QTreeWidget*>();
        tree->topLevelItem(0)->setSelected(true);
        tree->topLevelItem(3)->setSelected(true);
        // The Select flag makes row 2 current and adds it to the selection, where the plain call
        // further down would replace rows 0 and 3. That gives three selected rows, of which only
        // one is current.
        tree->setCurrentItem(tree->topLevelItem(2), 0, QItemSelectionModel::Select);
        EXPECT_EQ(tree->selectedItems().size(), 3);
        d->accept();
    });
    QStringList names { QStringLiteral("vorher") };
    EXPECT_TRUE(ShowSignalSelectionMulti(list, names));
    // Only the current row is returned, not the other two selected ones, and it is appended to
    // what the list already held.
    EXPECT_EQ(names, QStringList({ "vorher", "sig2" }));

    onModal([](QDialog* d) {
        auto* tree = d->findChild<QTreeWidget*>();
        tree->setCurrentItem(tree->topLevelItem(4));
        d->accept();
    });
    QString one;
    EXPECT_TRUE(ShowSignalSelection(list, one));
    EXPECT_EQ(one, "sig4");
}

TEST(SignalSelectionTest, DoubleClickWithoutSelectionCancels)
{
    const THalvetChannelList list = channels(2);
    TFormDlgSelectSignal dlg;
    dlg.FillSignalList(list);
    QTreeWidget* tree = dlg.List();
    // Emitted by hand, so the click that would normally select the row is missing and the handler
    // finds no selection.
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // A fresh dialog, so the result checked next can't be left over from the first one.
    TFormDlgSelectSignal dlg2;
    dlg2.FillSignalList(list);
    dlg2.List()->setCurrentItem(dlg2.List()->topLevelItem(1));
    emit dlg2.List()->itemDoubleClicked(dlg2.List()->topLevelItem(1), 0);
    EXPECT_EQ(dlg2.result(), QDialog::Accepted);
}

// Adds the module registry to the device fixture and, for tests that need one, a connected app.
// start() runs the whole chain: scenario, simulator, device, app. Tests that pass no app to the
// dialog do without it.
class AddModuleTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        RegisterHalvetAppClasses();
        FreeModuleClassList();
        RegisterStaticModuleTypes(THalvetProgram::Kavrel);
    }
    void TearDown() override
    {
        FreeModuleClassList();
        DevicesTest::TearDown();
    }
    // Returns the app connected to a simulated device H1, valid as long as the fixture's sim and
    // list. The checks are EXPECT because ASSERT can't be used in a function that returns a value;
    // a failure here does not stop the calling test.
    THalvetAppV2* start()
    {
        json h;
        h["state"] = "Running";
        // Only gps has a help text, so a query for another type takes the path for missing help.
        h["docs"] = { { "gps", "# GPS\n\n| a | b |\n|---|---|\n| 1 | 2 |\n" } };
        json app = { { "id", "halvet" }, { "halvet", h } };
        // json::array is spelled out because nlohmann::json turns a braced list of string-led
        // pairs into an object, and "devices" and "apps" have to stay lists even with a single
        // entry.
        json scenario = { { "devices", json::array({ { { "serial", "H1" }, { "apps", json::array({ app }) } } }) } };
        sim = std::make_unique<qztest::DeviceSimulator>();
        list = std::make_unique<TNuvoDevices>();
        EXPECT_TRUE(sim->start(QByteArray::fromStdString(scenario.dump()))) << sim->error().toStdString();
        TNuvoDevice* d = addSimulated(*list, *sim);
        d->SetActive(true);
        EXPECT_TRUE(d->TryToConnect());
        auto* a = qobject_cast<THalvetAppV2*>(d->Apps()->AddApp("halvet", 2, sim->appPort(0, "halvet")));
        EXPECT_NE(a, nullptr);
        EXPECT_TRUE(a->Connect(false));
        return a;
    }
    std::unique_ptr<qztest::DeviceSimulator> sim;
    // Declared after sim, so the devices are destroyed before the simulator they are connected to.
    std::unique_ptr<TNuvoDevices> list;
};

TEST_F(AddModuleTest, NothingCheckedGivesTrueAndAnEmptyList)
{
    // The array goes in and out: the gps entry passed in is not preselected, and it is gone
    // afterwards even though the dialog was accepted.
    THalvetModulClassInfoArray modules { FindModuleClassInfo("gps") };
    onModal([](QDialog* d) { d->accept(); });
    EXPECT_TRUE(ShowAddModuleDialog(nullptr, modules));
    EXPECT_TRUE(modules.empty());

    // Filled again because the first call emptied it. After a cancel neither this entry nor the
    // ticked row may come back.
    modules = { FindModuleClassInfo("gps") };
    onModal([](QDialog* d) {
        d->findChild<QListWidget*>()->item(0)->setCheckState(Qt::Checked);
        d->reject();
    });
    EXPECT_FALSE(ShowAddModuleDialog(nullptr, modules));
    EXPECT_TRUE(modules.empty());
}

TEST_F(AddModuleTest, RunTimeTypesAreListedAndCheckedOnesReturnedInOrder)
{
    // Registered after the built-in types, so it stands last in the registry and in the dialog.
    RegisterModuleClass("Zusatz", "zusatz", "vom Gerät gemeldet", HalvetModuleClassOf<THalvetModuleBase>());
    QStringList listed;
    onModal([&listed](QDialog* d) {
        auto* lb = d->findChild<QListWidget*>();
        for (int i = 0; i < lb->count(); ++i)
            listed << lb->item(i)->text();
        // Ticks the last row before the first to show that the result follows the order of the
        // list, not the order of ticking.
        lb->item(lb->count() - 1)->setCheckState(Qt::Checked);
        lb->item(0)->setCheckState(Qt::Checked);
        d->accept();
    });
    THalvetModulClassInfoArray modules;
    EXPECT_TRUE(ShowAddModuleDialog(nullptr, modules));
    QStringList registered;
    for (const auto& info : ModuleClassList())
        registered << info->FactoryName();
    // Compares against the registry itself, so the test needs no change when built-in types are
    // added.
    EXPECT_EQ(listed, registered);
    EXPECT_EQ(listed.last(), "zusatz");
    EXPECT_EQ(factories(modules), QStringList({ registered.first(), "zusatz" }));
}

TEST_F(AddModuleTest, FocusShowsJsonDescriptionAndHelpFromTheDevice)
{
    THalvetAppV2* app = start();
    RegisterModuleClass("Zusatz", "zusatz", "vom Gerät gemeldet", HalvetModuleClassOf<THalvetModuleBase>());
    TFormDlgAddModule dlg;
    dlg.SetHalvetApp(app);
    dlg.FillModuleList();
    // Makes the row with exactly this factory name current, which is what fills the details and
    // queries the help. The ASSERT leaves only the lambda, not the test.
    const auto focus = [&dlg](const QString& factory) {
        const auto found = dlg.lbModules()->findItems(factory, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        dlg.lbModules()->setCurrentItem(found.first());
    };
    focus("gps");
    const THalvetModulClassInfo* gps = FindModuleClassInfo("gps");
    EXPECT_EQ(dlg.memoJSON()->text(), THalvetUtils::FormatJsonString(gps->GetJSON()));
    EXPECT_TRUE(dlg.memoJSON()->text().contains("\n ")); // pretty-printed
    EXPECT_TRUE(dlg.memoJSON()->isReadOnly());
    EXPECT_EQ(dlg.lblName()->text(), "gps");
    // The heading and the table come from the simulator's Markdown, so the text has made the whole
    // way: query, answer, conversion, style block.
    EXPECT_TRUE(dlg.HelpHtml().startsWith(HalvetHelpStyleBlock() + "<h1>GPS</h1>\n<table>"));
    EXPECT_TRUE(dlg.Browser()->toPlainText().contains("GPS"));
    EXPECT_TRUE(sim->received("H1", "halvet").contains("MODULES:FACT:DOC? gps"));

    focus("zusatz");
    EXPECT_EQ(dlg.lblDescription()->text(), "vom Gerät gemeldet");
    EXPECT_TRUE(sim->received("H1", "halvet").contains("MODULES:FACT:DOC? zusatz"));
    EXPECT_EQ(dlg.HelpHtml(), HalvetMissingHelpHtml()); // the framework answered "ERR"

    // The focus is on "zusatz" at this point, so going back to gps is a real change of row.
    // Without an app even gps, whose help was shown before, gets the text for missing help.
    dlg.SetHalvetApp(nullptr);
    focus("gps");
    EXPECT_EQ(dlg.HelpHtml(), HalvetMissingHelpHtml());
}

} // namespace
