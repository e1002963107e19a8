#pragma once

// The page of an installed app that is not the active one: what the app is, and that it has to be
// activated before its settings can be edited.

#include "base/gui/qzBaseSettingsForm.h"

class QLabel;

class TFormSetupInactiveApp : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupInactiveApp(QWidget* AOwner = nullptr);
    QLabel* Note() const { return FNote; }

private:
    QLabel* FNote;
};

// The settings form of apps that no row of the class table takes: the app's identity and its
// channels, read only. The form of the generic logger family replaces it in the table.
class TFormSetupGenericBasic : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupGenericBasic(QWidget* AOwner = nullptr);
    void FillForm() override;
    QLabel* Summary() const { return FSummary; }

private:
    QLabel* FSummary;
};
