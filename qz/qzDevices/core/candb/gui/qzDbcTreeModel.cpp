/*
 * Presents a DBC document as a Qt tree: one root row, the messages below it, their signals below
 * those, and multiplexed signals below their message's switch. Each index carries a pointer to the
 * Parent its row lies under, not to a node of its own, and kindAt and itemAt work out the row's
 * meaning from that Parent and the row number. Message nodes are created on first use and their
 * signals sorted only when needed. The model keeps plain pointers to messages and signals, so Fill
 * must run again whenever objects are added, removed or regrouped.
 */
#include "qz/qzDevices/core/candb/gui/qzDbcTreeModel.h"

#include "base/qzFormat.h"
#include "qz/qzDevices/core/candb/gui/qzDbcEditorIcons.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

namespace {

// headerData indexes this by column number, so the order must match the column constants used in
// cellText. "Len" appears twice, once for the length of a message and once for that of a signal.
const char* const kColumnCaptions[TDbcTreeModel::ColumnCount] = { "Name", "ID", "Len", "Multiplex", "Startbit", "Len",
    "ByteOrder", "ValueType", "Factor", "Offset", "Minimum", "Maximum", "Reciever", "YUnit" };

// False both for signals that are not of the multiplexed class and for those of it that carry no
// switch value.
bool isMultiplexedValue(const TCanSignal* s)
{
    const TCanSignalMultiplexed* m = s->AsMultiplexed();
    return m && m->IsMultiplexerSwitchValue();
}

// The message's switch when it is one of the message's own signals (never a discarded object).
TCanSignalMultiplexed* liveSwitch(const TCanMessage* msg)
{
    TCanSignalMultiplexed* sw = msg->MultiplexSwitcherSignal();
    if (!sw)
        return nullptr;
    // Only addresses are compared, so a stale switch pointer is never followed. When it is not
    // found, the message is shown as having no switch.
    for (int i = 0; i < msg->Count(); ++i)
        if (msg->Signals(i) == sw)
            return sw;
    return nullptr;
}

} // namespace

TDbcTreeModel::TDbcTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // The icons are drawn once here and looked up by kind in data().
    m_icons[int(TDbcTreeNodeKind::Root)] = DbcEditorIcon(TDbcIcon::Root);
    m_icons[int(TDbcTreeNodeKind::Message)] = DbcEditorIcon(TDbcIcon::Message);
    m_icons[int(TDbcTreeNodeKind::Switch)] = DbcEditorIcon(TDbcIcon::Switch);
    m_icons[int(TDbcTreeNodeKind::Multiplexed)] = DbcEditorIcon(TDbcIcon::Multiplexed);
    m_icons[int(TDbcTreeNodeKind::Plain)] = DbcEditorIcon(TDbcIcon::Signal);
    // m_top is an invisible parent above the root row, which lets the root's index follow the same
    // rule as the others. The root is marked built because build() sorts a message's signals and
    // the root has no message.
    m_root.parent = &m_top;
    m_root.built = true;
}

TDbcTreeModel::~TDbcTreeModel() = default;

// Rebuilds everything for doc; a null doc leaves an empty tree. Clearing m_messageRows destroys
// the Parent objects that old indexes point to, so it has to happen within the model reset, which
// makes views drop those indexes.
void TDbcTreeModel::Fill(TDbcFile* doc)
{
    beginResetModel();
    m_doc = doc;
    m_shown.clear();
    m_messageRows.clear();
    m_rowOfMessage.clear();
    if (doc) {
        TCanNode* node = doc->CanNode();
        m_shown.reserve(size_t(node->Count()));
        // Messages that report IsEmpty get no row, so a row number is an index into m_shown and
        // not into the node's own list.
        for (int i = 0; i < node->Count(); ++i)
            if (!node->Messages(i)->IsEmpty())
                m_shown.push_back(node->Messages(i));
        // Only empty slots are made here; messageRow fills them on demand.
        m_messageRows.resize(m_shown.size());
    }
    endResetModel();
}

