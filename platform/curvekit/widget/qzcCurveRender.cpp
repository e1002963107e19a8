// Drawing of the curve widget: layout, axes, the data layer and the overlay.

#include "platform/curvekit/widget/qzcAxisTicks.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qzc {

namespace {

// Draws curves in two stages: computeLayout turns the plots into sub-window rectangles, axes and
// value ranges, renderData paints these into the m_layer image, and renderOverlay puts legends,
// cursors and the rubber band on top. paintEvent redraws the layer when it must, copies the
// requested parts and then paints the overlay with m_layerLayout. For live data, flushRepaint
// updates the layer ahead of the paint event, and drawAppended adds the new samples to the old
// picture if ranges and layout still match the m_drawn snapshot. If they do not, renderLayer
// paints everything again and takes a new snapshot.
constexpr int kAxisWidth = 62;
constexpr int kTop = 8, kRight = 14, kBottom = 40, kSubGap = 8;
constexpr double kPixelClamp = 1e6;

// The lowest byte is red: 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF, the reverse of the
// order used by a QRgb.
QColor fromColorRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A sample position computed in doubles as an index in [lo, hi]: NaN gives lo, anything beyond
// the ends the end. Positions come from times and offsets of any size, so no double reaches an
// index unchecked.
size_t toIndex(double v, size_t lo, size_t hi)
{
    // The comparison is negated so that NaN, for which it is false, also returns here. Converting
    // NaN or an out-of-range double to size_t is undefined, so both tests must come before the
    // cast.
    if (!(v > double(lo)))
        return lo;
    if (!(v < double(hi)))
        return hi;
    return size_t(v);
}

// Index range [i0, i1) of the samples that may show between x0 and x1 (plus one on each side).
void visibleRange(const Channel& ch, double dx, double x0, double x1, size_t* i0, size_t* i1)
{
    // The full range is the answer for channels whose x values give no order to search by: a time
    // step that is not positive, or x data that are not ascending.
    const size_t n = size_t(ch.length());
    *i0 = 0;
    *i1 = n;
    if (n == 0)
        return;
    if (ch.Type() == VERURI_CHANNEL_X_T) {
        if (!(ch.XDelta() > 0))
            return;
        // Solves x = XOffset + i * XDelta + dx for i. With a step of 0.5, no offsets and a view of
        // 10 to 12, a is 19 and b is 26, so samples 19 to 25 are kept: 20 to 24 lie in the view,
        // plus a neighbour on each side.
        const double a = std::floor((x0 - dx - ch.XOffset()) / ch.XDelta()) - 1;
        const double b = std::ceil((x1 - dx - ch.XOffset()) / ch.XDelta()) + 2;
        *i0 = toIndex(a, 0, n);
        *i1 = toIndex(b, 0, n);
        return;
    }
    if (!ch.xAscending())
        return;
    const double* x = ch.xData();
    // The search is done in the channel's own x values, so dx is taken off the view limits instead
    // of being added to each sample. The neighbours are added afterwards and held inside [0, n].
    const size_t a = size_t(std::lower_bound(x, x + n, x0 - dx) - x);
    const size_t b = size_t(std::upper_bound(x, x + n, x1 - dx) - x);
    *i0 = a > 0 ? a - 1 : 0;
    *i1 = std::min(n, b + 1);
}

} // namespace

// The left margin is sized for the sub-window with the most axes, so all sub-windows start at the
// same x and share one x scale. For 800 x 400 pixels, two sub-windows and one axis, left is 68,
// the width 718 and each height (400 - 8 - 40 - 8) / 2 = 172; the second starts at row 188. Each
// plot's Sub() must be below the number of sub-windows, as it is used as an index unchecked.
QRect CurveWidget::dataRect(int sub, QSize size) const
{
    int maxAxes = 1;
    {
        std::vector<QStringList> keys(size_t(std::max(1, m_subCount)));
        for (const auto& p : m_plots)
            if (!keys[size_t(p->Sub())].contains(p->axisKey()))
                keys[size_t(p->Sub())] << p->axisKey();
        for (const auto& k : keys)
            maxAxes = std::max(maxAxes, int(k.size()));
    }
    const int n = std::max(1, m_subCount);
    const int left = 6 + maxAxes * kAxisWidth;
    // At least 20 rows per sub-window are kept, so in a very low widget the sub-windows reach past
    // the bottom instead of getting a zero or negative height.
    const int avail = std::max(n * 20, size.height() - kTop - kBottom - kSubGap * (n - 1));
    const int h = avail / n;
    return QRect(left, kTop + sub * (h + kSubGap), std::max(10, size.width() - left - kRight), h);
}

double CurveWidget::xToPixel(double x, const QRect& area) const
{
    const double a = XAxisMin(), b = XAxisMax();
    return area.left() + (x - a) / (b - a) * area.width();
}

// Inverse of xToPixel for the same area. Both read the current axis limits, not those of
// m_layerLayout, so they can differ from the picture while the layer is waiting to be redrawn.
double CurveWidget::pixelToX(double px, const QRect& area) const
{
    const double a = XAxisMin(), b = XAxisMax();
    return a + (px - area.left()) / std::max(1, area.width()) * (b - a);
}

