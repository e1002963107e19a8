/*
 * Shows a map of tile layers with polylines, pins and a dot on top, and lets the mouse pan and
 * zoom it. The view is a centre in map units plus a whole zoom level; the other positions are
 * derived from these two through MapSize and originPixels. Painting drives the loading: paintEvent
 * draws the tiles it has and queues the others, startRequests sends them within a limit per host,
 * and tileFinished stores the image and asks for a repaint. Layers and lines are held as plain
 * pointers to objects that others own. Changes of the view end in changed, which signals and
 * repaints.
 */
#include "platform/map/qzMapWidget.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qzmap {

namespace {
// Loaded tiles kept in memory before the oldest zoom levels are dropped.
constexpr size_t kMaxTilesInMemory = 600;

// GUI thread only, as the maps themselves.
QNetworkProxy& defaultProxy()
{
    static QNetworkProxy proxy(QNetworkProxy::DefaultProxy);
    return proxy;
}
} // namespace

// Read when a map is constructed, so maps that already exist keep the proxy they have.
void MapWidget::SetDefaultProxy(const QNetworkProxy& proxy)
{
    defaultProxy() = proxy;
}

QNetworkProxy MapWidget::DefaultProxy()
{
    return defaultProxy();
}

MapWidget::MapWidget(QWidget* parent)
    : QWidget(parent)
    , m_net(new QNetworkAccessManager(this))
{
    m_net->setProxy(defaultProxy());
    // Move events then come only while a button is held, which is all that dragging needs.
    setMouseTracking(false);
    setAcceptDrops(true);
    setFocusPolicy(Qt::WheelFocus);
    setMinimumSize(64, 64);
    setAutoFillBackground(false);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("MapNavigationPanel"));
    m_panel->setAutoFillBackground(true);
    auto* lay = new QHBoxLayout(m_panel);
    lay->setContentsMargins(4, 2, 4, 2);
    m_scale = new QLabel(m_panel);
    m_scale->setObjectName(QStringLiteral("MapScale"));
    auto* zoomOut = new QToolButton(m_panel);
    zoomOut->setObjectName(QStringLiteral("MapZoomOut"));
    zoomOut->setText(QStringLiteral("\u2212"));
    auto* zoomIn = new QToolButton(m_panel);
    zoomIn->setObjectName(QStringLiteral("MapZoomIn"));
    zoomIn->setText(QStringLiteral("+"));
    lay->addWidget(m_scale);
    lay->addWidget(zoomOut);
    lay->addWidget(zoomIn);
    connect(zoomIn, &QToolButton::clicked, this, [this] { SetZoomLevel(m_zoom + 1); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { SetZoomLevel(m_zoom - 1); });
    updateScale();
}

MapWidget::~MapWidget()
{
    // The callbacks hold this widget, and the providers may live on and call them. It also means
    // that a provider has to be still alive when the map is destroyed.
    for (Layer& l : m_layers)
        if (l.provider)
            l.provider->OnChanged = nullptr;
}

void MapWidget::SetNetwork(const QString& cacheFolder, const QString& userAgent, const QNetworkProxy& proxy)
{
    m_userAgent = userAgent;
    m_net->setProxy(proxy);
    if (cacheFolder.isEmpty()) {
        m_net->setCache(nullptr);
        return;
    }
    auto* cache = new QNetworkDiskCache(m_net); // owned by the manager
    cache->setCacheDirectory(cacheFolder);
    cache->setMaximumCacheSize(200LL * 1024 * 1024);
    m_net->setCache(cache);
}

int MapWidget::AddTileLayer(TdxMapControlQZOpenStreetMapImageryDataProvider* provider, bool visible)
{
    const int index = static_cast<int>(m_layers.size());
    // The callback finds its layer by this index, so layers must keep their positions. It also
    // takes over the provider's single OnChanged: a provider added to a second layer would reload
    // only that one.
    m_layers.push_back({ provider, visible });
    if (provider)
        provider->OnChanged = [this, index] { ReloadTileLayer(index); };
    update();
    return index;
}

