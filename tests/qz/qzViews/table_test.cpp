// The sample table: one process-wide window, the three x-value views (milliseconds cut, not
// rounded), channels of different lengths, string channels, the status panels, a 10-million-row
// channel opened lazily, and the workbook export read by openpyxl with its row limit.

#include "views_testutil.h"

#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzPrompts.h"
#include "support/testutil.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>

using namespace viewtest;

namespace {

// Checks the sample table as a window, as a model and as an exported workbook. Channels built in
// memory are added to the one shared table; the tests then read captions, cells and status texts,
// or export to a file that a Python script prints back for comparison. The table is a process-wide
// object that the base fixture frees before and after a test, so the channels a test adds do not
// carry over. Index, seconds and date views change only how the x column is shown, not which
// channels are listed.
class Table : public ViewTest { };

// Resident memory of this process in kB, taken from the kernel's text: "VmRSS:   12345 kB" loses
// its first six characters, is trimmed, and the first word gives 12345. It returns 0 where the
// file or the line is missing, so a difference of two such calls is then 0.
int64_t residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

TEST_F(Table, OneWindowCreatedOnFirstUse)
{
    // Has to come before the first FrmTable() call, which creates the window; this query must not
    // create it.
    EXPECT_EQ(qz::FrmTableIfAny(), nullptr);
    TFrmTable* t = FrmTable();
    EXPECT_EQ(FrmTable(), t);
    EXPECT_EQ(t->windowTitle(), QStringLiteral("Tabellen - Ansicht"));
    EXPECT_EQ(t->XValueViewType(), xvtIndex);
    EXPECT_TRUE(t->Action(QStringLiteral("actIndex"))->isChecked());
    EXPECT_EQ(t->StatusText(0), QStringLiteral("Max. Zeilen: 0 | Signalanzahl: 0"));
}

TEST_F(Table, ViewsLengthsAndStrings)
{
    auto a = simple(QStringLiteral("A"), { 1.5, 2.5, 3.5 }, 0.5);
    // One sample only, against three in A. Its x value lies just below 2 s, so that cutting and
    // rounding to milliseconds give different texts further down.
    auto b = xy(QStringLiteral("B"), { { 1.9996, 7 } });
    auto s = qz::createVariable<TqzChannelStrings>();
    s->SetName(QStringLiteral("Text"));
    s->SetTriggerTime(recordingStart());
    s->AppendString(0.25, QStringLiteral("an"));
    s->AppendString(0.75, QStringLiteral("aus"));
    TFrmTable* t = FrmTable();
    t->Add(a.get());
    // The second Add of the same channel must change nothing: four calls leave three channels.
    t->Add(a.get());
    t->Add(b.get());
    t->Add(s.get());
    EXPECT_EQ(t->ChannelCount(), 3);
    ShowChannelInTable(a.get()); // already listed: refills in the x-value view
    EXPECT_EQ(t->ChannelCount(), 3);
    EXPECT_TRUE(t->IsVisible());
    // Each channel takes two columns, x then y, in the order added: A has 0 and 1, B has 2 and 3,
    // the text channel 4 and 5. The longest channel sets the row count, here 3.
    TSampleTableModel& m = t->Model();
    EXPECT_EQ(m.totalRows(), 3);
    EXPECT_EQ(m.caption(0), QStringLiteral("A.X [s]"));
    EXPECT_EQ(m.caption(3), QStringLiteral("B.Y [°C]"));
    // The x of an equidistant channel is computed from its step: row 1 times 0.5 s.
    EXPECT_EQ(m.cell(1, 0).toString(), QStringLiteral("0.5"));
    EXPECT_EQ(m.cell(0, 2).typeId(), QMetaType::Double); // x of an x/y channel is a number
    EXPECT_EQ(m.cell(2, 1).toString(), QStringLiteral("3.5"));
    EXPECT_FALSE(m.cell(1, 2).isValid()); // B is shorter: empty cells
    EXPECT_FALSE(m.cell(1, 3).isValid());
    EXPECT_EQ(m.cell(1, 5).toString(), QStringLiteral("aus"));
    EXPECT_EQ(m.cell(1, 4).toString(), QStringLiteral("0.75"));
    EXPECT_EQ(t->StatusText(0), QStringLiteral("Max. Zeilen: 3 | Signalanzahl: 3"));

    t->Action(QStringLiteral("actTime"))->trigger();
    EXPECT_EQ(t->XValueViewType(), xvtTimeDate);
    EXPECT_TRUE(t->Action(QStringLiteral("actTime"))->isChecked());
    EXPECT_FALSE(t->Action(QStringLiteral("actXVal"))->isChecked());
    // 2024-01-31 12:34:56 UTC plus 1.9996 s: 1999 ms, cut.
    EXPECT_EQ(m.cell(0, 2).toString(), QStringLiteral("2024-01-31 12:34:57.999"));
    t->Action(QStringLiteral("actIndex"))->trigger();
    // The index column counts from 0, while the status text further down counts rows from 1, so
    // model row 1 is shown there as 2.
    EXPECT_EQ(m.cell(2, 0).toLongLong(), 2);

    t->Grid().setCurrentIndex(m.index(1, 1));
    EXPECT_EQ(t->StatusText(1), QStringLiteral("Zeilen-Index: 2"));
    t->Action(QStringLiteral("actClear"))->trigger();
    EXPECT_EQ(t->ChannelCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
}

TEST_F(Table, TenMillionRowsOpenLazily)
{
    const int n = 10'000'000;
    auto big = ramp(QStringLiteral("Gross"), n, 0.001);
    TFrmTable* t = FrmTable();
    t->resize(852, 579);
    // Measured after the channel is filled, because its 10 million doubles alone take 80 MB. Only
    // what the table adds may count towards the limit of 50 MB.
    const int64_t before = residentKb();
    QElapsedTimer timer;
    timer.start();
    ShowChannelInTable(big.get());
    // grab() renders the grid at once, so the time includes fetching the visible cells and not
    // just the call that opens the window.
    t->Grid().grab(); // the first paint
    const qint64 ms = timer.elapsed();
    const int64_t grownKb = residentKb() - before;
    // A generous bound for a loaded machine under the sanitizers: building 10 M rows eagerly takes
    // many seconds; the bench holds the real figure.
    EXPECT_LT(ms, 1000) << "opening took " << ms << " ms";
    EXPECT_LT(grownKb, 50 * 1024) << "resident memory grew by " << grownKb << " kB";
    EXPECT_EQ(t->Model().totalRows(), n);
    EXPECT_LT(t->Model().rowCount(), 200); // only the rows of the window

    // The model holds only a window of rows, which the separate scroll bar moves over the channel.
    // At its maximum the last model row has to be the last sample, numbered 10000000 in the
    // header.
    t->RowScrollBar().setValue(t->RowScrollBar().maximum());
    const int last = t->Model().rowCount() - 1;
    EXPECT_EQ(t->Model().headerData(last, Qt::Vertical, Qt::DisplayRole).toString(), QString::number(n));
    // The ramp rises by 0.5 per sample, so the last value is 9999999 * 0.5 = 4999999.5.
    EXPECT_EQ(t->Model().data(t->Model().index(last, 1), Qt::DisplayRole).toString(),
        QString::number((n - 1) * 0.5, 'g', 15));
}

TEST_F(Table, WorkbookReadByOpenpyxlAndRowLimit)
{
    auto a = simple(QStringLiteral("A"), { 1.5, 2.5, 3.5 }, 0.5);
    auto b = xy(QStringLiteral("B"), { { 0.25, 7 } });
    TFrmTable* t = FrmTable();
    t->Add(a.get());
    t->Add(b.get());
    t->ShowTable(xvtXVal);
    const QString file = dir.filePath(QStringLiteral("tabelle.xlsx"));
    t->ExportToFile(file);
    QByteArray out, err;
    // ascii() escapes characters beyond ASCII, so the degree sign arrives as \xb0 whatever
    // encoding Python uses for its output.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import sys, openpyxl\n"
                                               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "for row in ws.iter_rows(values_only=True):\n"
                                               "    print(ascii(row))\n"),
                  { file }, &out, {}, &err),
        0)
        << err.toStdString();
    const QList<QByteArray> rows = out.trimmed().split('\n');
    // One caption row and three sample rows.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "('A.X [s]', 'A.Y [V]', 'B.X [s]', 'B.Y [\\xb0C]')");
    // Numbers are number cells.
    EXPECT_EQ(rows[1], "(0, 1.5, 0.25, 7)");
    // A's third sample lies at 2 * 0.5 = 1 s. B has just one sample, so its cells are empty here
    // and not 0.
    EXPECT_EQ(rows[3], "(1, 3.5, None, None)");

    // A sheet holds 1048576 rows. With the caption row on top, this channel needs 1048577, the
    // smallest excess there is.
    auto huge = ramp(QStringLiteral("Riesig"), 1048576);
    t->Add(huge.get());
    t->ShowTable(xvtIndex);
    const QString tooBig = dir.filePath(QStringLiteral("zu-gross.xlsx"));
    try {
        t->ExportToFile(tooBig);
        FAIL() << "no error for more rows than a sheet holds";
    } catch (const qz::Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("1048576"))) << e.message().toStdString();
    }
    // A refused export must not leave a partly written file behind.
    EXPECT_FALSE(QFile::exists(tooBig));
}

