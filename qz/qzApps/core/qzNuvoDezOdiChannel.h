#pragma once

// The channel item of apps whose channels are analog inputs of the device (name, unit, scaling,
// offset, active flag, plus tara value and nominal sample rate), the calculated channel with the
// device's short-term/long-term average settings, and the SCPI rows of one analog input, which
// every app with analog inputs sends in the same form.
//
// Texts for the device (name, unit) travel through TqzSCPI::Quoted and are read back unescaped.
// Every set command is a checked send of the app's client, which fails when the connection is
// lost or no whole reply came; a write stops at the first failure.

#include "qz/qzApps/core/qzAppsTypes.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"

#include <QObject>

class TqzNuvoTCPClient;

class TNuvoDezOdiChannel : public TNuvoChannel {
    Q_OBJECT
public:
    explicit TNuvoDezOdiChannel(QObject* parent = nullptr);

    // The setter rounds to the standard rate of the first open interval holding the value (5000,
    // 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1); a bound itself or anything outside gives 0.
    double SampleRate() const { return m_sampleRate; }
    void SetSampleRate(double v);
    static double RoundSampleRate(double v);
    // Stored as the device reports or accepts it.
    double TaraValue() const { return m_taraValue; }
    void SetTaraValue(double v) { m_taraValue = v; }

private:
    double m_sampleRate = 0;
    double m_taraValue = 0;
};

class TNuvoDezOdiCalculatedChannel : public TNuvoDezOdiChannel {
    Q_OBJECT
    Q_PROPERTY(double STHTime READ STHTime WRITE SetSTHTime)
    Q_PROPERTY(double LTHTime READ LTHTime WRITE SetLTHTime)
    Q_PROPERTY(qzApps::TNuvoDezOdiSTHLTHRatioType STHLTHRatio READ STHLTHRatio WRITE SetSTHLTHRatio)
public:
    explicit TNuvoDezOdiCalculatedChannel(QObject* parent = nullptr);
    double STHTime() const { return m_sth; }
    void SetSTHTime(double v) { m_sth = v; }
    double LTHTime() const { return m_lth; }
    void SetLTHTime(double v) { m_lth = v; }
    TNuvoDezOdiSTHLTHRatioType STHLTHRatio() const { return m_ratio; }
    void SetSTHLTHRatio(TNuvoDezOdiSTHLTHRatioType v) { m_ratio = v; }

private:
    double m_sth = 0;
    double m_lth = 0;
    TNuvoDezOdiSTHLTHRatioType m_ratio = qzApps::QUOTIENT;
};

// The rows of one analog input. Reading sends the queries of the chosen rows in this order (NAME?,
// SCALe?, OFFSet?, UNIT?, ACTIve?, TARA?); writing sends the set commands of the chosen rows
// except the tara (NAME, SCALe, OFFSet, UNIT, ACTIve), each only after the previous one succeeded.
// Later apps take the rows with or without ACTIve and TARA.
namespace NuvoAnalogInput {

enum Row : unsigned { Name = 1, Scale = 2, Offset = 4, Unit = 8, Active = 16, Tara = 32 };
inline constexpr unsigned BaseRows = Name | Scale | Offset | Unit;
inline constexpr unsigned AllRows = BaseRows | Active | Tara;

// "AINput:Count?", 0 when the reply is no number.
int ReadCount(TqzNuvoTCPClient& client);
// Reads input `number` (from 1) into the channel. Replies that do not parse give the defaults
// (scaling 1, offset 0, unit empty, active, tara 0); an empty name keeps the channel's name. The
// tara row needs a TNuvoDezOdiChannel and is skipped for other channels. False when a query got no
// whole reply.
bool Read(TqzNuvoTCPClient& client, TNuvoChannel& channel, int number, unsigned rows = AllRows);
// Writes input `number`; false at the first set command that failed (nothing after it is sent).
[[nodiscard]] bool Write(TqzNuvoTCPClient& client, const TNuvoChannel& channel, int number, unsigned rows = AllRows);

// The tara commands the settings forms send directly (checked sends).
[[nodiscard]] bool TaraAuto(TqzNuvoTCPClient& client, int number);
[[nodiscard]] bool TaraSet(TqzNuvoTCPClient& client, int number, double value);
[[nodiscard]] bool TaraZero(TqzNuvoTCPClient& client, int number);

} // namespace NuvoAnalogInput
