#pragma once

// The CAN interpreter app (app id "QovCanInterpreter"): interprets the traffic of one CAN bus;
// the workstation sets its bit rate alone ("QOV:BITRATE"). A bit rate taken by the device
// restarts the app so that it applies; a refused one does not.

#include "qz/qzDevices/core/devices/qzNuvoApp.h"

class TqzKelvCanInterpreterApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(int Bitrate READ Bitrate WRITE SetBitrate)
public:
    explicit TqzKelvCanInterpreterApp(QObject* parent = nullptr);

    // Bit/s.
    int Bitrate() const { return m_bitrate; }
    void SetBitrate(int v) { m_bitrate = v; }

    // "QOV:BITRATE?": the reply, or 250000 (with an error line naming the app) when there is none;
    // true.
    bool ReadSettings() override;
    // "QOV:BITRATE <n>", then the app's restart; false (logged, no restart) when refused.
    bool WriteSettings() override;

    static constexpr int kDefaultBitrate = 250000;

private:
    int m_bitrate = 0;
};
