// Stream format versions 1 and 2 over many records: the record loops fill the channels' arrays
// window by window, with their pages made ahead on other threads, and grow them when a channel
// holds more records than the file's size let expect. Every sample is checked, through a large
// and an odd small buffer, against what the records say.

#include "qz/qzData/qzDataFilerZerinStreaming1.h"
#include "qz/qzData/qzPageMaker.h"
#include "tools/ylfgen/ylfGen.h"

#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace qz::ylfgen;

namespace {

constexpr int64_t S = DefaultStartMs; // the builders' file start, ms

struct Expected {
    std::vector<double> x, y, status;
    void add(int64_t t, double value, double s)
    {
        x.push_back((static_cast<double>(t) - static_cast<double>(S)) / 1000.0);
        y.push_back(value);
        status.push_back(s);
    }
};

std::unique_ptr<TqzDataFilerZerinStreaming> loadFile(
    const QTemporaryDir& dir, const QByteArray& bytes, int bufferSize, bool status = true)
{
    const QString path = dir.filePath(QStringLiteral("large.ylf"));
    qztest::writeFile(path, bytes);
    auto f = TqzDataFilerZerinFactory::CreateFiler(path);
    f->SetBufferSize(bufferSize);
    f->SetImportStatusChannels(status);
    EXPECT_TRUE(f->Load());
    EXPECT_FALSE(f->Partial());
    return f;
}

// Compares whole arrays: one message for the first difference instead of one per sample.
void expectArray(const TqzDoubleData& d, const std::vector<double>& want, const char* what)
{
    ASSERT_EQ(d.Count(), static_cast<int>(want.size())) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::memcmp(d.pData() + i, &want[i], sizeof(double)) != 0) {
            ADD_FAILURE() << what << " differs at " << i << ": " << d.pData()[i] << " != " << want[i];
            return;
        }
    }
}

void expectChannel(const TqzDataFilerZerinStreaming& f, const QString& name, const Expected& e, bool status)
{
    SCOPED_TRACE(name.toStdString());
    auto* c = qobject_cast<TqzChannelXY*>(f.ChannelsByName(name));
    ASSERT_TRUE(c);
    expectArray(c->DataX(), e.x, "x");
    expectArray(c->DataY(), e.y, "y");
    auto* s = qobject_cast<TqzChannelXY*>(f.ChannelsByName(name + QStringLiteral(".status")));
    ASSERT_EQ(s != nullptr, status);
    if (s) {
        expectArray(s->DataX(), e.x, "status x");
        expectArray(s->DataY(), e.status, "status y");
    }
}

} // namespace

TEST(YlfLegacyLarge, Version1RecordsOverManyWindows)
{
    const std::vector<LegacyChannel> ch = { { QStringLiteral("tsv_double"), QStringLiteral("a"), 0 },
        { QStringLiteral("tv_double"), QStringLiteral("b"), 1 }, { QStringLiteral("tsv_bool"), QStringLiteral("c"), 2 },
        { QStringLiteral("tsv_uint32"), QStringLiteral("d"), 3 },
        { QStringLiteral("tsv_string"), QStringLiteral("e"), 4 } };
    // Channel "a" has nine records of ten: far more than a fifth of the file's records, so its
    // arrays grow while the page makers are at work on them.
    Bytes b;
    b.raw(legacyHeaderBytes(1, ch));
    std::map<QString, Expected> want;
    for (int k = 0; k < 330000; ++k) {
        const int64_t t = S - 5 + k;
        switch (k % 10) {
        case 3:
            b.u16(1).i64(t).f64(-0.5 * k);
            want[QStringLiteral("b")].add(t, -0.5 * k, 0);
            break;
        case 6:
            b.u16(2).i64(t).i32(k).u8(static_cast<uint8_t>(k));
            want[QStringLiteral("c")].add(t, static_cast<uint8_t>(k), k);
            break;
        case 8:
            b.u16(3).i64(t).i32(-k).u32(0xFFFFFF00u + (k & 0xFF));
            want[QStringLiteral("d")].add(t, 0xFFFFFF00u + (k & 0xFF), -k);
            break;
        case 9:
            if (k % 1000 == 999) {
                b.u16(4).i64(t).i32(7).i32(2).raw("ok");
                want[QStringLiteral("e")].add(t, 0, 7);
                break;
            }
            [[fallthrough]];
        default:
            b.u16(0).i64(t).i32(k & 15).f64(k * 0.25 + 1e-3);
            want[QStringLiteral("a")].add(t, k * 0.25 + 1e-3, k & 15);
        }
    }
    QTemporaryDir dir;
    for (int bufferSize : { 100000, 4099 }) {
        for (bool status : { true, false }) {
            SCOPED_TRACE(testing::Message() << "buffer " << bufferSize << ", status " << status);
            const auto f = loadFile(dir, b.bytes(), bufferSize, status);
            for (const char* name : { "a", "c", "d", "e" })
                expectChannel(*f, QLatin1String(name), want[QLatin1String(name)], status);
            expectChannel(*f, QStringLiteral("b"), want[QStringLiteral("b")], false);
        }
    }
}

