// The registered operations and the export operations on recorded files: their report and error
// texts, the progress they show, their settings dialogs, and their outputs read by outside readers.

#include "dataops_gui_testutil.h"

#include "qz/qzData/gui/qzDataFileOpExport.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_csv.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_gpx.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_imc.h"
#include "qz/qzData/gui/qzDataFileOpMath.h"
#include "qz/qzData/gui/qzDataFileOpRegister.h"
#include "qz/qzData/qzDataUtils.h"

#include "base/gui/qzFormWait.h"
#include "base/qzFormatSettings.h"
#include "support/tdms_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace opstest;

namespace {

// One recorded call of the progress function. The defaulted comparison lets a test compare a whole
// run with an expected vector, including order and number of calls.
struct Progress {
    QString caption;
    QString text;
    int position;
    bool cancel;
    bool operator==(const Progress&) const = default;
};

// GoogleTest finds this function through the namespace of Progress and uses it to print readable
// values when a comparison fails; it must stay in the same namespace as the type.
void PrintTo(const Progress& p, std::ostream* os)
{
    *os << "{" << p.caption.toStdString() << ", " << p.text.toStdString() << ", " << p.position << ", " << p.cancel
        << "}";
}

// Runs a file loop directly with a progress function that records the calls.
template <class Op>
std::vector<Progress> runLoop(Op& op, void (Op::*loop)(QObject*, const TOnSetWaitProgressEvent&, bool&, bool&),
    bool& result, bool canceled = false)
{
    // The result is preset to true whatever the caller passed, so a false afterwards comes from
    // the loop. The canceled flag is a copy: a change the loop makes to it does not reach the
    // caller. The progress function captures the local vector by reference, which works because it
    // is called while the loop runs.
    std::vector<Progress> calls;
    result = true;
    (op.*loop)(
        nullptr,
        [&](QObject*, const QString& caption, const QString& text, int position, bool cancel) {
            calls.push_back({ caption, text, position, cancel });
        },
        result, canceled);
    return calls;
}

// A recording with an equidistant channel and an XY channel.
void writeRecording(const QString& path)
{
    // The channel order matters to the tests: Spannung comes first, Temperatur second, and the raw
    // files of the imc export are checked in that order. Spannung has samples every 0.5 s, while
    // Temperatur has uneven times of its own and takes part in the XY conversion.
    writeYlf(path,
        channels(equidistantChannel(QStringLiteral("Spannung"), 0.5, { 1.5, 2.5, -3, 4.25 }),
            xyChannel(QStringLiteral("Temperatur"), { 0.25, 1.0, 2.5 }, { 20, 21.5, 19.75 })));
}

// A drive with a GPS track: longitude, latitude and height as XY channels at 1 s.
void writeTrack(const QString& path)
{
    // The names are ones the GPX dialog preselects, so a test can confirm the dialog without
    // choosing channels. The values differ in each point, so a mix-up of points or of coordinates
    // shows in the output.
    writeYlf(path,
        channels(xyChannel(QStringLiteral("gps_longitude"), { 0, 1, 2 }, { 11.5, 11.6, 11.7 }),
            xyChannel(QStringLiteral("gps_latitude"), { 0, 1, 2 }, { 48.1, 48.2, 48.3 }),
            xyChannel(QStringLiteral("gps_height"), { 0, 1, 2 }, { 500, 510, 520 })));
}

// Packs with the external gzip tool; -c sends the result to the standard output, which goes into
// the target file, so the source stays for later use. A failing ASSERT leaves this helper but not
// the calling test, which would run on without the packed file.
void gzipFile(const QString& source, const QString& packed)
{
    QProcess p;
    p.setStandardOutputFile(packed);
    p.start(QStringLiteral("gzip"), { QStringLiteral("-c"), source });
    ASSERT_TRUE(p.waitForStarted()) << "the gzip tool is missing";
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
}

// Runs the script with the file as its first argument and parses what it prints as JSON. EXPECT is
// used because ASSERT cannot be used in a function that returns a value. If the output is not
// valid JSON, the document is empty, and the value checks of the caller fail as well.
QJsonDocument python(const QString& script, const QString& file)
{
    QByteArray out, err;
    EXPECT_EQ(qztest::runPython(script, { file }, &out, {}, &err), 0) << err.toStdString();
    return QJsonDocument::fromJson(out);
}

// Adds a clean list of registered operations to the archive fixture. Setup and teardown mirror
// each other: the archive and its settings exist before the operations are touched and go after
// them.
class Operations : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        qz::freeDataFileOperations();
    }
    void TearDown() override
    {
        // First, while the global settings still exist; the base class frees them.
        qz::freeDataFileOperations();
        ArchiveFixture::TearDown();
    }
    // Looked up on each call and not kept, because the base setup frees the global settings before
    // every test.
    TvrkGlobalSettings& settings() { return *GlobalSettings()->Settings(); }
};

