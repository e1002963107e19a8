#pragma once

// The tree of a CAN database: one root row (the node), one row per message that is not empty,
// under a multiplexed message first a row for its switch with the multiplexed signals below it,
// then the plain signals. Fourteen columns; every row knows the message or signal it shows.
//
// The model reads the document directly and makes the rows of a message only when they are first
// asked for, so a database of a hundred thousand signals is shown at once. It holds plain
// pointers into the document: after a change of the document's structure it is filled again
// (Fill), after a change of values the rows of the object are refreshed (RefreshObject), and it is
// cleared before the document goes away.

#include <QAbstractItemModel>
#include <QIcon>

#include <memory>
#include <unordered_map>
#include <vector>

class TCanMessage;
class TCanSignal;
class TDbcFile;

enum class TDbcTreeNodeKind { Root, Message, Switch, Multiplexed, Plain };

// What a row shows: a message, or a signal with its message; both null for the root (or none).
struct TDbcTreeItem {
    TCanMessage* message = nullptr;
    TCanSignal* signal = nullptr;
    bool isNull() const { return !message && !signal; }
    bool operator==(const TDbcTreeItem&) const = default;
};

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

    // Shows the document (not owned) from scratch; nullptr leaves the model empty.
    void Fill(TDbcFile* doc);
    void Clear() { Fill(nullptr); }
    // The values of the object changed (not the structure): its row is shown again.
    void RefreshObject(const TDbcTreeItem& item);

    // What a row shows: its kind, and the message or signal (null item for the root).
    TDbcTreeNodeKind Kind(const QModelIndex& index) const;
    TDbcTreeItem Item(const QModelIndex& index) const;
    TCanMessage* Message(const QModelIndex& index) const;
    TCanSignal* Signal(const QModelIndex& index) const;
    // The row that shows the message or signal (column 0); invalid when none does.
    QModelIndex IndexOf(const TCanMessage* msg) const;
    QModelIndex IndexOf(const TCanSignal* sig) const;
    QModelIndex RootIndex() const;

    // The number of rows below the root (messages, switches and signals).
    int NodeCount() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // A row that has rows below it: the root, a message, a switch. An index's internal pointer is
    // the parent it sits under (the root row sits under the invisible top).
    struct Parent {
        TDbcTreeNodeKind kind = TDbcTreeNodeKind::Root;
        const Parent* parent = nullptr;
        int row = 0; // in its parent
        TCanMessage* message = nullptr; // message and switch rows
        TCanSignal* switchSignal = nullptr; // switch rows
        bool built = false; // children known (messages: made on first use)
        std::vector<TCanSignal*> children; // message and switch rows: their signal rows
        std::unique_ptr<Parent> switchRow; // message rows with a switch row (row 0)
    };

    Parent* messageRow(int row) const;
    void build(Parent& p) const;
    const Parent* parentOf(const QModelIndex& index) const;
    // The parent row that an index shows itself, or null when it shows a signal without rows.
    const Parent* asParent(const QModelIndex& index) const;
    int childCount(const Parent& p) const;
    TDbcTreeNodeKind kindAt(const Parent& p, int row) const;
    TDbcTreeItem itemAt(const Parent& p, int row) const;
    QString cellText(TDbcTreeNodeKind kind, const TDbcTreeItem& item, int column) const;

    TDbcFile* m_doc = nullptr; // not owned
    Parent m_top; // invisible; its one child is the root row
    Parent m_root;
    std::vector<TCanMessage*> m_shown; // the messages that are not empty, in order
    mutable std::vector<std::unique_ptr<Parent>> m_messageRows; // made on first use
    mutable std::unordered_map<const TCanMessage*, int> m_rowOfMessage; // made on first use
    QIcon m_icons[5];
};
