#pragma once

// The process-wide logger and its listeners. Every component writes its messages to
// GlobalLogger(); listeners sitting on windows pick them up by level.
//
// Two modes: direct (a write calls the listeners at once) and queued (a write appends an item to a
// locked queue; ProcessQueue, called from a GUI timer, hands the items to the listeners). Any
// thread may write. A listener always runs its handlers on its own thread: a message that reaches
// it on another thread is handed over by a queued call, which keeps the order of each writer.

#include "base/qzArgs.h"
#include "base/qzTypes.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qzLog {
Q_NAMESPACE

// A lower number is more severe; a message passes a filter when its level is <= the filter's.
enum TqzLogMessageLevel {
    lml_fatalerror = 0,
    lml_error = 1,
    lml_alarm = 2,
    lml_warning = 3,
    lml_service = 4,
    lml_user = 5,
    lml_info = 6,
    lml_debug = 7,
    lml_debuglow = 8,
    lml_debuglowest = 9
};
Q_ENUM_NS(TqzLogMessageLevel)

enum TqzLogCommandType {
    lct_none = 0,
    lct_message = 1,
    lct_Cancel = 2,
    lct_pminmax = 3,
    lct_pvalue = 4,
    lct_spminmax = 5,
    lct_spvalue = 6
};
Q_ENUM_NS(TqzLogCommandType)

} // namespace qzLog

using qzLog::TqzLogCommandType;
using qzLog::TqzLogMessageLevel;
using enum qzLog::TqzLogCommandType;
using enum qzLog::TqzLogMessageLevel;

// One queued item; owned by the queue until it is processed.
struct TqzStoredLogCommandItem {
    QString MessageText;
    TqzLogCommandType CommandType = lct_none;
    double dval2 = 0;
    double dval1 = 0;
    TDateTime TimeStamp = 0;
    TqzLogMessageLevel MessageLevel = lml_info;
    QString Category;
    QString Sender;
    QString EventID;
};

using TqzLogMessageEvent = std::function<void(const QString& s)>;
using TqzLogMessageLevelEvent = std::function<void(const QString& s, TqzLogMessageLevel Level)>;
using TqzLogMessageLevelSenderEvent
    = std::function<void(const QString& s, TqzLogMessageLevel Level, const QString& Sender)>;
using TqzLogMessageLevelSenderEventEx
    = std::function<void(const QString& s, TqzLogMessageLevel Level, const QString& Sender, TDateTime TimeStamp)>;
using TqzLogMessageEventEx = std::function<void(
    const QString& s, TqzLogMessageLevel Level, const QString& Sender, const QString& Category, TDateTime TimeStamp)>;
using TqzOnSetProgressMinMax = std::function<void(double aMin, double aMax)>;
using TqzOnProgress = std::function<void(double Value)>;
using TqzOnCanceledEvent = std::function<void(bool& Canceled)>;
using TqzOnErrorEvent = std::function<void(const QString& ErrorMsg, bool& DoCancel)>;

class TqzLoggerListener;

class TqzLogger {
public:
    TqzLogger();
    virtual ~TqzLogger();
    TqzLogger(const TqzLogger&) = delete;
    TqzLogger& operator=(const TqzLogger&) = delete;

