#pragma once

// What the data-file operations ask of the local data archive: loading a recorded file, the
// channel names the archive index holds for a file, and the refresh after an operation wrote a
// file into the archive.

#include <QString>
#include <QStringList>

#include <memory>

class TqzDataFiler;

namespace qz::dataops {

// The signal and command that ask the main window to refresh its data tree.
inline constexpr const char* kMainFormSignal = "mainform";
inline constexpr const char* kRefreshDataTreeCommand = "refreshdatatree";

// The channel names the archive index holds for the file (compared with the index's full names
// without regard to case); empty when the index does not know the file.
QStringList IndexedChannelNames(const QString& FileName);

// The loaded reader of a recorded file, packed or not (the caller owns it), or null when it does
// not exist or does not load. The reader factory's errors pass to the caller. A recording that
// was read only up to a cut (Partial) is kept; the user is told once on screen.
std::unique_ptr<TqzDataFiler> LoadRecordedFile(const QString& FileName);

// Restarts the archive index (without a completion handler) and fires "mainform" with
// "refreshdatatree".
void RefreshDataArchive();

} // namespace qz::dataops
