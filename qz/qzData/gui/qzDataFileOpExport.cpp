/*
 * Converts lists of recorded files to other formats, with one operation class per format. Each
 * Execute refuses an empty list, then runs its file loop inside the wait window. MATLAB, CSV, TDMS
 * and imc FAMOS share runConversions, which takes a small function for a single file and collects
 * the failures as error texts; GPX has its own loop, because it shows a dialog for each file. The
 * CSV and imc options live in the global settings and are copied into a parameter object at the
 * start of each run, so a run uses the values stored at that moment.
 */
#include "qz/qzData/gui/qzDataFileOpExport.h"

#include "qz/qzData/gui/qzDataFileOpArchive.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_csv.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_gpx.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_imc.h"
#include "qz/qzData/gui/qzDataOpsTexts.h"
#include "qz/qzData/qzDataFilerGPX.h"
#include "qz/qzData/qzDataUtils.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>

#include <cmath>
#include <functional>

namespace {

// Converts one file; false with the reason in the error text.
using Conversion = std::function<bool(const QString& File, QString& ErrorText)>;

// The caption stays for the whole run; the start text is shown once, before the first file.
struct ConversionTexts {
    QString caption;
    QString startText;
};

int percentOf(qsizetype i, qsizetype n)
{
    // The share of files before file i: four files give 0, 25, 50 and 75, so 100 is never reached
    // from inside a loop. n must not be zero, which holds because the callers are inside a loop
    // over n files.
    return static_cast<int>(std::lround(double(i) / double(n) * 100.0));
}

bool hasExtension(const QString& file, const char* ext)
{
    // The extension is given with its dot and compared at the end only, so ".ylf" does not match
    // "a.ylfz" and packed files need a test of their own.
    return file.endsWith(QLatin1String(ext), Qt::CaseInsensitive);
}

// The file loop of the four conversions.
void runConversions(TqzDataFileOperation& op, const ConversionTexts& texts, bool packedToo, const Conversion& convert,
    const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled)
{
    // aResult is only ever set to false in here; success is the value it came in with.
    OnSetProgress(&op, texts.caption, texts.startText, 0, true);
    const QStringList files = op.InputFiles();
    const qsizetype n = files.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Looked at between files, so a conversion that has begun is finished first. The return
        // also skips the closing progress text.
        if (Canceled) {
            aResult = false;
            op.AddErrorText(qz::dataops::CanceledText());
            return;
        }
        const QString& file = files[i];
        // Other files are passed over without a message and do not count as failures: a list
        // holding nothing else ends without an error text.
        if (!(hasExtension(file, ".ylf") || (packedToo && hasExtension(file, ".ylfz"))))
            continue;
        op.AddOutputText(qz::_("Konvertiere Datei: ") + file);
        QString error;
        bool ok = false;
        // An exception costs only this file: ok stays false, its message becomes the error text
        // and the loop goes on. Exceptions that are not a qz::Exception leave the loop.
        try {
            ok = convert(file, error);
        } catch (const qz::Exception& e) {
            error = e.message(); // not a recorded file
        }
        if (ok) {
            op.AddOutputText(qz::_("Datei erfolgreich konvertiert"));
        } else {
            // One failed file makes the whole run fail, yet the remaining files are still
            // converted.
            aResult = false;
            op.AddErrorText(error);
        }
        OnSetProgress(
            &op, texts.caption, qz::_("Konvertierung von Datei: ") + QFileInfo(file).fileName(), percentOf(i, n), true);
    }
    OnSetProgress(&op, texts.caption, qz::_("Ende der Datenkonvertierung."), 100, false);
}

// Empty input: the operation's error text and false.
bool refuseWithoutFiles(TqzDataFileOperation& op, const QString& error)
{
    // The return value tells whether the run is refused: true for an empty list, which the callers
    // turn into their own false.
    if (!op.InputFiles().isEmpty())
        return false;
    op.SetErrorText(error);
    return true;
}

TvrkGlobalSettings& settings()
{
    // The global settings must exist before an export is used; the imc operation reads them as
    // early as its constructor.
    return *GlobalSettings()->Settings();
}

QString startOfConversion()
{
    return qz::_("Start der Datenkonvertierung...");
}

} // namespace

// MATLAB level 4 -----------------------------------------------------------------------------

TqzDataFileExportMatlab::TqzDataFileExportMatlab()
{
    SetName(qz::_("Export nach MatLab"));
}

TqzDataFileExportMatlab::~TqzDataFileExportMatlab() = default;

