/*
 * Provides arithmetic, searching and table lookup on vectors and matrices whose elements are
 * reached through the tuple base as doubles. The untyped classes do their work with the base's
 * element functions, so the same loops serve each element type; the typed templates set that type
 * in their constructor, before any size is given. Rotating and shifting a vector moves an offset
 * instead of the elements, which is why code that writes to the raw buffer must first ask whether
 * the tuple is rotated. The lookups treat one vector as ascending x values and a second of equal
 * length as the y values.
 */
#include "qz/qzData/qzVectorMatrix.h"

#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// The range is tested before the cast, which would otherwise wrap: -1 would become 4294967295 and
// 4294967296 would become 0. The tuple is passed only to name its class in the message.
uint32_t dimSize(const TqzDataTuple& t, int64_t n)
{
    if (n < 0 || n > std::numeric_limits<uint32_t>::max())
        throw qz::ERangeError(qz::_("%1: Anzahl (%2) außerhalb des zulässigen Bereiches").arg(t.ClassName()).arg(n));
    return static_cast<uint32_t>(n);
}

} // namespace

// =============================================================================================
// TqzVector

TqzVector::TqzVector() = default;

TqzVector::~TqzVector() = default;

void TqzVector::SetSize(int64_t Value)
{
    const uint32_t size = dimSize(*this, Value);
    SetDims({ size });
}

void TqzVector::Add(double Value)
{
    for (int64_t i = 0; i < Size(); ++i)
        AddToElem(i, Value);
}

void TqzVector::Add(const TqzVector& v)
{
    // The loop length comes from this vector, so surplus elements of a longer v are ignored. The
    // other element-wise operations taking a vector follow the same rule.
    for (int64_t i = 0; i < Size(); ++i)
        AddToElem(i, v.GetElemAsDouble(i));
}

void TqzVector::Sub(double Value)
{
    for (int64_t i = 0; i < Size(); ++i)
        AddToElem(i, -Value);
}

void TqzVector::Sub(const TqzVector& v)
{
    for (int64_t i = 0; i < Size(); ++i)
        AddToElem(i, -v.GetElemAsDouble(i));
}

void TqzVector::AddScaled(const TqzVector& v, double Scale)
{
    for (int64_t i = 0; i < Size(); ++i)
        AddToElem(i, Scale * v.GetElemAsDouble(i));
}

void TqzVector::SubScaled(const TqzVector& v, double Scale)
{
    for (int64_t i = 0; i < Size(); ++i)
        AddToElem(i, -Scale * v.GetElemAsDouble(i));
}

void TqzVector::Scale(double Value)
{
    for (int64_t i = 0; i < Size(); ++i)
        ScaleElem(i, Value);
}

void TqzVector::Divide(double Value)
{
    for (int64_t i = 0; i < Size(); ++i)
        DivideElem(i, Value);
}

// Returns the element that was first; moving the offset of dimension 0 then makes the second
// element the first, without copying the rest.
double TqzVector::RotateUp()
{
    const double first = GetElemAsDouble(0);
    IncOffset(0);
    return first;
}

// The reverse of RotateUp: the offset moves first, so the result is the element that has just come
// to the front.
double TqzVector::RotateDown()
{
    DecOffset(0);
    return GetElemAsDouble(0);
}

// The new value overwrites the first element before the offset moves, and that slot then becomes
// the last one: shifting 4 into 1, 2, 3 returns 1 and leaves 2, 3, 4.
double TqzVector::ShiftUp(double Value)
{
    const double first = GetElemAsDouble(0);
    SetElemAsDouble(0, Value);
    IncOffset(0);
    return first;
}

// Here the offset must move first, so that the slot of the last element becomes the front and is
// then overwritten: shifting 0 into 1, 2, 3 returns 3 and leaves 0, 1, 2.
double TqzVector::ShiftDown(double Value)
{
    DecOffset(0);
    const double first = GetElemAsDouble(0);
    SetElemAsDouble(0, Value);
    return first;
}

// =============================================================================================
// Typed vectors

namespace {
// A type other than int32_t and float falls through to dteDouble, so a further element type needs
// a branch here as well as its own instantiation below.
template <typename T> constexpr TqzDataTupleElement elementOf()
{
    if constexpr (std::is_same_v<T, int32_t>)
        return dteInt32;
    else if constexpr (std::is_same_v<T, float>)
        return dteFloat;
    else
        return dteDouble;
}
} // namespace

template <typename T> TqzVectorOf<T>::TqzVectorOf()
{
    SetDatatype(elementOf<T>());
}

// Delegates to the default constructor so that the element type is set before the size.
template <typename T>
TqzVectorOf<T>::TqzVectorOf(int64_t Length)
    : TqzVectorOf()
{
    SetSize(Length);
}

