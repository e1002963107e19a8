#pragma once

// Channels: measurement variables that carry a series of samples on a time axis.
//
// Time model: TriggerTime is the date-time of x = 0, taken as UTC by the Unix conversions. An x
// value counts seconds after it (in xUnit). Beside it every channel keeps TriggerTimeNs, the same
// instant in whole ns since 1970 UTC: a date-time resolves today's dates only to about 0.6 us, while
// recorded files count in ns, so readers set and writers use the exact value. Setting TriggerTime
// sets TriggerTimeNs to the ns the date-time stands for; setting TriggerTimeNs sets both. xOffset is added to every
// stored x value when x is read and taken off when x is written; an equidistant channel has x(i) = i * xDelta +
// xOffset.
//
// Indexes of the tuple channels are 64-bit: a ring buffer (qzChannelFIFO.h) counts every sample
// ever pushed, which outgrows 32 bits in long live measurements. The arrays below the other kinds
// stay 32-bit; an index beyond them is simply out of range.
//
// Build channels with qz::createVariable<T>(...) so that they enter the process-wide variable
// list. The conversions to and from the curve kit's channels are in qzChannelKit.h.

#include "qz/qzData/qzDataHelper.h"
#include "qz/qzData/qzDoubleData.h"
#include "qz/qzData/qzVariable.h"

#include "base/qzTypes.h"
#include "platform/curvekit/qzcChannel.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace qz {
class BinaryReader;
class BinaryWriter;
} // namespace qz

namespace qz {
// The text that starts every channel record in a stream (written as 76 bytes of UTF-16LE).
inline constexpr char16_t ChannelRecordMarker[] = u"{71F9EA76-45CB-4C09-B541-BBBD780FDDCC}";
} // namespace qz

class TqzChannelBase : public TqzVariableBase {
    Q_OBJECT
    Q_PROPERTY(qz::DateTimeValue TriggerTime READ TriggerTimeValue WRITE SetTriggerTimeValue)
    Q_PROPERTY(double xOffset READ xOffset WRITE SetxOffset)
    Q_PROPERTY(QString xUnit READ xUnit WRITE SetxUnit)
    Q_PROPERTY(double xDelta READ xDelta WRITE SetxDelta)
    Q_PROPERTY(QStringList Parameters READ Parameters WRITE SetParameters)

public:
    explicit TqzChannelBase(QObject* parent = nullptr);
    ~TqzChannelBase() override;

    // The setters store and send qzvPropertyChanged only when the value differs.
    TDateTime TriggerTime() const { return FTriggerTime; }
    void SetTriggerTime(TDateTime Value);
    int64_t TriggerTimeNs() const { return FTriggerNs; }
    void SetTriggerTimeNs(int64_t Value);
    // Takes over the trigger of another channel, both forms exactly.
    void SetTriggerTimeFrom(const TqzChannelBase& Other);
    double xOffset() const { return FOffset; }
    void SetxOffset(double Value);
    const QString& xUnit() const { return FXUnit; }
    void SetxUnit(const QString& Value);
    double xDelta() const { return FxDelta; }
    void SetxDelta(double Value);
    // Free name=value parameters of the source. The setter replaces the whole list.
    const QStringList& Parameters() const { return FParameters; }
    void SetParameters(const QStringList& Value) { FParameters = Value; }
    QStringList& ParameterList() { return FParameters; }

    // The absolute time of the newest sample, or TriggerTime when there is none.
    TDateTime LatestTime() const { return GetLatestTime(); }
    double LatestUnixTime() const { return GetLatestUnixTime(); }
    virtual double GetLatestUnixTime() const;
    virtual TDateTime GetLatestTime() const;

    // Unix seconds of an x value and back.
    double XToUnixTime(double x) const;
    double UnixTimeToX(double t) const;

    virtual void Sort() { }
    virtual void Clear() { }
    // A new channel of the same kind with the same properties and samples (the caller owns it),
    // or null for a kind without samples.
    virtual std::unique_ptr<TqzChannelBase> Copy() const { return nullptr; }
    // The curve kit's channel of this channel (null for the base), and the reverse.
    virtual std::unique_ptr<qzc::Channel> ExportAPLChannel() const { return nullptr; }
    virtual void ImportAPLChannel(const qzc::Channel& Channel);
    virtual void Pack() { }
    virtual void Reserve(int minSize) { (void)minSize; }

