// The DBC and CAN bus module pages offscreen, with the write-message dialog against the device
// simulator's framework target: the "write" call as the device receives it, refused fields, the
// "ERR" path, the dispatcher chooser, the renamed dispatcher, and the DBC configuration dialog.

#include "moduleeditor_fixture.h"

#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/candb/qzCanTools.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"
#include "qz/qzHalvet/gui/qzDlgCanBusWriteMsg.h"
#include "qz/qzHalvet/gui/qzNuvoDbcTemplateManager.h"
#include "qz/qzHalvet/gui/vrkDlgCanDBCConfig.h"
#include "qz/qzHalvet/gui/vrkDlgDbcTemplates.h"
#include "qz/qzHalvet/gui/vrkDlgListSelection.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorCanBus.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorDBC.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetUtils.h"
#include "support/testutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using halvetgui::onModal;
using qz::ScriptedPrompts;

// The dbc module refers to the CAN module through fmd, the dispatcher name both share. The tests
// rely on this link for the chooser and for the rename.
const char* const kConfig = R"({"plugins":["canbus","dbc"],"modules":[
 {"module":"can1","factory":"canbus","config":{"fmd":"can1","interface":0,"bitrate":500000}},
 {"module":"Dbc0","factory":"dbc","config":{"fmd":"can1","channelPrefix":"CAN.","dbcFileContents":""}}]})";
// Here the dbc module names a dispatcher, alt, that no module provides, so the chooser has nothing
// to offer.
const char* const kNoCanConfig = R"({"plugins":["dbc"],"modules":[
 {"module":"Dbc0","factory":"dbc","config":{"fmd":"alt","channelPrefix":"CAN.","dbcFileContents":""}}]})";

// Imitates a user's input in a grid row. setText clears the modified flag of a QLineEdit, so the
// flag is set afterwards, and editingFinished is emitted by hand because no key press or focus
// change happens here.
void typeText(qz::PropertyGrid* grid, const QString& row, const QString& text)
{
    auto* ed = qobject_cast<QLineEdit*>(grid->editor(row));
    ASSERT_NE(ed, nullptr) << row.toStdString();
    ed->setText(text);
    ed->setModified(true);
    emit ed->editingFinished();
}

// Finds a module by its exact name and returns null if there is none or if it is of another type.
// The configuration keeps ownership, so the pointer is valid only as long as cfg and the module
// exist.
template <class T> T* moduleOf(THalvetJsonConfigV2& cfg, const char* name)
{
    for (const auto& m : cfg.Modules())
        if (m->ModuleName() == QLatin1String(name))
            return dynamic_cast<T*>(m.get());
    return nullptr;
}

class CanbusPageTest : public halvetgui::ModuleEditorTest {
protected:
    // The calls the simulator's framework target received, decoded.
    QStringList calls() const
    {
        // Picks the module calls and the error queries out of everything the target received and
        // keeps their order, so a test can also check which came first. The call's JSON travels as
        // Base64 behind a fixed prefix and is decoded here.
        QStringList out;
        for (const QString& l : sim->received("H1", "halvet")) {
            static const QString prefix = QStringLiteral("modules:call:instance:json? dyn,");
            if (l.startsWith(prefix))
                out << DecodeBase64ToString(l.mid(prefix.size()));
            else if (l == QLatin1String("ERR?"))
                out << l;
        }
        return out;
    }
};

TEST_F(CanbusPageTest, WriteCallCarriesHexFieldsAsJsonAndRefusesOthers)
{
    // The simulator is told to answer can1.write with the result 0, so a sent message raises no
    // warning and each message box counted below comes from a refused field.
    THalvetAppV2* app = startApp(
        { { "halvet", { { "state", "Running" }, { "calls", { { "can1.write", { { "result", 0 } } } } } } } });
    auto cfg = config(kConfig);
    auto* can = moduleOf<THalvetModuleCanBusV2>(*cfg, "can1");
    ASSERT_NE(can, nullptr);
    TFormDlgCanBusWriteMsg dlg(app, can);
    EXPECT_EQ(dlg.edCanId()->text(), "0A");
    EXPECT_EQ(dlg.edData()->text(), "010DAA12");
    // Sends the values the dialog starts with, which gives the first of the two expected calls.
    dlg.SendClick();

    const struct {
        const char* id;
        const char* data;
        bool sent;
    } cases[] = {
        { "0A\",\"x\":\"1", "01", false }, // a quote can no longer change the call
        { "", "01", false }, // the identifier is required
        { "1G", "01", false }, { "7FF", "0", false }, // half a byte
        { "7FF", "01 02", false }, { " 1fffffff ", "", true }, // no data: 0 bytes
    };
    for (const auto& c : cases) {
        dlg.edCanId()->setText(QString::fromUtf8(c.id));
        dlg.edData()->setText(QString::fromUtf8(c.data));
        dlg.SendClick();
    }
    // Only the default message and the last case reach the device. The identifier loses its
    // surrounding spaces but keeps its lower case, and both fields are sent as JSON strings.
    EXPECT_EQ(calls(),
        QStringList({ R"({"instance":"can1","function":"write","params":{"canid":"0A","message":"010DAA12"}})",
            R"({"instance":"can1","function":"write","params":{"canid":"1fffffff","message":""}})" }));
    // One message box for each of the five refused cases and none for the two messages sent.
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message).size(), 5);
    EXPECT_TRUE(answers.texts(ScriptedPrompts::CallKind::Message).front().contains("Hexadezimal"));
}

