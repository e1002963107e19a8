// The curve widget with an engineer's view: three sub-windows on an absolute time axis, a sensor
// drop-out as a gap, a switch drawn as steps, two cursors and the legend.

#include "tools/qzshots/qzShots.h"
#include "tools/qzshots/shots_curveview.h"

QZ_SHOT(curve_view, QSize(1200, 700))
{
    auto w = std::make_unique<qzc::CurveWidget>();
    qzshots::fillEngineerView(*w);
    return w;
}
