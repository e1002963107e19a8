// The module editor's pages offscreen: every edit reaches the module; the GPS page's queries go to
// the device simulator; the dialogs of the pages (key/value list, list selection, channel list).

#include "moduleeditor_fixture.h"

#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/gui/vrkDlgKeyValueList.h"
#include "qz/qzHalvet/gui/vrkDlgListSelection.h"
#include "qz/qzHalvet/gui/vrkDlgSelectYlfWriterSignal.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorGPS.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorJson.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorOdometer.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorSysInfos.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorYlfWriter.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"
#include "support/testutil.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

using halvetgui::onModal;
using qz::ScriptedPrompts;

// Loads settings objects into the editor pages, works the widgets as a user would and compares the
// module's fields with what the widgets show afterwards. Modules mostly come from newModule, which
// hands them over unmarked, so a later Modified check speaks for the page. Handlers for modal
// dialogs are queued with onModal before the call that opens the dialog. Message texts are read
// back from the fixture's scripted answers, and the queries that reached the device from its
// simulator. Several tests end by taking the module away from the page and typing once more, which
// must change nothing.
void typeText(qz::PropertyGrid* grid, const QString& row, const QString& text)
{
    auto* ed = qobject_cast<QLineEdit*>(grid->editor(row));
    ASSERT_NE(ed, nullptr) << row.toStdString();
    ed->setText(text);
    ed->setModified(true);
    emit ed->editingFinished();
}

// Uses the factory text as the module name too until the JSON, if there is one, brings its own:
// "vandor" becomes "v1" in the first test. A failed read is reported with EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
template <class T> std::unique_ptr<T> newModule(const char* factory, const char* json = nullptr)
{
    auto m = NewHalvetModule<T>(QString::fromLatin1(factory), QString::fromLatin1(factory));
    if (json)
        EXPECT_TRUE(m->FromJSON(QString::fromUtf8(json)));
    m->SetModified(false);
    return m;
}

using PageJsonTest = halvetgui::ModuleEditorTest;

TEST_F(PageJsonTest, LoadMarksModifiedAndAnUnreadableTextLeavesTheModule)
{
    auto m = newModule<THalvetModuleBase>("vandor", R"({"module":"v1","factory":"vandor","config":{"k":1}})");
    TFormModuleJsonEditor page;
    EXPECT_FALSE(page.LoadModule(nullptr));
    EXPECT_TRUE(page.LoadModule(m.get()));
    // Loading alone sets the mark, although newModule had cleared it.
    EXPECT_TRUE(m->Modified());
    EXPECT_TRUE(page.Status()->IsOk());
    EXPECT_EQ(page.Status()->Text(), "JSON OK!");
    EXPECT_TRUE(page.Editor()->text().contains("\n")); // formatted
    EXPECT_TRUE(page.cbCodeFolding()->isChecked());

    // The text is well-formed JSON but has no "module" entry. It is refused as a whole, so "k"
    // stays 1 and does not become 2.
    page.Editor()->setText(R"({"factory":"vandor","config":{"k":2}})");
    EXPECT_FALSE(page.Status()->IsOk());
    EXPECT_EQ(page.Status()->Text(), "JSON nicht valide! Änderungen werden nicht übernommen!");
    EXPECT_EQ(m->ModuleName(), "v1");
    EXPECT_EQ(m->Factory(), "vandor");
    EXPECT_TRUE(m->ToJSON().contains("\"k\":1"));

    page.Editor()->setText(R"({"module":"v2","factory":"vandor","config":{"k":3}})");
    EXPECT_TRUE(page.Status()->IsOk());
    EXPECT_EQ(m->ModuleName(), "v2");
    EXPECT_TRUE(page.IsJsonValid());
}

