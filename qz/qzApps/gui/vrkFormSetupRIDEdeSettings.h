#pragma once

// The settings form of the CAN logger app of main versions 1 to 3, and the base of the forms of
// main versions 4 to 6 (they add their pages and rules through the hooks below).
//
// Pages: "Geräteeinstellungen" (the bus list "CAN - Knoten auf Gerät" and the pages of the chosen
// bus: "Einstellungen", the embedded DBC editor, "Heartbeat-Botschaft", "OBD2 - Signalliste"; below
// them "Globale Einstellungen"), "Internet" and "Diagnose".
//
// Every control writes the chosen bus (or the app) as soon as it changes; the bus controls go
// through one table of bindings (BusBindings) with the two marking rules: "mark =
// differs" marks the form when the new value differs from the model's, "marks" marks it when the
// value was written. A mark is never taken back by an edit that changes nothing, so an earlier edit
// stays offered for saving.
//
// The bus list, the sensor list and the channels of the app are rebuilt by every read and restart
// of the app, so the form keeps no bus object: it addresses the chosen bus by its row and rebuilds
// its views when a restart ends.

#include "base/gui/qzBaseSettingsForm.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TDbcFile;
class TFormOBDEditor;
class TFrmDbcEditor;
class TqzOBDConfigBase;

namespace qz::apps {
class GpsDiagnosis;
} // namespace qz::apps

class TFormSetupRidEde : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupRidEde(QWidget* AOwner = nullptr);
    ~TFormSetupRidEde() override;

    void FillForm() override;
    // A read that fails or raises leaves the form showing why, not modified.
    [[nodiscard]] bool ReadConfig() override;

    // The receiver of the DBC editor's upload: writes the DBC file to the chosen bus.
    void DoDbcUpload(const QString& AFilePath);
    // The receiver of the OBD2 editor's change notification.
    void OBDConfigChanged(QObject* Sender);

    // The app, refused (EConvertError-like qz::Exception) when it is not of the form's class.
    TNuvoRidEdeApp* GetApp() const;
    // The bus on display (nullptr when none); valid until the next read or restart.
    TNuvoCANBus* SelectedBus() const;
    int SelectedBusIndex() const { return FSelectedBusIndex; }
    // Chooses the bus of that row, as a click in the bus list does.
    void SelectBus(int row);

    // For tests and pictures.
    QTabWidget* Pages() const { return FPages; }
    QTabWidget* BusPages() const { return FBusPages; }
    bool PageVisible(const QString& objectName) const;
    bool BusPageVisible(const QString& objectName) const;
    QListWidget* BusList() const { return FBusList; }
    TFrmDbcEditor* DbcEditor() const { return FDbcEditor; }
    TFormOBDEditor* OBDEditor() const { return FOBDEditor; }
    qz::apps::GpsDiagnosis* Gps() const { return FGps; }
    QLabel* ReadError() const { return FReadError; }
    QGroupBox* SettingsGroup() const { return FSettingsGroup; }

    QComboBox* cbBitrate;
    QComboBox* cbLogFormat;
    QCheckBox* cbListenOnlyMode;
    QRadioButton* rbSaveFileSize;
    QRadioButton* rbSaveTime;
    QDoubleSpinBox* edFileSize;
    QLineEdit* tbSplitTime;
    QSpinBox* edBurstduration;
    QCheckBox* cbSaveGPSData;
    QCheckBox* cbDigitalInputs;
    QCheckBox* cbPT100TempActiv;
    QLineEdit* tbTempChannelName;
    QSpinBox* spinOBDFreq;
    QCheckBox* cbOBDExtendingAddressing;
    QCheckBox* cbSendHearbeat;
    QSpinBox* edHearbeatByteCount;
    QLineEdit* tbHeartBeatMsgID;
    QLineEdit* tbHearbeatByte[8];
    QLineEdit* edInternetServer;
    QSpinBox* edServerIntervall;
    QCheckBox* cbServerCommEnable;
    QCheckBox* cbSaveAscToOneFile;
    QDoubleSpinBox* edGlobalFileSize;
    QGroupBox* gbGlobal;
    QGroupBox* gbMore;
    QGroupBox* gbPT100;
    QGroupBox* gbOBD;
    QGroupBox* gbHeartbeat;
    QGroupBox* gbServer;

    // How a bus control marks the form.
    enum class MarkRule { Differs, Marks, None };
    // One row of the bus bindings: the control (by object name), how it marks, and how it writes
    // the chosen bus (nullopt: the text is ignored; else whether the value differed).
    struct BusBinding {
        const char* control;
        MarkRule rule;
        std::function<std::optional<bool>(TFormSetupRidEde& form, TNuvoCANBus& bus)> write;
    };
    // The bindings of the bus controls (vrkFormSetupRIDEdeBindings.cpp).
    static const std::vector<BusBinding>& BusBindings();
    // Writes heartbeat byte box k into the bus (nullopt: no hexadecimal number; else whether it
    // differed).
    static std::optional<bool> WriteHeartbeatByte(TFormSetupRidEde& form, TNuvoCANBus& bus, int k);
    // A file size as the device keeps it: a 32-bit float with one decimal.
    static QString FileSizeText(double v);

