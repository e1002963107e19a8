#pragma once

// The curve widget: channels drawn as curves in stacked sub-windows, each with its own y axes,
// over one x axis (numbers, or time relative to or absolute from the earliest channel start).
// Drawing reads each channel's min/max pyramid at the level whose bucket is at most one pixel
// column and draws per column min, max, first and last, so a repaint costs pixels times curves.
//
// Repaints: data are drawn into a cached layer; cursors, legend and the rubber band are painted
// over it. UpdateFlag 0 suspends repaints, 2 repaints only the overlay (play ticks), 1 is normal.
// Live data (UpdateData) repaint at most 30 times a second: the layer is brought up to date first
// and only the part that changed reaches the screen (a few columns at the end while samples are
// appended), so a live repaint costs the new columns, not the widget's size.

#include "platform/curvekit/qzcApdFile.h"
#include "platform/curvekit/qzcCurveControl.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

class QMimeData;

namespace qzc {

class CurveWidget : public QWidget, public ICurveControl {
    Q_OBJECT
public:
    explicit CurveWidget(QWidget* parent = nullptr);
    ~CurveWidget() override;

    // Channels and plots.
    void Clear();
    void AddChannelArray(const ChannelArray& arr);
    Plot& AddChannel(
        const ChannelPtr& ch, int subMode = VERURI_ADD_TO_AUTO_SUB, int axisMode = VERURI_ADD_TO_AUTO_YAXIS);
    void RemoveChannel(const ChannelPtr& ch);
    int Count() const override { return int(m_plots.size()); }
    Plot& Item(int index) const override;
    int subWindowCount() const { return m_subCount; }

    // Data and repaints.
    void UpdateData(); // the held channels changed: redraw from them (coalesced)
    void Refresh() override; // repaint now
    int UpdateFlag() const override { return m_updateFlag; }
    void SetUpdateFlag(int v) override;

    // X axis.
    int XType() const override { return m_xType; }
    void SetXType(int v) override;
    void ReZoom() override;
    void ZoomX(double xMin, double xMax) override;
    void SetXMinMax(double xMin, double xMax, int mode) override;
    void SetYMinMax(int plot, double yMin, double yMax);
    double XAxisMin() const override;
    double XAxisMax() const override;
    bool xAuto() const { return m_xAuto; }
    TDateTime startTime() const; // x = 0 on the axis

    // Cursors (x in seconds after the start time).
    int CursorSingle() const override { return m_cursorSingle; }
    void SetCursorSingle(int v) override;
    int CursorDouble() const override { return m_cursorDouble; }
    void SetCursorDouble(int v) override;
    double CursorLeft() const override { return m_cursorLeft; }
    void SetCursorLeft(double x) override;
    double CursorRight() const override { return m_cursorRight; }
    void SetCursorRight(double x) override;
    CurveTime CursorTimeLeft() const;
    CurveTime CursorTimeRight() const;

    // Texts and legend.
    int Language() const { return m_language; }
    void SetLanguage(int v);
    int LegendStyle() const { return m_legendStyle; }
    void SetLegendStyle(int v);

    // Pictures.
    QImage renderImage(QSize size) const;
    // Width and height in centimetres at 96 dpi, times the size factor.
    QImage RenderImage(double widthCm, double heightCm, double factor) const;
    void CopyToClipboard(double widthCm, double heightCm, double factor) const;

    // Settings in the kit's container (the ".apl" member of a saved view).
    void SaveAPDSettings(ApdFile& file) const;
    void LoadAPDSettings(ApdFile& file); // errors name the file
    void LoadAPDSettings(ApdReader& reader); // the settings records of a container in memory

    // Drops: drags carrying this MIME type are accepted and handed to OnDrop.
    void setDropMimeType(const QString& type) { m_dropMime = type; }
    std::function<void(CurveWidget& sender, const QMimeData& data)> OnDrop;
    // The user moved a cursor (by dragging or clicking).
    std::function<void(CurveWidget& sender)> OnCursorMove;

    void plotChanged(Plot&) override;

