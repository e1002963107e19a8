#pragma once

// The TDMS writer and reader classes over the DDC calls of our TDMS library (platform/tdm).
//
// TTDMWriter puts channels into one group of a new file: an equidistant channel as one double
// channel, an XY channel as "<name>_X" and "<name>_Y"; each with wf_increment, wf_start_offset,
// wf_start_time (the channel's TriggerTime, UTC) and wf_samples (its count), so that programs that
// read waveforms see the time axis.
//
// TTDMReader opens a file and reads the file properties, the groups and per channel its
// description, unit, time axis and data type; TTDMChannel::GetData fills an equidistant channel
// with the values. A start time the file holds but that cannot be read is an error of that
// channel (TTDMChannel::Error), never replaced by a made-up time; a missing one leaves
// TriggerTime 0.

#include "qz/qzData/qzChannels.h"

#include "base/qzException.h"
#include "base/qzTypes.h"
#include "platform/tdm/qzDdc.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
// A refusal of the TDMS library or of a channel that cannot be written; the message names it.
QZ_DECLARE_EXCEPTION(ETDMError, Exception);

// The text of a library result, translated, for messages.
QString tdmErrorText(int ddcResult);
} // namespace qz

// A channel to write and the name it gets in the file.
struct TTDMChannelRef {
    const TqzChannelBase* Channel = nullptr; // not owned
    QString Name;
};

class TTDMWriter {
public:
    // Removes an existing file of that name and creates the new one: type "TDM" for the extension
    // ".tdm" (refused: not supported), "TDMS" otherwise. Raises ETDMError.
    explicit TTDMWriter(const QString& aFilename);
    // Closes the file; without a successful save nothing is left of it.
    ~TTDMWriter();
    TTDMWriter(const TTDMWriter&) = delete;
    TTDMWriter& operator=(const TTDMWriter&) = delete;

    // Adds the group (an empty name becomes "Group_1") and the channels in order, with their
    // values. Raises ETDMError for a refused call or a channel class that has no TDMS form.
    void AddChannel(const QString& aGroupName, const std::vector<TTDMChannelRef>& aChannels);
    void SetDefaultChannelProperties(DDCChannelHandle aChannelHandle, const TqzChannelBase& aChannel, int64_t aCount);
    // True when the library saved the file; the reason of a failure is in LastError.
    bool save();

    const QString& Filename() const { return FFilename; }
    const QString& LastError() const { return FLastError; }

private:
    // The library's text of `ddcResult`, for a failed write with the system's cause ("No space
    // left on device").
    QString errorText(int ddcResult) const;
    // Raises ETDMError with `text` and errorText() unless `ddcResult` is DDC_NoError.
    void checkWrite(int ddcResult, const QString& text) const;
    DDCChannelHandle AddLibraryChannel(DDCChannelGroupHandle aGroup, const QString& aName,
        const TqzChannelBase& aChannel, const QString& aUnit, DDCDataType aType = DDC_Double);

    QString FFilename;
    DDCFileHandle FFileHandle = 0;
    QString FLastError;
};

class TTDMChannel {
public:
    QString Name;
    QString Description;
    QString UnitString;
    double Maximum = 0;
    double Minimum = 0;
    double xDelta = 1;
    double x0ffset = 0;
    TDateTime TriggerTime = 0;
    DDCDataType Datatype = DDC_Double;
    uint64_t Datacount = 0;
    DDCChannelHandle DataHandle = 0;
    bool HasNoValues = true;
    QStringList StringData;
    TqzChannelSimple* ChannelSimpleRef = nullptr; // the channel last filled from this one; not owned
    // Why the channel cannot be loaded (empty when it can).
    QString Error;

    // Fills the channel's values (numbers converted to doubles; texts go to StringData, time
    // stamps are read and dropped). False with Error set when the library refuses.
    bool GetData(TqzChannelSimple& aChannel);
    // The properties beyond the standard ones as "name=value".
    QStringList GetNonStandardProperties() const;
};

class TTDMGroup {
public:
    DDCChannelGroupHandle FGroupHandle = 0;
    QString Name;
    QString Description;
    uint32_t ChannelCount = 0;
    std::vector<std::unique_ptr<TTDMChannel>> Channels;
};

class TTDMReader {
public:
    // Opens the file when it exists and its extension is ".tdms" or ".tdm" (the latter refused by
    // the library) and reads its structure. Never raises: OpenResult tells what happened.
    explicit TTDMReader(const QString& aFilename);
    ~TTDMReader();
    TTDMReader(const TTDMReader&) = delete;
    TTDMReader& operator=(const TTDMReader&) = delete;

    QString FFilename;
    QStringList slFileProperties;
    DDCFileHandle FileHandle = 0;
    QString Name;
    QString FileDescription;
    QString FileAuthor;
    QString FileTitle;
    uint32_t Groupcount = 0;
    std::vector<std::unique_ptr<TTDMGroup>> Groups;
    // DDC_NoError when the file is open, DDC_FileDoesNotExist when there is none, the library's
    // refusal otherwise.
    int OpenResult = DDC_FileDoesNotExist;

    const QStringList& FileProperties() const { return slFileProperties; }
    // The property of a channel as text ("" when it does not exist).
    static QString GetChannelPropertyStringvalue(DDCChannelHandle aChannelHandle, const QString& aPropertyName);

private:
    void ReadChannel(TTDMChannel& c);
};

namespace qz {
// Calendar components of a date-time value, to the nanosecond (false outside the years 1 .. 9999),
// and back.
bool DateTimeToTimestamp(TDateTime aValue, DDCTimestamp& aTimestamp);
// The same from whole ns since 1970 UTC, exact to the ns (false outside the years 1 .. 9999).
bool UnixNsToTimestamp(int64_t aNs, DDCTimestamp& aTimestamp);
TDateTime TimestampToDateTime(const DDCTimestamp& aTimestamp);
// The file names of channels: the names made unique ignoring case by "_1", "_2", ... for those that
// repeat an earlier one; an XY channel stands for its "<name>_X" and "<name>_Y".
QStringList UniqueTDMNames(const std::vector<const TqzChannelBase*>& aChannels);
} // namespace qz
