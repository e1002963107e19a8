#pragma once

// Wire texts and fixed names of the device windows (console, file explorer, command explorer).

namespace qz::devgui {

// SCPI console: the commands the console handles itself, compared without letter case.
inline constexpr const char* kConsoleDebugCommand = "__DEBUG";
inline constexpr const char* kConsoleExitWords[] = { "exit", "quit", "bye" };
inline constexpr int kBase64PanelHeight = 250;

// Command explorer.
inline constexpr const char* kNamespaceProbe = "__?";
inline constexpr const char* kDefaultMarker = ":[default]";
inline constexpr const char* kDocRootElement = "SCPI";
inline constexpr const char* kDocCommand = "command";
inline constexpr const char* kDocDescription = "description";
inline constexpr const char* kDocParameters = "parameters";
inline constexpr const char* kDocResult = "result";
inline constexpr const char* kDocExample = "example";
// A device that lists a namespace inside itself would be probed without end: deeper levels are
// not asked.
inline constexpr int kMaxCommandDepth = 12;

// File explorer.
inline constexpr const char* kYlfExtension = ".ylf";
inline constexpr const char* kYlfzExtension = ".ylfz";

} // namespace qz::devgui
