// The seismic and vibration block decoders on blocks written by Python's struct module
// (fixtures/make_blocks.py): row widths, inactive columns, positions beyond the channels, the
// remainder line, zero fill, refused column counts, short blocks that wait or are complete, the
// first block's spacing and trigger time, the announcement and the room of the channels.

#include "../../qzDevices/core/device_test_helpers.h"
#include "qz/qzApps/core/qzNuvoAvalancheApps.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"
#include "qz/qzApps/core/qzNuvoWendalVmsApp.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "support/testutil.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One nanosecond below the next full second, so cutting and rounding give different seconds: a
// seismic channel must end up with 1700000000 s, not 1700000001 s, while a vibration channel keeps
// every digit.
constexpr int64_t kTime = 1700000000999999999;

// A file that does not open is only a non-fatal failure here; the caller then goes on with an
// empty block.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(QZ_SOURCE_ROOT "/tests/qz/qzApps/core/fixtures/%1.bin").arg(QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Row and column can both be read back from a value: row 2 of column 3 is 3002.5, so a swapped or
// shifted column shows at once. The half and the sizes used here fit a 32-bit float exactly, which
// is why the tests may compare with EXPECT_EQ.
double value(int row, int column)
{
    return row + 1000.0 * column + 0.5;
}

enum Kind { Seismic, Vibration };

// An app with `channels` channels, of which those in `inactive` are off, and its decoder.
struct Rig {
    // The order matters: the active flags are set before RecreateChannels, and the handler is in
    // place before its callback is assigned. The width counts for the seismic handler only; the
    // vibration handler gets none, as its blocks bring their own column count.
    Rig(Kind kind, int width, int channels, std::vector<int> inactive = {})
    {
        app.SetActive(true);
        app.SetChannelCount(channels);
        for (int i : inactive)
            app.Channels()->Items(i)->SetActive(false);
        if (kind == Seismic)
            app.SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(&app, width));
        else
            app.SetDataHandler(std::make_unique<TNuvoDIN4150DataHandler>(&app));
        app.DataHandler()->RecreateChannels();
        // The callback keeps the address of this Rig, so a Rig must stay where it was built and
        // not be copied or moved.
        app.DataHandler()->OnAppendData = [this](QObject* sender, TqzVariableBase* ch, int first, int last) {
            EXPECT_EQ(sender, app.DataHandler());
            appended.push_back({ ch, first, last });
        };
    }
    // Bytes left over from an earlier feed stay in front of the new ones, as in a running
    // connection. The lock is checked after every feed, so a path that refuses a block or waits
    // for more must release the buffer too.
    void feed(const QByteArray& bytes)
    {
        buffer.Append(bytes.constData(), int(bytes.size()));
        app.DataHandler()->AppendBufferToChannel(buffer);
        EXPECT_FALSE(buffer.BufferLocked());
    }
    // Gives null when the data of the channel is not a TqzChannelSimple. The index must be below
    // the channel count the Rig was built with.
    TqzChannelSimple* channel(int i) { return qobject_cast<TqzChannelSimple*>(app.Channels()->Items(i)->Data()); }

    // Both indices are inclusive rows of the channel: three rows appended to an empty one are
    // first 0, last 2.
    struct Append {
        TqzVariableBase* channel;
        int first, last;
    };
    // Declared before the app, so it is listening when the app is constructed and is destroyed
    // after it.
    devtest::LogLines log;
    TNuvoApp app;
    TNuvoDevicesBuffer buffer { 1 << 16 };
    std::vector<Append> appended;
};

// One row of the table. The columns list needs one entry for each app channel, since the test
// indexes it by channel number. A refused block has rows 0 and left 0, because it is consumed; a
// waiting block has rows 0 and its bytes still in left.
struct DecoderCase {
    const char* name;
    Kind kind;
    int width; // values a row (seismic)
    int channels;
    std::vector<int> inactive;
    const char* block;
    int rows; // rows each receiving channel gets
    std::vector<int> columns; // per app channel: its column, -1 nothing, -2 zero fill
    QString error; // the start of the error line, empty for none
    int left; // bytes left in the buffer
};

