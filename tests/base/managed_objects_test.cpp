/*
 * Tests the global managed object list: when it frees objects, how references bind them to
 * holders, and which error texts it raises. A test object joins the list on construction, so most
 * tests just create one with new and then check counts, indexes or errors. Destructors append
 * names to g_freed and BeforeFinalize appends to g_finalized, which makes the order of events
 * visible. The fixture clears both logs, fetches the list and gives it a fake clock before each
 * test, then drops the list afterwards. Since the list owns what is registered, a test deletes an
 * object itself only after extracting it or once the list is gone.
 */
#include "base/qzManagedObjects.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Names every destruction, so the tests see what a collection freed and in which order.
QStringList g_freed;

class TTestObject : public TManagedObject {
    Q_OBJECT
public:
    explicit TTestObject(QString name)
        : m_name(std::move(name))
    {
    }
    ~TTestObject() override { g_freed << m_name; }
    void BeforeFinalize() override { g_finalized << m_name; }
    QString m_name;
    static inline QStringList g_finalized;
};

// Lets FindByClass tell an exact class match from one that also accepts subclasses.
class TDerivedObject : public TTestObject {
    Q_OBJECT
public:
    using TTestObject::TTestObject;
};

// Holds a reference on another object and drops it when freed.
class THoldingObject : public TTestObject {
    Q_OBJECT
public:
    THoldingObject(QString name, TManagedObject* held)
        : TTestObject(std::move(name))
        , m_held(held)
    {
        // An old value of nullptr means there is nothing to release, so this only adds a
        // reference. The destructor passes the same holder with the arguments swapped, because a
        // reference is found again by its holder.
        GetGlobalManagedObjectList()->HandleRefCount(nullptr, m_held, this);
    }
    ~THoldingObject() override { GetGlobalManagedObjectList()->HandleRefCount(m_held, nullptr, this); }
    TManagedObject* m_held; // not owned
};

// A holder that is not a QObject. It has no data, yet the fixture's a and b have different
// addresses, which is what tells their references apart.
struct Holder {
    QString ClassName() const { return QStringLiteral("THolder"); }
};

class ManagedObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared here because dropping the list in TearDown can still free objects and log their
        // names.
        g_freed.clear();
        TTestObject::g_finalized.clear();
        list = GetGlobalManagedObjectList();
        // The clock reads the fixture's now through this, so the list must not outlive the
        // fixture; TearDown sees to that.
        list->SetClock([this] { return now; });
    }
    void TearDown() override { Finalize_ManagedObjects(); }

    // Advances the fake clock and runs the idle collection.
    void idleAt(double t)
    {
        // The time must be set first, as Idle reads it through the clock.
        now = t;
        list->Idle();
    }

    TGlobalManagedObjectList* list = nullptr;
    double now = 0;
    Holder a, b;
};

TEST_F(ManagedObjects, IdleCollectsOnlyReleasedObjectsAndAtMostEveryTenSeconds)
{
    auto* never = new TTestObject(QStringLiteral("never"));
    auto* used = new TTestObject(QStringLiteral("used"));
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(never->ID(), reinterpret_cast<quintptr>(never));

    used->AddRef(&a);
    EXPECT_TRUE(used->UsedBefore());
    used->Release(&a);
    // Both objects now have no references, but only this one ever had any. That difference decides
    // which of them the idle collection takes.
    EXPECT_EQ(used->RefCount(), 0);

    // freedAfter is the whole log up to that step, not just what the step added, so "used" is
    // expected again at 100.0.
    struct Step {
        double at;
        QStringList freedAfter;
    };
    const Step steps[] = {
        { 5.0, {} }, // too early
        { 10.0, {} }, // not more than 10 s
        { 10.5, { QStringLiteral("used") } }, // the referenced-then-released object goes
        { 100.0, { QStringLiteral("used") } }, // the never referenced one survives any number of idles
    };
    for (const Step& s : steps) {
        idleAt(s.at);
        EXPECT_EQ(g_freed, s.freedAfter) << s.at;
    }

    // The interval starts again at each idle collection.
    auto* later = new TTestObject(QStringLiteral("later"));
    later->AddRef(&b);
    later->Release(&b);
    // The last collection ran at 100.0. At 105.0 only 5 s have passed, so the object stays at
    // index 1 behind "never"; at 110.5 it is 10.5 s and the object goes.
    idleAt(105.0);
    EXPECT_EQ(list->IndexOf(later), 1);
    idleAt(110.5);
    EXPECT_EQ(list->IndexOf(later), -1);

    // Unlike Idle, Finalize also frees objects that were never referenced.
    list->Finalize();
    EXPECT_EQ(g_freed.last(), QStringLiteral("never"));
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(list->Finalized());
}

