// The bounded xlsx reader: cells of every kind from hand-made packages and from openpyxl, the active
// sheet, and the caps against zip bombs.

#include "platform/xlsx/qzXlsxReader.h"
#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A minimal package written part by part: the second sheet is active; shared strings with rich
// runs and a phonetic run; inline, boolean, number, formula-string and styled empty cells; a row
// without "r" and cells without "r".
const char* kHandMade = R"(
import sys, zipfile
ct = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'
wb = ('<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
      '<bookViews><workbookView activeTab="1"/></bookViews>'
      '<sheets><sheet name="Erste" sheetId="1" r:id="rId1"/><sheet name="Zweite" sheetId="2" r:id="rId2"/></sheets>'
      '</workbook>')
rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="x/worksheet" Target="/xl/worksheets/other.xml"/>'
        '<Relationship Id="rId3" Type="http://x/sharedStrings" Target="strings.xml"/></Relationships>')
sst = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
       '<si><t>Größe</t></si><si><r><t>Teil </t></r><r><t>zwei</t></r><rPh><t>x</t></rPh></si><si><t>42</t></si></sst>')
s1 = '<worksheet><sheetData><row r="1"><c r="A1"><v>9</v></c></row></sheetData></worksheet>'
s2 = ('<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>'
      '<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="C1" t="s"><x:v>1</x:v></x:c></x:row>'
      '<x:row r="3"><x:c r="A3" t="inlineStr"><x:is><x:t>inline</x:t></x:is></x:c>'
      '<x:c r="B3" t="b"><x:v>1</x:v></x:c><x:c r="C3"><x:v>2.5</x:v></x:c><x:c r="D3" s="1"/>'
      '<x:c r="E3" t="str"><x:v>f</x:v></x:c><x:c r="F3" t="s"><x:v>2</x:v></x:c></x:row>'
      '<x:row><x:c><x:v>-7</x:v></x:c><x:c t="inlineStr"><x:is><x:t></x:t></x:is></x:c></x:row>'
      '</x:sheetData></x:worksheet>')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', ct)
    z.writestr('xl/workbook.xml', wb)
    z.writestr('xl/_rels/workbook.xml.rels', rels)
    z.writestr('xl/strings.xml', sst)
    z.writestr('xl/worksheets/sheet1.xml', s1)
    z.writestr('xl/worksheets/other.xml', s2)
)";

// Row 2 starts in column B, which leaves a gap at A2, and the values cover text, an integer, a
// fraction and a boolean.
const char* kOpenpyxl = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Blatt"
ws["A1"] = "Text"
ws["B2"] = 12
ws["C2"] = 0.25
ws["D2"] = False
wb.save(sys.argv[1])
)";

// A package whose only content is `count` empty entries, or one part of `mb` megabytes of zeros.
const char* kBomb = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    if sys.argv[2] == 'entries':
        for i in range(int(sys.argv[3])):
            z.writestr('e%d' % i, '')
    else:
        z.writestr('xl/workbook.xml', b'<workbook>' + b' ' * (int(sys.argv[3]) * 1024 * 1024) + b'</workbook>')
)";

// One sheet with the cells that must never fail a read: "_xHHHH_" escapes in shared and inline
// strings, formulas without a stored result (an empty <v/> as openpyxl writes it, and none at all),
// an ISO date cell, and number cells whose text is no (finite) number.
const char* kAwkward = R"(
import sys, zipfile
ct = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'
wb = ('<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
      '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
sst = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
       '<si><t>a_x0001_b_x001F_</t></si><si><t>_x005F_x0041_ _xZZZZ_</t></si><si><t>nan</t></si></sst>')
s1 = ('<worksheet><sheetData><row r="1">'
      '<c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1"><f>SUM(1,2)</f><v></v></c>'
      '<c r="D1" t="d"><v>2024-05-01T12:30:00</v></c><c r="E1"><v>abc</v></c><c r="F1" t="s"><v>2</v></c>'
      '<c r="G1" t="inlineStr"><is><t>1e400</t></is></c><c r="H1"><f>A1</f></c>'
      '<c r="I1" t="inlineStr"><is><t>x_x000A_y</t></is></c><c r="J1"><v>inf</v></c></row></sheetData></worksheet>')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', ct)
    z.writestr('xl/workbook.xml', wb)
    z.writestr('xl/_rels/workbook.xml.rels', rels)
    z.writestr('xl/sharedStrings.xml', sst)
    z.writestr('xl/worksheets/sheet1.xml', s1)
)";