// Plots of one sub-window with the same axisKey share an axis, and the first of them supplies its
// unit. Axes keep the order in which m_plots first mentions them; index 0 lies next to the data
// area and supplies the horizontal grid. The layout only borrows its Plot pointers from m_plots.
CurveWidget::Layout CurveWidget::computeLayout(QSize size) const
{
    Layout l;
    l.size = size;
    l.x0 = XAxisMin();
    l.x1 = XAxisMax();
    l.start = startTime();
    const int n = std::max(1, m_subCount);
    l.axes.resize(size_t(n));
    for (int s = 0; s < n; ++s)
        l.subs.push_back(dataRect(s, size));
    for (const auto& p : m_plots) {
        auto& axes = l.axes[size_t(p->Sub())];
        auto it = std::find_if(axes.begin(), axes.end(), [&](const Axis& a) { return a.key == p->axisKey(); });
        if (it == axes.end()) {
            axes.push_back(Axis { p->axisKey(), p->Data()->YUnit(), {}, 0, 1 });
            it = axes.end() - 1;
        }
        it->plots.push_back(p.get());
    }
    // Y ranges: the first fixed range of a plot of the axis, else the data shown (inside the range
    // kept for live data while they fit).
    for (size_t sub = 0; sub < l.axes.size(); ++sub)
        for (Axis& a : l.axes[sub]) {
            bool fixed = false;
            double lo = INFINITY, hi = -INFINITY;
            for (const Plot* p : a.plots)
                if (!p->yAuto()) {
                    lo = p->ymin();
                    hi = p->ymax();
                    fixed = true;
                    break;
                }
            if (!fixed) {
                for (const Plot* p : a.plots) {
                    const Channel& ch = *p->Data();
                    size_t i0, i1;
                    // A TDateTime counts days, so the difference is turned into seconds: a channel
                    // that starts half a day after the common start gets dx = 43200.
                    const double dx = (ch.StartDateTime() - l.start) * 86400.0;
                    visibleRange(ch, dx, l.x0, l.x1, &i0, &i1);
                    if (i1 <= i0)
                        continue;
                    const MinMaxPyramid& pyr = ch.Pyramid();
                    // The range is read from a pyramid level of at most 1/512 of the visible
                    // samples per bucket, so 512000 samples are summed up in buckets of up to 1000
                    // instead of being read one by one.
                    const auto s = pyr.query(ch.yData(), i0, i1, pyr.levelFor(double(i1 - i0) / 512.0));
                    lo = std::min(lo, s.mn);
                    hi = std::max(hi, s.mx);
                }
                // Without usable samples lo is still +infinity and hi -infinity, so the test fails
                // and the axis shows 0 to 1.
                if (!(lo <= hi)) {
                    lo = 0;
                    hi = 1;
                } else if (lo == hi) {
                    // A constant curve needs a span to be drawn in: a value of 50 gives 45 to 55,
                    // and 0, where ten percent would be nothing, gives -1 to 1.
                    const double pad = lo == 0 ? 1.0 : std::abs(lo) * 0.1;
                    lo -= pad;
                    hi += pad;
                } else {
                    const double pad = (hi - lo) * 0.05;
                    lo -= pad;
                    hi += pad;
                }
                // The key must be built exactly as in drawAppended, which stores the ranges. A
                // kept range of -1 to 12 replaces a fresh one of -0.5 to 10.5, which stops the
                // axis from changing with each new batch; a fresh range that sticks out on either
                // side is used as it is.
                const auto it = m_stickyY.find(QString::number(sub) + QLatin1Char('|') + a.key);
                if (it != m_stickyY.end() && lo >= it->second.first && hi <= it->second.second) {
                    lo = it->second.first;
                    hi = it->second.second;
                }
            }
            makeShowableRange(lo, hi, 0, 1); // infinite samples or ends: the axis ends at +-1e300
            a.lo = lo;
            a.hi = hi;
        }
    return l;
}

QColor CurveWidget::plotColor(const Plot& plot) const
{
    return fromColorRef(plot.Color() ? plot.Color() : plot.Data()->Color());
}

// Returns the y value of the sample nearest to x, without interpolation, or NaN if there is none.
// Evenly spaced channels give NaN beyond about half a step outside their data, whereas channels
// with their own x values give their first or last sample there.
double CurveWidget::valueAt(const Plot& plot, double x) const
{
    const Channel& ch = *plot.Data();
    const int64_t n = ch.length();
    if (n == 0)
        return NAN;
    const double rel = x - (ch.StartDateTime() - startTime()) * 86400.0;
    int64_t i = 0;
    if (ch.Type() == VERURI_CHANNEL_X_T) {
        if (!(ch.XDelta() > 0))
            return NAN;
        // With a step of 0.1 and no offset, 0.26 s rounds to sample 3. The range is tested while
        // the position is still a double, so NaN and huge values do not reach the integer
        // conversion.
        const double f = std::round((rel - ch.XOffset()) / ch.XDelta());
        if (!(f >= 0 && f < double(n)))
            return NAN;
        i = int64_t(f);
    } else {
        if (!ch.xAscending())
            return NAN;
        const double* xs = ch.xData();
        i = int64_t(std::lower_bound(xs, xs + n, rel) - xs);
        // lower_bound finds the first sample at or after rel; the one before it wins if it is as
        // near or nearer. For samples at 1 and 2, 1.4 picks the first. Past the end i equals n and
        // must step back before xs[i] is read, which the order of the tests ensures.
        if (i > 0 && (i == n || std::abs(xs[i - 1] - rel) <= std::abs(xs[i] - rel)))
            --i;
    }
    if (i < 0 || i >= n)
        return NAN;
    return ch.YAtIndex(i);
}

