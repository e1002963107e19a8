#pragma once

// A polyline of geographic points that can draw each segment in its own colour (the colour of
// the segment's first point). It caches what drawing needs:
// - map points (Mercator map units) and their colours, rebuilt only when the points change;
// - screen points (whole pixels): recomputed when the zoom changes, only shifted when the map is
//   panned; a point on the same pixel as the previous kept one is dropped with its colour, and a
//   single remaining point keeps none;
// - when the screen bounds exceed 5000 pixels, the parts of the polyline inside the client
//   rectangle (enlarged by the line width), which are then drawn and hit-tested instead.

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRgb>

#include <vector>

namespace qzmap {

struct TdxMapColorGeoPoint {
    double Latitude = 0;
    double Longitude = 0;
    QRgb Color = 0xFF000000; // alpha in the top byte
};

class TdxMapColorPolyline {
public:
    static constexpr int kClipThreshold = 5000;

    const std::vector<TdxMapColorGeoPoint>& GeoPoints() const { return m_geo; }
    void SetGeoPoints(std::vector<TdxMapColorGeoPoint> points);
    void Add(const TdxMapColorGeoPoint& p);
    // One change for all points.
    void AddRange(const std::vector<TdxMapColorGeoPoint>& points);
    void Clear();
    void Reserve(size_t n) { m_geo.reserve(n); }

    bool UseGeoPointColors() const { return m_useColors; }
    void SetUseGeoPointColors(bool v) { m_useColors = v; }
    // The style: the line is drawn in the border colour and width.
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor& c) { m_borderColor = c; }
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int w) { m_borderWidth = w < 1 ? 1 : w; }
    bool Antialiasing() const { return m_antialias; }
    void SetAntialiasing(bool v) { m_antialias = v; }

    // Map units; empty with fewer than two points.
    const std::vector<QPointF>& MapPoints();
    QRectF MapBounds();
    // Has map points and they meet the visible rectangle (map units).
    bool IsVisible(const QRectF& visibleMapRect);

    // The screen points for a map of `mapSize` pixels whose top-left pixel of the client area is
    // `origin` (map pixels), clipped to `clientRect` when large.
    void CalculateScreenPoints(double mapSize, const QPointF& origin, const QRect& clientRect);
    const std::vector<QPoint>& ScreenPoints() const { return m_screen; }
    const std::vector<QRgb>& ScreenColors() const { return m_screenColors; }
    QRect ScreenBounds() const { return m_screenBounds; }
    bool Clipped() const { return m_clipped; }
    // Each visible part with the colour of each of its segments.
    struct Part {
        std::vector<QPoint> points;
        std::vector<QRgb> colors; // colour of the segment from points[i] to points[i + 1]
    };
    const std::vector<Part>& VisibleParts() const { return m_parts; }
    // How often the screen points were computed from the map points (panning only shifts).
    int ScreenRebuilds() const { return m_rebuilds; }

    void Paint(QPainter& painter) const;
    // The point lies on the line, with the line width as tolerance.
    bool HitTest(const QPoint& p) const;
    // Some drawn part of the line meets the rectangle.
    bool IntersectsRect(const QRect& r) const;

private:
    void invalidate();
    void buildParts(const QRect& clientRect);

    std::vector<TdxMapColorGeoPoint> m_geo;
    bool m_useColors = false;
    QColor m_borderColor = Qt::red;
    int m_borderWidth = 2;
    bool m_antialias = true;

    bool m_mapValid = false;
    std::vector<QPointF> m_map;
    std::vector<QRgb> m_mapColors;
    QRectF m_mapBounds;

    double m_lastMapSize = -1;
    QPointF m_lastOrigin;
    QRect m_lastClient;
    std::vector<QPoint> m_screen;
    std::vector<QRgb> m_screenColors;
    QRect m_screenBounds;
    bool m_clipped = false;
    std::vector<Part> m_parts;
    int m_rebuilds = 0;
};

// Clips the segment a-b to the rectangle (Liang-Barsky); false when nothing of it is inside.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r);

} // namespace qzmap
