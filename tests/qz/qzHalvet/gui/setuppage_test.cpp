// The framework settings page hosted alone against the device simulator (the framework app) and
// the sshd fixture (the device's file side), offscreen: showing and filling, the JSON tab and the
// upload of an edited configuration, the state dialog, the round trip of the configuration, the
// registration; the whole-configuration JSON editor; the channel list and its value collector.

#include "moduleeditor_fixture.h"

#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/qzDlgHalvetState.h"
#include "qz/qzHalvet/gui/vrkDlgDbcTemplates.h"
#include "qz/qzHalvet/gui/vrkFormHalvetJSONEditor.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditor.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorGPS.h"
#include "qz/qzHalvet/gui/vrkFormSetupHalvetV2.h"
#include "qz/qzHalvet/gui/vrkHalvetDataCollector.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {

using nlohmann::json;
using qz::ScriptedPrompts;

// The pollers of whenModal: one whose window never showed is freed when its test ends, so that it
// neither leaks nor answers a window of a later test.
QObject& modalPollers()
{
    static QObject pollers;
    return pollers;
}

// Runs `f` on the first modal window of class T once it shows (polling, since device exchanges
// keep events flowing before the window opens).
template <class T> void whenModal(std::function<void(T*)> f)
{
    auto* timer = new QTimer(&modalPollers());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, f] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

bool waitFor(const std::function<bool()>& cond, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return cond();
}

const char* const kDynText
    = R"({"plugins":["gps"],"timeout":10000,"modules":[{"module":"Gps","factory":"gps","config":{}},{"module":"Zaehler","factory":"unbekannt","config":{"a":1}}]})";

json framework(const QString& state = QStringLiteral("Running"))
{
    json h;
    h["state"] = state.toStdString();
    h["configs"]
        = { { "DYN", kDynText }, { "STAT", R"({"modules":[{"module":"Sys","factory":"systeminfos","config":{}}]})" } };
    h["schemas"] = { { "DYN", R"({"type":"object"})" }, { "STAT", R"({"title":"stat"})" } };
    h["factories"] = json::parse(R"([{"name":"gps","description":"GPS","fileName":"libgps.so","version":3},
        {"name":"zzneu","description":"Neuer Typ","fileName":"libneu.so","version":1}])");
    h["modules"] = { { "DYN", { { "Gps", "gps" } } }, { "STAT", { { "Sys", "systeminfos" } } } };
    json channels = json::array();
    channels.push_back(json::parse(R"({"name":"speed","metaData":{"physicalunit":"km/h"},"dataType":"double",
        "bufferSize":1,"channelType":"timestamped","values":[{"v":"12.5","t":1700000000000}]})"));
    channels.push_back(json::parse(R"({"name":"idle","metaData":{"physicalunit":""},"dataType":"int32",
        "bufferSize":1,"channelType":"singlevalue","values":[{"v":7,"t":0}]})"));
    channels.push_back(json::parse(R"({"name":"alpha","metaData":{"physicalunit":"V"},"dataType":"double",
        "bufferSize":1,"channelType":"singlevalue","values":[{"v":"1.5","t":1700000005000}]})"));
    h["channels"] = channels;
    h["docs"] = { { "gps", "# GPS\n\n| a | b |\n|---|---|\n| 1 | 2 |\n" } };
    h["version"] = "2.4.1";
    h["changelog"] = "# Änderungen\n\n- neu";
    return h;
}

class SettingsPageTest : public halvetgui::ModuleEditorTest {
protected:
    void TearDown() override
    {
        page.reset();
        // A collector ends after its current cycle; let it go before the simulator does.
        waitFor([] { return THalvetDataCollector::Running() == 0; });
        QCoreApplication::processEvents();
        FreeHalvetStateDialog();
        qDeleteAll(modalPollers().findChildren<QTimer*>(Qt::FindDirectChildrenOnly));
        halvetgui::ModuleEditorTest::TearDown();
    }

    // The device's static configuration on the file side; `autoload` names the dynamic file.
    void writeStatic(const QString& autoload)
    {
        QString text = QStringLiteral(R"({"modules":[)");
        if (!autoload.isNull())
            text += QStringLiteral(
                R"({"module":"configautoload","factory":"configautoload","config":{"configfilename":"%1"}})")
                        .arg(autoload);
        text += QStringLiteral("]}");
        qztest::writeFile(configDir() + "/halvet.json", text.toUtf8());
    }
    QString configDir() const { return ssh.root() + "/sdi/config"; }

