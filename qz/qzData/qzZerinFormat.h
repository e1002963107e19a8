#pragma once

// What all versions of the recorded stream format (.ylf) share: the first line that names the
// version and the header length, the decoding of the XML header bytes, the file facts of the
// header, and the rule that places the channels of a file in a namespace named after it.
//
// Every text that the files themselves carry is one named constant below, so readers, writers,
// tools and tests agree on them.

#include "base/qzTranslate.h"
#include "base/qzTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <cstdint>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace qz::ylf {

// First line.
inline constexpr char FormatId1[] = "ZERIN_STREAM_FORMAT1";
inline constexpr char FormatId2[] = "ZERIN_STREAM_FORMAT2";
inline constexpr char FormatId3[] = "ZERIN_STREAM_FORMAT3";
inline constexpr char FormatId4[] = "ZERIN_STREAM_FORMAT4";
inline constexpr char FormatIdYlf4[] = "YLF4"; // also accepted for version 4
inline constexpr int MaxFirstLineBytes = 50; // including the LF
inline constexpr int MinHeaderLength = 50;

// Header document of version 4.
inline constexpr char RootElement[] = "travenor";
inline constexpr char AttrCreator[] = "creator";
inline constexpr char AttrCreatedUtc[] = "created_utc";
inline constexpr char AttrCreatedAtLongitude[] = "created_at_longitude";
inline constexpr char AttrCreatedAtLatitude[] = "created_at_latitude";
inline constexpr char AttrCreatedAtAltitude[] = "created_at_altitude";
inline constexpr char ChannelsElement[] = "channels";
inline constexpr char AttrCount[] = "count";
inline constexpr char ChannelElement[] = "channel";
inline constexpr char AttrDataType[] = "datatype";
inline constexpr char AttrChannelType[] = "channeltype";
inline constexpr char AttrComment[] = "comment";
inline constexpr char AttrName[] = "name";
inline constexpr char AttrPhysicalUnit[] = "physicalunit";
inline constexpr char AttrScale[] = "scale";
inline constexpr char AttrOffset[] = "offset";
inline constexpr char AttrTimeIncrement[] = "timeincrement";
inline constexpr char AttrSizeOfLengthValue[] = "sizeoflengthvalue";
inline constexpr char AttrIndex[] = "index";
inline constexpr char AttrReference[] = "reference";
inline constexpr char AttrCanNode[] = "cannode";
inline constexpr char InfosElement[] = "infos";
inline constexpr char AttrValue[] = "value";
inline constexpr char DefaultCreator[] = "travenor"; // what our writer writes
inline constexpr char UnknownCreator[] = "unknown"; // what the reader assumes
inline constexpr char UnknownChannelName[] = "Unknown";
inline constexpr char UnknownChannelNameInfo[] = "unknown"; // channel list of LoadInfo

// Header documents of versions 1 to 3.
inline constexpr char AttrCreatedTimezoneOffset[] = "created_timezoneoffset";
inline constexpr char AttrType[] = "type";
inline constexpr char AttrOid[] = "oid";
inline constexpr char AttrUserReference[] = "user_reference";
inline constexpr char AttrPhysicalDimension[] = "physicaldimension";
inline constexpr char AttrHighresTime[] = "highres_time";
inline constexpr char AttrByteOrder[] = "byte_order";
inline constexpr char AttrVersion[] = "version";
inline constexpr char AttrStaticLength[] = "static_length";
inline constexpr char AttrDynamicLength[] = "dynamic_length";
inline constexpr char StatusSuffix[] = ".status";

// The trailer of version 3: "ZERIN_STREAM_END=<position>" in the last 40 bytes, the XML text
// between that position and them.
inline constexpr char TrailerMarker[] = "ZERIN_STREAM_END";
inline constexpr int TrailerTailBytes = 40;
inline constexpr char AttrReason[] = "reason";
inline constexpr char AttrFinalizedUtc[] = "finalized_utc";
inline constexpr char AttrLastUtc[] = "last_utc";
inline constexpr char AttrFirstUtc[] = "first_utc";
inline constexpr char AttrSamples[] = "samples";
inline constexpr char AttrFirstNs[] = "first_ns";
inline constexpr char AttrSegments[] = "segments";
inline constexpr char AttrLastNs[] = "last_ns";

