#pragma once

// The tile provider of OpenStreetMap-style tile servers: a URL template with the placeholders
// "[subdomain]", "[z]", "[x]", "[y]" (and "[quadkey]" for servers that number their tiles by
// quad keys), a list of subdomains used in turn and a square tile size.
//
// URLs are built by replacing the placeholders, so any other text of the template (a "%20", a
// query) stays as it is. They are built on the GUI thread, where the map asks for its tiles, so
// the rotation of the subdomains needs no lock.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qzmap {

// The quad key of a tile ("" at zoom level 0).
QString tileQuadKey(int z, int x, int y);

// Replaces the placeholders of `urlTemplate`.
QString buildTileUrl(const QString& urlTemplate, const QString& subdomain, int z, int x, int y);

// The tile source of one layer refresh: the provider's subdomains, template and tile size at the
// time of the refresh.
class TdxMapControlQZOpenStreetMapTileSource {
public:
    TdxMapControlQZOpenStreetMapTileSource(QStringList subdomains, QString urlTemplate, int tileSize);

    // The URL of a tile; each call takes the next subdomain (wrapping to the first).
    QString GetTileByZoomLevel(int zoomLevel, int x, int y);

    int TileWidth() const { return m_tileSize; }
    int TileHeight() const { return m_tileSize; }
    // The largest image: zoom level 19.
    qint64 MaxImageSize() const { return static_cast<qint64>(m_tileSize) << 19; }
    static QString SourceName() { return QStringLiteral("openstreet"); }

private:
    QStringList m_subdomains;
    QString m_urlTemplate;
    int m_tileSize;
    int m_next = 0;
};

class TdxMapControlQZOpenStreetMapImageryDataProvider {
public:
    TdxMapControlQZOpenStreetMapImageryDataProvider();
    ~TdxMapControlQZOpenStreetMapImageryDataProvider();

    const QStringList& Subdomains() const { return m_subdomains; }
    void SetSubdomains(const QStringList& v) { m_subdomains = v; }
    const QString& UrlTemplate() const { return m_urlTemplate; }
    // A different text reloads the tiles.
    void SetUrlTemplate(const QString& v);
    int TileSize() const { return m_tileSize; }
    void SetTileSize(int v) { m_tileSize = v > 0 ? v : 256; }

    // Copies subdomains and URL template.
    void Assign(const TdxMapControlQZOpenStreetMapImageryDataProvider& other);
    // Makes a new tile source from the current values and tells the map to reload.
    void Update();
    TdxMapControlQZOpenStreetMapTileSource& TileSource() { return *m_source; }
    // Counts the reloads (the map drops the tiles of older ones).
    int Generation() const { return m_generation; }

    // TileSize x 2^z pixels (one tile at zoom level 0), times the scale factor when set.
    double GetMapSizeInPixels(double zoomLevel, double scaleFactor = 1.0) const;

    // Called after Update (the map that shows the provider sets it).
    std::function<void()> OnChanged;

private:
    QStringList m_subdomains;
    QString m_urlTemplate;
    int m_tileSize = 256;
    int m_generation = 0;
    std::unique_ptr<TdxMapControlQZOpenStreetMapTileSource> m_source;
};

} // namespace qzmap
