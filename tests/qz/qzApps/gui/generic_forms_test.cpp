// The generic script page against the simulated device: an unedited round trip sends the script
// as it stands, edits mark the page, a refused line is reported as failure with the mark kept,
// a framework device's configuration is never sent as SCPI, apps nobody registered get this page
// through the registry, and a SENT monitor app loads its configuration through it.

#include "../core/generic/generic_fixture.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoGenericLogApp.h"
#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"
#include "qz/qzApps/gui/qzGenericFormsRegister.h"
#include "qz/qzApps/gui/vrkFormSetupGenericLogSettings.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "support/sshd/sshServer.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

using generictest::kAccepting;

// Drives the generic settings page over a simulated device and compares the page's widgets, the
// app object and the lines the simulator received. Where a test needs a device, start() supplies
// the app; open() then builds the page, hands it the app and fills it, and WriteConfig sends the
// result. The last two round trips build the page themselves, because they call ReadConfig before
// filling. One set of scripted prompts answers file dialogs and collects message boxes for the
// whole test.
class GenericFormTest : public generictest::GenericAppFixture {
protected:
    // The base fixture comes first. The SENT apps are registered before a test runs because one of
    // them asks start() for "vavorevadiv" and needs a TNuvoSentApp back.
    void SetUp() override
    {
        GenericAppFixture::SetUp();
        registerSentApps();
        qz::setPrompts(&prompts);
    }
    // Undoes SetUp in reverse: the page goes while the fixture's device still exists, and the
    // global prompts pointer is cleared before the member it points to dies.
    void TearDown() override
    {
        form.reset();
        qz::setPrompts(nullptr);
        GenericAppFixture::TearDown();
    }
    // Fills the page without ReadConfig, so the values a test has set on the app beforehand are
    // the ones shown. Name, script and login data therefore have to be set before this call.
    void open(TNuvoApp* app)
    {
        form = std::make_unique<TFormSetupGenericlog>();
        form->SetApp(app);
        form->FillForm();
    }
    // Leaves out the error queries sent between the script lines, so the expected lists hold just
    // the commands themselves.
    QStringList received() const
    {
        QStringList r = sim.received("G1", appId);
        r.removeAll(QStringLiteral("SYSTem:ERRor?"));
        return r;
    }

    qz::ScriptedPrompts prompts;
    std::unique_ptr<TFormSetupGenericlog> form;
};

TEST_F(GenericFormTest, UneditedRoundTripSendsTheScriptAsItStands)
{
    auto* app = qobject_cast<TNuvoGenericLogApp*>(start(QStringLiteral("genericlog"), 1, kAccepting));
    ASSERT_TRUE(app);
    const QStringList script { "# Kopf", "A:B 1", "  #x", "", "C:D \"e f\"" };
    app->SetSCPIConfig(script);
    app->SetBreakOnError(true);
    open(app);
    // The page is never shown on screen, so isVisible() would be false throughout. isVisibleTo()
    // tells whether the widget would appear if the page did.
    EXPECT_TRUE(form->groupScript()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->summary()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->btnLoadSentConfig()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->memoSCPI()->isReadOnly());
    EXPECT_TRUE(form->cbBreakOnError()->isChecked());
    EXPECT_EQ(form->groupScript()->title(), "Einstellungen (SCPI)");
    EXPECT_FALSE(form->Modified());

    EXPECT_TRUE(form->WriteConfig());
    EXPECT_FALSE(form->Modified());
    // The app keeps all five lines, comment and blank line included, although only three of them
    // go to the device.
    EXPECT_EQ(app->SCPIConfig(), script);
    // "# Kopf" and the empty line are held back. "  #x" is sent with its blanks, since its "#" is
    // not the first character. "*SAV 0" closes a script that went through.
    EXPECT_EQ(received(), QStringList({ "A:B 1", "  #x", "C:D \"e f\"", "*SAV 0" }));
}

// The parameter is the app's break-on-error option. Both values have to give the same result.
class Refusal : public GenericFormTest, public ::testing::WithParamInterface<bool> { };

TEST_P(Refusal, EditsMarkThePageAndARefusalKeepsTheMark)
{
    auto* app = qobject_cast<TNuvoGenericLogApp*>(start(QStringLiteral("genericlog"), 1, kAccepting));
    ASSERT_TRUE(app);
    app->SetBreakOnError(GetParam());
    open(app);
    // The line end after "A:C 3" must not become a fourth, empty entry in the app's script.
    form->memoSCPI()->setText(QStringLiteral("A:B 1\nA:FAIL 2\nA:C 3\n"));
    EXPECT_TRUE(form->Modified());
    EXPECT_FALSE(form->WriteConfig());
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(app->SCPIConfig(), QStringList({ "A:B 1", "A:FAIL 2", "A:C 3" }));
    // The refused second line ends the sending: neither "A:C 3" nor "*SAV 0" follows. The app
    // still holds all three lines, so the edited text is taken over before the device has accepted
    // it.
    EXPECT_EQ(received(), QStringList({ "A:B 1", "A:FAIL 2" }));
}

// The names become test suffixes, "off" and "on", where gtest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(BreakOnError, Refusal, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("on") : std::string("off"); });

