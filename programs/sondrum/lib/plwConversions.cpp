/*
 * Converts recorded files to CSV, Matlab, TDMS or imc RAW, words the result for the user and
 * starts an outside program on plain files. ConvertFile does the work for one file and one format
 * and turns standard exceptions into an error text, so a bad file does not end a run. RunExport
 * loops over it for one format and collects the written paths, which WrittenFilesMessage can turn
 * into a text; DoFileConversion loops over it for several formats and reports through a log
 * instead. No state is kept between calls: results travel through return values, out parameters
 * and callbacks.
 */
#include "programs/sondrum/lib/plwConversions.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzPersistent.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzDesktopServices.h"
#include "qz/qzData/qzDataUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace sondrum {

bool IsYlfPath(const QString& path)
{
    // Both tests are needed, because a name ending in ".ylfz" does not end in ".ylf".
    return path.endsWith(QStringLiteral(".ylf"), Qt::CaseInsensitive) || IsPackedYlfPath(path);
}

bool IsPackedYlfPath(const QString& path)
{
    return path.endsWith(QStringLiteral(".ylfz"), Qt::CaseInsensitive);
}

// Returns true on success. `csv` matters for CSV only and may be null, which leaves the parameter
// defaults; `written` may be null and is appended to, never cleared, so one list can serve many
// calls.
bool ConvertFile(TConversionKind kind, const QString& path, const TqzDataExportCSVParameter* csv, QString& error,
    QStringList* written)
{
    error.clear();
    // Takes the parameter object by reference, so the target path is read after the conversion has
    // run. A failed conversion or an empty path adds nothing to the list.
    const auto done = [written](bool ok, const TqzDataParameter& p) {
        if (ok && written && !p.DestFilePath().isEmpty())
            *written << p.DestFilePath();
        return ok;
    };
    try {
        switch (kind) {
        case TConversionKind::CSV: {
            TqzDataExportCSVParameter p;
            if (csv)
                qz::AssignPublishedProperties(*csv, p);
            // Set after the copy, so that a path among the copied properties cannot replace the
            // file to convert. The caller's object stays unchanged.
            p.SetYlfFilePath(path);
            return done(TqzDataUtils::YlfToCSV(&p, error), p);
        }
        case TConversionKind::Matlab: {
            TqzDataParameter p;
            p.SetYlfFilePath(path);
            return done(TqzDataUtils::YlfToMat4(&p, error), p);
        }
        case TConversionKind::TDMS: {
            TqzDataParameter p;
            p.SetYlfFilePath(path);
            return done(TqzDataUtils::YlfToTDMS(&p, error), p);
        }
        case TConversionKind::ImcRaw: {
            TqzDataExportImcFamosParameter p;
            p.SetYlfFilePath(path);
            const bool ok = TqzDataUtils::YlfToimcRaw(&p, error);
            // imc writes one file per channel or group; those written count even after a failure.
            if (written)
                *written << p.ExportedFiles();
            return ok;
        }
        }
    } catch (const std::exception& e) {
        // Replaces any text the conversion had already put into `error`.
        error = QString::fromUtf8(e.what());
    }
    return false;
}

// `progress` and `onError` are called without a test and must be set; `cancelled` may be empty. A
// failed file is reported and the loop goes on. After a cancel the list still holds what was
// written up to then.
QStringList RunExport(TConversionKind kind, const QStringList& paths, const TqzDataExportCSVParameter* csv,
    const TOnSetWaitProgressEvent& progress, const std::function<void(const QString&)>& onError,
    const std::function<bool()>& cancelled)
{
    QStringList written;
    QString caption, start, end;
    switch (kind) {
    case TConversionKind::CSV:
        caption = qz::_("CSV-Konvertierung");
        start = qz::_("Start der CSV-Datenkonvertierung...");
        end = qz::_("Ende der CSV-Datenkonvertierung...");
        break;
    case TConversionKind::TDMS:
        caption = qz::_("TDMS-Konvertierung");
        start = qz::_("Start der TDMS-Datenkonvertierung...");
        break;
    case TConversionKind::ImcRaw:
        caption = qz::_("imc RAW-Konvertierung");
        start = qz::_("Start der imc RAW-Datenkonvertierung...");
        end = qz::_("Ende der imc RAW-Datenkonvertierung...");
        break;
    case TConversionKind::Matlab:
        caption = qz::_("MatLab-Konvertierung");
        start = qz::_("Start der MatLab-Datenkonvertierung...");
        end = qz::_("Ende der MatLab-Datenkonvertierung...");
        break;
    }
    progress(nullptr, caption, start, 0, true);
    const int n = int(paths.size());
    for (int i = 0; i < n; ++i) {
        // Asked only between files, so a conversion that has begun runs to its end.
        if (cancelled && cancelled())
            break;
        // Share of the files before this one, rounded up: with three files the values are 0, 34
        // and 67. 100 comes only from the call after the loop, which also runs after a cancel. An
        // empty list never reaches this division.
        const int percent = int(std::ceil(double(i) / n * 100.0));
        const QString& path = paths[i];
        if (!IsYlfPath(path))
            continue;
        QString error;
        if (!ConvertFile(kind, path, csv, error, &written))
            onError(error);
        progress(nullptr, caption, qz::_("Konvertierung von Datei: ") + QFileInfo(path).fileName(), percent, true);
    }
    progress(nullptr, caption, end, 100, true);
    return written;
}

