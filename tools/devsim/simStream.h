#pragma once

// The live-data stream of an app target: the app's open, poll and close commands, each poll
// answered with a definite-length block ("#<n><length><bytes>") of the samples measured since the
// last poll, preceded by their count and a comma unless the format is raw.
//
// Scenario, in an app ("stream", every member optional):
//   { "open": "MEAS:DATA:OPEN 1", "poll": "MEAS:DATA? 1", "close": "MEAS:DATA:CLOSE 1",
//     "format": "samplecount" | "raw",
//     "channels": 1,               records of one little-endian double per channel
//     "samplesPerPoll": 100,       the same number every poll (deterministic)
//     "trailer": true,             a line feed after the block
//     "block": "seismic" | "vibration" | "records" | "sent",  app data instead of double records (below)
//     "frames": [ [status, value1, value2, value3], ... ],  the SENT frames, taken in turn
//     "columns": 8, "recordPrefix": 0, "spacingNs": 2000000, "startNs": 1700000000123456789,
//     "faults": { "<poll number, from 1>": "<fault>" } }
// Sample k of channel c has the value k + 1000000 * c, so a reader's data shows every lost or
// doubled sample. With "block" each poll is one data block of the app formats, its rows of
// little-endian floats (the same values, rounded to float), its header telling the time of its
// first row (startNs + k * spacingNs) and the spacing: "seismic" int64 time, 4 unused bytes, uint32
// spacing, then rows of "columns" values; "vibration" int64 time, 4 reserved bytes, int64
// spacing, uint16 column count, then the rows; "records" header-less records of "recordPrefix"
// zero bytes and then "columns" little-endian floats (the same values); "sent" one 16-byte SENT
// frame a sample (int64 time, uint16 status and three uint16 values from "frames"), stamped from
// startNs or, without it, from the simulator's clock at the first poll. Faults, whose poll
// delivers none of its samples (the next poll does):
//   "err" a text reply "ERR" (and an entry on the error queue), "badhash" no digit after "#",
//   "badlength" a length that is no number, "nohash" no "#" after the count, "empty" the count 0
//   and a line feed, "zero" an empty block, "overflow" a block of 4,000,000 bytes, "silence" no
//   reply at all. Chunked, late or dropped replies come from the target's "faults" as for any
//   command.

#include "tools/devsim/simTarget.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace devsim {

class Stream {
public:
    explicit Stream(const nlohmann::json& spec);
    // Answers the stream's commands on the target (which must outlive nothing of this object's
    // handlers: they share it).
    static void install(const std::shared_ptr<Stream>& stream, Target& target);

private:
    Response poll(Target& target);
    QByteArray block(const QByteArray& payload) const;
    QByteArray appBlock(int rows);
    QByteArray floatRecords(int rows);
    QByteArray sentBlock(int frames);

    QString m_open;
    QString m_poll;
    QString m_close;
    bool m_raw = false;
    int m_channels = 1;
    int m_samplesPerPoll = 100;
    bool m_trailer = true;
    std::map<int, QString> m_faults;
    QString m_block; // empty: double records
    int m_columns = 8;
    qint64 m_spacingNs = 2000000;
    qint64 m_startNs = 0;
    int m_recordPrefix = 0;
    std::vector<std::array<quint16, 4>> m_frames;
    int m_polls = 0;
    qint64 m_next = 0; // the index of the next sample
};

} // namespace devsim
