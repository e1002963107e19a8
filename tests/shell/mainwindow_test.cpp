/*
 * Builds the main window from tables of factories and checks its start-up, the switching and
 * closing of documents, signals, stored layouts and the draining of the log. The documents are
 * fakes that append their hook calls to one string list shared by the fixture, and the tests
 * compare that list in its exact order, clearing it just before the step they look at. Tool
 * windows, settings, signals and the logger are process-wide, so the fixture's environment has to
 * exist before a window is built and outlive it. Several tests wait in real time for timers or the
 * event loop.
 */
#include "base/qzKeyState.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkLogbookModel.h"
#include "shell/vrkMain.h"
#include "shell/vrkNavBar.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolHosts.h"
#include "shell/vrktoolInspector.h"
#include "shell/vrktoolLogbook.h"
#include "shell_test_helpers.h"

#include "platform/widgets/qzObjectInspector.h"
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qz::shell;
using shelltest::FakeDocument;

namespace {

// A data tree with two nodes, one per fake document.
class TwoNodeBuilder : public TvrkNavTreeBuilder {
public:
    // Keeps plain pointers, so the documents and the inspected object have to outlive the builder.
    TwoNodeBuilder(TBaseDocumentForm* a, TBaseDocumentForm* b, QObject* inspectA)
        : m_a(a)
        , m_b(b)
        , m_inspect(inspectA)
    {
    }
    // Empties the tree before filling it, so a rebuild gives two nodes again and not four. The
    // flag is ignored.
    void BuildNavTree(QTreeWidget* tree, bool) override
    {
        ++builds;
        tree->clear();
        // Node A passes an object for the inspector and node B passes null, which lets a test see
        // the inspector filled and then emptied.
        AddNode(tree, nullptr, -1, QStringLiteral("A"), m_a, m_inspect, nullptr);
        AddNode(tree, nullptr, -1, QStringLiteral("B"), m_b, nullptr, nullptr);
    }
    // Lets a test see whether a refresh ran within a call or later.
    int builds = 0;

private:
    TBaseDocumentForm* m_a;
    TBaseDocumentForm* m_b;
    QObject* m_inspect;
};

class MainWindow : public ::testing::Test {
protected:
    // Returns a fresh set of tables that a test may change before it builds the window. The
    // lambdas capture the fixture, which is fine as long as the window is a local of the test and
    // so goes first.
    ShellTables tables()
    {
        ShellTables t;
        t.documents.push_back(
            { QStringLiteral("DocA"), [this] { return std::make_unique<FakeDocument>("DocA", &log); } });
        t.documents.push_back(
            { QStringLiteral("DocB"), [this] { return std::make_unique<FakeDocument>("DocB", &log); } });
        // Throws instead of returning a document, so of these three entries two become documents
        // and the error text has to turn up in the log.
        t.documents.push_back({ QStringLiteral("Broken"),
            []() -> std::unique_ptr<TBaseDocumentForm> { throw qz::EInvalidOperation(QStringLiteral("kaputt")); } });
        t.toolWindows = {
            { QString::fromLatin1(kToolLogbook), "Logbuch", [] { return std::make_unique<TvrkFormLogbook>(); } },
            { QString::fromLatin1(kToolInspector), "Eigenschaften",
                [] { return std::make_unique<TvrkFormInspector>(); } },
        };
        // The second argument looks up a document by name. Groups other than the data group get
        // null, so this builder serves one group alone.
        t.makeNavBuilder = [this](const QString& group, const auto& documents) -> std::unique_ptr<TvrkNavTreeBuilder> {
            if (group != QLatin1String(kGroupData))
                return nullptr;
            auto b = std::make_unique<TwoNodeBuilder>(documents("DocA"), documents("DocB"), &inspected);
            // The plain pointer is taken before ownership passes to the caller. It is usable just
            // as long as the window keeps the builder.
            builder = b.get();
            return b;
        };
        return t;
    }
    // The cast is unchecked: the name has to belong to one of the fakes, not to a document that
    // failed to build.
    FakeDocument* doc(TFormMain& w, const char* name) { return static_cast<FakeDocument*>(w.Document(name)); }
    QString layoutFile() const
    {
        return GlobalSettings()->Paths()->SettingsFilePath() + QString::fromLatin1(kStartupLayoutFile);
    }

