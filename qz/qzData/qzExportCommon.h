#pragma once

// What the export writers share: the samples of a channel as plain arrays, and number and cell
// text written straight into byte buffers (the exports write millions of numbers, and the QString
// path of the formatting service costs several times more). appendFloat gives exactly the text of
// qz::FloatToStr (15 significant digits, general form, "NAN", "INF", "-INF"), with the decimal
// separator given as the bytes the file uses; only a value that 15 digits would round past the
// largest double gets the digits it needs (readers would take it as infinity).

#include "qz/qzData/qzChannels.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::exporttext {

void appendFloat(std::string& out, double v, std::string_view decimalSeparator);

// A cell that holds the separator, a double quote or a line break, in double quotes with every
// double quote doubled; any other cell as it is.
QString quoteCell(const QString& cell, QChar separator);

// The samples of a tuple channel as arrays: x as stored (without xOffset; null for an equidistant
// channel, whose x follows from the index) and y. The channel's own arrays when they hold exactly
// its samples, else copies (ring buffers keep theirs elsewhere).
struct SampleView {
    const double* x = nullptr;
    const double* y = nullptr;
    int64_t count = 0;
    std::vector<double> ownX;
    std::vector<double> ownY;
};
void samplesOf(const TqzChannelTuple& channel, SampleView& view);

} // namespace qz::exporttext