    // Layout, for tests and read-outs.
    QRect dataRect(int sub, QSize size) const; // the data area of a sub-window
    double xToPixel(double x, const QRect& area) const;
    double pixelToX(double px, const QRect& area) const;

Q_SIGNALS:
    void cursorMoved(int which, double x);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    // A y axis of a sub-window: its plots and range.
    struct Axis {
        QString key;
        QString unit;
        std::vector<const Plot*> plots;
        double lo = 0, hi = 1;
    };
    struct Layout {
        QSize size;
        std::vector<QRect> subs;
        std::vector<std::vector<Axis>> axes;
        double x0 = 0, x1 = 10;
        TDateTime start = 0;
    };

    Layout computeLayout(QSize size) const;
    void renderData(QPainter& p, const Layout& l) const;
    // `only`: the part being repainted (null: all).
    void renderOverlay(QPainter& p, const Layout& l, const QRegion* only) const;
    // Returns the part of the area it may have drawn on.
    QRect drawPlot(QPainter& p, const Plot& plot, const QRect& area, double lo, double hi, QColor color,
        TDateTime start, double x0, double x1, size_t fromSample = 0) const;
    // Draws only appended samples when nothing else changed; `changed` gets what was drawn on.
    bool drawAppended(QPainter& p, Layout& l, QRegion* changed);
    // Brings the layer up to date with the data; `changed` (if given) gets what differs now.
    void renderLayer(QRegion* changed);
    void flushRepaint(); // the coalesced repaint of live data
    void drawLegend(QPainter& p, const Layout& l, int sub) const;
    QColor plotColor(const Plot& plot) const;
    double valueAt(const Plot& plot, double x) const;
    void dataRange(double* x0, double* x1) const;
    void markDataDirty();
    void markLayoutChanged(); // anything but appended samples changed: the next repaint is full
    void scheduleRepaint();
    void compactSubs();
    void cursorMovedByUser(int which, double x);

    std::vector<std::unique_ptr<Plot>> m_plots;
    int m_subCount = 0;
    int m_nextColor = 0;

    int m_xType = VERURI_X_STANDARD;
    bool m_xAuto = true;
    double m_xMin = 0, m_xMax = 10;
    int m_cursorSingle = 0, m_cursorDouble = 0;
    double m_cursorLeft = 0, m_cursorRight = 0;
    int m_updateFlag = VERURI_UPDATE_FULL;
    int m_language = VERURI_LANG_GERMAN;
    int m_legendStyle = VERURI_LEGEND_PER_WINDOW;
    QString m_dropMime = QStringLiteral("application/x-qz-ylf-files");

    // Repaint state. What the layer shows is remembered, so that appended samples are drawn onto it
    // alone while the axes stay; live x and y ranges keep some headroom for that.
    mutable QImage m_layer;
    mutable bool m_layerDirty = true;
    uint64_t m_layoutRev = 1, m_drawnLayoutRev = 0;
    struct Drawn {
        const Plot* plot;
        uint64_t resets;
        int64_t length;
    };
    std::vector<Drawn> m_drawn;
    std::vector<std::pair<double, double>> m_drawnY; // y range of each axis, sub by sub
    double m_drawnX0 = 0, m_drawnX1 = 0;
    double m_headStart = 0, m_headEnd = std::numeric_limits<double>::quiet_NaN();
    std::map<QString, std::pair<double, double>> m_stickyY;
    Layout m_layerLayout; // what the layer shows; the overlay is placed by it
    bool m_overlayShown = false; // the screen shows the layer with its overlay (not so after suspended paints)
    struct LegendCache {
        QString key;
        QImage image;
    };
    mutable std::vector<LegendCache>
        m_legends; // one per sub-window: text shaping is costly // automatic y ranges with headroom, by axis
    QTimer m_repaintTimer;
    QElapsedTimer m_sinceRepaint;

    // Mouse state.
    enum class Drag { None, Cursor0, Cursor1, Rubber, Pan };
    Drag m_drag = Drag::None;
    QPoint m_pressPos, m_dragPos;
    double m_panX0 = 0, m_panX1 = 0;
};

} // namespace qzc
