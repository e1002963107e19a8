/*
 * Turns the bytes of a workbook into a map of cells keyed by row and column. ReadActiveSheet
 * drives the work: the zip is opened, the workbook part tells which sheet is active, the
 * relationships give the paths of its parts, and the shared strings are loaded into a table before
 * the rows are walked. That order is needed because a shared text cell holds just an index into
 * the table. Element and attribute names are compared without their namespace prefix, so files
 * with differing prefixes read alike. Errors found on the way leave through fail, and the zip
 * handles are released by their deleters.
 */
#include "platform/xlsx/qzXlsxReader.h"

#include <QFile>

#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace qzxlsx {

namespace {

// zip_discard closes the archive without trying to write anything back, which fits one opened for
// reading.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

[[noreturn]] void fail(const QString& why)
{
    throw Error(why);
}

// The archive reads straight from the caller's bytes: they are neither copied nor owned, so they
// must stay alive and unchanged as long as the Package exists.
class Package {
public:
    Package(const QByteArray& bytes, const ReadLimits& limits)
        : m_limits(limits)
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &err);
        if (!src) {
            zip_error_fini(&err);
            fail(QStringLiteral("not a zip archive"));
        }
        m_zip.reset(zip_open_from_source(src, ZIP_RDONLY, &err));
        // When opening fails the source still belongs to us and is freed here; after a success the
        // archive owns it. The reason is copied into a QString before zip_error_fini frees the
        // error's text.
        if (!m_zip) {
            zip_source_free(src);
            const QString why = QString::fromLocal8Bit(zip_error_strerror(&err));
            zip_error_fini(&err);
            fail(QStringLiteral("not a zip archive: %1").arg(why));
        }
        zip_error_fini(&err);
        const zip_int64_t n = zip_get_num_entries(m_zip.get(), 0);
        if (n < 0 || zip_uint64_t(n) > m_limits.maxEntries)
            fail(QStringLiteral("too many zip entries (%1)").arg(n));
    }

    bool Has(const std::string& name) const { return zip_name_locate(m_zip.get(), name.c_str(), 0) >= 0; }

    // The unpacked part, bounded by the part cap whatever its header claims.
    std::vector<char> Read(const std::string& name) const
    {
        const zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), 0);
        if (index < 0)
            fail(QStringLiteral("part %1 is missing").arg(QString::fromStdString(name)));
        // An early refusal from the declared size, before anything is unpacked. A size that is
        // absent or too low is caught by the count in the loop below.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
            && st.size > m_limits.maxPartBytes)
            fail(QStringLiteral("part %1 is too large").arg(QString::fromStdString(name)));
        std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0));
        if (!f)
            fail(QStringLiteral("part %1 cannot be opened: %2")
                     .arg(QString::fromStdString(name), QString::fromLocal8Bit(zip_strerror(m_zip.get()))));
        std::vector<char> out;
        char buf[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
            if (got < 0)
                fail(QStringLiteral("part %1 cannot be read: %2")
                         .arg(QString::fromStdString(name), QString::fromLocal8Bit(zip_file_strerror(f.get()))));
            if (got == 0)
                break;
            // Counted before the append, so the buffer never grows past the cap; a part of exactly
            // maxPartBytes still passes.
            if (out.size() + zip_uint64_t(got) > m_limits.maxPartBytes)
                fail(QStringLiteral("part %1 is too large").arg(QString::fromStdString(name)));
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

    pugi::xml_document Xml(const std::string& name) const
    {
        std::vector<char> data = Read(name);
        pugi::xml_document doc;
        // load_buffer parses a copy of its own, so the document stays valid after `data` is freed
        // on return.
        const pugi::xml_parse_result r = doc.load_buffer(data.data(), data.size());
        if (!r)
            fail(QStringLiteral("part %1 is not XML: %2")
                     .arg(QString::fromStdString(name), QLatin1String(r.description())));
        return doc;
    }

private:
    ReadLimits m_limits;
    ZipPtr m_zip;
};

// Element names without their namespace prefix.
const char* local(const pugi::xml_node& n)
{
    // Cuts at the colon: "x:row" gives "row". The result points into the node's own name, so it is
    // valid no longer than the document.
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

pugi::xml_node child(const pugi::xml_node& n, const char* name)
{
    // Looks at direct children and returns the first match, or a null node. A null node has no
    // children in turn, so calls can be nested without a test at each level.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0)
            return c;
    return {};
}

pugi::xml_attribute attr(const pugi::xml_node& n, const char* name)
{
    // The first attribute whose name matches after its prefix is dropped, so "r:id" is found as
    // "id". When none matches, the null attribute reads as "" or as the caller's default.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* an = a.name();
        const char* colon = std::strrchr(an, ':');
        if (std::strcmp(colon ? colon + 1 : an, name) == 0)
            return a;
    }
    return {};
}