TEST(YlfLegacyLarge, Version2RecordsOverManyWindows)
{
    const std::vector<LegacyChannel> ch = { { QStringLiteral("double"), QStringLiteral("p"), 0 },
        { QStringLiteral("double"), QStringLiteral("q"), 1 } };
    Bytes b;
    b.raw(legacyHeaderBytes(2, ch));
    Expected p, q;
    int64_t tp = S, tq = S + 7;
    double vp = 0;
    b.u8(0x0B).u16(1).i64(tq).f64(-1); // q: number, time, value
    q.add(tq, -1, 0);
    b.u8(0x0B).u16(0).i64(tp).f64(vp);
    p.add(tp, vp, 0);
    // Mostly channel p without its number: 2 to 14 bytes a record, far more records than 12
    // bytes each would give, so p's arrays grow while the page makers are at work on them.
    for (int k = 1; k < 600000; ++k) {
        if (k % 97 == 0) {
            tq += 3;
            b.u8(0x09).u16(1).u8(3).f64(k); // q: number, increment, value
            q.add(tq, k, 0);
            b.u8(0x03).u16(0).i64(tp += 1000); // back to p with a full time, its last value
            p.add(tp, vp, 0);
            continue;
        }
        const int increment = k % 50 == 0 ? 0 : 1 + k % 3;
        const bool value = k % 4 != 0;
        const bool skip = k % 7 == 0;
        b.u8(static_cast<uint8_t>((value ? 0x08 : 0) | (skip ? 0x04 : 0))).u8(static_cast<uint8_t>(increment));
        if (skip)
            b.u32(0xDEADBEEF);
        if (value)
            b.f64(vp = k * 0.125);
        tp += increment;
        if (increment != 0) // an increment of 0 only changes the value
            p.add(tp, vp, 0);
    }
    QTemporaryDir dir;
    for (int bufferSize : { 100000, 4099 }) {
        SCOPED_TRACE(bufferSize);
        const auto f = loadFile(dir, b.bytes(), bufferSize);
        expectChannel(*f, QStringLiteral("p"), p, false);
        expectChannel(*f, QStringLiteral("q"), q, false);
    }
}

// The page maker prepares memory without changing it, also when a range is forgotten before it
// was made, and makes ranges whatever their alignment.
TEST(PageMaker, KeepsContents)
{
    constexpr size_t n = size_t(12) << 20;
    std::vector<unsigned char> block(n + 123);
    for (size_t i = 0; i < block.size(); i += 4096)
        block[i] = static_cast<unsigned char>(i / 4096 + 1);
    {
        TqzPageMaker pages;
        pages.Make(block.data() + 1, n / 2, 1);
        pages.Make(block.data() + n / 2 + 1, n / 2 + 100, 0);
        pages.Make(block.data(), 10, 2); // less than a page: nothing
        pages.Forget(block.data() + n / 2, n / 4);
        pages.Make(block.data() + n / 2, n / 4, 3);
        TqzPageMaker::MakeNow(block.data() + 7, 3 * 4096);
    } // the rest is dropped or made
    for (size_t i = 0; i < block.size(); ++i) {
        const unsigned char want = i % 4096 == 0 ? static_cast<unsigned char>(i / 4096 + 1) : 0;
        ASSERT_EQ(block[i], want) << i;
    }
}