TEST_F(CanbusPageTest, ErrReplyAsksErrAndWarns)
{
    // Started without a prepared reply for can1.write, so the device answers the call with an
    // error.
    THalvetAppV2* app = startApp();
    auto cfg = config(kConfig);
    TFormDlgCanBusWriteMsg dlg(app, moduleOf<THalvetModuleCanBusV2>(*cfg, "can1"));
    dlg.SendClick();
    const QStringList c = calls();
    // After the error reply the dialog asks the device for the error text, which makes two
    // entries: the write call, then the ERR? query.
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[1], "ERR?");
    const QStringList msgs = answers.texts(ScriptedPrompts::CallKind::Message);
    ASSERT_EQ(msgs.size(), 1);
    // Just the start is compared, because the device's own error text follows it.
    EXPECT_TRUE(msgs[0].startsWith(
        "Fehler aufgetreten! Bitte prüfen ob ihre Halvet Version diese Funktion bereits unterstützt.  Meldung: "));
}

TEST_F(CanbusPageTest, RenameRenamesTheDispatcherAndChoicesReachTheModule)
{
    auto cfg = config(kConfig);
    auto* can = moduleOf<THalvetModuleCanBusV2>(*cfg, "can1");
    auto* dbc = moduleOf<THalvetModuleDBCV2>(*cfg, "Dbc0");
    TFormHalvetModuleEditorCanbus page;
    page.SetConfig(cfg.get(), nullptr);
    ASSERT_TRUE(page.LoadModule(can));
    EXPECT_FALSE(page.actSendMessages()->isEnabled()); // no app
    qz::PropertyGrid* g = page.Grid();
    // The module and its dispatcher are both called can1 at this point, and renaming the module
    // takes the dispatcher name along. The open editor of the dispatcher row has to show the new
    // name too.
    typeText(g, "ModuleName", "canX");
    EXPECT_EQ(can->ModuleName(), "canX");
    EXPECT_EQ(can->FastMessageDispatcherName(), "canX");
    EXPECT_EQ(qobject_cast<QLineEdit*>(g->editor("FastMessageDispatcherName"))->text(), "canX");
    EXPECT_EQ(dbc->FastMessageDispatcherName, "can1"); // dbc modules keep the old name
    auto* bitrate = qobject_cast<QComboBox*>(g->editor("Bitrate"));
    EXPECT_EQ(bitrate->currentText(), "500 kbits/s");
    // Choosing a list entry stores the plain number in the module: the second entry is 125000,
    // while the list shows its entries as text such as 500 kbits/s.
    bitrate->setCurrentIndex(1);
    EXPECT_EQ(can->Bitrate, 125000);
    qobject_cast<QComboBox*>(g->editor("CanInterfaceID"))->setCurrentIndex(1);
    EXPECT_EQ(can->CanInterfaceID, 1);
    EXPECT_TRUE(can->Modified());
    // The CAN page refuses a dbc module and lets go of the one it had loaded. The text typed next
    // therefore changes no module, and can keeps the name canX.
    EXPECT_FALSE(page.LoadModule(dbc));
    typeText(g, "ModuleName", "weg");
    EXPECT_EQ(can->ModuleName(), "canX");
}

