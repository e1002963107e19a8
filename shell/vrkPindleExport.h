#pragma once

// The exports of a vertical grid (the I/O-module editor's page "Allgemein"): its shown rows as a
// table, written as an Excel workbook or as CSV. A category row holds its caption alone, a value
// row its caption and the value as the grid shows it (a choice by its caption).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qz {
class PropertyGrid;
}

namespace qz::shell {

// The rows in the grid's order; hidden rows and buttons are left out.
QList<QStringList> PropertyGridTable(const qz::PropertyGrid& grid);
// CSV with "," between the fields, CR LF after each row and fields quoted where they hold a comma,
// a quote or a line break (quotes doubled); UTF-8 without byte order mark.
QByteArray TableCsvBytes(const QList<QStringList>& table);
// One sheet; category rows (a single field) in bold. qzxlsx::Error when the file cannot be written.
void WriteTableXlsx(const QString& fileName, const QString& sheet, const QList<QStringList>& table);

} // namespace qz::shell
