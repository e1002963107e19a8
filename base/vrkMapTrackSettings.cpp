/*
 * Holds the map track settings and derives the list of tile servers from the configured hosts. The
 * two lists match by position, so the hosts are always completed to five before buildProviders
 * reads them. The provider list is not published; it follows from TileHosts, whose setter rebuilds
 * it. The service key goes through the secret object, which converts between its plain and stored
 * forms.
 */
#include "base/vrkMapTrackSettings.h"

#include "base/qzTranslate.h"

#include <algorithm>

namespace {

// Built-in hosts of the tile servers (settings: TileHosts).
const char* const kHostOsmStandard = "tile.openstreetmap.org";
const char* const kHostOsmGrey = "tiles.wmflabs.org";
const char* const kHostToner = "tile.stamen.com";
const char* const kHostTransport = "tile.memomaps.de";
// Same host as the grey map but a separate entry, so either can be changed alone; buildProviders
// gives them different paths.
const char* const kHostHillShading = "tiles.wmflabs.org";
// The second layer's tiles by quad key; "[key]" takes the service key.
const char* const kBingTemplate = "http://ecn.t[subdomain].tiles.virtualearth.net/tiles/h[quadkey].jpeg?g=1&key=[key]";

// The "[subdomain]." prefix is added only when there are subdomains to fill it; otherwise the URL
// starts with the bare host.
TMapOSMProviderDetail provider(
    const QString& caption, const QString& host, const char* path, const QStringList& subdomains)
{
    TMapOSMProviderDetail d;
    d.Caption = caption;
    d.URLTemplate = QStringLiteral("http://") + (subdomains.isEmpty() ? QString() : QStringLiteral("[subdomain]."))
        + host + QLatin1String(path);
    d.Subdomains = subdomains;
    return d;
}

} // namespace

TMapTrackSettings::TMapTrackSettings(QObject* parent)
    : TPersistent(parent)
{
    m_tileHosts = DefaultTileHosts();
    m_bingUrlTemplate = QLatin1String(kBingTemplate);
    m_bingSubdomains = { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") };
    buildProviders();
}

QStringList TMapTrackSettings::DefaultTileHosts()
{
    return { QLatin1String(kHostOsmStandard), QLatin1String(kHostOsmGrey), QLatin1String(kHostToner),
        QLatin1String(kHostTransport), QLatin1String(kHostHillShading) };
}

// Starts from the built-in hosts, not the current ones: a list of "" and " my.host " changes only
// the second host, trimmed, and resets the other four. Entries after the fifth are ignored.
void TMapTrackSettings::SetTileHosts(const QStringList& v)
{
    QStringList hosts = DefaultTileHosts();
    for (int i = 0; i < std::min<qsizetype>(v.size(), hosts.size()); ++i)
        if (!v.at(i).trimmed().isEmpty())
            hosts[i] = v.at(i).trimmed();
    m_tileHosts = hosts;
    buildProviders();
}

QString TMapTrackSettings::StoredBingServiceKey() const
{
    return m_bingServiceKey.toStored(QStringLiteral("BingServiceKey"));
}

void TMapTrackSettings::SetStoredBingServiceKey(const QString& v)
{
    m_bingServiceKey.fromStored(v, QStringLiteral("BingServiceKey"));
}

// Captions are translated here, so they keep their language until the next rebuild. The order is
// what OSMMapSettingIndex counts by; moving an entry would change the meaning of saved settings.
void TMapTrackSettings::buildProviders()
{
    const QStringList& h = m_tileHosts;
    m_osmMapSettings = {
        provider(qz::_("OpenStreetMap Standard"), h.at(0), "/[z]/[x]/[y].png",
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }),
        provider(qz::_("OpenStreetMap Grau"), h.at(1), "/bw-mapnik/[z]/[x]/[y].png", {}),
        provider(qz::_("OpenStreetMap Schwarz/Weiß"), h.at(2), "/toner/[z]/[x]/[y].png", { QStringLiteral("a") }),
        provider(qz::_("OpenStreetMap ÖPNV"), h.at(3), "/tilegen/[z]/[x]/[y].png", {}),
        provider(qz::_("OpenStreetMap Topologie"), h.at(4), "/hillshading/[z]/[x]/[y].png", {}),
    };
}

TMapTrackSettings::~TMapTrackSettings() = default;

void TMapTrackSettings::Assign(const TPersistent* source)
{
    const auto* other = qobject_cast<const TMapTrackSettings*>(source);
    // A null source or one of another class fails the cast and is left to the base class.
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other != this)
        qz::AssignPublishedProperties(*other, *this);
}
