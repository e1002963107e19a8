/*
 * Routes named firings to the receivers subscribed to them. The bus, created on first use, maps
 * case-folded names to distributors; a firing goes from the bus to the distributor, then to each
 * receiver and its handlers. Receiver and distributor point at each other without owning, so
 * either destructor, like a change of signal, has to undo the link on both sides. Handlers may
 * free receivers during a firing, so the list is walked by index and a shared flag tells a running
 * receiver that it is gone.
 */
#include "base/qzSignals.h"

#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TqzSignalDistributor

TqzSignalDistributor::TqzSignalDistributor(const QString& s)
    : m_name(s)
{
}

TqzSignalDistributor::~TqzSignalDistributor()
{
    // The list is emptied and all back pointers are cleared before the first delete, so a
    // receiver's destructor finds no distributor to call back into.
    std::vector<TqzSignalReceiver*> receivers;
    receivers.swap(m_receivers);
    std::vector<QPointer<TqzSignalReceiver>> toFree;
    for (TqzSignalReceiver* r : receivers) {
        r->m_distributor = nullptr;
        if (r->m_freeOnDestroySignal)
            toFree.emplace_back(r);
    }
    // Guarded pointers: freeing one receiver may free another that is its child.
    for (const QPointer<TqzSignalReceiver>& r : toFree)
        delete r.data();
}

QString TqzSignalDistributor::Description() const
{
    return QStringLiteral("Sender[") + m_name + QStringLiteral("]:");
}

void TqzSignalDistributor::AddReceiver(TqzSignalReceiver* rcvr)
{
    if (!rcvr || std::find(m_receivers.begin(), m_receivers.end(), rcvr) != m_receivers.end())
        return;
    // A receiver belongs to one distributor at a time; otherwise its destructor could leave a
    // dangling entry behind in the other list.
    if (rcvr->m_distributor && rcvr->m_distributor != this)
        rcvr->m_distributor->RemoveReceiver(rcvr);
    // Set after the removal above, which clears this pointer.
    rcvr->m_distributor = this;
    m_receivers.push_back(rcvr);
}

void TqzSignalDistributor::RemoveReceiver(TqzSignalReceiver* rcvr)
{
    // A receiver that is not in this list keeps its m_distributor, which may point to another
    // distributor.
    auto it = std::find(m_receivers.begin(), m_receivers.end(), rcvr);
    if (it == m_receivers.end())
        return;
    rcvr->m_distributor = nullptr;
    m_receivers.erase(it);
}

void TqzSignalDistributor::TriggerEvent(const QString& cmd, const TqzSignalArgs& args)
{
    if (m_debugLog)
        DebugLogFmt(this, QStringLiteral("%s/[%s] distribute to %d receivers:"), qz::Args(Description(), cmd, Count()));
    // By position against the current length, re-reading the entry each time: a receiver that a
    // handler removes or frees is gone from the list and never touched again.
    for (std::size_t i = 0; i < m_receivers.size(); ++i)
        m_receivers[i]->TriggerEvent(cmd, args);
}

TqzSignalReceiver* TqzSignalDistributor::Receivers(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw qz::ERangeError(QStringLiteral("%1.Receivers: Index außerhalb des gültigen Bereichs (%2)")
                                  .arg(ClassName(), QString::number(Index)));
    return m_receivers[static_cast<std::size_t>(Index)];
}

void TqzSignalDistributor::SetDebugLog(bool v)
{
    m_debugLog = v;
    GlobalLogger()->Write(
        v ? QStringLiteral("%s Logging enabled.") : QStringLiteral("%s Logging disabled."), qz::Args(Description()));
}

// ---------------------------------------------------------------------------------------------
// TqzSignals

TqzSignals::TqzSignals()
    : m_context(std::make_unique<QObject>())
{
}

TqzSignals::~TqzSignals()
{
    m_context.reset(); // drops the deferred firings still posted
    m_allSignals.clear();
}

TqzSignalDistributor* TqzSignals::FindSignal(const QString& sig) const
{
    auto it = m_allSignals.find(sig.toCaseFolded());
    return it == m_allSignals.end() ? nullptr : it->second.get();
}

TqzSignalDistributor* TqzSignals::ProvideSignal(const QString& sig)
{
    const QString key = sig.toCaseFolded();
    auto it = m_allSignals.find(key);
    // The distributor keeps the spelling of the first request: after "Close", a request for
    // "CLOSE" finds the same one, still named "Close".
    if (it == m_allSignals.end())
        it = m_allSignals.emplace(key, std::make_unique<TqzSignalDistributor>(sig)).first;
    // The map holds pointers, so this address stays valid when the map grows; entries go only with
    // the bus.
    return it->second.get();
}

void TqzSignals::AddReceiver(const QString& sig, TqzSignalReceiver* rcvr)
{
    ProvideSignal(sig)->AddReceiver(rcvr);
}

void TqzSignals::Fire(const QString& sig)
{
    Fire(sig, QString(), TqzSignalArgs());
}

