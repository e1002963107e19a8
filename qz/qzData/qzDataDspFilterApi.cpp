/*
 * Wraps the handle-based functions of the filter library in objects that each own one filter.
 * Constructing a wrapper creates the handle, and the Butterworth constructors then send their
 * parameters, so a finished object can process samples at once. Later property changes reach the
 * library only through UpdateParam. The process-wide loaded flag is checked when a filter is made;
 * filters that already exist go on looking up their entries after it is cleared.
 */
#include "qz/qzData/qzDataDspFilterApi.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/dspfilters/qzDspFilters.h"

#include <QMetaEnum>

#include <atomic>

namespace {

// The library is part of the program; binding it only has to be asked for, like loading a library
// that is always found. Until then (and after unloading) filters cannot be made.
std::atomic<bool> g_loaded { false };

// The library's entry of that name, as its type; raises when the library lacks it.
template <typename Fn> Fn entry(const char* name)
{
    const DspFilterEntry e = dsp_filter_entry(name);
    if (!e)
        throw qz::EInvalidOperation(
            qz::Format(qz::_("Auf die Funktion \"%s\" konnte in der Bibliothek \"%s\" nicht zugegriffen werden!"),
                QString::fromLatin1(name), DspFilterLibraryName()));
    // The lookup yields one generic function pointer type, so Fn must match the real signature of
    // the named entry; the compiler cannot check this.
    return reinterpret_cast<Fn>(e);
}

QString enumName(const QMetaEnum& e, int value)
{
    // valueToKey returns null for a value without an enumerator; the message then shows the bare
    // number, such as "42".
    const char* key = e.valueToKey(value);
    return key ? QString::fromLatin1(key) : QString::number(value);
}

} // namespace

QString DspFilterLibraryName()
{
    return QString::fromLatin1(kDspFilterLibraryName);
}

void LoadDspFilterLibrary()
{
    if (g_loaded.load())
        return;
    // One entry serves as the probe. The flag is set only after it is found, so a failed attempt
    // leaves the library unbound and a later call tries again.
    if (!dsp_filter_entry("dsp_filter_new"))
        throw qz::EInvalidOperation(
            qz::Format(qz::_("DSPFilter DLL konnte nicht geladen werden (%s)"), DspFilterLibraryName()));
    g_loaded = true;
}

void UnloadDspFilterLibrary()
{
    g_loaded = false;
}

bool DspFilterLibraryLoaded()
{
    return g_loaded.load();
}

// ---------------------------------------------------------------------------------------------
// TDspFilter

TDspFilter::TDspFilter(
    TDSPFilterGroup group, TDSPFilterCharacteristics characteristic, int smoothingLength, QObject* parent)
    : TPersistent(parent)
    , m_characteristic(characteristic)
    , m_group(group)
{
    if (!DspFilterLibraryLoaded())
        throw qz::EInvalidOperation(
            qz::Format(qz::_("DSPFilter DLL konnte nicht geladen werden (%s)"), DspFilterLibraryName()));
    // The enumerators' numeric values are part of the library's type code: Butterworth (0) with
    // low pass (1) gives 1, Bessel (1) with band stop (4) gives 14. Reordering either enum would
    // request other filters, and a characteristic of 10 or more would collide with the next group.
    m_lastError
        = entry<DspFilterNewFn>("dsp_filter_new")(int(group) * 10 + int(characteristic), smoothingLength, &m_handle);
    if (m_lastError != 0) {
        m_handle = 0;
        throw qz::EInvalidOperation(qz::Format(qz::_("Fehler beim Initialisieren des Filters (%s:%s)!"),
            enumName(QMetaEnum::fromType<TDSPFilterGroup>(), group),
            enumName(QMetaEnum::fromType<TDSPFilterCharacteristics>(), characteristic)));
    }
}

// Bypasses entry(), because an exception leaving a destructor ends the program. The loaded flag is
// not consulted either, so a filter that outlives UnloadDspFilterLibrary is still released.
TDspFilter::~TDspFilter()
{
    if (m_handle == 0)
        return;
    // A destructor never throws: a library without the entry keeps the filter.
    if (const DspFilterEntry e = dsp_filter_entry("dsp_filter_delete"))
        m_lastError = reinterpret_cast<DspFilterDeleteFn>(e)(m_handle);
    m_handle = 0;
}

