// Resampling an XY channel onto an equidistant grid: the whole source range is covered, the
// time of the first sample is kept, and the values agree with numpy.interp of the same points.

#include "qz/qzData/qzCalculate.h"

#include "base/qzException.h"
#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// Builds the source channel with fixed name, units and trigger time. The trigger time counts in
// days, so .25 is a quarter of a day and seconds are divided by 86400. x and y are appended
// separately and must have equal length; both may be empty.
std::unique_ptr<TqzChannelXY> xyChannel(const std::vector<double>& x, const std::vector<double>& y)
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(QStringLiteral("speed"));
    c->SetYUnit(QStringLiteral("km/h"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetTriggerTime(45000.25);
    c->DataX().AppendBuffer(x.data(), static_cast<int>(x.size()));
    c->DataY().AppendBuffer(y.data(), static_cast<int>(y.size()));
    return c;
}

// Copies the samples out, so the result stays valid when the channel passed in is a temporary that
// dies at the end of the statement.
std::vector<double> samples(const TqzChannelSimple& c)
{
    return std::vector<double>(c.Data().pData(), c.Data().pData() + c.Count());
}

TEST(Resample, CoversTheWholeSourceRange)
{
    // The range is 2.5 - 0.5 = 2, so a step of 0.5 gives 2 / 0.5 + 1 = 5 samples. The second lies
    // halfway between 10 and 20 and becomes 15.
    auto src = xyChannel({ 0.5, 1.5, 2.5 }, { 10, 20, 30 });
    auto r = TqzCalculateBase::Resample(*src, 0.5);
    EXPECT_EQ(r->Name(), QStringLiteral("speed_Resampel"));
    EXPECT_EQ(r->YUnit(), QStringLiteral("km/h"));
    EXPECT_EQ(r->xUnit(), QStringLiteral("s"));
    EXPECT_EQ(r->xDelta(), 0.5);
    // The result starts at x = 0; the 0.5 s of the first source point moves into the trigger time
    // instead.
    EXPECT_EQ(r->xOffset(), 0.0);
    EXPECT_DOUBLE_EQ(r->TriggerTime(), 45000.25 + 0.5 / 86400);
    EXPECT_EQ(samples(*r), (std::vector<double> { 10, 15, 20, 25, 30 }));
    EXPECT_EQ(r->GetValueX(4), 2.0); // the last source point, 2 s after the first
}

TEST(Resample, OffsetMovesTheStartButNotTheValues)
{
    auto src = xyChannel({ 0, 1, 2 }, { 0, 10, 40 });
    src->SetxOffset(100);
    auto r = TqzCalculateBase::Resample(*src, 0.5);
    // Here the first x is 0, so the whole shift comes from the offset of 100 s. The values are
    // interpolated as without it: 25 is halfway between 10 and 40.
    EXPECT_DOUBLE_EQ(r->TriggerTime(), 45000.25 + 100.0 / 86400);
    EXPECT_EQ(samples(*r), (std::vector<double> { 0, 5, 10, 25, 40 }));
}

TEST(Resample, StepsThatDoNotFitEndBeforeTheLastPoint)
{
    // With y equal to x each sample must equal its time. 2.9 / 1 rounds down to 2 steps, so the
    // samples lie at 0, 1 and 2.
    auto src = xyChannel({ 0, 1, 2.9 }, { 0, 1, 2.9 });
    const std::vector<double> r = samples(*TqzCalculateBase::Resample(*src, 1));
    ASSERT_EQ(r.size(), 3u);
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_NEAR(r[i], static_cast<double>(i), 1e-12);
    // A range shorter than one step still gives the first sample.
    EXPECT_EQ(samples(*TqzCalculateBase::Resample(*src, 10)), (std::vector<double> { 0 }));
}

TEST(Resample, PositionsThatFallBackNeverReadPastTheEnd)
{
    // x falls from 3 back to 1 and then repeats 1, a segment of zero width that must not lead to a
    // division by zero. The length follows from the ends alone: 4 - 0 gives five samples.
    auto src = xyChannel({ 0, 3, 1, 1, 4 }, { 0, 3, 1, 2, 4 });
    auto r = TqzCalculateBase::Resample(*src, 1);
    ASSERT_EQ(r->Count(), 5);
    for (double v : samples(*r))
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(r->Data().pData()[4], 4);
}

TEST(Resample, RefusesWhatHasNoGrid)
{
    struct Case {
        const char* name;
        std::vector<double> x;
        double dx;
    };
    // The first four cases spoil the step, the next four leave no positive range, and the last
    // asks for 1e12 / 1e-3 = 1e15 steps, far more than an int can count.
    const Case cases[] = {
        { "step 0", { 0, 1 }, 0 },
        { "negative step", { 0, 1 }, -0.5 },
        { "step NaN", { 0, 1 }, NAN },
        { "step infinite", { 0, 1 }, INFINITY },
        { "no samples", {}, 1 },
        { "one sample", { 5 }, 1 },
        { "falling x", { 2, 1 }, 1 },
        { "NaN x", { 0, NAN }, 1 },
        { "too many steps", { 0, 1e12 }, 1e-3 },
    };
    for (const Case& c : cases) {
        // y always matches x in length, so a mismatch cannot be the cause of the error.
        auto src = xyChannel(c.x, std::vector<double>(c.x.size(), 1.0));
        try {
            TqzCalculateBase::Resample(*src, c.dx);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const qz::EArgumentException& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("speed"))) << c.name;
        }
    }
}

