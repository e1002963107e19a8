#pragma once

// The FAMOS ".dat" file of several channels: the text keys of the imc raw format
// ("|" + two letters + "," + version + "," + length + "," + parameters + ";"), one file header
// (|CF, |CK, |NO) and then per channel one group (|CG .. |CN) whose data key |CS carries the
// channel's number (1, 2, ...) as its buffer reference. Texts are Windows-1252 (characters it
// lacks spelled out, "Ohm" for the ohm sign); samples are little-endian doubles (y, then x of an
// x/y channel). Equidistant and x/y channels are written; other kinds (texts) are left out, and
// SaveFamosDat names them in one log line. The start is the exact trigger time with its fraction
// of a second; a trigger time before 1980 is written as 1980-01-01.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <vector>

class TqzChannelBase;

namespace qz {

// True for the channel kinds a .dat file holds.
bool famosDatHolds(const TqzChannelBase& channel);
void WriteFamosDat(const std::vector<const TqzChannelBase*>& channels, QIODevice& device);
QByteArray FamosDatBytes(const std::vector<const TqzChannelBase*>& channels);
// Writes the file atomically; qz::EFileError when it cannot be written.
void SaveFamosDat(const std::vector<const TqzChannelBase*>& channels, const QString& path);

} // namespace qz