// Gives 2 or -2 for strictly rising or falling values, and 1 or -1 when some neighbours are equal.
// 0 stands for a constant vector, a change of direction, a NaN or fewer than two elements. For 1,
// 2, 2, 3 the state starts at 2, drops to 1 at the equal pair and stays there.
template <typename T> int TqzVectorOf<T>::Monotony() const
{
    const int64_t n = Size();
    if (n < 2)
        return 0;
    int state = 0;
    for (int64_t i = 1; i < n; ++i) {
        const double a = GetElemAsDouble(i - 1);
        const double b = GetElemAsDouble(i);
        if (std::isnan(a) || std::isnan(b))
            return 0;
        const int step = b > a ? 1 : (b < a ? -1 : 0);
        if (i == 1) {
            state = 2 * step;
            continue;
        }
        switch (state) {
        // State 0 inside the loop means that all values so far were equal, so the first step up or
        // down can only reach the weak states 1 or -1.
        case 0:
            state = step;
            break;
        case 1:
            if (step < 0)
                return 0;
            break;
        case 2:
            if (step < 0)
                return 0;
            if (step == 0)
                state = 1;
            break;
        case -2:
            if (step > 0)
                return 0;
            if (step == 0)
                state = -1;
            break;
        case -1:
            if (step > 0)
                return 0;
            break;
        }
    }
    return state;
}

namespace {
// Finds the best element that is not NaN and its index; for equal values the strict comparison
// keeps the first. Minimum of 3, NaN, 1, 1 is 1 at index 2. Index stays -1 for an empty vector,
// which returns 0, and for one of NaNs only, which returns NaN.
template <typename Better> double extreme(const TqzVector& v, int64_t& Index, Better better)
{
    Index = -1;
    const int64_t n = v.Size();
    if (n == 0)
        return 0;
    double best = std::numeric_limits<double>::quiet_NaN();
    for (int64_t i = 0; i < n; ++i) {
        const double x = v.GetElemAsDouble(i);
        if (std::isnan(x))
            continue;
        // The test on Index admits the first number: best is still NaN then, and a comparison with
        // NaN is false.
        if (Index < 0 || better(x, best)) {
            best = x;
            Index = i;
        }
    }
    return best;
}
} // namespace

template <typename T> double TqzVectorOf<T>::Minimum(int64_t& Index) const
{
    return extreme(*this, Index, [](double x, double best) { return x < best; });
}

template <typename T> double TqzVectorOf<T>::Maximum(int64_t& Index) const
{
    return extreme(*this, Index, [](double x, double best) { return x > best; });
}

// The template members are defined in this source file, so other sources can link only against the
// element types instantiated here.
template class TqzVectorOf<int32_t>;
template class TqzVectorOf<float>;
template class TqzVectorOf<double>;

TqzVectorInt32::TqzVectorInt32() = default;
TqzVectorInt32::TqzVectorInt32(int64_t Length)
    : TqzVectorOf(Length)
{
}
TqzVectorInt32::~TqzVectorInt32() = default;

TqzVectorFloat::TqzVectorFloat() = default;
TqzVectorFloat::TqzVectorFloat(int64_t Length)
    : TqzVectorOf(Length)
{
}
TqzVectorFloat::~TqzVectorFloat() = default;

TqzVectorDouble::TqzVectorDouble() = default;
TqzVectorDouble::TqzVectorDouble(int64_t Length)
    : TqzVectorOf(Length)
{
}
TqzVectorDouble::~TqzVectorDouble() = default;

// Finds k so that the elements k and k + 1 of this ascending vector are the ends of the segment to
// use for x. On false no segment exists and direct is the result: the only y value, or 0 when VecY
// is null, empty or of another length.
bool TqzVectorDouble::Segment(const TqzVectorDouble* VecY, double x, int64_t& k, double& direct) const
{
    const int64_t n = Size();
    direct = 0;
    if (!VecY || VecY->Size() != n || n == 0)
        return false;
    if (n == 1) {
        direct = VecY->Elem(0);
        return false;
    }
    k = 0;
    if (x > Elem(1)) {
        // Values beyond either end use the outermost segment, so the lookups extrapolate instead
        // of clamping.
        if (x >= Elem(n - 2)) {
            k = n - 2;
        } else {
            int64_t low = 1;
            int64_t high = n - 2;
            // Keeps Elem(low) <= x < Elem(high). For 0, 10, 20, 30, 40 and x = 25, low is 1 and
            // high is 3; the middle value 20 is not above x, so low becomes 2 and the segment is
            // 20 to 30.
            while (low + 1 < high) {
                const int64_t mid = (low + high) / 2;
                if (x >= Elem(mid))
                    low = mid;
                else
                    high = mid;
            }
            k = low;
        }
    }
    return true;
}

