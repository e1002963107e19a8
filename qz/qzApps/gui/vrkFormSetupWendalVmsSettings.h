#pragma once

// The settings page of the valve monitoring (TNuvoWendalVmsApp): the channels and the computed
// channels with their inspectors, the nine valve settings (shown and parsed in the user's locale,
// written into the app at once) and the day's events, downloaded from the device's file side into
// the process's temporary folder and shown as a table.

#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

#include <QDate>

class QDateEdit;
class QLineEdit;
class QTableWidget;
class TNuvoWendalVmsApp;
struct TWendalTorqueFile;

namespace qz::apps {
class ChannelListPanel;
class VirtualChannelsPage;
} // namespace qz::apps

class TFormSetupWendalVms : public TSeismicSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupWendalVms(QWidget* AOwner = nullptr);

    // The app; raises when it is not a TNuvoWendalVmsApp.
    TNuvoWendalVmsApp* GetApp() const;

    void FillForm() override;
    // "Vorgänge" for a day: empties the table and, with a device, downloads that day's
    // "torque.csv" and shows it (the columns of the first file shown stay). False when there is no
    // device or the download failed.
    bool ShowEvents(const QDate& day);
    // Shows the events of a file: columns from its header while the table has none, one row per
    // event (fields beyond the columns are left out), each column sized to its content.
    void ShowEventFile(const TWendalTorqueFile& events);

    QLineEdit* DeviceName() const { return FDeviceName; }
    // The field of a valve setting by its property name ("TQSTime", ...); nullptr when unknown.
    QLineEdit* ValveField(const char* property) const;
    QDateEdit* EventDate() const { return FDate; }
    QTableWidget* Events() const { return FEvents; }
    qz::apps::ChannelListPanel* ChannelPanel() const { return FChannels; }
    qz::apps::VirtualChannelsPage* VirtualChannels() const { return FVirtual; }

private:
    QLineEdit* addValveField(const char* property, double max);

    qz::apps::ChannelListPanel* FChannels;
    qz::apps::VirtualChannelsPage* FVirtual;
    QLineEdit* FDeviceName;
    QList<QLineEdit*> FValveFields; // object names are the property names
    QDateEdit* FDate;
    QTableWidget* FEvents;
};
