#pragma once

// Helpers of the CAN database tests.

#include <QByteArray>
#include <QString>

#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE

namespace candbtest {

inline QString fixture(const char* name)
{
    return QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/") + QString::fromLatin1(name);
}

} // namespace candbtest

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

namespace candbtest {

// A document with a bit of everything the model holds: both byte orders, signs, scaled values,
// units beyond ASCII and with blanks, an extended identifier, multiplexing, comments with commas,
// quotes, line breaks and umlauts, global comments and value types.
inline void makeSampleDocument(TDbcFile& doc)
{
    doc.AddMessage(QStringLiteral("EngineData"));
    TCanMessage* m1 = doc.CanNode()->Messages(0);
    m1->SetID(291);
    m1->SetTransmitter(QStringLiteral("ECU1"));
    m1->SetComment(QStringLiteral("Motor, \"Hauptwerte\"\r\nzweite Zeile"));
    doc.AddSignal(QStringLiteral("Speed"), m1);
    TCanSignal* s = m1->Signals(0);
    s->SetStartBit(12);
    s->SetLength(16);
    s->SetByteOrder(TByteOrder::Intel);
    s->SetFactor(0.01);
    s->SetOffset(-40);
    s->SetMinimum(-40);
    s->SetMaximum(615.35);
    s->SetYUnit(QStringLiteral("km/h"));
    s->SetReciever(QStringLiteral("ECU2"));
    s->SetComment(QStringLiteral("Speed, filtered."));
    doc.AddSignal(QStringLiteral("Temp"), m1);
    s = m1->Signals(1);
    s->SetStartBit(39);
    s->SetLength(12);
    s->SetByteOrder(TByteOrder::Motorola);
    s->SetValueType(TValueType::SIGNED);
    s->SetFactor(0.000001);
    s->SetOffset(0.00005);
    s->SetMinimum(-1.5e20);
    s->SetMaximum(1.0 / 3.0);
    s->SetYUnit(QStringLiteral("°C"));
    s->SetComment(QStringLiteral("Öltemperatur 2³"));
    doc.AddSignal(QStringLiteral("Load"), m1);
    s = m1->Signals(2);
    s->SetStartBit(56);
    s->SetLength(8);
    s->SetByteOrder(TByteOrder::Intel);
    s->SetMaximum(100);
    s->SetYUnit(QStringLiteral("%"));
    s->SetReciever(QString()); // filled with Vector__XXX by the writer

    doc.AddMessage(QStringLiteral("ExtMux"));
    TCanMessage* m2 = doc.CanNode()->Messages(1);
    m2->SetID(0x80000000u | 0x18FF1234u);
    m2->SetLength(8);
    m2->SetTransmitter(QString()); // filled with Vector__XXX by the writer
    doc.AddSignalMultiplexSwitcher(QStringLiteral("Sel"), m2);
    m2->Signals(0)->SetByteOrder(TByteOrder::Intel);
    m2->Signals(0)->SetYUnit(QStringLiteral("km h"));
    doc.AddSignalMultiplexSwitcherValue(QStringLiteral("Val3"), m2, 3);
    s = m2->Signals(1);
    s->SetStartBit(8);
    s->SetLength(32);
    s->SetByteOrder(TByteOrder::Intel);
    s->SetValueType(TValueType::SIGNED);
    s->SetMaximum(1e9);
    doc.AddSignalMultiplexSwitcherValue(QStringLiteral("Val4"), m2, 4);
    s = m2->Signals(2);
    s->SetStartBit(8);
    s->SetLength(16);
    s->SetByteOrder(TByteOrder::Intel);
    s->SetFactor(1.5e20);

    doc.AddMessage(QString()); // empty: skipped by the writers
    doc.CanNode()->Messages(2)->SetLength(0);

    doc.GlobalComments().push_back(std::make_unique<TCanComment>(QStringLiteral("Datenbank für Tests, v1")));
    auto vt = std::make_unique<TCanSignalValueType>();
    vt->SetMsgID(m2->ID());
    vt->SetSignalName(QStringLiteral("Val3"));
    vt->SetDataType(TSignalExtendedValueType::evtFLOAT);
    doc.ValueTypes().push_back(std::move(vt));
}

} // namespace candbtest
