// The main window's commands: sibling programs from a fake program folder, devices added by
// address against the simulator and removed again, the desktop reset on redirected user folders
// and the language switch there and back.

#include "base/gui/about/qzAboutApplInfo.h"
#include "base/localize/qzGettext.h"
#include "base/localize/qzLocalize.h"
#include "platform/os/qzSecrets.h"
#include "platform/widgets/qzDesktopServices.h"
#include "shell/vrkDlgDeviceByIP.h"
#include "shell/vrkDlgVariables.h"
#include "shell/vrkFormLanguageSwitch.h"
#include "shell/vrkMain.h"
#include "shell/vrkNavBar.h"
#include "shell/vrkNavData.h"
#include "shell/vrkNavDevices.h"
#include "shell/vrkShellConsts.h"
#include "shell_test_helpers.h"
#include "tools/devsim/devsimClient.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace qz::shell;
using shelltest::FakeDocument;

namespace {

// The device tree lists the devices added by hand, each showing the device document.
class StoredDevicesBuilder : public TvrkNavTreeBuilder {
public:
    // Runs the main window's commands and checks messages, stored settings, trees and the order of
    // calls. The window is built from a table of factories, so fake documents and tree builders
    // take the place of the real ones and write their calls into one shared log. Actions that open
    // a modal dialog block until it closes, so the code that answers the dialog is scheduled
    // before the action is triggered. Settings, secret keys, device classes and hooks are
    // process-wide; the fixture sets them up and takes them down around a test. Message boxes are
    // answered by scripted prompts, whose texts are compared.
    explicit StoredDevicesBuilder(TBaseDocumentForm* doc, QStringList* log)
        : m_doc(doc)
        , m_log(log)
    {
    }
    void BuildNavTree(QTreeWidget* tree, bool OnlyUpdate) override
    {
        // The flag tells a mere refresh of the listed devices from a new search. Tests compare
        // this entry to show that adding or removing a device starts no search.
        m_log->append(OnlyUpdate ? QStringLiteral("tree:update") : QStringLiteral("tree:discover"));
        tree->clear();
        auto* stored = qobject_cast<TNuvoDevices*>(GlobalSettings()->Settings()->StoredDevices());
        // A null list, when the cast above fails, ends the loop at once and leaves an empty tree.
        // The device is passed twice to the node; the removal test relies on it becoming the
        // document's edit object.
        for (int i = 0; stored && i < stored->Count(); ++i)
            AddNode(tree, nullptr, -1, stored->GetDevices(i)->Serialnumber(), m_doc, stored->GetDevices(i),
                stored->GetDevices(i));
    }

private:
    // Neither pointer is owned: the window keeps the document and the fixture holds the log.
    TBaseDocumentForm* m_doc;
    QStringList* m_log;
};

// Runs `fn` on the modal dialog once it is up (the command under test is blocked in exec()).
void whenModal(std::function<void(QWidget*)> fn)
{
    // Polls every 10 ms, because the dialog does not exist yet when this is called. The timer
    // keeps firing inside the dialog's own event loop, so `fn` runs while the triggering call is
    // still blocked. `fn` has to close the dialog, or that call would not return.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before `fn` runs, so that events processed inside `fn` cannot start it a
            // second time.
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

// The tests hold their main window as a local variable, so it is destroyed before TearDown resets
// the singletons, and the log outlives the fake documents that write to it.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        qz::os::forgetSecretKeys();
        ClearNuvoDeviceClasses();
        RegisterNuvoDeviceClass<TNuvoDevice>("nuvodevice", "kolvane", 2);
        // The current hooks are copied and just one is replaced, so the others stay in force. With
        // this hook the stored devices are a TNuvoDevices, the class that stored() and the tree
        // builder cast to.
        auto hooks = qz::globalSettingsHooks();
        hooks.makeStoredDevices = devices::MakeStoredDevices;
        qz::setGlobalSettingsHooks(hooks);
    }
    void TearDown() override
    {
        // The singletons go first, while the hooks and device classes they were made with are
        // still registered.
        shelltest::ShellEnv::resetSingletons();
        qz::setGlobalSettingsHooks({});
        ClearNuvoDeviceClasses();
        qz::os::forgetSecretKeys();
    }
    // The smallest table these tests need: one fake document and a tree for the device group. For
    // other groups the factory returns null. A test that needs more changes its own copy before
    // building the window.
    ShellTables tables()
    {
        ShellTables t;
        t.documents.push_back(
            { QStringLiteral("DocDevice"), [this] { return std::make_unique<FakeDocument>("DocDevice", &log); } });
        t.makeNavBuilder = [this](const QString& group, const auto& documents) -> std::unique_ptr<TvrkNavTreeBuilder> {
            if (group != QLatin1String(kGroupDevices))
                return nullptr;
            // `documents` turns the name into the window's document, so the nodes refer to the
            // same object that Document("DocDevice") returns.
            return std::make_unique<StoredDevicesBuilder>(documents("DocDevice"), &log);
        };
        return t;
    }
    TNuvoDevices* stored() const { return qobject_cast<TNuvoDevices*>(GlobalSettings()->Settings()->StoredDevices()); }
    QTreeWidget* deviceTree(TFormMain& w) const { return w.NavBar()->FindGroup(kGroupDevices)->tree; }
    QStringList messages() const { return env.prompts.texts(qz::ScriptedPrompts::CallKind::Message); }

