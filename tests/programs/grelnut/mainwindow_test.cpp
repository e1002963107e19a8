// The checker's window, headless: the dialogs are answered by a fake, and the temporary folder is
// one of the test's own, so the log file of each check can be watched.

#include "programs/grelnut/lib/MainWindow.h"
#include "programs/grelnut/lib/dbcCheck.h"
#include "programs/grelnut/lib/grelnutConstants.h"
#include "programs/grelnut/lib/grelnutPrompts.h"

#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

// Drives the checker's window through its own widgets and compares what reaches the user with the
// German texts expected. The window owns the FakePrompts it is given, while the test class keeps a
// plain pointer to it: a test sets the answers, clicks, then reads the recorded calls. TMPDIR is
// pointed at a folder of the test before the window is built, so the log files of a check can be
// listed. A log is gone again once its check returns, so its name, content and permissions are
// taken by a callback that runs while the question is open.
QString fixture(const char* name)
{
    return QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/") + QLatin1String(name);
}

// One recorded box. A message leaves detail empty, and a question is stored with Icon::None, as
// question() is given no icon.
struct Shown {
    grelnut::Prompts::Icon icon;
    QString title;
    QString text;
    QString detail;
};

// Records what the window shows and answers with what the test set.
class FakePrompts : public grelnut::Prompts {
public:
    // Left empty, this and saveAnswer stand for a dialog the user cancelled.
    QString openAnswer;
    QString saveAnswer;
    // The default is "No", so a test that sets nothing here never gets as far as the save dialog.
    bool questionAnswer = false;
    std::function<void()> duringQuestion; // runs while the question is open

    std::vector<Shown> messages;
    std::vector<Shown> questions;
    std::vector<QStringList> openCalls; // caption, dir, filter
    std::vector<QStringList> saveCalls;
    std::vector<QUrl> urls;

    QString openFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override
    {
        openCalls.push_back({ caption, dir, filter });
        return openAnswer;
    }
    QString saveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override
    {
        saveCalls.push_back({ caption, dir, filter });
        return saveAnswer;
    }
    void message(QWidget*, Icon icon, const QString& title, const QString& text) override
    {
        messages.push_back({ icon, title, text });
    }
    bool question(QWidget*, const QString& title, const QString& text, const QString& detail) override
    {
        questions.push_back({ Icon::None, title, text, detail });
        // An empty std::function throws when called, and most tests set none.
        if (duringQuestion)
            duringQuestion();
        return questionAnswer;
    }
    void openUrl(const QUrl& url) override { urls.push_back(url); }
};

// Shared by the tests of a failed check and the test of the real question box, so both hold to the
// same wording.
const QString kFailureText
    = QStringLiteral("DBC - Datei konnte nicht geladen werden! Soll Log-Datei gespeichert werden?");

class GrelnutWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(out.isValid());
        // A variable that is not set comes back as a null array, one set to nothing as an empty
        // array; TearDown() relies on the difference.
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // Stops the test if the change of TMPDIR did not reach QDir::tempPath(), as the log checks
        // would then watch the wrong folder. Canonical paths are compared because a temporary
        // folder may be reached through a symbolic link.
        ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(tmp.path()).canonicalPath());
        auto owned = std::make_unique<FakePrompts>();
        // Taken before the move, after which owned is null. The pointer is good until
        // window.reset().
        prompts = owned.get();
        window = std::make_unique<MainWindow>(std::move(owned));
    }
    void TearDown() override
    {
        // The window goes while TMPDIR still names the test's folder; prompts dangles from here
        // on.
        window.reset();
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
    }

    // The tests find widgets by object name. findChild() gives null for a name that no child has,
    // and the callers use the result at once, so a widget renamed in the window must be renamed
    // here too.
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(QLatin1String(name)); }
    QLineEdit* edit() { return window->findChild<QLineEdit*>(QStringLiteral("lineEdit")); }

    // click() runs the connected slots before it returns and the fake answers without waiting, so
    // the results can be read right after this call.
    void check(const QString& path)
    {
        edit()->setText(path);
        button("pushButton_2")->click();
    }

    // Hidden files are listed as well, so a leftover whose name starts with a dot is counted too.
    QStringList filesInTemp() const { return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden); }

    // While the question is open: the one log file there is and its content.
    void watchLogDuringQuestion()
    {
        // Stays in place for each later check of the test. One question adds one entry to each of
        // the three vectors, so the same index means the same question in all of them.
        prompts->duringQuestion = [this] {
            const QStringList files = filesInTemp();
            logFiles.push_back(files);
            // With no file or several there is no single log to read. The path then stays empty
            // and empty values are stored below, which keeps the vectors in step.
            const QString path = files.size() == 1 ? tmp.path() + QLatin1Char('/') + files[0] : QString();
            logContents.push_back(path.isEmpty() ? QByteArray() : qztest::readFile(path));
            logPermissions.push_back(path.isEmpty() ? QFileDevice::Permissions() : QFile::permissions(path));
        };
    }

    QTemporaryDir tmp; // the process's temporary folder during the test
    QTemporaryDir out; // where the user saves logs
    QByteArray savedTmp;
    FakePrompts* prompts = nullptr; // owned by the window
    std::unique_ptr<MainWindow> window;
    std::vector<QStringList> logFiles;
    std::vector<QByteArray> logContents;
    std::vector<QFileDevice::Permissions> logPermissions;
};

