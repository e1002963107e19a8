/*
 * Keeps the plots, x range, cursors and repaint timing of a curve display and turns mouse and drop
 * input into changes of them. Changes to plots or the x axis go through markLayoutChanged, new
 * samples through markDataDirty; both mark the cached layer stale and start one timer, whose
 * timeout runs flushRepaint. Cursor and legend changes only call update(), since both are painted
 * over the layer. Mouse handlers convert pixels to x values with the data area of sub-window 0 and
 * end in ZoomX or cursorMovedByUser.
 */
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/qzcError.h"
#include "platform/curvekit/widget/qzcAxisTicks.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qzc {

namespace {

constexpr int kRepaintIntervalMs = 33; // live data repaint at most ~30 times a second
constexpr int kMaxAutoSubs = 6; // channels of further units join existing sub-windows
constexpr int kCursorGrabPx = 4;

// Distinct curve colours (0x00BBGGRR) for channels without a colour of their own.
const uint32_t kPalette[] = { 0x00C00000, 0x000000C0, 0x00008000, 0x00C000C0, 0x00008080, 0x00404040, 0x000080FF,
    0x00800080, 0x00FF8000, 0x00808000, 0x00000080, 0x00008040 };

} // namespace

CurveWidget::CurveWidget(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    // Without tracking, move events arrive only while a button is held, so mouseMoveEvent sees
    // drags and no hovering.
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 120);
    // The paint event covers every pixel from the layer: no background is filled beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // One start gives one flush, so scheduleRepaint can read an active timer as a repaint already
    // pending.
    m_repaintTimer.setSingleShot(true);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { flushRepaint(); });
}

CurveWidget::~CurveWidget() = default;

// Throws RangeError outside 0 to Count() - 1. The plot is owned by a unique_ptr, so the reference
// survives growth of m_plots but not removal of the plot.
Plot& CurveWidget::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw qzc::RangeError(QStringLiteral("Kurvenindex %1 außerhalb des gültigen Bereichs").arg(index));
    return *m_plots[size_t(index)];
}

void CurveWidget::Clear()
{
    m_plots.clear();
    m_subCount = 0;
    // The next channel without its own colour starts at the head of the palette again.
    m_nextColor = 0;
    markLayoutChanged();
}

void CurveWidget::AddChannelArray(const ChannelArray& arr)
{
    // A null channel throws midway, and the channels added before it stay.
    for (const ChannelPtr& ch : arr)
        AddChannel(ch, VERURI_ADD_TO_AUTO_SUB, VERURI_ADD_TO_AUTO_YAXIS);
}

// Adding the same channel twice gives two plots, and RemoveChannel takes out both.
Plot& CurveWidget::AddChannel(const ChannelPtr& ch, int subMode, int axisMode)
{
    if (!ch)
        throw qzc::ArgumentError(QStringLiteral("Kein Kanal für die Kurvenanzeige"));
    auto plot = std::make_unique<Plot>(this, ch);
    int sub = -1;
    if (subMode != VERURI_ADD_TO_NEW_SUB) {
        // The sub-window of the same y unit; a new one while there are few; else the emptiest.
        for (const auto& p : m_plots)
            if (p->Data()->YUnit().compare(ch->YUnit(), Qt::CaseInsensitive) == 0) {
                // The first plot with the same unit decides, ignoring case; channels without a
                // unit match each other too.
                sub = p->Sub();
                break;
            }
        // Counts the plots per sub-window and takes the lowest index among equals: counts 2, 1, 1,
        // 3, 2, 2 give sub-window 1. Each plot's Sub() must be below m_subCount, as it indexes the
        // counts.
        if (sub < 0 && m_subCount >= kMaxAutoSubs) {
            std::vector<int> counts(size_t(m_subCount), 0);
            for (const auto& p : m_plots)
                ++counts[size_t(p->Sub())];
            sub = int(std::min_element(counts.begin(), counts.end()) - counts.begin());
        }
    }
    if (sub < 0)
        sub = m_subCount++;
    plot->setSub(sub);
    // The plot's address makes a key that no other living plot has; otherwise plots of one unit
    // get the same key, whatever its case.
    plot->setAxisKey(
        axisMode == VERURI_ADD_TO_NEW_YAXIS ? QStringLiteral("#%1").arg(quintptr(plot.get())) : ch->YUnit().toLower());
    // A channel colour of 0 counts as none. The counter advances only when the palette is used;
    // after twelve such channels it wraps to the first colour.
    plot->SetColor(ch->Color() ? ch->Color() : kPalette[size_t(m_nextColor++) % std::size(kPalette)]);
    m_plots.push_back(std::move(plot));
    markLayoutChanged();
    return *m_plots.back();
}

