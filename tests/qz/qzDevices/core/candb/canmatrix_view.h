#pragma once

// The content canmatrix (Debian's python3-canmatrix) reads from a DBC file, compared field by
// field with one of our documents.

#include "candb_testhelp.h"

#include "tests/support/testutil.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace candbtest {

using Json = nlohmann::json;

inline const QString kDefaultNode = QStringLiteral("Vector__XXX");

inline QString str(const Json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

inline QString lf(QString s)
{
    return s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

inline QString script(const char* name)
{
    return QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/") + QString::fromLatin1(name)));
}

inline Json canmatrixView(const QString& path)
{
    QByteArray out;
    QByteArray err;
    const int rc = qztest::runPython(script("canmatrix_dump.py"), { path }, &out, {}, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return Json::parse(out.toStdString());
}

// canmatrix takes the texts of units as they stand between their quotes, and of comments it
// decodes \" but not \\: what it reads of a text that holds a backslash or a quote.
inline QString asCanmatrixReads(QString text, bool unit)
{
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    if (unit)
        text.replace(QLatin1String("\""), QLatin1String("\\\""));
    return text;
}

inline bool isFloatValueType(const TDbcFile& doc, uint32_t id, const QString& name)
{
    for (const auto& vt : doc.ValueTypes())
        if (vt->MsgID() == id && vt->SignalName() == name)
            return vt->DataType() != TSignalExtendedValueType::evtINT;
    return false;
}

// Compares our document with canmatrix's view of the same file. `firstReceiverOnly`: canmatrix
// may list further receivers that our model does not hold.
inline void expectSameContent(const TDbcFile& doc, const Json& view, bool firstReceiverOnly)
{
    // canmatrix may keep the signals of the pseudo-message of unassigned signals apart, without
    // the message.
    const bool pseudoApart = view["free_signals"].get<size_t>() > 0;
    std::vector<const TCanMessage*> messages;
    size_t freeSignals = 0;
    for (int i = 0; i < doc.CanNode()->Count(); ++i) {
        const TCanMessage* m = doc.CanNode()->Messages(i);
        if (pseudoApart && m->IsIndependentSignals())
            freeSignals += size_t(m->Count());
        else if (!m->IsEmpty())
            messages.push_back(m);
    }
    EXPECT_EQ(freeSignals, view["free_signals"].get<size_t>());
    const Json& frames = view["frames"];
    ASSERT_EQ(messages.size(), frames.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const TCanMessage* m = messages[i];
        const Json& f = frames[i];
        SCOPED_TRACE(m->Name().toStdString());
        // canmatrix keeps 29 bits of an extended identifier (the pseudo-message's is wider).
        const uint32_t id = (m->ID() & 0x80000000u) ? 0x80000000u | (m->ID() & 0x1FFFFFFFu) : m->ID();
        EXPECT_EQ(id, f["id"].get<uint32_t>());
        EXPECT_EQ(m->Name(), str(f["name"]));
        EXPECT_EQ(m->Length(), f["dlc"].get<int>());
        if (m->Transmitter() == kDefaultNode)
            EXPECT_TRUE(f["transmitters"].empty());
        else
            EXPECT_EQ(f["transmitters"], Json::array({ m->Transmitter().toStdString() }));
        EXPECT_EQ(asCanmatrixReads(lf(m->Comment()), false), str(f["comment"]));
        ASSERT_EQ(size_t(m->Count()), f["signals"].size());
        for (int j = 0; j < m->Count(); ++j) {
            const TCanSignal* s = m->Signals(j);
            const Json& g = f["signals"][size_t(j)];
            SCOPED_TRACE(s->Name().toStdString());
            EXPECT_EQ(s->Name(), str(g["name"]));
            EXPECT_EQ(s->StartBit(), g["start"].get<int>());
            EXPECT_EQ(s->Length(), g["length"].get<int>());
            EXPECT_EQ(s->ByteOrder() == TByteOrder::Intel, g["little"].get<bool>());
            EXPECT_EQ(s->ValueType() == TValueType::SIGNED, g["signed"].get<bool>());
            // Numbers exactly: our text reads back to the same double.
            EXPECT_EQ(s->Factor(), g["factor"].get<double>());
            EXPECT_EQ(s->Offset(), g["offset"].get<double>());
            EXPECT_EQ(s->Minimum(), g["min"].get<double>());
            EXPECT_EQ(s->Maximum(), g["max"].get<double>());
            EXPECT_EQ(asCanmatrixReads(s->YUnit(), true), str(g["unit"]));
            const Json& rx = g["receivers"];
            if (s->Reciever() == kDefaultNode) {
                EXPECT_TRUE(rx.empty());
            } else {
                ASSERT_FALSE(rx.empty());
                EXPECT_EQ(s->Reciever(), str(rx[0]));
                if (!firstReceiverOnly) {
                    EXPECT_EQ(rx.size(), 1u);
                }
            }
            const TCanSignalMultiplexed* mux = s->AsMultiplexed();
            if (!mux) {
                EXPECT_TRUE(g["mux"].is_null());
            } else if (mux->IsMultiplexerSwitch()) {
                EXPECT_EQ(g["mux"], "M");
            } else {
                EXPECT_EQ(g["mux"], mux->MultiplexerSwitchValue());
            }
            EXPECT_EQ(asCanmatrixReads(lf(s->Comment()), false), str(g["comment"]));
            EXPECT_EQ(isFloatValueType(doc, m->ID(), s->Name()), g["float"].get<bool>());
        }
    }
}

} // namespace candbtest
