#pragma once

// Spherical (Web) Mercator. Map units are the unit square: x from 0 (180° west) to 1 (180° east),
// y from 0 (the northern limit) to 1 (the southern limit). A zoom level z maps the square onto
// mapSize(z) pixels in both directions.

#include <QPointF>

namespace qzmap {

inline constexpr double kMaxLatitude = 85.05112877980659;
inline constexpr int kMaxZoomLevel = 19;

struct GeoPoint {
    double Latitude = 0;
    double Longitude = 0;
};

// Geographic degrees to map units (latitude clamped to the Mercator limits).
QPointF geoToMapUnits(double latitude, double longitude);
GeoPoint mapUnitsToGeo(const QPointF& units);

} // namespace qzmap