// The references form an ordered list of holders in which one holder may appear twice. Here it
// goes from a, b, a to b, a after releasing a, and to a after releasing b.
TEST_F(ManagedObjects, ReferencesAreHoldersNotNumbers)
{
    auto* o = new TTestObject(QStringLiteral("o"));
    o->AddRef(&a);
    o->AddRef(&b);
    o->AddRef(&a);
    o->Release(&a);
    EXPECT_EQ(o->RefCount(), 2);
    EXPECT_EQ(o->LinkItems(0).address(), &b); // the first reference of a went
    EXPECT_EQ(o->LinkItems(1).address(), &a);
    o->Release(&b);

    // Release by a holder that holds nothing names it and changes nothing.
    try {
        o->Release(&b);
        FAIL() << "no error";
    } catch (const qz::EInvalidOperation& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral("Releasing a managed object referred by \"%1\" - RefCount = 1").arg(DebugObjectName(&b)));
    }
    EXPECT_EQ(o->RefCount(), 1);
    EXPECT_EQ(o->LinkItemsAsString(), DebugObjectName(&a));
    o->Release(&a);

    // The list's forms: nothing for a missing object.
    EXPECT_FALSE(list->AddRef(nullptr, &a));
    EXPECT_FALSE(list->Release(nullptr, &a));
    EXPECT_TRUE(list->AddRef(o, &a));
    EXPECT_TRUE(list->Release(o, &a));
}

TEST_F(ManagedObjects, CollectionFreesHoldersFirstThenWhatTheyHeld)
{
    auto* y = new TTestObject(QStringLiteral("Y"));
    new THoldingObject(QStringLiteral("X"), y); // unreferenced, holds Y
    EXPECT_EQ(y->RefCount(), 1);
    // Y is registered first but is still held, so X has to go before it. X's destructor drops the
    // reference, and Y is then freed within the same call. X was never referenced, which Idle
    // would have left alone.
    list->Collect(true);
    EXPECT_EQ(g_freed, (QStringList { QStringLiteral("X"), QStringLiteral("Y") }));
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ManagedObjects, ClearNamesTheHolderOfWhatRemains)
{
    auto* kept = new TTestObject(QStringLiteral("kept"));
    new TTestObject(QStringLiteral("free"));
    kept->AddRef(&a);
    try {
        // Clear frees what it can before it throws: "free" is gone afterwards, while "kept" stays
        // listed and its holder is named in the message.
        list->Clear();
        FAIL() << "no error";
    } catch (const qz::EInvalidOperation& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral("TManagedObjectList.Clear - die Liste beinhaltet noch on 1 referenzierte Objekte.( %1)")
                .arg(DebugObjectName(&a)));
    }
    EXPECT_EQ(g_freed, QStringList { QStringLiteral("free") });
    EXPECT_EQ(list->Count(), 1);
    kept->Release(&a);
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ManagedObjects, RemovingAReferencedObjectIsRefusedBeforeAnythingIsFreed)
{
    auto* o = new TTestObject(QStringLiteral("o"));
    new TTestObject(QStringLiteral("p"));
    o->AddRef(&a);
    try {
        list->Remove(o);
        FAIL() << "no error";
    } catch (const qz::EInvalidOperation& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral("TTestObject.Destroy with 1 pending references:\r\n%1\r\n"
                           "Implementation failure.")
                .arg(DebugObjectName(&a)));
    }
    EXPECT_TRUE(g_freed.isEmpty());
    EXPECT_EQ(list->IndexOf(o), 0);
    o->Release(&a);
    // The search runs from the end, but the result is still the index from the front: o is at 0,
    // before p.
    EXPECT_EQ(list->RemoveItem(o, TGlobalManagedObjectList::FromEnd), 0);
    EXPECT_EQ(g_freed, QStringList { QStringLiteral("o") });
    EXPECT_EQ(list->Remove(o), -1);
}