void PrintTo(const DecoderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The first placeholder takes the handler's class name, the second the number of bytes over. It
// must stand above the table, whose initialisation uses it.
const QString kRest
    = QStringLiteral("INTERNAL ERROR: %1.AppendDataToBuffer: Modulo des Puffers ergab einen Rest von: %2");

// Sizes behind the cases: a seismic block is 16 header bytes plus 4 per value, so one row of width
// 4 needs 32 bytes and 31 wait. A vibration header has 22 bytes, so 30 bytes complete a row of two
// columns (22 + 8) but not one of three (22 + 12). Surplus columns are dropped for seismic blocks,
// while a vibration block with more columns than channels is refused whole. Active channels beyond
// the vibration columns get zeros, inactive ones nothing.
const DecoderCase kDecoderCases[] = {
    { "SeismicOneRowIn32Bytes", Seismic, 4, 4, {}, "seismic_w4_r1", 1, { 0, 1, 2, 3 }, "", 0 },
    { "Seismic31BytesWait", Seismic, 4, 4, {}, "seismic_w4_31", 0, { -1, -1, -1, -1 }, "", 31 },
    { "SeismicRemainder", Seismic, 8, 8, {}, "seismic_w8_rest6", 2, { 0, 1, 2, 3, 4, 5, 6, 7 },
        kRest.arg("TNuvoDezOdiDataHandler").arg(6), 0 },
    { "SeismicInactiveColumnAndBeyond", Seismic, 8, 4, { 1 }, "seismic_w8_r3", 3, { 0, -1, 2, 3 }, "", 0 },
    { "SeismicWidth24", Seismic, 24, 24, {}, "seismic_w24_r10", 10,
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 }, "", 0 },
    { "SeismicWidth16FewerChannels", Seismic, 16, 3, {}, "seismic_w16_r2", 2, { 0, 1, 2 }, "", 0 },
    { "VibrationExactRows", Vibration, 0, 8, {}, "vibration_n8_r3", 3, { 0, 1, 2, 3, 4, 5, 6, 7 }, "", 0 },
    { "VibrationOneByteMore", Vibration, 0, 8, {}, "vibration_n8_r3_plus1", 3, { 0, 1, 2, 3, 4, 5, 6, 7 },
        kRest.arg("TNuvoDIN4150DataHandler").arg(1), 0 },
    { "VibrationZeroFill", Vibration, 0, 8, { 7 }, "vibration_n6_r2", 2, { 0, 1, 2, 3, 4, 5, -2, -1 }, "", 0 },
    { "VibrationInactiveColumn", Vibration, 0, 4, { 1 }, "vibration_n4_r2", 2, { 0, -1, 2, 3 }, "", 0 },
    { "VibrationNoColumns", Vibration, 0, 8, {}, "vibration_n0", 0, { -1, -1, -1, -1, -1, -1, -1, -1 },
        "TNuvoDIN4150DataHandler: ein Datenblock mit 0 Spalten", 0 },
    { "VibrationMoreColumnsThanChannels", Vibration, 0, 8, {}, "vibration_n9_r1", 0, { -1, -1, -1, -1, -1, -1, -1, -1 },
        "TNuvoDIN4150DataHandler: ein Datenblock mit 9 Spalten", 0 },
    { "VibrationShortCompleteOneColumn", Vibration, 0, 2, {}, "vibration_n1_r1", 1, { 0, -2 }, "", 0 },
    { "VibrationShortCompleteTwoColumns", Vibration, 0, 2, {}, "vibration_n2_r1", 1, { 0, 1 }, "", 0 },
    { "VibrationShortIncompleteWaits", Vibration, 0, 4, {}, "vibration_n3_short", 0, { -1, -1, -1, -1 }, "", 30 },
};

class DecoderTable : public ::testing::TestWithParam<DecoderCase> { };

TEST_P(DecoderTable, Decodes)
{
    const DecoderCase& c = GetParam();
    Rig rig(c.kind, c.width, c.channels, c.inactive);
    rig.feed(fixture(c.block));
    EXPECT_EQ(rig.buffer.BufferCount(), c.left);
    const QStringList errors = rig.log.at(lml_error);
    // Either no error line at all or exactly one, so a message repeated for each channel or row
    // would fail.
    if (c.error.isEmpty())
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    else
        EXPECT_TRUE(errors.size() == 1 && errors.at(0).startsWith(c.error)) << errors.join('\n').toStdString();
    for (int i = 0; i < c.channels; ++i) {
        TqzChannelSimple* ch = rig.channel(i);
        ASSERT_NE(ch, nullptr);
        const int col = c.columns[std::size_t(i)];
        // A zero filled channel (-2) must have as many rows as the others, so that all active
        // channels stay equally long.
        ASSERT_EQ(ch->GetCount(), col == -1 ? 0 : c.rows) << "channel " << i;
        for (int r = 0; r < ch->GetCount(); ++r)
            EXPECT_EQ(ch->GetValueY(r), col == -2 ? 0.0 : value(r, col)) << "channel " << i << " row " << r;
        if (col != -1) {
            EXPECT_DOUBLE_EQ(ch->xDelta(), 0.002);
            // Seismic channels keep the whole second only, vibration channels the full nanosecond
            // time.
            EXPECT_EQ(ch->TriggerTimeNs(), c.kind == Seismic ? 1700000000000000000 : kTime);
        }
    }
    // One announcement per channel that received values, (first, last) in that order.
    if (c.rows > 0 && c.left == 0) {
        // Inactive channels must not be announced; zero filled ones must be.
        ASSERT_EQ(rig.appended.size(),
            std::size_t(std::count_if(c.columns.begin(), c.columns.end(), [](int col) { return col != -1; })));
        for (const auto& a : rig.appended) {
            EXPECT_EQ(a.first, 0);
            EXPECT_EQ(a.last, c.rows - 1);
            EXPECT_EQ(a.channel->NotifyIndex1(), 0);
            // This end index lies one past the last row, unlike a.last: with three rows it is 3
            // while a.last is 2.
            EXPECT_EQ(a.channel->NotifyIndex2(), c.rows);
        }
    } else {
        EXPECT_TRUE(rig.appended.empty());
    }
}

