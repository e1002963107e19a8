#pragma once

// The settings form of the traffic light app: the channel count while no device is connected, the
// channels in a list with the inspector, and the light itself ("Ampel"): yellow and red threshold
// with their hysteresis (triggers 1 and 2), the display duration, monitoring and the voltage
// display. An app that does not hold exactly two triggers gets the two default ones. The storage
// interval, the general trigger settings with the trigger table, the data server and the GPS
// diagnosis are built and filled but not shown (the device sets the interval alone);
// filling the form over a connected app asks the device for its position and points the device
// editor's map at it.

#include "base/gui/qzBaseSettingsForm.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QSpinBox;
class QTabWidget;
class TNuvoTrafficLightApp;
namespace qz {
class ObjectInspector;
namespace apps {
class GpsDiagnosis;
}
} // namespace qz

class TFormSetupTrafficLight : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupTrafficLight(QWidget* AOwner = nullptr);

    void FillForm() override;

    QTabWidget* pages() const { return m_pages; }
    QSpinBox* edChannelCount() const { return m_channelCount; }
    QGroupBox* groupOffline() const { return m_offline; }
    QListWidget* lbChannels() const { return m_channels; }
    qz::ObjectInspector* oiChannel() const { return m_inspector; }
    QDoubleSpinBox* yellowLevel() const { return m_yellowLevel; }
    QDoubleSpinBox* yellowHysteresis() const { return m_yellowHyst; }
    QDoubleSpinBox* redLevel() const { return m_redLevel; }
    QDoubleSpinBox* redHysteresis() const { return m_redHyst; }
    QSpinBox* recordingTime() const { return m_recordTime; }
    QCheckBox* monitoring() const { return m_monitoring; }
    QCheckBox* showVoltage() const { return m_showVoltage; }
    QSpinBox* storageInterval() const { return m_storage; }
    QTableWidget* triggerTable() const { return m_triggerTable; }
    QLineEdit* serverUrl() const { return m_serverUrl; }

private:
    TNuvoTrafficLightApp* app() const;
    void fillChannels();
    void edited();
    // Level or hysteresis of trigger k (from 1).
    void setTrigger(int k, bool level, double value);

    QTabWidget* m_pages;
    QGroupBox* m_offline;
    QSpinBox* m_channelCount;
    QListWidget* m_channels;
    qz::ObjectInspector* m_inspector;
    QDoubleSpinBox* m_yellowLevel;
    QDoubleSpinBox* m_yellowHyst;
    QDoubleSpinBox* m_redLevel;
    QDoubleSpinBox* m_redHyst;
    QSpinBox* m_recordTime;
    QCheckBox* m_monitoring;
    QCheckBox* m_showVoltage;
    QWidget* m_storagePage; // built, never shown
    QSpinBox* m_storage;
    QWidget* m_triggerPage; // built, never shown
    QSpinBox* m_pretrigger;
    QSpinBox* m_triggerRecord;
    QCheckBox* m_actionCsv;
    QCheckBox* m_actionMessage;
    QLineEdit* m_message;
    QTableWidget* m_triggerTable;
    QWidget* m_internetPage; // built, never shown
    QSpinBox* m_lifeInterval;
    QLineEdit* m_serverUrl;
    QCheckBox* m_serverEnabled;
    qz::apps::GpsDiagnosis* m_gps;
    bool m_filling = false;
};
