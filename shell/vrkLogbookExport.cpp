/*
 * Turns the logbook model's rows into a file in one of four formats. A caller picks the format
 * from the file name and passes it to the export function, which hands the model to one writer per
 * format. Text, HTML and XML go through the atomic file helper into an open device, while the
 * workbook is written by file name through the xlsx library. The model is only read, row by row up
 * to its current row count.
 */
#include "shell/vrkLogbookExport.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/xlsx/qzXlsxWriter.h"
#include "shell/vrkLogbookModel.h"

#include <QFileInfo>
#include <QIODevice>
#include <QXmlStreamWriter>

namespace qz::shell {

std::optional<LogExportFormat> logExportFormatFor(const QString& fileName)
{
    // Just the part after the last dot counts: "log.old.TXT" gives "txt", and a name without a dot
    // gives an empty suffix and so no format.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("txt"))
        return LogExportFormat::Text;
    if (ext == QLatin1String("html") || ext == QLatin1String("htm"))
        return LogExportFormat::Html;
    if (ext == QLatin1String("xml"))
        return LogExportFormat::Xml;
    if (ext == QLatin1String("xlsx"))
        return LogExportFormat::Xlsx;
    return std::nullopt;
}

QString logExportFilter()
{
    return qz::_("Logbuchdatei (*.txt);;Html Datei (*.html);;XML Datei (*.xml);;Excel Datei (*.xlsx)");
}

namespace {

QStringList headers()
{
    return { qz::_("Nr"), qz::_("Typ"), qz::_("Zeit"), qz::_("Meldung") };
}

// The order must match headers(), and writeText relies on the message being at index 3.
QStringList cells(const TvrkLogbookModel& m, int row)
{
    const auto& r = m.At(row);
    return { QString::number(r.Nr), TvrkLogbookModel::LevelName(r.Level), TvrkLogbookModel::TimeText(r.Time), r.Text };
}

void writeText(const TvrkLogbookModel& m, QIODevice& out)
{
    QByteArray data = headers().join(QLatin1Char('\t')).toUtf8() + "\r\n";
    for (int i = 0; i < m.rowCount(); ++i) {
        QStringList c = cells(m, i);
        // A message may span lines: one row stays one line.
        c[3].replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        data += c.join(QLatin1Char('\t')).toUtf8() + "\r\n";
        // Rows are gathered and handed over once they exceed 1 MiB (1 << 20 = 1048576 bytes), so a
        // long logbook is not held in memory as a whole; the write after the loop delivers the
        // rest.
        if (data.size() > (1 << 20)) {
            out.write(data);
            data.clear();
        }
    }
    out.write(data);
}

void writeHtml(const TvrkLogbookModel& m, QIODevice& out)
{
    QString s = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n"
                               "<table border=\"1\">\n<tr>")
                    .arg(qz::_("Logbuch").toHtmlEscaped());
    for (const QString& h : headers())
        s += QStringLiteral("<th>%1</th>").arg(h.toHtmlEscaped());
    s += QStringLiteral("</tr>\n");
    for (int i = 0; i < m.rowCount(); ++i) {
        s += QStringLiteral("<tr>");
        // Each cell is escaped, so a message holding "<b>" shows as text and cannot break the
        // table.
        for (const QString& c : cells(m, i))
            s += QStringLiteral("<td>%1</td>").arg(c.toHtmlEscaped());
        s += QStringLiteral("</tr>\n");
    }
    s += QStringLiteral("</table>\n</body></html>\n");
    out.write(s.toUtf8());
}

// XML 1.0 has no place for most control characters: they are left out of the texts.
QString xmlText(const QString& s)
{
    // Keeps tab, line feed, carriage return and everything from 0x20 up: "A", 0x01, "B" becomes
    // "AB".
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            r += c;
    return r;
}

void writeXml(const TvrkLogbookModel& m, QIODevice& out)
{
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("logbook"));
    for (int i = 0; i < m.rowCount(); ++i) {
        const auto& r = m.At(i);
        w.writeStartElement(QStringLiteral("message"));
        w.writeAttribute(QStringLiteral("nr"), QString::number(r.Nr));
        // The number stands beside the name because LevelName() is translated: a reader of the
        // file can rely on it whatever the language.
        w.writeAttribute(QStringLiteral("level"), QString::number(r.Level));
        w.writeAttribute(QStringLiteral("type"), TvrkLogbookModel::LevelName(r.Level));
        w.writeAttribute(QStringLiteral("time"), TvrkLogbookModel::TimeText(r.Time));
        w.writeCharacters(xmlText(r.Text));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
}

void writeXlsx(const TvrkLogbookModel& m, const QString& fileName)
{
    try {
        qzxlsx::Workbook book(fileName);
        const int sheet = book.AddSheet(qz::_("Logbuch"));
        const QStringList h = headers();
        for (int c = 0; c < h.size(); ++c)
            book.WriteString(sheet, 0, std::uint16_t(c), h[c], true);
        book.SetColumnWidth(sheet, 2, 22);
        book.SetColumnWidth(sheet, 3, 80);
        for (int i = 0; i < m.rowCount(); ++i) {
            const auto& r = m.At(i);
            // Row 0 holds the headings, so model row 0 lands in sheet row 1.
            const auto row = std::uint32_t(i + 1);
            // Written as a number, not as text, so that the spreadsheet can sort and calculate
            // with it.
            book.WriteNumber(sheet, row, 0, double(r.Nr));
            book.WriteString(sheet, row, 1, TvrkLogbookModel::LevelName(r.Level));
            book.WriteString(sheet, row, 2, TvrkLogbookModel::TimeText(r.Time));
            book.WriteString(sheet, row, 3, r.Text);
        }
        // Inside the try block, so that an error raised while closing is reported like one from
        // writing.
        book.Close();
    } catch (const qzxlsx::Error& e) {
        // Callers get the same exception type for a workbook as the header promises for every
        // format. Both arguments go into one arg() call, so a "%2" within the file name is not
        // taken for a placeholder.
        throw qz::EFileError(qz::_("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(fileName, e.message()));
    }
}

} // namespace

void exportLogbook(const TvrkLogbookModel& model, const QString& fileName, LogExportFormat format)
{
    switch (format) {
    case LogExportFormat::Text:
        qz::writeFileAtomic(fileName, [&](QIODevice& out) { writeText(model, out); });
        break;
    case LogExportFormat::Html:
        qz::writeFileAtomic(fileName, [&](QIODevice& out) { writeHtml(model, out); });
        break;
    case LogExportFormat::Xml:
        qz::writeFileAtomic(fileName, [&](QIODevice& out) { writeXml(model, out); });
        break;
    case LogExportFormat::Xlsx:
        writeXlsx(model, fileName);
        break;
    }
}

} // namespace qz::shell
