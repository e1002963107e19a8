// The tile provider's URLs and map sizes, the coloured polyline's screen points, clipping, hit
// test and pixels, and the map widget's tile loading against the test HTTP server on loopback.

#include "platform/map/qzMapColorPolyline.h"
#include "platform/map/qzMapTileProvider.h"
#include "platform/map/qzMapWidget.h"

#include "support/httpsrv/httpServer.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace qzmap;

namespace {

QStringList abc()
{
    return { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
}

} // namespace

TEST(TileUrl, Table)
{
    // Tiles are { zoom, x, y }. expected[i] belongs to tiles[i], and the loop below does not check
    // that the two lists are equally long.
    struct Row {
        const char* name;
        QStringList subdomains;
        const char* templ;
        std::vector<std::array<int, 3>> tiles;
        std::vector<const char*> expected;
    };
    // Four tiles over three subdomains bring the fourth URL back to a. A %20 or %d must come out
    // as written, so the template cannot serve as a format string. 524287 is 2^19 - 1, the last
    // column at zoom 19. A quad key has one digit per zoom level, the x bit plus twice the y bit,
    // highest first: x = 3 (011) and y = 5 (101) give 2, 1, 3, and zoom 0 gives no digit.
    const std::vector<Row> rows = {
        { "rotation a, b, c, a", abc(), "http://[subdomain].t.test/[z]/[x]/[y].png",
            { { 1, 0, 0 }, { 1, 1, 0 }, { 1, 0, 1 }, { 1, 1, 1 } },
            { "http://a.t.test/1/0/0.png", "http://b.t.test/1/1/0.png", "http://c.t.test/1/0/1.png",
                "http://a.t.test/1/1/1.png" } },
        { "no subdomain", {}, "http://t.test/bw-mapnik/[z]/[x]/[y].png", { { 3, 4, 5 } },
            { "http://t.test/bw-mapnik/3/4/5.png" } },
        { "percent signs stay", { QStringLiteral("a") }, "http://[subdomain].t.test/a%20b/[z]/[x]/[y].png?s=%d",
            { { 19, 524287, 7 } }, { "http://a.t.test/a%20b/19/524287/7.png?s=%d" } },
        { "quad key", {}, "http://t.test/h[quadkey].jpeg", { { 3, 3, 5 }, { 0, 0, 0 } },
            { "http://t.test/h213.jpeg", "http://t.test/h.jpeg" } },
    };
    for (const Row& r : rows) {
        TdxMapControlQZOpenStreetMapTileSource source(r.subdomains, QString::fromUtf8(r.templ), 256);
        for (size_t i = 0; i < r.tiles.size(); ++i)
            EXPECT_EQ(source.GetTileByZoomLevel(r.tiles[i][0], r.tiles[i][1], r.tiles[i][2]),
                QString::fromUtf8(r.expected[i]))
                << r.name << " #" << i;
    }
}

TEST(TileUrl, MapSizesAndReload)
{
    TdxMapControlQZOpenStreetMapImageryDataProvider p;
    // The size is the tile size times 2^zoom times the optional factor: 256 * 2 * 2.0 = 1024 in
    // the last of these.
    EXPECT_EQ(p.GetMapSizeInPixels(0), 256);
    EXPECT_EQ(p.GetMapSizeInPixels(1), 512);
    EXPECT_EQ(p.GetMapSizeInPixels(19), 256.0 * (1 << 19));
    EXPECT_EQ(p.GetMapSizeInPixels(1, 2.0), 1024);
    p.SetTileSize(512);
    EXPECT_EQ(p.GetMapSizeInPixels(0), 512);

    int reloads = 0;
    p.OnChanged = [&] { ++reloads; };
    p.SetUrlTemplate(p.UrlTemplate());
    EXPECT_EQ(reloads, 0) << "the same template does not reload";
    p.SetUrlTemplate(QStringLiteral("http://x.test/[z]/[x]/[y].png"));
    EXPECT_EQ(reloads, 1);
    TdxMapControlQZOpenStreetMapImageryDataProvider q;
    // Emptied first, so that equal lists after Assign are not just two untouched defaults.
    q.SetSubdomains({});
    q.Assign(p);
    EXPECT_EQ(q.UrlTemplate(), p.UrlTemplate());
    EXPECT_EQ(q.Subdomains(), p.Subdomains());
}

namespace {

// A polyline whose map points land on given pixels of a map of 2^20 pixels with origin 0.
constexpr double kMapSize = 1 << 20;

// Turns a pixel back into latitude and longitude, so that a test can state the pixels it expects.
// Dividing by kMapSize gives map units (x = 10 gives 10 / 1048576), and CalculateScreenPoints with
// the same map size and origin 0 undoes both steps. Fractions and negative pixels work too.
TdxMapColorGeoPoint atPixel(double x, double y, QRgb c = 0xFF000000)
{
    const GeoPoint g = mapUnitsToGeo(QPointF(x / kMapSize, y / kMapSize));
    return { g.Latitude, g.Longitude, c };
}

} // namespace

TEST(ColorPolyline, ScreenPointsDropDuplicatesAndSinglePoints)
{
    TdxMapColorPolyline line;
    // Five points on three pixels: (10.2, 10.1) rounds to (10, 10), and the second (30, 10)
    // repeats its neighbour.
    line.SetGeoPoints({ atPixel(10, 10), atPixel(10.2, 10.1), atPixel(30, 10), atPixel(30, 10), atPixel(30, 40) });
    line.CalculateScreenPoints(kMapSize, QPointF(0, 0), QRect(0, 0, 100, 100));
    ASSERT_EQ(line.ScreenPoints().size(), 3u);
    EXPECT_EQ(line.ScreenPoints()[1], QPoint(30, 10));
    EXPECT_EQ(line.ScreenBounds(), QRect(QPoint(10, 10), QPoint(30, 40)));

    TdxMapColorPolyline same;
    // These meet at (50, 50) only by rounding to the nearest pixel; cutting off the fraction would
    // put 49.8 and 49.9 at 49.
    same.SetGeoPoints({ atPixel(50, 50), atPixel(50.3, 49.8), atPixel(49.9, 50.2) });
    same.CalculateScreenPoints(kMapSize, QPointF(0, 0), QRect(0, 0, 100, 100));
    EXPECT_TRUE(same.ScreenPoints().empty()) << "all on one pixel: nothing to draw";

    TdxMapColorPolyline one;
    one.SetGeoPoints({ atPixel(5, 5) });
    EXPECT_TRUE(one.MapPoints().empty());
}

TEST(ColorPolyline, PanningShiftsWithoutRecomputing)
{
    TdxMapColorPolyline line;
    line.SetGeoPoints({ atPixel(10, 10), atPixel(60, 20), atPixel(80, 90) });
    line.CalculateScreenPoints(kMapSize, QPointF(0, 0), QRect(0, 0, 100, 100));
    // Same map size, new origin: the points only move by the difference, 10 - 5 = 5 and 10 + 3 =
    // 13, and the rebuild counter stays at 1.
    line.CalculateScreenPoints(kMapSize, QPointF(5, -3), QRect(0, 0, 100, 100));
    EXPECT_EQ(line.ScreenRebuilds(), 1);
    EXPECT_EQ(line.ScreenPoints()[0], QPoint(5, 13));
    // A new map size changes the distances between the points, so a shift is not enough and (10,
    // 10) is recomputed as (20, 20).
    line.CalculateScreenPoints(kMapSize * 2, QPointF(0, 0), QRect(0, 0, 100, 100));
    EXPECT_EQ(line.ScreenRebuilds(), 2);
    EXPECT_EQ(line.ScreenPoints()[0], QPoint(20, 20));
}

TEST(ColorPolyline, PixelProbes)
{
    QImage img(100, 60, QImage::Format_ARGB32);
    img.fill(Qt::white);
    TdxMapColorPolyline line;
    line.SetAntialiasing(false);
    line.SetBorderWidth(3);
    line.SetUseGeoPointColors(true);
    line.SetGeoPoints({ atPixel(10, 20, qRgb(0, 0, 255)), atPixel(90, 20, qRgb(255, 0, 0)) });
    line.CalculateScreenPoints(kMapSize, QPointF(0, 0), img.rect());
    {
        QPainter p(&img);
        line.Paint(p);
    }
    EXPECT_EQ(img.pixel(50, 20), qRgb(0, 0, 255)) << "a two-point track takes its first point's colour";
    EXPECT_EQ(img.pixel(50, 40), qRgb(255, 255, 255));

    // Per-segment colours: the second segment in the colour of the second point.
    QImage img2(100, 60, QImage::Format_ARGB32);
    img2.fill(Qt::white);
    TdxMapColorPolyline two;
    two.SetAntialiasing(false);
    two.SetUseGeoPointColors(true);
    // A segment is drawn in the colour of the point it starts from: (30, 10) lies on the green one
    // and (50, 35) on the red one. The last point starts no segment, so its black is not expected.
    two.SetGeoPoints(
        { atPixel(10, 10, qRgb(0, 128, 0)), atPixel(50, 10, qRgb(255, 0, 0)), atPixel(50, 50, qRgb(0, 0, 0)) });
    two.CalculateScreenPoints(kMapSize, QPointF(0, 0), img2.rect());
    {
        QPainter p(&img2);
        two.Paint(p);
    }
    EXPECT_EQ(img2.pixel(30, 10), qRgb(0, 128, 0));
    EXPECT_EQ(img2.pixel(50, 35), qRgb(255, 0, 0));

    // Without per-point colours: the style's border colour.
    QImage img3(100, 60, QImage::Format_ARGB32);
    img3.fill(Qt::white);
    TdxMapColorPolyline plain;
    plain.SetAntialiasing(false);
    plain.SetBorderColor(QColor(0, 0, 255));
    plain.SetGeoPoints({ atPixel(10, 30, qRgb(255, 0, 0)), atPixel(90, 30, qRgb(255, 0, 0)) });
    plain.CalculateScreenPoints(kMapSize, QPointF(0, 0), img3.rect());
    {
        QPainter p(&img3);
        plain.Paint(p);
    }
    EXPECT_EQ(img3.pixel(50, 30), qRgb(0, 0, 255));
}

TEST(ColorPolyline, LargeTrackIsClippedAndHitTestable)
{
    TdxMapColorPolyline line;
    line.SetBorderWidth(2);
    // Both ends of the first segment lie far outside the 200 x 100 client, and the turn at x =
    // 3000 is out of view, so one clipped part remains.
    line.SetGeoPoints({ atPixel(-3000, 50), atPixel(3000, 50), atPixel(3000, 3000) });
    const QRect client(0, 0, 200, 100);
    line.CalculateScreenPoints(kMapSize, QPointF(0, 0), client);
    EXPECT_TRUE(line.Clipped());
    ASSERT_EQ(line.VisibleParts().size(), 1u);
    for (const QPoint& p : line.VisibleParts()[0].points)
        EXPECT_TRUE(QRectF(client).adjusted(-2, -2, 2, 2).contains(QPointF(p))) << p.x() << "," << p.y();
    EXPECT_TRUE(line.HitTest(QPoint(100, 51)));
    // This point and the rectangle at y = 70 below both lie inside the track's overall bounds (y
    // from 50 to 3000). A test of the bounds alone would report hits, so the segments themselves
    // must be checked.
    EXPECT_FALSE(line.HitTest(QPoint(100, 60)));
    EXPECT_TRUE(line.IntersectsRect(QRect(90, 40, 20, 20)));
    EXPECT_FALSE(line.IntersectsRect(QRect(90, 70, 20, 20)));

    TdxMapColorPolyline small;
    small.SetGeoPoints({ atPixel(0, 50), atPixel(200, 50) });
    small.CalculateScreenPoints(kMapSize, QPointF(0, 0), client);
    // The end at x = 200 is one pixel past the client's last column, 199, and the line still goes
    // unclipped.
    EXPECT_FALSE(small.Clipped());
    EXPECT_TRUE(small.HitTest(QPoint(100, 52)));
}

TEST(MapWidget, DoubleClickCentresAndZoomsIn)
{
    MapWidget map;
    map.resize(400, 300);
    map.SetZoomLevel(3);
    map.SetCenter(0, 0);
    const QPoint at(300, 100);
    // Taken before the click, because the click changes centre and zoom and the same pixel then
    // stands for another place. It is off the middle (200, 150), so the target differs from the
    // old centre.
    const GeoPoint target = map.ScreenToGeo(at);
    QTest::mouseDClick(&map, Qt::LeftButton, {}, at);
    EXPECT_EQ(map.ZoomLevel(), 4);
    EXPECT_NEAR(map.Center().Latitude, target.Latitude, 1e-9);
    EXPECT_NEAR(map.Center().Longitude, target.Longitude, 1e-9);

    map.ZoomToRegion(48.2, 11.5, 48.1, 11.7);
    const QPointF nw = map.GeoToScreen(48.2, 11.5), se = map.GeoToScreen(48.1, 11.7);
    EXPECT_TRUE(QRectF(map.rect()).contains(nw) && QRectF(map.rect()).contains(se));
    // Containment alone would also hold at a much lower zoom, where the region shrinks to a few
    // pixels.
    EXPECT_GT(se.x() - nw.x(), 100) << "the region fills a good part of the map";
}

namespace {

// A 256 x 256 tile as PNG.
std::string tilePng()
{
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(200, 220, 200));
    {
        // The painter must be finished before the image is saved. A one-pixel pen draws one pixel
        // beyond the given size, so 255 reaches the last row and column.
        QPainter p(&img);
        p.setPen(QColor(120, 140, 120));
        p.drawRect(0, 0, 255, 255);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toStdString();
}

} // namespace

// Gives each test its own server and an empty cache folder. The maps are locals of the test
// bodies, so they are gone before the folder and the server are destroyed.
class TileLoading : public ::testing::Test {
protected:
    qztest::HttpServer server;
    QTemporaryDir cache;