TEST_F(GrelnutWindow, HasItsFixedLayout)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Travenor DBC - Checker"));
    EXPECT_EQ(window->size(), QSize(676, 112));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(button("pushButton")->text(), QStringLiteral("DBC - Datei auswählen"));
    EXPECT_EQ(button("pushButton_2")->text(), QStringLiteral("Prüfen"));
    // This button shows a picture only; the test of the web site clicks the same one.
    EXPECT_TRUE(button("pushButton_3")->text().isEmpty());
    EXPECT_FALSE(button("pushButton_3")->icon().isNull());
    EXPECT_EQ(button("pushButton_3")->iconSize(), QSize(180, 180));
    EXPECT_TRUE(window->menuBar()->actions().isEmpty());
}

TEST_F(GrelnutWindow, ChoosingAFileReplacesThePathAndCancellingEmptiesIt)
{
    // An old path is put in first, so the test can tell replacing it from adding to it.
    edit()->setText(QStringLiteral("/old/path.dbc"));
    prompts->openAnswer = fixture("valid-two-messages.dbc");
    button("pushButton")->click();
    EXPECT_EQ(edit()->text(), fixture("valid-two-messages.dbc"));
    ASSERT_EQ(prompts->openCalls.size(), 1u);
    EXPECT_EQ(prompts->openCalls[0],
        QStringList({ QStringLiteral("DBC Datei auswaehlen"), QString(), QStringLiteral("DBC Files (*.dbc)") }));

    prompts->openAnswer.clear();
    button("pushButton")->click();
    // Cancelling does not bring back the path chosen before: the empty answer is written to the
    // field as it is.
    EXPECT_EQ(edit()->text(), QString());
}

TEST_F(GrelnutWindow, MissingFileIsReportedBeforeAnythingElse)
{
    // Two ways to have no file: nothing entered, and a name that is missing from a folder that
    // exists. Both must give the same message.
    for (const QString& path : { QString(), out.path() + QStringLiteral("/nowhere.dbc") }) {
        // Cleared for each path, so that the count of one below belongs to this check alone.
        prompts->messages.clear();
        check(path);
        ASSERT_EQ(prompts->messages.size(), 1u) << path.toStdString();
        EXPECT_EQ(prompts->messages[0].title, QStringLiteral("DBC-Check"));
        EXPECT_EQ(prompts->messages[0].text,
            QStringLiteral("DBC - Datei existiert nicht! Bitte eine DBC - Datei auswählen..."));
    }
    EXPECT_TRUE(prompts->questions.empty());
    EXPECT_TRUE(filesInTemp().isEmpty());
}

TEST_F(GrelnutWindow, ValidFileReportsSuccessAndLeavesNoLog)
{
    check(fixture("valid-two-messages.dbc"));
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].title, QStringLiteral("OK"));
    EXPECT_EQ(prompts->messages[0].text, QStringLiteral("DBC - Datei konnte erfolgreich geladen werden!"));
    EXPECT_TRUE(prompts->questions.empty());
    EXPECT_TRUE(prompts->saveCalls.empty());
    EXPECT_TRUE(filesInTemp().isEmpty());
}