// ---------------------------------------------------------------------------------------------

QRect CurveWidget::drawPlot(QPainter& p, const Plot& plot, const QRect& area, double lo, double hi, QColor color,
    TDateTime start, double x0, double x1, size_t fromSample) const
{
    const Channel& ch = *plot.Data();
    const size_t n = size_t(ch.length());
    const int W = area.width();
    // Written with negations so that NaN limits are turned away too. From here on both spans can
    // be divided by.
    if (n == 0 || W <= 0 || !(hi > lo) || !(x1 > x0))
        return {};
    const double dx = (ch.StartDateTime() - start) * 86400.0;
    const double pxw = (x1 - x0) / W;
    // One less than the height, so that lo falls on the last row and hi on the first: with 101
    // rows and a range of 0 to 10, the value 10 lies 100 rows above the bottom. renderData places
    // the y ticks by the same formula, and the two must change together.
    const double yScale = (area.height() - 1) / (hi - lo);
    const double bottom = area.top() + area.height() - 1;
    // The clamp keeps infinite and far-off values at coordinates that still fit an int when
    // rounded. NaN would pass through it, so callers sort out NaN before they map.
    auto mapY = [&](double v) { return std::clamp(bottom - (v - lo) * yScale, -kPixelClamp, kPixelClamp); };
    auto mapX = [&](double x) { return std::clamp(area.left() + (x - x0) / pxw, -kPixelClamp, kPixelClamp); };
    const bool interp = plot.InterpolateGap();
    const bool steps = plot.LineStyle() == VERURI_LINE_STEPS;
    // Width 0 is Qt's cosmetic pen: one device pixel at any scale.
    QPen pen(color, plot.LineStyle() == VERURI_LINE_SOLID_THICK ? 2 : 0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double* y = ch.yData();
    size_t i0, i1;
    visibleRange(ch, dx, x0, x1, &i0, &i1);
    if (i1 <= i0)
        return {};
    std::vector<QPointF> pts;
    pts.reserve(std::min<size_t>(size_t(W) * 4 + 8, (i1 - i0) * 2 + 8));
    // Segments, not a polyline: a polyline rasterises its inner corners differently from the ends
    // of separate lines, and appended samples are drawn as a new line from the old last sample, so
    // only separate segments make a live picture equal to a full repaint.
    std::vector<QLineF> segments;
    // Ends the current stroke. A sample with gaps on both sides has no segment to draw and is
    // shown as a point, otherwise it would vanish.
    auto flush = [&] {
        if (pts.size() == 1) {
            p.drawPoint(pts[0]);
        } else if (pts.size() > 1) {
            segments.clear();
            for (size_t k = 1; k < pts.size(); ++k)
                segments.emplace_back(pts[k - 1], pts[k]);
            p.drawLines(segments.data(), int(segments.size()));
        }
        pts.clear();
    };
    const bool xt = ch.Type() == VERURI_CHANNEL_X_T;
    // With 1000 s across 500 pixels a column covers 2 s, and a step of 0.1 s puts 20 samples in
    // it, so the dense path is taken. For channels with their own x values this is only an average
    // over the visible range.
    const double samplesPerColumn = xt ? pxw / ch.XDelta() : double(i1 - i0) / W;
    // The dense path finds each column's first sample by division or binary search. It therefore
    // needs a positive step or ascending x values; channels without them are drawn sample by
    // sample whatever their density.
    const bool sparse = samplesPerColumn < 2.0 || (!xt && !ch.xAscending()) || (xt && !(ch.XDelta() > 0));

    if (sparse) {
        // Bounds of the points drawn, widened by what a thick pen or a symbol adds around them.
        double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        std::vector<QPointF> dots;
        // Symbols appear only if samples are on average at least three pixels apart.
        const bool symbols = plot.Symbol() == VERURI_SYMBOL_FATDOT && samplesPerColumn <= 1.0 / 3.0;
        // When appending, drawing begins one sample early so that the new part joins the old: with
        // 100 samples already drawn it starts at index 99.
        for (size_t i = fromSample > 0 ? std::max(i0, fromSample - 1) : i0; i < i1; ++i) {
            const double v = y[i];
            const double x = ch.XAtIndex(int64_t(i)) + dx;
            // Without a flush the points on both sides of a gap stay in one stroke, and that is
            // what draws the interpolating line.
            if (std::isnan(v) || std::isnan(x)) {
                if (!interp)
                    flush();
                continue;
            }
            const QPointF pt(mapX(x), mapY(v));
            left = std::min(left, pt.x());
            right = std::max(right, pt.x());
            top = std::min(top, pt.y());
            bottom = std::max(bottom, pt.y());
            // The extra corner holds the old value up to the new x: from (0, 5) to (10, 8) the
            // stroke passes through (10, 5).
            if (steps && !pts.empty())
                pts.emplace_back(pt.x(), pts.back().y());
            pts.push_back(pt);
            if (symbols)
                dots.push_back(pt);
        }
        flush();
        if (!dots.empty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            for (const QPointF& d : dots)
                p.drawRect(QRectF(d.x() - 2, d.y() - 2, 5, 5));
            p.setBrush(Qt::NoBrush);
        }
        if (!(left <= right))
            return {};
        // The margin of 4 covers a symbol, which reaches 2 pixels left of and 3 right of its
        // point. The cut with the area is made in floating point first, as the bounds may be as
        // large as the clamp allows.
        return QRectF(QPointF(left - 4, top - 4), QPointF(right + 4, bottom + 4)).intersected(area).toAlignedRect()
            & area;
    }

    // Dense: per pixel column first, min, max and last from the pyramid level whose bucket is at
    // most one column wide. Each column becomes one vertical run from its min to its max, joined
    // to the last value of the column before; written straight into the image where we can.
    const MinMaxPyramid& pyr = ch.Pyramid();
    const int L = pyr.levelFor(samplesPerColumn);
    const double* xs = xt ? nullptr : ch.xData();
    size_t ia = i0;
    // Index of the first sample at or after the left edge of column c. Channels with their own x
    // values are searched from ia onwards, so columns must be asked for from left to right, with
    // ia moved on in between.
    auto columnStart = [&](int c) -> size_t {
        const double x = x0 + c * pxw - dx;
        if (xt) {
            return toIndex(std::ceil((x - ch.XOffset()) / ch.XDelta()), i0, i1);
        }
        return size_t(std::lower_bound(xs + ia, xs + i1, x) - xs);
    };
    // Direct writing needs a 32-bit image whose pixels match the painter's coordinates one to one.
    // On a scaled display the layer has another pixel ratio, and run goes through the painter
    // instead.
    QImage* img = dynamic_cast<QImage*>(p.device());
    const bool direct = img && p.transform().isIdentity() && img->devicePixelRatio() == 1.0
        && (img->format() == QImage::Format_RGB32 || img->format() == QImage::Format_ARGB32_Premultiplied);
    // Writing to image memory bypasses the painter's clip, so run has to limit its rows, and the
    // second column of a thick line, by this rectangle itself.
    const QRect clip = area.intersected(direct ? img->rect() : area);
    const QRgb rgb = color.rgba();
    const int thick = plot.LineStyle() == VERURI_LINE_SOLID_THICK ? 2 : 1;
    double rowTop = INFINITY, rowBottom = -INFINITY; // the pixel rows drawn on
    // Draws one vertical stroke in column X, with its ends in either order. The rows are noted
    // before clipping; the returned rectangle is cut to the area at the end.
    auto run = [&](int X, double ya, double yb) {
        rowTop = std::min(rowTop, std::min(ya, yb));
        rowBottom = std::max(rowBottom, std::max(ya, yb));
        int a = int(std::lround(std::min(ya, yb))), b = int(std::lround(std::max(ya, yb)));
        a = std::max(a, clip.top());
        b = std::min(b, clip.bottom());
        if (a > b)
            return;
        if (!direct) {
            p.drawLine(QPointF(X, a), QPointF(X, b));
            if (thick > 1)
                p.drawLine(QPointF(X + 1, a), QPointF(X + 1, b));
            return;
        }
        // The step from row to row comes from bytesPerLine, not from the width, and is counted in
        // 4-byte pixels.
        const qsizetype stride = img->bytesPerLine() / 4;
        QRgb* px = reinterpret_cast<QRgb*>(img->bits()) + qsizetype(a) * stride + X;
        const bool second = thick > 1 && X + 1 <= clip.right();
        for (int y = a; y <= b; ++y, px += stride) {
            px[0] = rgb;
            if (second)
                px[1] = rgb;
        }
    };
    int c0 = 0;
    if (fromSample > 0) { // appended samples only: from the column before the old last sample
        const double xs0 = ch.XAtIndex(int64_t(std::min(fromSample, n) - 1)) + dx;
        // If the old last sample lies in column 120, drawing starts at 119. That column gets no
        // join to 118, since prevY starts as NaN, but the join is already in the picture from the
        // earlier drawing.
        c0 = int(toIndex(std::floor((xs0 - x0) / pxw) - 1, 0, size_t(W)));
    }
    ia = columnStart(c0);
    double prevY = NAN; // pixel row of the last value of the column before; NaN after a break
    int prevX = 0;
    int drawnRight = -1; // the rightmost pixel column drawn on
    for (int c = c0; c < W && ia < i1; ++c) { // no column after the last sample draws anything
        const size_t ib = columnStart(c + 1);
        if (ib <= ia)
            continue;
        const MinMaxPyramid::Span s = pyr.query(y, ia, ib, L);
        const int X = area.left() + c;
        double first = y[ia], last = y[ib - 1];
        // Moved on before any of the branches below can leave the iteration, since the next
        // columnStart searches from here.
        ia = ib;
        if (s.allNaN) {
            // With interpolation prevY and prevX stay as they are, so the next column with values
            // is joined across the gap.
            if (!interp)
                prevY = NAN;
            continue;
        }
        const double ymn = mapY(s.mn), ymx = mapY(s.mx);
        drawnRight = X + thick;
        if (s.anyNaN && !interp) {
            // A gap inside the column: its own stroke, not joined to the neighbours.
            run(X, ymn, ymx);
            prevY = NAN;
            continue;
        }
        // A NaN at the column's edge gets this far only with interpolated gaps. An extreme of the
        // same column then stands in for it, so the joining line ends within the column's own
        // stroke.
        if (std::isnan(last))
            last = s.mx;
        if (std::isnan(first))
            first = s.mn;
        double top = std::min(ymn, ymx), bot = std::max(ymn, ymx);
        if (!std::isnan(prevY) && X > prevX + 1) {
            // Columns without samples (or with interpolated gaps) in between: a straight line.
            p.drawLine(QPointF(prevX, prevY), QPointF(X, mapY(first)));
            rowTop = std::min({ rowTop, prevY, mapY(first) });
            rowBottom = std::max({ rowBottom, prevY, mapY(first) });
        } else if (!std::isnan(prevY)) {
            // The next column directly beside it is joined without a slanted line: if the last
            // value was on row 50 and this column covers rows 60 to 80, the run covers 50 to 80.
            top = std::min(top, prevY);
            bot = std::max(bot, prevY);
        }
        run(X, top, bot);
        prevY = mapY(last);
        prevX = X;
    }
    (void)steps;
    // Every stroke lies between the first column looked at and the last one drawn, and between
    // the rows of its ends.
    if (drawnRight < 0 || !(rowTop <= rowBottom))
        return {};
    return QRectF(QPointF(area.left() + c0 - 1, rowTop - 2), QPointF(drawnRight + 1, rowBottom + 3))
               .intersected(area)
               .toAlignedRect()
        & area;
}

// Paints the whole layer from the layout alone, from back to front: background, grid, axes, curves
// and then the frame. The curves come after the grid so that it does not cross them.
void CurveWidget::renderData(QPainter& p, const Layout& l) const
{
    p.fillRect(QRect(QPoint(0, 0), l.size), QColor(0xF4, 0xF4, 0xF4));
    QFont small = font();
    small.setPointSizeF(8);
    p.setFont(small);
    const QFontMetrics fm(small);
    const QRect first = l.subs.front(), last = l.subs.back();
    // An empty view has no time: an absolute axis shows no date (not the zero date).
    const bool noTime = m_xType == VERURI_X_TIME_ABSOLUTE && m_plots.empty();
    const auto ticks
        = noTime ? std::vector<AxisTick>() : xTicks(m_xType, l.x0, l.x1, l.start, first.width(), m_language);
    auto tickX = [&](double x) { return first.left() + (x - l.x0) / (l.x1 - l.x0) * first.width(); };

    for (size_t s = 0; s < l.subs.size(); ++s) {
        const QRect area = l.subs[s];
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(area, Qt::white);
        // Grid: x ticks and the first axis' y ticks.
        p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0, Qt::DotLine));
        for (const AxisTick& t : ticks)
            p.drawLine(QPointF(tickX(t.pos), area.top()), QPointF(tickX(t.pos), area.bottom()));
        const auto& axes = l.axes[s];
        for (size_t k = 0; k < axes.size(); ++k) {
            const Axis& a = axes[k];
            // About one label per 28 rows, but no fewer than 2 are asked for: an area 280 rows
            // high allows 10.
            const auto yt = numberTicks(a.lo, a.hi, std::max(2, area.height() / 28));
            // An axis used by a single plot takes that plot's colour, which shows what it belongs
            // to; a shared axis is dark grey.
            const QColor axisColor = a.plots.size() == 1 ? plotColor(*a.plots.front()) : QColor(0x30, 0x30, 0x30);
            // Further axes go to the left in the strips reserved by dataRect: with two axes the
            // area begins at 130, and the axis lines are at 129 and 67.
            const int ax = area.left() - 1 - int(k) * kAxisWidth;
            for (const AxisTick& t : yt) {
                const double py = area.top() + area.height() - 1 - (t.pos - a.lo) / (a.hi - a.lo) * (area.height() - 1);
                if (k == 0) {
                    p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0, Qt::DotLine));
                    p.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
                }
                p.setPen(axisColor);
                p.drawLine(QPointF(ax - 4, py), QPointF(ax, py));
                // A number is never cut: a long one reaches further to the left.
                const double width = std::max(double(kAxisWidth - 8), double(fm.horizontalAdvance(t.label) + 2));
                const QRectF box(ax - 6 - width, py - fm.height() / 2.0, width, fm.height());
                p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, t.label);
            }
            p.setPen(axisColor);
            p.drawLine(ax, area.top(), ax, area.bottom());
            if (!a.unit.isEmpty()) {
                p.save();
                // The origin is moved to the middle of the axis strip before turning, so the text
                // rectangle is given around zero and its width runs along the axis.
                p.translate(ax - kAxisWidth + 8, area.center().y());
                p.rotate(-90);
                p.drawText(QRectF(-area.height() / 2.0, -fm.height(), area.height(), fm.height()), Qt::AlignCenter,
                    QStringLiteral("[%1]").arg(a.unit));
                p.restore();
            }
        }
        // The curves, without antialiasing: fast and pixel-exact.
        p.save();
        // The clip is needed because the samples just outside the view are drawn too, and with a
        // fixed y range values may lie far above or below the area.
        p.setClipRect(area);
        for (const Axis& a : axes)
            for (const Plot* plot : a.plots)
                drawPlot(p, *plot, area, a.lo, a.hi, plotColor(*plot), l.start, l.x0, l.x1);
        p.restore();
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(area.adjusted(0, 0, -1, -1));
    }

    // X axis labels under the last sub-window.
    p.setPen(QColor(0x30, 0x30, 0x30));
    const int ly = last.bottom() + 4;
    for (const AxisTick& t : ticks) {
        const double x = tickX(t.pos);
        p.drawLine(QPointF(x, last.bottom()), QPointF(x, last.bottom() + 3));
        const int w = fm.horizontalAdvance(t.label) + 4;
        p.drawText(QRectF(x - w / 2.0, ly, w, fm.height()), Qt::AlignCenter, t.label);
        if (!t.label2.isEmpty()) {
            const int w2 = fm.horizontalAdvance(t.label2) + 4;
            p.drawText(QRectF(x - w2 / 2.0, ly + fm.height(), w2, fm.height()), Qt::AlignCenter, t.label2);
        }
    }
}