TEST(Resample, AgreesWithNumpyInterpOverTheWholeRange)
{
    // Irregular sample times (jittered steps, some long gaps) of a signal with curvature.
    std::mt19937 rng(7);
    // The fixed seed repeats the same steps in each run. Every 997th step, the first included, is
    // a gap of 0.5, which spans 40 grid steps of 0.0125.
    std::uniform_real_distribution<double> step(0.001, 0.02);
    std::vector<double> x, y;
    double t = 12.5;
    for (int i = 0; i < 20000; ++i) {
        x.push_back(t);
        y.push_back(100 * std::sin(t) + 3 * t);
        t += (i % 997 == 0) ? 0.5 : step(rng);
    }
    const double dx = 0.0125;
    auto src = xyChannel(x, y);
    auto r = TqzCalculateBase::Resample(*src, dx);

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("xy.bin"));
    // All x values come first, then all y values, as raw 8-byte doubles; the script splits the
    // array in the middle and reads it as little-endian.
    QByteArray bytes(reinterpret_cast<const char*>(x.data()), static_cast<qsizetype>(x.size() * 8));
    bytes.append(reinterpret_cast<const char*>(y.data()), static_cast<qsizetype>(y.size() * 8));
    qztest::writeFile(in, bytes);
    const QString script
        = QStringLiteral("import sys, numpy as np\n"
                         "a = np.fromfile(sys.argv[1], dtype='<f8')\n"
                         "n = a.size // 2\n"
                         "xp = a[:n] - a[0]\n"
                         "dx = float(sys.argv[2])\n"
                         "m = int(np.floor(xp[-1] / dx)) + 1\n"
                         "grid = np.arange(m) * dx\n"
                         "sys.stdout.buffer.write(np.interp(grid, xp, a[n:]).astype('<f8').tobytes())\n");
    QByteArray out;
    // 17 significant digits let Python read back exactly the same double, so both sides use one
    // grid.
    ASSERT_EQ(qztest::runPython(script, { in, QString::number(dx, 'g', 17) }, &out), 0);
    // Must come before the loop, which reads as many expected values as the result has samples.
    ASSERT_EQ(out.size(), r->Count() * 8) << "numpy made another number of samples";
    const double* expected = reinterpret_cast<const double*>(out.constData());
    const double* got = r->Data().pData();
    double worst = 0;
    for (int i = 0; i < r->Count(); ++i)
        worst = std::max(worst, std::fabs(got[i] - expected[i]));
    EXPECT_LT(worst, 1e-9);
    // The grid reaches the last source time within one step.
    EXPECT_GT(r->GetValueX(r->Count() - 1), x.back() - x.front() - dx);
}

} // namespace
