/*
 * Checks how lists of variables follow the life of what they hold: entries come and go by hand, by
 * namespace or because a variable dies, and listeners hear of it in a fixed order. Creating a
 * variable enters it in the global list, so that list is state the tests share, and a listener set
 * on it is taken off again before it goes out of scope. Ownership is separate from membership: a
 * variable given with AddOwned is freed by its list, one given with Add stays with the caller.
 * QPointer, which turns null when its object dies, shows which of the two happened.
 */
#include "qz/qzData/qzVarList.h"
#include "qz/qzData/qzVariable.h"

#include "base/qzException.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records list changes as "<action>:<name>" and variable changes as "v<action>:<name>".
struct Listener {
    std::vector<std::string> log;
    void onList(TqzVariableBase* v, TqzListChangeAction a)
    {
        // The number is the enum's value: 1 stands for an added entry, 0 for a removed one and 3
        // for a renamed one. The name is read during the call, so a removal has to be told while
        // the variable is still alive.
        log.push_back(std::to_string(a) + ":" + v->Name().toStdString());
    }
    void onVar(TqzVariableBase* v, TqzVariableChangeAction a)
    {
        log.push_back("v" + std::to_string(a) + ":" + v->Name().toStdString());
    }
    // The event holds this object's address, so a Listener must stay in place for as long as it is
    // registered. Two events built for the same object and method count as the same registration.
    TqzVarListNotifyEvent list() { return TqzVarListNotifyEvent::bind<&Listener::onList>(this); }
    TqzVariableNotifyEvent var() { return TqzVariableNotifyEvent::bind<&Listener::onVar>(this); }
};

// The caller owns the result, but creation has already entered it in the global list, where it can
// be found without any Add.
std::unique_ptr<TqzVariable> newVar(const QString& name, const QString& ns = {})
{
    auto v = qz::createVariable<TqzVariable>();
    v->SetName(name);
    v->SetNamespace(ns);
    return v;
}

} // namespace

TEST(VarList, AddRenameRemoveNotifyListeners)
{
    TqzVarList list;
    Listener l;
    list.AddOnChangeProc(l.list());
    // A handler that is already registered is not added again: the log below has one entry per
    // change, not two.
    list.AddOnChangeProc(l.list());
    auto a = newVar(QStringLiteral("a"));
    // Null is refused with -1 and leaves neither an entry nor a notification.
    EXPECT_EQ(list.Add(nullptr), -1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Add(a.get()), 0);
    // The list listens to its variables and passes the rename on; by then Name() already gives
    // "b".
    a->SetName(QStringLiteral("b"));
    EXPECT_EQ(list.Remove(a.get()), 0);
    a->SetName(QStringLiteral("c")); // no longer heard
    EXPECT_EQ(l.log, (std::vector<std::string> { "1:a", "3:b", "0:b" }));
    EXPECT_EQ(list.Remove(a.get()), -1);
}

TEST(VarList, VarByNameIgnoresCaseAndUsesTheFullName)
{
    TqzVarList list;
    auto a = newVar(QStringLiteral("Temp"), QStringLiteral("Dev1.App"));
    // A name that contains a dot is put in brackets within the full name, so "x.y" in "dev1" is
    // looked up as "dev1.[x.y]". The form with a separate namespace takes the plain name without
    // brackets.
    auto b = newVar(QStringLiteral("x.y"), QStringLiteral("dev1"));
    list.Add(a.get());
    list.Add(b.get());
    EXPECT_EQ(list.VarByName(QStringLiteral("dev1.app.TEMP")), a.get());
    EXPECT_EQ(list.VarByName(QStringLiteral("DEV1.APP"), QStringLiteral("temp")), a.get());
    EXPECT_EQ(list.VarByName(QStringLiteral("dev1.[x.y]")), b.get());
    EXPECT_EQ(list.VarByName(QStringLiteral("dev1"), QStringLiteral("x.y")), b.get());
    EXPECT_TRUE(list.VarExists(QStringLiteral("Dev1.App.Temp")));
    EXPECT_FALSE(list.VarExists(QStringLiteral("Temp")));
    EXPECT_EQ(GetGlobalVarList()->VarByName(QStringLiteral("dev1.app.temp")), a.get());
}

