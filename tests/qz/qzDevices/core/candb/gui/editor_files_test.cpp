/*
 * Drives the DBC editor through the ways a document enters and leaves it: drop, command line,
 * hand-over from memory, save, upload, JSON and closing. Answers are queued before the action that
 * consumes them, and the tests then compare the prompts shown, the editor's status and the files
 * on disk. The status pair CurrentDBCFile and Modified matters throughout, because it decides
 * whether the editor asks for a name, asks about changes or goes ahead silently.
 */
#include "dbceditor_testhelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

using Kind = qz::ScriptedPrompts::CallKind;

// Holds UTF-8 bytes, so it is compared through QString::fromUtf8 to keep the umlauts intact.
const char* const kSaveQuestion = "Änderungen wurden nicht gespeichert! Sollen die Änderungen gespeichert werden?";

// Sends the enter and drop events synchronously, so the mime data can live on the stack. A failed
// assertion leaves only this helper, not the calling test.
void drop(QWidget* target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    // The drop reaches the window only after it accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent e(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

TEST_F(DbcEditorTest, DropLoadsDbcFilesOnly)
{
    struct Case {
        const char* name;
        QString path;
        bool loads;
        QString warning;
    };
    // The copy gets an upper-case extension to show that the check ignores case.
    const QString upper = fixture(QStringLiteral("vehicle-multiplexed.dbc"), QStringLiteral("UPPER.DBC"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    qztest::writeFile(text, "x");
    const Case cases[] = {
        { "upper-case extension", upper, true, {} },
        { "text file", text, false,
            QStringLiteral("Falscher Dateityp! Es werden nur DBC-Dateien mit der Endung \".dbc\" unterstützt.") },
        { "folder", dir.path(), false, {} },
        { "missing file", dir.filePath(QStringLiteral("missing.dbc")), false, {} },
    };
    for (const Case& c : cases) {
        // Empties the path left by the previous case; otherwise a case that loads nothing would
        // still see the old file name.
        editor->ClearTree();
        prompts.clear();
        // The text file always comes second, yet only the case that starts with it expects a
        // warning: the first path decides, and the rest are ignored without a message.
        drop(editor.get(), { c.path, text });
        EXPECT_EQ(editor->Status().CurrentDBCFile, c.loads ? c.path : QString()) << c.name;
        EXPECT_EQ(messages(), c.warning.isEmpty() ? QStringList() : QStringList { c.warning }) << c.name;
    }
    // The last case loads nothing after ClearTree, so the document must be empty here.
    EXPECT_EQ(editor->DbcFile()->GetMessageCount(), 0);
}

// A never-saved document: "save first?" asks for a file name instead of writing to an empty path.
TEST_F(DbcEditorTest, SaveBeforeDropOrNewAsksForAFileName)
{
    const QString other = fixture(QStringLiteral("vehicle-multiplexed.dbc"));
    editor->actAddMessage->trigger();

    // Yes, then the file dialog is cancelled: nothing is replaced, the changes stay.
    prompts.answerQuestion(qz::pbYes).answerFile(QString());
    // Two answers are used up here: Yes to the question, then a null file name, which stands for a
    // cancelled dialog.
    editor->DropFiles({ other });
    EXPECT_EQ(prompts.texts(Kind::Question), QStringList { QString::fromUtf8(kSaveQuestion) });
    EXPECT_TRUE(editor->Status().Modified);
    EXPECT_EQ(editor->DbcFile()->GetMessageCount(), 1);

    // Yes and a name: saved there, then the dropped file is loaded.
    const QString saved = dir.filePath(QStringLiteral("first"));
    // The name is given without an extension; the editor appends ".dbc" before writing.
    prompts.answerQuestion(qz::pbYes).answerFile(saved);
    editor->DropFiles({ other });
    EXPECT_TRUE(QFileInfo(saved + QStringLiteral(".dbc")).isFile());
    EXPECT_EQ(editor->Status().CurrentDBCFile, other);
    EXPECT_EQ(prompts.calls().last().filter, QStringLiteral("DBC-Datei (*.dbc)"));

    // "Neue DBC-Konfiguration" with No discards the changes.
    editor->actAddMessage->trigger();
    // No file answer is queued, because No must lead straight to the empty document without a file
    // dialog.
    prompts.answerQuestion(qz::pbNo);
    editor->actNew->trigger();
    EXPECT_EQ(prompts.texts(Kind::Question).last(), QStringLiteral("Sollen die Änderungen gespeichert werden?"));
    EXPECT_EQ(editor->DbcFile()->GetMessageCount(), 0);
    EXPECT_TRUE(editor->Status().CurrentDBCFile.isEmpty());
    EXPECT_FALSE(editor->Status().Modified);
}

TEST_F(DbcEditorTest, EmbeddedUploadHandsTheSavedPath)
{
    QStringList uploaded;
    editor->SetEmbeddedMode(true);
    editor->SetDbcUploadNotify([&](const QString& p) { uploaded << p; });

    // Never saved and unchanged: the user names a file first; cancelling refuses with a message.
    prompts.answerFile(QString());
    // Even an unchanged document needs a path here, since the handler receives a file name and not
    // the content.
    editor->actUpload->trigger();
    EXPECT_TRUE(uploaded.isEmpty());
    EXPECT_EQ(messages(),
        QStringList { QStringLiteral("Speichern der DBC-Datei fehlgeschlagen! Schreiben auf Gerät nicht möglich.") });

    // Modified and never saved: saved under the chosen name, which the handler receives.
    editor->actAddMessage->trigger();
    const QString target = dir.filePath(QStringLiteral("device.dbc"));
    prompts.answerFile(target);
    editor->actUpload->trigger();
    ASSERT_EQ(uploaded, QStringList { target });
    EXPECT_FALSE(editor->Status().Modified);
    // Reads the file from disk, so the count proves what was written and not just what the editor
    // holds.
    TDbcFile reread;
    reread.LoadFromFile(target);
    EXPECT_EQ(reread.GetMessageCount(), 1);

    // Changed again: saved to the same file without asking, then handed over.
    editor->actAddMessage->trigger();
    editor->actUpload->trigger();
    EXPECT_EQ(uploaded.size(), 2);
    reread.LoadFromFile(target);
    EXPECT_EQ(reread.GetMessageCount(), 2);

    // Unchanged: handed over as it is.
    editor->actUpload->trigger();
    EXPECT_EQ(uploaded, (QStringList { target, target, target }));
    // Both file answers were consumed, and a further dialog would have had no answer: the later
    // uploads reuse the known path.
    EXPECT_EQ(prompts.pendingAnswers(), 0);
}

TEST_F(DbcEditorTest, OverwritingContentTheModelDoesNotHoldAsksFirst)
{
    const QString path = fixture(QStringLiteral("value-tables-and-attributes.dbc"));
    const QByteArray original = qztest::readFile(path);
    ASSERT_TRUE(editor->LoadDbc(path));
    editor->actAddMessage->trigger();

    // Declining must leave the file byte for byte as it was and keep the document modified, so the
    // change can still be saved elsewhere.
    prompts.answerQuestion(qz::pbNo);
    editor->actSave->trigger();
    ASSERT_EQ(prompts.texts(Kind::Question).size(), 1);
    // The question names the kind of content that would be lost.
    EXPECT_TRUE(prompts.texts(Kind::Question)[0].contains(QStringLiteral("VAL_")));
    EXPECT_EQ(qztest::readFile(path), original);
    EXPECT_TRUE(editor->Status().Modified);

    prompts.answerQuestion(qz::pbYes);
    editor->actSave->trigger();
    EXPECT_NE(qztest::readFile(path), original);
    EXPECT_FALSE(editor->Status().Modified);

    // Once written, the file holds what the model holds: no further question.
    editor->actAddMessage->trigger();
    editor->actSave->trigger();
    // Still two: one question for the declined save, one for the confirmed save, none for the
    // third.
    EXPECT_EQ(prompts.texts(Kind::Question).size(), 2);
}

TEST_F(DbcEditorTest, FailedLoadKeepsTheDocument)
{
    const QString good = fixture(QStringLiteral("vehicle-multiplexed.dbc"));
    ASSERT_TRUE(editor->LoadDbc(good));
    editor->actAddMessage->trigger();
    const QString bad = dir.filePath(QStringLiteral("bad.dbc"));
    qztest::writeFile(
        bad, "BO_ 1 A: 8 X\n SG_ S M : 0|8@1+ (1,0) [0|0] \"\" X\n SG_ T M : 8|8@1+ (1,0) [0|0] \"\" X\n");
    // The load fails after part of the file has been read, so the checks below show that nothing
    // of it reached the open document.
    EXPECT_FALSE(editor->LoadDbc(bad));
    ASSERT_EQ(messages().size(), 1); // the reason, with the file and the line
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("bad.dbc, Zeile 3"))) << messages()[0].toStdString();
    EXPECT_TRUE(
        messages()[0].contains(QStringLiteral("MultiplexSwitcherSignal-Eigenschaft der Botschaft bereist belegt!")));
    EXPECT_EQ(editor->Status().CurrentDBCFile, good);
    EXPECT_TRUE(editor->Status().Modified);
    // Three messages from the fixture plus the one added above; the tree must show the same four.
    EXPECT_EQ(editor->DbcFile()->GetMessageCount(), 4);
    EXPECT_EQ(editor->TreeModel()->rowCount(editor->TreeModel()->RootIndex()), 4);
}

TEST_F(DbcEditorTest, DatabaseHandedOverIsCopiedThroughATemporaryFileThatIsRemoved)
{
    TDbcFile source;
    source.LoadFromFile(fixture(QStringLiteral("vehicle-multiplexed.dbc")));
    source.SetFileName(QStringLiteral("logger.dbc"));
    ASSERT_TRUE(editor->LoadDbc(&source));
    // The status points at the temporary copy, while the document keeps the name its source was
    // given.
    const QString temp = editor->Status().CurrentDBCFile;
    ASSERT_TRUE(QFileInfo(temp).isFile());
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(QStringLiteral("tmp")));
    EXPECT_EQ(editor->DbcFile()->FileName(), QStringLiteral("logger.dbc"));
    EXPECT_EQ(editor->DbcFile()->ToString(), source.ToString());

    // A second hand-over replaces the first copy; "new" removes the second.
    ASSERT_TRUE(editor->LoadDbc(&source));
    const QString temp2 = editor->Status().CurrentDBCFile;
    EXPECT_FALSE(QFileInfo::exists(temp));
    ASSERT_TRUE(QFileInfo(temp2).isFile());
    editor->actNew->trigger();
    EXPECT_FALSE(QFileInfo::exists(temp2));

    ASSERT_TRUE(editor->LoadDbc(&source));
    const QString temp3 = editor->Status().CurrentDBCFile;
    // Destroying the editor removes the last copy together with its folder. TearDown resets the
    // pointer again, which does nothing on an empty one.
    editor.reset();
    EXPECT_FALSE(QFileInfo::exists(temp3));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(temp3).absolutePath()));
}

