#pragma once

// The level triggers of the seismic logger and the one table of their SCPI rows. Every app that
// reads or writes such triggers (the seismic logger in all its main versions, the traffic light
// app) builds its commands from this table: the query and the set form of each row, and how a
// reply maps to the trigger. The mode word of the later main versions ("FAST", "SLOW") stands
// directly in front of "TRIGger" ("FASTTRIGger1:LEVel?").

#include "base/qzPersistent.h"
#include "qz/qzApps/core/qzAppsTypes.h"
#include "qz/qzApps/core/qzNuvoTriggerActions.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>

class TqzNuvoTCPClient;

// The wire word of a member: its name without the lower-case prefix ("sglsNEG" -> "NEG").
template <typename E> QString NuvoWireWord(E value)
{
    const QString key = QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
    int i = 0;
    while (i < key.size() && key.at(i).isLower())
        ++i;
    return key.mid(i);
}

// The member whose wire word equals the text, without regard to case; false when none does.
template <typename E> bool NuvoFromWireWord(const QString& text, E& value)
{
    const QMetaEnum me = QMetaEnum::fromType<E>();
    for (int i = 0; i < me.keyCount(); ++i) {
        const E v = E(me.value(i));
        if (!text.isEmpty() && NuvoWireWord(v).compare(text, Qt::CaseInsensitive) == 0) {
            value = v;
            return true;
        }
    }
    return false;
}

class TNuvoDezOdiTrigger : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Source READ Source WRITE SetSource)
    Q_PROPERTY(qzApps::TNuvoDezOdiTriggerCoupling Coupling READ Coupling WRITE SetCoupling)
    Q_PROPERTY(qzApps::TNuvoDezOdiTriggerSlope Slope READ Slope WRITE SetSlope)
    Q_PROPERTY(double Level READ Level WRITE SetLevel)
    Q_PROPERTY(double Hysteresis READ Hysteresis WRITE SetHysteresis)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int DigitalOut READ DigitalOut WRITE SetDigitalOut)
    Q_PROPERTY(double HoldTime READ HoldTime WRITE SetHoldTime)
public:
    explicit TNuvoDezOdiTrigger(QObject* parent = nullptr);

    // The input number, from 1.
    int Source() const { return m_source; }
    void SetSource(int v) { m_source = v; }
    TNuvoDezOdiTriggerCoupling Coupling() const { return m_coupling; }
    void SetCoupling(TNuvoDezOdiTriggerCoupling v) { m_coupling = v; }
    TNuvoDezOdiTriggerSlope Slope() const { return m_slope; }
    void SetSlope(TNuvoDezOdiTriggerSlope v) { m_slope = v; }
    double Level() const { return m_level; }
    void SetLevel(double v) { m_level = v; }
    double Hysteresis() const { return m_hysteresis; }
    void SetHysteresis(double v) { m_hysteresis = v; }
    // An empty name reads as "Trigger" followed by the item's id in its list.
    QString Name() const;
    void SetName(const QString& v) { m_name = v; }
    // 0 = none, 1 to 4 = the digital output the trigger sets.
    int DigitalOut() const { return m_digitalOut; }
    void SetDigitalOut(int v) { m_digitalOut = v; }
    double HoldTime() const { return m_holdTime; }
    void SetHoldTime(double v) { m_holdTime = v; }
    // The id the list gave the item (0 for the first item ever added to it, counting up).
    int ID() const { return m_id; }

private:
    friend class TNuvoDezOdiTriggers;
    int m_source = 1;
    TNuvoDezOdiTriggerCoupling m_coupling = qzApps::sglcOFF;
    TNuvoDezOdiTriggerSlope m_slope = qzApps::sglsPOS;
    double m_level = 0;
    double m_hysteresis = 0;
    QString m_name;
    int m_digitalOut = 0;
    double m_holdTime = 2;
    int m_id = 0;
};

class TNuvoDezOdiTriggers : public TCollection {
    Q_OBJECT
    Q_PROPERTY(double Pretrigger READ Pretrigger WRITE SetPretrigger)
    Q_PROPERTY(double RecordTime READ RecordTime WRITE SetRecordTime)
    Q_PROPERTY(QString MessageText READ MessageText WRITE SetMessageText)
    Q_PROPERTY(int Action READ Action WRITE SetAction)
public:
    explicit TNuvoDezOdiTriggers(QObject* parent = nullptr);
    TNuvoDezOdiTrigger* Items(int index) const;
    TNuvoDezOdiTrigger* Add();

    double Pretrigger() const { return m_pretrigger; }
    void SetPretrigger(double v) { m_pretrigger = v; }
    double RecordTime() const { return m_recordTime; }
    void SetRecordTime(double v) { m_recordTime = v; }
    const QString& MessageText() const { return m_messageText; }
    void SetMessageText(const QString& v) { m_messageText = v; }
    // The set of actions, one bit per member (1 << member).
    int Action() const { return m_action; }
    void SetAction(int v) { m_action = v; }
    bool HasAction(TNuvoDezOdiTriggerAction a) const { return (m_action & (1 << int(a))) != 0; }
    void SetHasAction(TNuvoDezOdiTriggerAction a, bool on);
    // The device's action list of the last read, written back as it was while Action is unchanged.
    NuvoTriggerActions::TState& DeviceActions() { return m_deviceActions; }
    const NuvoTriggerActions::TState& DeviceActions() const { return m_deviceActions; }

private:
    double m_pretrigger = 0;
    double m_recordTime = 0;
    QString m_messageText;
    int m_action = 0;
    int m_nextId = 0;
    NuvoTriggerActions::TState m_deviceActions;
};

// The rows of one trigger on the wire.
namespace NuvoTriggerRows {

enum Field { Name, Level, HoldTime, Slope, Source, Coupling, Hysteresis };

// mode + "TRIGger<k>:" + the row's query word ("SLOPE?").
QString Query(const QString& mode, int k, Field f);
// mode + "TRIGger<k>:" + the row's set word and the trigger's value ("SLOPe \"NEG\"", "LEVel
// 1.500000"); the name has no set form (empty).
QString SetCommand(const QString& mode, int k, Field f, const TNuvoDezOdiTrigger& t);
// Takes the reply of the row's query into the trigger. `complete` is false when the query got no
// whole reply: slope and coupling then become NONE and OFF, the other rows keep their value.
void Apply(Field f, TNuvoDezOdiTrigger& t, const QString& reply, bool complete);
// Sends the queries of the fields in their order and applies the replies; false when one got no
// whole reply.
bool Read(
    TqzNuvoTCPClient& client, const QString& mode, int k, TNuvoDezOdiTrigger& t, std::initializer_list<Field> fields);

} // namespace NuvoTriggerRows
