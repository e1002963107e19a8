#include "platform/xlsx/qzXlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qzxlsx {

namespace {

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
    const CNumbers c;
    return workbook_close(book);
}

void check(lxw_error e, const char* what)
{
    if (e != LXW_NO_ERROR)
        throw Error(QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(lxw_strerror(e))));
}

uint64_t cellKey(std::uint32_t row, std::uint16_t col)
{
    return (uint64_t(row) << 16) | col;
}

// Whether the library's own number text ("%.16G") reads back as v.
bool libraryTextIsExact(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.16G", v);
    return std::strtod(buf, nullptr) == v;
}

// The shortest text that reads back as v.
std::string exactText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// "B12" -> row 11, column 1; false for anything else.
bool parseCellRef(const char* ref, std::uint32_t& row, std::uint16_t& col)
{
    uint32_t c = 0;
    const char* p = ref;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        c = c * 26 + uint32_t(*p - 'A' + 1);
        if (c > kMaxColumns)
            return false;
    }
    uint32_t r = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        r = r * 10 + uint32_t(*p - '0');
        if (r > kMaxRows)
            return false;
    }
    if (*p || p == digits || c == 0 || r == 0)
        return false;
    row = r - 1;
    col = std::uint16_t(c - 1);
    return true;
}

// The sheet's XML with the exact texts in the number cells listed. The library writes each cell
// as <c r="B2" s="1" t="..."><v>...</v></c>; cells with a type (texts, booleans) are left alone.
// One pass over the text: a large sheet is never held as a document tree.
std::string withExactNumbers(const std::string& xml, const std::unordered_map<uint64_t, double>& cells)
{
    std::string out;
    out.reserve(xml.size() + 64);
    size_t pos = 0;
    for (;;) {
        const size_t open = xml.find("<c ", pos);
        if (open == std::string::npos)
            break;
        const size_t close = xml.find('>', open);
        if (close == std::string::npos)
            break;
        const std::string_view tag(xml.data() + open, close - open);
        out.append(xml, pos, close + 1 - pos);
        pos = close + 1;
        if (tag.back() == '/' || tag.find(" t=\"") != std::string_view::npos)
            continue;
        const size_t r = tag.find(" r=\"");
        if (r == std::string_view::npos)
            continue;
        const size_t rEnd = tag.find('"', r + 4);
        std::uint32_t row = 0;
        std::uint16_t col = 0;
        if (rEnd == std::string_view::npos
            || !parseCellRef(std::string(tag.substr(r + 4, rEnd - r - 4)).c_str(), row, col))
            continue;
        const auto it = cells.find(cellKey(row, col));
        if (it == cells.end() || xml.compare(pos, 3, "<v>") != 0)
            continue;
        const size_t vEnd = xml.find("</v>", pos + 3);
        if (vEnd == std::string::npos)
            break;
        out += "<v>";
        out += exactText(it->second);
        pos = vEnd; // "</v>" follows
    }
    out.append(xml, pos, std::string::npos);
    return out;
}

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Puts the exact texts into the number cells of the written sheets whose library text would not
// read back as the value.
void writeExactNumbers(const QString& fileName, const std::vector<std::unordered_map<uint64_t, double>>& exact)
{
    int err = 0;
    std::unique_ptr<zip_t, ZipDiscard> zip(zip_open(QFile::encodeName(fileName).constData(), 0, &err));
    if (!zip)
        throw Error(QStringLiteral("Cannot reopen the workbook %1").arg(fileName));
    std::vector<std::string> texts; // kept until zip_close has written them
    texts.reserve(exact.size());
    for (size_t sheet = 0; sheet < exact.size(); ++sheet) {
        if (exact[sheet].empty())
            continue;
        const std::string name = "xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml";
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip.get(), name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw Error(QStringLiteral("The workbook %1 has no %2").arg(fileName, QString::fromStdString(name)));
        std::string xml(size_t(st.size), '\0');
        zip_file_t* f = zip_fopen(zip.get(), name.c_str(), 0);
        const zip_int64_t got = f ? zip_fread(f, xml.data(), st.size) : -1;
        if (f)
            zip_fclose(f);
        if (got != zip_int64_t(st.size))
            throw Error(QStringLiteral("Cannot read back %1").arg(QString::fromStdString(name)));
        texts.push_back(withExactNumbers(xml, exact[sheet]));
        zip_source_t* src = zip_source_buffer(zip.get(), texts.back().data(), texts.back().size(), 0);
        if (!src || zip_file_add(zip.get(), name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src)
                zip_source_free(src);
            throw Error(QStringLiteral("Cannot rewrite %1").arg(QString::fromStdString(name)));
        }
    }
    if (zip_close(zip.get()) != 0)
        throw Error(QStringLiteral("Cannot write the workbook %1").arg(fileName));
    (void)zip.release(); // zip_close freed it
}

} // namespace

CNumbers::CNumbers()
{
    // One "C" locale for the process, made once and never freed, so that objects of this class may
    // end in any order on their thread without one restoring a locale another has freed.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    m_c = cLocale;
    if (m_c)
        m_old = uselocale(m_c);
}

CNumbers::~CNumbers()
{
    if (m_c)
        uselocale(m_old);
}

bool CloseWorkbook(lxw_workbook* book)
{
    return closeBook(book) == LXW_NO_ERROR;
}

struct Workbook::Impl {
    lxw_workbook* book = nullptr; // owned: freed by workbook_close
    lxw_format* bold = nullptr; // owned by the book
    lxw_format* dateTime = nullptr; // owned by the book
    std::vector<lxw_worksheet*> sheets; // owned by the book
    // Per sheet, the number cells whose library text would not read back as their value.
    std::vector<std::unordered_map<uint64_t, double>> exact;
    QString tempName;
    QByteArray tmpdir; // the library's temporary folder, kept for the book's lifetime

