/*
 * Turns geographic points into pixels in stages, then paints and tests the result. A change of the
 * points only marks the caches stale; the next MapPoints projects them, and CalculateScreenPoints
 * makes pixels of them for one zoom and origin and lets buildParts cut large lines to the client
 * area. Paint, HitTest and IntersectsRect read just the pixel caches, so they answer for the last
 * CalculateScreenPoints, which has to run first after a change of points, zoom or origin. Colours
 * are stored in step with the points, because a segment finds its colour by the index of its first
 * point.
 */
#include "platform/map/qzMapColorPolyline.h"

#include "platform/map/qzMapProjection.h"

#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qzmap {

// Marks both stages stale without freeing them. No real map size equals -1, so the next
// CalculateScreenPoints runs in full; until then the screen points are still those of the old
// track.
void TdxMapColorPolyline::invalidate()
{
    m_mapValid = false;
    m_lastMapSize = -1;
}

void TdxMapColorPolyline::SetGeoPoints(std::vector<TdxMapColorGeoPoint> points)
{
    m_geo = std::move(points);
    invalidate();
}

void TdxMapColorPolyline::Add(const TdxMapColorGeoPoint& p)
{
    m_geo.push_back(p);
    invalidate();
}

void TdxMapColorPolyline::AddRange(const std::vector<TdxMapColorGeoPoint>& points)
{
    m_geo.insert(m_geo.end(), points.begin(), points.end());
    invalidate();
}

void TdxMapColorPolyline::Clear()
{
    m_geo.clear();
    invalidate();
}

const std::vector<QPointF>& TdxMapColorPolyline::MapPoints()
{
    if (m_mapValid)
        return m_map;
    // Set before the early return, so that the empty result of a line with fewer than two points
    // is cached too.
    m_mapValid = true;
    m_map.clear();
    m_mapColors.clear();
    m_mapBounds = QRectF();
    if (m_geo.size() < 2)
        return m_map;
    m_map.reserve(m_geo.size());
    m_mapColors.reserve(m_geo.size());
    // Starting from the opposite extremes lets the first point set all four bounds.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const TdxMapColorGeoPoint& g : m_geo) {
        const QPointF p = geoToMapUnits(g.Latitude, g.Longitude);
        m_map.push_back(p);
        m_mapColors.push_back(g.Color);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    m_mapBounds = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    return m_map;
}

QRectF TdxMapColorPolyline::MapBounds()
{
    // Called for its side effect: it refreshes m_mapBounds if the points have changed.
    MapPoints();
    return m_mapBounds;
}

bool TdxMapColorPolyline::IsVisible(const QRectF& visibleMapRect)
{
    if (MapPoints().empty())
        return false;
    // A straight track has a bounding box of no width or height, which QRectF calls empty.
    const QRectF b = m_mapBounds;
    // Equality counts as meeting, so a line that just touches the edge is visible.
    return b.left() <= visibleMapRect.right() && b.right() >= visibleMapRect.left()
        && b.top() <= visibleMapRect.bottom() && b.bottom() >= visibleMapRect.top();
}

void TdxMapColorPolyline::CalculateScreenPoints(double mapSize, const QPointF& origin, const QRect& clientRect)
{
    const std::vector<QPointF>& map = MapPoints();
    // With no kept pixels there is nothing to shift, so an empty m_screen takes the full path.
    if (mapSize == m_lastMapSize && !m_screen.empty()) {
        // Panning: shift the cached pixels by the change of the origin, whole pixels only, so
        // the kept points stay those of the last full computation.
        const QPoint shift(static_cast<int>(std::lround(m_lastOrigin.x() - origin.x())),
            static_cast<int>(std::lround(m_lastOrigin.y() - origin.y())));
        if (shift.isNull() && clientRect == m_lastClient)
            return;
        if (!shift.isNull()) {
            for (QPoint& p : m_screen)
                p += shift;
            m_screenBounds.translate(shift);
            // Moves by the whole pixels applied, not to the new origin, so the fraction is carried
            // into the next pan instead of adding up. From 100.0 to 103.4 the shift is -3 and the
            // stored origin 103.0; a further pan to 103.8 then shifts by -1.
            m_lastOrigin -= QPointF(shift);
        }
        m_lastClient = clientRect;
        // The parts depend on the client rectangle, so a resize without any shift has to rebuild
        // them as well.
        buildParts(clientRect);
        return;
    }
    ++m_rebuilds;
    m_lastMapSize = mapSize;
    m_lastOrigin = origin;
    m_lastClient = clientRect;
    m_screen.clear();
    m_screenColors.clear();
    m_screen.reserve(map.size());
    m_screenColors.reserve(map.size());
    for (size_t i = 0; i < map.size(); ++i) {
        // On a map of 1024 pixels with the origin at 300.4, x = 0.5 gives 512 - 300.4 = 211.6,
        // hence pixel 212.
        const QPoint p(static_cast<int>(std::lround(map[i].x() * mapSize - origin.x())),
            static_cast<int>(std::lround(map[i].y() * mapSize - origin.y())));
        if (!m_screen.empty() && m_screen.back() == p)
            continue;
        m_screen.push_back(p);
        m_screenColors.push_back(m_mapColors[i]);
    }
    if (m_screen.size() < 2) {
        m_screen.clear();
        m_screenColors.clear();
    }
    int minX = std::numeric_limits<int>::max(), minY = minX;
    int maxX = std::numeric_limits<int>::min(), maxY = maxX;
    for (const QPoint& p : m_screen) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // QRect counts both corners as inside: the width is maxX - minX + 1, and a vertical line has
    // width 1.
    m_screenBounds = m_screen.empty() ? QRect() : QRect(QPoint(minX, minY), QPoint(maxX, maxY));
    buildParts(clientRect);
}