bool MapWidget::TileLayerVisible(int layer) const
{
    return layer >= 0 && layer < TileLayerCount() && m_layers[layer].visible;
}

void MapWidget::SetTileLayerVisible(int layer, bool visible)
{
    if (layer < 0 || layer >= TileLayerCount() || m_layers[layer].visible == visible)
        return;
    m_layers[layer].visible = visible;
    changed();
}

// Forgets the layer's tiles, request marks and waiting requests, so the next paint asks for them
// again. Waiting requests are not yet in the running counts and can simply be erased. Downloads
// under way go on; they arrive under the old generation's key, which paintEvent no longer looks
// up.
void MapWidget::ReloadTileLayer(int layer)
{
    for (auto it = m_tiles.begin(); it != m_tiles.end();)
        it = it->first.layer == layer ? m_tiles.erase(it) : std::next(it);
    for (auto it = m_requested.begin(); it != m_requested.end();)
        it = it->first.layer == layer ? m_requested.erase(it) : std::next(it);
    std::erase_if(m_queue, [layer](const Request& r) { return r.key.layer == layer; });
    changed();
}

void MapWidget::AddPolyline(TdxMapColorPolyline* line)
{
    // Null and repeated lines are not added. The list keeps the bare pointer and paintEvent uses
    // it, so a line must be removed here before it is destroyed.
    if (line && std::find(m_lines.begin(), m_lines.end(), line) == m_lines.end())
        m_lines.push_back(line);
    changed();
}

void MapWidget::RemovePolyline(TdxMapColorPolyline* line)
{
    std::erase(m_lines, line);
    changed();
}

void MapWidget::ClearPointers()
{
    m_pointers.clear();
    changed();
}

void MapWidget::AddPointer(const MapPointer& p)
{
    m_pointers.push_back(p);
    changed();
}

void MapWidget::SetDotPosition(bool visible, double latitude, double longitude)
{
    m_dot.Visible = visible;
    // Hiding keeps the last position.
    if (visible) {
        m_dot.Latitude = latitude;
        m_dot.Longitude = longitude;
    }
    changed();
}

GeoPoint MapWidget::Center() const
{
    return mapUnitsToGeo(m_centerUnits);
}

void MapWidget::SetCenter(double latitude, double longitude)
{
    // A region set by ZoomToRegion is fitted again on each resize; choosing a centre or zoom by
    // hand ends that.
    m_fit.reset();
    m_centerUnits = geoToMapUnits(latitude, longitude);
    changed();
}

void MapWidget::SetZoomLevel(int z)
{
    m_fit.reset();
    z = std::clamp(z, 0, kMaxZoomLevel);
    if (z == m_zoom)
        return;
    m_zoom = z;
    updateScale();
    changed();
}

void MapWidget::ZoomToRegion(double north, double west, double south, double east)
{
    // Kept, not just applied, so a region set before the widget has its final size still fits
    // after the layout.
    m_fit = Region { north, west, south, east };
    fitRegion();
}

// Centres the region and takes the highest zoom at which it fits with 8 pixels to spare on each
// side; m_fit must be set. A region 0.25 wide in a widget of 1040 pixels with 256-pixel tiles has
// 1024 pixels to fill, so its width allows zoom 4 (0.25 * 256 * 16). A single point gets the
// highest level, and zoom 0 is taken even if the region does not fit.
void MapWidget::fitRegion()
{
    const QPointF nw = geoToMapUnits(m_fit->north, m_fit->west);
    const QPointF se = geoToMapUnits(m_fit->south, m_fit->east);
    m_centerUnits = (nw + se) / 2;
    const double w = std::abs(se.x() - nw.x());
    const double h = std::abs(se.y() - nw.y());
    int z = kMaxZoomLevel;
    const int ts = tileSize();
    while (z > 0) {
        const double size = ts * std::pow(2.0, z);
        if (w * size <= std::max(1, width() - 16) && h * size <= std::max(1, height() - 16))
            break;
        --z;
    }
    m_zoom = z;
    updateScale();
    changed();
}

