// The app configuration editor: its own class table (order and the classes that get no form), the
// stored configurations (an existing name answered No stays as it was; a form edit is in the file;
// a name that would leave the folder is refused), loading with unsaved edits, the broadcast of the
// configurations window and the SCPI export without a device.

#include "shell_test_helpers.h"

#include "base/qzException.h"

#include "base/gui/qzBaseSettingsForm.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "shell/vrkFormEditApp.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Stand-ins of the app classes with the relations the app editor's table relies on: the seismic
// logger of main version 9 and later is no descendant of that of versions 1 to 7.
class TNuvoDezOdiApp : public TNuvoApp {
    Q_OBJECT
public:
    using TNuvoApp::TNuvoApp;
};
class TNuvoDezOdiApp9 : public TNuvoApp {
    Q_OBJECT
public:
    using TNuvoApp::TNuvoApp;
};
class TNuvoDezOdiApp11 : public TNuvoDezOdiApp9 {
    Q_OBJECT
public:
    using TNuvoDezOdiApp9::TNuvoDezOdiApp9;
};
// Has no row of its own in kTable. It is expected to get "TFormSetupDezodiV9" through its base
// classes, so a lookup by exact class name would leave it without a form.
class TNuvoDezOdiApp12 : public TNuvoDezOdiApp11 {
    Q_OBJECT
public:
    using TNuvoDezOdiApp11::TNuvoDezOdiApp11;
};
class TNuvoRidEdeApp : public TNuvoApp {
    Q_OBJECT
public:
    using TNuvoApp::TNuvoApp;
};
class TNuvoRidEdeAppV4 : public TNuvoRidEdeApp {
    Q_OBJECT
public:
    using TNuvoRidEdeApp::TNuvoRidEdeApp;
};
// Descends from the V4 class and from TNuvoRidEdeApp, so three table rows fit it. The V5 row has
// to come before the V4 row and that one before the base row, or a newer app would get an older
// form.
class TNuvoRidEdeAppV5 : public TNuvoRidEdeAppV4 {
    Q_OBJECT
public:
    using TNuvoRidEdeAppV4::TNuvoRidEdeAppV4;
};
// Not in the table either. The nearest base with a row is TNuvoRidEdeAppV5, hence
// "TFormSetupRidEdeV5" in the test below.
class TNuvoSarvikLocoMonApp : public TNuvoRidEdeAppV5 {
    Q_OBJECT
public:
    using TNuvoRidEdeAppV5::TNuvoRidEdeAppV5;
};
// Neither this class nor its base TNuvoApp has a row, which makes it a case without a form.
class TNuvoAnalogApp : public TNuvoApp {
    Q_OBJECT
public:
    using TNuvoApp::TNuvoApp;
};

// A generic logger with one setting; writing its settings sends one command.
class TNuvoGenericLogApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    using TNuvoApp::TNuvoApp;
    QString Title() const { return m_title; }
    void SetTitle(const QString& v) { m_title = v; }
    // The && stops at the first command that fails: if the title is not accepted, the rate is not
    // sent and the result is false. The title "Prüfstand" gives the line APP:TITLE "Prüfstand".
    bool WriteSettings() override
    {
        return SendChecked(QStringLiteral("APP:TITLE \"%1\"").arg(m_title))
            && SendChecked(QStringLiteral("APP:RATE 100"));
    }

private:
    QString m_title = QStringLiteral("Anfang");
};

