#pragma once

// What a version 4 recorded file says about its channels without loading their samples: name,
// unit, start, number of samples and kind. The header is read as a load reads it; the data blocks
// are walked by their declared lengths, counting each channel's values and noting the time stamp
// that starts it, so the cost is the header and one read buffer whatever the file's size.

#include "base/qzTypes.h"

#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;
class TqzChannelBase;

namespace qz::ylf {

struct ChannelFacts {
    QString name;
    QString unit;
    TDateTime trigger = 0;
    int64_t count = 0; // values (samples of equidistant and XY channels)
    bool curve = false; // an equidistant or XY channel
    QString kind; // "Normal", "XY" or "Unbekannt"
};

// The facts of every data channel of the stream (at its start) in the order a load lists them;
// the format identifier goes to `format`. Raises the reader's errors for a header it refuses; a
// damaged block ends the walk, as it ends a load.
void ReadChannelFacts(QIODevice& stream, const QString& fileName, std::vector<ChannelFacts>& facts, QString& format);

// The same for a file; false (nothing read) when it is no version 4 file.
bool ReadChannelFactsOfFile(const QString& fileName, std::vector<ChannelFacts>& facts, QString& format);

// The kind text of a data channel.
QString ChannelKindText(const TqzChannelBase* channel);

} // namespace qz::ylf
