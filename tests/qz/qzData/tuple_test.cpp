// Tuples: the records byte by byte, loading and its refusals, the hysteresis filter, categories,
// statistics, texts and the registry of tuple classes.

#include "qz/qzData/qzTuple.h"

#include "base/qzBinaryStream.h"
#include "base/qzException.h"
#include "base/qzFormatSettings.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The tuple magic in the binary GUID layout, written out by hand.
const QByteArray kTupleMagic = QByteArray::fromHex("B7E23212A21ECC458D662B87CBF66B53");

// Copies the bytes as they lie in memory, which gives little endian order on a little endian host:
// 100 becomes 64 00 00 00.
QByteArray le32(int32_t v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

QByteArray le64(double v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 8);
}

// The writer appends to b, so the array returned is exactly one record without anything around it.
template <typename T> QByteArray save(const T& t)
{
    QByteArray b;
    qz::BinaryWriter w(b);
    t.SaveToStream(w);
    return b;
}

// Reading starts at the first byte, and a read error passes through to the caller.
template <typename T> void load(T& t, const QByteArray& b)
{
    qz::BinaryReader r(b);
    t.LoadFromStream(r);
}

// Only EReadError is turned into its text; another exception type escapes and fails the test. The
// fixed text at the end lets the caller tell a successful load from a refusal.
QString loadError(TqzTuple& t, const QByteArray& b)
{
    try {
        load(t, b);
    } catch (const qz::EReadError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The values 2 and 4 give whole numbers for all statistics: mean 3, deviation 1, product 8, sum 6.
std::unique_ptr<TqzTuple> sampleTuple()
{
    auto t = std::make_unique<TqzTuple>(2);
    t->Sett(1.5);
    t->Sety(0, 2);
    t->Sety(1, 4);
    return t;
}

// The record is magic (16 bytes), version (4), t (8), count (4) and 8 bytes for each value, so 32
// + 2 * 8 = 48.
TEST(Tuple, RecordIsByteExactAndLoadsBack)
{
    const QByteArray expected = kTupleMagic + le32(100) + le64(1.5) + le32(2) + le64(2.0) + le64(4.0);
    ASSERT_EQ(save(*sampleTuple()), expected);
    ASSERT_EQ(expected.size(), 48);

    TqzTuple back;
    load(back, expected);
    EXPECT_EQ(back.t(), 1.5);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.y(0), 2.0);
    EXPECT_EQ(back.y(1), 4.0);
    EXPECT_EQ(back.yMean(), 3.0);
    // The deviation divides by the number of values: sqrt((1 + 1) / 2) = 1. Dividing by n - 1
    // would give about 1.41.
    EXPECT_EQ(back.yStdDev(), 1.0);
    EXPECT_EQ(back.yProd(), 8.0);
    EXPECT_EQ(back.ySum(), 6.0);
    EXPECT_EQ(back.yMax(), 4.0);
    EXPECT_EQ(back.yMin(), 2.0);
}

TEST(Tuple, OlderStreamsWithTheMagicAsTextLoad)
{
    QByteArray b;
    const QString text = TqzTuple::MagicId;
    // The text goes in as UTF-16, two bytes per character, without length or terminator. The
    // loader must recognise this form as well as the 16 binary bytes, and the rest of the record
    // is the same.
    b.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    b += le32(100) + le64(-7.25) + le32(1) + le64(9.0);
    TqzTuple t;
    load(t, b);
    EXPECT_EQ(t.t(), -7.25);
    EXPECT_EQ(t.Values(), std::vector<double>({ 9.0 }));
}

TEST(Tuple, DamagedRecordsAreRefused)
{
    const QByteArray good = save(*sampleTuple());
    const QString magicMsg
        = QStringLiteral("Failure while reading data stream, expecting magic ID of class \"TqzTuple\".");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message; // empty: any read error
    };
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    // The offsets follow from the record layout: mid(20) skips magic and version, and left(40)
    // keeps the 32 bytes of header and only one of the two values. The huge count has a single
    // value behind it and must end as a read error too.
    const Case cases[] = {
        { "wrong magic", wrongMagic, magicMsg },
        { "version 199", kTupleMagic + le32(199) + good.mid(20),
            QStringLiteral(
                "Failure while reading data stream for class \"TqzTuple\", Version 1.99 is not supported.") },
        { "negative count", kTupleMagic + le32(100) + le64(1.0) + le32(-1), {} },
        { "count beyond the stream", kTupleMagic + le32(100) + le64(1.0) + le32(0x7FFFFFFF) + le64(1.0), {} },
        { "values cut short", good.left(40), {} },
        { "empty stream", QByteArray(), {} },
    };
    for (const Case& c : cases) {
        // The target already holds five values, so a refusal is also tried on a tuple that is in
        // use.
        TqzTuple t(5);
        const QString msg = loadError(t, c.bytes);
        EXPECT_NE(msg, QStringLiteral("(no error)")) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(msg, c.message) << c.name;
        }
    }
}