    // The framework app on the simulator, its device on the sshd file side, and the page.
    THalvetAppV2* start(const json& halvet = framework(), bool withFiles = true, const json& faults = json::array())
    {
        if (withFiles) {
            EXPECT_TRUE(ssh.start()) << ssh.error().toStdString();
            QDir().mkpath(configDir());
            ssh.handToUser(ssh.root() + "/sdi");
            ssh.handToUser(configDir());
            writeStatic(QStringLiteral("dyn.json"));
            qztest::writeFile(configDir() + "/dyn.json", "{\"modules\":[]}\n");
            ssh.handToUser(configDir() + "/halvet.json");
            ssh.handToUser(configDir() + "/dyn.json");
        }
        json app = { { "id", "halvet" }, { "halvet", halvet }, { "faults", faults } };
        json scenario = { { "devices",
            json::array({ { { "serial", "H1" }, { "appRestartMs", 20 }, { "apps", json::array({ app }) } } }) } };
        sim = std::make_unique<qztest::DeviceSimulator>();
        list = std::make_unique<TNuvoDevices>();
        EXPECT_TRUE(sim->start(QByteArray::fromStdString(scenario.dump()))) << sim->error().toStdString();
        TNuvoDevice* d = addSimulated(*list, *sim);
        d->SetActive(true);
        if (withFiles) {
            d->SetUsername(ssh.user());
            d->SetPassword(ssh.password());
            d->SCPIClient()->FTP()->SetSFTPPort(ssh.port());
        }
        EXPECT_TRUE(d->TryToConnect());
        auto* a = qobject_cast<THalvetAppV2*>(d->Apps()->AddApp("halvet", 2, sim->appPort(0, "halvet")));
        EXPECT_NE(a, nullptr);
        d->DeviceManager()->SetActiveAppIndex(0);
        a->SetRestartWaitMs(50);
        EXPECT_TRUE(a->Connect(false));
        if (halvet.value("state", "") == "Running")
            EXPECT_TRUE(a->ReadSettings());
        page = std::make_unique<TFormSetupHalvetV2>();
        page->SetApp(a);
        page->resize(1000, 700);
        return a;
    }
    QStringList deviceReceived() const { return sim->received("H1"); }
    // What the simulator holds as the dynamic configuration, decoded.
    QByteArray storedDyn() const
    {
        TqzNuvoTCPClient c;
        c.SetIPAdress(sim->address());
        c.SetPort(sim->appPort(0, "halvet"));
        EXPECT_TRUE(c.Connect());
        return QByteArray::fromBase64(c.Send(QStringLiteral("CONFIG:GET? DYN")).toLatin1());
    }

    qztest::SshServer ssh;
    std::unique_ptr<TFormSetupHalvetV2> page;
};

// ---------------------------------------------------------------------------------------------
// Showing, filling, JSON tab

