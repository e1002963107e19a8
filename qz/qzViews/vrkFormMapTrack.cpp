/*
 * Reads one recorded file, picks its longitude, latitude and overlay channels, and turns their
 * samples into a line of coloured points on a tile map. AddTrackFromFile keeps the reader and
 * plain pointers into it; RefreshTrack builds the points from them and has to run again when the
 * file, the overlay or the colours change. It also stores the overlay's value range, which
 * PaintScale needs for the tick labels. Settings go from the global settings into the view's own
 * copy, and UpdateSettings passes them to the map and back. Times from the signal bus move only
 * the dot, not the track.
 */
#include "qz/qzViews/vrkFormMapTrack.h"

#include "qz/qzViews/vrkCurveViewConsts.h"

#include "base/gui/qzDragElements.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/os/qzSpecialFolders.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzDataUtils.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qz::maptrack {

namespace {
int component(double a, double b, double n)
{
    // Outside 0..1 the factor n extrapolates, so the result is clamped to a valid colour
    // component.
    return std::clamp(static_cast<int>(std::nearbyint(a + (b - a) * n)), 0, 255);
}
} // namespace

QColor blend(const QColor& a, const QColor& b, double n)
{
    return QColor(component(a.red(), b.red(), n), component(a.green(), b.green(), n), component(a.blue(), b.blue(), n));
}

// Four equal sections join the five ramp colours. For n = 0.6, 4n = 2.4 gives section 2 (green to
// yellow) at 0.4 of its length, which is the colour (102, 179, 0).
QColor spectrum(double n)
{
    static const QColor ramp[5]
        = { QColor(128, 0, 128), QColor(0, 0, 255), QColor(0, 128, 0), QColor(255, 255, 0), QColor(255, 0, 0) };
    // NaN must be caught before the cast to int below. Cutting off at 1 also keeps k at 3 or less,
    // so ramp[k + 1] stays inside the table.
    if (std::isnan(n) || n >= 1)
        return ramp[4];
    if (n <= 0)
        return ramp[0];
    const int k = static_cast<int>(std::trunc(4 * n));
    return blend(ramp[k], ramp[k + 1], (n - k / 4.0) * 4);
}

// Red sits in the low byte, the reverse of QRgb: 0x00FF8000 gives red 0, green 128, blue 255. The
// top byte is ignored, so the colour comes out opaque.
QColor settingsColor(int v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// The inverse of settingsColor; the alpha of c is dropped, which is why the track's alpha is a
// separate setting.
int toSettingsColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

MapNetwork mapNetworkFromSettings()
{
    MapNetwork n;
    n.cacheFolder = QDir(qz::os::localAppDataDir()).filePath(QStringLiteral("MapTiles"));
    n.userAgent = QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion();
    const TvrkGlobalSettings* s = GlobalSettings()->Settings();
    if (s->ProxyActive() && !s->ProxyServer().isEmpty())
        n.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, s->ProxyServer(), static_cast<quint16>(s->ProxyPort()),
            s->ProxyUsername(), s->ProxyPassword());
    else
        n.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    return n;
}

} // namespace qz::maptrack

using namespace qz::maptrack;

