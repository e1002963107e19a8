#pragma once

// Builds stream files byte by byte: the header of given channels, single blocks of any type (also
// those our writer never writes), the headers of versions 1 to 3 (which nothing of ours writes),
// and whole recordings of a given size and shape for tests, benchmarks and fuzz seeds.
// Independent of the readers, so that tests do not check a reader against itself.

#include "qz/qzData/qzDataHelper.h"

#include <QByteArray>
#include <QDir>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <vector>

namespace qz::ylfgen {

struct ChannelSpec {
    QString name;
    QString unit;
    QString comment;
    QString dataType = QStringLiteral("double"); // as the header writes it
    QString channelType = QStringLiteral("scalar");
    int64_t timeIncrement = 0; // ns; > 0: equidistant
    int index = 1; // < 0: no "index" attribute
    int sizeOfLengthValue = 4;
};

inline constexpr int64_t DefaultStartNs = 1706704496000000000LL; // 2024-01-31T12:34:56Z

// First line and header. `extraXml` goes into the root element after "channels" (e.g. infos).
QByteArray headerBytes(const std::vector<ChannelSpec>& channels,
    const QString& createdUtc = QStringLiteral("2024-01-31T12:34:56Z"),
    const QString& creator = QStringLiteral("ylfgen"), const QByteArray& extraXml = {});

// Little-endian body builder.
class Bytes {
public:
    Bytes& u8(uint8_t v) { return put(&v, 1); }
    Bytes& u16(uint16_t v) { return put(&v, 2); }
    Bytes& u32(uint32_t v) { return put(&v, 4); }
    Bytes& i32(int32_t v) { return put(&v, 4); }
    Bytes& i64(int64_t v) { return put(&v, 8); }
    Bytes& u64v(uint64_t v) { return put(&v, 8); }
    Bytes& f64(double v) { return put(&v, 8); }
    Bytes& raw(const QByteArray& b)
    {
        m_b.append(b);
        return *this;
    }
    // One value of the data type (gpslocation: use gps()).
    Bytes& value(TqzDataType type, double v);
    Bytes& gps(double latitude, double longitude, double altitude)
    {
        return f64(latitude).f64(longitude).f64(altitude);
    }
    const QByteArray& bytes() const { return m_b; }
    operator QByteArray() const { return m_b; }

private:
    Bytes& put(const void* p, int n)
    {
        m_b.append(static_cast<const char*>(p), n);
        return *this;
    }
    QByteArray m_b;
};

// Versions 1 to 3: one channel element; its attributes are written in this order.
struct LegacyChannel {
    QString type; // "tsv_double", "double", "float", ...
    QString oid;
    int index = 0; // < 0: no "index" attribute
    QString unit; // "physicalunit"; empty: none
    QString comment; // empty: none
    QByteArray extra = {}; // further attributes as written, e.g. ` scale="2"`
};

inline constexpr int64_t DefaultStartMs = DefaultStartNs / 1000000;

// First line ("ZERIN_STREAM_FORMAT<version>") and header of versions 1 to 3. `rootAttributes`
// go into the document element as written (creator, start, zone, and for version 3 the time
// unit and byte order).
QByteArray legacyHeaderBytes(int version, const std::vector<LegacyChannel>& channels,
    const QByteArray& rootAttributes = "creator=\"ylfgen\" created_utc=\"1706704496000\" "
                                       "created_timezoneoffset=\"3600000\"");

// The last 40 bytes of a version 3 file with a trailer at `position` (marker, "=", position,
// zero padding).
QByteArray legacyTrailerTail(int64_t position, const QByteArray& marker = "ZERIN_STREAM_END");

// One block: the index, the length field of `lengthWidth` bytes (2 or 4; any other: none) and
// the body. `declaredLength` < 0 writes the body's own length.
QByteArray block(uint16_t index, const QByteArray& body, int lengthWidth = 4, int64_t declaredLength = -1);

// Shapes of generated recordings.
enum class Shape {
    EquidistantBulk, // doubles in blocks of a million values
    XYBulk, // time-stamped doubles in blocks of 256 Ki samples
    XYSinglePerBlock, // one time-stamped double per block, as devices write them
    AllTypes, // every data type and block type, GPS and text, in small blocks
    Version1Records, // version 1: tsv_double, tv_double and tsv_bool records round robin
    Version2Records, // version 2: one double channel a record, mostly increments and values
    Version3Packets, // version 3: float and double channels, packets of 1000 samples
};

struct Options {
    Shape shape = Shape::EquidistantBulk;
    int64_t targetBytes = 1 << 20; // the file ends after the block that reaches this size
    int channels = 4;
    uint32_t seed = 1;
    int64_t startNs = DefaultStartNs;
};

struct Result {
    int64_t bytes = 0;
    int64_t samples = 0; // values of all channels (a GPS sample counts once)
    int64_t blocks = 0;
};

Result generate(QIODevice& out, const Options& options);
Result generateFile(const QString& path, const Options& options);
QByteArray generateBytes(const Options& options, Result* result = nullptr);

// The seed corpus of the fuzz targets of the stream format: small recordings of every shape, a
// file our writer wrote from them, framing and time edge cases (dir/ylf4/), and a channel record
// of every channel kind (dir/channelrecord/). Returns the number of files written.
int writeFuzzSeeds(const QDir& dir);

} // namespace qz::ylfgen