    shelltest::ShellEnv env;
    QStringList log;
};

// A program that writes a marker file beside itself.
void writeFakeProgram(const QString& path)
{
    // In the script $0 is its own path, so "drabwick" leaves "drabwick.marker" beside itself as
    // proof that it ran.
    qztest::writeFile(path, "#!/bin/sh\necho started > \"$0.marker\"\n");
    // A newly written file has no execute permission, and without it the start would fail.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

TEST_F(Commands, SiblingProgramsStartFromTheProgramFolderAndAMissingOneIsSaid)
{
    // "grelnut" is left out of this folder on purpose, so the third action below has to end in the
    // message that names it, while the other two give none.
    QTemporaryDir folder;
    writeFakeProgram(folder.filePath("drabwick"));
    writeFakeProgram(folder.filePath("sondrum"));
    TFormMain w(tables());
    w.SetProgramFolder(folder.path());
    w.findChild<QAction*>("actDbcEditor")->trigger();
    w.findChild<QAction*>("actDataViewer")->trigger();
    w.findChild<QAction*>("actDbcChecker")->trigger();
    EXPECT_EQ(messages(), QStringList({ "Anwendung 'grelnut' konnte nicht gefunden werden!" }));
    for (const char* p : { "drabwick", "sondrum" }) {
        const QString marker = folder.filePath(QString::fromLatin1(p) + ".marker");
        // The programs run on their own after the start, so the marker may appear late; the wait
        // ends as soon as it exists and gives up after 5 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 5000)) << p;
    }

    // Through the seam: the path in the folder, no arguments.
    qz::RecordingDesktopServices recorder;
    // From here on start requests are only recorded, and no process is run.
    qz::ScopedDesktopServices scoped(recorder);
    EXPECT_TRUE(w.StartSiblingProgram("sondrum"));
    ASSERT_EQ(recorder.requests().size(), 1);
    EXPECT_EQ(recorder.requests()[0].target, folder.filePath("sondrum"));
    EXPECT_TRUE(recorder.requests()[0].arguments.isEmpty());
    // The file exists but the start is reported as failed, so the message must say that the
    // program could not be started, not that it was not found.
    recorder.result = false;
    env.prompts.clear();
    EXPECT_FALSE(w.StartSiblingProgram("drabwick"));
    EXPECT_EQ(messages(), QStringList({ "Anwendung 'drabwick' konnte nicht gestartet werden!" }));
}

TEST_F(Commands, AddingADeviceByAddressStoresItWithoutDiscoveryAndItsPasswordProtected)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"SN0815"}]})")) << sim.error().toStdString();
    TFormMain w(tables());
    // Must be set before the action runs; it directs the connection to the simulator's port.
    w.AddDeviceScpiPort = sim.scpiPort();
    // Building the window may already have filled the tree. Clearing here leaves just the calls
    // caused by adding the device.
    log.clear();
    whenModal([&](QWidget* dialog) {
        auto* d = qobject_cast<TFormAddDeviceByIP*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->edIP()->text(), QStringLiteral("0.0.0.0"));
        d->edIP()->setText(sim.address());
        d->accept();
    });
    // Blocks in the dialog until the function above accepts it, so the device is already stored
    // when the call returns.
    w.findChild<QAction*>("actAddDevice")->trigger();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    ASSERT_EQ(stored()->Count(), 1);
    EXPECT_EQ(stored()->GetDevices(0)->Serialnumber(), QStringLiteral("SN0815"));
    EXPECT_EQ(log, QStringList({ "tree:update" }));
    EXPECT_EQ(deviceTree(w)->topLevelItemCount(), 1);

    // The device's password reaches the settings file protected only.
    auto* device = qobject_cast<TNuvoDevice*>(stored()->GetDevices(0));
    ASSERT_NE(device, nullptr);
    device->SetPassword(QStringLiteral("Kennwort-im-Klartext-77"));
    GlobalSettings()->SaveToFile();
    const QByteArray saved = qztest::readFile(GlobalSettings()->GetFilename());
    // Shows that the device was written at all; without it, the missing password below would prove
    // nothing.
    EXPECT_TRUE(saved.contains("SN0815"));
    EXPECT_FALSE(saved.contains("Kennwort-im-Klartext-77"));
}

