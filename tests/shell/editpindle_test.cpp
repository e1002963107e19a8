// The I/O-module editor against the module simulator on a pty pair: the page of each model and the
// rows of "Allgemein", edits that reach the module object (and only on writing the module), the
// battery monitor's warning, the script import and the exports read back by outside readers
// (canmatrix, openpyxl), and the live page with its timer driven by the test.
//
// With QZ_SHOT_DIR set, the tests also save pictures of the model pages there (run under Xvfb).

#include "shell_test_helpers.h"

#include "base/gui/qzDlgText.h"
#include "base/qzException.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "platform/os/qzTextCodec.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/pindle/qzPindleModels.h"
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"
#include "qz/qzDevices/gui/qzPindleDlgConsole.h"
#include "shell/vrkFormEditPindle.h"
#include "support/pindlesim/pindleSimClient.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

// A module class the editor has no page for.
class TUnknownPindle : public TPindleDevice {
public:
    using TPindleDevice::TPindleDevice;
    // The overrides return false, zero or empty strings and touch no communication object, so an
    // instance works without a port. What sets the class apart for the editor is its type alone.
    bool GetCurrentValue(int, double&, TDateTime&) override { return false; }
    double GetCurrentValue(int) override { return 0; }
    QString GetDBC(bool) override { return {}; }
    QString GetScpiConfigScript() override { return {}; }
};

namespace {

using Kind = qz::ScriptedPrompts::CallKind;

// Shared setup for all tests here: one editor form, one simulated module and the lists in which
// error reports and log lines are collected. The tests drive the form through its actions and grid
// editors, then compare three places: the module object, the commands the simulator received and
// the collected messages.
class EditPindleTest : public ::testing::Test {
protected:
    // Both hooks are installed before a test shows a module, so messages raised while connecting
    // are collected too.
    void SetUp() override
    {
        // The lambda captures the fixture, so the reporter must not outlive it. TearDown sets it
        // back to null for that reason.
        qz::setErrorReporter([this](const QString&, const QString& message) { errors << message; });
        listener = std::make_unique<TqzLoggerListener>();
        // Levels are compared by order: up to lml_error a line gets the prefix "E:", above that
        // and up to lml_info it gets "I:", and anything beyond is dropped. Tests that look for a
        // log line have to include the prefix.
        listener->OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel level) {
            if (level <= lml_info)
                logged << (level <= lml_error ? QStringLiteral("E:") : QStringLiteral("I:")) + s;
        };
    }
    // The form is hidden and detached first, while the hooks are still installed, so messages from
    // closing it land in the lists and not in a reporter that is already gone.
    void TearDown() override
    {
        if (form.isVisible())
            form.BeforeHide();
        // The form refers to a module owned by the fixture or by a test. It lets go here, before
        // the members are destroyed.
        form.SetEditObject(nullptr);
        listener.reset();
        qz::setErrorReporter(nullptr);
    }