void CurveWidget::RemoveChannel(const ChannelPtr& ch)
{
    const auto before = m_plots.size();
    m_plots.erase(
        std::remove_if(m_plots.begin(), m_plots.end(), [&](const auto& p) { return p->Data() == ch; }), m_plots.end());
    // A channel that was not shown leaves the layout and the layer untouched.
    if (m_plots.size() != before) {
        compactSubs();
        markLayoutChanged();
    }
}

// Closes gaps left by empty sub-windows and keeps their order: with four sub-windows and plots in
// 0, 2 and 3, the map becomes 0, -1, 1, 2 and the count 3. Every plot's Sub() must lie below
// m_subCount on entry, which is why LoadAPDSettings sets the count first.
void CurveWidget::compactSubs()
{
    std::vector<int> map(size_t(m_subCount), -1);
    int next = 0;
    for (int s = 0; s < m_subCount; ++s)
        for (const auto& p : m_plots)
            if (p->Sub() == s) {
                map[size_t(s)] = next++;
                break;
            }
    for (const auto& p : m_plots)
        p->setSub(map[size_t(p->Sub())]);
    m_subCount = next;
}

void CurveWidget::plotChanged(Plot&)
{
    markLayoutChanged();
}

void CurveWidget::UpdateData()
{
    markDataDirty(); // appended samples may be drawn alone; anything else is found by the repaint
}

void CurveWidget::markLayoutChanged()
{
    ++m_layoutRev;
    // NaN stands for no headroom, so XAxisMax falls back to the plain end of the data.
    m_headEnd = std::numeric_limits<double>::quiet_NaN();
    m_stickyY.clear();
    markDataDirty();
}

void CurveWidget::Refresh()
{
    ++m_layoutRev;
    m_layerDirty = true;
    // Paints synchronously, not through the timer. While suspended, the layer still stays marked
    // as stale for a later repaint.
    if (m_updateFlag != VERURI_UPDATE_SUSPEND)
        repaint();
}

void CurveWidget::SetUpdateFlag(int v)
{
    const int old = m_updateFlag;
    // Must be set before scheduleRepaint, which returns at once while the flag still says
    // suspended.
    m_updateFlag = v;
    if (v == VERURI_UPDATE_FULL && old != v) {
        m_overlayShown = false; // back from a pause: the whole widget, not only what changed
        scheduleRepaint();
    }
}

void CurveWidget::markDataDirty()
{
    // Set even when scheduleRepaint declines, so changes made during a suspension are not lost.
    m_layerDirty = true;
    scheduleRepaint();
}

void CurveWidget::scheduleRepaint()
{
    if (m_updateFlag == VERURI_UPDATE_SUSPEND || m_repaintTimer.isActive())
        return;
    // Through the timer also when due at once: the repaint is coalesced with what follows in the
    // same pass of the event loop, and never drawn inside the caller.
    const qint64 since = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : kRepaintIntervalMs;
    // A repaint 10 ms ago gives a wait of 23 ms; one 50 ms ago, or none so far, gives 0.
    m_repaintTimer.start(int(std::max<qint64>(0, kRepaintIntervalMs - since)));
}

// ---------------------------------------------------------------------------------------------
// X axis

void CurveWidget::SetXType(int v)
{
    if (v == m_xType)
        return;
    m_xType = v;
    markLayoutChanged();
}

TDateTime CurveWidget::startTime() const
{
    return curveStartTime(*this);
}

void CurveWidget::dataRange(double* x0, double* x1) const
{
    if (!curveDataRange(*this, x0, x1)) {
        *x0 = 0;
        *x1 = 10;
    }
    makeShowableRange(*x0, *x1, 0, 10);
}

double CurveWidget::XAxisMin() const
{
    if (!m_xAuto)
        return m_xMin;
    double a, b;
    dataRange(&a, &b);
    return a;
}

// With headroom from 0 to 120 and data from 0 to 100 this returns 120. Once the data reach 121 or
// their start moves, it returns the end of the data.
double CurveWidget::XAxisMax() const
{
    if (!m_xAuto)
        return m_xMax;
    double a, b;
    dataRange(&a, &b);
    // While samples are appended the automatic end keeps its headroom, so the axis stays put.
    if (!std::isnan(m_headEnd) && a == m_headStart && b <= m_headEnd)
        return m_headEnd;
    return b;
}

void CurveWidget::ReZoom()
{
    m_xAuto = true;
    markLayoutChanged();
}

