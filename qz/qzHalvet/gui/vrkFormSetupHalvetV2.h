#pragma once

// The settings page of the module framework app (THalvetAppV2): the framework's state and an
// overview of its running modules, the published channels with their last values (tab "Signale"
// and its background value collector), the embedded module editor shell for both configurations,
// the modules' help, the change log, and the raw JSON of the configurations and their schemas with
// editing, checking, formatting, export and upload.
//
// Every device operation goes to the app's own device. An edited configuration is written to a
// private temporary folder under the plain file name that the device's static configuration
// names (a name with a separator or ".." is refused), and uploaded to "/sdi/config/" under the
// same name; the active app is restarted afterwards.
//
// The page runs on the GUI thread; the value collector polls on its own thread and connection
// (vrkHalvetDataCollector.h), and is stopped when the page leaves the tab or is destroyed.

#include "base/gui/qzBaseSettingsForm.h"

#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSortFilterProxyModel;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QToolButton;
class QsciScintilla;
class THalvetAppV2;
class THalvetChannelListModel;
class THalvetDataCollector;
class THalvetJsonConfigV2;
class TFormHalvetModuleEditorBase;
class TNuvoDevice;
struct THalvetDataCollectorValues;

namespace qz {
class PropertyGrid;
namespace forms {
class SettingsFormRegistry;
}
} // namespace qz

