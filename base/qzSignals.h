#pragma once

// The named-signal bus: windows and components that do not know each other talk through named
// signals. A receiver subscribes to a name; Fire calls every receiver of the name, in subscription
// order, on the firing thread. Names are matched without regard to case. The bus is used on the
// GUI thread only and has no locks.
//
// FireDeferred posts the firing to the event loop instead, for commands whose receivers may free
// the sender's own objects (closing a document, scanning for devices).

#include <QObject>
#include <QString>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TqzSignalReceiver;

// The typed arguments of a firing (numbers, texts, Booleans, object references).
using TqzSignalArgs = QVariantList;

using TqzSignalEvent = std::function<void(const QString& cmd)>;
using TqzSignalExEvent = std::function<void(const QString& cmd, const TqzSignalArgs& args)>;
using TqzSignalException = std::function<void(const std::exception& e)>;

// The receivers of one signal name.
class TqzSignalDistributor {
public:
    explicit TqzSignalDistributor(const QString& s);
    // Detaches every receiver still subscribed and frees those with FreeOnDestroySignal on.
    ~TqzSignalDistributor();
    TqzSignalDistributor(const TqzSignalDistributor&) = delete;
    TqzSignalDistributor& operator=(const TqzSignalDistributor&) = delete;

    QString ClassName() const { return QStringLiteral("TqzSignalDistributor"); }

    // Appends the receiver unless it is in the list already.
    void AddReceiver(TqzSignalReceiver* rcvr);
    void RemoveReceiver(TqzSignalReceiver* rcvr);
    // Calls every receiver in list order. The list is walked by position against its current
    // length: a receiver removed (or freed) meanwhile is never touched again, one added is called
    // in the same firing.
    void TriggerEvent(const QString& cmd, const TqzSignalArgs& args);
    // ERangeError for an index outside the list.
    TqzSignalReceiver* Receivers(int Index) const;

    const QString& Name() const { return m_name; }
    int Count() const { return static_cast<int>(m_receivers.size()); }
    bool DebugLog() const { return m_debugLog; }
    void SetDebugLog(bool v);

    QString Description() const;

private:
    std::vector<TqzSignalReceiver*> m_receivers; // not owned (see the destructor)
    bool m_debugLog = false;
    QString m_name;
};

class TqzSignals {
public:
    TqzSignals();
    ~TqzSignals();
    TqzSignals(const TqzSignals&) = delete;
    TqzSignals& operator=(const TqzSignals&) = delete;

    void Fire(const QString& sig);
    void Fire(const QString& sig, const QString& cmd);
    void Fire(const QString& sig, const QString& cmd, const TqzSignalArgs& args);
    // The same firing, run later from the event loop of the bus's thread (dropped when the bus is
    // freed first).
    void FireDeferred(const QString& sig, const QString& cmd, const TqzSignalArgs& args = {});

    // The distributor of sig, created when missing.
    TqzSignalDistributor* ProvideSignal(const QString& sig);
    // The distributor of sig or nullptr.
    TqzSignalDistributor* FindSignal(const QString& sig) const;
    void AddReceiver(const QString& sig, TqzSignalReceiver* rcvr);

    // False for an unknown signal; setting it for an unknown signal does nothing.
    bool DebugLog(const QString& sig) const;
    void SetDebugLog(const QString& sig, bool v);

private:
    std::unordered_map<QString, std::unique_ptr<TqzSignalDistributor>> m_allSignals; // key: case-folded name
    std::unique_ptr<QObject> m_context; // target of deferred firings
};

class TqzSignalReceiver : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Signal READ Signal WRITE SetSignal)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    // Enabled, not subscribed.
    explicit TqzSignalReceiver(QObject* AOwner = nullptr);
    // No owner; the object name is aID and the receiver subscribes to aSignal.
    TqzSignalReceiver(const QString& aID, const QString& aSignal);
    ~TqzSignalReceiver() override;

    // Called by the distributor.
    void TriggerEvent(const QString& cmd, const TqzSignalArgs& args);
    // Clears the handlers; the receiver stays subscribed.
    void StopListening();

    const QString& Signal() const { return m_signal; }
    // A different name (exact comparison) leaves the current distributor and subscribes anew.
    void SetSignal(const QString& v);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    bool FreeOnDestroySignal() const { return m_freeOnDestroySignal; }
    void SetFreeOnDestroySignal(bool v) { m_freeOnDestroySignal = v; }
    TqzSignalDistributor* Distributor() const { return m_distributor; }

    QString Description() const;

    TqzSignalExEvent SignalExEvent;
    TqzSignalEvent SignalEvent;
    TqzSignalException SignalException;

private:
    friend class TqzSignalDistributor;
    TqzSignalDistributor* m_distributor = nullptr; // not owned
    bool m_enabled = true;
    QString m_signal;
    bool m_freeOnDestroySignal = false;
    // Set by the destructor, so that a firing that freed its own receiver stops touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The bus of the process, created on first use.
TqzSignals* GetSignals();

namespace qz {
// Frees the bus (program end, before the application object); a later GetSignals() creates a
// fresh one, which tests use for a clean state.
void freeSignals();
inline void resetSignalsForTests()
{
    freeSignals();
}
} // namespace qz
