// Virtual channels: the parameter object follows the calculation type, Init resolves the input and
// refuses what no filter can do, Calculate filters each new block of the input (scaled, starting
// in the steady state of its first scaled value) into the virtual channel's own data, and the
// settings survive a settings file.

#include "../device_test_helpers.h"
#include "platform/dspfilters/qzDspFilters.h"
#include "qz/qzData/qzDataDspFilterApi.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"
#include "support/livedataDecoder.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using devtest::TestDecoder;

// Each test starts with an active app that has one input channel "Druck" and one virtual channel
// "Gefiltert" without a calculation. The usual order is to choose type and parameters, call Init,
// then feed blocks; output() holds the result.
class VirtualChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded for each test anew, since one of the tests unloads the library.
        LoadDspFilterLibrary();
        app.SetChannelCount(1);
        app.Channels()->Items(0)->SetName("Druck");
        vc = qobject_cast<TNuvoVirtualChannel*>(app.VirtualChannels()->Add());
        ASSERT_TRUE(vc);
        vc->SetName("Gefiltert");
        // The decoder carries the sample rate. At 1000 Hz the limit for a cut-off frequency is 500
        // Hz, the number that appears in the messages of the Init test.
        app.SetDataHandler(std::make_unique<TestDecoder>(&app, kRate));
        app.SetActive(true);
    }

    // The data object is looked up at each call and not kept. The cast gives null when the channel
    // has no data or data of another type.
    TqzChannelSimple* input() const { return qobject_cast<TqzChannelSimple*>(app.Channels()->Items(0)->Data()); }
    TqzChannelSimple* output() const { return qobject_cast<TqzChannelSimple*>(vc->Data()); }

    // Hands one block of input values to the app's decoder, as the reader does.
    void feed(const std::vector<double>& values)
    {
        // A sample is one little-endian double of 8 bytes, so 250 values make a block of 2000
        // bytes.
        QByteArray raw(qsizetype(values.size()) * 8, '\0');
        for (std::size_t i = 0; i < values.size(); ++i)
            qToLittleEndian(values[i], raw.data() + i * 8);
        buffer.Append(raw.constData(), int(raw.size()));
        // The bytes must be in the buffer first; this call then decodes them into the input
        // channel, and with that the virtual channel is calculated as well. No test calls
        // Calculate to get its output.
        app.DataHandler()->AppendBufferToChannel(buffer);
    }

    void lowPass(double cutOff, int order)
    {
        // The type comes first because setting it creates the parameter object. Parameters set
        // before would belong to the object that is replaced here.
        vc->SetCalculationType(svtButterworthLowpass);
        auto* p = qobject_cast<TNuvoButterworthLowpassParams*>(vc->Params());
        p->SetInputChannel("DRUCK"); // found without regard to case
        p->SetCutOffFreq(cutOff);
        p->SetOrder(order);
    }

    static constexpr double kRate = 1000.0;
    devtest::LogLines log;
    TNuvoApp app;
    TNuvoVirtualChannel* vc = nullptr;
    // Room for 65536 bytes, or 8192 values; the largest block fed here has 600.
    TNuvoDevicesBuffer buffer { 1 << 16 };
};

// The same filter straight from the library: settled on the first value, then the blocks.
std::vector<double> libraryFiltered(
    int32_t type, const std::vector<double>& params, const std::vector<double>& x, std::size_t split)
{
    uint32_t h = 0;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in a
    // function that returns a vector.
    EXPECT_EQ(dsp_filter_new(type, 128, &h), DSP_OK);
    EXPECT_EQ(dsp_filter_setParams(h, int32_t(params.size()), params.data()), DSP_OK);
    // The library filters in place, so y starts as a copy of the input and ends as the output.
    std::vector<double> y = x;
    // Settling must come before the first block. It puts the filter into the state it would have
    // after a long constant input of y[0], so the output has no run-in from zero.
    EXPECT_EQ(dsp_filter_settle(h, y[0]), DSP_OK);
    // Both calls use the same handle, and the second continues from the state the first left
    // behind. With split equal to the size, as in the band pass test, the second call gets zero
    // values.
    dsp_filter_processDbl(h, int32_t(split), y.data());
    dsp_filter_processDbl(h, int32_t(y.size() - split), y.data() + split);
    dsp_filter_delete(h);
    return y;
}

