/*
 * Turns the shown rows of a property grid into a table of strings and writes such a table as CSV
 * bytes or as an XLSX sheet. In the table a row with one cell is a category heading and a row with
 * two cells is a caption with its value; the XLSX writer tells headings by that cell count alone.
 */
#include "shell/vrkPindleExport.h"

#include "platform/widgets/qzPropertyGrid.h"
#include "platform/xlsx/qzXlsxWriter.h"

namespace qz::shell {

namespace {

QString valueText(const qz::PropertyRow& row)
{
    // Without a getter the value is invalid and reads as empty text, "False" for a check or "0"
    // for a float.
    const QVariant v = row.getter ? row.getter() : QVariant();
    switch (row.kind) {
    case qz::PropertyKind::Choice:
        // Compared as text, so a number 2 matches a choice "2". A value outside the choices is
        // shown as it is.
        for (const qz::PropertyChoice& c : row.choices)
            if (c.value.toString() == v.toString())
                return c.caption;
        return v.toString();
    case qz::PropertyKind::Check:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case qz::PropertyKind::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3".
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString csvField(const QString& f)
{
    if (!f.contains(QLatin1Char(',')) && !f.contains(QLatin1Char('"')) && !f.contains(QLatin1Char('\n'))
        && !f.contains(QLatin1Char('\r')))
        return f;
    // Inner quotes are doubled before the outer ones are added: a,"b" becomes "a,""b""".
    QString q = f;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

QList<QStringList> PropertyGridTable(const qz::PropertyGrid& grid)
{
    QList<QStringList> out;
    const QStringList names = grid.rowNames();
    QStringList categories;
    // Categories keep the order of their first appearance, and rows of one category are gathered
    // even if they lie apart in the grid.
    for (const QString& name : names)
        if (!categories.contains(grid.row(name).category))
            categories << grid.row(name).category;
    for (const QString& category : categories) {
        // The heading waits for the first row that is shown, so a category with only hidden rows
        // or buttons leaves no trace. The empty category has no heading.
        bool headed = category.isEmpty();
        for (const QString& name : names) {
            const qz::PropertyRow& row = grid.row(name);
            if (row.category != category || grid.isRowHidden(name) || row.kind == qz::PropertyKind::Button)
                continue;
            if (!headed) {
                out << QStringList { category };
                headed = true;
            }
            out << QStringList { row.caption.isEmpty() ? row.name : row.caption, valueText(row) };
        }
    }
    return out;
}

QByteArray TableCsvBytes(const QList<QStringList>& table)
{
    QString text;
    for (const QStringList& row : table) {
        QStringList fields;
        for (const QString& f : row)
            fields << csvField(f);
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

void WriteTableXlsx(const QString& fileName, const QString& sheet, const QList<QStringList>& table)
{
    qzxlsx::Workbook book(fileName);
    const int s = book.AddSheet(sheet);
    book.SetColumnWidth(s, 0, 45);
    book.SetColumnWidth(s, 1, 35);
    // Cells are written as text, numbers included; the last argument is true for a heading row.
    for (int r = 0; r < table.size(); ++r)
        for (int c = 0; c < table[r].size(); ++c)
            book.WriteString(s, std::uint32_t(r), std::uint16_t(c), table[r][c], table[r].size() == 1);
    book.Close();
}

} // namespace qz::shell
