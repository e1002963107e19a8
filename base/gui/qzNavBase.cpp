/*
 * Builds navigation tree nodes that own a record of the objects behind them, and restores the
 * focused node when a navigation group is entered again. AddNavNode and AddNode both end in
 * AddNodeEx, which fills the record, wraps it in a node and hands the node to its parent or to the
 * tree; NodeData leads back from an item to its record. OnLeaveGroup and OnEnterGroup share
 * FActiveNode, a bare pointer that is looked up in the tree before it is focused.
 */
#include "base/gui/qzNavBase.h"

#include "base/gui/qzBaseDocumentForm.h"
#include "base/qzManagedObjects.h"

#include <QTreeWidget>

TvrkNavInfoData::TvrkNavInfoData() = default;

TvrkNavInfoData::~TvrkNavInfoData()
{
    // A destructor must not throw: a reference that is not there any more is not an error here.
    try {
        SetInspectorClass(nullptr);
        SetDataClass(nullptr);
        SetFileClass(nullptr);
    } catch (...) {
    }
}

// The list gets the old and the new object together with this record, and the field changes only
// when the call returns true.
void TvrkNavInfoData::hold(QPointer<QObject>& field, QObject* v)
{
    if (GetGlobalManagedObjectList()->HandleRefCount(field.data(), v, this))
        field = v;
}

void TvrkNavInfoData::SetInspectorClass(QObject* v)
{
    hold(FInspectorClass, v);
}

void TvrkNavInfoData::SetDataClass(QObject* v)
{
    hold(FDataClass, v);
}

void TvrkNavInfoData::SetFileClass(QObject* v)
{
    hold(FFileClass, v);
}

TBaseDocumentForm* TvrkNavInfoData::DocumentForm() const
{
    return qobject_cast<TBaseDocumentForm*>(FDocumentForm.data());
}

// The form is stored as a plain QObject, so the header gets by with a forward declaration; the
// conversion here needs the full class.
void TvrkNavInfoData::SetDocumentForm(TBaseDocumentForm* v)
{
    FDocumentForm = v;
}

QObject* TvrkNavInfoData::DocumentFormObject() const
{
    return FDocumentForm.data();
}

TvrkNavNode::TvrkNavNode(std::unique_ptr<TvrkNavInfoData> data)
    : FData(std::move(data))
{
}

TvrkNavNode::~TvrkNavNode() = default;

TNavBase::TNavBase() = default;
TNavBase::~TNavBase() = default;

TvrkNavInfoData* TNavBase::NodeData(const QTreeWidgetItem* node)
{
    auto* n = dynamic_cast<const TvrkNavNode*>(node);
    return n ? n->Data() : nullptr;
}

TvrkNavNode* TNavBase::AddNodeEx(QWidget* Tree, QTreeWidgetItem* ParentNode, int ImageIndex, const QString& Text,
    TBaseDocumentForm* DocumentForm, QObject* Inspector, QObject* Data, QObject* FileObject, const QString& ExtraQuery)
{
    auto data = std::make_unique<TvrkNavInfoData>();
    data->SetDocumentForm(DocumentForm);
    // Another kind of object leaves the inspector field null but can still be the data object, as
    // when AddNavNode passes one item for both.
    if (qobject_cast<TPersistent*>(Inspector))
        data->SetInspectorClass(Inspector);
    data->SetDataClass(Data);
    data->SetFileClass(FileObject);
    data->SetExtraQuery(ExtraQuery);

    auto* tree = qobject_cast<QTreeWidget*>(Tree);
    if (!tree && !ParentNode)
        return nullptr; // the data goes with `data`

    auto node = std::make_unique<TvrkNavNode>(std::move(data));
    node->setText(0, Text);
    node->setData(0, qz::NavImageIndexRole, ImageIndex);
    node->setData(1, qz::NavImageIndexRole, ImageIndex);
    TvrkNavNode* result = node.get();
    // A given parent decides the place, even when Tree is a tree widget too.
    if (ParentNode)
        ParentNode->addChild(node.release()); // owned by the parent node
    else
        tree->addTopLevelItem(node.release()); // owned by the tree
    return result;
}

TvrkNavNode* TNavBase::AddNode(QWidget* Tree, QTreeWidgetItem* ParentNode, int ImageIndex, const QString& Text,
    TBaseDocumentForm* DocumentForm, QObject* Inspector, QObject* Data)
{
    return AddNodeEx(Tree, ParentNode, ImageIndex, Text, DocumentForm, Inspector, Data, nullptr, QString());
}

TvrkNavNode* TNavBase::AddNavNode(QWidget* Tree, QTreeWidgetItem* ParentNode, int ImageIndex, const QString& Text,
    TBaseDocumentForm* DocumentForm, QObject* Item)
{
    return AddNode(Tree, ParentNode, ImageIndex, Text, DocumentForm, Item, Item);
}

void TNavBase::OnLeaveGroup(QWidget* Tree)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(Tree))
        FActiveNode = tree->currentItem();
}

void TNavBase::OnEnterGroup(QWidget* Tree)
{
    auto* tree = qobject_cast<QTreeWidget*>(Tree);
    if (!FActiveNode || !tree)
        return;
    // The search compares pointers only, so it does not read the remembered node. A child node is
    // not found either and is forgotten.
    if (tree->indexOfTopLevelItem(FActiveNode) < 0) {
        FActiveNode = nullptr;
        return;
    }
    try {
        tree->setCurrentItem(nullptr);
        tree->setCurrentItem(FActiveNode);
    } catch (...) {
        // The tree's own handling of the focus change reports its errors; nothing more to do here.
    }
}
