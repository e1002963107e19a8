/*
 * Builds an Excel workbook in memory through libxlsxwriter and brings it to disk in one step. A
 * Workbook first reserves a temporary file beside the target. Cells then go into the library's own
 * structures, addressed by the index AddSheet returned, and Close writes the temporary file and
 * renames it over the target. The book pointer and the temporary name record what is left to clean
 * up: the destructor acts on whichever is still set.
 */
#include "platform/xlsx/qzXlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>
#include <vector>

namespace qzxlsx {

namespace {

// Replaces first, then cuts, then trims, so "A/B: x" becomes "A_B_ x". A name with nothing left
// takes its number from the index: index 0 gives "Sheet1".
QString sheetName(const QString& name, int index)
{
    QString s = name;
    for (QChar& c : s)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    s = s.left(31).trimmed();
    return s.isEmpty() ? QStringLiteral("Sheet%1").arg(index + 1) : s;
}

lxw_error closeBook(lxw_workbook* book)
{
    // Must live until workbook_close has returned: without constant memory, the cell values are
    // printed there.
    const CNumbers c;
    return workbook_close(book);
}

void check(lxw_error e, const char* what)
{
    if (e != LXW_NO_ERROR)
        throw Error(QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(lxw_strerror(e))));
}

} // namespace

CNumbers::CNumbers()
{
    if (locale_t base = duplocale(LC_GLOBAL_LOCALE)) {
        // Only LC_NUMERIC changes; the other categories keep the process's settings. On success
        // newlocale takes over base, on failure base is still ours to free.
        m_c = newlocale(LC_NUMERIC_MASK, "C", base);
        if (!m_c)
            freelocale(base);
    }
    if (m_c)
        m_old = uselocale(m_c);
}

CNumbers::~CNumbers()
{
    if (m_c) {
        // The old locale goes back first, because a locale still in use by the thread must not be
        // freed. The object must therefore die on the thread that made it.
        uselocale(m_old);
        freelocale(m_c);
    }
}

bool CloseWorkbook(lxw_workbook* book)
{
    return closeBook(book) == LXW_NO_ERROR;
}

struct Workbook::Impl {
    lxw_workbook* book = nullptr; // owned: freed by workbook_close
    lxw_format* bold = nullptr; // owned by the book
    std::vector<lxw_worksheet*> sheets; // owned by the book
    // Empty once no temporary file is left to remove.
    QString tempName;

    lxw_worksheet* sheet(int index) const
    {
        if (index < 0 || index >= int(sheets.size()))
            throw Error(QStringLiteral("No sheet %1").arg(index));
        return sheets[size_t(index)];
    }
};

Workbook::Workbook(const QString& fileName)
    : m_impl(std::make_unique<Impl>())
    , m_fileName(fileName)
{
    const QFileInfo target(fileName);
    // Reserves a unique name beside the target; libxlsxwriter writes it again by name.
    QTemporaryFile reserve(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // The file must outlast this local object, since only its name is passed on.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw Error(QStringLiteral("Cannot write in %1").arg(target.absolutePath()));
    m_impl->tempName = reserve.fileName();
    reserve.close();
    lxw_workbook_options options {};
    // Cells stay in memory until the close, so they may be written in any order.
    options.constant_memory = LXW_FALSE;
    m_impl->book = workbook_new_opt(QFile::encodeName(m_impl->tempName).constData(), &options);
    if (!m_impl->book) {
        // The destructor does not run when the constructor throws, so the reserved file is removed
        // here.
        QFile::remove(m_impl->tempName);
        throw Error(QStringLiteral("Cannot create the workbook %1").arg(fileName));
    }
    m_impl->bold = workbook_add_format(m_impl->book);
    format_set_bold(m_impl->bold);
}

Workbook::~Workbook()
{
    if (m_impl->book) {
        // Closing writes the temporary file, which is then removed: the target stays as it was.
        closeBook(m_impl->book);
        m_impl->book = nullptr;
    }
    if (!m_impl->tempName.isEmpty())
        QFile::remove(m_impl->tempName);
}

int Workbook::AddSheet(const QString& name)
{
    const int index = int(m_impl->sheets.size());
    lxw_worksheet* ws = workbook_add_worksheet(m_impl->book, sheetName(name, index).toUtf8().constData());
    if (!ws)
        throw Error(QStringLiteral("Cannot add the sheet %1").arg(name));
    m_impl->sheets.push_back(ws);
    return index;
}

void Workbook::WriteString(int sheet, std::uint32_t row, std::uint16_t col, const QString& text, bool bold)
{
    // Indexes count from 0: row 1048575 is the last one accepted.
    if (row >= kMaxRows || col >= kMaxColumns)
        throw Error(QStringLiteral("Cell %1/%2 is outside a sheet").arg(row).arg(col));
    check(worksheet_write_string(
              m_impl->sheet(sheet), row, col, text.toUtf8().constData(), bold ? m_impl->bold : nullptr),
        "worksheet_write_string");
}

void Workbook::WriteNumber(int sheet, std::uint32_t row, std::uint16_t col, double value)
{
    if (row >= kMaxRows || col >= kMaxColumns)
        throw Error(QStringLiteral("Cell %1/%2 is outside a sheet").arg(row).arg(col));
    check(worksheet_write_number(m_impl->sheet(sheet), row, col, value, nullptr), "worksheet_write_number");
}

void Workbook::SetColumnWidth(int sheet, std::uint16_t col, double width)
{
    check(worksheet_set_column(m_impl->sheet(sheet), col, col, width, nullptr), "worksheet_set_column");
}

void Workbook::Close()
{
    if (!m_impl->book)
        throw Error(QStringLiteral("The workbook %1 is closed").arg(m_fileName));
    // Excel needs at least one sheet; the empty name turns into "Sheet1".
    if (m_impl->sheets.empty())
        AddSheet(QString());
    const lxw_error e = closeBook(m_impl->book);
    // The book is freed even when writing failed, so the pointer is cleared before the throw and
    // the destructor cannot close it twice.
    m_impl->book = nullptr;
    if (e != LXW_NO_ERROR)
        throw Error(QStringLiteral("%1: %2").arg(m_fileName, QLatin1String(lxw_strerror(e))));
    // Both names lie in one folder, so the rename replaces the target in one step. On failure
    // tempName stays set and the destructor removes the file.
    if (std::rename(QFile::encodeName(m_impl->tempName).constData(), QFile::encodeName(m_fileName).constData()) != 0)
        throw Error(QStringLiteral("Cannot rename the workbook to %1").arg(m_fileName));
    m_impl->tempName.clear();
}

} // namespace qzxlsx