TEST_F(Commands, AnAddressWithoutAnswerAddsNothing)
{
    // Listening without a given port makes the system choose a free one. After the close nothing
    // answers there, so the connection fails without a device or a network.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int dead = probe.serverPort();
    probe.close();
    TFormMain w(tables());
    w.AddDeviceScpiPort = dead;
    whenModal([](QWidget* dialog) {
        static_cast<TFormAddDeviceByIP*>(dialog)->edIP()->setText(QStringLiteral("127.0.0.1"));
        static_cast<QDialog*>(dialog)->accept();
    });
    w.AddDeviceByAddress();
    EXPECT_EQ(messages(), QStringList({ "Das Gerät mit der IP-Adresse 127.0.0.1 konnte nicht verbunden werden!" }));
    EXPECT_EQ(stored()->Count(), 0);
}

TEST_F(Commands, RemovingADeviceClosesItsDocumentFirstAndFreesItAfterwards)
{
    auto owned = std::make_unique<TNuvoDevice>();
    owned->SetSerialnumber(QStringLiteral("SN-HAND"));
    // Turns null by itself when the device is destroyed, which lets the end of the test see the
    // moment of its deletion.
    QPointer<TNuvoDevice> device = owned.get();
    stored()->AddDevice(std::move(owned));
    TFormMain w(tables());
    w.show();
    w.NavBar()->SetActiveGroup(kGroupDevices);
    QTreeWidget* tree = deviceTree(w);
    ASSERT_TRUE(w.RefreshDeviceList(false));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0));
    // The change of focus takes effect with a delay; flushing it shows the document now instead of
    // on a later timer.
    w.NavBar()->FlushFocusChange();
    ASSERT_EQ(w.ActiveDocument(), w.Document("DocDevice"));
    EXPECT_EQ(w.ActiveDocument()->EditObject(), device.data());
    EXPECT_TRUE(w.findChild<QAction*>("actRemoveDevice")->isEnabled());

    log.clear();
    w.findChild<QAction*>("actRemoveDevice")->trigger();
    // The order is the point: the document is asked, saves its layout and is hidden while the
    // device still exists, and only then is the device taken out of the tree.
    EXPECT_EQ(
        log, QStringList({ "DocDevice:CanClose", "DocDevice:SaveLayout", "DocDevice:BeforeHide", "tree:update" }));
    EXPECT_EQ(w.ActiveDocument(), nullptr);
    EXPECT_EQ(stored()->Count(), 0);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    // Freed on the next turn of the loop, when nothing refers to it any more.
    EXPECT_FALSE(device.isNull());
    // Runs only the pending deletions, without letting timers or other events change the state
    // that is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(device.isNull());
    EXPECT_FALSE(w.findChild<QAction*>("actRemoveDevice")->isEnabled());
}