TEST_F(PageJsonTest, FormatRefusesInvalidTextAndDoesNotReadAgain)
{
    auto m = newModule<THalvetModuleBase>("vandor", R"({"module":"v1","factory":"vandor","config":{}})");
    TFormModuleJsonEditor page;
    page.LoadModule(m.get());
    // This text cannot be parsed at all, so formatting stops with a message.
    page.Editor()->setText("{ nein");
    page.CheckAndFormat();
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "JSON-Struktur nicht valide! Bitte prüfen." }));
    page.Editor()->setText(R"({"module":"v1","factory":"vandor","config":{"a":[1,2]}})");
    // Setting the valid text has already been read into the module, so the mark is cleared here;
    // otherwise the check after formatting could not tell the two apart.
    m->SetModified(false);
    page.CheckAndFormat();
    EXPECT_FALSE(m->Modified()); // formatting is not a read
    EXPECT_TRUE(page.Editor()->text().contains("\n"));
}

using PageKeyValueTest = halvetgui::ModuleEditorTest;

TEST_F(PageKeyValueTest, RowsGoBackTrimmedInOrderAndDuplicateNamesAreRefused)
{
    THalvetTextMap pairs { { "a", "1" }, { "b", "2" } };
    onModal([](QDialog* d) {
        auto* dlg = static_cast<TFormKeyValueList*>(d);
        dlg->AddRow();
        // The two pairs fill rows 0 and 1, so the added row is number 2. Its name equals "a" once
        // the blanks are trimmed.
        dlg->List()->item(2, 0)->setText(" a ");
        dlg->accept(); // refused: "a" twice
        EXPECT_TRUE(dlg->isVisible());
        // One empty name is allowed; only a repeated name blocks the dialog.
        dlg->List()->item(2, 0)->setText("");
        dlg->List()->item(2, 1)->setText(" leer ");
        dlg->accept();
    });
    EXPECT_TRUE(EditKeyValueList(pairs));
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "Der Name \"a\" kommt mehrfach vor. Jeder Name darf nur einmal vorkommen." }));
    // The pairs come back in row order, with the value " leer " trimmed.
    EXPECT_EQ(pairs, THalvetTextMap({ { "a", "1" }, { "b", "2" }, { "", "leer" } }));

    onModal([](QDialog* d) {
        auto* dlg = static_cast<TFormKeyValueList*>(d);
        dlg->List()->selectRow(0);
        // The deletion affects only the dialog's table. As the dialog is then rejected, the
        // caller's three pairs remain.
        dlg->DeleteSelectedRows();
        EXPECT_EQ(dlg->List()->rowCount(), 2);
        dlg->reject();
    });
    EXPECT_FALSE(EditKeyValueList(pairs));
    EXPECT_EQ(pairs.size(), 3u);
}

using PageSysInfosTest = halvetgui::ModuleEditorTest;