// Announces new texts for the whole row, and does nothing for an object without a row. Signals are
// not sorted again: one that has moved to or from the switch needs Fill.
void TDbcTreeModel::RefreshObject(const TDbcTreeItem& item)
{
    const QModelIndex idx = item.signal ? IndexOf(item.signal) : IndexOf(item.message);
    if (idx.isValid())
        emit dataChanged(idx, idx.siblingAtColumn(ColumnCount - 1));
}

// The row must be within m_shown. The nodes are held by unique_ptr so that their addresses stay
// fixed while indexes point to them.
TDbcTreeModel::Parent* TDbcTreeModel::messageRow(int row) const
{
    std::unique_ptr<Parent>& p = m_messageRows[size_t(row)];
    if (!p) {
        p = std::make_unique<Parent>();
        p->kind = TDbcTreeNodeKind::Message;
        p->parent = &m_root;
        p->row = row;
        p->message = m_shown[size_t(row)];
    }
    return p.get();
}

// Sorts the signals of a message once, keeping their order. With signals A, SW, M1, B, M2, where
// SW is the switch and M1 and M2 carry switch values, row 0 is SW with M1 and M2 below it, and A
// and B become rows 1 and 2. Without a live switch every signal stays directly under the message.
void TDbcTreeModel::build(Parent& p) const
{
    if (p.built)
        return;
    p.built = true;
    TCanMessage* msg = p.message;
    TCanSignalMultiplexed* sw = msg->ContainsMultiplexSignals() ? liveSwitch(msg) : nullptr;
    if (sw) {
        p.switchRow = std::make_unique<Parent>();
        p.switchRow->kind = TDbcTreeNodeKind::Switch;
        p.switchRow->parent = &p;
        p.switchRow->row = 0;
        p.switchRow->message = msg;
        p.switchRow->switchSignal = sw;
        // The loop below fills this node's children, so build() must not run on it and sort the
        // whole message into it again.
        p.switchRow->built = true;
    }
    p.children.reserve(size_t(msg->Count()));
    for (int j = 0; j < msg->Count(); ++j) {
        TCanSignal* sig = msg->Signals(j);
        if (sig == sw)
            continue;
        if (sw && isMultiplexedValue(sig))
            p.switchRow->children.push_back(sig);
        else
            p.children.push_back(sig);
    }
}

// Gives the node that the index's row lies under. Use asParent for the node that holds the index's
// own children.
const TDbcTreeModel::Parent* TDbcTreeModel::parentOf(const QModelIndex& index) const
{
    return static_cast<const Parent*>(index.internalPointer());
}

// Maps an index to the node holding its children: an invalid index to m_top, and a plain or
// multiplexed signal to null because it has none.
const TDbcTreeModel::Parent* TDbcTreeModel::asParent(const QModelIndex& index) const
{
    if (!index.isValid())
        return &m_top;
    const Parent* p = parentOf(index);
    if (p == &m_top)
        return &m_root;
    if (p == &m_root)
        return messageRow(index.row());
    // switchRow can be relied on here, since index() and IndexOf build a message node before they
    // hand out indexes below it.
    if (p->kind == TDbcTreeNodeKind::Message && p->switchRow && index.row() == 0)
        return p->switchRow.get();
    return nullptr;
}

int TDbcTreeModel::childCount(const Parent& p) const
{
    if (&p == &m_top)
        return m_doc ? 1 : 0;
    if (&p == &m_root)
        return int(m_shown.size());
    // Counting is what triggers the sorting for a message. The cast is needed because nodes are
    // passed as const while their child lists are filled late.
    build(const_cast<Parent&>(p));
    return int(p.children.size()) + (p.switchRow ? 1 : 0);
}