bool TqzDataFileExportMatlab::Execute()
{
    TqzDataFileOperation::Execute();
    if (refuseWithoutFiles(*this, qz::_("Keine Konvertierung nach Matlab möglich - keine Dateien angegeben")))
        return false;
    // Canceled is handed on by reference, so the loop sees it change while the files are being
    // converted.
    return RunWithWaitForm([this](QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult,
                               bool& Canceled) { ExportFiles(Sender, OnSetProgress, aResult, Canceled); });
}

void TqzDataFileExportMatlab::ExportFiles(
    QObject*, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled)
{
    // The false leaves packed files out: a ".ylfz" in the list is skipped here, while the other
    // users of this loop accept it.
    runConversions(
        *this, { qz::_("MatLab-Konvertierung"), startOfConversion() }, false,
        [](const QString& file, QString& error) {
            // A new parameter object for each file, so nothing is carried over from the file
            // before.
            TqzDataParameter p;
            p.SetYlfFilePath(file);
            return TqzDataUtils::YlfToMat4(&p, error);
        },
        OnSetProgress, aResult, Canceled);
}

// CSV ----------------------------------------------------------------------------------------

TqzDataFileExportCSV::TqzDataFileExportCSV()
    : FExportParameter(std::make_unique<TqzDataExportCSVParameter>())
{
    SetName(qz::_("Export nach CSV"));
    SetHasEditPropertiesDlg(true);
}

TqzDataFileExportCSV::~TqzDataFileExportCSV() = default;

bool TqzDataFileExportCSV::Execute()
{
    TqzDataFileOperation::Execute();
    if (refuseWithoutFiles(*this, qz::_("Keine Konvertierung nach CSV möglich - keine Dateien angegeben")))
        return false;
    // Read again for every run, so the stored settings win over whatever the parameter object
    // still holds.
    FExportParameter->SetExcludeZeroLengthSignals(settings().ExportCSV_ExcludeZeroLengthSignals());
    FExportParameter->SetFixedDeltaX(settings().ExportCSV_TransformXyToNormalSignal());
    FExportParameter->SetDeltaX(settings().ExportCSV_DeltaX());
    const double dx = FExportParameter->DeltaX();
    // The step is tested only when XY channels are to be converted. Zero, a negative value, NaN or
    // infinity then ends the run before any file is opened; without that option the stored step
    // may be anything.
    if (FExportParameter->FixedDeltaX() && !(std::isfinite(dx) && dx > 0)) {
        SetErrorText(
            qz::_("Für die Umwandlung der XY-Kanäle ist keine gültige Abtastrate eingestellt (größer als 0 Hz)."));
        return false;
    }
    return RunWithWaitForm([this](QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult,
                               bool& Canceled) { ExportFiles(Sender, OnSetProgress, aResult, Canceled); });
}

void TqzDataFileExportCSV::ExportFiles(
    QObject*, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled)
{
    runConversions(
        *this, { qz::_("CSV-Konvertierung"), startOfConversion() }, true,
        [this](const QString& file, QString& error) {
            // One parameter object serves the whole run and only its path changes, so every file
            // is converted with the same options.
            FExportParameter->SetYlfFilePath(file);
            return TqzDataUtils::YlfToCSV(FExportParameter.get(), error);
        },
        OnSetProgress, aResult, Canceled);
}

void TqzDataFileExportCSV::EditProperties()
{
    auto dlg = qz::makeForm<TFormCSVExportSettings>(QApplication::activeWindow());
    // The boxes start from the stored settings, not from the parameter object. Leaving the dialog
    // without accepting changes neither of them.
    dlg->cbCSVExcludeZeroSignals->setChecked(settings().ExportCSV_ExcludeZeroLengthSignals());
    dlg->cbCSVXyToNormalSignal->setChecked(settings().ExportCSV_TransformXyToNormalSignal());
    dlg->SetDeltaX(settings().ExportCSV_DeltaX());
    if (dlg->exec() != QDialog::Accepted)
        return;
    FExportParameter->SetExcludeZeroLengthSignals(dlg->cbCSVExcludeZeroSignals->isChecked());
    FExportParameter->SetFixedDeltaX(dlg->cbCSVXyToNormalSignal->isChecked());
    // The settings have to be written as well: Execute copies them over the parameter object, so a
    // choice kept only there would be lost at the next run.
    settings().SetExportCSV_ExcludeZeroLengthSignals(FExportParameter->ExcludeZeroLengthSignals());
    settings().SetExportCSV_TransformXyToNormalSignal(FExportParameter->FixedDeltaX());
    // The rate 0 (allowed while no conversion is chosen) keeps the step as it was.
    const double dx = dlg->DeltaX();
    // With a stored step of 0.01 and a dialog value of 0, both the setting and the parameter keep
    // what they had.
    if (dx > 0) {
        FExportParameter->SetDeltaX(dx);
        settings().SetExportCSV_DeltaX(dx);
    }
}