// GPS channels.
inline constexpr char GpsLongitude[] = "gps_longitude";
inline constexpr char GpsLatitude[] = "gps_latitude";
inline constexpr char GpsAltitude[] = "gps_altitude";
inline constexpr char GpsHeight[] = "gps_height";
inline constexpr char GpsDegreeUnit[] = "°";
inline constexpr char GpsAltitudeUnit[] = "m";
inline constexpr char SecondsUnit[] = "s";

// Data blocks of version 4.
inline constexpr uint16_t LastChannelIndex = 0xEFFE; // a larger index ends the data
inline constexpr uint8_t SeveralValuesBit = 0x80;
inline constexpr uint8_t BlockTypeMask = 0x7F;
enum BlockType : uint8_t {
    BlockFill = 0,
    BlockTrustedTime = 1,
    BlockTimeAnd8 = 2,
    BlockTimeAnd4 = 3,
    BlockText = 4,
    BlockValues = 5,
    BlockStartTimeValues = 6,
    BlockIncrementValues = 7,
    BlockTimeStampValues = 8,
};
inline constexpr int64_t NsPerSecond = 1'000'000'000;

// Messages of the format (German, as the user sees them).
inline constexpr const char* MsgNotZerin = N_("Die angegebenen Datei ist keine ZERIN-Datei!");
inline constexpr const char* MsgNoHeaderLength = N_("Die ZERIN Datei enthält keine Angabe zur Länge des xml-Headers!");
inline constexpr const char* MsgBadHeaderLength = N_("Die Länge des XML Headers ist in der ZERIN Datei fehlerhaft!");
inline constexpr const char* MsgNoChannels = N_("Die ZERIN Datei enthält keinen \"channels\" Knoten im Header");
inline constexpr const char* MsgChannelType = N_("Der Kanaltyp %1 konnte in der Zerin Datei nicht erzeugt werden!");
inline constexpr const char* MsgPreparedTwice = N_("Ein Interpreter (%1) kann nicht mehrmals vorbereitet werden");

// The namespace folder of file channels and the name of a reader without file (translatable).
inline constexpr const char* NamespaceRoot = N_("Dateien");
inline constexpr const char* UnnamedFile = N_("unbenannt");

// The first line of a stream file.
struct FirstLine {
    QString id; // text before the first blank
    qint64 headerLength = 0;
    qint64 bytes = 0; // bytes the line took (the header starts there)
};

// Reads the first line from position 0 of `device`: at most MaxFirstLineBytes bytes, up to and
// including the first LF. Raises EReadError with the messages above for a line without blank, an
// empty length text or a length below MinHeaderLength. When `fileSize` is given (>= 0), a header
// length beyond the file raises the length message too.
FirstLine readFirstLine(QIODevice& device, qint64 fileSize = -1);
// The same on bytes in memory (the first line is taken from their start).
FirstLine parseFirstLine(QByteArrayView bytes, qint64 fileSize = -1);
// Only the format ID (for the factory): empty when the line has no blank.
QString readFormatId(QIODevice& device);

// Inserts the lead byte 0xC2 before every byte 0xB0 that is neither the header's first byte nor
// part of a valid UTF-8 sequence, so that a degree sign of a single-byte code page reads as "°"
// while valid UTF-8 ("а", "ð", "‰", "°") stays as it is.
QByteArray fixDegreeSigns(QByteArrayView bytes);
// Lax UTF-8: valid sequences decode as UTF-8; any other byte from 0x80 up starts a sequence of
// three bytes when its bit 0x20 is set, else of two, its value bits combined without further
// checks (a second byte of a three-byte sequence that is no continuation byte counts as 0x80). A
// sequence cut off by the end ends the text.
QString decodeLaxUtf8(QByteArrayView bytes);
// Both steps: the header bytes as text.
QString decodeHeaderText(QByteArrayView bytes);

