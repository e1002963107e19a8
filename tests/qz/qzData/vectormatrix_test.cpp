// Vectors and matrices: element rules of the three types, the whole-vector operations with cyclic
// arguments, monotony, extremes, rotation and shifting, table look-ups, and the column and row
// operations of matrices.

#include "qz/qzData/qzVectorMatrix.h"

#include "base/qzBinaryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Fills the vector through the double setter, so the values undergo the conversion of V; an
// integer vector rounds and limits them.
template <typename V> std::unique_ptr<V> vec(const std::vector<double>& values)
{
    auto v = std::make_unique<V>(static_cast<int64_t>(values.size()));
    int64_t i = 0;
    for (double x : values)
        v->SetElemAsDouble(i++, x);
    return v;
}

// Reads by logical index, so a rotated vector is returned in its rotated order, not in the order
// of its memory.
std::vector<double> values(const TqzVector& v)
{
    std::vector<double> r;
    for (int64_t i = 0; i < v.Size(); ++i)
        r.push_back(v.GetElemAsDouble(i));
    return r;
}

TEST(Vector, ElementRulesPerType)
{
    struct Case {
        const char* name;
        double start;
        char op; // + * /
        double operand;
        double int32, float32, float64;
    };
    // The integer column shows the conversion rules. Halves round upwards, so 2.5 becomes 3 and
    // -2.5 becomes -2; values beyond the range, infinity included, stop at the limit; NaN becomes
    // 0. Floating types keep infinity and NaN as they arise.
    const Case cases[] = {
        { "2 * 1.25", 2, '*', 1.25, 3, 2.5, 2.5 },
        { "-3 + 0.5", -3, '+', 0.5, -2, -2.5, -2.5 },
        { "1 / 3", 1, '/', 3, 0, static_cast<float>(1.0 / 3), 1.0 / 3 },
        { "5 / 0", 5, '/', 0, std::numeric_limits<int32_t>::max(), INFINITY, INFINITY },
        { "0 / 0", 0, '/', 0, 0, NAN, NAN },
        { "1e10 + 0", 1e10, '+', 0, std::numeric_limits<int32_t>::max(), 1e10f, 1e10 },
    };
    for (const Case& c : cases) {
        TqzVectorInt32 i(1);
        TqzVectorFloat f(1);
        TqzVectorDouble d(1);
        // The three vectors are driven through their common base, so the arithmetic of each type
        // is chosen by virtual calls.
        for (TqzVector* v : { static_cast<TqzVector*>(&i), static_cast<TqzVector*>(&f), static_cast<TqzVector*>(&d) }) {
            v->SetElemAsDouble(0, c.start);
            if (c.op == '+')
                v->AddToElem(0, c.operand);
            else if (c.op == '*')
                v->ScaleElem(0, c.operand);
            else
                v->DivideElem(0, c.operand);
        }
        // NaN never equals itself, so two NaNs must be accepted explicitly; infinities compare
        // equal as usual.
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(i.GetElemAsDouble(0), c.int32)) << c.name << ": " << i.GetElemAsDouble(0);
        EXPECT_TRUE(same(f.GetElemAsDouble(0), c.float32)) << c.name << ": " << f.GetElemAsDouble(0);
        EXPECT_TRUE(same(d.GetElemAsDouble(0), c.float64)) << c.name << ": " << d.GetElemAsDouble(0);
    }
}

TEST(Vector, WholeVectorOperationsRepeatAShorterArgument)
{
    auto v = vec<TqzVectorDouble>({ 1, 2, 3, 4 });
    auto w = vec<TqzVectorInt32>({ 10, 20 });
    // The two values are used in turn as 10, 20, 10, 20.
    v->Add(*w);
    EXPECT_EQ(values(*v), (std::vector<double> { 11, 22, 13, 24 }));
    // Subtracts 5, 10, 5, 10. The factor 0.5 is applied in double although the argument is an
    // integer vector.
    v->SubScaled(*w, 0.5);
    EXPECT_EQ(values(*v), (std::vector<double> { 6, 12, 8, 14 }));
    // The steps give 5 11 7 13, then 10 22 14 26, then the values below; all are exact in binary,
    // so they can be compared without a tolerance.
    v->Sub(1);
    v->Scale(2);
    v->Divide(4);
    EXPECT_EQ(values(*v), (std::vector<double> { 2.5, 5.5, 3.5, 6.5 }));
    // A single element acts like a scalar: minus 0.5 gives 2 5 3 6, plus 0.5 * 4 gives 4 7 5 8.
    auto f = vec<TqzVectorFloat>({ 0.5 });
    v->Sub(*f);
    v->AddScaled(*f, 4);
    EXPECT_EQ(values(*v), (std::vector<double> { 4, 7, 5, 8 }));
    v->Add(-4);
    EXPECT_EQ(values(*v), (std::vector<double> { 0, 3, 1, 4 }));
}

