#pragma once

// One recorded file of the local data archive and its two side files:
//
//   <name>.meta      key=value lines (CR LF, Windows-1252; UTF-8 when a text needs it, see
//                    SideFileBytes):
//                    FileType, StartTimeUTC, FileTimestamp, FileSize, ChannelCount, DeviceName,
//                    Serialnumber, then the lines of other keys as they came
//   <name>.channels  the short channel names of the header, one a line
//
// A later scan trusts the side files while the data file is unchanged (time within one second,
// the same size, ".channels" present), so that a header is read only for new or changed files.
//
// Numbers: date-times are days as a decimal number, written with "." and read with "." or ",",
// so that side files of either decimal separator stay readable. A value that does not read as a
// number counts like a missing key: the item is Dirty and its header is read again.
//
// A data file whose header cannot be read is set aside under a free quarantine name
// (<name>.invalid, <name>.1.invalid, ...): nothing is deleted, and a file modified within the last
// kArchiveBusySeconds seconds (one still being written) is left where it is.

#include "base/qzPersistent.h"
#include "base/qzTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace qz::archive {

inline constexpr const char* MetaExtension = ".meta";
inline constexpr const char* ChannelsExtension = ".channels";
inline constexpr const char* QuarantineExtension = ".invalid";
inline constexpr const char* DefaultDeviceName = "TK...";

inline constexpr const char* KeyFileType = "FileType";
inline constexpr const char* KeyStartTimeUTC = "StartTimeUTC";
inline constexpr const char* KeyOldStartTime = "Timestamp";
inline constexpr const char* KeyFileTimestamp = "FileTimestamp";
inline constexpr const char* KeyFileSize = "FileSize";
inline constexpr const char* KeyChannelCount = "ChannelCount";
inline constexpr const char* KeyDeviceName = "DeviceName";
inline constexpr const char* KeySerialnumber = "Serialnumber";

// A data file changed this recently may still be being written: it is never set aside.
inline constexpr int kArchiveBusySeconds = 30;

// Whether the file was modified within the last kArchiveBusySeconds seconds (or in the future).
bool FileIsBusy(const QString& path);

// Renames the file to the first free name of <name>.invalid, <name>.1.invalid, ... (never over
// an existing file). Returns the new path, or an empty text when the file could not be renamed.
QString QuarantineFile(const QString& path);

// The serial number in a folder path: the first component, from the left, of exactly eleven
// digits with a value above 0; empty when there is none.
QString SerialFromPath(const QString& folder);

// The bytes of a side file, each line ended by CR LF: Windows-1252 when every line can be written
// so and the bytes do not also read as UTF-8, else UTF-8.
QByteArray SideFileBytes(const QStringList& lines);
// The lines of a side file (UTF-8 when the bytes are valid UTF-8, else Windows-1252; CR LF, LF
// or CR end a line).
QStringList SideFileLines(const QByteArray& bytes);

// Reads a date-time number ("." or "," as decimal separator); false when the text is none.
bool ReadMetaFloat(const QString& text, double& value);

} // namespace qz::archive

class TYLFFileItem : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString FileType READ FileType WRITE SetFileType)
    Q_PROPERTY(qz::DateTimeValue StartTimeUTC READ StartTimeUTCValue WRITE SetStartTimeUTCValue)
    Q_PROPERTY(qz::DateTimeValue FileTimestamp READ FileTimestampValue WRITE SetFileTimestampValue)
    Q_PROPERTY(qint64 FileSize READ FileSize WRITE SetFileSize)
    Q_PROPERTY(int ChannelCount READ ChannelCount WRITE SetChannelCount)
    Q_PROPERTY(QString DeviceName READ DeviceName WRITE SetDeviceName)
    Q_PROPERTY(QString SerialNumber READ SerialNumber WRITE SetSerialNumber)
    Q_PROPERTY(QStringList CustomMeta READ CustomMeta WRITE SetCustomMeta)

