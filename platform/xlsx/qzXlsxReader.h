#pragma once

// A small reader of Excel workbooks (.xlsx): an xlsx file is a zip of XML parts, read here with
// libzip and pugixml. It reads the cells of one sheet (the workbook's active sheet) into memory:
// shared strings, inline strings, formula results, numbers, booleans and ISO dates (kept as their
// text). A cell that the file does not hold is absent, which differs from a cell holding an empty
// text; a formula without a stored result reads as absent. Texts have the "_xHHHH_" escapes of
// the format decoded (control characters). The content of a cell never fails the read: a number
// cell whose text is no number reads as a text cell, and the caller decides whether the columns it
// uses hold what it needs.
//
// The reader is bounded against hostile files: a cap on the number of zip entries, on the unpacked
// size of every part it reads and on the rows it keeps (rows past the cap are dropped, not read).
// Every failure raises qzxlsx::Error with a technical English reason; callers put their own words
// around it.

#include "platform/xlsx/qzXlsxWriter.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace qzxlsx {

struct ReadLimits {
    std::uint32_t maxEntries = 4096; // zip entries
    std::uint64_t maxPartBytes = 64u * 1024u * 1024u; // unpacked size of one XML part
    std::uint32_t maxRows = kMaxRows; // rows 0 .. maxRows-1 are kept
};

struct Cell {
    enum class Kind { Text, Number, Boolean };
    Kind kind = Kind::Text;
    QString text; // the text; for numbers and booleans their written form
    double number = 0.0; // numbers; booleans as 0 or 1; texts that read as a finite number; else 0
    bool numeric = false; // `number` holds the cell's value (never NaN or an infinity)

    // The cell as text, as an integer (rounded toward zero, 0 for text that is not a number) and as
    // a floating-point number (0 for text that is not a finite number).
    const QString& Text() const { return text; }
    std::int64_t Int() const;
    double Number() const { return number; }
    bool IsNumber() const { return numeric; }
};

// The name of a column as the spreadsheet shows it (0 -> "A", 27 -> "AB").
QString ColumnName(std::uint32_t col);

class Sheet {
public:
    QString name;
    // The cell at row and column (from 0), or nullptr when the file holds none there.
    const Cell* CellAt(std::uint32_t row, std::uint32_t col) const;
    std::uint32_t RowCount() const; // one past the last row that holds a cell
    void Set(std::uint32_t row, std::uint32_t col, Cell cell);

private:
    std::map<std::uint32_t, std::map<std::uint32_t, Cell>> m_rows;
};

// The active sheet of the workbook in the bytes or the file.
Sheet ReadActiveSheet(const QByteArray& bytes, const ReadLimits& limits = {});
Sheet ReadActiveSheetFromFile(const QString& fileName, const ReadLimits& limits = {});

} // namespace qzxlsx