// Reads the elements at k + 1, so k must come from a successful Segment call.
void TqzVectorDouble::TraceLookup(double x, double w, int64_t k, const TqzVectorDouble& VecY) const
{
    if (!TqzDebugLogger::GlobEnable())
        return; // the arguments are not even built while the trace is off
    DebugLogFmt(this,
        QStringLiteral(
            "LogLog( %.8e ):  %.4f * left[ %3d ](x= %.8e , y= %.8e ) + %.4f * right[+1](x= %.8e , y= %.8e )"),
        qz::Args(x, 1 - w, k, Elem(k), VecY.Elem(k), w, Elem(k + 1), VecY.Elem(k + 1)));
}

double TqzVectorDouble::Lookup(const TqzVectorDouble* VecY, double x) const
{
    int64_t k = 0;
    double direct = 0;
    if (!Segment(VecY, x, k, direct))
        return direct;
    const double x0 = Elem(k);
    const double x1 = Elem(k + 1);
    // The weight of the right end. It leaves 0 to 1 outside the table: x = 50 on a last segment
    // from 30 to 40 gives 2, which continues the line. Equal ends would divide by zero, so they
    // give the mean of both y values.
    const double w = x0 < x1 ? (x - x0) / (x1 - x0) : 0.5;
    TraceLookup(x, w, k, *VecY);
    return (1 - w) * VecY->Elem(k) + w * VecY->Elem(k + 1);
}

double TqzVectorDouble::LookupLogLog(const TqzVectorDouble* VecY, double x) const
{
    int64_t k = 0;
    double direct = 0;
    if (!Segment(VecY, x, k, direct))
        return direct;
    const double x0 = Elem(k);
    const double x1 = Elem(k + 1);
    // Interpolates a straight line on logarithmic axes, so x and the table values used must be
    // positive. Between (1, 10) and (100, 1000), x = 10 gives w = 0.5 and the result 10 to the
    // power 2, which is 100.
    const double w = x0 < x1 ? (std::log10(x) - std::log10(x0)) / (std::log10(x1) - std::log10(x0)) : 0.5;
    TraceLookup(x, w, k, *VecY);
    return std::pow(10.0, (1 - w) * std::log10(VecY->Elem(k)) + w * std::log10(VecY->Elem(k + 1)));
}

// =============================================================================================
// TqzMatrix

TqzMatrix::TqzMatrix() = default;

TqzMatrix::~TqzMatrix() = default;

// Both counts are checked before SetDims, so a bad column count raises before the dimensions are
// touched.
void TqzMatrix::Size(int64_t Rows, int64_t Cols)
{
    const uint32_t r = dimSize(*this, Rows);
    const uint32_t c = dimSize(*this, Cols);
    SetDims({ r, c });
}

void TqzMatrix::Add(double Value)
{
    for (int64_t r = 0; r < SizeRows(); ++r)
        for (int64_t c = 0; c < SizeCols(); ++c)
            AddToElem(r, c, Value);
}

void TqzMatrix::Sub(double Value)
{
    Add(-Value);
}

void TqzMatrix::Scale(double Value)
{
    for (int64_t r = 0; r < SizeRows(); ++r)
        for (int64_t c = 0; c < SizeCols(); ++c)
            ScaleElem(r, c, Value);
}

// Divides each element instead of scaling by the reciprocal, whose rounding could change the
// results.
void TqzMatrix::Divide(double Value)
{
    for (int64_t r = 0; r < SizeRows(); ++r)
        for (int64_t c = 0; c < SizeCols(); ++c)
            DivideElem(r, c, Value);
}

// A column runs over the rows, a row over the columns.
int64_t TqzMatrix::LineLength(Line k) const
{
    return k == Line::Col ? SizeRows() : SizeCols();
}

// The meaning of line depends on k: it is a column index for Line::Col and a row index otherwise,
// while i runs along the line.
double TqzMatrix::LineElem(Line k, int64_t line, int64_t i) const
{
    return k == Line::Col ? GetElemAsDouble(i, line) : GetElemAsDouble(line, i);
}

void TqzMatrix::LineAddScaled(Line k, int64_t line, const TqzVector& v, double Scale)
{
    for (int64_t i = 0; i < LineLength(k); ++i) {
        const double d = Scale * v.GetElemAsDouble(i);
        k == Line::Col ? AddToElem(i, line, d) : AddToElem(line, i, d);
    }
}