// The first visible layer with a provider sets the scale of the whole map, so showing or hiding a
// layer can change MapSize when tile sizes differ.
int MapWidget::tileSize() const
{
    for (const Layer& l : m_layers)
        if (l.provider && l.visible)
            return l.provider->TileSize();
    return 256;
}

double MapWidget::MapSize() const
{
    return tileSize() * std::pow(2.0, m_zoom);
}

// Map pixel at the widget's top-left corner. It is negative where the map is smaller than the
// widget or its edge is in view.
QPointF MapWidget::originPixels() const
{
    const double size = MapSize();
    return QPointF(m_centerUnits.x() * size - width() / 2.0, m_centerUnits.y() * size - height() / 2.0);
}

QPointF MapWidget::GeoToScreen(double latitude, double longitude) const
{
    return geoToMapUnits(latitude, longitude) * MapSize() - originPixels();
}

GeoPoint MapWidget::ScreenToGeo(const QPointF& p) const
{
    return mapUnitsToGeo((p + originPixels()) / MapSize());
}

QRectF MapWidget::VisibleMapRect() const
{
    const double size = MapSize();
    const QPointF o = originPixels();
    return QRectF(o.x() / size, o.y() / size, width() / size, height() / size);
}

bool MapWidget::NavigationPanelVisible() const
{
    return !m_panel->isHidden();
}

void MapWidget::SetNavigationPanelVisible(bool v)
{
    m_panel->setVisible(v);
}

void MapWidget::EndUpdate()
{
    // Only the call that brings the count down to zero repaints, so blocks can be nested; surplus
    // calls do nothing.
    if (m_updating > 0 && --m_updating == 0)
        update();
}

void MapWidget::changed()
{
    // Sent even during an update block; only the repaint is held back.
    emit viewChanged();
    if (m_updating == 0)
        update();
}

void MapWidget::updateScale()
{
    // Metres per pixel at the centre's latitude, rounded to a 1-2-5 length for a bar of at most
    // 100 pixels.
    const GeoPoint c = Center();
    const double metresPerPixel
        = 40075016.686 * std::cos(c.Latitude * std::numbers::pi / 180.0) / (tileSize() * std::pow(2.0, m_zoom));
    const double raw = metresPerPixel * 100;
    // The power of ten at or below raw. For raw = 340 it is 100; 200 still fits and 500 does not,
    // so the label reads "200 m".
    const double e = std::pow(10.0, std::floor(std::log10(raw)));
    double len = e;
    for (double f : { 2.0, 5.0, 10.0 })
        if (f * e <= raw)
            len = f * e;
    const QString text = len >= 1000 ? QStringLiteral("%1 km").arg(len / 1000) : QStringLiteral("%1 m").arg(len);
    m_scale->setText(text);
    m_panel->adjustSize();
    // The panel's width follows the text, so it is put back into the bottom right corner after
    // each change.
    m_panel->move(width() - m_panel->width() - 6, height() - m_panel->height() - 6);
}

void MapWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_fit)
        fitRegion();
    // Needed even if the zoom stays the same, because this also moves the panel to the new corner.
    updateScale();
}

// Only queues the tile. paintEvent asks again on each repaint while a tile is absent, and the mark
// in m_requested keeps that from becoming a second download. The layer must have a provider, which
// paintEvent has checked.
void MapWidget::requestTile(const TileKey& key)
{
    if (m_requested.count(key))
        return;
    m_requested[key] = true;
    Layer& l = m_layers[key.layer];
    const QUrl url(l.provider->TileSource().GetTileByZoomLevel(key.z, key.x, key.y));
    m_queue.push_back({ key, url });
}

void MapWidget::startRequests()
{
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        const QString host = it->url.host();
        int& running = m_perHost[host];
        // A busy host's tiles stay in the queue while the loop goes on, so they do not hold up
        // those of other hosts.
        if (running >= kMaxConnectionsPerHost) {
            ++it;
            continue;
        }
        ++running;
        ++m_running;
        QNetworkRequest req(it->url);
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
        if (!m_userAgent.isEmpty())
            req.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
        QNetworkReply* reply = m_net->get(req);
        // Key and host are copied because the queue entry is erased below, long before the reply
        // finishes.
        const TileKey key = it->key;
        connect(reply, &QNetworkReply::finished, this, [this, reply, key, host] { tileFinished(reply, key, host); });
        it = m_queue.erase(it);
    }
}