TEST_F(PageSysInfosTest, RowsWriteIntoTheModule)
{
    auto m = newModule<THalvetModuleSystemInfosV2>("systeminfos");
    m->MetaInfo.KeyValues = { { "a", "1" }, { "b", "2" }, { "c", "3" } };
    TFormModuleEditorSysInfos page;
    EXPECT_FALSE(page.LoadModule(nullptr));
    // Without a module there is nothing to write to, so the grid is disabled.
    EXPECT_FALSE(page.Grid()->isEnabled());
    EXPECT_TRUE(page.LoadModule(m.get()));
    qz::PropertyGrid* g = page.Grid();
    EXPECT_EQ(g->categories(),
        QStringList({ "Hardware", "Filesystem", "Modem", "CPU-Informationen", "Geräteinformationen",
            "Informationen zu Halvet Konfiguration", "Optionale Metadaten - Benutzerdefinierte statische Informationen",
            "Netzwerk" }));
    QTreeWidget* t = g->tree();
    // Of the categories that have rows, only "Hardware" starts expanded; those without rows are
    // skipped because their state says nothing.
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->childCount() > 0)
            EXPECT_EQ(t->topLevelItem(i)->isExpanded(), t->topLevelItem(i)->text(0) == "Hardware");

    typeText(g, "Hardware.Name", "  HW  ");
    EXPECT_EQ(m->Hardware.Name, "HW");
    EXPECT_TRUE(m->Modified());
    typeText(g, "BaseModuleNamespace", " sys ");
    EXPECT_EQ(m->BaseModuleNamespace, "sys");
    // Flips whatever the default is, so the test does not depend on it.
    qobject_cast<QCheckBox*>(g->editor("Modem.Enabled"))->setChecked(!m->Modem.Enabled);
    EXPECT_EQ(m->Modem.Enabled, qobject_cast<QCheckBox*>(g->editor("Modem.Enabled"))->isChecked());
    auto* cpu = qobject_cast<QSpinBox*>(g->editor("CpuInfos.ReproductionTimeout_Sec"));
    // The lower limit differs by row: the 7 entered below is accepted here but would be too small
    // for the hardware timeout, which starts at 30.
    EXPECT_EQ(cpu->minimum(), 1);
    EXPECT_EQ(qobject_cast<QSpinBox*>(g->editor("Hardware.ReproductionTimeout_Sec"))->minimum(), 30);
    cpu->setValue(7);
    EXPECT_EQ(m->CpuInfos.ReproductionTimeout_Sec, 7);

    auto* size = qobject_cast<QDoubleSpinBox*>(g->editor("Network.UploadMinFileSize"));
    // The module receives the full 1.234 as a float, while the box keeps two decimals and shows
    // 1.23.
    size->setValue(1.234);
    EXPECT_EQ(m->Network.FUploadMinFileSize, 1.234f);
    EXPECT_DOUBLE_EQ(size->value(), 1.23);
    EXPECT_EQ(size->text(), "1.23");

    EXPECT_EQ(qobject_cast<QLineEdit*>(g->editor("MetaInfo.KeyValues"))->text(), "Anzahl Wertepaare: 3");
    // Cancelling the dialog must leave the pairs as they are.
    onModal([](QDialog* d) { d->reject(); });
    g->rowButton("MetaInfo.KeyValues")->click();
    EXPECT_EQ(m->MetaInfo.KeyValues.size(), 3u);
    onModal([](QDialog* d) {
        static_cast<TFormKeyValueList*>(d)->AddRow();
        // Three pairs are present, so the added row has index 3. Accepting has to update both the
        // map and the count shown in the row.
        static_cast<TFormKeyValueList*>(d)->List()->item(3, 0)->setText("d");
        d->accept();
    });
    g->rowButton("MetaInfo.KeyValues")->click();
    EXPECT_EQ(m->MetaInfo.KeyValues.size(), 4u);
    EXPECT_EQ(qobject_cast<QLineEdit*>(g->editor("MetaInfo.KeyValues"))->text(), "Anzahl Wertepaare: 4");

    page.ExpandAll();
    EXPECT_TRUE(t->topLevelItem(t->topLevelItemCount() - 1)->isExpanded());
    page.CollapseAll();
    EXPECT_FALSE(t->topLevelItem(t->topLevelItemCount() - 1)->isExpanded());
    // A refused item leaves no module behind.
    EXPECT_FALSE(page.LoadModule(nullptr));
    // The widgets still exist after the refused load, but typing into them must no longer reach
    // the earlier module.
    typeText(g, "Hardware.Name", "weg");
    EXPECT_EQ(m->Hardware.Name, "HW");
}

// Fixture for the GPS page, whose app is connected to a simulated device with a fixed position and
// time.
class PageGpsTest : public halvetgui::ModuleEditorTest {
protected:
    THalvetAppV2* start()
    {
        nlohmann::json entry;
        // The replies are keyed by the query without its argument: the page sends "GPS:LOCation?
        // FALSE" and still gets the position.
        entry["replies"] = { { "GPS:LOCation?", "48.1,11.5" }, { "GPS:DATEtime?", "2024-05-06T08:12:40" } };
        return startApp(entry);
    }
};