// Builds the text lines on each call, but paints the box only if they, their colours or the area's
// size have changed. Otherwise the cached image of this sub-window is copied, which keeps repaints
// cheap.
void CurveWidget::drawLegend(QPainter& p, const Layout& l, int sub) const
{
    const QRect area = l.subs[size_t(sub)];
    QStringList lines;
    std::vector<QColor> colors;
    for (const auto& plot : m_plots) {
        if (plot->Sub() != sub)
            continue;
        const Channel& ch = *plot->Data();
        QString text = ch.Name();
        if (!ch.YUnit().isEmpty())
            text += QStringLiteral(" [%1]").arg(ch.YUnit());
        if (m_cursorDouble) {
            const double a = valueAt(*plot, m_cursorLeft), b = valueAt(*plot, m_cursorRight);
            text += QStringLiteral("  %1 | %2 | \u0394 %3").arg(formatValue(a), formatValue(b), formatValue(b - a));
        } else if (m_cursorSingle) {
            text += QStringLiteral(" = %1").arg(formatValue(valueAt(*plot, m_cursorLeft)));
        }
        lines << text;
        colors.push_back(plotColor(*plot));
    }
    if (lines.isEmpty())
        return;
    // The key has to contain what the box shows. Cursor values are part of the lines, so moving a
    // cursor over changing values makes a new image.
    QString key = QString::number(area.width()) + QLatin1Char('x') + QString::number(area.height());
    for (size_t i = 0; i < colors.size(); ++i)
        key += QLatin1Char('\n') + colors[i].name() + lines[int(i)];
    if (m_legends.size() <= size_t(sub))
        m_legends.resize(size_t(sub) + 1);
    LegendCache& cache = m_legends[size_t(sub)];
    if (cache.key != key) {
        QFont f = font();
        f.setPointSizeF(8);
        const QFontMetrics fm(f);
        int w = 0;
        for (const QString& s : lines)
            w = std::max(w, fm.horizontalAdvance(s));
        const int lh = fm.height();
        // The 26 pixels hold the colour mark and the text's start at 21 plus a small right margin.
        // The box leaves 6 pixels to the area on each side, and lines that do not fit are cut off.
        const QSize boxSize(std::max(1, std::min(w + 26, area.width() - 12)),
            std::max(1, std::min(int(lines.size()) * lh + 6, area.height() - 12)));
        QImage img(boxSize, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter q(&img);
        q.setFont(f);
        const QRect box(QPoint(0, 0), boxSize);
        q.fillRect(box, QColor(255, 255, 255, 225));
        q.setPen(QColor(0xA0, 0xA0, 0xA0));
        q.drawRect(box.adjusted(0, 0, -1, -1));
        for (int i = 0; i < lines.size(); ++i) {
            const int yy = 3 + i * lh;
            q.fillRect(QRect(5, yy + lh / 2 - 1, 12, 3), colors[size_t(i)]);
            q.setPen(QColor(0x20, 0x20, 0x20));
            q.drawText(QRect(21, yy, box.width() - 24, lh), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        }
        // The painter is ended before the image goes into the cache, as Qt makes a full copy of an
        // image that is still being painted on.
        q.end();
        cache.key = key;
        cache.image = img;
    }
    p.drawImage(QPoint(area.left() + 6, area.top() + 6), cache.image);
}

// Draws what changes without new samples. A null `only` means everything; otherwise it is the
// region being repainted and serves just to skip legends, while cursors and band rely on the
// painter's own clipping.
void CurveWidget::renderOverlay(QPainter& p, const Layout& l, const QRegion* only) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    if (m_legendStyle == VERURI_LEGEND_PER_WINDOW)
        for (int s = 0; s < int(l.subs.size()); ++s) {
            // A repaint of a few columns leaves out the legends it does not reach: their texts
            // are not put together again for nothing.
            if (only && size_t(s) < m_legends.size() && !m_legends[size_t(s)].image.isNull()
                && !only->intersects(
                    QRect(l.subs[size_t(s)].topLeft() + QPoint(6, 6), m_legends[size_t(s)].image.size())))
                continue;
            drawLegend(p, l, s);
        }
    const QRect first = l.subs.front(), last = l.subs.back();
    QFont f = font();
    f.setPointSizeF(8);
    p.setFont(f);
    const QFontMetrics fm(f);
    auto drawCursor = [&](double x, QColor c, const QString& tag) {
        // Rounded down to a whole pixel, so the line keeps to one column. A cursor outside the
        // view shows neither line nor label.
        const double px = std::floor(first.left() + (x - l.x0) / (l.x1 - l.x0) * first.width());
        if (px < first.left() || px > first.right())
            return;
        p.setPen(QPen(c, 0));
        for (const QRect& r : l.subs)
            p.drawLine(QPointF(px, r.top()), QPointF(px, r.bottom()));
        if (m_xType == VERURI_X_TIME_ABSOLUTE && m_plots.empty())
            return;
        const QString text = tag + formatX(m_xType, x, l.start, m_language);
        const int w = fm.horizontalAdvance(text) + 8;
        // The label is centred on the cursor but pushed back inside the widget: a label 80 wide
        // for a cursor at pixel 5 starts at 0, not at -35.
        QRectF box(std::clamp(px - w / 2.0, 0.0, double(std::max(0, l.size.width() - w))),
            last.bottom() + 2 + fm.height() * 1.1, w, fm.height() + 2);
        p.fillRect(box, c);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text);
    };
    if (m_cursorDouble) {
        drawCursor(m_cursorLeft, QColor(0xC0, 0x00, 0x00), QStringLiteral("1: "));
        drawCursor(m_cursorRight, QColor(0x00, 0x40, 0xC0), QStringLiteral("2: "));
        const QString d = QStringLiteral("\u0394x = %1").arg(formatValue(m_cursorRight - m_cursorLeft))
            + (m_xType == VERURI_X_TIME_ABSOLUTE || m_xType == VERURI_X_TIME_RELATIVE ? QStringLiteral(" s")
                                                                                      : QString());
        const int w = fm.horizontalAdvance(d) + 10;
        const QRect box(first.right() - w - 6, first.top() + 6, w, fm.height() + 4);
        p.fillRect(box, QColor(255, 255, 255, 225));
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, d);
    } else if (m_cursorSingle) {
        drawCursor(m_cursorLeft, QColor(0xC0, 0x00, 0x00), QString());
    }
    // A movement of less than 2 pixels shows no band, so a plain click does not flicker.
    if (m_drag == Drag::Rubber && std::abs(m_dragPos.x() - m_pressPos.x()) >= 2) {
        const int a = std::min(m_pressPos.x(), m_dragPos.x()), b = std::max(m_pressPos.x(), m_dragPos.x());
        for (const QRect& r : l.subs) {
            const QRect band(a, r.top(), b - a, r.height());
            p.fillRect(band, QColor(0x30, 0x60, 0xC0, 40));
            p.setPen(QPen(QColor(0x30, 0x60, 0xC0), 0, Qt::DashLine));
            p.drawRect(band);
        }
    }
}

