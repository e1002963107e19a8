#pragma once

// The module editor shell: the panel in which the user edits the module lists of a device's two
// framework configurations (dynamic and static), each shown as a tree of its modules. It adds,
// deletes and (through the pages) renames modules, replaces a module list from a file or from the
// configuration wizard, saves a configuration to a file, turns a module into a stored template and
// adds modules from templates. For the selected module it embeds the page its class gets from the
// page table (vrkHalvetModuleEditorPages.h), or the raw JSON page, and offers the module's JSON on
// the tab "JSON".
//
// The shell edits the configurations it is handed in place and owns none of them; it never talks to
// the device. Pages are made once per page class, owned by the shell. Whenever modules are removed
// (delete, wizard, import, a new configuration loaded) the page area is cleared first and every
// page loads none, so no page keeps or acts on a removed module.
//
// One shell per process: GetHalvetModuleEditor makes it on first use, FreeHalvetModuleEditor frees
// it (also safe when a parent widget freed it before).

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"
#include "qz/qzHalvet/qzHalvetEnums.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QAction;
class QGroupBox;
class QMenu;
class QStackedLayout;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class THalvetAppV2;
class THalvetBaseItem;
class THalvetConfigTempalteItem;
class THalvetJsonConfigV2;
class THalvetJsonParserBase;
class THalvetJsonStatus;
class THalvetModuleBase;

class TFormHalvetModuleEditorBase : public qz::TLocalizedFormOf<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetModuleEditorBase)

public:
    // What a tree node carries.
    enum NodeKind { nkConfig = 1, nkLog, nkDeviceSection, nkModule };

    explicit TFormHalvetModuleEditorBase(QWidget* parent = nullptr);
    ~TFormHalvetModuleEditorBase() override;

    void SetNuvoApp(THalvetAppV2* aApp);
    void LoadConfig(THalvetJsonConfigV2* StatCfg, THalvetJsonConfigV2* DynCfg, THalvetJsonParserBase* AJsonParser,
        const THalvetChannelList* AvailableChannelList);
    void FillTreeList();
    void AddConfigToTreeList(const QString& AName, THalvetJsonConfigV2* AConfig, QTreeWidget* ATreeList,
        int RootImageIdx, int ChildImageIdx);
    void CheckModul();
    void UpdateTemlateMenuItem(QMenu* aMenu);
    void ShowModuleEditorPage(THalvetModuleBase* aModule, THalvetJsonConfigV2* aConfig);

    // The toolbar and menu actions.
    void WizardClick();
    void ExportClick();
    void ImportClick();
    void AddModuleClick();
    void DeleteModuleClick();
    void AddModuleFromTemplate(const QString& aTemplateName);
    void CreateTemplateClick();
    void EditTemplatesClick();

    // The file name export proposes for a configuration (empty without an app with a device).
    QString ExportFileProposal(const THalvetJsonConfigV2& aConfig) const;

    const THalvetChannelList* Channels() const { return FChannelList; }
    THalvetAppV2* App() const { return FApp.data(); }
    THalvetModuleBase* SelectedModule() const { return FSelectedModule; }
    TFormHalvetModuleEditorBaseTemplate* CurrentPage() const { return FLastFormEditor.data(); }
    // The page of a page class when it has been made.
    TFormHalvetModuleEditorBaseTemplate* Page(const QString& aPageClass) const;
    THalvetJsonConfigV2* GetSelectedConfig() const;
    THalvetModuleBase* GetSelectedModule() const;

    QTreeWidget* TreeDyn() const { return FTreeDyn; }
    QTreeWidget* TreeStat() const { return FTreeStat; }
    QTabWidget* ConfigTabs() const { return FConfigTabs; }
    QTabWidget* PageTabs() const { return FPageTabs; }
    bool EditorTabsShown() const;
    QGroupBox* PageBox() const { return FPageBox; }
    QsciScintilla* JsonEditor() const { return FJsonEditor; }
    THalvetJsonStatus* JsonStatus() const { return FJsonStatus; }
    QMenu* TemplateMenu() const { return FTemplateMenu; }
    QAction* acWizard() const { return FWizard; }
    QAction* acExport() const { return FExport; }
    QAction* acImport() const { return FImport; }
    QAction* acAddModule() const { return FAddModule; }
    QAction* acDeleteModule() const { return FDeleteModule; }
    QAction* acCreateTemplate() const { return FCreateTemplate; }
    QAction* acEditTemplates() const { return FEditTemplates; }

    // Raised when the page of the selected module changes one of its settings (the host marks its
    // edits unsaved).
    std::function<void()> OnModuleEdited;

private:
    QTreeWidget* ActiveTree() const;
    void TreeSelectionChanged();
    void PageTabChanged(int index);
    void ShowEditorTabs(bool aShow);
    void EmbedEditorPage(TFormHalvetModuleEditorBaseTemplate* aPage, QGroupBox* aBox);
    TFormHalvetModuleEditorBaseTemplate* PageOf(const QString& aPageClass);
    void SetModuleJSONText(const QString& aText);
    void DeleteModule(THalvetModuleBase* aModule);
    void UpdateSelectedNodeText();
    void ModulePropertiesChanged(THalvetModuleBase* aSender);
    // While a module is being shown (its text read back into it), its edits are not the user's.
    bool FLoadingModule = false;
    // Every page loads none and the page area shows nothing (before modules are freed).
    void ClearPageArea();
    void LogSingleInstanceRefusal(const THalvetModuleBase& aModule);
    QTreeWidget* NewTree(const QString& aCaption);

    THalvetJsonConfigV2* FDynCfg = nullptr; // not owned
    THalvetJsonConfigV2* FStatCfg = nullptr; // not owned
    const THalvetChannelList* FChannelList = nullptr; // not owned
    THalvetJsonParserBase* FJsonParser = nullptr; // not owned
    QPointer<TFormHalvetModuleEditorBaseTemplate> FLastFormEditor;
    QPointer<THalvetAppV2> FApp;
    THalvetModuleBase* FSelectedModule = nullptr; // not owned
    std::map<QString, QPointer<TFormHalvetModuleEditorBaseTemplate>> FPages; // owned as children

    QTabWidget* FConfigTabs;
    QTreeWidget* FTreeDyn;
    QTreeWidget* FTreeStat;
    QTabWidget* FPageTabs;
    QGroupBox* FPageBox;
    QStackedLayout* FPageStack;
    QWidget* FEmptyPage;
    QsciScintilla* FJsonEditor;
    THalvetJsonStatus* FJsonStatus;
    QMenu* FTemplateMenu;
    QToolButton* FTemplateButton;
    QAction* FWizard;
    QAction* FExport;
    QAction* FImport;
    QAction* FAddModule;
    QAction* FDeleteModule;
    QAction* FCreateTemplate;
    QAction* FEditTemplates;
    bool FJsonDetached = false;
    bool FFilling = false;
};

// The one shell of the process, made without owner on the first call.
TFormHalvetModuleEditorBase* GetHalvetModuleEditor();
// Closes and frees the shell when it exists.
void FreeHalvetModuleEditor();
