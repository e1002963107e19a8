/*
 * Checks the logger and its listeners. A write passes the level filter and then either goes to the
 * listeners at once or, in queued mode, waits until ProcessQueue is called. The tests compare both
 * ways for messages, progress and cancel, and look at the exclusive listener, handlers that throw,
 * listeners that are destroyed and writes from other threads. Listeners also register with a
 * process-wide logger, so the fixture resets that one around each test. The last test runs a
 * separate program to check the logger at process exit.
 */
#include "base/qzLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

// Records what a listener raises, one text per event.
struct Recorder {
    std::vector<QString> events;

    // Sets the handlers of l, replacing those set before. They hold a pointer to this Recorder,
    // which must therefore stay in place as long as l may raise events.
    void attach(TqzLoggerListener& l)
    {
        l.OnAddLogMessageEx
            = [this](const QString& s, TqzLogMessageLevel lv, const QString& sender, const QString& cat, TDateTime) {
                  // The text is followed by level number, sender and category, so an empty
                  // category leaves a space at the end, as in "msg w 6 prog ". Recorded texts must
                  // not contain markers such as %2, since the next arg() call would replace them;
                  // "%d" does no harm.
                  events.push_back(QStringLiteral("msg %1 %2 %3 %4").arg(s).arg(int(lv)).arg(sender, cat));
              };
        l.OnSetProgressMinMax
            = [this](double a, double b) { events.push_back(QStringLiteral("pminmax %1 %2").arg(a).arg(b)); };
        l.OnProgress = [this](double v) { events.push_back(QStringLiteral("p %1").arg(v)); };
        l.OnSetSubProgressMinMax
            = [this](double a, double b) { events.push_back(QStringLiteral("spminmax %1 %2").arg(a).arg(b)); };
        l.OnSubProgress = [this](double v) { events.push_back(QStringLiteral("sp %1").arg(v)); };
        // Records the flag as it arrives and leaves it unchanged.
        l.OnCancel = [this](bool& c) { events.push_back(QStringLiteral("cancel %1").arg(c)); };
    }
};

class Logger : public ::testing::Test {
protected:
    void SetUp() override { qz::resetGlobalLoggerForTests(); }
    void TearDown() override { qz::resetGlobalLoggerForTests(); }

    // Each test gets a new logger, which starts in direct mode.
    TqzLogger log;
};

TEST_F(Logger, LevelFilterInBothModes)
{
    struct Row {
        const char* name;
        TqzLogMessageLevel filter;
        TqzLogMessageLevel level;
        bool delivered;
    };
    // A lower number is more severe, and a message passes when its number is not above the
    // filter's. With the filter at lml_warning (3), lml_error (1) gets through.
    const Row rows[] = {
        { "equal level passes", lml_warning, lml_warning, true },
        { "more severe passes", lml_warning, lml_error, true },
        { "one above is dropped", lml_warning, lml_service, false },
        { "fatal at the strictest filter", lml_fatalerror, lml_fatalerror, true },
        { "debug at info filter", lml_info, lml_debug, false },
        { "lowest at lowest", lml_debuglowest, lml_debuglowest, true },
    };
    for (const bool queued : { false, true }) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (queued ? " (queued)" : " (direct)"));
            TqzLogger logger;
            TqzLoggerListener l;
            logger.AddListener(&l);
            int got = 0;
            l.OnAddLogMessage = [&](const QString&) { ++got; };
            logger.SetQueued(queued);
            logger.SetLogMessageLevel(r.filter);
            logger.Write(QStringLiteral("x"), r.level);
            // The filter works when a message is written: a dropped one does not enter the queue
            // at all.
            EXPECT_EQ(logger.QueuedMsgCount(), queued && r.delivered ? 1 : 0);
            // In direct mode the queue is empty and this call adds nothing, so both modes can
            // share the checks.
            logger.ProcessQueue();
            EXPECT_EQ(got, r.delivered ? 1 : 0);
        }
    }
}

TEST_F(Logger, ShortcutsUseTheirLevelsAndDefaults)
{
    TqzLoggerListener l;
    log.AddListener(&l);
    Recorder rec;
    rec.attach(l);
    log.SetDefaultSender(QStringLiteral("prog"));
    log.Write(QStringLiteral("w"));
    log.Debug(QStringLiteral("d"), QStringLiteral("snd"), QStringLiteral("cat"));
    log.DebugLow(QStringLiteral("dl"));
    log.Error(QStringLiteral("e"));
    log.Warning(QStringLiteral("wa"));
    log.Write(QStringLiteral("u"), lml_user);
    // Write without a level uses 6, the number of lml_info. The default sender "prog" fills in
    // where no sender was given and does not replace "snd".
    const std::vector<QString> want = {
        QStringLiteral("msg w 6 prog "),
        QStringLiteral("msg d 7 snd cat"),
        QStringLiteral("msg dl 8 prog "),
        QStringLiteral("msg e 1 prog "),
        QStringLiteral("msg wa 3 prog "),
        QStringLiteral("msg u 5 prog "),
    };
    EXPECT_EQ(rec.events, want);
}