TEST(Tuple, VersionMessageUsesTheLocaleDecimalSeparator)
{
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    TqzTuple t;
    // The stream ends right after the version, so the version has to be refused before t and the
    // count are read.
    EXPECT_EQ(loadError(t, kTupleMagic + le32(199)),
        QStringLiteral("Failure while reading data stream for class \"TqzTuple\", Version 1,99 is not supported."));
}

TEST(Tuple, IntegerAndBooleanViews)
{
    TqzTuple t(3);
    t.Seti(0, 3);
    EXPECT_EQ(t.y(0), 3.0);
    t.Sety(1, -2.5);
    // A value of -2.5 reads as -3; cutting off or rounding half to even would both give -2.
    EXPECT_EQ(t.i(1), -3);
    t.Setb(2, true);
    EXPECT_EQ(t.y(2), 1.0);
    EXPECT_TRUE(t.b(2));
    t.Setb(2, false);
    EXPECT_FALSE(t.b(2));
    // Valid indexes are 0 to 2 here, and reading and writing both check the range.
    EXPECT_THROW(t.y(3), qz::ERangeError);
    EXPECT_THROW(t.Sety(-1, 0), qz::ERangeError);
}

TEST(Tuple, TimeAsDateTime)
{
    TqzTuple t;
    // The field t counts seconds from 1970, so half a day after day 25569 is 0.5 * 86400 = 43200.
    t.SettDT(25569.5); // 1970-01-01 12:00
    EXPECT_EQ(t.t(), 43200.0);
    EXPECT_EQ(t.tDT(), 25569.5);
}

// Without values the sum is 0 and the product 1, their neutral elements, while figures that have
// no meaning then are NaN. NaN is unequal to itself and needs isnan.
TEST(Tuple, StatisticsWithoutValues)
{
    TqzTuple t(0);
    EXPECT_TRUE(std::isnan(t.yMax()));
    EXPECT_TRUE(std::isnan(t.yMin()));
    EXPECT_TRUE(std::isnan(t.yMean()));
    EXPECT_TRUE(std::isnan(t.yStdDev()));
    EXPECT_EQ(t.ySum(), 0.0);
    EXPECT_EQ(t.yProd(), 1.0);
}

TEST(Tuple, TextFollowsTheLocale)
{
    const auto t = sampleTuple();
    {
        // The inner block ends the first setting before the German one starts. Only the decimal
        // sign changes; the separator between values stays a comma and a blank.
        qz::ScopedFormatSettings c(qz::FormatSettings::invariant());
        EXPECT_EQ(t->ToString(), QStringLiteral("t: 1.500, yVal(2.0, 4.0)"));
    }
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    EXPECT_EQ(t->ToString(), QStringLiteral("t: 1,500, yVal(2,0, 4,0)"));
}

TEST(Tuple, AssignCopyAndZero)
{
    const auto src = sampleTuple();
    TqzTuple dst(7);
    // The target takes over the size as well: seven values become two.
    dst.Assign(src.get());
    EXPECT_EQ(dst.t(), 1.5);
    EXPECT_EQ(dst.Values(), src->Values());

    auto copy = src->CreateCopy();
    EXPECT_STREQ(copy->metaObject()->className(), "TqzTuple");
    EXPECT_EQ(copy->Values(), src->Values());

    // Zero clears the values but keeps their number and t.
    dst.Zero();
    EXPECT_EQ(dst.Values(), std::vector<double>({ 0.0, 0.0 }));
    EXPECT_EQ(dst.t(), 1.5);

    TPersistent other;
    EXPECT_THROW(dst.Assign(&other), qz::EConvertError);
}