public:
    explicit TYLFFileItem(QObject* parent = nullptr);
    ~TYLFFileItem() override;

    const QString& FilePath() const { return FFilePath; }
    void SetFilePath(const QString& Value) { FFilePath = Value; }
    const QString& Filename() const { return FFilename; }
    void SetFilename(const QString& Value) { FFilename = Value; }
    const QString& Fullname() const { return FFullname; }
    void SetFullname(const QString& Value) { FFullname = Value; }
    // Fullname with the extension ".meta" / ".channels".
    QString FullMetaname() const;
    QString FullChannelsname() const;

    const QString& DeviceName() const { return FDeviceName; }
    void SetDeviceName(const QString& Value) { FDeviceName = Value; }
    TDateTime FileTimestamp() const { return FFileTimestamp; }
    void SetFileTimestamp(TDateTime Value) { FFileTimestamp = Value; }
    TDateTime StartTimeUTC() const { return FStartTimeUTC; }
    void SetStartTimeUTC(TDateTime Value) { FStartTimeUTC = Value; }
    int ChannelCount() const { return FChannelCount; }
    void SetChannelCount(int Value) { FChannelCount = Value; }
    qint64 FileSize() const { return FFileSize; }
    void SetFileSize(qint64 Value) { FFileSize = Value; }
    int TimeForRead() const { return FTimeForRead; }
    const QString& SerialNumber() const { return FSerialNumber; }
    void SetSerialNumber(const QString& Value) { FSerialNumber = Value; }
    const QString& FileType() const { return FFileType; }
    void SetFileType(const QString& Value) { FFileType = Value; }
    // The lines of other keys in the ".meta" file, in their order.
    const QStringList& CustomMeta() const { return FCustomMeta; }
    void SetCustomMeta(const QStringList& Value) { FCustomMeta = Value; }
    bool Dirty() const { return FDirty; }

    // Reads the side files and decides whether they are trusted; when not, reads the header and
    // rewrites them. Returns whether they were trusted. Errors of the side files (unreadable,
    // cannot be written) are logged as warnings and never raised.
    bool ReadMetaInfo();
    // Reads the header of the data file into the item and writes the ".channels" file. A header
    // that raises an error sets the data file aside (unless it is busy) with a warning.
    void ReadYLFHeader();
    // Writes the ".meta" file atomically; EFileError when that is not possible.
    void WriteMetaInfo();
    // Replaces aChannels by the lines of the ".channels" file, reading the header first when the
    // file is missing. EFileError when there still is none. Nothing happens for a null list.
    void GetChannels(QStringList* aChannels);

    // The ".meta" file's lines into the item (Dirty set as the keys demand), and the lines the
    // item writes.
    void ReadMetaLines(const QStringList& lines);
    QStringList MetaLines() const;
    // Reads the ".meta" file when it exists (ReadMetaLines); false when there is none.
    bool ReadMetaFile();
    // The ".channels" file exists and is not empty (unless the recording has no channels).
    bool ChannelsFileUsable() const;

private:
    qz::DateTimeValue StartTimeUTCValue() const { return FStartTimeUTC; }
    void SetStartTimeUTCValue(qz::DateTimeValue Value) { FStartTimeUTC = Value; }
    qz::DateTimeValue FileTimestampValue() const { return FFileTimestamp; }
    void SetFileTimestampValue(qz::DateTimeValue Value) { FFileTimestamp = Value; }

    QString FFilePath;
    QString FFilename;
    QString FDeviceName;
    TDateTime FFileTimestamp = 0;
    TDateTime FStartTimeUTC = 0;
    int FChannelCount = 0;
    qint64 FFileSize = 0;
    QString FFullname;
    int FTimeForRead = 0;
    QString FSerialNumber;
    QString FFileType;
    QStringList FCustomMeta;
    bool FDirty = false;
};
