#pragma once

// What the export writers share: the samples of a channel as plain arrays, and number and cell
// text written straight into byte buffers (the exports write millions of numbers, and the QString
// path of the formatting service costs several times more). appendFloat gives exactly the text of
// qz::FloatToStr (15 significant digits, general form, "NAN", "INF", "-INF"), with the decimal
// separator given as the bytes the file uses; only a value that 15 digits would round past the
// largest double gets the digits it needs (readers would take it as infinity).

#include "qz/qzData/qzChannels.h"

#include <QByteArray>
#include <QList>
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

// The parameters of an imc "|NT" key: day, month, year, hour, minute and the seconds of the
// channel's exact trigger time (UTC, as the Unix conversions take it), the fraction of the second
// in up to nine digits ("56.123456789"; whole seconds without a point). Files of this kind cannot
// hold a start before 1980: such a trigger is written as 1980-01-01 00:00.
QList<QByteArray> imcTriggerParams(const TqzChannelBase& channel);

// A text for an imc key in Windows-1252. A character the code page cannot carry is spelled out
// ("Ohm" for the ohm sign and capital omega, the micro sign for the Greek mu, the names of Greek
// letters), never a
// "?"; a character without such a form becomes "U+XXXX", and the program log says so once per
// text.
QByteArray imcText(const QString& text);

} // namespace qz::exporttext
