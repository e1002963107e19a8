#pragma once

// The objects of an open TDMS or TDM file (file, channel groups, channels and their properties),
// the TDMS segment writer and reader and the TDM header writer and reader that move them to and
// from the bytes. Internal to the library; the DDC calls (qzDdc.h) are the interface.

#include "platform/tdm/qzDdc.h"
#include "platform/tdm/qzTdmsFormat.h"

#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qztdm {

struct Property {
    std::string name;
    DDCValue value;
    bool dirty = true; // not yet written to the file
};

// Properties in the order they were created.
class PropertyList {
public:
    Property* find(std::string_view name);
    const Property* find(std::string_view name) const;
    // DDC_InvalidArgument when the name exists already.
    int create(std::string_view name, DDCValue value);
    // DDC_PropertyDoesNotExist, or DDC_PropertyDataTypeMismatch for a value of another type.
    int set(std::string_view name, DDCValue value);
    // Adds or replaces (reading: a later segment changes a property).
    void put(std::string_view name, DDCValue value);
    const std::vector<Property>& items() const { return m_items; }
    bool anyDirty() const;
    void clearDirty();

private:
    std::vector<Property> m_items;
};

// Where one channel's values lie in one segment: `chunks` chunks of `values` values (`bytes`
// bytes) each, the first at `offset`, each next one `stride` bytes further.
struct Run {
    uint64_t offset = 0;
    uint64_t values = 0;
    uint64_t bytes = 0;
    uint64_t stride = 0;
    uint64_t chunks = 0;
    bool bigEndian = false;
};

struct Group;
struct File;

struct Channel {
    DDCChannelHandle handle = 0;
    Group* group = nullptr; // the owner
    std::string name;
    DDCDataType type = DDC_Double;
    uint32_t storedType = 0; // the file's code of the values (reading; 0 before any index)
    PropertyList props;
    bool inFile = false; // writing: the object has been written once
    uint64_t count = 0;
    std::vector<Run> runs; // reading
    // Reading: the channel's last raw data index, for segments that repeat it.
    bool hasIndex = false;
    uint64_t indexValues = 0;
    uint64_t indexBytes = 0;
    // TDM: values held in memory instead of the data file (strings, which the header carries, and
    // generated sequences); the numbers as doubles.
    bool inMemory = false;
    std::vector<std::string> memoryStrings;
    std::vector<double> memoryNumbers;
};

struct Group {
    DDCChannelGroupHandle handle = 0;
    File* file = nullptr; // the owner
    std::string name;
    PropertyList props;
    bool inFile = false;
    std::vector<std::unique_ptr<Channel>> channels;
};

struct File {
    DDCFileHandle handle = 0;
    bool writing = false;
    bool saved = false; // writing: renamed into place; takes no more changes
    bool failed = false; // writing: a write failed, the file cannot be saved
    std::string failureCause; // writing: the system's text of the first failed write
    bool segmentWritten = false;
    PropertyList props;
    bool inFile = false;
    std::vector<std::unique_ptr<Group>> groups;
    std::unique_ptr<QSaveFile> out; // writing (the header of a TDM file)
    std::unique_ptr<QIODevice> in; // reading (the data file of a TDM file)
    // TDM: the header with a separate data file; writing appends values to dataOut.
    bool tdm = false;
    std::unique_ptr<QSaveFile> dataOut;
    QString tdmDataName; // the data file's name, as the header names it
    uint64_t tdmDataBytes = 0;
};

// Marks the file failed and keeps the cause of its first failed write (`error`: the errno seen).
void noteWriteFailure(File& file, int error);

// Writing. One segment with the metadata of every new or changed object and the values of
// `channel`; values point to `count` values of the channel's type (const char* for strings).
int writeValuesSegment(File& file, Channel& channel, const void* values, size_t count);
// The last segment before saving: every object or property not yet in the file.
int writeRemainingMetadata(File& file);
void notePeakBuffer(size_t bytes);

// Reading. Fills the file's objects from the device's segments.
int readStructure(File& file);
// Values of `channel` from index `first`; the range must lie within its values.
int readNumeric(File& file, const Channel& channel, uint64_t first, size_t count, DDCDataType as, void* out);
int readStrings(File& file, const Channel& channel, uint64_t first, size_t count, std::vector<std::string>& out);
int readTimestamps(File& file, const Channel& channel, uint64_t first, size_t count, DDCTimestamp* out);

// TDM (qzTdmXml.cpp).
bool isTdmFileType(const QString& fileType);
// The data file beside a header: its name with ".tdx".
QString tdmDataFilePath(const QString& headerPath);
// Writing: opens the header and the data file (both written atomically on saving).
int openTdmOutputs(File& f, const QString& headerPath);
int writeTdmValues(File& f, Channel& c, const void* values, size_t count);
// Writes the header and renames both files into place.
int saveTdm(File& f);
// Reading: the header's text and its data file (null when the header names none).
int readTdmHeader(File& f, const QByteArray& xml, std::unique_ptr<QIODevice> data);
int openTdmFile(File& f, const QString& headerPath);
int readTdmMemoryNumbers(const Channel& c, uint64_t first, size_t count, DDCDataType as, void* out);

} // namespace qztdm
