// The settings dialogs of the exports, the GPX dialog and the merge dialog, driven offscreen.

#include "dataops_gui_testutil.h"

#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_csv.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_gpx.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_imc.h"
#include "qz/qzData/gui/qzDlgFileMerge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <limits>

using namespace opstest;

namespace {

// Item texts in list order, so one comparison of the result covers wording, order and count.
QStringList comboItems(const QComboBox* c)
{
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items;
}

// Reads column 0 of the top-level rows. Checked rows are appended to the caller's list, which is
// not cleared here, so a list that is used twice must be emptied in between.
QStringList treeRows(const QTreeWidget* t, QStringList* checked = nullptr)
{
    QStringList rows;
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        rows << t->topLevelItem(i)->text(0);
        if (checked && t->topLevelItem(i)->checkState(0) == Qt::Checked)
            *checked << t->topLevelItem(i)->text(0);
    }
    return rows;
}

using CsvExportSettingsDialogWithPrompts = ArchiveFixture;
using MergeDialog = ArchiveFixture;

} // namespace

TEST(CsvExportSettingsDialog, TextsAndWhatIsEnabled)
{
    // Nothing is loaded into this dialog, so the checks below see its built-in starting state.
    auto dlg = qz::makeForm<TFormCSVExportSettings>();
    EXPECT_EQ(dlg->windowTitle(), "CSV-Export Einstellungen");
    EXPECT_EQ(dlg->cbCSVExcludeZeroSignals->text(), "Kanäle mit 0 Werten nicht berücksichtigen?");
    EXPECT_EQ(dlg->cbCSVXyToNormalSignal->text(), "XY-Kanäle in äquidistante Datensätze umwandeln?");
    EXPECT_EQ(comboItems(dlg->cbTimeFormatType),
        QStringList({ "Tage seit 1900 als Fließkommazahl (Standardtyp DateTime)",
            "Datum und Uhrzeit formatiert mit Systemeinstellungen (Sekunden)", "Benutzerdefiniert" }));
    // Index 1 is the format with the system settings. The later check that the custom format field
    // is disabled depends on this start value.
    EXPECT_EQ(dlg->cbTimeFormatType->currentIndex(), 1);
    EXPECT_TRUE(dlg->btnOk->isDefault());
    EXPECT_EQ(dlg->btnOk->text(), "Ok");
    EXPECT_EQ(dlg->btnCancel->text(), "Abbrechen");

    dlg->show();
    // Both dependent fields start disabled: the rate needs the conversion box, the custom format
    // needs the third list entry.
    EXPECT_FALSE(dlg->spSampeRate->isEnabled());
    EXPECT_FALSE(dlg->edUserTimeFormat->isEnabled());
    dlg->cbCSVXyToNormalSignal->setChecked(true);
    EXPECT_TRUE(dlg->spSampeRate->isEnabled());
    // Index 2 is "Benutzerdefiniert". The way back to index 0 is tested as well, because the field
    // must follow the choice in both directions.
    dlg->cbTimeFormatType->setCurrentIndex(2);
    EXPECT_TRUE(dlg->edUserTimeFormat->isEnabled());
    dlg->cbTimeFormatType->setCurrentIndex(0);
    EXPECT_FALSE(dlg->edUserTimeFormat->isEnabled());
    dlg->cbCSVXyToNormalSignal->setChecked(false);
    EXPECT_FALSE(dlg->spSampeRate->isEnabled());
}

