// The curve widget's settings in the kit's container. The records keep the order and the field
// widths of the kit's settings records; what the fields mean is this widget's own:
//   77 control: version, legend style, language, x type, flags (1 = x automatic), sub-window count,
//      plot count, cursor single, cursor double, then reserved fields
//   63 x axis: caption, x automatic, x min, x max, left cursor, right cursor, x type, cursor
//      single, cursor double, reserved
//   61 per plot: plot index, channel name, symbol, line style, colour, sub-window, gap
//      interpolation, reserved
//   71 per plot: y axis key, plot index, reserved, y fixed, y min, y max, reserved
//   70 per sub-window: title, reserved text, sub-window index, reserved; each followed by one 9
//      per plot of the sub-window (plot index, reserved, colour, reserved)
// Plots are matched to the channels shown by name when the settings are loaded.

#include "platform/curvekit/qzcByteIO.h"
#include "platform/curvekit/widget/qzcAxisTicks.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <cmath>
#include <map>

namespace qzc {

namespace {

constexpr uint32_t kSettingsVersion = 1;

enum : uint8_t {
    RecControl = 77,
    RecXAxis = 63,
    RecPlot = 61,
    RecYRange = 68,
    RecYAxis = 71,
    RecSub = 70,
    RecSubPlot = 9,
    RecText = 66
};

struct SavedPlot {
    QString name;
    int symbol = 0, lineStyle = 0, sub = 0;
    uint32_t color = 0;
    bool interp = false;
    QString axisKey;
    bool yFixed = false;
    double ymin = 0, ymax = 0;
};

} // namespace

void CurveWidget::SaveAPDSettings(ApdFile& file) const
{
    ApdWriter& w = file.writer();
    {
        ByteSink s;
        s.u32(kSettingsVersion);
        s.u32(uint32_t(m_legendStyle));
        s.u32(uint32_t(m_language));
        s.u32(uint32_t(m_xType));
        s.u32(m_xAuto ? 1 : 0);
        s.u32(uint32_t(m_subCount));
        s.u16(uint32_t(Count()));
        s.u16(uint32_t(m_cursorSingle));
        s.u16(uint32_t(m_cursorDouble));
        s.u16(0);
        s.u16(0);
        s.u16(0);
        for (int i = 0; i < 9; ++i)
            s.u8(0);
        s.u16(0);
        s.u16(0);
        w.writeRecord(RecControl, s.out);
    }
    {
        ByteSink s;
        s.str8(QString());
        s.u8(m_xAuto ? 1 : 0);
        s.f64(XAxisMin());
        s.f64(XAxisMax());
        s.f64(m_cursorLeft);
        s.f64(m_cursorRight);
        s.u8(uint32_t(m_xType));
        s.u8(uint32_t(m_cursorSingle));
        s.u8(uint32_t(m_cursorDouble));
        s.u16(0);
        s.u8(0);
        w.writeRecord(RecXAxis, s.out);
    }
    for (int i = 0; i < Count(); ++i) {
        const Plot& p = *m_plots[size_t(i)];
        ByteSink s;
        s.i16(i);
        s.str8(p.Data()->Name());
        s.u8(uint32_t(p.Symbol()));
        s.u8(uint32_t(p.LineStyle()));
        s.u32(p.Color());
        s.u32(uint32_t(p.Sub()));
        s.u8(p.InterpolateGap() ? 1 : 0);
        s.u32(0);
        for (int k = 0; k < 5; ++k)
            s.u8(0);
        s.u32(0);
        s.u32(0);
        w.writeRecord(RecPlot, s.out);
    }
    for (int i = 0; i < Count(); ++i) {
        const Plot& p = *m_plots[size_t(i)];
        ByteSink s;
        s.str8(p.axisKey());
        s.i16(i);
        s.u16(0);
        s.u8(p.yAuto() ? 0 : 1);
        s.f64(p.ymin());
        s.f64(p.ymax());
        s.f64(0);
        s.u8(0);
        s.u8(0);
        s.u8(0);
        s.u32(0);
        s.u8(0);
        w.writeRecord(RecYAxis, s.out);
    }
    for (int sub = 0; sub < m_subCount; ++sub) {
        ByteSink s;
        s.str8(QString());
        s.str8(QString());
        s.i16(sub);
        s.u16(0);
        s.u16(0);
        s.u8(0);
        s.u8(0);
        s.u32(0);
        s.u8(0);
        s.u8(0);
        w.writeRecord(RecSub, s.out);
        for (int i = 0; i < Count(); ++i) {
            if (m_plots[size_t(i)]->Sub() != sub)
                continue;
            ByteSink e;
            e.i16(i);
            e.u8(0);
            e.u32(m_plots[size_t(i)]->Color());
            e.f64(0);
            w.writeRecord(RecSubPlot, e.out);
        }
    }
}

void CurveWidget::LoadAPDSettings(ApdFile& file)
{
    ApdReader& r = file.reader();
    file.readNamingFile([&] { LoadAPDSettings(r); });
}

void CurveWidget::LoadAPDSettings(ApdReader& r)
{
    r.rewind();
    std::map<int, SavedPlot> saved;
    bool haveControl = false;
    int legend = m_legendStyle, language = m_language, xType = m_xType, single = m_cursorSingle, dbl = m_cursorDouble;
    bool xAuto = m_xAuto;
    double xMin = m_xMin, xMax = m_xMax, left = m_cursorLeft, right = m_cursorRight;
    ApdRecord rec;
    while (r.next(rec)) {
        ByteCursor c(r.body(rec));
        switch (rec.type) {
        case RecControl: {
            if (c.u32() != kSettingsVersion)
                break; // settings of another control: keep ours
            haveControl = true;
            legend = int(c.u32());
            language = int(c.u32());
            xType = int(c.u32());
            xAuto = c.u32() & 1;
            break;
        }
        case RecXAxis:
            if (!haveControl)
                break;
            c.str8();
            xAuto = c.u8() != 0;
            xMin = c.f64();
            xMax = c.f64();
            left = c.f64();
            right = c.f64();
            xType = c.u8();
            single = c.u8();
            dbl = c.u8();
            break;
        case RecPlot: {
            if (!haveControl)
                break;
            const int i = c.i16();
            SavedPlot& p = saved[i];
            p.name = c.str8();
            p.symbol = c.u8();
            p.lineStyle = c.u8();
            p.color = c.u32();
            p.sub = int(std::min<uint32_t>(c.u32(), 1000));
            p.interp = c.u8() != 0;
            break;
        }
        case RecYAxis: {
            if (!haveControl)
                break;
            const QString key = c.str8();
            const int i = c.i16();
            auto it = saved.find(i);
            if (it == saved.end())
                break;
            c.u16();
            it->second.axisKey = key;
            it->second.yFixed = c.u8() != 0;
            it->second.ymin = c.f64();
            it->second.ymax = c.f64();
            break;
        }
        default:
            break; // 68, 70, 9, 66 and records of other kinds carry nothing we need back
        }
    }
    if (!haveControl)
        return;
    const int oldFlag = m_updateFlag;
    m_updateFlag = VERURI_UPDATE_SUSPEND;
    m_legendStyle = legend;
    m_language = language;
    m_xType = xType;
    // A range or cursor that is no finite number cannot be shown: the axis follows the data then,
    // and the cursor starts at 0.
    m_xAuto = xAuto || !isShowableRange(xMin, xMax);
    if (isShowableRange(xMin, xMax)) {
        m_xMin = xMin;
        m_xMax = xMax;
    }
    m_cursorSingle = single ? 1 : 0;
    m_cursorDouble = dbl ? 1 : 0;
    m_cursorLeft = std::isfinite(left) ? left : 0.0;
    m_cursorRight = std::isfinite(right) ? right : 0.0;
    // Plots by channel name; channels the settings do not name keep their place.
    int subs = 0;
    for (const auto& [i, s] : saved)
        subs = std::max(subs, s.sub + 1);
    for (auto& p : m_plots) {
        auto it = std::find_if(
            saved.begin(), saved.end(), [&](const auto& e) { return e.second.name == p->Data()->Name(); });
        if (it == saved.end()) {
            p->setSub(subs++);
            continue;
        }
        const SavedPlot& s = it->second;
        p->SetSymbol(s.symbol);
        p->SetLineStyle(s.lineStyle);
        if (s.color)
            p->SetColor(s.color);
        p->SetInterpolateGap(s.interp);
        p->setSub(s.sub);
        if (!s.axisKey.isEmpty())
            p->setAxisKey(s.axisKey);
        const bool yFixed = s.yFixed && isShowableRange(s.ymin, s.ymax);
        p->setYRange(yFixed ? s.ymin : 0, yFixed ? s.ymax : 0);
        saved.erase(it);
    }
    m_subCount = subs;
    compactSubs();
    m_updateFlag = oldFlag;
    markLayoutChanged();
}

} // namespace qzc