// Each element is read just before its counterpart is written, so src may equal line, which
// multiplies the line by 1 + Scale. With rows 1, 3 and 2, 7, adding row 0 to row 1 with Scale -2
// leaves 0, 1 in row 1.
void TqzMatrix::LineAddScaledLine(Line k, int64_t line, int64_t src, double Scale)
{
    for (int64_t i = 0; i < LineLength(k); ++i) {
        const double d = Scale * LineElem(k, src, i);
        k == Line::Col ? AddToElem(i, line, d) : AddToElem(line, i, d);
    }
}

void TqzMatrix::LineScale(Line k, int64_t line, double Value, bool divide)
{
    for (int64_t i = 0; i < LineLength(k); ++i) {
        const int64_t r = k == Line::Col ? i : line;
        const int64_t c = k == Line::Col ? line : i;
        divide ? DivideElem(r, c, Value) : ScaleElem(r, c, Value);
    }
}

// Resizes v to the length of the line, so its previous size does not matter.
void TqzMatrix::GetLine(Line k, int64_t line, TqzVector& v) const
{
    v.SetSize(LineLength(k));
    for (int64_t i = 0; i < LineLength(k); ++i)
        v.SetElemAsDouble(i, LineElem(k, line, i));
}

void TqzMatrix::SetLine(Line k, int64_t line, const TqzVector& v)
{
    // Only the common length is copied: a longer v is cut off, and a shorter one leaves the rest
    // of the line as it was.
    const int64_t n = std::min(LineLength(k), v.Size());
    for (int64_t i = 0; i < n; ++i)
        k == Line::Col ? SetElemAsDouble(i, line, v.GetElemAsDouble(i))
                       : SetElemAsDouble(line, i, v.GetElemAsDouble(i));
}

// =============================================================================================
// Typed matrices

template <typename T> TqzMatrixOf<T>::TqzMatrixOf()
{
    SetDatatype(elementOf<T>());
}

template <typename T>
TqzMatrixOf<T>::TqzMatrixOf(int64_t Rows, int64_t Cols)
    : TqzMatrixOf()
{
    Size(Rows, Cols);
}

template <typename T> void TqzMatrixOf<T>::SetColValues(int64_t Col, std::span<const double> Values, int64_t FirstRow)
{
    const int64_t rows = SizeRows();
    // A start row outside the matrix writes nothing; values that would run past the last row are
    // dropped by n below.
    if (FirstRow < 0 || FirstRow >= rows)
        return;
    const int64_t n = std::min(rows - FirstRow, static_cast<int64_t>(Values.size()));
    // The byte arithmetic below assumes that the first element lies at the start of the buffer, so
    // a rotated matrix goes through the element function.
    if (Rotated()) {
        for (int64_t k = 0; k < n; ++k)
            SetElemAsDouble(FirstRow + k, Col, Values[static_cast<size_t>(k)]);
        return;
    }
    const int64_t cols = SizeCols();
    // The remainder keeps the sign of Col, hence the correction: with 4 columns, -1 becomes 3 and
    // 5 becomes 1.
    int64_t c = Col % cols;
    if (c < 0)
        c += cols;
    // Elements lie row by row, so a column advances by one whole row of bytes. With 4 float
    // columns, row 2 and column 3 start at 2 * 16 + 3 * 4 = 44.
    const int64_t stride = cols * static_cast<int64_t>(sizeof(T));
    unsigned char* base = Data() + FirstRow * stride + c * static_cast<int64_t>(sizeof(T));
    for (int64_t k = 0; k < n; ++k) {
        const T v = TqzVectorOf<T>::Store(Values[static_cast<size_t>(k)]);
        // memcpy writes the element without requiring the byte buffer to be aligned for T.
        std::memcpy(base + k * stride, &v, sizeof(T));
    }
}

// As with the vectors, only these element types can be used from other sources.
template class TqzMatrixOf<int32_t>;
template class TqzMatrixOf<float>;
template class TqzMatrixOf<double>;

TqzMatrixInt32::TqzMatrixInt32() = default;
TqzMatrixInt32::TqzMatrixInt32(int64_t Rows, int64_t Cols)
    : TqzMatrixOf(Rows, Cols)
{
}
TqzMatrixInt32::~TqzMatrixInt32() = default;

TqzMatrixFloat::TqzMatrixFloat() = default;
TqzMatrixFloat::TqzMatrixFloat(int64_t Rows, int64_t Cols)
    : TqzMatrixOf(Rows, Cols)
{
}
TqzMatrixFloat::~TqzMatrixFloat() = default;

TqzMatrixDouble::TqzMatrixDouble() = default;
TqzMatrixDouble::TqzMatrixDouble(int64_t Rows, int64_t Cols)
    : TqzMatrixOf(Rows, Cols)
{
}
TqzMatrixDouble::~TqzMatrixDouble() = default;
