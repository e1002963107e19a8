#pragma once

// Our TDMS library behind the DDC calls that the data exports make: create a file, add channel
// groups and channels, give the file, groups and channels properties, append values, save and
// close; and open a file to read its groups, channels, properties and values.
//
// Every call returns DDC_NoError (0) on success and one of the negative DDCError codes otherwise;
// DDC_GetLibraryErrorDescription gives the German text of a code (marked for translation; the
// caller translates it where it is shown). Texts are UTF-8, as the TDMS format stores them.
// Handles are 32-bit numbers, 0 being none; a handle of the wrong kind, or of a closed file, is
// refused with the matching "invalid handle" code. The calls may come from any thread; one file
// and its groups and channels are used by one thread at a time.
//
// Writing. DDC_CreateFile opens a temporary file beside the target (a target that exists already
// is refused). Each DDC_AppendDataValues writes one TDMS segment at once: the metadata of the
// objects that are new or whose properties changed, then the values straight from the caller's
// array, so memory stays bounded by one segment's metadata whatever the size of the file.
// DDC_SaveFile writes what is left (objects without values, properties set after their last
// segment) and renames the temporary file into place; after that the file takes no more changes.
// DDC_CloseFile without a successful save leaves no file behind. The file type "TDM" writes the
// TDM form instead: an XML header under the given name and the values in a data file beside it
// (the same name with ".tdx"); both are renamed into place by DDC_SaveFile. TDM takes no channel
// of time stamps (DDC_DataTypeNotSupported); strings go into the header.
//
// Reading. DDC_OpenFileEx reads the metadata of every segment (TDM: the header) and keeps, per
// channel, where its values lie; values are read from the file when they are asked for. A file
// opened this way takes no changes. A TDM header's data file must lie in the header's folder.
//
// Time stamps are handed over as calendar components in UTC (milliseconds with their fraction);
// the file holds them as the TDMS time: 2^-64 s fractions and whole seconds since 1904-01-01 UTC.

#include <QByteArray>
#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

using DDCFileHandle = uint32_t;
using DDCChannelGroupHandle = uint32_t;
using DDCChannelHandle = uint32_t;

// Data types of channels and properties.
enum DDCDataType : int32_t {
    DDC_UInt8 = 5,
    DDC_Int16 = 2,
    DDC_Int32 = 3,
    DDC_Float = 9,
    DDC_Double = 10,
    DDC_String = 23,
    DDC_Timestamp = 30,
};

enum DDCError : int {
    DDC_NoError = 0,
    DDC_OutOfMemory = -6201,
    DDC_InvalidArgument = -6202,
    DDC_InvalidDataType = -6203,
    DDC_UnexpectedError = -6204,
    DDC_InvalidFileHandle = -6206,
    DDC_InvalidChannelGroupHandle = -6207,
    DDC_InvalidChannelHandle = -6208,
    DDC_FileDoesNotExist = -6209,
    DDC_CannotWriteToReadOnlyFile = -6210,
    DDC_StorageCouldNotBeOpened = -6211,
    DDC_FileAlreadyExists = -6212,
    DDC_PropertyDoesNotExist = -6213,
    DDC_PropertyDoesNotContainData = -6214,
    DDC_NotImplemented = -6217,
    DDC_CouldNotSaveFile = -6218,
    DDC_InvalidChannelName = -6220,
    DDC_DuplicateChannelName = -6221,
    DDC_DataTypeNotSupported = -6222,
    DDC_InvalidTimeValue = -6225,
    DDC_ReplaceNotSupportedForSavedTDMSData = -6226,
    DDC_PropertyDataTypeMismatch = -6227,
    DDC_ChannelDataTypeMismatch = -6228,
    // The file is not a TDMS file, or its structure is broken.
    DDC_InvalidFileContent = -6240,
};

// A point in time as calendar components in UTC. weekDay (0 = Sunday .. 6 = Saturday) is filled
// by the reading calls and ignored by the writing ones.
struct DDCTimestamp {
    uint32_t year = 1904;
    uint32_t month = 1;
    uint32_t day = 1;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
    double milliSecond = 0;
    uint32_t weekDay = 0;

    bool operator==(const DDCTimestamp&) const = default;
};

// A property value; its alternative gives the data type.
using DDCValue = std::variant<uint8_t, int16_t, int32_t, float, double, std::string, DDCTimestamp>;
DDCDataType DDC_ValueType(const DDCValue& value);

// Files
int DDC_CreateFile(const char* filePath, const char* fileType, const char* name, const char* description,
    const char* title, const char* author, DDCFileHandle* file);
// As DDC_CreateFile, but a target that exists is kept until DDC_SaveFile replaces it in one step, so a
// failed export never costs the old file.
int DDC_CreateFileReplacing(const char* filePath, const char* fileType, const char* name, const char* description,
    const char* title, const char* author, DDCFileHandle* file);
// readOnly is accepted for compatibility; every opened file is read-only.
int DDC_OpenFileEx(const char* filePath, const char* fileType, int readOnly, DDCFileHandle* file);
int DDC_SaveFile(DDCFileHandle file);
int DDC_CloseFile(DDCFileHandle file);

// Groups and channels
int DDC_AddChannelGroup(DDCFileHandle file, const char* name, const char* description, DDCChannelGroupHandle* group);
int DDC_AddChannel(DDCChannelGroupHandle group, DDCDataType dataType, const char* name, const char* description,
    const char* unitString, DDCChannelHandle* channel);
int DDC_GetNumChannelGroups(DDCFileHandle file, size_t* count);
int DDC_GetChannelGroups(DDCFileHandle file, std::vector<DDCChannelGroupHandle>& groups);
int DDC_GetNumChannels(DDCChannelGroupHandle group, size_t* count);
int DDC_GetChannels(DDCChannelGroupHandle group, std::vector<DDCChannelHandle>& channels);