TEST_F(GrelnutWindow, BrokenFileReportsFailureAndSavesTheLogWithLineNumbers)
{
    // Must be set before check(), as the log can only be seen from inside the question.
    watchLogDuringQuestion();
    prompts->questionAnswer = true;
    prompts->saveAnswer = out.path() + QStringLiteral("/saved.txt");
    const QString path = fixture("two-syntax-errors.dbc");
    check(path);

    // A failed check asks through question() and sends no message; a message here would also mean
    // that saving went wrong.
    EXPECT_TRUE(prompts->messages.empty());
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_EQ(prompts->questions[0].title, QStringLiteral("Fehler"));
    EXPECT_EQ(prompts->questions[0].text, kFailureText);
    ASSERT_EQ(prompts->saveCalls.size(), 1u);
    EXPECT_EQ(prompts->saveCalls[0],
        QStringList({ QStringLiteral("Text-Datei speichern"), QString(), QStringLiteral("Text (*.txt)") }));

    // While the question was open, the log waited in a file of our own, readable by us only.
    ASSERT_EQ(logFiles.size(), 1u);
    ASSERT_EQ(logFiles[0].size(), 1);
    EXPECT_TRUE(logFiles[0][0].startsWith(QStringLiteral("dbc_check_"))) << logFiles[0][0].toStdString();
    // The name needs more than the fixed prefix, so a plain dbc_check.txt is refused.
    EXPECT_NE(logFiles[0][0], QStringLiteral("dbc_check.txt"));
    const QFileDevice::Permissions others
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Any one of the four bits fails the test: mode 0600 passes, while 0644 has ReadGroup and
    // ReadOther set.
    EXPECT_FALSE(logPermissions[0] & others);

    const QByteArray saved = qztest::readFile(prompts->saveAnswer);
    // The saved copy equals the bytes seen during the question, so the log was complete before the
    // user was asked.
    EXPECT_EQ(saved, logContents[0]);
    const QString log = QString::fromUtf8(saved);
    EXPECT_TRUE(log.contains(QStringLiteral("line 6, column "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("line 9, column "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error: invalid DBC file '%1'\n").arg(path))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Parsing error: line 6, column "))) << log.toStdString();

    // The log file is gone once the check ends.
    EXPECT_TRUE(filesInTemp().isEmpty());
}

TEST_F(GrelnutWindow, DecliningOrCancellingSavesNothingAndRemovesTheLog)
{
    watchLogDuringQuestion();
    prompts->saveAnswer = out.path() + QStringLiteral("/saved.txt");
    prompts->questionAnswer = false; // "No"
    // The save answer is a usable path here, so a save made in spite of "No" would leave a file in
    // the output folder and fail the last check.
    check(fixture("two-syntax-errors.dbc"));
    EXPECT_TRUE(prompts->saveCalls.empty());

    prompts->questionAnswer = true; // "Yes", then the save dialog is cancelled
    prompts->saveAnswer.clear();
    check(fixture("two-syntax-errors.dbc"));
    // One call over both runs: the declined check added none, the second opened the dialog once.
    EXPECT_EQ(prompts->saveCalls.size(), 1u);

    ASSERT_EQ(logFiles.size(), 2u);
    EXPECT_EQ(logFiles[0].size(), 1);
    EXPECT_EQ(logFiles[1].size(), 1);
    EXPECT_TRUE(filesInTemp().isEmpty());
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(GrelnutWindow, EachCheckHasAFreshLog)
{
    watchLogDuringQuestion();
    const QString first = fixture("two-syntax-errors.dbc");
    const QString second = fixture("signal-outside-message.dbc");
    check(first);
    check(second);
    ASSERT_EQ(logContents.size(), 2u);
    EXPECT_TRUE(logContents[0].contains(first.toUtf8()));
    EXPECT_TRUE(logContents[1].contains(second.toUtf8()));
    EXPECT_FALSE(logContents[1].contains(first.toUtf8()));
    EXPECT_FALSE(logContents[1].contains("line 9,"));
    EXPECT_TRUE(filesInTemp().isEmpty());
}

TEST_F(GrelnutWindow, SavingReplacesAnExistingFileAndReportsAFailedSave)
{
    prompts->questionAnswer = true;
    // The save dialog has asked before replacing, so the old file goes.
    prompts->saveAnswer = out.path() + QStringLiteral("/old.txt");
    qztest::writeFile(prompts->saveAnswer, "old content that is longer than nothing\n");
    check(fixture("signal-outside-message.dbc"));
    // The new log has to stand at the very start, so text appended to the old content would fail.
    EXPECT_TRUE(qztest::readFile(prompts->saveAnswer).startsWith("line 6, column "));
    EXPECT_TRUE(prompts->messages.empty());

    // A folder that does not exist: the user is told instead of believing the log saved.
    prompts->saveAnswer = out.path() + QStringLiteral("/no/such/folder/log.txt");
    check(fixture("signal-outside-message.dbc"));
    // Still one message after two checks, as the first save succeeded without any.
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].icon, grelnut::Prompts::Icon::Critical);
    EXPECT_EQ(prompts->messages[0].title, QStringLiteral("Fehler"));
    EXPECT_TRUE(prompts->messages[0].text.contains(prompts->saveAnswer));
    EXPECT_TRUE(filesInTemp().isEmpty());
}