// A slow wave of 3 Hz at 1000 samples per second and a fast one of 0.9 radians per sample, about
// 143 Hz, around an offset of 0.5. The first value is 0.5 and not 0, so a filter that started from
// zero would give a different result.
std::vector<double> wave(int n)
{
    std::vector<double> x;
    for (int i = 0; i < n; ++i)
        x.push_back(0.5 + std::sin(2 * std::numbers::pi * 3 * i / 1000.0) + 0.2 * std::sin(i * 0.9));
    return x;
}

TEST_F(VirtualChannelTest, TheParametersFollowTheCalculationType)
{
    // Before a type has been set there is no parameter object at all. After a return to svtNone,
    // at the end of this test, there is one, of the base class and without inputs.
    EXPECT_EQ(vc->Params(), nullptr);
    EXPECT_EQ(vc->CalculationType(), svtNone);
    lowPass(2.5, 4);
    EXPECT_EQ(vc->Params()->InputChannelNames(), QStringList { "DRUCK" });
    EXPECT_EQ(vc->Params()->InputChannelCount(), 1);
    EXPECT_EQ(vc->Params()->Owner(), vc);

    // A change of type makes a new object with its own defaults: the input "DRUCK", the cut-off
    // 2.5 and the order 4 of the low pass are not carried over.
    vc->SetCalculationType(svtButterworthHighpass);
    auto* hp = qobject_cast<TNuvoButterworthHighpassParams*>(vc->Params());
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->CutOffFreq(), 1.0);
    EXPECT_EQ(hp->Order(), 8);
    EXPECT_EQ(hp->InputChannel(), "");
    EXPECT_EQ(hp->InputChannelNames(), QStringList { "" });

    vc->SetCalculationType(svtButterworthBandpass);
    auto* bp = qobject_cast<TNuvoButterworthBandPassParams*>(vc->Params());
    ASSERT_TRUE(bp);
    EXPECT_EQ(bp->Order(), 8);
    EXPECT_EQ(bp->CutOffFreqLower(), 1.0);
    EXPECT_EQ(bp->CutOffFreqUpper(), 10.0);

    // The band stop takes the band pass's parameters; only "no calculation" has no input.
    vc->SetCalculationType(svtButterworthBandstop);
    auto* bs = qobject_cast<TNuvoButterworthBandStopParams*>(vc->Params());
    ASSERT_TRUE(bs);
    EXPECT_EQ(bs->Order(), 8);
    EXPECT_EQ(bs->CutOffFreqLower(), 1.0);
    EXPECT_EQ(bs->CutOffFreqUpper(), 10.0);
    EXPECT_EQ(bs->InputChannelNames(), QStringList { "" });

    // The detour through the low pass shows that the return to "no calculation" also drops the
    // input of a filter with one channel.
    vc->SetCalculationType(svtButterworthLowpass);
    vc->SetCalculationType(svtNone);
    EXPECT_STREQ(vc->Params()->metaObject()->className(), "TNuvoChannelCalcParams");
    EXPECT_EQ(vc->Params()->InputChannelCount(), 0);
}

