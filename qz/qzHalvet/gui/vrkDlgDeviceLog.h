#pragma once

// The device log viewer: finds the newest log file of a chosen kind in the device's log folder over
// SFTP, follows it with "tail" in the SSH shell of the process-wide client and appends what the
// shell prints. Every 10 s it looks again and switches to a newer file. The text area keeps a
// bounded number of lines (a log followed for hours must not fill the memory), and the file name
// from the device is quoted for the shell, so a name holding shell characters stays a name.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class QToolButton;
class TNuvoDeviceSSHClient;

class TFormDlgDeviceLogs : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    // The lines the text area keeps; older ones scroll out.
    static constexpr int kMaxLines = 100000;
    static constexpr int kCheckIntervalMs = 10000;

    explicit TFormDlgDeviceLogs(TNuvoDeviceSSHClient* aClient, QWidget* parent = nullptr);
    ~TFormDlgDeviceLogs() override;

    // The command that follows a file: "tail -fn 1000 " with the folder and file name quoted for
    // the shell, and the filter of warnings and errors when asked for.
    static QString TailCommand(const QString& aFolder, const QString& aFile, bool aFilter);

    // "Logs anzeigen" (the toggle) and the file check the timer runs.
    void ToggleLogs();
    void CheckLogFile();
    bool Running() const;

    QPlainTextEdit* memoLogs() const { return FMemo; }
    QComboBox* cbLogType() const { return FLogTypeBox; }
    QCheckBox* cbFilter() const { return FFilterBox; }
    QAction* acShowLogs() const { return FShowLogs; }
    QAction* acSave() const { return FSave; }
    QAction* acClear() const { return FClear; }
    QTimer* TimerLogs() const { return FTimer; }
    QString StatusText() const;
    TNuvoDeviceSSHClient* Client() const { return FSSHClient; }
    const QString& LastFile() const { return FLastFile; }
    const QString& DevicePath() const { return FDevicePath; }
    // The device's log folder ("/sdi/log/"); tests point it elsewhere.
    void SetDevicePath(const QString& v) { FDevicePath = v; }

private:
    void Receive(const QString& aText);
    void ShowState();
    void SaveClick();

    TNuvoDeviceSSHClient* FSSHClient; // not owned
    QString FDevicePath = QStringLiteral("/sdi/log/");
    QString FLogType;
    QString FLastFile;
    QPlainTextEdit* FMemo;
    QStatusBar* FStatus;
    QComboBox* FLogTypeBox;
    QCheckBox* FFilterBox;
    QAction* FShowLogs;
    QAction* FSave;
    QAction* FClear;
    QAction* FClose;
    QTimer* FTimer;
};

// Shows the viewer modally with the client and frees it when it closes.
void ShowDeviceLogs(TNuvoDeviceSSHClient* aClient, QWidget* parent = nullptr);
