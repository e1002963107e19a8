#pragma once

// Module templates: stored module entries ({"module", "factory", "config"}) the user can add to any
// configuration later. One folder per template below the user's own templates folder (mode 0700: a
// module's settings may hold passwords), named by the title through MakeValidFileName, with
// "Template.json" (the module JSON) and "MetaInfos.json" (name, description, factory, created,
// last_modified; compact, ASCII). Times are seconds since 1970 of the local clock; a stored
// "created" is written back as it was read. A new template never takes a folder that already
// exists on disk (two titles may give the same folder name), so no template's files are lost.
// The store is used on the GUI thread only.

#include "base/localize/gui/qzLocalizedForm.h"
#include "base/qzDateTime.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QTreeWidget;
class QsciScintilla;

class THalvetConfigTempalteItem {
public:
    QString Name;
    QString JsonStr;
    QString Description;
    TDateTime Created = 0;
    QString Factory;
    TDateTime LastModified = 0;
    const QString& AbsolutPath() const { return FAbsolutPath; }

private:
    friend class THalvetTemplateManager;
    QString FAbsolutPath;
    // "created" as read from the meta file, written back unchanged; null for a new template.
    nlohmann::ordered_json FCreatedValue;
};

class THalvetTemplateManager {
public:
    // BasePath starts as GetModuleTemplatesDir().
    THalvetTemplateManager();
    // A store over another folder (nothing is created until a template is added).
    explicit THalvetTemplateManager(QString aBasePath);

    QString BasePath;
    std::vector<std::unique_ptr<THalvetConfigTempalteItem>> TemplateList;

    // Reloads the list from the sub-folders of BasePath; the number loaded. A meta file without
    // "name" or "description" raises EReadError.
    int LoadTemplateList();
    bool LoadTemplate(const QString& aFolder);
    bool TemplateTitleExists(const QString& aTitle) const;
    // The folder a new template of this title would get.
    QString TemplateFolderFor(const QString& aTitle) const;
    // True when that folder already exists on disk (listed or not).
    bool TemplateFolderTaken(const QString& aTitle) const;
    bool AddTemplate(const QString& aTitle, const QString& aDesc, const QString& aFactory, const QString& aJsonStr);
    bool SaveTemplate(THalvetConfigTempalteItem* aTemplate);
    bool DeleteTemplate(THalvetConfigTempalteItem* aTemplate);

    // The meta file's text (compact, keys in order, non-ASCII escaped).
    static QString MetaInfosText(const QString& aName, const QString& aDesc, const QString& aFactory,
        const nlohmann::ordered_json& aCreated, double aLastModified);
    // Now as seconds since 1970 of the local clock.
    static double LocalNowUnixSeconds();
};

// The process-wide store, made on first use.
THalvetTemplateManager& GetHalvetTemplateManager();

// The template editor window.
class TFormHalvetTemplateEditor : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetTemplateEditor)

public:
    explicit TFormHalvetTemplateEditor(THalvetTemplateManager& aManager, QWidget* parent = nullptr);

    void FillTemplateList(const std::vector<std::unique_ptr<THalvetConfigTempalteItem>>& Templates);
    void FillForm(THalvetConfigTempalteItem* Template);
    THalvetConfigTempalteItem* GetSelectedTemplate() const;

    // The actions.
    void SaveClick();
    void AddClick();
    void DeleteClick();
    void CheckJsonClick();
    void InsertBaseClick();
    void ShowFolderClick();

    QTreeWidget* List() const { return FList; }
    QLineEdit* edTitle() const { return FTitle; }
    QPlainTextEdit* memoDescription() const { return FDesc; }
    QsciScintilla* memoJSON() const { return FJson; }
    QString StatusText() const;

private:
    void Reload();

    THalvetTemplateManager& FManager;
    QTreeWidget* FList;
    QLineEdit* FTitle;
    QPlainTextEdit* FDesc;
    QsciScintilla* FJson;
    QStatusBar* FStatus;
    bool FFilling = false;
};

// Shows the editor over the process-wide store, modally.
void ShowTemplateEditor(QWidget* parent = nullptr);