TEST_F(PageGpsTest, LoadQueriesPositionAndTimeWhileConnected)
{
    THalvetAppV2* app = start();
    auto m = newModule<THalvetModuleGpsV2>("gps");
    TFormModuleEditorGPS page;
    EXPECT_FALSE(page.LoadModule(m.get())); // no app
    EXPECT_FALSE(page.btnRefresh()->isEnabled());
    page.SetConfig(nullptr, app);
    EXPECT_TRUE(page.LoadModule(m.get()));
    EXPECT_TRUE(page.btnRefresh()->isEnabled());
    const QStringList got = sim->received("H1", "halvet");
    // One load sends exactly these two queries, the position first and then the time.
    EXPECT_EQ(got.filter("GPS:").join("|"), "GPS:LOCation? FALSE|GPS:DATEtime?");
    EXPECT_EQ(qobject_cast<QLineEdit*>(page.ValuesGrid()->editor("Location"))->text(), "48.1,11.5");
    EXPECT_EQ(qobject_cast<QLineEdit*>(page.ValuesGrid()->editor("DateTime"))->text(), "2024-05-06T08:12:40");

    // Without a connection, refreshing and loading send no query, so the count stays at two.
    // Loading still succeeds, because the settings can be edited offline.
    app->Disconnect();
    page.RefreshGpsValues();
    EXPECT_TRUE(page.LoadModule(m.get()));
    EXPECT_EQ(sim->received("H1", "halvet").filter("GPS:").size(), 2);
    EXPECT_EQ(page.Location(), "48.1,11.5"); // kept
}

TEST_F(PageGpsTest, RowsWriteTheModulesOwnSettings)
{
    THalvetAppV2* app = start();
    // The JSON has an update interval at two levels, 2000 for the module and 500 for its NMEA
    // interface, so a write to the wrong one would show.
    auto m = newModule<THalvetModuleGpsV2>("gps",
        R"({"module":"gps","factory":"gps","config":{"updateIntervalMs":2000,)"
        R"("nmeaInterfaces":[{"name":"n1","device":"/dev/ttyS1","updateIntervalMs":500}]}})");
    TFormModuleEditorGPS page;
    page.SetConfig(nullptr, app);
    ASSERT_TRUE(page.LoadModule(m.get()));
    qz::PropertyGrid* g = page.SettingsGrid();
    auto* interval = qobject_cast<QSpinBox*>(g->editor("UpdateInterval_Ms"));
    EXPECT_EQ(interval->value(), 2000);
    interval->setValue(300);
    EXPECT_EQ(m->UpdateInterval_Ms, 300);
    ASSERT_EQ(m->NmeaInterfaces.size(), 1u);
    // The row changes the module's own interval only; the interface keeps its 500.
    EXPECT_EQ(m->NmeaInterfaces[0]->UpdateInterval_Ms, 500u);
    typeText(g, "GpsLocationChannelName", " Ort ");
    EXPECT_EQ(m->GpsLocationChannelName, " Ort "); // as entered
    qobject_cast<QCheckBox*>(g->editor("Process2dFixes"))->setChecked(true);
    EXPECT_TRUE(m->Process2dFixes);
    EXPECT_TRUE(m->Modified());
    // Taking the app away makes the next load fail, and the page must then let go of the module it
    // had before.
    page.SetConfig(nullptr, nullptr);
    EXPECT_FALSE(page.LoadModule(m.get()));
    typeText(g, "GpsLocationChannelName", "weg");
    EXPECT_EQ(m->GpsLocationChannelName, " Ort ");
}

TEST(PageListSelectionTest, FocusedRowIsTheChoice)
{
    TFormDlgListSelection dlg;
    // Only the addresses matter; they stand for the objects attached to the rows.
    int a = 1, b = 2;
    dlg.AddItem("eins", &a);
    dlg.AddItem("zwei", &b);
    QString caption;
    void* object = nullptr;
    // No row is current yet, so there is no choice to return.
    EXPECT_FALSE(dlg.SelectedItem(caption, object));
    // A double-click outside the rows, passed as a null item, must not close the dialog with a
    // choice.
    emit dlg.List()->itemDoubleClicked(nullptr, 0);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(1));
    EXPECT_TRUE(dlg.SelectedItem(caption, object));
    EXPECT_EQ(caption, "zwei");
    EXPECT_EQ(object, &b);
    // On a real row the double-click confirms the dialog like "Ok".
    emit dlg.List()->itemDoubleClicked(dlg.List()->topLevelItem(1), 0);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

using PageOdometerTest = halvetgui::ModuleEditorTest;