TEST_F(Commands, DesktopResetEmptiesOnlyTheDesktopsFolderAndLoadsTheStartLayout)
{
    // The user folders of the platform, not the program's own overrides.
    QTemporaryDir xdg;
    env.env.set("QZ_ROAMING_DATA", QString());
    env.env.set("QZ_LOCAL_DATA", QString());
    env.env.set("XDG_CONFIG_HOME", xdg.filePath("config"));
    env.env.set("XDG_DATA_HOME", xdg.filePath("data"));
    TFormMain w(tables());
    w.show();
    const QString desktops = GlobalSettings()->Paths()->DesktopFilePath();
    const QString settings = GlobalSettings()->Paths()->SettingsFilePath();
    // Stops the test before anything is deleted if the folder does not lie in the temporary one,
    // because the reset empties whatever folder this path names.
    ASSERT_TRUE(desktops.startsWith(xdg.path())) << desktops.toStdString();
    qztest::writeFile(desktops + "DocDevice.ini", "[Alt]\nWert=1\n");
    // A nested folder and its file, so that removing only the files on the top level would not be
    // enough.
    QDir().mkpath(desktops + "sub");
    qztest::writeFile(desktops + "sub/old.ini", "x");
    qztest::writeFile(settings + "keep.txt", "bleibt");
    auto* split = w.findChild<QSplitter*>("splitter");
    const QList<int> start = split->sizes();
    // The sum of both panes stays as it was, so the splitter can take the new sizes without
    // scaling them.
    split->setSizes({ start[0] + start[1] - 120, 120 });
    // If the sizes had not changed, finding the start sizes after the reset would say nothing.
    ASSERT_NE(split->sizes(), start);

    QObject edited;
    w.ShowDocument(w.Document("DocDevice"), &edited, QStringLiteral("frage"));
    log.clear();
    w.findChild<QAction*>("actResetDesktop")->trigger();
    EXPECT_EQ(messages(), QStringList({ "Bitte das Programm neustarten damti die Änderungen übernommen werden!" }));
    EXPECT_TRUE(QDir(desktops).exists());
    // Hidden entries are listed too, so a leftover dot file would also show. The folder itself has
    // to remain.
    EXPECT_EQ(QDir(desktops).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(qztest::readFile(settings + "keep.txt"), QByteArray("bleibt"));
    EXPECT_EQ(split->sizes(), start);
    // The document went and came back with its object and query.
    ASSERT_TRUE(log.contains("DocDevice:BeforeHide"));
    // indexOf gives -1 for a missing entry. The assertion before it makes sure the hide was
    // logged, so a missing BeforeShow, as -1, cannot pass this comparison.
    EXPECT_GT(log.indexOf("DocDevice:BeforeShow"), log.indexOf("DocDevice:BeforeHide"));
    EXPECT_EQ(w.ActiveDocument(), w.Document("DocDevice"));
    EXPECT_EQ(w.ActiveDocument()->EditObject(), &edited);
    EXPECT_EQ(w.ActiveDocument()->ExtraQuery(), QStringLiteral("frage"));

    // No document: the layout is still reset and the message shown.
    w.ShowDocument(nullptr, nullptr, {});
    env.prompts.clear();
    w.ResetDesktop();
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(Commands, DesktopResetWithoutAWritableFolderDeletesNothing)
{
    TFormMain w(tables());
    // Remembered before the environment changes, since the path computed afterwards would be a
    // different one.
    const QString desktops = GlobalSettings()->Paths()->DesktopFilePath();
    qztest::writeFile(desktops + "DocDevice.ini", "x");
    // Folders below a plain file cannot be made, not even by the super-user.
    QTemporaryDir dir;
    qztest::writeFile(dir.filePath("file"), "");
    // Changed only after the window and the old desktop file exist, so the reset alone meets the
    // folders that cannot be made.
    for (const char* name : { "QZ_ROAMING_DATA", "QZ_DOCUMENTS", "QZ_LOCAL_DATA" })
        env.env.set(name, dir.filePath("file/sub"));
    env.prompts.clear();
    w.ResetDesktop();
    ASSERT_EQ(env.prompts.calls().size(), 1);
    EXPECT_EQ(env.prompts.calls()[0].messageKind, qz::MessageKind::Error);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Der Desktop kann nicht zurückgesetzt werden: ")));
    // The file from before the failure is still there: the check of the folder has to come before
    // any deletion.
    EXPECT_TRUE(QFileInfo::exists(desktops + "DocDevice.ini"));
}

TEST_F(Commands, LanguageSwitchToEnglishAndBackToGerman)
{
    qz::InstallTranslator();
    TFormMain w(tables());
    QMenu* file = w.findChild<QMenu*>("menuFile");
    ASSERT_EQ(file->title(), QStringLiteral("Datei"));
    // Chosen in the dialog: English.
    whenModal([](QWidget* dialog) {
        auto* d = qobject_cast<TFormLanguageSwitch*>(dialog);
        ASSERT_NE(d, nullptr);
        // The entry is looked up by its language code in column 1, because the captions depend on
        // the language in use.
        QTreeWidget* list = d->ListLanguages();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == QLatin1String("en"))
                list->setCurrentItem(list->topLevelItem(i));
        d->accept();
    });
    w.findChild<QAction*>("actLanguage")->trigger();
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("en"));
    // The same menu object as before, now with another title: the open window is translated in
    // place and not built anew.
    EXPECT_EQ(file->title(), QStringLiteral("File"));
    EXPECT_TRUE(w.HelpFile().contains(QStringLiteral("/en/"))) << w.HelpFile().toStdString();

    // German is offered in English too, and selecting it switches back.
    {
        // Only constructed, not shown: the current language has to be preselected already, and
        // German stands first, which the next step relies on.
        TFormLanguageSwitch d;
        EXPECT_EQ(d.SelectedCode(), QStringLiteral("en"));
        EXPECT_EQ(d.ListLanguages()->topLevelItem(0)->text(1), QStringLiteral("de"));
    }
    whenModal([](QWidget* dialog) {
        auto* d = static_cast<TFormLanguageSwitch*>(dialog);
        d->ListLanguages()->setCurrentItem(d->ListLanguages()->topLevelItem(0));
        d->accept();
    });
    w.ChooseProgramLanguage();
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(file->title(), QStringLiteral("Datei"));
    EXPECT_EQ(GetUILanguage(), QStringLiteral("de"));
}

