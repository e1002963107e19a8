/*
 * Keeps an ordered list of variable pointers in a slot vector, with a multimap from each pointer
 * to its slots, so a removal leaves a null gap instead of shifting the entries behind it.
 * Insertions and removals end in Notify, which ties the variable to the list and tells the
 * listeners; removals get there through takeSlot. Deletion is a separate, later step in
 * freeIfOwned, which needs the last entry of the variable to be gone. The functions at the end
 * create and free the process-wide instance.
 */
#include "qz/qzData/qzVarList.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

// A plain pointer, so that variables destroyed during static destruction still find it null.
TqzVarList* g_globalVarList = nullptr;

// A static instance in GetGlobalVarList runs this destructor at program exit; if the list was
// freed earlier, the call finds null and returns.
struct GlobalVarListGuard {
    ~GlobalVarListGuard() { qz::freeGlobalVarList(); }
};

bool inNamespace(const QString& ns, const QString& wanted)
{
    if (wanted.isEmpty())
        return true;
    if (!ns.startsWith(wanted, Qt::CaseInsensitive))
        return false;
    // With wanted "dev", "device1" passes the prefix test but has 'i' at position 3 and fails,
    // while "dev.x" has the dot there. Comparing sizes first keeps at() from reading past an exact
    // match.
    return ns.size() == wanted.size() || ns.at(wanted.size()) == QLatin1Char('.');
}

} // namespace

// The handler is bound once and kept, so that Notify registers and unregisters the same value.
TqzVarList::TqzVarList()
    : m_changedHandler(TqzVariableNotifyEvent::bind<&TqzVarList::VariableChanged>(this))
    , m_thread(std::this_thread::get_id())
{
}

void TqzVarList::checkThread() const
{
    Q_ASSERT_X(std::this_thread::get_id() == m_thread, "TqzVarList",
        "a variable list (and the process-wide one with every variable) is changed on the thread that made it");
}

TqzVarList::~TqzVarList()
{
    // No listener hears the release of the entries.
    FNotificationList.clear();
    // Entries owned by others are taken out too, since those variables outlive the list and must
    // not keep it in FLists or as a change handler.
    while (m_live > 0) {
        TqzVariableBase* v = takeSlot(m_head);
        freeIfOwned(v);
    }
}

TqzVariableBase* TqzVarList::Items(int Index) const
{
    if (Index < 0 || Index >= m_live)
        throw qz::ERangeError(qz::_("TqzVarList.Items: Index außerhalb des gültigen Bereichs"));
    // Equal sizes mean there are no gaps, and only then is an index also a slot number.
    if (m_slots.size() != static_cast<size_t>(m_live))
        compact();
    return m_slots[static_cast<size_t>(Index)];
}

TqzVariableBase* TqzVarList::First() const
{
    // m_head rests on a live entry whenever the list is not empty, so no gap has to be closed
    // here.
    return m_live > 0 ? m_slots[m_head] : nullptr;
}

size_t TqzVarList::firstSlotOf(const TqzVariableBase* Value) const
{
    const auto range = m_pos.equal_range(Value);
    // Equal keys in the multimap have no slot order, so the smallest is searched for. npos is the
    // largest size_t and remains only when there is no entry.
    size_t best = npos;
    for (auto it = range.first; it != range.second; ++it)
        best = std::min(best, it->second);
    return best;
}

int TqzVarList::IndexOf(const TqzVariableBase* Value) const
{
    if (firstSlotOf(Value) == npos)
        return -1;
    if (m_slots.size() != static_cast<size_t>(m_live))
        compact();
    return static_cast<int>(firstSlotOf(Value));
}

bool TqzVarList::Contains(const TqzVariableBase* Value) const
{
    return m_pos.find(Value) != m_pos.end();
}

// Closes the gaps and rebuilds the positions: slots [A, null, B] become [A, B] with B at 1 instead
// of 2. Const lookups call this too, so an iterator held across Items or IndexOf may then stand on
// another entry.
void TqzVarList::compact() const
{
    size_t out = 0;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i])
            m_slots[out++] = m_slots[i];
    }
    m_slots.resize(out);
    m_pos.clear();
    m_pos.reserve(out);
    for (size_t i = 0; i < out; ++i)
        m_pos.emplace(m_slots[i], i);
    m_head = 0;
}

