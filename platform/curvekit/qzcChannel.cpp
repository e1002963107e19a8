/*
 * Keeps a curve's samples together with what is derived from them: the x range, the ascending
 * flag, the pyramid and two change counters. Appends extend this state step by step, while
 * replacing samples goes through DeleteData(), which resets it and also raises the reset counter.
 * For x/y channels m_x and m_y stay equally long, and each new x passes through noteX(). The
 * channel array shares its channels by pointer and clones them only in Copy().
 */
#include "platform/curvekit/qzcChannel.h"

#include "platform/curvekit/qzcError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qzc {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

void Channel::SetType(int type)
{
    if (type != VERURI_CHANNEL_X_T && type != VERURI_CHANNEL_X_Y)
        throw qzc::ArgumentError(QStringLiteral("Ungültiger Kanaltyp %1").arg(type));
    if (type == m_type)
        return;
    DeleteData();
    m_type = type;
}

void Channel::Reserve(int64_t n)
{
    if (n <= 0)
        return;
    m_y.reserve(size_t(n));
    if (m_type == VERURI_CHANNEL_X_Y)
        m_x.reserve(size_t(n));
    m_pyramid.reserve(size_t(n)); // its levels grow with the samples
}

// Comparing with the maximum is enough to test the order: while the flag holds, the maximum is the
// latest x. After 1, 3 the value 2 clears the flag and leaves the range at 1 to 3; equal values
// keep it set. A NaN clears the flag without touching the range. Only DeleteData() or a copy sets
// the flag again.
void Channel::noteX(double x)
{
    if (std::isnan(x)) {
        m_xAscending = false;
        return;
    }
    if (!m_haveX) {
        m_xMin = m_xMax = x;
        m_haveX = true;
        return;
    }
    if (x < m_xMax)
        m_xAscending = false;
    m_xMin = std::min(m_xMin, x);
    m_xMax = std::max(m_xMax, x);
}

void Channel::AddPointY(double y)
{
    if (m_type == VERURI_CHANNEL_X_Y) {
        // The length before the append becomes x, so the fourth point gets x = 3.
        AddPointXY(double(m_y.size()), y);
        return;
    }
    m_y.push_back(y);
    ++m_revision;
}

// The span must not point into this channel's own samples, because the insert may reallocate them
// while reading. One call raises the revision once, however many samples it brings.
void Channel::AddPointsY(std::span<const double> ys)
{
    if (ys.empty())
        return;
    if (m_type == VERURI_CHANNEL_X_Y) {
        // An x/y channel given y values alone numbers them on from its length.
        std::vector<double> xs(ys.size());
        for (size_t i = 0; i < xs.size(); ++i)
            xs[i] = double(m_y.size() + i);
        AddPointsXY(xs, ys);
        return;
    }
    m_y.insert(m_y.end(), ys.begin(), ys.end());
    ++m_revision;
}

void Channel::AddPointXY(double x, double y)
{
    if (m_type != VERURI_CHANNEL_X_Y) {
        AddPointY(y);
        return;
    }
    m_x.push_back(x);
    m_y.push_back(y);
    noteX(x);
    ++m_revision;
}

void Channel::AddPointsXY(std::span<const double> xs, std::span<const double> ys)
{
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0)
        return;
    if (m_type != VERURI_CHANNEL_X_Y) {
        AddPointsY(ys.first(n));
        return;
    }
    m_x.insert(m_x.end(), xs.begin(), xs.begin() + ptrdiff_t(n));
    m_y.insert(m_y.end(), ys.begin(), ys.begin() + ptrdiff_t(n));
    for (size_t i = 0; i < n; ++i)
        noteX(xs[i]);
    ++m_revision;
}

void Channel::Copy(const Channel& other)
{
    if (&other == this)
        return;
    // The assignment overwrites both counters, so they are saved first. With revision 5 here and 3
    // in the source the result is 6, which differs from both.
    const uint64_t rev = m_revision, resets = m_resets;
    *this = other;
    m_revision = std::max(rev, other.m_revision) + 1; // a reused object must never look unchanged
    m_resets = std::max(resets, other.m_resets) + 1;
}

double Channel::XAtIndex(int64_t i) const
{
    if (i < 0 || i >= length())
        return kNaN;
    if (m_type == VERURI_CHANNEL_X_Y)
        return m_x[size_t(i)];
    return m_xOffset + double(i) * m_xDelta;
}