void TDspFilter::setParam(const std::vector<double>& params)
{
    // The values go over by position with their count, so each UpdateParam must keep the order its
    // filter type expects.
    if (m_handle != 0)
        m_lastError
            = entry<DspFilterSetParamsFn>("dsp_filter_setParams")(m_handle, int32_t(params.size()), params.data());
}

void TDspFilter::processDbl(int count, double* samples)
{
    // With a zero handle the samples stay unfiltered and LastError keeps its earlier value.
    if (m_handle != 0)
        m_lastError = entry<DspFilterProcessDblFn>("dsp_filter_processDbl")(m_handle, count, samples);
}

void TDspFilter::processFlt(int count, float* samples)
{
    if (m_handle != 0)
        m_lastError = entry<DspFilterProcessFltFn>("dsp_filter_processFlt")(m_handle, count, samples);
}

void TDspFilter::settle(double value)
{
    if (m_handle != 0)
        m_lastError = entry<DspFilterSettleFn>("dsp_filter_settle")(m_handle, value);
}

// ---------------------------------------------------------------------------------------------
// Butterworth low, high and band pass

namespace {
constexpr int kSmoothingLength = 128;
}

TDspFilterLowpassButterworth::TDspFilterLowpassButterworth(
    int order, double cutOffFreq, double sampleFreq, QObject* parent)
    : TDspFilterLowpassButterworth(dspcLowPass, order, cutOffFreq, sampleFreq, parent)
{
}

TDspFilterLowpassButterworth::TDspFilterLowpassButterworth(
    TDSPFilterCharacteristics characteristic, int order, double cutOffFreq, double sampleFreq, QObject* parent)
    : TDspFilter(dspfButterworth, characteristic, kSmoothingLength, parent)
    , m_cutOffFreq(cutOffFreq)
    , m_order(order)
    , m_sampleFreq(sampleFreq)
{
    // Virtual dispatch inside a constructor does not reach a derived override, and the qualified
    // name makes that plain. Should the call throw, the base part is already complete, so its
    // destructor still releases the handle.
    TDspFilterLowpassButterworth::UpdateParam();
}

void TDspFilterLowpassButterworth::UpdateParam()
{
    setParam({ m_sampleFreq, double(m_order), m_cutOffFreq });
}

TDspFilterHighpass::TDspFilterHighpass(int order, double cutOffFreq, double sampleFreq, QObject* parent)
    : TDspFilterLowpassButterworth(dspcHighPass, order, cutOffFreq, sampleFreq, parent)
{
}

TDspFilterBandpassButterworth::TDspFilterBandpassButterworth(
    int order, double cutOffFreqLower, double cutOffFreqUpper, double sampleFreq, QObject* parent)
    : TDspFilterBandpassButterworth(dspcBandPass, order, cutOffFreqLower, cutOffFreqUpper, sampleFreq, parent)
{
}

TDspFilterBandpassButterworth::TDspFilterBandpassButterworth(TDSPFilterCharacteristics characteristic, int order,
    double cutOffFreqLower, double cutOffFreqUpper, double sampleFreq, QObject* parent)
    : TDspFilter(dspfButterworth, characteristic, kSmoothingLength, parent)
    , m_order(order)
    , m_cutOffFreqLower(cutOffFreqLower)
    , m_cutOffFreqUpper(cutOffFreqUpper)
    , m_sampleFreq(sampleFreq)
{
    TDspFilterBandpassButterworth::UpdateParam();
}

void TDspFilterBandpassButterworth::UpdateParam()
{
    // The band goes over as centre and width, not as its edges: 40 and 60 are sent as 50 and 20.
    // Swapped edges keep the centre but give a width of -20.
    setParam({ m_sampleFreq, double(m_order), m_cutOffFreqLower + (m_cutOffFreqUpper - m_cutOffFreqLower) / 2,
        m_cutOffFreqUpper - m_cutOffFreqLower });
}

// Only the characteristic differs from the band pass; the inherited UpdateParam sends the same
// centre and width.
TDspFilterBandstopButterworth::TDspFilterBandstopButterworth(
    int order, double cutOffFreqLower, double cutOffFreqUpper, double sampleFreq, QObject* parent)
    : TDspFilterBandpassButterworth(dspcBandStop, order, cutOffFreqLower, cutOffFreqUpper, sampleFreq, parent)
{
}
