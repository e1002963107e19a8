// Nothing is lost without asking: replacing a modified document, Escape on a question, saving a
// document whose source holds content the model does not, names that no DBC line can carry. And
// what the user sees of numbers, of lines the read passed over and of the check's findings.

#include "dbceditor_testhelp.h"

#include "base/qzException.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

using Kind = qz::ScriptedPrompts::CallKind;

const QString kSaveQuestion = QStringLiteral("Änderungen wurden nicht gespeichert! Sollen die Änderungen gespeichert "
                                             "werden?");

void typeText(QWidget* w, const QString& text)
{
    QLineEdit* ed = qobject_cast<QLineEdit*>(w);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        ed = spin->findChild<QLineEdit*>();
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    QTest::keyClicks(ed, text);
    QTest::keyClick(ed, Qt::Key_Return);
}

QString editorText(QWidget* w)
{
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin->text();
    return qobject_cast<QLineEdit*>(w)->text();
}

// Presses Escape on the next modal box the Qt dialogs open (the real ones, not the script).
void escapeTheNextBox()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            QTest::keyClick(box, Qt::Key_Escape);
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// A modified document: the vehicle database with one message added.
class ModifiedDocument : public DbcEditorTest {
protected:
    void SetUp() override
    {
        DbcEditorTest::SetUp();
        path = fixture(QStringLiteral("vehicle-multiplexed.dbc"));
        ASSERT_TRUE(editor->LoadDbc(path));
        editor->actAddMessage->trigger();
        ASSERT_TRUE(editor->Status().Modified);
    }
    bool unchanged() const
    {
        return editor->Status().Modified && editor->Status().CurrentDBCFile == path
            && editor->DbcFile()->GetMessageCount() == 4;
    }
    QString path;
};

TEST_F(ModifiedDocument, OpenAndJsonImportAskFirstAndCancelKeepsTheDocument)
{
    const QString other = fixture(QStringLiteral("zero-dlc.dbc"));
    const QString json = dir.filePath(QStringLiteral("other.json"));
    {
        TDbcFile doc;
        doc.LoadFromFile(other);
        ASSERT_TRUE(doc.SaveToJSONFile(json));
    }
    struct Step {
        QAction* action;
        QString file;
    };
    for (const Step& step : { Step { editor->actOpen, other }, Step { editor->actJsonImport, json } }) {
        SCOPED_TRACE(step.action->text().toStdString());
        prompts.clear();
        prompts.answerFile(step.file).answerQuestion(qz::pbCancel);
        step.action->trigger();
        EXPECT_EQ(prompts.texts(Kind::Question), QStringList { kSaveQuestion });
        EXPECT_TRUE(unchanged());
    }

    // No: replaced without saving; the file on disk keeps its three messages.
    prompts.answerFile(other).answerQuestion(qz::pbNo);
    editor->actOpen->trigger();
    EXPECT_EQ(editor->Status().CurrentDBCFile, other);
    EXPECT_FALSE(editor->Status().Modified);
    TDbcFile onDisk;
    onDisk.LoadFromFile(path);
    EXPECT_EQ(onDisk.GetMessageCount(), 3);

    // Yes: saved first, then replaced.
    editor->actAddMessage->trigger();
    prompts.answerFile(json).answerQuestion(qz::pbYes);
    editor->actJsonImport->trigger();
    onDisk.LoadFromFile(other);
    EXPECT_EQ(onDisk.GetMessageCount(), 3); // two of the file and the added one
    EXPECT_TRUE(editor->Status().CurrentDBCFile.isEmpty()); // the imported document has no file yet
}

// Escape on the real question box keeps the document, for new, drop and close alike.
TEST_F(ModifiedDocument, EscapeKeepsTheDocument)
{
    qz::QtPrompts qtPrompts;
    qz::ScopedPrompts real(qtPrompts);
    editor->show();

    escapeTheNextBox();
    editor->actNew->trigger();
    EXPECT_TRUE(unchanged());

    escapeTheNextBox();
    editor->DropFiles({ fixture(QStringLiteral("zero-dlc.dbc")) });
    EXPECT_TRUE(unchanged());

    escapeTheNextBox();
    EXPECT_FALSE(editor->close());
    EXPECT_TRUE(unchanged());
}