// After a switch the navigation trees speak the new language at once, in place: the focused node
// and the shown document stay.
TEST_F(Commands, TheNavigationTreesAreRetranslatedAtOnce)
{
    qz::InstallTranslator();
    auto owned = std::make_unique<TNuvoDevice>();
    owned->SetSerialnumber(QStringLiteral("SN-HAND"));
    // This device has an address and a name, the second has neither. The expected captions
    // therefore differ by the IP line and by the placeholder, and only the placeholder is
    // translated.
    owned->SetIPAdress(QStringLiteral("127.0.0.9"));
    owned->SetDeviceName(QStringLiteral("Halle"));
    stored()->AddDevice(std::move(owned));
    auto unnamed = std::make_unique<TNuvoDevice>(); // shows the placeholder of the language
    unnamed->SetSerialnumber(QStringLiteral("SN-ZWEI"));
    stored()->AddDevice(std::move(unnamed));
    // Gives the data tree a folder whose caption depends on the language: "Archiv" in German,
    // "Archive" in English.
    QDir().mkpath(QDir(GlobalSettings()->Paths()->DataDir()).filePath(QStringLiteral("Archive")));
    ShellTables t = tables();
    t.documents.push_back({ QString::fromLatin1(kDocEditDevice),
        [this] { return std::make_unique<FakeDocument>(kDocEditDevice, &log); } });
    // Replaces the factory from tables(), because the fake device tree has no translated captions;
    // here the real builders are needed.
    t.makeNavBuilder = [](const QString& group, const auto& documents) -> std::unique_ptr<TvrkNavTreeBuilder> {
        if (group == QLatin1String(kGroupData))
            return std::make_unique<TNavData>(nullptr);
        if (group != QLatin1String(kGroupDevices))
            return nullptr;
        auto nav = std::make_unique<TNavDevices>(documents);
        // Returns no devices, so no search of the network takes place and the tree shows just the
        // two stored ones.
        nav->Discover = [] { return std::unique_ptr<TNuvoDevices>(); };
        return nav;
    };
    TFormMain w(t);
    w.show();
    w.RefreshDataTree();
    QTreeWidget* devices = deviceTree(w);
    QTreeWidget* data = w.NavBar()->FindGroup(kGroupData)->tree;
    // The devices are listed once the window has shown its first frame.
    ASSERT_TRUE(qztest::waitUntil([&] { return devices->topLevelItemCount() == 2; }, 3000));
    devices->setCurrentItem(devices->topLevelItem(0));
    w.NavBar()->FlushFocusChange();
    ASSERT_EQ(w.ActiveDocument(), w.Document(kDocEditDevice));
    // Cleared after the document is shown, so that any later entry can come only from the language
    // switch.
    log.clear();
    const auto texts = [](QTreeWidget* tree) {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(0);
        return out;
    };
    EXPECT_EQ(texts(devices),
        QStringList(
            { "SN-HAND (Halle)\nIP: 127.0.0.9\nHersteller: \nTyp: ", "SN-ZWEI (Unbenannt)\nHersteller: \nTyp: " }));
    EXPECT_EQ(texts(data), QStringList({ "Alle Daten", "Geräte", "Verzeichnisse", "Archiv" }));

    w.ApplyProgramLanguage(QStringLiteral("en"));
    EXPECT_EQ(texts(devices),
        QStringList(
            { "SN-HAND (Halle)\nIP: 127.0.0.9\nManufacturer: \nType: ", "SN-ZWEI (Unnamed)\nManufacturer: \nType: " }));
    EXPECT_EQ(texts(data), QStringList({ "All data", "Devices", "Folders", "Archive" }));
    EXPECT_EQ(devices->currentItem(), devices->topLevelItem(0));
    EXPECT_EQ(w.ActiveDocument(), w.Document(kDocEditDevice));
    EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString(); // the document was not asked or hidden
    w.ApplyProgramLanguage(QStringLiteral("de"));
    EXPECT_EQ(texts(data), QStringList({ "Alle Daten", "Geräte", "Verzeichnisse", "Archiv" }));
}