TEST_F(GenericFormTest, TheBreakOption)
{
    auto* app = qobject_cast<TNuvoGenericLogApp*>(start(QStringLiteral("genericlog"), 1, kAccepting));
    ASSERT_TRUE(app);
    open(app);
    // The check box acts on the app at once, without a WriteConfig in between.
    form->cbBreakOnError()->setChecked(true);
    EXPECT_TRUE(app->BreakOnError());
    EXPECT_TRUE(form->Modified());
}

TEST_F(GenericFormTest, AFrameworkDeviceShowsItsConfigurationAndRefusesToWrite)
{
    auto* app = qobject_cast<TNuvoGenericLogApp*>(start(QStringLiteral("genericlog"), 1, kAccepting));
    ASSERT_TRUE(app);
    // The active app names the framework: the device runs it.
    app->SetName(QStringLiteral("Halvet"));
    app->SetSCPIConfig({ "A:B 1" });
    open(app);
    EXPECT_TRUE(form->ShowsHalvetConfig());
    EXPECT_TRUE(form->memoSCPI()->isReadOnly());
    // Counted before the write, so lines that arrived earlier do not matter; the refused write
    // must add none.
    const int before = int(received().size());
    EXPECT_FALSE(form->WriteConfig());
    EXPECT_EQ(received().size(), before);
    EXPECT_EQ(app->SCPIConfig(), QStringList({ "A:B 1" }));
    ASSERT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message).size(), 1);
}

// Two files lead to the text: "halvet.json" holds a "configautoload" module that names "dyn.json",
// and the page shows the content of "dyn.json" character for character.
TEST_F(GenericFormTest, AFrameworkDeviceShowsItsDownloadedConfiguration)
{
    qztest::SshServer ssh;
    ASSERT_TRUE(ssh.start()) << ssh.error().toStdString();
    ASSERT_TRUE(QDir().mkpath(ssh.root() + "/sdi/config"));
    qztest::writeFile(ssh.root() + "/sdi/config/halvet.json",
        R"({"modules":[{"module":"configautoload","config":{"configfilename":"dyn.json"}}]})");
    qztest::writeFile(ssh.root() + "/sdi/config/dyn.json", "{\n  \"modules\": []\n}\n");
    ssh.handToUser(ssh.root() + "/sdi");
    auto* app = qobject_cast<TNuvoGenericLogApp*>(start(QStringLiteral("genericlog"), 1, kAccepting));
    ASSERT_TRUE(app);
    app->SetName(QStringLiteral("Halvet"));
    // Login and port have to be in place before open(), because filling the page is what fetches
    // the files. The test server listens on a port of its own.
    device->SetUsername(ssh.user());
    device->SetPassword(ssh.password());
    device->SCPIClient()->FTP()->SetSFTPPort(ssh.port());
    open(app);
    EXPECT_EQ(form->groupScript()->title(), "Halvet Konfiguration");
    EXPECT_EQ(form->memoSCPI()->text(), "{\n  \"modules\": []\n}\n");
    EXPECT_TRUE(form->memoSCPI()->isReadOnly());
    EXPECT_FALSE(form->Modified());
    EXPECT_FALSE(form->WriteConfig());
    EXPECT_FALSE(received().contains(QStringLiteral("*SAV 0")));
}

TEST_F(GenericFormTest, UnknownAppsGetTheGenericAppAndPage)
{
    qz::forms::SettingsFormRegistry forms, appConfig;
    // Both registries are local and start empty, so the lookups below depend on this one call.
    registerGenericAppForms(forms, appConfig);
    TNuvoApp* app = start(QStringLiteral("unbekannt"), 7, kAccepting);
    ASSERT_TRUE(app);
    EXPECT_TRUE(qobject_cast<TNuvoGenericLogApp*>(app));
    EXPECT_EQ(forms.formClassFor(app), "TFormSetupGenericlog");
    // The lookup takes just the app object, so these apps need neither device nor simulator.
    TNuvoCanOpenGatewayLogApp gateway;
    TNuvoTrafficLightApp light;
    TNuvoSentApp sent;
    EXPECT_EQ(forms.formClassFor(&gateway), "TFormSetupGenericlog");
    EXPECT_EQ(forms.formClassFor(&light), "TFormSetupTrafficLight");
    EXPECT_EQ(forms.formClassFor(&sent), "TFormSetupGenericlog");
    EXPECT_EQ(appConfig.formClassFor(&light), "TFormSetupTrafficLight");
    EXPECT_EQ(appConfig.formClassFor(&gateway), "TFormSetupGenericlog");
    // The rows sit at their numbers of the class table.
    std::vector<int> rows;
    for (const auto& r : forms.rows())
        rows.push_back(r.row);
    // Three rows are enough for the four app classes looked up above.
    EXPECT_EQ(rows, std::vector<int>({ 11, 12, 14 }));
}

