#pragma once

// The curve kit's channel: one curve's samples and description. An equidistant channel
// (VERURI_CHANNEL_X_T) holds y values at x = XOffset + i * XDelta seconds after its start time; an
// x/y channel (VERURI_CHANNEL_X_Y) holds pairs. Samples are contiguous doubles that grow by appends
// (one by one or in bulk); NaN marks a missing sample (a gap). The min/max pyramid of the y values
// follows the appends lazily, when drawing asks for it.
//
// This is the interface the data model fills: `AddPointsY` / `AddPointsXY` from spans of doubles,
// the description setters, and `GetPointsY` / `XAtIndex` / `YAtIndex` to read back.

#include "platform/curvekit/qzcCurveTime.h"
#include "platform/curvekit/qzcCurveTypes.h"
#include "platform/curvekit/qzcMinMaxPyramid.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qzc {

class Channel {
public:
    Channel() = default;
    Channel(const Channel&) = default;
    Channel& operator=(const Channel&) = default;

    // Description.
    int Type() const { return m_type; }
    void SetType(int type); // changing the kind drops the samples
    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    const QString& Group() const { return m_group; }
    void SetGroup(const QString& v) { m_group = v; }
    const QString& Comment() const { return m_comment; }
    void SetComment(const QString& v) { m_comment = v; }
    const QString& XUnit() const { return m_xUnit; }
    void SetXUnit(const QString& v) { m_xUnit = v; }
    const QString& YUnit() const { return m_yUnit; }
    void SetYUnit(const QString& v) { m_yUnit = v; }
    uint32_t Color() const { return m_color; } // 0x00BBGGRR; 0 lets the control pick one
    void SetColor(uint32_t v) { m_color = v; }
    int SaveDataType() const { return m_saveDataType; }
    void SetSaveDataType(int v) { m_saveDataType = v; }
    double XDelta() const { return m_xDelta; }
    void SetXDelta(double v) { m_xDelta = v; }
    double XOffset() const { return m_xOffset; }
    void SetXOffset(double v) { m_xOffset = v; }
    CurveTime StartTime() const { return curveTimeFromDateTime(m_start); }
    void SetStartTime(const CurveTime& t) { m_start = curveTimeToDateTimeExact(t); }
    TDateTime StartDateTime() const { return m_start; } // exact
    void SetStartDateTime(TDateTime v) { m_start = v; }

    // Samples.
    int64_t length() const { return int64_t(m_y.size()); }
    void Reserve(int64_t n);
    void AddPointY(double y);
    void AddPointsY(std::span<const double> ys);
    void AddPointsY(const double* ys, int64_t n) { AddPointsY(std::span<const double>(ys, size_t(n))); }
    void AddPointXY(double x, double y);
    void AddPointsXY(std::span<const double> xs, std::span<const double> ys); // the shorter length counts
    void GetPointsY(std::vector<double>& out) const { out = m_y; }
    double XAtIndex(int64_t i) const; // in seconds relative to the start time; NaN outside
    double YAtIndex(int64_t i) const;
    void DeleteData();
    // This channel becomes a deep copy of `other` (description and samples).
    void Copy(const Channel& other);
    // Makes this an x/y channel whose x values are the y values of `xs` and y values those of `ys`.
    void CreateXY(const Channel& xs, const Channel& ys);
    // Splits an x/y channel into two equidistant channels (x values and y values).
    void SplitXY(Channel& xs, Channel& ys) const;

    // The x range of the samples in seconds after the start time (XMin > XMax when empty).
    double XMin() const;
    double XMax() const;

    // For drawing and files.
    const double* yData() const { return m_y.data(); }
    const double* xData() const { return m_x.data(); } // x/y channels only
    bool xAscending() const { return m_xAscending; } // x values never decrease (NaN-free)
    const MinMaxPyramid& Pyramid() const; // y values; brought up to date on each call
    uint64_t revision() const { return m_revision; } // changes with every change of the samples
    uint64_t resetCount() const { return m_resets; } // changes when samples change other than by appends

    // Replaces all samples at once (used by readers); xs is ignored for equidistant channels.
    void setSamples(std::vector<double> xs, std::vector<double> ys);

private:
    void noteX(double x);

    int m_type = VERURI_CHANNEL_X_T;
    QString m_name, m_group, m_comment, m_xUnit, m_yUnit;
    uint32_t m_color = 0;
    int m_saveDataType = VERURI_DATA_DOUBLE;
    double m_xDelta = 1.0;
    double m_xOffset = 0.0;
    TDateTime m_start = 0.0;

    std::vector<double> m_x; // x/y channels only
    std::vector<double> m_y;
    bool m_xAscending = true;
    double m_xMin = 0, m_xMax = 0; // of the valid x values of an x/y channel
    bool m_haveX = false;
    uint64_t m_revision = 0;
    uint64_t m_resets = 0;
    mutable MinMaxPyramid m_pyramid;
};

using ChannelPtr = std::shared_ptr<Channel>;

// An ordered array of channels (shared, since the control's plots hold them too).
class ChannelArray {
public:
    int Count() const { return int(m_items.size()); }
    const ChannelPtr& Item(int index) const; // raises qzc::RangeError outside 0 .. Count - 1
    void AppendChannel(ChannelPtr ch);
    void RemoveChannel(int index);
    void RemoveAll() { m_items.clear(); }
    // This array becomes a deep copy of `other`: new channel objects with the same content.
    void Copy(const ChannelArray& other);

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<ChannelPtr> m_items;
};

} // namespace qzc