void CurveWidget::ZoomX(double xMin, double xMax)
{
    // Wheel, rubber band, pan and SetXMinMax all pass here, so a refused range leaves both the
    // view and m_xAuto as they were.
    if (!isShowableRange(xMin, xMax))
        return;
    m_xAuto = false;
    m_xMin = xMin;
    m_xMax = xMax;
    markLayoutChanged();
}

void CurveWidget::SetXMinMax(double xMin, double xMax, int mode)
{
    // The two limits are ignored in this mode; any other mode takes them as a fixed range.
    if (mode == VERURI_X_AUTO) {
        m_xAuto = true;
        markLayoutChanged();
        return;
    }
    ZoomX(xMin, xMax);
}

void CurveWidget::SetYMinMax(int plot, double yMin, double yMax)
{
    Item(plot).setYRange(yMin, yMax);
}

// ---------------------------------------------------------------------------------------------
// Cursors

void CurveWidget::SetCursorSingle(int v)
{
    m_cursorSingle = v > 0 ? 1 : 0;
    if (m_cursorSingle) {
        const double a = XAxisMin(), b = XAxisMax();
        // The negated test also catches a NaN cursor, for which both comparisons are false. A
        // cursor outside the axis moves to its middle.
        if (!(m_cursorLeft >= a && m_cursorLeft <= b))
            m_cursorLeft = (a + b) / 2;
    }
    update();
}

void CurveWidget::SetCursorDouble(int v)
{
    m_cursorDouble = v > 0 ? 1 : 0;
    if (m_cursorDouble) {
        const double a = XAxisMin(), b = XAxisMax();
        // Cursors out of view go to one and two thirds of the axis, 3 and 6 on an axis from 0 to
        // 9; a visible one keeps its place.
        if (!(m_cursorLeft >= a && m_cursorLeft <= b))
            m_cursorLeft = a + (b - a) / 3;
        if (!(m_cursorRight >= a && m_cursorRight <= b))
            m_cursorRight = a + (b - a) * 2 / 3;
    }
    update();
}

// Stores the value unclamped and notifies nobody, unlike cursorMovedByUser, so an OnCursorMove
// handler can call it without being called again.
void CurveWidget::SetCursorLeft(double x)
{
    m_cursorLeft = x;
    update();
}

void CurveWidget::SetCursorRight(double x)
{
    m_cursorRight = x;
    update();
}

CurveTime CurveWidget::CursorTimeLeft() const
{
    // The start time counts days and the cursor seconds: 43200 s adds 0.5.
    return curveTimeFromDateTime(startTime() + m_cursorLeft / 86400.0);
}

CurveTime CurveWidget::CursorTimeRight() const
{
    return curveTimeFromDateTime(startTime() + m_cursorRight / 86400.0);
}

void CurveWidget::cursorMovedByUser(int which, double x)
{
    // The position is stored before the signal and then the callback go out, so both receivers
    // read the new value.
    if (which == 0)
        m_cursorLeft = x;
    else
        m_cursorRight = x;
    update();
    Q_EMIT cursorMoved(which, x);
    if (OnCursorMove)
        qzc::runGuarded(QStringLiteral("Kurvenanzeige: Cursor"), [&] { OnCursorMove(*this); });
}

// ---------------------------------------------------------------------------------------------
// Texts, pictures

void CurveWidget::SetLanguage(int v)
{
    m_language = v == VERURI_LANG_ENGLISH ? VERURI_LANG_ENGLISH : VERURI_LANG_GERMAN;
    markLayoutChanged();
}

void CurveWidget::SetLegendStyle(int v)
{
    m_legendStyle = v;
    update();
}

QImage CurveWidget::RenderImage(double widthCm, double heightCm, double factor) const
{
    // At factor 1 this is about 37.8 pixels per centimetre, so 10 cm become 378 pixels. A factor
    // of 0 or less counts as 1, and each side is held between 16 and 16000 pixels.
    const double px = 96.0 / 2.54 * (factor > 0 ? factor : 1.0);
    const QSize size(
        std::clamp(int(std::lround(widthCm * px)), 16, 16000), std::clamp(int(std::lround(heightCm * px)), 16, 16000));
    return renderImage(size);
}