class DbcPageTest : public halvetgui::ModuleEditorTest {
protected:
    void SetUp() override
    {
        ModuleEditorTest::SetUp();
        // Set before DefaultBasePath is called. The manager is a single shared object, so the base
        // path assigned here also holds for the tests and dialogs that fetch it later.
        env.set("QZ_LOCAL_DATA", dir.path());
        GetHalvetCanDBCTemplateManager().BasePath = THalvetCanDBCTemplateManager::DefaultBasePath();
        QDir().mkpath(GetHalvetCanDBCTemplateManager().BasePath);
    }
    QTemporaryDir dir;
    qztest::ScopedEnv env;
};

TEST_F(DbcPageTest, DispatcherChooserListsTheConfigurationsDispatchers)
{
    // Runs once with no dispatcher and once with one. In both cases the dbc module starts with
    // alt, a name the list does not contain.
    for (const bool withCan : { false, true }) {
        SCOPED_TRACE(withCan);
        auto cfg = config(withCan ? kConfig : kNoCanConfig);
        auto* dbc = moduleOf<THalvetModuleDBCV2>(*cfg, "Dbc0");
        dbc->FastMessageDispatcherName = "alt";
        TFormHalvetModuleEditorDBC page;
        page.SetConfig(cfg.get(), nullptr);
        ASSERT_TRUE(page.LoadModule(dbc));
        // Closed without a choice: nothing changes.
        int rows = -1;
        // The handler has to be registered before the click, because the click opens a modal
        // dialog and returns only after that dialog is closed. The same holds for the other
        // onModal calls.
        onModal([&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "CAN Datenquelle für DBC-Interpreter auswählen");
            rows = static_cast<TFormDlgListSelection*>(d)->List()->topLevelItemCount();
            d->reject();
        });
        page.Grid()->rowButton("FastMessageDispatcherName")->click();
        // The row count starts at -1, so an empty list, 0, can be told from a handler that never
        // ran.
        EXPECT_EQ(rows, withCan ? 1 : 0);
        EXPECT_EQ(dbc->FastMessageDispatcherName, "alt");
        if (!withCan)
            continue;
        onModal([](QDialog* d) {
            auto* list = static_cast<TFormDlgListSelection*>(d)->List();
            list->setCurrentItem(list->topLevelItem(0));
            d->accept();
        });
        page.Grid()->rowButton("FastMessageDispatcherName")->click();
        // The choice must reach both the module and the text shown in the grid.
        EXPECT_EQ(dbc->FastMessageDispatcherName, "can1");
        EXPECT_EQ(qobject_cast<QLineEdit*>(page.Grid()->editor("FastMessageDispatcherName"))->text(), "can1");
    }
}

