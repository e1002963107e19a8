#pragma once

// Apps configured by a free list of SCPI command lines instead of a model of their own: the
// generic script app "genericlog", which is also the class of every app nobody registered, and
// the CANopen gateway app "canrouter", whose script lives in a file on the device.

#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <QStringList>

class TNuvoGenericLogApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(QStringList SCPIConfig READ SCPIConfig WRITE SetSCPIConfig)
    Q_PROPERTY(bool BreakOnError READ BreakOnError WRITE SetBreakOnError)

public:
    explicit TNuvoGenericLogApp(QObject* parent = nullptr);

    // One SCPI command per line; an empty line and a line starting with "#" are not sent.
    const QStringList& SCPIConfig() const { return m_scpiConfig; }
    void SetSCPIConfig(const QStringList& v) { m_scpiConfig = v; }
    bool BreakOnError() const { return m_breakOnError; }
    void SetBreakOnError(bool v) { m_breakOnError = v; }

    // The device has nothing to read back: the script keeps its lines.
    bool ReadSettings() override;
    // Sends the command lines in order, stopping at the first the device refuses, then "*SAV 0"
    // when all were accepted.
    bool WriteSettings() override;

    // Whether a script line is a command that goes to the device.
    static bool IsCommandLine(const QString& line);

private:
    QStringList m_scpiConfig;
    bool m_breakOnError = false;
};

class TNuvoCanOpenGatewayLogApp : public TNuvoGenericLogApp {
    Q_OBJECT
public:
    static constexpr const char* kDeviceFolder = "/sdi/config/";
    static constexpr const char* kFileName = "qzCanRouter.scpi";

    explicit TNuvoCanOpenGatewayLogApp(QObject* parent = nullptr);

    // Downloads the script file from the device and takes its lines; a failed download keeps the
    // previous lines.
    bool ReadSettings() override;
    // Runs the script on the device, then records its commands and uploads them as the device's
    // script file.
    bool WriteSettings() override;

private:
    bool uploadScript();
};

// Registers "genericlog" main version 1 (also the class of unregistered apps) and "canrouter" main
// versions 0 and 1. Called from the program's start-up.
void registerGenericApps();
