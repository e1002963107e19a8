#pragma once

// A small writer of Excel workbooks (.xlsx) over libxlsxwriter. Texts are QStrings (written as
// UTF-8), numbers doubles. The workbook is written to a temporary file beside the target and renamed
// into place by Close, so a failed export never leaves half a file under the target's name.
//
// A sheet holds at most 1,048,576 rows and 16,384 columns (the format's limit); a cell beyond them
// raises Error. Sheet names longer than 31 characters or holding []:*?/\ are cut and mended.

#include <QString>

#include <cstdint>
#include <locale.h>
#include <memory>
#include <stdexcept>

struct lxw_workbook;

namespace qzxlsx {

// libxlsxwriter prints cell values and column widths with the C library's printf, which follows
// the process's LC_NUMERIC: on a German desktop "0,7" would land in the XML and spoil the file.
// While this object lives, this thread formats numbers in the "C" form.
class CNumbers {
public:
    CNumbers();
    ~CNumbers();
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t m_c = nullptr;
    locale_t m_old = nullptr;
};

// Closes (writes) a libxlsxwriter workbook in the "C" number form; true when written. A workbook in
// constant-memory mode writes its rows as they come: keep a CNumbers for its whole life instead.
bool CloseWorkbook(lxw_workbook* book);

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint16_t kMaxColumns = 16384;

// The writer's own error; what() is the English library text, message() the caller's context.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class Workbook {
public:
    // Opens a new workbook that Close writes to `fileName`. Error when the folder cannot take it.
    explicit Workbook(const QString& fileName);
    // Without Close the temporary file is removed and the target left as it was.
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Adds a sheet and returns its index (from 0).
    int AddSheet(const QString& name);
    void WriteString(int sheet, std::uint32_t row, std::uint16_t col, const QString& text, bool bold = false);
    void WriteNumber(int sheet, std::uint32_t row, std::uint16_t col, double value);
    void SetColumnWidth(int sheet, std::uint16_t col, double width);
    // Writes the workbook and renames it into place. Error when that fails.
    void Close();

    const QString& FileName() const { return m_fileName; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_fileName;
};

} // namespace qzxlsx