// The failure box keeps its text and buttons; its detail text names the file and the first reasons,
// so the user need not save the log to see why.
TEST_F(GrelnutWindow, FailureBoxDetailNamesTheFileAndTheFirstReasons)
{
    const QString path = fixture("two-syntax-errors.dbc");
    check(path);
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_EQ(prompts->questions[0].text, kFailureText);
    const QStringList lines = prompts->questions[0].detail.split(QLatin1Char('\n'));
    // Three lines for two faults: the file, then one line for each reason.
    ASSERT_EQ(lines.size(), 3) << prompts->questions[0].detail.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Datei: ") + QDir::toNativeSeparators(path));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("line 6, column "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("line 9, column "))) << lines[2].toStdString();

    // Many faults: the first ones, and how many more the log holds.
    QByteArray broken = "VERSION \"\"\n\nBU_: A\n\n";
    // A message definition needs a colon after its name, as in "BO_ 100 M0: 8 A". These 15 lack
    // it, which gives the checker enough faults to go past the limit.
    for (int i = 0; i < 15; ++i)
        broken += "BO_ " + QByteArray::number(100 + i) + " M" + QByteArray::number(i) + " 8 A\n\n";
    const QString many = out.path() + QStringLiteral("/many.dbc");
    qztest::writeFile(many, broken);
    // The checker is also called directly, so the box is compared with the real list of reasons
    // and no count is written down here.
    const grelnut::DbcCheckResult result = grelnut::checkDbc(many);
    // With no more reasons than the limit there would be no closing line, and the comparisons
    // below would test nothing.
    ASSERT_GT(result.reasons.size(), grelnut::kShownReasons);
    check(many);
    ASSERT_EQ(prompts->questions.size(), 2u);
    const QStringList capped = prompts->questions[1].detail.split(QLatin1Char('\n'));
    // Two lines more than the limit: the file name in front and the count of the remaining reasons
    // at the end.
    ASSERT_EQ(capped.size(), grelnut::kShownReasons + 2);
    EXPECT_EQ(capped.mid(1, grelnut::kShownReasons), result.reasons.mid(0, grelnut::kShownReasons));
    EXPECT_EQ(capped.last(),
        QStringLiteral("... und %1 weitere (siehe Log-Datei)").arg(result.reasons.size() - grelnut::kShownReasons));
}

// Qt's own texts (file dialogs, standard buttons) in German, as in the other programs.
TEST(GrelnutStartUp, QtSpeaksGerman)
{
    QTranslator* german = grelnut::installQtGerman(*qApp);
    ASSERT_NE(german, nullptr) << "Qt's German catalogue (qt6-translations-l10n) is missing";
    // Both texts are fetched while the translator is installed and compared after it is removed,
    // so a failed comparison cannot leave German texts behind for other tests.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    const QString save = QCoreApplication::translate("QFileDialog", "&Save");
    QCoreApplication::removeTranslator(german);
    delete german;
    EXPECT_EQ(cancel, QStringLiteral("Abbrechen"));
    EXPECT_NE(save, QStringLiteral("&Save"));
}

TEST_F(GrelnutWindow, LogoOpensTheMakersWebSite)
{
    button("pushButton_3")->click();
    // The click must reach openUrl() exactly once; of the address itself the test fixes only the
    // scheme.
    ASSERT_EQ(prompts->urls.size(), 1u);
    EXPECT_EQ(prompts->urls[0].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(prompts->messages.empty());
}

// The real question box: German button texts instead of Qt's English defaults, Yes and No still
// the answers it returns.
TEST(GrelnutQuestionBox, ButtonsSpeakGerman)
{
    // The box is built but never shown, so nothing waits for a user.
    const auto box = grelnut::makeQuestionBox(nullptr, QStringLiteral("Fehler"), kFailureText);
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
    ASSERT_NE(box->button(QMessageBox::No), nullptr);
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("Ja"));
    EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("Nein"));
    // Without a detail text there are just these two; QMessageBox adds a button of its own for the
    // details once such a text is set.
    EXPECT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Fehler"));
    EXPECT_EQ(box->text(), kFailureText);
    EXPECT_TRUE(box->detailedText().isEmpty());
    const auto detailed = grelnut::makeQuestionBox(nullptr, QStringLiteral("Fehler"), kFailureText, "line 6: x");
    EXPECT_EQ(detailed->detailedText(), QStringLiteral("line 6: x"));
}

} // namespace