// Each row stores a step in seconds, reads it as a rate, may type another rate, and reads the step
// back. The two are reciprocal: 0.01 shows 100 Hz, and a typed 250 Hz gives 0.004.
TEST(CsvExportSettingsDialog, RateShownForTheStepAndTheStepOfTheRate)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double stored; // ExportCSV_DeltaX
        double shown; // Hz
        // The marker for "nothing typed" is -1 and not 0, since 0 is itself a rate that one row
        // enters.
        double typed; // a rate the user enters, or -1 for none
        double result; // DeltaX()
    };
    // The second row shows why an untouched rate must not be converted back: 0.3 is shown as 3.333
    // Hz, and 1/3.333 is about 0.30003, so the stored step would drift each time the dialog is
    // confirmed. Zero, negative, infinite and NaN steps have no usable rate; they show 0 and come
    // back as 0.
    const Case cases[] = {
        { "100 Hz", 0.01, 100, -1, 0.01 },
        { "untouched odd step comes back unchanged", 0.3, 3.333, -1, 0.3 },
        { "rate typed", 0.01, 100, 250, 1.0 / 250 },
        { "the default step 0 shows 0, never 1/0", 0, 0, -1, 0 },
        { "negative step", -0.5, 0, -1, 0 },
        { "not a number", std::nan(""), 0, -1, 0 },
        { "infinite step", inf, 0, -1, 0 },
        { "rate typed after the default", 0, 0, 50, 0.02 },
        { "rate 0 typed", 0.01, 100, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row, so that a rate typed for one row cannot count as an edit in
        // the next.
        auto dlg = qz::makeForm<TFormCSVExportSettings>();
        dlg->SetDeltaX(c.stored);
        EXPECT_DOUBLE_EQ(dlg->SampleRate(), c.shown);
        if (c.typed >= 0)
            dlg->SetSampleRate(c.typed);
        EXPECT_DOUBLE_EQ(dlg->DeltaX(), c.result);
        // Holds for every row apart from its expected value: a reciprocal of 0 would give infinity
        // here.
        EXPECT_TRUE(std::isfinite(dlg->DeltaX()));
    }
}

TEST_F(CsvExportSettingsDialogWithPrompts, RefusesTheRateZeroForTheConversion)
{
    auto dlg = qz::makeForm<TFormCSVExportSettings>();
    // Step 0 appears as the rate 0. Together with the conversion box this leaves no spacing to
    // resample with, so OK has to be refused.
    dlg->SetDeltaX(0);
    dlg->cbCSVXyToNormalSignal->setChecked(true);
    dlg->show();
    dlg->btnOk->click();
    // A refused OK leaves the dialog open, and the user can correct the rate without entering the
    // rest again.
    EXPECT_TRUE(dlg->isVisible());
    // The fixture's scripted prompts take the message and keep its text, so the click returns
    // without anyone answering a box.
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Die Abtastrate muss größer als 0 Hz sein." });

    // The same dialog continues after the refusal: 20 Hz is accepted and gives the step 1/20 =
    // 0.05.
    dlg->SetSampleRate(20);
    dlg->btnOk->click();
    // Closing hides the dialog but does not destroy it; the test owns it, so result and step can
    // still be read.
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dlg->DeltaX(), 0.05);

    // Without the conversion the rate 0 is no step to store, and the dialog closes.
    auto off = qz::makeForm<TFormCSVExportSettings>();
    off->show();
    off->btnOk->click();
    EXPECT_EQ(off->result(), QDialog::Accepted);
    EXPECT_EQ(off->DeltaX(), 0);
}

// The texts are compared character by character, including the double space before "integrieren"
// and the space at the end of the subdirectory text. Tidying either one breaks this test.
TEST(ImcExportSettingsDialog, TextsAsTheyStand)
{
    auto dlg = qz::makeForm<TFormEditPropImc>();
    EXPECT_EQ(dlg->windowTitle(), "Export - Einstellungen: imc FAMOS Format");
    EXPECT_EQ(dlg->cbExportToRawFormat->text(), "Jeden Kanal in eine einzelne Raw Datei exportieren?");
    // The raw file box is visible but locked, so the user cannot change its value here.
    EXPECT_FALSE(dlg->cbExportToRawFormat->isEnabled());
    EXPECT_EQ(dlg->cbIncludeYlfFilename->text(), "Ylf-Dateiname in exportierte Datei  integrieren?");
    EXPECT_EQ(dlg->cbExportToSubDir->text(), "imc FAMOS Dateie(n) in Unterverzeichnis exportieren? ");
    EXPECT_TRUE(dlg->cbIncludeYlfFilename->isEnabled());
}