    // Plain writes: no formatting. Sender and Category default to empty (an empty Sender becomes
    // DefaultSender), a TimeStamp below 1.0 means "now".
    virtual void Write(
        const QString& s, const QString& Sender = {}, const QString& Category = {}, TDateTime TimeStamp = 0);
    virtual void Write(const QString& s, TqzLogMessageLevel Level, const QString& Sender = {},
        const QString& Category = {}, TDateTime TimeStamp = 0);
    // Formatted writes: `s` is a format string. A format that does not fit its arguments writes
    // "Formatfehler:: " + s at lml_error instead; the caller sees no error.
    virtual void Write(const QString& s, const qz::Args& Args, const QString& Sender = {}, const QString& Category = {},
        TDateTime TimeStamp = 0);
    virtual void Write(const QString& s, const qz::Args& Args, TqzLogMessageLevel Level, const QString& Sender = {},
        const QString& Category = {}, TDateTime TimeStamp = 0);
    virtual void Debug(
        const QString& s, const QString& Sender = {}, const QString& Category = {}, TDateTime TimeStamp = 0);
    virtual void Debug(const QString& s, const qz::Args& Args, const QString& Sender = {}, const QString& Category = {},
        TDateTime TimeStamp = 0);
    virtual void DebugLow(
        const QString& s, const QString& Sender = {}, const QString& Category = {}, TDateTime TimeStamp = 0);
    virtual void DebugLow(const QString& s, const qz::Args& Args, const QString& Sender = {},
        const QString& Category = {}, TDateTime TimeStamp = 0);
    virtual void Error(
        const QString& s, const QString& Sender = {}, const QString& Category = {}, TDateTime TimeStamp = 0);
    virtual void Error(const QString& s, const qz::Args& Args, const QString& Sender = {}, const QString& Category = {},
        TDateTime TimeStamp = 0);
    virtual void Warning(
        const QString& s, const QString& Sender = {}, const QString& Category = {}, TDateTime TimeStamp = 0);
    virtual void Warning(const QString& s, const qz::Args& Args, const QString& Sender = {},
        const QString& Category = {}, TDateTime TimeStamp = 0);

    virtual void Cancel();
    virtual void SetProgressMinMax(double aMin, double aMax);
    virtual void SetProgress(double Value);
    virtual void SetSubProgressMinMax(double aMin, double aMax);
    virtual void SetSubProgress(double Value);

    // Registration is changed from the GUI thread only. A second AddListener of the same listener
    // registers it again; RemoveListener removes the first registration. The exclusive listener
    // need not be registered; nullptr clears it. Listeners are not owned.
    virtual void AddListener(TqzLoggerListener* l);
    virtual void RemoveListener(TqzLoggerListener* l);
    virtual void SetExclusiveListener(TqzLoggerListener* l);

    // Hands every queued item to the listeners and returns how many it processed. An error raised
    // by a handler leaves here after its item was freed; the items behind it stay queued.
    int ProcessQueue();

    TqzLogMessageLevel LogMessageLevel() const { return m_level.load(std::memory_order_relaxed); }
    void SetLogMessageLevel(TqzLogMessageLevel v) { m_level.store(v, std::memory_order_relaxed); }
    bool Queued() const { return m_queued.load(std::memory_order_acquire); }
    void SetQueued(bool v) { m_queued.store(v, std::memory_order_release); }
    bool UtcTime() const { return m_utcTime.load(std::memory_order_relaxed); }
    void SetUtcTime(bool v) { m_utcTime.store(v, std::memory_order_relaxed); }
    QString DefaultSender() const;
    void SetDefaultSender(const QString& v);
    bool Canceled() const { return m_canceled->load(); }
    void SetCanceled(bool v) { m_canceled->store(v); }
    int QueuedMsgCount() const;

    // Inspection for tests and the logbook.
    int ListenerCount() const;
    TqzLoggerListener* ExclusiveListener() const;

    // The current time as the logger stamps it (UTC when UtcTime is on, else local).
    TDateTime Now() const;

    // Every logger alive in the process; a listener leaves all of them when it is destroyed.
    static void detachFromAll(TqzLoggerListener* l);

private:
    void writeFormatted(const QString& fmt, const qz::Args& args, TqzLogMessageLevel level, const QString& sender,
        const QString& category, TDateTime timeStamp);
    TDateTime stamp(TDateTime given) const;
    void enqueue(TqzStoredLogCommandItem item);
    void notifyDirect(TqzLogCommandType kind, double a, double b);
    void progressCommand(TqzLogCommandType kind, double a, double b);
    void walk(const TqzStoredLogCommandItem& item, bool useExclusive);
    void detach(TqzLoggerListener* l);

    // Guards the listener list and the exclusive listener (recursive: a handler on the same thread
    // may register or remove listeners while a direct write walks the list).
    mutable std::recursive_mutex m_listenerMutex;
    std::vector<TqzLoggerListener*> m_listeners; // not owned, registration order
    TqzLoggerListener* m_exclusive = nullptr; // not owned