// Reads first line and header from position 0 of `device` into `doc`. Raises the first-line
// messages, EReadError for a short header and EReadError with the parser's message for malformed
// XML. Returns the first line; the device then stands at the first data byte.
FirstLine readHeader(QIODevice& device, pugi::xml_document& doc);

// Reads a decimal attribute with "." or "," as separator; `def` when missing or no number.
double parseDecimal(const QString& text, double def);
// An attribute's text (`def` when the attribute is missing).
QString attrText(const pugi::xml_node& node, const char* name, const char* def);
// An attribute as a signed 64-bit integer (`def` when missing or no integer).
int64_t attrInt(const pugi::xml_node& node, const char* name, int64_t def);

} // namespace qz::ylf

// Element type of a channel of versions 1 to 3.
enum TZerinTypeKind {
    otkUnknown,
    otkUint64,
    otkUint32,
    otkUint16,
    otkInt64,
    otkInt32,
    otkInt16,
    otkFloat,
    otkDouble,
    otkBool,
    otkString,
    otkVoid,
    otkGPS,
    otkJPG,
};
// Type text (any case) to kind; unknown texts give otkUnknown.
TZerinTypeKind ZerinTypeKindFromText(const QString& text);
int ZerinTypeKindSize(TZerinTypeKind kind);

// Which start time StartTime() gives.
enum TZerinTimeKind {
    otikUTC,
    otikCreated,
    otikTimezone,
};

// The facts of one stream file.
class TqzZerinFileInfo {
public:
    TqzZerinFileInfo();

    double CreatedAtLongitude = 0;
    double CreatedAtAltitude = 0;
    double CreatedAtLatitude = 0;
    QString NameLatitude;
    QString NameNewHeight;
    QString NameLongitude;
    QString NameNewLatitude;
    QString NameHeight;
    QString NameNewLongitude;
    QStringList ChannelNames;
    QString Creator;
    int64_t TimezoneOffset = 0; // ms to add to UTC for the recording's local time
    int64_t UnixStartTimeUTC = 0; // ms since 1970-01-01 00:00 UTC
    TZerinTimeKind StartTimeKind = otikUTC;
    // Free facts of the "infos" element, in file order (names are unique).
    std::vector<std::pair<QString, QVariant>> InfoBlock;
    QTimeZone LocalTimezone; // zone of StartTimeTimezone; invalid: UTC
    QString Filename;
    int64_t FileSize = 0;
    int ChannelCount = 0;

    TDateTime StartTimeUTC() const;
    void SetStartTimeUTC(TDateTime value);
    // Both saturate at the ends of the 64-bit count (the two values come from files).
    int64_t UnixStartTimeLocal() const;
    void SetUnixStartTimeLocal(int64_t value);
    TDateTime StartTimeLocal() const;
    void SetStartTimeLocal(TDateTime value);
    TDateTime StartTimeTimezone() const;
    void SetStartTimeTimezone(TDateTime value);
    TDateTime StartTime() const;
    // StartTime in exact ns since 1970 (the data channels' trigger); saturates for start times
    // beyond the ns count.
    int64_t StartTimeNs() const;

    // The value of a free fact, or an invalid variant.
    QVariant Info(const QString& name) const;

    // The part of a name after its last "/".
    static QString ShortName(const QString& Channelname);

    // Copies every field except the Name... fields and InfoBlock.
    void Assign(const TqzZerinFileInfo& source);
};

// Whether the channels of a file go into the namespace "Dateien.<file>"; set by the programs at
// start, before any file is read.
extern bool UseFileNamespace;

// The namespace of the channels of the file `filename` by the rule above: empty when
// UseFileNamespace is false.
QString ZerinChannelNamespace(const QString& filename);