TEST(GpxExportDialog, PreselectsByNameAndStoresTheChosenChannels)
{
    // Declared before the dialog and therefore destroyed after it: the dialog works on the
    // channels of this filer, which keeps owning them.
    TqzDataFiler filer;
    filer.Add(xyChannel(QStringLiteral("Longitude"), { 0 }, { 1 }));
    filer.Add(xyChannel(QStringLiteral("gps_longitude"), { 0 }, { 2 }));
    filer.Add(xyChannel(QStringLiteral("latitude_raw"), { 0 }, { 3 }));
    filer.Add(xyChannel(QStringLiteral("gps_latitude"), { 0 }, { 4 }));
    filer.Add(xyChannel(QStringLiteral("speed"), { 0 }, { 5 }));

    auto dlg = qz::makeForm<TFormGPXExport>();
    EXPECT_EQ(dlg->windowTitle(), "GPX-Export");
    EXPECT_EQ(dlg->lbNote->text(),
        "Die Longitude und Latitude Signal müssen angegeben werden, die anderen Signale sind optional!");
    // Handing over the filer fills the lists with the channel names in filer order and makes the
    // preselection by name.
    dlg->SetYlfFiler(&filer);
    const QStringList all { "Longitude", "gps_longitude", "latitude_raw", "gps_latitude", "speed" };
    EXPECT_EQ(comboItems(dlg->cbSignalLongitude), all);
    EXPECT_EQ(comboItems(dlg->cbSignalHeight), all);
    // "Longitude" does not match (exact case); of two latitude channels the last one wins.
    EXPECT_EQ(dlg->cbSignalLongitude->currentText(), "gps_longitude");
    EXPECT_EQ(dlg->cbSignalLatitude->currentText(), "gps_latitude");
    // None of the five names is recognised as a height, so the optional list stays without a
    // choice.
    EXPECT_EQ(dlg->cbSignalHeight->currentIndex(), -1);

    dlg->show();
    dlg->btnOk->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The dialog returns the filer's own channel objects, not copies. gps_longitude was added
    // second and gps_latitude fourth, hence the indices 1 and 3.
    EXPECT_EQ(dlg->SignalLongitude(), filer.Channels(1));
    EXPECT_EQ(dlg->SignalLatitude(), filer.Channels(3));
    // An optional signal without a choice is reported as a null pointer, which a caller must
    // expect.
    EXPECT_EQ(dlg->SignalHeight(), nullptr);

    // No filer: the lists stay.
    dlg->SetYlfFiler(nullptr);
    EXPECT_EQ(dlg->cbSignalLongitude->count(), 5);

    // The height as the version-4 reader names it, and as older recordings do.
    for (const QString& height : { QStringLiteral("gps_altitude"), QStringLiteral("gps_height") }) {
        // This filer lives for one pass of the loop. It is detached from the dialog at the end of
        // the pass, before it is destroyed, so that the dialog keeps no pointer to it.
        TqzDataFiler v4;
        v4.Add(xyChannel(QStringLiteral("gps_latitude"), { 0 }, { 4 }));
        v4.Add(xyChannel(height, { 0 }, { 520 }));
        dlg->SetYlfFiler(&v4);
        EXPECT_EQ(dlg->cbSignalHeight->currentText(), height);
        dlg->SetYlfFiler(nullptr);
    }
}

