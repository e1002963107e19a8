#pragma once

// File names, filters and addresses of the DBC checker.

namespace grelnut {

// The parser's log of one check: a file of our own in the temporary folder, unique per check.
inline constexpr const char* kLogFileTemplate = "dbc_check_XXXXXX.txt";

inline constexpr const char* kDbcFileFilter = "DBC Files (*.dbc)";
inline constexpr const char* kTextFileFilter = "Text (*.txt)";

// Opened by the logo button.
inline constexpr const char* kMakerWebSite = "https://www.travenor.de/";

// The window's size; it cannot be resized.
inline constexpr int kWindowWidth = 676;
inline constexpr int kWindowHeight = 112;
inline constexpr int kLogoSize = 180;

// How many reasons of a failed check the failure box lists; the log holds them all.
inline constexpr int kShownReasons = 10;

} // namespace grelnut
