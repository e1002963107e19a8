/*
 * Builds navigation nodes in real tree widgets and checks the data each carries, where it is
 * attached and how long it holds on to the object it points to. The form, inspector, data and file
 * objects belong to the tests, so a node only refers to them; a managed object additionally has
 * its reference count raised while a node uses it. The last test follows the remembered node
 * through OnLeaveGroup, which takes it from the tree's current item, and OnEnterGroup, which makes
 * it current again.
 */
#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/qzNavBase.h"
#include "base/qzManagedObjects.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "nav_test_objects.h"

TEST(NavBase, NodesCarryTheirNavigationData)
{
    TNavBase nav;
    QTreeWidget tree;
    tree.setColumnCount(2);
    TBaseDocumentForm editor;
    NavDevice device;
    QObject plain;
    QObject file;

    TvrkNavNode* top = nav.AddNavNode(&tree, nullptr, 3, QStringLiteral("A1"), &editor, &device);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(top->text(0), "A1");
    EXPECT_EQ(top->data(0, qz::NavImageIndexRole).toInt(), 3);
    // The image index is stored for the second column as well, which is why the tree is given two.
    EXPECT_EQ(top->data(1, qz::NavImageIndexRole).toInt(), 3);
    EXPECT_EQ(top->Data()->DocumentForm(), &editor);
    EXPECT_EQ(top->Data()->InspectorClass(), &device);
    // AddNavNode takes one object and uses it for both the inspector and the data; AddNodeEx takes
    // them separately.
    EXPECT_EQ(top->Data()->DataClass(), &device);
    EXPECT_EQ(top->Data()->FileClass(), nullptr);
    EXPECT_EQ(top->Data()->ExtraQuery(), "");

    // Only a persistent object is kept for the inspector.
    TvrkNavNode* child
        = nav.AddNodeEx(&tree, top, 5, QStringLiteral("Kanal"), &editor, &plain, &plain, &file, QStringLiteral("ch=1"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent(), top);
    // The same plain QObject is passed twice: it is dropped as inspector object but kept as data
    // object.
    EXPECT_EQ(child->Data()->InspectorClass(), nullptr);
    EXPECT_EQ(child->Data()->DataClass(), &plain);
    EXPECT_EQ(child->Data()->FileClass(), &file);
    EXPECT_EQ(child->Data()->ExtraQuery(), "ch=1");
    EXPECT_EQ(TNavBase::NodeData(child), child->Data());
}

TEST(NavBase, WithoutATreeANodeNeedsAParent)
{
    TNavBase nav;
    QWidget notATree;
    // The parent item lives on the stack and deletes its child nodes when it goes, so the node
    // made below needs no delete.
    QTreeWidgetItem parent;
    NavDevice device;
    TvrkNavNode* node = nav.AddNavNode(&notATree, &parent, 1, QStringLiteral("A1"), nullptr, &device);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(parent.childCount(), 1);
    EXPECT_EQ(parent.child(0), node);
    // Neither a tree nor a parent: no node, and its data is freed at once (ASan would see a leak).
    EXPECT_EQ(nav.AddNavNode(&notATree, nullptr, 1, QStringLiteral("B2"), nullptr, &device), nullptr);
    EXPECT_EQ(nav.AddNavNode(nullptr, nullptr, 1, QStringLiteral("B2"), nullptr, &device), nullptr);
}

TEST(NavBase, ManagedObjectsAreReferencedWhileANodePointsToThem)
{
    auto* channel = new SharedChannel; // owned by the process-wide managed-object list
    {
        TNavBase nav;
        QTreeWidget tree;
        nav.AddNode(&tree, nullptr, 0, QStringLiteral("Kanal"), nullptr, nullptr, channel);
        auto* second = nav.AddNode(&tree, nullptr, 0, QStringLiteral("Kanal 2"), nullptr, nullptr, channel);
        EXPECT_EQ(channel->RefCount(), 2);
        // Clearing the data object gives up this node's reference at once, while the node itself
        // stays in the tree: 2 becomes 1.
        second->Data()->SetDataClass(nullptr);
        EXPECT_EQ(channel->RefCount(), 1);
    }
    // The tree deleted its nodes at the end of the scope, and the first node's reference went with
    // it.
    EXPECT_EQ(channel->RefCount(), 0);
    GetGlobalManagedObjectList()->Remove(channel);
}

TEST(NavBase, EnteringAGroupFocusesTheRememberedTopLevelNodeAgain)
{
    TNavBase nav;
    QTreeWidget tree;
    NavDevice a, b;
    TvrkNavNode* nodeA = nav.AddNavNode(&tree, nullptr, 0, QStringLiteral("A"), nullptr, &a);
    TvrkNavNode* nodeB = nav.AddNavNode(&tree, nullptr, 0, QStringLiteral("B"), nullptr, &b);
    TvrkNavNode* childB = nav.AddNavNode(&tree, nodeB, 0, QStringLiteral("B.1"), nullptr, &b);

    tree.setCurrentItem(nodeA);
    nav.OnLeaveGroup(&tree);
    EXPECT_EQ(nav.ActiveNode(), nodeA);
    tree.setCurrentItem(nodeB);
    // The spy is attached after node B became current, so it counts only the changes made by
    // OnEnterGroup.
    QSignalSpy changes(&tree, &QTreeWidget::currentItemChanged);
    nav.OnEnterGroup(&tree);
    EXPECT_EQ(tree.currentItem(), nodeA);
    ASSERT_EQ(changes.count(), 2); // to none, then to the node: the tree reports the focus change
    EXPECT_EQ(changes[0][0].value<QTreeWidgetItem*>(), nullptr);
    EXPECT_EQ(changes[1][0].value<QTreeWidgetItem*>(), nodeA);

    // A remembered child node is forgotten, not focused.
    tree.setCurrentItem(childB);
    nav.OnLeaveGroup(&tree);
    tree.setCurrentItem(nodeA);
    nav.OnEnterGroup(&tree);
    EXPECT_EQ(nav.ActiveNode(), nullptr);
    // Node A is current because the test put it there; had the child been focused, it would be
    // current instead.
    EXPECT_EQ(tree.currentItem(), nodeA);
}
