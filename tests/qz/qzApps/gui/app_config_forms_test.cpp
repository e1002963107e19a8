// The seismic and CAN logger settings forms as the app configuration editor uses them: on an app
// without a device. Filling sends nothing, waits for nothing, asks nothing and reports no error;
// the pages follow the main version without the form being shown first; the buttons that talk to
// the device stay disabled; edits reach the app, also those still being typed when the editor
// saves; and the editor's class table picks these forms by the app's class.

#include "base/gui/vrkToolWindow.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"
#include "qz/qzApps/core/qzNuvoDezOdiTriggers.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzApps/core/qzNuvoSarvikLocoMonApp.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzCanFormsRegister.h"
#include "qz/qzApps/gui/qzSeismicFormsRegister.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettings.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettingsV9.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettings.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV4.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV5.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "shell/vrkFormEditApp.h"
#include "support/testutil.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

using namespace qz::forms;

// User folders in a temporary folder, scripted prompts (any prompt is unexpected unless a test
// answers it), the reported errors and every log line at warning level or above.
class Offline : public ::testing::Test {
protected:
    // The environment goes first, then the prompt, error and log hooks, so whatever a test creates
    // afterwards already meets the temporary folders and the recording hooks.
    void SetUp() override
    {
        // Each variable points to a folder of its own name below the temporary one, for example
        // QZ_DOCUMENTS to <dir>/QZ_DOCUMENTS, so two kinds of data cannot mix.
        for (const char* name :
            { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
            env.set(name, dir.filePath(QString::fromLatin1(name)));
        qz::setPrompts(&prompts);
        // The reporter and the log callback capture this fixture, so both have to be taken out
        // again in TearDown before the fixture is destroyed.
        qz::setErrorReporter([this](const QString&, const QString& message) { reported << message; });
        listener.SetMessageLevel(lml_warning);
        listener.OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel) { logged << s; };
    }
    // The hooks go first: they point into this fixture, and nothing logged while the shared
    // objects are freed below should be recorded. The shared state follows, so that the next test
    // starts without it.
    void TearDown() override
    {
        listener.OnAddLogMessageLevel = nullptr;
        qz::setErrorReporter(nullptr);
        qz::setPrompts(nullptr);
        // The table is shared by the whole process. Rows that EditAppOffline registers would
        // otherwise still be there for the next test.
        appConfigForms().clear();
        qz::freeToolWindows();
        devices::freeNuvoDevices();
        qz::freeGlobalSettings();
        qz::freeSignals();
    }
    // Fills the form with the app as the app configuration editor does (no BeforeShow, no device),
    // and checks that nothing was sent, asked, reported or waited for.
    void fill(TBaseSettingsForm& form, TNuvoApp& app)
    {
        // The precondition of every check in here. A failed ASSERT leaves this helper but not the
        // calling test, which goes on with its own checks.
        ASSERT_EQ(app.Device(), nullptr);
        form.SetApp(&app);
        QElapsedTimer t;
        t.start();
        form.FillForm();
        // The clock covers FillForm alone. The limit is generous for filling controls but is
        // exceeded by a wait of two seconds or more for an answer.
        EXPECT_LT(t.elapsed(), 2000);
        expectQuiet();
        // Filling sets the values of many controls, and their change handlers must not count that
        // as an edit by the user.
        EXPECT_FALSE(form.Modified());
    }
    // The lists are not emptied between steps, so a call at the end of a test also covers
    // everything since SetUp. Tests that have answered a prompt check the error and log lists
    // directly, or clear the prompts first.
    void expectQuiet()
    {
        EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
        EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
        EXPECT_TRUE(prompts.calls().isEmpty());
    }
    // Finds buttons by the start of their caption, at any depth and also on hidden pages. The
    // match is case-sensitive and depends on the form's texts, so callers check the number found
    // before they look at the buttons.
    static QList<QPushButton*> buttons(const QWidget& form, const QString& prefix)
    {
        QList<QPushButton*> found;
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->text().startsWith(prefix))
                found << b;
        return found;
    }
    // Looks the page up by object name at any depth. The result is null for an unknown name, and
    // callers use it without a check, so a renamed page ends the test with a crash.
    static QWidget* page(const QWidget& form, const char* name)
    {
        return form.findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Text typed into a spin box and not yet confirmed.
    static void typeInto(QSpinBox& box, const QString& text)
    {
        // A spin box keeps its text in an inner line edit. Setting the text there emits no
        // editingFinished, which is the state while the user is still typing.
        auto* edit = box.findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        edit->setText(text);
    }

    // Declared first and so destroyed last: the folder is still there while the members below are
    // torn down.
    QTemporaryDir dir;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts prompts;
    TqzLoggerListener listener;
    // Filled by the log callback, and reported by the error reporter, over the whole test. The
    // texts are kept, not just a count, so a failed check can print them.
    QStringList logged;
    QStringList reported;
};

// --- seismic logger, main versions 1 to 7

struct V1Case {
    const char* name;
    // A factory instead of an app: googletest copies the parameters, which a unique_ptr does not
    // allow, and each test gets a fresh app this way.
    std::function<std::unique_ptr<TNuvoDezOdiApp>()> make;
    // Whether tsDevice, tsConfigInfo and tsMath are expected to be visible, in this order.
    bool devicePage, configInfo, math;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of V1Case.
// Without it a failure would print the bytes of the struct.
void PrintTo(const V1Case& c, std::ostream* os)
{
    *os << c.name;
}

// Offline already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class SeismicV1Offline : public Offline, public ::testing::WithParamInterface<V1Case> { };

TEST_P(SeismicV1Offline, FillsWithoutADeviceAndEditsReachTheApp)
{
    const V1Case& c = GetParam();
    // Declared before the form and so destroyed after it, since the form is given the app's
    // address.
    const std::unique_ptr<TNuvoDezOdiApp> app = c.make();
    // Set before the form is filled: the channel table is expected to have one row for each of
    // these four channels.
    app->SetChannelCount(4);
    // The cast gives null for a class that does not derive from TNuvoDezOdiApp6, and the step is
    // skipped.
    if (auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(app.get()))
        app6->SetAnalogInputCount(2);
    TFormSetupDezodi form;
    fill(form, *app);

    // The pages of the version, without the form being shown first; no diagnosis without a device.
    EXPECT_FALSE(form.PageVisible(QStringLiteral("tsDiagnose")));
    EXPECT_EQ(form.PageVisible(QStringLiteral("tsDevice")), c.devicePage);
    EXPECT_EQ(form.PageVisible(QStringLiteral("tsConfigInfo")), c.configInfo);
    EXPECT_EQ(form.PageVisible(QStringLiteral("tsMath")), c.math);
    EXPECT_FALSE(form.PageVisible(QStringLiteral("tsStorageProposal")));
    EXPECT_EQ(form.ChannelTable()->rowCount(), 4);

    // Trigger test, output resets and tara talk to the device: disabled.
    const QList<QPushButton*> device
        = buttons(form, QStringLiteral("Test")) + buttons(form, QStringLiteral("Ausgang "));
    // The number is checked first because the loop below would pass on an empty list, for example
    // after a change of caption.
    ASSERT_EQ(device.size(), 5);
    for (QPushButton* b : device)
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // A row is selected before the buttons are checked. Otherwise they could be disabled just
    // because nothing is selected, which would say nothing about the device.
    ASSERT_GT(form.Tara()->list()->count(), 0);
    form.Tara()->list()->setCurrentRow(0);
    EXPECT_FALSE(form.Tara()->autoButton()->isEnabled());
    EXPECT_FALSE(form.Tara()->setButton()->isEnabled());
    EXPECT_FALSE(form.Tara()->resetButton()->isEnabled());

    // Edits go into the app at once.
    const int triggers = app->Trigger()->Count();
    // Compared with the count before, as a new app may already hold triggers.
    form.AddTrigger();
    EXPECT_EQ(app->Trigger()->Count(), triggers + 1);
    EXPECT_TRUE(form.Modified());
    // A storage interval still being typed reaches the app when the editor saves.
    form.SetModified(false);
    // Takes the first spin box found on the page, without a name. Another one placed ahead of it
    // would be edited instead.
    auto* interval = page(form, "tsStorage")->findChild<QSpinBox*>();
    ASSERT_TRUE(interval);
    typeInto(*interval, QString::number(app->StorageInterval() + 7));
    // Read from the app after typing, so it also relies on the text not having arrived yet. With
    // an interval of 10 the text is 17 and 17 is expected; had the app already taken 17, this
    // would be 24 and the check below would fail.
    const int expected = app->StorageInterval() + 7;
    form.ReadForm();
    EXPECT_EQ(app->StorageInterval(), expected);
    // The flag was cleared before typing, so it is ReadForm that has to set it when it takes a
    // changed value.
    EXPECT_TRUE(form.Modified());
    // An unedited form stays unmodified by ReadForm.
    form.FillForm();
    // The refill resets the flag and shows the app's current values, so reading them back finds no
    // difference.
    form.ReadForm();
    EXPECT_FALSE(form.Modified());
    expectQuiet();
}

// The three flags follow the order of the struct: v2 has the device page, v6 the math page, v7 the
// config info and math pages. The name function gives the tests readable suffixes, which
// googletest requires to be unique.
INSTANTIATE_TEST_SUITE_P(Versions, SeismicV1Offline,
    ::testing::Values(V1Case { "v2", [] { return std::make_unique<TNuvoDezOdiApp2>(); }, true, false, false },
        V1Case { "v6", [] { return std::make_unique<TNuvoDezOdiApp6>(); }, false, false, true },
        V1Case { "v7", [] { return std::make_unique<TNuvoDezOdiApp7>(); }, false, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// --- seismic logger, main versions 9 and later

struct V9Case {
    const char* name;
    std::function<std::unique_ptr<TNuvoDezOdiApp9>()> make;
    // Expected visibility of the tsInternet page, the daily file length box and the tsSeedlink
    // page, in this order.
    bool internet, daily, seedlink;
};

void PrintTo(const V9Case& c, std::ostream* os)
{
    *os << c.name;
}

class SeismicV9Offline : public Offline, public ::testing::WithParamInterface<V9Case> { };

TEST_P(SeismicV9Offline, FillsWithoutADeviceAndEditsReachTheApp)
{
    const V9Case& c = GetParam();
    const std::unique_ptr<TNuvoDezOdiApp9> app = c.make();
    app->SetAnalogInputCount(4);
    TFormSetupDezodiV9 form;
    fill(form, *app);

    EXPECT_EQ(form.PageVisible(QStringLiteral("tsInternet")), c.internet);
    EXPECT_EQ(form.PageVisible(QStringLiteral("tsSeedlink")), c.seedlink);
    // Uses isHidden, not isVisible: the form is not shown here, and isVisible is false for each
    // child of a window that is not shown. isHidden tells whether the control itself was hidden.
    EXPECT_EQ(!form.DailyFileLength()->isHidden(), c.daily);
    for (const char* hidden : { "tsDevice", "tsStorage", "tsStorageProposal", "tsStorageSettings", "tsDiagnose" })
        EXPECT_FALSE(form.PageVisible(QString::fromLatin1(hidden))) << hidden;
    EXPECT_FALSE(form.OfflineGroup()->isHidden());
    // No stream-mode box without a device editor's measurement tool bar, and no question about it.
    EXPECT_EQ(form.StreamMode()->box(), nullptr);

    const QList<QPushButton*> outputs = buttons(form, QStringLiteral("Ausgang "));
    // As above, the count keeps the loop from passing on an empty list.
    ASSERT_EQ(outputs.size(), 4);
    for (QPushButton* b : outputs)
        EXPECT_FALSE(b->isEnabled());
    ASSERT_GT(form.Tara()->list()->count(), 0);
    form.Tara()->list()->setCurrentRow(0);
    EXPECT_FALSE(form.Tara()->autoButton()->isEnabled());

    const int triggers = app->TriggerSlow()->Count();
    // With false the new trigger goes into the slow list, which is why TriggerSlow is counted.
    form.AddTrigger(false);
    EXPECT_EQ(app->TriggerSlow()->Count(), triggers + 1);
    EXPECT_TRUE(form.Modified());
    // The fill started from four inputs, so six is a real change and the box emits its signal. No
    // ReadForm follows: the app must have the value at once.
    form.ChannelCount()->setValue(6);
    EXPECT_EQ(app->GetChannelCount(), 6);
    // Versions whose class does not derive from TNuvoDezOdiApp12 skip this part.
    if (auto* app12 = qobject_cast<TNuvoDezOdiApp12*>(app.get())) {
        form.DailyFileLength()->setValue(app12->DailyFileDurationMinutes() + 5);
        // Compared with the box and not with the sum, since a spin box limits a value to its
        // range.
        EXPECT_EQ(app12->DailyFileDurationMinutes(), form.DailyFileLength()->value());
    }

    expectQuiet();
}

// Of these four, v9 alone shows the Internet page and v14 alone the Seedlink page, while v12 and
// v14 show the daily file length.
INSTANTIATE_TEST_SUITE_P(Versions, SeismicV9Offline,
    ::testing::Values(V9Case { "v9", [] { return std::make_unique<TNuvoDezOdiApp9>(); }, true, false, false },
        V9Case { "v11", [] { return std::make_unique<TNuvoDezOdiApp11>(); }, false, false, false },
        V9Case { "v12", [] { return std::make_unique<TNuvoDezOdiApp12>(); }, false, true, false },
        V9Case { "v14", [] { return std::make_unique<TNuvoDezOdiApp14>(); }, false, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// --- CAN logger

struct CanCase {
    const char* name;
    std::function<std::unique_ptr<TNuvoRidEdeApp>()> make;
    // The form has a factory too, as its class does not follow the app's one to one: v1 and v3
    // share TFormSetupRidEde, v5 and the locomotive monitor share TFormSetupRidEdeV5.
    std::function<std::unique_ptr<TFormSetupRidEde>()> form;
};

void PrintTo(const CanCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanOffline : public Offline, public ::testing::WithParamInterface<CanCase> {
protected:
    // A DBC bus and an OBD2 bus, as a configuration read earlier would hold them.
    static void addBuses(TNuvoRidEdeApp& app)
    {
        // The order matters: the test reaches the DBC bus as Bus(0) and the OBD2 bus as Bus(1),
        // and selects them by the same rows in the form.
        const std::pair<const char*, qzCanApps::ELogFormat> buses[]
            = { { "CAN1", qzCanApps::LF_DBC }, { "CAN2", qzCanApps::LF_OBD2 } };
        for (const auto& [name, format] : buses) {
            auto bus = std::make_unique<TNuvoCANBus>();
            bus->SetName(QString::fromLatin1(name));
            bus->SetLogFormat(format);
            // Differs from the 250000 the test picks later, so that choice is a change.
            bus->SetBitRate(500000);
            // The list takes over ownership. The local pointer is empty afterwards, so the bus is
            // set up completely before this.
            app.CANBusList()->Add(std::move(bus));
        }
    }
};

TEST_P(CanOffline, FillsWithoutADeviceAndEditsReachTheApp)
{
    const CanCase& c = GetParam();
    const std::unique_ptr<TNuvoRidEdeApp> app = c.make();
    addBuses(*app);
    auto* v5 = qobject_cast<TNuvoRidEdeAppV5*>(app.get());
    // Set before filling, so that a hidden I/O page comes from the missing device and not from a
    // missing board.
    if (v5)
        v5->SetIOBoardExists(true); // kept in a stored configuration
    const std::unique_ptr<TFormSetupRidEde> form = c.form();
    fill(*form, *app);

    // The probes of the cloud namespaces need the device: no Internet page, no diagnosis of it.
    EXPECT_FALSE(form->PageVisible(QStringLiteral("tsInternet")));
    // The I/O board acts on the device at once: not shown, not asked.
    EXPECT_FALSE(form->PageVisible(QStringLiteral("tsIOBoard")));
    // No DBC upload without a device, neither by the action nor by a direct call.
    EXPECT_FALSE(form->DbcEditor()->actUpload->isEnabled());
    // The refusal has to leave the bus as it was, so its configuration is kept for comparison.
    const QString before = app->Bus(0)->DBC_Config();
    const QString file = dir.filePath(QStringLiteral("vehicle.dbc"));
    // A small but complete database with one message and one signal, so the upload cannot be
    // turned down merely because the file is missing or empty.
    qztest::writeFile(file,
        QByteArray("VERSION \"\"\n\nBU_: ECU\n\nBO_ 100 Speed: 8 ECU\n SG_ V : 0|16@1+ (0.1,0) [0|0] \"km/h\" ECU\n"));
    form->DoDbcUpload(file);
    EXPECT_EQ(app->Bus(0)->DBC_Config(), before);
    expectQuiet();

    // The bus controls write into the bus at once.
    EXPECT_EQ(form->BusList()->count(), 2);
    // The selected row decides which bus the controls write to, so it is set before each edit.
    form->BusList()->setCurrentRow(0);
    // Looked up by the item's data and not by its text. If the rate were missing, findData would
    // give -1, the box would lose its selection and the check below would fail.
    form->cbBitrate->setCurrentIndex(form->cbBitrate->findData(250000));
    EXPECT_EQ(app->Bus(0)->BitRate(), 250000u);
    EXPECT_TRUE(form->Modified());
    form->BusList()->setCurrentRow(1);
    const int poll = app->Bus(1)->OBDPollFreq();
    // An offset from the current value makes sure that the box changes and emits its signal.
    form->spinOBDFreq->setValue(poll + 50);
    EXPECT_EQ(app->Bus(1)->OBDPollFreq(), poll + 50);
    expectQuiet();
}

INSTANTIATE_TEST_SUITE_P(Versions, CanOffline,
    ::testing::Values(CanCase { "v1", [] { return std::make_unique<TNuvoRidEdeApp>(); },
                          [] { return std::make_unique<TFormSetupRidEde>(); } },
        CanCase { "v3", [] { return std::make_unique<TNuvoRidEdeAppV3>(); },
            [] { return std::make_unique<TFormSetupRidEde>(); } },
        CanCase { "v4", [] { return std::make_unique<TNuvoRidEdeAppV4>(); },
            [] { return std::make_unique<TFormSetupRidEdeV4>(); } },
        CanCase { "v5", [] { return std::make_unique<TNuvoRidEdeAppV5>(); },
            [] { return std::make_unique<TFormSetupRidEdeV5>(); } },
        CanCase { "v6", [] { return std::make_unique<TNuvoRidEdeAppV6>(); },
            [] { return std::make_unique<TFormSetupRidEdeV6>(); } },
        CanCase { "locomon", [] { return std::make_unique<TNuvoSarvikLocoMonApp>(); },
            [] { return std::make_unique<TFormSetupRidEdeV5>(); } }),
    [](const auto& info) { return std::string(info.param.name); });

// --- the app configuration editor's class table

TEST(AppConfigFormRows, TheTablePlacesAndPicksTheSeismicAndCanForms)
{
    // A table of its own, not the shared one of appConfigForms(), so this test needs no fixture to
    // clean up after it.
    SettingsFormRegistry table;
    // Registered in either order, the rows keep the table's order.
    registerCanAppConfigForms(table);
    // CAN goes first here, while EditAppOffline registers the seismic forms first. Row 3 must
    // still come out ahead of row 5.
    registerSeismicAppConfigForms(table);
    QStringList rows;
    for (const auto& row : table.rows())
        rows << QStringLiteral("%1 %2").arg(row.row).arg(row.formClass);
    // Row numbers and class names together, so a moved row fails as well as a missing one.
    // TFormSetupDezodiV9 appears twice, in rows 17 and 18.
    EXPECT_EQ(rows.join('|').toStdString(),
        "3 TFormSetupDezodi|5 TFormSetupRidEdeV6|6 TFormSetupRidEdeV5|7 TFormSetupRidEdeV4|8 TFormSetupRidEde|"
        "17 TFormSetupDezodiV9|18 TFormSetupDezodiV9");

    struct Case {
        const char* what;
        std::function<std::unique_ptr<TNuvoApp>()> make;
        // The expected form class; empty means that the table has no form for the app.
        const char* form;
    } cases[] = {
        { "seismic 1", [] { return std::make_unique<TNuvoDezOdiApp>(); }, "TFormSetupDezodi" },
        { "seismic 7", [] { return std::make_unique<TNuvoDezOdiApp7>(); }, "TFormSetupDezodi" },
        { "seismic 10", [] { return std::make_unique<TNuvoDezOdiApp10>(); }, "TFormSetupDezodiV9" },
        { "seismic 15", [] { return std::make_unique<TNuvoDezOdiApp15>(); }, "TFormSetupDezodiV9" },
        { "CAN 2", [] { return std::make_unique<TNuvoRidEdeAppV2>(); }, "TFormSetupRidEde" },
        { "CAN 4", [] { return std::make_unique<TNuvoRidEdeAppV4>(); }, "TFormSetupRidEdeV4" },
        { "CAN 5", [] { return std::make_unique<TNuvoRidEdeAppV5>(); }, "TFormSetupRidEdeV5" },
        { "CAN 6", [] { return std::make_unique<TNuvoRidEdeAppV6>(); }, "TFormSetupRidEdeV6" },
        { "locomotive monitor", [] { return std::make_unique<TNuvoSarvikLocoMonApp>(); }, "TFormSetupRidEdeV5" },
        { "plain app", [] { return std::make_unique<TNuvoApp>(); }, "" },
    };
    for (const Case& c : cases) {
        // Adds the name of the case to a failure inside the loop, where the line alone would not
        // tell which app it was.
        SCOPED_TRACE(c.what);
        const auto app = c.make();
        EXPECT_EQ(table.formClassFor(app.get()), QString::fromLatin1(c.form));
        const auto form = table.makeFor(app.get(), nullptr);
        // Checks the class of the form really made, not just the name in the table. Without a form
        // the left side is a null QString, which Qt treats as equal to the empty string expected
        // for the plain app.
        EXPECT_EQ(form ? QString::fromLatin1(form->metaObject()->className()) : QString(), QString::fromLatin1(c.form));
    }
}

// --- driven through the app configuration editor

class EditAppOffline : public Offline {
protected:
    // The base comes first, so the folders and hooks are in place before the editor is created.
    // The rows are registered before it as well.
    void SetUp() override
    {
        Offline::SetUp();
        registerSeismicAppConfigForms(appConfigForms());
        registerCanAppConfigForms(appConfigForms());
        editor = std::make_unique<TFormEditApp>();
    }
    // Puts the app into the editor and opens it. BeforeShow is called by hand, after the object is
    // set. The app stays the caller's, as the editor is given its address.
    void show(TNuvoApp& app)
    {
        editor->resize(900, 600);
        editor->SetEditObject(&app);
        editor->show();
        editor->BeforeShow();
    }
    // The editor goes before the base clears the form table and frees the shared objects, so its
    // own teardown still finds them.
    void TearDown() override
    {
        editor->BeforeHide();
        editor.reset();
        Offline::TearDown();
    }
    // Saves under the name through the editor's command.
    void save(const QString& name)
    {
        // The answer is queued first: trigger runs the command synchronously, so the prompt
        // appears before it returns.
        prompts.answerInput(name);
        editor->Action(QStringLiteral("actSaveConfig"))->trigger();
    }

    // Released in TearDown and not left to the destructor, which would run after the shared
    // objects are gone.
    std::unique_ptr<TFormEditApp> editor;
};

TEST_F(EditAppOffline, ASeismicLoggerIsEditedAndSavedWithoutADevice)
{
    TNuvoDezOdiApp5 app;
    // The ID is part of the path of the saved configuration, together with the name and the main
    // version.
    app.SetID(QStringLiteral("dezodi"));
    // Differs from the 25 typed below, so a save that missed the typed text would store 10 and
    // fail.
    app.SetStorageInterval(10);
    show(app);
    EXPECT_EQ(editor->DetailFormClass(), "TFormSetupDezodi");
    auto* form = qobject_cast<TFormSetupDezodi*>(editor->DetailForm());
    ASSERT_TRUE(form);
    expectQuiet();
    // Typed, not yet taken: the save takes it.
    auto* interval = page(*form, "tsStorage")->findChild<QSpinBox*>();
    typeInto(*interval, QStringLiteral("25"));
    save(QStringLiteral("Messnetz"));
    TNuvoDezOdiApp5 saved;
    // Loaded into a second app, so the value is proved to be in the file and not just in memory.
    // The path is built from the name, ID and main version, so a save to another place fails here.
    ASSERT_TRUE(saved.LoadFromFile(GetAppConfigFile(QStringLiteral("Messnetz"), app.ID(), app.GetMainVersion())));
    EXPECT_EQ(saved.StorageInterval(), 25);
    // Taking the typed text marks the form as modified, and the save has to clear that again.
    EXPECT_FALSE(form->Modified());
    // Not expectQuiet, as the save has just asked for its name.
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(EditAppOffline, TheLaterSeismicLoggerAndTheCanLoggerGetTheirFormsQuietly)
{
    TNuvoDezOdiApp12 seismic;
    seismic.SetID(QStringLiteral("dezodi"));
    show(seismic);
    EXPECT_EQ(editor->DetailFormClass(), "TFormSetupDezodiV9");
    auto* v9 = qobject_cast<TFormSetupDezodiV9*>(editor->DetailForm());
    ASSERT_TRUE(v9);
    EXPECT_TRUE(v9->PageVisible(QStringLiteral("tsChannels")));
    EXPECT_FALSE(v9->PageVisible(QStringLiteral("tsInternet")));
    v9->DailyFileLength()->setValue(seismic.DailyFileDurationMinutes() + 10);
    // Read back from the box, which limits the value to its range.
    const int minutes = v9->DailyFileLength()->value();
    save(QStringLiteral("Tagesdatei"));
    TNuvoDezOdiApp12 saved;
    // The main version is written out as 12, so the save must have filed the app under that
    // version.
    ASSERT_TRUE(saved.LoadFromFile(GetAppConfigFile(QStringLiteral("Tagesdatei"), seismic.ID(), 12)));
    EXPECT_EQ(saved.DailyFileDurationMinutes(), minutes);
    // Closes the first app before the same editor gets the second one. Clearing the prompts then
    // removes the save's question, so the expectQuiet at the end can hold; the log and error lists
    // are kept and still cover the first app.
    editor->BeforeHide();
    prompts.clear();

    TNuvoSarvikLocoMonApp can;
    can.SetID(QStringLiteral("locomon"));
    // As a stored configuration may have it. The page must stay hidden although the board is
    // marked as present.
    can.SetIOBoardExists(true);
    show(can);
    // The editor must have replaced the form of the seismic app with the one for this class.
    EXPECT_EQ(editor->DetailFormClass(), "TFormSetupRidEdeV5");
    auto* v5 = qobject_cast<TFormSetupRidEdeV5*>(editor->DetailForm());
    ASSERT_TRUE(v5);
    EXPECT_FALSE(v5->PageVisible(QStringLiteral("tsIOBoard")));
    EXPECT_FALSE(v5->DbcEditor()->actUpload->isEnabled());
    expectQuiet();
}

// The SCPI export of an app without a device records what a write would send, with the form's
// edits in it.
TEST_F(EditAppOffline, TheScpiExportHoldsTheFormsEdits)
{
    TNuvoDezOdiApp6 seismic;
    seismic.SetID(QStringLiteral("dezodi"));
    show(seismic);
    auto* form = qobject_cast<TFormSetupDezodi*>(editor->DetailForm());
    ASSERT_TRUE(form);
    // No ReadForm and no save follow, so the export itself has to take the text still being typed.
    typeInto(*page(*form, "tsStorage")->findChild<QSpinBox*>(), QStringLiteral("137"));
    const QString file = dir.filePath(QStringLiteral("dezodi.scpi"));
    // Queued before the command for the same reason as in save(): the file is asked for while
    // trigger runs.
    prompts.answerFile(file);
    editor->Action(QStringLiteral("actExportScpi"))->trigger();
    const QByteArray text = qztest::readFile(file);
    // Tells an export that wrote nothing from one that lacks the number.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("137")) << text.constData();
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
    editor->BeforeHide();

    TNuvoRidEdeAppV6 can;
    can.SetID(QStringLiteral("RidEde"));
    auto bus = std::make_unique<TNuvoCANBus>();
    bus->SetName(QStringLiteral("CAN1"));
    // Set on the bus before the editor opens, not edited in the form: this half checks that the
    // buses of a CAN app get into the export.
    bus->SetBitRate(250000);
    can.CANBusList()->Add(std::move(bus));
    show(can);
    const QString canFile = dir.filePath(QStringLiteral("ridede.scpi"));
    // The second export asks for a file again and needs an answer of its own; a separate file
    // keeps the seismic output out of the check.
    prompts.answerFile(canFile);
    editor->Action(QStringLiteral("actExportScpi"))->trigger();
    EXPECT_TRUE(qztest::readFile(canFile).contains("250000")) << qztest::readFile(canFile).constData();
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
}

} // namespace