TEST(VarList, OrderSurvivesRemovalsInTheMiddle)
{
    TqzVarList list;
    std::vector<std::unique_ptr<TqzVariable>> vars;
    for (int i = 0; i < 200; ++i) {
        vars.push_back(newVar(QStringLiteral("v%1").arg(i)));
        list.Add(vars.back().get());
    }
    // Takes out v0, v3, ... v198, which are 67 entries, and leaves 133. With v0 put back at index
    // 1 the list starts v1, v0, v2, v4 and has 134 entries.
    for (int i = 0; i < 200; i += 3)
        list.Extract(vars[i].get());
    list.Insert(1, vars[0].get());
    std::vector<QString> names;
    for (TqzVariableBase* v : list)
        names.push_back(v->Name());
    ASSERT_EQ(list.Count(), 134);
    EXPECT_EQ(names[0], QStringLiteral("v1"));
    EXPECT_EQ(names[1], QStringLiteral("v0"));
    EXPECT_EQ(names[2], QStringLiteral("v2"));
    EXPECT_EQ(list.Items(3)->Name(), QStringLiteral("v4"));
    EXPECT_EQ(list.IndexOf(vars[199].get()), 133);
    EXPECT_EQ(list.IndexOf(vars[3].get()), -1);
    // Drops v1, so v0 moves to the front and 133 entries remain. The last valid index is then 132,
    // and 133 raises.
    list.Delete(0);
    EXPECT_EQ(list.First(), vars[0].get());
    EXPECT_THROW(list.Items(133), qz::ERangeError);
}

TEST(VarList, ClearNamespaceTakesWholeNamespacesAndOnlyOwnedVariables)
{
    TqzVarList* global = GetGlobalVarList();
    // Creation had already listed the variable, so AddOwned only adds the ownership: the count
    // below falls by one per freed variable.
    QPointer<TqzVariableBase> dev = global->AddOwned(newVar(QStringLiteral("a"), QStringLiteral("dev")));
    QPointer<TqzVariableBase> devx = global->AddOwned(newVar(QStringLiteral("b"), QStringLiteral("DEV.x")));
    QPointer<TqzVariableBase> device = global->AddOwned(newVar(QStringLiteral("c"), QStringLiteral("device1")));
    auto held = newVar(QStringLiteral("d"), QStringLiteral("dev")); // owned by this test
    const int before = global->Count();

    // Matches the namespace itself and those below it after a dot, ignoring case: "dev" and
    // "DEV.x" go, while "device1" merely starts with the same letters and stays.
    global->ClearNamespace(QStringLiteral("dev"));
    EXPECT_TRUE(dev.isNull());
    EXPECT_TRUE(devx.isNull());
    EXPECT_FALSE(device.isNull());
    EXPECT_TRUE(global->Contains(held.get()));
    EXPECT_EQ(global->Count(), before - 2);

    global->ClearNamespace(QStringLiteral("device1"));
    EXPECT_TRUE(device.isNull());

    // An empty namespace takes every owned variable, still never a held one.
    QPointer<TqzVariableBase> any = global->AddOwned(newVar(QStringLiteral("e"), QStringLiteral("q")));
    global->ClearNamespace(QString());
    EXPECT_TRUE(any.isNull());
    EXPECT_TRUE(global->Contains(held.get()));
}

TEST(VarList, FreeingAVariableTellsTheGlobalListBeforeItsOwnHandlers)
{
    Listener l;
    GetGlobalVarList()->AddOnChangeProc(l.list());
    auto v = newVar(QStringLiteral("gone"));
    v->AddOnChangeProc(l.var());
    // Creation and naming may have been logged too; only the freeing is of interest.
    l.log.clear();
    v.reset();
    // The global list outlives this test, so the local listener must be taken off or the list
    // would keep a dangling address.
    GetGlobalVarList()->RemoveOnChangeProc(l.list());
    EXPECT_EQ(l.log, (std::vector<std::string> { "0:gone", "v6:gone" }));
}

TEST(VarList, ClearAndFreeFreesOnlyWhatTheListOwns)
{
    // Held by pointer so that the list's destructor can be run in the middle of the test.
    auto list = std::make_unique<TqzVarList>();
    Listener l;
    list->AddOnChangeProc(l.list());
    QPointer<TqzVariableBase> owned = list->AddOwned(newVar(QStringLiteral("o")));
    auto held = newVar(QStringLiteral("h"));
    list->Add(held.get());
    EXPECT_TRUE(list->Owns(owned));
    EXPECT_FALSE(list->Owns(held.get()));
    list->ClearAndFree();
    EXPECT_TRUE(owned.isNull());
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(held->NotificationListCount(), 1); // only the global list's handler is left
    // Held entries are announced as removed just like owned ones, and "o" is announced before it
    // is freed, as its name can still be read.
    EXPECT_EQ(l.log, (std::vector<std::string> { "1:o", "1:h", "0:o", "0:h" }));

    // The destructor frees owned entries without telling listeners; held ones stay.
    QPointer<TqzVariableBase> owned2 = list->AddOwned(newVar(QStringLiteral("o2")));
    list->Add(held.get());
    l.log.clear();
    list.reset();
    EXPECT_TRUE(owned2.isNull());
    EXPECT_TRUE(l.log.empty());
    EXPECT_EQ(held->NotificationListCount(), 1);

    // An owned variable freed by someone else leaves its owner list too.
    TqzVarList other;
    TqzVariableBase* v = other.AddOwned(newVar(QStringLiteral("x")));
    // The list must drop its ownership along with the entry, or its destructor would free the
    // variable a second time.
    delete v;
    EXPECT_EQ(other.Count(), 0);

    // Extract hands ownership back.
    std::unique_ptr<TqzVariableBase> back(other.Extract(other.AddOwned(newVar(QStringLiteral("y")))));
    EXPECT_EQ(back->OwnerList(), nullptr);
}

