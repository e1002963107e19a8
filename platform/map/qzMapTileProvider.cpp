/*
 * Builds tile URLs and holds the settings they come from. The provider keeps the template,
 * subdomains and tile size and hands copies to a tile source, so a changed setting reaches the
 * URLs only through Update, which replaces the source and notifies the map.
 */
#include "platform/map/qzMapTileProvider.h"

#include <cmath>

namespace qzmap {

// Takes one bit of x and y per digit, highest first, x counting 1 and y 2. Tile 3, 5 at zoom 3 has
// the bits 011 and 101 and gives "213".
QString tileQuadKey(int z, int x, int y)
{
    QString key;
    key.reserve(z);
    for (int i = z; i > 0; --i) {
        const int mask = 1 << (i - 1);
        int digit = 0;
        if (x & mask)
            digit += 1;
        if (y & mask)
            digit += 2;
        key.append(QLatin1Char(static_cast<char>('0' + digit)));
    }
    return key;
}

QString buildTileUrl(const QString& urlTemplate, const QString& subdomain, int z, int x, int y)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("[subdomain]"), subdomain);
    url.replace(QLatin1String("[quadkey]"), tileQuadKey(z, x, y));
    url.replace(QLatin1String("[z]"), QString::number(z));
    url.replace(QLatin1String("[x]"), QString::number(x));
    url.replace(QLatin1String("[y]"), QString::number(y));
    return url;
}

TdxMapControlQZOpenStreetMapTileSource::TdxMapControlQZOpenStreetMapTileSource(
    QStringList subdomains, QString urlTemplate, int tileSize)
    : m_subdomains(std::move(subdomains))
    , m_urlTemplate(std::move(urlTemplate))
    , m_tileSize(tileSize)
{
}

QString TdxMapControlQZOpenStreetMapTileSource::GetTileByZoomLevel(int zoomLevel, int x, int y)
{
    // Stays empty without subdomains, which removes the placeholder from the URL.
    QString subdomain;
    if (!m_subdomains.isEmpty()) {
        if (m_next >= m_subdomains.size())
            m_next = 0;
        subdomain = m_subdomains.at(m_next);
        m_next = (m_next + 1) % m_subdomains.size();
    }
    return buildTileUrl(m_urlTemplate, subdomain, zoomLevel, x, y);
}

TdxMapControlQZOpenStreetMapImageryDataProvider::TdxMapControlQZOpenStreetMapImageryDataProvider()
    : m_subdomains { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }
    // The map's own default; callers hand in the template of their settings.
    , m_urlTemplate(QStringLiteral("http://[subdomain].tile.openstreetmap.org/[z]/[x]/[y].png"))
{
    m_source = std::make_unique<TdxMapControlQZOpenStreetMapTileSource>(m_subdomains, m_urlTemplate, m_tileSize);
}

TdxMapControlQZOpenStreetMapImageryDataProvider::~TdxMapControlQZOpenStreetMapImageryDataProvider() = default;

void TdxMapControlQZOpenStreetMapImageryDataProvider::SetUrlTemplate(const QString& v)
{
    if (v == m_urlTemplate)
        return;
    m_urlTemplate = v;
    Update();
}

void TdxMapControlQZOpenStreetMapImageryDataProvider::Assign(
    const TdxMapControlQZOpenStreetMapImageryDataProvider& other)
{
    if (&other == this)
        return;
    m_subdomains = other.m_subdomains;
    SetUrlTemplate(other.m_urlTemplate);
}

void TdxMapControlQZOpenStreetMapImageryDataProvider::Update()
{
    // Destroys the old source, so a reference from TileSource must not be kept across this call.
    // Source and generation change before OnChanged, so the callback finds both new.
    m_source = std::make_unique<TdxMapControlQZOpenStreetMapTileSource>(m_subdomains, m_urlTemplate, m_tileSize);
    ++m_generation;
    if (OnChanged)
        OnChanged();
}

double TdxMapControlQZOpenStreetMapImageryDataProvider::GetMapSizeInPixels(double zoomLevel, double scaleFactor) const
{
    // Negative zoom counts as 0 and fractions are allowed; 256-pixel tiles at zoom 3 give 2048.
    const double z = zoomLevel < 0 ? 0 : zoomLevel;
    return m_tileSize * std::pow(2.0, z) * (scaleFactor > 0 ? scaleFactor : 1.0);
}

} // namespace qzmap
