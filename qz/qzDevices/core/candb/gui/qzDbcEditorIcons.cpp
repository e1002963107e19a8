/*
 * Draws the DBC editor's icons and its state light with QPainter on transparent pixmaps, so Qt's
 * GUI application object must exist before anything here is called. DbcEditorIcon answers the five
 * tree-row kinds with a lettered badge and composes the other icons from small shape helpers
 * sharing one painter. The helpers set their own pen and brush and do not restore them, so later
 * shapes must not count on the painter's state. Shapes drawn later cover earlier ones, which is
 * why the plus comes last. Coordinates are fixed for a 32 by 32 canvas.
 */
#include "qz/qzDevices/core/candb/gui/qzDbcEditorIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The helpers use literal coordinates made for this edge length, so changing it alone would crop
// the shapes or leave them off centre.
const int kSize = 32;

// A new QPixmap has undefined content, so it is filled before use. Filling with the transparent
// colour also lets the toolbar or row background show around the shape.
QPixmap canvas()
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

// A rounded badge with a letter, for the tree rows.
QIcon badge(const QColor& color, const QString& letter)
{
    // The badge covers 2 to 30 in both directions, so its outline is not cut off at the canvas
    // edge. Sizing the font in pixels keeps the letter in proportion to the badge whatever the
    // screen's DPI.
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color.darker(140));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(2, 2, kSize - 4, kSize - 4), 6, 6);
    QFont f;
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, letter);
    return QIcon(pm);
}

// Fills the lower right corner as a mark for "new" or "add". The pen is 4 wide with round caps, so
// the strokes reach 2 beyond their end points: the horizontal one covers x 16 to 32, just inside
// the canvas.
void plus(QPainter& p)
{
    p.setPen(QPen(QColor(0x1e, 0x8e, 0x3e), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 17), QPointF(24, 29));
    p.drawLine(QPointF(18, 23), QPointF(30, 23));
}

// Both flap lines end in the centre of the rectangle: for (2, 5, 22, 16) that is the point (13,
// 13).
void envelope(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(0x2b, 0x57, 0x9a), 2));
    p.setBrush(QColor(0xdc, 0xe8, 0xf8));
    p.drawRect(r);
    p.drawLine(r.topLeft(), QPointF(r.center().x(), r.center().y()));
    p.drawLine(r.topRight(), QPointF(r.center().x(), r.center().y()));
}

// Joins four cubic arcs, alternately above and below the centre line. Both control points of an
// arc lie at the top or bottom edge, so the curve reaches only three quarters of the way there:
// for a rectangle from y 4 to 16 the crests are at 5.5 and the troughs at 14.5.
void wave(QPainter& p, const QRectF& r, const QColor& c)
{
    QPainterPath path;
    path.moveTo(r.left(), r.center().y());
    const double w = r.width() / 4;
    for (int i = 0; i < 4; ++i) {
        const double x = r.left() + i * w;
        const double y = (i % 2 == 0) ? r.top() : r.bottom();
        path.cubicTo(x + w / 3, y, x + 2 * w / 3, y, x + w, r.center().y());
    }
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    // Without this the brush of an earlier shape would fill the arcs.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// With lines set, four text lines are drawn at y 9, 13, 17 and 21, inside the sheet that ends at y
// 27.
void page(QPainter& p, bool lines)
{
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 18, 24));
    if (lines) {
        p.setPen(QPen(QColor(0x88, 0x88, 0x88), 2));
        for (int y = 9; y <= 21; y += 4)
            p.drawLine(QPointF(10, y), QPointF(20, y));
    }
}

// Centres the text in r, by default the whole canvas; a smaller rectangle moves it aside to make
// room for another shape.
void letters(QPainter& p, const QString& text, const QColor& c, int px, const QRect& r = QRect(0, 0, kSize, kSize))
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

// The body is painted first and the two lighter plates over it, so the order matters.
void disk(QPainter& p)
{
    p.setPen(QPen(QColor(0x2b, 0x57, 0x9a), 2));
    p.setBrush(QColor(0x4a, 0x7b, 0xc8));
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 5, 14, 9));
    p.setBrush(QColor(0xdc, 0xe8, 0xf8));
    p.drawRect(QRectF(8, 18, 16, 9));
}

void folder(QPainter& p)
{
    p.setPen(QPen(QColor(0xa6, 0x7c, 0x00), 2));
    p.setBrush(QColor(0xf6, 0xc9, 0x4a));
    QPainterPath path;
    path.moveTo(3, 9);
    path.lineTo(12, 9);
    path.lineTo(15, 12);
    path.lineTo(29, 12);
    path.lineTo(29, 27);
    path.lineTo(3, 27);
    path.closeSubpath();
    p.drawPath(path);
}