// The workbook holds the recorded doubles as number cells that read back bit-equal, the times as
// date cells to the millisecond and the texts of a text channel as texts.
TEST_F(Table, WorkbookHoldsExactNumbersAndDateCells)
{
    // The nanoseconds matter: the fraction .123456789 is added to each sample's offset before the
    // result is brought to milliseconds.
    const int64_t t0 = 1706704496123456789; // 2024-01-31 12:34:56.123456789 UTC
    // Values that a detour over shortened decimal text would change: the largest finite double,
    // the neighbour of 0.3 that 0.1 + 0.2 gives, the smallest positive double, and a whole number
    // beyond the signed 32-bit range.
    auto e = xy(QStringLiteral("E"),
        { { 0.001, 1.7976931348623157e308 }, { 1.5, 0.30000000000000004 }, { 2.0015, 5e-324 }, { 3, 2654435761.0 } });
    e->SetTriggerTimeNs(t0);
    auto s = qz::createVariable<TqzChannelStrings>();
    s->SetName(QStringLiteral("Text"));
    s->SetTriggerTimeNs(t0);
    // Text made of digits: it must come back as the string '12' and not as a number.
    s->AppendString(0.25, QStringLiteral("12"));
    TFrmTable* t = FrmTable();
    t->Add(e.get());
    t->Add(s.get());
    t->ShowTable(xvtTimeDate);
    const QString file = dir.filePath(QStringLiteral("genau.xlsx"));
    t->ExportToFile(file);
    QByteArray out, err;
    // Dates are printed in ISO form with milliseconds and numbers with float.hex(), which shows
    // each bit of the double. The rest goes through repr, so texts keep their quotes and empty
    // cells read None.
    ASSERT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows(min_row=2, values_only=True):
    print(' '.join(v.isoformat(timespec='milliseconds') if hasattr(v, 'isoformat')
                   else float(v).hex() if isinstance(v, (int, float)) else repr(v) for v in row))
)"),
                  { file }, &out, {}, &err),
        0)
        << err.toStdString();
    // The third row shows the rounding: 56.123456789 s plus 2.0015 s is 58.124956789 s, which
    // reads back as .125, the nearest millisecond, where the grid's text would be cut.
    EXPECT_EQ(out.trimmed().split('\n'),
        QList<QByteArray>({ "2024-01-31T12:34:56.124 0x1.fffffffffffffp+1023 2024-01-31T12:34:56.373 '12'",
            "2024-01-31T12:34:57.623 0x1.3333333333334p-2 None None",
            "2024-01-31T12:34:58.125 0x0.0000000000001p-1022 None None",
            "2024-01-31T12:34:59.123 0x1.3c6ef36200000p+31 None None" }));
}

} // namespace

// "Nach Excel exportieren" asks for the file in the data folder.
TEST_F(Table, TheWorkbookIsProposedInTheDataFolder)
{
    qztest::ScopedEnv env;
    for (const char* name : { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
        env.set(name, dir.filePath(QString::fromLatin1(name)));
    // Drops settings made under the earlier folders, so that the next use starts with the
    // redirected ones.
    qz::freeGlobalSettings();
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    // An empty file name stands for a cancelled dialog: nothing is exported, and only the folder
    // that was proposed gets checked.
    prompts.answerFile(QString()); // cancelled
    FrmTable()->Action(QStringLiteral("actExport"))->trigger();
    ASSERT_EQ(prompts.calls().size(), 1);
    const QString dataDir = QDir::cleanPath(GlobalSettings()->Paths()->DataDir());
    // Needed for the next check, since any path starts with an empty string.
    EXPECT_FALSE(dataDir.isEmpty());
    EXPECT_TRUE(QDir::cleanPath(prompts.calls().first().dir).startsWith(dataDir))
        << prompts.calls().first().dir.toStdString() << " / " << dataDir.toStdString();
    // The data folder used here goes away with the test, so the settings that point to it must not
    // stay for later tests.
    qz::freeGlobalSettings();
}
