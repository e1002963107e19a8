#pragma once

// The live-data decoders of the seismic logger (and, with 8 values a row, of the valve monitoring
// and avalanche box apps) and of the vibration monitor and analog logger. Both formats are a
// header followed by rows of little-endian 32-bit floats, one column per app channel; they differ
// in the header only, so one base does the rest:
// - every call decodes exactly one reply of the device (the reader hands each reply over alone);
// - the bytes are read through qz::BinaryReader and released through TNuvoDevicesBufferLock, also
//   when decoding raises;
// - the first block on empty channels (judged by the first active channel's data) sets each
//   active channel's x spacing, trigger time and x offset: the trigger time is the header time,
//   its whole seconds, or a reference time of the app, and the x offset is the rest, so the first
//   sample's absolute time (trigger time plus x offset) is its header time;
// - announcement: every channel enters update mode, the values are appended (inactive channels
//   consume their column and get nothing), the virtual channels compute, each channel leaves
//   update mode with its integer tag and NotifyIndex1 = first new index, NotifyIndex2 = count, and
//   a data-appended notification, the process-wide variable list notifies once, and OnAppendData
//   fires per channel; a channel that received nothing (inactive) is not announced;
// - OnAppendData takes (sender, channel, first, last) like every TAppendDataEvent of the tree; the
//   older seismic decoder passed last before first, which listeners cannot tell apart from a
//   reversed range, so that order is not kept;
// - channels start with room for 100000 values; the room grows geometrically and always by at
//   least 5000 values, so long sessions do not copy their data over and over.

#include "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h"

#include <cstdint>
#include <optional>
#include <vector>

class TqzChannelSimple;
namespace qz {
class BinaryReader;
}

class TNuvoBlockDecoder : public TNuvoDevicesDataHandler {
    Q_OBJECT
public:
    explicit TNuvoBlockDecoder(TNuvoApp* owner);

    // An equidistant channel for every app channel (active or not): room for 100000 values, name,
    // unit and comment of the app channel, x unit "s", spacing 1, trigger time now (local).
    std::unique_ptr<TqzVariableBase> CreateChannel(TNuvoChannel& appChannel) override;
    // Renames through the handler (which tells the listeners) and copies comment and unit.
    void UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data) override;
    void AppendBufferToChannel(TNuvoDevicesBuffer& buffer) override;

    // Set by the app at each measurement start; nothing reads it.
    int SampleCounter = 0;

    static constexpr int InitialRoom = 100000;
    static constexpr int GrowStep = 5000;

public:
    struct Header {
        int64_t timeNs = 0;
        int64_t spacingNs = 0;
        int columns = 0; // values per row
        int size = 0; // bytes before the first row
        bool wholeSeconds = false; // the trigger time drops the fraction of a second (the x offset keeps it)
        bool zeroFill = false; // active channels beyond the columns get 0.0 per row
        std::optional<int64_t> referenceNs; // when set: the trigger time (ns since 1970 UTC)
    };

protected:
    // Reads the header of a block of `count` bytes; false (after logging why) when the block
    // cannot carry values for this app.
    virtual bool ReadHeader(qz::BinaryReader& reader, int count, Header& header) = 0;
    // Blocks shorter than this wait in the buffer for the next call, unless ShortBlockComplete
    // says that the bytes waiting (fewer than MinimumBlock) are a whole block already.
    virtual int MinimumBlock() const = 0;
    virtual bool ShortBlockComplete(TNuvoDevicesBuffer& buffer, int count);

    int appChannelCount() const;

private:
    std::vector<float> m_rows; // reused between blocks
};

// Seismic block: int64 time (ns since 1970 UTC), 4 unused bytes, uint32 spacing (ns), then rows of
// BufferElementCount floats. Blocks of 31 bytes or fewer wait (the smallest block is 48 bytes).
// Values of positions at or beyond the app's channels are consumed and dropped; the trigger time
// keeps whole seconds and the x offset the fraction.
class TNuvoDezOdiDataHandler : public TNuvoBlockDecoder {
    Q_OBJECT
public:
    explicit TNuvoDezOdiDataHandler(TNuvoApp* owner, int bufferElementCount = 8);
    int BufferElementCount() const { return m_elements; }
    void SetBufferElementCount(int v) { m_elements = v; }

protected:
    bool ReadHeader(qz::BinaryReader& reader, int count, Header& header) override;
    int MinimumBlock() const override { return 32; }

private:
    int m_elements;
};

// Vibration block: int64 time (ns since 1970 UTC), 4 reserved bytes, int64 spacing (ns), uint16
// column count n, then rows of n floats. A block of 0 columns or of more columns than the app has
// channels is refused with an error line and gives no values; blocks under 32 bytes wait unless
// they already hold a whole row (one row of up to two columns is shorter than 32 bytes). Active
// channels beyond the columns get 0.0 for each row.
class TNuvoVibrationDataHandler : public TNuvoBlockDecoder {
    Q_OBJECT
public:
    explicit TNuvoVibrationDataHandler(TNuvoApp* owner);

protected:
    bool ReadHeader(qz::BinaryReader& reader, int count, Header& header) override;
    int MinimumBlock() const override { return 32; }
    bool ShortBlockComplete(TNuvoDevicesBuffer& buffer, int count) override;
};

// The same decoder under the names of the two apps that use it.
class TNuvoDIN4150DataHandler : public TNuvoVibrationDataHandler {
    Q_OBJECT
public:
    using TNuvoVibrationDataHandler::TNuvoVibrationDataHandler;
};

class TNuvoAnalogDataHandler : public TNuvoVibrationDataHandler {
    Q_OBJECT
public:
    using TNuvoVibrationDataHandler::TNuvoVibrationDataHandler;
};
