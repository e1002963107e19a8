#pragma once

// The map track view: the GPS track of one recorded file on a tile map, optionally coloured by a
// third channel (the overlay) with a colour scale over the map's top left corner, and a dot at
// the position of the curve view's play or cursor time (signal "MapTrack", command "SetTime").
// A file arrives by a drop of exactly one recorded file.
//
// A sample counts as "no fix" when latitude and longitude are both within 0.001° of 0: a track
// along the prime meridian or the equator is drawn. An overlay channel whose values are all
// equal colours the track in the middle colour; GPS samples after the last overlay sample take
// the colour of that last sample.

#include "base/localize/gui/qzLocalizedForm.h"
#include "base/vrkMapTrackSettings.h"
#include "platform/map/qzMapWidget.h"
#include "qz/qzViews/qzYScaleTicksHelper.h"

#include <QColor>
#include <QNetworkProxy>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QComboBox;
class QMimeData;
class QToolBar;
class TqzChannelXY;
class TqzDataFilerZerinStreaming;
class TqzSignalReceiver;

namespace qz::maptrack {

// blend(a, b, n): each component round(a + (b - a) x n), half to even.
QColor blend(const QColor& a, const QColor& b, double n);
// The ramp purple, blue, green, yellow, red over 0..1 (red for NaN).
QColor spectrum(double n);
// A colour of the settings file (0x00BBGGRR).
QColor settingsColor(int v);
int toSettingsColor(const QColor& c);

// What the map of the views takes from the program: tile cache folder, User-Agent text and the
// proxy of the global settings.
struct MapNetwork {
    QString cacheFolder;
    QString userAgent;
    QNetworkProxy proxy;
};
MapNetwork mapNetworkFromSettings();

} // namespace qz::maptrack

class TFormMapTrack : public TLocalizedForm {
    Q_OBJECT
public:
    explicit TFormMapTrack(QWidget* AOwner = nullptr);
    ~TFormMapTrack() override;

    void AddTrackFromFile(const QString& FileName);
    void Clear();
    void RefreshTrack();
    void SetPositionByTime(TDateTime Time);
    void UpdateSettings();

    const QString& Filename() const { return FFilename; }
    const QStringList& Channels() const { return FChannels; }
    const QString& OverlayChannelName() const { return FOverlayChannelName; }
    TMapTrackSettings* Settings() const { return FSettings; }

    qzmap::MapWidget& Map() const { return *FMap; }
    qzmap::TdxMapColorPolyline& Track() { return FTrack; }
    qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider& TileProvider() { return *FOsmProvider; }
    qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider& SecondProvider() { return *FBingProvider; }
    QComboBox& OverlayBox() const { return *FOverlayBox; }
    QWidget& ScalePanel() const { return *FScalePanel; }
    TYScaleTicksHelper& Ticks() { return FTicks; }
    TqzChannelXY* LongitudeChannel() const { return FLongitude; }
    TqzChannelXY* LatitudeChannel() const { return FLatitude; }
    TqzChannelXY* OverlayChannel() const { return FOverlay; }
    QAction* Action(const QString& name) const;

    // Whether a drag carries exactly one recorded file, and the drop of it.
    bool AcceptsDrag(const QMimeData& data) const;
    void Drop(const QMimeData& data);
    // "Überlagerung" changed to the entry at index.
    void ChooseOverlay(int index);
    // The overlay colour of a normalised value (spectrum or blend of the settings).
    QColor OverlayColor(double n) const;

    // The overlay scale as painted on its panel.
    QImage PaintScale() const;

private:
    void fillOverlayList();
    void applyTrackStyle();
    void applyMapProvider();
    void copyToClipboard();
    void showSettings();

    QString FFilename;
    QStringList FChannels;
    QString FOverlayChannelName;
    TMapTrackSettings* FSettings; // owned (child)
    std::unique_ptr<TqzDataFilerZerinStreaming> FReader;
    TqzChannelXY* FLongitude = nullptr; // in FReader
    TqzChannelXY* FLatitude = nullptr; // in FReader
    TqzChannelXY* FOverlay = nullptr; // in FReader
    std::unique_ptr<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider> FOsmProvider;
    std::unique_ptr<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider> FBingProvider;
    qzmap::TdxMapColorPolyline FTrack;
    TYScaleTicksHelper FTicks;
    std::unique_ptr<TqzSignalReceiver> FReceiver;
    QToolBar* FBar; // child
    QComboBox* FOverlayBox; // child
    qzmap::MapWidget* FMap; // child
    QWidget* FScalePanel; // child of the map
    double FOverlayMin = 0;
    double FOverlayMax = 0;
};

// The settings dialog of a view's map settings; true after "Ok".
bool ShowMapSettingsDialog(TFormMapTrack* View);