using ExportOperation = Operations;
using ExportSettings = Operations;
using GpxOperation = Operations;

} // namespace

TEST_F(Operations, RegisteredOnceInListOrderWithTheirOwnPictures)
{
    qz::RegisterDataFileOperations();
    // The second call is deliberate: registration must not add the operations again, so the count
    // below stays at 7.
    qz::RegisterDataFileOperations();
    struct Row {
        const char* className;
        const char* name;
        bool settings;
    };
    // The rows stand in the order of the list. The GPX export has no settings dialog in this
    // sense: it opens its dialog for the files while it runs, not through the operation's
    // properties.
    const Row rows[] = {
        { "TqzDataFileMerger", "Dateien verbinden", false },
        { "TqzDataFileCutter", "Daten schneiden", false },
        { "TqzDataFileExportMatlab", "Export nach MatLab", false },
        { "TqzDataFileExportCSV", "Export nach CSV", true },
        { "TqzDataFileExportTDMS", "Export nach TDMS", false },
        { "TqzDataFileExportImcNative", "Export nach imc FAMOS", true },
        { "TqzDataFileExportGPX", "Export GPS-Daten nach GPX", false },
    };
    // An ASSERT, since the loop below reads the items 0 to 6 and must not run on a shorter list.
    ASSERT_EQ(DataFileOperations()->Count(), 7);
    // An operation of the base class supplies the default pictures for comparison. It is a plain
    // local object, so AfterConstruction is called here explicitly.
    TqzDataFileOperation plain;
    plain.AfterConstruction();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].className);
        const TqzDataFileOperation* op = DataFileOperations()->Items(i);
        EXPECT_STREQ(op->metaObject()->className(), rows[i].className);
        EXPECT_EQ(op->Name(), QString::fromUtf8(rows[i].name));
        EXPECT_EQ(op->HasEditPropertiesDlg(), rows[i].settings);
        EXPECT_TRUE(op->Category().isEmpty());
        // An operation that does not set a picture of its own would still have the one of the base
        // class and fail here.
        EXPECT_NE(op->LargeImage(), plain.LargeImage());
        EXPECT_NE(op->Image(), plain.Image());
    }
}

TEST_F(ExportOperation, MatlabTakesOnlyRecordedFilesAndReportsStartAndEnd)
{
    writeRecording(archiveFile("run.ylf"));
    // The packed file is a real gzip of a readable recording, so it is left out because of its
    // kind and not because its content is damaged.
    gzipFile(archiveFile("run.ylf"), archiveFile("packed.ylfz"));
    auto op = qz::createDataFileOperation<TqzDataFileExportMatlab>();
    op->SetInputFiles({ archiveFile("packed.ylfz") });
    bool result = false;
    // The loop is called directly, without the wait window, so that its progress calls can be
    // recorded.
    const auto calls = runLoop(*op, &TqzDataFileExportMatlab::ExportFiles, result);
    // A skipped file is not a failure: the preset true survives the run.
    EXPECT_TRUE(result);
    // Start and end are reported even when no file qualifies, and there is no line for the skipped
    // file.
    EXPECT_EQ(calls,
        (std::vector<Progress> { { "MatLab-Konvertierung", "Start der Datenkonvertierung...", 0, true },
            { "MatLab-Konvertierung", "Ende der Datenkonvertierung.", 100, false } }));
    EXPECT_TRUE(op->OutputText().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(archiveFile("packed.mat")));

    // Through the wait window, on the recording: scipy reads the variables.
    op->SetInputFiles({ archiveFile("run.ylf") });
    ASSERT_TRUE(op->Execute()) << op->ErrorText().toStdString();
    EXPECT_EQ(op->OutputText(), "Konvertiere Datei: " + archiveFile("run.ylf") + "\nDatei erfolgreich konvertiert");
    // The script drops the entries that scipy adds with leading underscores and flattens each
    // array, so the comparison does not depend on whether the values were stored as a row or a
    // column.
    const QJsonObject vars = python(QStringLiteral(R"(
import sys, json, scipy.io
m = scipy.io.loadmat(sys.argv[1])
print(json.dumps({k: [float(x) for x in v.flatten()] for k, v in m.items() if not k.startswith('__')}))
)"),
        archiveFile("run.mat"))
                                 .object();
    EXPECT_EQ(vars.value(QStringLiteral("Spannung_y")).toArray(), (QJsonArray { 1.5, 2.5, -3.0, 4.25 }));
    EXPECT_EQ(vars.value(QStringLiteral("Temperatur_y")).toArray(), (QJsonArray { 20.0, 21.5, 19.75 }));

    // An empty list fails before any conversion, and the report of the successful run before it
    // must be gone.
    op->SetInputFiles({});
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Keine Konvertierung nach Matlab möglich - keine Dateien angegeben");
    EXPECT_TRUE(op->OutputText().isEmpty());
}