    // Every tile path gets the tile, cacheable for a day; in proxy form too, where the route sees
    // the path without the host.
    void SetUp() override
    {
        server.on(
            "GET", R"(/\d+/\d+/\d+\.png)", [png = tilePng()](const qztest::HttpRequestRecord&, httplib::Response& res) {
                res.set_header("Cache-Control", "public, max-age=86400");
                res.set_content(png, "image/png");
            });
        ASSERT_TRUE(server.start());
    }

    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

    // Shows a 256 x 256 map at zoom level 1 (four tiles) and waits for them.
    void load(MapWidget& map, TdxMapControlQZOpenStreetMapImageryDataProvider& provider)
    {
        map.AddTileLayer(&provider);
        map.resize(256, 256);
        map.SetZoomLevel(1);
        map.SetCenter(0, 0);
        // grab() paints the widget without showing it, and the wait follows at once, so the tiles
        // must be pending when it returns. The count of 4 catches a wait that ended early because
        // nothing was requested.
        map.grab();
        // qWaitFor keeps the event loop running, which the network replies need. A timeout here
        // leaves only load(), not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return map.PendingTiles() == 0; }, 10000));
        EXPECT_EQ(map.TilesLoaded(), 4);
    }
};

TEST_F(TileLoading, ThroughTheProxyHandedInWithRotationAndUserAgent)
{
    TdxMapControlQZOpenStreetMapImageryDataProvider provider;
    provider.SetSubdomains(abc());
    provider.SetUrlTemplate(QStringLiteral("http://[subdomain].tiles.test/[z]/[x]/[y].png"));
    MapWidget map;
    map.SetNetwork(cache.filePath(QStringLiteral("tiles")), QStringLiteral("qzmap-test/1.0"),
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port())));
    load(map, provider);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    // Counted by host, since the requests may arrive in any order; four tiles over three hosts
    // give 2, 1 and 1.
    std::map<std::string, int> hosts;
    for (const auto& r : requests) {
        ++hosts[r.host()];
        EXPECT_EQ(r.userAgent(), "qzmap-test/1.0");
        EXPECT_EQ(r.target.rfind("http://", 0), 0u) << "proxy form: " << r.target;
        EXPECT_TRUE(r.proxyForm);
        EXPECT_EQ(r.target, "http://" + r.host() + r.path);
    }
    EXPECT_EQ(
        hosts, (std::map<std::string, int> { { "a.tiles.test", 2 }, { "b.tiles.test", 1 }, { "c.tiles.test", 1 } }));
}