TEST_F(VirtualChannelTest, InitRefusesWhatNoFilterCanDo)
{
    struct Row {
        const char* name;
        std::function<void()> setUp;
        const char* message;
    };
    const Row rows[] = {
        { "missing input",
            [&] {
                // The helper enters a valid input, which the next line replaces by a name the app
                // does not have. The frequency and order are valid, so only the channel can be the
                // reason for the refusal.
                lowPass(1, 2);
                qobject_cast<TNuvoSingleChannelCalcParams*>(vc->Params())->SetInputChannel("Temperatur");
            },
            "Berechnungsfunktionen - der Kanal \"Temperatur\" wird benötigt, konnte aber im Gerät  nicht gefunden "
            "werden" },
        { "cut-off 0", [&] { lowPass(0, 2); },
            "Berechnungsfunktionen - die Grenzfrequenz 0 Hz des Kanals \"Gefiltert\" ist ungültig: sie muss größer "
            "als 0 und kleiner als die halbe Abtastrate (500 Hz) sein" },
        { "cut-off at the Nyquist frequency",
            [&] {
                // The limit itself is refused: 500 is not less than 1000 / 2. The change to the
                // high pass replaces the parameters, so the input and the cut-off have to be
                // entered again.
                lowPass(500, 2);
                vc->SetCalculationType(svtButterworthHighpass);
                auto* p = qobject_cast<TNuvoButterworthHighpassParams*>(vc->Params());
                p->SetInputChannel("Druck");
                p->SetCutOffFreq(500);
            },
            "Berechnungsfunktionen - die Grenzfrequenz 500 Hz des Kanals \"Gefiltert\" ist ungültig: sie muss "
            "größer als 0 und kleiner als die halbe Abtastrate (500 Hz) sein" },
        { "band the wrong way round",
            [&] {
                // Both 20 Hz and 10 Hz lie within the allowed range, so only the comparison of the
                // two can refuse them.
                vc->SetCalculationType(svtButterworthBandpass);
                auto* p = qobject_cast<TNuvoButterworthBandPassParams*>(vc->Params());
                p->SetInputChannel("Druck");
                p->SetCutOffFreqLower(20);
                p->SetCutOffFreqUpper(10);
            },
            "Berechnungsfunktionen - die untere Grenzfrequenz des Kanals \"Gefiltert\" muss kleiner als die obere "
            "sein" },
        { "order 0", [&] { lowPass(5, 0); },
            "Berechnungsfunktionen - die Ordnung 0 des Filters im Kanal \"Gefiltert\" muss zwischen 1 und 32 "
            "liegen" },
    };
    for (const Row& r : rows) {
        // Going through svtNone gives the next row a new parameter object, even when two rows in a
        // row use the low pass. No value of an earlier row can decide the outcome.
        vc->SetCalculationType(svtNone);
        r.setUp();
        try {
            vc->Init();
            ADD_FAILURE() << r.name << ": accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(qz::exceptionMessage(e), QString::fromUtf8(r.message)) << r.name;
        }
        // A refused Init may not leave a half-made calculation behind.
        EXPECT_EQ(vc->CalculationClass(), nullptr) << r.name;
    }

    lowPass(5, 2);
    // The settings are valid here, so the missing library is the only reason to fail. After it is
    // loaded again, Init succeeds with the same settings and nothing has to be entered anew.
    UnloadDspFilterLibrary();
    try {
        vc->Init();
        ADD_FAILURE() << "filter without the library";
    } catch (const std::exception& e) {
        EXPECT_EQ(qz::exceptionMessage(e), "DSPFilter DLL konnte nicht geladen werden (dspfilters)");
    }
    LoadDspFilterLibrary();
    vc->Init();
    EXPECT_NE(vc->CalculationClass(), nullptr);
    // The name "DRUCK" has been resolved to the data object of the channel itself, not to a copy.
    EXPECT_EQ(vc->InputChannelRef().Items(0), input());
}

TEST_F(VirtualChannelTest, AConstantInputGivesItsScaledValueFromTheFirstSample)
{
    // However low the cut-off: the start state is computed, there is no run-in.
    lowPass(0.01, 8);
    // Scaling comes to 2 * 3 + 1 = 7 for the first block and to -4 * 3 + 1 = -11 for the block
    // after the clearing.
    vc->SetScalingFactor(3);
    vc->SetOffset(1);
    vc->Init();
    std::vector<std::pair<int, int>> appended; // notification indexes
    // Registered before the first block, so the number of notifications can be counted from the
    // start. One block must give one notification, whatever its length.
    output()->AddOnChangeProc([&](TqzVariableBase* v, TqzVariableChangeAction a) {
        if (a == qzvDataAppended)
            appended.emplace_back(v->NotifyIndex1(), v->NotifyIndex2());
    });
    feed(std::vector<double>(250, 2.0));
    ASSERT_EQ(appended.size(), 1u);
    // For 250 values from index 0 the second number is 250, not the last index 249.
    EXPECT_EQ(appended[0], std::make_pair(0, 250));
    ASSERT_EQ(output()->Count(), 250);
    for (int i = 0; i < 250; ++i)
        ASSERT_NEAR(output()->ValueY(i), 7.0, 1e-9) << i;

    // A block without new values changes nothing and tells nobody.
    input()->SetiTag(input()->Count());
    vc->Calculate();
    EXPECT_EQ(appended.size(), 1u);
    EXPECT_EQ(output()->Count(), 250);

    // Cleared data starts again from the first new value.
    app.DataHandler()->ClearData();
    feed(std::vector<double>(10, -4.0));
    ASSERT_EQ(output()->Count(), 10);
    EXPECT_NEAR(output()->ValueY(0), -11.0, 1e-9);
    EXPECT_NEAR(output()->ValueY(9), -11.0, 1e-9);
}

