#pragma once

// Typed vectors (one dimension) and matrices (rows are dimension 0, columns dimension 1) on the
// element block of TqzDataTuple.
//
// Element access goes through LinearIndex: an index wraps modulo the size (beyond the size it
// addresses index mod size, a negative one counts from the end) and the rotation offsets apply.
// An object without elements reads 0 and ignores writes. Every element operation is done in
// double and stored by the element type's rule: Int32 floor(result + 0.5) (held within the 32-bit
// range, NaN as 0), Float the result rounded to 32-bit float, Double the result.
//
// Operations with a vector argument read it through its own element access, so a shorter vector
// repeats cyclically.

#include "qz/qzData/qzDataTuple.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

class TqzVectorDouble;

class TqzVector : public TqzDataTuple {
    Q_OBJECT
public:
    ~TqzVector() override;

    // A marker without effect on the operations.
    bool ColVector() const { return FColVector; }
    void SetColVector(bool Value) { FColVector = Value; }
    int64_t Size() const { return SizeInDim(0); }
    // SetDims with one size (a new size reallocates and zeroes).
    void SetSize(int64_t Value);

    virtual double GetElemAsDouble(int64_t Index) const = 0;
    virtual void SetElemAsDouble(int64_t Index, double x) = 0;
    virtual void AddToElem(int64_t Index, double Value) = 0;
    virtual void ScaleElem(int64_t Index, double Value) = 0;
    virtual void DivideElem(int64_t Index, double Value) = 0;
    // 2 strictly rising, 1 rising with equal steps, -2 strictly falling, -1 falling with equal
    // steps, 0 constant, not monotonic, fewer than two elements, or a NaN in the way.
    virtual int Monotony() const = 0;
    // The first smallest (largest) element and its index; NaN elements are passed over. Empty:
    // 0 and index -1; only NaN: NaN and index -1.
    virtual double Minimum(int64_t& Index) const = 0;
    virtual double Maximum(int64_t& Index) const = 0;

    void Add(double Value);
    void Add(const TqzVector& v);
    void Sub(double Value);
    void Sub(const TqzVector& v);
    void AddScaled(const TqzVector& v, double Scale);
    void SubScaled(const TqzVector& v, double Scale);
    void Scale(double Value);
    void Divide(double Value);

    // Returns element 0; the old element 0 becomes the last.
    double RotateUp();
    // The old last element becomes element 0 and is returned.
    double RotateDown();
    // Returns element 0, stores Value there and rotates up (Value becomes the last element).
    double ShiftUp(double Value);
    // Rotates down, returns the new element 0 (the old last one) and stores Value there.
    double ShiftDown(double Value);

protected:
    TqzVector();

private:
    bool FColVector = false;
};

// The element rules and the loops of the three vector types.
template <typename T> class TqzVectorOf : public TqzVector {
public:
    T Elem(int64_t Index) const
    {
        const void* p = ElemAddress(LinearIndex({ Index }));
        T v {};
        if (p)
            std::memcpy(&v, p, sizeof(T));
        return v;
    }
    void SetElem(int64_t Index, T Value)
    {
        if (void* p = ElemAddress(LinearIndex({ Index })))
            std::memcpy(p, &Value, sizeof(T));
    }

    double GetElemAsDouble(int64_t Index) const override { return static_cast<double>(Elem(Index)); }
    void SetElemAsDouble(int64_t Index, double x) override { SetElem(Index, Store(x)); }
    void AddToElem(int64_t Index, double Value) override { SetElemAsDouble(Index, GetElemAsDouble(Index) + Value); }
    void ScaleElem(int64_t Index, double Value) override { SetElemAsDouble(Index, GetElemAsDouble(Index) * Value); }
    void DivideElem(int64_t Index, double Value) override { SetElemAsDouble(Index, GetElemAsDouble(Index) / Value); }
    int Monotony() const override;
    double Minimum(int64_t& Index) const override;
    double Maximum(int64_t& Index) const override;

    // The stored form of a double.
    static T Store(double x)
    {
        if constexpr (std::is_same_v<T, int32_t>)
            return qz::roundToInt32(x);
        else
            return static_cast<T>(x);
    }

protected:
    TqzVectorOf();
    explicit TqzVectorOf(int64_t Length);
};

class TqzVectorInt32 : public TqzVectorOf<int32_t> {
    Q_OBJECT
public:
    TqzVectorInt32();
    explicit TqzVectorInt32(int64_t Length);
    ~TqzVectorInt32() override;
};

