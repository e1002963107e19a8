#pragma once

// The navigation base: the builders of the main window's navigation trees (devices, apps, data,
// servers) derive from TNavBase. A node carries a TvrkNavInfoData that says which document form
// shows it, which object that form edits and which object the inspector shows. TNavBase also
// remembers the focused node of a tree when the user leaves its navigation group, to focus it
// again when the group is entered.
//
// Trees are QTreeWidgets; a node is a TvrkNavNode, which owns its node data.

#include "base/qzPersistent.h"

#include <QPointer>
#include <QTreeWidgetItem>

#include <memory>

class TBaseDocumentForm;
class QTreeWidget;

class TvrkNavInfoData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QObject* InspectorClass READ InspectorClass WRITE SetInspectorClass)
    Q_PROPERTY(QObject* DocumentForm READ DocumentFormObject)
    Q_PROPERTY(QObject* DataClass READ DataClass WRITE SetDataClass)
    Q_PROPERTY(QObject* FileClass READ FileClass WRITE SetFileClass)
    Q_PROPERTY(QString ExtraQuery READ ExtraQuery WRITE SetExtraQuery)
public:
    TvrkNavInfoData();
    // Lets go of the three objects first (managed objects lose this node's reference).
    ~TvrkNavInfoData() override;

    // The three object setters hold a reference of a managed object while the node points to it;
    // other objects are only stored (not owned).
    QObject* InspectorClass() const { return FInspectorClass; }
    void SetInspectorClass(QObject* v);
    QObject* DataClass() const { return FDataClass; }
    void SetDataClass(QObject* v);
    QObject* FileClass() const { return FFileClass; }
    void SetFileClass(QObject* v);
    TBaseDocumentForm* DocumentForm() const;
    void SetDocumentForm(TBaseDocumentForm* v);
    QString ExtraQuery() const { return FExtraQuery; }
    void SetExtraQuery(const QString& v) { FExtraQuery = v; }

private:
    QObject* DocumentFormObject() const;
    void hold(QPointer<QObject>& field, QObject* v);

    QPointer<QObject> FInspectorClass;
    QPointer<QObject> FDocumentForm; // not owned
    QPointer<QObject> FDataClass;
    QPointer<QObject> FFileClass;
    QString FExtraQuery;
};

// A navigation tree node that owns its data.
class TvrkNavNode : public QTreeWidgetItem {
public:
    explicit TvrkNavNode(std::unique_ptr<TvrkNavInfoData> data);
    ~TvrkNavNode() override;
    TvrkNavInfoData* Data() const { return FData.get(); }

private:
    std::unique_ptr<TvrkNavInfoData> FData;
};

namespace qz {
// Item data role of a node's image index (columns 0 and 1).
inline constexpr int NavImageIndexRole = Qt::UserRole + 1;
} // namespace qz

class TNavBase {
public:
    TNavBase();
    virtual ~TNavBase();
    TNavBase(const TNavBase&) = delete;
    TNavBase& operator=(const TNavBase&) = delete;

    // Focuses the remembered node again when it is still a top-level node of the tree (focus is
    // cleared first, so the tree reports the change); otherwise forgets it.
    virtual void OnEnterGroup(QWidget* Tree);
    // Remembers the tree's focused node.
    virtual void OnLeaveGroup(QWidget* Tree);
    void SetActiveNode(QTreeWidgetItem* node) { FActiveNode = node; }
    QTreeWidgetItem* ActiveNode() const { return FActiveNode; }

    // A node under ParentNode (top level when none) of a QTreeWidget, or, when Tree is no tree
    // widget, a child of ParentNode; nullptr (and no node data left behind) when neither fits.
    // The inspector object is kept only when it is a persistent object.
    TvrkNavNode* AddNodeEx(QWidget* Tree, QTreeWidgetItem* ParentNode, int ImageIndex, const QString& Text,
        TBaseDocumentForm* DocumentForm, QObject* Inspector, QObject* Data, QObject* FileObject,
        const QString& ExtraQuery);
    TvrkNavNode* AddNode(QWidget* Tree, QTreeWidgetItem* ParentNode, int ImageIndex, const QString& Text,
        TBaseDocumentForm* DocumentForm, QObject* Inspector, QObject* Data);
    TvrkNavNode* AddNavNode(QWidget* Tree, QTreeWidgetItem* ParentNode, int ImageIndex, const QString& Text,
        TBaseDocumentForm* DocumentForm, QObject* Item);

    // The node data of an item; nullptr for other items.
    static TvrkNavInfoData* NodeData(const QTreeWidgetItem* node);

private:
    QTreeWidgetItem* FActiveNode = nullptr; // not owned; only compared until checked against the tree
};
