#pragma once

// Settings of the map track view: colours, width and opacity of the track line, the overlay
// colouring and the chosen map. The program's global settings own one instance and store it
// with the settings file; each map view keeps its own copy (Assign).
//
// Colours are kept in the integer form the settings file has always used: 0x00BBGGRR (blue in
// the high byte, red in the low byte), so red is 255. The view converts them for drawing.

#include "base/qzPersistent.h"
#include "base/qzStoredSecret.h"

#include <QString>
#include <QStringList>

#include <vector>

// One tile server of the map: a URL template with "[subdomain]", "[z]", "[x]", "[y]".
struct TMapOSMProviderDetail {
    QString Caption;
    QString URLTemplate;
    QStringList Subdomains;
    int TileWidth = 256;
    int TileHeight = 256;
};

class TMapTrackSettings : public TPersistent {
    Q_OBJECT
public:
    enum TMapTrackProvider { mtpOSM = 0, mtpBing = 1 };
    Q_ENUM(TMapTrackProvider)

private:
    Q_PROPERTY(bool OverlaySpectral MEMBER m_overlaySpectral)
    Q_PROPERTY(int OverlayStartColor MEMBER m_overlayStartColor)
    Q_PROPERTY(int OverlayEndColor MEMBER m_overlayEndColor)
    Q_PROPERTY(int TrackColor MEMBER m_trackColor)
    Q_PROPERTY(int TrackColorSelection MEMBER m_trackColorSelection)
    Q_PROPERTY(quint8 TrackAlpha MEMBER m_trackAlpha)
    Q_PROPERTY(int TrackLineWidth MEMBER m_trackLineWidth)
    Q_PROPERTY(TMapTrackProvider MapProvider MEMBER m_mapProvider)
    Q_PROPERTY(int OSMMapSettingIndex MEMBER m_osmMapSettingIndex)
    Q_PROPERTY(bool NavigationPanelVisible MEMBER m_navigationPanelVisible)
    // The hosts of the five tile servers, in the order of OSMMapSettings.
    Q_PROPERTY(QStringList TileHosts READ TileHosts WRITE SetTileHosts)
    // The second map layer: URL template ("[subdomain]", "[quadkey]" or "[z]"/"[x]"/"[y]", and
    // "[key]" for the service key), its subdomains and its service key (stored protected).
    Q_PROPERTY(QString BingUrlTemplate MEMBER m_bingUrlTemplate)
    Q_PROPERTY(QStringList BingSubdomains MEMBER m_bingSubdomains)
    Q_PROPERTY(QString BingServiceKey READ StoredBingServiceKey WRITE SetStoredBingServiceKey)

public:
    // Colour values of the settings file (0x00BBGGRR).
    static constexpr int clRed = 0x0000FF;
    static constexpr int clGreen = 0x008000;
    static constexpr int clBlue = 0xFF0000;

    explicit TMapTrackSettings(QObject* parent = nullptr);
    ~TMapTrackSettings() override;

    // Copies every published property of another map-track settings object; the provider list
    // is not copied (each object has the built-in one).
    void Assign(const TPersistent* source) override;

    bool OverlaySpectral() const { return m_overlaySpectral; }
    void SetOverlaySpectral(bool v) { m_overlaySpectral = v; }
    int OverlayStartColor() const { return m_overlayStartColor; }
    void SetOverlayStartColor(int v) { m_overlayStartColor = v; }
    int OverlayEndColor() const { return m_overlayEndColor; }
    void SetOverlayEndColor(int v) { m_overlayEndColor = v; }
    int TrackColor() const { return m_trackColor; }
    void SetTrackColor(int v) { m_trackColor = v; }
    int TrackColorSelection() const { return m_trackColorSelection; }
    void SetTrackColorSelection(int v) { m_trackColorSelection = v; }
    quint8 TrackAlpha() const { return m_trackAlpha; }
    void SetTrackAlpha(quint8 v) { m_trackAlpha = v; }
    int TrackLineWidth() const { return m_trackLineWidth; }
    void SetTrackLineWidth(int v) { m_trackLineWidth = v; }
    TMapTrackProvider MapProvider() const { return m_mapProvider; }
    void SetMapProvider(TMapTrackProvider v) { m_mapProvider = v; }
    int OSMMapSettingIndex() const { return m_osmMapSettingIndex; }
    void SetOSMMapSettingIndex(int v) { m_osmMapSettingIndex = v; }
    bool NavigationPanelVisible() const { return m_navigationPanelVisible; }
    void SetNavigationPanelVisible(bool v) { m_navigationPanelVisible = v; }

    // Five hosts; a shorter list keeps the built-in hosts of the missing ones.
    QStringList TileHosts() const { return m_tileHosts; }
    void SetTileHosts(const QStringList& v);
    static QStringList DefaultTileHosts();
    QString BingUrlTemplate() const { return m_bingUrlTemplate; }
    void SetBingUrlTemplate(const QString& v) { m_bingUrlTemplate = v; }
    QStringList BingSubdomains() const { return m_bingSubdomains; }
    void SetBingSubdomains(const QStringList& v) { m_bingSubdomains = v; }
    // The service key of the second layer in plain text; empty by default, and the layer stays
    // off while it is empty. Never logged or shown.
    QString BingServiceKey() const { return m_bingServiceKey.plain(); }
    void SetBingServiceKey(const QString& v) { m_bingServiceKey.setPlain(v); }
    QString StoredBingServiceKey() const;
    void SetStoredBingServiceKey(const QString& v);

    // The built-in tile servers, in the order the user picks them by OSMMapSettingIndex.
    const std::vector<TMapOSMProviderDetail>& OSMMapSettings() const { return m_osmMapSettings; }

private:
    bool m_overlaySpectral = false;
    int m_overlayStartColor = clGreen;
    int m_overlayEndColor = clRed;
    int m_trackColor = clRed;
    int m_trackColorSelection = clBlue;
    quint8 m_trackAlpha = 150;
    int m_trackLineWidth = 2;
    TMapTrackProvider m_mapProvider = mtpOSM;
    int m_osmMapSettingIndex = 0;
    bool m_navigationPanelVisible = true;
    QStringList m_tileHosts;
    QString m_bingUrlTemplate;
    QStringList m_bingSubdomains;
    qz::StoredSecret m_bingServiceKey;
    std::vector<TMapOSMProviderDetail> m_osmMapSettings;

    void buildProviders();
};
