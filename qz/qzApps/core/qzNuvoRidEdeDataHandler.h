#pragma once

// The live data of the CAN logger (main version 3 on): each reply to "CAN:AIN?" holds blocks of
// [u16 signal id][i32 sample count n][n x (f64 time in ms since 1970 UTC, f64 value)], little-endian,
// back to back. Each app channel (TNuvoRidEdeChannel) gets an XY variable: x in seconds since the
// channel's first sample (whose time in ms is kept in the variable's tTag, and as its trigger
// time), y the value.
//
// - Every call takes one whole reply of the reader: a reply shorter than a block header (1 to 5
//   bytes) is dropped with one error line, so that it cannot spoil the header of the next reply;
//   everything is consumed, also when decoding stops early.
// - Nothing outside the locked bytes is read: a negative count, or a header or samples reaching
//   past the end, ends the decoding of that reply with an error line (the samples before stay).
// - Samples of an id no channel has are skipped (UnknownSignal: a warning each here); the blocks
//   after still count.
// - Channels are found through a hash of their signal ids, built once per reply; every channel
//   is in update mode for the whole reply and announced once (index tag, notification indexes,
//   data-appended notification), then the process-wide variable list, then OnAppendData per
//   channel that received values.

#include "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h"

#include <QHash>

#include <cstdint>

class TNuvoRidEdeDataHandler : public TNuvoDevicesDataHandler {
    Q_OBJECT
public:
    explicit TNuvoRidEdeDataHandler(TNuvoApp* owner);

    // An XY variable with room for 10000 values, the channel's name and unit, x unit "s".
    std::unique_ptr<TqzVariableBase> CreateChannel(TNuvoChannel& appChannel) override;
    void UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data) override;
    void AppendBufferToChannel(TNuvoDevicesBuffer& buffer) override;

    // The variable of the first app channel whose signal id is `id`; null when none.
    TqzVariableBase* FindChannelBySignalID(uint16_t id) const;

protected:
    // A block of `samples` values of an id that no channel has; they are skipped.
    virtual void UnknownSignal(uint16_t id, int32_t samples);

public:
    static constexpr int HeaderSize = 6;
    static constexpr int SampleSize = 16;
    static constexpr int InitialRoom = 10000;
};
