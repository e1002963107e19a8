#pragma once

// Stream format versions 1 and 2 (read only): short records, each for one channel, read through
// the reader's buffer and decoded by the channel's interpreter into XY channels, with a ".status"
// channel of the status words where the record carries one.
//
// Version 1 record: channel number (i16), then the interpreter's payload:
//   tv_double   time (i64 ms), value (f64)                      16 bytes
//   tsv_double  time, status (i32), value (f64)                 20 bytes
//   tsv_int32   time, status, value (i32)                       16 bytes
//   tsv_uint32  time, status, value (u32)                       16 bytes
//   tsv_bool    time, status, value (one byte)                  13 bytes
//   tsv_void    time, status                                    12 bytes
//   tsv_string  time, status, text length L (i32), L bytes      16 + L bytes
//   tv_double_array  time, count n (i32), n values (f64)        12 + 8n bytes, skipped
// Version 2 record: flags; channel number (i16) with 0x01, else the previous record's; time
// (i64 ms) with 0x02, else an increment (u8 ms) on the channel's last time; 4 bytes skipped with
// 0x04; value (f64) with 0x08, else the channel's last value.
//
// A sample's x is its time after the file's start (UnixStartTimeUTC), in seconds.

#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzPageMaker.h"
#include "qz/qzData/qzZerinStreamChannel.h"

// One record of version 1 (or a tsv_string, whose text follows): the time, the status word when
// the type carries one, the value when it carries one.
class TqzZerinStreamChannelV1 : public TqzZerinStreamChannel {
public:
    // The payloads the record loop decodes in place, without a call per record: those of a fixed
    // length, and the records of version 2. Variable: ReadData decodes (texts, arrays).
    enum class Layout : uint8_t { TvDouble, TsvDouble, TsvInt32, TsvUInt32, TsvBool, TsvEvent, Version2, Variable };

    TqzZerinStreamChannelV1(TqzDataFilerZerinStreaming* aOwner, Layout aLayout, bool aHasStatus, bool aHasUnit);

    bool Prepare() override;
    void InitByXML(const pugi::xml_node& node) override;

    Layout RecordLayout() const { return FLayout; }
    // The payload's length of a fixed layout of version 1 (0 for the others).
    int PayloadLength() const { return FPayloadLength; }
    // Decodes the whole payload of the fixed layout L at p (defined where the record loop is).
    template <Layout L> void Decode(const unsigned char* p);
    // Hands the samples' count over to the channels' arrays. The record loop keeps it to itself
    // while it runs; ReadData leaves it handed over.
    void SyncCounts();
    // While set, the arrays' pages are made ahead by `pages` (else on this thread as they fill).
    void SetPageMaker(TqzPageMaker* pages) { FPages = pages; }

protected:
    // x of a time stamp (ms) in seconds after the file's start.
    double XOf(int64_t t) const { return (static_cast<double>(t) - FFirstMs) / 1000.0; }
    // The index of the next sample of the main and, with ImportStatusChannel, the status channel:
    // the two grow together, so one count and one look at the room serve both.
    int Claim()
    {
        if (FFill.count >= FFill.limit) [[unlikely]]
            Grow();
        return FFill.count++;
    }
    // Writes sample n: (x, y) to the main channel, (x, status) to the status channel.
    void Put(int n, double x, double y, double status)
    {
        FFill.x[n] = x;
        FFill.y[n] = y;
        if (FFill.statusY) {
            FFill.statusX[n] = x;
            FFill.statusY[n] = status;
        }
    }
    // A payload of the fixed layout L from ReadData: its length, or Incomplete.
    template <Layout L> int ReadFixed(const unsigned char* buf, int avail);

    const Layout FLayout;
    const int FPayloadLength;
    const bool FHasStatus;
    const bool FHasUnit;
    double FFirstMs = 0;
    TqzChannelXY* FMain = nullptr; // owned by the reader
    TqzChannelXY* FStatus = nullptr; // owned by the reader; null without status channel

private:
    // Makes room ahead of the arrays' end: grows them when full, and has the pages of the next
    // samples made.
    void Grow();

