#include "base/vrkMapTrackSettings.h"

#include "base/qzTranslate.h"

namespace {

// Hosts of the built-in tile servers.
const char* const kHostOsmStandard = "tile.openstreetmap.org";
const char* const kHostOsmGrey = "tiles.wmflabs.org";
const char* const kHostToner = "tile.stamen.com";
const char* const kHostTransport = "tile.memomaps.de";
const char* const kHostHillShading = "tiles.wmflabs.org";

TMapOSMProviderDetail provider(
    const QString& caption, const char* host, const char* path, const QStringList& subdomains)
{
    TMapOSMProviderDetail d;
    d.Caption = caption;
    d.URLTemplate = QStringLiteral("http://") + (subdomains.isEmpty() ? QString() : QStringLiteral("[subdomain]."))
        + QLatin1String(host) + QLatin1String(path);
    d.Subdomains = subdomains;
    return d;
}

} // namespace

TMapTrackSettings::TMapTrackSettings(QObject* parent)
    : TPersistent(parent)
{
    m_osmMapSettings = {
        provider(qz::_("OpenStreetMap Standard"), kHostOsmStandard, "/[z]/[x]/[y].png",
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }),
        provider(qz::_("OpenStreetMap Grau"), kHostOsmGrey, "/bw-mapnik/[z]/[x]/[y].png", {}),
        provider(qz::_("OpenStreetMap Schwarz/Weiß"), kHostToner, "/toner/[z]/[x]/[y].png", { QStringLiteral("a") }),
        provider(qz::_("OpenStreetMap ÖPNV"), kHostTransport, "/tilegen/[z]/[x]/[y].png", {}),
        provider(qz::_("OpenStreetMap Topologie"), kHostHillShading, "/hillshading/[z]/[x]/[y].png", {}),
    };
}

TMapTrackSettings::~TMapTrackSettings() = default;

void TMapTrackSettings::Assign(const TPersistent* source)
{
    const auto* other = qobject_cast<const TMapTrackSettings*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other != this)
        qz::AssignPublishedProperties(*other, *this);
}
