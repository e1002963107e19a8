#pragma once

// Keys, roles and fixed values of the cloud's documents.

#include <Qt>

namespace qz::cloudgui {

// Item data of the list rows: the record's index in its list, and the state of a file entry.
inline constexpr int kItemIndexRole = Qt::UserRole + 10;
inline constexpr int kFileStateRole = Qt::UserRole + 11;

// Where the device map starts before a track is loaded (central Europe).
inline constexpr double kDefaultMapLatitude = 50.0;
inline constexpr double kDefaultMapLongitude = 8.5;
inline constexpr int kMapZoomLevel = 10;

// Every job stays this long in the mailbox (seconds).
inline constexpr int kJobTimeToLive = 43200;

// The signal the map document fires for "Gerät bearbeiten".
inline constexpr char kSignalCloudDevices[] = "clouddevices";
inline constexpr char kCmdEditDevice[] = "editdevice";

} // namespace qz::cloudgui