TEST_F(GenericFormTest, ASentMonitorAppLoadsItsConfigurationThroughThePage)
{
    TNuvoSentApp sent;
    form = std::make_unique<TFormSetupGenericlog>();
    form->SetApp(&sent);
    form->FillForm();
    EXPECT_TRUE(form->summary()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->groupScript()->isVisibleTo(form.get()));
    ASSERT_TRUE(form->btnLoadSentConfig()->isVisibleTo(form.get()));

    const QString golden = QStringLiteral(QZ_SOURCE_ROOT "/tests/qz/qzApps/core/sent/fixtures/golden.xml");
    prompts.answerFile(golden);
    form->btnLoadSentConfig()->click();
    EXPECT_EQ(sent.SentConfigFile(), golden);
    EXPECT_EQ(sent.SentChannels()->Count(), 2 + 2 + 9 + 9);
    EXPECT_TRUE(prompts.texts(qz::ScriptedPrompts::CallKind::Message).isEmpty());

    // A load that fails must not leave the 22 channels of the first file behind. The list is
    // emptied and one box appears, while the path field still names the file that was tried.
    prompts.answerFile(folder.filePath("fehlt.xml"));
    form->btnLoadSentConfig()->click();
    EXPECT_EQ(sent.SentChannels()->Count(), 0);
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message).size(), 1);
    EXPECT_TRUE(form->sentConfigPath()->text().endsWith(QStringLiteral("fehlt.xml")));
}

TEST_F(GenericFormTest, SentMonitorRoundTripKeepsTheInputs)
{
    const QByteArray entry
        = qztest::readFile(qztest::sourceRoot() + QStringLiteral("/tools/devsim/scenarios/vavorevadiv.json"));
    // Turns the scenario object into bare members for start(), which is given the id separately.
    // Without trimmed(), a line end after the object would be cut off in place of the closing
    // brace. The id is matched literally, blank and comma included.
    QString members = QString::fromUtf8(entry).trimmed();
    members = members.mid(1, members.size() - 2).replace(QStringLiteral("\"id\": \"vavorevadiv\","), QString());
    auto* app = qobject_cast<TNuvoSentApp*>(start(QStringLiteral("vavorevadiv"), 1, members));
    ASSERT_TRUE(app);
    // Puts five properties of each channel into one text line, so two states can be compared as
    // lists.
    const auto inputs = [&] {
        QStringList out;
        for (int i = 0; i < app->GetChannelCount(); ++i) {
            const TNuvoChannel* c = app->Channels()->Items(i);
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(c->Name())
                       .arg(c->ScalingFactor())
                       .arg(c->Offset())
                       .arg(c->yUnit())
                       .arg(c->Active());
        }
        return out;
    };
    form = std::make_unique<TFormSetupGenericlog>();
    form->SetApp(app);
    ASSERT_TRUE(form->ReadConfig());
    form->FillForm();
    const QStringList before = inputs();
    ASSERT_EQ(before.size(), 2);
    EXPECT_TRUE(form->summary()->text().contains(QStringLiteral("Versorgung")));
    EXPECT_TRUE(form->WriteConfig());
    EXPECT_FALSE(form->Modified());
    // Reads the settings back from the device, so the comparison covers what was stored there and
    // not just what the app still had in memory.
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_EQ(inputs(), before);
    EXPECT_TRUE(received().contains(QStringLiteral("AINput2:SENSor:SCALe 0.500000")));
}

TEST_F(GenericFormTest, GatewayRoundTripKeepsTheDeviceFile)
{
    qztest::SshServer ssh;
    ASSERT_TRUE(ssh.start()) << ssh.error().toStdString();
    ASSERT_TRUE(QDir().mkpath(ssh.root() + "/sdi/config"));
    const QString file = ssh.root() + "/sdi/config/qzCanRouter.scpi";
    // The byte order mark is a literal of its own because a hex escape takes every hex digit that
    // follows: joined up, "\xBF" would swallow the "CA" of "CANOpen".
    const QByteArray content = "\xEF\xBB\xBF"
                               "CANOpen:NODE 7\r\nCANOpen:BAUD 250\r\n";
    qztest::writeFile(file, content);
    ssh.handToUser(ssh.root() + "/sdi");
    auto* app = qobject_cast<TNuvoCanOpenGatewayLogApp*>(start(QStringLiteral("canrouter"), 1, kAccepting));
    ASSERT_TRUE(app);
    device->SetUsername(ssh.user());
    device->SetPassword(ssh.password());
    app->SCPIClient()->FTP()->SetSFTPPort(ssh.port());

    form = std::make_unique<TFormSetupGenericlog>();
    form->SetApp(app);
    ASSERT_TRUE(form->ReadConfig());
    form->FillForm();
    // The page shows the text without byte order mark, with plain line feeds and without the final
    // line end.
    EXPECT_EQ(form->memoSCPI()->text(), "CANOpen:NODE 7\nCANOpen:BAUD 250");
    EXPECT_TRUE(form->WriteConfig());
    EXPECT_FALSE(form->Modified());
    // Byte for byte the same file: the mark, the CR LF pairs and the last line end are put back on
    // writing.
    EXPECT_EQ(qztest::readFile(file), content);
    EXPECT_EQ(received().mid(0, 3), QStringList({ "CANOpen:NODE 7", "CANOpen:BAUD 250", "*SAV 0" }));
}

} // namespace
