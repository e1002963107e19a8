#pragma once

// Pieces the settings pages of the fixed-rate loggers (Kolvane, drives logger) and of the valve
// monitoring share:
// - the rate list "250" ... "8000" (Hz) for a sample interval in seconds;
// - the channel page: the app's channels by name with the channel inspector;
// - the device page ("Messung": rate and record time; "Sensorversorgung"), the start condition of
//   the trigger page and the service page with the firmware button;
// - the computed-channel page is the seismic forms' `VirtualChannelsPage` (included here).
// The pages call `OnEdited` after every edit of the app; the form decides whether that marks it.

#include "qz/qzApps/gui/qzVirtualChannelsPage.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QListWidget;
class TNuvoApp;

namespace qz {
class ObjectInspector;
}

namespace qz::apps {

// The rates of the list, in Hz, as the list shows them.
const QStringList& loggerRateTexts();
// Fills the box with the rates.
void fillLoggerRates(QComboBox* box);
// The index of the first rate that is at least 1 / interval (a rounding error of the interval
// does not skip its own rate); -1 when the interval is not positive or every rate is smaller.
int loggerRateIndexFor(double interval);
// The rate of an entry; an entry that is no number counts as 1.
double loggerRateOf(const QString& entry);

// The device page's controls, laid out on `page`: the rate list, the record time in seconds and
// the sensor supply.
struct LoggerDeviceControls {
    QComboBox* sampleRate;
    QSpinBox* duration;
    QCheckBox* sensorSupply;
};
LoggerDeviceControls addLoggerDeviceControls(QWidget* page);

// The group "Start der Messung" on `page`: started at the PC or by a key press on the device.
struct StartConditionControls {
    QGroupBox* group;
    QRadioButton* startPC;
    QRadioButton* startDevice;
};
StartConditionControls addStartConditionControls(QWidget* page);

// The service page's warning and its "Firmware upload" button, on `page`.
QPushButton* addFirmwareControls(QWidget* page);

// The channel page: the channels by name and the inspector of the chosen one. A "Name" change
// updates the list.
class ChannelListPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChannelListPanel(QWidget* parent = nullptr);
    void fill(TNuvoApp* app);
    QListWidget* list() const { return m_list; }
    qz::ObjectInspector* inspector() const { return m_inspector; }
    std::function<void()> OnEdited;

private:
    void chosen();
    void rowEdited(const QString& name);

    QPointer<TNuvoApp> m_app;
    QListWidget* m_list;
    qz::ObjectInspector* m_inspector;
};

} // namespace qz::apps