TEST_F(ManagedObjects, AddInsertExtract)
{
    auto* o = new TTestObject(QStringLiteral("o"));
    auto* p = new TTestObject(QStringLiteral("p"));
    EXPECT_EQ(list->Add(o), 0); // already registered: its index
    EXPECT_EQ(list->Count(), 2);

    const QString nullError = QStringLiteral("In die ManagedObject Liste können keine Null-Zeiger eingefügt werden!");
    // The first two calls reach the two forms of Add, by raw pointer and by unique_ptr. Each
    // lambda has its own type, so std::function gives the list a common one.
    for (const auto& call : { std::function<void()>([&] { list->Add(static_cast<TManagedObject*>(nullptr)); }),
             std::function<void()>([&] { list->Add(std::unique_ptr<QObject>()); }),
             std::function<void()>([&] { list->Insert(0, nullptr); }) }) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const qz::EArgumentException& e) {
            EXPECT_EQ(e.message(), nullError);
        }
    }

    list->Insert(0, p); // moves p to the front
    EXPECT_EQ(list->First(), p);
    EXPECT_EQ(list->Last(), o);
    EXPECT_EQ(list->Count(), 2);
    // Inserting a registered object moves it, so the unchanged count shows that a bad index does
    // not cost o its place.
    EXPECT_THROW(list->Insert(5, o), qz::ERangeError);
    EXPECT_EQ(list->Count(), 2);

    // Extract hands ownership to the caller without freeing; p dies only when taken is reset.
    std::unique_ptr<TManagedObject> taken = list->Extract(p);
    EXPECT_EQ(taken.get(), p);
    EXPECT_EQ(list->IndexOf(p), -1);
    EXPECT_TRUE(g_freed.isEmpty());
    EXPECT_EQ(list->Extract(p), nullptr);
    taken.reset();
    EXPECT_EQ(g_freed, QStringList { QStringLiteral("p") });
}

TEST_F(ManagedObjects, ContainerOwnsAnyObject)
{
    bool wrappedFreed = false;
    auto wrapped = std::make_unique<QObject>();
    QObject* raw = wrapped.get();
    QObject::connect(raw, &QObject::destroyed, [&] { wrappedFreed = true; });
    // A plain QObject is wrapped in a container, and the returned index is that of the container.
    const int index = list->Add(std::move(wrapped));
    auto* container = qobject_cast<TManagedObjectContainer*>(list->Items(index));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->ManagedObject(), raw);

    // A managed object handed over as any object is added as it is.
    auto managed = std::make_unique<TTestObject>(QStringLiteral("m"));
    TTestObject* m = managed.get();
    // m registered itself when constructed, so Add returns the index it already has instead of
    // wrapping it.
    EXPECT_EQ(list->Add(std::move(managed)), list->IndexOf(m));

    QStringList events;
    container->OnFinalize = [&](TManagedObjectContainer* sender) {
        events << (sender == container ? QStringLiteral("finalize") : QStringLiteral("wrong sender"));
    };
    auto other = std::make_unique<TManagedObjectContainer>(
        std::make_unique<QObject>(), [&](auto*) { events << QStringLiteral("reset one"); });
    std::unique_ptr<QObject> back = other->ResetOwnership();
    EXPECT_NE(back, nullptr);
    EXPECT_EQ(other->ManagedObject(), nullptr);
    // The container also registered itself, so the list and other both claim it. Extract ends the
    // list's claim, and release() keeps the returned pointer from deleting what other still owns.
    // Finalize then no longer reaches it, so "reset one" is not logged.
    EXPECT_EQ(list->Extract(other.get()).release(), other.get()); // other is owned here, not by the list

    list->Finalize();
    EXPECT_EQ(events, QStringList { QStringLiteral("finalize") });
    EXPECT_TRUE(wrappedFreed);
    EXPECT_EQ(TTestObject::g_finalized, QStringList { QStringLiteral("m") });
}

