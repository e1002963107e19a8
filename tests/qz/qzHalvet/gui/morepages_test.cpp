// The pages of the uptime, accelerometer and event counter modules.

#include "moduleeditor_fixture.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorAccelerometer.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorEventCounter.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorJson.h"
#include "qz/qzHalvet/gui/vrkFormModuleEditorUptime.h"
#include "qz/qzHalvet/gui/vrkHalvetModuleEditorPages.h"
#include "qz/qzHalvet/qzHalvetModuleAccelerometer.h"
#include "qz/qzHalvet/qzHalvetModuleEventCounter.h"
#include "qz/qzHalvet/qzHalvetModuleUptime.h"
#include "qz/qzHalvet/qzHalvetTypesCirrova.h"
#include "qz/qzHalvet/qzHalvetTypesVandor.h"
#include "qz/qzHalvet/qzHalvetUtils.h"

#include "base/qzJson.h"
#include "base/qzLog.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

namespace {

using halvetgui::onModal;

// Works the editor pages through their own widgets and then checks the settings object behind
// them, its Modified flag and the JSON it writes. A test creates the settings, hands the page its
// signal list and, where needed, an app, and only then calls LoadModule. Grid rows are edited
// through typeText and choose. A choice made with pickSignal has to be queued before the action
// that opens the selection, because a modal dialog blocks the call that shows it. The last tests
// use the raw JSON page for modules that have no page of their own.
void typeText(qz::PropertyGrid* grid, const QString& row, const QString& text)
{
    auto* ed = qobject_cast<QLineEdit*>(grid->editor(row));
    ASSERT_NE(ed, nullptr) << row.toStdString();
    ed->setText(text);
    ed->setModified(true);
    emit ed->editingFinished();
}

void choose(qz::PropertyGrid* grid, const QString& row, const QVariant& value)
{
    auto* box = qobject_cast<QComboBox*>(grid->editor(row));
    ASSERT_NE(box, nullptr) << row.toStdString();
    // Looks the entry up by its stored data and not by its text; findData returns -1 for a value
    // that is not offered, so a missing choice stops here.
    const int i = box->findData(value);
    ASSERT_GE(i, 0);
    // The combo box reports a change only when the index differs, so choosing the value already
    // shown would write nothing.
    box->setCurrentIndex(i);
}

// Picks the channel of that name in the signal selection.
void pickSignal(const QString& name)
{
    // The name is captured by value because the handler runs later, once the dialog is open.
    onModal([name](QDialog* d) {
        auto* tree = d->findChild<QTreeWidget*>();
        // The recursive match also finds signals that sit below a parent item; without it only
        // top-level rows would be searched.
        const auto items = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
        ASSERT_FALSE(items.isEmpty());
        tree->setCurrentItem(items[0]);
        d->accept();
    });
}

// Collects what the global logger reports during the object's lifetime, one "level:text" entry per
// message, so a test can check the level and the wording together.
class LogLines {
public:
    LogLines()
    {
        // The callback holds this, so the object has to stay where it was built while it is
        // registered.
        m_listener.OnAddLogMessageLevel
            = [this](const QString& s, TqzLogMessageLevel l) { m_lines << QStringLiteral("%1:%2").arg(int(l)).arg(s); };
        GlobalLogger()->AddListener(&m_listener);
    }
    // The destructor body runs before the members are destroyed, so the logger has let go of the
    // listener before it and the line list disappear.
    ~LogLines() { GlobalLogger()->RemoveListener(&m_listener); }
    QString all() const { return m_lines.join(QLatin1Char('\n')); }

private:
    TqzLoggerListener m_listener;
    QStringList m_lines;
};

using UptimePageTest = halvetgui::ModuleEditorTest;

TEST_F(UptimePageTest, ChosenInputFillsEmptyOutputAndDeleteRebuilds)
{
    auto m = NewHalvetModule<THalvetModuleUptimeSettingsV2>();
    TFormModuleEditorUptime page;
    EXPECT_FALSE(page.LoadModule(m.get())); // no app
    page.SetConfig(nullptr, startApp());
    // The page gets only the address of this list, so the list has to stay alive while signals are
    // chosen.
    const THalvetChannelList channels = halvetgui::makeChannels({ "Motor.Run", "Pumpe" });
    page.SetChannelList(&channels);
    ASSERT_TRUE(page.LoadModule(m.get()));

    page.AddAction()->trigger();
    page.AddAction()->trigger();
    ASSERT_EQ(m->TriggerChannels.size(), 2u);
    QTableWidget* list = page.TriggerList();
    ASSERT_EQ(list->rowCount(), 2);

    // The current cell decides which row ChooseInputSignal fills.
    list->setCurrentCell(0, 0);
    pickSignal("Motor.Run");
    page.ChooseInputSignal();
    EXPECT_EQ(m->TriggerChannels[0]->InputChannel, "Motor.Run");
    // The output was still empty, so it is derived from the input: "Motor.Run" becomes
    // "Counter.Motor.Run", in the module and in the row's edit field.
    EXPECT_EQ(m->TriggerChannels[0]->OutputChannel, "Counter.Motor.Run");
    EXPECT_EQ(qobject_cast<QLineEdit*>(list->cellWidget(0, 1))->text(), "Counter.Motor.Run");

    // A typed output is kept when the input is chosen later.
    auto* out = qobject_cast<QLineEdit*>(list->cellWidget(1, 1));
    out->setText("Eigen");
    // QLineEdit sends textEdited only for user input, not for setText, so the signal is raised by
    // hand.
    emit out->textEdited("Eigen");
    pickSignal("Pumpe");
    // The current cell was last set in row 0, yet the choice lands in entry 1: the button works
    // for the row it sits in.
    list->cellWidget(1, 0)->findChild<QToolButton*>()->click();
    EXPECT_EQ(m->TriggerChannels[1]->InputChannel, "Pumpe");
    EXPECT_EQ(m->TriggerChannels[1]->OutputChannel, "Eigen");

    auto* cond = qobject_cast<QComboBox*>(list->cellWidget(1, 3));
    const int ge = cond->findData(int(EUptimeTriggerChannelCondition::tccGreaterEqual));
    cond->setCurrentIndex(ge);
    // QComboBox sends activated only when a user picks an entry; setCurrentIndex alone does not
    // raise it.
    emit cond->activated(ge);
    qobject_cast<QDoubleSpinBox*>(list->cellWidget(1, 4))->setValue(2.5);
    // CountIf joins the operator and the limit into one text, here ">=" and 2.5.
    EXPECT_EQ(m->TriggerChannels[1]->CountIf(), ">=2.5");
    EXPECT_TRUE(m->Modified());

    list->setCurrentCell(0, 1);
    // Removes the "Motor.Run" entry. "Pumpe" moves from index 1 to 0 in the module and in the
    // table, and the input field in row 0 must show the new owner of that row.
    page.DeleteAction()->trigger();
    ASSERT_EQ(m->TriggerChannels.size(), 1u);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(m->TriggerChannels[0]->InputChannel, "Pumpe");
    EXPECT_EQ(list->cellWidget(0, 0)->findChild<QLineEdit*>()->text(), "Pumpe");
}

using AccelerometerPageTest = halvetgui::ModuleEditorTest;

TEST_F(AccelerometerPageTest, ChoicesTextsAndRefusedValues)
{
    auto m = NewHalvetModule<THalvetModuleAccelerometerSettingsV2>();
    TFormHalvetModuleEditorAccelerometer page;
    // A module of another type is refused. The temporary lives until the end of the full
    // expression, so its pointer is valid during the call.
    EXPECT_FALSE(page.LoadModule(NewHalvetModule<THalvetModuleUptimeSettingsV2>().get()));
    ASSERT_TRUE(page.LoadModule(m.get()));
    qz::PropertyGrid* g = page.Grid();
    EXPECT_EQ(qobject_cast<QComboBox*>(g->editor("SampeRate"))->currentText(), "100 Hz");

    // Trimmed, the text differs from the present name only in case. The stored spelling stays and
    // the module does not count as changed.
    typeText(g, "ModuleName", "  ACCELEROMETER ");
    EXPECT_EQ(m->ModuleName(), "Accelerometer");
    EXPECT_FALSE(m->Modified());

    choose(g, "RmsInterval", 500u);
    EXPECT_EQ(m->RmsInterval(), 500u);
    EXPECT_TRUE(m->Modified());

    // A value outside the list that reaches the setter is refused and the earlier edit stays
    // marked.
    auto* box = qobject_cast<QComboBox*>(g->editor("ExtremesInterval"));
    // 500 is a valid choice for RmsInterval but not for this row, so the extra entry carries a
    // value of the right type that the setter still rejects.
    box->addItem("ungültig", QVariant(500u));
    box->setCurrentIndex(box->count() - 1);
    EXPECT_EQ(m->ExtremesInterval(), 1000u);
    // The mark comes from the RmsInterval edit above; a refused value must not clear it.
    EXPECT_TRUE(m->Modified());

    typeText(g, "ChannelNameXAxis", " Quer ");
    EXPECT_EQ(m->ChannelNameXAxis, "Quer");
    choose(g, "MeasureRange", 4u);
    // The changed RMS interval is written, while the extremes interval, still at 1000, is left
    // out. The range 4 is written as the text "4g".
    EXPECT_EQ(qz::JsonToCompact((*m->ToJSONObject())["config"]),
        R"({"sensor":{"rate":100,"range":"4g"},"channelnames":{"xaxis":"Quer"},"rmsInterval":500})");
}

using EventCounterPageTest = halvetgui::ModuleEditorTest;

TEST_F(EventCounterPageTest, TreeGridAndDeletingTheShownChannel)
{
    auto m = NewHalvetModule<THalvetModuleEventCounterSettingsV2>();
    ASSERT_TRUE(m->FromJSON(QString::fromUtf8(
        R"({"module":"EC","factory":"eventcounter","config":{"channels":[{"inputChannel":"A"},{"inputChannel":"B","threshold":2.5}]}})")));
    // Clears the mark after reading, so the later check on Modified depends on the edits made in
    // the page.
    m->SetModified(false);
    TFormHalvetModuleEditorEventCounter page;
    const THalvetChannelList channels = halvetgui::makeChannels({ "Tuer" });
    page.SetChannelList(&channels);
    ASSERT_TRUE(page.LoadModule(m.get()));
    EXPECT_FALSE(page.ResetAction()->isEnabled()); // no app
    QTreeWidget* tree = page.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // Channels are split by whether they have a threshold: "A" has none and goes below the first
    // top-level item, "B" with 2.5 below the second.
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
    // The number is formatted with the default locale, so the expected text is built the same way
    // and the test does not depend on the decimal sign.
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(4), QLocale().toString(2.5));
    EXPECT_TRUE(page.ChannelGrid()->isRowReadOnly("InputChannelName"));

