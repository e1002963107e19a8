#pragma once

// Objects shared by holders whose lifetimes are not nested (a navigation node's data shown by a
// document and by the inspector, the channels of a curve view). Every managed object is registered
// in one process-wide list; a holder announces a reference with AddRef(holder) and drops it with
// Release(holder); nobody deletes a managed object directly. The list frees unreferenced objects
// in collection passes: when the program is idle (Idle, at most every GarbageTimer seconds) and at
// program end (Finalize, then Clear).
//
// References are a list of holders, not a number, so a wrong Release names its holder. A holder
// is identified by its address; its class name and address appear in messages.
//
// Deleting an object that still has references is refused before anything is freed (Remove raises
// the "pending references" error and keeps the object); a destructor never throws. GUI thread only.

#include "base/qzDebugLog.h"
#include "base/qzException.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TGlobalManagedObjectList;

class TManagedObject : public QObject {
    Q_OBJECT
public:
    // Registers the new object in the process-wide list. A managed object has no QObject parent:
    // the list owns it.
    TManagedObject();
    // Leaves the list. With references left (deleted behind the list's back) the fault is logged.
    ~TManagedObject() override;

    // The object's address: a unique id while it lives.
    quintptr ID() const { return FID; }
    // At least one AddRef has happened.
    bool UsedBefore() const { return FUsedBefore; }
    int RefCount() const { return int(FLinkList.size()); }
    // The holder of reference `index`, in the order of the AddRef calls.
    const qz::DebugObject& LinkItems(int index) const { return FLinkList.at(size_t(index)); }

    virtual void BeforeFinalize();
    // Adds a reference of the holder (the same holder may hold several).
    virtual void AddRef(const qz::DebugObject& ALinkOwner);
    // Drops the first reference of the holder; raises EInvalidOperation when it holds none.
    virtual void Release(const qz::DebugObject& ALinkOwner);

    // The holders' names, joined with ", ".
    QString LinkItemsAsString() const;

private:
    quintptr FID;
    bool FUsedBefore = false;
    std::vector<qz::DebugObject> FLinkList; // holders, not owned
};

// Puts any QObject under the regime of the list: the container owns it and frees it first.
class TManagedObjectContainer : public TManagedObject {
    Q_OBJECT
public:
    using TFinalizeEvent = std::function<void(TManagedObjectContainer* Sender)>;

    explicit TManagedObjectContainer(std::unique_ptr<QObject> AManaged, TFinalizeEvent FinalizeEvent = {});
    ~TManagedObjectContainer() override;

    QObject* ManagedObject() const { return FManagedObject.get(); }
    // Raised by BeforeFinalize while an object is wrapped.
    TFinalizeEvent OnFinalize;

    void BeforeFinalize() override;
    // Hands the wrapped object back to the caller (the container forgets it) and clears OnFinalize.
    [[nodiscard]] std::unique_ptr<QObject> ResetOwnership();

private:
    std::unique_ptr<QObject> FManagedObject;
};

class TGlobalManagedObjectList {
public:
    enum TDirection { FromBeginning, FromEnd };
    // Seconds from any fixed start; monotonic by default, replaced in tests.
    using Clock = std::function<double()>;

    TGlobalManagedObjectList();
    ~TGlobalManagedObjectList(); // frees nothing: see Finalize_ManagedObjects
    TGlobalManagedObjectList(const TGlobalManagedObjectList&) = delete;
    TGlobalManagedObjectList& operator=(const TGlobalManagedObjectList&) = delete;

    int Count() const { return int(FItems.size()); }
    TManagedObject* Items(int index) const { return FItems.at(size_t(index)); }
    TManagedObject* First() const { return FItems.empty() ? nullptr : FItems.front(); }
    TManagedObject* Last() const { return FItems.empty() ? nullptr : FItems.back(); }

    // A missing object raises EArgumentException; an object already in the list gives its index.
    int Add(TManagedObject* AObject);
    // Any other object is wrapped in a new container; a managed object is added as it is.
    int Add(std::unique_ptr<QObject> AObject);
    // Puts the object at Index (moving it when it is already in the list).
    void Insert(int Index, TManagedObject* AObject);

    // Takes the object out of the list without freeing it: the caller owns it.
    [[nodiscard]] std::unique_ptr<TManagedObject> Extract(TManagedObject* Item);
    [[nodiscard]] std::unique_ptr<TManagedObject> ExtractItem(TManagedObject* Item, TDirection Direction);
    // Frees the object and returns its former index (-1 when not in the list). An object with
    // references raises the "pending references" error and stays.
    int Remove(TManagedObject* AObject);
    int RemoveItem(TManagedObject* AObject, TDirection ADirection);
    int IndexOf(const TManagedObject* AObject) const;
    int IndexOfItem(const TManagedObject* AObject, TDirection ADirection) const;

    // From AStartAt on, the first entry of class AClass (AExact) or of it or a subclass; -1 if none.
    int FindInstanceOf(const QMetaObject* AClass, bool AExact, int AStartAt = 0) const;
    template <class T> int FindInstanceOf(bool AExact, int AStartAt = 0) const
    {
        return FindInstanceOf(&T::staticMetaObject, AExact, AStartAt);
    }
    // All entries of AClass or a subclass, in list order (the vector is the caller's, not the objects).
    std::vector<TManagedObject*> GetItemsByType(const QMetaObject* AClass) const;

    // Nothing for a missing object (the result says whether one was given).
    bool AddRef(TManagedObject* AObject, const qz::DebugObject& ALinkOwner);
    bool Release(TManagedObject* AObject, const qz::DebugObject& ALinkOwner);
    // For a holder's property that refers to an object: counts the new value and releases the old
    // one when they differ (managed objects only). The setter stores the new value when true.
    bool HandleRefCount(QObject* oldObj, QObject* newObj, const qz::DebugObject& ALinkOwner);

    // Frees the unreferenced entries, in passes until a pass frees nothing. Without CollectAll only
    // objects that have been referenced before are collectable.
    void Collect(bool CollectAll);
    // BeforeFinalize for each entry, then Collect(true). Only once.
    void Finalize();
    // Collect(true); raises EInvalidOperation naming the holders when referenced entries remain.
    void Clear();
    // Collect(false) when more than GarbageTimer seconds have passed since the last idle collection.
    void Idle();

    double GarbageTimer() const { return FGarbageTimer; }
    void SetGarbageTimer(double seconds) { FGarbageTimer = seconds; }
    bool Finalized() const { return FFinalized; }

    // Replaces the clock (tests); restarts the idle interval at the clock's now.
    void SetClock(Clock clock);

private:
    friend class TManagedObject;
    void registerObject(TManagedObject* o); // from the constructor
    void unregisterObject(TManagedObject* o); // from the destructor
    void freeEntry(TManagedObject* o); // refuses an object with references

    std::vector<TManagedObject*> FItems; // owned: freed by collection, Remove or Clear
    double FGarbageTimer = 10.0;
    double FLastTime = 0;
    bool FCollecting = false;
    bool FFinalized = false;
    Clock FClock;
};

// The process-wide list, created on first use.
TGlobalManagedObjectList* GetGlobalManagedObjectList();

// Program end: Finalize unless done, then Clear, then the list is freed. Errors are logged and the
// program goes on; objects still referenced are left alone, not freed under their holders.
void Finalize_ManagedObjects() noexcept;
