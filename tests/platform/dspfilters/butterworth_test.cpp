// The filter library: Butterworth low, high, band pass and band stop of orders 2 to 8 against scipy.signal
// (from a clear state and from the steady state of the first sample), state carried across
// blocks, the steady start, and the refusals of the entry points.

#include "platform/dspfilters/qzDspButterworth.h"
#include "platform/dspfilters/qzDspFilters.h"
#include "support/testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

namespace {

// Drives the dsp_filter entry points with a synthetic signal and compares the samples with
// reference values computed in Python. A handle is created, given its parameters, settled if
// wanted, fed with blocks that are filtered in place, and deleted; the filter state stays behind
// the handle between calls. Other tests check the steady start, single precision, refused
// arguments and lookup by name. This rate in Hz is shared by the signal, the library parameters
// and the reference request, which have to agree.
constexpr double kRate = 1000.0;

// Two tones, a step and some noise on an offset, so that every band sees something.
std::vector<double> testSignal(int n)
{
    std::vector<double> x(std::size_t(n), 0.0);
    // A fixed start value gives the same noise in each run, so results can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // The unsigned 32-bit product wraps modulo 2^32, which is well defined and is what the
        // generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give 0 up to just below 1, so noise lies from -0.5 to
        // below 0.5 and adds at most 0.025 to a sample.
        const double noise = double(seed >> 8) / double(1u << 24) - 0.5;
        x[std::size_t(i)] = 1.5 + 0.7 * std::sin(2 * std::numbers::pi * 5 * t)
            + 0.3 * std::sin(2 * std::numbers::pi * 80 * t) + (i >= n / 2 ? 0.2 : 0.0) + 0.05 * noise;
    }
    return x;
}

// One comparison with the reference. band names the filter for the Python script and type for the
// library, so the two must describe the same filter.
struct Case {
    const char* band;
    int32_t type;
    int order;
    // Band edge in Hz: the cut-off of a low or high pass, the lower edge of a band filter.
    double f1;
    double f2; // band pass and band stop only
    bool settle;
};

// Translates band edges into what the library takes. Band filters get centre and width, so 20 to
// 120 Hz at order 4 becomes { 1000, 4, 70, 100 }; low and high pass get three values that end with
// the cut-off.
std::vector<double> params(const Case& c)
{
    if (c.type == DSP_ButterworthBandPass || c.type == DSP_ButterworthBandStop)
        return { kRate, double(c.order), c.f1 + (c.f2 - c.f1) / 2, c.f2 - c.f1 };
    return { kRate, double(c.order), c.f1 };
}

// Takes x by value because the library overwrites the samples: the caller's signal stays untouched
// for the next case, and the filtered copy is returned.
std::vector<double> filterWithLibrary(const Case& c, std::vector<double> x, int block)
{
    uint32_t h = 0;
    EXPECT_EQ(dsp_filter_new(c.type, 128, &h), DSP_OK);
    const std::vector<double> p = params(c);
    EXPECT_EQ(dsp_filter_setParams(h, int32_t(p.size()), p.data()), DSP_OK);
    // Has to come after the parameters and before the first block. It uses the first sample, so x
    // must not be empty.
    if (c.settle) {
        EXPECT_EQ(dsp_filter_settle(h, x[0]), DSP_OK);
    }
    for (std::size_t i = 0; i < x.size(); i += std::size_t(block)) {
        // The last block may be shorter: 2000 samples in blocks of 37 make 54 full blocks and one
        // of 2.
        const int n = int(std::min<std::size_t>(std::size_t(block), x.size() - i));
        EXPECT_EQ(dsp_filter_processDbl(h, n, x.data() + i), DSP_OK);
    }
    EXPECT_EQ(dsp_filter_delete(h), DSP_OK);
    return x;
}