// Runs a Python script that writes a package and returns the file's bytes. The script finds the
// target path in argv[1] and the caller's own arguments from argv[2] on, which is where the bomb
// script looks for its kind and size. The file name is fixed, so a second call with the same
// folder overwrites the first package; the bytes already returned are not affected.
QByteArray make(const char* script, QStringList args, QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("f.xlsx"));
    args.prepend(file);
    EXPECT_EQ(qztest::runPython(QString::fromUtf8(script), args), 0);
    return qztest::readFile(file);
}

TEST(XlsxReader, CellsOfEveryKindFromTheActiveSheet)
{
    QTemporaryDir dir;
    const qzxlsx::Sheet s = qzxlsx::ReadActiveSheet(make(kHandMade, {}, dir));
    // activeTab counts from 0, so 1 means the second sheet. Its relationship target starts with a
    // slash and its elements carry a namespace prefix, and both must resolve. Taking the first
    // sheet instead would put the number 9 in A1.
    EXPECT_EQ(s.name, QStringLiteral("Zweite"));
    // Rows and columns count from 0, so A1 is (0, 0) and C1 is (0, 2). Absent cells come back as
    // null, hence the check before the first dereference.
    ASSERT_NE(s.CellAt(0, 0), nullptr);
    EXPECT_EQ(s.CellAt(0, 0)->Text(), QStringLiteral("Größe"));
    // The text of the rich runs is joined, "Teil " and "zwei", while the phonetic run's "x" is
    // left out.
    EXPECT_EQ(s.CellAt(0, 2)->Text(), QStringLiteral("Teil zwei"));
    // B1 is missing within an existing row, and row 2 is missing altogether; both give null, not
    // an empty cell.
    EXPECT_EQ(s.CellAt(0, 1), nullptr);
    EXPECT_EQ(s.CellAt(1, 0), nullptr);
    EXPECT_EQ(s.CellAt(2, 0)->Text(), QStringLiteral("inline"));
    EXPECT_EQ(s.CellAt(2, 1)->kind, qzxlsx::Cell::Kind::Boolean);
    EXPECT_EQ(s.CellAt(2, 1)->Int(), 1);
    EXPECT_EQ(s.CellAt(2, 2)->kind, qzxlsx::Cell::Kind::Number);
    EXPECT_DOUBLE_EQ(s.CellAt(2, 2)->Number(), 2.5);
    // The fraction is dropped: 2.5 gives 2.
    EXPECT_EQ(s.CellAt(2, 2)->Int(), 2);
    EXPECT_EQ(s.CellAt(2, 3), nullptr); // styled, no value
    EXPECT_EQ(s.CellAt(2, 4)->Text(), QStringLiteral("f"));
    // F3 refers to shared string 2, the text "42", and Int() still converts it.
    EXPECT_EQ(s.CellAt(2, 5)->Int(), 42); // a number held as text
    // The last row has no number of its own and follows row 3, so it becomes row 4, index 3. Its
    // cells likewise become A4 and B4.
    EXPECT_EQ(s.CellAt(3, 0)->Int(), -7); // row and cells numbered by position
    // An empty inline string is a value and gives a cell with empty text, unlike D3, which has
    // only a style and gives null.
    ASSERT_NE(s.CellAt(3, 1), nullptr);
    EXPECT_TRUE(s.CellAt(3, 1)->Text().isEmpty());
    // The count runs to the last row's position, so the missing row 2 is included.
    EXPECT_EQ(s.RowCount(), 4u);
}

