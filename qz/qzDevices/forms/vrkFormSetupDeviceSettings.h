#pragma once

// The settings page of a connected device: identity and login, network adapters, VLAN, WLAN
// networks, mobile modem, service access, clock, NTP server, hotspot and cloud targets, all held by
// the device's device manager. Every edit goes into those objects at once and marks the page
// modified; the host writes them with WriteConfig (which reboots the device, so the host asks
// first).

#include "base/gui/qzBaseSettingsForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TNuvoDevice;
class TNuvoDeviceManager;

namespace qz {
class PropertyGrid;
}

class TFormSetupDeviceSettings : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupDeviceSettings(QWidget* AOwner = nullptr);
    ~TFormSetupDeviceSettings() override;

    void FillForm() override;
    void ReadForm() override;
    bool ReadConfig() override;
    bool WriteConfig() override;

    // Tabs by their object names ("tsInfo" ... "tsCloud"); whether one is shown.
    QWidget* Tab(const char* name) const;
    bool TabShown(const char* name) const;
    QTabWidget* Pages() const { return pcPages; }
    qz::PropertyGrid* InfoGrid() const { return infoGrid; }

    // Controls, named as on the page (tests drive them).
    QListWidget* cbNetworkAdapters;
    QLineEdit *edAdapterIP, *edAdapterMask, *edAdapterGateway;
    QCheckBox *cbAdapterDHCP, *cbAdapterActive;
    QPlainTextEdit* memoAdapters;
    QLabel* lbAdapterNotAllowed;
    QCheckBox* cbVLANEnabled;
    QLineEdit *edVlanNetmask, *edVlanIpAddr, *edVlanGateway;
    QSpinBox* spVlanID;
    QComboBox* cbVLANAdapter;
    QListWidget* lbwlan;
    QPushButton *btAddWlan, *btwlanDelete;
    QLineEdit *edwlanssid, *edwlanPassword;
    QComboBox* cbwlanEncryption;
    QCheckBox* cbwlanHidden;
    QCheckBox* cbWANEnable;
    QLineEdit *edWANAPN, *edWANPhone, *edWANUsername, *edWANPassword;
    QLabel* lbModemStarting;
    QGroupBox* gbModemStatus;
    QLineEdit *edServiceHost, *edServicePort, *edSSHKEy;
    QPushButton* btRequestService;
    QComboBox* cbClockSource;
    QSpinBox* edNTPInterval;
    QLineEdit* edNTPHost;
    QGroupBox *gbClockSource, *gbNTP;
    QPushButton* btSetPCTime;
    QLabel *lbPCTime, *lbDeviceTime, *lbClockSync, *lbClockStatus;
    QCheckBox* cbNTPServerActive;
    QLabel *lbNTPServerSync, *lbNTPServerStatus;
    QCheckBox* edHotSpotActive;
    QSpinBox* edHotSpotChannel;
    QLineEdit *edHotSpotSSID, *edHotSpotPassword;
    QTreeWidget* tlCloudServer;
    QPushButton *btCloudAdd, *btCloudDelete;
    QSpinBox* edServerIntervall;
    QLabel* lbServerIntervall;
    QLineEdit *edInternetServer, *tbServerStatus;
    QTimer *TimerClock, *TimerNTPServer;

    // Handlers the controls run (public so that tests can run them as the controls do).
    void SelectAdapter(int entry);
    void AddWlan();
    void DeleteWlan();
    void AddCloudServer();
    void DeleteCloudServer();
    void HotSpotPasswordEntered();
    void ServicePortEntered();

private:
    TNuvoDevice* device() const;
    TNuvoDeviceManager* manager() const;
    void buildInfo(QWidget* tab);
    void buildAdapters(QWidget* tab);
    void buildVLAN(QWidget* tab);
    void buildWLAN(QWidget* tab);
    void buildModem(QWidget* tab);
    void buildInternet(QWidget* tab);
    void buildTime(QWidget* tab);
    void buildNTPServer(QWidget* tab);
    void buildHotSpot(QWidget* tab);
    void buildCloud(QWidget* tab);
    void fillInfo();
    void fillAdapters();
    void fillWLAN();
    void showWlanEntry(int entry);
    void fillModem();
    void fillVLAN();
    void fillInternet();
    void fillTime();
    void fillNTPServer();
    void fillHotSpot();
    void fillCloud();
    void showCloudEntry();
    void applyGatewayRule();
    void pageChanged(int index);
    void clockTick();
    void ntpTick();
    void setTabShown(const char* name, bool shown);
    // An edit that changes a value marks the page modified; an edit back to the read value does
    // not clear the mark, since another field may still differ.
    void markIf(bool differs)
    {
        if (differs)
            SetModified(true);
    }
    void setWlanEntryText(int entry);
    int selectedAdapter() const; // index in Adapters, -1 without a selection

    QTabWidget* pcPages;
    qz::PropertyGrid* infoGrid;
    std::vector<int> FAdapterIndex; // list entry -> index in Adapters
    std::vector<int> FCloudIndex; // list entry -> index in CloudItems
    int FShownTab = -1;
    bool FFilling = false; // handlers do nothing while controls are filled
    bool FBusy = false; // a timer tick does not start an exchange while one waits
};
