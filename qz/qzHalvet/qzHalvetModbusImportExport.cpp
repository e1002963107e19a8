/*
 * Converts a Modbus device's register list to an Excel sheet and back. The export writes the
 * groups and then the single registers with one running row counter; the import reads the active
 * sheet, whatever its name, scans column 0 for block headers and turns the rows below each header
 * into registers. Both directions rely on the same fixed columns, 0 for titles and 1 to 9 for
 * register data, so a change in writeBlock needs its match in readBlock. Errors of the workbook
 * library are raised again as EHalvetError.
 */
#include "qz/qzHalvet/qzHalvetModbusImportExport.h"

#include "qz/qzHalvet/qzHalvetModuleModbus.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/xlsx/qzXlsxReader.h"
#include "platform/xlsx/qzXlsxWriter.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

const char* const kSheetName = "Halvet Modbus Signals";
const char* const kGroupPrefix = "Signalgroup #";
const char* const kSinglesHeader = "Signals";
// kColumns[c] heads column c + 1, so "Address" at index 2 stands in column 3. The import goes by
// column position and never looks at these texts.
const char* const kColumns[]
    = { "Name", "Y-Unit", "Address", "Register-Type", "Datatype", "ByteOrder", "Scale", "Offset", "BitOffset" };
constexpr std::uint32_t kFirstBlockRow = 4;
constexpr std::uint32_t kLastScannedRow = 30000;
// The scan in importSheet goes on over 20 successive rows without a cell in column 0 and stops at
// the 21st.
constexpr int kMaxEmptyRows = 20;

// Moves `row` on to the header of the next block. With the header at row 4 and two registers at 5
// and 6, `row` ends at 9, leaving 7 and 8 empty; an empty group at 4 puts the next header at 7.
void writeBlock(
    qzxlsx::Workbook& book, int sheet, std::uint32_t& row, const QString& title, const THalvetModbusChannelGroup& regs)
{
    book.WriteString(sheet, row, 0, title);
    for (std::uint16_t c = 0; c < 9; ++c)
        book.WriteString(sheet, row, std::uint16_t(c + 1), QString::fromLatin1(kColumns[c]));
    for (const auto& r : regs) {
        ++row;
        book.WriteString(sheet, row, 1, r->Name);
        book.WriteString(sheet, row, 2, r->YUnit);
        book.WriteNumber(sheet, row, 3, double(r->Addresse));
        book.WriteString(sheet, row, 4, THalvetModuleModbusSettingsV2::RegisterTypeToText(r->RegisterType));
        book.WriteString(sheet, row, 5, THalvetModuleModbusSettingsV2::RegisterFormatToText(r->RegisterFormat));
        book.WriteString(sheet, row, 6, r->ByteOrder);
        book.WriteNumber(sheet, row, 7, r->ScaleFactor);
        book.WriteNumber(sheet, row, 8, r->Offset);
        book.WriteNumber(sheet, row, 9, double(r->BitOffset));
    }
    row += 3; // two empty rows, then the next header
}

QString textAt(const qzxlsx::Sheet& s, std::uint32_t row, std::uint32_t col)
{
    const qzxlsx::Cell* c = s.CellAt(row, col);
    return c ? c->Text() : QString();
}

// "Blatt „…“, Zeile 7, Spalte H" (rows from 1, columns by letter, as the spreadsheet shows them).
QString cellName(const qzxlsx::Sheet& s, std::uint32_t row, std::uint32_t col)
{
    return qz::tr("Blatt „%1“, Zeile %2, Spalte %3").arg(s.name).arg(row + 1).arg(qzxlsx::ColumnName(col));
}

// The number of a cell that must hold one: absent or empty gives 0; a text that names no finite
// number ("nan", "inf", "1e400") is refused; any other text that is no number ("0,1") reads as 0
// with a warning naming the cell.
double numberAt(const qzxlsx::Sheet& s, std::uint32_t row, std::uint32_t col)
{
    const qzxlsx::Cell* c = s.CellAt(row, col);
    if (!c || c->IsNumber())
        return c ? c->Number() : 0.0;
    const QByteArray text = c->Text().trimmed().toLatin1();
    if (text.isEmpty())
        return 0.0;
    double d = 0;
    // from_chars expects a decimal point whatever the locale and reports where it stopped: "0,1"
    // ends at the comma, so it is not consumed to its end and falls to the warning below.
    const auto r = std::from_chars(text.constData(), text.constData() + text.size(), d);
    if (r.ptr == text.constData() + text.size()
        && (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && !std::isfinite(d))))
        throw EHalvetError(qz::tr("Ungültige Zahl (nicht endlich) in %1: %2").arg(cellName(s, row, col), c->Text()));
    GlobalLogger()->Warning(qz::tr("Keine Zahl in %1: „%2“ wird als 0 gelesen.").arg(cellName(s, row, col), c->Text()));
    return 0.0;
}

