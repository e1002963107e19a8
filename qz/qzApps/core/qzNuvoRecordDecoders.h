#pragma once

// The live-data decoders of the apps whose replies are plain fixed-size records of little-endian
// 32-bit floats without a header: the Kolvane logger (40-byte records, eight values from byte 8)
// and the drives logger (8-byte records, two values). A shared base does the work:
// - fewer bytes than one record wait in the buffer; otherwise the buffer is locked with the record
//   size, so only whole records are taken and an incomplete last record waits for the next call;
// - value of column i = raw float x ScalingFactor + Offset of app channel i, appended to that
//   channel's data (channels beyond the app's channels or without data get nothing);
// - one announcement per reply: every channel enters update mode, the values are appended, the
//   virtual channels compute, each channel leaves update mode with its integer tag and
//   NotifyIndex1 = first new index, NotifyIndex2 = count and a data-appended notification, the
//   process-wide variable list notifies once and OnAppendData fires (first, last) per channel;
// - nothing raises out of the decoder: a failure is logged at error level and the bytes locked
//   are consumed;
// - channels start with room for 100000 values and grow geometrically, always by at least 5000.

#include "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h"

#include <cstdint>

class TqzChannelSimple;

class TNuvoRecordDecoder : public TNuvoDevicesDataHandler {
    Q_OBJECT
public:
    TNuvoRecordDecoder(TNuvoApp* owner, int recordSize, int valueOffset, int columns, bool activeOnly);

    // An equidistant channel for every app channel: room for 100000 values, name, unit and comment
    // of the app channel, x unit "s", the x step of XStep(), trigger time now (local).
    std::unique_ptr<TqzVariableBase> CreateChannel(TNuvoChannel& appChannel) override;
    // Renames through the handler (which tells the listeners), copies comment and unit and sets
    // the x step again.
    void UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data) override;
    void AppendBufferToChannel(TNuvoDevicesBuffer& buffer) override;

    int RecordSize() const { return m_recordSize; }
    int Columns() const { return m_columns; }

    // Reset by the app at each measurement start; nothing reads it.
    int SampleCounter = 0;

    static constexpr int InitialRoom = 100000;
    static constexpr int GrowStep = 5000;

protected:
    // The x step of new and updated channels (seconds).
    virtual double XStep() const { return 1.0; }

private:
    void decode(const char* data, int records);

    int m_recordSize;
    int m_valueOffset;
    int m_columns;
    bool m_activeOnly; // inactive app channels get no values (they keep their column)
};

// Kolvane: 40-byte records, 8 bytes not read, then the raw values of channels 1 to 8. Only active
// channels receive values; the x step is the app's sample interval.
class TNuvoKolvaneDataHandler : public TNuvoRecordDecoder {
    Q_OBJECT
public:
    explicit TNuvoKolvaneDataHandler(TNuvoApp* owner);
    static constexpr int kRecordSize = 40;

protected:
    double XStep() const override;
};

// Drives logger: 8-byte records, the raw values of inputs 1 and 2. The records carry no time:
// the channels keep x step 1 and their creation time.
class TNuvoZaveriDavDataHandler : public TNuvoRecordDecoder {
    Q_OBJECT
public:
    explicit TNuvoZaveriDavDataHandler(TNuvoApp* owner);
    static constexpr int kRecordSize = 8;
};
