#include "platform/dspfilters/qzDspButterworth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace qz::dsp {

namespace {

using Complex = std::complex<double>;

// The frequency on the analog side that the bilinear transform (at an internal rate of 2) maps to
// f: the pre-warping that puts the digital cut-off exactly where it was asked for.
double warped(double f, double fs)
{
    constexpr double internalRate = 2.0;
    const double normalised = 2.0 * f / fs; // 1 is the Nyquist frequency
    return 2.0 * internalRate * std::tan(std::numbers::pi * normalised / internalRate);
}

// The numerator of a section from its zeros: both at -1 (low pass), both at +1 (high pass), one
// at each (band pass) or the conjugate pair on the unit circle at the stop band's centre angle
// (band stop); a first-order section has one zero.
void setZeros(Band band, bool firstOrder, double stopAngle, Biquad& s)
{
    if (firstOrder) {
        s.b0 = 1;
        s.b1 = band == Band::HighPass ? -1 : 1;
        s.b2 = 0;
        return;
    }
    switch (band) {
    case Band::LowPass:
        s.b0 = 1, s.b1 = 2, s.b2 = 1;
        break;
    case Band::HighPass:
        s.b0 = 1, s.b1 = -2, s.b2 = 1;
        break;
    case Band::BandPass:
        s.b0 = 1, s.b1 = 0, s.b2 = -1;
        break;
    case Band::BandStop:
        s.b0 = 1, s.b1 = -2 * std::cos(stopAngle), s.b2 = 1;
        break;
    }
}

} // namespace

bool designButterworth(Band band, int order, double fs, double f1, double f2, std::vector<Biquad>& sections)
{
    sections.clear();
    if (order < 1 || order > kMaxOrder || !std::isfinite(fs) || !(fs > 0))
        return false;
    const auto inside = [fs](double f) { return std::isfinite(f) && f > 0 && f < fs / 2; };
    const bool twoEdges = band == Band::BandPass || band == Band::BandStop;
    if (!inside(f1) || (twoEdges && (!inside(f2) || !(f1 < f2))))
        return false;

    // Analog prototype: poles on the left half of the unit circle, no zeros, gain 1.
    std::vector<Complex> poles;
    for (int m = -order + 1; m < order; m += 2)
        poles.push_back(-std::exp(Complex(0, std::numbers::pi * m / (2.0 * order))));
    Complex reference = 1; // where the pass band is measured, on the unit circle
    double stopAngle = 0; // band stop: the digital angle of its zeros

    switch (band) {
    case Band::LowPass: {
        const double wo = warped(f1, fs);
        for (Complex& p : poles)
            p *= wo;
        break;
    }
    case Band::HighPass: {
        const double wo = warped(f1, fs);
        for (Complex& p : poles)
            p = wo / p;
        reference = -1;
        break;
    }
    case Band::BandPass: {
        const double w1 = warped(f1, fs);
        const double w2 = warped(f2, fs);
        const double bw = w2 - w1;
        const double wo = std::sqrt(w1 * w2);
        std::vector<Complex> upper, lower;
        for (const Complex& p : poles) {
            const Complex lp = p * (bw / 2);
            const Complex root = std::sqrt(lp * lp - wo * wo);
            upper.push_back(lp + root);
            lower.push_back(lp - root);
        }
        poles = upper;
        poles.insert(poles.end(), lower.begin(), lower.end());
        reference = std::polar(1.0, 2 * std::atan(wo / 4));
        break;
    }
    case Band::BandStop: {
        // s_lp = bw s / (s^2 + wo^2): each prototype pole p gives the two roots of
        // s^2 - (bw / p) s + wo^2, and each pair of poles a pair of zeros at +-j wo.
        const double w1 = warped(f1, fs);
        const double w2 = warped(f2, fs);
        const double bw = w2 - w1;
        const double wo = std::sqrt(w1 * w2);
        std::vector<Complex> upper, lower;
        for (const Complex& p : poles) {
            const Complex half = (bw / 2) / p;
            const Complex root = std::sqrt(half * half - wo * wo);
            upper.push_back(half + root);
            lower.push_back(half - root);
        }
        poles = upper;
        poles.insert(poles.end(), lower.begin(), lower.end());
        stopAngle = 2 * std::atan(wo / 4);
        break;
    }
    }

    // Bilinear transform at the internal rate 2: s = 4 (z - 1) / (z + 1). The analog centre of the
    // band pass lands at the digital frequency 2 atan(wo / 4).
    constexpr double fs2 = 4.0;
    for (Complex& p : poles)
        p = (fs2 + p) / (fs2 - p);

    // Pair each pole of positive imaginary part with its conjugate; real poles pair with each
    // other, and an odd one out makes a first-order section.
    struct Pending {
        Biquad section;
        double radius;
    };
    std::vector<Pending> pending;
    std::vector<double> reals;
    for (const Complex& p : poles) {
        const double tolerance = 1e-14 * std::abs(p);
        if (std::abs(p.imag()) <= tolerance)
            reals.push_back(p.real());
        else if (p.imag() > 0) {
            Biquad s;
            setZeros(band, false, stopAngle, s);
            s.a1 = -2 * p.real();
            s.a2 = std::norm(p);
            pending.push_back({ s, std::abs(p) });
        }
    }
    std::sort(reals.begin(), reals.end());
    for (std::size_t i = 0; i < reals.size(); i += 2) {
        Biquad s;
        if (i + 1 < reals.size()) {
            setZeros(band, false, stopAngle, s);
            s.a1 = -(reals[i] + reals[i + 1]);
            s.a2 = reals[i] * reals[i + 1];
            pending.push_back({ s, std::max(std::abs(reals[i]), std::abs(reals[i + 1])) });
        } else {
            setZeros(band, true, stopAngle, s);
            s.a1 = -reals[i];
            pending.push_back({ s, std::abs(reals[i]) });
        }
    }
    // The poles nearest the unit circle come last, so the sections before them keep the signal
    // small where the gain peaks.
    std::stable_sort(
        pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.radius < b.radius; });
    for (const Pending& p : pending)
        sections.push_back(p.section);

    // The gain makes the pass band exactly 1 (at 0 Hz, at the Nyquist frequency, at the centre),
    // measured on the rounded coefficients themselves: for very low cut-offs the sums of the
    // denominators are tiny and a gain worked out from the poles would miss it noticeably.
    Complex response = 1;
    for (const Biquad& q : sections) {
        const Complex zi = 1.0 / reference; // z^-1
        response *= (q.b0 + zi * (q.b1 + zi * q.b2)) / (1.0 + zi * (q.a1 + zi * q.a2));
    }
    const double gain = 1.0 / std::abs(response);
    sections.front().b0 *= gain;
    sections.front().b1 *= gain;
    sections.front().b2 *= gain;
    return true;
}

