#pragma once

// Commands, paths and defaults of the device, app and device-list model.

#include "base/qzPersistent.h"

namespace devices {

// Time-outs and waits, in ms.
inline constexpr int kDefaultScpiTimeoutMs = 500; // a device without a list
inline constexpr int kSlowCommandTimeoutMs = 5000; // install, activate, remove, recall
inline constexpr int kRestartTimeoutMs = 10000;
inline constexpr int kLanSettingsWaitMs = 2000;
inline constexpr int kCloudCommandPauseMs = 100;

// The most entries read of one list a device names (network adapters, access points, apps, cloud
// targets): far more than any device has, so that a reply with an absurd count cannot keep a read
// going for hours.
inline constexpr int kMaxListEntries = 256;

inline constexpr int kDeviceScpiPort = 5025;
inline constexpr const char* kDefaultUser = "root";
inline constexpr const char* kUnnamed = "Unbenannt";
inline constexpr const char* kGenericIcon = "GENERICLOG1";

// Object-store paths.
inline constexpr const char* kDevicesPath = "NuvoDevices";
inline constexpr const char* kAppFilePath = "ID";

// App commands.
inline constexpr const char* kOperationCondition = "STAT:OPER:COND?";
inline constexpr int kRunningConditionMask = 0x48;
inline constexpr const char* kStoreFormat = "*SAV %d";
inline constexpr const char* kRecallFormat = "*RCL %d";
inline constexpr const char* kScomProbe = "SCOM:__?";

// Device commands.
inline constexpr const char* kReboot = "SYSTem:POWER:REBOot";
inline constexpr const char* kFactoryReset = "SYSTem:FACT:RESET";
inline constexpr const char* kUploadPathQuery = "SYST:APPS:INSTall:FTPUploadpath?";
inline constexpr const char* kFirmwareInstallFormat = "SYSTem:FIRMware:INSTall:FILE %s";
inline constexpr const char* kAppInstallFormat = "SYST:APPS:INSTall:FILE %s";
inline constexpr const char* kAppRestart = "SYST:APPS:RESTart";
inline constexpr const char* kAppDeleteFormat = "SYST:APPS%d:DELEte";
inline constexpr const char* kActiveAppQueryShort = "SYST:APPS:ACTI?";
inline constexpr const char* kActiveAppQuery = "SYST:APPS:ACTIvate?";
inline constexpr const char* kActivateAppFormat = "SYST:APPS:ACTI %s";
inline constexpr const char* kStoreDeviceSettings = "*SAV 0";

// The words the device takes, unquoted, for a WLAN's encryption and for the clock's source.
inline constexpr const char* kWlanEncryptions[] = { "NONE", "WEP", "WEP_SHARED", "WPA", "WPA2" };
inline constexpr const char* kClockSources[] = { "NONE", "DCF77", "NTP", "NMEA" };

// The built-in defaults of settings the user can change.
inline constexpr const char* kDefaultHotSpotSSID = "NuvoLogHotSpot";
inline constexpr const char* kDefaultHotSpotPassword = "qmvf5829";

} // namespace devices

// Stands at the place of a stored list entry for which no object could be made while a list is
// read, so that the entries behind it keep their own stored properties; RemoveSkippedEntries takes
// the stand-ins out when reading has ended.
class TNuvoSkippedEntry : public TPersistent {
    Q_OBJECT
public:
    using TPersistent::TPersistent;
};

void RemoveSkippedEntries(qz::ObjectListBase& list);