    // A module of the class on a simulated module of the model, shown in the editor.
    template <typename T> T* show(const QString& model, const QByteArray& config = {})
    {
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in
        // a function that returns a pointer. After a failed start the helper carries on and the
        // test reports follow-up failures as well.
        EXPECT_TRUE(sim.start(model, config)) << sim.line.error().toStdString() << sim.module.error().toStdString();
        auto m = std::make_unique<T>();
        auto comm = std::make_unique<TPindleCommunicationSerialEx>();
        comm->Serial()->setPortName(sim.port());
        m->SetComm(std::move(comm));
        // The typed pointer is taken before ownership moves to the base class member. Moving a
        // unique_ptr leaves the object where it is, so the pointer stays valid as long as `module`
        // holds it; callers must not delete it.
        T* raw = m.get();
        module = std::move(m);
        form.resize(1000, 700);
        // The object is set first, then the form is shown, and BeforeShow comes last because it
        // works on the object already set. Tests that build their own module keep the same order.
        form.SetEditObject(raw);
        form.show();
        form.BeforeShow();
        return raw;
    }
    // Names come back in the fixed order of the array, whatever the tab order. Comparing the
    // result with a list of one name therefore proves two things at once: that page is shown and
    // the other four are not.
    QStringList shownModelPages() const
    {
        QStringList out;
        for (const char* name : { "tsVamo4", "tsVamo1", "tsKrell", "tsVamo5", "tsPowlet" })
            if (form.PageShown(name))
                out << QString::fromLatin1(name);
        return out;
    }
    // The cast yields null when the row's editor is of another widget type. `choose` checks for
    // that; tests that dereference the result directly depend on naming the right type for the
    // row.
    template <typename W> W* editor(const char* grid, const char* row) const
    {
        return qobject_cast<W*>(form.Grid(grid)->editor(QString::fromLatin1(row)));
    }
    // Selects by visible caption, as a user would. An ASSERT in here leaves only this helper, so
    // the calling test goes on after a failure. Picking the caption that is already current
    // changes no index and so sends no change signal; tests have to choose a different one to
    // cause an edit.
    void choose(const char* grid, const char* row, const QString& caption)
    {
        auto* cb = editor<QComboBox>(grid, row);
        ASSERT_NE(cb, nullptr) << row;
        // findText matches the whole caption exactly, including case and runs of spaces, and
        // returns -1 if there is none.
        const int index = cb->findText(caption);
        ASSERT_GE(index, 0) << caption.toStdString();
        cb->setCurrentIndex(index);
    }
    // Does nothing unless the variable is set. The result of saving is ignored, so a missing
    // directory loses the picture but fails no test.
    void shot(const QString& name)
    {
        const QByteArray dir = qgetenv("QZ_SHOT_DIR");
        if (!dir.isEmpty())
            form.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // The order of the members matters, since they are destroyed in reverse: the form goes before
    // the module it displayed, the module before the simulator at the other end of its serial
    // port, and the environment last.
    shelltest::ShellEnv env;
    std::unique_ptr<TqzLoggerListener> listener;
    QStringList logged;
    QStringList errors;
    qztest::SimulatedModule sim;
    std::unique_ptr<TPindleDevice> module;
    TFormEditPindle form;
};

// Runs through the models with a single form, so it also covers switching the editor from one
// module class to another without pages of the previous one staying visible.
TEST_F(EditPindleTest, EachModelShowsItsPage)
{
    struct Case {
        const char* model;
        // A factory instead of an object, so that each round builds its module only after its own
        // simulator is running.
        std::function<std::unique_ptr<TPindleDevice>()> make;
        const char* page;
        const char* caption;
    } cases[] = {
        { "Vamo4", [] { return std::make_unique<TPindleDeviceVamo4>(); }, "tsVamo4", "Vamo4 - Modul" },
        { "Vamo3", [] { return std::make_unique<TPindleDevice8Analog>(); }, "tsVamo1", "Vamo3 - Modul" },
        { "KRELL", [] { return std::make_unique<TPindleDeviceKrell>(); }, "tsKrell", "Vamo6 - Modul" },
        { "Vamo5", [] { return std::make_unique<TPindleDeviceVamo5>(); }, "tsVamo5", "Vamo5" },
        { "Powlet", [] { return std::make_unique<TPindleDevicePowlet>(); }, "tsPowlet", "Powlet" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        qztest::SimulatedModule line;
        ASSERT_TRUE(line.start(QString::fromLatin1(c.model)));
        auto m = c.make();
        auto comm = std::make_unique<TPindleCommunicationSerialEx>();
        comm->Serial()->setPortName(line.port());
        m->SetComm(std::move(comm));
        form.SetEditObject(m.get());
        form.show();
        form.BeforeShow();
        EXPECT_EQ(shownModelPages(), QStringList { QString::fromLatin1(c.page) });
        EXPECT_EQ(form.Pages()->tabText(form.Pages()->indexOf(form.Page(c.page))), QString::fromLatin1(c.caption));
        // Whatever the model, the editor opens on the general page; the model's own page has to be
        // selected.
        EXPECT_EQ(form.Pages()->currentWidget(), form.Page("tsInfo"));
        EXPECT_EQ(form.ModuleIcon()->item(0)->text(), QString::fromLatin1(c.model));
        EXPECT_EQ(form.MeasureList()->topLevelItemCount(), m->SensorCount());
        // This class has the two message id rows in its own "krell" grid, so the general page
        // hides them. The status id row stays visible for all five models.
        const bool krell = qobject_cast<TPindleDeviceKrell*>(m.get()) != nullptr;
        EXPECT_EQ(form.Grid("info")->isRowHidden(QStringLiteral("MsgID_1234")), krell);
        EXPECT_EQ(form.Grid("info")->isRowHidden(QStringLiteral("MsgID_5678")), krell);
        EXPECT_FALSE(form.Grid("info")->isRowHidden(QStringLiteral("ID_ModulStatus")));
        // The page must be current before the picture is taken, or the picture would show the
        // general page.
        form.Pages()->setCurrentWidget(form.Page(c.page));
        shot(QStringLiteral("pindle-%1").arg(QString::fromLatin1(c.model)));
        form.BeforeHide();
        // Module and simulator are local to the round and die at its end, so the form has to
        // release the module here; TearDown would be too late.
        form.SetEditObject(nullptr);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(EditPindleTest, GeneralPageShowsAndCopiesTheCommonSettings)
{
    // The configuration takes the status id command away from the simulated module. The hidden
    // rows and the absent command further down both depend on it.
    TPindleDevice* m = show<TPindleDeviceVamo5>(QStringLiteral("Vamo5"), R"({"remove":["can:id_status"]})");
    qz::PropertyGrid* info = form.Grid("info");
    EXPECT_EQ(editor<QComboBox>("info", "Baudrate")->currentText(), QStringLiteral("500 kbits/s"));
    EXPECT_EQ(editor<QSpinBox>("info", "MsgID_1234")->value(), 80);
    // Extended ids keep bit 31 on the page.
    EXPECT_EQ(editor<QDoubleSpinBox>("info", "ID_ModulInfo")->value(), 2147499686.0);
    // A module without status messages hides both rows.
    EXPECT_TRUE(info->isRowHidden(QStringLiteral("ID_ModulStatus")));
    EXPECT_TRUE(info->isRowHidden(QStringLiteral("IntervalStatusMsg")));

    // Showing the module has already caused traffic. Clearing it makes the empty list below a
    // statement about the two edits alone.
    sim.module.clearReceived();
    choose("info", "Baudrate", QStringLiteral("1 Mbit/s"));
    editor<QSpinBox>("info", "MsgID_5678")->setValue(333);
    // The object holds the rate in kbit/s, so the caption "1 Mbit/s" becomes 1000.
    EXPECT_EQ(m->CAN()->Baudrate(), 1000u);
    EXPECT_EQ(m->CAN()->MsgID_5678(), 333u);
    EXPECT_TRUE(sim.module.received().isEmpty()); // nothing goes to the module before writing

    form.Action(QStringLiteral("actWriteSettings"))->trigger();
    const QStringList sent = sim.module.received();
    EXPECT_TRUE(sent.contains(QStringLiteral("can:baud 1000"))) << sent.join('\n').toStdString();
    // The trailing space limits the match to the command with a value; a query ending in a
    // question mark would not be counted.
    EXPECT_TRUE(sent.filter(QStringLiteral("can:id_status ")).isEmpty());
    // Saving has to be the last command, because values sent after it would not be part of what is
    // saved.
    EXPECT_EQ(sent.last(), QStringLiteral("*SAV 0"));
    EXPECT_TRUE(logged.contains(
        QStringLiteral("I:") + m->DeviceName() + QStringLiteral(": Einstellungen in Modul geschrieben!")));
}

// Covers the rows this model has on its own page, and the relay switch, which unlike the settings
// goes to the module at once.
TEST_F(EditPindleTest, KrellPageStoresTheFourHertzValue)
{
    auto* k = show<TPindleDeviceKrell>(QStringLiteral("KRELL"));
    EXPECT_EQ(form.Grid("krell")->row(QStringLiteral("MsgID_1234")).caption, QStringLiteral("ADC 1 - 4:"));
    EXPECT_EQ(form.Grid("krell")->row(QStringLiteral("MsgID_5678")).caption, QStringLiteral("ADC 5 u. Pt100:"));
    // The caption speaks of 250 ms while the stored and transmitted value is 251, so the number
    // cannot be derived from the text. The run of spaces belongs to the caption and must match.
    choose("krell", "DecimationFactor", QStringLiteral("4 Hz        - Alle 250 ms"));
    EXPECT_EQ(k->DecimationFactor(), 251u);
    editor<QSpinBox>("krell", "Threshold2")->setValue(1234);
    EXPECT_EQ(k->RelaisThreshold(2), 1234);
    sim.module.clearReceived();
    form.Action(QStringLiteral("actWriteSettings"))->trigger();
    EXPECT_TRUE(sim.module.received().contains(QStringLiteral("adc:decimation 251")))
        << sim.module.received().join('\n').toStdString();

    // Cleared again so that the comparison can demand exactly one command: SetDOut(1) sends the
    // relay command without any write action.
    sim.module.clearReceived();
    form.SetDOut(1);
    EXPECT_EQ(sim.module.received(), QStringList { QStringLiteral("digital:relais1 1") });
    shot(QStringLiteral("pindle-krell-page"));
}

TEST_F(EditPindleTest, BatteryMonitorWarnsAboutTheStandbyInterval)
{
    auto* p = show<TPindleDevicePowlet>(QStringLiteral("Powlet"));
    const QString warning
        = QStringLiteral("Messintervall prüfen! Es können nur 100 Messwerte im Standby gespeichert werden.");
    // All five cases fit the rule wakeup > 100 * interval. 500/5 gives exactly 100 values and
    // passes; 504/5 gives 100.8 and warns, which a truncating integer division would miss. With
    // interval 0, 600 > 0 warns without a division by zero, and 0 > 0 stays quiet.
    struct Case {
        uint32_t wakeup, interval;
        bool warns;
    } cases[] = { { 600, 5, true }, { 500, 5, false }, { 504, 5, true }, { 600, 0, true }, { 0, 0, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.wakeup).arg(c.interval).toStdString());
        // Prompts add up over the rounds; without clearing, a warning from an earlier case would
        // be counted again.
        env.prompts.clear();
        editor<QDoubleSpinBox>("powlet", "WakeuptTime_sec")->setValue(c.wakeup);
        editor<QDoubleSpinBox>("powlet", "MeasureTime_sec")->setValue(c.interval);
        // Both edits must have reached the object before writing. ASSERT, because the warning
        // would otherwise be judged on other numbers than those of the case.
        ASSERT_EQ(p->WakeuptTime_sec(), c.wakeup);
        ASSERT_EQ(p->MeasureTime_sec(), c.interval);
        sim.module.clearReceived();
        form.Action(QStringLiteral("actWriteSettings"))->trigger();
        EXPECT_EQ(env.prompts.texts(Kind::Message), c.warns ? QStringList { warning } : QStringList {});
        // The write goes on either way.
        EXPECT_TRUE(sim.module.received().contains(QStringLiteral("powlet:wakeup_time %1").arg(c.wakeup)));
    }
}

TEST_F(EditPindleTest, BatteryMonitorClockIsWrittenAfterConfirmation)
{
    show<TPindleDevicePowlet>(QStringLiteral("Powlet"));
    sim.module.clearReceived();
    // The answer is queued before the call, since the question is asked and answered inside
    // WritePowletClock. After "No" the clock command must not be sent at all.
    env.prompts.answerQuestion(qz::pbNo);
    form.WritePowletClock();
    EXPECT_TRUE(sim.module.received().filter(QStringLiteral("powlet:rtc ")).isEmpty());
    env.prompts.answerQuestion(qz::pbYes);
    // Taken before the call as the reference for the time sent.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    form.WritePowletClock();
    const QStringList set = sim.module.received().filter(QStringLiteral("powlet:rtc "));
    ASSERT_EQ(set.size(), 1);
    // mid(11) skips the 11 characters of "powlet:rtc ", leaving the time in milliseconds since the
    // epoch. The tolerance of 5000 allows five seconds between taking the reference and sending.
    EXPECT_NEAR(set[0].mid(11).toDouble(), double(before), 5000.0);
    EXPECT_TRUE(logged.contains(QStringLiteral("I:RTC erfogreich gespeichert!")));
}

TEST_F(EditPindleTest, ImportSendsEveryLineAndReadsTheModuleAgain)
{
    auto* m = show<TPindleDeviceVamo4>(QStringLiteral("Vamo4"));
    const QString file = env.dir.filePath(QStringLiteral("import.scpi"));
    // Written by an older program in Windows-1252, with blank lines and a line the module rejects.
    qztest::writeFile(file,
        qz::toWindows1252(QStringLiteral(
            "system:comment \"Prüfstand\"\r\n\r\n   \r\n  can:baud 250  \r\nunbekannt:befehl 1\r\ntc:default 7\r\n")));
    sim.module.clearReceived();
    env.prompts.answerFile(file);
    form.Action(QStringLiteral("actImportScpi"))->trigger();
    const QStringList sent = sim.module.received();
    // Guards the access to sent[4] below.
    ASSERT_GE(sent.size(), 5);
    EXPECT_EQ(sent.mid(0, 4),
        (QStringList { QStringLiteral("system:comment \"Prüfstand\""), QStringLiteral("can:baud 250"),
            QStringLiteral("unbekannt:befehl 1"), QStringLiteral("tc:default 7") }));
    EXPECT_EQ(sent[4], QStringLiteral("*idn?")); // read again after the last line
    EXPECT_EQ(m->CAN()->Baudrate(), 250u);
    EXPECT_EQ(m->DeviceComment(), QStringLiteral("Prüfstand"));
    EXPECT_EQ(editor<QComboBox>("info", "Baudrate")->currentText(), QStringLiteral("250 kbits/s"));
    // The rejected line gives one error entry and does not end the import: the command after it is
    // still sent, and the three accepted lines are logged as information.
    EXPECT_EQ(logged.filter(QStringLiteral("E:")).filter(QStringLiteral("Cmd: unbekannt:befehl 1")).size(), 1);
    EXPECT_EQ(logged.filter(QStringLiteral("I:")).filter(QStringLiteral(" - Cmd: ")).size(), 3);
    EXPECT_EQ(env.prompts.calls()[0].title, QStringLiteral("SCPI-Datei auswählen"));
}

// A round trip: the exported file is checked byte by byte and then imported again through the same
// form.
TEST_F(EditPindleTest, ScriptExportIsUtf8AndImportsAgain)
{
    auto* m = show<TPindleDeviceVamo4>(QStringLiteral("Vamo4"));
    m->SetDeviceComment(QStringLiteral("Prüfstand"));
    const QString file = env.dir.filePath(QStringLiteral("modul.scpi"));
    env.prompts.answerFile(file);
    form.Action(QStringLiteral("actExportScpi"))->trigger();
    EXPECT_TRUE(env.prompts.calls()[0].dir.endsWith(QStringLiteral("Pindle-Vamo4_") + m->Serialnumber() + ".scpi"));
    const QByteArray bytes = qztest::readFile(file);
    // The comparison is on raw bytes, so a changed line ending or another encoding would fail
    // here.
    EXPECT_EQ(bytes, m->GetScpiConfigScript().toUtf8());
    EXPECT_TRUE(bytes.contains(QStringLiteral("Prüfstand").toUtf8()));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));

    // The object gets a different comment first; otherwise the check at the end would hold even if
    // the import did nothing.
    m->SetDeviceComment(QStringLiteral("anders"));
    sim.module.clearReceived();
    env.prompts.answerFile(file);
    form.Action(QStringLiteral("actImportScpi"))->trigger();
    EXPECT_TRUE(sim.module.received().contains(QStringLiteral("system:comment \"Prüfstand\"")));
    EXPECT_EQ(m->DeviceComment(), QStringLiteral("Prüfstand"));
}

TEST_F(EditPindleTest, DbcExportIsExactUtf8ReadByCanmatrix)
{
    auto* m = show<TPindleDeviceVamo4>(QStringLiteral("Vamo4"));
    const QString file = env.dir.filePath(QStringLiteral("Pindle-Vamo4.dbc"));
    env.prompts.answerFile(file);
    form.Action(QStringLiteral("actExportDbc"))->trigger();
    EXPECT_TRUE(env.prompts.calls()[0].dir.endsWith(QStringLiteral("Pindle-Vamo4.dbc")));
    const QByteArray bytes = qztest::readFile(file);
    EXPECT_EQ(bytes, m->GetDBC(true).toUtf8());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    QByteArray out, err;
    // The script prints each frame id in decimal on a line of its own. runPython must return 0; on
    // failure the error output of the interpreter becomes the test message.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import sys, canmatrix.formats\n"
                                               "db = canmatrix.formats.loadp_flat(sys.argv[1])\n"
                                               "for f in db.frames: print(f.arbitration_id.id)\n"),
                  { file }, &out, {}, &err),
        0)
        << err.constData();
    const QStringList ids = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    // The list is searched for whole entries, so an id such as 190 would not pass for 90.
    EXPECT_TRUE(ids.contains(QStringLiteral("90"))) << out.constData();
    EXPECT_TRUE(ids.contains(QStringLiteral("91"))) << out.constData();
}