// Drops the fraction and clamps to the range of T: for std::uint32_t, 3.9 gives 3, -5 gives 0 and
// 5e9 gives 4294967295.
template <class T> T intAt(const qzxlsx::Sheet& s, std::uint32_t row, std::uint32_t col)
{
    const double v = numberAt(s, row, col);
    // Casting a double outside the 64-bit range is undefined in C++, so values of magnitude 9.2e18
    // or more become the integer limit before the clamp.
    const std::int64_t i = std::fabs(v) < 9.2e18 ? static_cast<std::int64_t>(v) : (v < 0 ? INT64_MIN : INT64_MAX);
    return T(std::clamp<std::int64_t>(i, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The test that ends a block. The text is not trimmed, so a name made of spaces still counts.
bool hasName(const qzxlsx::Sheet& s, std::uint32_t row)
{
    const qzxlsx::Cell* c = s.CellAt(row, 1);
    return c && !c->Text().isEmpty();
}

// Reads the registers below a header row into `target`; returns the row that ended the block.
std::uint32_t readBlock(const qzxlsx::Sheet& s, std::uint32_t header, THalvetModbusChannelGroup& target)
{
    std::uint32_t row = header + 1;
    for (; row <= kLastScannedRow && hasName(s, row); ++row) {
        auto r = std::make_unique<THalvetModbusChannel>();
        r->Name = textAt(s, row, 1);
        r->YUnit = textAt(s, row, 2);
        r->Addresse = intAt<std::uint32_t>(s, row, 3);
        (void)THalvetModuleModbusSettingsV2::RegisterTypeFromText(textAt(s, row, 4), r->RegisterType);
        try {
            r->RegisterFormat = THalvetModuleModbusSettingsV2::RegisterFormatFromText(textAt(s, row, 5));
        } catch (const EHalvetError& e) {
            // The position goes in front of the message, column 5 being shown as F, so that the
            // cell can be found in a long list.
            throw EHalvetError(cellName(s, row, 5) + QStringLiteral(": ") + e.message());
        }
        r->ByteOrder = textAt(s, row, 6);
        r->ScaleFactor = numberAt(s, row, 7);
        r->Offset = numberAt(s, row, 8);
        r->BitOffset = intAt<std::int32_t>(s, row, 9);
        target.push_back(std::move(r));
    }
    return row;
}

qzxlsx::ReadLimits importLimits()
{
    qzxlsx::ReadLimits limits;
    // Row indices start at 0, so rows 0 to 30000 make 30001.
    limits.maxRows = kLastScannedRow + 1;
    return limits;
}

// Text in column 0 that starts with neither prefix, such as the title block, is passed over. The
// number after the group prefix is not read: groups keep the order of the sheet, and several
// "Signals" blocks fill one list. A sheet without a header leaves the device with both lists
// empty.
bool importSheet(const qzxlsx::Sheet& sheet, THalvetModbusDevice& aDevice)
{
    THalvetModbusChannelGroups groups;
    THalvetModbusChannelGroup singles;
    int emptyRows = 0;
    for (std::uint32_t row = 0; row <= kLastScannedRow; ++row) {
        const qzxlsx::Cell* first = sheet.CellAt(row, 0);
        if (!first) {
            if (++emptyRows > kMaxEmptyRows)
                break;
            continue;
        }
        emptyRows = 0;
        const QString& text = first->Text();
        if (text.startsWith(QLatin1String(kGroupPrefix))) {
            groups.push_back(std::make_unique<THalvetModbusChannelGroup>());
            // readBlock returns the row that ended the block, and the loop's ++row steps past it:
            // for registers at rows 5 and 6 it returns 7, and the scan goes on at 8.
            row = readBlock(sheet, row, *groups.back());
        } else if (text.startsWith(QLatin1String(kSinglesHeader))) {
            row = readBlock(sheet, row, singles);
        }
    }
    // The lists are filled as locals, so an EHalvetError from readBlock leaves the function before
    // these two moves.
    aDevice.ChannelGroups = std::move(groups);
    aDevice.Channels = std::move(singles);
    return true;
}

} // namespace

bool THalvetConfigModbusImportExport::ExportSignalListToExcel(
    const THalvetModbusDevice& aDevice, const QString& aFileName)
{
    try {
        qzxlsx::Workbook book(aFileName);
        const int sheet = book.AddSheet(QString::fromLatin1(kSheetName));
        book.WriteString(sheet, 0, 0, QStringLiteral("Halvet Modbus Export"));
        book.WriteString(sheet, 1, 0, QStringLiteral("Device:"));
        book.WriteString(sheet, 1, 1, aDevice.Name);
        book.WriteString(sheet, 2, 0, QStringLiteral("Export-Date (UTC):"));
        book.WriteString(sheet, 2, 1, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        std::uint32_t row = kFirstBlockRow;
        for (size_t i = 0; i < aDevice.ChannelGroups.size(); ++i)
            writeBlock(book, sheet, row, QLatin1String(kGroupPrefix) + QString::number(i), *aDevice.ChannelGroups[i]);
        writeBlock(book, sheet, row, QLatin1String(kSinglesHeader), aDevice.Channels);
        book.Close();
    } catch (const qzxlsx::Error& e) {
        throw EHalvetError(
            qz::tr("Die Excel-Datei „%1“ kann nicht geschrieben werden: %2").arg(aFileName, e.message()));
    }
    return true;
}

bool THalvetConfigModbusImportExport::ImportSignalListFromBytes(const QByteArray& aBytes, THalvetModbusDevice& aDevice)
{
    qzxlsx::Sheet sheet;
    try {
        sheet = qzxlsx::ReadActiveSheet(aBytes, importLimits());
    } catch (const qzxlsx::Error& e) {
        throw EHalvetError(qz::tr("Die Excel-Datei kann nicht gelesen werden: %1").arg(e.message()));
    }
    return importSheet(sheet, aDevice);
}

bool THalvetConfigModbusImportExport::ImportSignalListFromExcel(const QString& aFileName, THalvetModbusDevice& aDevice)
{
    qzxlsx::Sheet sheet;
    try {
        sheet = qzxlsx::ReadActiveSheetFromFile(aFileName, importLimits());
    } catch (const qzxlsx::Error& e) {
        throw EHalvetError(qz::tr("Die Excel-Datei „%1“ kann nicht gelesen werden: %2").arg(aFileName, e.message()));
    }
    return importSheet(sheet, aDevice);
}
