#pragma once

// Free functions that every part of the tree uses: the programs' folders, file facts, loosely
// typed values and XML attributes with defaults, small text helpers, the password scrambler, and
// the magic identifiers and counted arrays of binary records.
//
// Time conversions are in base/qzDateTime.h, the bounded binary reader and writer in
// base/qzBinaryStream.h, atomic file writing in base/qzSaveFile.h.

#include "base/qzBinaryStream.h"
#include "base/qzTypes.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <pugixml.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace qz {

// ---------------------------------------------------------------------------------------------
// Folders. The roots are the special folders of platform/os (each can be redirected by the
// environment); an unavailable root counts as an empty base. Every result ends in "/". Creating
// a folder that cannot be made raises EFileError.

// <local data>/de.Travenor.temp.<process id>/[sub/], created on every call. The whole folder is
// removed at program end (or by RemoveProcessTempDir).
QString GetProcessTempDir(const QString& sub = {});
// Removes the process temporary folder now, if one was formed, and forgets its path. Runs by
// itself at program end; the programs call it last in their shut-down order.
void RemoveProcessTempDir();
// <local data>/de.Travenor.log/[sub/], created.
QString GetLogDir(const QString& sub = {});
// <common data>/<name or "de.Travenor.global">/[sub/], created.
QString GetGlobalDir(const QString& name = {}, const QString& sub = {});
// <roaming data>/<name or "de.Travenor.local">/[sub/], created.
QString GetLocalDir(const QString& name = {}, const QString& sub = {});
// <documents>/<name or "de.Travenor.data">/[sub/], created only when `create` is set.
QString GetDataDir(const QString& name = {}, const QString& sub = {}, bool create = false);

// ---------------------------------------------------------------------------------------------
// Files and system

// Empties `list`, then adds the names (without path) of the sub-folders of `folder`, sorted by
// name; an empty `folder` leaves the list empty.
void ListSubDirectories(const QString& folder, QStringList& list);
// `path` may hold the wildcards "*" and "?" in its last part; the first match in name order
// counts. Size in bytes (0 when nothing matches or the match is a folder).
int64_t GetFileSize64(const QString& path);
// The last-write time (local wall time) of the first match, 0 when nothing matches.
TDateTime GetFileTimeStamp(const QString& path);

// The one check for every name from outside (a device's serial or tag, a file name of a device
// listing, a name the user typed for a device file) before it becomes one element of a local or a
// device path: not empty, not "." or "..", without "/", "\\", NUL or another control character,
// so that no such name reaches outside its folder.
bool IsSafePathElement(const QString& name);
// Raises EArgumentException naming `what` ("Seriennummer") and the name (control characters
// shown as \xNN) when the name is not a safe path element.
void RequireSafePathElement(const QString& name, const QString& what);
QString GetLoginUserName();
// False with all outputs 0 when the operating system offers no position.
bool GetComputerLocation(double& Latitude, double& Longitude, double& Altitude);

// ---------------------------------------------------------------------------------------------
// Loosely typed values. An invalid QVariant is "empty", a null one (holding a null pointer) is
// "null"; both give the default. Other values are taken as their text.

int VarToIntDef(const QVariant& v, int def);
int64_t VarToInt64Def(const QVariant& v, int64_t def);
uint64_t VarToUInt64Def(const QVariant& v, uint64_t def);
// Every "." and "," counts as the decimal separator, so "1,5" and "1.5" are both 1.5;
// "1.234,5" gives the default.
double VarToFloatDef(const QVariant& v, double def);
// Booleans as they are, numbers as "not 0", the texts "true"/"false" (any case) and number
// texts; any other text raises EConvertError.
bool VarToBoolDef(const QVariant& v, bool def);

// XML attributes of an element; a missing attribute gives the default.
QString ReadXmlAttrStr(const pugi::xml_node& node, const QString& name, const QString& def);
int ReadXmlAttrInt(const pugi::xml_node& node, const QString& name, int def);
int64_t ReadXmlAttrInt64(const pugi::xml_node& node, const QString& name, int64_t def);
uint64_t ReadXmlAttrUInt64(const pugi::xml_node& node, const QString& name, uint64_t def);
double ReadXmlAttrFloat(const pugi::xml_node& node, const QString& name, double def);

// ---------------------------------------------------------------------------------------------
// Text

