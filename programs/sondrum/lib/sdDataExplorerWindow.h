#pragma once

// "Geräte Explorer" of the file utility: the device file explorer with a device of its own choice
// (device selection, or a typed address), a login, and its own folders: the device's "/sde" and,
// on this computer, "<documents>/DeviceView/Data/<serial>/[YYYYMMDD/]<file>".
//
// The window owns the device it shows (in a device list of its own): a new choice replaces it
// only once its login is confirmed, so cancelling a choice, or the selection emptying the
// process-wide list, leaves the shown device intact.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class TFormDataExplorer;
class TNuvoDevice;
class TNuvoDevices;

class TDataExplorerWindow : public qz::TLocalizedFormOf<QWidget> {
    Q_OBJECT
public:
    explicit TDataExplorerWindow(QWidget* parent = nullptr);
    ~TDataExplorerWindow() override;

    TNuvoDevice* Device() const;
    QString ExplorerRoot() const { return FExplorerRoot; }
    void SetExplorerRoot(const QString& v);
    QString DataDir() const { return FDataDir; }
    void SetDataDir(const QString& v) { FDataDir = v; }
    QString LastIP() const { return FLastIP; }
    void SetLastIP(const QString& v) { FLastIP = v; }
    // Raised with a local recording to show.
    std::function<void(const QString&)> OnLoadYlfFile;
    // The device search; tests hand in their own (the default is SelectDevice with the search on).
    std::function<std::unique_ptr<TNuvoDevices>()> OnSelectDevice;

    // The local file of a device file: DataDir, serial number, the date folder (dates after
    // 1 January 2000), the file name. Empty for a name that would leave its folder.
    QString LocalFileName(const QString& serial, const QString& fileName) const;

    // "Gerät auswählen": choice, address question, login; true when a device was taken.
    bool ChooseDevice();
    // Takes the device of the list (its first) with the login; the list becomes the window's.
    void TakeDevice(std::unique_ptr<TNuvoDevices> list, const QString& user, const QString& password);
    // "Datei anzeigen".
    void ShowFileClick();

    TFormDataExplorer* Explorer() const { return FExplorer; }
    QLabel* DeviceLabel() const { return lbDevice; }
    QAction* ActionShowFile() const { return acShowFile; }
    // The login stored in the window (cleared when a listing cannot connect).
    QString StoredUser() const { return FUser; }
    bool HasStoredPassword() const { return !FPassword.isEmpty(); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    TFormDataExplorer* FExplorer; // child
    std::unique_ptr<TNuvoDevices> FDeviceList; // the shown device's list
    QString FExplorerRoot;
    QString FDataDir;
    QString FLastIP;
    QString FUser;
    QString FPassword;
    bool FAsked = false;
    QLabel* lbDevice;
    QAction* acShowFile;
};
