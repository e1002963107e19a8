#pragma once

// The app configuration editor: the document the main window shows for an app of the apps
// navigation group, an app object bound to no device. It embeds the settings form that the app
// configuration table gives for the app's class (qz::forms::appConfigForms, filled by the form
// libraries in the program's start-up), stores the app's settings as a named configuration file
// in the app's configuration folder, loads a stored one into the form (also when the
// configurations window broadcasts "loadappconfigfile") and exports the settings as a SCPI command
// file, all without a device.
//
// Saving and exporting first take the form's edits into the app (ReadForm), so what the form
// shows as saved is what the file holds. A configuration name is a plain file name: one that would
// leave the configuration folder is refused.

#include "base/gui/qzBaseDocumentForm.h"
#include "base/qzSignals.h"

#include <QHash>

#include <memory>

class QAction;
class QGroupBox;
class QToolBar;
class TBaseSettingsForm;
class TNuvoApp;

class TFormEditApp : public TBaseDocumentForm {
    Q_OBJECT
public:
    explicit TFormEditApp(QWidget* AOwner = nullptr);
    ~TFormEditApp() override;

    // The edit object when it is an app, else nullptr.
    TNuvoApp* GetApp() const;

    void BeforeShow() override;
    void BeforeHide() override;

    // Commands.
    void SaveConfigClick();
    void LoadConfigClick();
    void ExportScpiClick();
    // Loads a stored configuration into the shown app (the configurations window's broadcast).
    void LoadAppConfigFile(const QString& appId, const QString& path);

    // Parts, for tests and screenshots.
    TBaseSettingsForm* DetailForm() const { return FDetailForm.get(); }
    QString DetailFormClass() const { return FDetailFormClass; }
    QGroupBox* SettingsGroup() const { return gbSettings; }
    QAction* Action(const QString& key) const { return FActions.value(key); }

private:
    QAction* addAction(const char* key, const char* caption, void (TFormEditApp::*slot)());
    // Shows the form of the class the table gives for the app; a shown form of that class stays.
    void ShowDetailForm(TNuvoApp* app);
    void FreeDetailForm();
    void AnnounceConfigs();
    // The form's edits into the app, where a form is shown.
    void TakeFormEdits();

    QToolBar* FBarDevices;
    QGroupBox* gbSettings;
    QWidget* FSettingsPanel; // inner panel of the group; the form fills it
    std::unique_ptr<TBaseSettingsForm> FDetailForm;
    QString FDetailFormClass;
    QHash<QString, QAction*> FActions;
    TqzSignalReceiver FBroadcastReceiver;
};