int TqzVarList::Add(TqzVariableBase* Value)
{
    if (!Value)
        return -1;
    checkThread();
    // Gaps are closed once they outnumber the entries, so the slots stay within twice the count.
    const size_t gaps = m_slots.size() - static_cast<size_t>(m_live);
    // With 10 entries, 64 gaps are tolerated and 65 are closed; with 100 entries it takes 101
    // gaps.
    if (gaps > 64 && gaps > static_cast<size_t>(m_live))
        compact();
    if (m_live == 0) {
        m_slots.clear();
        m_head = 0;
    }
    m_slots.push_back(Value);
    m_pos.emplace(Value, m_slots.size() - 1);
    ++m_live;
    Notify(Value, true);
    return m_live - 1;
}

TqzVariableBase* TqzVarList::AddOwned(std::unique_ptr<TqzVariableBase> Value)
{
    TqzVariableBase* v = Value.release();
    if (!v)
        return nullptr;
    if (!Contains(v))
        Add(v);
    // Set after Add, so listeners hearing qzlAdded for a new entry do not yet see this list as its
    // owner.
    v->FOwnerList = this;
    return v;
}

bool TqzVarList::Owns(const TqzVariableBase* Value) const
{
    return Value && Value->FOwnerList == this && Contains(Value);
}

void TqzVarList::Insert(int Index, TqzVariableBase* Value)
{
    if (Index < 0 || Index > m_live)
        throw qz::ERangeError(qz::_("TqzVarList.Insert: Index außerhalb des gültigen Bereichs"));
    if (!Value)
        return;
    checkThread();
    // Without gaps, Index can serve directly as the slot to insert at.
    compact();
    m_slots.insert(m_slots.begin() + Index, Value);
    ++m_live;
    compact(); // positions behind the new entry moved
    Notify(Value, true);
}

TqzVariableBase* TqzVarList::takeSlot(size_t slot)
{
    checkThread();
    TqzVariableBase* v = m_slots[slot];
    m_slots[slot] = nullptr;
    const auto range = m_pos.equal_range(v);
    // A variable may have several entries, so only the position of this slot is erased.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == slot) {
            m_pos.erase(it);
            break;
        }
    }
    --m_live;
    // Moving the head past gaps lets Clear take the first entry repeatedly without rescanning from
    // the start.
    while (m_head < m_slots.size() && !m_slots[m_head])
        ++m_head;
    if (m_live == 0) {
        m_slots.clear();
        m_head = 0;
    }
    Notify(v, false);
    return v;
}

void TqzVarList::freeIfOwned(TqzVariableBase* Value)
{
    // A variable entered twice survives the first removal and is deleted after the second.
    if (Value && Value->FOwnerList == this && !Contains(Value)) {
        Value->FOwnerList = nullptr;
        delete Value;
    }
}

TqzVariableBase* TqzVarList::Extract(TqzVariableBase* Value)
{
    const size_t slot = firstSlotOf(Value);
    if (slot == npos)
        return nullptr;
    // While other entries remain, the list stays the owner.
    if (Value->FOwnerList == this && m_pos.count(Value) == 1)
        Value->FOwnerList = nullptr; // the caller owns it now
    return takeSlot(slot);
}

int TqzVarList::Remove(TqzVariableBase* Value)
{
    // IndexOf closes the gaps first, so the index returned is the position before the removal.
    const int index = IndexOf(Value);
    if (index < 0)
        return -1;
    takeSlot(firstSlotOf(Value));
    freeIfOwned(Value);
    return index;
}

void TqzVarList::Delete(int Index)
{
    TqzVariableBase* v = Items(Index);
    // Items has just closed any gaps, which makes Index a valid slot here.
    takeSlot(static_cast<size_t>(Index));
    freeIfOwned(v);
}

void TqzVarList::Clear()
{
    while (m_live > 0)
        freeIfOwned(takeSlot(m_head));
}

TqzVariableBase* TqzVarList::VarByName(const QString& VariableName) const
{
    for (TqzVariableBase* v : *this) {
        if (v->GetFullName().compare(VariableName, Qt::CaseInsensitive) == 0)
            return v;
    }
    return nullptr;
}

TqzVariableBase* TqzVarList::VarByName(const QString& Namespace, const QString& VariableName) const
{
    return VarByName(TqzVariableBase::FullnameFrom(VariableName, Namespace));
}

