#pragma once

// The hand-over between the data model and the curve kit: sample arrays and channels to kit
// channels and back. The channels' ExportAPLChannel / ImportAPLChannel members (qzChannels.h) are
// built on these.

#include "qz/qzData/qzDoubleData.h"

#include "platform/curvekit/qzcChannel.h"

#include <memory>

namespace qz {

// A new equidistant kit channel holding the values of the array; the caller owns it.
std::unique_ptr<qzc::Channel> ExportAPLChannel(const TqzDoubleData& Data);
// The array takes the y values of an equidistant kit channel; Sorted tells whether they ascend.
// A kit channel of another kind raises "TqzSimpleData kann nur aus einem einfachen Kanal
// importiert werden!".
void ImportAPLChannel(TqzDoubleData& Data, const qzc::Channel& Channel);

} // namespace qz