TEST_F(EditPindleTest, InformationExportsAreReadBack)
{
    show<TPindleDeviceVamo5>(QStringLiteral("Vamo5"));
    const QString xlsx = env.dir.filePath(QStringLiteral("info.xlsx"));
    env.prompts.answerFile(xlsx);
    form.Action(QStringLiteral("actExportExcel"))->trigger();
    QByteArray out, err;
    // Empty cells are left out before joining with "|", so the expected rows do not depend on how
    // many blank columns the sheet has.
    ASSERT_EQ(qztest::runPython(
                  QStringLiteral(
                      "import sys, openpyxl\n"
                      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                      "for r in ws.iter_rows(values_only=True): print('|'.join(str(v) for v in r if v is not None))"),
                  { xlsx }, &out, {}, &err),
        0)
        << err.constData();
    const QStringList rows = QString::fromUtf8(out).split('\n');
    EXPECT_EQ(rows[0], QStringLiteral("Informationen"));
    EXPECT_TRUE(rows.contains(QStringLiteral("Gerätemodell|Vamo5")));
    EXPECT_TRUE(rows.contains(QStringLiteral("CAN Bus - Einstellungen")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Bitrate|500 kbits/s")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Kommentar|Halle 3")));

    const QString csv = env.dir.filePath(QStringLiteral("info.csv"));
    env.prompts.answerFile(csv);
    form.Action(QStringLiteral("actExportCsv"))->trigger();
    const QString text = QString::fromUtf8(qztest::readFile(csv));
    // The text is searched with its line breaks, which proves CRLF endings and that the bit rate
    // stands on a line of its own, with a comma as separator.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Informationen\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nBitrate,500 kbits/s\r\n")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Follows the selection in the sensor list: the grid beside it always has to show and edit the