TEST(Vector, Monotony)
{
    struct Case {
        std::vector<double> v;
        int code;
    };
    // 2 and -2 mean strictly rising and falling, 1 and -1 the same with equal neighbours allowed.
    // 0 covers a change of direction, constant vectors, those with fewer than two elements, and
    // NaN. Equal values at the start leave the direction open, so 2 2 1 still counts as falling.
    const Case cases[] = {
        { { 1, 2, 3 }, 2 },
        { { 1, 1, 2 }, 1 },
        { { 1, 2, 2 }, 1 },
        { { 3, 2, 2 }, -1 },
        { { 3, 2, 1 }, -2 },
        { { 2, 2, 1 }, -1 },
        { { 1, 3, 2 }, 0 },
        { { 3, 1, 2 }, 0 },
        { { 5, 5 }, 0 },
        { { 5, 5, 5 }, 0 },
        { { 7 }, 0 },
        { {}, 0 },
        { { 1, NAN, 3 }, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vec<TqzVectorDouble>(c.v)->Monotony(), c.code) << ::testing::PrintToString(c.v);
        EXPECT_EQ(vec<TqzVectorFloat>(c.v)->Monotony(), c.code);
    }
    EXPECT_EQ(vec<TqzVectorInt32>({ 1, 2, 3 })->Monotony(), 2);
}

TEST(Vector, Extremes)
{
    int64_t k = 0;
    // k receives the index of the extreme; among equal values the first one wins.
    EXPECT_EQ(vec<TqzVectorDouble>({ 1, 3, 3 })->Maximum(k), 3);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(vec<TqzVectorInt32>({ 4, -2, -2, 9 })->Minimum(k), -2);
    EXPECT_EQ(k, 1);
    // NaN elements are passed over, even at the start where they could otherwise become the first
    // candidate.
    EXPECT_EQ(vec<TqzVectorDouble>({ NAN, 5, NAN, 2 })->Minimum(k), 2);
    EXPECT_EQ(k, 3);
    // With nothing to compare, the index is -1. The value alone does not tell: it is 0 for an
    // empty vector and NaN for one that holds only NaN.
    EXPECT_EQ(vec<TqzVectorDouble>({})->Maximum(k), 0);
    EXPECT_EQ(k, -1);
    EXPECT_TRUE(std::isnan(vec<TqzVectorDouble>({ NAN })->Maximum(k)));
    EXPECT_EQ(k, -1);
}

TEST(Vector, RotateAndShift)
{
    auto v = vec<TqzVectorDouble>({ 1, 2, 3 });
    // Drops and returns the first element, and the argument takes the free place at the end.
    EXPECT_EQ(v->ShiftUp(9), 1);
    EXPECT_EQ(values(*v), (std::vector<double> { 2, 3, 9 }));
    // The reverse: the last element is dropped and returned, and the argument becomes the first.
    EXPECT_EQ(v->ShiftDown(7), 9);
    EXPECT_EQ(values(*v), (std::vector<double> { 7, 2, 3 }));
    // Rotating returns the element that changes ends: the former first here, the former last with
    // RotateDown.
    EXPECT_EQ(v->RotateUp(), 7);
    EXPECT_EQ(values(*v), (std::vector<double> { 2, 3, 7 }));
    EXPECT_EQ(v->RotateDown(), 7);
    EXPECT_EQ(values(*v), (std::vector<double> { 7, 2, 3 }));
    // The block itself is not moved.
    QByteArray raw;
    qz::BinaryWriter w(raw);
    v->WriteData(w);
    std::vector<double> stored(3);
    // 24 bytes are three doubles. The moves up and down cancel out, so the logical start is again
    // the first element of the block and both orders agree.
    std::memcpy(stored.data(), raw.constData(), 24);
    EXPECT_EQ(stored, (std::vector<double> { 7, 2, 3 }));
    // Indexes are cyclic in both directions: -1 is the last element, and 4 in a vector of three is
    // element 1.
    EXPECT_EQ(v->Elem(-1), 3);
    EXPECT_EQ(v->Elem(4), 2);
}

