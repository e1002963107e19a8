#pragma once

// The settings form of the seismic logger app from main version 9 on (TNuvoDezOdiApp9 and its
// descendants). Pages: channels with the inspector, fast and slow triggers, cloud services (main
// versions 9 and 10), GPS diagnosis (connected apps), the script page and the read-only
// calculation preview, measurement files (daily-file length from main version 12), digital outputs,
// tara, Seedlink (main versions 14 and 15, read only) and the configuration information.
//
// Every control change writes the app at once and marks the form; only WriteConfig sends the
// settings. The tara and output-reset buttons, the stream-mode box and "Gerät konfigurieren" talk to
// the device at once. A read that fails or raises leaves the form showing why, not modified.

#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class TNuvoDezOdiApp9;
class TNuvoDezOdiSeedlinkSettings;
class TNuvoDezOdiTriggers;
class TNuvoDezOdiFiles;
class TNuvoDezOdiMathMatrix9;

namespace qz {
class ObjectInspector;
namespace apps {
class GpsDiagnosis;
class StreamModeBox;
class TaraGroup;
} // namespace apps
} // namespace qz

class TFormSetupDezodiV9 : public TSeismicSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupDezodiV9(QWidget* AOwner = nullptr);
    ~TFormSetupDezodiV9() override;

    // The app; raises when it is not a TNuvoDezOdiApp9.
    TNuvoDezOdiApp9* GetApp() const;

    void BeforeShow() override;
    void BeforeHide() override;
    void FillForm() override;
    // A connected app hides the offline channel count; an offline one the device and diagnosis pages.
    void UpdateControls();

    // The script page's two actions.
    void TestScript();
    void RunScriptAndConfigure();

    qz::apps::StreamModeBox* StreamMode() const { return FStreamMode.get(); }
    qz::apps::TaraGroup* Tara() const { return FTara; }
    QsciScintilla* ScriptEditor() const { return FScript; }
    QPlainTextEdit* ScriptOutput() const { return FOutput; }
    QTreeWidget* FunctionTree() const { return FTree; }
    QTableWidget* ChannelTable() const { return FChannels; }
    qz::ObjectInspector* Inspector() const { return FInspector; }
    QTableWidget* TriggerTable(bool fast) const { return fast ? FTrigFast : FTrigSlow; }
    QTableWidget* FileTable(int file) const { return file == 1 ? FFile1 : FFile2; }
    QTableWidget* MathTable(bool fast) const { return fast ? FMathFast : FMathSlow; }
    QSpinBox* DailyFileLength() const { return FDailyFile; }
    QSpinBox* ChannelCount() const { return FChannelCount; }
    QSpinBox* StorageInterval() const { return FStorageInterval; }
    QComboBox* SampleRate() const { return FSampleRate; }
    QGroupBox* OfflineGroup() const { return FOffline; }
    QTableWidget* CloudTable() const { return FCloud; }
    QCheckBox* CloudActive() const { return FCloudActive; }
    QLineEdit* CloudUrl() const { return FCloudUrl; }
    QSpinBox* CloudInterval() const { return FCloudInterval; }
    // Adds a trigger to the fast or slow list; deletes the one of the focused row.
    void AddTrigger(bool fast);
    void DeleteTrigger(bool fast);

private:
    void showVersionPages();
    void fillChannels();
    void channelEdited(const QString& property);
    void fillTriggers(bool fast);
    void fillCloud();
    void fillSeedlink(const TNuvoDezOdiSeedlinkSettings& seed);
    void cloudRowChosen(int row);
    void fillOutputs();
    void fillFiles(int file);
    void fillPreview();
    void fillMath(QTableWidget* table, const TNuvoDezOdiMathMatrix9& matrix, const QString& separator);
    void fillVariables();
    void fillFunctions();
    void treeItemChosen();
    void treeItemDoubleClicked();
    void refreshPickLists();
    void outputLine(const QString& text);
    QString errorLine() const;
    bool writeAndRestart();

    std::unique_ptr<qz::apps::StreamModeBox> FStreamMode;
    // Device settings and storage interval (pages never shown; the offline channel count).
    QComboBox* FSampleRate;
    QSpinBox* FDuration;
    QGroupBox* FOffline;
    QSpinBox* FChannelCount;
    QSpinBox* FStorageInterval;
    // Channels.
    QTableWidget* FChannels;
    qz::ObjectInspector* FInspector;
    // Triggers.
    QTableWidget* FTrigFast;
    QTableWidget* FTrigSlow;
    // Cloud services.
    QTableWidget* FCloud;
    QCheckBox* FCloudActive;
    QLineEdit* FCloudUrl;
    QSpinBox* FCloudInterval;
    QLineEdit* FCloudStatus;
    bool FFillingCloud = false;
    // Diagnosis.
    qz::apps::GpsDiagnosis* FGps;
    // Script and preview.
    QsciScintilla* FScript;
    QTreeWidget* FTree;
    QTreeWidgetItem* FVarRoot;
    QTreeWidgetItem* FFuncRoot;
    QPlainTextEdit* FDescription;
    QPlainTextEdit* FOutput;
    QComboBox* FRateFast;
    QComboBox* FRateSlow;
    QTableWidget* FMathFast;
    QTableWidget* FMathSlow;
    // Files.
    QTableWidget* FFile1;
    QTableWidget* FFile2;
    QLabel* FDailyFileLabel;
    QSpinBox* FDailyFile;
    // Outputs, tara, Seedlink, configuration information.
    QTableWidget* FOutputs;
    qz::apps::TaraGroup* FTara;
    QCheckBox* FSeedActive;
    QComboBox* FSeedFrequency;
    QLineEdit* FSeedScale;
    QLineEdit* FSeedGns;
    QTableWidget* FSeedNames;
    QsciScintilla* FSeedConfig;
    QLabel* FConfigDate;
    QPlainTextEdit* FConfigDescription;
};
