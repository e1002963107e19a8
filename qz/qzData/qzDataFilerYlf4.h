#pragma once

// Version 4 of the recorded stream format: the reader that builds data-model channels from a file
// and the writer that stores data-model channels as one. Each channel of a file is one
// TqzStreamChannel4, which knows its header attributes, decodes its data blocks and writes them.
//
// Reading is bounded: every block is decoded within its declared length and the reader goes on
// at the block's declared end, whatever the block held, so a damaged or unknown block never turns
// the bytes after it into samples. Counts are bounded by the bytes left in their block, so the
// memory a load takes is bounded by the file's size. Time arithmetic never wraps: a time stamp
// whose difference to its channel's trigger leaves 64 bits fails its block.
//
// Times: a stream time stamp is ns since 1970 UTC. The data channels keep their trigger exactly
// (TriggerTimeNs beside the date-time); x values count from it, and the writer rounds x (plus
// the x offset) back to whole ns, so a read and write keeps every sample's time to the ns.
//
// Writing: every channel is written with its samples and times (equidistant and XY channels as
// doubles, texts as text blocks, the three GPS channels of a file as positions), or the save
// refuses before anything is written, naming the channel and the reason.

#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzDataHelper.h"

#include <QIODevice>
#include <QPointer>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qz::ylf {
class BlockSource;
class BlockSink;
class Body;
} // namespace qz::ylf

class TqzDataFilerYlf4;

struct TqzYlfLoadStatistics {
    int ChannelCount = 0;
    double TimeToLoad = 0; // seconds
    double TimeToLoadHeader = 0;
    double TimeToLoadData = 0;
    int64_t DataBlockCount = 0;
    int64_t DataBlocksIgnored = 0;
    int64_t FileSize = 0;
    int64_t PosOfLastDataBlock = 0;
    int64_t SizeOfLastDataBlock = 0;
};

class TqzStreamChannel4 {
public:
    TqzStreamChannel4();
    ~TqzStreamChannel4();
    TqzStreamChannel4(const TqzStreamChannel4&) = delete;
    TqzStreamChannel4& operator=(const TqzStreamChannel4&) = delete;

    // A channel of these types (a type above binary, or a scalar of gpsdata, candatafd or jpg,
    // gives type 0 and data type 0).
    static std::unique_ptr<TqzStreamChannel4> CreateFactory(TylfChannelType aChannelType, TqzDataType aDataType);
    // A channel from its "channel" element; its data channels are made but not yet handed to
    // the filer (TakeNewDataChannels).
    static std::unique_ptr<TqzStreamChannel4> CreateFactory(const pugi::xml_node& node, TqzDataFilerYlf4& owner);
    // A channel that writes `channel` (not owned): equidistant and XY channels as scalar doubles.
    static std::unique_ptr<TqzStreamChannel4> CreateFactory(TqzChannelBase* channel);
    // int8 ... string, gpslocation and candata stay; every other type gives odtUnknown.
    static TqzDataType ValidateDataTypes(TqzDataType aDataType);
    int DataTypeSize() const { return TqzDataHelper::DataElementSize(DataType); }

    QString Name;
    TylfChannelType ChannelType = ylfctNotSupported;
    TqzDataType DataType = odtUnknown;
    QString Comment;
    int Index = -1;
    QString Reference;
    bool ImportStatusChannel = true; // no effect in version 4
    QString PhysicalUnit;
    int64_t WritePointer = 0;
    QString PhysicalDimension;
    TqzDataFilerYlf4* Owner = nullptr; // not owned
    int64_t TimeIncrement = 0; // ns
    int SizeOfLengthValue = 2;
    double Offset = 0;
    double Scale = 1;
    int64_t BlockSize = 0;
    int CanNode = 1;

    // The data-model channels of this stream channel (owned by the filer; null once freed).
    const std::vector<QPointer<TqzChannelTuple>>& DataChannels() const { return FDataChannels; }
    // The time stamp (ns) that x = 0 of the data channels stands for.
    int64_t TriggerTimeStamp() const { return FTriggerTimeStamp; }

    QString ShortName() const { return TqzDataHelper::GetShortName(Name); }
    // Raises "Leider noch nicht implementiert (BUS)".
    int64_t FirstTimeStamp() const;