// Works on a layout of its own for the given size and leaves m_layer and its snapshot alone. The
// legend cache is shared with the widget, however, so another size makes the legends be painted
// anew.
QImage CurveWidget::renderImage(QSize size) const
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    const Layout l = computeLayout(size);
    renderData(p, l);
    renderOverlay(p, l, nullptr);
    return img;
}

void CurveWidget::renderLayer(QRegion* changed)
{
    const qreal dpr = devicePixelRatioF();
    // The layer is kept in device pixels, while the layout uses widget coordinates: 800 x 400 at a
    // ratio of 1.5 needs an image of 1200 x 600. The pixel ratio set on the image does the
    // conversion.
    const QSize px = size() * dpr;
    const bool sizeChanged = m_layer.size() != px;
    Layout l = computeLayout(size());
    if (sizeChanged) {
        m_layer = QImage(px, QImage::Format_RGB32);
        m_layer.setDevicePixelRatio(dpr);
    }
    QPainter lp(&m_layer);
    QRegion drawn;
    // A new image has undefined contents, so it must be painted in full. If drawAppended refuses,
    // it may already have widened the ranges in l, and renderData then draws with this headroom.
    if (sizeChanged || !drawAppended(lp, l, &drawn)) {
        renderData(lp, l);
        drawn = rect();
        m_drawnLayoutRev = m_layoutRev;
        m_drawn.clear();
        for (const auto& plot : m_plots)
            m_drawn.push_back({ plot.get(), plot->Data()->resetCount(), plot->Data()->length() });
        m_drawnX0 = l.x0;
        m_drawnX1 = l.x1;
        // Stored as a flat list in order of sub-windows and axes; drawAppended walks the axes in
        // the same order to find the matching range.
        m_drawnY.clear();
        for (const auto& axes : l.axes)
            for (const Axis& a : axes)
                m_drawnY.emplace_back(a.lo, a.hi);
    }
    m_layerDirty = false;
    // Stored only now that the layer has been drawn with it, including any widened ranges, since
    // paintEvent places the overlay by it.
    m_layerLayout = std::move(l);
    if (changed)
        *changed = drawn;
}