// selected sensor, and only that one.
TEST_F(EditPindleTest, SensorPagesFocusTheFirstSensorAndTakeEveryEdit)
{
    auto* m = show<TPindleDeviceVamo4>(QStringLiteral("Vamo4"));
    form.Pages()->setCurrentWidget(form.Page("tsVamo4"));
    QListWidget* list = form.SensorList("tsVamo4");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_DOUBLE_EQ(editor<QDoubleSpinBox>("vamo4sensor", "Value")->value(), 20.5);
    // Sensors 0 and 2 read 20.5 and 22.5, so the changed value shows that the grid really moved to
    // the other sensor.
    list->setCurrentRow(2);
    EXPECT_DOUBLE_EQ(editor<QDoubleSpinBox>("vamo4sensor", "Value")->value(), 22.5);
    editor<QDoubleSpinBox>("vamo4sensor", "ScaleFactor")->setValue(2.5);
    editor<QDoubleSpinBox>("vamo4sensor", "Offset")->setValue(-1.25);
    EXPECT_DOUBLE_EQ(m->Sensor(2)->ScaleFactor(), 2.5);
    EXPECT_DOUBLE_EQ(m->Sensor(2)->Offset(), -1.25);
    // The first sensor was selected before; its factor of 1.0 shows that the edit did not also
    // reach the previous selection.
    EXPECT_DOUBLE_EQ(m->Sensor(0)->ScaleFactor(), 1.0);
    EXPECT_EQ(form.Grid("vamo4sensor")->tree()->topLevelItem(0)->text(0),
        QStringLiteral("Sensor-Parameter: ") + m->Sensor(2)->Name());
    shot(QStringLiteral("pindle-vamo4-page"));
    // Leaving the page and coming back puts the selection on the first sensor again, although row
    // 2 was selected before.
    form.Pages()->setCurrentWidget(form.Page("tsInfo"));
    form.Pages()->setCurrentWidget(form.Page("tsVamo4"));
    EXPECT_EQ(list->currentRow(), 0);
}

