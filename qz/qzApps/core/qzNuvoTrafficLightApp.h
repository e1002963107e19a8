#pragma once

// The traffic light app "TrafficLight": analog inputs watched against a yellow and a red
// threshold (triggers 1 and 2, each with a hysteresis), the trigger actions and the cloud
// settings of a cloud app. Its live data is the seismic block with eight floats a record.

#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiTriggers.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"

class TNuvoTrafficLightChannel : public TNuvoChannel {
    Q_OBJECT
public:
    explicit TNuvoTrafficLightChannel(QObject* parent = nullptr)
        : TNuvoChannel(parent)
    {
    }
};

class TNuvoTrafficLightTriggers : public TNuvoDezOdiTriggers {
    Q_OBJECT
public:
    explicit TNuvoTrafficLightTriggers(QObject* parent = nullptr);
};

// A record holds eight floats: channels from the ninth on get no values.
class TNuvoTrafficLightDataHandler : public TNuvoDezOdiDataHandler {
    Q_OBJECT
public:
    static constexpr int kValuesPerRecord = 8;
    explicit TNuvoTrafficLightDataHandler(TNuvoApp* owner)
        : TNuvoDezOdiDataHandler(owner, kValuesPerRecord)
    {
    }
};

class TNuvoTrafficLightApp : public TNuvoCloudApp {
    Q_OBJECT
    Q_PROPERTY(int StorageInterval READ StorageInterval WRITE SetStorageInterval)
    Q_PROPERTY(int InternetLifeInterval READ InternetLifeInterval WRITE SetInternetLifeInterval)
    Q_PROPERTY(QString InternetServerURL READ InternetServerURL WRITE SetInternetServerURL)
    Q_PROPERTY(qzApps::TNuvoDezOdiWebProtocol TransferProtocol READ TransferProtocol WRITE SetTransferProtocol)
    Q_PROPERTY(TNuvoTrafficLightTriggers* Trigger READ Trigger)
    Q_PROPERTY(int TrafficLightMode READ TrafficLightMode WRITE SetTrafficLightMode)
    Q_PROPERTY(int ShowVoltage READ ShowVoltage WRITE SetShowVoltage)

public:
    explicit TNuvoTrafficLightApp(QObject* parent = nullptr);

    int StorageInterval() const { return m_storageInterval; }
    void SetStorageInterval(int v) { m_storageInterval = v; }
    int InternetLifeInterval() const { return m_lifeInterval; }
    void SetInternetLifeInterval(int v) { m_lifeInterval = v; }
    const QString& InternetServerURL() const { return m_serverUrl; }
    void SetInternetServerURL(const QString& v) { m_serverUrl = v; }
    TNuvoDezOdiWebProtocol TransferProtocol() const { return m_protocol; }
    void SetTransferProtocol(TNuvoDezOdiWebProtocol v) { m_protocol = v; }
    TNuvoTrafficLightTriggers* Trigger() const { return m_trigger; }
    // 1: the device monitors the thresholds.
    int TrafficLightMode() const { return m_mode; }
    void SetTrafficLightMode(int v) { m_mode = v; }
    // 1: the light shows the voltage.
    int ShowVoltage() const { return m_showVoltage; }
    void SetShowVoltage(int v) { m_showVoltage = v; }

    void StopDeviceMeasurement() override { }
    bool CheckRunning() override { return true; }
    // Unreadable numbers take their defaults; true when every query got a whole reply.
    bool ReadSettings() override;
    // Stops at the first refused command; the two "TRAFFIC" commands follow only a complete
    // write of everything before them.
    bool WriteSettings() override;

    // The action list as written: the device's own list while the actions are unedited; else the
    // device's items with "CSV" and "MSG" as the boxes say, and its other items ("REC") kept.
    QString ActionText() const;

private:
    int m_storageInterval = 5;
    int m_lifeInterval = 0;
    QString m_serverUrl;
    TNuvoDezOdiWebProtocol m_protocol = qzApps::sglpHTTP;
    TNuvoTrafficLightTriggers* m_trigger; // owned (child)
    int m_mode = 0;
    int m_showVoltage = 0;
};

// Registers "TrafficLight" main version 1; kavrel's start-up.
void registerTrafficLightApp();
