#pragma once

// A tile map in the Web-Mercator projection at whole zoom levels 0..19.
//
// Layers, drawn in this order: the tile layers (each fed by a tile provider, shown or hidden),
// the polylines, the pointers (a marked point with a text) and the position dot. The navigation
// panel (zoom buttons and a scale bar) sits in the lower right corner. The wheel zooms about the
// mouse, dragging pans, a double click centres the map on the point under the mouse and zooms in
// one level.
//
// Tiles are loaded over Qt Network: at most two requests per host at a time, through a disk cache
// in the folder the caller hands in, with the caller's User-Agent text and proxy. Nothing here
// knows the program's folders or settings.

#include "platform/map/qzMapColorPolyline.h"
#include "platform/map/qzMapProjection.h"
#include "platform/map/qzMapTileProvider.h"

#include <QHash>
#include <QImage>
#include <QNetworkProxy>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

class QLabel;
class QMimeData;
class QNetworkAccessManager;
class QNetworkReply;
class QToolButton;

namespace qzmap {

struct MapPointer {
    double Latitude = 0;
    double Longitude = 0;
    QString Text;
    QColor Fill = QColor(220, 50, 47); // the pin's head
};

struct MapDot {
    bool Visible = false;
    double Latitude = 0;
    double Longitude = 0;
    int Size = 8;
    QColor Fill = QColor(166, 202, 240);
    QColor Border = QColor(0, 0, 128);
    int BorderWidth = 2;
};

class MapWidget : public QWidget {
    Q_OBJECT
public:
    explicit MapWidget(QWidget* parent = nullptr);
    ~MapWidget() override;

    // Network: the disk cache folder (none: no disk cache), the User-Agent text and the proxy.
    void SetNetwork(const QString& cacheFolder, const QString& userAgent, const QNetworkProxy& proxy);
    // The proxy of the tile downloads of every map made from now on, until SetNetwork gives it
    // one of its own (process-wide; the network stack's default until set).
    static void SetDefaultProxy(const QNetworkProxy& proxy);
    static QNetworkProxy DefaultProxy();
    QNetworkAccessManager* Network() const { return m_net; }
    static constexpr int kMaxConnectionsPerHost = 2;

    // Tile layers: the provider is not owned and must outlive the map (or be removed first).
    int AddTileLayer(TdxMapControlQZOpenStreetMapImageryDataProvider* provider, bool visible = true);
    int TileLayerCount() const { return static_cast<int>(m_layers.size()); }
    bool TileLayerVisible(int layer) const;
    void SetTileLayerVisible(int layer, bool visible);
    // Drops the loaded tiles of a layer (after its provider changed).
    void ReloadTileLayer(int layer);

    // Polylines: not owned.
    void AddPolyline(TdxMapColorPolyline* line);
    void RemovePolyline(TdxMapColorPolyline* line);

    void ClearPointers();
    void AddPointer(const MapPointer& p);
    const std::vector<MapPointer>& Pointers() const { return m_pointers; }

    MapDot& Dot() { return m_dot; }
    void SetDotPosition(bool visible, double latitude, double longitude);

    GeoPoint Center() const;
    void SetCenter(double latitude, double longitude);
    int ZoomLevel() const { return m_zoom; }
    void SetZoomLevel(int z);
    // The largest zoom level at which the region fits, centred on it. Until the user or a caller
    // moves the map, a change of the widget's size fits the region again.
    void ZoomToRegion(double north, double west, double south, double east);

    // Pixels of the whole map at the current zoom level.
    double MapSize() const;
    QPointF GeoToScreen(double latitude, double longitude) const;
    GeoPoint ScreenToGeo(const QPointF& p) const;
    // The visible part of the map in map units.
    QRectF VisibleMapRect() const;

    bool NavigationPanelVisible() const;
    void SetNavigationPanelVisible(bool v);

    // Repainting waits while an update runs (nested).
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();

    // Drag and drop: whether a drag is accepted, and what a drop does.
    std::function<bool(const QMimeData&)> OnDragAccept;
    std::function<void(const QMimeData&)> OnDrop;

    // Requests started and tiles held (for tests and diagnostics).
    int TilesLoaded() const { return m_tilesLoaded; }
    int PendingTiles() const { return static_cast<int>(m_queue.size()) + m_running; }

signals:
    void tileArrived();
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    struct TileKey {
        int layer, generation, z, x, y;
        bool operator<(const TileKey& o) const
        {
            return std::tie(layer, generation, z, x, y) < std::tie(o.layer, o.generation, o.z, o.x, o.y);
        }
    };
    struct Layer {
        TdxMapControlQZOpenStreetMapImageryDataProvider* provider = nullptr;
        bool visible = true;
    };
    struct Request {
        TileKey key;
        QUrl url;
    };

    int tileSize() const;
    QPointF originPixels() const;
    void zoomAbout(int newZoom, const QPointF& screenPoint);
    void requestTile(const TileKey& key);
    void startRequests();
    void tileFinished(QNetworkReply* reply, const TileKey& key, const QString& host);
    void updateScale();
    void changed();

    QNetworkAccessManager* m_net; // child
    QString m_userAgent;
    std::vector<Layer> m_layers;
    std::vector<TdxMapColorPolyline*> m_lines; // not owned
    std::vector<MapPointer> m_pointers;
    MapDot m_dot;
    QPointF m_centerUnits { 0.5, 0.5 };
    int m_zoom = 1;
    int m_updating = 0;

    std::map<TileKey, QImage> m_tiles;
    std::map<TileKey, bool> m_requested;
    std::deque<Request> m_queue;
    QHash<QString, int> m_perHost;
    int m_running = 0;
    int m_tilesLoaded = 0;

    struct Region {
        double north, west, south, east;
    };
    std::optional<Region> m_fit;
    void fitRegion();

    bool m_dragging = false;
    QPoint m_dragStart;
    QPointF m_dragCenter;

    QWidget* m_panel; // child
    QLabel* m_scale; // child of the panel
};

} // namespace qzmap