namespace {

using namespace qz::forms;
using Kind = qz::ScriptedPrompts::CallKind;

// The form of the generic logger: a free text that reaches the app only through ReadForm, as the
// contract allows for texts.
class TitleForm : public TBaseSettingsForm {
public:
    explicit TitleForm(QString name)
    {
        setObjectName(std::move(name));
        edit = new QLineEdit(this);
        (new QVBoxLayout(this))->addWidget(edit);
        // textEdited is emitted for typing by the user, not for setText(), so filling the form
        // does not mark it modified through this connection.
        QObject::connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    }
    // Null without an app or when the edited app is of another class. The table test puts this
    // form on seismic and CAN loggers too, so FillForm and ReadForm must check the result.
    TNuvoGenericLogApp* app() const
    {
        return App() ? qobject_cast<TNuvoGenericLogApp*>(App()->SettingsObject()) : nullptr;
    }
    // Ends by clearing the modified mark, because the form then shows what the app holds. An edit
    // not yet taken over by ReadForm is overwritten here.
    void FillForm() override
    {
        ++fills;
        if (app())
            edit->setText(app()->Title());
        SetModified(false);
    }
    void ReadForm() override
    {
        if (app())
            app()->SetTitle(edit->text());
    }
    QLineEdit* edit;
    // Counts the calls of FillForm, which shows whether a form that was kept has been filled
    // again.
    int fills = 0;
};

// The name is captured by value because the factory stays in the table after the caller's string
// is gone. The parent widget is ignored: the form is handed over without a parent and belongs to
// the caller.
SettingsFormFactory named(const QString& form)
{
    return [form](QWidget*) -> std::unique_ptr<TBaseSettingsForm> { return std::make_unique<TitleForm>(form); };
}

// The app class is given as a name, not as a type, so a row can stand for a class that is not
// defined here, such as "TNuvoKolvaneApp2".
struct TableRow {
    int row;
    const char* appClass;
    const char* formClass;
};

// The app editor's table, in its order.
const TableRow kTable[] = {
    { appRowKolvane2, "TNuvoKolvaneApp2", "TFormSetupKolvane" },
    { appRowKolvane, "TNuvoKolvaneApp", "TFormSetupKolvane" },
    { appRowDezOdi, "TNuvoDezOdiApp", "TFormSetupDezodi" },
    { appRowZaveriDav, "TNuvoZaveriDavApp", "TFormSetupZaveridav" },
    { appRowRidEdeV6, "TNuvoRidEdeAppV6", "TFormSetupRidEdeV6" },
    { appRowRidEdeV5, "TNuvoRidEdeAppV5", "TFormSetupRidEdeV5" },
    { appRowRidEdeV4, "TNuvoRidEdeAppV4", "TFormSetupRidEdeV4" },
    { appRowRidEde, "TNuvoRidEdeApp", "TFormSetupRidEde" },
    { appRowGenericLog, "TNuvoGenericLogApp", "TFormSetupGenericlog" },
    { appRowCanOpenGatewayLog, "TNuvoCanOpenGatewayLogApp", "TFormSetupGenericlog" },
    { appRowWendalVms, "TNuvoWendalVmsApp", "TFormSetupWendalVms" },
    { appRowTrafficLight, "TNuvoTrafficLightApp", "TFormSetupTrafficLight" },
    { appRowSignalGenerator, "TNuvoSignalGeneratorApp", "TFormSetupSignalGeneratorApp" },
    { appRowVaveradirIri, "TNuvoVaveradirIriApp", "TFormSetupVaveradirIri" },
    { appRowZadavidevIderor, "TNuvoZadavidevIderorApp", "TFormSetupZadavidevIderor" },
    { appRowDIN4150, "TNuvoDIN4150App", "TFormSetupDIN4150" },
    { appRowDezOdi9, "TNuvoDezOdiApp9", "TFormSetupDezodiV9" },
    { appRowDezOdi11, "TNuvoDezOdiApp11", "TFormSetupDezodiV9" },
    { appRowKelvCanInterpreter, "TqzKelvCanInterpreterApp", "TFormSetupKelvCanInterpreterApp" },
    { appRowTarnolt, "TNuvoTarnoltApp", "TFormSetupTarnolt" },
};

class EditAppTest : public ::testing::Test {
protected:
    // The table, the signal receiver and the app's ID and version must be ready before
    // BeforeShow(), which creates the detail form and announces the app. The table is shared by
    // the whole process, so it is emptied before it is filled.
    void SetUp() override
    {
        qz::setErrorReporter([this](const QString&, const QString& message) { errors << message; });
        appConfigForms().clear();
        // Registered backwards: the table keeps its order by row number.
        for (auto it = std::rbegin(kTable); it != std::rend(kTable); ++it)
            appConfigForms().addClass(
                it->row, it->appClass, QString::fromLatin1(it->formClass), named(QString::fromLatin1(it->formClass)));
        // Records a signal as command and first argument, for example "appconfigs:genericlog". A
        // signal without arguments keeps the colon, as in "clear:".
        receiver.SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
            fired << cmd + QLatin1Char(':') + (args.isEmpty() ? QString() : args[0].toString());
        };
        receiver.SetSignal(QStringLiteral("configfiles"));
        app.SetID(QStringLiteral("genericlog"));
        app.SetMainVersion(2);
        form.resize(600, 400);
        form.SetEditObject(&app);
        form.show();
        form.BeforeShow();
    }
    // BeforeHide() frees the detail form while its table still exists. The error reporter captures
    // this fixture and must be removed before the fixture is destroyed.
    void TearDown() override
    {
        form.BeforeHide();
        appConfigForms().clear();
        qz::setErrorReporter(nullptr);
    }
    // Null while no form is shown. type() uses the result unchecked, so it needs a shown form.
    TitleForm* detail() const { return dynamic_cast<TitleForm*>(form.DetailForm()); }
    // The 2 is the main version given to the app in SetUp; both must change together, or the tests
    // look for another file than the editor writes.
    QString configFile(const QString& name) const { return GetAppConfigFile(name, app.ID(), 2); }
    // A file that cannot be opened reads as empty, so a missing file fails the contains() checks
    // instead of stopping the test.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An edit typed into the form (reaches the app only by ReadForm).
    void type(const QString& text)
    {
        detail()->edit->setText(text);
        // setText() does not emit textEdited, so the mark that real typing would set is set by
        // hand.
        detail()->SetModified(true);
    }