    lxw_worksheet* sheet(int index) const
    {
        if (index < 0 || index >= int(sheets.size()))
            throw Error(QStringLiteral("No sheet %1").arg(index));
        return sheets[size_t(index)];
    }
};

Workbook::Workbook(const QString& fileName)
    : Workbook(fileName, Options())
{
}

Workbook::Workbook(const QString& fileName, const Options& opts)
    : m_impl(std::make_unique<Impl>())
    , m_fileName(fileName)
{
    const QFileInfo target(fileName);
    // Reserves a unique name beside the target; libxlsxwriter writes it again by name.
    QTemporaryFile reserve(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw Error(QStringLiteral("Cannot write in %1").arg(target.absolutePath()));
    m_impl->tempName = reserve.fileName();
    reserve.close();
    lxw_workbook_options options {};
    options.constant_memory = opts.constantMemory ? LXW_TRUE : LXW_FALSE;
    m_impl->tmpdir = QFile::encodeName(opts.tempFolder);
    if (!opts.tempFolder.isEmpty())
        options.tmpdir = m_impl->tmpdir.data();
    m_impl->book = workbook_new_opt(QFile::encodeName(m_impl->tempName).constData(), &options);
    if (!m_impl->book) {
        QFile::remove(m_impl->tempName);
        throw Error(QStringLiteral("Cannot create the workbook %1").arg(fileName));
    }
    m_impl->bold = workbook_add_format(m_impl->book);
    format_set_bold(m_impl->bold);
    m_impl->dateTime = workbook_add_format(m_impl->book);
    format_set_num_format(m_impl->dateTime, "yyyy-mm-dd hh:mm:ss.000");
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
    m_impl->exact.emplace_back();
    return index;
}

void Workbook::WriteString(int sheet, std::uint32_t row, std::uint16_t col, const QString& text, bool bold)
{
    const CNumbers c; // a streaming book prints earlier rows now: in the "C" form
    if (row >= kMaxRows || col >= kMaxColumns)
        throw Error(QStringLiteral("Cell %1/%2 is outside a sheet").arg(row).arg(col));
    check(worksheet_write_string(
              m_impl->sheet(sheet), row, col, text.toUtf8().constData(), bold ? m_impl->bold : nullptr),
        "worksheet_write_string");
}

void Workbook::WriteNumber(int sheet, std::uint32_t row, std::uint16_t col, double value)
{
    const CNumbers c; // a streaming book prints earlier rows now: in the "C" form
    if (row >= kMaxRows || col >= kMaxColumns)
        throw Error(QStringLiteral("Cell %1/%2 is outside a sheet").arg(row).arg(col));
    if (!std::isfinite(value)) {
        WriteString(sheet, row, col,
            std::isnan(value) ? QStringLiteral("NAN")
                : value > 0   ? QStringLiteral("INF")
                              : QStringLiteral("-INF"));
        return;
    }
    check(worksheet_write_number(m_impl->sheet(sheet), row, col, value, nullptr), "worksheet_write_number");
    auto& exact = m_impl->exact[size_t(sheet)];
    if (!libraryTextIsExact(value))
        exact[cellKey(row, col)] = value;
    else
        exact.erase(cellKey(row, col)); // a cell written again
}

void Workbook::WriteDateTime(int sheet, std::uint32_t row, std::uint16_t col, double serial)
{
    const CNumbers c; // a streaming book prints earlier rows now: in the "C" form
    // Workbooks show dates from 1900-01-01 up to 9999-12-31.
    if (!(serial >= 1 && serial < 2958466)) {
        WriteNumber(sheet, row, col, serial);
        return;
    }
    if (row >= kMaxRows || col >= kMaxColumns)
        throw Error(QStringLiteral("Cell %1/%2 is outside a sheet").arg(row).arg(col));
    check(worksheet_write_number(m_impl->sheet(sheet), row, col, serial, m_impl->dateTime), "worksheet_write_number");
    auto& exact = m_impl->exact[size_t(sheet)];
    if (!libraryTextIsExact(serial))
        exact[cellKey(row, col)] = serial;
    else
        exact.erase(cellKey(row, col));
}

void Workbook::SetColumnWidth(int sheet, std::uint16_t col, double width)
{
    const CNumbers c; // a streaming book prints earlier rows now: in the "C" form
    check(worksheet_set_column(m_impl->sheet(sheet), col, col, width, nullptr), "worksheet_set_column");
}

void Workbook::Close()
{
    if (!m_impl->book)
        throw Error(QStringLiteral("The workbook %1 is closed").arg(m_fileName));
    if (m_impl->sheets.empty())
        AddSheet(QString());
    const lxw_error e = closeBook(m_impl->book);
    m_impl->book = nullptr;
    if (e != LXW_NO_ERROR)
        throw Error(QStringLiteral("%1: %2").arg(m_fileName, QLatin1String(lxw_strerror(e))));
    bool anyExact = false;
    for (const auto& cells : m_impl->exact)
        anyExact = anyExact || !cells.empty();
    if (anyExact)
        writeExactNumbers(m_impl->tempName, m_impl->exact);
    if (std::rename(QFile::encodeName(m_impl->tempName).constData(), QFile::encodeName(m_fileName).constData()) != 0)
        throw Error(QStringLiteral("Cannot rename the workbook to %1").arg(m_fileName));
    m_impl->tempName.clear();
}

} // namespace qzxlsx
