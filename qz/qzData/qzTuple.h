#pragma once

// Tuples: one time stamp and a row of values (one per channel at that instant) for calculations
// on measurement data, with simple statistics over the row. TqzTupleHysteresis filters every value
// through a hysteresis band, TqzTupleClassified keeps a category per value. Each kind has a stream
// record that starts with its magic GUID and a version, and registers a factory under that GUID.
//
// Records are little-endian. A tuple record is: magic {1232E2B7-...} and version 100, the time
// stamp (double), the count n (int32) and n doubles. The other kinds wrap a complete tuple record
// in their own magic and version and append their arrays with the tuple's count. Loading checks
// every count against the bytes left (a negative or oversized count raises EReadError before
// anything is allocated); what was read before an error stays in the tuple.

#include "base/qzBinaryStream.h"
#include "base/qzPersistent.h"
#include "base/qzTypes.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TqzTuple : public TPersistent {
    Q_OBJECT
public:
    // The magic GUID of the record and the highest version that loads.
    static const QString MagicId;
    static constexpr int32_t StreamVersion = 100;
    static constexpr int32_t MaxStreamVersion = 198;

    // One value, or `size` values (0 each).
    TqzTuple();
    explicit TqzTuple(int size);
    ~TqzTuple() override;

    // The time stamp in Unix seconds (fractional), and as a date-time.
    double t() const { return Ftime; }
    void Sett(double Value) { Ftime = Value; }
    TDateTime tDT() const;
    void SettDT(TDateTime Value);

    int Count() const { return static_cast<int>(FyVal.size()); }
    // A different count resizes the tuple (Resize).
    void SetCount(int Value);

    // Value access; an index outside 0 .. Count - 1 raises ERangeError. Writes go through SetyVal.
    double y(int Index) const;
    void Sety(int Index, double Value) { SetyVal(Index, Value); }
    // The value rounded down (floor) to an integer; writing stores the integer as a float.
    int64_t i(int Index) const;
    void Seti(int Index, int64_t Value) { SetyVal(Index, static_cast<double>(Value)); }
    // Value != 0; writing stores 1.0 or 0.0.
    bool b(int Index) const { return y(Index) != 0; }
    void Setb(int Index, bool Value) { SetyVal(Index, Value ? 1.0 : 0.0); }
    const std::vector<double>& Values() const { return FyVal; }

    // New values are 0. Negative sizes are refused (ERangeError).
    virtual void Resize(int n);
    virtual void SetyVal(int Index, double Value);
    // A new tuple of the same class with the same count, assigned from this one.
    virtual std::unique_ptr<TqzTuple> CreateCopy() const;
    virtual void SaveToStream(qz::BinaryWriter& W) const;
    virtual void LoadFromStream(qz::BinaryReader& R);
    void SaveToStream(QIODevice& S) const;
    void LoadFromStream(QIODevice& S);
    // All values 0 (t unchanged).
    virtual void Zero();

    // From another tuple: t, then Count, then every value through SetyVal (a target with
    // hysteresis filters them). Any other source raises the assignment error.
    void Assign(const TPersistent* Source) override;
    // "t: 1.500, yVal(2.0, 4.0)" with the locale's decimal separator.
    virtual QString ToString() const;

    // Statistics over the values. Without values, maximum, minimum, mean and standard deviation
    // are NaN (they have no value); the sum is 0 and the product 1.
    double yMax() const;
    double yMin() const;
    double ySum() const;
    double yProd() const;
    double yMean() const;
    // Population standard deviation.
    double yStdDev() const;

    // The class name as messages show it.
    QString ClassName() const;

protected:
    void CheckIndex(int Index) const;
    // The plain tuple record (whatever the class), and its reading with the checks of the
    // tuple's magic and version.
    void SaveTupleRecord(qz::BinaryWriter& W) const;
    void LoadTupleRecord(qz::BinaryReader& R);
    // Reads the magic of `guidText` and returns the version, raising the magic message when the
    // stream does not start with it.
    int32_t ReadMagic(qz::BinaryReader& R, const QString& guidText) const;
    [[noreturn]] void RaiseVersion(int32_t Version) const;

    double Ftime = 0;
    std::vector<double> FyVal;
};

