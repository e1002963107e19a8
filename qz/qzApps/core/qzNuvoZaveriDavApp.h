#pragma once

// The drives logger app (app id "zaveridav", shown as "ZoruruZid"): two analog inputs of an
// electric drive at a fixed sample rate. Its settings live in the program only: reading and
// writing exchange nothing with the device; the device learns at measurement start whether it is
// started from the workstation or by a key press.

#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"

namespace qzZaveriDav {
Q_NAMESPACE
enum TNuvoZaveriDavStartCondition { smscPC, smscDevice };
Q_ENUM_NS(TNuvoZaveriDavStartCondition)
} // namespace qzZaveriDav

using TNuvoZaveriDavStartCondition = qzZaveriDav::TNuvoZaveriDavStartCondition;

class TNuvoZaveriDavChannel : public TNuvoChannel {
    Q_OBJECT
    Q_PROPERTY(int Gain READ Gain WRITE SetGain)
public:
    explicit TNuvoZaveriDavChannel(QObject* parent = nullptr);
    int Gain() const { return m_gain; }
    void SetGain(int v) { m_gain = v; }

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    int m_gain = 0;
};

class TNuvoZaveriDavApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(double SampleRate READ SampleRate WRITE SetSampleRate)
    Q_PROPERTY(double MeasurementDuration READ MeasurementDuration WRITE SetMeasurementDuration)
    Q_PROPERTY(bool SensorSupply READ SensorSupply WRITE SetSensorSupply)
    Q_PROPERTY(qzZaveriDav::TNuvoZaveriDavStartCondition StartCondition READ StartCondition WRITE SetStartCondition)
public:
    explicit TNuvoZaveriDavApp(QObject* parent = nullptr);

    int GetMainVersion() const override { return 1; }

    // The sampling period in seconds (the reciprocal of the rate in Hz).
    double SampleRate() const { return m_sampleRate; }
    void SetSampleRate(double v) { m_sampleRate = v; }
    double MeasurementDuration() const { return m_duration; }
    void SetMeasurementDuration(double v) { m_duration = v; }
    bool SensorSupply() const { return m_supply; }
    void SetSensorSupply(bool v) { m_supply = v; }
    TNuvoZaveriDavStartCondition StartCondition() const { return m_start; }
    void SetStartCondition(TNuvoZaveriDavStartCondition v) { m_start = v; }

    TNuvoZaveriDavChannel* Channel(int index) const;

    bool ReadSettings() override { return TNuvoApp::ReadSettings(); }
    bool WriteSettings() override { return true; }
    void StartDeviceMeasurement() override { (void)StartOnDevice(); }
    void StopDeviceMeasurement() override { (void)StopOnDevice(); }
    // "TRIGger:READyfromhost 1" for a key press, else "TRIGger:READyfromhost 0" and "TRIGger:STARt";
    // the result is that of the first command. The error queue is left alone.
    bool StartOnDevice();
    // "TRIG:STOP" and its result.
    bool StopOnDevice();

    static constexpr int kChannels = 2;

private:
    double m_sampleRate = 0.00025;
    double m_duration = 10;
    bool m_supply = false;
    TNuvoZaveriDavStartCondition m_start = qzZaveriDav::smscPC;
};