QString ExtractDigits(const QString& text);
// Appends the pieces of `text` to `strings` (which is not emptied). Pieces end at `sep` and at
// every line break (CR, LF or CR LF); an empty text gives one empty piece, a text ending in
// `sep` an empty last piece.
void SplitToStrings(const QString& text, QChar sep, QStringList& strings);
QString JoinStrings(const QStringList& list, const QString& sep);
inline int BoolToInt(bool b)
{
    return b ? 1 : 0;
}
inline QString BoolToText(bool flag, const QString& falseText, const QString& trueText)
{
    return flag ? trueText : falseText;
}
// Each blank and each of + @ ! ? $ % & / \ . , ; | becomes "_".
QString MakeValidFileName(const QString& text);
// Sign-extends the low `bits` bits (taken modulo 32; 0 means all 32, value unchanged).
int32_t SignExtendBits(int32_t value, int bits);

// The password scrambler of older settings forms: hexadecimal text with a 16-bit check word and
// an XOR chain. It is reversible by anyone and NO protection: never use it for secrets (stored
// passwords go through platform/os). UnscramblePassword sets ok=false (and gives an empty text)
// for malformed input and for a check word that does not match the decoded text.
QString ScramblePassword(const QString& text);
QString UnscramblePassword(const QString& text, bool& ok);

// ---------------------------------------------------------------------------------------------
// Binary records: magic identifier and counted arrays (little-endian).

// The GUID (text form, braces optional) as 16 bytes in the binary layout, then `version` as a
// signed 32-bit number. EConvertError for a text that is not a GUID.
void WriteStreamMagic(QIODevice& stream, const QString& guidText, int32_t version);
void WriteStreamMagic(BinaryWriter& stream, const QString& guidText, int32_t version);

// Beware: TRUE when the stream does NOT start with the magic (then the stream is back where it
// was and version is -1); false when it matches (version read, stream after it). Older streams
// stored the GUID as UTF-16 text; that form is accepted too. A stream too short for the magic
// raises EReadError. New code should call StreamMagicMatches.
[[nodiscard]] bool ReadStreamMagic(QIODevice& stream, const QString& guidText, int32_t& version);
[[nodiscard]] bool ReadStreamMagic(BinaryReader& stream, const QString& guidText, int32_t& version);
// True when the stream starts with the magic (the readable form of the above).
[[nodiscard]] inline bool StreamMagicMatches(QIODevice& stream, const QString& guidText, int32_t& version)
{
    return !ReadStreamMagic(stream, guidText, version);
}
[[nodiscard]] inline bool StreamMagicMatches(BinaryReader& stream, const QString& guidText, int32_t& version)
{
    return !ReadStreamMagic(stream, guidText, version);
}

// Counted arrays. `fixed` < 0: a signed 32-bit count precedes the elements and the array takes
// its length. `fixed` >= 0: exactly `fixed` elements are in the stream; the array keeps its length
// (surplus stream elements are skipped, missing ones read as 0). A count that is negative or
// larger than the bytes left raises EReadError ("Beschädigter Datenstrom ...") before anything
// is changed. Writing puts out `fixed` elements (0 past the array's end), or the count and all.
void ReadDoubleArray(QIODevice& stream, std::vector<double>& arr, int fixed = -1);
void ReadDoubleArray(BinaryReader& stream, std::vector<double>& arr, int fixed = -1);
void WriteDoubleArray(QIODevice& stream, std::span<const double> arr, int fixed = -1);
void WriteDoubleArray(BinaryWriter& stream, std::span<const double> arr, int fixed = -1);
void ReadInt32Array(QIODevice& stream, std::vector<int32_t>& arr, int fixed = -1);
void ReadInt32Array(BinaryReader& stream, std::vector<int32_t>& arr, int fixed = -1);
void WriteInt32Array(QIODevice& stream, std::span<const int32_t> arr, int fixed = -1);
void WriteInt32Array(BinaryWriter& stream, std::span<const int32_t> arr, int fixed = -1);
void ReadUInt32Array(QIODevice& stream, std::vector<uint32_t>& arr, int fixed = -1);
void ReadUInt32Array(BinaryReader& stream, std::vector<uint32_t>& arr, int fixed = -1);
void WriteUInt32Array(QIODevice& stream, std::span<const uint32_t> arr, int fixed = -1);
void WriteUInt32Array(BinaryWriter& stream, std::span<const uint32_t> arr, int fixed = -1);
void ReadUInt16Array(QIODevice& stream, std::vector<uint16_t>& arr, int fixed = -1);
void ReadUInt16Array(BinaryReader& stream, std::vector<uint16_t>& arr, int fixed = -1);
void ReadUInt8Array(QIODevice& stream, std::vector<uint8_t>& arr, int fixed = -1);
void ReadUInt8Array(BinaryReader& stream, std::vector<uint8_t>& arr, int fixed = -1);

} // namespace qz