    // The channel record: marker, class name, units, times, comment, name, parameters, then the
    // kind's arrays. Loading checks every count against the bytes left and raises EReadError for
    // a short or corrupt record; what was read before the error stays in the channel.
    virtual void SaveToStream(qz::BinaryWriter& W) const;
    virtual void LoadFromStream(qz::BinaryReader& R);
    void SaveToStream(QIODevice& S) const;
    void LoadFromStream(QIODevice& S);

    // The text dump: one "label<TAB>value" line per property, then the kinds add their samples.
    virtual void SaveCSVToStrings(QStringList& S) const;

    // The class name stored in records and shown in messages ("TqzChannelXY").
    QString ClassName() const;

protected:
    void AssignTo(TPersistent* Dest) const override;

    // Sets the three doubles without notification (record loading).
    void LoadTimes(TDateTime aTrigger, double aOffset, double aDelta);

private:
    qz::DateTimeValue TriggerTimeValue() const { return FTriggerTime; }
    void SetTriggerTimeValue(qz::DateTimeValue Value) { SetTriggerTime(Value); }

    TDateTime FTriggerTime;
    int64_t FTriggerNs = 0;
    double FOffset = 0;
    QString FXUnit;
    double FxDelta = 1;
    QStringList FParameters;
};

// A channel of indexed samples (x, y).
class TqzChannelTuple : public TqzChannelBase {
    Q_OBJECT
    Q_PROPERTY(double Max READ Max)
    Q_PROPERTY(double Min READ Min)
    Q_PROPERTY(qint64 Count READ Count)

public:
    explicit TqzChannelTuple(QObject* parent = nullptr);
    ~TqzChannelTuple() override;

    double Max() const { return FMax; }
    double Min() const { return FMin; }
    TqzDataType DataType() const { return FDataType; }
    void SetDataType(TqzDataType Value) { FDataType = Value; }

    // The base gives x = xOffset and y = 0 for every index, a count of 0 and ignores writes.
    virtual double GetValueX(int64_t Index) const;
    virtual double GetValueY(int64_t Index) const;
    virtual void SetValueX(int64_t Index, double Value);
    virtual void SetValueY(int64_t Index, double Value);
    virtual int64_t GetCount() const { return 0; }
    virtual void SetCount(int64_t Value) { (void)Value; }
    // FirstIndex is 0 and LastIndex is Count for every channel but the ring buffers, whose
    // FirstIndex .. LastIndex is the inclusive range of the samples still held.
    virtual int64_t GetFirstIndex() const { return 0; }
    virtual int64_t GetLastIndex() const { return GetCount(); }
    virtual bool ValidIndex(int64_t Idx) const { return Idx >= 0 && Idx < GetCount(); }
    // ERangeError "<class>: Index (<i>) außerhalb des zulässigen Bereiches" when not ValidIndex.
    virtual void CheckValidIndex(int64_t Index) const;
    // Min and Max of the y values held (1e36 and -1e36 when there are none; NaN is taken).
    virtual void CalcMinMaxY();
    virtual void Insert(int64_t StartIdx, const TqzChannelTuple& aData);
    virtual void Delete(int64_t StartIdx, int64_t aCount);
    virtual void Cut(int64_t StartIdx, int64_t EndIdx);
    // The index of the last sample whose x is <= xVal (-1 in the base).
    virtual int64_t FindX_LE(double xVal) const;
    // Like FindX_LE, never outside 0 .. Count - 1 (0 in the base).
    virtual int64_t FindXEx(double xVal) const;

    int64_t Count() const { return GetCount(); }
    int64_t FirstIndex() const { return GetFirstIndex(); }
    int64_t LastIndex() const { return GetLastIndex(); }
    double ValueX(int64_t Index) const { return GetValueX(Index); }
    double ValueY(int64_t Index) const { return GetValueY(Index); }
    // Absolute Unix time of a sample.
    double ValueT(int64_t Index) const { return GetValueT(Index); }
    double GetValueT(int64_t Index) const;
    void SetValueT(int64_t Index, double Value);
    // The sample index of an absolute Unix time: FindX_LE(UnixTimeToX(tVal)).
    int64_t FindT_LE(double tVal) const;
    // Count + 1; returns the index of the new sample.
    int64_t Append();

