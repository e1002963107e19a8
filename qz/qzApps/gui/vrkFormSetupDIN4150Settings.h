#pragma once

// The settings form of the DIN 4150 vibration monitor (TNuvoDIN4150App, main versions 1 and 2).
// Pages: "Geräteeinstellungen" (filter preset and time base with their descriptions), then the
// shared pages of TVibrationSettingsForm; "Internet" only for main version 1, which exchanges
// cloud services with the device.

#include "qz/qzApps/gui/qzVibrationSettingsForm.h"

class QComboBox;
class QPlainTextEdit;
class TNuvoDIN4150App;

class TFormSetupDIN4150 : public TVibrationSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupDIN4150(QWidget* AOwner = nullptr);

    // The app; raises when it is not a TNuvoDIN4150App.
    TNuvoDIN4150App* GetApp() const;

    void BeforeShow() override;
    void FillForm() override;

    QComboBox* PresetBox() const { return FPreset; }
    QPlainTextEdit* PresetText() const { return FPresetText; }
    QComboBox* TimebaseBox() const { return FTimebase; }
    QPlainTextEdit* TimebaseText() const { return FTimebaseText; }

    // The description texts of a filter preset and of a time base (lines joined with line breaks).
    static QString PresetDescription(int preset);
    static QString TimebaseDescription(int timebase);

protected:
    Model model() const override;

private:
    void fillPreset();

    QComboBox* FPreset;
    QPlainTextEdit* FPresetText;
    QComboBox* FTimebase;
    QPlainTextEdit* FTimebaseText;
};
