#pragma once

// What callers steer on a curve control: its plots and their styles, x range, cursors and update
// state. The curve widget implements it; the time helpers work on it, so they and their tests
// need no window.

#include "platform/curvekit/qzcChannel.h"
#include "platform/curvekit/qzcCurveTypes.h"

#include <QString>

#include <limits>

namespace qzc {

class ICurveControl;

// One curve of the control: the channel it draws and how.
class Plot {
public:
    Plot(ICurveControl* owner, ChannelPtr data)
        : m_owner(owner)
        , m_data(std::move(data))
    {
    }

    const ChannelPtr& Data() const { return m_data; }
    int Symbol() const { return m_symbol; }
    void SetSymbol(int v) { set(m_symbol, v); }
    int LineStyle() const { return m_lineStyle; }
    void SetLineStyle(int v) { set(m_lineStyle, v); }
    bool InterpolateGap() const { return m_interpolateGap; }
    void SetInterpolateGap(bool v) { set(m_interpolateGap, v); }
    // Fixed y range of the plot; ymin = ymax = 0 is automatic.
    double ymin() const { return m_ymin; }
    double ymax() const { return m_ymax; }
    void setYRange(double lo, double hi)
    {
        m_ymin = lo;
        m_ymax = hi;
        changed();
    }
    bool yAuto() const { return !(m_ymin < m_ymax); }
    // Colour of the curve (0x00BBGGRR); the control fills it from the channel or its palette.
    uint32_t Color() const { return m_color; }
    void SetColor(uint32_t v) { set(m_color, v); }

    // Placement in the control: sub-window (0 = top) and the key of its y axis there.
    int Sub() const { return m_sub; }
    void setSub(int v) { set(m_sub, v); }
    const QString& axisKey() const { return m_axisKey; }
    void setAxisKey(const QString& v)
    {
        m_axisKey = v;
        changed();
    }

private:
    template <typename T> void set(T& field, T v)
    {
        if (field != v) {
            field = v;
            changed();
        }
    }
    void changed();

    ICurveControl* m_owner; // not owned: the control owns its plots
    ChannelPtr m_data;
    int m_symbol = 0;
    int m_lineStyle = 0;
    bool m_interpolateGap = false;
    double m_ymin = 0, m_ymax = 0;
    uint32_t m_color = 0;
    int m_sub = 0;
    QString m_axisKey;
};

class ICurveControl {
public:
    virtual ~ICurveControl() = default;

    virtual int Count() const = 0; // number of plots
    virtual Plot& Item(int index) const = 0; // raises qzc::RangeError outside 0 .. Count - 1
    virtual void ReZoom() = 0;
    virtual void ZoomX(double xMin, double xMax) = 0;
    virtual void SetXMinMax(double xMin, double xMax, int mode) = 0;
    virtual void Refresh() = 0;
    virtual int XType() const = 0;
    virtual void SetXType(int v) = 0;
    virtual int UpdateFlag() const = 0;
    virtual void SetUpdateFlag(int v) = 0;
    virtual int CursorSingle() const = 0;
    virtual void SetCursorSingle(int v) = 0;
    virtual int CursorDouble() const = 0;
    virtual void SetCursorDouble(int v) = 0;
    virtual double CursorLeft() const = 0;
    virtual void SetCursorLeft(double x) = 0;
    virtual double CursorRight() const = 0;
    virtual void SetCursorRight(double x) = 0;
    virtual double XAxisMin() const = 0;
    virtual double XAxisMax() const = 0;

    // A plot's style or range changed.
    virtual void plotChanged(Plot&) { }
};

inline void Plot::changed()
{
    if (m_owner)
        m_owner->plotChanged(*this);
}

// The earliest start time of the channels of all plots (0 without plots). X positions on a control
// are seconds after this time.
TDateTime curveStartTime(const ICurveControl& curve);
// Union of the x ranges of all plots in control seconds; false without samples.
bool curveDataRange(const ICurveControl& curve, double* xMin, double* xMax);

} // namespace qzc