TEST_F(EditPindleTest, RtdInputTypeAndValues)
{
    auto* m = show<TPindleDeviceVamo5>(QStringLiteral("Vamo5"));
    form.Pages()->setCurrentWidget(form.Page("tsVamo5"));
    // List row and sensor index agree, so row 1 is checked against Sensor(1) below.
    form.SensorList("tsVamo5")->setCurrentRow(1);
    EXPECT_EQ(editor<QComboBox>("vamo5sensor", "SensorType")->currentText(), QStringLiteral("PT1000"));
    EXPECT_DOUBLE_EQ(editor<QDoubleSpinBox>("vamo5sensor", "Value")->value(), 22.5);
    EXPECT_DOUBLE_EQ(editor<QDoubleSpinBox>("vamo5sensor", "Resistance")->value(), 109.4);
    choose("vamo5sensor", "SensorType", QStringLiteral("PT100"));
    EXPECT_EQ(m->Sensor(1)->SensorType(), rtdPT100);
    shot(QStringLiteral("pindle-vamo5-page"));
}

TEST_F(EditPindleTest, LivePageAppendsAPointPerTick)
{
    auto* m = show<TPindleDeviceVamo4>(QStringLiteral("Vamo4"));
    form.Pages()->setCurrentWidget(form.Page("tsMeasure"));
    // Marking a sensor activates it and adds its curve in a window of its own: two marked sensors
    // give two curves and two windows, and the unmarked sensor 1 stays inactive.
    form.SetSensorMeasured(m->Sensor(0), true);
    form.SetSensorMeasured(m->Sensor(3), true);
    EXPECT_TRUE(m->Sensor(0)->Active());
    EXPECT_FALSE(m->Sensor(1)->Active());
    EXPECT_EQ(form.Curve()->Count(), 2);
    EXPECT_EQ(form.Curve()->subWindowCount(), 2);

    form.Action(QStringLiteral("actStartMeasurement"))->trigger();
    EXPECT_TRUE(form.MeasureTimer()->isActive());
    EXPECT_EQ(form.MeasureTimer()->interval(), 1000);
    // While measuring, the list is locked so that the set of sensors cannot be changed by hand,
    // and the start and stop actions swap their enabled state.
    EXPECT_FALSE(form.MeasureList()->isEnabled());
    EXPECT_FALSE(form.Action(QStringLiteral("actStartMeasurement"))->isEnabled());
    EXPECT_TRUE(form.Action(QStringLiteral("actStopMeasurement"))->isEnabled());
    EXPECT_EQ(form.Curve()->Item(0).Symbol(), VERURI_SYMBOL_FATDOT);

    // The test is the clock: three ticks, three points of each ticked sensor.
    for (int i = 0; i < 3; ++i) {
        form.MeasureTimerTick();
        EXPECT_TRUE(form.MeasureTimer()->isActive());
    }
    EXPECT_EQ(m->Sensor(0)->Channel()->length(), 3);
    EXPECT_EQ(m->Sensor(3)->Channel()->length(), 3);
    // Sensor 1 was never marked, so the ticks must leave its channel empty.
    EXPECT_EQ(m->Sensor(1)->Channel()->length(), 0);
    shot(QStringLiteral("pindle-live-page"));

    form.Action(QStringLiteral("actStopMeasurement"))->trigger();
    EXPECT_FALSE(form.MeasureTimer()->isActive());
    EXPECT_TRUE(form.MeasureList()->isEnabled());
    // Unmarking is the reverse: the sensor becomes inactive and its curve goes, leaving one of
    // two.
    form.SetSensorMeasured(m->Sensor(3), false);
    EXPECT_FALSE(m->Sensor(3)->Active());
    EXPECT_EQ(form.Curve()->Count(), 1);

    // A read error is logged and the measurement goes on.
    form.Action(QStringLiteral("actStartMeasurement"))->trigger();
    // Stopping the simulated line makes the next read fail. The error must not leave
    // MeasureTimerTick, and the timer has to keep running.
    sim.line.stop();
    form.MeasureTimerTick();
    EXPECT_TRUE(form.MeasureTimer()->isActive());
    // Hiding the form during a running measurement stops the timer and removes the remaining
    // curve, without the stop action being used.
    form.BeforeHide();
    EXPECT_FALSE(form.MeasureTimer()->isActive());
    EXPECT_EQ(form.Curve()->Count(), 0);
}