void MapWidget::tileFinished(QNetworkReply* reply, const TileKey& key, const QString& host)
{
    reply->deleteLater();
    --m_running;
    // The slot is released before startRequests runs, which can then give it to a waiting tile.
    if (int& running = m_perHost[host]; running > 0)
        --running;
    // Stays null after a network error and also when the data is not a readable image, so both
    // count as failed.
    QImage img;
    if (reply->error() == QNetworkReply::NoError)
        img.loadFromData(reply->readAll());
    if (!img.isNull() && key.layer < TileLayerCount()) {
        if (m_tiles.size() >= kMaxTilesInMemory) {
            // Drop what is not on the current zoom level.
            for (auto it = m_tiles.begin(); it != m_tiles.end();)
                it = it->first.z != m_zoom ? m_tiles.erase(it) : std::next(it);
            // The marks have to go with the tiles: a dropped tile still marked would not be
            // requested again on return to its zoom level. Tiles of the current level are kept, so
            // the store can grow past the limit.
            for (auto it = m_requested.begin(); it != m_requested.end();)
                it = it->first.z != m_zoom ? m_requested.erase(it) : std::next(it);
        }
        m_tiles[key] = img;
        ++m_tilesLoaded;
    }
    // A failed tile stays marked as requested: the layer shows without it until it reloads.
    startRequests();
    emit tileArrived();
    if (m_updating == 0)
        update();
}

void MapWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(229, 227, 223));
    const double size = MapSize();
    const QPointF origin = originPixels();
    const int ts = tileSize();
    // Tiles along each side of the map at this zoom: 1, 2, 4 and so on.
    const int n = 1 << m_zoom;

    for (int li = 0; li < TileLayerCount(); ++li) {
        const Layer& l = m_layers[li];
        if (!l.visible || !l.provider)
            continue;
        const int gen = l.provider->Generation();
        // Columns may run below 0 or past n - 1, because the map repeats sideways; rows are cut to
        // the tiles that exist.
        const int x0 = static_cast<int>(std::floor(origin.x() / ts));
        const int y0 = std::max(0, static_cast<int>(std::floor(origin.y() / ts)));
        const int x1 = static_cast<int>(std::floor((origin.x() + width()) / ts));
        const int y1 = std::min(n - 1, static_cast<int>(std::floor((origin.y() + height()) / ts)));
        for (int ty = y0; ty <= y1; ++ty) {
            for (int tx = x0; tx <= x1; ++tx) {
                // The remainder of a negative number is negative in C++, hence the added n: with n
                // = 4, column -1 becomes 3 and column 5 becomes 1. The position below uses tx, so
                // each repeat is drawn in its own place.
                const int wx = ((tx % n) + n) % n; // the world repeats east and west
                // With the generation in the key, an image loaded before a reload is not taken for
                // a new one.
                const TileKey key { li, gen, m_zoom, wx, ty };
                const QPoint at(static_cast<int>(std::lround(tx * ts - origin.x())),
                    static_cast<int>(std::lround(ty * ts - origin.y())));
                auto it = m_tiles.find(key);
                if (it != m_tiles.end())
                    p.drawImage(QRect(at, QSize(ts, ts)), it->second);
                else
                    requestTile(key);
            }
        }
    }
    startRequests();

    const QRectF visible = VisibleMapRect();
    for (TdxMapColorPolyline* line : m_lines) {
        if (!line->IsVisible(visible))
            continue;
        // Has to come before Paint, which draws the cached pixels. Size and origin are those used
        // for the tiles, so line and map stay aligned.
        line->CalculateScreenPoints(size, origin, rect());
        line->Paint(p);
    }

    p.setRenderHint(QPainter::Antialiasing, true);
    for (const MapPointer& mp : m_pointers) {
        const QPointF at = GeoToScreen(mp.Latitude, mp.Longitude);
        // A pin: a filled circle on a short stem, the text in a box above it.
        p.setPen(QPen(QColor(90, 20, 20), 1.5));
        p.setBrush(mp.Fill);
        p.drawLine(at, at - QPointF(0, 12));
        p.drawEllipse(at - QPointF(0, 17), 6, 6);
        if (!mp.Text.isEmpty()) {
            const QFontMetrics fm = p.fontMetrics();
            QRectF box = fm.boundingRect(mp.Text);
            box.adjust(-4, -2, 4, 2);
            box.moveCenter(at - QPointF(0, 36));
            p.setPen(QColor(60, 60, 60));
            p.setBrush(QColor(255, 255, 255, 230));
            p.drawRoundedRect(box, 3, 3);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, mp.Text);
        }
    }
    if (m_dot.Visible) {
        const QPointF at = GeoToScreen(m_dot.Latitude, m_dot.Longitude);
        p.setPen(QPen(m_dot.Border, m_dot.BorderWidth));
        p.setBrush(m_dot.Fill);
        // The radius includes the border: size 10 with border 2 gives 7.
        p.drawEllipse(at, m_dot.Size / 2.0 + m_dot.BorderWidth, m_dot.Size / 2.0 + m_dot.BorderWidth);
    }
}

