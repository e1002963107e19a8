#pragma once

// The settings page of the rail measuring unit app: one check box that switches the app's data
// acquisition on the device at once. It edits no setting, so it never marks the page modified.

#include "base/gui/qzBaseSettingsForm.h"

class QCheckBox;
class TNuvoTarnoltApp;

class TFormSetupTarnolt : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupTarnolt(QWidget* AOwner = nullptr);

    void FillForm() override;

    QCheckBox* DaqBox() const { return FDaq; }

private:
    TNuvoTarnoltApp* GetApp() const;
    void Toggled(bool checked);

    QCheckBox* FDaq;
    bool FFilling = false;
};
