// The logbook, headless: rows from the logger by level, following and pausing, the window that
// comes up for an error, and the saved files read back (the Excel file by an outside reader).

#include "programs/pellquin/lib/qzMQTTLogbook.h"

#include "base/qzDateTime.h"
#include "base/qzLog.h"
#include "platform/widgets/qzPrompts.h"
#include "support/testutil.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <pugixml.hpp>

#include <gtest/gtest.h>

namespace {

// The logger is global to the process, so each test starts with a fresh one and leaves a fresh one
// behind; levels or time settings would otherwise reach the next test.
class Logbook : public ::testing::Test {
protected:
    void SetUp() override
    {
        qz::resetGlobalLoggerForTests();
        // Created after the reset, so that the form listens to the logger the test writes to.
        m_form = qz::makeForm<TvrkFormLogbook>();
    }
    void TearDown() override
    {
        // The form goes first: its listener belongs to the logger that the next line resets.
        m_form.reset();
        qz::resetGlobalLoggerForTests();
    }
    std::unique_ptr<TvrkFormLogbook> m_form;
};

TEST_F(Logbook, RowsFromInformationOnAndTheLevelChooser)
{
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Logbuch"));
    EXPECT_EQ(m_form->LevelChooser()->count(), 10);
    // The position in the chooser is the number of the level, so index 6 goes with lml_info.
    // Further down the level is chosen the same way, with int(lml_debug) as the index.
    EXPECT_EQ(m_form->LevelChooser()->currentIndex(), 6);
    EXPECT_EQ(m_form->LevelChooser()->currentText(), QStringLiteral("Informationen"));
    EXPECT_EQ(m_form->Listener()->MessageLevel(), lml_info);

    // Three messages, two rows: the debug message lies below the chosen level. Numbers are given
    // to rows and not to messages, so the warning gets 2 although it was written third.
    GlobalLogger()->Write(QStringLiteral("eins"), lml_info);
    GlobalLogger()->Debug(QStringLiteral("nicht gezeigt"));
    GlobalLogger()->Warning(QStringLiteral("zwei"));
    ASSERT_EQ(m_form->RowCount(), 2);
    const QTreeWidgetItem* first = m_form->List()->topLevelItem(0);
    const QTreeWidgetItem* second = m_form->List()->topLevelItem(1);
    EXPECT_EQ(first->text(TvrkFormLogbook::colNr), QStringLiteral("1"));
    EXPECT_EQ(second->text(TvrkFormLogbook::colNr), QStringLiteral("2"));
    EXPECT_EQ(second->text(TvrkFormLogbook::colText), QStringLiteral("zwei"));
    EXPECT_EQ(second->toolTip(TvrkFormLogbook::colTyp), QStringLiteral("Warning"));
    EXPECT_EQ(second->foreground(TvrkFormLogbook::colText).color(), QColor(128, 0, 0));

    // The new level counts for later messages only. The debug message held back before does not
    // come in afterwards, so the list grows from two rows to three, not four.
    m_form->LevelChooser()->setCurrentIndex(int(lml_debug));
    EXPECT_EQ(m_form->Listener()->MessageLevel(), lml_debug);
    GlobalLogger()->Debug(QStringLiteral("jetzt gezeigt"));
    ASSERT_EQ(m_form->RowCount(), 3);
    EXPECT_EQ(m_form->List()->topLevelItem(2)->foreground(TvrkFormLogbook::colText).color(), QColor(Qt::gray));
}

TEST_F(Logbook, TheTimeIsShownInLocalTime)
{
    // Makes the logger's times count as UTC. The row has to convert them: at one hour ahead of
    // UTC, 12:34:56.789 is shown as 13:34:56.789. The expected text is converted by Qt, so the
    // test holds in whatever time zone it runs.
    GlobalLogger()->SetUtcTime(true);
    const QDateTime utc(QDate(2024, 1, 31), QTime(12, 34, 56, 789), Qt::UTC);
    GlobalLogger()->Write(QStringLiteral("x"), lml_info, {}, {}, qz::QDateTimeToDateTime(utc));
    const QDateTime local = utc.toLocalTime();
    EXPECT_EQ(m_form->List()->topLevelItem(0)->text(TvrkFormLogbook::colZeit),
        local.toString(QStringLiteral("dd.MM.yy hh:mm:ss.zzz")));
}

TEST_F(Logbook, AnErrorBringsTheHiddenWindowUpAFatalErrorDoesNot)
{
    ASSERT_FALSE(m_form->isVisible());
    // The fatal error must come first: once an ordinary error has brought the window up, it could
    // no longer be seen that the fatal one does not. Both still get their row.
    GlobalLogger()->Write(QStringLiteral("fatal"), lml_fatalerror);
    EXPECT_FALSE(m_form->isVisible());
    GlobalLogger()->Error(QStringLiteral("Fehler"));
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(m_form->RowCount(), 2);
}

TEST_F(Logbook, StartPauseFirstLastCopyAndClear)
{
    m_form->GoToFirst(); // nothing happens on an empty list
    EXPECT_TRUE(m_form->Following());
    for (int i = 1; i <= 3; ++i)
        GlobalLogger()->Write(QStringLiteral("Zeile %1").arg(i), lml_info);
    m_form->GoToLast();
    EXPECT_FALSE(m_form->Following()) << "Ende presses Pause";
    EXPECT_EQ(m_form->List()->currentItem(), m_form->List()->topLevelItem(2));
    // Switched on again, because GoToLast has already ended the following and the effect of
    // GoToFirst could not be told apart.
    m_form->SetFollowing(true);
    m_form->GoToFirst();
    EXPECT_FALSE(m_form->Following());
    EXPECT_EQ(m_form->List()->currentItem(), m_form->List()->topLevelItem(0));

    m_form->CopyToClipboard();
    // The split gives exactly three parts, so the copied text has no heading and no line break at
    // the end. It holds all rows, although the first one is current.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    // Only the start and the end of the line are compared, because the time between them depends
    // on the clock.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("3\tInformation\t")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\tZeile 3")));
    m_form->Clear();
    EXPECT_EQ(m_form->RowCount(), 0);
}

// A player that runs for weeks keeps a bounded logbook: the oldest rows go, the numbers go on.
TEST_F(Logbook, KeepsABoundedNumberOfRows)
{
    // With 25 rows more than the limit, rows 1 to 25 are dropped. The first one left is "Zeile 26"
    // with number 26, and the last one has the number MaxRows + 25, so dropping rows does not
    // renumber the rest.
    const int extra = 25;
    // Goes to the form directly instead of through the logger; the time is the same for each row
    // and plays no part here.
    for (int i = 0; i < TvrkFormLogbook::MaxRows + extra; ++i)
        m_form->AddMessage(QStringLiteral("Zeile %1").arg(i + 1), lml_info, 45000.0);
    ASSERT_EQ(m_form->RowCount(), TvrkFormLogbook::MaxRows);
    const QTreeWidget* list = m_form->List();
    EXPECT_EQ(list->topLevelItem(0)->text(TvrkFormLogbook::colText), QStringLiteral("Zeile %1").arg(extra + 1));
    EXPECT_EQ(list->topLevelItem(0)->text(TvrkFormLogbook::colNr), QString::number(extra + 1));
    EXPECT_EQ(list->topLevelItem(TvrkFormLogbook::MaxRows - 1)->text(TvrkFormLogbook::colNr),
        QString::number(TvrkFormLogbook::MaxRows + extra));
}

TEST_F(Logbook, SavedFilesReadBack)
{
    GlobalLogger()->Write(QStringLiteral("Gerät <A&B> verbunden"), lml_info);
    GlobalLogger()->Error(QStringLiteral("Fehler \"x\""));
    QTemporaryDir dir;
    // The times come from the clock, so they are read from the rows and put into the expected
    // texts. This also checks that the files show the same time text as the window.
    const QString stamp = m_form->List()->topLevelItem(0)->text(TvrkFormLogbook::colZeit);
    const QString stamp2 = m_form->List()->topLevelItem(1)->text(TvrkFormLogbook::colZeit);

    const QString txt = dir.filePath(QStringLiteral("log.txt"));
    m_form->ExportTo(txt, TvrkFormLogbook::ExportFormat::Text);
    // Compared as a whole: a heading line, tabs between the columns and CR LF after each line,
    // including the last. Angle brackets and quotes stay as they are in plain text.
    EXPECT_EQ(QString::fromUtf8(qztest::readFile(txt)),
        QStringLiteral("Nr\tTyp\tZeit\tMeldung\r\n1\tInformation\t%1\tGerät <A&B> verbunden\r\n"
                       "2\tError\t%2\tFehler \"x\"\r\n")
            .arg(stamp, stamp2));

    const QString html = dir.filePath(QStringLiteral("log.html"));
    m_form->ExportTo(html, TvrkFormLogbook::ExportFormat::Html);
    const QString htmlText = QString::fromUtf8(qztest::readFile(html));
    EXPECT_TRUE(htmlText.contains(QStringLiteral("<td>Gerät &lt;A&amp;B&gt; verbunden</td>")));
    // One row for the heading and two for the messages.
    EXPECT_EQ(htmlText.count(QStringLiteral("<tr>")), 3);

    const QString xml = dir.filePath(QStringLiteral("log.xml"));
    m_form->ExportTo(xml, TvrkFormLogbook::ExportFormat::Xml);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(xml.toLocal8Bit().constData()));
    // Steps to the second entry, the error with quotes in its text. If an entry or attribute were
    // missing, pugixml would give an empty string and the comparison would fail without a crash.
    const pugi::xml_node row = doc.child("Logbuch").child("Eintrag").next_sibling("Eintrag");
    EXPECT_STREQ(row.attribute("Typ").value(), "Error");
    EXPECT_STREQ(row.attribute("Meldung").value(), "Fehler \"x\"");