// The horizontal stroke alone gives a minus; withVertical turns it into a plus.
void box(QPainter& p, bool withVertical)
{
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 5, 22, 22));
    p.setPen(QPen(QColor(0x2b, 0x57, 0x9a), 3));
    p.drawLine(QPointF(10, 16), QPointF(22, 16));
    if (withVertical)
        p.drawLine(QPointF(16, 10), QPointF(16, 22));
}

} // namespace

QIcon DbcEditorIcon(TDbcIcon which)
{
    // The kinds shown in tree rows return at once. Any other value leaves this switch and is drawn
    // on a fresh canvas below.
    switch (which) {
    case TDbcIcon::Root:
        return badge(QColor(0x55, 0x5f, 0x6d), QStringLiteral("N"));
    case TDbcIcon::Message:
        return badge(QColor(0x2b, 0x67, 0xb8), QStringLiteral("B"));
    case TDbcIcon::Switch:
        return badge(QColor(0xc2, 0x5b, 0x12), QStringLiteral("M"));
    case TDbcIcon::Multiplexed:
        return badge(QColor(0xe0, 0x8e, 0x2b), QStringLiteral("m"));
    case TDbcIcon::Signal:
        return badge(QColor(0x2e, 0x8b, 0x57), QStringLiteral("S"));
    default:
        break;
    }
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case TDbcIcon::New:
        page(p, false);
        plus(p);
        break;
    case TDbcIcon::Open:
        folder(p);
        break;
    case TDbcIcon::Save:
        disk(p);
        break;
    case TDbcIcon::SaveAs:
        disk(p);
        // The dots go into the lower right part of the disk, x 14 to 32 and y 12 to 32.
        letters(p, QStringLiteral("…"), QColor(0x1e, 0x8e, 0x3e), 18, QRect(14, 12, 18, 20));
        break;
    case TDbcIcon::Upload:
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
        p.setBrush(QColor(0xe8, 0xe8, 0xe8));
        p.drawRoundedRect(QRectF(4, 18, 24, 10), 2, 2);
        p.setPen(QPen(QColor(0x1e, 0x8e, 0x3e), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 4), QPointF(16, 15));
        p.drawLine(QPointF(10, 9), QPointF(16, 4));
        p.drawLine(QPointF(22, 9), QPointF(16, 4));
        break;
    case TDbcIcon::AddMessage:
        envelope(p, QRectF(2, 5, 22, 16));
        plus(p);
        break;
    case TDbcIcon::AddSignal:
        wave(p, QRectF(2, 4, 22, 12), QColor(0x2e, 0x8b, 0x57));
        plus(p);
        break;
    case TDbcIcon::AddMultiplex:
        letters(p, QStringLiteral("M"), QColor(0xc2, 0x5b, 0x12), 20, QRect(0, 0, 22, 22));
        plus(p);
        break;
    case TDbcIcon::Delete:
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
        break;
    case TDbcIcon::Preview:
        page(p, true);
        break;
    case TDbcIcon::Check:
        p.setPen(QPen(QColor(0x1e, 0x8e, 0x3e), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({ QPointF(6, 17), QPointF(13, 24), QPointF(26, 8) }));
        break;
    case TDbcIcon::Expand:
        box(p, true);
        break;
    case TDbcIcon::Collapse:
        box(p, false);
        break;
    case TDbcIcon::About:
        p.setPen(QPen(QColor(0x2b, 0x57, 0x9a), 2));
        p.setBrush(QColor(0x2b, 0x67, 0xb8));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        letters(p, QStringLiteral("i"), Qt::white, 20);
        break;
    // Both share the braces and a horizontal shaft at y 25. Export puts a green arrow head on the
    // right end, import a blue one on the left end.
    case TDbcIcon::JsonExport:
    case TDbcIcon::JsonImport:
        letters(p, QStringLiteral("{ }"), QColor(0x6a, 0x1b, 0x9a), 16, QRect(0, 0, kSize, 20));
        p.setPen(QPen(which == TDbcIcon::JsonExport ? QColor(0x1e, 0x8e, 0x3e) : QColor(0x2b, 0x57, 0x9a), 3,
            Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 25), QPointF(24, 25));
        if (which == TDbcIcon::JsonExport) {
            p.drawLine(QPointF(24, 25), QPointF(19, 21));
            p.drawLine(QPointF(24, 25), QPointF(19, 29));
        } else {
            p.drawLine(QPointF(8, 25), QPointF(13, 21));
            p.drawLine(QPointF(8, 25), QPointF(13, 29));
        }
        break;
    // A value without a drawing yields a fully transparent icon.
    default:
        break;
    }
    // Painting is finished before the icon takes its copy of the pixmap.
    p.end();
    return QIcon(pm);
}

QPixmap DbcStateLight(bool modified)
{
    // The circle is inset by 1 on each side, which leaves room for its darker outline.
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = modified ? QColor(0xd3, 0x2f, 0x2f) : QColor(0x2e, 0x9d, 0x4e);
    p.setPen(c.darker(150));
    p.setBrush(c);
    p.drawEllipse(QRectF(1, 1, 12, 12));
    return pm;
}