TDbcTreeNodeKind TDbcTreeModel::kindAt(const Parent& p, int row) const
{
    if (&p == &m_top)
        return TDbcTreeNodeKind::Root;
    if (&p == &m_root)
        return TDbcTreeNodeKind::Message;
    if (p.kind == TDbcTreeNodeKind::Switch)
        return TDbcTreeNodeKind::Multiplexed;
    if (p.switchRow && row == 0)
        return TDbcTreeNodeKind::Switch;
    // The switch occupies row 0 but is not in children, so with a switch row 2 is children[1].
    // Multiplexed signals can also occur here, when their message has no live switch.
    const TCanSignal* sig = p.children[size_t(row - (p.switchRow ? 1 : 0))];
    return isMultiplexedValue(sig) ? TDbcTreeNodeKind::Multiplexed : TDbcTreeNodeKind::Plain;
}

// The root gives an empty item, a message row a null signal, and a signal row both its message and
// the signal.
TDbcTreeItem TDbcTreeModel::itemAt(const Parent& p, int row) const
{
    if (&p == &m_top)
        return {};
    if (&p == &m_root)
        return { m_shown[size_t(row)], nullptr };
    if (p.kind == TDbcTreeNodeKind::Switch)
        return { p.message, p.children[size_t(row)] };
    if (p.switchRow && row == 0)
        return { p.message, p.switchRow->switchSignal };
    return { p.message, p.children[size_t(row - (p.switchRow ? 1 : 0))] };
}

// An invalid index also counts as Root, so callers that must tell them apart have to check the
// index first.
TDbcTreeNodeKind TDbcTreeModel::Kind(const QModelIndex& index) const
{
    return index.isValid() ? kindAt(*parentOf(index), index.row()) : TDbcTreeNodeKind::Root;
}

TDbcTreeItem TDbcTreeModel::Item(const QModelIndex& index) const
{
    return index.isValid() ? itemAt(*parentOf(index), index.row()) : TDbcTreeItem {};
}

// Null on signal rows, even though their item names the message they belong to.
TCanMessage* TDbcTreeModel::Message(const QModelIndex& index) const
{
    const TDbcTreeItem item = Item(index);
    return item.signal ? nullptr : item.message;
}

TCanSignal* TDbcTreeModel::Signal(const QModelIndex& index) const
{
    return Item(index).signal;
}

QModelIndex TDbcTreeModel::IndexOf(const TCanMessage* msg) const
{
    if (!msg)
        return {};
    // The lookup table is filled at the first search and emptied by Fill.
    if (m_rowOfMessage.empty() && !m_shown.empty())
        for (size_t i = 0; i < m_shown.size(); ++i)
            m_rowOfMessage.emplace(m_shown[i], int(i));
    const auto it = m_rowOfMessage.find(msg);
    return it == m_rowOfMessage.end() ? QModelIndex() : createIndex(it->second, 0, &m_root);
}

// Finds the message row first, then looks at the switch, the signals below it and finally the
// message's direct children. The signal is dereferenced for its message, so it must still exist.
QModelIndex TDbcTreeModel::IndexOf(const TCanSignal* sig) const
{
    if (!sig)
        return {};
    const QModelIndex msgIndex = IndexOf(sig->CanMessage());
    if (!msgIndex.isValid())
        return {};
    Parent* p = messageRow(msgIndex.row());
    build(*p);
    const int offset = p->switchRow ? 1 : 0;
    if (p->switchRow) {
        if (p->switchRow->switchSignal == sig)
            return createIndex(0, 0, p);
        const auto& under = p->switchRow->children;
        for (size_t k = 0; k < under.size(); ++k)
            if (under[k] == sig)
                return createIndex(int(k), 0, p->switchRow.get());
    }
    for (size_t k = 0; k < p->children.size(); ++k)
        if (p->children[k] == sig)
            return createIndex(int(k) + offset, 0, p);
    return {};
}

QModelIndex TDbcTreeModel::RootIndex() const
{
    return m_doc ? createIndex(0, 0, &m_top) : QModelIndex();
}

// Counts messages and signals without the root and without building any node. The switch is one of
// its message's signals, so two messages with 3 and 5 signals give 10.
int TDbcTreeModel::NodeCount() const
{
    int n = int(m_shown.size());
    for (const TCanMessage* msg : m_shown)
        n += msg->Count();
    return n;
}