TEST_F(Logger, TimeStamps)
{
    TDateTime seen = -1;
    TqzLoggerListener l;
    log.AddListener(&l);
    l.OnAddLogMessageLevelSenderEx
        = [&](const QString&, TqzLogMessageLevel, const QString&, TDateTime ts) { seen = ts; };
    // A TDateTime counts in days, so a second is 1/86400; the comparisons with the current time
    // allow two of them.
    const double second = 1.0 / 86400.0;
    struct Row {
        const char* name;
        bool utc;
        TDateTime given;
    };
    // A stamp below 1.0 counts as not given and is replaced by the current time, in UTC or local
    // time as set. So 0.5 becomes now, while 1.0 is kept to the digit.
    for (const Row& r : { Row { "none in UTC", true, 0.0 }, Row { "half a day means now", true, 0.5 },
             Row { "one day is kept", true, 1.0 }, Row { "a real stamp is kept", false, 45000.25 },
             Row { "none in local time", false, 0.0 } }) {
        SCOPED_TRACE(r.name);
        log.SetUtcTime(r.utc);
        log.Write(QStringLiteral("t"), lml_info, {}, {}, r.given);
        if (r.given >= 1.0)
            EXPECT_EQ(seen, r.given);
        else
            EXPECT_NEAR(seen, qz::nowAsDateTime(r.utc), 2 * second);
    }
    // UTC and local differ by the zone offset of the moment (a zone with an offset, wherever the
    // tests run).
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    // qputenv changes just the variable; tzset makes the C library read the zone again.
    tzset();
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_NEAR(qz::nowAsDateTime(false) - qz::nowAsDateTime(true), now.offsetFromUtc() / 86400.0, 2 * second);
    // 25569 is the number of days from 30 December 1899, the zero day of TDateTime, to 1 January
    // 1970.
    const TDateTime unixNow = 25569.0 + QDateTime::currentMSecsSinceEpoch() / 86400000.0;
    EXPECT_NEAR(qz::nowAsDateTime(true), unixNow, 2 * second);
    // India is 5 hours 30 minutes ahead of UTC and has no summer time, so 19800 seconds hold on
    // any date.
    EXPECT_EQ(now.offsetFromUtc(), 19800);
    // qgetenv gives a null array for a variable that was not set, as opposed to an empty one, so
    // the old state comes back exactly.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST_F(Logger, FormattedWritesAndFormatErrors)
{
    TqzLoggerListener l;
    log.AddListener(&l);
    Recorder rec;
    rec.attach(l);
    log.SetDefaultSender(QStringLiteral("prog"));
    struct Row {
        const char* name;
        QString fmt;
        qz::Args args;
        QString want;
    };
    // Arguments must fit the format in type and number. Otherwise the message becomes
    // "Formatfehler:: " plus the unexpanded format, at level 1 in place of the warning's 3; sender
    // and category are kept.
    const Row rows[] = {
        { "expanded", QStringLiteral("%s hat %d Kanäle"), qz::Args(QStringLiteral("Gerät"), 4),
            QStringLiteral("msg Gerät hat 4 Kanäle 3 snd cat") },
        { "text for %d", QStringLiteral("%d"), qz::Args(QStringLiteral("abc")),
            QStringLiteral("msg Formatfehler:: %d 1 snd cat") },
        { "missing argument", QStringLiteral("%s und %s"), qz::Args(QStringLiteral("a")),
            QStringLiteral("msg Formatfehler:: %s und %s 1 snd cat") },
        { "number for %s", QStringLiteral("%s"), qz::Args(1.5), QStringLiteral("msg Formatfehler:: %s 1 snd cat") },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rec.events.clear();
        log.Warning(r.fmt, r.args, QStringLiteral("snd"), QStringLiteral("cat"));
        ASSERT_EQ(rec.events.size(), 1u);
        EXPECT_EQ(rec.events[0], r.want);
    }
    // The format error is written even when the wanted level is filtered out.
    log.SetLogMessageLevel(lml_error);
    rec.events.clear();
    // Debug has level 7 and would be dropped by the filter at 1. The error message has level 1 and
    // passes, so the format is tried before the wanted level is filtered.
    log.Debug(QStringLiteral("%d"), qz::Args(QStringLiteral("x")));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0], QStringLiteral("msg Formatfehler:: %d 1 prog "));
}