    std::atomic<TqzLogMessageLevel> m_level { lml_debuglowest };
    // Shared with hand-overs still on their way, so a late OnCancel never touches a freed logger.
    std::shared_ptr<std::atomic<bool>> m_canceled = std::make_shared<std::atomic<bool>>(false);

    mutable std::mutex m_queueMutex; // the critical section of the queue
    std::deque<TqzStoredLogCommandItem> m_queue;

    std::atomic<bool> m_queued { false };
    std::atomic<bool> m_utcTime { true };
    mutable std::mutex m_senderMutex;
    QString m_defaultSender;
};

// A listener on a window: filters by its own level and raises its events on its own thread.
class TqzLoggerListener : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(qzLog::TqzLogMessageLevel MessageLevel READ MessageLevel WRITE SetMessageLevel)

public:
    // Registers the listener with GlobalLogger(); the destructor unregisters it from every logger.
    explicit TqzLoggerListener(QObject* AOwner = nullptr);
    ~TqzLoggerListener() override;

    // Called by the logger, on any thread. Raises the message events when Active is on and Level
    // is <= MessageLevel, in the order of the members below.
    virtual void AddLogMessage(const QString& s, TqzLogMessageLevel Level, const QString& Sender,
        const QString& Category, TDateTime TimeStamp);

    bool Active() const { return m_active.load(std::memory_order_relaxed); }
    void SetActive(bool v) { m_active.store(v, std::memory_order_relaxed); }
    TqzLogMessageLevel MessageLevel() const { return m_messageLevel.load(std::memory_order_relaxed); }
    // Values above lml_debuglowest (and below 0) are ignored; the old level stays.
    void SetMessageLevel(TqzLogMessageLevel v);
    void SetMessageLevel(int v);

    TqzLogMessageEvent OnAddLogMessage;
    TqzLogMessageLevelEvent OnAddLogMessageLevel;
    TqzLogMessageLevelSenderEvent OnAddLogMessageLevelSender;
    TqzLogMessageLevelSenderEventEx OnAddLogMessageLevelSenderEx;
    TqzLogMessageEventEx OnAddLogMessageEx;
    TqzOnSetProgressMinMax OnSetProgressMinMax;
    TqzOnSetProgressMinMax OnSetSubProgressMinMax;
    TqzOnProgress OnProgress;
    TqzOnProgress OnSubProgress;
    TqzOnCanceledEvent OnCancel;
    TqzOnErrorEvent OnError; // kept for the windows that set it; the logger never raises it

private:
    friend class TqzLogger;
    // Runs fn now when called on the listener's thread, else hands it over by a queued call.
    void runOnOwnThread(std::function<void()> fn);
    void raiseMessage(const QString& s, TqzLogMessageLevel Level, const QString& Sender, const QString& Category,
        TDateTime TimeStamp);
    // Raises the events of one item (progress and cancel unfiltered), on the calling thread.
    void handleItem(const TqzStoredLogCommandItem& item, const std::shared_ptr<std::atomic<bool>>& canceled);

    std::atomic<bool> m_active { true };
    std::atomic<TqzLogMessageLevel> m_messageLevel { lml_debuglowest };
};

// The one logger of the process, created on first use.
TqzLogger* GlobalLogger();

namespace qz {

// Frees the process-wide logger (program end, in the fixed order of the shutdown); queued items
// are dropped. A later GlobalLogger() creates a fresh one.
void freeGlobalLogger();
// A clean state for tests: frees the logger (a later GlobalLogger() creates a fresh one).
void resetGlobalLoggerForTests();

// Writes an error caught at a boundary to the logger at lml_error, creating the logger when
// needed. A reporter of a program calls it before it shows the error.
void logReportedError(const QString& context, const QString& message);
// The same, but only when the process has a logger; false (nothing written) otherwise. Where
// reportError sends an error while no reporter is installed.
bool logErrorToExistingLogger(const QString& context, const QString& message);

// The current time as a date-time value, in UTC or local wall time.
TDateTime nowAsDateTime(bool utc);

} // namespace qz
