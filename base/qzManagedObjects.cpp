/*
 * Keeps objects alive while holders refer to them and frees them in collection passes.
 * Constructing a TManagedObject enters it in the list behind listHolder() and destroying it takes
 * it out again, so the list code frees an entry with a plain delete. AddRef and Release only edit
 * the object's own holder list; the memory goes later, in Collect or Remove. Idle runs a timed
 * Collect, while Finalize_ManagedObjects runs Finalize, then Clear, then drops the list. Adding,
 * moving, extracting and searching all work on one vector, FItems, which holds each object at most
 * once.
 */
#include "base/qzManagedObjects.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// Gives access to the list without creating it: the pointer stays empty until
// GetGlobalManagedObjectList fills it and is empty again after Finalize_ManagedObjects. Code that
// must not bring a list to life asks here.
std::unique_ptr<TGlobalManagedObjectList>& listHolder()
{
    static std::unique_ptr<TGlobalManagedObjectList> list;
    return list;
}

double monotonicSeconds()
{
    // Started once, on the first call, so readings begin near 0 and keep counting even when the
    // list is freed and created anew. 2500000000 ns reads as 2.5.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

QString pendingReferencesMessage(const TManagedObject* o)
{
    return qz::Format(QStringLiteral("%s.Destroy with %d pending references:\r\n%s\r\nImplementation failure."),
        QString::fromLatin1(o->metaObject()->className()), o->RefCount(), o->LinkItemsAsString());
}

} // namespace

// ---- TManagedObject --------------------------------------------------------------------------

TManagedObject::TManagedObject()
    : FID(reinterpret_cast<quintptr>(this))
{
    DebugLog(this, QStringLiteral("Create"));
    GetGlobalManagedObjectList()->registerObject(this);
}

TManagedObject::~TManagedObject()
{
    // The derived parts are already gone here, so virtual calls such as metaObject() resolve to
    // TManagedObject; the message below therefore names that class, whereas freeEntry reports the
    // real one.
    DebugLog(this, QStringLiteral("Destroy"));
    if (!FLinkList.empty()) {
        // Deleted behind the list's back while holders still point here: report it, but a
        // destructor must not throw.
        qz::reportError(QStringLiteral("TManagedObject"), pendingReferencesMessage(this));
    }
    // Asks the holder, not GetGlobalManagedObjectList(), which would create a new list just to
    // leave it. Objects that outlive Finalize_ManagedObjects find the holder empty and skip this
    // step.
    if (auto& list = listHolder())
        list->unregisterObject(this);
}

// Does nothing for a plain managed object. Finalize calls it on its entries before it collects, so
// an override can still drop references it holds on others.
void TManagedObject::BeforeFinalize() { }

void TManagedObject::AddRef(const qz::DebugObject& ALinkOwner)
{
    FLinkList.push_back(ALinkOwner);
    // Stays true after the last Release; that is what makes the object collectable in an idle
    // pass.
    FUsedBefore = true;
}

void TManagedObject::Release(const qz::DebugObject& ALinkOwner)
{
    // Compares addresses only, not names. A holder with two references loses the earlier one and
    // keeps the other, and the order of the remaining holders does not change.
    const auto it = std::find_if(FLinkList.begin(), FLinkList.end(),
        [&](const qz::DebugObject& h) { return h.address() == ALinkOwner.address(); });
    if (it == FLinkList.end())
        throw qz::EInvalidOperation(
            qz::Format(QStringLiteral("Releasing a managed object referred by \"%s\" - RefCount = %d"),
                DebugObjectName(ALinkOwner), RefCount()));
    FLinkList.erase(it);
}

QString TManagedObject::LinkItemsAsString() const
{
    QStringList names;
    for (const qz::DebugObject& h : FLinkList)
        names << DebugObjectName(h);
    return names.join(QStringLiteral(", "));
}

// ---- TManagedObjectContainer -----------------------------------------------------------------

TManagedObjectContainer::TManagedObjectContainer(std::unique_ptr<QObject> AManaged, TFinalizeEvent FinalizeEvent)
    : OnFinalize(std::move(FinalizeEvent))
    , FManagedObject(std::move(AManaged))
{
}

// The wrapped object is destroyed while the container is still listed, because the base destructor
// that unregisters the container runs after this body.
TManagedObjectContainer::~TManagedObjectContainer()
{
    FManagedObject.reset();
}

void TManagedObjectContainer::BeforeFinalize()
{
    DebugLog(this, QStringLiteral("BeforeFinalize -> %1").arg(DebugObjectName(FManagedObject.get())));
    if (FManagedObject && OnFinalize)
        OnFinalize(this);
}