    const QString xlsx = dir.filePath(QStringLiteral("log.xlsx"));
    m_form->ExportTo(xlsx, TvrkFormLogbook::ExportFormat::Excel);
    QByteArray out;
    // Needs a Python with openpyxl. A reader that shares no code with the export finds mistakes
    // that reading the file back with the program's own code could miss. It prints one line per
    // row with "|" between the cells.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import sys, openpyxl\n"
                                               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "for r in ws.iter_rows(values_only=True): print('|'.join(map(str, r)))"),
                  { xlsx }, &out),
        0);
    EXPECT_EQ(QString::fromUtf8(out),
        QStringLiteral("Nr|Typ|Zeit|Meldung\n1|Information|%1|Gerät <A&B> verbunden\n2|Error|%2|Fehler \"x\"\n")
            .arg(stamp, stamp2));

    // A file type the logbook does not write is refused.
    qz::ScriptedPrompts prompts;
    // From here on prompts are answered from the script instead of opening a dialog, so the file
    // name must be queued before SaveLog is called. The extension .xls is not taken as .xlsx: a
    // message appears and no file is created.
    qz::ScopedPrompts scoped(prompts);
    prompts.answerFile(dir.filePath(QStringLiteral("log.xls")));
    m_form->SaveLog();
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Format konnte nicht geschrieben werden!" });
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("log.xls"))));
}

} // namespace