    // Without a channel the chooser warns.
    page.ChannelGrid()->rowButton("InputChannelName")->click();
    EXPECT_EQ(answers.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList({ "Bitte ein EventCounter-Signal selektieren!" }));

    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_NE(page.SelectedChannel(), nullptr);
    // The selected channel counts without a threshold, so the row for it is hidden; it returns
    // when "B" is selected further down.
    EXPECT_TRUE(page.ChannelGrid()->isRowHidden("ThresholdValue"));
    typeText(page.ChannelGrid(), "InputChannelName", "Getippt");
    EXPECT_EQ(m->EventCounterChannels[0]->InputChannelName, "Getippt");
    // The edit has to reach the tree as well as the module, since both show the input name.
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Getippt");
    EXPECT_TRUE(m->Modified());

    pickSignal("Tuer");
    page.ChannelGrid()->rowButton("InputChannelName")->click();
    EXPECT_EQ(m->EventCounterChannels[0]->InputChannelName, "Tuer");

    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    EXPECT_FALSE(page.ChannelGrid()->isRowHidden("ThresholdValue"));
    page.DeleteAction()->trigger();
    ASSERT_EQ(m->EventCounterChannels.size(), 1u);
    // Deleting the shown channel has to drop the selection too, otherwise the grid would go on
    // pointing at an object that no longer exists.
    EXPECT_EQ(page.SelectedChannel(), nullptr);
    // The grid shows nothing and writes nothing into the freed channel.
    typeText(page.ChannelGrid(), "OutputChannelName", "x");
    page.AddThresholdAction()->trigger();
    ASSERT_EQ(m->EventCounterChannels.size(), 2u);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
    // The new threshold channel starts with an empty input and 0.0. The "x" typed after the
    // deletion appears in neither channel.
    EXPECT_EQ(qz::JsonToCompact((*m->ToJSONObject())["config"]),
        R"({"channels":[{"inputChannel":"Tuer","eventType":"Rising"},{"inputChannel":"","eventType":"Rising","threshold":0.0}]})");
}