protected:
    // Hooks of the forms of later versions.
    // Whether the app is of the form's class.
    virtual bool acceptsApp(const QObject* app) const;
    virtual const char* appClassName() const { return "TNuvoRidEdeApp"; }
    // Whether the form has the group "Globale Einstellungen" (the all-in-one-file option).
    virtual bool hasGlobalSettings() const { return true; }
    // The page "Internet": the server communication of main versions 1 to 4.
    virtual void fillInternet();
    // After the common fill (lists of later versions).
    virtual void fillMore() { }
    // After a bus was shown.
    virtual void showBusMore(TNuvoCANBus& bus) { Q_UNUSED(bus); }
    // After a restart rebuilt the bus list.
    virtual void restartEnded() { }

    QWidget* addPage(const char* objectName, const QString& caption);
    QWidget* addBusPage(const char* objectName, const QString& caption);
    void setPageVisible(const char* objectName, bool visible);
    void setBusPageVisible(const char* objectName, bool visible);
    // Marks the form unless it is filling its controls.
    void edited();
    // Runs a handler through qz::guarded unless the form is filling.
    void handle(const std::function<void()>& fn);
    // The end of the fill of main versions 3 and later: no one-file flags; the PT100 group and
    // flags by device type.
    void applyV3Rules(bool hideGlobals);

    QTabWidget* FPages = nullptr; // created by the form
    QTabWidget* FBusPages = nullptr;
    QWidget* FSettingsLayoutPage = nullptr; // the page "Einstellungen"
    QLabel* FReadError = nullptr;
    bool FFilling = false;

private:
    void buildDevicePage();
    void buildSettingsPage(QWidget* page);
    void buildHeartbeatPage(QWidget* page);
    void buildInternetPage();
    void installRestartHandlers();
    void fillBusList();
    void busClicked();
    void showBus(TNuvoCANBus& bus);
    void showDbc(TNuvoCANBus& bus);
    void showObd(TNuvoCANBus& bus);
    void selectFormat(TNuvoCANBus& bus);
    void formatChanged(int index);
    void oneFileChanged();
    void globalFileSizeChanged();
    void splitModeChanged(bool bySize);
    void heartbeatEnables();
    void busEdited(const char* control);

    QListWidget* FBusList = nullptr;
    QGroupBox* FSettingsGroup = nullptr;
    QLabel* lbBurst = nullptr;
    QWidget* FBurstRow = nullptr; // the burst duration with its unit
    QLabel* lbSplitTime = nullptr;
    QLabel* lbFileSize = nullptr;
    TFrmDbcEditor* FDbcEditor = nullptr; // child of its page
    TFormOBDEditor* FOBDEditor = nullptr; // child of its page
    qz::apps::GpsDiagnosis* FGps = nullptr;
    std::unique_ptr<TDbcFile> FDBCFile;
    // The list last loaded for display (the editor works on its own copy).
    std::unique_ptr<TqzOBDConfigBase> FOBDConfig;
    int FSelectedBusIndex = -1;
    // The bus whose settings the controls show (compared by identity only, never used).
    const void* FShownBus = nullptr;
    bool FAscWarned = false;
};