void TqzSignals::Fire(const QString& sig, const QString& cmd)
{
    Fire(sig, cmd, TqzSignalArgs());
}

void TqzSignals::Fire(const QString& sig, const QString& cmd, const TqzSignalArgs& args)
{
    // A name without a distributor is dropped here; firing does not create one.
    if (TqzSignalDistributor* d = FindSignal(sig))
        d->TriggerEvent(cmd, args);
}

void TqzSignals::FireDeferred(const QString& sig, const QString& cmd, const TqzSignalArgs& args)
{
    // Name, command and arguments are captured by value because the caller has moved on when this
    // runs. The receivers are looked up only then, so one that subscribes in the meantime is
    // called too. The captured bus pointer relies on m_context: destroying that object discards
    // the queued call.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, sig, cmd, args] { qz::guarded(QStringLiteral("Signal ") + sig, [&] { Fire(sig, cmd, args); }); },
        Qt::QueuedConnection);
}

bool TqzSignals::DebugLog(const QString& sig) const
{
    const TqzSignalDistributor* d = FindSignal(sig);
    return d && d->DebugLog();
}

void TqzSignals::SetDebugLog(const QString& sig, bool v)
{
    if (TqzSignalDistributor* d = FindSignal(sig))
        d->SetDebugLog(v);
}

// ---------------------------------------------------------------------------------------------
// TqzSignalReceiver

TqzSignalReceiver::TqzSignalReceiver(QObject* AOwner)
    : QObject(AOwner)
{
}

TqzSignalReceiver::TqzSignalReceiver(const QString& aID, const QString& aSignal)
    : QObject(nullptr)
{
    setObjectName(aID);
    // An empty aSignal equals the initial m_signal, so the receiver then stays unsubscribed.
    SetSignal(aSignal);
}

TqzSignalReceiver::~TqzSignalReceiver()
{
    *m_alive = false;
    // A non-null pointer means the distributor still exists, since its destructor clears it.
    if (m_distributor)
        m_distributor->RemoveReceiver(this);
}

QString TqzSignalReceiver::Description() const
{
    const QString receiver = qz::_("Receiver");
    if (m_distributor)
        return receiver + QLatin1Char('[') + objectName() + QStringLiteral(", ") + m_signal + QStringLiteral("]:");
    return receiver + QLatin1Char('[') + objectName() + QStringLiteral("]:");
}

void TqzSignalReceiver::SetSignal(const QString& v)
{
    // The comparison is exact while the bus folds case: going from "Scan" to "SCAN" rejoins the
    // same distributor, at the end of its list.
    if (v == m_signal)
        return;
    if (m_distributor)
        m_distributor->RemoveReceiver(this);
    m_signal = v;
    GetSignals()->AddReceiver(m_signal, this);
}

void TqzSignalReceiver::StopListening()
{
    // A handler may call this during a firing, since it runs from a copy. When SignalEvent does
    // so, SignalExEvent is already empty when its turn comes.
    SignalEvent = nullptr;
    SignalExEvent = nullptr;
    SignalException = nullptr;
}

void TqzSignalReceiver::TriggerEvent(const QString& cmd, const TqzSignalArgs& args)
{
    if (!m_distributor)
        return;
    const bool log = m_distributor->DebugLog();
    // Taken now because the catch block logs it, when the receiver may no longer exist.
    const QString description = Description();
    if (!m_enabled) {
        if (log)
            GlobalLogger()->Write(QStringLiteral("%s disabled (%s)"), qz::Args(description, cmd));
        return;
    }
    if (log)
        GlobalLogger()->Write(QStringLiteral("%s processing %s"), qz::Args(description, cmd));

    // A handler may free this receiver: the handlers run from copies, and nothing of the receiver
    // is touched once it is gone.
    const std::shared_ptr<bool> alive = m_alive;
    const qz::DebugObject self(this);
    try {
        // Both handlers run when both are set; an exception in the first skips the second.
        if (auto h = SignalEvent)
            h(cmd);
        if (!*alive)
            return;
        if (auto h = SignalExEvent)
            h(cmd, args);
    } catch (const std::exception& e) {
        // The exception is logged and not rethrown, so the distributor goes on to the next
        // receiver.
        DebugLogFmt(self, QStringLiteral("EXCEPTION: TriggerEvent(%s << %s)\r\n%s"),
            qz::Args(description, cmd, qz::exceptionMessage(e)));
        if (*alive) {
            if (auto h = SignalException)
                h(e);
        }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {
std::unique_ptr<TqzSignals>& signalsSlot()
{
    static std::unique_ptr<TqzSignals> bus;
    return bus;
}
} // namespace

TqzSignals* GetSignals()
{
    auto& bus = signalsSlot();
    if (!bus)
        bus = std::make_unique<TqzSignals>();
    return bus.get();
}

namespace qz {
void freeSignals()
{
    // Moved out first: receivers freed by their distributors must not find a half-destroyed bus.
    std::unique_ptr<TqzSignals> old = std::move(signalsSlot());
}
} // namespace qz