TEST(TupleHysteresis, FilterFollowsTheBand)
{
    TqzTupleHysteresis t(1);
    t.SetHysteresis(0, 1.0);
    const double inputs[] = { 1, 0.5, -0.2, 2 };
    const double outputs[] = { 1, 1, -0.2, 2 };
    const int slopes[] = { 1, 1, -1, 1 };
    for (int k = 0; k < 4; ++k) {
        t.Sety(0, inputs[k]);
        EXPECT_EQ(t.y(0), outputs[k]) << "step " << k;
        EXPECT_EQ(t.LastSlope(0), slopes[k]) << "step " << k;
        EXPECT_EQ(t.yRaw(0), inputs[k]) << "step " << k;
    }
}

TEST(TupleHysteresis, BandAndSlopeRules)
{
    TqzTupleHysteresis t(1);
    // Slopes are reduced to their sign, so 5 is stored as 1 and -4 further down as -1.
    t.SetLastSlope(0, 5);
    EXPECT_EQ(t.LastSlope(0), 1);
    t.SetHysteresis(0, -3);
    EXPECT_EQ(t.Hysteresis(0), 0.0);
    EXPECT_EQ(t.LastSlope(0), 1); // a negative band leaves the slope
    // Unlike the negative band, which is stored as 0 without further effect, an explicit 0 also
    // resets the slope.
    t.SetHysteresis(0, 0);
    EXPECT_EQ(t.LastSlope(0), 0);
    t.ClearSlopes(-4);
    EXPECT_EQ(t.LastSlope(0), -1);

    // Falling with a band: a NaN input is taken as it is.
    t.SetHysteresis(0, 1.0);
    t.Sety(0, std::nan(""));
    EXPECT_TRUE(std::isnan(t.y(0)));
}

TEST(TupleHysteresis, RecordRoundTripAndZero)
{
    TqzTupleHysteresis t(2);
    t.Sett(3.0);
    t.SetHysteresis(0, 0.5);
    t.SetHysteresis(1, 2.0);
    t.Sety(0, 1.0);
    t.Sety(1, -4.0);
    t.Sety(0, 0.8); // held at 1.0
    const QByteArray rec = save(t);
    // The first 20 bytes are this class's own magic and version, then come the 32 header bytes of
    // the inner tuple. Each element adds value, raw value, band and slope: 20 + 32 + 2 * 28 = 108.
    ASSERT_EQ(rec.size(), 20 + 32 + 2 * (8 + 8 + 8 + 4));
    EXPECT_EQ(rec.mid(20, 16), kTupleMagic); // the inner tuple record

    TqzTupleHysteresis back(0);
    load(back, rec);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.y(0), 1.0);
    EXPECT_EQ(back.yRaw(0), 0.8);
    EXPECT_EQ(back.Hysteresis(1), 2.0);
    EXPECT_EQ(back.LastSlope(1), -1);

    // Values, raw values and slopes are state and are cleared; the band is a setting and stays.
    back.Zero();
    EXPECT_EQ(back.y(0), 0.0);
    EXPECT_EQ(back.yRaw(0), 0.0);
    EXPECT_EQ(back.LastSlope(1), 0);
    EXPECT_EQ(back.Hysteresis(1), 2.0);

    // A plain tuple record is not a hysteresis record.
    TqzTupleHysteresis other;
    EXPECT_EQ(loadError(other, save(*sampleTuple())),
        QStringLiteral("Failure while reading data stream, expecting magic ID of class \"TqzTupleHysteresis\"."));
}

