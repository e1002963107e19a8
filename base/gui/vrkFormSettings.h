#pragma once

// The main program's "Einstellungen" dialog: it edits the global settings and the discovery and
// connection settings of the process-wide device list. "Ok" writes the values back (in a fixed
// order) and sets the proxy of the map's tile downloads; "Abbrechen" writes nothing. Nothing is
// saved to disk here: the settings file is written when the main window closes.
//
// The device list and the map are built above this library; they plug in through
// setSettingsDialogHooks, which the program's start-up function sets (tests aside).

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TvrkGlobalSettingCollector;

// The discovery and connection settings of the device list, as the dialog edits them.
class IDiscoverySettings {
public:
    virtual ~IDiscoverySettings();
    virtual int BroadcastSendPort() const = 0;
    virtual void SetBroadcastSendPort(int v) = 0;
    virtual int BroadcastReceivePort() const = 0;
    virtual void SetBroadcastReceivePort(int v) = 0;
    virtual double BroadcastWaitTime() const = 0; // seconds
    virtual void SetBroadcastWaitTime(double v) = 0;
    virtual bool UseAllAdaptersForBroadcast() const = 0;
    virtual void SetUseAllAdaptersForBroadcast(bool v) = 0;
    virtual double SCPIClientTimeout() const = 0; // seconds
    virtual void SetSCPIClientTimeout(double v) = 0;
    virtual double DataRefreshRate() const = 0; // seconds
    virtual void SetDataRefreshRate(double v) = 0;
};

// The HTTP proxy of the map's tile downloads; all empty (port 0) for none.
struct TMapTileProxy {
    QString Server;
    int Port = 0;
    QString Password;
    QString Username;
};

namespace qz {
struct SettingsDialogHooks {
    IDiscoverySettings* deviceList = nullptr; // not owned; without it those fields are not written
    std::function<void(const TMapTileProxy&)> setMapTileProxy;
};
void setSettingsDialogHooks(SettingsDialogHooks hooks);
const SettingsDialogHooks& settingsDialogHooks();
} // namespace qz

// Which of the first four pages the dialog shows: bit 0 "Allgemein", bit 1 "Ablage", bit 2
// "Update", bit 3 "Sonstiges". The other pages are always shown. 15 at program start; only the
// program's start-up function (and tests) change it.
extern std::uint8_t SettingsPageMask;

class TFormSettings : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    // Edits `settings` and `deviceList` (neither owned; deviceList may be nullptr).
    TFormSettings(TvrkGlobalSettingCollector* settings, IDiscoverySettings* deviceList,
        std::function<void(const TMapTileProxy&)> setMapTileProxy = {}, QWidget* parent = nullptr);
    ~TFormSettings() override;

    // Copies the current values into the controls.
    void FillForm();
    // "Ok": writes the controls back, sets the tile proxy and closes with Accepted.
    void OkClick();

    // The pages' visibility follows SettingsPageMask (also done when the dialog is shown).
    void ApplyPageMask();

    QTabWidget* Pages() const { return pcSettings; }

    // The user-agent entries, in order.
    static const QStringList& UserAgents();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* buildGeneralPage();
    QWidget* buildStoragePage();
    QWidget* buildUpdatePage();
    QWidget* buildMiscPage();
    QWidget* buildProxyPage();
    QWidget* buildCurvePage();
    QWidget* buildInternetPage();
    QWidget* pathEdit(
        QLineEdit*& edit, const char* name, std::function<QString(QWidget* parent, const QString& current)> choose);
    QWidget* folderEdit(QLineEdit*& edit, const char* name);
    QWidget* fileEdit(QLineEdit*& edit, const char* name, const QString& filter);
    void UpdateProxyControls();

    // Numbers as FillForm read them and what their fields showed then. "Ok" writes a number back
    // exactly as read unless the user changed its field, so neither the decimals nor the range of
    // a field alter a stored value (7.55 in a field of one decimal, a port 0).
    void fillNumber(QDoubleSpinBox* ed, double value);
    void fillNumber(QSpinBox* ed, int value);
    double numberOf(const QDoubleSpinBox* ed) const;
    int numberOf(const QSpinBox* ed) const;
    struct ReadNumber {
        double stored;
        double shown;
    };
    std::map<const QObject*, ReadNumber> FReadNumbers;
    QString FReadProxyPortText; // the proxy port as FillForm showed it
    int FReadProxyPort = 0;

    TvrkGlobalSettingCollector* FSettings; // not owned
    IDiscoverySettings* FDeviceList; // not owned
    std::function<void(const TMapTileProxy&)> FSetMapTileProxy;

    QTabWidget* pcSettings;
    QSpinBox* edBroadcastPortSend = nullptr;
    QSpinBox* edBroadcastPortRecieve = nullptr;
    QDoubleSpinBox* edBroadcastWaitTime = nullptr;
    QCheckBox* cbExtendedLookup = nullptr;
    QCheckBox* cbPindleSearchActive = nullptr;
    QDoubleSpinBox* edSCPIClientTimeout = nullptr;
    QDoubleSpinBox* edRefreshRate = nullptr;
    QLineEdit* edDialogDir = nullptr;
    QLineEdit* edScriptDir = nullptr;
    QLineEdit* edBaseDataDir = nullptr;
    QCheckBox* cb_UseTagSubdir = nullptr;
    QLineEdit* edFilterScriptDir = nullptr;
    QCheckBox* cbAutoUpdate = nullptr;
    QLineEdit* edDataExplorerRoot = nullptr;
    QCheckBox* cbDeviceErrorsAsWarning = nullptr;
    QLineEdit* tbPuttyExePath = nullptr;
    QLineEdit* tbPuttyKeyFilePPK = nullptr;
    QCheckBox* cbPuttySupport = nullptr;
    QCheckBox* cbProxyActive = nullptr;
    QLineEdit* tbProxyServer = nullptr;
    QLineEdit* tbProxyPort = nullptr;
    QLineEdit* tbProxyUsername = nullptr;
    QLineEdit* tbProxyPassword = nullptr;
    QComboBox* cbUserAgents = nullptr;
    QCheckBox* cbCurveAllowMultipleFiles = nullptr;
    QCheckBox* cbInternetSortAlpha = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btOk = nullptr;
};

// Shows the dialog modally over the global settings and returns when it is closed.
void ShowSettingsDialog();