void TqzVarList::AddOnChangeProc(const TqzVarListNotifyEvent& Proc)
{
    checkThread();
    if (std::find(FNotificationList.begin(), FNotificationList.end(), Proc) == FNotificationList.end())
        FNotificationList.push_back(Proc);
}

void TqzVarList::RemoveOnChangeProc(const TqzVarListNotifyEvent& Proc)
{
    checkThread();
    const auto it = std::find(FNotificationList.begin(), FNotificationList.end(), Proc);
    if (it != FNotificationList.end())
        FNotificationList.erase(it);
}

void TqzVarList::DoNotify(TqzVariableBase* Item, TqzListChangeAction Action)
{
    // Listeners' exceptions reach the caller. The bound check only keeps a listener that removes
    // itself from reading past the end.
    for (size_t i = 0; i < FNotificationList.size(); ++i) {
        // The copy stays valid if the listener registers another one and the vector reallocates;
        // the newcomer is then reached in this same pass.
        const TqzVarListNotifyEvent listener = FNotificationList[i];
        listener(Item, Action);
    }
}

void TqzVarList::ClearAndFree()
{
    Clear();
}

void TqzVarList::ClearNamespace(const QString& aNamespace)
{
    QString wanted = aNamespace;
    // "dev." is treated as "dev", and a lone "." becomes empty and so matches every namespace.
    if (wanted.endsWith(QLatin1Char('.')))
        wanted.chop(1);
    // Collect first: freeing a variable may free others (a channel its parts).
    std::vector<QPointer<TqzVariableBase>> victims;
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
        TqzVariableBase* v = *it;
        if (v && v->FOwnerList == this && inNamespace(v->Namespace(), wanted))
            victims.emplace_back(v);
    }
    for (const QPointer<TqzVariableBase>& p : victims) {
        TqzVariableBase* v = p.data();
        // The pointer is null if an earlier deletion took this variable along or it was collected
        // twice; the owner may also have changed since collecting.
        if (!v || v->FOwnerList != this)
            continue;
        // Every entry has to go, because freeIfOwned keeps a variable that is still listed.
        while (Contains(v))
            takeSlot(firstSlotOf(v));
        freeIfOwned(v);
    }
}

std::vector<TqzVariableBase*> TqzVarList::ToVector() const
{
    return std::vector<TqzVariableBase*>(begin(), end());
}

void TqzVarList::Notify(TqzVariableBase* Item, bool Added)
{
    if (Added) {
        Item->FLists.push_back(this);
        DoNotify(Item, qzlAdded);
        Item->AddOnChangeProc(m_changedHandler);
    } else {
        // FLists holds this list once per entry, so one removal erases one occurrence.
        const auto it = std::find(Item->FLists.begin(), Item->FLists.end(), this);
        if (it != Item->FLists.end())
            Item->FLists.erase(it);
        Item->RemoveOnChangeProc(m_changedHandler);
        // takeSlot returns before freeIfOwned runs, so the list has not yet deleted Item when
        // listeners hear of the removal.
        DoNotify(Item, qzlDelete);
    }
}

void TqzVarList::VariableChanged(TqzVariableBase* Sender, TqzVariableChangeAction Action)
{
    // Other changes of a variable are not passed on to the list's listeners.
    if (Action == qzvRenamed)
        DoNotify(Sender, qzlRenamed);
}

TqzVarList* GetGlobalVarList()
{
    static GlobalVarListGuard guard;
    if (!g_globalVarList) {
        // Made on the GUI thread, which then is the only one that may make or free variables.
        Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
            "GetGlobalVarList", "the process-wide variable list is made on the GUI thread");
        g_globalVarList = new TqzVarList; // freed by qz::freeGlobalVarList, at the latest at exit
    }
    return g_globalVarList;
}

namespace qz {

TqzVarList* globalVarListIfAny()
{
    return g_globalVarList;
}

void freeGlobalVarList()
{
    std::unique_ptr<TqzVarList> list(g_globalVarList);
    if (!list)
        return;
    // Free what the list owns while it is still the process-wide list (each variable leaves it
    // by itself), then let go of the rest: their owners free them.
    list->ClearAndFree();
    // Cleared before the unique_ptr deletes the list on return, so globalVarListIfAny gives null
    // while the destructor runs.
    g_globalVarList = nullptr;
}

} // namespace qz