    // Takes name, unit and comment from the first data channel; false when there is none or it
    // is no tuple channel.
    bool UpdateCache();
    // Body bytes of one block with all samples (0 when nothing is written).
    int64_t CalcBlockSize() const;
    // Raises EWriteError naming the channel and the reason when its samples cannot be written
    // with their times (no data in memory, a kind without blocks, times beyond the format).
    void CheckWritable() const;
    // Writes the blocks of all samples (several blocks when one would overflow the length field),
    // after CheckWritable.
    void WriteData(qz::ylf::BlockSink& sink, int64_t maxSamplesPerBlock) const;
    // The attributes of the "channel" element.
    void CreateXML(pugi::xml_node node) const;

    // Reading: the length field and the body of one block; returns the block's length.
    int64_t ReadData(qz::ylf::BlockSource& src);
    // The block at the source's position (its index first), when it is one time-stamped value of
    // this XY channel: takes the block, appends the sample and returns true (a bad time raises
    // after the block is taken). False, with nothing read, for any other block.
    bool DecodeSingleSample(qz::ylf::BlockSource& src);
    void DecodeBlock(qz::ylf::Body& body, int64_t length);
    // The samples DecodeBlock adds for a whole block with this control byte and, for a run, this
    // declared count: what a load of the block gives, for readers that count without decoding.
    int64_t SamplesOfBlock(uint8_t control, int64_t runCount) const;
    void SetTriggerTimeStamp(int64_t t);
    void SetLastXByIncrement(int32_t d);
    void SetLastXByTimeStamp(int64_t t);
    // The data channels made by the element factory, for the filer's list.
    std::vector<std::unique_ptr<TqzChannelTuple>> TakeNewDataChannels();

private:
    enum class Kind { None, Simple, XY, Strings, Gps };

    void CreateDataChannel();
    void ReadValue(qz::ylf::Body& body);
    void AppendValues(qz::ylf::Body& body, int64_t n);
    void AppendValuesXY(qz::ylf::Body& body, int64_t n, bool increments);
    void AppendRunSimple(const unsigned char* p, int64_t n);
    void AppendRunXY(const unsigned char* p, int64_t n, bool increments);
    [[noreturn]] void RaiseAppendError(const char* operation) const;
    [[noreturn]] void RaiseShortRun(int64_t read, int64_t wanted) const;
    bool FirstDataChannelEmpty() const;
    void SetLastX(double x);
    // The last sample's time in ns (the trigger when there is none).
    int64_t LastSampleNs() const;
    [[noreturn]] void RaiseNotWritable(const QString& why) const;
    bool Reachable() const { return Index >= 0 && Index <= qz::ylf::LastChannelIndex; }
    // Every written stamp of these x values (plus the channel's offset) fits the format.
    void CheckTimes(const TqzChannelBase& c, const double* xs, int64_t n) const;
    static bool triggerInRange(const TqzChannelBase& c);
    // The channel with its samples in order from index 0: a ring buffer (or any channel whose
    // storage is not its samples in order) through a copy of what it holds.
    static const TqzChannelTuple* InOrder(const TqzChannelTuple* c, std::unique_ptr<TqzChannelBase>& copy);
    void WriteSimple(qz::ylf::BlockSink& sink, const TqzChannelSimple& c, int64_t maxSamples) const;
    void WriteXY(qz::ylf::BlockSink& sink, const TqzChannelXY& c, int64_t maxSamples) const;
    void WriteGps(qz::ylf::BlockSink& sink, int64_t maxSamples) const;
    void WriteStrings(qz::ylf::BlockSink& sink, const TqzChannelStrings& c) const;
    void WriteBlockHeader(qz::ylf::BlockSink& sink, int64_t length) const;
    int64_t MaxBlockLength() const;
    // The data type the header names for the written blocks (equidistant and XY channels are
    // written as doubles, whatever the file they were read from said).
    TqzDataType WrittenDataType() const;
    // The width of the written length field.
    int WrittenLengthWidth() const;

    Kind FKind = Kind::None;
    TqzChannelXY* FXY = nullptr; // the data channel of an XY stream channel (not owned)
    std::vector<QPointer<TqzChannelTuple>> FDataChannels;
    std::vector<std::unique_ptr<TqzChannelTuple>> FNewChannels;
    QString FClassName; // of the first data channel, for messages
    QString FDataTypeText; // as the header named it
    int FValueSize = 0; // bytes of one value of DataType
    int64_t FSingleBlockLength = 0; // body bytes of a one-sample block; 0: no quick path
    int64_t FTriggerTimeStamp = 0;
    // The trigger of the data channels in exact ns: x values count from it.
    int64_t FTriggerNs = 0;
};

