/*
 * Writes workbooks and checks them from outside, with openpyxl printing the cells it finds, so
 * that a mistake in the writer cannot be hidden by a matching one in a reader. AddSheet() returns
 * the index that the cell and width calls need, and Close() puts the finished file in place. A
 * workbook destroyed without Close() leaves its target untouched.
 */
#include "platform/xlsx/qzXlsxWriter.h"
#include "support/testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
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
    // The block destroys the workbook before the file is read and the folder listed.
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
    // The colon and slash in the sheet name come back as underscores. Row 1, column 1 is B2, as
    // both count from 0, and its quotes and angle brackets survive only if they are escaped in the
    // XML.
    EXPECT_EQ(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        QStringList({ QStringLiteral("Messwerte_ 1_2!A1='Größe'"), QStringLiteral("Messwerte_ 1_2!A2=1.5"),
            QStringLiteral("Messwerte_ 1_2!B2='Prüfstand \"A\" <b>'") }));
    // Only the workbook is left in the folder: the temporary file was renamed into place.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("out.xlsx") }));
}

// A German number form in the process (as a German desktop sets it) never reaches the file.
TEST(XlsxWriter, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string, because a later setlocale() call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // On failure setlocale() returns null and changes nothing, so skipping needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale here (the German pass of scripts/test makes one)";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("de.xlsx"));
    {
        qzxlsx::Workbook book(file);
        const int s = book.AddSheet(QStringLiteral("Werte"));
        book.WriteNumber(s, 0, 0, 0.7);
        book.WriteNumber(s, 1, 0, -1234.5);
        // The width has a fraction too, so a decimal comma there would also end up in the file.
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
    // One entry means that the unfinished temporary file was removed as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(XlsxWriter, Errors)
{
    EXPECT_THROW(qzxlsx::Workbook(QStringLiteral("/nonexistent-folder/x.xlsx")), qzxlsx::Error);
    QTemporaryDir dir;
    qzxlsx::Workbook book(dir.filePath(QStringLiteral("e.xlsx")));
    const int s = book.AddSheet(QStringLiteral("a"));
    // Rows count from 0, so kMaxRows itself is the first one out of range.
    EXPECT_THROW(book.WriteNumber(s, qzxlsx::kMaxRows, 0, 1), qzxlsx::Error);
    // Only one sheet was added, so the next index refers to none.
    EXPECT_THROW(book.WriteNumber(s + 1, 0, 0, 1), qzxlsx::Error);
}

} // namespace
