#pragma once

// The I/O-module console: the user types command lines for one serial I/O module and reads the
// module's replies and the program's log messages. It handles "__DEBUG" (internal log output on
// and off), the exit words and a history (Up, Down), and copies its text.
//
// While it is open the console listens to the program's log like any other log window: the logger
// keeps its delivery mode (queued in the programs, so lines reach the console on the GUI thread),
// every other listener, the logbook among them, keeps getting its messages, and the listener hands
// a message that arrives on another thread over to the GUI thread. The logger's level is raised
// while the console is open and restored by a guard however the window ends.

#include "base/localize/gui/qzLocalizedForm.h"
#include "base/qzLog.h"
#include "qz/qzDevices/gui/qzConsole.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QAction;
class QToolBar;
class TPindleDevice;

// The logger's level and delivery mode, restored when the guard ends.
class TPindleConsoleLogGuard {
public:
    explicit TPindleConsoleLogGuard(TqzLogger* logger);
    ~TPindleConsoleLogGuard();
    TPindleConsoleLogGuard(const TPindleConsoleLogGuard&) = delete;
    TPindleConsoleLogGuard& operator=(const TPindleConsoleLogGuard&) = delete;

private:
    TqzLogger* m_logger; // not owned
    TqzLogMessageLevel m_level;
    bool m_queued;
};

class TFormPindleConsole : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TFormPindleConsole(QWidget* parent = nullptr);
    ~TFormPindleConsole() override;

    TPindleDevice* Client() const { return FClient; }
    void SetClient(TPindleDevice* client) { FClient = client; }

    TConsole* Console1() const { return FConsole; }
    TqzLoggerListener* LoggerListener() const { return FListener.get(); }
    const QStringList& CommandHistory() const { return FCommandHistory; }
    int LastCommandIndex() const { return FLastCommandIndex; }
    QAction* ActionCopyLast() const { return acCopyLast; }
    QAction* ActionCopyAll() const { return acCopyAll; }
    QToolBar* ToolBar() const { return tbConsole; }

    // All lines, one per line (what "Alles kopieren" takes).
    QString AllText() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ConsoleBoot(bool& finished);
    void ConsoleShutDown();
    void ConsoleCommandExecute(const QString& command, bool& finished);
    void ConsoleGetPrompt(QString& prompt);
    void ConsolePromptKeyDown(int& key, Qt::KeyboardModifiers shift);
    // A message of the listener (on the GUI thread).
    void ListenerMessage(const QString& s, TqzLogMessageLevel level);
    void LogMessage(const QString& s, TqzLogMessageLevel level);
    void CopyLastClick();
    void CopyAllClick();

    TPindleDevice* FClient = nullptr; // not owned
    QStringList FCommandHistory;
    int FLastCommandIndex = 0;
    std::unique_ptr<TPindleConsoleLogGuard> FLogState; // set between boot and shutdown
    std::unique_ptr<TqzLoggerListener> FListener;

    QToolBar* tbConsole;
    TConsole* FConsole;
    QAction* acCopyLast;
    QAction* acCopyAll;
};

// Opens the console for the module modally; returns after it was closed.
void ShowPindleConsole(TPindleDevice* module, QWidget* parent = nullptr);
