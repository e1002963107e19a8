#pragma once

// The Kolvane logger app (app id "kolvane"): eight analog inputs recorded at a fixed sample rate
// for a fixed record time, started at the workstation or by a key press on the device. Main
// version 2 differs in its version number only. Reading settings asks the device nothing; writing
// sends the measurement commands one after the other (the chain stops at the first error, the
// start condition is sent in any case, the gains only when it was taken) and reports whether every
// command was taken. A sample interval of 0 or less is refused before it is turned into a rate.

#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"

namespace qzKolvane {
Q_NAMESPACE
enum TNuvoKolvaneStartCondition { smscPC, smscDevice };
Q_ENUM_NS(TNuvoKolvaneStartCondition)
} // namespace qzKolvane

using TNuvoKolvaneStartCondition = qzKolvane::TNuvoKolvaneStartCondition;

class TNuvoKolvaneChannel : public TNuvoChannel {
    Q_OBJECT
    Q_PROPERTY(int Gain READ Gain WRITE SetGain)
public:
    explicit TNuvoKolvaneChannel(QObject* parent = nullptr);
    int Gain() const { return m_gain; }
    void SetGain(int v) { m_gain = v; }

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    int m_gain = 0;
};

class TNuvoKolvaneApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(double SampleRate READ SampleRate WRITE SetSampleRate)
    Q_PROPERTY(double MeasurementDuration READ MeasurementDuration WRITE SetMeasurementDuration)
    Q_PROPERTY(qzKolvane::TNuvoKolvaneStartCondition StartCondition READ StartCondition WRITE SetStartCondition)
    Q_PROPERTY(bool SensorSupply READ SensorSupply WRITE SetSensorSupply)
public:
    explicit TNuvoKolvaneApp(QObject* parent = nullptr);

    int GetMainVersion() const override { return 1; }

    // The sample interval in seconds (the device rate is its reciprocal).
    double SampleRate() const { return m_sampleRate; }
    void SetSampleRate(double v) { m_sampleRate = v; }
    double MeasurementDuration() const { return m_duration; }
    void SetMeasurementDuration(double v) { m_duration = v; }
    TNuvoKolvaneStartCondition StartCondition() const { return m_start; }
    void SetStartCondition(TNuvoKolvaneStartCondition v) { m_start = v; }
    bool SensorSupply() const { return m_supply; }
    void SetSensorSupply(bool v) { m_supply = v; }

    TNuvoKolvaneChannel* Channel(int index) const;

    bool ReadSettings() override;
    bool WriteSettings() override;
    void StartDeviceMeasurement() override { (void)StartOnDevice(); }
    void StopDeviceMeasurement() override { (void)StopOnDevice(); }
    // Clears the error queue, tells the device how it is started and, when started from the
    // workstation, starts it; the result is that of the start-condition command.
    bool StartOnDevice();
    // Stops the device when its operation state (bits 0x48) says it records or waits; true.
    bool StopOnDevice();

    // Uploads a firmware file into the device folder "/sdi" and has the device manager install it
    // (the path travels quoted); on success the device is disconnected, as it restarts. False
    // (logged) when there is no device, the upload fails or the install is refused.
    bool InstallFirmware(const QString& localFile);

    // The rate in Hz for a sample interval: 1 / interval rounded; 0 when the interval is not a
    // positive number or the rate does not fit an int.
    static int RateFromInterval(double interval);

    static constexpr int kChannels = 8;
    static constexpr const char* kFirmwareFolder = "/sdi";

private:
    double m_sampleRate = 0.00025;
    double m_duration = 10;
    TNuvoKolvaneStartCondition m_start = qzKolvane::smscPC;
    bool m_supply = false;
};

class TNuvoKolvaneApp2 : public TNuvoKolvaneApp {
    Q_OBJECT
public:
    explicit TNuvoKolvaneApp2(QObject* parent = nullptr);
    int GetMainVersion() const override { return 2; }
};