TEST_F(PageOdometerTest, FixModeTrimmedNamesAndChosenSignals)
{
    auto m = newModule<THalvetModuleOdometerV2>("odometer");
    m->MinimalRequiredPosFixMode = 2;
    TFormHalvetModuleEditorOdometer page;
    const THalvetChannelList channels = halvetgui::makeChannels({ "GPS.Location", "GPS.Fix" });
    page.SetChannelList(&channels);
    ASSERT_TRUE(page.LoadModule(m.get()));
    qz::PropertyGrid* g = page.Grid();
    auto* fix = qobject_cast<QComboBox*>(g->editor("MinimalRequiredPosFixMode"));
    EXPECT_EQ(fix->currentText(), "2 - 2D Fix");
    // The second entry stands for mode 3, so the module gets the entry's value and not its index.
    fix->setCurrentIndex(1);
    EXPECT_EQ(m->MinimalRequiredPosFixMode, 3u);
    typeText(g, "SignalNameTotalDistance", "  Strecke  ");
    EXPECT_EQ(m->SignalNameTotalDistance, "Strecke");

    auto* loc = qobject_cast<QLineEdit*>(g->editor("GpsLocationName"));
    loc->setText("getippt"); // typed, not yet taken over
    loc->setModified(true);
    onModal([](QDialog* d) {
        auto* tree = d->findChild<QTreeWidget*>();
        // The first item is "GPS.Location", the first name in the channel list.
        tree->setCurrentItem(tree->topLevelItem(0));
        d->accept();
    });
    g->rowButton("GpsLocationName")->click();
    EXPECT_EQ(m->GpsLocationName, "GPS.Location");
    // The chosen signal replaces the text typed before it.
    EXPECT_EQ(loc->text(), "GPS.Location");
    // Leaving the field afterwards must not bring back "getippt", which was still pending when the
    // dialog opened.
    emit loc->editingFinished();
    EXPECT_EQ(m->GpsLocationName, "GPS.Location");

    onModal([](QDialog* d) { d->reject(); });
    g->rowButton("GpsPosFixName")->click();
    // After a cancelled choice the name is compared with that of a fresh module, so the default
    // need not be written down here.
    EXPECT_EQ(m->GpsPosFixName, NewHalvetModule<THalvetModuleOdometerV2>()->GpsPosFixName);
    EXPECT_TRUE(m->Modified());
}

using PageYlfWriterTest = halvetgui::ModuleEditorTest;

TEST_F(PageYlfWriterTest, RowsSizeDurationAndChoice)
{
    auto m = newModule<THalvetModuleYlfWriterSettingsV2>("ylfwriter");
    // In MiB this is 10000000 / 1048576, about 9.54, which the box shows as 9.5.
    m->Volume = 10000000;
    m->NewFile = EHalvetYlfWriterNewFile::TIME;
    TFormModuleEditorYlfWriter page;
    ASSERT_TRUE(page.LoadModule(m.get()));
    qz::PropertyGrid* g = page.Grid();
    EXPECT_EQ(qobject_cast<QLineEdit*>(g->editor("ChannelNames"))->text(), "*");
    EXPECT_EQ(qobject_cast<QComboBox*>(g->editor("NewFile"))->currentText(), "Dauer");
    auto* size = qobject_cast<QDoubleSpinBox*>(g->editor("Volume"));
    EXPECT_DOUBLE_EQ(size->value(), 9.5);
    // Editing another row leaves the stored size alone.
    qobject_cast<QSpinBox*>(g->editor("Time"))->setValue(120);
    EXPECT_EQ(m->Time, 120000);
    // Were the rounded 9.5 written back, the size would have changed without anyone touching it.
    EXPECT_EQ(m->Volume, 10000000);

    // The size is stored in whole MiB: 2.4 becomes 2, which is 2 * 1048576 = 2097152 bytes, and
    // the box then shows 2.0.
    size->setValue(2.4);
    EXPECT_EQ(m->Volume, 2097152);
    EXPECT_DOUBLE_EQ(size->value(), 2.0);
    size->setValue(0.3); // rounds to 0 MiB: refused
    EXPECT_EQ(m->Volume, 2097152);
    EXPECT_DOUBLE_EQ(size->value(), 2.0);
    // The message may come only after setValue has returned, so the test waits up to a second for
    // it.
    qztest::waitUntil([this] { return !answers.calls().isEmpty(); }, 1000);
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "Die maximale Dateigröße muss mindestens 1 MB betragen." }));

    qobject_cast<QComboBox*>(g->editor("NewFile"))->setCurrentIndex(0);
    EXPECT_EQ(m->NewFile, EHalvetYlfWriterNewFile::VOLUME);
    typeText(g, "Tag", " fahrt ");
    EXPECT_EQ(m->Tag, "fahrt");
    EXPECT_TRUE(m->Modified());
}