// A tuple whose values pass a hysteresis filter: a value follows its input in the direction of the
// last accepted change, and turns only when the input leaves the band by more than Hysteresis.
class TqzTupleHysteresis : public TqzTuple {
    Q_OBJECT
public:
    static const QString MagicId;

    TqzTupleHysteresis();
    explicit TqzTupleHysteresis(int size);
    ~TqzTupleHysteresis() override;

    // The band (never negative: a negative value stores 0; exactly 0 also clears the slope).
    double Hysteresis(int Index) const;
    void SetHysteresis(int Index, double Value);
    // Direction of the last accepted change: -1, 0 or +1 (writing stores the sign).
    int LastSlope(int Index) const;
    void SetLastSlope(int Index, int Value);
    // The last input given to SetyVal, before filtering.
    double yRaw(int Index) const;
    // Every slope becomes the sign of preset.
    void ClearSlopes(int preset);

    void Resize(int n) override;
    void SetyVal(int Index, double Value) override;
    std::unique_ptr<TqzTuple> CreateCopy() const override;
    void SaveToStream(qz::BinaryWriter& W) const override;
    void LoadFromStream(qz::BinaryReader& R) override;
    using TqzTuple::LoadFromStream;
    using TqzTuple::SaveToStream;
    // Values, raw values and slopes 0; the bands stay.
    void Zero() override;
    // As the tuple; from another hysteresis tuple the raw values, bands and slopes as well.
    void Assign(const TPersistent* Source) override;

private:
    std::vector<double> FyRaw;
    std::vector<double> FHysteresis;
    std::vector<int32_t> FLastSlope;
};

// A tuple with a current and a previous category per value (-1: none).
class TqzTupleClassified : public TqzTuple {
    Q_OBJECT
public:
    static const QString MagicId;

    TqzTupleClassified();
    explicit TqzTupleClassified(int size);
    ~TqzTupleClassified() override;

    int C(int Index) const;
    // The current category moves to the previous one, then the new one is stored.
    void SetC(int Index, int Value);
    int prevC(int Index) const;
    // The current category is 0 or more and differs from the previous one.
    bool changedC(int Index) const;
    // previous := current.
    void setSameC(int Index);
    // Every current and previous category becomes -1.
    void ClearCategories();

    // Both category arrays take the new length and every entry becomes -1.
    void Resize(int n) override;
    std::unique_ptr<TqzTuple> CreateCopy() const override;
    void SaveToStream(qz::BinaryWriter& W) const override;
    void LoadFromStream(qz::BinaryReader& R) override;
    using TqzTuple::LoadFromStream;
    using TqzTuple::SaveToStream;
    // Values 0 and current categories -1; the previous categories stay.
    void Zero() override;
    void Assign(const TPersistent* Source) override;
    // The tuple text, then ", Category(...)" and ", PrevCategory(...)".
    QString ToString() const override;

private:
    std::vector<int32_t> FCategory;
    std::vector<int32_t> FPrevCategory;
};

// A tuple class chosen at run time: a function that builds a tuple with one value.
using TqzTupleClass = std::unique_ptr<TqzTuple> (*)();

class TqzTupleFactory {
public:
    void SetDescriptor(TqzTupleClass Value) { Fdescriptor = Value; }
    TqzTupleClass Descriptor() const { return Fdescriptor; }
    // A new tuple of the class with one value (null without a class).
    std::unique_ptr<TqzTuple> Provide() const;

private:
    TqzTupleClass Fdescriptor = nullptr;
};

namespace qz {
template <typename T> std::unique_ptr<TqzTuple> createTuple()
{
    return std::make_unique<T>();
}
} // namespace qz

// The process-wide registry of tuple classes by the magic GUID of their record. It is created on
// first use with the three tuple classes of this module. Adding a GUID that is already there
// changes nothing. Lookups ignore the case and the braces of the GUID text.
void RegisterTupleClass(const QString& guidText, TqzTupleClass tupleClass);
// The factory registered under the GUID, or null (not owned).
const TqzTupleFactory* FindTupleFactory(const QString& guidText);
