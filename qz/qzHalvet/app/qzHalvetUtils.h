#pragma once

// The toolbox of the framework configuration: fetching the framework's configuration files from a
// device, telling whether a device runs the framework, JSON checks and formats, base64 of texts,
// module function-call JSON, module skeletons, configuration files on the workstation, and the
// small device-side scripts (bash and python) that the cloud mailbox jobs carry to devices.
//
// The dynamic file name comes from the device's static configuration and is used in a local and a
// remote path: it must be a plain file name (no separator, not "." or ".."), else the operation
// fails. Copies of device files go into a private temporary folder of the call.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <QString>

#include <cstdint>
#include <vector>

class TNuvoDevice;

struct TDbcConfig {
    QString Base64Config;
    uint8_t InterfaceID = 0;
    uint32_t Bitrate = 0;
    QString ModuleName;
};

class THalvetUtils {
public:
    THalvetUtils() = delete;

    // Device files (never raise).
    static bool GetHalvetDynamicFilename(TNuvoDevice& aDevice, QString& aFileName);
    static bool DownloadHalvetStaticConfigFromDevice(
        TNuvoDevice& aDevice, const QString& aLocalDir, QString& aLocalPath);
    static bool DownloadHalvetDynamicConfigFromDevice(
        TNuvoDevice& aDevice, const QString& aLocalDir, QString& aLocalPath);
    static bool DeleteHalvetDynamicConfigFile(TNuvoDevice& aDevice);
    static bool DeleteHalvetStaticConfigFile(TNuvoDevice& aDevice);
    static bool IsHalvetDevice(const TNuvoDevice& aDevice);
    // The dynamic file name of a static configuration's text (what GetHalvetDynamicFilename reads
    // from the downloaded file); false when there is none or it is no plain file name.
    static bool DynamicFilenameOfStaticConfig(const QString& aStaticConfig, QString& aFileName);

    // JSON, base64 and module helpers.
    static bool IsValidHalvetConfig(const QString& aFilePath); // raises "Datei nicht gefunden: "
    static bool IsValidHalvetConfigStr(const QString& aText);
    static bool IsValidHalvetModulObject(const QString& aJsonStr);
    static bool GetInfosFromModulJson(const QString& aJsonStr, QString& aFactoryName, QString& aModuleName);
    static QString CreateHalvetJsonModul(const QString& aFactoryName, const QString& aModuleName);
    static QString FormatJsonString(const QString& aJsonStr); // raises for a text that is no object
    static QString EncodeToBase64(const QString& aText);
    static QString DecodeBase64ToString(const QString& aBase64);
    // Raises "JSON-Parameter Struktur nicht valide!" for a parameter text that is no JSON.
    static bool CreateJsonScpiFunctionCall(
        const QString& aInstance, const QString& aFunction, const QString& aParamsJson, QString& aCallJson);
    static bool CheckScpiFunctionCallResult(const QString& aBase64Reply, QString& aError);
    // A candbc entry that lacks one of its keys raises.
    static bool GetAllCANDbcConfigStr(const QString& aConfigJson, std::vector<TDbcConfig>& aList);
    static bool GetAllCANDbcConfigs(const QString& aFilePath, std::vector<TDbcConfig>& aList);

    // Workstation files.
    static bool LoadConfigFromFile(const QString& aFilePath, QString& aText);
    static bool SaveConfigToFile(const QString& aText, const QString& aFilePath);

    // Generated device scripts.
    static QString CreateHalvetDynamicConfigBashScript(const QString& aJsonFilePath, bool aRestart);
    static QString CreateHalvetStaticConfigBashScript(const QString& aJsonFilePath, bool aRestart);
    // Raises for an interface name that is not 1 to 15 letters and digits (after trimming): the
    // name goes into a shell command on the device.
    static QString CreateGetCanDump(const QString& aInterface);
};
