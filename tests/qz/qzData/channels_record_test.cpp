// The channel record in streams: byte-exact against a fixture, decoded by an independent Python
// reader, round trips, and corrupt records refused without reading past their end.

#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzChannels.h"

#include "base/qzBinaryStream.h"
#include "base/qzException.h"
#include "support/testutil.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QString fixture(const char* name)
{
    return qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/") + QString::fromLatin1(name));
}

// The channel the fixture holds.
std::unique_ptr<TqzChannelXY> fixtureChannel()
{
    // These values must match the stored fixture exactly: change one, and both the byte comparison
    // and the reading test fail until the fixture is made anew.
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetYUnit(QStringLiteral("°C"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetTriggerTime(45383.5);
    c->SetxOffset(0.25);
    c->SetComment(QStringLiteral("Prüfstand 3"));
    c->SetName(QStringLiteral("temp.öl"));
    c->SetParameters({ QStringLiteral("source=ylf4"), QStringLiteral("rate=100") });
    const double xs[] = { 0.0, 0.5, 1.0 };
    const double ys[] = { 21.5, -2.25, 1e300 };
    // Writes the stored x values directly, bypassing the offset of 0.25, so 0.5 here is read as
    // 0.75 through GetValueX. Both arrays need the same number of values.
    c->DataX().AppendBuffer(xs, 3);
    c->DataY().AppendBuffer(ys, 3);
    return c;
}

QByteArray recordOf(const TqzChannelBase& c)
{
    QByteArray bytes;
    qz::BinaryWriter w(bytes);
    c.SaveToStream(w);
    return bytes;
}

// Hands the record to a reader that shares no code with the channel classes, so an error made
// alike in writing and reading would still show. If the script fails, the exit code is reported
// and the result is an empty object.
QJsonObject decodeWithPython(const QByteArray& record)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.bin"));
    qztest::writeFile(path, record);
    QByteArray out;
    const QByteArray script = qztest::readFile(fixture("channel_record.py"));
    EXPECT_EQ(qztest::runPython(QString::fromUtf8(script), { QStringLiteral("decode"), path }, &out), 0);
    return QJsonDocument::fromJson(out).object();
}

} // namespace

TEST(ChannelRecord, WritesTheFixtureByteForByte)
{
    const QByteArray expected = qztest::readFile(fixture("channel-xy-record.bin"));
    // Reports a fixture that could not be read as such, before the comparison below.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(recordOf(*fixtureChannel()).toHex(), expected.toHex());
}

TEST(ChannelRecord, ReadsTheFixture)
{
    const QByteArray bytes = qztest::readFile(fixture("channel-xy-record.bin"));
    auto c = qz::createVariable<TqzChannelXY>();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    c->LoadFromStream(buffer);
    // The record must be consumed to its last byte; anything left over means that a field was
    // skipped or read too short.
    EXPECT_TRUE(buffer.atEnd());
    auto expected = fixtureChannel();
    EXPECT_EQ(c->Name(), expected->Name());
    EXPECT_EQ(c->Comment(), expected->Comment());
    EXPECT_EQ(c->YUnit(), expected->YUnit());
    EXPECT_EQ(c->xUnit(), expected->xUnit());
    EXPECT_EQ(c->TriggerTime(), expected->TriggerTime());
    EXPECT_EQ(c->xOffset(), 0.25);
    EXPECT_EQ(c->Parameters(), expected->Parameters());
    ASSERT_EQ(c->Count(), 3);
    EXPECT_EQ(c->DataX().Values(1), 0.5);
    EXPECT_EQ(c->GetValueX(1), 0.75);
    EXPECT_EQ(c->GetValueY(2), 1e300);
}

TEST(ChannelRecord, PythonDecodesEveryKind)
{
    auto s = qz::createVariable<TqzChannelSimple>();
    s->SetName(QStringLiteral("eq"));
    s->SetxDelta(0.001);
    s->AppendY(1.5);
    s->AppendY(-2);
    QJsonObject o = decodeWithPython(recordOf(*s));
    EXPECT_EQ(o.value(QStringLiteral("class")).toString(), QStringLiteral("TqzChannelSimple"));
    EXPECT_EQ(o.value(QStringLiteral("xdelta")).toDouble(), 0.001);
    EXPECT_EQ(o.value(QStringLiteral("y")).toArray(), (QJsonArray { 1.5, -2.0 }));
    EXPECT_TRUE(o.value(QStringLiteral("parameters")).toArray().isEmpty());

    auto status = qz::createVariable<TqzChannelXYStatus>();
    status->AppendXY(1, 0);
    o = decodeWithPython(recordOf(*status));
    // The record names the actual class of the channel, not its XY base, and reading relies on
    // that name to reject the wrong type.
    EXPECT_EQ(o.value(QStringLiteral("class")).toString(), QStringLiteral("TqzChannelXYStatus"));
    EXPECT_EQ(o.value(QStringLiteral("x")).toArray(), QJsonArray { 1.0 });

    // Text channels store the description only.
    auto t = qz::createVariable<TqzChannelStrings>();
    t->SetName(QStringLiteral("notes"));
    t->AppendString(1, QStringLiteral("start"));
    o = decodeWithPython(recordOf(*t));
    EXPECT_EQ(o.value(QStringLiteral("name")).toString(), QStringLiteral("notes"));
    EXPECT_FALSE(o.contains(QStringLiteral("y")));

    // A ring stores its whole storage in storage order.
    auto r = qz::createVariable<TqzChannelSimpleFIFO>(3);
    // The fourth push wraps into slot 0, so the storage is 4, 2, 3.
    for (double v : { 1, 2, 3, 4 })
        r->Push(v);
    o = decodeWithPython(recordOf(*r));
    EXPECT_EQ(o.value(QStringLiteral("y")).toArray(), (QJsonArray { 4.0, 2.0, 3.0 }));
    auto back = qz::createVariable<TqzChannelSimpleFIFO>(10);
    qz::BinaryReader reader(recordOf(*r));
    back->LoadFromStream(reader);
    // The capacity of 10 is replaced by the length of the stored array. The old values lie in the
    // storage but are not held samples, and the first push gets index 0.
    EXPECT_EQ(back->RingCapacity(), 3);
    EXPECT_EQ(back->Count(), 0); // the ring state is not stored
    back->Push(5);
    EXPECT_EQ(back->GetValueY(0), 5);
}

