#include "qz/qzData/qzDataCut.h"

#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFiler.h"

#include "base/qzDateTime.h"

#include <algorithm>

namespace qz {

namespace {

// The equidistant form of the XY channel's Cut: keeps StartIdx .. EndIdx - 1 under the same edge
// rules, moving xOffset so that the kept samples keep their times.
void cutEquidistant(TqzChannelSimple& c, int64_t StartIdx, int64_t EndIdx)
{
    const int64_t n = c.Count();
    const int64_t start = std::max<int64_t>(StartIdx, 0);
    int64_t removedFront = 0;
    if (start > 0 && start < n - 1) {
        c.Data().Delete(0, static_cast<int>(start));
        c.SetxOffset(c.xOffset() + static_cast<double>(start) * c.xDelta());
        removedFront = start;
    }
    if (start < EndIdx && EndIdx < n - 1) {
        const int64_t from = EndIdx - removedFront;
        c.Data().Delete(static_cast<int>(from), static_cast<int>(c.Count() - from));
    }
}

} // namespace

int64_t SampleIndexAtTime(const TqzChannelTuple& Channel, TDateTime Time)
{
    // The x value of the time, xOffset included.
    const double x = (Time - Channel.TriggerTime()) * SecondsPerDay;
    // An XY channel looks its stored x values up (without xOffset); an equidistant channel takes
    // the x value with its offset.
    if (qobject_cast<const TqzChannelXY*>(&Channel))
        return Channel.FindX_LE(x - Channel.xOffset());
    return Channel.FindX_LE(x);
}

void CutChannelToTimes(TqzChannelTuple& Channel, TDateTime From, TDateTime To)
{
    if (To < From)
        std::swap(From, To);
    const int64_t start = SampleIndexAtTime(Channel, From);
    const int64_t end = SampleIndexAtTime(Channel, To);
    // The ring buffers derived from it cut themselves.
    if (Channel.metaObject() == &TqzChannelSimple::staticMetaObject)
        cutEquidistant(static_cast<TqzChannelSimple&>(Channel), start, end);
    else
        Channel.Cut(start, end);
}

void CutChannelsToTimes(TqzDataFiler& Filer, TDateTime From, TDateTime To)
{
    for (int i = 0; i < Filer.Count(); ++i) {
        if (auto* tuple = qobject_cast<TqzChannelTuple*>(Filer.Channels(i)))
            CutChannelToTimes(*tuple, From, To);
    }
}

} // namespace qz
