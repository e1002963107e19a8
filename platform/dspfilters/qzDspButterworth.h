#pragma once

// Butterworth filters as cascades of second-order sections. The design follows the classic route:
// the analog prototype of the order, moved to the (pre-warped) cut-off as a low, high or band
// pass or a band stop, then mapped to the digital plane by the bilinear transform. Poles are paired with their
// conjugates into sections, the ones farthest from the unit circle first; the overall gain sits in
// the first section. Each section runs in the transposed direct form II.

#include <cstdint>
#include <vector>

namespace qz::dsp {

// y = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) x
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0;
    double a1 = 0, a2 = 0;
};

enum class Band { LowPass, HighPass, BandPass, BandStop };

// The sections of a Butterworth filter of `order` at sample rate fs (Hz). Low and high pass take
// the cut-off f1; band pass and band stop take the band f1 .. f2 and have 2 * order poles. False
// (and no sections) when the order is below 1 or above kMaxOrder, or a frequency is not inside
// 0 < f < fs / 2 (for the two band filters also f1 < f2).
inline constexpr int kMaxOrder = 32;
bool designButterworth(Band band, int order, double fs, double f1, double f2, std::vector<Biquad>& sections);

// A cascade of sections with its state.
class Cascade {
public:
    Cascade() = default;
    explicit Cascade(std::vector<Biquad> sections);

    const std::vector<Biquad>& sections() const { return m_sections; }
    bool empty() const { return m_sections.empty(); }

    // Filters the samples in place; the state carries over to the next call.
    void process(double* samples, int64_t count);
    void process(float* samples, int64_t count);
    // Zero state (the filter has seen nothing).
    void reset();
    // The state the filter settles in after a constant input `value` for ever: the next output
    // then continues that steady response (value times the gain at 0 Hz).
    void settle(double value);

private:
    template <typename T> void run(T* samples, int64_t count);

    struct State {
        double z1 = 0, z2 = 0;
    };
    std::vector<Biquad> m_sections;
    std::vector<State> m_state;
};

} // namespace qz::dsp
