#pragma once

// The settings page of the CAN signal generator app: the list of generator channels and the
// settings of the chosen one. Every control writes into the chosen channel at once.
//
// While the chosen channel is active, a watch timer asks the device every few seconds whether it
// switched a bus's generator off by itself (an invalid receiving device) and then says so. The
// watch stops while the app writes its settings and whenever the user changes a value; a state
// reply that is no Boolean is logged by the app and never leaves the timer.
//
// An edit marks the page modified; a later control that already shows the channel's value never
// clears that mark, so edits are not dropped without asking.

#include "base/gui/qzBaseSettingsForm.h"
#include "qz/qzApps/core/qzNuvoCanSignalGeneratorLogApp.h"

#include <QPointer>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QSpinBox;
class QTimer;

class TFormSetupSignalGeneratorApp : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupSignalGeneratorApp(QWidget* AOwner = nullptr);
    ~TFormSetupSignalGeneratorApp() override;

    void FillForm() override;
    void BeforeHide() override;

    // The bit rates (bit/s) and cycles of the two lists, in list order.
    static const QList<quint32>& BitrateValues();
    static const QList<quint32>& CycleValues();
    // The entry a value shows: the first whose value is not below it; -1 when it is above all.
    static int EntryFor(const QList<quint32>& values, quint32 value);

    // The watch interval (5000 ms; tests make it shorter).
    void SetWatchInterval(int ms);
    // One watch round, as the timer runs it.
    void Watch();

    QListWidget* BusList() const { return FBusList; }
    QGroupBox* SettingsGroup() const { return FGroup; }
    QCheckBox* ActiveBox() const { return FActive; }
    QComboBox* BitrateBox() const { return FBitrate; }
    QComboBox* CycleBox() const { return FCycle; }
    QSpinBox* IdBox() const { return FId; }
    QButtonGroup* Waveform() const { return FWaveform; }
    QSpinBox* AmplitudeBox() const { return FAmplitude; }
    QSpinBox* PeriodBox() const { return FPeriod; }
    QSpinBox* PhaseBox() const { return FPhase; }
    QTimer* WatchTimer() const { return FWatch; }

private:
    TNuvoSignalGeneratorApp* GetApp() const;
    // The channel of the focused list row, or nullptr.
    TNuvoCan* Focused() const;
    void ShowFocused();
    void EnableParameters(bool on);
    void Detach();
    // A control's value for the focused channel: marks the page modified and stops the watch
    // when it differs from the channel's, then `take` stores it.
    void Edited(bool differs, const std::function<void(TNuvoCan&)>& take);

    QListWidget* FBusList;
    QGroupBox* FGroup;
    QCheckBox* FActive;
    QComboBox* FBitrate;
    QComboBox* FCycle;
    QSpinBox* FId;
    QButtonGroup* FWaveform;
    QSpinBox* FAmplitude;
    QSpinBox* FPeriod;
    QSpinBox* FPhase;
    QTimer* FWatch;
    int FWatchInterval = 5000;
    bool FFilling = false;
    bool FWatching = false;
    QPointer<TNuvoSignalGeneratorApp> FHooked; // the app whose timer events point here
};
