#pragma once

// The channel interpreters of stream format versions 1 to 3: one per channel of the header, each
// decoding the records of its channel and appending samples to the data-model channels it made.
// The reader owns the interpreters (ChannelInterpreterList); the data channels belong to the
// reader's channel list.

#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzZerinFormat.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace pugi {
class xml_node;
}

class TqzDataFilerZerinStreaming;

class TqzZerinStreamChannel {
public:
    // ReadData's answers beside a payload length.
    static constexpr int Incomplete = -1; // the bytes do not hold the whole payload
    static constexpr int Corrupt = -2; // the payload cannot be a record (CorruptReason says why)

    explicit TqzZerinStreamChannel(TqzDataFilerZerinStreaming* aOwner);
    virtual ~TqzZerinStreamChannel();
    TqzZerinStreamChannel(const TqzZerinStreamChannel&) = delete;
    TqzZerinStreamChannel& operator=(const TqzZerinStreamChannel&) = delete;

    QString Name; // "oid"
    QString Comment;
    int Index = -1;
    TqzZerinFileInfo* FileInfo = nullptr; // not owned
    QString Reference; // "user_reference"
    bool ImportStatusChannel = true;
    QString PhysicalUnit;
    TqzDataFilerZerinStreaming* Owner = nullptr; // not owned
    int64_t AbsoluteTimeStamp_ns = 0;
    int64_t CurrentIncrement_ns = 0;
    TZerinTypeKind ZerinType = otkUnknown;
    int ElementSize = 0;

    const QString& ChannelType() const { return FChannelType; }
    // Also sets ZerinType and ElementSize by the type table.
    void SetChannelType(const QString& Value);
    QString ShortName() const { return TqzZerinFileInfo::ShortName(Name); }
    // The file's start (UnixStartTimeUTC, ms).
    int64_t FirstTimeStamp() const;
    // The data channels this interpreter fills (owned by the reader).
    const std::vector<TqzChannelTuple*>& DataChannels() const { return FDataChannels; }
    // The class name, for messages.
    virtual const char* ClassName() const { return "TqzZerinStreamChannel"; }

    // Decodes one record's payload from `buf` (`avail` bytes): its length, Incomplete or Corrupt.
    // The base reads nothing.
    virtual int ReadData(const unsigned char* buf, int avail);
    // Makes the data channels (once; a second call raises).
    virtual bool Prepare();
    // Reads the attributes of the channel's header element.
    virtual void InitByXML(const pugi::xml_node& node);

    // The data channels Prepare made, for the reader's channel list.
    std::vector<std::unique_ptr<TqzChannelTuple>> TakeNewDataChannels();
    // Why ReadData answered Corrupt.
    const QString& CorruptReason() const { return FCorruptReason; }

protected:
    // Raises when Prepare already ran; called first by every Prepare.
    void CheckNotPrepared();
    // A new XY channel of this interpreter: name, namespace, comment (the full name when empty),
    // units, the file's start as trigger, room for 50 samples.
    TqzChannelXY* AddXYChannel(std::unique_ptr<TqzChannelXY> c, const QString& name, const QString& ns,
        const QString& yUnit, bool xUnit, int growthStep);
    // The namespace of the reader's file (empty without UseFileNamespace).
    QString DataNamespace() const;
    // Samples per growth of the XY channels: the file's size over the bytes of a typical record,
    // spread over the channels.
    int GrowthStep(int recordBytes = 18) const;
    int Corrupted(const QString& why)
    {
        FCorruptReason = why;
        return Corrupt;
    }

    std::vector<TqzChannelTuple*> FDataChannels;
    std::vector<std::unique_ptr<TqzChannelTuple>> FNewChannels;
    bool FPrepared = false;
    QString FCorruptReason;

private:
    QString FChannelType;
};

class TqzZerinStreamChannelFactory {
public:
    TqzZerinStreamChannelFactory() = delete;
    // The interpreter of a channel type of a format version (versions 1 and 2: the exact type
    // text; version 3: "float" or "double" in any case), or null.
    static std::unique_ptr<TqzZerinStreamChannel> CreateZerinStreamChannel(
        const QString& aFormatId, const QString& aType, TqzDataFilerZerinStreaming* aOwner);
};