// TDMS ---------------------------------------------------------------------------------------

TqzDataFileExportTDMS::TqzDataFileExportTDMS()
{
    SetName(qz::_("Export nach TDMS"));
}

TqzDataFileExportTDMS::~TqzDataFileExportTDMS() = default;

bool TqzDataFileExportTDMS::Execute()
{
    TqzDataFileOperation::Execute();
    if (refuseWithoutFiles(*this, qz::_("Keine Konvertierung nach TDMS möglich - keine Dateien angegeben")))
        return false;
    return RunWithWaitForm([this](QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult,
                               bool& Canceled) { ExportFiles(Sender, OnSetProgress, aResult, Canceled); });
}

void TqzDataFileExportTDMS::ExportFiles(
    QObject*, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled)
{
    // The true lets packed ".ylfz" files through as well as ".ylf".
    runConversions(
        *this, { qz::_("TDMS-Konvertierung"), qz::_("Start der TDMS-Datenkonvertierung.") }, true,
        [](const QString& file, QString& error) {
            TqzDataParameter p;
            p.SetYlfFilePath(file);
            return TqzDataUtils::YlfToTDMS(&p, error);
        },
        OnSetProgress, aResult, Canceled);
}

// imc FAMOS raw ------------------------------------------------------------------------------

TqzDataFileExportImcNative::TqzDataFileExportImcNative()
    : FExportParameter(std::make_unique<TqzDataExportImcFamosParameter>())
{
    SetName(qz::_("Export nach imc FAMOS"));
    SetHasEditPropertiesDlg(true);
    // Gives the parameter object the stored options from the start, before any run or dialog.
    TakeSettings();
}

TqzDataFileExportImcNative::~TqzDataFileExportImcNative() = default;

// Called by the constructor and again at the start of each run, so options changed elsewhere in
// between take effect.
void TqzDataFileExportImcNative::TakeSettings()
{
    FExportParameter->SetIncludeYlfFileName(settings().ExportImc_IncludeYlfFileName());
    FExportParameter->SetExportChannelToOneRawFile(settings().ExportImc_ChannelToOneRawFile());
    FExportParameter->SetExportToSubdir(settings().ExportImc_ExportToSubdir());
}

bool TqzDataFileExportImcNative::Execute()
{
    TqzDataFileOperation::Execute();
    if (refuseWithoutFiles(*this, qz::_("Keine Konvertierung nach imc FAMOS möglich - keine Dateien angegeben")))
        return false;
    TakeSettings();
    return RunWithWaitForm([this](QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult,
                               bool& Canceled) { ExportFiles(Sender, OnSetProgress, aResult, Canceled); });
}

void TqzDataFileExportImcNative::ExportFiles(
    QObject*, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled)
{
    runConversions(
        *this, { qz::_("Export nach imc FAMOS"), qz::_("Start der Konvertierung in das imc FAMOS Format...") }, true,
        [this](const QString& file, QString& error) {
            // Only the path differs from file to file; the options taken in Execute hold for the
            // whole run.
            FExportParameter->SetYlfFilePath(file);
            return TqzDataUtils::YlfToimcRaw(FExportParameter.get(), error);
        },
        OnSetProgress, aResult, Canceled);
}

void TqzDataFileExportImcNative::EditProperties()
{
    auto dlg = qz::makeForm<TFormEditPropImc>(QApplication::activeWindow());
    dlg->cbIncludeYlfFilename->setChecked(settings().ExportImc_IncludeYlfFileName());
    dlg->cbExportToRawFormat->setChecked(settings().ExportImc_ChannelToOneRawFile());
    dlg->cbExportToSubDir->setChecked(settings().ExportImc_ExportToSubdir());
    // Nothing has been written up to here, so a cancelled dialog leaves the parameter object and
    // the settings as they were.
    if (dlg->exec() != QDialog::Accepted)
        return;
    FExportParameter->SetIncludeYlfFileName(dlg->cbIncludeYlfFilename->isChecked());
    FExportParameter->SetExportChannelToOneRawFile(dlg->cbExportToRawFormat->isChecked());
    FExportParameter->SetExportToSubdir(dlg->cbExportToSubDir->isChecked());
    // Stored as well as set, because TakeSettings overwrites the parameter object from the
    // settings when the next run starts.
    settings().SetExportImc_IncludeYlfFileName(FExportParameter->IncludeYlfFileName());
    settings().SetExportImc_ChannelToOneRawFile(FExportParameter->ExportChannelToOneRawFile());
    settings().SetExportImc_ExportToSubdir(FExportParameter->ExportToSubdir());
}

