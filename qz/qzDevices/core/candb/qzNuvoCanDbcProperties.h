#pragma once

// The published properties of messages and signals, as the property inspector shows and edits
// them: a QObject per object being shown, made on demand, that reads and writes the plain model
// object it stands for. The property names and their order are those of the model's classes.
//
// Names are checked as they are edited: a message or signal name, a transmitter or a receiver
// that no DBC line can carry is refused with a German message naming the rule (a blank transmitter
// or receiver stays allowed: the writer puts the default node there).
//
// A view does not own its object; whoever shows it drops the view before the object goes.

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include <QObject>

#include <memory>

class TCanMessageProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Transmitter READ Transmitter WRITE SetTransmitter)
    Q_PROPERTY(uint ID READ ID WRITE SetID)
    Q_PROPERTY(QString ID_Hex READ ID_Hex WRITE SetID_Hex)
    Q_PROPERTY(int Length READ Length WRITE SetLength)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)

public:
    explicit TCanMessageProperties(TCanMessage* message, QObject* parent = nullptr);

    TCanMessage* Message() const { return m_message; }

    QString Name() const { return m_message->Name(); }
    void SetName(const QString& v);
    QString Transmitter() const { return m_message->Transmitter(); }
    void SetTransmitter(const QString& v);
    uint ID() const { return m_message->ID(); }
    void SetID(uint v) { m_message->SetID(v); }
    QString ID_Hex() const { return m_message->ID_Hex(); }
    void SetID_Hex(const QString& v) { m_message->SetID_Hex(v); }
    int Length() const { return m_message->Length(); }
    void SetLength(int v) { m_message->SetLength(v); }
    QString Comment() const { return m_message->Comment(); }
    void SetComment(const QString& v) { m_message->SetComment(v); }

private:
    TCanMessage* m_message; // not owned
};

class TCanSignalProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(int StartBit READ StartBit WRITE SetStartBit)
    Q_PROPERTY(int Length READ Length WRITE SetLength)
    Q_PROPERTY(qzCanDbc::TByteOrder ByteOrder READ ByteOrder WRITE SetByteOrder)
    Q_PROPERTY(qzCanDbc::TValueType ValueType READ ValueType WRITE SetValueType)
    Q_PROPERTY(double Factor READ Factor WRITE SetFactor)
    Q_PROPERTY(double Offset READ Offset WRITE SetOffset)
    Q_PROPERTY(double Minimum READ Minimum WRITE SetMinimum)
    Q_PROPERTY(double Maximum READ Maximum WRITE SetMaximum)
    Q_PROPERTY(QString Reciever READ Reciever WRITE SetReciever)
    Q_PROPERTY(QString YUnit READ YUnit WRITE SetYUnit)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(bool IsMultiplexed READ IsMultiplexed WRITE SetIsMultiplexed)

public:
    explicit TCanSignalProperties(TCanSignal* signal, QObject* parent = nullptr);

    TCanSignal* Signal() const { return m_signal; }

    int StartBit() const { return m_signal->StartBit(); }
    void SetStartBit(int v) { m_signal->SetStartBit(v); }
    int Length() const { return m_signal->Length(); }
    void SetLength(int v) { m_signal->SetLength(v); }
    TByteOrder ByteOrder() const { return m_signal->ByteOrder(); }
    void SetByteOrder(TByteOrder v) { m_signal->SetByteOrder(v); }
    TValueType ValueType() const { return m_signal->ValueType(); }
    void SetValueType(TValueType v) { m_signal->SetValueType(v); }
    double Factor() const { return m_signal->Factor(); }
    void SetFactor(double v) { m_signal->SetFactor(v); }
    double Offset() const { return m_signal->Offset(); }
    void SetOffset(double v) { m_signal->SetOffset(v); }
    double Minimum() const { return m_signal->Minimum(); }
    void SetMinimum(double v) { m_signal->SetMinimum(v); }
    double Maximum() const { return m_signal->Maximum(); }
    void SetMaximum(double v) { m_signal->SetMaximum(v); }
    QString Reciever() const { return m_signal->Reciever(); }
    void SetReciever(const QString& v);
    QString YUnit() const { return m_signal->YUnit(); }
    void SetYUnit(const QString& v) { m_signal->SetYUnit(v); }
    QString Name() const { return m_signal->Name(); }
    void SetName(const QString& v);
    QString Comment() const { return m_signal->Comment(); }
    void SetComment(const QString& v) { m_signal->SetComment(v); }
    bool IsMultiplexed() const { return m_signal->IsMultiplexed(); }
    void SetIsMultiplexed(bool v) { m_signal->SetIsMultiplexed(v); }

protected:
    TCanSignal* m_signal; // not owned
};

class TCanSignalMultiplexedProperties : public TCanSignalProperties {
    Q_OBJECT
    Q_PROPERTY(bool IsMultiplexerSwitch READ IsMultiplexerSwitch WRITE SetIsMultiplexerSwitch)
    Q_PROPERTY(bool IsMultiplexerSwitchValue READ IsMultiplexerSwitchValue WRITE SetIsMultiplexerSwitchValue)
    Q_PROPERTY(int MultiplexerSwitchValue READ MultiplexerSwitchValue WRITE SetMultiplexerSwitchValue)

public:
    explicit TCanSignalMultiplexedProperties(TCanSignalMultiplexed* signal, QObject* parent = nullptr);

    bool IsMultiplexerSwitch() const { return mux()->IsMultiplexerSwitch(); }
    void SetIsMultiplexerSwitch(bool v) { mux()->SetIsMultiplexerSwitch(v); }
    bool IsMultiplexerSwitchValue() const { return mux()->IsMultiplexerSwitchValue(); }
    void SetIsMultiplexerSwitchValue(bool v) { mux()->SetIsMultiplexerSwitchValue(v); }
    int MultiplexerSwitchValue() const { return mux()->MultiplexerSwitchValue(); }
    void SetMultiplexerSwitchValue(int v) { mux()->SetMultiplexerSwitchValue(v); }

private:
    TCanSignalMultiplexed* mux() const { return static_cast<TCanSignalMultiplexed*>(m_signal); }
};

namespace qzCanDbc {

// The view of a message or of a signal (multiplexed signals get theirs with the three multiplex
// properties); null for null.
std::unique_ptr<QObject> MakeProperties(TCanMessage* message);
std::unique_ptr<QObject> MakeProperties(TCanSignal* signal);

} // namespace qzCanDbc