TEST(DspFilters, ButterworthMatchesScipy)
{
    // Each settle value gives 7 orders of 4 bands plus 5 extra stop bands, so there are 66 cases
    // in all.
    std::vector<Case> cases;
    for (bool settle : { false, true }) {
        for (int order = 2; order <= 8; ++order) {
            cases.push_back({ "lowpass", DSP_ButterworthLowPass, order, 50, 0, settle });
            cases.push_back({ "highpass", DSP_ButterworthHighPass, order, 50, 0, settle });
            cases.push_back({ "bandpass", DSP_ButterworthBandPass, order, 20, 120, settle });
            cases.push_back({ "bandstop", DSP_ButterworthBandStop, order, 20, 120, settle });
        }
        // Narrow and wide stop bands, near both ends of the spectrum.
        for (const auto& [order, f1, f2] : { std::tuple { 1, 60.0, 70.0 }, { 3, 2.0, 6.0 }, { 4, 300.0, 490.0 },
                 { 5, 45.0, 55.0 }, { 10, 100.0, 200.0 } }) {
            cases.push_back({ "bandstop", DSP_ButterworthBandStop, order, f1, f2, settle });
        }
    }
    const std::vector<double> x = testSignal(2000);

    // All cases travel in one request, so Python is started only once.
    QJsonObject request;
    request[QStringLiteral("fs")] = kRate;
    QJsonArray sig;
    for (double v : x)
        sig.append(v);
    request[QStringLiteral("signal")] = sig;
    QJsonArray list;
    for (const Case& c : cases) {
        QJsonObject o;
        o[QStringLiteral("band")] = QString::fromLatin1(c.band);
        o[QStringLiteral("order")] = c.order;
        // The script gets the band edges themselves, not the centre and width that params() makes
        // for the library.
        o[QStringLiteral("f")] = c.type == DSP_ButterworthBandPass || c.type == DSP_ButterworthBandStop
            ? QJsonArray { c.f1, c.f2 }
            : QJsonArray { c.f1 };
        o[QStringLiteral("settle")] = c.settle;
        list.append(o);
    }
    request[QStringLiteral("cases")] = list;

    QByteArray out;
    const QString script = QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/butter_golden.py")));
    ASSERT_EQ(qztest::runPython(script, {}, &out, QJsonDocument(request).toJson(QJsonDocument::Compact)), 0);
    const QJsonArray golden = QJsonDocument::fromJson(out).array();
    // Replies are matched to cases by index alone, so the script has to answer in the order of the
    // request.
    ASSERT_EQ(golden.size(), qsizetype(cases.size()));

    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const QJsonArray want = golden[qsizetype(k)].toArray();
        ASSERT_EQ(want.size(), qsizetype(x.size()));
        // In one go and in uneven blocks: the state carries over.
        for (int block : { int(x.size()), 37 }) {
            const std::vector<double> got = filterWithLibrary(c, x, block);
            // Keeps the largest deviation so that a case reports once and not for each of its 2000
            // samples.
            double worst = 0;
            for (std::size_t i = 0; i < x.size(); ++i)
                worst = std::max(worst, std::abs(got[i] - want[qsizetype(i)].toDouble()));
            EXPECT_LE(worst, 1e-9) << c.band << " order " << c.order << (c.settle ? " settled" : "") << " block "
                                   << block;
        }
    }
}

TEST(DspFilters, SettledStartHasNoTransient)
{
    // A constant input stays at its value through a low pass and at 0 through a high pass,
    // however low the cut-off: the start state is computed, not run in.
    for (const auto& [type, want] : { std::pair { DSP_ButterworthLowPass, 3.25 }, { DSP_ButterworthHighPass, 0.0 } }) {
        uint32_t h = 0;
        ASSERT_EQ(dsp_filter_new(type, 128, &h), DSP_OK);
        // 1000 samples at 10 kHz last 0.1 s, while one period at 0.001 Hz lasts 1000 s. A filter
        // starting from zero could not come near its final value in that time.
        const double p[] = { 10000.0, 8, 0.001 };
        ASSERT_EQ(dsp_filter_setParams(h, 3, p), DSP_OK);
        ASSERT_EQ(dsp_filter_settle(h, 3.25), DSP_OK);
        std::vector<double> x(1000, 3.25);
        ASSERT_EQ(dsp_filter_processDbl(h, int32_t(x.size()), x.data()), DSP_OK);
        // The very first sample is checked as well, so not even a short run-in is tolerated.
        for (double v : x)
            ASSERT_NEAR(v, want, 1e-9);
        dsp_filter_delete(h);
    }
}