    // The newest y as a double (0.0 when empty); setting a value does nothing.
    QVariant GetValue() const override;
    void SetValue(const QVariant& Value) override;
    double GetLatestUnixTime() const override;
    TDateTime GetLatestTime() const override;
    // Count 0, then qzvDataCleared.
    void Clear() override;
    void SaveCSVToStrings(QStringList& S) const override;

protected:
    // Called on the destination after an assignment replaced its arrays.
    virtual void StorageReplaced() { }
    // Sends a change with NotifyIndex1/NotifyIndex2 set.
    void NotifyRange(TqzVariableChangeAction Action, int64_t Index, int Count);

private:
    friend class TqzChannelSimple;
    friend class TqzChannelXY;

    double FMax = -1e36;
    double FMin = 1e36;
    TqzDataType FDataType = odtUnknown;
};

// Equidistant channel: y values at x(i) = i * xDelta + xOffset.
class TqzChannelSimple : public TqzChannelTuple {
    Q_OBJECT
public:
    explicit TqzChannelSimple(int aSize = 0, QObject* parent = nullptr);
    ~TqzChannelSimple() override;

    TqzDoubleData& Data() { return *FData; }
    const TqzDoubleData& Data() const { return *FData; }
    int Capacity() const { return FData->Capacity(); }

    // Appends one value and sends qzvDataAppended (NotifyIndex1 = its index, NotifyIndex2 = 1).
    // When the room is used up, room for at least ReserveSize more samples is made first.
    void AppendY(double Value, int ReserveSize = 0);

    double GetValueX(int64_t Index) const override;
    double GetValueY(int64_t Index) const override;
    // Stores and sends qzvReplaced (NotifyIndex1 = Index, NotifyIndex2 = 1).
    void SetValueY(int64_t Index, double Value) override;
    int64_t GetCount() const override { return FData->Count(); }
    void SetCount(int64_t Value) override;
    bool ValidIndex(int64_t Idx) const override { return Idx >= 0 && Idx < FData->Count(); }
    // floor((xVal - xOffset) / xDelta), not clamped to the samples.
    int64_t FindX_LE(double xVal) const override;
    int64_t FindXEx(double xVal) const override { return FindX_LE(xVal); }

    void Sort() override { FData->Sort(); }
    std::unique_ptr<TqzChannelBase> Copy() const override;
    std::unique_ptr<qzc::Channel> ExportAPLChannel() const override;
    void ImportAPLChannel(const qzc::Channel& Channel) override;
    void Pack() override { FData->Pack(); }
    void Reserve(int minSize) override { FData->Reserve(minSize); }
    void SaveToStream(qz::BinaryWriter& W) const override;
    void LoadFromStream(qz::BinaryReader& R) override;
    using TqzChannelBase::LoadFromStream;
    using TqzChannelBase::SaveToStream;

protected:
    void AssignTo(TPersistent* Dest) const override;

    std::unique_ptr<TqzDoubleData> FData;
};

// Channel with explicit x values (stored without xOffset) and y values.
class TqzChannelXY : public TqzChannelTuple {
    Q_OBJECT
public:
    explicit TqzChannelXY(int aSize = 0, QObject* parent = nullptr);
    ~TqzChannelXY() override;

    TqzDoubleData& DataX() { return *FcDataX; }
    const TqzDoubleData& DataX() const { return *FcDataX; }
    TqzDoubleData& DataY() { return *FcDataY; }
    const TqzDoubleData& DataY() const { return *FcDataY; }
    int ExpandBlockSize() const { return FcDataX->ExpandBlockSize(); }
    void SetExpandBlockSize(int Value);
    // The smaller room of the two arrays.
    int Capacity() const;

    // Append one sample and send qzvDataAppended (NotifyIndex1 = its index, NotifyIndex2 = 1).
    // The ReserveSize forms first make room for at least ReserveSize more samples when it is used
    // up. AppendTY takes an absolute Unix time.
    virtual void AppendXY(double x, double y);
    virtual void AppendXY(double x, double y, int ReserveSize);
    virtual void AppendTY(double t, double y);
    virtual void AppendTY(double t, double y, int ReserveSize);

