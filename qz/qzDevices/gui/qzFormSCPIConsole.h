#pragma once

// The SCPI console: the user talks SCPI to one connection by hand. Each typed line is sent with
// the given client and the reply is printed below it; the console keeps a history (Up, Down),
// handles "__DEBUG" (internal log output on and off) and the exit words, copies and saves its
// text and decodes a Base64 reply into formatted JSON.
//
// While the console is open it listens to the program's log like any other log window: the
// logger stays in its delivery mode (queued in the programs, so lines reach the console on the
// GUI thread) and every other listener, the logbook among them, keeps getting its messages. The
// client masks passwords and keys in its log lines, so the lowest log level shows no secret.

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzDevices/gui/qzConsole.h"

#include "base/qzLog.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QAction;
class QDockWidget;
class QMainWindow;
class QPlainTextEdit;
class QToolBar;

namespace qz::devgui {
// The text shown for a Base64 reply: the decoded JSON, indented by 2; on any failure the German
// error text followed by the reply unchanged. `ok` tells which.
QString Base64ToJsonText(const QString& text, bool* ok = nullptr);
} // namespace qz::devgui

class TFormSCPIConsole : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TFormSCPIConsole(QWidget* parent = nullptr);
    ~TFormSCPIConsole() override;

    TqzNuvoTCPClient* Client() const { return FClient; }
    void SetClient(TqzNuvoTCPClient* client) { FClient = client; }

    TConsole* Console1() const { return FConsole; }
    TqzLoggerListener* LoggerListener() const { return FListener.get(); }
    const QStringList& CommandHistory() const { return FCommandHistory; }
    int LastCommandIndex() const { return FLastCommandIndex; }
    QDockWidget* Base64Panel() const { return dpBase64Encoder; }
    QPlainTextEdit* Base64Editor() const { return edEncoder; }
    QAction* ActionCopyLast() const { return acCopyLast; }
    QAction* ActionCopyAll() const { return acCopyAll; }
    QAction* ActionSaveText() const { return acSaveText; }
    QAction* ActionDetails() const { return acDetails; }
    QAction* ActionBase64() const { return acBase64; }

    // All lines, one per line (what the copy and save actions take).
    QString AllText() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ConsoleBoot(bool& finished);
    void ConsoleShutDown();
    void ConsoleCommandExecute(const QString& command, bool& finished);
    void ConsoleGetPrompt(QString& prompt);
    void ConsolePromptKeyDown(int& key, Qt::KeyboardModifiers shift);
    void LogMessage(const QString& s, TqzLogMessageLevel level);
    void CopyLastClick();
    void CopyAllClick();
    void SaveTextClick();
    void Base64Click();
    void DecodeIntoPanel(const QString& text);
    QString LineBeforeLast() const;

    TqzNuvoTCPClient* FClient = nullptr; // not owned
    QStringList FCommandHistory;
    int FLastCommandIndex = 0;
    TqzLogMessageLevel FOldLogMessageLevel = lml_debuglowest;
    TqzNuvoSCPIERREvent FOldHandleError;
    bool FBooted = false;
    std::unique_ptr<TqzLoggerListener> FListener;

    QToolBar* tbConsole;
    QMainWindow* DockSite; // owned (child): the docking area below the toolbar
    QDockWidget* dpConsole;
    TConsole* FConsole;
    QDockWidget* dpBase64Encoder;
    QPlainTextEdit* edEncoder;
    QAction* acCopyLast;
    QAction* acCopyAll;
    QAction* acSaveText;
    QAction* acDetails;
    QAction* acBase64;
};

// Opens the console for the client modally; returns after it was closed.
void ShowSCPIConsole(TqzNuvoTCPClient* client, QWidget* parent = nullptr);