TEST(XlsxReader, EscapesFormulasDatesAndNonNumbersNeverFailTheRead)
{
    QTemporaryDir dir;
    const qzxlsx::Sheet s = qzxlsx::ReadActiveSheet(make(kAwkward, {}, dir));
    // Each escape becomes the one character with that hexadecimal code: _x0001_ turns into U+0001
    // and _x001F_ into U+001F.
    EXPECT_EQ(s.CellAt(0, 0)->Text(), QStringLiteral("a\u0001b\u001F"));
    // _x005F_ stands for an underscore, so the result reads _x0041_ and must not be decoded again
    // into "A". ZZZZ is not hexadecimal, so that sequence stays as written.
    EXPECT_EQ(s.CellAt(0, 1)->Text(), QStringLiteral("_x0041_ _xZZZZ_"));
    EXPECT_EQ(s.CellAt(0, 2), nullptr); // formula never calculated
    EXPECT_EQ(s.CellAt(0, 3)->Text(), QStringLiteral("2024-05-01T12:30:00"));
    EXPECT_FALSE(s.CellAt(0, 3)->IsNumber());
    EXPECT_EQ(s.CellAt(0, 4)->Text(), QStringLiteral("abc"));
    // E1 has no type attribute and would count as a number, but its content does not parse, so it
    // is kept as text.
    EXPECT_EQ(s.CellAt(0, 4)->kind, qzxlsx::Cell::Kind::Text);
    // The columns are E "abc", F "nan", G "1e400" and J "inf". A lenient parser would accept the
    // last three as NaN or infinity; 1e400 is beyond the largest double, about 1.8e308.
    for (const std::uint32_t col : { 4u, 5u, 6u, 9u }) {
        const qzxlsx::Cell* c = s.CellAt(0, col);
        ASSERT_NE(c, nullptr) << col;
        EXPECT_FALSE(c->IsNumber()) << col;
        // NaN is unequal to every number, so this comparison would catch it too.
        EXPECT_EQ(c->Number(), 0.0) << col; // never NaN or an infinity
    }
    EXPECT_EQ(s.CellAt(0, 6)->Text(), QStringLiteral("1e400"));
    // H1 has a formula and no value element at all; the result is the same null as for the empty
    // element in C1.
    EXPECT_EQ(s.CellAt(0, 7), nullptr);
    // Inline strings go through the same decoding as shared ones: _x000A_ is a line feed.
    EXPECT_EQ(s.CellAt(0, 8)->Text(), QStringLiteral("x\ny"));
    EXPECT_EQ(qzxlsx::ColumnName(0), QStringLiteral("A"));
    EXPECT_EQ(qzxlsx::ColumnName(25), QStringLiteral("Z"));
    // Column numbers start at 0 and Z is 25, so 26 is AA and 27 is AB.
    EXPECT_EQ(qzxlsx::ColumnName(27), QStringLiteral("AB"));
}

TEST(XlsxReader, ReadsWhatOpenpyxlWrites)
{
    QTemporaryDir dir;
    const qzxlsx::Sheet s = qzxlsx::ReadActiveSheet(make(kOpenpyxl, {}, dir));
    EXPECT_EQ(s.name, QStringLiteral("Blatt"));
    EXPECT_EQ(s.CellAt(0, 0)->Text(), QStringLiteral("Text"));
    EXPECT_EQ(s.CellAt(1, 1)->Int(), 12);
    EXPECT_DOUBLE_EQ(s.CellAt(1, 2)->Number(), 0.25);
    EXPECT_EQ(s.CellAt(1, 3)->kind, qzxlsx::Cell::Kind::Boolean);
    // A stored false is a real cell whose Int() is 0; it must not be confused with an absent cell,
    // which is null.
    EXPECT_EQ(s.CellAt(1, 3)->Int(), 0);
    EXPECT_EQ(s.CellAt(1, 0), nullptr);
}

TEST(XlsxReader, RowsPastTheCapAreDropped)
{
    QTemporaryDir dir;
    qzxlsx::ReadLimits limits;
    // The cap goes by row position, not by how many rows the file holds. The sheet has only three
    // rows, 1, 3 and 4, yet row 4 is dropped because its index 3 is not below the cap. Dropping
    // raises no error.
    limits.maxRows = 3;
    const qzxlsx::Sheet s = qzxlsx::ReadActiveSheet(make(kHandMade, {}, dir), limits);
    EXPECT_NE(s.CellAt(2, 0), nullptr);
    EXPECT_EQ(s.CellAt(3, 0), nullptr);
}

TEST(XlsxReader, BadInputAndZipBombsRaise)
{
    QTemporaryDir dir;
    EXPECT_THROW(qzxlsx::ReadActiveSheet(QByteArray("not a zip")), qzxlsx::Error);
    EXPECT_THROW(qzxlsx::ReadActiveSheet(QByteArray()), qzxlsx::Error);
    const qzxlsx::ReadLimits defaults;
    // One more than the default cap is the smallest count that has to be refused, and taking it
    // from the defaults keeps the test right if the cap changes.
    EXPECT_THROW(qzxlsx::ReadActiveSheet(
                     make(kBomb, { QStringLiteral("entries"), QString::number(defaults.maxEntries + 1) }, dir)),
        qzxlsx::Error);
    // 65 MB of spaces deflate to far less than 1 MB. The size check confirms that, so the refusal
    // can only come from the unpacked size.
    const QByteArray bomb = make(kBomb, { QStringLiteral("part"), QStringLiteral("65") }, dir);
    EXPECT_LT(bomb.size(), 1024 * 1024);
    // Written as try and catch because the message matters too: an error of the same type for
    // another reason must not pass.
    try {
        (void)qzxlsx::ReadActiveSheet(bomb);
        FAIL() << "no error";
    } catch (const qzxlsx::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("too large"))) << e.what();
    }
    // A missing file raises the same type as bad content, so a caller needs only one handler.
    EXPECT_THROW(qzxlsx::ReadActiveSheetFromFile(dir.filePath(QStringLiteral("missing.xlsx"))), qzxlsx::Error);
}

} // namespace