// GPX ----------------------------------------------------------------------------------------

TqzDataFileExportGPX::TqzDataFileExportGPX()
{
    SetName(qz::_("Export GPS-Daten nach GPX"));
}

TqzDataFileExportGPX::~TqzDataFileExportGPX() = default;

bool TqzDataFileExportGPX::Execute()
{
    TqzDataFileOperation::Execute();
    if (refuseWithoutFiles(*this, qz::dataops::NoFilesText()))
        return false;
    return RunWithWaitForm([this](QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult,
                               bool& Canceled) { ExportGpxFiles(Sender, OnSetProgress, aResult, Canceled); });
}

// Unlike runConversions, this loop has no extension filter: each input is tried, and one that does
// not load is reported as a failure instead of being skipped.
void TqzDataFileExportGPX::ExportGpxFiles(
    QObject*, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled)
{
    const QString caption = qz::_("Export GPS-Daten nach GPX");
    // One dialog object for the whole run, shown again for each file with that file's reader.
    auto dlg = qz::makeForm<TFormGPXExport>(QApplication::activeWindow());
    OnSetProgress(this, caption, qz::_("Start GPX-Datenkonvertierung..."), 0, true);
    const QStringList files = InputFiles();
    const qsizetype n = files.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (Canceled) {
            aResult = false;
            AddErrorText(qz::dataops::CanceledText());
            // A break, not a return, so the closing progress text below is still sent.
            break;
        }
        const QString& file = files[i];
        // Sent before the file is handled, so the window names the file that the coming dialog
        // belongs to.
        OnSetProgress(this, caption, file, percentOf(i, n), true);
        // Marks the whole run as failed and puts the file's name before the reason. It does not
        // leave the iteration; the caller does that with continue where later steps need a result.
        const auto fail = [&](const QString& reason) {
            aResult = false;
            AddErrorText(qz::Format(qz::_("Datei \"%s\": %s"), QFileInfo(file).fileName(), reason));
        };
        try {
            std::unique_ptr<TqzDataFiler> reader = qz::dataops::LoadRecordedFile(file);
            if (!reader) {
                fail(qz::_("Laden der Datei fehlgeschlagen: ") + file);
                continue;
            }
            // The dialog only borrows the reader. The pointer is taken away again right after
            // exec, because the reader is freed at the end of this iteration while the dialog
            // lives on.
            dlg->SetYlfFiler(reader.get());
            const bool ok = dlg->exec() == QDialog::Accepted;
            dlg->SetYlfFiler(nullptr);
            // Cancelling the dialog fails this file only; the dialog for the next file still
            // opens.
            if (!ok) {
                fail(qz::dataops::CanceledText());
                continue;
            }
            TqzDataFilerGPX writer(file);
            writer.SetTrackName(dlg->tbTrackName->text().trimmed());
            writer.SetTrackDesc(dlg->tbTrackDesc->text().trimmed());
            // Read after the dialog has lost its filer, so the dialog must keep the chosen signals
            // on its own.
            writer.SetSignalLongitude(dlg->SignalLongitude());
            writer.SetSignalLatitude(dlg->SignalLatitude());
            writer.SetSignalHeight(dlg->SignalHeight());
            const QFileInfo loaded(reader->Filename());
            // Built from the name the reader reports, not from the input name. Only the last
            // extension is replaced: "trip.1.ylf" becomes "trip.1.gpx" in the same folder.
            writer.SetFilename(loaded.path() + QLatin1Char('/') + loaded.completeBaseName() + QStringLiteral(".gpx"));
            if (!writer.Save())
                fail(qz::Format(qz::_("Die Datei \"%s\" konnte nicht gespeichert werden."), writer.Filename()));
        } catch (const qz::Exception& e) {
            fail(e.message());
        }
    }
    OnSetProgress(this, caption, qz::_("GPX Export fertig!"), 0, false);
}
