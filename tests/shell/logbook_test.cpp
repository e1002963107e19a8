/*
 * Feeds messages to the logbook form, directly through AddMessage or by way of the global logger,
 * and reads the outcome back from the model, the list view, the actions and the exported files.
 * The fixture resets the process-wide objects around each test, so row numbers and the logger's
 * settings do not carry over. Exports are parsed by a Python script instead of the program's own
 * code, so a mistake in a writer cannot be cancelled out by the same mistake in a reader. The xlsx
 * case needs a Python that has openpyxl.
 */
#include "shell/vrkLogbookModel.h"
#include "shell/vrktoolLogbook.h"
#include "shell_test_helpers.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class Logbook : public ::testing::Test {
protected:
    // Has to stay the first member: it resets the process-wide objects before book is built, and
    // does so again once book is destroyed.
    shelltest::ShellEnv env;
    TvrkFormLogbook book;
    // Initialised from book, so it must stay below it.
    TvrkLogbookModel* model = book.Model();

    // The fixed stamp makes the date column predictable: day 45000 counted from 30 December 1899
    // is 15 March 2023, and .5 is noon.
    void add(TqzLogMessageLevel level, const QString& text) { book.AddMessage(text, level, 45000.5); }
};

TEST_F(Logbook, RowsCarryNumberLevelColourAndLocalTime)
{
    // Keeps the date check below free of the time zone of the machine.
    GlobalLogger()->SetUtcTime(false);
    add(lml_error, QStringLiteral("kaputt"));
    add(lml_warning, QStringLiteral("achtung"));
    add(lml_info, QStringLiteral("info"));
    add(lml_debuglow, QStringLiteral("debug"));
    // Stops on a wrong count, since the cells read below need all four rows.
    ASSERT_EQ(model->rowCount(), 4);
    const auto cell = [&](int row, int col, int role = Qt::DisplayRole) { return model->index(row, col).data(role); };
    EXPECT_EQ(cell(0, TvrkLogbookModel::colID).toString(), QStringLiteral("1"));
    EXPECT_EQ(cell(3, TvrkLogbookModel::colID).toString(), QStringLiteral("4"));
    EXPECT_EQ(cell(0, TvrkLogbookModel::colText).toString(), QStringLiteral("kaputt"));
    // A logger with local time stamps shows them unchanged.
    EXPECT_EQ(cell(0, TvrkLogbookModel::colDate).toString(), QStringLiteral("15.03.23 12:00:00.000"));
    EXPECT_EQ(cell(0, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(cell(1, 0, Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0, 0));
    // An info row has no colour of its own; the invalid variant leaves the choice to the view.
    EXPECT_FALSE(cell(2, 0, Qt::ForegroundRole).isValid());
    EXPECT_EQ(cell(3, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_FALSE(cell(0, TvrkLogbookModel::colType, Qt::DecorationRole).isNull());
    EXPECT_EQ(cell(0, TvrkLogbookModel::colType, TvrkLogbookModel::LevelRole).toInt(), int(lml_error));
}

TEST_F(Logbook, TheLevelSettingFiltersAndSetsTheLoggersLevel)
{
    // Unqueued, a message reaches the listener within the call. With a queue the row count below
    // would stay 0, as nothing here drains it.
    GlobalLogger()->SetQueued(false);
    book.LevelBox()->setCurrentIndex(3); // "Warnungen"
    EXPECT_EQ(book.Listener()->MessageLevel(), lml_warning);
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_warning);
    GlobalLogger()->Write(QStringLiteral("info"));
    GlobalLogger()->Debug(QStringLiteral("debug"));
    GlobalLogger()->Warning(QStringLiteral("warnung"));
    // Info and debug lie below the chosen warning level, so one of the three messages is left.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->At(0).Text, QStringLiteral("warnung"));
}

TEST_F(Logbook, RowsAreBoundedAndABatchIsOneInsertion)
{
    const int cap = model->MaxRows();
    // Counts signals, not rows: a batch of any size has to arrive as a single insertion.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    book.BeginUpdate();
    for (int i = 0; i < cap + 10; ++i)
        add(lml_info, QString::number(i));
    // Between BeginUpdate and EndUpdate the messages are held back, so the model is still empty.
    EXPECT_EQ(model->rowCount(), 0);
    book.EndUpdate();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model->rowCount(), cap);
    // Numbers start at 1 and are kept when rows leave. Of cap + 10 rows the ten with numbers 1 to
    // 10 are dropped, so row 0 holds number 11.
    EXPECT_EQ(model->At(0).Nr, 11); // the oldest rows left first
    // The texts count from 0, so the last of the cap + 10 messages reads cap + 9.
    EXPECT_EQ(model->At(cap - 1).Text, QString::number(cap + 9));
    add(lml_info, QStringLiteral("one more"));
    // At the limit a single message outside a batch also pushes out an old row.
    EXPECT_EQ(model->rowCount(), cap);
    EXPECT_EQ(model->At(cap - 1).Text, QStringLiteral("one more"));
}

TEST_F(Logbook, FirstAndLastPressPause)
{
    add(lml_info, QStringLiteral("a"));
    add(lml_info, QStringLiteral("b"));
    EXPECT_TRUE(book.ActStart()->isChecked());
    // The jump itself switches from start to pause; the test never presses pause.
    book.ActLast()->trigger();
    EXPECT_TRUE(book.ActPause()->isChecked());
    EXPECT_FALSE(book.ActStart()->isChecked());
    EXPECT_EQ(book.List()->currentIndex().row(), 1);
    book.ActFirst()->trigger();
    EXPECT_EQ(book.List()->currentIndex().row(), 0);
}

// Reads each export back with an outside parser and prints "nr|type|text" per row.
const char* kReadBack = R"(
import sys
kind, path = sys.argv[1], sys.argv[2]
rows = []
if kind == "txt":
    lines = open(path, encoding="utf-8", newline="").read().split("\r\n")
    assert lines[0] == "Nr\tTyp\tZeit\tMeldung", lines[0]
    rows = [l.split("\t") for l in lines[1:] if l]
elif kind == "html":
    from html.parser import HTMLParser
    class P(HTMLParser):
        def __init__(self):
            super().__init__(); self.rows = []; self.cell = None
        def handle_starttag(self, tag, attrs):
            if tag == "tr": self.rows.append([])
            if tag in ("td", "th"): self.cell = ""
        def handle_endtag(self, tag):
            if tag in ("td", "th"): self.rows[-1].append(self.cell); self.cell = None
        def handle_data(self, data):
            if self.cell is not None: self.cell += data
    p = P(); p.feed(open(path, encoding="utf-8").read())
    assert p.rows[0] == ["Nr", "Typ", "Zeit", "Meldung"], p.rows[0]
    rows = p.rows[1:]
elif kind == "xml":
    import xml.etree.ElementTree as ET
    root = ET.parse(path).getroot()
    assert root.tag == "logbook"
    rows = [[m.get("nr"), m.get("type"), m.get("time"), m.text or ""] for m in root]
elif kind == "xlsx":
    import openpyxl
    ws = openpyxl.load_workbook(path).active
    data = [[c.value for c in r] for r in ws.iter_rows()]
    assert data[0] == ["Nr", "Typ", "Zeit", "Meldung"], data[0]
    rows = [[str(int(r[0])), r[1], r[2], r[3]] for r in data[1:]]
for r in rows:
    print("|".join([r[0], r[1], r[3]]))
)";

TEST_F(Logbook, ExportsReadBackInEachFormat)
{
    // Markup characters, quotes and a letter outside ASCII make a writer fail here if it leaves
    // out the escaping or the UTF-8 encoding.
    add(lml_error, QStringLiteral("Fehler <b>&\"ü\""));
    add(lml_info, QStringLiteral("zwei"));
    // The script prints number, type and text but drops the time, so the time format is not
    // compared here.
    const QString expected = QStringLiteral("1|Error|Fehler <b>&\"ü\"\n2|Information|zwei\n");
    for (const char* ext : { "txt", "html", "xml", "xlsx" }) {
        SCOPED_TRACE(ext);
        // SaveToFile receives nothing but the path, so the extension picks the format.
        const QString file = env.dir.filePath(QStringLiteral("log.") + QLatin1String(ext));
        ASSERT_TRUE(book.SaveToFile(file));
        QByteArray out, err;
        // A failed assert in the script gives a non-zero exit code, and its traceback is then
        // shown from err.
        ASSERT_EQ(qztest::runPython(QString::fromLatin1(kReadBack), { QLatin1String(ext), file }, &out, {}, &err), 0)
            << err.constData();
        EXPECT_EQ(QString::fromUtf8(out), expected);
    }
}

TEST_F(Logbook, AnotherFormatIsRefusedWithAMessage)
{
    add(lml_info, QStringLiteral("a"));
    // The refusal has to come before the file is created: the last check finds nothing on disk.
    const QString file = env.dir.filePath(QStringLiteral("log.xls"));
    EXPECT_FALSE(book.SaveToFile(file));
    EXPECT_EQ(env.prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList({ QStringLiteral("Format konnte nicht geschrieben werden!") }));
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
