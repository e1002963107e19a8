#pragma once

// Calculations on channels.

#include "qz/qzData/qzChannels.h"

#include <memory>

class TqzCalculateBase {
public:
    TqzCalculateBase() = delete;

    // Resamples an XY channel onto an equidistant grid of step dx: a new channel named the
    // source's name + "_Resampel" with the source's units, whose first sample lies at the source's
    // first sample (TriggerTime moves there, xOffset is 0) and whose last sample is the last grid
    // point that does not pass the source's last x, so the whole range is covered. Values between
    // the source points are interpolated linearly. The caller owns the result.
    //
    // Raises EArgumentException for a step that is not a positive number, for a source with fewer
    // than two samples, for x values that do not rise from the first to the last sample, and for
    // a grid with more samples than a channel can hold. Positions that fall back between the
    // first and the last sample are tolerated: the interpolation never reads past the last point.
    static std::unique_ptr<TqzChannelSimple> Resample(const TqzChannelXY& Source, double dx);
};