TEST_F(SettingsPageTest, ShowRegistersReportedFactoriesFillsTabsAndFormatsJson)
{
    THalvetAppV2* app = start(framework(), false);
    const THalvetModulClassInfo* gps = FindModuleClassInfo("gps");
    ASSERT_NE(gps, nullptr);
    const THalvetModuleClass before = gps->Classtype();
    const auto typedModule = before("g", "gps");
    ASSERT_EQ(FindModuleClassInfo("zzneu"), nullptr);

    page->BeforeShow();
    page->FillForm();

    // The unknown factory becomes a generic module type; the known one keeps its typed class.
    const THalvetModulClassInfo* neu = FindModuleClassInfo("zzneu");
    ASSERT_NE(neu, nullptr);
    EXPECT_EQ(neu->Description(), "Neuer Typ");
    EXPECT_EQ(typeid(*neu->Classtype()("n", "zzneu")), typeid(THalvetModuleBase));
    EXPECT_EQ(FindModuleClassInfo("gps"), gps);
    EXPECT_EQ(typeid(*gps->Classtype()("g", "gps")), typeid(*typedModule));

    QStringList tabs;
    for (int i = 0; i < page->Tabs()->count(); ++i)
        tabs << page->Tabs()->tabText(i);
    EXPECT_EQ(tabs,
        QStringList({ "Übersicht", "Signale", "Konfiguration", "Tools", "Hilfe", "Changelog", "JSON Konfiguration" }));
    EXPECT_FALSE(page->Tabs()->isTabVisible(TFormSetupHalvetV2::tabTools));
    EXPECT_EQ(page->Tabs()->currentIndex(), 0);
    EXPECT_EQ(page->StatusLabel()->text(), "Halvet Status: " + THalvetTypeHelpers::StateToString(1));
    EXPECT_FALSE(page->Modified());

    // Overview: version, counts and the running modules.
    const qz::PropertyGrid* ov = page->Overview();
    QStringList rows;
    for (const QString& n : ov->rowNames())
        rows << ov->row(n).caption + "=" + ov->row(n).getter().toString();
    EXPECT_TRUE(rows.contains("Halvet Version:=2.4.1"));
    EXPECT_TRUE(rows.contains("Anzahl aktive Signale:=3"));
    EXPECT_TRUE(rows.contains("Anzahl geladene Module:=2"));
    EXPECT_TRUE(rows.contains("gps=Gps"));
    EXPECT_EQ(ov->categories(),
        QStringList({ "Allgemeine Infos", "Dynamische Halvet Konfiguration - Verwendete Module",
            "Statische Halvet Konfiguration - Verwendete Module" }));

    // Help: sorted factory list, help as HTML with the table.
    ASSERT_EQ(page->HelpList()->count(), 2);
    EXPECT_EQ(page->HelpList()->item(0)->text(), "gps");
    page->HelpList()->setCurrentRow(0);
    EXPECT_TRUE(page->HelpBrowser()->toHtml().contains("<table"));
    EXPECT_TRUE(page->HelpGrid()->isRowHidden("Version"));
    EXPECT_TRUE(page->ChangelogBrowser()->toPlainText().contains("Änderungen"));

    // The module editor shell got the app's documents and channel list.
    ASSERT_NE(page->HalvetEditor(), nullptr);
    EXPECT_EQ(page->HalvetEditor()->Channels(), &app->ChannelList());
    EXPECT_EQ(page->HalvetEditor()->TreeDyn()->topLevelItem(0)->childCount(), 2);

    // The JSON tab shows both configurations formatted; schemas only after the toggle.
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabJson);
    // Pretty-printed with four blanks; without an edit the device's own texts, member for member
    // (nothing a write rule would add); after an edit the configurations as they would be written.
    const auto asJson = [](const QString& t) { return json::parse(t.toStdString()); };
    EXPECT_EQ(asJson(page->JsonEditor(TFormSetupHalvetV2::jsonDyn)->text()), asJson(app->JSONDynConfigStr()));
    EXPECT_TRUE(page->JsonEditor(TFormSetupHalvetV2::jsonDyn)->text().contains("\n    \"modules\": ["));
    EXPECT_EQ(asJson(page->JsonEditor(TFormSetupHalvetV2::jsonStat)->text()), asJson(app->JSONStatConfigStr()));
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabHelp);
    page->SetModified(true);
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabJson);
    EXPECT_EQ(asJson(page->JsonEditor(TFormSetupHalvetV2::jsonDyn)->text()), asJson(app->ConfigDyn().ToJSON()));
    EXPECT_EQ(asJson(page->JsonEditor(TFormSetupHalvetV2::jsonStat)->text()), asJson(app->ConfigStat().ToJSON()));
    page->SetModified(false);
    EXPECT_EQ(page->JsonEditor(TFormSetupHalvetV2::jsonDynSchema)->text(), app->JSONDynSchemaStr());
    EXPECT_FALSE(page->JsonTabs()->isTabVisible(TFormSetupHalvetV2::jsonDynSchema));
    page->acShowSchemas()->toggle();
    EXPECT_TRUE(page->JsonTabs()->isTabVisible(TFormSetupHalvetV2::jsonStatSchema));
    EXPECT_TRUE(answers.calls().isEmpty());
}

TEST_F(SettingsPageTest, EditedConfigurationUploadFlow)
{
    start();
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabJson);
    page->JsonTabs()->setCurrentIndex(TFormSetupHalvetV2::jsonDyn);
    const QByteArray before = qztest::readFile(configDir() + "/dyn.json");

    // Invalid JSON: the error box, nothing uploaded, no restart.
    whenModal<TFormHalvetJSONEditor>([](TFormHalvetJSONEditor* e) {
        EXPECT_EQ(e->lbModuleInstances()->count(), 2);
        e->SetText("{\"modules\": [");
        e->acOk()->trigger();
    });
    page->acEditConfig()->trigger();
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "Konfiguration ist keine korrekte JSON-Struktur! Bitte überprüfen." }))
        << [this] {
               std::string o;
               for (auto& l : log.lines)
                   o += l.second.toStdString() + "\n";
               return o;
           }();
    EXPECT_EQ(qztest::readFile(configDir() + "/dyn.json"), before);

    // Cancel by the close box: nothing happens.
    answers.clear();
    whenModal<TFormHalvetJSONEditor>([](TFormHalvetJSONEditor* e) { e->close(); });
    page->acEditConfig()->trigger();
    EXPECT_TRUE(answers.calls().isEmpty());
    EXPECT_EQ(qztest::readFile(configDir() + "/dyn.json"), before);
    EXPECT_FALSE(deviceReceived().contains("SYST:APPS:RESTart"));

    // A valid edit (typed with CR LF) lands under the checked name with LF line ends, then the
    // active app restarts.
    whenModal<TFormHalvetJSONEditor>([](TFormHalvetJSONEditor* e) {
        e->SetText("{\r\n  \"modules\": []\r\n}");
        e->acOk()->trigger();
    });
    page->acEditConfig()->trigger();
    EXPECT_TRUE(answers.calls().isEmpty()) << answers.texts(ScriptedPrompts::CallKind::Message).join("|").toStdString();
    EXPECT_EQ(qztest::readFile(configDir() + "/dyn.json"), "{\n  \"modules\": []\n}\n");
    EXPECT_TRUE(deviceReceived().contains("SYST:APPS:RESTart"));
    EXPECT_TRUE(
        log.at(lml_info).contains("Neue Konfiguration erfolgreich auf Gerät hochgeladen und Halvet neugestartet!"));
}

