/*
 * Checks the replaceable prompts and desktop services. A scoped object puts a fake in place of the
 * global one and takes it out again when it ends; the fake answers from a script and records the
 * calls, so no window or program opens. The last test is the exception: it runs a real Qt file
 * dialog and operates it from a timer.
 */
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qz;

TEST(Prompts, ScriptedAnswersInOrderAndUnexpectedCalls)
{
    ScriptedPrompts fake;
    // Each call below takes the answer of its kind, in this order.
    fake.answerQuestion(pbYes).answerInput("neu").answerFile("/tmp/a.ylf").answerDirectory("/daten");
    {
        ScopedPrompts scope(fake);
        EXPECT_EQ(&prompts(), &fake);
        prompts().information(nullptr, "Fertig");
        EXPECT_TRUE(prompts().confirm(nullptr, "Löschen?"));
        QString value = "alt";
        EXPECT_TRUE(prompts().inputText(nullptr, "Name", "Neuer Name:", value));
        EXPECT_EQ(value, "neu");
        EXPECT_EQ(prompts().openFileName(nullptr, "Öffnen", "/", "*.ylf"), "/tmp/a.ylf");
        EXPECT_EQ(prompts().existingDirectory(nullptr, "Ordner", "/"), "/daten");
        EXPECT_TRUE(fake.unexpected().isEmpty());

        // Nothing scripted: answered as cancelled and listed.
        EXPECT_EQ(prompts().question(nullptr, "", "Speichern?", pbYes | pbNo | pbCancel, pbYes), pbCancel);
        // The unscripted answer depends on the buttons offered: Cancel if there is one, as in the
        // call before, otherwise No. The preset Yes is never taken.
        EXPECT_EQ(prompts().question(nullptr, "", "Weiter?", pbYes | pbNo, pbYes), pbNo);
        EXPECT_EQ(prompts().saveFileName(nullptr, "Speichern", "/", "*"), QString());
        // The two questions and the save dialog; the message "Fertig" needed no answer and is not
        // counted.
        EXPECT_EQ(fake.unexpected().size(), 3);
    }
    EXPECT_NE(&prompts(), &fake);
    EXPECT_EQ(fake.texts(ScriptedPrompts::CallKind::Message), QStringList { "Fertig" });
    EXPECT_EQ(fake.texts(ScriptedPrompts::CallKind::Question), (QStringList { "Löschen?", "Speichern?", "Weiter?" }));
    EXPECT_EQ(fake.pendingAnswers(), 0);
}

TEST(Prompts, AnswerOfTheWrongKindIsNotConsumed)
{
    ScriptedPrompts fake;
    // A file answer is waiting while a text is asked for: the call is cancelled, the value stays
    // as it was, and the answer is still there for openFileName.
    fake.answerFile("/x");
    QString v = "bleibt";
    EXPECT_FALSE(fake.inputText(nullptr, "", "Name", v, false));
    EXPECT_EQ(v, "bleibt");
    EXPECT_EQ(fake.pendingAnswers(), 1);
    EXPECT_EQ(fake.openFileName(nullptr, "", "", ""), "/x");
}

TEST(DesktopServices, RecordsWhatWouldBeOpened)
{
    RecordingDesktopServices fake;
    {
        ScopedDesktopServices scope(fake);
        EXPECT_TRUE(desktopServices().openFolder("/daten/Archiv"));
        EXPECT_TRUE(desktopServices().openUrl(QUrl("https://example.invalid/hilfe")));
        // From here on the fake reports failure, yet the call is recorded all the same.
        fake.result = false;
        EXPECT_FALSE(desktopServices().startProgram("ssh", { "-p", "22", "root@127.0.0.1" }));
    }
    EXPECT_NE(&desktopServices(), &fake);
    // For a program the target is its name alone; the arguments are kept in the request, here the
    // third.
    EXPECT_EQ(fake.targets(), (QStringList { "/daten/Archiv", "https://example.invalid/hilfe", "ssh" }));
    EXPECT_EQ(fake.requests().at(2).arguments, (QStringList { "-p", "22", "root@127.0.0.1" }));
}

// A name typed without its extension is completed, and replacing the file of the completed name is
// asked: the dialog asked only about the name as typed.
TEST(Prompts, SaveWithSuffixAsksBeforeReplacingTheCompletedName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("run1.dbc");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // No file has this name, only run1.dbc exists, so a dialog has nothing to ask about until the
    // suffix is added.
    const QString typed = dir.filePath("run1");

    const struct {
        const char* name;
        QString answer;
        bool scriptQuestion;
        PromptButton button;
        QString result;
        int questions;
    } cases[] = {
        { "kept", typed, true, pbNo, QString(), 1 },
        { "replaced", typed, true, pbYes, existing, 1 },
        { "new name", dir.filePath("run2"), false, pbNone, dir.filePath("run2.dbc"), 0 },
        { "typed with an extension", dir.filePath("run1.txt"), false, pbNone, dir.filePath("run1.txt"), 0 },
        { "cancelled", QString(), false, pbNone, QString(), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompts fake;
        // An empty answer scripts nothing, which the fake treats as a cancelled dialog.
        if (!c.answer.isEmpty())
            fake.answerFile(c.answer);
        if (c.scriptQuestion)
            fake.answerQuestion(c.button);
        EXPECT_EQ(fake.saveFileNameWithSuffix(nullptr, "Speichern unter...", "", "DBC-Datei (*.dbc)", "dbc"), c.result);
        const QStringList questions = fake.texts(ScriptedPrompts::CallKind::Question);
        // Stops before questions[0] is read from an empty list.
        ASSERT_EQ(questions.size(), c.questions);
        if (c.questions)
            EXPECT_TRUE(questions[0].contains(QDir::toNativeSeparators(existing))) << questions[0].toStdString();
        // Shows that a scripted button was really used up by a question.
        EXPECT_EQ(fake.pendingAnswers(), 0);
    }
}

// Qt's own dialog gets the suffix: it completes the name and asks itself before replacing.
TEST(Prompts, QtSaveDialogCompletesTheNameBeforeItAsks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("run1.dbc"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QStringList asked;
    bool accepting = false;
    QTimer driver;
    // The save call blocks in the dialog's own event loop, so the timer has to do the user's part
    // from inside it. Expected course: the dialog gets "run1" and is accepted, the box asking
    // about run1.dbc is noted and rejected, and the dialog, on top again, is rejected.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked << box->text();
            box->reject(); // keep the file: the dialog stays open
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // One attempt only. A later tick that finds the dialog on top closes it, so the test
            // cannot hang there if no box appears.
            if (asked.isEmpty() && !accepting) {
                accepting = true;
                dialog->selectFile("run1");
                // Queued: the box it opens runs its own loop, in which this timer must fire again.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else {
                dialog->reject();
            }
        }
    });
    // Started before the call, which returns only once the dialog has closed.
    driver.start(20);
    QtPrompts qt;
    const QString chosen = qt.saveFileNameWithSuffix(nullptr, "Speichern unter...", dir.path(), "DBC (*.dbc)", "dbc");
    driver.stop();
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("run1.dbc")) << asked[0].toStdString();
    EXPECT_FALSE(asked[0].contains("ist bereits vorhanden")) << "asked by the dialog, not again afterwards";
}