TEST_F(Logger, ExclusiveListenerDirectAndQueued)
{
    // ex is not added to log; being the exclusive listener is enough to receive from it.
    TqzLoggerListener a, b, ex;
    log.AddListener(&a);
    log.AddListener(&b);
    Recorder ra, rb, rex;
    ra.attach(a);
    rb.attach(b);
    rex.attach(ex);
    log.SetExclusiveListener(&ex);

    // Direct: messages reach only the exclusive listener, progress reaches the registered ones.
    log.Write(QStringLiteral("m"), QStringLiteral("s"));
    log.SetProgress(5);
    EXPECT_EQ(ra.events, std::vector<QString> { QStringLiteral("p 5") });
    EXPECT_EQ(rb.events, std::vector<QString> { QStringLiteral("p 5") });
    EXPECT_EQ(rex.events, std::vector<QString> { QStringLiteral("msg m 6 s ") });

    // Queued: every kind reaches only the exclusive listener, which is looked at when processing.
    ra.events.clear();
    rb.events.clear();
    rex.events.clear();
    log.SetQueued(true);
    log.SetExclusiveListener(nullptr);
    // Queued while no exclusive listener is set. The one set afterwards still gets the item alone,
    // since the receiver is decided in ProcessQueue.
    log.SetProgress(7);
    log.SetExclusiveListener(&ex);
    // The result is the number of items taken from the queue, not the number of listeners reached.
    EXPECT_EQ(log.ProcessQueue(), 1);
    EXPECT_TRUE(ra.events.empty());
    EXPECT_TRUE(rb.events.empty());
    EXPECT_EQ(rex.events, std::vector<QString> { QStringLiteral("p 7") });

    // Clearing it twice is harmless; then all registered listeners get the items again.
    log.SetExclusiveListener(nullptr);
    log.SetExclusiveListener(nullptr);
    log.Write(QStringLiteral("n"), QStringLiteral("s"));
    log.ProcessQueue();
    EXPECT_EQ(ra.events, std::vector<QString> { QStringLiteral("msg n 6 s ") });
    EXPECT_EQ(rb.events, ra.events);
}

TEST_F(Logger, QueueKeepsWriteOrderAndKinds)
{
    TqzLoggerListener l;
    log.AddListener(&l);
    Recorder rec;
    rec.attach(l);
    log.SetQueued(true);
    EXPECT_EQ(log.ProcessQueue(), 0);
    for (int i = 0; i < 10; ++i)
        log.Write(QStringLiteral("m%1").arg(i), QStringLiteral("s"));
    EXPECT_EQ(log.QueuedMsgCount(), 10);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(log.ProcessQueue(), 10);
    ASSERT_EQ(rec.events.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rec.events[i], QStringLiteral("msg m%1 6 s ").arg(i));

    rec.events.clear();
    log.SetSubProgressMinMax(0, 50);
    log.SetSubProgress(25);
    log.SetProgressMinMax(1, 2);
    log.SetProgress(1.5);
    // Four calls make four items: progress values are neither merged nor sorted by kind.
    EXPECT_EQ(log.ProcessQueue(), 4);
    const std::vector<QString> want = { QStringLiteral("spminmax 0 50"), QStringLiteral("sp 25"),
        QStringLiteral("pminmax 1 2"), QStringLiteral("p 1.5") };
    EXPECT_EQ(rec.events, want);
}

TEST_F(Logger, CancelDirectSetsTheFlagQueuedDoesNot)
{
    TqzLoggerListener l;
    log.AddListener(&l);
    std::vector<bool> seen;
    l.OnCancel = [&](bool& c) {
        seen.push_back(c);
        // The handler gets the flag by reference, already true, and what it leaves there becomes
        // the result of Canceled().
        c = false; // a handler may take the cancel back
    };
    log.Cancel();
    EXPECT_EQ(seen, std::vector<bool> { true });
    EXPECT_FALSE(log.Canceled());

    l.OnCancel = [&](bool& c) { seen.push_back(c); };
    log.SetQueued(true);
    log.Cancel();
    // In queued mode Cancel just adds an item. A program that polls Canceled() must set the flag
    // itself, as the next line does.
    EXPECT_FALSE(log.Canceled());
    log.SetCanceled(true);
    log.ProcessQueue();
    // One further call in all: the queued cancel reached the handler once, with the flag true.
    EXPECT_EQ(seen, (std::vector<bool> { true, true }));
}

