#include "platform/xlsx/qzXlsxWriter.h"
#include "support/testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <limits>
#include <string>

namespace {

// Prints every cell of every sheet as "sheet!A1=value" (outside reader: openpyxl).
const char* kDumpCells = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(f"{ws.title}!{c.coordinate}={c.value!r}")
)";

TEST(XlsxWriter, WorkbookReadsBackInOpenpyxl)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    {
        qzxlsx::Workbook book(file);
        const int s = book.AddSheet(QStringLiteral("Messwerte: 1/2"));
        book.WriteString(s, 0, 0, QStringLiteral("Größe"), true);
        book.WriteNumber(s, 1, 0, 1.5);
        book.WriteString(s, 1, 1, QStringLiteral("Prüfstand \"A\" <b>"));
        book.SetColumnWidth(s, 1, 30);
        book.Close();
    }
    QByteArray out;
    ASSERT_EQ(qztest::runPython(QString::fromLatin1(kDumpCells), { file }, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        QStringList({ QStringLiteral("Messwerte_ 1_2!A1='Größe'"), QStringLiteral("Messwerte_ 1_2!A2=1.5"),
            QStringLiteral("Messwerte_ 1_2!B2='Prüfstand \"A\" <b>'") }));
    // Only the workbook is left in the folder: the temporary file was renamed into place.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("out.xlsx") }));
}

// Number cells read back as the very same doubles (the library's own 16 digits would give
// infinity for the largest and 0.3 for 0.30000000000000004), also in the mode that streams rows
// to disk; date cells carry the millisecond; NaN and the infinities become texts.
TEST(XlsxWriter, NumbersAndDatesReadBackExactlyInOpenpyxl)
{
    const double values[] = { 0.30000000000000004, 1.7976931348623157e308, -1.7976931348623157e308, 5e-324,
        2654435761.0, -2000000100.0, 1.0 / 3, 0.1, 1e16 + 2, -0.0 };
    for (bool constantMemory : { false, true }) {
        SCOPED_TRACE(constantMemory);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("n.xlsx"));
        {
            qzxlsx::Workbook::Options options;
            options.constantMemory = constantMemory;
            options.tempFolder = dir.path();
            qzxlsx::Workbook book(file, options);
            const int s = book.AddSheet(QStringLiteral("a"));
            uint32_t row = 0;
            for (double v : values)
                book.WriteNumber(s, row++, 0, v);
            book.WriteNumber(s, row++, 0, std::numeric_limits<double>::quiet_NaN());
            book.WriteNumber(s, row++, 0, std::numeric_limits<double>::infinity());
            book.WriteNumber(s, row++, 0, -std::numeric_limits<double>::infinity());
            // 2024-01-31 12:34:56.789 UTC as days since 1899-12-30.
            book.WriteDateTime(s, row++, 0, 25569.0 + 1706704496789.0 / 86400000.0);
            book.Close();
        }
        const QString script = QStringLiteral(R"(
import sys, struct, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    v = row[0].value
    if isinstance(v, float) or isinstance(v, int):
        print(struct.pack('>d', float(v)).hex())
    elif hasattr(v, 'isoformat'):
        print(v.isoformat(), row[0].number_format)
    else:
        print(repr(v))
)");
        QByteArray out;
        ASSERT_EQ(qztest::runPython(script, { file }, &out), 0);
        QStringList expected;
        for (double v : values)
            expected << QStringLiteral("%1").arg(std::bit_cast<quint64>(v == 0 ? 0.0 : v), 16, 16, QLatin1Char('0'));
        expected << QStringLiteral("'NAN'") << QStringLiteral("'INF'") << QStringLiteral("'-INF'")
                 << QStringLiteral("2024-01-31T12:34:56.789000 yyyy-mm-dd hh:mm:ss.000");
        EXPECT_EQ(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("n.xlsx") }));
    }
}

// A German number form in the process (as a German desktop sets it) never reaches the file.
TEST(XlsxWriter, NumbersIgnoreTheProcessLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale here (the German pass of scripts/test makes one)";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("de.xlsx"));
    {
        qzxlsx::Workbook book(file);
        const int s = book.AddSheet(QStringLiteral("Werte"));
        book.WriteNumber(s, 0, 0, 0.7);
        book.WriteNumber(s, 1, 0, -1234.5);
        book.SetColumnWidth(s, 0, 12.5);
        book.Close();
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    QByteArray out;
    ASSERT_EQ(qztest::runPython(QString::fromLatin1(kDumpCells), { file }, &out), 0) << out.toStdString();
    EXPECT_EQ(out, "Werte!A1=0.7\nWerte!A2=-1234.5\n");
}

TEST(XlsxWriter, WithoutCloseTheTargetStaysAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keep.xlsx"));
    qztest::writeFile(file, "old");
    {
        qzxlsx::Workbook book(file);
        book.WriteString(book.AddSheet(QStringLiteral("a")), 0, 0, QStringLiteral("x"));
    }
    EXPECT_EQ(qztest::readFile(file), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(XlsxWriter, Errors)
{
    EXPECT_THROW(qzxlsx::Workbook(QStringLiteral("/nonexistent-folder/x.xlsx")), qzxlsx::Error);
    QTemporaryDir dir;
    qzxlsx::Workbook book(dir.filePath(QStringLiteral("e.xlsx")));
    const int s = book.AddSheet(QStringLiteral("a"));
    EXPECT_THROW(book.WriteNumber(s, qzxlsx::kMaxRows, 0, 1), qzxlsx::Error);
    EXPECT_THROW(book.WriteNumber(s + 1, 0, 0, 1), qzxlsx::Error);
}

} // namespace
