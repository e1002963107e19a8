#pragma once

// Keys, file names, signal names and MIME types of the GUI bases.

#include <QString>

namespace qz::gui {

// Signal bus.
inline constexpr char kSignalDesktop[] = "desktop";
inline constexpr char kCmdLoaded[] = "loaded";
inline constexpr char kSignalLiveData[] = "LiveData";
inline constexpr char kCmdAddDataRef[] = "AddDataRef";

// Document layouts: <SettingsPath>/<form name>.ini, a QSettings INI file.
inline constexpr char kDesktopFileExt[] = ".ini";
inline constexpr char kLayoutGroup[] = "Layout";
inline constexpr char kLayoutStateKey[] = "State";
inline constexpr char kLayoutVersionKey[] = "Version";
inline constexpr int kLayoutVersion = 1;

// Tool windows: dock panels and menu buttons are named after the window.
inline constexpr char kDockPanelPrefix[] = "dp";
inline constexpr char kBarButtonPrefix[] = "bt_";
inline constexpr char kDefaultToolWinGUID[] = "{543BCF3C-4980-4B55-8E5B-C42E531F7FC2}";

// Drag payloads.
inline constexpr char kMimeDragElement[] = "application/x-qz-drag-element";
inline constexpr char kMimeYlfFiles[] = "application/x-qz-ylf-files";

// Settings pages store the app's settings in this slot ("*SAV 0").
inline constexpr int kStoreSettingsSlot = 0;

} // namespace qz::gui
