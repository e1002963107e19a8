#pragma once

// The settings form of the seismic logger app of main versions 1 to 7 (TNuvoDezOdiApp and its
// descendants). Which pages show content follows the app's class: the sample rate from main
// version 3, the cloud-service list from 5, digital outputs, math matrix and files from 6, the
// configuration information in 7. Every edit writes the app at once and marks the form; the tara
// and output-reset buttons talk to the device at once; "Test" opens the peak-level dialog.

#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TNuvoDezOdiApp;
class TNuvoDezOdiFiles;

namespace qz {
class ObjectInspector;
namespace apps {
class GpsDiagnosis;
class TaraGroup;
class VirtualChannelsPage;
} // namespace apps
} // namespace qz

class TFormSetupDezodi : public TSeismicSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupDezodi(QWidget* AOwner = nullptr);
    ~TFormSetupDezodi() override;

    // The app; raises when it is not a TNuvoDezOdiApp.
    TNuvoDezOdiApp* GetApp() const;

    void BeforeShow() override;
    void BeforeHide() override;
    void FillForm() override;
    void ReadForm() override;
    void UpdateControls();

    QComboBox* SampleRate() const { return FSampleRate; }
    QTableWidget* ChannelTable() const { return FChannels; }
    QTableWidget* TriggerTable() const { return FTriggers; }
    QTableWidget* MathTable() const { return FMath; }
    qz::apps::TaraGroup* Tara() const { return FTara; }
    qz::apps::VirtualChannelsPage* VirtualChannels() const { return FVirtual; }
    QTableWidget* CloudTable() const { return FCloud; }
    QCheckBox* CloudActive() const { return FCloudActive; }
    QLineEdit* CloudUrl() const { return FCloudUrl; }
    QSpinBox* CloudInterval() const { return FCloudInterval; }
    void AddTrigger();
    void DeleteTrigger();
    void AddMathFunction();
    // Opens the peak-level dialog; a test replaces how it is shown.
    std::function<void(QWidget* dialog)> ShowDialog;

private:
    void showVersionLayout();
    void fillChannels();
    void channelEdited(const QString& property);
    void fillTriggers();
    void fillCloud();
    void cloudRowChosen(int row);
    void fillMath();
    // The parameter columns' captions follow the function of the row.
    void showParameterCaptions(int row);
    void fillFiles(int file);
    void refreshPickLists();

    QComboBox* FSampleRate;
    QSpinBox* FChannelCount;
    QGroupBox* FOffline;
    QTableWidget* FChannels;
    qz::ObjectInspector* FInspector;
    QDoubleSpinBox* FPretrigger;
    QLabel* FRecordTimeLabel;
    QDoubleSpinBox* FRecordTime;
    QLineEdit* FMessage;
    QCheckBox* FActionCsv;
    QCheckBox* FActionMessage;
    QTableWidget* FTriggers;
    QSpinBox* FStorageInterval;
    QTableWidget* FCloud;
    QCheckBox* FCloudActive;
    QLineEdit* FCloudUrl;
    QSpinBox* FCloudInterval;
    QLineEdit* FCloudStatus;
    qz::apps::GpsDiagnosis* FGps;
    qz::apps::VirtualChannelsPage* FVirtual;
    QComboBox* FMathMode;
    QTableWidget* FMath;
    QTableWidget* FFile1;
    QTableWidget* FFile2;
    QTableWidget* FOutputs;
    qz::apps::TaraGroup* FTara;
    QLabel* FConfigDate;
    QPlainTextEdit* FConfigDescription;
    bool cloudSettingsChanging = false;
};