    // Members are destroyed in reverse order: the editor goes before the app it points to, and the
    // environment, declared first, goes last.
    shelltest::ShellEnv env;
    TqzSignalReceiver receiver;
    QStringList fired;
    QStringList errors; // reported by the commands
    TNuvoGenericLogApp app;
    TFormEditApp form;
};

// Swaps the edited app between hiding and showing, so that the detail form is chosen anew for the
// class of that app.
TEST_F(EditAppTest, TableGivesFormsInItsOwnOrder)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TNuvoApp>()> make;
        const char* form; // empty: no form
    } cases[] = {
        { "seismic logger 1-7", [] { return std::make_unique<TNuvoDezOdiApp>(); }, "TFormSetupDezodi" },
        { "seismic logger 9", [] { return std::make_unique<TNuvoDezOdiApp9>(); }, "TFormSetupDezodiV9" },
        { "seismic logger 12", [] { return std::make_unique<TNuvoDezOdiApp12>(); }, "TFormSetupDezodiV9" },
        { "locomotive monitor", [] { return std::make_unique<TNuvoSarvikLocoMonApp>(); }, "TFormSetupRidEdeV5" },
        { "CAN logger 4", [] { return std::make_unique<TNuvoRidEdeAppV4>(); }, "TFormSetupRidEdeV4" },
        { "analog logger", [] { return std::make_unique<TNuvoAnalogApp>(); }, "" },
        { "plain app", [] { return std::make_unique<TNuvoApp>(); }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = c.make();
        form.BeforeHide();
        form.SetEditObject(other.get());
        form.BeforeShow();
        EXPECT_EQ(form.DetailFormClass(), QString::fromLatin1(c.form));
        // An empty form name begins with the terminating zero, so the right side is false and no
        // form is expected.
        EXPECT_EQ(form.DetailForm() != nullptr, *c.form != 0);
        if (form.DetailForm()) {
            EXPECT_EQ(form.DetailForm()->parentWidget()->parentWidget(), static_cast<QWidget*>(form.SettingsGroup()));
        }
        // The editor must let go of the case's app before `other` is destroyed at the end of the
        // pass; the fixture's app takes its place.
        form.BeforeHide();
        form.SetEditObject(&app);
    }
    form.BeforeShow();
    EXPECT_EQ(form.DetailFormClass(), QStringLiteral("TFormSetupGenericlog"));
}

