/*
 * Checks how one area shows one document at a time, using two fake documents that write their hook
 * calls into a shared log. The log gives the order across both, so tests clear it before the step
 * they look at. A switch first asks the shown document, then saves and hides it, and then prepares
 * and shows the next; a refusal stops it at the question. The last test follows a document's
 * toolbar actions into the editor bar and out again.
 */
#include "shell/vrkDocumentHost.h"
#include "shell_test_helpers.h"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

using shelltest::FakeDocument;

namespace {

// Member order matters: host needs area, menu and barEditor, and the fakes need log. Destruction
// runs backwards, so a and b go before window and leave area, which would otherwise delete them as
// its children.
struct Host {
    QWidget window;
    QMenuBar* menu = new QMenuBar(&window);
    QToolBar* barEditor = new QToolBar(&window);
    QWidget* area = new QWidget(&window);
    TvrkDocumentHost host { area, menu, barEditor };
    QStringList log;
    FakeDocument a { QStringLiteral("A"), &log };
    FakeDocument b { QStringLiteral("B"), &log };
    QObject objA, objB;

    Host()
    {
        barEditor->hide();
        // isVisible() is true only when the parents are shown too, so the window has to be up.
        window.show();
    }
};

TEST(DocumentHost, ShowingAnotherDocumentRunsTheHooksInOrder)
{
    Host h;
    h.host.ShowDocument(&h.a, &h.objA, QStringLiteral("q"));
    // No CanClose here, as nothing was active to be asked.
    EXPECT_EQ(h.log, QStringList({ "A:BeforeShow", "A:LoadLayout", "A:shown" }));
    EXPECT_EQ(h.a.EditObject(), &h.objA);
    EXPECT_EQ(h.a.ExtraQuery(), QStringLiteral("q"));
    h.log.clear();
    h.host.ShowDocument(&h.b, &h.objB, {});
    EXPECT_EQ(h.log,
        QStringList({ "A:CanClose", "A:SaveLayout", "A:BeforeHide", "B:BeforeShow", "B:LoadLayout", "B:shown" }));
    EXPECT_EQ(h.host.ActiveDocument(), &h.b);
    EXPECT_EQ(h.a.EditObject(), nullptr); // a hidden document keeps no object
    EXPECT_EQ(h.a.parentWidget(), nullptr);
    EXPECT_FALSE(h.a.isVisible());
    EXPECT_EQ(h.b.parentWidget(), h.area);
}

TEST(DocumentHost, TheSameDocumentIsRetargetedWithoutUndocking)
{
    Host h;
    h.host.ShowDocument(&h.a, &h.objA, {});
    h.log.clear();
    // Asked before anything is hidden or saved: hiding would drop its edits.
    EXPECT_TRUE(h.host.ShowDocument(&h.a, &h.objB, QStringLiteral("x")));
    // "A:shown" is missing, unlike on a first show, because the widget never left the screen.
    EXPECT_EQ(h.log, QStringList({ "A:CanClose", "A:SaveLayout", "A:BeforeHide", "A:BeforeShow", "A:LoadLayout" }));
    EXPECT_EQ(h.a.EditObject(), &h.objB);
    EXPECT_TRUE(h.a.isVisible());

    // Refusing keeps the object and runs no other hook.
    h.a.canClose = false;
    h.log.clear();
    EXPECT_FALSE(h.host.ShowDocument(&h.a, &h.objA, {}));
    EXPECT_EQ(h.log, QStringList({ "A:CanClose" }));
    EXPECT_EQ(h.a.EditObject(), &h.objB);
    EXPECT_TRUE(h.a.isVisible());
}

TEST(DocumentHost, ADocumentThatRefusesToCloseStays)
{
    Host h;
    h.host.ShowDocument(&h.a, &h.objA, {});
    h.a.canClose = false;
    h.log.clear();
    EXPECT_FALSE(h.host.ShowDocument(&h.b, &h.objB, {}));
    EXPECT_EQ(h.log, QStringList({ "A:CanClose" }));
    EXPECT_EQ(h.host.ActiveDocument(), &h.a);
    EXPECT_EQ(h.a.EditObject(), &h.objA);
    EXPECT_FALSE(h.host.CloseActiveDocument());
    h.a.canClose = true;
    EXPECT_TRUE(h.host.CloseActiveDocument());
    EXPECT_EQ(h.host.ActiveDocument(), nullptr);
    EXPECT_TRUE(h.host.CloseActiveDocument()); // nothing active: true
}

TEST(DocumentHost, WithoutAFormTheActiveDocumentCloses)
{
    Host h;
    h.host.ShowDocument(&h.a, &h.objA, {});
    h.host.ShowDocument(nullptr, &h.objB, {});
    EXPECT_EQ(h.host.ActiveDocument(), nullptr);
}

TEST(DocumentHost, MergingAllToolbarsFillsTheEditorBarWhileTheDocumentIsShown)
{
    Host h;
    bool mergeAll = true;
    h.host.MergeAllToolbars = [&] { return mergeAll; };
    auto* bar = new QToolBar(&h.a); // owned by the document
    bar->addAction(QStringLiteral("Eins"));
    bar->addAction(QStringLiteral("Zwei"));
    h.host.ShowDocument(&h.a, &h.objA, {});
    EXPECT_EQ(h.barEditor->actions().size(), 2);
    EXPECT_TRUE(h.barEditor->isVisible());
    // The document's own bar hides while its actions sit in the editor bar.
    EXPECT_TRUE(bar->isHidden());
    h.host.ShowDocument(&h.b, &h.objB, {});
    EXPECT_TRUE(h.barEditor->actions().isEmpty());
    EXPECT_FALSE(h.barEditor->isVisible());
    // isHidden() instead of isVisible(): the document itself is off screen now, so its bar could
    // not be visible anyway.
    EXPECT_FALSE(bar->isHidden());
}

} // namespace
