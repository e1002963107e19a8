#pragma once

// The tree of a CAN database: one root row (the node), one row per message that is not empty,
// under a multiplexed message first a row for its switch with the multiplexed signals below it,
// then the plain signals. Fourteen columns; every row knows the object it shows. The model holds
// plain pointers into the document, so it is rebuilt (Fill) after every change of the document's
// structure and cleared before the document goes away.

#include <QAbstractItemModel>
#include <QIcon>

#include <memory>
#include <unordered_map>
#include <vector>

class QObject;
class TCanMessage;
class TCanSignal;
class TDbcFile;

enum class TDbcTreeNodeKind { Root, Message, Switch, Multiplexed, Plain };

class TDbcTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column {
        colName,
        colId,
        colDlc,
        colMultiplex,
        colStartBit,
        colLength,
        colByteOrder,
        colValueType,
        colFactor,
        colOffset,
        colMinimum,
        colMaximum,
        colReciever,
        colYUnit,
        ColumnCount
    };

    explicit TDbcTreeModel(QObject* parent = nullptr);
    ~TDbcTreeModel() override;

    // Rebuilds the rows from the document (not owned); nullptr leaves the model empty.
    void Fill(TDbcFile* doc);
    void Clear() { Fill(nullptr); }

    // What a row shows: its kind, and the message or signal (nullptr for the root).
    TDbcTreeNodeKind Kind(const QModelIndex& index) const;
    QObject* Object(const QModelIndex& index) const;
    TCanMessage* Message(const QModelIndex& index) const;
    TCanSignal* Signal(const QModelIndex& index) const;
    // The row that shows obj (column 0); invalid when none does.
    QModelIndex IndexOf(const QObject* obj) const;
    QModelIndex RootIndex() const;

    // The number of rows below the root (messages, switches and signals).
    int NodeCount() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Node {
        TDbcTreeNodeKind kind = TDbcTreeNodeKind::Root;
        QObject* object = nullptr; // not owned: a message or a signal of the document
        QString text; // the root's caption
        Node* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };
    Node* add(Node* parent, TDbcTreeNodeKind kind, QObject* object);
    Node* node(const QModelIndex& index) const;
    QString cellText(const Node& n, int column) const;

    std::unique_ptr<Node> m_root; // invisible top; its one child is the database row
    std::unordered_map<const QObject*, Node*> m_byObject;
    int m_count = 0;
    QIcon m_icons[5];
};
