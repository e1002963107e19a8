#pragma once

// A list of variables that tells its listeners when variables are added, removed or renamed, and
// the process-wide list that holds every live variable.
//
// The list keeps the order of its entries. Removing a variable by pointer costs O(1) (a hash of
// positions and a gap left behind that the next indexed access closes), so that freeing many
// variables, each of which leaves the process-wide list, stays linear.
//
// Ownership: the list does not own its entries, except those handed over with AddOwned. Only
// those are freed by ClearAndFree, ClearNamespace, Remove, Delete and the destructor.
//
// Threads: a list has no lock. It is changed only on the thread that made it, and the process-wide
// list only on the GUI thread, where every variable is made and freed (a variable enters and
// leaves that list by itself). Work on another thread hands its results over by a queued call
// instead of making variables there. Debug builds assert this on every change.

#include "base/qzMethod.h"
#include "qz/qzData/qzVariable.h"

#include <QString>

#include <cstddef>
#include <iterator>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

enum TqzListChangeAction {
    qzlDelete,
    qzlAdded,
    qzlRefreshData,
    qzlRenamed,
};

using TqzVarListNotifyEvent = qz::Method<void(TqzVariableBase*, TqzListChangeAction)>;

class TqzVarList {
public:
    TqzVarList();
    virtual ~TqzVarList();
    TqzVarList(const TqzVarList&) = delete;
    TqzVarList& operator=(const TqzVarList&) = delete;

    int Count() const { return m_live; }
    bool IsEmpty() const { return m_live == 0; }
    // ERangeError outside 0 .. Count-1.
    TqzVariableBase* Items(int Index) const;
    TqzVariableBase* operator[](int Index) const { return Items(Index); }
    TqzVariableBase* First() const; // null when empty
    int IndexOf(const TqzVariableBase* Value) const;
    bool Contains(const TqzVariableBase* Value) const;

    // Appends; a null variable is not added and gives -1.
    virtual int Add(TqzVariableBase* Value);
    // Adds the variable (unless it is already here) and makes this list its owner.
    TqzVariableBase* AddOwned(std::unique_ptr<TqzVariableBase> Value);
    bool Owns(const TqzVariableBase* Value) const;
    void Insert(int Index, TqzVariableBase* Value);
    // Takes the first entry of Value out of the list; the caller then owns it. Null when absent.
    TqzVariableBase* Extract(TqzVariableBase* Value);
    // Takes the first entry of Value out (and frees it when the list owns it); its index or -1.
    int Remove(TqzVariableBase* Value);
    void Delete(int Index);
    // Takes every entry out (freeing those the list owns).
    void Clear();

    // First variable whose full name equals VariableName ignoring case, or null.
    TqzVariableBase* VarByName(const QString& VariableName) const;
    TqzVariableBase* VarByName(const QString& Namespace, const QString& VariableName) const;
    bool VarExists(const QString& VariableName) const { return VarByName(VariableName) != nullptr; }
    bool VarExists(const QString& Namespace, const QString& VariableName) const
    {
        return VarByName(Namespace, VariableName) != nullptr;
    }

    // Listeners, called in order of registration; they must not remove themselves during a call.
    void AddOnChangeProc(const TqzVarListNotifyEvent& Proc);
    void RemoveOnChangeProc(const TqzVarListNotifyEvent& Proc);
    virtual void DoNotify(TqzVariableBase* Item, TqzListChangeAction Action);

    // Takes every entry out, first to last, and frees those the list owns. Variables owned by
    // others stay alive.
    virtual void ClearAndFree();
    // Frees the owned variables in the namespace aNamespace or below it ("dev" takes "dev" and
    // "dev.x", not "device1"); an empty text takes every namespace. Ignores case.
    virtual void ClearNamespace(const QString& aNamespace);

    // Forward iteration over the entries in order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TqzVariableBase*;
        using difference_type = std::ptrdiff_t;
        using pointer = TqzVariableBase* const*;
        using reference = TqzVariableBase* const&;

        const_iterator() = default;
        reference operator*() const { return (*m_slots)[m_pos]; }
        const_iterator& operator++()
        {
            ++m_pos;
            skip();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator t = *this;
            ++*this;
            return t;
        }
        bool operator==(const const_iterator& o) const { return m_pos == o.m_pos; }
        bool operator!=(const const_iterator& o) const { return m_pos != o.m_pos; }

    private:
        friend class TqzVarList;
        const_iterator(const std::vector<TqzVariableBase*>* slotList, size_t pos)
            : m_slots(slotList)
            , m_pos(pos)
        {
            skip();
        }
        void skip()
        {
            while (m_pos < m_slots->size() && !(*m_slots)[m_pos])
                ++m_pos;
        }
        const std::vector<TqzVariableBase*>* m_slots = nullptr;
        size_t m_pos = 0;
    };
    const_iterator begin() const { return const_iterator(&m_slots, m_head); }
    const_iterator end() const { return const_iterator(&m_slots, m_slots.size()); }
    std::vector<TqzVariableBase*> ToVector() const;

protected:
    // Item hook of every insertion (Added) and removal: sends qzlAdded before the list registers
    // as change handler, and qzlDelete after it unregisters.
    virtual void Notify(TqzVariableBase* Item, bool Added);
    virtual void VariableChanged(TqzVariableBase* Sender, TqzVariableChangeAction Action);

private:
    TqzVariableBase* takeSlot(size_t slot);
    size_t firstSlotOf(const TqzVariableBase* Value) const; // npos when absent
    void compact() const;
    void freeIfOwned(TqzVariableBase* Value);
    // Asserts (debug builds) that the list is changed on the thread that made it.
    void checkThread() const;

    static constexpr size_t npos = static_cast<size_t>(-1);

    // Entries in order; null slots are gaps left by removals.
    mutable std::vector<TqzVariableBase*> m_slots;
    // Slot of every entry (a variable may sit in the list more than once).
    mutable std::unordered_multimap<const TqzVariableBase*, size_t> m_pos;
    mutable size_t m_head = 0; // no entry before this slot
    int m_live = 0;
    std::vector<TqzVarListNotifyEvent> FNotificationList;
    TqzVariableNotifyEvent m_changedHandler;
    std::thread::id m_thread; // the thread that made the list
};

// The process-wide list of every live variable, created on first use.
TqzVarList* GetGlobalVarList();

namespace qz {
// The process-wide list when it exists, without creating it.
TqzVarList* globalVarListIfAny();
// Program end: frees the variables the process-wide list owns, lets go of the others (their
// owners free them) and frees the list. A later GetGlobalVarList creates a new one.
void freeGlobalVarList();
} // namespace qz