// "Konfig bearbeiten" confirmed without an edit uploads a text whose every member equals the
// device's configuration (unknown members, exact numbers, non-object elements, a cp1252 DBC).
TEST_F(SettingsPageTest, UneditedConfigurationUploadIsValueEqual)
{
    const QString input = QStringLiteral(QZ_TEST_SOURCE_DIR "/../fixtures/realistic-config.json");
    json h = framework();
    h["configs"]["STAT"] = qztest::readFile(input).toStdString();
    start(h);
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabJson);
    page->JsonTabs()->setCurrentIndex(TFormSetupHalvetV2::jsonStat);
    whenModal<TFormHalvetJSONEditor>([](TFormHalvetJSONEditor* e) { e->acOk()->trigger(); });
    page->acEditConfig()->trigger();
    EXPECT_TRUE(answers.calls().isEmpty()) << answers.texts(ScriptedPrompts::CallKind::Message).join("|").toStdString();
    QByteArray report;
    const QString script
        = QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/../roundtrip_check.py")));
    EXPECT_EQ(qztest::runPython(script, { input, configDir() + "/halvet.json" }, &report), 0) << report.toStdString();
}

TEST_F(SettingsPageTest, DynamicFileNameFromTheDeviceIsChecked)
{
    start();
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabJson);
    page->JsonTabs()->setCurrentIndex(TFormSetupHalvetV2::jsonDyn);
    for (const QString& name : { QString(), QStringLiteral("../x"), QStringLiteral("a/b.json") }) {
        SCOPED_TRACE(name.toStdString());
        answers.clear();
        writeStatic(name);
        bool editorShown = false;
        whenModal<TFormHalvetJSONEditor>([&editorShown](TFormHalvetJSONEditor* e) {
            editorShown = true;
            e->reject();
        });
        page->acEditConfig()->trigger();
        EXPECT_FALSE(editorShown);
        EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
            QStringList({ "halvet.json Datei konnte nicht von Gerät geladen werden!" }));
        QApplication::processEvents();
    }
    // A name that reached the upload some other way is refused there as well.
    answers.clear();
    EXPECT_FALSE(page->UploadEditedConfig("{\"modules\":[]}", "../x"));
    EXPECT_FALSE(QFileInfo::exists(ssh.root() + "/sdi/x"));
    EXPECT_FALSE(deviceReceived().contains("SYST:APPS:RESTart"));
}

TEST_F(SettingsPageTest, ReadyFrameworkShowsTheStateDialogAndAnswerTwoDeletesAndRestarts)
{
    start(framework("Ready"));
    // The first dialog: closed by its window box, which answers "Schliessen".
    whenModal<TFormHalvetStateMsg>([](TFormHalvetStateMsg* d) {
        EXPECT_EQ(d->StateLabel()->text(),
            "Aktueller Status ist \"" + THalvetTypeHelpers::StateToString(0) + "\"! Mögliche Ursachen sind:");
        d->close();
    });
    page->FillForm();
    EXPECT_TRUE(answers.calls().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(configDir() + "/dyn.json"));

    // Answer 2, then No: nothing deleted.
    answers.answerQuestion(qz::pbNo);
    whenModal<TFormHalvetStateMsg>(
        [](TFormHalvetStateMsg* d) { d->Button(TFormHalvetStateMsg::DeleteConfig)->click(); });
    page->FillForm();
    EXPECT_TRUE(QFileInfo::exists(configDir() + "/dyn.json"));

    // Answer 2 and Yes: the dynamic file goes and the active app restarts.
    answers.clear();
    answers.answerQuestion(qz::pbYes);
    whenModal<TFormHalvetStateMsg>(
        [](TFormHalvetStateMsg* d) { d->Button(TFormHalvetStateMsg::DeleteConfig)->click(); });
    page->FillForm();
    EXPECT_FALSE(QFileInfo::exists(configDir() + "/dyn.json"));
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Question),
        QStringList({ "Sind Sie sicher, dass die aktuelle Konfiguration gelöscht werden soll?" }));
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "Die dynamische Halvet Konfiguration wurde auf dem Gerät gelöscht! Der Halvet wird jetzt "
                      "neugestartet." }));
    EXPECT_TRUE(deviceReceived().contains("SYST:APPS:RESTart"));
}