TEST(Vector, WithoutElementsReadsZeroAndIgnoresWrites)
{
    TqzVectorDouble v;
    EXPECT_EQ(v.Size(), 0);
    // A cyclic index has no meaning without elements, so the empty vector needs an answer of its
    // own: writes are dropped and reads give 0.
    v.SetElemAsDouble(3, 5);
    EXPECT_EQ(v.GetElemAsDouble(3), 0);
    EXPECT_EQ(v.RotateUp(), 0);
    v.Add(1);
    TqzVectorInt32 i(4);
    i.Add(v); // an empty argument reads 0
    EXPECT_EQ(values(i), (std::vector<double> { 0, 0, 0, 0 }));
    i.SetSize(0);
    EXPECT_EQ(i.NumberOfDimensions(), 0);
}

TEST(Vector, Lookup)
{
    auto x = vec<TqzVectorDouble>({ 1, 2, 4 });
    auto y = vec<TqzVectorDouble>({ 10, 20, 40 });
    struct Case {
        double x, y;
    };
    // Interpolates linearly between neighbours: 3 lies halfway between 2 and 4, giving 30. Outside
    // the table the nearest segment is extended, so 0 gives 0 and 5 gives 50 instead of the end
    // values.
    const Case cases[] = { { 3, 30 }, { 0, 0 }, { 5, 50 }, { 1, 10 }, { 2, 20 }, { 4, 40 }, { 1.5, 15 } };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(x->Lookup(y.get(), c.x), c.y) << c.x;

    auto longX = vec<TqzVectorDouble>({ 0, 1, 2, 3, 4, 5, 6 });
    auto longY = vec<TqzVectorDouble>({ 0, 10, 20, 30, 40, 50, 60 });
    // All points lie on y = 10x, so the same formula holds inside segments, on a table point (3.0)
    // and beyond both ends.
    for (double q : { -1.0, 0.5, 2.5, 3.0, 4.75, 5.5, 7.0 })
        EXPECT_DOUBLE_EQ(longX->Lookup(longY.get(), q), 10 * q) << q;

    // Without a y vector, or with one shorter than x, there is no usable table and the result is
    // 0.
    EXPECT_EQ(x->Lookup(nullptr, 3), 0);
    auto shortY = vec<TqzVectorDouble>({ 1, 2 });
    EXPECT_EQ(x->Lookup(shortY.get(), 3), 0);
    auto one = vec<TqzVectorDouble>({ 5 });
    auto oneY = vec<TqzVectorDouble>({ 8 });
    // One point defines no slope, so its y value holds for every x.
    EXPECT_EQ(one->Lookup(oneY.get(), 100), 8);
    // The x distance is 0 here, so the usual slope would divide by zero.
    auto flat = vec<TqzVectorDouble>({ 2, 2 });
    auto flatY = vec<TqzVectorDouble>({ 1, 3 });
    EXPECT_EQ(flat->Lookup(flatY.get(), 2), 2); // equal neighbours: their mean

    auto lx = vec<TqzVectorDouble>({ 1, 10, 100 });
    auto ly = vec<TqzVectorDouble>({ 1, 100, 10000 });
    // The table follows y = x * x, a straight line in logarithmic scales. The argument is about 10
    // to the power 1.5, so the result is 10 to the power 3; linear interpolation would give a far
    // larger value.
    EXPECT_NEAR(lx->LookupLogLog(ly.get(), 31.6227766), 1000, 1e-4);
}

TEST(Matrix, ElementsRotateAndKeepTheStoredOrder)
{
    TqzMatrixDouble m(2, 3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m.SetElemDbl(r, c, 10 * r + c);
    // Each row moves cyclically by one column: 0 1 2 becomes 1 2 0, and 10 11 12 becomes 11 12 10.
    m.RotateLeft();
    EXPECT_EQ(m.ElemDbl(0, 0), 1);
    EXPECT_EQ(m.ElemDbl(1, 2), 10);
    QByteArray raw;
    qz::BinaryWriter w(raw);
    m.WriteData(w);
    ASSERT_EQ(raw.size(), 48);
    double first[2];
    std::memcpy(first, raw.constData(), 16);
    // The written block is row by row and still starts with 0, 1: a rotation changes how indexes
    // are mapped, not what is stored.
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 1);
    m.RotateRight();
    // RotateRight has undone the first rotation; this one brings the second row to the top.
    m.RotateUp();
    EXPECT_EQ(m.ElemDbl(0, 0), 10);
    m.RotateDown();
    EXPECT_EQ(m.ElemDbl(0, 0), 0);
}

