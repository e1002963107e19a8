/*
 * Offers Butterworth filters through a C interface in which the caller holds a numeric handle
 * instead of a pointer. A new filter has no sections until dsp_filter_setParams designs them;
 * until then processing and settling return DSP_NotConfigured. The registry's mutex guards the
 * handle map but not the filters, so calls on one handle must not overlap, while different handles
 * can be used from different threads.
 */
#include "platform/dspfilters/qzDspFilters.h"

#include "platform/dspfilters/qzDspButterworth.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The type is set at creation and decides how dsp_filter_setParams reads its parameters.
struct Filter {
    int32_t type = 0;
    qz::dsp::Cascade cascade;
};

// Every filter made and not deleted, by handle.
class Registry {
public:
    uint32_t add(std::unique_ptr<Filter> f)
    {
        std::lock_guard lock(m_mutex);
        // Zero is passed over because dsp_filter_new stores it when the type is unknown. Once the
        // counter wraps around, handles still in use are passed over too.
        do
            ++m_next;
        while (m_next == 0 || m_filters.count(m_next));
        m_filters.emplace(m_next, std::move(f));
        return m_next;
    }
    bool remove(uint32_t handle)
    {
        std::lock_guard lock(m_mutex);
        return m_filters.erase(handle) > 0;
    }
    // The filter stays valid until its handle is deleted (by the one thread that uses it).
    Filter* find(uint32_t handle)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_filters.find(handle);
        // The pointer outlives the lock: adding or removing other handles does not move a Filter,
        // since the map holds it through a unique_ptr.
        return it == m_filters.end() ? nullptr : it->second.get();
    }

private:
    std::mutex m_mutex;
    std::map<uint32_t, std::unique_ptr<Filter>> m_filters;
    uint32_t m_next = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool knownType(int32_t type)
{
    return type == DSP_ButterworthLowPass || type == DSP_ButterworthBandPass || type == DSP_ButterworthBandStop
        || type == DSP_ButterworthHighPass;
}

// A whole order in range, passed as a double.
bool orderOf(double v, int& order)
{
    // The range is tested before the conversion to int, which would be undefined for huge values.
    // 4.0 passes; 2.5, 0 and 33 do not.
    if (!std::isfinite(v) || v != std::floor(v) || v < 1 || v > qz::dsp::kMaxOrder)
        return false;
    order = int(v);
    return true;
}

// Filters samples in place through the handle's cascade.
template <typename Sample> int32_t processSamples(uint32_t handle, int32_t count, Sample* samples)
{
    Filter* f = registry().find(handle);
    if (!f)
        return DSP_InvalidHandle;
    // A null buffer is accepted with a count of 0, but the filter must still be configured for
    // that call to succeed.
    if (count < 0 || (count > 0 && !samples))
        return DSP_InvalidArgument;
    if (f->cascade.empty())
        return DSP_NotConfigured;
    f->cascade.process(samples, count);
    return DSP_OK;
}

} // namespace

extern "C" {

int32_t dsp_filter_new(int32_t filterType, int32_t smoothingLength, uint32_t* handle)
{
    if (!handle || smoothingLength < 0)
        return DSP_InvalidArgument;
    *handle = 0;
    if (!knownType(filterType))
        return DSP_UnknownType;
    auto f = std::make_unique<Filter>();
    f->type = filterType;
    *handle = registry().add(std::move(f));
    return DSP_OK;
}

int32_t dsp_filter_delete(uint32_t handle)
{
    return registry().remove(handle) ? DSP_OK : DSP_InvalidHandle;
}

int32_t dsp_filter_setParams(uint32_t handle, int32_t count, const double* params)
{
    Filter* f = registry().find(handle);
    if (!f)
        return DSP_InvalidHandle;
    const bool band = f->type == DSP_ButterworthBandPass || f->type == DSP_ButterworthBandStop;
    // The parameters are sample rate, order and cut-off, or for the band types sample rate, order,
    // centre and width. Extra values are ignored.
    if (!params || count < (band ? 4 : 3))
        return DSP_InvalidArgument;
    int order = 0;
    if (!orderOf(params[1], order))
        return DSP_InvalidParams;
    std::vector<qz::dsp::Biquad> sections;
    bool ok;
    if (band) {
        const double centre = params[2];
        const double width = params[3];
        const auto kind = f->type == DSP_ButterworthBandPass ? qz::dsp::Band::BandPass : qz::dsp::Band::BandStop;
        // The edges lie evenly around the centre in Hz: centre 1000 and width 200 give 900 and
        // 1100. Centre 50 with the same width gives a lower edge of -50, which the design rejects.
        ok = width > 0
            && qz::dsp::designButterworth(kind, order, params[0], centre - width / 2, centre + width / 2, sections);
    } else {
        const auto band = f->type == DSP_ButterworthLowPass ? qz::dsp::Band::LowPass : qz::dsp::Band::HighPass;
        ok = qz::dsp::designButterworth(band, order, params[0], params[2], 0, sections);
    }
    if (!ok)
        return DSP_InvalidParams;
    // Replaced only after a successful design, so rejected parameters leave the previous filter
    // running. The new cascade starts from zero state, so an earlier settle has to be repeated.
    f->cascade = qz::dsp::Cascade(std::move(sections));
    return DSP_OK;
}

int32_t dsp_filter_processDbl(uint32_t handle, int32_t count, double* samples)
{
    return processSamples(handle, count, samples);
}

int32_t dsp_filter_processFlt(uint32_t handle, int32_t count, float* samples)
{
    return processSamples(handle, count, samples);
}

int32_t dsp_filter_settle(uint32_t handle, double value)
{
    Filter* f = registry().find(handle);
    if (!f)
        return DSP_InvalidHandle;
    if (!std::isfinite(value))
        return DSP_InvalidArgument;
    if (f->cascade.empty())
        return DSP_NotConfigured;
    // Avoids the start-up transient: a low pass settled at 5 goes on giving 5, up to rounding, for
    // a constant input of 5.
    f->cascade.settle(value);
    return DSP_OK;
}

} // extern "C"

DspFilterEntry dsp_filter_entry(const char* name)
{
    struct Entry {
        const char* name;
        DspFilterEntry fn;
    };
    // The functions have different signatures but share one pointer type here, so the caller must
    // cast an entry back to its real signature before calling it.
    static const Entry entries[] = {
        { "dsp_filter_new", reinterpret_cast<DspFilterEntry>(&dsp_filter_new) },
        { "dsp_filter_delete", reinterpret_cast<DspFilterEntry>(&dsp_filter_delete) },
        { "dsp_filter_setParams", reinterpret_cast<DspFilterEntry>(&dsp_filter_setParams) },
        { "dsp_filter_processDbl", reinterpret_cast<DspFilterEntry>(&dsp_filter_processDbl) },
        { "dsp_filter_processFlt", reinterpret_cast<DspFilterEntry>(&dsp_filter_processFlt) },
        { "dsp_filter_settle", reinterpret_cast<DspFilterEntry>(&dsp_filter_settle) },
    };
    if (!name)
        return nullptr;
    for (const Entry& e : entries)
        if (std::strcmp(e.name, name) == 0)
            return e.fn;
    return nullptr;
}
