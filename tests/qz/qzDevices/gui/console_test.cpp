// The console control: the line store's wrap arithmetic, and the control driven by keys.

#include "qz/qzDevices/gui/qzConsole.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TConsoleLine line(const QString& prompt, const QString& text)
{
    TConsoleLine l;
    l.Prompt = prompt;
    l.Text = text;
    return l;
}

TEST(ConsoleLines, CountsAndFetchesWrappedRows)
{
    struct Case {
        const char* name;
        int length; // prompt + text
        int counted;
        int fetched;
    } cases[] = {
        { "empty", 0, 1, 1 },
        { "short", 5, 1, 1 },
        { "one below the width", 39, 1, 1 },
        { "exactly the width counts two rows but shows one", 40, 2, 1 },
        { "one beyond", 41, 2, 2 },
        { "two widths", 80, 3, 2 },
    };
    for (const Case& c : cases) {
        TConsoleLines lines;
        lines.SetWrapWidth(40);
        lines.Append(line(QStringLiteral("> "), QString(std::max(0, c.length - 2), QLatin1Char('x'))));
        if (c.length < 2)
            lines.SetLast(line({}, {}));
        EXPECT_EQ(lines.WrappedLineCount(), c.counted) << c.name;
        EXPECT_EQ(lines.FetchedRowCount(), c.fetched) << c.name;
    }
}

TEST(ConsoleLines, RowTextsColoursAndWidthChanges)
{
    TConsoleLines lines;
    lines.SetWrapWidth(4);
    TConsoleLine a = line(QStringLiteral("> "), QStringLiteral("abcdef")); // 8 characters: 2 rows
    a.Color = Qt::red;
    lines.Append(a);
    TConsoleLine b = line({}, QStringLiteral("xy"));
    b.Color = Qt::green;
    b.Style = fsItalic;
    lines.Append(b);
    EXPECT_EQ(lines.GetWrappedLine(0), "> ab");
    EXPECT_EQ(lines.CurrWrappedTextColor, QColor(Qt::red));
    EXPECT_EQ(lines.GetWrappedLine(1), "cdef");
    EXPECT_EQ(lines.GetWrappedLine(2), "xy");
    EXPECT_EQ(lines.CurrWrappedTextColor, QColor(Qt::green));
    EXPECT_EQ(lines.CurrWrappedFontStyles, fsItalic);
    EXPECT_EQ(lines.GetWrappedLine(3), QString());
    EXPECT_EQ(lines.WrappedLineCount(), 3 + 1); // 8 div 4 + 1, 2 div 4 + 1

    lines.SetWrapWidth(10);
    EXPECT_EQ(lines.GetWrappedLine(0), "> abcdef");
    EXPECT_EQ(lines.FetchedRowCount(), 2);
    lines.SetLastText(QStringLiteral("0123456789AB"));
    EXPECT_EQ(lines.GetWrappedLine(2), "AB");
    EXPECT_EQ(lines.WrappedLineCount(), 1 + 2);
}

TEST(ConsoleLines, CaretCellAndTopLine)
{
    // Prompt "> " and 3 characters on a 40-character row: column 6 of the last row.
    const auto c = qz::console::caretCell(7, 2, 5, 4, 40);
    EXPECT_EQ(c.row, 7);
    EXPECT_EQ(c.column, 6);
    EXPECT_EQ(qz::console::topLine(5, 20), 1);
    EXPECT_EQ(qz::console::topLine(30, 20), 12);
}

// A console 40 characters wide, booted, with the command handler recording.
class ConsoleWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.SetBorderSize(3);
        console.resize(2 * 3 + 40 * console.CharWidth(), 20 * console.TextHeight());
        console.OnCommandExecute = [this](QObject*, const QString& cmd, bool&) {
            commands << cmd;
            console.Writeln(QStringLiteral("reply to ") + cmd);
        };
        console.show();
        console.Boot();
    }
    QString promptText() const { return console.CurrLine() ? console.CurrLine()->Text : QString(); }

    TConsole console;
    QStringList commands;
};

