#pragma once

// The conversions of the file utility: single files from the file list into CSV, MATLAB level 4,
// TDMS and imc RAW beside their source; the batch conversion's run; the merge; and the hand-over
// to the outside analysis program. No windows here: progress, log and error boxes go through the
// functions handed in, so the runs are tested without a wait window.
//
// Packed sources are unpacked by the data utilities into a private temporary folder, so a plain
// file of the same name beside a packed one is never touched. A batch that finds both a.ylf and
// a.ylfz converts the plain file and skips the packed one (they would write the same targets).

#include "base/gui/qzFormWait.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TqzDataExportCSVParameter;

namespace sondrum {

enum class TConversionKind { CSV, Matlab, TDMS, ImcRaw };

// Whether the path names a recorded file (".ylf" or ".ylfz", any case).
bool IsYlfPath(const QString& path);
bool IsPackedYlfPath(const QString& path);

// Converts one file; `csv` (may be null: defaults) is used for CSV only and copied, so its source
// is not changed. False with the conversion's own error text. `written` (optional) receives the
// paths of the files written.
bool ConvertFile(TConversionKind kind, const QString& path, const TqzDataExportCSVParameter* csv, QString& error,
    QStringList* written = nullptr);

// The single-file export run of the main window: progress as the wait window shows it; each
// failure goes to `onError` with the conversion's text; paths that are no recorded file are
// skipped but counted. Stops before the next file once `cancelled` is true. The paths of the files
// written are returned.
QStringList RunExport(TConversionKind kind, const QStringList& paths, const TqzDataExportCSVParameter* csv,
    const TOnSetWaitProgressEvent& progress, const std::function<void(const QString&)>& onError,
    const std::function<bool()>& cancelled);

// The closing message of a conversion or merge: the written files by name under their folder
// (the file list's filter may hide them); empty when nothing was written.
QString WrittenFilesMessage(const QStringList& files);

// The batch run: log lines per file and format (formats in the order CSV, Matlab, TDMS, imc RAW),
// the conversion's own error text on the line after a failure.
void DoFileConversion(const QStringList& files, QList<TConversionKind> formats,
    const std::function<void(const QString&)>& log, const TOnSetWaitProgressEvent& progress,
    const std::function<bool()>& cancelled);

// Hands the ".ylf" paths among `paths` to the outside analysis program `command` (a program and
// its fixed arguments, split like a command line but never run by a shell); each path goes as one
// argument of its own start. The German error text when nothing was handed over, else empty.
QString HandOverToAnalysis(const QStringList& paths, const QString& command);

} // namespace sondrum