    TqzPageMaker* FPages = nullptr;
    int FPagesTo = 0; // the arrays' pages below this index are made or asked for
    // The arrays of the main and the status channel, filled front to back up to `limit` without
    // growth; `count` samples are in each.
    struct Fill {
        static constexpr int Window = 1 << 16; // samples between two looks at the room (512 KB an array)
        static constexpr int Ahead = 1 << 19; // samples whose pages are asked for ahead
        static constexpr int Start = 1 << 12; // samples whose pages are made at once when not asked for
        double* x = nullptr;
        double* y = nullptr;
        double* statusX = nullptr;
        double* statusY = nullptr; // null without status channel
        int count = 0;
        int limit = 0;
    };
    Fill FFill;
};

class TqzZerinStreamChannel_TvDouble : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_TvDouble(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_TvDouble"; }
    int ReadData(const unsigned char* buf, int avail) override;
};

class TqzZerinStreamChannel_TsvDouble : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_TsvDouble(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_TsvDouble"; }
    int ReadData(const unsigned char* buf, int avail) override;
};

class TqzZerinStreamChannel_TsvInt32 : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_TsvInt32(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_TsvInt32"; }
    int ReadData(const unsigned char* buf, int avail) override;
};

class TqzZerinStreamChannel_TsvUInt32 : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_TsvUInt32(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_TsvUInt32"; }
    int ReadData(const unsigned char* buf, int avail) override;
};

class TqzZerinStreamChannel_TsvBool : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_TsvBool(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_TsvBool"; }
    int ReadData(const unsigned char* buf, int avail) override;
};

class TqzZerinStreamChannel_TsvEvent : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_TsvEvent(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_TsvEvent"; }
    int ReadData(const unsigned char* buf, int avail) override;
};

class TqzZerinStreamChannel_TsvString : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_TsvString(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_TsvString"; }
    // A negative text length is Corrupt.
    int ReadData(const unsigned char* buf, int avail) override;
};

// Arrays of values: the channel is made, the records are skipped by their length.
class TqzZerinStreamChannel_TvDoubleArray : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_TvDoubleArray(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_TvDoubleArray"; }
    bool Prepare() override;
    // A negative count is Corrupt.
    int ReadData(const unsigned char* buf, int avail) override;
};

// Version 2: time and value compressed against the channel's last ones.
class TqzZerinStreamChannel_DoubleVer2 : public TqzZerinStreamChannelV1 {
public:
    explicit TqzZerinStreamChannel_DoubleVer2(TqzDataFilerZerinStreaming* aOwner);
    const char* ClassName() const override { return "TqzZerinStreamChannel_DoubleVer2"; }
    bool Prepare() override;
    // The record from its flags byte on; its length, or Incomplete.
    int ReadData(const unsigned char* buf, int avail) override;
    // The length of a record with these flags.
    static constexpr int RecordLength(uint8_t flags)
    {
        return 1 + ((flags & 0x01) ? 2 : 0) + ((flags & 0x02) ? 8 : 1) + ((flags & 0x04) ? 4 : 0)
            + ((flags & 0x08) ? 8 : 0);
    }
    // Decodes the whole record at rec, whose first byte is `flags`; false when it is Corrupt.
    bool Decode(const unsigned char* rec, uint8_t flags);

    int64_t LastTimeStamp = 0; // ms
    double LastValue = 0;

private:
    // Corrupt: an increment past the last representable time.
    Q_NEVER_INLINE bool TimeOverflow();
};

class TqzDataFilerZerinStreaming1 : public TqzDataFilerZerinStreaming {
    Q_OBJECT
public:
    explicit TqzDataFilerZerinStreaming1(const QString& aFilename = QString());
};

class TqzDataFilerZerinStreaming2 : public TqzDataFilerZerinStreaming {
    Q_OBJECT
public:
    explicit TqzDataFilerZerinStreaming2(const QString& aFilename = QString());

protected:
    void BeginRecords(TqzPageMaker* pages) override;
    int ReadRecords(const unsigned char* buf, int avail, qint64 pos) override;

private:
    int FChannel = 0; // the previous record's channel number
};