QModelIndex TDbcTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children, as is usual for Qt tree models; rowCount and hasChildren keep to
    // the same rule.
    if (column < 0 || column >= ColumnCount || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const Parent* p = asParent(parent);
    if (!p || row >= childCount(*p))
        return {};
    return createIndex(row, column, p);
}

QModelIndex TDbcTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const Parent* p = parentOf(child);
    if (p == &m_top)
        return {};
    // The node the child lies under knows its own row and parent, and these make up its index.
    // This must agree with what index() creates for the same row, or views lose track of the tree.
    return createIndex(p->row, 0, p->parent);
}

int TDbcTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Parent* p = asParent(parent);
    return p ? childCount(*p) : 0;
}

int TDbcTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

bool TDbcTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    const Parent* p = asParent(parent);
    if (!p)
        return false;
    // A message with signals always has rows below it; no need to sort them out yet.
    if (p->kind == TDbcTreeNodeKind::Message && p->message)
        return p->message->Count() > 0;
    // Root and switch rows are answered here without any sorting.
    return childCount(*p) > 0;
}

// The kind and the item must come from the same row, because the kind decides which pointer is
// used. Columns that do not apply to a row stay empty.
QString TDbcTreeModel::cellText(TDbcTreeNodeKind kind, const TDbcTreeItem& item, int column) const
{
    if (kind == TDbcTreeNodeKind::Root)
        return column == colName && m_doc ? m_doc->CanNode()->Name() : QString();
    if (kind == TDbcTreeNodeKind::Message) {
        const TCanMessage* msg = item.message;
        switch (column) {
        case colName:
            return msg->Name();
        case colId:
            return QString::number(msg->ID());
        case colDlc:
            return QString::number(msg->Length());
        default:
            return {};
        }
    }
    const TCanSignal* sig = item.signal;
    switch (column) {
    case colName:
        return sig->Name();
    case colMultiplex:
        if (kind == TDbcTreeNodeKind::Switch)
            return QStringLiteral("M");
        // A signal with switch value 3 shows "m3". The cast result is used unchecked because this
        // kind is given only to signals that passed isMultiplexedValue.
        if (kind == TDbcTreeNodeKind::Multiplexed)
            return QStringLiteral("m") + QString::number(sig->AsMultiplexed()->MultiplexerSwitchValue());
        return {};
    case colStartBit:
        return QString::number(sig->StartBit());
    case colLength:
        return QString::number(sig->Length());
    case colByteOrder:
        return sig->ByteOrder() == TByteOrder::Intel ? QStringLiteral("little endian") : QStringLiteral("big endian");
    case colValueType:
        return sig->ValueType() == TValueType::SIGNED ? QStringLiteral("signed") : QStringLiteral("unsigned");
    case colFactor:
        return qz::FloatToStr(sig->Factor());
    case colOffset:
        return qz::FloatToStr(sig->Offset());
    case colMinimum:
        return qz::FloatToStr(sig->Minimum());
    case colMaximum:
        return qz::FloatToStr(sig->Maximum());
    case colReciever:
        return sig->Reciever();
    case colYUnit:
        return sig->YUnit();
    default:
        return {};
    }
}

QVariant TDbcTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Parent& p = *parentOf(index);
    const TDbcTreeNodeKind kind = kindAt(p, index.row());
    if (role == Qt::DisplayRole)
        return cellText(kind, itemAt(p, index.row()), index.column());
    if (role == Qt::DecorationRole && index.column() == colName)
        return m_icons[int(kind)];
    // Right alignment is the default and text columns are listed as exceptions, so a new text
    // column has to be added here.
    if (role == Qt::TextAlignmentRole && index.column() != colName && index.column() != colReciever
        && index.column() != colYUnit && index.column() != colByteOrder && index.column() != colValueType)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TDbcTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The range check also protects the access to the caption table.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kColumnCaptions[section]);
    return {};
}
