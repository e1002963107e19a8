// The SENT frame decoder: the telegram table of status bits and value rules, the start-time
// rule under the local zone the test runs in (CTest runs it under UTC and Europe/Berlin), and a
// block with a trailing partial record.

#include "base/qzDateTime.h"
#include "qz/qzApps/core/qzNuvoSentDecoder.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtEndian>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

struct Point {
    TqzSentChannel* channel;
    std::int64_t t;
    double v;
};

QByteArray record(std::int64_t ts, std::uint16_t status, std::uint16_t v1, std::uint16_t v2 = 0, std::uint16_t v3 = 0)
{
    QByteArray b(16, '\0');
    qToLittleEndian<qint64>(ts, b.data());
    qToLittleEndian<quint16>(status, b.data() + 8);
    qToLittleEndian<quint16>(v1, b.data() + 10);
    qToLittleEndian<quint16>(v2, b.data() + 12);
    qToLittleEndian<quint16>(v3, b.data() + 14);
    return b;
}

constexpr std::uint16_t kSlow = 1 << 5, kExternal = 2 << 5, kUnknown = 3 << 5;
constexpr std::uint16_t kCrc = 1 << 7, kCounter = 1 << 8, kNibble = 1 << 9, kS0 = 1 << 10, kS1 = 1 << 11;

class SentTelegramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sensor 1: secure, one fast channel of one 12-bit field (signed), a slow channel 5
        // (signed) and 6 (unsigned). Sensor 2: not secure, three fast channels of one unsigned
        // 12-bit field each. Sensor 3: secure without a fast channel.
        auto s1 = std::make_unique<TqzSentSensor>();
        s1->SensorID = 1;
        s1->TickTimeChannel()->ScaleFactor = 0.5;
        s1->HighLevelChannel()->Offset = 1;
        auto f = std::make_unique<TqzSentFastChannel>();
        auto sub = std::make_unique<TqzSentFastSubChannel>(f.get());
        sub->BitCount = 12;
        sub->ScaleFactor = 2;
        sub->Offset = 10;
        sub->Name = QStringLiteral("Druck");
        fastSub = sub.get();
        f->SubChannels.push_back(std::move(sub));
        s1->ChannelList.push_back(std::move(f));
        for (int id : { 5, 6 }) {
            auto slow = std::make_unique<TqzSentSlowChannel>();
            slow->ChannelID = id;
            slow->PrefixSign = id == 5 ? SIGNED : UNSIGNED;
            s1->ChannelList.push_back(std::move(slow));
        }
        sensor1 = s1.get();
        config.SensorList.push_back(std::move(s1));

        auto s2 = std::make_unique<TqzSentSensor>();
        s2->SensorID = 2;
        s2->SetSecure(false);
        for (int i = 0; i < 3; ++i) {
            auto fc = std::make_unique<TqzSentFastChannel>();
            auto sc = std::make_unique<TqzSentFastSubChannel>(fc.get());
            sc->BitCount = 12;
            sc->PrefixSign = UNSIGNED;
            fast2[i] = sc.get();
            fc->SubChannels.push_back(std::move(sc));
            s2->ChannelList.push_back(std::move(fc));
        }
        config.SensorList.push_back(std::move(s2));
        config.SensorList.push_back(std::make_unique<TqzSentSensor>());
        config.SensorList.back()->SensorID = 3;
    }

    std::vector<Point> decode(const QByteArray& block, std::int64_t start = 0, bool zero = false)
    {
        std::vector<Point> out;
        TqzSentTelegramDecoder d(&config, [&](TqzSentChannel* c, std::int64_t t, double v) {
            out.push_back({ c, t, v });
        });
        d.SetStartNs(start);
        d.SetReplaceZeroValues(zero);
        lastRest = d.Decode(block);
        return out;
    }
    // The values a channel got.
    static std::vector<double> of(const std::vector<Point>& pts, const TqzSentChannel* c)
    {
        std::vector<double> v;
        for (const Point& p : pts)
            if (p.channel == c)
                v.push_back(p.v);
        return v;
    }

    TqzSentConfig config;
    TqzSentSensor* sensor1 = nullptr;
    TqzSentFastSubChannel* fastSub = nullptr;
    TqzSentFastSubChannel* fast2[3] = {};
    int lastRest = 0;
};

TEST_F(SentTelegramTest, FastFramesOfASecureSensor)
{
    using V = std::vector<double>;
    // Nibble error: only the MSN channel gets a point.
    auto p = decode(record(100, 1 | kNibble | kCrc, 0x0FFF));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].channel, sensor1->MSNChannel());
    EXPECT_EQ(p[0].v, 1);
    // Counter error: MSN 0, counter 1, nothing else.
    p = decode(record(100, 1 | kCounter, 0x0FFF));
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(of(p, sensor1->CountChannel()), V { 1 });
    // CRC error: MSN, counter, CRC and no status or value.
    p = decode(record(100, 1 | kCrc, 0x0FFF));
    EXPECT_EQ(p.size(), 3u);
    EXPECT_EQ(of(p, sensor1->CRCChannel()), V { 1 });
    // A clean frame: 0x0FFF signed is -1; status bits and the tick time follow.
    p = decode(record(100, 1 | kS1, 0x0FFF, 0, 8));
    EXPECT_EQ(of(p, fastSub), V { -1 * 2 + 10 });
    EXPECT_EQ(of(p, sensor1->StatusChannelZERO()), V { 0 });
    EXPECT_EQ(of(p, sensor1->StatusChannelONE()), V { 1 });
    EXPECT_EQ(of(p, sensor1->TickTimeChannel()), V { 4 });
    fastSub->PrefixSign = UNSIGNED;
    EXPECT_EQ(of(decode(record(100, 1 | kS0, 0x0FFF)), fastSub), V { 4095 * 2 + 10 });
    fastSub->PrefixSign = ASCII;
    EXPECT_TRUE(of(decode(record(100, 1, 0x0FFF)), fastSub).empty());
    // A secure sensor without a fast channel: status values only.
    p = decode(record(100, 3, 0x0FFF));
    EXPECT_EQ(p.size(), 6u);
}