TEST_F(ExportOperation, CsvGoesOnAfterAFailedFileAndShowsOnlyTheLastRun)
{
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    writeRecording(archiveFile("a.ylf"));
    const QString missing = archiveFile("missing.ylf");
    auto op = qz::createDataFileOperation<TqzDataFileExportCSV>();
    // One good file, one that does not exist and one of a foreign type. The text file is not
    // created, yet it causes no error, so it is sorted out before its existence matters.
    op->SetInputFiles({ archiveFile("a.ylf"), missing, archiveFile("notes.txt") });
    bool result = true;
    const auto calls = runLoop(*op, &TqzDataFileExportCSV::ExportFiles, result);
    EXPECT_FALSE(result);
    // The missing file gets its starting line but no success line; the reason is in the error
    // text. The text file appears in neither.
    EXPECT_EQ(op->OutputText(),
        "Konvertiere Datei: " + archiveFile("a.ylf")
            + "\nDatei erfolgreich konvertiert\nKonvertiere Datei: " + missing);
    EXPECT_EQ(op->ErrorText(), "YLF-Datei existiert nicht: " + missing);
    // The position is the share of files before the current one, counted over all three inputs:
    // the first gives 0, the second 100/3, cut to 33. The text file gets no call, and the end is
    // reported as 100 although one file failed.
    EXPECT_EQ(calls,
        (std::vector<Progress> { { "CSV-Konvertierung", "Start der Datenkonvertierung...", 0, true },
            { "CSV-Konvertierung", "Konvertierung von Datei: a.ylf", 0, true },
            { "CSV-Konvertierung", "Konvertierung von Datei: missing.ylf", 33, true },
            { "CSV-Konvertierung", "Ende der Datenkonvertierung.", 100, false } }));

    const QJsonArray rows = python(QStringLiteral(R"(
import csv, sys, json
with open(sys.argv[1], newline='', encoding='cp1252') as fh:
    print(json.dumps(list(csv.reader(fh, delimiter=';'))))
)"),
        archiveFile("a.csv"))
                                .array();
    // Counted from 0, row 11 holds the last of the four Spannung samples, 4.25, in the column
    // whose heading is checked in row 0. At least 12 rows must therefore exist before it is read.
    ASSERT_GE(rows.size(), 12);
    EXPECT_EQ(rows[0].toArray()[2].toString(), "Spannung");
    EXPECT_EQ(rows[11].toArray()[2].toString().toDouble(), 4.25);

    // A second run shows only its own texts.
    op->SetInputFiles({ archiveFile("a.ylf") });
    // Uses the same operation object again, so texts left over from the failed run would show up
    // below.
    ASSERT_TRUE(op->Execute());
    EXPECT_EQ(op->OutputText(), "Konvertiere Datei: " + archiveFile("a.ylf") + "\nDatei erfolgreich konvertiert");
    EXPECT_TRUE(op->ErrorText().isEmpty());
}