TEST_F(SettingsPageTest, StateDialogAnswerOneEditsTheDownloadedDynamicFile)
{
    start(framework("Ready"));
    qztest::writeFile(configDir() + "/dyn.json", "{\"modules\": [], \"timeout\": 5}\n");
    whenModal<TFormHalvetStateMsg>([](TFormHalvetStateMsg* d) { d->Button(TFormHalvetStateMsg::EditConfig)->click(); });
    QString shown;
    bool listShown = true;
    whenModal<TFormHalvetJSONEditor>([&](TFormHalvetJSONEditor* e) {
        shown = e->Text();
        listShown = e->lbModuleInstances()->isVisible();
        e->SetText("{\"modules\": [], \"timeout\": 7}");
        e->acOk()->trigger();
    });
    page->FillForm();
    EXPECT_EQ(shown, "{\"modules\": [], \"timeout\": 5}\n");
    EXPECT_FALSE(listShown);
    EXPECT_EQ(qztest::readFile(configDir() + "/dyn.json"), "{\"modules\": [], \"timeout\": 7}\n");
    EXPECT_TRUE(deviceReceived().contains("SYST:APPS:RESTart"));

    // Without a dynamic file on the device: the error box, no editor.
    answers.clear();
    QFile::remove(configDir() + "/dyn.json");
    whenModal<TFormHalvetStateMsg>([](TFormHalvetStateMsg* d) { d->Button(TFormHalvetStateMsg::EditConfig)->click(); });
    page->FillForm();
    const QStringList messages = answers.texts(ScriptedPrompts::CallKind::Message);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Es ist ein Fehler beim Laden vom Gerät der Halvet - Konfiguration "
                                       "aufgetreten! \r\n\r\nBitte prüfen sie"));
}

TEST_F(SettingsPageTest, RoundTripLeavesTheStoreUnchanged)
{
    // A store written by our writer stays byte-equal after fill and write-back with no edit.
    {
        auto cfg = config(kDynText);
        json h = framework();
        h["configs"]["DYN"] = cfg->ToJSON().toStdString();
        start(h, false);
        const QByteArray before = storedDyn();
        ASSERT_TRUE(page->ReadConfig());
        page->BeforeShow();
        page->FillForm();
        page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabConfig);
        page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabJson);
        ASSERT_TRUE(page->WriteConfig());
        EXPECT_EQ(storedDyn(), before);
        page.reset();
    }
    // A hand-made text is normalised by the first write (defaults of typed modules, the plugin
    // list); what is stored then is the model as read, and a second round trip keeps it.
    THalvetAppV2* app = start(framework(), false);
    ASSERT_TRUE(page->ReadConfig());
    page->FillForm();
    ASSERT_TRUE(page->WriteConfig());
    const QByteArray first = storedDyn();
    EXPECT_EQ(json::parse(first.toStdString()), json::parse(app->ConfigDyn().ToJSON().toStdString()));
    EXPECT_EQ(json::parse(first.toStdString())["modules"][1], json::parse(kDynText)["modules"][1]);
    ASSERT_TRUE(page->ReadConfig());
    page->FillForm();
    ASSERT_TRUE(page->WriteConfig());
    EXPECT_EQ(storedDyn(), first);
}

// An edit on a module's page is an unsaved edit of the page (closing the device offers to save
// it); selecting the module alone is none.
TEST_F(SettingsPageTest, AnEditOnAModulePageMarksThePageModified)
{
    start(framework(), false);
    page->BeforeShow();
    page->FillForm();
    ASSERT_FALSE(page->Modified());
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabConfig);
    QTreeWidget* tree = page->HalvetEditor()->TreeDyn();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    auto* gps = qobject_cast<TFormModuleEditorGPS*>(page->HalvetEditor()->CurrentPage());
    ASSERT_NE(gps, nullptr);
    EXPECT_FALSE(page->Modified());
    qobject_cast<QSpinBox*>(gps->SettingsGrid()->editor("UpdateInterval_Ms"))->setValue(750);
    EXPECT_TRUE(page->Modified());
}

