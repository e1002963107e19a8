#pragma once

// Wire texts, defaults and fixed log texts of the serial I/O modules.

#include <cstdint>

namespace qz::pindle {

// Serial line of every module: 38400 baud, 8 data bits, no parity, one stop bit, no handshake.
inline constexpr int kBaudRate = 38400;
inline constexpr int kDefaultTimeoutMs = 1000;

// Default CAN ids of the module information and status messages: bit 31 marks an extended id.
inline constexpr uint32_t kDefaultIdModulInfo = 0x80003EA6u; // 2147499686
inline constexpr uint32_t kDefaultIdModulStatus = 0x80003F6Eu; // 2147499886

// Module class registry: a class is known as this prefix followed by its class name.
inline constexpr const char* kClassPrefix = "qzPindleDevices.";

// Common commands.
inline constexpr const char* kIdentify = "*idn?";
inline constexpr const char* kReplyERR = "ERR";
inline constexpr const char* kSave = "*SAV 0";
inline constexpr const char* kReset = "system:reset";
inline constexpr const char* kDebugQuery = "system:debug?";
inline constexpr const char* kCommentQuery = "system:comment?";
inline constexpr const char* kCommentSet = "system:comment %s";
inline constexpr const char* kBaudQuery = "can:baud?";
inline constexpr const char* kBaudSet = "can:baud %d";
inline constexpr const char* kIntervalQuery = "can:interval?";
inline constexpr const char* kIntervalSet = "can:interval %d";
inline constexpr const char* kId1234Query = "can:id_1234?";
inline constexpr const char* kId5678Query = "can:id_5678?";
inline constexpr const char* kId1234Set = "can:id_1234 %u";
inline constexpr const char* kId5678Set = "can:id_5678 %u";
inline constexpr const char* kId0104Query = "can:id_01_04?";
inline constexpr const char* kId0508Query = "can:id_05_08?";
inline constexpr const char* kId0104Set = "can:id_01_04 %u";
inline constexpr const char* kId0508Set = "can:id_05_08 %u";
inline constexpr const char* kIdInfoQuery = "can:id_info?";
inline constexpr const char* kIdInfoSet = "can:id_info %u";
inline constexpr const char* kIdStatusQuery = "can:id_status?";
inline constexpr const char* kIdStatusSet = "can:id_status %u";
inline constexpr const char* kIntervalStatusQuery = "can:interval_status?";
inline constexpr const char* kIntervalStatusSet = "can:interval_status %d";
inline constexpr const char* kDelayInfoQuery = "can:delay_info?";
inline constexpr const char* kDelayInfoSet = "can:delay_info %u";

// Inputs: calibration of analog and thermocouple inputs, RTD inputs.
inline constexpr const char* kCalibScaleQuery = "calib:scale%d?";
inline constexpr const char* kCalibOffsetQuery = "calib:offset%d?";
inline constexpr const char* kCalibScaleSet = "calib:scale%d %s";
inline constexpr const char* kCalibOffsetSet = "calib:offset%d %s";
inline constexpr const char* kRtdScaleQuery = "rtd:scale%d?";
inline constexpr const char* kRtdOffsetQuery = "rtd:offset%d?";
inline constexpr const char* kRtdTypeQuery = "rtd:sensortype%d?";
inline constexpr const char* kRtdScaleSet = "rtd:scale%d %s";
inline constexpr const char* kRtdOffsetSet = "rtd:offset%d %s";
inline constexpr const char* kRtdTypeSet = "rtd:sensortype%d %s";
inline constexpr const char* kRtdTypePT100 = "pt100";
inline constexpr const char* kRtdTypePT1000 = "pt1000";
inline constexpr const char* kRtdTemperature = "rtd:t_value%d?";
inline constexpr const char* kRtdResistance = "rtd:r_value%d?";

// Eight-input analog models.
inline constexpr const char* kAinProbe = "ain:__?";
inline constexpr const char* kAinValue = "ain%d?";
inline constexpr const char* kAdcValueArg = "adc:v_value? %d";
inline constexpr const char* kDecimationQuery = "adc:decimation?";
inline constexpr const char* kDecimationSet = "adc:decimation %d";

// Thermocouple model.
inline constexpr const char* kTcValue = "tc:ch%d?";
inline constexpr const char* kTcDefaultQuery = "tc:default?";
inline constexpr const char* kTcDefaultSet = "tc:default %d";
inline constexpr int32_t kTcDefaultValue = -200;

// Krell model.
inline constexpr const char* kAdcValue = "adc:v_value%d?";
inline constexpr const char* kDecimationPrefix = "Decimation:";
inline constexpr const char* kRelaisOutQuery = "can:id_relais_out?";
inline constexpr const char* kRelaisOutSet = "can:id_relais_out %u";
inline constexpr const char* kDigInQuery = "can:id_dig_in?";
inline constexpr const char* kDigInSet = "can:id_dig_in %u";
inline constexpr const char* kDigInIntervalQuery = "can:interval_dig_in?";
inline constexpr const char* kDigInIntervalSet = "can:interval_dig_in %d";
inline constexpr const char* kWatchdogQuery = "digital:watchdog?";
inline constexpr const char* kWatchdogSet = "digital:watchdog %d";
inline constexpr const char* kThresholdQuery = "digital:threshold%d?";
inline constexpr const char* kThresholdSet = "digital:threshold%d %d";
inline constexpr const char* kRelaisSet = "digital:relais%d %d";
inline constexpr int kRelaisThresholdCount = 5;

// Battery monitor.
inline constexpr const char* kPowletVoltage = "powlet:v_value?";
inline constexpr const char* kPowletCurrent = "powlet:i_value?";
inline constexpr const char* kPowletRtcQuery = "powlet:rtc?";
inline constexpr const char* kPowletRtcSet = "powlet:rtc %d";
inline constexpr const char* kPowletSwVersion = "powlet:sw_version?";
inline constexpr int kPowletWritePauseMs = 100;

// Log texts that stay untranslated (formats of qz::Format where they carry a "%").
inline constexpr const char* kLogSend = "Send: %s";
inline constexpr const char* kLogReceived = "Received: %s";
inline constexpr const char* kLogTimeout = "Command Timeout: %s";
inline constexpr const char* kLogPortError = "ComPort Error occured!";
inline constexpr const char* kLogPortException = "ComPort-Exception: %s";
inline constexpr const char* kLogNotFound = "No Pindle found on COM port: %s";
inline constexpr const char* kLogFound = "Pindle found on COM port: %s";
inline constexpr const char* kLogInvalidIdn = "No valid *IDN? string: %s";

// The registry key that lists the machine's serial ports (one value per port, the value's text is
// the port name or device path).
inline constexpr const char* kSerialPortsKey = "\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

} // namespace qz::pindle