// The container itself stays in the list as an empty entry. If it never had a holder, only a
// Collect(true) or an explicit Remove frees it.
std::unique_ptr<QObject> TManagedObjectContainer::ResetOwnership()
{
    DebugLog(this, QStringLiteral("ResetOwnership -> %1").arg(DebugObjectName(FManagedObject.get())));
    OnFinalize = nullptr;
    return std::move(FManagedObject);
}

// ---- TGlobalManagedObjectList ----------------------------------------------------------------

TGlobalManagedObjectList::TGlobalManagedObjectList()
    : FClock(&monotonicSeconds)
{
    // Counting starts at creation, so the first idle collection waits a full GarbageTimer
    // interval.
    FLastTime = FClock();
    DebugLog(qz::DebugObject(QStringLiteral("TGlobalManagedObjectList"), this), QStringLiteral("Create"));
}

TGlobalManagedObjectList::~TGlobalManagedObjectList()
{
    DebugLog(qz::DebugObject(QStringLiteral("TGlobalManagedObjectList"), this), QStringLiteral("Destroy"));
}

void TGlobalManagedObjectList::SetClock(Clock clock)
{
    // An empty clock brings the monotonic one back. The start time is read again because two
    // clocks need not share a starting point, and a difference between their readings would mean
    // nothing.
    FClock = clock ? std::move(clock) : Clock(&monotonicSeconds);
    FLastTime = FClock();
}

void TGlobalManagedObjectList::registerObject(TManagedObject* o)
{
    Add(o);
}

void TGlobalManagedObjectList::unregisterObject(TManagedObject* o)
{
    // Finding no entry is a normal case: an object taken out by Extract is no longer listed when
    // its new owner deletes it.
    const auto it = std::find(FItems.begin(), FItems.end(), o);
    if (it != FItems.end())
        FItems.erase(it);
}

int TGlobalManagedObjectList::Add(TManagedObject* AObject)
{
    if (!AObject)
        throw qz::EArgumentException(qz::_("In die ManagedObject Liste können keine Null-Zeiger eingefügt werden!"));
    const int index = IndexOf(AObject);
    if (index >= 0)
        return index;
    DebugLog(qz::DebugObject(QStringLiteral("TGlobalManagedObjectList"), this),
        QStringLiteral("Add( %1)").arg(DebugObjectName(AObject)));
    FItems.push_back(AObject);
    return Count() - 1;
}

int TGlobalManagedObjectList::Add(std::unique_ptr<QObject> AObject)
{
    if (!AObject)
        throw qz::EArgumentException(qz::_("In die ManagedObject Liste können keine Null-Zeiger eingefügt werden!"));
    if (auto* managed = qobject_cast<TManagedObject*>(AObject.get())) {
        // Without the release the unique_ptr would delete the object on return, and its destructor
        // would remove the entry whose index is being returned.
        AObject.release(); // the list owns every managed object already
        return Add(managed);
    }
    // The container registers itself on construction; the list owns it from then on.
    auto* container = new TManagedObjectContainer(std::move(AObject));
    return IndexOf(container);
}

void TGlobalManagedObjectList::Insert(int Index, TManagedObject* AObject)
{
    if (!AObject)
        throw qz::EArgumentException(qz::_("In die ManagedObject Liste können keine Null-Zeiger eingefügt werden!"));
    DebugLog(qz::DebugObject(QStringLiteral("TGlobalManagedObjectList"), this),
        QStringLiteral("Insert( %1)").arg(DebugObjectName(AObject)));
    // One entry per object: inserting a listed object moves it.
    const int present = IndexOf(AObject);
    // Index counts positions after the object has left its old place, so a listed object has one
    // position fewer. With A, B, C, Insert(2, A) gives B, C, A and Insert(3, A) raises, while
    // Insert(3, D) appends a new D. The check comes before the erase, so a refused call leaves the
    // list unchanged.
    if (Index < 0 || Index > Count() - (present >= 0 ? 1 : 0))
        throw qz::ERangeError(qz::Format(qz::_("Listenindex überschreitet das Maximum (%d)"), Index));
    if (present >= 0)
        FItems.erase(FItems.begin() + present);
    FItems.insert(FItems.begin() + Index, AObject);
}

std::unique_ptr<TManagedObject> TGlobalManagedObjectList::Extract(TManagedObject* Item)
{
    return ExtractItem(Item, FromBeginning);
}