QString WrittenFilesMessage(const QStringList& files)
{
    if (files.isEmpty())
        return {};
    // By folder, in the order the folders first appear.
    QStringList folders;
    // A QMap iterates in key order, so the separate folder list is what keeps the order of first
    // appearance.
    QMap<QString, QStringList> names;
    for (const QString& f : files) {
        const QFileInfo fi(f);
        // The absolute path brings relative and absolute spellings of a folder under one heading.
        const QString folder = QDir::toNativeSeparators(fi.absolutePath());
        if (!folders.contains(folder))
            folders << folder;
        names[folder] << fi.fileName();
    }
    // Counts the entries of the list, so a path given twice counts twice and is also listed twice.
    QString text = files.size() == 1 ? qz::_("Geschrieben wurde die Datei:")
                                     : qz::Format(qz::_("Geschrieben wurden %d Dateien:"), int(files.size()));
    for (const QString& folder : folders) {
        text += QStringLiteral("\n\n") + qz::Format(qz::_("Ordner: %s"), folder);
        for (const QString& n : names[folder])
            text += QStringLiteral("\n    ") + n;
    }
    return text;
}

// Unlike RunExport, this does not check the file endings, so the caller chooses suitable files.
// `log` and `progress` must be set, `cancelled` may be empty.
void DoFileConversion(const QStringList& files, QList<TConversionKind> formats,
    const std::function<void(const QString&)>& log, const TOnSetWaitProgressEvent& progress,
    const std::function<bool()>& cancelled)
{
    struct Texts {
        TConversionKind kind;
        const char* running;
        const char* ok;
        const char* failed;
    };
    // The table order decides the order of the conversions, not the order in `formats`, and a
    // format named twice runs once. The texts are only marked here and translated at use, because
    // a static table is built once while the language can change.
    static const Texts texts[] = {
        { TConversionKind::CSV, qz::N_("CSV-Export: %s"), qz::N_("CSV-Export erfolgreich: %s"),
            qz::N_("Fehler CSV-Export: %s") },
        { TConversionKind::Matlab, qz::N_("Matlab-Export: %s"), qz::N_("Matlab-Export erfolgreich: %s"),
            qz::N_("Fehler Matlab-Export: %s") },
        { TConversionKind::TDMS, qz::N_("TDMS-Export: %s"), qz::N_("TDMS-Export erfolgreich: %s"),
            qz::N_("Fehler TDMS-Export: %s") },
        { TConversionKind::ImcRaw, qz::N_("imc RAW-Export: %s"), qz::N_("imc RAW-Export erfolgreich: %s"),
            qz::N_("Fehler imc RAW-Export: %s") },
    };
    const QString caption = qz::_("Daten-Konvertierung");
    progress(nullptr, caption, qz::_("Gestartet!"), -1, true);
    TqzDataExportCSVParameter csv;
    // One set of CSV options for the whole run; the caller cannot pass others.
    csv.SetFixedDeltaX(false);
    csv.SetExcludeZeroLengthSignals(true);
    for (const QString& file : files) {
        if (cancelled && cancelled())
            break;
        try {
            // a.ylfz beside a.ylf would write the same targets as the plain file.
            if (IsPackedYlfPath(file)) {
                // Dropping the last letter gives the plain name: "a.ylfz" becomes "a.ylf". The
                // disk is asked, not the list, so the packed file is skipped even when the plain
                // one was not selected.
                const QString plain = file.left(file.size() - 1);
                if (QFileInfo::exists(plain)) {
                    log(qz::Format(qz::_("Übersprungen, %s liegt daneben: %s"), QFileInfo(plain).fileName(), file));
                    continue;
                }
            }
            for (const Texts& t : texts) {
                if (!formats.contains(t.kind))
                    continue;
                progress(nullptr, caption, qz::Format(qz::_(t.running), QFileInfo(file).fileName()), -1, true);
                QString error;
                // A failure is logged and the next format of the same file is still tried.
                if (ConvertFile(t.kind, file, &csv, error))
                    log(qz::Format(qz::_(t.ok), file));
                else {
                    log(qz::Format(qz::_(t.failed), file));
                    if (!error.isEmpty())
                        log(QStringLiteral("    ") + error);
                }
            }
        } catch (const std::exception& e) {
            // ConvertFile handles its own standard exceptions, so this catches those from the
            // steps around it, such as the callbacks. The remaining formats of this file are
            // dropped and the next file follows.
            log(QStringLiteral("Exception: ") + QString::fromUtf8(e.what()));
        }
    }
    progress(nullptr, caption, qz::_("Fertig!"), -1, true);
}

// Returns an empty string on success, otherwise the message to show. Packed files are left out
// silently; only when no plain file remains does the user get a message.
QString HandOverToAnalysis(const QStringList& paths, const QString& command)
{
    QStringList plain;
    for (const QString& p : paths)
        if (p.endsWith(QStringLiteral(".ylf"), Qt::CaseInsensitive))
            plain << p;
    if (plain.isEmpty())
        return qz::_("Keine YLF Dateien zum Anzeigen ausgewählt.");
    const QString notStarted
        = qz::_("FAMOS konnte nicht gestartet werden. Ist FAMOS oder der FAMOS Viewer installiert?");
    // Splits at spaces but keeps quoted parts together, so a program path with spaces must be
    // quoted in the setting. The words after the program are passed before the file name.
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return notStarted;
    const QString program = words.takeFirst();
    // The program is started once per file, each time with a fresh copy of the argument words, so
    // file names do not pile up. The first failed start ends the loop; programs already started
    // keep running.
    for (const QString& p : plain)
        if (!qz::desktopServices().startProgram(program, QStringList(words) << p))
            return notStarted;
    return {};
}

} // namespace sondrum