// The text of all <t> descendants outside phonetic runs.
void collectText(const pugi::xml_node& n, std::string& out)
{
    // Formatted text is split into runs, whose pieces are joined in document order:
    // <r><t>ab</t></r><r><t>c</t></r> gives "abc". Skipping rPh keeps the reading aids of East
    // Asian text out of the value.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const char* name = local(c);
        if (std::strcmp(name, "t") == 0)
            out += c.text().get();
        else if (std::strcmp(name, "rPh") != 0)
            collectText(c, out);
    }
}

// A part path from a relationship target relative to the folder "xl/".
std::string resolve(const std::string& target)
{
    // A target with a leading slash starts at the package root; zip entry names have no such
    // slash, so it is dropped.
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    std::string path = "xl/" + target;
    // Fold "../" where a writer used it.
    std::vector<std::string> parts;
    // Splits at the slashes and keeps a stack of segments: "worksheets/a.xml" becomes
    // "xl/worksheets/a.xml", while "../b/a.xml" pops "xl" and becomes "b/a.xml". A ".." with
    // nothing left to pop is ignored.
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// "B12" -> row 11, column 1; false for a reference that does not read.
bool parseRef(const char* ref, std::uint64_t& row, std::uint64_t& col)
{
    // Letters count as digits 1 to 26, with no zero: "AB" gives 1, then 1 * 26 + 2 = 28, which is
    // index 27. The limits of three letters and seven digits keep the sums far from overflow. The
    // caller's sheet limits are tested elsewhere.
    std::uint64_t c = 0;
    const char* p = ref;
    int letters = 0;
    while (*p >= 'A' && *p <= 'Z') {
        c = c * 26 + std::uint64_t(*p - 'A' + 1);
        ++p;
        if (++letters > 3)
            return false;
    }
    std::uint64_t r = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + std::uint64_t(*p - '0');
        ++p;
        if (++digits > 7)
            return false;
    }
    // Refuses trailing characters, a missing half and row 0, which would wrap when 1 is
    // subtracted. The outputs are written after this test, so a failed call leaves them as they
    // were.
    if (*p != '\0' || letters == 0 || digits == 0 || r == 0)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

// A finite number in the text; `v` is set only then (0 otherwise), so a cell never holds NaN or an
// infinity ("nan", "inf", "1e400" are not numbers here).
bool parseNumber(const QString& s, double& v)
{
    bool ok = false;
    const double d = s.trimmed().toDouble(&ok);
    ok = ok && std::isfinite(d);
    v = ok ? d : 0.0;
    return ok;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Decodes the "_xHHHH_" escapes by which the format keeps characters XML cannot hold (control
// characters; "_x005F_" is the underscore that starts a literal "_xHHHH_").
QString decodeEscapes(const QString& s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        // The bound on i + 6 makes sure that all seven characters of an escape exist. In
        // "a_x000A_b" the match starts at 1, the digits give 10, a line feed is added and reading
        // goes on at 8, the "b".
        if (i + 6 < s.size() && s[i] == u'_' && s[i + 1] == u'x' && s[i + 6] == u'_') {
            int v = 0;
            bool ok = true;
            for (qsizetype k = 2; k < 6 && ok; ++k) {
                const int d = hexDigit(s[i + k].unicode());
                ok = d >= 0;
                v = v * 16 + d;
            }
            if (ok) {
                out += QChar(char16_t(v));
                // Jumping over the whole escape keeps its result from being decoded again:
                // "_x005F_x0041_" yields "_" and then the plain "x0041_", so the text is "_x0041_"
                // and not "A".
                i += 7;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// Leaves `kind` alone. A text cell holding "12" therefore stays of kind Text, yet is numeric with
// the number 12.
void setText(Cell& cell, const QString& text)
{
    cell.text = text;
    cell.numeric = parseNumber(cell.text, cell.number);
}

} // namespace

QString ColumnName(std::uint32_t col)
{
    QString name;
    // Works in 64 bits so that adding 1 to the largest column cannot wrap to 0. Letters come out
    // from the right, with 1 subtracted at each step because there is no zero digit: column 702
    // gives n = 703, then 27, then 1, each yielding "A", so "AAA".
    std::uint64_t n = std::uint64_t(col) + 1;
    while (n > 0) {
        const auto rem = (n - 1) % 26;
        name.prepend(QChar(char16_t(u'A' + rem)));
        n = (n - 1) / 26;
    }
    return name;
}

std::int64_t Cell::Int() const
{
    // Converting a double outside the range of int64 is undefined, so magnitudes from 9.2e18 on,
    // just below 2^63, give 0 instead. Within range the fraction is dropped: -2.9 gives -2.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(number);
}

const Cell* Sheet::CellAt(std::uint32_t row, std::uint32_t col) const
{
    // Uses find, since operator[] would insert an empty row and so change RowCount. The returned
    // pointer stays valid while other cells are added, as map nodes do not move.
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return nullptr;
    const auto c = r->second.find(col);
    return c == r->second.end() ? nullptr : &c->second;
}

std::uint32_t Sheet::RowCount() const
{
    // The map is ordered, so its last key is the highest row. Gaps count: a single cell at row
    // index 9 gives 10.
    return m_rows.empty() ? 0 : m_rows.rbegin()->first + 1;
}

void Sheet::Set(std::uint32_t row, std::uint32_t col, Cell cell)
{
    // A second cell at the same place replaces the first.
    m_rows[row][col] = std::move(cell);
}

Sheet ReadActiveSheet(const QByteArray& bytes, const ReadLimits& limits)
{
    const Package pkg(bytes, limits);

    const pugi::xml_document workbook = pkg.Xml("xl/workbook.xml");
    const pugi::xml_node wb = child(workbook, "workbook");
    std::uint64_t active = 0;
    // A workbook without a view or an activeTab falls back to 0, its first sheet.
    if (const pugi::xml_node view = child(child(wb, "bookViews"), "workbookView"))
        active = attr(view, "activeTab").as_ullong(0);
    pugi::xml_node sheetNode;
    std::uint64_t i = 0;
    for (pugi::xml_node s = child(wb, "sheets").first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || std::strcmp(local(s), "sheet") != 0)
            continue;
        // The index counts sheet elements alone, not other nodes between them. An index past the
        // last sheet leaves sheetNode null and ends in the error below.
        if (i++ == active) {
            sheetNode = s;
            break;
        }
    }
    if (!sheetNode)
        fail(QStringLiteral("the workbook has no sheet"));
    // This id links the sheet to its relationship. The whole local name is compared, so the
    // separate "sheetId" attribute is not taken for it.
    const std::string relId = attr(sheetNode, "id").as_string();

    std::string sheetPath;
    std::string sharedPath;
    if (pkg.Has("xl/_rels/workbook.xml.rels")) {
        const pugi::xml_document rels = pkg.Xml("xl/_rels/workbook.xml.rels");
        for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling()) {
            const std::string type = attr(r, "Type").as_string();
            if (attr(r, "Id").as_string() == relId)
                sheetPath = resolve(attr(r, "Target").as_string());
            // Compares the end of the type because the transitional and strict forms of the format
            // use different prefixes before it. The length test keeps size() - 14 from wrapping on
            // a short type.
            if (type.size() >= 14 && type.compare(type.size() - 14, 14, "/sharedStrings") == 0)
                sharedPath = resolve(attr(r, "Target").as_string());
        }
    }
    if (sheetPath.empty())
        fail(QStringLiteral("the active sheet has no part"));
    // Falls back to the usual path when no relationship names the table.
    if (sharedPath.empty() && pkg.Has("xl/sharedStrings.xml"))
        sharedPath = "xl/sharedStrings.xml";

    std::vector<QString> shared;
    // A table that is named but not in the zip counts as empty; a cell that then refers to it
    // fails at the index test below.
    if (!sharedPath.empty() && pkg.Has(sharedPath)) {
        const pugi::xml_document sst = pkg.Xml(sharedPath);
        for (pugi::xml_node si = child(sst, "sst").first_child(); si; si = si.next_sibling()) {
            if (si.type() != pugi::node_element || std::strcmp(local(si), "si") != 0)
                continue;
            std::string text;
            collectText(si, text);
            // Added even when the text is empty, since cells refer to the strings by position.
            shared.push_back(decodeEscapes(QString::fromUtf8(text.data(), qsizetype(text.size()))));
        }
    }

    Sheet sheet;
    sheet.name = QString::fromUtf8(attr(sheetNode, "name").as_string());
    const pugi::xml_document ws = pkg.Xml(sheetPath);
    const pugi::xml_node data = child(child(ws, "worksheet"), "sheetData");
    std::uint64_t nextRow = 0;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || std::strcmp(local(row), "row") != 0)
            continue;
        // A row without a number follows the one before it: after r="5", the next such row has
        // index 5, shown as row 6.
        std::uint64_t rowIndex = nextRow;
        if (const pugi::xml_attribute r = attr(row, "r")) {
            const std::uint64_t v = r.as_ullong(0);
            // An attribute that does not read as a number also gives 0 here, so one test covers
            // both and keeps v - 1 from wrapping.
            if (v == 0)
                fail(QStringLiteral("a row has a bad number"));
            rowIndex = v - 1;
        }
        nextRow = rowIndex + 1;
        if (rowIndex >= limits.maxRows)
            break; // rows beyond the cap are not read
        std::uint64_t nextCol = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || std::strcmp(local(c), "c") != 0)
                continue;
            // Defaults for a cell without a reference: the current row and the column after the
            // previous cell.
            std::uint64_t cr = rowIndex;
            std::uint64_t cc = nextCol;
            if (const pugi::xml_attribute ref = attr(c, "r")) {
                if (!parseRef(ref.as_string(), cr, cc))
                    fail(QStringLiteral("a cell has a bad reference"));
                if (cr != rowIndex)
                    fail(QStringLiteral("a cell lies outside its row"));
            }
            // Advanced before the value is looked at, so a cell skipped below as empty still takes
            // up its column.
            nextCol = cc + 1;
            if (cc >= kMaxColumns)
                fail(QStringLiteral("a cell lies beyond the last column"));
            const std::string t = attr(c, "t").as_string();
            const pugi::xml_node v = child(c, "v");
            Cell cell;
            // Tested before the missing-value case, because an inline text sits in <is> and
            // normally comes without a <v>.
            if (t == "inlineStr") {
                std::string text;
                collectText(child(c, "is"), text);
                setText(cell, decodeEscapes(QString::fromUtf8(text.data(), qsizetype(text.size()))));
            } else if (!v || (child(c, "f") && *v.text().get() == '\0')) {
                continue; // a styled cell without a value, or a formula never calculated, holds nothing
            } else if (t == "s") {
                // The default makes a <v> without text fail the range test instead of picking
                // string 0.
                const std::uint64_t index = v.text().as_ullong(UINT64_MAX);
                if (index >= shared.size())
                    fail(QStringLiteral("a cell names a missing shared string"));
                setText(cell, shared[index]);
            } else if (t == "b") {
                // Set by hand and not through setText, which would find no number in "TRUE" and
                // leave the cell non-numeric.
                cell.kind = Cell::Kind::Boolean;
                cell.number = v.text().as_int() != 0 ? 1.0 : 0.0;
                cell.numeric = true;
                cell.text = cell.number != 0.0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (t == "str" || t == "e") {
                // The text result of a formula, or an error value such as "#DIV/0!", which is kept
                // as plain text.
                setText(cell, decodeEscapes(QString::fromUtf8(v.text().get())));
            } else if (t == "d") {
                // An ISO 8601 date: its text.
                cell.text = QString::fromUtf8(v.text().get()).trimmed();
            } else {
                // A number; a text that is none (or no finite one) stays a text cell.
                const QString text = QString::fromUtf8(v.text().get()).trimmed();
                // Keeps the written form beside the parsed value: "1.50" stays as the text while
                // the number is 1.5. The kind changes to Number after a successful parse, so
                // "1e400" stays Text.
                setText(cell, text);
                if (cell.numeric)
                    cell.kind = Cell::Kind::Number;
            }
            // The row was compared with the cap in 64 bits before this cast, so a huge row number
            // cannot wrap round to a valid one.
            sheet.Set(std::uint32_t(rowIndex), std::uint32_t(cc), std::move(cell));
        }
    }
    return sheet;
}

Sheet ReadActiveSheetFromFile(const QString& fileName, const ReadLimits& limits)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot open %1: %2").arg(fileName, f.errorString()));
    // The packed file itself is bounded by what its parts may unpack to.
    const qint64 size = f.size();
    // Checked before readAll so that an oversized file is not loaded into memory; with the default
    // limits the bound is 4 * 64 MiB = 256 MiB. The sign is tested first because a negative size
    // would turn huge in the cast.
    if (size < 0 || quint64(size) > limits.maxPartBytes * 4)
        fail(QStringLiteral("%1 is too large").arg(fileName));
    // The temporary byte array lives until the call returns, as the package inside needs; the
    // sheet keeps no pointer into it.
    return ReadActiveSheet(f.readAll(), limits);
}

} // namespace qzxlsx