TEST_F(SettingsPageTest, LoadSettingsReadsAgainOrWarns)
{
    THalvetAppV2* app = start(framework(), false);
    page->FillForm();
    const auto reads = [this] { return sim->received("H1", "halvet").count("CONFIG:GET? DYN"); };
    const qsizetype before = reads();
    page->acLoadSettings()->trigger();
    EXPECT_EQ(reads(), before + 1);
    EXPECT_TRUE(answers.calls().isEmpty());

    // No device: the warning.
    app->SCPIClient()->SetTimeout(300);
    sim->stop();
    app->Disconnect();
    page->acLoadSettings()->trigger();
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "Es konnte keine Verbindung zu dem Gerät aufgebaut werden! Bitte Netzwerkanbindung prüfen." }));
}

TEST_F(SettingsPageTest, RegistryRowTakesOnlyTheFrameworkApp)
{
    qz::forms::SettingsFormRegistry registry;
    RegisterHalvetSettingsForms(registry);
    THalvetAppV2 v2;
    THalvetAppV0 v0;
    TNuvoApp other;
    EXPECT_EQ(registry.formClassFor(&v2), "TFormSetupHalvetV2");
    EXPECT_EQ(registry.formClassFor(&v0), "");
    EXPECT_EQ(registry.formClassFor(&other), "");
    auto form = registry.makeFor(&v2, nullptr);
    EXPECT_NE(qobject_cast<TFormSetupHalvetV2*>(form.get()), nullptr);
}

// The Diagnose menu holds its three entries in order; "DBC Vorlagen bearbeiten" opens the DBC
// template dialog (no device needed).
TEST(SettingsPageMenu, DiagnoseEntriesAndTheDbcTemplates)
{
    QTemporaryDir dir;
    qztest::ScopedEnv env;
    env.set("QZ_LOCAL_DATA", dir.path());
    TFormSetupHalvetV2 page;
    ASSERT_NE(page.acCanTraffic(), nullptr);
    const QList<QAction*> entries = page.acDeviceLogs()->associatedObjects().isEmpty()
        ? QList<QAction*> {}
        : qobject_cast<QMenu*>(page.acDeviceLogs()->associatedObjects().first())->actions();
    QStringList texts;
    for (QAction* a : entries)
        texts << a->text();
    EXPECT_EQ(texts, QStringList({ "CAN Bus Traffic anzeigen", "Geräte Logs anzeigen", "DBC Vorlagen bearbeiten" }));
    QString caption;
    whenModal<TFormDlgDbcTemplates>([&caption](TFormDlgDbcTemplates* d) {
        caption = d->windowTitle();
        d->reject();
    });
    page.acDbcTemplates()->trigger();
    EXPECT_EQ(caption, "Vorlagen: DBC Konfigurationen");
    FreeDbcTemplatesDialog();
}

TEST_F(SettingsPageTest, ExportsAreReadByOutsideReaders)
{
    start(framework(), false);
    page->FillForm();
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabSignals);
    const QString overview = folder.filePath("overview.xlsx");
    const QString channels = folder.filePath("channels.xlsx");
    const QString dyn = folder.filePath("dyn.json");
    answers.answerFile(overview).answerFile(channels).answerFile(dyn);
    page->acExportOverview()->trigger();
    page->acExportChannels()->trigger();
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabJson);
    page->acExportJson()->trigger();
    EXPECT_TRUE(answers.unexpected().isEmpty());
    ASSERT_EQ(answers.calls().size(), 3);
    EXPECT_TRUE(answers.calls()[0].dir.endsWith("_halvet_informations.xlsx"));
    EXPECT_TRUE(answers.calls()[1].dir.endsWith("_halvet_channles.xlsx"));
    EXPECT_EQ(answers.calls()[2].dir, "halvet_dynamic.json");

    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
def rows(p):
    return [[c for c in r] for r in openpyxl.load_workbook(p).active.iter_rows(values_only=True)]
o = rows(sys.argv[1]); c = rows(sys.argv[2])
print(json.dumps({"o": o, "c": c, "j": json.load(open(sys.argv[3], encoding="utf-8"))}, default=str))
)");
    QProcess py;
    py.start("/usr/bin/python3", { "-c", script, overview, channels, dyn });
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const json out = json::parse(py.readAllStandardOutput().toStdString());
    EXPECT_EQ(out["o"][0][0], "Allgemeine Infos");
    EXPECT_EQ(out["o"][1], json::array({ "Halvet Version:", "2.4.1" }));
    EXPECT_EQ(out["c"][0][0], "Name");
    ASSERT_EQ(out["c"].size(), 4u);
    EXPECT_EQ(out["c"][1][0], "alpha"); // sorted by name
    EXPECT_EQ(out["c"][2][1], nullptr); // an empty unit
    EXPECT_EQ(out["c"][3][1], "km/h");
    EXPECT_EQ(out["j"]["modules"][0]["module"], "Gps");
}