namespace {

// Names in order of preference: the first one wins wherever it stands in the file.
const char* const kLongitudeNames[] = { "gps_longitude", "longitude" };
const char* const kLatitudeNames[] = { "gps_latitude", "latitude" };

// No fix: latitude and longitude both near 0.
bool noFix(double latitude, double longitude)
{
    return std::abs(latitude) <= 0.001 && std::abs(longitude) <= 0.001;
}

// The first channel of that name decides. If it is not an XY channel the result is null, even when
// a later channel of the same name would fit.
TqzChannelXY* findXY(TqzDataFilerZerinStreaming& reader, const QString& name)
{
    for (int i = 0; i < reader.Count(); ++i) {
        TqzChannelBase* c = reader.Channels(i);
        if (c && c->Name().compare(name, Qt::CaseInsensitive) == 0)
            return qobject_cast<TqzChannelXY*>(c);
    }
    return nullptr;
}

// Goes through the whole file for the first name before trying the second. Unlike findXY, it
// passes over channels of the right name that are not XY channels.
TqzChannelXY* findFirstXY(TqzDataFilerZerinStreaming& reader, const char* const (&names)[2])
{
    for (const char* n : names) {
        for (int i = 0; i < reader.Count(); ++i) {
            auto* c = qobject_cast<TqzChannelXY*>(reader.Channels(i));
            if (c && c->Name().compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return c;
        }
    }
    return nullptr;
}

// The panel of the overlay scale; paints what its form draws.
class OverlayScalePanel : public QWidget {
public:
    explicit OverlayScalePanel(TFormMapTrack* form, QWidget* parent)
        : QWidget(parent)
        , m_form(form)
    {
        setObjectName(QStringLiteral("pnlOverlayScale"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // PaintScale makes its image in the size of this panel, so it covers the panel without
        // scaling.
        p.drawImage(0, 0, m_form->PaintScale());
    }

private:
    TFormMapTrack* m_form; // owns the map that owns this panel
};

} // namespace

// Builds the tool bar, the map and the scale panel, then connects the signals and loads the
// settings last, because UpdateSettings and fillOverlayList use all of these widgets.
TFormMapTrack::TFormMapTrack(QWidget* AOwner)
    : TLocalizedForm(AOwner)
    , FSettings(new TMapTrackSettings(this))
    , FOsmProvider(std::make_unique<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider>())
    , FBingProvider(std::make_unique<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider>())
{
    setObjectName(QStringLiteral("FormMapTrack"));
    setWindowTitle(qz::_("Kartendarstellung"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FBar = new QToolBar(this);
    FBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* nav = FBar->addAction(qz::_("Navigationsleiste"));
    nav->setObjectName(QStringLiteral("actNavigationPanel"));
    nav->setCheckable(true);
    nav->setChecked(true);
    QAction* copy = FBar->addAction(qz::_("Kopieren"));
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setToolTip(qz::_("In die Zwischenablage kopieren"));
    QAction* settings = FBar->addAction(qz::_("Einstellungen"));
    settings->setObjectName(QStringLiteral("actSettings"));
    FOverlayBox = new QComboBox(FBar);
    FOverlayBox->setObjectName(QStringLiteral("cbOverlay"));
    FOverlayBox->setToolTip(qz::_("Überlagerung"));
    FOverlayBox->setMinimumWidth(173);
    FOverlayBox->setMaxVisibleItems(20);
    FBar->addWidget(FOverlayBox);
    layout->addWidget(FBar);

    FMap = new qzmap::MapWidget(this);
    FMap->setObjectName(QStringLiteral("Map"));
    layout->addWidget(FMap, 1);
    const MapNetwork net = mapNetworkFromSettings();
    FMap->SetNetwork(net.cacheFolder, net.userAgent, net.proxy);
    // The order of these two calls fixes the layer numbers that applyMapProvider uses: 0 for the
    // first provider, 1 for the second.
    FMap->AddTileLayer(FOsmProvider.get(), true);
    FMap->AddTileLayer(FBingProvider.get(), false);
    FMap->AddPolyline(&FTrack);
    FMap->OnDragAccept = [this](const QMimeData& d) { return AcceptsDrag(d); };
    FMap->OnDrop = [this](const QMimeData& d) { qz::guarded(QStringLiteral("MapTrack.Drop"), [&] { Drop(d); }); };

    // A child of the map, so it floats over the tiles and is included when the map is grabbed for
    // the clipboard.
    FScalePanel = new OverlayScalePanel(this, FMap);
    FScalePanel->setGeometry(8, 36, 113, 229);
    FScalePanel->hide();

    connect(nav, &QAction::toggled, this, [this](bool on) { FMap->SetNavigationPanelVisible(on); });
    connect(copy, &QAction::triggered, this,
        [this] { qz::guarded(QStringLiteral("MapTrack.Copy"), [this] { copyToClipboard(); }); });
    connect(settings, &QAction::triggered, this,
        [this] { qz::guarded(QStringLiteral("MapTrack.Settings"), [this] { showSettings(); }); });
    // The activated signal comes only from a choice by the user; setting the index in code does
    // not lead back into ChooseOverlay.
    connect(FOverlayBox, &QComboBox::activated, this,
        [this](int i) { qz::guarded(QStringLiteral("MapTrack.Overlay"), [&] { ChooseOverlay(i); }); });

    FReceiver = std::make_unique<TqzSignalReceiver>();
    FReceiver->SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
        if (cmd.compare(QLatin1String(qz::curveview::kSetTime), Qt::CaseInsensitive) != 0 || args.size() != 1)
            return;
        bool ok = false;
        const double t = args.at(0).toDouble(&ok);
        if (ok && (args.at(0).typeId() == QMetaType::Double || args.at(0).typeId() == QMetaType::Float))
            SetPositionByTime(t);
    };
    // The handler is in place before the receiver starts to listen.
    FReceiver->SetSignal(QLatin1String(qz::curveview::kMapTrackSignal));

    // Must come before UpdateSettings, which writes FSettings back to the global settings and
    // would otherwise overwrite them with the values of a fresh object.
    FSettings->Assign(GlobalSettings()->Settings()->MapSettings());
    UpdateSettings();
    fillOverlayList();
    nav->setChecked(FMap->NavigationPanelVisible());
    FTicks.SetMaxTicks(10);
}

TFormMapTrack::~TFormMapTrack()
{
    // Goes first so that no time signal can reach SetPositionByTime once the map is gone. The map
    // itself cannot be left to Qt's deletion of children, which runs in the base class after the
    // members are destroyed.
    FReceiver.reset();
    // The map refers to the providers and the track, which are members: free it first.
    delete FMap;
}

QAction* TFormMapTrack::Action(const QString& name) const
{
    // Null for an unknown name. The actions are children of the tool bar, so the search starts
    // there.
    return FBar->findChild<QAction*>(name);
}

bool TFormMapTrack::AcceptsDrag(const QMimeData& data) const
{
    const std::unique_ptr<TqzDragElement> e = TqzDragElement::FromMimeData(&data);
    // dynamic_cast passes a null pointer through, so data that yields no element and elements of
    // another kind both end up as null here.
    const auto* files = dynamic_cast<const TqzDragYlfFileElement*>(e.get());
    return files && files->Filenames().size() == 1;
}

void TFormMapTrack::Drop(const QMimeData& data)
{
    const std::unique_ptr<TqzDragElement> e = TqzDragElement::FromMimeData(&data);
    const auto* files = dynamic_cast<const TqzDragYlfFileElement*>(e.get());
    // Checked again because Drop can be called without AcceptsDrag having been asked first.
    if (files && files->Filenames().size() == 1)
        AddTrackFromFile(files->Filenames().first());
}

// The channel pointers point into the reader, so they are dropped together with it. With
// FLongitude null, SetPositionByTime does nothing and ChooseOverlay does not redraw.
void TFormMapTrack::Clear()
{
    FLongitude = nullptr;
    FLatitude = nullptr;
    FOverlay = nullptr;
    FReader.reset();
}

void TFormMapTrack::AddTrackFromFile(const QString& FileName)
{
    // A missing file leaves the present track and its channels as they are; a file that exists but
    // cannot be loaded has already cleared the channels.
    if (!QFileInfo::exists(FileName))
        return;
    Clear();
    std::unique_ptr<TqzDataFilerZerinStreaming> reader;
    try {
        reader = LoadYlfFile(FileName);
    } catch (const std::exception& e) {
        // The error is only logged; reader stays null and the check below ends the call.
        GlobalLogger()->Error(qz::exceptionMessage(e));
    }
    if (!reader)
        return; // the map keeps its items, the view has no channels
    FReader = std::move(reader);
    FFilename = FileName;
    FChannels.clear();
    for (int i = 0; i < FReader->Count(); ++i)
        if (auto* c = qobject_cast<TqzChannelXY*>(FReader->Channels(i)))
            FChannels << c->Name();
    // Must run before FOverlay is looked up: it selects the entry matching FOverlayChannelName, so
    // an overlay chosen for one file carries over to the next file that has a channel of that
    // name.
    fillOverlayList();
    FLongitude = findFirstXY(*FReader, kLongitudeNames);
    FLatitude = findFirstXY(*FReader, kLatitudeNames);
    // Entry 0 is the "not assigned" text, not a channel.
    FOverlay = FOverlayBox->currentIndex() > 0 ? findXY(*FReader, FOverlayBox->currentText()) : nullptr;
    RefreshTrack();
}

// Rebuilds the box from FChannels, which is sorted in place, so Channels() returns the sorted
// order too. The previous overlay is selected again if its name is in the list, ignoring case.
void TFormMapTrack::fillOverlayList()
{
    FChannels.sort(Qt::CaseInsensitive);
    const QSignalBlocker block(FOverlayBox);
    FOverlayBox->clear();
    FOverlayBox->addItem(qz::_("Nicht zugewiesen"));
    FOverlayBox->addItems(FChannels);
    FOverlayBox->setCurrentIndex(0);
    for (int i = 1; i < FOverlayBox->count(); ++i) {
        if (FOverlayBox->itemText(i).compare(FOverlayChannelName, Qt::CaseInsensitive) == 0) {
            FOverlayBox->setCurrentIndex(i);
            break;
        }
    }
    // A name that is not in the list is forgotten, so a later file with that channel does not
    // bring the overlay back by itself.
    if (FOverlayBox->currentIndex() == 0)
        FOverlayChannelName.clear();
}

void TFormMapTrack::ChooseOverlay(int index)
{
    // After a click the box already shows the index; a direct call from code has to move it,
    // without notifying listeners.
    if (index != FOverlayBox->currentIndex()) {
        const QSignalBlocker block(FOverlayBox);
        FOverlayBox->setCurrentIndex(index);
    }
    if (index <= 0) {
        FOverlay = nullptr;
    } else {
        const QString text = FOverlayBox->itemText(index);
        DebugLog(this, qz::Format(QStringLiteral("Neuer Overlaykanal ist: %s"), text));
        FOverlay = nullptr;
        if (FReader) {
            TqzChannelBase* first = nullptr;
            for (int i = 0; i < FReader->Count() && !first; ++i)
                if (FReader->Channels(i)->Name().compare(text, Qt::CaseInsensitive) == 0)
                    first = FReader->Channels(i);
            // The cast of a null pointer is null, so a name not found and a channel of another
            // kind both leave the track without an overlay.
            FOverlay = qobject_cast<TqzChannelXY*>(first);
            if (FOverlay)
                FOverlayChannelName = text;
        }
    }
    // Without a longitude channel there is nothing to recolour, and RefreshTrack would show its
    // error box for a mere choice in the list.
    if (FLongitude)
        RefreshTrack();
}

// Has to choose colours the same way as the loop in RefreshTrack; otherwise the scale would not
// match the track.
QColor TFormMapTrack::OverlayColor(double n) const
{
    if (FSettings->OverlaySpectral())
        return spectrum(n);
    return blend(settingsColor(FSettings->OverlayStartColor()), settingsColor(FSettings->OverlayEndColor()), n);
}

void TFormMapTrack::applyTrackStyle()
{
    QColor border = settingsColor(FSettings->TrackColor());
    border.setAlpha(FSettings->TrackAlpha());
    FTrack.SetBorderColor(border);
    FTrack.SetBorderWidth(FSettings->TrackLineWidth());
}

// Selects the visible tile layer and passes the settings to its provider. RefreshTrack calls this
// on every redraw, so values are compared first and unchanged ones do not reload the tiles.
void TFormMapTrack::applyMapProvider()
{
    const bool secondUsable = !FSettings->BingServiceKey().isEmpty() && !FSettings->BingUrlTemplate().isEmpty();
    if (FSettings->MapProvider() == TMapTrackSettings::mtpBing && secondUsable) {
        QString templ = FSettings->BingUrlTemplate();
        // The key is percent-encoded because it becomes part of a URL: "a+b" is inserted as
        // "a%2Bb". The encoded text is pure ASCII, so Latin-1 is enough.
        templ.replace(
            QLatin1String("[key]"), QString::fromLatin1(QUrl::toPercentEncoding(FSettings->BingServiceKey())));
        FBingProvider->SetSubdomains(FSettings->BingSubdomains());
        if (templ != FBingProvider->UrlTemplate())
            FBingProvider->SetUrlTemplate(templ);
        FMap->SetTileLayerVisible(0, false);
        FMap->SetTileLayerVisible(1, true);
        return;
    }
    // The tile layer; also while the second layer has no service key (that layer stays off).
    FMap->SetTileLayerVisible(1, false);
    FMap->SetTileLayerVisible(0, true);
    const auto& providers = FSettings->OSMMapSettings();
    const int index = FSettings->OSMMapSettingIndex();
    // An index outside the list, or above 255, leaves the provider with the server it already has.
    if (index < 0 || index >= static_cast<int>(providers.size()) || index > 255)
        return;
    const TMapOSMProviderDetail& d = providers[index];
    if (d.Subdomains == FOsmProvider->Subdomains() && d.URLTemplate == FOsmProvider->UrlTemplate()
        && d.TileHeight == FOsmProvider->TileSize())
        return;
    // Subdomains and tile size are set before the template, so that the reload it triggers already
    // works with them. If the template is the same and only these two changed, Update is called
    // instead.
    FOsmProvider->SetSubdomains(d.Subdomains);
    FOsmProvider->SetTileSize(d.TileHeight);
    if (d.URLTemplate != FOsmProvider->UrlTemplate())
        FOsmProvider->SetUrlTemplate(d.URLTemplate); // reloads
    else
        FOsmProvider->Update();
}

void TFormMapTrack::UpdateSettings()
{
    FMap->SetNavigationPanelVisible(FSettings->NavigationPanelVisible());
    if (QAction* nav = Action(QStringLiteral("actNavigationPanel"))) {
        // Blocked because the toggled handler would set the panel's visibility a second time.
        const QSignalBlocker block(nav);
        nav->setChecked(FSettings->NavigationPanelVisible());
    }
    applyMapProvider();
    // Makes this view's settings the global ones, from which a view created later takes its own.
    GlobalSettings()->Settings()->MapSettings()->Assign(FSettings);
    if (FLongitude)
        RefreshTrack();
}

// Rebuilds the whole track from the channels. A missing channel gives an error box, two empty
// channels a warning; in both cases the points already on the map stay.
void TFormMapTrack::RefreshTrack()
{
    if (!FLongitude || !FLatitude) {
        qz::prompts().message(this, qz::MessageKind::Error, windowTitle(), qz::_("Keine GPS Daten gefunden!"));
    } else if (FLongitude->Count() == 0 && FLatitude->Count() == 0) {
        const QString text
            = qz::_("Keine GPS Werte in Datei vorhanden! Latitude und Longitude Signale enthalten keine Daten.");
        GlobalLogger()->Warning(text);
        qz::prompts().message(this, qz::MessageKind::Warning, windowTitle(), text);
        return;
    } else {
        // Paired with EndUpdate at the end of this branch; a return in between would leave the map
        // in its update state.
        FMap->BeginUpdate();
        applyTrackStyle();
        applyMapProvider();
        const int64_t n = FLongitude->Count();
        const int64_t nLat = FLatitude->Count();
        const bool coloured = FOverlay != nullptr && FOverlay->Count() > 0;
        const double* ox = nullptr;
        const double* oy = nullptr;
        int64_t on = 0;
        // The overlay's x counts from its own trigger time, which a writer may set to its first
        // sample: compare on the longitude's time axis.
        double shift = 0;
        if (coloured) {
            // Example: if the overlay's trigger time is 10 s after that of the longitude, shift is
            // 10, and an overlay sample at x = 2 is compared as 12 on the longitude's axis.
            shift = static_cast<double>(FOverlay->TriggerTimeNs() - FLongitude->TriggerTimeNs()) / 1e9;
            // Computes the limits that Min and Max return next. They are kept in members because
            // PaintScale labels its ticks from them later.
            FOverlay->CalcMinMaxY();
            FOverlayMin = FOverlay->Min();
            FOverlayMax = FOverlay->Max();
            ox = FOverlay->DataX().pData();
            oy = FOverlay->DataY().pData();
            on = FOverlay->Count();
        }
        FTrack.SetUseGeoPointColors(coloured);
        const double range = FOverlayMax - FOverlayMin;
        const quint8 alpha = FSettings->TrackAlpha();
        const QColor startColor = settingsColor(FSettings->OverlayStartColor());
        const QColor endColor = settingsColor(FSettings->OverlayEndColor());
        const bool spectral = FSettings->OverlaySpectral();
        const double* lonX = FLongitude->DataX().pData();
        const double* lonY = FLongitude->DataY().pData();
        const double* latY = FLatitude->DataY().pData();

        std::vector<qzmap::TdxMapColorGeoPoint> points;
        points.reserve(static_cast<size_t>(std::min(n, nLat)));
        // The limits start inverted so that the first point sets all four: latitude 52, longitude
        // 8 gives north = south = 52 and west = east = 8.
        double north = -90, south = 90, west = 180, east = -180;
        // Never reset within the loop: both time axes are taken to rise, so one pass over the
        // overlay serves the whole track.
        int64_t j = 0;
        // Longitude and latitude are paired by index, not by time. The surplus of the longer
        // channel is ignored, and one empty channel gives an empty track.
        for (int64_t i = 0; i < n && i < nLat; ++i) {
            const double lon = lonY[i];
            const double lat = latY[i];
            if (noFix(lat, lon))
                continue;
            QRgb rgb = qRgba(0, 0, 0, alpha);
            if (coloured) {
                // Stops at the first overlay sample strictly later than the GPS sample: with
                // overlay times 0, 1, 2 and a GPS time of 1, the value at 2 is used. The negated
                // comparison also steps over overlay times that are NaN.
                while (j < on && !(ox[j] + shift > lonX[i]))
                    ++j;
                const double v = oy[j < on ? j : on - 1];
                // Example: with limits 20 and 120, a value of 45 gives 0.25, which is pure blue in
                // the spectrum. Equal limits would divide by zero, hence the fixed 0.5.
                const double t = range != 0 ? (v - FOverlayMin) / range : 0.5;
                const QColor c = spectral ? spectrum(t) : blend(startColor, endColor, t);
                rgb = qRgba(c.red(), c.green(), c.blue(), alpha);
            }
            points.push_back({ lat, lon, rgb });
            north = std::max(north, lat);
            south = std::min(south, lat);
            west = std::min(west, lon);
            east = std::max(east, lon);
        }
        FTrack.SetGeoPoints(std::move(points));
        // A single point has no extent to zoom to, so the map is centred on it at a fixed level.
        // With no points the map stays where it is.
        if (FTrack.GeoPoints().size() == 1) {
            FMap->SetCenter(FTrack.GeoPoints().front().Latitude, FTrack.GeoPoints().front().Longitude);
            FMap->SetZoomLevel(10);
        } else if (FTrack.GeoPoints().size() > 1) {
            FMap->ZoomToRegion(north, west, south, east);
        }
        FMap->EndUpdate();
    }
    FScalePanel->setVisible(FOverlay != nullptr);
    // Needed even when the visibility does not change, because the value range or the colours may
    // be new.
    FScalePanel->update();
}

void TFormMapTrack::SetPositionByTime(TDateTime Time)
{
    if (!FLongitude)
        return;
    // TDateTime counts days while the channel's x counts seconds from its trigger time: a time
    // 0.25 days after the trigger gives x = 21600.
    const double x = (Time - FLongitude->TriggerTime()) * 86400.0;
    const int64_t i = FLongitude->FindX_LE(x);
    // When no sample is found for the time, the dot stays at its last position.
    if (i < 0 || i >= FLongitude->Count())
        return;
    const double lon = FLongitude->ValueY(i);
    const double lat = FLatitude && i < FLatitude->Count() ? FLatitude->ValueY(i) : 0.0;
    // A sample without a fix hides the dot instead of placing it near 0, 0.
    if (noFix(lat, lon))
        FMap->SetDotPosition(false, 0, 0);
    else
        FMap->SetDotPosition(true, lat, lon);
}

QImage TFormMapTrack::PaintScale() const
{
    const QSize size = FScalePanel->size();
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    const QRect bar(8, 8, 24, size.height() - 16);
    // drawRect with a one-pixel pen reaches one pixel beyond the given width and height, so the
    // frame is reduced by one to stay inside the bar.
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    const int pen = 1;
    const int h = bar.height() - 2 * pen;
    for (int k = 0; k < h; ++k) {
        // The top row is the maximum, the bottom row the minimum. The panel's height of 229 leaves
        // h = 211 rows inside the frame, and row 105 gives 1 - 105 / 210 = 0.5.
        const double n = h > 1 ? 1.0 - static_cast<double>(k) / (h - 1) : 1.0;
        p.setPen(OverlayColor(n));
        p.drawLine(bar.left() + pen, bar.top() + pen + k, bar.right() - pen, bar.top() + pen + k);
    }
    if (FOverlay) {
        TYScaleTicksHelper ticks;
        ticks.SetMaxTicks(10);
        ticks.SetValueMin(FOverlayMin);
        ticks.SetValueMax(FOverlayMax);
        // These limits are the first and last coloured rows inside the frame, so the ticks and the
        // colours span the same height.
        ticks.SetScreenMin(bar.top() + 1);
        ticks.SetScreenMax(bar.bottom() - 1);
        ticks.Calculate();
        const int x = bar.right() + 1;
        p.setPen(Qt::black);
        const QFontMetrics fm = p.fontMetrics();
        for (int i = 0; i < ticks.CountTicks(); ++i) {
            const int y = ticks.TickPosition(i);
            p.drawLine(x, y, x + 10, y);
            // drawText takes the baseline, so the text is lowered to centre it on the tick: ascent
            // 12 and descent 4 move it down by 4.
            p.drawText(x + 14, y + (fm.ascent() - fm.descent()) / 2, ticks.TickText(i));
        }
        for (int i = 0; i < ticks.CountSubTicks(); ++i) {
            const int y = ticks.SubTickPosition(i);
            p.drawLine(x, y, x + 4, y);
        }
        const QString caption = qz::Format(QStringLiteral("%s [%s]"), FOverlay->Name(), FOverlay->YUnit());
        p.save();
        // The origin moves to the right edge at mid-height and the axes turn, so the caption reads
        // upwards. Starting at -w / 2 centres it along the bar; restore undoes the turn.
        p.translate(size.width() - 8, bar.center().y());
        p.rotate(-90);
        const int w = fm.horizontalAdvance(caption);
        p.drawText(-w / 2, 0, caption);
        p.restore();
    }
    return img;
}

void TFormMapTrack::copyToClipboard()
{
    FMap->BeginUpdate();
    // grab renders the child widgets too, so a visible overlay scale is part of the copied
    // picture.
    const QPixmap pm = FMap->grab();
    FMap->EndUpdate();
    QApplication::clipboard()->setPixmap(pm);
    FMap->update();
}

void TFormMapTrack::showSettings()
{
    // Only "Ok" leads to UpdateSettings, which applies the settings to the map, stores them
    // globally and redraws a loaded track.
    if (ShowMapSettingsDialog(this))
        UpdateSettings();
}
