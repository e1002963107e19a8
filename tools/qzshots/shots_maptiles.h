#pragma once

// Local map tiles of the screenshots: drawn into a temporary folder and read as file URLs, so no
// shot asks a tile server.

#include "platform/map/qzMapWidget.h"

#include <QString>

namespace qzshots {

// The URL template of the local tiles.
QString tileTemplate();
// Draws the tiles the map shows now and lets it load them.
void loadTiles(qzmap::MapWidget& map);

} // namespace qzshots
