#pragma once

// The five cloud service targets that the seismic logger apps keep on their own connection
// ("CLOUD" commands on the app port). The device keeps a list of targets and renumbers the ones
// behind a deleted target, so a write goes by the rules of the device's cloud-target list: edits
// of targets read from the device first (while every index still names the target it was read
// as), then deletions from the highest index down, then additions. "CLOUD%d:URL" takes the
// address bare, as in every app family (CloudUrlCommand); "CLOUD:ADD" takes it quoted as it stands
// (the device does not unescape it). An address that cannot travel is refused with a logged
// message and fails the write. Replies are checked; after a successful write the items are clean,
// and when targets were deleted or added the list is read again, so a second write without a read
// sends nothing twice.

#include "base/qzPersistent.h"

#include <QObject>
#include <QString>

#include <functional>

class TqzNuvoTCPClient;

// "CLOUD<index>:URL <address>" with the address bare, for every app that keeps cloud targets. An
// address that a bare field cannot carry (blanks, commas, quotes, control characters) is refused:
// the message is logged, the result is empty, nothing is to be sent and the write has failed.
QString CloudUrlCommand(int index, const QString& address);

class TNuvoCloudServiceItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString ServerAddr READ ServerAddr WRITE SetServerAddr)
    Q_PROPERTY(int LifeInterval READ LifeInterval WRITE SetLifeInterval)
    Q_PROPERTY(QString Status READ Status WRITE SetStatus)
    Q_PROPERTY(bool Modified READ Modified WRITE SetModified)
    Q_PROPERTY(bool Activated READ Activated WRITE SetActivated)
    Q_PROPERTY(bool IsNew READ IsNew WRITE SetIsNew)
public:
    explicit TNuvoCloudServiceItem(QObject* parent = nullptr);

    // Reading and changing the address are written to the debug trace.
    QString ServerAddr() const;
    void SetServerAddr(const QString& v);
    // Minutes.
    int LifeInterval() const { return m_lifeInterval; }
    void SetLifeInterval(int v);
    const QString& Status() const { return m_status; }
    void SetStatus(const QString& v);
    bool Modified() const { return m_modified; }
    void SetModified(bool v) { m_modified = v; }
    bool Activated() const { return m_activated; }
    void SetActivated(bool v);
    bool IsNew() const { return m_isNew; }
    void SetIsNew(bool v) { m_isNew = v; }

    // Back to the state of a new item (interval 1, no address, "UNKNOWN", not active, new, clean).
    void Reset();
    // Values as read from the device, without marking the item modified.
    void SetRead(int lifeInterval, const QString& addr, const QString& status);

private:
    QString m_serverAddr;
    int m_lifeInterval = 1;
    QString m_status = QStringLiteral("UNKNOWN");
    bool m_modified = false;
    bool m_activated = false;
    bool m_isNew = true;
};

class TNuvoCloudServices : public TCollection {
    Q_OBJECT
public:
    static constexpr int kCount = 5;

    // Five new items.
    explicit TNuvoCloudServices(QObject* parent = nullptr);
    TNuvoCloudServiceItem* Items(int index) const;

    // "CLOUD:COUNt?" and the three queries of each target into the items from 0; the items behind
    // the device's targets are reset. A count above five raises EDezOdiConfig.
    void Read(TqzNuvoTCPClient& client);
    // The same with the replies from `ask` (the reply to one query).
    void ReadFrom(const std::function<QString(const QString& query)>& ask);
    // Sends the modified items; false when a command failed or an address could not travel.
    [[nodiscard]] bool Write(TqzNuvoTCPClient& client);
};