TEST(DspFilters, SinglePrecisionFollowsDouble)
{
    // Two handles with equal parameters, since a second run on one handle would start from the
    // state the first had left.
    uint32_t h1 = 0, h2 = 0;
    ASSERT_EQ(dsp_filter_new(DSP_ButterworthLowPass, 128, &h1), DSP_OK);
    ASSERT_EQ(dsp_filter_new(DSP_ButterworthLowPass, 128, &h2), DSP_OK);
    const double p[] = { kRate, 4, 30 };
    ASSERT_EQ(dsp_filter_setParams(h1, 3, p), DSP_OK);
    ASSERT_EQ(dsp_filter_setParams(h2, 3, p), DSP_OK);
    std::vector<double> x = testSignal(500);
    std::vector<float> xf(x.begin(), x.end());
    ASSERT_EQ(dsp_filter_processDbl(h1, int32_t(x.size()), x.data()), DSP_OK);
    ASSERT_EQ(dsp_filter_processFlt(h2, int32_t(xf.size()), xf.data()), DSP_OK);
    // The looser bound leaves room for rounding to float, whose steps are about 2.4e-7 for values
    // between 2 and 4.
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(xf[i], x[i], 1e-5);
    dsp_filter_delete(h1);
    dsp_filter_delete(h2);
}

TEST(DspFilters, EntryPointsRefuseWhatTheyCannotDo)
{
    // Starts away from 0 to show that a refused dsp_filter_new resets the handle.
    uint32_t h = 7;
    EXPECT_EQ(dsp_filter_new(6, 128, &h), DSP_UnknownType); // a high shelf is not offered
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(dsp_filter_new(DSP_ButterworthLowPass, 128, nullptr), DSP_InvalidArgument);
    EXPECT_EQ(dsp_filter_delete(987654), DSP_InvalidHandle);

    ASSERT_EQ(dsp_filter_new(DSP_ButterworthLowPass, 128, &h), DSP_OK);
    EXPECT_NE(h, 0u);
    double sample = 1;
    // A new handle has no coefficients yet, so processing before setParams is refused.
    EXPECT_EQ(dsp_filter_processDbl(h, 1, &sample), DSP_NotConfigured);
    struct Row {
        const char* name;
        double fs, order, fc;
    };
    // Each row spoils one value of the valid set 1000, 4, 50. The limit itself is excluded: 500 Hz
    // is exactly half the rate. Orders must be whole numbers, although they are passed as double.
    const Row rows[] = {
        { "cut-off 0", 1000, 4, 0 },
        { "negative cut-off", 1000, 4, -5 },
        { "cut-off at Nyquist", 1000, 4, 500 },
        { "order 0", 1000, 0, 50 },
        { "half an order", 1000, 2.5, 50 },
        { "order beyond the range", 1000, 33, 50 },
        { "rate 0", 0, 4, 50 },
        { "not a number", 1000, 4, std::nan("") },
    };
    for (const Row& r : rows) {
        const double p[] = { r.fs, r.order, r.fc };
        EXPECT_EQ(dsp_filter_setParams(h, 3, p), DSP_InvalidParams) << r.name;
    }
    // A wrong number of values is an invalid argument, while the right number with unusable values
    // gives DSP_InvalidParams.
    const double two[] = { 1000, 4 };
    EXPECT_EQ(dsp_filter_setParams(h, 2, two), DSP_InvalidArgument);
    EXPECT_EQ(dsp_filter_delete(h), DSP_OK);
    // A deleted handle is no longer known, so a second delete is reported as an error.
    EXPECT_EQ(dsp_filter_delete(h), DSP_InvalidHandle);

    ASSERT_EQ(dsp_filter_new(DSP_ButterworthBandPass, 128, &h), DSP_OK);
    const double noWidth[] = { 1000, 4, 50, 0 };
    const double beyond[] = { 1000, 4, 450, 200 }; // upper edge 550 Hz
    // Centre and width are each plausible here; it is the band they describe that is refused, once
    // for having no width and once for reaching beyond half the rate.
    EXPECT_EQ(dsp_filter_setParams(h, 4, noWidth), DSP_InvalidParams);
    EXPECT_EQ(dsp_filter_setParams(h, 4, beyond), DSP_InvalidParams);
    dsp_filter_delete(h);
}

TEST(DspFilters, EntriesAreFoundByName)
{
    for (const char* name : { "dsp_filter_new", "dsp_filter_delete", "dsp_filter_setParams", "dsp_filter_processDbl",
             "dsp_filter_processFlt", "dsp_filter_settle" })
        EXPECT_NE(dsp_filter_entry(name), nullptr) << name;
    EXPECT_EQ(dsp_filter_entry("dsp_filter_reset"), nullptr);
    // The lookup returns an untyped entry that callers have to cast to the matching function type.
    // The comparison shows that it is the same function as the one linked directly.
    EXPECT_EQ(reinterpret_cast<DspFilterNewFn>(dsp_filter_entry("dsp_filter_new")), &dsp_filter_new);
}

} // namespace