void CurveWidget::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const bool sizeChanged = m_layer.size() != size() * dpr;
    // Only the part asked for is copied from the layer: live repaints ask for a few columns.
    auto drawLayer = [&] {
        for (const QRect& r : e->region()) {
            // A few columns are copied in pieces of a few rows: the raster engine hands taller
            // blits under a clip of several rectangles to its thread pool, and for a narrow strip
            // waking the threads costs more than the copy.
            const int rows = r.width() <= 64 ? 48 : r.height();
            for (int y = r.top(); y <= r.bottom(); y += rows) {
                const QRectF c(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
                p.drawImage(c, m_layer, QRectF(c.x() * dpr, c.y() * dpr, c.width() * dpr, c.height() * dpr));
            }
        }
    };
    // While suspended, the old layer is copied without an overlay. Clearing m_overlayShown makes
    // the next flushRepaint ask for the whole widget, as a narrow repaint would bring back only
    // part of the overlay.
    if (m_updateFlag == VERURI_UPDATE_SUSPEND && !sizeChanged) {
        drawLayer();
        m_overlayShown = false;
        return;
    }
    // In overlay mode a dirty layer is left as it is and stays marked, so the data are caught up
    // with once the mode changes. A new size forces a redraw in every mode, because the old image
    // no longer fits the widget.
    if (sizeChanged || (m_layerDirty && m_updateFlag != VERURI_UPDATE_OVERLAY))
        renderLayer(nullptr);
    drawLayer();
    // The overlay is placed by the layout the layer was drawn with, so cursors match the curves.
    const bool whole = QRegion(rect()).subtracted(e->region()).isEmpty();
    renderOverlay(p, m_layerLayout, whole ? nullptr : &e->region());
    // Only a repaint of the whole widget proves that the overlay is complete on screen, so a
    // partial one leaves the flag unchanged.
    if (whole)
        m_overlayShown = true;
    m_sinceRepaint.restart();
}