TEST_F(Commands, AboutShowsTheHistoryAndTheChannelListAndSmallestScreenOpen)
{
    ShellTables t = tables();
    // The history text is handed over as a function, so the test can compare the dialog with a
    // text it knows.
    t.historyText = [] { return QStringLiteral("1.2.0: Geräte per Adresse\n1.1.0: Kanalliste"); };
    TFormMain w(t);
    QString shown;
    whenModal([&](QWidget* dialog) {
        auto* about = qobject_cast<TqzAboutBox*>(dialog);
        ASSERT_NE(about, nullptr);
        // Copied while the dialog still exists. Both text fields are joined, so the check does not
        // depend on which of them shows the history.
        shown = about->memoCredits->toPlainText() + '|' + about->memoExtendedInfo->toPlainText();
        about->reject();
    });
    w.findChild<QAction*>("actAbout")->trigger();
    EXPECT_TRUE(shown.contains(QStringLiteral("1.2.0: Geräte per Adresse"))) << shown.toStdString();

    bool chooser = false;
    whenModal([&](QWidget* dialog) {
        // Stays false if another dialog opens or none comes up. The dialog is rejected in either
        // case, so the action returns.
        chooser = qobject_cast<TFormSelectVar*>(dialog) != nullptr;
        static_cast<QDialog*>(dialog)->reject();
    });
    w.findChild<QAction*>("actChannelList")->trigger();
    EXPECT_TRUE(chooser);

    w.findChild<QAction*>("actSmallestScreen")->trigger();
    EXPECT_EQ(w.size(), QSize(1024, 768));
    EXPECT_TRUE(messages().isEmpty());
}