void MapWidget::zoomAbout(int newZoom, const QPointF& screenPoint)
{
    m_fit.reset();
    newZoom = std::clamp(newZoom, 0, kMaxZoomLevel);
    if (newZoom == m_zoom)
        return;
    // Keep the map point under the mouse where it is.
    const QPointF units = (screenPoint + originPixels()) / MapSize();
    // The point under the mouse was read with the old zoom; from here on MapSize answers for the
    // new one. With the mouse 100 pixels right of the centre at 0.5 and the size going from 1024
    // to 2048, that point is 0.5977 and the new centre 0.5977 - 100 / 2048 = 0.5488.
    m_zoom = newZoom;
    const double size = MapSize();
    const QPointF offset = screenPoint - QPointF(width() / 2.0, height() / 2.0);
    m_centerUnits = units - offset / size;
    updateScale();
    changed();
}

void MapWidget::wheelEvent(QWheelEvent* e)
{
    // A usual wheel notch reports 120, so 240 means two levels; anything smaller gives 0 and
    // leaves the zoom alone.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0)
        zoomAbout(m_zoom + steps, e->position());
    e->accept();
}

void MapWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_fit.reset();
        m_dragging = true;
        m_dragStart = e->pos();
        // Moves are measured from this centre and the press position, not from the previous event,
        // so rounding does not add up during a long drag.
        m_dragCenter = m_centerUnits;
        setCursor(Qt::ClosedHandCursor);
    }
}

void MapWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const QPointF delta = e->pos() - m_dragStart;
    m_centerUnits = m_dragCenter - delta / MapSize();
    // Only the latitude is limited; sideways the map repeats.
    m_centerUnits.setY(std::clamp(m_centerUnits.y(), 0.0, 1.0));
    changed();
}

void MapWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
        // The scale depends on the latitude of the centre, which the drag may have changed.
        updateScale();
    }
}

void MapWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    m_fit.reset();
    m_dragging = false;
    unsetCursor();
    // Needs the old zoom, so it comes before the increment. At the highest level a double click
    // just recentres.
    m_centerUnits = (e->position() + originPixels()) / MapSize();
    m_zoom = std::min(kMaxZoomLevel, m_zoom + 1);
    updateScale();
    changed();
}

void MapWidget::dragEnterEvent(QDragEnterEvent* e)
{
    // Without a callback nothing is accepted.
    if (OnDragAccept && e->mimeData() && OnDragAccept(*e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void MapWidget::dragMoveEvent(QDragMoveEvent* e)
{
    if (OnDragAccept && e->mimeData() && OnDragAccept(*e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void MapWidget::dropEvent(QDropEvent* e)
{
    // The data is checked once more before OnDrop gets it, and both callbacks have to be set.
    if (OnDragAccept && OnDrop && e->mimeData() && OnDragAccept(*e->mimeData())) {
        e->acceptProposedAction();
        OnDrop(*e->mimeData());
    }
}

} // namespace qzmap