    double GetValueX(int64_t Index) const override;
    double GetValueY(int64_t Index) const override;
    void SetValueX(int64_t Index, double Value) override;
    void SetValueY(int64_t Index, double Value) override;
    int64_t GetCount() const override { return FcDataX->Count(); }
    void SetCount(int64_t Value) override;
    bool ValidIndex(int64_t Idx) const override;
    // Inserts all samples of another XY channel (stored x as they are) before StartIdx.
    void Insert(int64_t StartIdx, const TqzChannelTuple& aData) override;
    void Delete(int64_t StartIdx, int64_t aCount) override;
    // Keeps the samples StartIdx .. EndIdx - 1 (indexes of the channel before the cut); with
    // EndIdx at or beyond the last sample the end is kept. A StartIdx <= 0 cuts from the first.
    void Cut(int64_t StartIdx, int64_t EndIdx) override;
    // On the stored x values: the last sample with x <= xVal, -1 before the first.
    int64_t FindX_LE(double xVal) const override;
    int64_t FindXEx(double xVal) const override;

    // Sorts the samples by x (x and y move together). An empty channel raises.
    void Sort() override;
    std::unique_ptr<TqzChannelBase> Copy() const override;
    std::unique_ptr<qzc::Channel> ExportAPLChannel() const override;
    void ImportAPLChannel(const qzc::Channel& Channel) override;
    void Pack() override;
    void Reserve(int minSize) override;
    void SaveToStream(qz::BinaryWriter& W) const override;
    void LoadFromStream(qz::BinaryReader& R) override;
    using TqzChannelBase::LoadFromStream;
    using TqzChannelBase::SaveToStream;

    // Merges the samples of aData by x: overlapped samples of this channel give way to those of
    // aData; nothing changes when CountTestSamples samples of aData are found here already within
    // aMaxDiff. Both channels end up sorted.
    void Merge(TqzChannelXY& aData, int CountTestSamples, double aMaxDiff);
    // Moves the channel to another trigger time and offset, keeping every sample's absolute time
    // (a shift of at most 1 ms changes nothing).
    void ChangeTimeLine(TDateTime NewTriggerTime, double NewXOffset);
    // Takes over samples and description of an equidistant channel (x(i) = i * its xDelta).
    void GetFromChannelSimple(const TqzChannelSimple& SimpleChannel);

protected:
    void AssignTo(TPersistent* Dest) const override;
    // Room for one more sample at the end, growing both arrays together.
    void GrowForAppend(int ReserveSize);

    std::unique_ptr<TqzDoubleData> FcDataX;
    std::unique_ptr<TqzDoubleData> FcDataY;
};

// An XY channel that holds the status companion of a recorded channel; recognised by class.
class TqzChannelXYStatus : public TqzChannelXY {
    Q_OBJECT
public:
    using TqzChannelXY::TqzChannelXY;
};

// Time-stamped texts. The tuple's x and y are not specialised (every sample reads x = xOffset and
// y = 0); consumers read DataX and DataStrings. Records store the description only.
class TqzChannelStrings : public TqzChannelTuple {
    Q_OBJECT
public:
    explicit TqzChannelStrings(QObject* parent = nullptr);
    ~TqzChannelStrings() override;

    QStringList& DataStrings() { return FDataStrings; }
    const QStringList& DataStrings() const { return FDataStrings; }
    TqzDoubleData& DataX() { return *FDataX; }
    const TqzDoubleData& DataX() const { return *FDataX; }
    int Capacity() const { return FDataX->Capacity(); }

    // Appends text str at x value t (seconds after TriggerTime); no notification.
    void AppendString(double t, const QString& str);
    // Stored x + xOffset.
    virtual double GetOffsetX(int64_t Idx) const;

    void SetValueX(int64_t Index, double Value) override;
    int64_t GetCount() const override { return FDataStrings.size(); }
    void SetCount(int64_t Value) override;
    void Reserve(int minSize) override;

private:
    QStringList FDataStrings;
    std::unique_ptr<TqzDoubleData> FDataX;
};

namespace qz {
// An index of the 32-bit arrays: indexes beyond them become -1, which the arrays refuse.
inline int arrayIndex(int64_t i)
{
    return (i < 0 || i > INT32_MAX) ? -1 : static_cast<int>(i);
}
} // namespace qz