TEST(Matrix, ColumnAndRowOperations)
{
    TqzMatrixDouble m(3, 2);
    auto v = vec<TqzVectorDouble>({ 1, 2, 3 });
    auto f = vec<TqzVectorFloat>({ 1, 2, 3 });
    auto i = vec<TqzVectorInt32>({ 1, 2 });

    m.AddCol(0, *v); // 1 2 3
    m.AddColScaled(1, *v, 2); // 2 4 6
    m.SubCol(0, *f); // 0 0 0: the float and double overloads subtract like their siblings
    m.AddCol(0, *i); // 1 2 1 (cyclic)
    m.SubColScaled(1, *f, 1); // 1 2 3
    // Arguments are target, source and factor: twice column 1 is added to column 0.
    m.AddColScaledCol(0, 1, 2); // 3 6 7
    m.SubColScaledCol(1, 0, 1); // -2 -4 -4
    m.ScaleCol(1, -0.5); // 1 2 2
    m.DivideCol(0, 2); // 1.5 3 3.5
    // Starts empty and takes its size from the matrix.
    TqzVectorDouble col;
    m.GetCol(0, col);
    EXPECT_EQ(values(col), (std::vector<double> { 1.5, 3, 3.5 }));
    m.GetCol(1, col);
    EXPECT_EQ(values(col), (std::vector<double> { 1, 2, 2 }));

    // The vector has three elements but a row only two, so the third is not used.
    m.SubRow(0, *f); // row 0: 0.5 -1
    m.AddRow(1, *i); // row 1: 4 4
    m.SubRow(2, *v); // row 2: 2.5 0
    m.AddRowScaled(2, *v, 2); // 4.5 4
    m.SubRowScaled(0, *i, 1); // -0.5 -3
    m.AddRowScaledRow(1, 0, 2); // 3 -2
    m.SubRowScaledRow(2, 1, 1); // 1.5 6
    m.ScaleRow(0, 2); // -1 -6
    m.DivideRow(2, 3); // 0.5 2
    TqzVectorDouble row;
    m.GetRow(0, row);
    EXPECT_EQ(values(row), (std::vector<double> { -1, -6 }));
    m.GetRow(1, row);
    EXPECT_EQ(values(row), (std::vector<double> { 3, -2 }));
    m.GetRow(2, row);
    EXPECT_EQ(values(row), (std::vector<double> { 0.5, 2 }));

    // Every element x becomes (x + 0.5) * 2, so the 2 in the last row ends as 5 and the 0.5 beside
    // it as 2.
    m.Add(1);
    m.Sub(0.5);
    m.Scale(4);
    m.Divide(2);
    EXPECT_EQ(m.ElemDbl(2, 1), 5);

    auto two = vec<TqzVectorDouble>({ 7, 8 });
    // Setting does not repeat a short vector as AddCol does: row 2 keeps its 2.
    m.SetCol(0, *two); // only the rows the vector has
    m.GetCol(0, col);
    EXPECT_EQ(values(col), (std::vector<double> { 7, 8, 2 }));
    m.SetRow(2, *two);
    m.GetRow(2, row);
    EXPECT_EQ(values(row), (std::vector<double> { 7, 8 }));
}

// The integer target rounds halves upwards here too, so 2.5 and -2.5 do not become mirror images.
TEST(Matrix, GetColRoundsIntoAnIntegerVector)
{
    TqzMatrixDouble m(2, 1);
    m.SetElemDbl(0, 0, 2.5);
    m.SetElemDbl(1, 0, -2.5);
    TqzVectorInt32 v;
    m.GetCol(0, v);
    EXPECT_EQ(v.Elem(0), 3);
    EXPECT_EQ(v.Elem(1), -2);
}

TEST(Matrix, SetColValuesFillsLikeTheElementSetter)
{
    // There are more values than rows, and the surplus is ignored. The first three cover rounding
    // to zero, a negative half and a value beyond the integer range.
    const std::vector<double> src = { 0.1, -2.5, 1e10, 3.5 };
    for (bool rotated : { false, true }) {
        TqzMatrixInt32 a(3, 2);
        TqzMatrixInt32 b(3, 2);
        // After a rotation a logical row is no longer the stored row of the same number, so the
        // column filler must follow the same mapping as the element setter.
        if (rotated) {
            a.RotateUp();
            b.RotateUp();
        }
        a.SetColValues(1, src);
        for (int r = 0; r < 3; ++r)
            b.SetElemDbl(r, 1, src[static_cast<size_t>(r)]);
        // Comparing the stored bytes also catches values written to a wrong place, and changes in
        // the other column.
        QByteArray ra, rb;
        qz::BinaryWriter wa(ra), wb(rb);
        a.WriteData(wa);
        b.WriteData(wb);
        EXPECT_EQ(ra, rb) << rotated;
    }
    TqzMatrixFloat f(2, 1);
    f.SetColValues(0, src);
    EXPECT_EQ(f.Elem(0, 0), 0.1f);
    EXPECT_EQ(f.Elem(1, 0), -2.5f);
}

} // namespace
