#pragma once

// Keys, file names and wire texts of the MQTT player.

namespace pellquin {

// The player's per-user folder (below the roaming data) and its settings file.
inline constexpr char kLocalDirName[] = "de.Travenor.pellquin";
inline constexpr char kSettingsSubDir[] = "settings";
inline constexpr char kSettingsFileName[] = "default.settings.xml";
// Paths of the profiles in the settings file and of one profile in an exported file.
inline constexpr char kSettingsPath[] = "MQTTSETTINGS";
inline constexpr char kExportPath[] = "MQTTSETTING";

inline constexpr char kDefaultDeviceID[] = "default";
inline constexpr char kDefaultTelemetryURL[] = "v1/devices/me/telemetry";
inline constexpr char kDefaultAttributesURL[] = "v1/devices/me/attributes";

// The one internal value of the player.
inline constexpr char kUsedMemoryName[] = "UsedMemory";
inline constexpr char kUsedMemoryUnit[] = "Bytes";

// Default names of new entries and profiles.
inline constexpr char kEntryNamePrefix[] = "Value_";

// The period of the tries to get a lost connection back.
inline constexpr int kRetryIntervalMs = 1000;

// File types of "Datendatei öffnen".
enum class DataFileType { Stream = 1, SimpleCsv = 2, GrafanaCsv = 3 };

} // namespace pellquin