class TqzVectorFloat : public TqzVectorOf<float> {
    Q_OBJECT
public:
    TqzVectorFloat();
    explicit TqzVectorFloat(int64_t Length);
    ~TqzVectorFloat() override;
};

class TqzVectorDouble : public TqzVectorOf<double> {
    Q_OBJECT
public:
    TqzVectorDouble();
    explicit TqzVectorDouble(int64_t Length);
    ~TqzVectorDouble() override;

    // Linear table look-up on this vector's x table: 0 without VecY, when the sizes differ or
    // the table is empty; VecY[0] for one entry; beyond either end extrapolated on the first or
    // last segment; equal neighbours give their mean.
    double Lookup(const TqzVectorDouble* VecY, double x) const;
    // The same on log10 of x and y (interpolation on a log-log plot).
    double LookupLogLog(const TqzVectorDouble* VecY, double x) const;

private:
    // Steps 1 and 2 of the look-ups: false with the result in `direct`, else the segment.
    bool Segment(const TqzVectorDouble* VecY, double x, int64_t& k, double& direct) const;
    void TraceLookup(double x, double w, int64_t k, const TqzVectorDouble& VecY) const;
};

class TqzMatrix : public TqzDataTuple {
    Q_OBJECT
public:
    ~TqzMatrix() override;

    int64_t SizeRows() const { return SizeInDim(0); }
    int64_t SizeCols() const { return SizeInDim(1); }
    // SetDims with rows and columns.
    void Size(int64_t Rows, int64_t Cols);

    double ElemDbl(int64_t Row, int64_t Col) const { return GetElemAsDouble(Row, Col); }
    void SetElemDbl(int64_t Row, int64_t Col, double x) { SetElemAsDouble(Row, Col, x); }

    virtual double GetElemAsDouble(int64_t Row, int64_t Col) const = 0;
    virtual void SetElemAsDouble(int64_t Row, int64_t Col, double x) = 0;
    virtual void AddToElem(int64_t Row, int64_t Col, double Value) = 0;
    virtual void ScaleElem(int64_t Row, int64_t Col, double Value) = 0;
    virtual void DivideElem(int64_t Row, int64_t Col, double Value) = 0;
    // Element (FirstRow + i, Col) := Values[i] while FirstRow + i is below SizeRows (SetCol from a
    // plain array; fills the block directly while nothing is rotated).
    virtual void SetColValues(int64_t Col, std::span<const double> Values, int64_t FirstRow = 0) = 0;

    // Whole matrix.
    void Add(double Value);
    void Sub(double Value);
    void Scale(double Value);
    void Divide(double Value);

    // Columns: over all rows, v read cyclically.
    void AddCol(int64_t Col, const TqzVector& v) { LineAddScaled(Line::Col, Col, v, 1.0); }
    void SubCol(int64_t Col, const TqzVector& v) { LineAddScaled(Line::Col, Col, v, -1.0); }
    void AddColScaled(int64_t Col, const TqzVector& v, double Scale) { LineAddScaled(Line::Col, Col, v, Scale); }
    void SubColScaled(int64_t Col, const TqzVector& v, double Scale) { LineAddScaled(Line::Col, Col, v, -Scale); }
    // Column Col := Col +/- Scale x column SrcCol, row by row.
    void AddColScaledCol(int64_t Col, int64_t SrcCol, double Scale)
    {
        LineAddScaledLine(Line::Col, Col, SrcCol, Scale);
    }
    void SubColScaledCol(int64_t Col, int64_t SrcCol, double Scale)
    {
        LineAddScaledLine(Line::Col, Col, SrcCol, -Scale);
    }
    void ScaleCol(int64_t Col, double Value) { LineScale(Line::Col, Col, Value, false); }
    void DivideCol(int64_t Col, double Value) { LineScale(Line::Col, Col, Value, true); }
    // v's size becomes SizeRows, then v[i] := element (i, Col) through v's double setter.
    void GetCol(int64_t Col, TqzVector& v) const { GetLine(Line::Col, Col, v); }
    // Element (i, Col) := v[i] for i below the smaller of SizeRows and v's size.
    void SetCol(int64_t Col, const TqzVector& v) { SetLine(Line::Col, Col, v); }

