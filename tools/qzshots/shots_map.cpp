// The map track view with a coloured track of a recording over local tiles, and the device map
// pane. The tiles are drawn here and read from a local folder (file URLs), so nothing goes to
// the network.

#include "tools/qzshots/qzShots.h"
#include "tools/qzshots/shots_maptiles.h"

#include "qz/qzViews/vrkFormBrowser.h"
#include "qz/qzViews/vrkFormMapTrack.h"

#include "base/qzDateTime.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <numbers>

using qzshots::loadTiles;
using qzshots::tileTemplate;

namespace {

// Paints street-like map tiles as PNG files into a temporary folder, writes a computed GPS
// recording beside them, and builds two widgets that read these files. Each shot sets the URL
// template and the position first; only then does loadTiles write the tiles of the visible area
// and run the event loop until none is pending. The folder is a function static, so both shots
// share it, files already written are reused, and it is removed when the program exits.
QTemporaryDir& tileFolder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QString qzshots::tileTemplate()
{
    // The bracketed placeholders are appended after toString(), and their order matches the
    // folders that writeTile creates.
    return QUrl::fromLocalFile(tileFolder().path()).toString() + QStringLiteral("/[z]/[x]/[y].png");
}

namespace {

// A tile that looks like a plain street map: land, a few streets seeded by the tile's place,
// a park now and then, and its numbers small in a corner.
void writeTile(int z, int x, int y)
{
    const QString path = tileFolder().filePath(QStringLiteral("%1/%2/%3.png").arg(z).arg(x).arg(y));
    if (QFile::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).path());
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(242, 239, 233));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The seed comes from the tile numbers alone, so the order in which tiles are drawn does not
    // change a picture: 1/1/0 gives 1000003 + 7919 = 1007922.
    QRandomGenerator rnd(static_cast<quint32>(z * 1000003 + x * 7919 + y * 104729));
    if (rnd.bounded(4) == 0)
        p.fillRect(QRect(rnd.bounded(128), rnd.bounded(128), 60 + rnd.bounded(60), 50 + rnd.bounded(60)),
            QColor(200, 230, 190));
    if (rnd.bounded(6) == 0)
        p.fillRect(QRect(rnd.bounded(160), rnd.bounded(160), 70, 40), QColor(170, 211, 223));
    p.setPen(QPen(QColor(255, 255, 255), 7));
    for (int i = 0; i < 3; ++i) {
        const int a = rnd.bounded(256);
        // The far end shifts by -30 to 29 pixels, so a street leans slightly: a = 100 with a draw
        // of 45 ends at 115.
        p.drawLine(a, 0, a + rnd.bounded(60) - 30, 256);
        const int b = rnd.bounded(256);
        p.drawLine(0, b, 256, b + rnd.bounded(60) - 30);
    }
    p.setPen(QPen(QColor(250, 220, 150), 9));
    const int m = rnd.bounded(256);
    p.drawLine(0, m, 256, 256 - m);
    p.setPen(QColor(200, 196, 190));
    p.drawRect(0, 0, 255, 255);
    p.setPen(QColor(150, 150, 150));
    p.drawText(4, 14, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    p.end();
    img.save(path, "PNG");
}

// Polls between nested event loops of 10 ms, so that pending events are delivered while it waits.
// A condition that already holds returns at once; after 5 seconds it gives up without telling the
// caller.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

void qzshots::loadTiles(qzmap::MapWidget& map)
{
    const QRectF r = map.VisibleMapRect();
    const int z = map.ZoomLevel();
    const int n = 1 << z;
    // The rectangle is in fractions of the world, so times n gives tile numbers: at zoom 3, 0.53 *
    // 8 lies in tile 4. Rows are clamped to 0..n-1, while columns wrap round: -1 becomes 7.
    for (int ty = std::max(0, int(std::floor(r.top() * n))); ty <= std::min(n - 1, int(std::floor(r.bottom() * n)));
         ++ty)
        for (int tx = int(std::floor(r.left() * n)); tx <= int(std::floor(r.right() * n)); ++tx)
            writeTile(z, ((tx % n) + n) % n, ty);
    // grab() paints the widget although it is not on screen. The files exist by now, so tiles
    // requested by this paint can be read.
    map.grab();
    waitFor([&] { return map.PendingTiles() == 0; });
}

namespace {

// A drive of twenty minutes through a city with its speed as the overlay.
QString recording()
{
    const QString path = tileFolder().filePath(QStringLiteral("drive.ylf"));
    if (QFile::exists(path))
        return path;
    const TDateTime start = qz::UnixMsToDateTime(1711880400000LL);
    auto channel = [&](const QString& name, const QString& unit) {
        auto c = qz::createVariable<TqzChannelXY>();
        c->SetName(name);
        c->SetYUnit(unit);
        c->SetxUnit(QStringLiteral("s"));
        c->SetTriggerTime(start);
        return c;
    };
    auto lat = channel(QStringLiteral("gps_latitude"), QStringLiteral("°"));
    auto lon = channel(QStringLiteral("gps_longitude"), QStringLiteral("°"));
    auto speed = channel(QStringLiteral("Geschwindigkeit"), QStringLiteral("km/h"));
    for (int i = 0; i < 1200; ++i) {
        // At i = 300, t is pi/2: latitude 48.137 + 0.018 + 0.004 = 48.159, longitude 11.575, speed
        // 45.
        const double t = i / 1200.0 * 2 * std::numbers::pi;
        lat->AppendXY(i, 48.137 + 0.018 * std::sin(t) + 0.004 * std::sin(5 * t));
        lon->AppendXY(i, 11.575 + 0.030 * std::cos(t) + 0.005 * std::cos(3 * t));
        speed->AppendXY(i, 45 + 35 * std::sin(3 * t) * std::cos(t));
    }
    TqzDataFilerYlf4 w(path);
    w.Add(std::move(lat));
    w.Add(std::move(lon));
    w.Add(std::move(speed));
    if (!w.Save())
        return {};
    return path;
}

} // namespace

QZ_SHOT(map_track, QSize(900, 600))
{
    auto view = std::make_unique<TFormMapTrack>();
    view->resize(900, 600);
    // The view is not shown yet, so its layout is run by hand to size the map before the visible
    // tiles are worked out.
    view->layout()->activate();
    view->Settings()->SetOverlaySpectral(true);
    view->Settings()->SetTrackLineWidth(4);
    view->Settings()->SetTrackAlpha(230);
    view->AddTrackFromFile(recording());
    // The text must equal the channel name that recording() writes.
    view->ChooseOverlay(view->OverlayBox().findText(QStringLiteral("Geschwindigkeit")));
    view->TileProvider().SetSubdomains({});
    view->TileProvider().SetUrlTemplate(tileTemplate());
    // 300000 ms after the start is sample 300, as x counts seconds.
    view->SetPositionByTime(qz::UnixMsToDateTime(1711880400000LL + 300000));
    loadTiles(view->Map());
    return view;
}

QZ_SHOT(device_map_pane, QSize(640, 420))
{
    auto pane = std::make_unique<TFormBrowser>();
    pane->resize(640, 420);
    pane->layout()->activate();
    pane->TileProvider().SetSubdomains({});
    pane->TileProvider().SetUrlTemplate(tileTemplate());
    pane->ShowDevice(QStringLiteral("Logger 1"), 11.575, 48.137);
    loadTiles(pane->Map());
    return pane;
}
