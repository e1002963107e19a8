#pragma once

// The digital filter library as its callers see it: five entry points with a C interface, bound
// by name like the functions of a loaded library (dsp_filter_entry), plus dsp_filter_settle.
//
// A filter is made for a type, group * 10 + characteristic; this library offers the Butterworth
// group (0) with the low pass (1), band pass (3), band stop (4) and high pass (5). Its parameters,
// as doubles:
//   low and high pass:      sample rate (Hz), order, cut-off frequency (Hz)
//   band pass and band stop: sample rate (Hz), order, centre frequency (Hz), band width (Hz)
// Band pass and band stop of order n have 2n poles (n sections). Frequencies must lie strictly between 0 and
// half the sample rate, the order must be a whole number from 1 to 32. New parameters give a new
// design with a clear state. Processing filters the samples in place; the state carries over, so
// consecutive calls filter one continuous signal. dsp_filter_settle puts the filter into the
// state it reaches after a constant input for ever, so that a signal can start without a
// transient (no warm-up run over copies of its first value).
//
// Every call returns DSP_OK (0) or a negative DspResult. Handles are 32-bit numbers, never 0.
// Calls may come from any thread; one filter is used by one thread at a time. The smoothing
// length of dsp_filter_new is accepted for the callers' sake: parameters take effect at once.

#include <cstdint>

enum DspResult : int32_t {
    DSP_OK = 0,
    DSP_UnknownType = -1,
    DSP_InvalidHandle = -2,
    DSP_InvalidParams = -3,
    DSP_InvalidArgument = -4,
    DSP_NotConfigured = -5,
};

enum DspFilterType : int32_t {
    DSP_ButterworthLowPass = 1,
    DSP_ButterworthBandPass = 3,
    DSP_ButterworthBandStop = 4,
    DSP_ButterworthHighPass = 5,
};

extern "C" {
int32_t dsp_filter_new(int32_t filterType, int32_t smoothingLength, uint32_t* handle);
int32_t dsp_filter_delete(uint32_t handle);
int32_t dsp_filter_setParams(uint32_t handle, int32_t count, const double* params);
int32_t dsp_filter_processDbl(uint32_t handle, int32_t count, double* samples);
int32_t dsp_filter_processFlt(uint32_t handle, int32_t count, float* samples);
int32_t dsp_filter_settle(uint32_t handle, double value);
}

using DspFilterNewFn = int32_t (*)(int32_t, int32_t, uint32_t*);
using DspFilterDeleteFn = int32_t (*)(uint32_t);
using DspFilterSetParamsFn = int32_t (*)(uint32_t, int32_t, const double*);
using DspFilterProcessDblFn = int32_t (*)(uint32_t, int32_t, double*);
using DspFilterProcessFltFn = int32_t (*)(uint32_t, int32_t, float*);
using DspFilterSettleFn = int32_t (*)(uint32_t, double);

// An entry point by its name ("dsp_filter_new", ...), to be cast to its type above; null when
// the library has no entry of that name.
using DspFilterEntry = void (*)();
DspFilterEntry dsp_filter_entry(const char* name);

// The library's name, as its callers report it.
inline constexpr const char* kDspFilterLibraryName = "dspfilters";