    // Rows: the same over all columns.
    void AddRow(int64_t Row, const TqzVector& v) { LineAddScaled(Line::Row, Row, v, 1.0); }
    void SubRow(int64_t Row, const TqzVector& v) { LineAddScaled(Line::Row, Row, v, -1.0); }
    void AddRowScaled(int64_t Row, const TqzVector& v, double Scale) { LineAddScaled(Line::Row, Row, v, Scale); }
    void SubRowScaled(int64_t Row, const TqzVector& v, double Scale) { LineAddScaled(Line::Row, Row, v, -Scale); }
    void AddRowScaledRow(int64_t Row, int64_t SrcRow, double Scale)
    {
        LineAddScaledLine(Line::Row, Row, SrcRow, Scale);
    }
    void SubRowScaledRow(int64_t Row, int64_t SrcRow, double Scale)
    {
        LineAddScaledLine(Line::Row, Row, SrcRow, -Scale);
    }
    void ScaleRow(int64_t Row, double Value) { LineScale(Line::Row, Row, Value, false); }
    void DivideRow(int64_t Row, double Value) { LineScale(Line::Row, Row, Value, true); }
    void GetRow(int64_t Row, TqzVector& v) const { GetLine(Line::Row, Row, v); }
    void SetRow(int64_t Row, const TqzVector& v) { SetLine(Line::Row, Row, v); }

    // Row offset up and down, column offset up (left) and down (right).
    void RotateUp() { IncOffset(0); }
    void RotateDown() { DecOffset(0); }
    void RotateLeft() { IncOffset(1); }
    void RotateRight() { DecOffset(1); }

protected:
    TqzMatrix();

private:
    enum class Line { Col, Row };
    int64_t LineLength(Line k) const;
    double LineElem(Line k, int64_t line, int64_t i) const;
    void LineAddScaled(Line k, int64_t line, const TqzVector& v, double Scale);
    void LineAddScaledLine(Line k, int64_t line, int64_t src, double Scale);
    void LineScale(Line k, int64_t line, double Value, bool divide);
    void GetLine(Line k, int64_t line, TqzVector& v) const;
    void SetLine(Line k, int64_t line, const TqzVector& v);
};

template <typename T> class TqzMatrixOf : public TqzMatrix {
public:
    T Elem(int64_t Row, int64_t Col) const
    {
        const void* p = ElemAddress(LinearIndex({ Row, Col }));
        T v {};
        if (p)
            std::memcpy(&v, p, sizeof(T));
        return v;
    }
    void SetElem(int64_t Row, int64_t Col, T Value)
    {
        if (void* p = ElemAddress(LinearIndex({ Row, Col })))
            std::memcpy(p, &Value, sizeof(T));
    }

    double GetElemAsDouble(int64_t Row, int64_t Col) const override { return static_cast<double>(Elem(Row, Col)); }
    void SetElemAsDouble(int64_t Row, int64_t Col, double x) override { SetElem(Row, Col, TqzVectorOf<T>::Store(x)); }
    void AddToElem(int64_t Row, int64_t Col, double Value) override
    {
        SetElemAsDouble(Row, Col, GetElemAsDouble(Row, Col) + Value);
    }
    void ScaleElem(int64_t Row, int64_t Col, double Value) override
    {
        SetElemAsDouble(Row, Col, GetElemAsDouble(Row, Col) * Value);
    }
    void DivideElem(int64_t Row, int64_t Col, double Value) override
    {
        SetElemAsDouble(Row, Col, GetElemAsDouble(Row, Col) / Value);
    }
    void SetColValues(int64_t Col, std::span<const double> Values, int64_t FirstRow = 0) override;

protected:
    TqzMatrixOf();
    TqzMatrixOf(int64_t Rows, int64_t Cols);
};

class TqzMatrixInt32 : public TqzMatrixOf<int32_t> {
    Q_OBJECT
public:
    TqzMatrixInt32();
    TqzMatrixInt32(int64_t Rows, int64_t Cols);
    ~TqzMatrixInt32() override;
};

class TqzMatrixFloat : public TqzMatrixOf<float> {
    Q_OBJECT
public:
    TqzMatrixFloat();
    TqzMatrixFloat(int64_t Rows, int64_t Cols);
    ~TqzMatrixFloat() override;
};

class TqzMatrixDouble : public TqzMatrixOf<double> {
    Q_OBJECT
public:
    TqzMatrixDouble();
    TqzMatrixDouble(int64_t Rows, int64_t Cols);
    ~TqzMatrixDouble() override;
};
