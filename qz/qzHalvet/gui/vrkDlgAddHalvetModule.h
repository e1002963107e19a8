#pragma once

// The add-module dialog: every registered module type in registry order as a check list; for the
// focused type its default module JSON, its factory and description, and its help fetched from the
// framework on the device. Returns the checked registry records (which belong to the registry).

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QTextBrowser;
class QsciScintilla;
class THalvetAppV2;

class TFormDlgAddModule : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDlgAddModule)

public:
    explicit TFormDlgAddModule(QWidget* parent = nullptr);

    void SetHalvetApp(THalvetAppV2* aApp) { FApp = aApp; }
    // One item per record of the registry, in registry order.
    void FillModuleList();
    // The checked records in list order.
    THalvetModulClassInfoArray CheckedModules() const;

    QListWidget* lbModules() const { return FList; }
    QsciScintilla* memoJSON() const { return FJson; }
    QTextBrowser* Browser() const { return FBrowser; }
    QLabel* lblName() const { return FName; }
    QLabel* lblDescription() const { return FDescription; }
    // The HTML last handed to the browser.
    const QString& HelpHtml() const { return FHelpHtml; }

private:
    void ShowItem();

    THalvetAppV2* FApp = nullptr; // not owned
    QListWidget* FList;
    QsciScintilla* FJson;
    QTextBrowser* FBrowser;
    QLabel* FName;
    QLabel* FDescription;
    QString FHelpHtml;
};

// Shows the dialog modally. True with the checked records (in list order) after "Ok"; false and an
// empty list otherwise.
bool ShowAddModuleDialog(THalvetAppV2* aApp, THalvetModulClassInfoArray& aModules, QWidget* parent = nullptr);