std::unique_ptr<TManagedObject> TGlobalManagedObjectList::ExtractItem(TManagedObject* Item, TDirection Direction)
{
    const int index = IndexOfItem(Item, Direction);
    if (index < 0)
        return nullptr;
    DebugLog(qz::DebugObject(QStringLiteral("TGlobalManagedObjectList"), this),
        QStringLiteral("ExtractItem( %1)").arg(DebugObjectName(Item)));
    // Only the entry goes; the object's references stay as they are. From here on no collection
    // pass sees the object.
    FItems.erase(FItems.begin() + index);
    return std::unique_ptr<TManagedObject>(Item);
}

void TGlobalManagedObjectList::freeEntry(TManagedObject* o)
{
    // Checked before anything is freed: the object and its holders stay valid.
    if (o->RefCount() > 0)
        throw qz::EInvalidOperation(pendingReferencesMessage(o));
    DebugLog(qz::DebugObject(QStringLiteral("TGlobalManagedObjectList"), this),
        QStringLiteral("Notify( %1, lnDeleted)").arg(DebugObjectName(o)));
    delete o; // its destructor takes it out of the list
}

int TGlobalManagedObjectList::Remove(TManagedObject* AObject)
{
    return RemoveItem(AObject, FromBeginning);
}

int TGlobalManagedObjectList::RemoveItem(TManagedObject* AObject, TDirection ADirection)
{
    // A null pointer gives -1, since Add and Insert refuse null. UsedBefore plays no part here: an
    // object that never had a holder is freed too.
    const int index = IndexOfItem(AObject, ADirection);
    if (index >= 0)
        freeEntry(AObject);
    return index;
}

int TGlobalManagedObjectList::IndexOf(const TManagedObject* AObject) const
{
    return IndexOfItem(AObject, FromBeginning);
}

int TGlobalManagedObjectList::IndexOfItem(const TManagedObject* AObject, TDirection ADirection) const
{
    if (ADirection == FromBeginning) {
        const auto it = std::find(FItems.begin(), FItems.end(), AObject);
        return it == FItems.end() ? -1 : int(it - FItems.begin());
    }
    const auto it = std::find(FItems.rbegin(), FItems.rend(), AObject);
    // Turns the reverse position into a forward index: with three entries, a match on the last one
    // is 3 - 1 = 2 and on the first 1 - 1 = 0. As no object is listed twice, both directions find
    // the same index.
    return it == FItems.rend() ? -1 : int(FItems.rend() - it) - 1;
}

int TGlobalManagedObjectList::FindInstanceOf(const QMetaObject* AClass, bool AExact, int AStartAt) const
{
    if (!AClass)
        return -1;
    // A negative start counts as 0 and one past the end finds nothing, so a caller can step
    // through the matches by passing the last result + 1.
    for (int i = std::max(AStartAt, 0); i < Count(); ++i) {
        const QMetaObject* mo = FItems[size_t(i)]->metaObject();
        if (AExact ? mo == AClass : mo->inherits(AClass))
            return i;
    }
    return -1;
}

std::vector<TManagedObject*> TGlobalManagedObjectList::GetItemsByType(const QMetaObject* AClass) const
{
    std::vector<TManagedObject*> result;
    for (TManagedObject* o : FItems)
        if (AClass && o->metaObject()->inherits(AClass))
            result.push_back(o);
    return result;
}

bool TGlobalManagedObjectList::AddRef(TManagedObject* AObject, const qz::DebugObject& ALinkOwner)
{
    if (!AObject)
        return false;
    AObject->AddRef(ALinkOwner);
    return true;
}

bool TGlobalManagedObjectList::Release(TManagedObject* AObject, const qz::DebugObject& ALinkOwner)
{
    if (!AObject)
        return false;
    AObject->Release(ALinkOwner);
    return true;
}

// Returns true for any change, even when neither object is managed, so that the setter still
// stores the value. An object inside a container is not a TManagedObject itself, so passing it
// here counts nothing; pass the container. An old object left without holders is freed by a later
// collection, not here.
bool TGlobalManagedObjectList::HandleRefCount(QObject* oldObj, QObject* newObj, const qz::DebugObject& ALinkOwner)
{
    if (oldObj == newObj)
        return false;
    if (auto* n = qobject_cast<TManagedObject*>(newObj))
        n->AddRef(ALinkOwner);
    if (auto* o = qobject_cast<TManagedObject*>(oldObj))
        o->Release(ALinkOwner);
    return true;
}