TEST_F(DbcEditorTest, SaveAsAndJsonExportAskBeforeDroppingContent)
{
    const QString source = fixture(QStringLiteral("value-tables-and-attributes.dbc"));
    ASSERT_TRUE(editor->LoadDbc(source));
    const QString target = dir.filePath(QStringLiteral("copy.dbc"));
    const QString json = dir.filePath(QStringLiteral("copy.json"));

    // Declined: nothing written, whatever the target.
    prompts.answerFile(target).answerQuestion(qz::pbNo).answerFile(json).answerQuestion(qz::pbNo);
    editor->actSaveAs->trigger();
    editor->actJsonExport->trigger();
    ASSERT_EQ(prompts.texts(Kind::Question).size(), 2);
    for (const QString& q : prompts.texts(Kind::Question)) {
        EXPECT_TRUE(q.contains(QStringLiteral("BA_DEF_, BA_, VAL_"))) << q.toStdString();
        EXPECT_TRUE(q.contains(QFileInfo(source).fileName()));
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(json));
    EXPECT_EQ(editor->Status().CurrentDBCFile, source);

    // Confirmed: written; saving there again asks no more.
    prompts.clear();
    prompts.answerFile(target).answerQuestion(qz::pbYes);
    editor->actSaveAs->trigger();
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(editor->Status().CurrentDBCFile, target);
    editor->actAddMessage->trigger();
    editor->actSave->trigger();
    EXPECT_EQ(prompts.texts(Kind::Question).size(), 1);
    EXPECT_FALSE(editor->Status().Modified);
}

// After "Speichern unter..." the document is the file it was saved as: a JSON export no longer
// warns about the entries of the file it was read from, and only writing over that file still does.
TEST_F(DbcEditorTest, DroppedContentWarningFollowsTheDocumentAfterSaveAs)
{
    const QString source = fixture(QStringLiteral("value-tables-and-attributes.dbc"));
    ASSERT_TRUE(editor->LoadDbc(source));
    const QString copy = dir.filePath(QStringLiteral("copy.dbc"));
    prompts.answerFile(copy).answerQuestion(qz::pbYes);
    editor->actSaveAs->trigger();
    ASSERT_EQ(editor->Status().CurrentDBCFile, copy);
    ASSERT_EQ(prompts.texts(Kind::Question).size(), 1);

    prompts.clear();
    const QString json = dir.filePath(QStringLiteral("copy.json"));
    prompts.answerFile(json);
    editor->actJsonExport->trigger();
    EXPECT_TRUE(prompts.texts(Kind::Question).isEmpty()) << prompts.texts(Kind::Question).join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(json).isFile());

    // Writing over the file it was read from would lose the entries there: asked, and kept on No.
    const QByteArray original = qztest::readFile(source);
    prompts.answerFile(source).answerQuestion(qz::pbNo);
    editor->actSaveAs->trigger();
    ASSERT_EQ(prompts.texts(Kind::Question).size(), 1);
    EXPECT_TRUE(prompts.texts(Kind::Question)[0].contains(QStringLiteral("BA_DEF_, BA_, VAL_")));
    EXPECT_EQ(qztest::readFile(source), original);
    EXPECT_EQ(editor->Status().CurrentDBCFile, copy);
}

