#pragma once

// What the curve view writes of its channels: the kit's container (.ged), the FAMOS .dat file,
// the tab-separated text table (.txt), the channel list and the sample table as workbooks, and
// the hand-over to the outside analysis program.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
class TFormCurveViewBase;
class TqzChannelBase;

namespace qz::curveview {

// The rows a worksheet holds (the caption row included).
inline constexpr int64_t kSheetRows = 1048576;

void SaveGed(const std::vector<TqzChannelBase*>& Channels, const QString& FileName);
void SaveDat(const std::vector<TqzChannelBase*>& Channels, const QString& FileName);
// Tuple channels side by side: every cell followed by a tab, lines ended by CR LF; four lines of
// names, units, trigger times and counts, then one line per sample index up to the longest
// channel (a shorter channel leaves two empty cells). UTF-8.
void SaveTxt(const std::vector<TqzChannelBase*>& Channels, const QString& FileName);

// One worksheet: a caption row, then Rows rows whose cells Cell(row, column) gives (a double or an
// integer is written as a number cell that reads back as the same double, a date-time as a date
// cell to the millisecond, anything else as text, an invalid value leaves the cell empty). More rows
// than a sheet holds raise EArgumentException naming the limit; nothing is written then.
void SaveSheet(const QString& FileName, const QStringList& Captions, int64_t Rows,
    const std::function<QVariant(int64_t row, int column)>& Cell);

// "Kanalliste nach Excel exportieren": asks for the file (proposing the current time as its
// name) and writes the pane's columns.
void ExportChannelListCommand(TFormCurveViewBase& View);
void ExportChannelList(TFormCurveViewBase& View, const QString& FileName);

// Writes the channels as .dat into the process temporary folder and starts the analysis program
// of the global settings on it (through the desktop services). With no command set, or when the
// start fails, shows the error box with the reason; false then.
bool TransferToAnalysisProgram(QWidget* Parent, const std::vector<TqzChannelBase*>& Channels);

} // namespace qz::curveview
