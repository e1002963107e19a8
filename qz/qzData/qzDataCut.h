#pragma once

// Cutting recorded channels to a time range, on the channels' one time model: the sample with the
// x value x (xOffset included) lies at TriggerTime + x seconds.
//
// A channel keeps its samples from the last one at or before the start time up to, not including,
// the last one at or before the end time, with the edge rules of the XY channel's Cut: a start on
// or before the first sample cuts nothing at the front, an end on or beyond the last sample keeps
// the end. Equidistant channels are cut the same way; their xOffset moves with the first sample
// kept, so every sample keeps its time. Other kinds cut themselves (texts do not cut).

#include "base/qzTypes.h"

#include <cstdint>

class TqzChannelTuple;
class TqzDataFiler;

namespace qz {

// The index of the last sample at or before the time (-1 before the first; an equidistant channel
// gives indexes beyond its samples as they fall).
int64_t SampleIndexAtTime(const TqzChannelTuple& Channel, TDateTime Time);

// Cuts one channel (the two times in either order).
void CutChannelToTimes(TqzChannelTuple& Channel, TDateTime From, TDateTime To);

// Cuts every tuple channel of the filer.
void CutChannelsToTimes(TqzDataFiler& Filer, TDateTime From, TDateTime To);

} // namespace qz