TEST_F(VirtualChannelTest, BlocksAreFilteredAsOneSignal)
{
    lowPass(50, 4);
    vc->Init();
    const std::vector<double> x = wave(900);
    // The blocks have different lengths, 300 and 600. If the filter were settled again at the
    // start of the second block, the values from index 300 on would differ from the library's.
    feed({ x.begin(), x.begin() + 300 });
    feed({ x.begin() + 300, x.end() });
    // The library takes the sample frequency, the order and the cut-off in this order, and gets
    // the same split as the channel.
    const std::vector<double> want = libraryFiltered(DSP_ButterworthLowPass, { kRate, 4, 50 }, x, 300);
    ASSERT_EQ(output()->Count(), 900);
    for (int i = 0; i < 900; ++i)
        ASSERT_NEAR(output()->ValueY(i), want[std::size_t(i)], 1e-12) << i;
}

TEST_F(VirtualChannelTest, ABandPassSendsItsCentreAndWidth)
{
    vc->SetCalculationType(svtButterworthBandpass);
    auto* p = qobject_cast<TNuvoButterworthBandPassParams*>(vc->Params());
    p->SetInputChannel("Druck");
    p->SetCutOffFreqLower(1);
    p->SetCutOffFreqUpper(10);
    vc->Init();
    const std::vector<double> x = wave(600);
    feed(x);
    // Sample frequency, order, 5.5 and 9.
    const std::vector<double> want = libraryFiltered(DSP_ButterworthBandPass, { kRate, 8, 5.5, 9 }, x, 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_NEAR(output()->ValueY(i), want[std::size_t(i)], 1e-12) << i;
}

TEST_F(VirtualChannelTest, ABandStopTakesItsBandOut)
{
    vc->SetCalculationType(svtButterworthBandstop);
    auto* p = qobject_cast<TNuvoButterworthBandStopParams*>(vc->Params());
    p->SetInputChannel("Druck");
    p->SetCutOffFreqLower(2);
    p->SetCutOffFreqUpper(20);
    p->SetOrder(3);
    vc->Init();
    const std::vector<double> x = wave(600);
    feed({ x.begin(), x.begin() + 250 });
    feed({ x.begin() + 250, x.end() });
    // The same conversion as for the band pass: centre (2 + 20) / 2 = 11 and width 20 - 2 = 18.
    const std::vector<double> want = libraryFiltered(DSP_ButterworthBandStop, { kRate, 3, 11, 18 }, x, 250);
    ASSERT_EQ(output()->Count(), 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_NEAR(output()->ValueY(i), want[std::size_t(i)], 1e-12) << i;
}

TEST_F(VirtualChannelTest, TheSettingsSurviveASettingsFile)
{
    lowPass(2.5, 4);
    // The low pass values set before are replaced here, so the file has to show the high pass and
    // its own numbers. Both 0.75 and 3 differ from the defaults 1.0 and 8, so a value that was not
    // loaded would be noticed.
    vc->SetCalculationType(svtButterworthHighpass);
    auto* hp = qobject_cast<TNuvoButterworthHighpassParams*>(vc->Params());
    hp->SetInputChannel("Druck");
    hp->SetCutOffFreq(0.75);
    hp->SetOrder(3);
    vc->SetScalingFactor(2);
    QTemporaryDir dir;
    const QString file = dir.filePath("app.xml");
    ASSERT_TRUE(app.SaveToFile(file));

    // A new app without channels or a decoder: the virtual channel and its parameter object must
    // be created from the file alone.
    TNuvoApp loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    ASSERT_EQ(loaded.VirtualChannels()->Count(), 1);
    auto* back = qobject_cast<TNuvoVirtualChannel*>(loaded.VirtualChannels()->Items(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name(), "Gefiltert");
    EXPECT_EQ(back->ScalingFactor(), 2);
    EXPECT_EQ(back->CalculationType(), svtButterworthHighpass);
    auto* params = qobject_cast<TNuvoButterworthHighpassParams*>(back->Params());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->InputChannel(), "Druck");
    // The list of input names is a separate view of the input and has to follow the loaded value
    // as well.
    EXPECT_EQ(params->InputChannelNames(), QStringList { "Druck" });
    EXPECT_EQ(params->CutOffFreq(), 0.75);
    EXPECT_EQ(params->Order(), 3);
}

} // namespace
