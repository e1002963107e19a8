/*
 * Converts between degrees and the Mercator unit square: longitude linearly, latitude by a
 * logarithm one way and its inverse the other.
 */
#include "platform/map/qzMapProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qzmap {

QPointF geoToMapUnits(double latitude, double longitude)
{
    // At the poles the logarithm would run to infinity; longitude is not limited.
    const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (longitude + 180.0) / 360.0;
    const double y = 0.5 - std::log(std::tan(std::numbers::pi / 4 + lat / 2)) / (2 * std::numbers::pi);
    return { x, y };
}

GeoPoint mapUnitsToGeo(const QPointF& units)
{
    GeoPoint g;
    g.Longitude = units.x() * 360.0 - 180.0;
    const double n = std::numbers::pi * (1 - 2 * units.y());
    g.Latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return g;
}

} // namespace qzmap