class TqzDataFilerYlf4 : public TqzDataFilerZerinStreaming {
    Q_OBJECT
public:
    explicit TqzDataFilerYlf4(const QString& aFilename = QString());
    ~TqzDataFilerYlf4() override;

    const TqzYlfLoadStatistics& LoadStatistics() const { return FLoadStatistics; }
    const QString& FileCreator() const { return FFileCreator; }
    void SetFileCreator(const QString& Value) { FFileCreator = Value; }
    const std::map<int, std::unique_ptr<TqzStreamChannel4>>& StreamChannels() const { return FStreamChannels; }
    bool UseDictionary() const { return FUseDictionary; }
    void SetUseDictionary(bool Value) { FUseDictionary = Value; }
    // Samples per written block before a channel is split into several blocks (the length field
    // sets the upper bound; smaller values serve tests).
    int64_t MaxSamplesPerBlock() const { return FMaxSamplesPerBlock; }
    void SetMaxSamplesPerBlock(int64_t Value) { FMaxSamplesPerBlock = Value > 0 ? Value : 1; }

    // False when a block failed (logged; what was read stays); a refused header raises a message
    // that names the file.
    [[nodiscard]] bool Load() override;
    using TqzDataFiler::Load;
    [[nodiscard]] bool LoadFromStream(QIODevice& stream);
    [[nodiscard]] bool LoadInfo(bool aReadChannelList) override;
    // Reads further blocks from the stream's position to its end or an end index, without
    // catching errors; the result of the last block read.
    bool AppendFromStream(QIODevice& stream);
    // Neither is offered by this format's filer: AppendToStream raises ENotSupported, SaveToFiler
    // logs that it saves nothing and returns false (Save and SaveToStream write a file).
    void AppendToStream(QIODevice& stream);
    [[nodiscard]] bool SaveToFiler();
    // Wraps the channel into a new stream channel with the next index; the filer owns it.
    int Add(std::unique_ptr<TqzChannelBase> Channel) override;
    // Writes atomically: a failed save leaves an existing file as it was. True, or EWriteError
    // naming the channel that cannot be written (before anything is written).
    [[nodiscard]] bool Save() override;
    [[nodiscard]] bool SaveToStream(QIODevice& stream);
    // Raises what Save would refuse.
    void CheckWritable();
    bool UpdateHeaderCache() override;
    // Raises "ReadHeader ist in YLF4 nicht erlaubt!".
    bool ReadHeader() override;
    // Raises "ChannelInterpreterList not used in YLF4!".
    TqzZerinInterpreterList& ChannelInterpreterList() override;
    void CreateChannelInterpreters() override;

    virtual bool ReadHeaderFromStream(QIODevice& stream, bool aReadChannelList);
    virtual void WriteHeader(QIODevice& stream);
    virtual void BuildHeaderXml(pugi::xml_document& doc);

    // The namespace of this file's data channels (for the stream channels).
    QString DataNamespace() const { return ChannelNamespace(); }
    void LogTypeNotSupported(const QString& name, const QString& dataTypeText, const QString& channelTypeText,
        TqzDataType dataType, TylfChannelType channelType);
    void DebugChannelCreated(const TqzStreamChannel4& c);

protected:
    bool AcceptsFormatId(const QString& id) const override;

private:
    // The longest block of one time-stamped value (u32 length, 8-byte value).
    static constexpr int QuickBlockBytes = 23;
    bool ReadFromStream(QIODevice& stream);
    // One block; false at the end of the data.
    bool ReadDataBlock(qz::ylf::BlockSource& src);
    TqzStreamChannel4* FindStreamChannel(int index) const;
    void ClearStreamChannels();

    TqzYlfLoadStatistics FLoadStatistics;
    QString FFileCreator;
    std::map<int, std::unique_ptr<TqzStreamChannel4>> FStreamChannels;
    bool FUseDictionary = true;
    std::vector<TqzStreamChannel4*> FIndexTable; // not owning
    int FLargestIndex = 0;
    int64_t FMaxSamplesPerBlock = INT64_MAX;
};