namespace {

// The server tree of the bookmark tests: one node per bookmark URL, each with one child.
class BookmarkTreeBuilder : public TvrkNavTreeBuilder {
public:
    explicit BookmarkTreeBuilder(QStringList* log)
        : m_log(log)
    {
    }
    // Rebuilds the tree from the stored URLs and ignores the flag. A bookmark node gets an object,
    // its child gets none; the child lets the tests focus a node that is not a bookmark.
    void BuildNavTree(QTreeWidget* tree, bool) override
    {
        m_log->append(QStringLiteral("tree:build"));
        tree->clear();
        for (const QString& url : GlobalSettings()->Settings()->RegisteredURLs()) {
            TvrkNavNode* node = AddNode(tree, nullptr, 0, url, nullptr, &m_object, &m_object);
            AddNode(tree, node, 0, QStringLiteral("Geräte"), nullptr, nullptr, nullptr);
        }
    }
    // Only logs the call and leaves the caption alone, so a node shows its old URL even after the
    // bookmark was edited.
    void UpdateTreeItem(QTreeWidgetItem* node) override { m_log->append("tree:update " + node->text(0)); }

private:
    QStringList* m_log;
    QObject m_object;
};

// One scripted reply to the bookmark dialog, in the order of the braces used below: whether it was
// accepted, then the URL, user, password and role typed in.
struct BookmarkAnswer {
    bool ok = true;
    QString url;
    QString user;
    QString password;
    QString role;
};

} // namespace

