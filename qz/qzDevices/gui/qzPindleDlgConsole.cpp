/*
 * Runs the interactive console for a Pindle device in a modal dialog. ConsoleBoot creates a guard
 * that holds the global logger's settings and activates the listener; ConsoleShutDown or the
 * destructor releases both. Typed lines are checked for local words, then sent through the
 * device's Comm(), and the reply is printed and the line remembered. Log messages reach the same
 * console through the listener.
 */
#include "qz/qzDevices/gui/qzPindleDlgConsole.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/pindle/qzPindleDevices.h"
#include "qz/qzDevices/gui/qzConsoleCommon.h"
#include "qz/qzDevices/gui/qzDevicesGuiTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QToolBar>
#include <QVBoxLayout>

using qz::N_;

namespace {

QString de(const char* text)
{
    return QString::fromUtf8(text);
}

const QColor kRed(255, 0, 0);

} // namespace

// Keeps the logger's level and queue mode for as long as the guard lives. The initializers read
// both before the body lowers the level; the logger must outlive the guard.
TPindleConsoleLogGuard::TPindleConsoleLogGuard(TqzLogger* logger)
    : m_logger(logger)
    , m_level(logger->LogMessageLevel())
    , m_queued(logger->Queued())
{
    m_logger->SetLogMessageLevel(lml_debuglowest);
}

TPindleConsoleLogGuard::~TPindleConsoleLogGuard()
{
    m_logger->SetLogMessageLevel(m_level);
    // The constructor leaves the queue mode alone; restoring it here undoes a change made by
    // others during the session.
    m_logger->SetQueued(m_queued);
}

