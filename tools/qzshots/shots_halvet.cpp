// The module framework's forms: the device log viewer following a framework log (the shell's
// output is filled in; no device is asked).

#include "tools/qzshots/qzShots.h"

#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzHalvet/gui/vrkDlgDeviceLog.h"

#include <QPlainTextEdit>
#include <QStatusBar>

namespace {

class DeviceLogsShot : public TFormDlgDeviceLogs {
public:
    // The client is a child of the window: it outlives the viewer's own destructor, which
    // disconnects it.
    DeviceLogsShot()
        : TFormDlgDeviceLogs(new TNuvoDeviceSSHClient)
    {
        const char* lines[] = {
            "2024-05-06 08:12:40.112|INFO|core|Halvet 2.4.1 gestartet",
            "2024-05-06 08:12:40.337|INFO|configautoload|Lade /sdi/config/mess_2024.json",
            "2024-05-06 08:12:40.512|DEBUG|candbc|can0: 214 Botschaften aus DBC gelesen",
            "2024-05-06 08:12:41.006|WARNING|gps|Kein Fix seit 30 s",
            "2024-05-06 08:12:41.250|INFO|ylfwriter|Neue Datei /sde/data/20240506_081241.ylf",
            "2024-05-06 08:12:44.918|ERROR|modbus|Timeout bei Register 40001 (Slave 3)",
            "2024-05-06 08:12:45.002|INFO|core|State RUNNING",
        };
        for (const char* l : lines)
            memoLogs()->appendPlainText(QString::fromUtf8(l));
        findChild<QStatusBar*>()->showMessage(QStringLiteral("Aktuelle Datei: halvet_20240506.log"));
        Client()->setParent(this);
    }
};

} // namespace

QZ_SHOT(device_logs, QSize(1060, 420))
{
    return std::make_unique<DeviceLogsShot>();
}
