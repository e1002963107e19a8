#pragma once

// Writes the logbook's rows to a file: plain text (tab-separated, one row a line), HTML (one
// table), XML (one element per row) or an Excel workbook (.xlsx). The format follows the file's
// extension; the columns are "Nr", "Typ" (the level's name), "Zeit" and "Meldung".

#include <QString>

#include <optional>

class TvrkLogbookModel;

namespace qz::shell {

enum class LogExportFormat { Text, Html, Xml, Xlsx };

// The format of a file name by its extension (case-insensitive); none for any other.
std::optional<LogExportFormat> logExportFormatFor(const QString& fileName);
// The save dialog's filter, in Qt's form.
QString logExportFilter();

// Writes every row. EFileError (German message) when the file cannot be written.
void exportLogbook(const TvrkLogbookModel& model, const QString& fileName, LogExportFormat format);

} // namespace qz::shell