TFormPindleConsole::TFormPindleConsole(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , FListener(std::make_unique<TqzLoggerListener>())
{
    setObjectName(QStringLiteral("FormPindleConsole"));
    resize(640, 480);
    // No messages are wanted before ConsoleBoot, as the handler writes to FConsole, which is
    // created further down.
    FListener->SetActive(false);
    FListener->SetMessageLevel(lml_warning);
    FListener->OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel level) { ListenerMessage(s, level); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbConsole = new QToolBar(de(N_("Console")), this);
    tbConsole->setObjectName(QStringLiteral("Console"));
    tbConsole->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acCopyLast = tbConsole->addAction(de(N_("Letzte Ausgabe kopieren")));
    acCopyAll = tbConsole->addAction(de(N_("Alles kopieren")));
    tbConsole->addSeparator();
    // These three have no action in this console.
    tbConsole->addAction(de(N_("Als Textdatei speichern")))->setEnabled(false);
    tbConsole->addSeparator();
    tbConsole->addAction(de(N_("Detailansicht")))->setEnabled(false);
    QAction* base64 = tbConsole->addAction(de(N_("Base64 nach Text")));
    base64->setToolTip(de(N_("Wandelt die letzte Ausgabe von Base64 nach Text und zeigt sie danach an")));
    base64->setEnabled(false);
    layout->addWidget(tbConsole);

    FConsole = new TConsole(this);
    FConsole->setObjectName(QStringLiteral("Console1"));
    FConsole->SetInsertMode(true);
    FConsole->SetInsertCaret(ctHorizontalLine);
    FConsole->SetOverwriteCaret(ctHalfBlock);
    FConsole->SetBorderSize(3);
    FConsole->SetExtraLineSpacing(0);
    FConsole->SetBackgroundColor(Qt::black);
    QFont f(QStringLiteral("Courier New"));
    // Where the named font is not installed, the hint makes Qt prefer a fixed-pitch substitute,
    // which suits a console that wraps by character count.
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(13);
    f.setBold(true);
    FConsole->setFont(f);
    FConsole->SetFontColor(Qt::white);
    layout->addWidget(FConsole, 1);

    FConsole->OnBoot = [this](QObject*, bool& finished) { ConsoleBoot(finished); };
    FConsole->OnShutDown = [this](QObject*) { ConsoleShutDown(); };
    FConsole->OnCommandExecute = [this](QObject*, const QString& command, bool& finished) {
        // Set outside the guarded call, so the value does not depend on how far the handler gets.
        finished = true;
        qz::guarded(QStringLiteral("Pindle-Konsole"), [&] { ConsoleCommandExecute(command, finished); });
    };
    FConsole->OnGetPrompt = [this](QObject*, QString& prompt, QString&, int&) { ConsoleGetPrompt(prompt); };
    FConsole->OnPromptKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
        qz::guarded(QStringLiteral("Pindle-Konsole"), [&] { ConsolePromptKeyDown(key, shift); });
    };
    connect(acCopyLast, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Pindle-Konsole"), [this](bool) { CopyLastClick(); }));
    connect(acCopyAll, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Pindle-Konsole"), [this](bool) { CopyAllClick(); }));

    // Centres the dialog over the parent's top-level window; without a parent the position is left
    // to the system.
    if (parent && parent->window()) {
        const QRect pr = parent->window()->frameGeometry();
        move(pr.center() - rect().center());
    }
}

TFormPindleConsole::~TFormPindleConsole()
{
    // The listener goes with the window; the guard puts the logger back.
    FListener->SetActive(false);
    // The callback captures this form, so it is dropped before the members are destroyed.
    FListener->OnAddLogMessageLevel = nullptr;
    FLogState.reset();
}

void TFormPindleConsole::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FConsole->setFocus(Qt::OtherFocusReason);
}

void TFormPindleConsole::ConsoleBoot(bool& finished)
{
    FConsole->SetFontColor(kRed);
    // A repeated boot keeps the first guard. A new one would read the already lowered level as the
    // one to restore, and the user's setting would be lost.
    if (!FLogState)
        FLogState = std::make_unique<TPindleConsoleLogGuard>(GlobalLogger());
    FListener->SetActive(true);
    // The guard and the listener are already in place on this path, so a console that is not
    // connected needs the shutdown too.
    if (!FClient || !FClient->Connected()) {
        setWindowTitle(qz::_("Console nicht verbunden"));
        FConsole->Writeln(qz::_("Die Netzwerkkommunikation ist nicht aufgebaut"));
        FConsole->Writeln(qz::_("beendet..."));
        finished = false;
        return;
    }
    setWindowTitle(qz::_("Verbunden mit %1").arg(FClient->DeviceName()));
    FConsole->Writeln(qz::_("Willkommen zur Pindle Console"), kRed, FConsole->FontStyles());
    FConsole->SetFontColor(Qt::white);
    FConsole->Writeln(QString());
    FConsole->Writeln(qz::_("Befehlsübersicht mit \"__?\""));
    FConsole->Writeln(qz::_("Ein und Ausschalten der internen Logbuchausgaben mit \"__DEBUG\""));
    FConsole->Writeln(QString());
    finished = true;
}

// May run repeatedly: deactivating again changes nothing and resetting an empty guard is a no-op.
// The listener stops first, then the logger gets its old settings back.
void TFormPindleConsole::ConsoleShutDown()
{
    FListener->SetActive(false);
    FLogState.reset();
}

void TFormPindleConsole::ConsoleGetPrompt(QString& prompt)
{
    // Without a client the name is empty and the prompt reads "SCPI >".
    prompt = QStringLiteral("SCPI %1>").arg(FClient ? FClient->InterfaceName() : QString());
}

void TFormPindleConsole::ConsoleCommandExecute(const QString& command, bool& finished)
{
    finished = true;
    const QString cmd = command.trimmed();
    // Handled locally and not sent; like the exit words below, it returns before the history is
    // updated.
    if (qz::devgui::toggleInternalLog(cmd, FConsole, FListener.get()))
        return;
    if (qz::devgui::isExitWord(cmd)) {
        // The shutdown releases the log guard before done() ends the modal loop.
        FConsole->Shutdown();
        done(QDialog::Accepted);
        return;
    }
    QString reply;
    // A device can be set and still have no Comm(), so both pointers are tested; otherwise the
    // reply stays empty and a blank line is printed.
    if (!cmd.isEmpty() && FClient && FClient->Comm())
        reply = FClient->Comm()->Send(cmd);
    FConsole->Writeln(reply);
    // Remembers the untrimmed line, so recalling it shows what was typed.
    qz::devgui::rememberCommand(FCommandHistory, FLastCommandIndex, command);
}

void TFormPindleConsole::ConsolePromptKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // The index may stand one past the newest entry. With three entries, Up from 3 shows entry 2
    // and Down from 2 shows entry 2 again, but Down at 3 leaves the typed text alone and just
    // consumes the key.
    if (shift == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down) && !FCommandHistory.isEmpty()) {
        const int count = int(FCommandHistory.size());
        if (key == Qt::Key_Up) {
            if (FLastCommandIndex > 0)
                --FLastCommandIndex;
            // Brings an index that lies further past the end back into the list: 5 with three
            // entries becomes 4 and then 2, so the lookup below stays in range.
            FLastCommandIndex = std::min(FLastCommandIndex, count - 1);
        } else if (FLastCommandIndex < count - 1) {
            ++FLastCommandIndex;
        } else if (FLastCommandIndex >= count) {
            // One past the newest: the line stays as typed.
            key = 0;
            return;
        }
        FConsole->SetCurrLineText(FCommandHistory[FLastCommandIndex]);
        key = 0;
        return;
    }
    // Matches Ctrl without other modifiers and takes the whole text, not a selection.
    if (shift == Qt::ControlModifier && key == Qt::Key_C) {
        QApplication::clipboard()->setText(AllText());
        qz::prompts().information(this, qz::_("Inhalt der Konsole wurde in die Zwischenablage kopiert."));
        key = 0;
    }
}

void TFormPindleConsole::ListenerMessage(const QString& s, TqzLogMessageLevel level)
{
    // The listener calls on the GUI thread, where it lives (it hands over what arrives elsewhere).
    qz::guarded(QStringLiteral("Pindle-Konsole"), [&] { LogMessage(s, level); });
}

void TFormPindleConsole::LogMessage(const QString& s, TqzLogMessageLevel level)
{
    qz::devgui::writeLogLine(FConsole, s, level);
}

QString TFormPindleConsole::AllText() const
{
    return qz::devgui::consoleText(FConsole);
}

void TFormPindleConsole::CopyLastClick()
{
    const TConsoleLines& lines = FConsole->Lines();
    // The last line is the one being typed, so the line before it is taken, without its prompt.
    // With fewer than two lines the clipboard is not touched.
    if (lines.Count() > 1)
        QApplication::clipboard()->setText(lines.Line(lines.Count() - 2).Text);
}

void TFormPindleConsole::CopyAllClick()
{
    QApplication::clipboard()->setText(AllText());
}

void ShowPindleConsole(TPindleDevice* module, QWidget* parent)
{
    auto form = qz::makeForm<TFormPindleConsole>(parent);
    // Has to precede Boot, which tests the connection and reads the device name.
    form->SetClient(module);
    form->Console1()->Boot();
    form->exec();
    // Needed when the dialog was closed without an exit word; otherwise the logger would stay at
    // the lowest level until the form is destroyed.
    form->Console1()->Shutdown();
}
