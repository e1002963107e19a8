#include "qz/qzDevices/core/candb/gui/qzDbcTreeModel.h"

#include "base/qzFormat.h"
#include "qz/qzDevices/core/candb/gui/qzDbcEditorIcons.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

namespace {

const char* const kColumnCaptions[TDbcTreeModel::ColumnCount] = { "Name", "ID", "Len", "Multiplex", "Startbit", "Len",
    "ByteOrder", "ValueType", "Factor", "Offset", "Minimum", "Maximum", "Reciever", "YUnit" };

bool isMultiplexedValue(const TCanSignal* s)
{
    auto* m = qobject_cast<const TCanSignalMultiplexed*>(s);
    return m && m->IsMultiplexerSwitchValue();
}

// The message's switch when it is one of the message's own signals (never a discarded object).
TCanSignalMultiplexed* liveSwitch(const TCanMessage* msg)
{
    TCanSignalMultiplexed* sw = msg->MultiplexSwitcherSignal();
    if (!sw)
        return nullptr;
    for (int i = 0; i < msg->Count(); ++i)
        if (msg->Signals(i) == sw)
            return sw;
    return nullptr;
}

} // namespace

TDbcTreeModel::TDbcTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
{
    m_icons[int(TDbcTreeNodeKind::Root)] = DbcEditorIcon(TDbcIcon::Root);
    m_icons[int(TDbcTreeNodeKind::Message)] = DbcEditorIcon(TDbcIcon::Message);
    m_icons[int(TDbcTreeNodeKind::Switch)] = DbcEditorIcon(TDbcIcon::Switch);
    m_icons[int(TDbcTreeNodeKind::Multiplexed)] = DbcEditorIcon(TDbcIcon::Multiplexed);
    m_icons[int(TDbcTreeNodeKind::Plain)] = DbcEditorIcon(TDbcIcon::Signal);
}

TDbcTreeModel::~TDbcTreeModel() = default;

TDbcTreeModel::Node* TDbcTreeModel::add(Node* parent, TDbcTreeNodeKind kind, QObject* object)
{
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->object = object;
    n->parent = parent;
    n->row = int(parent->children.size());
    Node* raw = n.get();
    parent->children.push_back(std::move(n));
    if (object)
        m_byObject.emplace(object, raw);
    ++m_count;
    return raw;
}

void TDbcTreeModel::Fill(TDbcFile* doc)
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    m_byObject.clear();
    m_count = 0;
    if (doc) {
        TCanNode* canNode = doc->CanNode();
        Node* root = add(m_root.get(), TDbcTreeNodeKind::Root, nullptr);
        root->text = canNode->Name();
        for (int i = 0; i < canNode->Count(); ++i) {
            TCanMessage* msg = canNode->Messages(i);
            if (msg->IsEmpty())
                continue;
            Node* msgNode = add(root, TDbcTreeNodeKind::Message, msg);
            TCanSignalMultiplexed* sw = msg->ContainsMultiplexSignals() ? liveSwitch(msg) : nullptr;
            Node* swNode = sw ? add(msgNode, TDbcTreeNodeKind::Switch, sw) : nullptr;
            for (int j = 0; j < msg->Count(); ++j) {
                TCanSignal* sig = msg->Signals(j);
                if (sig == sw)
                    continue;
                if (isMultiplexedValue(sig))
                    add(swNode ? swNode : msgNode, TDbcTreeNodeKind::Multiplexed, sig);
                else
                    add(msgNode, TDbcTreeNodeKind::Plain, sig);
            }
        }
        --m_count; // the root row itself is no entry
    }
    endResetModel();
}

TDbcTreeModel::Node* TDbcTreeModel::node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

TDbcTreeNodeKind TDbcTreeModel::Kind(const QModelIndex& index) const
{
    return node(index)->kind;
}

QObject* TDbcTreeModel::Object(const QModelIndex& index) const
{
    return index.isValid() ? node(index)->object : nullptr;
}

TCanMessage* TDbcTreeModel::Message(const QModelIndex& index) const
{
    return qobject_cast<TCanMessage*>(Object(index));
}

TCanSignal* TDbcTreeModel::Signal(const QModelIndex& index) const
{
    return qobject_cast<TCanSignal*>(Object(index));
}

QModelIndex TDbcTreeModel::IndexOf(const QObject* obj) const
{
    const auto it = m_byObject.find(obj);
    return it == m_byObject.end() ? QModelIndex() : createIndex(it->second->row, 0, it->second);
}

QModelIndex TDbcTreeModel::RootIndex() const
{
    return m_root->children.empty() ? QModelIndex() : createIndex(0, 0, m_root->children.front().get());
}

int TDbcTreeModel::NodeCount() const
{
    return m_count;
}

QModelIndex TDbcTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = node(parent);
    if (row < 0 || row >= int(p->children.size()) || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex TDbcTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const Node* p = node(child)->parent;
    if (!p || p == m_root.get())
        return {};
    return createIndex(p->row, 0, const_cast<Node*>(p));
}

int TDbcTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(node(parent)->children.size());
}

int TDbcTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QString TDbcTreeModel::cellText(const Node& n, int column) const
{
    if (n.kind == TDbcTreeNodeKind::Root)
        return column == colName ? n.text : QString();
    if (n.kind == TDbcTreeNodeKind::Message) {
        auto* msg = static_cast<TCanMessage*>(n.object);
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
    auto* sig = static_cast<TCanSignal*>(n.object);
    switch (column) {
    case colName:
        return sig->Name();
    case colMultiplex:
        if (n.kind == TDbcTreeNodeKind::Switch)
            return QStringLiteral("M");
        if (n.kind == TDbcTreeNodeKind::Multiplexed)
            return QStringLiteral("m")
                + QString::number(static_cast<TCanSignalMultiplexed*>(sig)->MultiplexerSwitchValue());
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
    const Node& n = *node(index);
    if (role == Qt::DisplayRole)
        return cellText(n, index.column());
    if (role == Qt::DecorationRole && index.column() == colName)
        return m_icons[int(n.kind)];
    if (role == Qt::TextAlignmentRole && index.column() != colName && index.column() != colReciever
        && index.column() != colYUnit && index.column() != colByteOrder && index.column() != colValueType)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TDbcTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kColumnCaptions[section]);
    return {};
}