TEST_F(ExportOperation, TdmsAndImcOutputsReadByIndependentReaders)
{
    writeRecording(archiveFile("run.ylf"));
    auto tdms = qz::createDataFileOperation<TqzDataFileExportTDMS>();
    tdms->SetInputFiles({ archiveFile("run.ylf") });
    ASSERT_TRUE(tdms->Execute()) << tdms->ErrorText().toStdString();
    const QJsonObject file = qztest::readTdmsIndependently(archiveFile("run.tdms"));
    // The object list holds more kinds than channels, so the channels are counted by kind. The
    // bound is a minimum: two recorded channels must appear, and additional channel objects are
    // accepted.
    int channels = 0;
    for (const QJsonValue& o : file.value(QStringLiteral("objects")).toArray())
        channels += o.toObject().value(QStringLiteral("kind")).toString() == "channel" ? 1 : 0;
    EXPECT_GE(channels, 2);

    auto imc = qz::createDataFileOperation<TqzDataFileExportImcNative>();
    imc->SetInputFiles({ archiveFile("run.ylf") });
    ASSERT_TRUE(imc->Execute()) << imc->ErrorText().toStdString();
    const QStringList raws = imc->ExportParameter()->ExportedFiles();
    // One raw file for each recorded channel. An ASSERT, because both entries are read by index
    // below.
    ASSERT_EQ(raws.size(), 2);
    const QString keys = QString::fromUtf8(
        qztest::readFile(qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/export/imc_keys.py"))));
    EXPECT_EQ(
        python(keys, raws[0]).object().value(QStringLiteral("y")).toArray(), (QJsonArray { 1.5, 2.5, -3.0, 4.25 }));
    EXPECT_EQ(python(keys, raws[1]).object().value(QStringLiteral("y")).toArray(), (QJsonArray { 20.0, 21.5, 19.75 }));

    // The two exports have different types, so the list is spelled out with the base class
    // pointer; Execute is reached through the common interface.
    for (TqzDataFileOperation* op : std::initializer_list<TqzDataFileOperation*> { tdms.get(), imc.get() }) {
        op->SetInputFiles({});
        EXPECT_FALSE(op->Execute());
    }
    EXPECT_EQ(tdms->ErrorText(), "Keine Konvertierung nach TDMS möglich - keine Dateien angegeben");
    EXPECT_EQ(imc->ErrorText(), "Keine Konvertierung nach imc FAMOS möglich - keine Dateien angegeben");
}

TEST_F(ExportOperation, CancelInTheWaitWindowIsAFailure)
{
    writeRecording(archiveFile("a.ylf"));
    auto op = qz::createDataFileOperation<TqzDataFileExportTDMS>();
    op->SetInputFiles({ archiveFile("a.ylf") });
    // Must be set up before Execute, which does not return until the run is over. The polling
    // timer fires inside the event loop of the wait window and presses Cancel there.
    whenShown<TFormWait>([](TFormWait& wait) { wait.CancelButton()->click(); });
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Der Vorgang wurde abgebrochen.");
    // A cancelled export must not leave a target file that could be taken for a complete one.
    EXPECT_FALSE(QFileInfo::exists(archiveFile("a.tdms")));
}

TEST_F(ExportOperation, CsvConversionOfXyChannelsWithoutAStepIsRefused)
{
    writeRecording(archiveFile("a.ylf"));
    // Conversion switched on with step 0, a pair the CSV dialog refuses but the settings can still
    // hold. The export therefore has to check it again by itself.
    settings().SetExportCSV_TransformXyToNormalSignal(true);
    settings().SetExportCSV_DeltaX(0);
    auto op = qz::createDataFileOperation<TqzDataFileExportCSV>();
    op->SetInputFiles({ archiveFile("a.ylf") });
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(),
        "Für die Umwandlung der XY-Kanäle ist keine gültige Abtastrate eingestellt (größer als 0 Hz).");

    // With a step the XY channel becomes equidistant at it.
    settings().SetExportCSV_DeltaX(0.5);
    // The same operation succeeds after the settings change alone, which shows that Execute reads
    // them anew.
    ASSERT_TRUE(op->Execute()) << op->ErrorText().toStdString();
    EXPECT_TRUE(op->ExportParameter()->FixedDeltaX());
    EXPECT_EQ(op->ExportParameter()->DeltaX(), 0.5);
}

TEST_F(ExportSettings, CsvDialogRoundTripsTheSettings)
{
    settings().SetExportCSV_ExcludeZeroLengthSignals(true);
    settings().SetExportCSV_TransformXyToNormalSignal(false);
    settings().SetExportCSV_DeltaX(0.25);
    auto op = qz::createDataFileOperation<TqzDataFileExportCSV>();

    // Cancel changes nothing.
    whenShown<TFormCSVExportSettings>([](TFormCSVExportSettings& dlg) {
        EXPECT_TRUE(dlg.cbCSVExcludeZeroSignals->isChecked());
        EXPECT_FALSE(dlg.cbCSVXyToNormalSignal->isChecked());
        // The stored step 0.25 appears as 1/0.25 = 4 Hz. The field is disabled because the
        // conversion is off, but it still shows the rate.
        EXPECT_DOUBLE_EQ(dlg.SampleRate(), 4);
        EXPECT_FALSE(dlg.spSampeRate->isEnabled());
        // A change that would be visible in the settings, so that the check after Cancel proves
        // something.
        dlg.cbCSVXyToNormalSignal->setChecked(true);
        dlg.btnCancel->click();
    });
    // Returns when the dialog has been closed by the handler above, so the settings can be checked
    // right afterwards.
    op->EditProperties();
    EXPECT_FALSE(settings().ExportCSV_TransformXyToNormalSignal());

    // 100 Hz stores 0.01.
    whenShown<TFormCSVExportSettings>([](TFormCSVExportSettings& dlg) {
        dlg.cbCSVExcludeZeroSignals->setChecked(false);
        dlg.cbCSVXyToNormalSignal->setChecked(true);
        dlg.spSampeRate->setValue(100);
        dlg.btnOk->click();
    });
    op->EditProperties();
    EXPECT_FALSE(settings().ExportCSV_ExcludeZeroLengthSignals());
    EXPECT_TRUE(settings().ExportCSV_TransformXyToNormalSignal());
    // Compared exactly: 1/100 must give the same double as the literal 0.01, with no rounding left
    // over from the conversion.
    EXPECT_EQ(settings().ExportCSV_DeltaX(), 0.01);
    // OK updates the parameters of the existing operation as well as the settings, so no new
    // operation is needed for the changes to count.
    EXPECT_EQ(op->ExportParameter()->DeltaX(), 0.01);
    EXPECT_TRUE(op->ExportParameter()->FixedDeltaX());
    EXPECT_FALSE(op->ExportParameter()->ExcludeZeroLengthSignals());

    // The default step 0 shows the rate 0; OK without the conversion keeps the step 0.
    settings().SetExportCSV_DeltaX(0);
    settings().SetExportCSV_TransformXyToNormalSignal(false);
    whenShown<TFormCSVExportSettings>([](TFormCSVExportSettings& dlg) {
        EXPECT_EQ(dlg.SampleRate(), 0);
        // Rate 0 is accepted here because the conversion is off; with it on, the dialog would stay
        // open with a message.
        dlg.btnOk->click();
    });
    op->EditProperties();
    EXPECT_EQ(settings().ExportCSV_DeltaX(), 0);
}

TEST_F(ExportSettings, ImcDialogRoundTripsTheSettings)
{
    settings().SetExportImc_IncludeYlfFileName(true);
    settings().SetExportImc_ChannelToOneRawFile(true);
    settings().SetExportImc_ExportToSubdir(false);
    auto op = qz::createDataFileOperation<TqzDataFileExportImcNative>();
    // Neither the dialog nor Execute has run yet, so the operation took these values from the
    // settings when it was created.
    EXPECT_TRUE(op->ExportParameter()->IncludeYlfFileName());
    EXPECT_FALSE(op->ExportParameter()->ExportToSubdir());

    whenShown<TFormEditPropImc>([](TFormEditPropImc& dlg) {
        EXPECT_TRUE(dlg.cbIncludeYlfFilename->isChecked());
        // This box is shown checked and left alone. It has to come back as true after OK, although
        // the user cannot change it in the dialog.
        EXPECT_TRUE(dlg.cbExportToRawFormat->isChecked());
        EXPECT_FALSE(dlg.cbExportToSubDir->isChecked());
        dlg.cbIncludeYlfFilename->setChecked(false);
        dlg.cbExportToSubDir->setChecked(true);
        dlg.btnOk->click();
    });
    op->EditProperties();
    EXPECT_FALSE(settings().ExportImc_IncludeYlfFileName());
    EXPECT_TRUE(settings().ExportImc_ChannelToOneRawFile());
    EXPECT_TRUE(settings().ExportImc_ExportToSubdir());
    EXPECT_FALSE(op->ExportParameter()->IncludeYlfFileName());
    EXPECT_TRUE(op->ExportParameter()->ExportToSubdir());

    whenShown<TFormEditPropImc>([](TFormEditPropImc& dlg) {
        // The opposite of the stored value, so that a Cancel that saved anyway would be noticed.
        dlg.cbExportToSubDir->setChecked(false);
        dlg.btnCancel->click();
    });
    op->EditProperties();
    EXPECT_TRUE(settings().ExportImc_ExportToSubdir());

    // Execute takes the settings again: a change of the settings file reaches the next run.
    settings().SetExportImc_ExportToSubdir(false);
    writeRecording(archiveFile("run.ylf"));
    op->SetInputFiles({ archiveFile("run.ylf") });
    ASSERT_TRUE(op->Execute()) << op->ErrorText().toStdString();
    EXPECT_FALSE(op->ExportParameter()->ExportToSubdir());
}

TEST_F(GpxOperation, ReportsPerFileAndGoesOnWithTheNext)
{
    writeRecording(archiveFile("nogps.ylf"));
    writeTrack(archiveFile("track.ylf"));
    writeTrack(archiveFile("skipped.ylf"));
    auto op = qz::createDataFileOperation<TqzDataFileExportGPX>();
    // Four files but three dialogs: missing.ylf fails while loading, before there are channels to
    // choose from, so the second dialog belongs to track.ylf.
    op->SetInputFiles(
        { archiveFile("nogps.ylf"), archiveFile("missing.ylf"), archiveFile("track.ylf"), archiveFile("skipped.ylf") });

    // File 1: no GPS channels preselected, OK: the writer refuses. File 3: the names typed for
    // file 1 are still there. File 4: cancelled.
    whenShown<TFormGPXExport>([](TFormGPXExport& dlg) {
        EXPECT_EQ(dlg.cbSignalLatitude->currentIndex(), -1);
        // The blanks around the name are intended: the dialog keeps them as typed, but the written
        // track name comes out trimmed. The ampersand has to survive the XML output.
        dlg.tbTrackName->setText(QStringLiteral("  Fahrt A&B "));
        dlg.tbTrackDesc->setText(QStringLiteral("Prüfstrecke"));
        dlg.btnOk->click();
        // The next handler is set up after the click has closed this dialog. Set up earlier, it
        // could find the first dialog still visible and answer that one again.
        whenShown<TFormGPXExport>([](TFormGPXExport& second) {
            EXPECT_EQ(second.tbTrackName->text(), "  Fahrt A&B ");
            EXPECT_EQ(second.cbSignalLatitude->currentText(), "gps_latitude");
            second.btnOk->click();
            whenShown<TFormGPXExport>([](TFormGPXExport& third) { third.btnCancel->click(); });
        });
    });
    EXPECT_FALSE(op->Execute());
    // One line for each file that failed, in input order. track.ylf was exported and has no line,
    // but a single failure is enough to make Execute return false.
    EXPECT_EQ(op->ErrorText(),
        "Datei \"nogps.ylf\": Longitude oder Latitude Signal sind nicht gesetzt!\n"
        "Datei \"missing.ylf\": Laden der Datei fehlgeschlagen: "
            + archiveFile("missing.ylf")
            + "\n"
              "Datei \"skipped.ylf\": Der Vorgang wurde abgebrochen.");
    // Neither the refused nor the cancelled file may leave an output behind.
    EXPECT_FALSE(QFileInfo::exists(archiveFile("nogps.gpx")));
    EXPECT_FALSE(QFileInfo::exists(archiveFile("skipped.gpx")));

    const QJsonObject doc = python(QStringLiteral(R"(
import sys, json, gpxpy
g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))
trk = g.tracks[0]
pts = [{'lat': p.latitude, 'lon': p.longitude, 'ele': p.elevation, 'time': p.time.isoformat()}
       for p in trk.segments[0].points]
print(json.dumps({'name': trk.name, 'desc': trk.description, 'points': pts}))
)"),
        archiveFile("track.gpx"))
                                .object();
    EXPECT_EQ(doc.value(QStringLiteral("name")).toString(), "Fahrt A&B");
    EXPECT_EQ(doc.value(QStringLiteral("desc")).toString(), "Prüfstrecke");
    const QJsonArray pts = doc.value(QStringLiteral("points")).toArray();
    // One point for each of the three samples. An ASSERT, because the points are read by index
    // below.
    ASSERT_EQ(pts.size(), 3);
    // The last point is checked for latitude and height together, so that shifted or mixed
    // channels would be noticed.
    EXPECT_EQ(pts[2].toObject().value(QStringLiteral("lat")).toDouble(), 48.3);
    EXPECT_EQ(pts[2].toObject().value(QStringLiteral("ele")).toDouble(), 520);
    // The first sample is at 0 s, so its time equals the trigger time 07:08:09. It is written as
    // UTC without a shift by the local time zone, so the test gives the same result on any
    // machine.
    EXPECT_EQ(pts[0].toObject().value(QStringLiteral("time")).toString(), "2024-05-06T07:08:09+00:00");

    // The empty list replaces the collected file errors by its own message, and no dialog is
    // expected.
    op->SetInputFiles({});
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Keine Dateien angegeben");
}