TEST_F(Commands, BookmarksAreAddedEditedAndDeletedInAllFourLists)
{
    ShellTables t = tables();
    t.makeNavBuilder = [this](const QString& group, const auto&) -> std::unique_ptr<TvrkNavTreeBuilder> {
        if (group != QLatin1String(kGroupServer))
            return nullptr;
        return std::make_unique<BookmarkTreeBuilder>(&log);
    };
    std::vector<BookmarkAnswer> answers;
    QStringList asked;
    // Stands in for the dialog. It first notes the values offered, then writes the next reply into
    // the same references. With no reply left it returns false, as a cancelled dialog does. The
    // fields are written even when the reply is a cancel, so the caller has to go by the result
    // and drop them.
    t.editServerBookmark
        = [&](QWidget*, QString& url, QString& user, QString& password, bool dashboard, QString& role) {
              asked << QStringLiteral("%1|%2|%3|%4|%5").arg(url, user, password, role, dashboard ? "dash" : "cloud");
              if (answers.empty())
                  return false;
              const BookmarkAnswer a = answers.front();
              answers.erase(answers.begin());
              url = a.url;
              user = a.user;
              password = a.password;
              role = a.role;
              return a.ok;
          };
    TvrkGlobalSettings* s = GlobalSettings()->Settings();
    s->RegisteredURLs() = { "https://a" };
    // The new bookmark must go to index 1 in each list: "stray" is overwritten, and the password
    // and role lists, both empty so far, are filled up to that index.
    s->RegisteredURLUsernames() = { "ua", "stray" }; // a list longer than the URLs
    TFormMain w(t);
    QTreeWidget* tree = w.NavBar()->FindGroup(kGroupServer)->tree;
    // value(i) gives an empty string beyond the end, so a list that is shorter than the URLs can
    // still be compared.
    const auto row = [s](int i) {
        return QStringList { s->RegisteredURLs().value(i), s->RegisteredURLUsernames().value(i),
            s->RegisteredURLPasswords().value(i), s->RegisteredURLRoles().value(i) };
    };

    // A cloud bookmark goes to the next index of all four lists, with no role.
    answers = { { true, "https://b", "ub", "Geheim-b-91", "ignored" } };
    log.clear();
    w.findChild<QAction*>("actAddCirrovaBookmark")->trigger();
    // All fields are offered empty, and the role typed for a cloud bookmark is dropped, as the row
    // below shows.
    EXPECT_EQ(asked.last(), "||||cloud");
    EXPECT_EQ(row(1), QStringList({ "https://b", "ub", "Geheim-b-91", "" }));
    EXPECT_EQ(s->RegisteredURLUsernames().size(), 2);
    EXPECT_EQ(log, QStringList({ "tree:build" }));
    ASSERT_EQ(tree->topLevelItemCount(), 2);

    // A dashboard bookmark without a role, or a cancelled dialog, adds nothing.
    answers = { { true, "https://c", "uc", "pc", "" }, { false, "https://d", "", "", "T" } };
    w.findChild<QAction*>("actAddDashboardBookmark")->trigger();
    w.findChild<QAction*>("actAddDashboardBookmark")->trigger();
    EXPECT_EQ(asked.last(), "||||dash");
    EXPECT_EQ(s->RegisteredURLs().size(), 2);
    answers = { { true, "https://e", "ue", "pe", "Tenant E" } };
    w.findChild<QAction*>("actAddDashboardBookmark")->trigger();
    EXPECT_EQ(row(2), QStringList({ "https://e", "ue", "pe", "Tenant E" }));

    // Editing offers the stored values and writes all four back; the node is read anew.
    tree->setCurrentItem(tree->topLevelItem(2));
    answers = { { true, "https://e2", "ue2", "pe2", "Tenant F" } };
    log.clear();
    w.findChild<QAction*>("actEditBookmark")->trigger();
    // Editing asks with the dashboard flag off, also for a bookmark with a role, yet the role is
    // offered and the new one is stored.
    EXPECT_EQ(asked.last(), "https://e|ue|pe|Tenant E|cloud");
    EXPECT_EQ(row(2), QStringList({ "https://e2", "ue2", "pe2", "Tenant F" }));
    EXPECT_EQ(log, QStringList({ "tree:update https://e" }));

    // A child node is no bookmark: neither edited nor deleted.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    // The count must not grow: for a child node the dialog may not even open.
    const int questions = asked.size();
    w.findChild<QAction*>("actEditBookmark")->trigger();
    w.DeleteFocusedBookmark();
    EXPECT_EQ(asked.size(), questions);
    EXPECT_EQ(s->RegisteredURLs().size(), 3);

    // "Selektiertes Lesezeichen aktualisieren" reads the focused node anew.
    log.clear();
    w.findChild<QAction*>("actRefreshBookmark")->trigger();
    // Unlike editing, refreshing also works on a child node.
    EXPECT_EQ(log, QStringList({ "tree:update Geräte" }));

    // The passwords reach the settings file protected only.
    GlobalSettings()->SaveToFile();
    const QByteArray saved = qztest::readFile(GlobalSettings()->GetFilename());
    // Proves that the bookmarks were saved, so that the missing password on the next line means
    // something.
    EXPECT_TRUE(saved.contains("https://b"));
    EXPECT_FALSE(saved.contains("Geheim-b-91"));

    // Deleting takes the entry out of all four lists, then the node.
    tree->setCurrentItem(tree->topLevelItem(1));
    // Triggering a disabled action does nothing, so it is enabled first, whatever state the focus
    // change has left it in.
    w.findChild<QAction*>("actDeleteBookmark")->setEnabled(true);
    w.findChild<QAction*>("actDeleteBookmark")->trigger();
    EXPECT_EQ(s->RegisteredURLs(), QStringList({ "https://a", "https://e2" }));
    EXPECT_EQ(s->RegisteredURLUsernames(), QStringList({ "ua", "ue2" }));
    // The first bookmark has no password; the empty entry has to stay so that "pe2" keeps the
    // index of its URL.
    EXPECT_EQ(s->RegisteredURLPasswords(), QStringList({ "", "pe2" }));
    EXPECT_EQ(s->RegisteredURLRoles(), QStringList({ "", "Tenant F" }));
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "https://e");

    // Collapse and expand work on the whole tree.
    w.findChild<QAction*>("actExpand")->trigger();
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    w.findChild<QAction*>("actCollapse")->trigger();
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
}