// ---------------------------------------------------------------------------------------------
// JSON editor

class JsonEditorTest : public halvetgui::ModuleEditorTest { };

TEST_F(JsonEditorTest, FormatJumpAndClose)
{
    auto cfg = config(kDynText);
    TFormHalvetJSONEditor e;
    e.SetJsonString(kDynText, cfg.get());
    ASSERT_EQ(e.lbModuleInstances()->count(), 2);
    EXPECT_EQ(e.lbModuleInstances()->item(0)->text(), "Gps");

    // The jump on a configuration written on one line selects that single line; letter case is
    // ignored; a name no line holds changes nothing.
    e.JumpToModule("gps");
    int l1, c1, l2, c2;
    e.memoJSON()->getSelection(&l1, &c1, &l2, &c2);
    EXPECT_EQ(std::make_tuple(l1, c1, l2), std::make_tuple(0, 0, 0));
    EXPECT_EQ(c2, static_cast<int>(strlen(kDynText)));

    e.FormatJsonString();
    const QString formatted = e.Text();
    e.lbModuleInstances()->setCurrentRow(1);
    emit e.lbModuleInstances()->itemClicked(e.lbModuleInstances()->item(1));
    e.memoJSON()->getSelection(&l1, &c1, &l2, &c2);
    EXPECT_TRUE(e.memoJSON()->text(l1).contains("\"Zaehler\""));
    e.JumpToModule("nirgends");
    int l3, c3, l4, c4;
    e.memoJSON()->getSelection(&l3, &c3, &l4, &c4);
    EXPECT_EQ(l3, l1);

    // Multi-line with indentation formats to the same text as one line.
    e.SetText("{\n   \"plugins\" : [ \"gps\" ],\n\t\"timeout\": 10000,\n  \"modules\": [\n"
              "    {\"module\": \"Gps\", \"factory\": \"gps\", \"config\": {}},\n"
              "    {\"module\":\"Zaehler\",\"factory\":\"unbekannt\",\"config\":{\"a\":1}}\n  ]\n}\n");
    e.FormatJsonString();
    EXPECT_EQ(e.Text(), formatted);
    // A text that is no object is refused and stays.
    e.SetText("[1, 2]");
    EXPECT_ANY_THROW(e.FormatJsonString());
    EXPECT_EQ(e.Text(), "[1, 2]");

    // Check: the two boxes.
    e.SetText("{\"a\": ");
    e.CheckClick();
    e.SetText(kDynText);
    e.CheckClick();
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "Fehler in JSON-Struktur! Bitte prüfen.", "Kein Fehler in JSON-Struktur!" }));

    // Save as writes LF lines; load brings a file back.
    const QString path = folder.filePath("cfg.json");
    answers.answerFile(path).answerFile(path);
    e.SetText("{\r\n\"a\": 1\r\n}");
    e.SaveAsClick();
    e.SetText("x");
    e.LoadClick();
    EXPECT_EQ(e.Text().remove('\r'), "{\n\"a\": 1\n}\n");

    // The close box is cancel.
    TFormHalvetJSONEditor modal;
    QTimer::singleShot(0, &modal, [&modal] { modal.close(); });
    EXPECT_EQ(modal.exec(), QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------------
// Channel list and collector

class CollectorTest : public SettingsPageTest {
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        start(framework(), false);
        page->SetCollectorInterval(100);
        page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabSignals);
    }
    // The source row of a channel.
    int rowOf(const QString& name) const
    {
        for (int r = 0; r < page->ChannelModel()->rowCount(); ++r)
            if (page->ChannelModel()->Channel(r)->Name == name)
                return r;
        return -1;
    }
    QString cell(const QString& name, int col) const { return page->ChannelModel()->CellText(rowOf(name), col); }
};

