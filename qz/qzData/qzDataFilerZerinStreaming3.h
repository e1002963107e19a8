#pragma once

// Stream format version 3 (read only): equidistant float or double channels in records that carry
// an absolute time stamp in the header's unit (ns, us or ms), a sample rate, a status word and
// packets of samples; an optional trailer sums up each channel.
//
// Record (little-endian), fields in this order:
//   channel number (u16; 0xFFFF ends the data), flags (u8)
//   0x80  skip length (u32): the record is nothing but these many bytes
//   0x01  time stamp (i64, header unit)
//   0x02  rate a, b (u32 each): increment = 10^9 x b / a ns
//   0x04 or 0x08  status word (u32)
//   0x10  count (u16; 1 when absent)
//   0x40  count samples: with 0x20 each a u16 increment count first, then the value
//
// The data end at the trailer when the file has one. A file whose "byte_order" is "big" is
// refused: nothing in it says which fields follow that order.

#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzZerinStreamChannel.h"

#include <pugixml.hpp>

#include <cstdint>
#include <vector>

enum EHighResTime {
    htUnknwon,
    htMS,
    htUS,
    htNS,
};

enum EByteOrder {
    UNKNOWN_Endian,
    LITTLE_Endian,
    BIG_Endian,
};

class TqzZerinFileInfoYlf3 : public TqzZerinFileInfo {
public:
    EHighResTime HighresTime = htNS;
    int Version = 1;
    EByteOrder ByteOrder = LITTLE_Endian;
    bool HasTrailer = false;

    // A time stamp of the file in ns; EReadError when it leaves 64 bits.
    int64_t Timestamp2ns(int64_t t) const;
    TDateTime Timestamp2DT(int64_t t) const;
};

class TqzZerinStream3TrailerChannel {
public:
    QString LastUTC;
    uint64_t FirstNs = 0;
    QString FirstUTC;
    int ChannelIndex = -1;
    uint32_t Segments = 0;
    uint32_t SampleCount = 0;
    uint64_t LastNs = 0;
};

class TqzZerinStream3Trailer {
public:
    uint64_t FinalizedUTC = 0;
    QString Reason;
    std::vector<TqzZerinStream3TrailerChannel> Channels;
};

// An equidistant channel of version 3 and, with ImportStatusChannel, its ".status" channel.
class TqzZerinStream3ChannelBase : public TqzZerinStreamChannel {
public:
    explicit TqzZerinStream3ChannelBase(TqzDataFilerZerinStreaming* aOwner);

    QString PhysicalDimension;
    double ScaleFactor = 1;
    double Offset = 0;
    TqzZerinFileInfoYlf3 FileInfoYlf3; // the interpreter's own copy
    uint32_t StaticLength = 0;
    TZerinTypeKind DynamicLength = otkUnknown;

    void InitByXML(const pugi::xml_node& node) override;
    bool Prepare() override;

    // Bytes of one sample of a packet (with or without its u16 increment count).
    int64_t Stride(bool increments) const;
    // Appends `count` samples at p; with increments the time stamp grows by each sample's count of
    // increments, else by count increments after the packet.
    void AppendSamples(const unsigned char* p, int count, bool increments);
    // The rate record: the increment and the data channel's x delta.
    void SetRate(uint32_t a, uint32_t b);
    // The status record: a status sample and, with bit 0x2000, the trigger moved so that the next
    // sample falls on the current time stamp.
    void SetStatus(uint32_t status);
    // Before the first sample: the data channel's x offset is its distance to the file's start.
    void StartSamples();

protected:
    virtual TqzDataType ValueType() const = 0;
    // `count` values at p, `stride` bytes apart, scaled into dst.
    virtual void DecodeValues(const unsigned char* p, int64_t stride, int count, double* dst) const = 0;
    int ValueSize() const { return TqzDataHelper::DataElementSize(ValueType()); }
    // Seconds from the file's start to a time stamp (ns).
    double XOf(int64_t ns) const;

    TqzChannelSimple* FData = nullptr; // owned by the reader
    TqzChannelXY* FStatus = nullptr; // owned by the reader; null without status channel
};

class TqzZerinStream3ChannelFloat : public TqzZerinStream3ChannelBase {
public:
    using TqzZerinStream3ChannelBase::TqzZerinStream3ChannelBase;
    const char* ClassName() const override { return "TqzZerinStream3ChannelFloat"; }

protected:
    TqzDataType ValueType() const override { return odtFloat; }
    void DecodeValues(const unsigned char* p, int64_t stride, int count, double* dst) const override;
};

class TqzZerinStream3ChannelDouble : public TqzZerinStream3ChannelBase {
public:
    using TqzZerinStream3ChannelBase::TqzZerinStream3ChannelBase;
    const char* ClassName() const override { return "TqzZerinStream3ChannelDouble"; }

protected:
    TqzDataType ValueType() const override { return odtDouble; }
    void DecodeValues(const unsigned char* p, int64_t stride, int count, double* dst) const override;
};

class TqzDataFilerZerinStreaming3 : public TqzDataFilerZerinStreaming {
    Q_OBJECT
public:
    explicit TqzDataFilerZerinStreaming3(const QString& aFilename = QString());
    ~TqzDataFilerZerinStreaming3() override;

    double DefaultFillValue() const { return FDefaultFillValue; }
    void SetDefaultFillValue(double Value) { FDefaultFillValue = Value; }
    const TqzZerinStream3Trailer& Trailer() const { return FTrailer; }
    pugi::xml_document& TrailerXML() { return FTrailerXML; }
    const TqzZerinFileInfoYlf3& InfoYlf3() const { return FInfoYlf3; }

    // True when the data end inside a record as well (logged, Partial); a channel number without
    // interpreter, a rate with a = 0, a time beyond 64 bits and a damaged trailer raise.
    [[nodiscard]] bool Load() override;
    void CreateChannelInterpreters() override;

protected:
    void ReadHeaderFacts() override;

private:
    void ReadTrailer();
    void ReadRecords3(qint64 end);

    double FDefaultFillValue = 0;
    pugi::xml_document FTrailerXML;
    TqzZerinStream3Trailer FTrailer;
    TqzZerinFileInfoYlf3 FInfoYlf3;
    qint64 FTrailerPos = -1; // where the trailer's text starts; -1 without trailer
};