Cascade::Cascade(std::vector<Biquad> sections)
    : m_sections(std::move(sections))
    , m_state(m_sections.size())
{
}

template <typename T> void Cascade::run(T* samples, int64_t count)
{
    const std::size_t n = m_sections.size();
    const Biquad* sections = m_sections.data();
    State* state = m_state.data();
    for (int64_t i = 0; i < count; ++i) {
        double x = samples[i];
        for (std::size_t s = 0; s < n; ++s) {
            const Biquad& q = sections[s];
            State& z = state[s];
            const double y = q.b0 * x + z.z1;
            z.z1 = q.b1 * x - q.a1 * y + z.z2;
            z.z2 = q.b2 * x - q.a2 * y;
            x = y;
        }
        samples[i] = T(x);
    }
}

void Cascade::process(double* samples, int64_t count)
{
    if (samples && count > 0)
        run(samples, count);
}

void Cascade::process(float* samples, int64_t count)
{
    if (samples && count > 0)
        run(samples, count);
}

void Cascade::reset()
{
    std::fill(m_state.begin(), m_state.end(), State {});
}

void Cascade::settle(double value)
{
    // For a constant input u a section settles at y = G u with G its gain at 0 Hz; its two states
    // are then z1 = y - b0 u and z2 = b2 u - a2 y, and y is the next section's input.
    double u = value;
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const Biquad& q = m_sections[s];
        const double g = (q.b0 + q.b1 + q.b2) / (1 + q.a1 + q.a2);
        const double y = g * u;
        m_state[s].z1 = y - q.b0 * u;
        m_state[s].z2 = q.b2 * u - q.a2 * y;
        u = y;
    }
}

} // namespace qz::dsp