TEST_F(EventCounterPageTest, ResetCallsTheModuleAndReportsItsOutcome)
{
    nlohmann::json entry;
    // Scripts two answers for the reset of instance "EC", used up in order: first result 0, then
    // result 1 with the error text "x".
    entry["halvet"] = {
        { "state", "Running" },
        { "calls",
            { { "EC.reset", nlohmann::json::array({ { { "result", 0 } }, { { "result", 1 }, { "error", "x" } } }) } } }
    };
    THalvetAppV2* app = startApp(entry);
    // The module name is the instance name sent with the call, so it has to be "EC" to match the
    // scripted "EC.reset".
    auto m = NewHalvetModule<THalvetModuleEventCounterSettingsV2>(QStringLiteral("EC"), QStringLiteral("eventcounter"));
    TFormHalvetModuleEditorEventCounter page;
    page.SetConfig(nullptr, app);
    ASSERT_TRUE(page.LoadModule(m.get()));
    ASSERT_TRUE(page.ResetAction()->isEnabled());
    LogLines log;
    page.ResetAction()->trigger();
    page.ResetAction()->trigger();
    EXPECT_TRUE(log.all().contains(QStringLiteral("%1:Reset aller Counter-Signale erfolgreich!").arg(int(lml_info))));
    EXPECT_TRUE(
        log.all().contains(QStringLiteral("%1:Fehler beim Reset der Counter-Signale: x").arg(int(lml_warning))));
    // Both results came from the module itself and go to the log only; the message box is kept for
    // a call that the device rejects.
    EXPECT_TRUE(answers.texts(qz::ScriptedPrompts::CallKind::Message).isEmpty());

    // A module the device does not know: "ERR", then "ERR?" and its reply in the warning box.
    m->SetModuleName(QStringLiteral("Other"));
    page.ResetAction()->trigger();
    QStringList sent;
    for (const QString& l : sim->received("H1", "halvet"))
        if (l.startsWith("modules:call") || l == "ERR?")
            sent << l;
    // Two calls for "EC", one for "Other" and the error query that follows it make four.
    ASSERT_EQ(sent.size(), 4);
    const QString prefix = QStringLiteral("modules:call:instance:json? dyn,");
    ASSERT_TRUE(sent[0].startsWith(prefix));
    // The parameters travel as Base64 after the fixed prefix. The pattern ".*" addresses all
    // counters of the instance.
    EXPECT_EQ(DecodeBase64ToString(sent[0].mid(prefix.size())),
        R"({"instance":"EC","function":"reset","params":{"counter":".*"}})");
    EXPECT_EQ(sent[3], "ERR?");
    const QStringList warnings = answers.texts(qz::ScriptedPrompts::CallKind::Message);
    ASSERT_EQ(warnings.size(), 1);
    // Only the beginning is compared, because the device's own reply follows it.
    EXPECT_TRUE(warnings[0].startsWith(
        "Fehler aufgetreten! Bitte prüfen ob ihre Halvet Version diese Funktion bereits unterstützt.  Meldung: "))
        << warnings[0].toStdString();
}