TEST_F(MergeDialog, ListsTheIndexedChannelsAndTracksTheChoice)
{
    // Starts with an entry so that the emptying by SetChannelsList can be seen. The dialog writes
    // its choice straight into this list, so the list has to outlive the dialog.
    QStringList chosen { QStringLiteral("old") };
    auto dlg = qz::makeForm<TDlgFileMerge>();
    EXPECT_EQ(dlg->windowTitle(), "Dateien verbinden...");
    EXPECT_EQ(dlg->lb_NumOfFiles->text(), "keine Dateien");
    EXPECT_EQ(dlg->tl_Files->headerItem()->text(0), "Dateien (Anwählen für Kanalliste)");
    EXPECT_EQ(dlg->tl_Channels->headerItem()->text(0), "Kanalauswahl");
    EXPECT_EQ(dlg->cb_AllNames->text(), "Alle Kanäle verbinden");
    EXPECT_EQ(dlg->btnOk->text(), "OK");

    // Replaces the lookup of channel names, so no recordings are needed. The third file gets an
    // empty list, as a file without known channels would.
    dlg->ChannelNamesOf = [](const QString& file) {
        if (file == "/a.ylf")
            return QStringList { "speed", "temp" };
        if (file == "/b.ylf")
            return QStringList { "rpm", "speed" };
        return QStringList {};
    };
    dlg->SetFilesList({ "/a.ylf", "/b.ylf", "/unknown.ylf" });
    dlg->SetChannelsList(&chosen);
    EXPECT_TRUE(chosen.isEmpty()); // setting the list empties it
    EXPECT_EQ(dlg->lb_NumOfFiles->text(), "3 Dateien");
    EXPECT_EQ(treeRows(dlg->tl_Files), QStringList({ "/a.ylf", "/b.ylf", "/unknown.ylf" }));
    // Switched on first, so that the later check of a single channel has something to clear.
    dlg->SetJoinAll(true);

    dlg->tl_Files->topLevelItem(0)->setSelected(true);
    dlg->tl_Files->topLevelItem(1)->setSelected(true);
    dlg->tl_Files->topLevelItem(2)->setSelected(true);
    QStringList checked;
    // The rows are the union over the selected files, sorted and without duplicates: speed, temp
    // and rpm, speed become rpm, speed, temp. The unknown file adds nothing.
    EXPECT_EQ(treeRows(dlg->tl_Channels, &checked), QStringList({ "rpm", "speed", "temp" }));
    EXPECT_TRUE(checked.isEmpty());

    // Checking a channel chooses it and clears "all".
    dlg->tl_Channels->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(dlg->JoinAll());
    EXPECT_FALSE(dlg->cb_AllNames->isChecked());
    EXPECT_EQ(chosen, QStringList { "speed" });
    dlg->tl_Channels->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // The choice keeps the order of checking, not the order of the rows: speed (row 1) was checked
    // before rpm (row 0).
    EXPECT_EQ(chosen, QStringList({ "speed", "rpm" }));

    // Only the second file selected: the chosen names stay in the list, checked.
    dlg->tl_Files->clearSelection();
    // Row 0 is /a.ylf, which has speed and temp. The row rpm comes from /b.ylf alone and remains
    // because it is chosen; dropping it would hide a channel that is still going to be merged.
    dlg->tl_Files->topLevelItem(0)->setSelected(true);
    // Needed because treeRows appends to the list.
    checked.clear();
    EXPECT_EQ(treeRows(dlg->tl_Channels, &checked), QStringList({ "rpm", "speed", "temp" }));
    EXPECT_EQ(checked, QStringList({ "rpm", "speed" }));

    // Unchecking takes the name out of the caller's list at once, without waiting for OK.
    dlg->tl_Channels->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(chosen, QStringList { "speed" });

    dlg->cb_AllNames->setChecked(true);
    EXPECT_TRUE(dlg->JoinAll());
    // With all channels joined there is nothing to pick, so the channel rows disappear although a
    // file is still selected.
    EXPECT_EQ(dlg->tl_Channels->topLevelItemCount(), 0);

    // Goes through key events on the input field, so the getter is shown to follow what a user
    // types.
    QTest::keyClicks(dlg->te_OutFileName, QStringLiteral("fahrt"));
    EXPECT_EQ(dlg->OutputFile(), "fahrt");
}

TEST_F(MergeDialog, RefusesAnEmptyOutputName)
{
    auto dlg = qz::makeForm<TDlgFileMerge>();
    // Two blanks, not an empty string: a name made of blanks must count as missing too.
    dlg->SetOutputFile(QStringLiteral("  "));
    dlg->show();
    dlg->btnOk->click();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Bitte einen Namen für die Ausgabedatei angeben." });
    // Cancel closes the dialog without asking for a name, so the rejected input cannot trap the
    // user.
    dlg->btnCancel->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}
