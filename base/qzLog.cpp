#include "base/qzLog.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace qz {

TDateTime nowAsDateTime(bool utc)
{
    // Local wall time minus the zone offset of the moment is the UTC time itself, so UTC comes
    // straight from the clock (cheap: every write stamps); local time adds the offset in whole
    // seconds.
    return utc ? NowUtc() : NowLocal();
}

} // namespace qz

namespace {

QString programFileName()
{
    if (!QCoreApplication::instance())
        return {};
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Every logger alive, so that a listener being destroyed can leave all of them. The list is never
// destroyed: a logger held by a function-local static (the process-wide one) may be destroyed at
// exit after any other static of this file, and must still find the list.
std::mutex g_loggersMutex;
std::vector<TqzLogger*>& liveLoggers()
{
    static auto* loggers = new std::vector<TqzLogger*>;
    return *loggers;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TqzLogger

TqzLogger::TqzLogger()
    : m_defaultSender(programFileName())
{
    std::lock_guard lock(g_loggersMutex);
    liveLoggers().push_back(this);
}

TqzLogger::~TqzLogger()
{
    {
        std::lock_guard lock(g_loggersMutex);
        auto& v = liveLoggers();
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    // Items still queued are dropped without being delivered.
}

QString TqzLogger::DefaultSender() const
{
    std::lock_guard lock(m_senderMutex);
    return m_defaultSender;
}

void TqzLogger::SetDefaultSender(const QString& v)
{
    std::lock_guard lock(m_senderMutex);
    m_defaultSender = v;
}

int TqzLogger::QueuedMsgCount() const
{
    std::lock_guard lock(m_queueMutex);
    return static_cast<int>(m_queue.size());
}

int TqzLogger::ListenerCount() const
{
    std::lock_guard lock(m_listenerMutex);
    return static_cast<int>(m_listeners.size());
}

TqzLoggerListener* TqzLogger::ExclusiveListener() const
{
    std::lock_guard lock(m_listenerMutex);
    return m_exclusive;
}

TDateTime TqzLogger::Now() const
{
    return qz::nowAsDateTime(UtcTime());
}

TDateTime TqzLogger::stamp(TDateTime given) const
{
    return given >= 1.0 ? given : Now();
}

void TqzLogger::Write(const QString& s, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    Write(s, lml_info, Sender, Category, TimeStamp);
}

void TqzLogger::Write(
    const QString& s, TqzLogMessageLevel Level, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    if (Level > LogMessageLevel())
        return;
    const TDateTime ts = stamp(TimeStamp);
    const QString sender = Sender.isEmpty() ? DefaultSender() : Sender;

    TqzStoredLogCommandItem item;
    item.MessageText = s;
    item.CommandType = lct_message;
    item.TimeStamp = ts;
    item.MessageLevel = Level;
    item.Category = Category;
    item.Sender = sender;
    if (Queued())
        enqueue(std::move(item));
    else
        walk(item, true);
}

void TqzLogger::writeFormatted(const QString& fmt, const qz::Args& args, TqzLogMessageLevel level,
    const QString& sender, const QString& category, TDateTime timeStamp)
{
    QString text;
    try {
        text = qz::FormatArgs(fmt, args);
    } catch (const qz::Exception&) {
        Write(QStringLiteral("Formatfehler:: ") + fmt, lml_error, sender, category, timeStamp);
        return;
    }
    Write(text, level, sender, category, timeStamp);
}

void TqzLogger::Write(
    const QString& s, const qz::Args& Args, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    writeFormatted(s, Args, lml_info, Sender, Category, TimeStamp);
}

void TqzLogger::Write(const QString& s, const qz::Args& Args, TqzLogMessageLevel Level, const QString& Sender,
    const QString& Category, TDateTime TimeStamp)
{
    writeFormatted(s, Args, Level, Sender, Category, TimeStamp);
}

void TqzLogger::Debug(const QString& s, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    Write(s, lml_debug, Sender, Category, TimeStamp);
}

void TqzLogger::Debug(
    const QString& s, const qz::Args& Args, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    writeFormatted(s, Args, lml_debug, Sender, Category, TimeStamp);
}

void TqzLogger::DebugLow(const QString& s, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    Write(s, lml_debuglow, Sender, Category, TimeStamp);
}

void TqzLogger::DebugLow(
    const QString& s, const qz::Args& Args, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    writeFormatted(s, Args, lml_debuglow, Sender, Category, TimeStamp);
}

void TqzLogger::Error(const QString& s, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    Write(s, lml_error, Sender, Category, TimeStamp);
}

void TqzLogger::Error(
    const QString& s, const qz::Args& Args, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    writeFormatted(s, Args, lml_error, Sender, Category, TimeStamp);
}

void TqzLogger::Warning(const QString& s, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    Write(s, lml_warning, Sender, Category, TimeStamp);
}

void TqzLogger::Warning(
    const QString& s, const qz::Args& Args, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    writeFormatted(s, Args, lml_warning, Sender, Category, TimeStamp);
}

void TqzLogger::enqueue(TqzStoredLogCommandItem item)
{
    std::lock_guard lock(m_queueMutex);
    m_queue.push_back(std::move(item));
}

// Progress and cancel in direct mode go to every registered listener (not to an exclusive one
// that is not registered), unfiltered by level or Active.
void TqzLogger::notifyDirect(TqzLogCommandType kind, double a, double b)
{
    TqzStoredLogCommandItem item;
    item.CommandType = kind;
    item.dval1 = a;
    item.dval2 = b;
    walk(item, false);
}

void TqzLogger::Cancel()
{
    if (Queued()) {
        TqzStoredLogCommandItem item;
        item.CommandType = lct_Cancel;
        item.TimeStamp = Now();
        enqueue(std::move(item));
        return;
    }
    SetCanceled(true);
    notifyDirect(lct_Cancel, 0, 0);
}

// In queued mode progress waits in the queue with the messages; otherwise it goes straight to
// the listeners.
void TqzLogger::progressCommand(TqzLogCommandType kind, double a, double b)
{
    if (Queued()) {
        TqzStoredLogCommandItem item;
        item.CommandType = kind;
        item.dval1 = a;
        item.dval2 = b;
        item.TimeStamp = Now();
        enqueue(std::move(item));
        return;
    }
    notifyDirect(kind, a, b);
}

void TqzLogger::SetProgressMinMax(double aMin, double aMax)
{
    progressCommand(lct_pminmax, aMin, aMax);
}

void TqzLogger::SetProgress(double Value)
{
    progressCommand(lct_pvalue, Value, 0);
}

void TqzLogger::SetSubProgressMinMax(double aMin, double aMax)
{
    progressCommand(lct_spminmax, aMin, aMax);
}

void TqzLogger::SetSubProgress(double Value)
{
    progressCommand(lct_spvalue, Value, 0);
}

void TqzLogger::AddListener(TqzLoggerListener* l)
{
    if (!l)
        return;
    std::lock_guard lock(m_listenerMutex);
    m_listeners.push_back(l);
}

void TqzLogger::RemoveListener(TqzLoggerListener* l)
{
    std::lock_guard lock(m_listenerMutex);
    auto it = std::find(m_listeners.begin(), m_listeners.end(), l);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}

void TqzLogger::SetExclusiveListener(TqzLoggerListener* l)
{
    std::lock_guard lock(m_listenerMutex);
    m_exclusive = l;
}

void TqzLogger::detach(TqzLoggerListener* l)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
    if (m_exclusive == l)
        m_exclusive = nullptr;
}

void TqzLogger::detachFromAll(TqzLoggerListener* l)
{
    std::lock_guard lock(g_loggersMutex);
    for (TqzLogger* logger : liveLoggers())
        logger->detach(l);
}

// Hands one item to the exclusive listener (when useExclusive and one is set) or to every
// registered listener. The list is walked by position against its current length, so that a
// handler on this thread may change the registration; a listener of another thread only gets a
// hand-over posted, which happens under the lock so that it cannot be destroyed meanwhile.
void TqzLogger::walk(const TqzStoredLogCommandItem& item, bool useExclusive)
{
    for (std::size_t i = 0;; ++i) {
        TqzLoggerListener* local = nullptr;
        {
            std::lock_guard lock(m_listenerMutex);
            TqzLoggerListener* l = nullptr;
            if (useExclusive && m_exclusive) {
                if (i > 0)
                    break;
                l = m_exclusive;
            } else {
                if (i >= m_listeners.size())
                    break;
                l = m_listeners[i];
            }
            if (l->thread() == QThread::currentThread()) {
                local = l;
            } else if (item.CommandType == lct_message) {
                l->AddLogMessage(item.MessageText, item.MessageLevel, item.Sender, item.Category, item.TimeStamp);
            } else {
                l->runOnOwnThread([l, item, canceled = m_canceled] { l->handleItem(item, canceled); });
            }
        }
        // A listener of this thread can only be destroyed on this thread, so it is alive here.
        if (local)
            local->handleItem(item, m_canceled);
    }
}

int TqzLogger::ProcessQueue()
{
    int count = 0;
    for (;;) {
        TqzStoredLogCommandItem item;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty())
                break;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        ++count; // counted (and freed, being local) even when a handler throws
        walk(item, true);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// TqzLoggerListener

TqzLoggerListener::TqzLoggerListener(QObject* AOwner)
    : QObject(AOwner)
{
    GlobalLogger()->AddListener(this);
}

TqzLoggerListener::~TqzLoggerListener()
{
    // Leaves every logger before QObject's destructor drops the hand-overs still posted.
    TqzLogger::detachFromAll(this);
}

void TqzLoggerListener::SetMessageLevel(TqzLogMessageLevel v)
{
    SetMessageLevel(static_cast<int>(v));
}

void TqzLoggerListener::SetMessageLevel(int v)
{
    if (v < lml_fatalerror || v > lml_debuglowest)
        return;
    m_messageLevel.store(static_cast<TqzLogMessageLevel>(v), std::memory_order_relaxed);
}

namespace {
// Qt's event queue synchronises with futexes that ThreadSanitizer does not see; in a TSan build
// a visible lock around the post and at the start of the call shows it the real ordering.
#if defined(__SANITIZE_THREAD__)
#define QZ_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QZ_TSAN_BUILD 1
#endif
#endif
#ifdef QZ_TSAN_BUILD
std::mutex g_handoverMutex;
#endif
} // namespace

void TqzLoggerListener::runOnOwnThread(std::function<void()> fn)
{
    if (thread() == QThread::currentThread()) {
        fn();
        return;
    }
    // The receiving event loop must not see an exception; the error goes to the error reporter.
    auto call = [fn = std::move(fn)] {
#ifdef QZ_TSAN_BUILD
        {
            std::lock_guard lock(g_handoverMutex);
        }
#endif
        qz::guarded(QStringLiteral("TqzLoggerListener"), fn);
    };
#ifdef QZ_TSAN_BUILD
    std::lock_guard lock(g_handoverMutex);
#endif
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TqzLoggerListener::AddLogMessage(
    const QString& s, TqzLogMessageLevel Level, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    if (thread() == QThread::currentThread()) {
        raiseMessage(s, Level, Sender, Category, TimeStamp);
        return;
    }
    // Skip the hand-over of what the listener would drop anyway; it looks again on arrival.
    if (!Active() || Level > MessageLevel())
        return;
    runOnOwnThread(
        [this, s, Level, Sender, Category, TimeStamp] { raiseMessage(s, Level, Sender, Category, TimeStamp); });
}

void TqzLoggerListener::raiseMessage(
    const QString& s, TqzLogMessageLevel Level, const QString& Sender, const QString& Category, TDateTime TimeStamp)
{
    if (!Active() || Level > MessageLevel())
        return;
    // Copies: a handler may reassign the events or free the listener's owner's state.
    if (auto h = OnAddLogMessage)
        h(s);
    if (auto h = OnAddLogMessageLevel)
        h(s, Level);
    if (auto h = OnAddLogMessageLevelSender)
        h(s, Level, Sender);
    if (auto h = OnAddLogMessageLevelSenderEx)
        h(s, Level, Sender, TimeStamp);
    if (auto h = OnAddLogMessageEx)
        h(s, Level, Sender, Category, TimeStamp);
}

void TqzLoggerListener::handleItem(
    const TqzStoredLogCommandItem& item, const std::shared_ptr<std::atomic<bool>>& canceled)
{
    switch (item.CommandType) {
    case lct_none:
        break;
    case lct_message:
        AddLogMessage(item.MessageText, item.MessageLevel, item.Sender, item.Category, item.TimeStamp);
        break;
    case lct_Cancel:
        if (auto h = OnCancel) {
            bool c = canceled->load();
            h(c);
            canceled->store(c);
        }
        break;
    case lct_pminmax:
        if (auto h = OnSetProgressMinMax)
            h(item.dval1, item.dval2);
        break;
    case lct_pvalue:
        if (auto h = OnProgress)
            h(item.dval1);
        break;
    case lct_spminmax:
        if (auto h = OnSetSubProgressMinMax)
            h(item.dval1, item.dval2);
        break;
    case lct_spvalue:
        if (auto h = OnSubProgress)
            h(item.dval1);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The process-wide logger

namespace {
std::mutex g_globalMutex;
std::unique_ptr<TqzLogger>& globalSlot()
{
    static std::unique_ptr<TqzLogger> logger;
    return logger;
}
std::atomic<TqzLogger*> g_global { nullptr };
} // namespace

TqzLogger* GlobalLogger()
{
    if (TqzLogger* l = g_global.load(std::memory_order_acquire))
        return l;
    std::lock_guard lock(g_globalMutex);
    if (!globalSlot()) {
        globalSlot() = std::make_unique<TqzLogger>();
        g_global.store(globalSlot().get(), std::memory_order_release);
    }
    return globalSlot().get();
}

namespace qz {

void freeGlobalLogger()
{
    std::unique_ptr<TqzLogger> old;
    {
        std::lock_guard lock(g_globalMutex);
        g_global.store(nullptr, std::memory_order_release);
        old = std::move(globalSlot());
    }
}

void resetGlobalLoggerForTests()
{
    freeGlobalLogger();
}

void logReportedError(const QString& context, const QString& message)
{
    GlobalLogger()->Error(context.isEmpty() ? message : context + QStringLiteral(": ") + message);
}

bool logErrorToExistingLogger(const QString& context, const QString& message)
{
    TqzLogger* l = g_global.load(std::memory_order_acquire);
    if (!l)
        return false;
    l->Error(context.isEmpty() ? message : context + QStringLiteral(": ") + message);
    return true;
}

} // namespace qz
