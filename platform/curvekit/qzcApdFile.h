#pragma once

// The kit's file container: the ten bytes "DAZEDE-APD", then records up to the end of the file.
// Each record is a type byte, for data records a short channel index, a length field and a body.
// The channel data of a channel array (.ged files) and the control's settings (the ".apl" member
// of a saved view) share this container. All multi-byte values are little-endian.
//
// Reading is bounded: every length and count is checked against the bytes left, and counts that
// expand without bytes behind them (gaps, 0-bit blocks) are limited by the size of the file.

#include "platform/curvekit/qzcChannel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QSaveFile;

namespace qzc {

namespace apd {

inline constexpr char kMagic[] = "DAZEDE-APD";
constexpr int kMagicSize = 10;

// Record types.
enum : uint8_t {
    ChannelHeader = 8,
    XByteScaled = 17,
    YByteScaled = 18,
    XInt16Scaled = 21,
    YInt16Scaled = 22,
    XInt32Scaled = 25,
    YInt32Scaled = 26,
    XFloat = 29,
    YFloat = 30,
    XDouble = 33,
    YDouble = 34,
    XDeltaPacked = 35,
    YDeltaPacked = 36,
    XPacked = 37,
    YPacked = 38,
    Gap = 39,
};

// True for the record types that carry a short channel index before the length field.
bool hasChannelIndex(uint8_t type);
// True for the data block types that hold x values (of an x/y channel).
bool isXBlock(uint8_t type);
bool isDataBlock(uint8_t type);

} // namespace apd

// Bounds for what a reader builds from untrusted bytes.
struct ApdLimits {
    int64_t maxSamplesPerChannel = int64_t(1) << 28;
    // All channels together: gap records and zero-bit blocks make many samples of a few bytes, so
    // a small file could otherwise ask for the per-channel bound in every one of its channels.
    int64_t maxSamplesTotal = int64_t(1) << 29;
    // Gap records and zero-bit blocks add values without bytes behind them (a gap of 2^32 - 1
    // samples takes eight bytes). All of them together may add at most
    // max(expandFloor, expandPerByte * file size) values, so that a tiny file never asks for more
    // than some ten megabytes; files whose constant runs or gaps outgrow that are refused.
    int64_t expandFloor = int64_t(1) << 22;
    int64_t expandPerByte = 8192;
};

// One record as found in the bytes: its body is bytes [offset, offset + length) of the file.
struct ApdRecord {
    uint8_t type = 0;
    int channel = -1; // the short index of data records; -1 for the others
    qsizetype offset = 0;
    qsizetype length = 0;
};

// Walks the records of a container. The constructor checks the ten header bytes; next() raises
// qzc::ReadError for a record that runs past the end.
class ApdReader {
public:
    explicit ApdReader(QByteArray data);
    bool next(ApdRecord& rec);
    QByteArrayView body(const ApdRecord& rec) const
    {
        return QByteArrayView(m_data.constData() + rec.offset, rec.length);
    }
    const QByteArray& data() const { return m_data; }
    void rewind() { m_pos = apd::kMagicSize; }

private:
    QByteArray m_data;
    qsizetype m_pos = apd::kMagicSize;
};

// Builds a container in memory.
class ApdWriter {
public:
    ApdWriter();
    // Type, length field, body.
    void writeRecord(uint8_t type, QByteArrayView body);
    // Type, short channel index, length field, body.
    void writeChannelRecord(uint8_t type, int channel, QByteArrayView body);
    void writeChannelHeader(int index, const Channel& ch);
    // The data blocks of a channel: x values of an x/y channel, then the y values run by run with
    // gap records for missing samples (NaN).
    void writeChannelData(int index, const Channel& ch);
    void writeChannelArray(const ChannelArray& arr);
    const QByteArray& bytes() const { return m_out; }

private:
    void writeRun(int index, bool xValues, const double* v, size_t n, int saveType);
    QByteArray m_out;
};

// The body of a channel header record (type 8) and its decoding.
QByteArray encodeChannelHeader(int index, const Channel& ch);
int decodeChannelHeader(QByteArrayView body, Channel& ch); // returns the index

// Decodes one data block body, appending its samples to `out`; `room` is how many samples the
// channel may still take, `expandRoom` how many of them may come from a zero-bit block (values
// without bytes behind them); qzc::ReadError beyond. Returns the number of such values added.
int64_t decodeDataBlock(uint8_t type, QByteArrayView body, std::vector<double>& out, int64_t room,
    int64_t expandRoom = std::numeric_limits<int64_t>::max());

// Builds the channels of a container (records other than channel data are passed over).
void readChannelArray(ApdReader& reader, ChannelArray& arr, const ApdLimits& limits = {});
// Number of records of the types 1, 8 and 67.
int countObjects(ApdReader& reader);

// Bit packing as the container stores it: most significant bit first, across byte boundaries.
QByteArray packBits(const uint32_t* q, size_t count, int bits);

// The kit's file object: a container file opened for writing or reading.
class ApdFile {
public:
    ApdFile();
    ~ApdFile();
    void OpenForWrite(const QString& path);
    // Raises qzc::FileError when the file cannot be read and qzc::ReadError naming the file when it
    // is no container; LoadChannelArray and LoadAPDSettings name the file in their errors too.
    void OpenForRead(const QString& path, const ApdLimits& limits = {});
    void Close(); // writes the file when it was opened for writing
    bool isOpen() const { return m_writer || m_reader; }

    void SaveChannelArray(const ChannelArray& arr);
    void LoadChannelArray(ChannelArray& arr);
    int ObjectCount();

    // For the control's settings records.
    ApdWriter& writer();
    ApdReader& reader();
    const QString& path() const { return m_path; }
    // Runs `read` on the open file; an error it raises, or a lack of memory, becomes a
    // qzc::ReadError whose message names the file.
    void readNamingFile(const std::function<void()>& read);

private:
    QString m_path;
    ApdLimits m_limits;
    std::unique_ptr<ApdWriter> m_writer;
    std::unique_ptr<ApdReader> m_reader;
};

} // namespace qzc