    // Stays first among the members, so the process-wide objects are reset before the others exist
    // and again after they are gone.
    shelltest::ShellEnv env;
    QStringList log;
    TPersistent inspected;
    // Null until a window asks for the data group's builder, and stale once that window is
    // destroyed.
    TwoNodeBuilder* builder = nullptr;
};

TEST_F(MainWindow, AFailingStartUpStepIsLoggedAndTheLaterStepsRun)
{
    ShellTables t = tables();
    // Makes one start-up step throw. The checks below look at what other steps leave behind:
    // documents, tool windows, the layout file, the active group and the timer.
    t.loadDspFilterLibrary
        = [] { throw qz::EInvalidOperation(QStringLiteral("DSPFilter DLL konnte nicht geladen werden")); };
    TFormMain w(t);
    EXPECT_EQ(w.StartupFailures(), QStringList({ "LoadDspFilterLibrary" }));
    EXPECT_EQ(w.DocumentCount(), 2); // the broken document is left out
    EXPECT_EQ(ToolWindows()->Count(), 2);
    EXPECT_TRUE(QFileInfo::exists(layoutFile()));
    EXPECT_EQ(w.NavBar()->ActiveGroup(), QString::fromLatin1(kGroupDevices));
    EXPECT_TRUE(w.TimerGarbage()->isActive());
    // The error reaches the logbook at the next tick and shows it.
    auto* logbook = static_cast<TvrkFormLogbook*>(ToolWindows()->GetToolWindowByName(kToolLogbook));
    EXPECT_FALSE(logbook->DockPanel()->isVisibleTo(&w));
    // Called by hand instead of waiting for the timer. Until the tick the errors sit in the
    // logger's queue, which is why the logbook was still hidden above.
    w.TimerLogTick();
    QStringList texts;
    for (int i = 0; i < logbook->Model()->rowCount(); ++i)
        texts << logbook->Model()->At(i).Text;
    // Searches the joined texts, because the start may log other lines as well.
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("DSPFilter DLL konnte nicht geladen werden")));
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("kaputt")));
    EXPECT_TRUE(logbook->DockPanel()->isVisibleTo(&w));
    EXPECT_EQ(w.StatusPanel(1)->text(), QStringLiteral("Datenarchiv aktuell"));
}

TEST_F(MainWindow, CtrlAtStartKeepsDefaultsAndLeavesTheLayoutAlone)
{
    // No window has run yet, so the folder may not exist, and the layout file has to be in place
    // before the start.
    QDir().mkpath(GlobalSettings()->Paths()->SettingsFilePath());
    qztest::writeFile(layoutFile(), "[MainLayout]\nVersion=0\n");
    // Simulates a held Ctrl key. The provider outlives the window, so it is put back below to let
    // later tests start normally.
    qz::setCtrlKeyStateProvider([] { return true; });
    {
        // The inner scope destroys the window before the file is compared, so a save on the way
        // out would be noticed too.
        TFormMain w(tables());
        EXPECT_TRUE(w.StartedWithDefaults());
    }
    qz::setCtrlKeyStateProvider({});
    EXPECT_EQ(qztest::readFile(layoutFile()), QByteArray("[MainLayout]\nVersion=0\n"));
    EXPECT_EQ(env.prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList({ QStringLiteral("Starte mit default Werten...") }));
}