// Draws the layer at once, outside the paint event, to learn which pixels change, and then asks Qt
// for just those. The paint event that follows finds the layer up to date and only copies it.
void CurveWidget::flushRepaint()
{
    if (m_updateFlag == VERURI_UPDATE_SUSPEND)
        return;
    // Whatever cannot be narrowed down is repainted in full, as the paint event finds it.
    if (!isVisible() || m_updateFlag != VERURI_UPDATE_FULL || !m_layerDirty || !m_overlayShown
        || m_layer.size() != size() * devicePixelRatioF()) {
        update();
        return;
    }
    QRegion changed;
    renderLayer(&changed);
    m_sinceRepaint.restart();
    // The legend shows values at the cursors, and a rubber band is drawn over everything: then
    // the whole widget.
    if (m_cursorSingle || m_cursorDouble || m_drag != Drag::None)
        update();
    else if (!changed.isEmpty())
        update(changed);
}

// Tries to add only the new samples to the existing layer and returns true if that was enough. On
// false the caller must draw everything with l, whose ranges may have been widened here. All
// checks come before the first stroke, so a refusal leaves the picture untouched.
bool CurveWidget::drawAppended(QPainter& p, Layout& l, QRegion* changed)
{
    if (m_drawnLayoutRev != m_layoutRev || m_drawn.size() != m_plots.size())
        return false;
    for (size_t k = 0; k < m_plots.size(); ++k) {
        const Channel& ch = *m_plots[k]->Data();
        // A changed reset count or a shorter channel means that samples already drawn may no
        // longer be valid, and appending cannot remove them.
        if (m_drawn[k].plot != m_plots[k].get() || m_drawn[k].resets != ch.resetCount()
            || ch.length() < m_drawn[k].length)
            return false;
    }
    bool same = true;
    // X: an automatic axis that the data outgrow gets 10 % headroom, drawn in full once.
    if (l.x0 != m_drawnX0)
        return false;
    if (l.x1 != m_drawnX1) {
        if (!m_xAuto || l.x1 < m_drawnX1)
            return false;
        // If 0 to 100 was drawn and the data now reach 101, the end becomes 101 + 10.1 = 111.1.
        // Later samples then fit without a full redraw until they pass that end.
        m_headStart = l.x0;
        m_headEnd = l.x1 + (l.x1 - l.x0) * 0.1;
        l.x1 = m_headEnd;
        same = false;
    }
    // Y: automatic ranges keep the drawn range while the data stay inside it, else grow with headroom.
    size_t idx = 0;
    for (size_t sub = 0; sub < l.axes.size(); ++sub)
        for (Axis& a : l.axes[sub]) {
            if (idx >= m_drawnY.size())
                return false;
            const auto [oldLo, oldHi] = m_drawnY[idx++];
            if (a.lo >= oldLo && a.hi <= oldHi) {
                a.lo = oldLo;
                a.hi = oldHi;
            } else {
                // Only the side that was exceeded grows: with 0 to 10 drawn and a new upper end of
                // 12, the span is 12 and the range becomes 0 to 13.2.
                const double span = std::max(a.hi, oldHi) - std::min(a.lo, oldLo);
                a.lo = a.lo < oldLo ? a.lo - span * 0.1 : oldLo;
                a.hi = a.hi > oldHi ? a.hi + span * 0.1 : oldHi;
                same = false;
            }
            // Only axes whose plots are all automatic are remembered, so a range fixed by one plot
            // does not live on as a kept range.
            if (std::all_of(a.plots.begin(), a.plots.end(), [](const Plot* pl) { return pl->yAuto(); }))
                m_stickyY[QString::number(sub) + QLatin1Char('|') + a.key] = { a.lo, a.hi };
        }
    // Checked after the loop, so that every axis has received its new range before the full redraw
    // uses them.
    if (!same)
        return false;
    // Only new samples: drawn over what is there (a column's span only grows with appends).
    for (size_t s = 0; s < l.subs.size(); ++s) {
        p.save();
        p.setClipRect(l.subs[s]);
        for (const Axis& a : l.axes[s])
            for (const Plot* plot : a.plots) {
                const auto it
                    = std::find_if(m_drawn.begin(), m_drawn.end(), [&](const Drawn& d) { return d.plot == plot; });
                const int64_t len = plot->Data()->length();
                // A start sample of 0 means a full drawing to drawPlot, so a channel that was
                // empty passes 1, which makes it begin at index 0 as an append. The rectangles
                // returned add up to the region to repaint.
                if (len > it->length)
                    *changed += drawPlot(p, *plot, l.subs[s], a.lo, a.hi, plotColor(*plot), l.start, l.x0, l.x1,
                        size_t(std::max<int64_t>(it->length, 1)));
                // The snapshot moves on with each append, so the next call continues from here; x
                // and y ranges need no update, as they are unchanged on this path.
                it->length = len;
            }
        p.restore();
    }
    return true;
}

void CurveWidget::resizeEvent(QResizeEvent* e)
{
    m_layerDirty = true;
    QWidget::resizeEvent(e);
}

} // namespace qzc