TEST_F(SentTelegramTest, FurtherFastChannelsSlowAndExternalFrames)
{
    using V = std::vector<double>;
    auto p = decode(record(100, 2, 0x0123, 0x0456));
    EXPECT_EQ(of(p, fast2[0]), V { 0x123 });
    EXPECT_EQ(of(p, fast2[1]), V { 0x456 });
    EXPECT_EQ(of(p, fast2[2]), V { 0x456 });
    // No MSN or counter values for a sensor that is not secure.
    EXPECT_TRUE(of(p, config.FindSensorByID(2)->MSNChannel()).empty());

    TqzSentSlowChannel* slow5 = nullptr;
    TqzSentSlowChannel* slow6 = nullptr;
    ASSERT_TRUE(config.GetSlowChannelByID(1, 5, slow5) && config.GetSlowChannelByID(1, 6, slow6));
    p = decode(
        record(100, 1 | kSlow | kCrc, 5, 0x800) + record(100, 1 | kSlow, 6, 0x800) + record(100, 1 | kSlow, 7, 1));
    EXPECT_EQ(of(p, slow5), V { -2048 });
    EXPECT_EQ(of(p, slow5->CRCChannel.get()), V { 1 });
    EXPECT_EQ(of(p, slow6), V { 2048 });
    EXPECT_EQ(p.size(), 4u); // slow id 7 has no channel

    p = decode(record(100, 1 | kExternal, 3, 4, 5));
    EXPECT_EQ(of(p, sensor1->HighLevelChannel()), V { 4 });
    EXPECT_EQ(of(p, sensor1->LowLevelChannel()), V { 4 });
    EXPECT_EQ(of(p, sensor1->SensorSupplyChannel()), V { 5 });
    // Unknown kind and unknown sensor: nothing.
    EXPECT_TRUE(decode(record(100, 1 | kUnknown, 3) + record(100, 9, 3)).empty());
}

TEST_F(SentTelegramTest, ZeroRuleStartTimeAndPartialRecords)
{
    using V = std::vector<double>;
    fastSub->PrefixSign = UNSIGNED;
    fastSub->ScaleFactor = 1;
    fastSub->Offset = 0;
    auto p = decode(record(100, 1, 0) + record(101, 1, 5) + record(102, 1, 0), 0, true);
    EXPECT_EQ(of(p, fastSub), (V { -1, 5, 5 }));
    EXPECT_EQ(of(decode(record(100, 1, 0), 0, false), fastSub), V { 0 });

    // One nanosecond before the start is dropped, exactly at it kept.
    p = decode(record(999, 1, 7) + record(1000, 1, 8), 1000);
    EXPECT_EQ(of(p, fastSub), V { 8 });
    EXPECT_EQ(p.front().t, 1000);

    // 40 bytes: two records and a rest of 8.
    p = decode(record(100, 2, 1) + record(100, 2, 2) + QByteArray(8, '\x01'));
    EXPECT_EQ(lastRest, 8);
    EXPECT_EQ(of(p, fast2[0]), (V { 1, 2 }));
    EXPECT_TRUE(decode(QByteArray(15, '\0')).empty());
    EXPECT_EQ(lastRest, 15);
}

TEST(SentStartTime, LocalStartBecomesUtcNanoseconds)
{
    // Summer and winter wall-clock times in the zone the test runs in.
    const struct {
        QDate date;
        int berlinOffsetH;
    } cases[] = { { QDate(2026, 7, 1), 2 }, { QDate(2026, 1, 15), 1 } };
    const QByteArray tz = qgetenv("TZ");
    for (const auto& c : cases) {
        const TDateTime local = qz::QDateTimeToDateTime(QDateTime(c.date, QTime(12, 0, 0, 250), Qt::UTC));
        const std::int64_t utcNoon = QDateTime(c.date, QTime(12, 0, 0, 250), Qt::UTC).toMSecsSinceEpoch() * 1000000;
        int offsetH = 0;
        if (tz == "Europe/Berlin")
            offsetH = c.berlinOffsetH;
        else if (tz != "UTC")
            offsetH = QDateTime(c.date, QTime(12, 0), Qt::LocalTime).offsetFromUtc() / 3600;
        // A date-time value resolves about a microsecond at this distance from its epoch.
        const std::int64_t diff = SentStartNs(local) - (utcNoon - std::int64_t(offsetH) * 3600 * 1000000000);
        EXPECT_LT(std::llabs(diff), 1000) << c.date.toString().toStdString() << " " << diff;
    }
    EXPECT_EQ(TqzSentUtils::SignExtend(0x800, 12), -2048);
    EXPECT_EQ(TqzSentUtils::SignExtend(0x7FF, 12), 2047);
    EXPECT_EQ(TqzSentUtils::SignExtend(1, 1), -1);
    EXPECT_EQ(TqzSentUtils::SignExtend(0xFFFF, 16), -1);
}

} // namespace
