#pragma once

// The settings pages of the avalanche apps. The avalanche box's page shows the warning and the
// alert threshold the device reported (it edits nothing). The avalanche centre's page switches
// the signal light at once: "Turn to red" raises the alert, "Turn to green" resets it; a command
// the device refused is reported as a failure, never as success.

#include "base/gui/qzBaseSettingsForm.h"

class QLineEdit;
class QPushButton;
class TNuvoVaveradirIriApp;
class TNuvoZadavidevIderorApp;

class TFormSetupVaveradirIri : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupVaveradirIri(QWidget* AOwner = nullptr);

    void FillForm() override;

    QLineEdit* WarningBox() const { return FWarning; }
    QLineEdit* AlertBox() const { return FAlert; }

private:
    TNuvoVaveradirIriApp* GetApp() const;

    QLineEdit* FWarning;
    QLineEdit* FAlert;
};

class TFormSetupZadavidevIderor : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupZadavidevIderor(QWidget* AOwner = nullptr);

    void FillForm() override;

    // The two buttons' actions: the light's command, then the outcome in a message box.
    void TurnToRed();
    void TurnToGreen();

    QPushButton* RedButton() const { return FRed; }
    QPushButton* GreenButton() const { return FGreen; }

private:
    TNuvoZadavidevIderorApp* GetApp() const;
    void Switch(bool reset);

    QPushButton* FRed;
    QPushButton* FGreen;
};