TEST_F(TileLoading, SecondLoadComesFromTheDiskCache)
{
    TdxMapControlQZOpenStreetMapImageryDataProvider provider;
    provider.SetSubdomains({});
    provider.SetUrlTemplate(QStringLiteral("http://%1/[z]/[x]/[y].png").arg(hostPort()));
    const QString folder = cache.filePath(QStringLiteral("tiles"));
    {
        // The block destroys the first map before the second one uses the same cache folder.
        MapWidget first;
        first.SetNetwork(folder, QStringLiteral("qzmap-test/1.0"), QNetworkProxy(QNetworkProxy::NoProxy));
        load(first, provider);
    }
    EXPECT_EQ(server.requests().size(), 4u);
    server.clearRequests();
    MapWidget second;
    second.SetNetwork(folder, QStringLiteral("qzmap-test/1.0"), QNetworkProxy(QNetworkProxy::NoProxy));
    // load() still demands four loaded tiles, so an empty request list means cached tiles and not
    // missing ones.
    load(second, provider);
    EXPECT_TRUE(server.requests().empty()) << "the tiles came from the disk cache";
}

TEST_F(TileLoading, AtMostTwoRequestsPerHost)
{
    TdxMapControlQZOpenStreetMapImageryDataProvider provider;
    provider.SetSubdomains({});
    provider.SetUrlTemplate(QStringLiteral("http://%1/[z]/[x]/[y].png").arg(hostPort()));
    server.setDelayMs(30);
    MapWidget map;
    map.SetNetwork({}, QStringLiteral("qzmap-test/1.0"), QNetworkProxy(QNetworkProxy::NoProxy));
    map.AddTileLayer(&provider);
    map.resize(1024, 768);
    map.SetZoomLevel(3);
    // A view of 1024 x 768 spans 4 x 3 tiles or more, and the 30 ms per answer make the requests
    // overlap long enough to reach the limit.
    map.grab();
    EXPECT_GT(map.PendingTiles(), 2) << "more tiles wanted than allowed at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return map.PendingTiles() == 0; }, 20000));
    // Equality, so staying below the limit fails as well as exceeding it.
    EXPECT_EQ(server.mostAtOnce(), MapWidget::kMaxConnectionsPerHost);
    EXPECT_EQ(map.TilesLoaded(), static_cast<int>(server.requests().size()));
}
