#pragma once

// The rail measuring unit app (app id "orbeckHbu", shown as "Orbeck HBU"): serves the signals of a
// rail vehicle's measuring unit as live data in the CAN logger's signal blocks ("QOV:MEAS:DATA?").
// The signals come from "QOV:MEAS:INFO?" as groups of four fields (signal id, name, unit, unused);
// "QOV:ACTIVE" switches the data acquisition. The channels are rebuilt by every read that got a
// whole list, so channels taken from the app are invalid after a read.

#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzApps/core/qzNuvoRidEdeDataHandler.h"

#include <QSet>

// Its channel carries the signal id the same way the CAN logger's does, so the CAN signal decoder
// finds it.
class TNuvoOrbeckChannel : public TNuvoRidEdeChannel {
    Q_OBJECT
public:
    explicit TNuvoOrbeckChannel(QObject* parent = nullptr);
};

// The CAN signal decoder whose channels start with the current UTC time as trigger time (the
// first sample then sets it). Samples of an unknown signal id are skipped with one warning per id
// and measurement (the data cleared at the start begins a new one), not one per sample.
class TNuvoOrbeckDataHandler : public TNuvoRidEdeDataHandler {
    Q_OBJECT
public:
    explicit TNuvoOrbeckDataHandler(TNuvoApp* owner);
    std::unique_ptr<TqzVariableBase> CreateChannel(TNuvoChannel& appChannel) override;
    void ClearData() override;

protected:
    void UnknownSignal(uint16_t id, int32_t samples) override;

private:
    QSet<int> m_reported; // unknown ids already told in this measurement
};

class TNuvoTarnoltApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(bool DaqActive READ DaqActive WRITE SetDaqActive)
public:
    explicit TNuvoTarnoltApp(QObject* parent = nullptr);

    bool DaqActive() const { return m_daqActive; }
    void SetDaqActive(bool v) { m_daqActive = v; }
    TNuvoOrbeckChannel* Channel(int index) const;

    // "QOV:ACTIVE?" and "QOV:MEAS:INFO?" after the base read; the base read's result, false (logged,
    // channels unchanged) when a signal id is no integer.
    bool ReadSettings() override;
    bool WriteSettings() override { return true; }
    // Connects, clears the live data and brings the decoder's channels up to date.
    bool Prepare() override;
    bool CheckRunning() override { return true; }
    void StartDeviceMeasurement() override { }
    void StopDeviceMeasurement() override { }
    void InitDataReader(TNuvoDataReaderBase& reader) override;
    // "QOV:ACTIVE 1" or "QOV:ACTIVE 0"; the state is taken only when the device took the command
    // (logged either way).
    bool SetDaqActiveOnDevice(bool active);

    // The fields of an info reply: separated by commas and by blanks outside double quotes, which
    // group and are removed.
    static QStringList SplitInfo(const QString& reply);

private:
    bool m_daqActive = false;
};