TEST_F(PageYlfWriterTest, ChannelDialogFillsAndWritesBack)
{
    const THalvetChannelList channels = halvetgui::makeChannels({ "A.x", "B.y", "C.z" });
    auto m = newModule<THalvetModuleYlfWriterSettingsV2>("ylfwriter");
    // Each case gives the stored names, the state the dialog must show for them and the names it
    // must write back when nothing is changed.
    const struct {
        QStringList stored;
        bool all;
        QStringList checked;
        QStringList manual;
        QStringList written;
    } cases[] = {
        { { "*" }, true, {}, { "*" }, { "*" } },
        // A list ending in an entry with "*" is no "Alle Signale": "Ok" keeps its entries.
        { { "A.x", "Motor.*" }, false, { "A.x" }, { "Motor.*" }, { "Motor.*", "A.x" } },
        { { "b.y", "Frei", "A.x" }, false, { "A.x", "B.y" }, { "Frei" }, { "Frei", "A.x", "B.y" } },
    };
    for (const auto& c : cases) {
        m->ChannelNames = c.stored;
        TFormYlfWriterSelectSignal dlg;
        dlg.Fill(&channels, m.get());
        EXPECT_EQ(dlg.cbAll()->isChecked(), c.all);
        // With "*" alone the single signals have no effect, so their list is disabled.
        EXPECT_EQ(dlg.ChannelList()->isEnabled(), !c.all);
        QStringList checked, manual;
        for (int i = 0; i < dlg.ChannelList()->topLevelItemCount(); ++i)
            if (dlg.ChannelList()->topLevelItem(i)->checkState(0) == Qt::Checked)
                checked << dlg.ChannelList()->topLevelItem(i)->text(1);
        for (int i = 0; i < dlg.ManualList()->count(); ++i)
            manual << dlg.ManualList()->item(i)->text();
        // Stored names are matched to the signals without regard to case: "b.y" ticks "B.y". Names
        // that match no signal go to the manual list.
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(manual, c.manual);
        dlg.WriteBack();
        // Manual entries are written first, then the ticked signals in list order and spelling:
        // "b.y", "Frei", "A.x" becomes "Frei", "A.x", "B.y".
        EXPECT_EQ(m->ChannelNames, c.written);
    }
    // Through the page: a hand-typed name added in the dialog.
    TFormModuleEditorYlfWriter page;
    page.SetChannelList(&channels);
    // The module still holds the names written by the last case, which are the starting point for
    // the dialog.
    ASSERT_TRUE(page.LoadModule(m.get()));
    onModal([](QDialog* d) {
        auto* dlg = static_cast<TFormYlfWriterSelectSignal*>(d);
        dlg->edEntry()->setText("  Neu ");
        dlg->AddManual();
        // An entry of blanks only is ignored, so the dialog adds just "Neu", trimmed and behind
        // "Frei".
        dlg->edEntry()->setText("   ");
        dlg->AddManual();
        d->accept();
    });
    page.Grid()->rowButton("ChannelNames")->click();
    EXPECT_EQ(m->ChannelNames, QStringList({ "Frei", "Neu", "A.x", "B.y" }));
    // The row shows one name per line and has to be refreshed after the dialog closes.
    EXPECT_EQ(qobject_cast<QLineEdit*>(page.Grid()->editor("ChannelNames"))->text(), "Frei\nNeu\nA.x\nB.y");
    onModal([](QDialog* d) { d->reject(); });
    page.SelectSignals();
    // A rejected dialog leaves the four names in place.
    EXPECT_EQ(m->ChannelNames.size(), 4);
}

} // namespace
