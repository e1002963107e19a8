/*
 * Shows one device position on a map, either through a direct call or on a signal. The constructor
 * sets up the tile provider from the map settings, hangs it into the map widget and then creates
 * the receiver, whose "navigate" command ends in ShowDevice.
 */
#include "qz/qzViews/vrkFormBrowser.h"

#include "qz/qzViews/vrkFormMapTrack.h"

#include "base/qzSignals.h"
#include "base/vrkGlobal.h"

#include <QVBoxLayout>

namespace {
const char kNavigate[] = "navigate";
} // namespace

TFormBrowser::TFormBrowser(QWidget* AOwner)
    : TLocalizedForm(AOwner)
    , FProvider(std::make_unique<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider>())
{
    setObjectName(QStringLiteral("FormBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FMap = new qzmap::MapWidget(this);
    FMap->setObjectName(QStringLiteral("Map"));
    layout->addWidget(FMap);

    // The standard tile server of the map settings (its host is a setting).
    const TMapTrackSettings* s = GlobalSettings()->Settings()->MapSettings();
    if (!s->OSMMapSettings().empty()) {
        const TMapOSMProviderDetail& d = s->OSMMapSettings().front();
        FProvider->SetSubdomains(d.Subdomains);
        FProvider->SetTileSize(d.TileHeight);
        FProvider->SetUrlTemplate(d.URLTemplate);
    }
    const qz::maptrack::MapNetwork net = qz::maptrack::mapNetworkFromSettings();
    FMap->SetNetwork(net.cacheFolder, net.userAgent, net.proxy);
    FMap->AddTileLayer(FProvider.get());

    FReceiver = std::make_unique<TqzSignalReceiver>();
    FReceiver->SetEnabled(true);
    // The arguments arrive as latitude, longitude, text, while ShowDevice takes text, longitude,
    // latitude, hence the reversed indexes. Any other count of arguments is ignored.
    FReceiver->SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
        if (cmd.compare(QLatin1String(kNavigate), Qt::CaseInsensitive) != 0 || args.size() != 3)
            return;
        ShowDevice(args.at(2).toString(), args.at(1).toDouble(), args.at(0).toDouble());
    };
}

// The receiver goes first, so no command can reach a map that is already deleted.
TFormBrowser::~TFormBrowser()
{
    FReceiver.reset();
    delete FMap; // refers to the provider, a member
}

// The old pointer is cleared before the new one is added, so one marked point remains.
void TFormBrowser::ShowDevice(const QString& aText, double aLongitude, double aLatitude)
{
    FMap->BeginUpdate();
    FMap->ClearPointers();
    FMap->AddPointer({ aLatitude, aLongitude, aText });
    FMap->SetCenter(aLatitude, aLongitude);
    FMap->SetZoomLevel(kDeviceZoomLevel);
    FMap->EndUpdate();
}