// BeforeShow() runs a second time without BeforeHide() between. The same object must remain but be
// refilled: one fill from SetUp and one from here make 2. Only hiding drops the form.
TEST_F(EditAppTest, ShowingAgainKeepsAFormOfTheSameClass)
{
    TBaseSettingsForm* first = form.DetailForm();
    ASSERT_NE(first, nullptr);
    form.BeforeShow();
    EXPECT_EQ(form.DetailForm(), first);
    EXPECT_EQ(detail()->fills, 2);
    EXPECT_TRUE(fired.contains(QStringLiteral("appconfigs:genericlog")));
    form.BeforeHide();
    EXPECT_EQ(form.DetailForm(), nullptr);
    EXPECT_EQ(fired.last(), QStringLiteral("clear:"));
}

TEST_F(EditAppTest, SaveTakesTheFormEditsIntoTheFile)
{
    type(QStringLiteral("Prüfstand Süd"));
    env.prompts.answerInput(QStringLiteral("Sommer"));
    // Drops the announcement made in SetUp, so that the exact comparison below sees just the
    // signal sent by saving.
    fired.clear();
    form.Action(QStringLiteral("actSaveConfig"))->trigger();
    const QByteArray saved = read(configFile(QStringLiteral("Sommer")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Prüfstand Süd").toUtf8())) << saved.constData();
    EXPECT_FALSE(detail()->Modified());
    EXPECT_EQ(fired, QStringList { QStringLiteral("appconfigs:genericlog") });
    EXPECT_EQ(env.prompts.texts(Kind::Input),
        QStringList { QStringLiteral("Geben Sie bitte einen Namen für die Konfiguration ein") });
}

// After No, the old bytes, the missing signal and the modified mark together show that nothing was
// saved and the edit is still pending. The same edit is then saved with Yes, without typing it
// again.
TEST_F(EditAppTest, ExistingNameAnsweredNoLeavesTheFileAlone)
{
    const QString path = configFile(QStringLiteral("Winter"));
    QDir().mkpath(QFileInfo(path).path());
    qztest::writeFile(path, "<alt/>");
    type(QStringLiteral("neu"));
    env.prompts.answerInput(QStringLiteral("Winter")).answerQuestion(qz::pbNo);
    fired.clear();
    form.Action(QStringLiteral("actSaveConfig"))->trigger();
    EXPECT_EQ(read(path), QByteArray("<alt/>"));
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_TRUE(detail()->Modified());
    EXPECT_EQ(env.prompts.texts(Kind::Question),
        QStringList { QStringLiteral("Die Konfigurationsdatei existiert schon. Wollen Sie die Datei überschreiben?") });

    env.prompts.answerInput(QStringLiteral("Winter")).answerQuestion(qz::pbYes);
    form.Action(QStringLiteral("actSaveConfig"))->trigger();
    EXPECT_TRUE(read(path).contains("neu"));
}

TEST_F(EditAppTest, NamesThatLeaveTheFolderAreRefused)
{
    const QString folder = GetAppConfigDir(app.ID());
    for (const char* name : { "../weg", "a/b", "..", "x\\y", "" }) {
        SCOPED_TRACE(name);
        errors.clear();
        env.prompts.answerInput(QString::fromLatin1(name));
        form.Action(QStringLiteral("actSaveConfig"))->trigger();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Ungültiger Name der Konfiguration")))
            << errors[0].toStdString();
    }
    // "../weg" would have landed one folder up, with the main version 2 in the file name.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder).dir().filePath(QStringLiteral("weg.2.xml"))));
    errors.clear();
    // Cancelling differs from confirming an empty name: the empty name above is reported as an
    // error, while cancelling ends the command silently.
    env.prompts.cancelInput();
    form.Action(QStringLiteral("actSaveConfig"))->trigger();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(env.prompts.unexpected().isEmpty());
}

// Three different texts tell the places apart: "gespeichert" in the file, "Anfang" in the app and
// "ungespeichert" in the form. No must leave the last two as they are; Yes must bring the file's
// text into both.
TEST_F(EditAppTest, LoadWithUnsavedEditsAsksFirst)
{
    const QString path = configFile(QStringLiteral("Herbst"));
    app.SetTitle(QStringLiteral("gespeichert"));
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(app.SaveToFile(path));
    app.SetTitle(QStringLiteral("Anfang"));
    form.BeforeShow();
    type(QStringLiteral("ungespeichert"));

    env.prompts.answerFile(path).answerQuestion(qz::pbNo);
    form.Action(QStringLiteral("actLoadConfig"))->trigger();
    EXPECT_EQ(detail()->edit->text(), QStringLiteral("ungespeichert"));
    EXPECT_TRUE(detail()->Modified());
    EXPECT_EQ(app.Title(), QStringLiteral("Anfang"));
    EXPECT_EQ(env.prompts.calls()[0].dir, GetAppConfigDir(app.ID()));

    env.prompts.answerFile(path).answerQuestion(qz::pbYes);
    form.Action(QStringLiteral("actLoadConfig"))->trigger();
    EXPECT_EQ(app.Title(), QStringLiteral("gespeichert"));
    EXPECT_EQ(detail()->edit->text(), QStringLiteral("gespeichert"));
    EXPECT_FALSE(detail()->Modified());
    EXPECT_TRUE(env.prompts.unexpected().isEmpty());
}

// The first two broadcasts each break one condition, the app id and then the visibility. The last
// one meets both and is written in capitals, so the id has to match regardless of case.
TEST_F(EditAppTest, BroadcastLoadsOnlyForTheShownAppWhileVisible)
{
    const QString path = configFile(QStringLiteral("Fern"));
    app.SetTitle(QStringLiteral("fern"));
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(app.SaveToFile(path));
    app.SetTitle(QStringLiteral("Anfang"));
    auto broadcast = [&](const char* id) {
        GetSignals()->Fire(QStringLiteral("broadcast"), QStringLiteral("LoadAppConfigFile"), { id, path });
    };
    broadcast("canlog");
    EXPECT_EQ(app.Title(), QStringLiteral("Anfang"));
    // Hides only the widget, without BeforeHide(), so the detail form survives and can be checked
    // at the end.
    form.hide();
    broadcast("genericlog");
    EXPECT_EQ(app.Title(), QStringLiteral("Anfang"));
    form.show();
    broadcast("GENERICLOG");
    EXPECT_EQ(app.Title(), QStringLiteral("fern"));
    EXPECT_EQ(detail()->edit->text(), QStringLiteral("fern"));
}

// The typed title is only in the form at first, so finding it in the file shows that the export
// reads the form before it records the commands of WriteSettings(). Afterwards the client must no
// longer be recording to a stream, and no connection may have been opened.
TEST_F(EditAppTest, ScpiExportRecordsTheSettingsWithoutADevice)
{
    type(QStringLiteral("Prüfstand"));
    const QString file = env.dir.filePath(QStringLiteral("logger.scpi"));
    env.prompts.answerFile(file);
    form.Action(QStringLiteral("actExportScpi"))->trigger();
    const QString text = QString::fromUtf8(read(file));
    EXPECT_TRUE(text.contains(QStringLiteral("APP:TITLE \"Prüfstand\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("APP:RATE 100")));
    EXPECT_FALSE(app.SCPIClient()->SendToStream());
    EXPECT_FALSE(app.Connected());
}

} // namespace

#include "editapp_test.moc"
