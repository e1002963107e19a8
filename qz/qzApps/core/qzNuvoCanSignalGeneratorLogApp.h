#pragma once

// The CAN signal generator app (app id "nuvoSignalGenerator"): per CAN bus one message carrying a
// signal of a chosen waveform, amplitude, period and phase, sent at a chosen cycle and bit rate.
// Settings travel as "SIGG:CAN<k>:..." rows; "SIGG:SAV" stores them on the device. The generator
// channels are rebuilt by every read, so channels taken from the list are invalid after a read.
//
// The device may switch a bus's generator off by itself (an invalid receiver): CheckState asks
// each bus's state and reports a change. A state reply that is no Boolean never raises: the read
// stops with false and an error line, the state check logs it and keeps the state it knows.

#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <memory>
#include <optional>
#include <vector>

class TNuvoCan : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(quint32 Bitrate READ Bitrate WRITE SetBitrate)
    Q_PROPERTY(bool State READ State WRITE SetState)
    Q_PROPERTY(quint32 Cycle READ Cycle WRITE SetCycle)
    Q_PROPERTY(quint16 Id READ Id WRITE SetId)
    Q_PROPERTY(quint16 SType READ SType WRITE SetSType)
    Q_PROPERTY(quint16 SAmplitude READ SAmplitude WRITE SetSAmplitude)
    Q_PROPERTY(quint16 SPeriodlength READ SPeriodlength WRITE SetSPeriodlength)
    Q_PROPERTY(quint16 SPhasedelay READ SPhasedelay WRITE SetSPhasedelay)
public:
    explicit TNuvoCan(QObject* parent = nullptr);

    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    quint32 Bitrate() const { return m_bitrate; }
    void SetBitrate(quint32 v) { m_bitrate = v; }
    bool State() const { return m_state; }
    void SetState(bool v) { m_state = v; }
    // Send cycle (1000, 10000, 100000 are 1, 10, 100 ms).
    quint32 Cycle() const { return m_cycle; }
    void SetCycle(quint32 v) { m_cycle = v; }
    quint16 Id() const { return m_id; }
    void SetId(quint16 v) { m_id = v; }
    // Waveform: 1 sine, 2 rectangle, 3 triangle, 4 saw tooth.
    quint16 SType() const { return m_type; }
    void SetSType(quint16 v) { m_type = v; }
    quint16 SAmplitude() const { return m_amplitude; }
    void SetSAmplitude(quint16 v) { m_amplitude = v; }
    // Period length and phase delay in seconds.
    quint16 SPeriodlength() const { return m_period; }
    void SetSPeriodlength(quint16 v) { m_period = v; }
    quint16 SPhasedelay() const { return m_phase; }
    void SetSPhasedelay(quint16 v) { m_phase = v; }

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    QString m_name;
    quint32 m_bitrate = 0;
    bool m_state = false;
    quint32 m_cycle = 0;
    quint16 m_id = 0;
    quint16 m_type = 0;
    quint16 m_amplitude = 0;
    quint16 m_period = 0;
    quint16 m_phase = 0;
};

class TNuvoSignalGeneratorApp : public TNuvoApp {
    Q_OBJECT
public:
    explicit TNuvoSignalGeneratorApp(QObject* parent = nullptr);
    ~TNuvoSignalGeneratorApp() override;

    int GetMainVersion() const override { return 1; }

    int CanCount() const { return int(m_cans.size()); }
    TNuvoCan* Can(int index) const { return m_cans.at(std::size_t(index)).get(); }
    // Appends a channel (reads do; tests and pages may too).
    TNuvoCan* AddCan(const QString& name);
    void ClearCans() { m_cans.clear(); }

    // "SIGG:COUN?" and the eight queries of every channel; false (logged) when a state reply is no
    // Boolean or the connection fails.
    bool ReadSettings() override;
    // Every channel's eight set commands, then "SIGG:SAV"; failures are logged; true. The watch of
    // the page is stopped meanwhile (OnStopTimer before, OnStartTimer after).
    bool WriteSettings() override;
    // True when no channel's generator changed its state on the device; a changed state is taken.
    bool CheckState();

    // A Boolean reply ("0", "1", "-1", any integer, "TRUE", "FALSE"); none for any other text.
    static std::optional<bool> ParseBool(const QString& reply);

    TNuvoNotifyEvent OnStopTimer;
    TNuvoNotifyEvent OnStartTimer;

private:
    bool readCan(int k);

    std::vector<std::unique_ptr<TNuvoCan>> m_cans;
};