TEST_F(ConsoleWidget, TypingEditingAndEnter)
{
    ASSERT_EQ(console.WrapWidth(), 40);
    EXPECT_TRUE(console.Prompt());
    EXPECT_EQ(console.CurrLine()->Prompt, "> ");
    QTest::keyClicks(&console, "abc");
    EXPECT_EQ(promptText(), "abc");
    EXPECT_EQ(console.CaretX(), 4);

    // Home, Insert (overwrite), End, Left, Right, Backspace.
    QTest::keyClick(&console, Qt::Key_Home);
    EXPECT_EQ(console.CaretX(), 1);
    QTest::keyClick(&console, 'X');
    EXPECT_EQ(promptText(), "Xabc");
    QTest::keyClick(&console, Qt::Key_Insert);
    EXPECT_FALSE(console.InsertMode());
    QTest::keyClick(&console, 'Y');
    EXPECT_EQ(promptText(), "XYbc");
    QTest::keyClick(&console, Qt::Key_Insert);
    QTest::keyClick(&console, Qt::Key_End);
    EXPECT_EQ(console.CaretX(), 5);
    QTest::keyClick(&console, Qt::Key_Right);
    EXPECT_EQ(console.CaretX(), 5); // not beyond the end
    QTest::keyClick(&console, Qt::Key_Left);
    QTest::keyClick(&console, Qt::Key_Backspace);
    EXPECT_EQ(promptText(), "XYc");
    EXPECT_EQ(console.CaretX(), 3);

    // Ctrl held: nothing typed.
    QTest::keyClick(&console, 'q', Qt::ControlModifier);
    EXPECT_EQ(promptText(), "XYc");

    QTest::keyClick(&console, Qt::Key_Return);
    EXPECT_EQ(commands, QStringList { "XYc" });
    EXPECT_TRUE(console.Prompt());
    QStringList lines;
    console.ExportLines(lines);
    EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList { "XYc", "reply to XYc", "" }));

    // Enter on an empty prompt hands over an empty command.
    QTest::keyClick(&console, Qt::Key_Enter);
    EXPECT_EQ(commands.last(), QString());
}

TEST_F(ConsoleWidget, QuietKeysAndWritesAtThePrompt)
{
    const int before = console.Lines().Count();
    QTest::keyClick(&console, Qt::Key_Backspace); // column 1 of an empty prompt
    EXPECT_EQ(promptText(), QString());
    console.Writeln(QStringLiteral("ignored at the prompt"));
    EXPECT_EQ(console.Lines().Count(), before);

    // Key events: listed keys fire none; other keys and shifted keys reach the prompt handler.
    QList<int> keys;
    console.OnPromptKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { keys << key; };
    QTest::keyClick(&console, Qt::Key_Home);
    QTest::keyClick(&console, Qt::Key_Up);
    QTest::keyClick(&console, Qt::Key_Home, Qt::ShiftModifier);
    // (The Shift key itself is a key down of its own, as on every keyboard.)
    EXPECT_EQ(keys, (QList<int> { Qt::Key_Up, Qt::Key_Shift, Qt::Key_Home }));
}

TEST_F(ConsoleWidget, CaretAndWrapOfALongPrompt)
{
    QTest::keyClicks(&console, "abc");
    // "> " + 3 characters: column 6 of the last row.
    const QRect r = console.CaretRect();
    EXPECT_EQ(r.left(), 3 + 5 * console.CharWidth());
    const int rowsBefore = console.Lines().WrappedLineCount();
    QTest::keyClicks(&console, QString(35, QLatin1Char('y'))); // exactly 40 with the prompt
    EXPECT_EQ(console.Lines().WrappedLineCount(), rowsBefore + 1);
}

TEST_F(ConsoleWidget, ShutdownAndBootStartEmptyWithAFreshPrompt)
{
    QTest::keyClicks(&console, "one");
    QTest::keyClick(&console, Qt::Key_Return);
    bool shut = false;
    console.OnShutDown = [&](QObject*) { shut = true; };
    console.Shutdown();
    EXPECT_TRUE(shut);
    EXPECT_FALSE(console.Active());
    QTest::keyClicks(&console, "zz"); // an inactive console takes no input
    console.Boot();
    EXPECT_EQ(console.Lines().Count(), 1);
    EXPECT_EQ(promptText(), QString());
    EXPECT_TRUE(console.Prompt());

    // A boot handler that does not finish keeps the console in output mode without a prompt.
    console.OnBoot = [&](QObject* sender, bool& finished) {
        static_cast<TConsole*>(sender)->Writeln(QStringLiteral("nicht verbunden"));
        finished = false;
    };
    console.Boot();
    EXPECT_FALSE(console.Prompt());
    EXPECT_FALSE(console.CurrLine()->IsPromptLine);
}

TEST_F(ConsoleWidget, RepaintCostsTheVisibleRowsNotTheLines)
{
    console.BeginExternalOutput();
    console.BeginUpdate();
    for (int i = 0; i < 100000; ++i)
        console.Writeln(QStringLiteral("Zeile %1").arg(i));
    console.EndUpdate();
    console.EndExternalOutput();
    QImage image(console.size(), QImage::Format_RGB32);
    console.render(&image);
    EXPECT_GT(console.LastPaintedRows(), 0);
    EXPECT_LE(console.LastPaintedRows(), console.LinesInWindow() + 2);
    // The last rows hold the end of the output and the prompt.
    const int last = console.Lines().FetchedRowCount() - 1;
    EXPECT_EQ(console.Lines().GetWrappedLine(last - 1), "Zeile 99999");
    EXPECT_EQ(console.Lines().GetWrappedLine(last), "> ");
}

} // namespace