TEST_F(DbcEditorTest, ClosingWithChangesAsks)
{
    editor->show();
    editor->actAddMessage->trigger();
    // This question asks whether to quit, not whether to save, so No keeps the window open and Yes
    // closes it with the changes unsaved.
    prompts.answerQuestion(qz::pbNo);
    EXPECT_FALSE(editor->close());
    EXPECT_EQ(prompts.texts(Kind::Question),
        QStringList { QStringLiteral("Änderung an der DBC-Konfiguration wurden nicht gespeichert!\n\nSoll das Programm "
                                     "wirklich beendet werden?") });
    prompts.answerQuestion(qz::pbYes);
    EXPECT_TRUE(editor->close());
}

TEST_F(DbcEditorTest, CommandLineOpensOnlyAnExistingDbcFile)
{
    editor->OpenCommandLineFile({ dir.filePath(QStringLiteral("missing.dbc")) });
    // An option meant for the test runner is no DBC file and must be passed over like the missing
    // one.
    editor->OpenCommandLineFile({ QStringLiteral("--gtest_filter=x") });
    EXPECT_TRUE(editor->Status().CurrentDBCFile.isEmpty());
    const QString path = fixture(QStringLiteral("vehicle-multiplexed.dbc"), QStringLiteral("Cmd.Dbc"));
    // The mixed-case extension is accepted, and the additional argument does not keep the first
    // from loading.
    editor->OpenCommandLineFile({ path, QStringLiteral("extra") });
    EXPECT_EQ(editor->Status().CurrentDBCFile, path);
}

TEST_F(DbcEditorTest, JsonExportAndImport)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    // Without an extension, so the export has to add ".json" itself.
    const QString json = dir.filePath(QStringLiteral("vehicle"));
    prompts.answerFile(json);
    editor->actJsonExport->trigger();
    ASSERT_TRUE(QFileInfo(json + QStringLiteral(".json")).isFile());

    // Empties the document first, so the three messages counted below can only come from the
    // import.
    editor->ClearTree();
    prompts.answerFile(json + QStringLiteral(".json"));
    editor->actJsonImport->trigger();
    EXPECT_EQ(editor->DbcFile()->GetMessageCount(), 3);
    // Imported content belongs to no DBC file yet: it counts as unsaved and has no path.
    EXPECT_TRUE(editor->Status().Modified);
    EXPECT_TRUE(editor->Status().CurrentDBCFile.isEmpty());
}

} // namespace
