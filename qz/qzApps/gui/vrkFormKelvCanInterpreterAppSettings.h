#pragma once

// The settings page of the CAN interpreter app: its bit rate in kbit/s, chosen from a list or
// typed. The page writes the bit rate back as it was read unless the user changed the number
// shown, so a rate that is no whole kbit/s (83333) stays what the device had. A completed restart
// of the app after a write is logged and reported.

#include "base/gui/qzBaseSettingsForm.h"
#include "qz/qzApps/core/qzKelvCanInterpreterApp.h"

#include <QPointer>

class QComboBox;

class TFormSetupKelvCanInterpreterApp : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupKelvCanInterpreterApp(QWidget* AOwner = nullptr);
    ~TFormSetupKelvCanInterpreterApp() override;

    void FillForm() override;
    void ReadForm() override;
    void BeforeHide() override;

    QComboBox* BitrateBox() const { return FBitrate; }

private:
    TqzKelvCanInterpreterApp* GetApp() const;
    void TextChanged(const QString& text);
    void Detach();

    QComboBox* FBitrate;
    bool FFilling = false;
    QPointer<TqzKelvCanInterpreterApp> FHooked; // the app whose restart events point here
};
