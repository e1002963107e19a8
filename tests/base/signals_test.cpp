/*
 * Checks a bus of named signals: receivers subscribe by name, and firing a name walks its
 * distributor by position and runs the handlers of the enabled receivers in order. The bus and the
 * global logger are process-wide, so the fixture resets both around each test. Most receivers
 * write into one shared list, which lets a test compare who ran and in what order. The cases also
 * cover what happens to that walk when handlers throw or free receivers, and what freeing the bus
 * does to receivers and to postponed firings.
 */
#include "base/qzSignals.h"

#include "base/qzLog.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

class SignalBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        qz::resetSignalsForTests();
        qz::resetGlobalLoggerForTests();
    }
    void TearDown() override
    {
        qz::resetSignalsForTests();
        qz::resetGlobalLoggerForTests();
    }

    // A receiver that notes "<name>:<cmd>" into calls.
    std::unique_ptr<TqzSignalReceiver> receiver(const QString& name, const QString& sig)
    {
        auto r = std::make_unique<TqzSignalReceiver>(name, sig);
        r->SignalEvent = [this, name](const QString& cmd) { calls.push_back(name + QLatin1Char(':') + cmd); };
        return r;
    }

    // Filled in order of delivery and not emptied by a firing; a test that looks at several
    // firings clears it in between.
    std::vector<QString> calls;
};

TEST_F(SignalBus, NamesIgnoreCaseButSignalChangeIsExact)
{
    auto a = receiver(QStringLiteral("a"), QStringLiteral("mainform"));
    auto b = receiver(QStringLiteral("b"), QStringLiteral("MainForm"));
    GetSignals()->Fire(QStringLiteral("MAINFORM"), QStringLiteral("x"));
    EXPECT_EQ(calls, (std::vector<QString> { QStringLiteral("a:x"), QStringLiteral("b:x") }));
    EXPECT_EQ(GetSignals()->ProvideSignal(QStringLiteral("mainform"))->Count(), 2);

    // "mainform" -> "MainForm" differs exactly: the receiver leaves and subscribes again, at the end.
    TqzSignalDistributor* d = a->Distributor();
    a->SetSignal(QStringLiteral("MainForm"));
    // Both spellings lead to the same distributor object; only the positions change, from [a, b]
    // to [b, a].
    EXPECT_EQ(a->Distributor(), d);
    EXPECT_EQ(d->Receivers(0), b.get());
    EXPECT_EQ(d->Receivers(1), a.get());
    EXPECT_THROW(d->Receivers(2), qz::ERangeError);

    // Adding the same receiver twice keeps one entry; a name nobody provided is ignored.
    d->AddReceiver(a.get());
    EXPECT_EQ(d->Count(), 2);
    calls.clear();
    GetSignals()->Fire(QStringLiteral("nobody"), QStringLiteral("x"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(GetSignals()->FindSignal(QStringLiteral("nobody")), nullptr);
}

TEST_F(SignalBus, ArgumentsAndEventOrder)
{
    TqzSignalReceiver r(QStringLiteral("map"), QStringLiteral("onlinebrower"));
    std::vector<QString> got;
    r.SignalEvent = [&](const QString& cmd) { got.push_back(QStringLiteral("ev ") + cmd); };
    r.SignalExEvent = [&](const QString& cmd, const TqzSignalArgs& args) {
        // QString::arg fills the lowest numbered marker first, so the chain must follow the order
        // %1 to %4.
        got.push_back(QStringLiteral("ex %1 %2 %3 %4")
                          .arg(cmd)
                          .arg(args.value(0).toDouble())
                          .arg(args.value(1).toDouble())
                          .arg(args.value(2).toString()));
    };
    GetSignals()->Fire(
        QStringLiteral("onlinebrower"), QStringLiteral("navigate"), { 48.5, 11.25, QStringLiteral("Gerät 1") });
    EXPECT_EQ(got,
        (std::vector<QString> { QStringLiteral("ev navigate"), QStringLiteral("ex navigate 48.5 11.25 Gerät 1") }));

    r.StopListening();
    got.clear();
    GetSignals()->Fire(QStringLiteral("onlinebrower"));
    EXPECT_TRUE(got.empty());
    // StopListening silences the receiver but leaves it in the distributor's list.
    EXPECT_EQ(r.Distributor()->Count(), 1);
}

TEST_F(SignalBus, DisabledReceiversAndDebugLog)
{
    TqzLoggerListener listener; // on the global logger
    std::vector<QString> log;
    listener.OnAddLogMessageLevel = [&](const QString& s, TqzLogMessageLevel lv) {
        EXPECT_EQ(lv, lml_info);
        log.push_back(s);
    };
    auto on = receiver(QStringLiteral("on"), QStringLiteral("LiveData"));
    auto off = receiver(QStringLiteral("off"), QStringLiteral("LiveData"));
    off->SetEnabled(false);

    EXPECT_FALSE(GetSignals()->DebugLog(QStringLiteral("never")));
    GetSignals()->SetDebugLog(QStringLiteral("never"), true); // cannot be set
    EXPECT_FALSE(GetSignals()->DebugLog(QStringLiteral("never")));
    // Switching the log of an unknown name has no effect and does not create the signal either.
    EXPECT_EQ(GetSignals()->FindSignal(QStringLiteral("never")), nullptr);

    GetSignals()->Fire(QStringLiteral("livedata"), QStringLiteral("AddDataRef"));
    EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("on:AddDataRef") });
    EXPECT_TRUE(log.empty());

    GetSignals()->SetDebugLog(QStringLiteral("LIVEDATA"), true);
    EXPECT_TRUE(GetSignals()->DebugLog(QStringLiteral("livedata")));
    GetSignals()->Fire(QStringLiteral("LiveData"), QStringLiteral("AddDataRef"));
    GetSignals()->SetDebugLog(QStringLiteral("LiveData"), false);
    // Any spelling of the name reaches the switch, yet the messages show the name as registered. A
    // disabled receiver still gets a line, and the notice of switching off is itself logged.
    const std::vector<QString> want = {
        QStringLiteral("Sender[LiveData]: Logging enabled."),
        QStringLiteral("Receiver[on, LiveData]: processing AddDataRef"),
        QStringLiteral("Receiver[off, LiveData]: disabled (AddDataRef)"),
        QStringLiteral("Sender[LiveData]: Logging disabled."),
    };
    EXPECT_EQ(log, want);
}