TEST_F(Logger, ListenerActiveLevelAndRegistration)
{
    TqzLoggerListener l;
    log.AddListener(&l);
    Recorder rec;
    rec.attach(l);

    // An inactive listener gets no messages, while progress and cancel still reach it.
    l.SetActive(false);
    log.Write(QStringLiteral("x"));
    log.SetProgress(3);
    log.Cancel();
    EXPECT_EQ(rec.events, (std::vector<QString> { QStringLiteral("p 3"), QStringLiteral("cancel 1") }));
    l.SetActive(true);

    l.SetMessageLevel(lml_warning);
    // 12 is outside the known levels and is ignored; the level set before stays.
    l.SetMessageLevel(12);
    EXPECT_EQ(l.MessageLevel(), lml_warning);
    rec.events.clear();
    log.Write(QStringLiteral("info"));
    log.Warning(QStringLiteral("warn"));
    // The listener's own level is checked in addition to the logger's. No default sender was set
    // here, and "test_base" appears in its place.
    EXPECT_EQ(rec.events, std::vector<QString> { QStringLiteral("msg warn 3 test_base ") });
    // Opened again, or the plain writes below would be stopped at level 6.
    l.SetMessageLevel(lml_debuglowest);

    // Adding a listener twice is allowed: it then gets each message twice, and RemoveListener
    // takes away one registration at a time.
    log.AddListener(&l);
    rec.events.clear();
    log.Write(QStringLiteral("twice"), QStringLiteral("s"));
    EXPECT_EQ(rec.events.size(), 2u);
    log.RemoveListener(&l);
    rec.events.clear();
    log.Write(QStringLiteral("once"), QStringLiteral("s"));
    EXPECT_EQ(rec.events.size(), 1u);

    TqzLoggerListener stranger;
    log.RemoveListener(&stranger); // harmless
    EXPECT_EQ(log.ListenerCount(), 1);
}

TEST_F(Logger, MessageEventsInTheirOrder)
{
    TqzLoggerListener l;
    log.AddListener(&l);
    std::vector<std::string> order;
    // The handlers are set in the reverse of the expected order, so a match shows the logger's own
    // order and not that of the assignments.
    l.OnAddLogMessageEx = [&](auto&&...) { order.push_back("Ex"); };
    l.OnAddLogMessageLevelSenderEx = [&](auto&&...) { order.push_back("LevelSenderEx"); };
    l.OnAddLogMessageLevelSender = [&](auto&&...) { order.push_back("LevelSender"); };
    l.OnAddLogMessageLevel = [&](auto&&...) { order.push_back("Level"); };
    l.OnAddLogMessage = [&](auto&&...) { order.push_back("Message"); };
    log.Write(QStringLiteral("x"));
    EXPECT_EQ(order, (std::vector<std::string> { "Message", "Level", "LevelSender", "LevelSenderEx", "Ex" }));
}

TEST_F(Logger, ListenerLifetime)
{
    // Held by pointer so that the listener can be destroyed in the middle of the test.
    auto l = std::make_unique<TqzLoggerListener>();
    EXPECT_EQ(GlobalLogger()->ListenerCount(), 1); // a new listener registers with the global logger
    log.AddListener(l.get());
    log.AddListener(l.get());
    log.SetExclusiveListener(l.get());
    // The destructor removes the listener everywhere: from the global logger, from both places in
    // log and as the exclusive listener. Otherwise the write at the end would call into a
    // destroyed object.
    l.reset();
    EXPECT_EQ(GlobalLogger()->ListenerCount(), 0);
    EXPECT_EQ(log.ListenerCount(), 0);
    EXPECT_EQ(log.ExclusiveListener(), nullptr);
    log.Write(QStringLiteral("nobody listens"));
}

TEST_F(Logger, ThrowingHandler)
{
    TqzLoggerListener l;
    log.AddListener(&l);
    std::vector<QString> got;
    // Records the text before throwing, so got also shows the item that failed.
    l.OnAddLogMessage = [&](const QString& s) {
        got.push_back(s);
        if (s == QLatin1String("bad"))
            throw std::runtime_error("handler failed");
    };
    // Direct: the error reaches the writer.
    EXPECT_THROW(log.Write(QStringLiteral("bad")), std::runtime_error);

    // Queued: the failing item is consumed, the rest wait for the next call.
    got.clear();
    log.SetQueued(true);
    for (const char* s : { "a", "bad", "b", "c" })
        log.Write(QString::fromLatin1(s));
    // The first call delivers "a" and "bad" and ends with the exception; "b" and "c" remain, hence
    // the 2. Since "bad" counts as done, it is not delivered a second time.
    EXPECT_THROW(log.ProcessQueue(), std::runtime_error);
    EXPECT_EQ(log.QueuedMsgCount(), 2);
    EXPECT_EQ(log.ProcessQueue(), 2);
    EXPECT_EQ(got,
        (std::vector<QString> {
            QStringLiteral("a"), QStringLiteral("bad"), QStringLiteral("b"), QStringLiteral("c") }));
}