TEST(VarList, GlobalListAtExitFreesOnlyItsOwnVariables)
{
    QPointer<TqzVariableBase> owned = GetGlobalVarList()->AddOwned(newVar(QStringLiteral("owned")));
    auto held = newVar(QStringLiteral("held"));
    qz::freeGlobalVarList();
    EXPECT_TRUE(owned.isNull());
    EXPECT_EQ(held->NotificationListCount(), 0);
    held.reset(); // no list to leave: must not touch the freed one
    // A new global list comes into being after the old one was freed, and new variables enter that
    // one.
    auto fresh = newVar(QStringLiteral("fresh"));
    EXPECT_EQ(GetGlobalVarList()->VarByName(QStringLiteral("fresh")), fresh.get());
}

TEST(VarList, AListLetsGoOfAVariableFreedElsewhere)
{
    TqzVarList list;
    Listener l;
    list.AddOnChangeProc(l.list());
    auto v = newVar(QStringLiteral("short"));
    list.Add(v.get());
    // The same variable may stand in a list more than once; its death must remove both entries,
    // and each removal is told separately.
    list.Add(v.get()); // twice
    v->AddOnChangeProc(l.var());
    l.log.clear();
    v.reset();
    EXPECT_EQ(list.Count(), 0);
    // The variable's own handler comes before the removals from an ordinary list, whereas the
    // global list is told ahead of that handler.
    EXPECT_EQ(l.log, (std::vector<std::string> { "v6:short", "0:short", "0:short" }));
}

// A list listener that raises while a variable is freed must not end the program: the variable
// leaves every list all the same and the error is reported.
TEST(VarList, FreeingSurvivesAListenerThatRaises)
{
    struct Thrower {
        void onList(TqzVariableBase*, TqzListChangeAction a)
        {
            // Raises on removal only, so adding and naming the variable pass undisturbed.
            if (a == qzlDelete)
                throw qz::EInvalidOperation(QStringLiteral("Hörer defekt"));
        }
    } thrower;
    const auto listener = TqzVarListNotifyEvent::bind<&Thrower::onList>(&thrower);
    QStringList reported;
    // The reporter refers to a local list of messages, so it has to be reset before the test
    // returns.
    qz::setErrorReporter([&](const QString&, const QString& message) { reported << message; });
    TqzVarList list;
    list.AddOnChangeProc(listener);
    GetGlobalVarList()->AddOnChangeProc(listener);
    auto v = newVar(QStringLiteral("fragile"));
    list.Add(v.get());
    // Kept only as an address to search for after the variable is gone; nothing may read through
    // it.
    TqzVariableBase* raw = v.get();
    // The listeners raise while the destructor runs, and an exception leaving a destructor would
    // terminate the process. Each of the two lists has the raising listener, hence two reported
    // messages.
    v.reset();
    GetGlobalVarList()->RemoveOnChangeProc(listener);
    qz::setErrorReporter(nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(GetGlobalVarList()->Contains(raw));
    EXPECT_EQ(reported, (QStringList { QStringLiteral("Hörer defekt"), QStringLiteral("Hörer defekt") }));
}

#ifndef QT_NO_DEBUG
// Lists have no lock: a change from another thread than the one that made the list is a fault
// that debug builds stop at once.
TEST(VarListDeathTest, ChangesFromAnotherThreadAssert)
{
    // Runs the child as a fresh start of the test program instead of a mere fork, which suits
    // statements that start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TqzVarList list;
    // Also makes sure that the global list exists and belongs to this thread before the second
    // check below.
    auto v = newVar(QStringLiteral("here"));
    EXPECT_DEATH(
        {
            std::thread t([&] { list.Add(v.get()); });
            t.join();
        },
        "changed on the thread that made it");
    // No list is named here: creating the variable is enough, because that changes the global
    // list.
    EXPECT_DEATH(
        {
            std::thread t([] { newVar(QStringLiteral("there")); });
            t.join();
        },
        "changed on the thread that made it");
}
#endif