TEST(TupleHysteresis, AssignFiltersAndCopiesTheState)
{
    TqzTupleHysteresis src(1);
    src.SetHysteresis(0, 1.0);
    src.Sety(0, 5.0);
    TqzTupleHysteresis dst(1);
    dst.Assign(&src);
    EXPECT_EQ(dst.y(0), 5.0);
    EXPECT_EQ(dst.Hysteresis(0), 1.0);
    EXPECT_EQ(dst.LastSlope(0), 1);

    // From a plain tuple the values go through the filter of the target.
    TqzTuple plain(1);
    plain.Sety(0, 4.5);
    // The target holds 5 with a rising slope and a band of 1. 4.5 is only 0.5 lower, so the output
    // does not move.
    dst.Assign(&plain);
    EXPECT_EQ(dst.y(0), 5.0); // within the band below a rising value
    auto copy = dst.CreateCopy();
    EXPECT_NE(qobject_cast<TqzTupleHysteresis*>(copy.get()), nullptr);
}

TEST(TupleClassified, CategoriesAndRecord)
{
    TqzTupleClassified t(2);
    EXPECT_EQ(t.C(0), -1);
    EXPECT_EQ(t.prevC(0), -1);
    // SetC moves the current category to the previous one first. After the first call the pair is
    // 4 and -1, a change; after the second it is 4 and 4, no change.
    t.SetC(0, 4);
    EXPECT_TRUE(t.changedC(0));
    t.SetC(0, 4);
    EXPECT_FALSE(t.changedC(0));
    t.SetC(1, 2);
    // Makes the previous category equal to the current 2, so the step from -1 no longer counts as
    // a change.
    t.setSameC(1);
    EXPECT_FALSE(t.changedC(1));
    t.Sety(1, 7.0);

    const QByteArray rec = save(t);
    ASSERT_EQ(rec.size(), 20 + 32 + 2 * (8 + 4 + 4));
    TqzTupleClassified back(0);
    load(back, rec);
    EXPECT_EQ(back.C(0), 4);
    EXPECT_EQ(back.prevC(0), 4);
    EXPECT_EQ(back.C(1), 2);
    EXPECT_EQ(back.y(1), 7.0);

    {
        qz::ScopedFormatSettings c(qz::FormatSettings::invariant());
        EXPECT_EQ(back.ToString(), QStringLiteral("t: 0.000, yVal(0.0, 7.0), Category(4, 2), PrevCategory(4, 2)"));
    }

    back.Zero();
    EXPECT_EQ(back.C(0), -1);
    EXPECT_EQ(back.prevC(0), 4);
    // Resizing drops the history of all elements, including the 4 that index 0 still had.
    back.Resize(3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(back.prevC(k), -1);
    back.SetC(2, 1);
    back.ClearCategories();
    EXPECT_EQ(back.C(2), -1);
}

TEST(TupleRegistry, KnowsTheThreeClasses)
{
    struct Case {
        QString guid;
        const char* className;
    };
    // The lookup accepts a GUID with or without braces and in either case.
    const Case cases[] = {
        { QStringLiteral("{1232e2b7-1ea2-45cc-8d66-2b87cbf66b53}"), "TqzTuple" },
        { QStringLiteral("81486255-EA09-4E01-9CDC-32E287E63AED"), "TqzTupleHysteresis" },
        { TqzTupleClassified::MagicId, "TqzTupleClassified" },
    };
    for (const Case& c : cases) {
        const TqzTupleFactory* f = FindTupleFactory(c.guid);
        ASSERT_NE(f, nullptr) << c.className;
        auto t = f->Provide();
        EXPECT_STREQ(t->metaObject()->className(), c.className);
        EXPECT_EQ(t->Count(), 1);
    }
    // A GUID that is there already keeps its class.
    RegisterTupleClass(TqzTuple::MagicId, &qz::createTuple<TqzTupleClassified>);
    EXPECT_STREQ(FindTupleFactory(TqzTuple::MagicId)->Provide()->metaObject()->className(), "TqzTuple");
    // An unknown GUID and a text that is no GUID both give null and do not throw.
    EXPECT_EQ(FindTupleFactory(QStringLiteral("{00000000-0000-0000-0000-000000000001}")), nullptr);
    EXPECT_EQ(FindTupleFactory(QStringLiteral("kein GUID")), nullptr);
}

} // namespace