double Channel::YAtIndex(int64_t i) const
{
    if (i < 0 || i >= length())
        return kNaN;
    return m_y[size_t(i)];
}

void Channel::DeleteData()
{
    // clear() alone would keep the capacity; shrink_to_fit() asks for the memory back.
    m_x.clear();
    m_y.clear();
    m_x.shrink_to_fit();
    m_y.shrink_to_fit();
    m_xAscending = true;
    m_haveX = false;
    m_xMin = m_xMax = 0;
    m_pyramid.reset();
    ++m_revision;
    ++m_resets;
}

void Channel::setSamples(std::vector<double> xs, std::vector<double> ys)
{
    // Runs first so that noteX() starts with an empty range and the pyramid drops its old levels.
    DeleteData();
    if (m_type == VERURI_CHANNEL_X_Y) {
        const size_t n = std::min(xs.size(), ys.size());
        xs.resize(n);
        ys.resize(n);
        for (double x : xs)
            noteX(x);
        m_x = std::move(xs);
    }
    m_y = std::move(ys);
    ++m_revision;
}

void Channel::CreateXY(const Channel& xs, const Channel& ys)
{
    m_type = VERURI_CHANNEL_X_Y;
    // Both inputs are copied before setSamples() clears this channel, so either may be this
    // channel itself. The type is set beforehand because setSamples() decides by it whether to
    // keep the x values.
    std::vector<double> x(xs.m_y), y(ys.m_y);
    setSamples(std::move(x), std::move(y));
}

void Channel::SplitXY(Channel& xs, Channel& ys) const
{
    xs = Channel();
    ys = Channel();
    xs.SetYUnit(m_xUnit);
    ys.SetYUnit(m_yUnit);
    xs.SetStartDateTime(m_start);
    ys.SetStartDateTime(m_start);
    if (m_type == VERURI_CHANNEL_X_Y) {
        xs.setSamples({}, m_x);
    } else {
        std::vector<double> x(m_y.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = m_xOffset + double(i) * m_xDelta;
        xs.setSamples({}, std::move(x));
    }
    ys.setSamples({}, m_y);
}

double Channel::XMin() const
{
    if (m_y.empty())
        return 1.0;
    // When every x is NaN there is no range, and the same reversed pair as for an empty channel
    // results.
    if (m_type == VERURI_CHANNEL_X_Y)
        return m_haveX ? m_xMin : 1.0;
    // Taking the smaller end covers a negative step: offset 10, step -2 and 4 samples end at x =
    // 4, so XMin is 4 and XMax 10.
    return std::min(m_xOffset, m_xOffset + double(m_y.size() - 1) * m_xDelta);
}

double Channel::XMax() const
{
    if (m_y.empty())
        return 0.0;
    if (m_type == VERURI_CHANNEL_X_Y)
        return m_haveX ? m_xMax : 0.0;
    return std::max(m_xOffset, m_xOffset + double(m_y.size() - 1) * m_xDelta);
}

// Updates the mutable pyramid although the method is const, so simultaneous calls on one channel
// need outside locking.
const MinMaxPyramid& Channel::Pyramid() const
{
    m_pyramid.update(m_y.data(), m_y.size());
    return m_pyramid;
}

const ChannelPtr& ChannelArray::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw qzc::RangeError(QStringLiteral("Kanalindex %1 außerhalb des gültigen Bereichs").arg(index));
    return m_items[size_t(index)];
}

void ChannelArray::AppendChannel(ChannelPtr ch)
{
    // Null pointers are dropped here, which lets Copy() dereference each item unchecked.
    if (ch)
        m_items.push_back(std::move(ch));
}

void ChannelArray::RemoveChannel(int index)
{
    // Called only for its range check, which throws before erase() could get an invalid position.
    Item(index);
    m_items.erase(m_items.begin() + index);
}

void ChannelArray::Copy(const ChannelArray& other)
{
    // Built aside and moved in at the end, so a failed allocation leaves this array as it was.
    std::vector<ChannelPtr> items;
    items.reserve(other.m_items.size());
    for (const ChannelPtr& c : other.m_items)
        items.push_back(std::make_shared<Channel>(*c));
    m_items = std::move(items);
}

} // namespace qzc
