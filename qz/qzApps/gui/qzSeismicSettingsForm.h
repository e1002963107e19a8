#pragma once

// What the settings forms of the seismic logger apps share: the page tabs known by their object
// names, the label that says why a read failed, and the filling flag that keeps the form from
// marking itself modified while it fills its controls.

#include "base/gui/qzBaseSettingsForm.h"

#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QTabWidget;

class TSeismicSettingsForm : public TBaseSettingsForm {
public:
    explicit TSeismicSettingsForm(QWidget* AOwner = nullptr);

    // A read that fails or raises leaves the form showing why, not modified.
    [[nodiscard]] bool ReadConfig() override;

    QTabWidget* Pages() const { return FPages; }
    bool PageVisible(const QString& objectName) const;
    QLabel* ReadError() const { return FReadError; }

protected:
    QWidget* addPage(const char* objectName, const QString& caption);
    void setPageVisible(const char* objectName, bool visible);
    // The two storage-settings pages of the form's layout, "tsStorageProposal" and
    // "tsStorageSettings": placeholders without function, kept hidden.
    void addDesignPages();
    // Marks the form modified unless it is filling its controls.
    void edited();
    // A button that sends to the device at once (tara, outputs, trigger test): it is enabled only
    // while the form shows an app with a device, never for an app edited as a stored
    // configuration. Returns the button.
    QPushButton* addDeviceButton(QPushButton* button);
    void enableDeviceButtons(bool hasDevice);

    QTabWidget* FPages = nullptr; // created by the form
    QLabel* FReadError = nullptr; // created by the form
    bool FFilling = false;

private:
    QList<QPointer<QPushButton>> FDeviceButtons;
};