// At the width the module editor gives the page, the captions leave the DBC row's button its whole
// text.
TEST_F(DbcPageTest, TheDbcButtonKeepsItsWholeTextAtTheEditorsWidth)
{
    auto cfg = config(kConfig);
    TFormHalvetModuleEditorDBC page;
    page.SetConfig(cfg.get(), nullptr);
    ASSERT_TRUE(page.LoadModule(moduleOf<THalvetModuleDBCV2>(*cfg, "Dbc0")));
    page.resize(450, 320);
    page.show();
    QAbstractButton* button = page.Grid()->rowButton("DbcContentString");
    ASSERT_TRUE(button);
    // The layout settles in the event loop.
    QElapsedTimer clock;
    clock.start();
    // Handles events until the button has its full width, for two seconds at most, so a layout
    // that never fits ends in the failed check below and not in an endless loop.
    while (button->width() < button->sizeHint().width() && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
}

TEST_F(DbcPageTest, TakenOverTextEndsInTwoCrLfAndCancelledTemplateKeepsTheMemo)
{
    auto cfg = config(kConfig);
    auto* dbc = moduleOf<THalvetModuleDBCV2>(*cfg, "Dbc0");
    // Stored before the dialog opens, so its template menu has exactly one entry.
    ASSERT_TRUE(GetHalvetCanDBCTemplateManager().Add("Vorlage", "", "BO_ 5 V: 8 X\n"));
    TFormHalvetModuleEditorDBC page;
    page.SetConfig(cfg.get(), nullptr);
    ASSERT_TRUE(page.LoadModule(dbc));
    onModal([](QDialog* d) {
        auto* dlg = static_cast<TFormDlgCanDbcConfig*>(d);
        EXPECT_EQ(dlg->windowTitle(), "Dbc0");
        ASSERT_EQ(dlg->TemplatesMenu()->actions().size(), 1);
        dlg->Memo()->setPlainText("BO_ 1 A: 8 X\n");
        // Inserting a template asks before it replaces the memo. The answers queued below are used
        // in order: No leaves the text alone, Yes replaces it.
        dlg->TemplatesMenu()->actions().front()->trigger(); // answered No
        EXPECT_EQ(dlg->Memo()->toPlainText(), "BO_ 1 A: 8 X\n");
        dlg->TemplatesMenu()->actions().front()->trigger(); // answered Yes
        EXPECT_EQ(dlg->Memo()->toPlainText(), "BO_ 5 V: 8 X\n");
        // Blank space and empty lines at both ends are there to be removed: the text taken over
        // starts at BO_ and ends in exactly two CR LF pairs.
        dlg->Memo()->setPlainText("  \r\nBO_ 1 A: 8 X\n\n\n \n");
        dlg->OkClick();
    });
    // Queued before the click, because the handler above runs during it and uses up both answers.
    answers.answerQuestion(qz::pbNo).answerQuestion(qz::pbYes);
    page.Grid()->rowButton("DbcContentString")->click();
    EXPECT_EQ(dbc->DbcContentString, "BO_ 1 A: 8 X\r\n\r\n");
    EXPECT_TRUE(dbc->Modified());
    EXPECT_TRUE(answers.unexpected().isEmpty());
}

TEST_F(DbcPageTest, CheckPassesTheWritersDbcAndFailsADuplicateMessageId)
{
    TDbcFile doc;
    doc.AddMessage("A");
    doc.AddMessage("B");
    doc.CanNode()->Messages(0)->SetID(100);
    doc.CanNode()->Messages(1)->SetID(101);
    const QString path = dir.filePath("w.dbc");
    ASSERT_TRUE(doc.SaveToFile(path));
    const QString good = QString::fromUtf8(qztest::readFile(path));
    // Makes sure the replacement below finds its text; otherwise dup would equal good and the
    // second check would test nothing new.
    ASSERT_TRUE(good.contains("BO_ 101 "));
    // The text differs from the good one in a single identifier, so the duplicate 100 is the only
    // reason for the check to fail.
    QString dup = good;
    dup.replace("BO_ 101 ", "BO_ 100 ");

    TFormDlgCanDbcConfig dlg;
    dlg.Memo()->setPlainText(good);
    dlg.CheckClick();
    dlg.Memo()->setPlainText(dup);
    dlg.CheckClick();
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "Die Struktur der DBC Konfiguration ist OK und kann im Halvet verwendet werden!",
            "Die Struktur der DBC Konfiguration ist fehlerhaft! Bitte prüfen." }));
    // Taking over a failing text asks; No keeps the dialog open.
    answers.answerQuestion(qz::pbNo);
    dlg.OkClick();
    // Rejected is also the value a QDialog starts with, so this shows that the dialog was not
    // accepted after the answer No.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Question),
        QStringList { "In der DBC Konfiguration wurde ein Problem festgestellt! Wollen Sie wirklich den Dialog "
                      "schliessen?" });
}

} // namespace

namespace {

TEST_F(DbcPageTest, EditingTemplatesRebuildsTheMenuFromTheReloadedStore)
{
    ASSERT_TRUE(GetHalvetCanDBCTemplateManager().Add("Eins", "", "BO_ 1 A: 8 X\n"));
    TFormDlgCanDbcConfig dlg;
    dlg.show();
    ASSERT_EQ(dlg.TemplatesMenu()->actions().size(), 1);
    onModal([](QDialog* d) {
        auto* t = qobject_cast<TFormDlgDbcTemplates*>(d);
        ASSERT_NE(t, nullptr);
        // The templates dialog loads its list in the background, so the test waits for it to
        // finish before it changes the store.
        ASSERT_TRUE(qztest::waitUntil([&] { return !t->Loading(); }, 10000));
        // Adds a template to the store directly while the dialog is open. It can appear in the
        // menu only if the menu is built anew from the store.
        ASSERT_TRUE(GetHalvetCanDBCTemplateManager().Add("Zwei", "", "BO_ 2 B: 8 X\n"));
        // Closing without accepting is enough: the menu is rebuilt either way.
        d->reject();
    });
    dlg.EditTemplatesClick();
    QStringList names;
    for (QAction* a : dlg.TemplatesMenu()->actions())
        names << a->text();
    // Both templates are listed once each, so the rebuild replaced the old entry Eins and did not
    // add a second one.
    EXPECT_EQ(names, QStringList({ "Eins", "Zwei" }));
    FreeDbcTemplatesDialog();
}

} // namespace
