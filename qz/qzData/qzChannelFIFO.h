#pragma once

// Ring-buffer channels: they keep the newest samples of an endless live stream in a fixed storage
// while their absolute indexes keep counting, so that a live view addresses samples by an index
// that never jumps back.
//
// The sample with absolute index k sits at storage position k mod capacity. Count is the number of
// samples ever pushed (LastIndex + 1); FirstIndex .. LastIndex (inclusive) are the samples still
// held. Indexes are 64-bit, so long live measurements never overflow them. A push is constant time
// and never allocates: the storage is allocated once and reused.
//
// Copy, the curve-kit exports, CalcMinMaxY and the text dump give the samples held in time order
// (oldest first), also after the ring has wrapped. Records store the whole storage in storage
// order, as the parent kind's record; the ring state is not stored, so a ring read back is empty.

#include "qz/qzData/qzChannels.h"

#include <cstdint>

namespace qz {

// Where a ring of `capacity` storage places stands: the absolute indexes of the oldest and the
// newest sample held and the storage place of the newest (-1 while empty).
struct FifoRing {
    int writePointer = -1;
    int64_t firstIndex = 0;
    int64_t lastIndex = -1;
    int capacity = 1;

    // Empties the ring; the capacity stays.
    void clear()
    {
        writePointer = -1;
        firstIndex = 0;
        lastIndex = -1;
    }
    // Takes another ring's position, not its capacity.
    void takePosition(const FifoRing& other)
    {
        writePointer = other.writePointer;
        firstIndex = other.firstIndex;
        lastIndex = other.lastIndex;
    }
    // Counts one more sample and returns the storage place it goes to.
    int advance()
    {
        ++writePointer;
        ++lastIndex;
        if (writePointer >= capacity)
            writePointer = 0;
        if (writePointer < lastIndex)
            ++firstIndex;
        return writePointer;
    }
    // How many samples the ring holds.
    int64_t held() const { return lastIndex - firstIndex + 1; }
    int place(int64_t index) const { return static_cast<int>(index % capacity); }
    bool holds(int64_t index) const { return index >= firstIndex && index <= lastIndex; }
};

} // namespace qz

class TqzChannelSimpleFIFO : public TqzChannelSimple {
    Q_OBJECT
public:
    static constexpr int DefaultCapacity = 1000;

    // A storage of aSize samples (at least 1).
    explicit TqzChannelSimpleFIFO(int aSize = DefaultCapacity, QObject* parent = nullptr);
    ~TqzChannelSimpleFIFO() override;

    // Adds the newest sample and sends qzvDataAppended (NotifyIndex1/2 are left as they are).
    void Push(double Value);
    int AbsolutIndexToFIFOIndex(int64_t Index) const { return FRing.place(Index); }
    int RingCapacity() const { return FRing.capacity; }
    int WritePointer() const { return FRing.writePointer; }

    double GetValueY(int64_t Index) const override;
    // Refused: a ring is written by Push only.
    void SetValueY(int64_t Index, double Value) override;
    int64_t GetCount() const override { return FRing.lastIndex + 1; }
    void SetCount(int64_t Value) override;
    int64_t GetFirstIndex() const override { return FRing.firstIndex; }
    int64_t GetLastIndex() const override { return FRing.lastIndex; }
    // A sample the ring holds and its storage still backs.
    bool ValidIndex(int64_t Idx) const override { return Backed().holds(Idx); }

    void Sort() override;
    // Empties the ring (no notification; the storage stays).
    void Clear() override;
    // Grows the storage to at least minSize and empties the ring.
    void Reserve(int minSize) override;
    // The storage is the ring: it keeps its size.
    void Pack() override { }
    // A TqzChannelSimple with the samples held, oldest first; its xOffset is moved so that every
    // sample keeps its x value.
    std::unique_ptr<TqzChannelBase> Copy() const override;
    std::unique_ptr<qzc::Channel> ExportAPLChannel() const override;
    // The imported values become the storage; the ring starts empty over them.
    void ImportAPLChannel(const qzc::Channel& Channel) override;
    void LoadFromStream(qz::BinaryReader& R) override;
    using TqzChannelSimple::LoadFromStream;

protected:
    void AssignTo(TPersistent* Dest) const override;
    void StorageReplaced() override;

private:
    void ResetStorage();
    // The ring as far as the storage still backs it: a storage that was shrunk behind the ring's
    // back (through Data()) backs no sample.
    qz::FifoRing Backed() const;

    qz::FifoRing FRing;
};

class TqzChannelXYFIFO : public TqzChannelXY {
    Q_OBJECT
public:
    static constexpr int DefaultCapacity = 1000;

    explicit TqzChannelXYFIFO(int aSize = DefaultCapacity, QObject* parent = nullptr);
    ~TqzChannelXYFIFO() override;

    // Add the newest sample (x value, or absolute Unix time t) and send qzvDataAppended.
    void PushXY(double x, double y);
    void PushTY(double t, double y);
    int AbsolutIndexToFIFOIndex(int64_t Index) const { return FRing.place(Index); }
    int RingCapacity() const { return FRing.capacity; }
    int WritePointer() const { return FRing.writePointer; }

    // Push; ReserveSize is ignored.
    void AppendXY(double x, double y) override { PushXY(x, y); }
    void AppendXY(double x, double y, int) override { PushXY(x, y); }
    void AppendTY(double t, double y) override { PushTY(t, y); }
    void AppendTY(double t, double y, int) override { PushTY(t, y); }

    double GetValueX(int64_t Index) const override;
    double GetValueY(int64_t Index) const override;
    void SetValueX(int64_t Index, double Value) override;
    void SetValueY(int64_t Index, double Value) override;
    int64_t GetCount() const override { return FRing.lastIndex + 1; }
    void SetCount(int64_t Value) override;
    int64_t GetFirstIndex() const override { return FRing.firstIndex; }
    int64_t GetLastIndex() const override { return FRing.lastIndex; }
    // A sample the ring holds and its storage still backs.
    bool ValidIndex(int64_t Idx) const override { return Backed().holds(Idx); }
    // The absolute index of the last sample with x <= xVal (the ring is filled in ascending x);
    // -1 when empty, FirstIndex for a value before the oldest sample.
    int64_t FindX_LE(double xVal) const override;

    // Refused: a ring is written by its pushes only. Merge, which inserts and deletes, is refused
    // with them before it changes anything.
    void Insert(int64_t StartIdx, const TqzChannelTuple& aData) override;
    void Delete(int64_t StartIdx, int64_t aCount) override;
    void Cut(int64_t StartIdx, int64_t EndIdx) override;

    void Sort() override;
    void Clear() override;
    void Reserve(int minSize) override;
    // The storage is the ring: it keeps its size.
    void Pack() override { }
    // A TqzChannelXY with the samples held, oldest first.
    std::unique_ptr<TqzChannelBase> Copy() const override;
    std::unique_ptr<qzc::Channel> ExportAPLChannel() const override;
    // The imported values become the storage; the ring starts empty over them.
    void ImportAPLChannel(const qzc::Channel& Channel) override;
    void LoadFromStream(qz::BinaryReader& R) override;
    using TqzChannelXY::LoadFromStream;

protected:
    void AssignTo(TPersistent* Dest) const override;
    void StorageReplaced() override;

private:
    void ResetStorage();
    void PushStored(double storedX, double y);
    qz::FifoRing Backed() const;

    qz::FifoRing FRing;
};