TEST_F(MainWindow, ClosingAsksTheActiveDocument)
{
    TFormMain w(tables());
    w.show();
    // The window's own discovery after its first frame (at the latest half a second after it).
    QTest::qWait(700);
    w.ShowDocument(w.Document("DocA"), nullptr, {});
    doc(w, "DocA")->canClose = false;
    // Drops the hooks recorded while the document was opened, so the comparison covers the closing
    // alone.
    log.clear();
    // The document's refusal makes close() return false. The window stays visible, and neither
    // SaveLayout nor BeforeHide is called.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ActiveDocument(), w.Document("DocA"));
    EXPECT_EQ(log, QStringList({ "DocA:CanClose" }));
    doc(w, "DocA")->canClose = true;
    log.clear();
    EXPECT_TRUE(w.close());
    // The document is asked first, its layout is saved while it is still showing, and it is hidden
    // last.
    EXPECT_EQ(log, QStringList({ "DocA:CanClose", "DocA:SaveLayout", "DocA:BeforeHide" }));
    // The document's layout was saved on the way out.
    EXPECT_TRUE(QFileInfo::exists(GlobalSettings()->Paths()->DesktopFilePath() + QStringLiteral("DocA.ini")));
}

TEST_F(MainWindow, FocusChangesWithinTheDelayOpenOneDocument)
{
    TFormMain w(tables());
    w.show();
    // Long enough for both selections below to fall within one delay, short enough to pass well
    // inside the two second wait.
    w.NavBar()->SetFocusDelay(150);
    w.NavBar()->SetActiveGroup(QString::fromLatin1(kGroupData));
    w.RefreshDataTree();
    // Set when the window asked for the data group's builder; without it the tree would have no
    // nodes to select.
    ASSERT_TRUE(builder);
    QTreeWidget* tree = w.NavBar()->FindGroup(QString::fromLatin1(kGroupData))->tree;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    auto* inspector = static_cast<TvrkFormInspector*>(ToolWindows()->GetToolWindowByName(kToolInspector));
    log.clear();
    // B and then A are selected within one delay. Nothing opens at once, and later just the last
    // choice does, so DocB never shows up in the log.
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(qztest::waitUntil([&] { return !log.isEmpty(); }, 2000));
    // Twice the delay: a late opening of DocB would be recorded in this time and break the
    // comparison.
    QTest::qWait(300);
    // The layout is loaded after BeforeShow and before the document becomes visible.
    EXPECT_EQ(log, QStringList({ "DocA:BeforeShow", "DocA:LoadLayout", "DocA:shown" }));
    EXPECT_EQ(w.ActiveDocument(), w.Document("DocA"));
    EXPECT_EQ(inspector->Inspector()->object(), &inspected);
    // A node whose data names no inspector object leaves the inspector empty.
    tree->setCurrentItem(tree->topLevelItem(1));
    // Delivers the pending selection at once, so no waiting is needed.
    w.NavBar()->FlushFocusChange();
    EXPECT_EQ(w.ActiveDocument(), w.Document("DocB"));
    EXPECT_EQ(inspector->Inspector()->object(), nullptr);
    // Leaving the group and entering it again shows the remembered node's document again.
    w.NavBar()->SetActiveGroup(QString::fromLatin1(kGroupDevices));
    // With DocB closed, finding it active at the end can come from nothing but entering the data
    // group again.
    w.CloseActiveDocument();
    w.NavBar()->SetActiveGroup(QString::fromLatin1(kGroupData));
    w.NavBar()->FlushFocusChange();
    EXPECT_EQ(w.ActiveDocument(), w.Document("DocB"));
}