TEST_F(ManagedObjects, FinalizeOnlyOnce)
{
    new TTestObject(QStringLiteral("a"));
    new TTestObject(QStringLiteral("b"));
    list->Finalize();
    // BeforeFinalize runs in list order.
    EXPECT_EQ(TTestObject::g_finalized, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    try {
        list->Finalize();
        FAIL() << "no error";
    } catch (const qz::EInvalidOperation& e) {
        EXPECT_EQ(
            e.message(), QStringLiteral("Für jede TManagedObjectList kann Finalize nur einmal aufgerufen werden!"));
    }
}

TEST_F(ManagedObjects, FindByClass)
{
    new TTestObject(QStringLiteral("t0"));
    auto* d = new TDerivedObject(QStringLiteral("d1"));
    new TTestObject(QStringLiteral("t2"));
    struct Row {
        const QMetaObject* cls;
        bool exact;
        int start;
        int found;
    };
    // The objects sit at 0, 1 and 2, with the derived one at 1. Searching for TTestObject from 1
    // gives 2 when exact, since the derived object is skipped, and 1 otherwise. The start index
    // itself is searched, and a start of 3, past the end, gives -1.
    const Row rows[] = {
        { &TTestObject::staticMetaObject, true, 0, 0 },
        { &TTestObject::staticMetaObject, true, 1, 2 },
        { &TTestObject::staticMetaObject, false, 1, 1 },
        { &TDerivedObject::staticMetaObject, true, 0, 1 },
        { &TDerivedObject::staticMetaObject, false, 2, -1 },
        { &TTestObject::staticMetaObject, false, 3, -1 },
        { &TManagedObjectContainer::staticMetaObject, false, 0, -1 },
    };
    for (const Row& r : rows)
        EXPECT_EQ(list->FindInstanceOf(r.cls, r.exact, r.start), r.found)
            << r.cls->className() << " " << r.exact << " " << r.start;
    EXPECT_EQ(list->FindInstanceOf<TDerivedObject>(true), 1);
    EXPECT_EQ(list->GetItemsByType(&TTestObject::staticMetaObject).size(), 3u);
    EXPECT_EQ(list->GetItemsByType(&TDerivedObject::staticMetaObject), std::vector<TManagedObject*> { d });
}

// The arguments are the old value, the new value and the holder. The result tells whether the
// value changed, not whether anything was counted: plain to nullptr gives true with no reference
// involved.
TEST_F(ManagedObjects, HandleRefCountCountsOnlyChanges)
{
    auto* o = new TTestObject(QStringLiteral("o"));
    auto* n = new TTestObject(QStringLiteral("n"));
    QObject plain;
    EXPECT_FALSE(list->HandleRefCount(o, o, &a));
    EXPECT_EQ(o->RefCount(), 0);
    EXPECT_TRUE(list->HandleRefCount(nullptr, o, &a));
    EXPECT_TRUE(list->HandleRefCount(o, n, &a));
    EXPECT_EQ(o->RefCount(), 0);
    EXPECT_EQ(n->RefCount(), 1);
    EXPECT_TRUE(list->HandleRefCount(n, &plain, &a)); // other objects pass uncounted
    EXPECT_EQ(n->RefCount(), 0);
    EXPECT_TRUE(list->HandleRefCount(&plain, nullptr, &a));
}

TEST_F(ManagedObjects, ProgramEndLogsWhatRemainsAndGoesOn)
{
    QStringList reported;
    qz::setErrorReporter([&](const QString&, const QString& message) { reported << message; });
    auto* kept = new TTestObject(QStringLiteral("kept"));
    new TTestObject(QStringLiteral("free"));
    kept->AddRef(&a);
    Finalize_ManagedObjects(); // does not throw
    // The reporter captures the local reported by reference, so it is removed before the ASSERT
    // below can leave the test.
    qz::setErrorReporter(nullptr);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("TManagedObjectList.Clear"))) << reported[0].toStdString();
    EXPECT_EQ(g_freed, QStringList { QStringLiteral("free") });
    EXPECT_EQ(kept->RefCount(), 1); // left alone under its holder
    kept->Release(&a);
    delete kept; // the list is gone; the holder's owner frees it in the end
    EXPECT_EQ(g_freed.last(), QStringLiteral("kept"));
    Finalize_ManagedObjects(); // no list: nothing
}

} // namespace

#include "managed_objects_test.moc"