void CurveWidget::CopyToClipboard(double widthCm, double heightCm, double factor) const
{
    QApplication::clipboard()->setImage(RenderImage(widthCm, heightCm, factor));
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CurveWidget::mousePressEvent(QMouseEvent* e)
{
    m_pressPos = m_dragPos = e->position().toPoint();
    m_drag = Drag::None;
    const QRect area = dataRect(0, size());
    if (e->button() == Qt::MiddleButton || (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier))) {
        m_drag = Drag::Pan;
        // The range is frozen at the press; each move shifts this one, so rounding does not add up
        // over a drag.
        m_panX0 = XAxisMin();
        m_panX1 = XAxisMax();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (m_cursorSingle || m_cursorDouble) {
        // The left cursor also serves as the single one. It is tested first and wins when both are
        // within reach.
        if (std::abs(xToPixel(m_cursorLeft, area) - m_pressPos.x()) <= kCursorGrabPx) {
            m_drag = Drag::Cursor0;
            return;
        }
        if (m_cursorDouble && std::abs(xToPixel(m_cursorRight, area) - m_pressPos.x()) <= kCursorGrabPx) {
            m_drag = Drag::Cursor1;
            return;
        }
    }
    // Also covers a plain click; the release tells the two apart by distance.
    m_drag = Drag::Rubber;
}

void CurveWidget::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const QRect area = dataRect(0, size());
    switch (m_drag) {
    case Drag::Cursor0:
    case Drag::Cursor1: {
        // Dragging past the edge holds the cursor at the end of the visible axis.
        const double x = std::clamp(pixelToX(pos.x(), area), XAxisMin(), XAxisMax());
        cursorMovedByUser(m_drag == Drag::Cursor0 ? 0 : 1, x);
        break;
    }
    case Drag::Rubber:
        m_dragPos = pos;
        update();
        break;
    case Drag::Pan: {
        // A range of 0 to 100 over 500 pixels is 0.2 per pixel, so dragging 50 pixels right shows
        // -10 to 90. The lower bound of 1 avoids dividing by a zero width.
        const double perPx = (m_panX1 - m_panX0) / std::max(1, area.width());
        const double shift = (pos.x() - m_pressPos.x()) * perPx;
        ZoomX(m_panX0 - shift, m_panX1 - shift);
        break;
    }
    case Drag::None:
        break;
    }
}

void CurveWidget::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const QRect area = dataRect(0, size());
    const Drag drag = m_drag;
    // Reset before any return or callback, so every path ends the drag.
    m_drag = Drag::None;
    // Pans and cursor drags have already taken effect during the moves.
    if (drag != Drag::Rubber)
        return;
    if (std::abs(pos.x() - m_pressPos.x()) >= 5) {
        const double a = pixelToX(std::min(pos.x(), m_pressPos.x()), area);
        const double b = pixelToX(std::max(pos.x(), m_pressPos.x()), area);
        ZoomX(a, b);
        return;
    }
    update();
    // A click places the cursor (the nearer one of two).
    if (m_cursorSingle || m_cursorDouble) {
        const double x = std::clamp(pixelToX(pos.x(), area), XAxisMin(), XAxisMax());
        int which = 0;
        // At equal distance the left cursor moves.
        if (m_cursorDouble && std::abs(x - m_cursorRight) < std::abs(x - m_cursorLeft))
            which = 1;
        cursorMovedByUser(which, x);
    }
}

void CurveWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    // Qt sends this event in place of the second press, so m_drag stays None and the release that
    // follows does nothing.
    ReZoom();
}

void CurveWidget::wheelEvent(QWheelEvent* e)
{
    const QRect area = dataRect(0, size());
    // One wheel notch is 120 units; purely horizontal scrolling gives 0 steps.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const double factor = std::pow(0.8, steps);
    const double at = pixelToX(e->position().x(), area);
    const double a = XAxisMin(), b = XAxisMax();
    // Keeps the x value under the pointer in place: on 0 to 100 with the pointer at 25, one notch
    // up gives 5 to 85.
    ZoomX(at - (at - a) * factor, at + (b - at) * factor);
    e->accept();
}

void CurveWidget::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData() && e->mimeData()->hasFormat(m_dropMime))
        e->acceptProposedAction();
    else
        e->ignore();
}

void CurveWidget::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData() && e->mimeData()->hasFormat(m_dropMime))
        e->acceptProposedAction();
    else
        e->ignore();
}

void CurveWidget::dropEvent(QDropEvent* e)
{
    if (!e->mimeData() || !e->mimeData()->hasFormat(m_dropMime)) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The data belong to the drag, so a handler must copy whatever it needs after the call.
    if (OnDrop)
        qzc::runGuarded(QStringLiteral("Kurvenanzeige: Ablegen"), [&] { OnDrop(*this, *e->mimeData()); });
}

} // namespace qzc