TEST(ChannelRecord, CorruptRecordsAreRefused)
{
    const QByteArray good = qztest::readFile(fixture("channel-xy-record.bin"));
    auto load = [](TqzChannelBase& c, const QByteArray& bytes) {
        qz::BinaryReader r(bytes);
        c.LoadFromStream(r);
    };
    // Gives the message of a read error, or an empty string if the load succeeded. Exceptions of
    // other types pass through and fail the test.
    auto messageOf = [&](TqzChannelBase& c, const QByteArray& bytes) -> QString {
        try {
            load(c, bytes);
        } catch (const qz::EReadError& e) {
            return e.message();
        }
        return {};
    };

    auto xy = qz::createVariable<TqzChannelXY>();
    QByteArray badMarker = good;
    badMarker[2] = 'X';
    EXPECT_EQ(messageOf(*xy, badMarker),
        QStringLiteral("Ungültiger Anfang eines Datensatzes - Datei oder Stream kann nicht gelesen werden!"));
    EXPECT_FALSE(messageOf(*xy, good.left(40)).isEmpty());
    QByteArray lowerMarker = good;
    // The marker is text with two bytes per character, low byte first, so byte 2 * 3 is the
    // character at position 3, the first hexadecimal letter.
    lowerMarker[2 * 3] = 'f'; // "{71f9..." is the same marker
    EXPECT_NO_THROW(load(*xy, lowerMarker));

    auto simple = qz::createVariable<TqzChannelSimple>();
    EXPECT_EQ(messageOf(*simple, good),
        QStringLiteral("Falscher Datentyp beim Lesen eines Datenstroms: Gesucht wurde TqzChannelSimple, "
                       "gefunden wurde TqzChannelXY"));

    // Every cut of the record fails cleanly.
    for (int n = 0; n < good.size(); ++n) {
        // A failed load may leave a channel half filled, so each length starts with a new one. The
        // loop stops one byte short of the full record.
        auto c = qz::createVariable<TqzChannelXY>();
        EXPECT_THROW(load(*c, good.left(n)), qz::EReadError) << n;
    }

    // Counts larger than the bytes left: the class name, then the x array.
    QByteArray hugeText = good;
    // As a count of doubles this means 2^30 * 8 = 2^33 bytes, which wraps to 0 in 32 bits. The
    // comparison with the bytes left has to be made in a wider type, or it would let the count
    // through.
    const int32_t huge = 0x40000000;
    std::memcpy(hugeText.data() + 76, &huge, 4);
    EXPECT_THROW(load(*xy, hugeText), qz::EReadError);
    QByteArray hugeArray = good;
    // The record ends with the x and y arrays, each a 4-byte count and three 8-byte values. That
    // is 2 * 28 = 56 bytes, so the count of x lies 56 bytes before the end.
    const int arrayAt = good.size() - 2 * (4 + 3 * 8);
    std::memcpy(hugeArray.data() + arrayAt, &huge, 4);
    EXPECT_THROW(load(*xy, hugeArray), qz::EReadError);
    // A negative count is smaller than the number of bytes left, so an upper limit alone does not
    // catch it.
    const int32_t negative = -1;
    std::memcpy(hugeArray.data() + arrayAt, &negative, 4);
    EXPECT_THROW(load(*xy, hugeArray), qz::EReadError);
}

TEST(ChannelRecord, XYRoundTripThroughADevice)
{
    auto c = fixtureChannel();
    // 0.125 has an exact binary form and differs from the default of 1, so a spacing that was not
    // stored would be noticed.
    c->SetxDelta(0.125);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    c->SaveToStream(buffer);
    c->SaveToStream(buffer); // two records one after the other
    buffer.seek(0);
    // The second load succeeds only if the first stopped exactly at the end of its record, because
    // reading begins with a check of the marker.
    for (int i = 0; i < 2; ++i) {
        auto back = qz::createVariable<TqzChannelXY>();
        back->LoadFromStream(buffer);
        EXPECT_EQ(back->xDelta(), 0.125);
        EXPECT_EQ(back->Name(), c->Name());
        EXPECT_EQ(back->Count(), 3);
    }
    EXPECT_TRUE(buffer.atEnd());
}