TEST_F(Logger, GuardedErrorsGoToTheGlobalLogger)
{
    TqzLoggerListener l; // registered with GlobalLogger()
    std::vector<std::pair<QString, int>> got;
    l.OnAddLogMessageLevel = [&](const QString& s, TqzLogMessageLevel lv) { got.emplace_back(s, int(lv)); };
    // guarded catches the exception and writes "<action>: <message>" as an error, so the code
    // after this call goes on normally.
    qz::guarded(QStringLiteral("Einstellungen laden"), [] { throw qz::EFileError(QStringLiteral("Datei fehlt")); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, QStringLiteral("Einstellungen laden: Datei fehlt"));
    EXPECT_EQ(got[0].second, int(lml_error));
}

// Direct mode: a message written on a worker thread reaches a listener of this thread on this
// thread, by a queued call, in the worker's order.
TEST_F(Logger, DirectWriteFromWorkerIsHandedOver)
{
    TqzLoggerListener l;
    log.AddListener(&l);
    std::vector<QString> got;
    // Set by |= so that a single call on the wrong thread is remembered whatever the later ones
    // do.
    bool offThread = false;
    l.OnAddLogMessage = [&](const QString& s) {
        offThread |= QThread::currentThread() != l.thread();
        got.push_back(s);
    };
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            log.Write(QString::number(i));
        log.SetProgress(1);
    });
    // The worker has finished before got is looked at, so the list can be read without a lock, and
    // an empty list proves that the calls are still waiting.
    worker.join();
    EXPECT_TRUE(got.empty()); // nothing ran on the worker
    // The waiting calls run inside this event loop pass, on the thread the listener belongs to.
    QCoreApplication::processEvents();
    EXPECT_FALSE(offThread);
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(got[i], QString::number(i));
}

// 8 writers queue while the main thread drains; nothing is lost and each writer's order holds.
TEST_F(Logger, StressEightWritersDrainedOnMainThread)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    TqzLoggerListener l;
    log.AddListener(&l);
    log.SetQueued(true);
    // The number expected next from each sender; a new sender starts at 0 through operator[]. The
    // handler runs inside ProcessQueue on this thread, so the map and the counters need no lock.
    std::map<QString, int> next;
    int total = 0;
    int outOfOrder = 0;
    l.OnAddLogMessageLevelSender = [&](const QString& s, TqzLogMessageLevel, const QString& sender) {
        ++total;
        int& expected = next[sender];
        if (s.toInt() != expected)
            ++outOfOrder;
        // Goes on from the number received, so one gap counts once: after 0, 1, 3, 4 outOfOrder is
        // 1 and not 2.
        expected = s.toInt() + 1;
    };
    std::atomic<int> running { kThreads };
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads are starting.
        writers.emplace_back([&, t] {
            const QString sender = QStringLiteral("w%1").arg(t);
            for (int i = 0; i < kPerThread; ++i)
                log.Write(QString::number(i), lml_info, sender);
            // Comes after the writer's last message, so a count of 0 means that nothing more will
            // be queued.
            --running;
        });
    }
    int processed = 0;
    while (running.load() > 0)
        processed += log.ProcessQueue();
    for (auto& w : writers)
        w.join();
    // Picks up what was written between the last pass of the loop and the end of the writers;
    // without it the total could fall short of 80000.
    processed += log.ProcessQueue();
    EXPECT_EQ(processed, kThreads * kPerThread);
    EXPECT_EQ(total, kThreads * kPerThread);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(next.size(), size_t(kThreads));
}

} // namespace

TEST(LoggerExit, ProcessWideLoggerLeftToTheStaticsEndsCleanly)
{
    // Under the sanitizers a use of freed memory at exit aborts the child with a non-zero code.
    QProcess child;
    // The path of the child program is a macro that must expand to a string literal, as
    // QStringLiteral accepts nothing else.
    child.start(QStringLiteral(QZ_LOGGER_EXIT_CHILD), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    // Checked as well as the exit code, because the code has a meaning only if the child did not
    // crash.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}