// Values. The pointer's type must be the channel's data type (DDC_ChannelDataTypeMismatch
// otherwise). Appending 0 values does nothing. Setting values is appending to a channel that has
// none yet; a channel with values written refuses it.
int DDC_AppendDataValues(DDCChannelHandle channel, const uint8_t* values, size_t count);
int DDC_AppendDataValues(DDCChannelHandle channel, const int16_t* values, size_t count);
int DDC_AppendDataValues(DDCChannelHandle channel, const int32_t* values, size_t count);
int DDC_AppendDataValues(DDCChannelHandle channel, const float* values, size_t count);
int DDC_AppendDataValues(DDCChannelHandle channel, const double* values, size_t count);
int DDC_AppendDataValues(DDCChannelHandle channel, const char* const* values, size_t count);
int DDC_AppendDataValues(DDCChannelHandle channel, const DDCTimestamp* values, size_t count);
int DDC_SetDataValues(DDCChannelHandle channel, const double* values, size_t count);

int DDC_GetDataType(DDCChannelHandle channel, DDCDataType* dataType);
int DDC_GetNumDataValues(DDCChannelHandle channel, uint64_t* count);
// Numeric channels are read as any numeric type (converted as C++ converts); the range must lie
// within the channel's values.
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, uint8_t* values);
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, int16_t* values);
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, int32_t* values);
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, float* values);
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, double* values);
int DDC_GetDataValuesString(DDCChannelHandle channel, uint64_t first, size_t count, std::vector<std::string>& values);
int DDC_GetDataValuesTimestampComponents(DDCChannelHandle channel, uint64_t first, size_t count, DDCTimestamp* values);

// Properties. Create adds a property that does not exist yet (DDC_InvalidArgument otherwise); Set
// changes one that exists (DDC_PropertyDoesNotExist otherwise) and keeps its data type
// (DDC_PropertyDataTypeMismatch otherwise). The "name" of a group or channel is its path in the
// file and cannot be changed. Names come in the order the properties were created.
int DDC_CreateFilePropertyV(DDCFileHandle file, const char* property, const DDCValue& value);
int DDC_SetFilePropertyV(DDCFileHandle file, const char* property, const DDCValue& value);
int DDC_GetFileProperty(DDCFileHandle file, const char* property, DDCValue* value);
int DDC_GetFilePropertyType(DDCFileHandle file, const char* property, DDCDataType* dataType);
int DDC_FilePropertyExists(DDCFileHandle file, const char* property, int* exists);
int DDC_GetNumFileProperties(DDCFileHandle file, size_t* count);
int DDC_GetFilePropertyNames(DDCFileHandle file, std::vector<std::string>& names);

int DDC_CreateChannelGroupProperty(DDCChannelGroupHandle group, const char* property, const DDCValue& value);
int DDC_SetChannelGroupPropertyV(DDCChannelGroupHandle group, const char* property, const DDCValue& value);
int DDC_GetChannelGroupProperty(DDCChannelGroupHandle group, const char* property, DDCValue* value);
int DDC_GetChannelGroupPropertyType(DDCChannelGroupHandle group, const char* property, DDCDataType* dataType);
int DDC_ChannelGroupPropertyExists(DDCChannelGroupHandle group, const char* property, int* exists);
int DDC_GetNumChannelGroupProperties(DDCChannelGroupHandle group, size_t* count);
int DDC_GetChannelGroupPropertyNames(DDCChannelGroupHandle group, std::vector<std::string>& names);

int DDC_CreateChannelPropertyV(DDCChannelHandle channel, const char* property, const DDCValue& value);
int DDC_CreateChannelPropertyDouble(DDCChannelHandle channel, const char* property, double value);
int DDC_CreateChannelPropertyTimestampComponents(DDCChannelHandle channel, const char* property, uint32_t year,
    uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second, double milliSecond);
int DDC_SetChannelPropertyV(DDCChannelHandle channel, const char* property, const DDCValue& value);
int DDC_GetChannelProperty(DDCChannelHandle channel, const char* property, DDCValue* value);
int DDC_GetChannelPropertyType(DDCChannelHandle channel, const char* property, DDCDataType* dataType);
int DDC_GetChannelPropertyTimestampComponents(DDCChannelHandle channel, const char* property, DDCTimestamp* value);
int DDC_ChannelPropertyExists(DDCChannelHandle channel, const char* property, int* exists);
int DDC_GetNumChannelProperties(DDCChannelHandle channel, size_t* count);
int DDC_GetChannelPropertyNames(DDCChannelHandle channel, std::vector<std::string>& names);

// The German text of an error code ("" for 0), marked for translation.
const char* DDC_GetLibraryErrorDescription(int errorCode);
// The system's cause of the first write of a file being written that failed ("No space left on
// device" for a full disk), "" while every write succeeded or for an unknown handle.
std::string DDC_GetFileWriteFailureCause(DDCFileHandle file);

namespace qztdm {

// Opens TDMS bytes from a device for reading, like DDC_OpenFileEx (tests and the fuzz target).
// The file takes the device over.
int openDevice(std::unique_ptr<QIODevice> device, DDCFileHandle* file);
// Opens a TDM header's text with its data file (null when it names none) for reading.
int openTdmDevice(const QByteArray& header, std::unique_ptr<QIODevice> data, DDCFileHandle* file);

// Diagnostics for the benchmark: the largest buffer the library held while writing one segment.
size_t peakSegmentBufferBytes();
void resetPeakSegmentBufferBytes();

} // namespace qztdm