class TFormSetupHalvetV2 : public TBaseSettingsForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormSetupHalvetV2)
public:
    // The tabs in their order.
    enum Tab { tabOverview, tabSignals, tabConfig, tabTools, tabHelp, tabChangelog, tabJson };
    // The JSON sub-tabs in their order.
    enum JsonTab { jsonDyn, jsonStat, jsonDynSchema, jsonStatSchema };
    // Where an edited configuration goes on the device.
    static constexpr const char* kConfigDir = "/sdi/config/";

    explicit TFormSetupHalvetV2(QWidget* AOwner = nullptr);
    ~TFormSetupHalvetV2() override;

    void BeforeShow() override;
    void BeforeHide() override;
    void FillForm() override;
    void ReadForm() override;

    // The app as the page uses it; nullptr when none is set or it is no framework app.
    THalvetAppV2* HalvetApp() const;

    // Tabs and their contents.
    void FillOverview();
    void FillHelpList();
    void FillChangelog();
    void FillJsonTab();
    // Checks and formats both configuration texts; false when one is invalid (reported).
    void CheckAndFormatJson(bool aCheckButton);
    void ShowSchemas(bool aShow);

    // Actions.
    void LoadSettingsClick();
    void ShowDeviceLogsClick();
    void ExportOverviewClick();
    void ExportJsonClick();
    void EditConfigClick();
    // Acts on an answer of the state dialog (0 to 3).
    void HandleStateAnswer(int aAnswer);
    // Checks and uploads an edited configuration under the given plain file name; restarts the
    // active app after a successful upload.
    bool UploadEditedConfig(const QString& aText, const QString& aFileName);
    // Restarts the device's active app in the wait window.
    bool RestartActiveApp(bool aLogOutcome);

    // The channel list (tab "Signale").
    void FillChannelList();
    void StartCollectClick();
    void StopCollect();
    void SelectAllClick();
    void DeselectAllClick();
    void CopyNameClick();
    void ReadSingleValueClick();
    void ExportChannelsClick();
    void UpdateChannelButtons();
    void NewDataReceived(const std::vector<THalvetDataCollectorValues>& aValues);
    // Tests shorten the collector's interval.
    void SetCollectorInterval(int ms) { FCollectorInterval = ms; }
    THalvetDataCollector* DataCollector() const;

    // Parts, for tests and screenshots.
    QTabWidget* Tabs() const { return FTabs; }
    QTabWidget* JsonTabs() const { return FJsonTabs; }
    QsciScintilla* JsonEditor(JsonTab t) const { return FJsonEditors[t]; }
    QStatusBar* StatusBar() const { return FStatusBar; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    qz::PropertyGrid* Overview() const { return FOverview; }
    qz::PropertyGrid* HelpGrid() const { return FHelpGrid; }
    QListWidget* HelpList() const { return FHelpList; }
    QTextBrowser* HelpBrowser() const { return FHelpBrowser; }
    QTextBrowser* ChangelogBrowser() const { return FChangelog; }
    THalvetChannelListModel* ChannelModel() const { return FChannelModel; }
    QSortFilterProxyModel* ChannelProxy() const { return FChannelProxy; }
    QTableView* ChannelView() const { return FChannelView; }
    QLineEdit* FindEdit() const { return FFindEdit; }
    QLabel* ChannelCountLabel() const { return FAvailableLabel; }
    QLabel* SelectedCountLabel() const { return FSelectedLabel; }
    TFormHalvetModuleEditorBase* HalvetEditor() const;
    QAction* acLoadSettings() const { return FLoadSettings; }
    QAction* acCanTraffic() const { return FCanTraffic; }
    QAction* acDeviceLogs() const { return FDeviceLogs; }
    QAction* acDbcTemplates() const { return FDbcTemplates; }
    QAction* acExportOverview() const { return FExportOverview; }
    QAction* acExportJson() const { return FExportJson; }
    QAction* acEditConfig() const { return FEditConfig; }
    QAction* acCheckJson() const { return FCheckJson; }
    QAction* acShowSchemas() const { return FShowSchemas; }
    QAction* acStartCollect() const { return FStartCollect; }
    QAction* acStopCollect() const { return FStopCollect; }
    QAction* acExportChannels() const { return FExportChannels; }
    QAction* acReloadChannels() const { return FReloadChannels; }
    QAction* acSelectAll() const { return FSelectAll; }
    QAction* acDeselectAll() const { return FDeselectAll; }
    QAction* acCopyName() const { return FCopyName; }
    QAction* acReadValue() const { return FReadValue; }

private:
    void BuildOverviewTab();
    void BuildSignalsTab();
    void BuildHelpTab();
    void BuildJsonTab();
    void TabChanged(int index);
    void JsonTabChanged(int index);
    void HelpRowChanged();
    void LoadModuleEditor();
    void EditDynamicConfigFile();
    int FocusedChannelRow() const;
    TNuvoDevice* AppDevice() const;
    // The file name proposed for a workbook: "<time>_<device name>_<suffix>".
    QString ExportProposal(const char* aSuffix) const;
    QAction* addAction(QWidget* bar, const char* text, void (TFormSetupHalvetV2::*fn)());

    QPointer<THalvetDataCollector> FDataCollector; // frees itself; the page only forgets it
    QPointer<TFormHalvetModuleEditorBase> FHalvetEditor; // the process-wide shell, not owned
    int FCollectorInterval;
    int FLastTab = tabOverview;

    QTabWidget* FTabs;
    QTabWidget* FJsonTabs;
    QsciScintilla* FJsonEditors[4];
    QStatusBar* FStatusBar;
    QLabel* FStatusLabel;
    qz::PropertyGrid* FOverview;
    qz::PropertyGrid* FHelpGrid;
    QListWidget* FHelpList;
    QTextBrowser* FHelpBrowser;
    QTextBrowser* FChangelog;
    THalvetChannelListModel* FChannelModel;
    QSortFilterProxyModel* FChannelProxy;
    QTableView* FChannelView;
    QLineEdit* FFindEdit;
    QStatusBar* FChannelStatus;
    QLabel* FAvailableLabel;
    QLabel* FSelectedLabel;
    QAction* FLoadSettings;
    QAction* FCanTraffic;
    QAction* FDeviceLogs;
    QAction* FDbcTemplates;
    QAction* FExportOverview;
    QAction* FExportJson;
    QAction* FEditConfig;
    QAction* FCheckJson;
    QAction* FShowSchemas;
    QAction* FStartCollect;
    QAction* FStopCollect;
    QAction* FExportChannels;
    QAction* FReloadChannels;
    QAction* FSelectAll;
    QAction* FDeselectAll;
    QAction* FCopyName;
    QAction* FReadValue;
};

// Adds the page's row (apps that are a THalvetAppV2) to the registry of settings forms; called
// from kavrel's start-up.
void RegisterHalvetSettingsForms(qz::forms::SettingsFormRegistry& registry);