using VandorPageTest = halvetgui::ModuleEditorTest;

TEST_F(VandorPageTest, VandorAndCirrovaAreEditedOnTheRawJsonPage)
{
    // A null result means that no special page is registered for the module type.
    EXPECT_EQ(FindModuleEditorPage(*NewHalvetModule<THalvetModuleVandorSettingsV2>()), nullptr);
    EXPECT_EQ(FindModuleEditorPage(*NewHalvetModule<THalvetModuleCirrovaSettingsV2>()), nullptr);
    auto v = NewHalvetModule<THalvetModuleVandorSettingsV2>();
    TFormModuleJsonEditor page;
    ASSERT_TRUE(page.LoadModule(v.get()));
    // Setting the text is enough to have it read. The baud rate is a word here, so the text is
    // refused and the bitrate stays at 500000.
    page.Editor()->setText(R"({"module":"Vandor","factory":"vandor","config":{"baudrate":"schnell"}})");
    EXPECT_FALSE(page.Status()->IsOk());
    EXPECT_EQ(v->Bitrate, 500000);
    page.Editor()->setText(R"({"module":"Vandor","factory":"vandor","config":{"baudrate":250000}})");
    EXPECT_TRUE(page.Status()->IsOk());
    EXPECT_EQ(v->Bitrate, 250000);
}

using CirrovaPageTest = halvetgui::ModuleEditorTest;

TEST_F(CirrovaPageTest, PasswordEditedOnTheJsonPageIsNeverLogged)
{
    // Created before the first FromJSON, so messages from reading the old password would be caught
    // as well.
    LogLines log;
    auto c = NewHalvetModule<THalvetModuleCirrovaSettingsV2>();
    ASSERT_TRUE(c->FromJSON(QString::fromUtf8(
        R"({"module":"Cloud","factory":"cirrova","config":{"brokerUserId":"u","brokerUserPassword":"alt-geheim"}})")));
    TFormModuleJsonEditor page;
    ASSERT_TRUE(page.LoadModule(c.get()));
    page.Editor()->setText(
        R"({"module":"Cloud","factory":"cirrova","config":{"brokerUserId":"u","brokerUserPassword":"neu-geheim"}})");
    EXPECT_TRUE(page.Status()->IsOk());
    EXPECT_EQ(c->BrokerPassword, "neu-geheim");
    // A text where a number is expected makes the read fail; the interval stays at 1000 and the
    // password taken over before is kept.
    page.Editor()->setText(R"({"module":"Cloud","factory":"cirrova","config":{"pollingInterval":"oft"}})");
    EXPECT_FALSE(page.Status()->IsOk());
    EXPECT_EQ(c->PollingIntervalMs, 1000u);
    // Shows that the module still holds the password, so its absence from the log means something.
    EXPECT_TRUE(c->ToJSON().contains("neu-geheim"));
    // Both the old and the new password contain "geheim", so one search covers the two.
    EXPECT_FALSE(log.all().contains("geheim")) << log.all().toStdString();
}

} // namespace