// A name typed without its extension over an existing file: asked before it is replaced, for the
// DBC file and the JSON export alike.
TEST_F(DbcEditorTest, SaveAsWithoutExtensionAsksBeforeReplacing)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    struct Path {
        QAction* action;
        const char* file;
    };
    for (const Path& p : { Path { editor->actSaveAs, "run1.dbc" }, Path { editor->actJsonExport, "run1.json" } }) {
        SCOPED_TRACE(p.file);
        const QString existing = dir.filePath(QString::fromLatin1(p.file));
        qztest::writeFile(existing, "alt");
        prompts.clear();
        prompts.answerFile(dir.filePath(QStringLiteral("run1"))).answerQuestion(qz::pbNo);
        p.action->trigger();
        const QStringList asked = prompts.texts(Kind::Question);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(QDir::toNativeSeparators(existing))) << asked[0].toStdString();
        EXPECT_EQ(qztest::readFile(existing), QByteArray("alt"));

        prompts.answerFile(dir.filePath(QStringLiteral("run1"))).answerQuestion(qz::pbYes);
        p.action->trigger();
        EXPECT_NE(qztest::readFile(existing), QByteArray("alt"));
    }
    EXPECT_EQ(editor->Status().CurrentDBCFile, dir.filePath(QStringLiteral("run1.dbc")));
}

// Under a locale that writes a decimal point, a German "1,5" is 1.5; what cannot be read is
// refused with a message, and the value stays.
TEST_F(DbcEditorTest, InspectorTakesADecimalCommaUnderTheCLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    auto cEditor = std::make_unique<TFrmDbcEditor>();
    ASSERT_TRUE(cEditor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    TCanNode* node = cEditor->DbcFile()->CanNode();
    TCanSignal* speed = nullptr;
    for (int i = 0; i < node->Count() && !speed; ++i)
        if (node->Messages(i)->Name() == QStringLiteral("EngineStatus"))
            speed = signal(node->Messages(i), QStringLiteral("EngineSpeed"));
    ASSERT_NE(speed, nullptr);
    ASSERT_TRUE(cEditor->SelectObject(speed));
    cEditor->show();
    QWidget* factor = cEditor->Inspector()->editor(QStringLiteral("Factor"));

    typeText(factor, QStringLiteral("1,5"));
    QCoreApplication::processEvents();
    EXPECT_EQ(speed->Factor(), 1.5);
    EXPECT_EQ(editorText(factor), QStringLiteral("1.5"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();

    typeText(factor, QStringLiteral("1.000,5"));
    QCoreApplication::processEvents();
    EXPECT_EQ(speed->Factor(), 1.5);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("\"1.000,5\" ist keine gültige Zahl")))
        << messages()[0].toStdString();
    cEditor.reset();
    QLocale::setDefault(before);
}

// Doubles are edited and shown at full precision; ID and ID_Hex follow each other.
TEST_F(DbcEditorTest, InspectorKeepsEveryDigit)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    TCanMessage* engine = message(QStringLiteral("EngineStatus"));
    TCanSignal* speed = signal(engine, QStringLiteral("EngineSpeed"));
    ASSERT_TRUE(editor->SelectObject(speed));
    qz::ObjectInspector* insp = editor->Inspector();

    struct Row {
        const char* typed;
        double value;
    };
    for (const Row& r : { Row { "2.4E-7", 2.4e-7 }, Row { "0.0000005", 5e-7 }, Row { "2e-5", 2e-5 },
             Row { "0.39215686274509803", 0.39215686274509803 } }) {
        SCOPED_TRACE(r.typed);
        typeText(insp->editor(QStringLiteral("Factor")), QString::fromLatin1(r.typed));
        EXPECT_EQ(speed->Factor(), r.value);
        // Shown as the shortest text of the same double.
        const QString shown = editorText(insp->editor(QStringLiteral("Factor")));
        EXPECT_EQ(QLocale().toDouble(shown), r.value) << shown.toStdString();
    }
    EXPECT_TRUE(editor->Status().Modified);
    EXPECT_TRUE(editor->DbcFile()->ToString().contains(QStringLiteral("(0.39215686274509803,0)")));

    ASSERT_TRUE(editor->SelectObject(engine));
    typeText(insp->editor(QStringLiteral("ID_Hex")), QStringLiteral("1A0"));
    EXPECT_EQ(editorText(insp->editor(QStringLiteral("ID"))), QStringLiteral("416"));
    typeText(insp->editor(QStringLiteral("ID")), QStringLiteral("291"));
    EXPECT_EQ(engine->ID(), 291u);
    EXPECT_EQ(editorText(insp->editor(QStringLiteral("ID_Hex"))), QStringLiteral("123"));
}