void TGlobalManagedObjectList::Collect(bool CollectAll)
{
    // A destructor running in a pass may call Collect again; that inner call returns at once, and
    // the outer passes pick up whatever became free.
    if (FCollecting)
        return;
    const QScopedValueRollback<bool> collecting(FCollecting, true);
    const qz::DebugObject self(QStringLiteral("TGlobalManagedObjectList"), this);
    int remembered = 0;
    int pass = 0;
    // Freeing one object may release the references it held on others: the next pass frees those.
    while (Count() != remembered) {
        remembered = Count();
        ++pass;
        DebugLog(self, QStringLiteral("Garbage Collection Pass %1 (%2 objects)").arg(pass).arg(remembered));
        int i = 0;
        while (i < Count()) {
            TManagedObject* o = FItems[size_t(i)];
            // An object that has never had a holder may be new and still on its way to its first
            // one, so an idle pass leaves it alone; CollectAll takes it as well.
            if (o->RefCount() == 0 && (CollectAll || o->UsedBefore())) {
                DebugLog(self, QStringLiteral("Collect Item[%1] = %2").arg(i).arg(DebugObjectName(o)));
                delete o; // leaves the list: the walk stays at the same position
            } else {
                ++i;
            }
        }
    }
    DebugLog(self, QStringLiteral("Garbage Collection done."));
}

void TGlobalManagedObjectList::Finalize()
{
    if (FFinalized)
        throw qz::EInvalidOperation(qz::_("Für jede TManagedObjectList kann Finalize nur einmal aufgerufen werden!"));
    DebugLog(qz::DebugObject(QStringLiteral("TGlobalManagedObjectList"), this),
        QStringLiteral("Starting to finalize manage objects..."));
    // The entries present at the start; one that a BeforeFinalize freed meanwhile is skipped.
    const std::vector<TManagedObject*> entries = FItems;
    for (TManagedObject* o : entries)
        if (IndexOf(o) >= 0)
            o->BeforeFinalize();
    Collect(true);
    // Set last: when a BeforeFinalize throws, Finalized() stays false and Finalize may be called
    // again.
    FFinalized = true;
}

void TGlobalManagedObjectList::Clear()
{
    Collect(true);
    if (FItems.empty())
        return;
    const qz::DebugObject self(QStringLiteral("TGlobalManagedObjectList"), this);
    DebugLog(self, QStringLiteral("Clear: %1 pending objects after Collect:").arg(Count()));
    QString holders;
    for (TManagedObject* o : FItems) {
        DebugLog(o, QStringLiteral("refered by %1").arg(o->LinkItemsAsString()));
        // Each object adds a space and its holders, so one object held by a and b and another held
        // by c give "( a, b c)" in the message.
        holders += QLatin1Char(' ') + o->LinkItemsAsString();
    }
    // The holders' names go into the format text: a "%" in them must stay a character.
    holders.replace(QLatin1Char('%'), QStringLiteral("%%"));
    throw qz::EInvalidOperation(
        qz::Format(qz::_("TManagedObjectList.Clear - die Liste beinhaltet noch on %d referenzierte Objekte.")
                + QLatin1Char('(') + holders + QLatin1Char(')'),
            Count()));
}

void TGlobalManagedObjectList::Idle()
{
    const double now = FClock();
    // Strictly more than the interval: with a timer of 10 and a last run at 100, a call at 110
    // does nothing and one at 110.5 collects.
    if (now - FLastTime > FGarbageTimer) {
        Collect(false);
        FLastTime = now;
    }
}

TGlobalManagedObjectList* GetGlobalManagedObjectList()
{
    auto& list = listHolder();
    // Also true after Finalize_ManagedObjects: constructing another managed object then starts a
    // new list, which is not finalized and knows nothing of objects left over from the old one.
    if (!list)
        list = std::make_unique<TGlobalManagedObjectList>();
    return list.get();
}

void Finalize_ManagedObjects() noexcept
{
    auto& list = listHolder();
    if (!list)
        return;
    DebugLog(QStringLiteral("***** Finalize_ManagedObjcts ***** starting ..."));
    const QString context = QStringLiteral("Finalize_ManagedObjects");
    qz::guarded(context, [&] {
        // A second Finalize would raise, so one already done is skipped. Clear has its own guarded
        // call, so that an error in Finalize does not keep it from running.
        if (!list->Finalized())
            list->Finalize();
    });
    qz::guarded(context, [&] { list->Clear(); });
    // Whatever is still referenced stays allocated: its holders may still use it while the
    // program ends. The list itself goes.
    list.reset();
    DebugLog(QStringLiteral("***** Finalize_ManagedObjcts ***** done."));
}