TEST_F(SignalBus, ThrowingHandlerDoesNotStopTheNext)
{
    // bad subscribes first, so the entry of good in calls proves that the walk went on after the
    // throw.
    auto bad = receiver(QStringLiteral("bad"), QStringLiteral("s"));
    auto good = receiver(QStringLiteral("good"), QStringLiteral("s"));
    bad->SignalEvent = [](const QString&) { throw qz::EInvalidOperation(QStringLiteral("geht nicht")); };
    bool exCalled = false;
    bad->SignalExEvent = [&](const QString&, const TqzSignalArgs&) { exCalled = true; };
    QString caught;
    bad->SignalException = [&](const std::exception& e) { caught = qz::exceptionMessage(e); };
    EXPECT_NO_THROW(GetSignals()->Fire(QStringLiteral("s"), QStringLiteral("go")));
    EXPECT_EQ(caught, QStringLiteral("geht nicht"));
    // An exception in the first handler also skips the second handler of the same receiver.
    EXPECT_FALSE(exCalled);
    EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("good:go") });

    // What is not an error object passes on.
    bad->SignalEvent = [](const QString&) { throw 42; };
    // An int does not derive from std::exception, so it is not handed to SignalException but
    // leaves Fire.
    EXPECT_THROW(GetSignals()->Fire(QStringLiteral("s")), int);
}