TEST_F(CollectorTest, ListFillsAndCollectsValues)
{
    THalvetChannelListModel* m = page->ChannelModel();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(page->ChannelCountLabel()->text(), "Verfügbare Signale: 3");
    EXPECT_EQ(page->ChannelProxy()->index(0, THalvetChannelListModel::colName).data().toString(), "alpha");
    EXPECT_EQ(cell("speed", THalvetChannelListModel::colUnit), "km/h");
    EXPECT_EQ(cell("speed", THalvetChannelListModel::colValue), "");

    // No tick: the warning, no collector.
    page->acStartCollect()->trigger();
    EXPECT_EQ(log.at(lml_warning), QStringList({ "Es sind keine Signale ausgewählt!" }));
    EXPECT_EQ(page->DataCollector(), nullptr);

    // "Alle selektieren" with a filter ticks only the rows shown.
    page->FindEdit()->setText("e");
    page->acSelectAll()->trigger();
    EXPECT_FALSE(m->Checked(rowOf("alpha")));
    EXPECT_TRUE(m->Checked(rowOf("speed")));
    EXPECT_TRUE(m->Checked(rowOf("idle")));
    EXPECT_EQ(page->SelectedCountLabel()->text(), "Selektierte Signale: 2");
    page->FindEdit()->clear();

    page->acStartCollect()->trigger();
    THalvetDataCollector* c = page->DataCollector();
    ASSERT_NE(c, nullptr);
    page->acStartCollect()->trigger(); // disabled while one runs
    page->StartCollectClick(); // and ignored when called anyway
    EXPECT_EQ(page->DataCollector(), c);
    EXPECT_EQ(THalvetDataCollector::Running(), 1);
    EXPECT_FALSE(page->acStartCollect()->isEnabled());
    EXPECT_TRUE(m->Locked());
    EXPECT_FALSE(m->setData(page->ChannelModel()->index(rowOf("alpha"), 0), Qt::Checked, Qt::CheckStateRole));

    ASSERT_TRUE(waitFor([&] { return cell("speed", THalvetChannelListModel::colValue) == "12.5"; }));
    // t = 0: no value even after a successful query.
    EXPECT_EQ(cell("idle", THalvetChannelListModel::colValue), "Keine Werte vorhanden!");
    EXPECT_EQ(cell("idle", THalvetChannelListModel::colTimestamp), "Keine Werte vorhanden!");
    EXPECT_EQ(cell("alpha", THalvetChannelListModel::colValue), "");

    // GUI exchanges on the app's connection while polling never get a poll's reply.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(page->HalvetApp()->HalvetVersion(), "2.4.1");
        QCoreApplication::processEvents();
    }
    // The polls came on a connection of their own.
    QSet<int> pollConnections, versionConnections;
    for (const auto& l : sim->transcript()) {
        if (l.target != "halvet" || l.dir != "rx")
            continue;
        if (l.text.startsWith("DATA:VALUES?"))
            pollConnections.insert(l.conn);
        if (l.text.startsWith("SYSTEM:VERSION?"))
            versionConnections.insert(l.conn);
    }
    EXPECT_EQ(pollConnections.size(), 1);
    EXPECT_FALSE(pollConnections.intersects(versionConnections));
    // Leaving the tab stops the collection.
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabOverview);
    EXPECT_EQ(page->DataCollector(), nullptr);
    EXPECT_TRUE(page->acStartCollect()->isEnabled());
    EXPECT_FALSE(m->Locked());
    ASSERT_TRUE(waitFor([] { return THalvetDataCollector::Running() == 0; }));

    // Reload clears ticks and values; a single read shows one value.
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabSignals);
    page->acReloadChannels()->trigger();
    EXPECT_EQ(m->CheckedCount(), 0);
    EXPECT_EQ(cell("speed", THalvetChannelListModel::colValue), "");
    const QModelIndex alpha = page->ChannelProxy()->mapFromSource(m->index(rowOf("alpha"), 1));
    page->ChannelView()->setCurrentIndex(alpha);
    page->acReadValue()->trigger();
    EXPECT_EQ(cell("alpha", THalvetChannelListModel::colValue), "1.5");
    page->acCopyName()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha");
}

class CollectorSlowDeviceTest : public SettingsPageTest { };

TEST_F(CollectorSlowDeviceTest, PageDestroyedMidCycle)
{
    // Slow value replies keep the thread inside its cycle while the page goes.
    start(framework(), false, json::array({ { { "match", "^DATA:VALUES" }, { "delay_ms", 300 } } }));
    page->SetCollectorInterval(50);
    page->Tabs()->setCurrentIndex(TFormSetupHalvetV2::tabSignals);
    page->acSelectAll()->trigger();
    page->acStartCollect()->trigger();
    ASSERT_NE(page->DataCollector(), nullptr);
    ASSERT_TRUE(waitFor([this] {
        for (const QString& l : sim->received("H1", "halvet"))
            if (l.startsWith("DATA:VALUES?"))
                return true;
        return false;
    }));
    page.reset();
    ASSERT_TRUE(waitFor([] { return THalvetDataCollector::Running() == 0; }));
    QCoreApplication::processEvents(); // a queued hand-over reaches nothing
}

} // namespace