TEST_F(MainWindow, CloseDocumentAndScanDevicesArriveOnTheNextTurn)
{
    TFormMain w(tables());
    w.ShowDocument(w.Document("DocA"), nullptr, {});
    GetSignals()->Fire(QStringLiteral("mainform"), QStringLiteral("CloseDocument"));
    // Fire returns with the document still open. The closing happens on a later turn of the event
    // loop, which waitUntil lets run.
    EXPECT_EQ(w.ActiveDocument(), w.Document("DocA"));
    EXPECT_TRUE(qztest::waitUntil([&] { return w.ActiveDocument() == nullptr; }, 1000));
    // Compared as a difference, because the tree may have been built before.
    const int before = builder->builds;
    GetSignals()->Fire(QStringLiteral("mainform"), QStringLiteral("refreshdatatree"));
    EXPECT_EQ(builder->builds, before + 1); // at once
}

// A deferred "scandevices" while the active document refuses to close: asked once, nothing is
// searched, the document stays, and the status bar says why.
TEST_F(MainWindow, ScanDevicesWithARefusingDocumentAsksOnceAndSearchesNothing)
{
    TFormMain w(tables());
    w.show();
    // The window's own discovery after its first frame (at the latest half a second after it).
    QTest::qWait(700);
    w.ShowDocument(w.Document("DocA"), nullptr, {});
    doc(w, "DocA")->canClose = false;
    log.clear();
    GetSignals()->Fire(QStringLiteral("mainform"), QStringLiteral("scandevices"));
    // Looked up by object name. Its text turning non-empty is the sign that the deferred request
    // has been handled.
    auto* status = w.findChild<QLabel*>(QStringLiteral("panelText"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(qztest::waitUntil([&] { return !status->text().isEmpty(); }, 1000));
    // Lets the event loop run on, so a second question to the document would still reach the log
    // before it is compared.
    QTest::qWait(50);
    EXPECT_EQ(log, QStringList({ "DocA:CanClose" }));
    EXPECT_EQ(w.ActiveDocument(), w.Document("DocA"));
    // Asked directly, the refresh reports the refusal as false. Once the document agrees, the same
    // call closes it, returns true and clears the status text.
    EXPECT_FALSE(w.RefreshDeviceList(false));
    doc(w, "DocA")->canClose = true;
    EXPECT_TRUE(w.RefreshDeviceList(false));
    EXPECT_EQ(w.ActiveDocument(), nullptr);
    EXPECT_TRUE(status->text().isEmpty());
}

TEST_F(MainWindow, HundredThousandQueuedMessagesDrainInOneTick)
{
    TFormMain w(tables());
    // Takes the start-up messages out of the queue, and Clear then removes their rows, so the
    // counts below belong to this test alone.
    w.TimerLogTick();
    auto* logbook = static_cast<TvrkFormLogbook*>(ToolWindows()->GetToolWindowByName(kToolLogbook));
    logbook->Model()->Clear();
    // Without the queue the messages would be delivered while they are written, and there would be
    // nothing left to drain.
    ASSERT_TRUE(GlobalLogger()->Queued());
    for (int i = 0; i < 100000; ++i)
        GlobalLogger()->Write(QStringLiteral("Meldung %1").arg(i));
    EXPECT_EQ(GlobalLogger()->QueuedMsgCount(), 100000);
    QSignalSpy inserted(logbook->Model(), &QAbstractItemModel::rowsInserted);
    w.TimerLogTick();
    EXPECT_EQ(GlobalLogger()->QueuedMsgCount(), 0);
    // The whole queue arrives as one batch, not as one insertion for each message.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(logbook->Model()->rowCount(), logbook->Model()->MaxRows());
    // The texts count from 0, so the newest is 99999. It has to survive the cut to MaxRows, which
    // drops the oldest.
    EXPECT_EQ(logbook->Model()->At(logbook->Model()->rowCount() - 1).Text, QStringLiteral("Meldung 99999"));
}

TEST_F(MainWindow, WithoutALogbookTheQueueIsDrainedAllTheSame)
{
    ShellTables t = tables();
    // No logbook is there to receive the messages; the tick has to empty the queue even so, or it
    // would keep growing.
    t.toolWindows.clear();
    TFormMain w(t);
    for (int i = 0; i < 1000; ++i)
        GlobalLogger()->Write(QStringLiteral("x"));
    w.TimerLogTick();
    EXPECT_EQ(GlobalLogger()->QueuedMsgCount(), 0);
}

TEST_F(MainWindow, ResetReturnsToTheStartLayout)
{
    TFormMain w(tables());
    w.show();
    // Opened after the window has started, because the start writes the layout file.
    QSettings ini(layoutFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("MainLayout/Version").toInt(), kMainLayoutVersion);
    EXPECT_FALSE(ini.value("MainLayout/DockState").toByteArray().isEmpty());
    auto* logbook = ToolWindows()->GetToolWindowByName(kToolLogbook);
    ToolWindows()->Show(logbook);
    // isVisible is true just when the parents are shown as well, hence the w.show() above.
    EXPECT_TRUE(logbook->DockPanel()->isVisible());
    w.ResetLayout();
    EXPECT_FALSE(logbook->DockPanel()->isVisible());
}

TEST_F(MainWindow, DefaultToolWindowsFollowTheDocument)
{
    ShellTables t = tables();
    t.documents.push_back({ QString::fromLatin1(kDocEditDevice),
        [this] { return std::make_unique<FakeDocument>(kDocEditDevice, &log); } });
    // Any form would do, as the test looks at nothing but the dock panel found under this name;
    // the logbook form is reused.
    t.toolWindows.push_back({ QString::fromLatin1(kToolConfigFiles), "Konfigurationen",
        [] { return std::make_unique<TvrkFormLogbook>(); } });
    TFormMain w(t);
    w.show();
    // Opened by hand first: its disappearance shows that the default set replaces the open tool
    // windows and does not merely add to them.
    ToolWindows()->Show(QString::fromLatin1(kToolLogbook));
    // No stored layout for the device editor: its default set.
    w.ShowDocument(w.Document(kDocEditDevice), nullptr, {});
    EXPECT_TRUE(ToolWindows()->GetToolWindowByName(kToolConfigFiles)->DockPanel()->isVisible());
    EXPECT_FALSE(ToolWindows()->GetToolWindowByName(kToolLogbook)->DockPanel()->isVisible());
}

// The curve tool window holds its curve view: named for its signal, owning its data, its channel
// list shown, several files at once as the settings say; the archive document shows it.
TEST_F(MainWindow, TheCurveToolWindowHoldsItsCurveViewAndFollowsTheArchive)
{
    // Set before the window is built, so the curve view can take the value over when it is made.
    GlobalSettings()->Settings()->SetAllowMultipleFiles(true);
    ShellTables t = tables();
    t.documents.push_back(
        { QString::fromLatin1(kDocDataBase), [this] { return std::make_unique<FakeDocument>(kDocDataBase, &log); } });
    t.toolWindows.push_back(
        { QString::fromLatin1(kToolCurveView), "Kurvenfenster", [] { return std::make_unique<TvrkFormCurveView>(); } });
    TFormMain w(t);
    w.show();
    // The cast gives null for a missing or different tool window, which the next line turns into a
    // clear failure.
    auto* host = qobject_cast<TvrkFormCurveView*>(ToolWindows()->GetToolWindowByName(kToolCurveView));
    ASSERT_TRUE(host);
    TFormCurveViewBase* view = host->CurveView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->objectName(), QStringLiteral("SignalToolCurveWindow"));
    EXPECT_EQ(view->SignalName(), QStringLiteral("SignalToolCurveWindow"));
    EXPECT_TRUE(view->ContainsData);
    EXPECT_TRUE(view->AllowMultipleFiles);
    EXPECT_TRUE(view->ChannelsVisible());
    // No call opens the curve window here; it has to follow from showing the archive document.
    w.ShowDocument(w.Document(kDocDataBase), nullptr, {});
    EXPECT_TRUE(host->DockPanel()->isVisible());
    EXPECT_TRUE(view->isVisible());
}

} // namespace