// A handler frees receivers during the firing: the walk goes on by position and never touches
// a freed one (AddressSanitizer would object).
TEST_F(SignalBus, ReceiverFreedDuringFiring)
{
    auto first = receiver(QStringLiteral("first"), QStringLiteral("s"));
    auto second = receiver(QStringLiteral("second"), QStringLiteral("s"));
    auto third = receiver(QStringLiteral("third"), QStringLiteral("s"));
    auto fourth = receiver(QStringLiteral("fourth"), QStringLiteral("s"));

    // The first frees itself in its handler; its second handler must not run.
    bool firstEx = false;
    first->SignalEvent = [&](const QString& cmd) {
        calls.push_back(QStringLiteral("first:") + cmd);
        // Must stay the last statement: the running lambda belongs to the receiver, so its
        // captures may be gone once that is freed.
        first.reset();
    };
    first->SignalExEvent = [&](const QString&, const TqzSignalArgs&) { firstEx = true; };
    // The third frees the fourth.
    third->SignalEvent = [&](const QString& cmd) {
        calls.push_back(QStringLiteral("third:") + cmd);
        fourth.reset();
    };
    // Positions before: first 0, second 1, third 2, fourth 3. After first frees itself the list is
    // [second, third, fourth], and the walk moves on to position 1, which is now third. Once that
    // frees fourth, position 2 is past the end.
    GetSignals()->Fire(QStringLiteral("s"), QStringLiteral("1"));
    EXPECT_FALSE(firstEx);
    // Freeing the first shifted the list, so the second was skipped in this firing (the walk is
    // by position); the fourth was freed before its turn.
    EXPECT_EQ(calls, (std::vector<QString> { QStringLiteral("first:1"), QStringLiteral("third:1") }));
    calls.clear();
    GetSignals()->Fire(QStringLiteral("s"), QStringLiteral("2"));
    EXPECT_EQ(calls, (std::vector<QString> { QStringLiteral("second:2"), QStringLiteral("third:2") }));

    // A receiver added in a handler is called in the same firing.
    std::unique_ptr<TqzSignalReceiver> late;
    third->SignalEvent = [&](const QString&) {
        if (!late)
            late = receiver(QStringLiteral("late"), QStringLiteral("s"));
    };
    calls.clear();
    GetSignals()->Fire(QStringLiteral("s"), QStringLiteral("3"));
    // The new handler of third records nothing. late was appended at position 2, behind third, and
    // the walk reaches it because the list grew before the walk ended.
    EXPECT_EQ(calls, (std::vector<QString> { QStringLiteral("second:3"), QStringLiteral("late:3") }));
}

TEST_F(SignalBus, FreeingTheBusDetachesAndFreesOnRequest)
{
    auto kept = receiver(QStringLiteral("kept"), QStringLiteral("s"));
    // Held by raw pointer because the bus deletes it; a smart pointer here would delete it a
    // second time.
    auto* owned = new TqzSignalReceiver(QStringLiteral("owned"), QStringLiteral("s"));
    owned->SetFreeOnDestroySignal(true);
    // Flagged for deletion by the bus and also owned by its parent, under a different signal, so
    // it must not be deleted twice, whichever way is taken first.
    auto* child = new TqzSignalReceiver(owned); // freed with its parent
    child->SetFreeOnDestroySignal(true);
    child->SetSignal(QStringLiteral("other"));
    // QPointer turns null when its QObject is destroyed, so the checks below do not read a freed
    // receiver.
    QPointer<TqzSignalReceiver> watchOwned(owned), watchChild(child);
    qz::freeSignals();
    EXPECT_TRUE(watchOwned.isNull());
    EXPECT_TRUE(watchChild.isNull());
    EXPECT_EQ(kept->Distributor(), nullptr);
    EXPECT_EQ(kept->Description(), QStringLiteral("Receiver[kept]:"));
}

TEST_F(SignalBus, DeferredFiringRunsFromTheEventLoop)
{
    auto r = receiver(QStringLiteral("main"), QStringLiteral("mainform"));
    r->SignalEvent = [&](const QString& cmd) {
        calls.push_back(cmd);
        r.reset(); // a receiver of a deferred command may free what fired it
    };
    GetSignals()->FireDeferred(QStringLiteral("mainform"), QStringLiteral("closedocument"));
    EXPECT_TRUE(calls.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("closedocument") });

    // Freeing the bus drops firings still posted.
    auto again = receiver(QStringLiteral("again"), QStringLiteral("mainform"));
    GetSignals()->FireDeferred(QStringLiteral("mainform"), QStringLiteral("scandevices"));
    qz::freeSignals();
    // Drops the entry of the first half, so that an empty list means the second command did not
    // arrive.
    calls.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.empty());
}

} // namespace