TEST_F(EditPindleTest, DbcConfigurationIsShownInTheTextDialog)
{
    auto* m = show<TPindleDeviceVamo4>(QStringLiteral("Vamo4"));
    QString title, text;
    // Queued before the action is triggered, because trigger() does not return while the dialog is
    // open. The lambda runs in the dialog's event loop, and the captured locals are still alive
    // then.
    QTimer::singleShot(0, [&] {
        // The test holds no pointer to the dialog, so it is searched for among the top-level
        // widgets; the visibility check passes over instances that are not open.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<TFormDlgText*>(w); dlg && dlg->isVisible()) {
                title = dlg->windowTitle();
                text = dlg->Memo()->toPlainText();
                // Has to come after title and text are read; closing the dialog lets trigger()
                // return.
                dlg->reject();
            }
    });
    form.Action(QStringLiteral("actShowDbc"))->trigger();
    EXPECT_EQ(title, QStringLiteral("DBC Config: Pindle-Vamo4"));
    // The text widget returns plain line feeds, so the CRLF of the generated text is converted
    // before comparing.
    EXPECT_EQ(text, m->GetDBC(true).split(QStringLiteral("\r\n")).join('\n'));
}

TEST_F(EditPindleTest, ConsoleOpensForTheModule)
{
    auto* m = show<TPindleDeviceVamo5>(QStringLiteral("Vamo5"));
    QString title;
    // The same approach as for the text dialog, except that the console is closed by typing "exit"
    // and Return into it, which also proves that it takes keyboard input.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* console = qobject_cast<TFormPindleConsole*>(w); console && console->isVisible()) {
                title = console->windowTitle();
                QTest::keyClicks(console->Console1(), QStringLiteral("exit"));
                QTest::keyClick(console->Console1(), Qt::Key_Return);
            }
    });
    form.Action(QStringLiteral("actConsole"))->trigger();
    EXPECT_EQ(title, QStringLiteral("Verbunden mit ") + m->DeviceName());
}

