#pragma once

// The generated DBC file of about 7 MB that the CAN database benchmarks share: thousands of
// messages, multiplexed signals, comments, value types, units beyond ASCII, in our writer's layout
// (the densest form: every line is a message or a signal the model holds).

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace candbbench {

inline void fillDocument(TDbcFile& doc, qsizetype targetBytes)
{
    const QString units[]
        = { QStringLiteral("km/h"), QStringLiteral("°C"), QStringLiteral("%"), QStringLiteral("1/min") };
    int limit = 64;
    for (int m = 0; m < limit; ++m) {
        doc.AddMessage(QStringLiteral("Message_%1").arg(m));
        TCanMessage* msg = doc.CanNode()->Messages(m);
        msg->SetID(m < 2000 ? uint32_t(m) : 0x80000000u | (0x18F00000u + uint32_t(m)));
        msg->SetTransmitter(QStringLiteral("Engine"));
        msg->SetComment(QStringLiteral("Message %1 sent by the engine unit, cycle 100 ms").arg(m));
        doc.AddSignalMultiplexSwitcher(QStringLiteral("Mode_%1").arg(m), msg);
        msg->Signals(0)->SetByteOrder(TByteOrder::Intel);
        for (int s = 1; s < 8; ++s) {
            doc.AddSignal(QStringLiteral("Signal_%1_%2").arg(m).arg(s), msg);
            TCanSignal* sig = msg->Signals(s);
            const bool motorola = (s & 1) != 0;
            sig->SetStartBit(motorola ? s * 8 + 7 : s * 8);
            sig->SetByteOrder(motorola ? TByteOrder::Motorola : TByteOrder::Intel);
            sig->SetValueType((s & 2) ? TValueType::SIGNED : TValueType::UNSIGNED);
            sig->SetFactor(0.001 * s);
            sig->SetOffset(-10.0 * s);
            sig->SetMinimum(-10.0 * s);
            sig->SetMaximum(200.5 + s);
            sig->SetYUnit(units[s % 4]);
            sig->SetReciever(QStringLiteral("Gateway"));
            if (s == 1)
                sig->SetComment(QStringLiteral("First signal of message %1, filtered").arg(m));
        }
        for (int v = 0; v < 4; ++v) {
            doc.AddSignalMultiplexSwitcherValue(QStringLiteral("Muxed_%1_%2").arg(m).arg(v), msg, uint32_t(v));
            TCanSignal* sig = msg->Signals(msg->Count() - 1);
            sig->SetStartBit(8);
            sig->SetLength(32);
            sig->SetByteOrder(TByteOrder::Intel);
            sig->SetFactor(1e-6);
            sig->SetMaximum(1e20);
        }
        auto vt = std::make_unique<TCanSignalValueType>();
        vt->SetMsgID(msg->ID());
        vt->SetSignalName(QStringLiteral("Muxed_%1_0").arg(m));
        vt->SetDataType(TSignalExtendedValueType::evtFLOAT);
        doc.ValueTypes().push_back(std::move(vt));
        if (m == 63) // the size of 64 messages tells how many make the target
            limit = int(64 * targetBytes / doc.ToString().toUtf8().size()) + 1;
    }
}

struct BigFile {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    QString text;
};

inline BigFile& bigFile()
{
    // A static object, so that its temporary folder is removed at exit.
    static BigFile file;
    static BigFile* f = [] {
        BigFile* b = &file;
        TDbcFile doc;
        fillDocument(doc, 7 * 1000 * 1000);
        b->path = b->dir.filePath(QStringLiteral("big.dbc"));
        if (!doc.SaveToFile(b->path))
            std::abort();
        QFile file(b->path);
        file.open(QIODevice::ReadOnly);
        b->bytes = file.readAll();
        b->text = QString::fromUtf8(b->bytes);
        return b;
    }();
    return *f;
}

} // namespace candbbench