// Narrows the range t0..t1 of the segment, as fractions of a-b, edge by edge: left, right, top,
// bottom. For (-10,5)-(10,5) and a rectangle from (0,0) to (20,10), the left edge gives t = -10 /
// -20 = 0.5 and the right edge 1.5, so 0.5..1 remains and a becomes (0,5). Both points are left
// untouched when the result is false.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y() };
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment is either wholly beyond it or not limited by it. This
        // also avoids a division by zero, and lets a segment of no length pass if its point is
        // inside.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means that the segment enters through this edge, which can only raise t0; a
        // positive one means that it leaves, which can only lower t1.
        if (p[i] < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    // The start is saved because b is computed from it after a has been overwritten.
    const QPointF a0 = a;
    a = QPointF(a0.x() + t0 * dx, a0.y() + t0 * dy);
    b = QPointF(a0.x() + t1 * dx, a0.y() + t1 * dy);
    return true;
}

// Joins the clipped segments into runs that are connected on screen. A run ends at a segment
// wholly outside, or where the next clipped start is not the last point kept, as when the line
// leaves the rectangle and comes back. A part therefore has one colour fewer than points.
void TdxMapColorPolyline::buildParts(const QRect& clientRect)
{
    m_parts.clear();
    m_clipped = m_screenBounds.width() > kClipThreshold || m_screenBounds.height() > kClipThreshold;
    if (!m_clipped || m_screen.size() < 2)
        return;
    // The stroke reaches half its width to either side, so the margin keeps the cut ends and their
    // round caps out of sight.
    const int grow = m_borderWidth;
    const QRectF r = QRectF(clientRect.adjusted(-grow, -grow, grow, grow));
    Part current;
    for (size_t i = 0; i + 1 < m_screen.size(); ++i) {
        QPointF a = m_screen[i], b = m_screen[i + 1];
        if (!clipSegment(a, b, r)) {
            if (current.points.size() >= 2)
                m_parts.push_back(std::move(current));
            current = Part();
            continue;
        }
        const QPoint pa = a.toPoint(), pb = b.toPoint();
        if (current.points.empty() || current.points.back() != pa) {
            if (current.points.size() >= 2)
                m_parts.push_back(std::move(current));
            current = Part();
            current.points.push_back(pa);
        }
        current.points.push_back(pb);
        current.colors.push_back(m_screenColors[i]);
    }
    if (current.points.size() >= 2)
        m_parts.push_back(std::move(current));
}

namespace {

// fromRgba keeps the alpha byte, which the QColor constructor from a QRgb ignores. The round caps
// close the gaps at the bends when segments are drawn one by one.
QPen linePen(QRgb color, int width)
{
    QPen pen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

void drawColoured(QPainter& painter, const std::vector<QPoint>& pts, const std::vector<QRgb>& colors, int width)
{
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        painter.setPen(linePen(colors[i], width));
        painter.drawLine(pts[i], pts[i + 1]);
    }
}

// Projects p onto the line through a and b and clamps the foot to the segment. For a = (0,0), b =
// (10,0) and p = (13,4), t = 1.3 becomes 1 and the distance to b is 5. A segment of no length is
// measured as the point a.
double segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x() + t * dx - p.x(), ey = a.y() + t * dy - p.y();
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

void TdxMapColorPolyline::Paint(QPainter& painter) const
{
    if (m_screen.size() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, m_antialias);
    painter.setBrush(Qt::NoBrush);
    if (m_clipped) {
        for (const Part& part : m_parts) {
            if (m_useColors) {
                drawColoured(painter, part.points, part.colors, m_borderWidth);
            } else {
                painter.setPen(linePen(m_borderColor.rgba(), m_borderWidth));
                painter.drawPolyline(part.points.data(), static_cast<int>(part.points.size()));
            }
        }
    } else if (m_useColors) {
        drawColoured(painter, m_screen, m_screenColors, m_borderWidth);
    } else {
        painter.setPen(linePen(m_borderColor.rgba(), m_borderWidth));
        painter.drawPolyline(m_screen.data(), static_cast<int>(m_screen.size()));
    }
    painter.restore();
}

bool TdxMapColorPolyline::HitTest(const QPoint& p) const
{
    const double tolerance = m_borderWidth;
    auto test = [&](const std::vector<QPoint>& pts) {
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            if (segmentDistance(p, pts[i], pts[i + 1]) <= tolerance)
                return true;
        return false;
    };
    if (m_clipped) {
        for (const Part& part : m_parts)
            if (test(part.points))
                return true;
        return false;
    }
    return test(m_screen);
}

bool TdxMapColorPolyline::IntersectsRect(const QRect& r) const
{
    const QRectF rf(r);
    auto test = [&](const std::vector<QPoint>& pts) {
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            // Copies, because clipSegment moves its end points and the cached pixels must stay as
            // they are.
            QPointF a = pts[i], b = pts[i + 1];
            if (clipSegment(a, b, rf))
                return true;
        }
        return false;
    };
    if (m_clipped) {
        for (const Part& part : m_parts)
            if (test(part.points))
                return true;
        return false;
    }
    return test(m_screen);
}

} // namespace qzmap