// Setting the object is accepted; the error comes only from FillForms, which is called directly
// here so that the exception reaches the test.
TEST_F(EditPindleTest, ModuleOfAnUnknownClassRaises)
{
    TUnknownPindle m;
    m.SetModel(QStringLiteral("Vamo9"));
    form.SetEditObject(&m);
    try {
        form.FillForms();
        // Reached only if nothing was thrown; without it a missing exception would go unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const qz::Exception& e) {
        // The message ends with the model name set above, not with the name of the class.
        EXPECT_EQ(e.message(), QStringLiteral("Unbekanntes Pindle Modul! Keine GUI vorhanden. Vamo9"));
    }
    EXPECT_TRUE(shownModelPages().isEmpty());
}

TEST_F(EditPindleTest, ModuleThatCannotBeConnectedRaises)
{
    auto m = std::make_unique<TPindleDeviceVamo4>();
    auto comm = std::make_unique<TPindleCommunicationSerialEx>();
    // A path in the test's own directory at which no port exists, so opening it fails on any
    // machine.
    comm->Serial()->setPortName(env.dir.filePath(QStringLiteral("keinport")));
    m->SetComm(std::move(comm));
    m->SetDeviceName(QStringLiteral("Modul A"));
    form.SetEditObject(m.get());
    form.show();
    form.BeforeShow();
    // Unlike the unknown class, a failed connection does not throw out of BeforeShow; it goes to
    // the error reporter and names the device.
    EXPECT_TRUE(errors.contains(QStringLiteral("Verbindung zu \"Modul A\" konnte nicht hergestellt werden!")))
        << errors.join('\n').toStdString();
    form.BeforeHide();
    // The module is local and is destroyed before TearDown runs, so the form must release it here.
    form.SetEditObject(nullptr);
}

} // namespace
