#pragma once

// The settings page of the drives logger (TNuvoZaveriDavApp). Rate, record time, start condition
// and sensor supply are shown from the app and taken back by ReadForm (WriteConfig runs it first,
// so the device editor's write sees the page's values); only what the user changed since FillForm
// is taken back, so an unedited write leaves the app as it was. The channel inspector and the
// computed channels write the app at once; the computed channels do not mark the page.

#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TNuvoZaveriDavApp;

namespace qz::apps {
class ChannelListPanel;
class VirtualChannelsPage;
} // namespace qz::apps

class TFormSetupZaveridav : public TSeismicSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupZaveridav(QWidget* AOwner = nullptr);

    // The app; raises when it is not a TNuvoZaveriDavApp.
    TNuvoZaveriDavApp* GetApp() const;

    void FillForm() override;
    // The apply step: the chosen rate (its reciprocal; an entry that is no number counts as 1), the
    // record time, the start condition and the supply go into the app when they were changed.
    void ReadForm() override;
    [[nodiscard]] bool WriteConfig() override;

    QComboBox* SampleRate() const { return FSampleRate; }
    QSpinBox* Duration() const { return FDuration; }
    QCheckBox* SensorSupply() const { return FSensorSupply; }
    QRadioButton* StartCondition(int index) const { return index == 0 ? FStartPC : FStartDevice; }
    qz::apps::ChannelListPanel* ChannelPanel() const { return FChannels; }
    qz::apps::VirtualChannelsPage* VirtualChannels() const { return FVirtual; }
    QPushButton* FirmwareButton() const { return FFirmware; }

private:
    QComboBox* FSampleRate;
    QSpinBox* FDuration;
    QCheckBox* FSensorSupply;
    QRadioButton* FStartPC;
    QRadioButton* FStartDevice;
    qz::apps::ChannelListPanel* FChannels;
    qz::apps::VirtualChannelsPage* FVirtual;
    QPushButton* FFirmware;
    // What FillForm showed, to take back only what changed.
    int FFilledRate = -1;
    int FFilledDuration = 0;
    bool FFilledSupply = false;
    bool FFilledDevice = false;
};