// The case names become test names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Blocks, DecoderTable, ::testing::ValuesIn(kDecoderCases),
    [](const auto& info) { return std::string(info.param.name); });

// A seismic block: the header time, the spacing, then `rows` rows of `width` floats.
QByteArray seismicBlock(int64_t timeNs, uint32_t spacingNs, int width, int rows)
{
    // Bytes 8 to 11 of the header are not written below and stay zero. Values follow row by row:
    // at width 8, row 1 column 2 lies at 16 + 4 * (8 + 2) = 56.
    QByteArray b(16 + 4 * width * rows, '\0');
    qToLittleEndian<qint64>(timeNs, b.data());
    qToLittleEndian<quint32>(spacingNs, b.data() + 12);
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < width; ++j)
            qToLittleEndian<float>(float(value(r, j)), b.data() + 16 + 4 * (width * r + j));
    return b;
}

TEST(Decoders, FirstSampleStandsAtItsHeaderTime)
{
    // The trigger time keeps whole seconds; the fraction goes into the x offset, so trigger time
    // plus x(0) is the header time to the ns, for every app that decodes the seismic block.
    constexpr int64_t kHeader = 1700000000600000000; // x.6 s
    // Factories instead of finished apps, so that each app is built after its own log has been set
    // up.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TNuvoApp>()> make;
    };
    const Case cases[] = {
        { "seismic logger", [] { return std::make_unique<TNuvoDezOdiApp>(); } },
        { "valve monitoring", [] { return std::make_unique<TNuvoWendalVmsApp>(); } },
        { "avalanche box", [] { return std::make_unique<TNuvoVaveradirIriApp>(); } },
        { "traffic light", [] { return std::make_unique<TNuvoTrafficLightApp>(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devtest::LogLines log;
        std::unique_ptr<TNuvoApp> app = c.make();
        app->SetActive(true);
        // Each app brings its own handler; the cast proves that it is the seismic one, whose
        // element count gives the row width the block must have.
        auto* decoder = qobject_cast<TNuvoDezOdiDataHandler*>(app->DataHandler());
        ASSERT_NE(decoder, nullptr);
        app->DataHandler()->RecreateChannels();
        TNuvoDevicesBuffer buffer { 1 << 16 };
        const QByteArray block = seismicBlock(kHeader, 2000000, decoder->BufferElementCount(), 3);
        buffer.Append(block.constData(), int(block.size()));
        app->DataHandler()->AppendBufferToChannel(buffer);
        // Without this check an app with no channels would pass, as the loop would test nothing.
        ASSERT_GT(app->Channels()->Count(), 0);
        for (int i = 0; i < app->Channels()->Count(); ++i) {
            auto* ch = qobject_cast<TqzChannelSimple*>(app->Channels()->Items(i)->Data());
            ASSERT_NE(ch, nullptr);
            ASSERT_EQ(ch->GetCount(), 3) << i;
            EXPECT_EQ(ch->TriggerTimeNs(), 1700000000000000000) << i;
            // The x offset is 0.6 s here, which a double cannot hold exactly; rounding to whole
            // nanoseconds gives 600000000 back.
            EXPECT_EQ(ch->TriggerTimeNs() + std::llround(ch->GetValueX(0) * 1e9), kHeader) << i;
            // Two steps of 2 ms lie between rows 0 and 2. The difference is taken because x(0) is
            // not zero.
            EXPECT_EQ(std::llround((ch->GetValueX(2) - ch->GetValueX(0)) * 1e9), 4000000) << i;
        }
    }
}

TEST(Decoders, LaterHeadersKeepSpacingAndTriggerTime)
{
    // The first active channel decides which block is the first: channel 0 is off here.
    Rig rig(Seismic, 8, 8, { 0 });
    rig.feed(fixture("seismic_w8_r3"));
    // Drops the announcements of the first block, so the checks below see those of the second
    // alone.
    rig.appended.clear();
    rig.feed(fixture("seismic_w8_r2_later"));
    TqzChannelSimple* ch = rig.channel(1);
    ASSERT_EQ(ch->GetCount(), 5);
    EXPECT_DOUBLE_EQ(ch->xDelta(), 0.002);
    EXPECT_EQ(ch->TriggerTimeNs(), 1700000000000000000);
    // Row 3 of the channel is row 0 of the second block, still from column 1 although channel 0 is
    // off: columns are not moved up.
    EXPECT_EQ(ch->GetValueY(3), value(0, 1));
    EXPECT_EQ(ch->iTag(), 3);
    ASSERT_FALSE(rig.appended.empty());
    EXPECT_EQ(rig.appended.back().first, 3);
    EXPECT_EQ(rig.appended.back().last, 4);
    // 80 bytes are the 16 of the header plus two rows of 8 floats.
    EXPECT_TRUE(rig.log.at(lml_debug).contains("AppendBuffer: 80 Byte im Puffer"));
}

// A spacing of 0 or below has no time axis: the block is refused with a message.
TEST(Decoders, ASpacingOfZeroOrBelowIsRefused)
{
    struct Case {
        const char* name;
        Kind kind;
        const char* block;
        int64_t spacing;
    };
    const Case cases[] = {
        { "seismic zero", Seismic, "seismic_w8_r3", 0 },
        { "vibration zero", Vibration, "vibration_n8_r3", 0 },
        { "vibration negative", Vibration, "vibration_n8_r3", -2000000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.kind, 8, 8);
        QByteArray block = fixture(c.block);
        // Both headers hold the spacing at byte 12: 32 bits for the seismic, 64 for the vibration.
        if (c.kind == Seismic) {
            // The seismic field is written as an unsigned number, so a spacing below zero is tried
            // with the vibration block only.
            const uint32_t v = uint32_t(c.spacing);
            std::memcpy(block.data() + 12, &v, 4);
        } else {
            std::memcpy(block.data() + 12, &c.spacing, 8);
        }
        rig.feed(block);
        EXPECT_EQ(rig.channel(0)->GetCount(), 0);
        EXPECT_TRUE(rig.appended.empty());
        // One message for the block, not one for each of the eight channels.
        EXPECT_EQ(rig.log.at(lml_error).filter("hat keine Zeitachse").size(), 1)
            << rig.log.all().join(u'\n').toStdString();
    }
}

TEST(Decoders, ClearedChannelsTakeTheNextHeader)
{
    Rig rig(Vibration, 0, 8);
    rig.feed(fixture("vibration_n8_r3"));
    // Emptying the channels makes the next block count as the first again, so its header time is
    // taken. The count of 3 below, not 6, shows that the old rows are gone.
    rig.app.DataHandler()->ClearData();
    QByteArray later = fixture("vibration_n8_r3");
    const int64_t t = kTime + 7;
    std::memcpy(later.data(), &t, 8);
    rig.feed(later);
    EXPECT_EQ(rig.channel(0)->GetCount(), 3);
    EXPECT_EQ(rig.channel(0)->TriggerTimeNs(), t);
}

TEST(Decoders, HandlerWithoutChannelsConsumesTheBlock)
{
    Rig rig(Seismic, 8, 0);
    rig.feed(fixture("seismic_w8_r3"));
    // The bytes must be taken out even though nobody receives them, else the buffer would fill up
    // with blocks.
    EXPECT_EQ(rig.buffer.BufferCount(), 0);
    EXPECT_TRUE(rig.appended.empty());
}

TEST(Decoders, RoomStartsAt100000AndGrowsGeometrically)
{
    Rig rig(Vibration, 0, 1);
    EXPECT_GE(rig.channel(0)->Capacity(), 100000);
    // Keeps only the 22 header bytes, which announce one column; 10000 zero values then follow, so
    // each feed is 40022 bytes and fits the buffer of 65536.
    const QByteArray block = fixture("vibration_n1_r1").left(22);
    QByteArray big = block;
    big.append(QByteArray(4 * 10000, '\0'));
    std::vector<int> capacities;
    for (int i = 0; i < 40; ++i) {
        rig.feed(big);
        // Notes a capacity only when it differs from the last one, so the list holds the start
        // value and each growth.
        if (capacities.empty() || capacities.back() != rig.channel(0)->Capacity())
            capacities.push_back(rig.channel(0)->Capacity());
        EXPECT_GE(rig.channel(0)->Capacity() - rig.channel(0)->GetCount(), 0);
    }
    EXPECT_EQ(rig.channel(0)->GetCount(), 400000);
    // Each growth gives room for at least 5000 more and at least half as much again.
    for (std::size_t i = 1; i < capacities.size(); ++i)
        EXPECT_GE(capacities[i], capacities[i - 1] * 3 / 2) << i;
    // Growing by half from 100000 passes 150000, 225000 and 337500 and ends at 506250, five
    // entries for 400000 values. Growing by a fixed 5000 would give far more.
    EXPECT_LE(capacities.size(), 6U);
}

} // namespace