// A name that no DBC line can carry is refused with the rule; the name stays.
TEST_F(DbcEditorTest, InspectorRefusesNamesNoDbcLineCanCarry)
{
    QStringList errors;
    qz::setErrorReporter([&](const QString&, const QString& message) { errors << message; });
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    TCanMessage* engine = message(QStringLiteral("EngineStatus"));
    ASSERT_TRUE(editor->SelectObject(engine));
    typeText(editor->Inspector()->editor(QStringLiteral("Name")), QStringLiteral("My Msg"));
    typeText(editor->Inspector()->editor(QStringLiteral("Transmitter")), QStringLiteral("9Node"));
    ASSERT_TRUE(editor->SelectObject(engine->Signals(0)));
    typeText(editor->Inspector()->editor(QStringLiteral("Reciever")), QStringLiteral("Log-ger"));
    typeText(editor->Inspector()->editor(QStringLiteral("Name")), QStringLiteral("Speed"));
    qz::setErrorReporter({});
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("\"My Msg\" ist kein gültiger Name für die Botschaft. Ein DBC-Name "
                                                    "besteht aus Buchstaben (A-Z, a-z), Ziffern und \"_\"")))
        << errors[0].toStdString();
    EXPECT_EQ(engine->Name(), QStringLiteral("EngineStatus"));
    EXPECT_EQ(engine->Transmitter(), QStringLiteral("ECU1"));
    EXPECT_EQ(engine->Signals(0)->Reciever(), QStringLiteral("Logger"));
    EXPECT_EQ(engine->Signals(0)->Name(), QStringLiteral("Speed"));
}

// Lines the read passed over are listed after loading, and the check counts them as faults.
TEST_F(DbcEditorTest, PassedOverLinesAreReportedAndFailTheCheck)
{
    const QString path = fixture(QStringLiteral("../../fixtures/damaged-lines.dbc"), QStringLiteral("damaged.dbc"));
    ASSERT_TRUE(editor->LoadDbc(path));
    EXPECT_EQ(msgHeading,
        QStringLiteral("Beim Lesen der Datei \"%1\" wurden Zeilen übergangen:").arg(QDir::toNativeSeparators(path)));
    ASSERT_EQ(msgLines.size(), 4);
    EXPECT_EQ(msgLines[1], QStringLiteral("Zeile 13: Signal \"Temp\" ausgelassen: Startbit \"xx\" ist ungültig"));

    editor->actCheck->trigger();
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].messageKind, qz::MessageKind::Error);
    EXPECT_TRUE(prompts.calls()[0].text.contains(
        QStringLiteral("Beim Lesen der Datei übergangen:\nZeile 12: Zeile ist keine DBC-Anweisung")))
        << prompts.calls()[0].text.toStdString();

    // Saved, the file holds the document: the check passes.
    prompts.clear();
    editor->actAddMessage->trigger();
    editor->actSave->trigger();
    editor->actCheck->trigger();
    EXPECT_EQ(messages(), QStringList { QStringLiteral("DBC-Datei OK! DBC kann auf das Gerät geschrieben werden.") });
}

// Where the parser library refuses what the structural check passed, its reasons are shown with
// their places in the DBC text.
TEST_F(DbcEditorTest, CheckShowsTheLibrarysReasons)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    TCanSignal* speed = signal(message(QStringLiteral("EngineStatus")), QStringLiteral("EngineSpeed"));
    speed->SetStartBit(60); // 16 bits from bit 60 do not fit into 8 bytes
    editor->actCheck->trigger();
    ASSERT_EQ(prompts.calls().size(), 1);
    const QString text = prompts.calls()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("DBC-Datei ist fehlerhaft! Bitte Struktur prüfen bevor Datei auf das "
                                               "Gerät geschrieben wird.\n\nGefunden (Zeilen und Spalten der "
                                               "DBC-Vorschau):\nZeile 11, Spalte 2: signal 'EngineSpeed'")))
        << text.toStdString();
}

} // namespace
