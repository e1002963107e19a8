/*
 * Runs an interactive SCPI session in a modal dialog. ShowSCPIConsole sets the client and boots
 * the console; ConsoleBoot then lowers the global log level, activates the listener and takes over
 * the client's error handler, and ConsoleShutDown puts these back. A typed line goes through
 * ConsoleCommandExecute, which handles local words first, sends the rest, prints the reply and
 * records the line in the history. Log messages and client errors are written into the same
 * console. The visibility of the Base64 panel decides whether replies are also decoded.
 */
#include "qz/qzDevices/gui/qzFormSCPIConsole.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/gui/qzConsoleCommon.h"
#include "qz/qzDevices/gui/qzDevicesGuiTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

using qz::N_;

namespace {

QString de(const char* text)
{
    return QString::fromUtf8(text);
}

const QColor kRed(255, 0, 0);

} // namespace

namespace qz::devgui {

QString Base64ToJsonText(const QString& text, bool* ok)
{
    // Set to false up front, so that the early returns below report failure without touching it
    // again.
    if (ok)
        *ok = false;
    auto fail = [&] {
        return qz::_("Bei der Dekodierung der Antwort ist ein Fehler aufgetreten. \r\nDer Inhalt konnte nicht in "
                     "eine gültige JSON Zeichenfolge umgewandelt werden. Original: %1")
            .arg(text);
    };
    // Surrounding blanks or line breaks would otherwise spoil the length test; the error text
    // still quotes the untrimmed reply.
    const QString trimmed = text.trimmed();
    // Standard Base64 comes in groups of four characters (padded with "=").
    if (trimmed.size() % 4 != 0)
        return fail();
    // toLatin1 cannot represent characters beyond Latin-1, so anything outside ASCII is turned
    // away before the conversion.
    for (const QChar c : trimmed)
        if (c.unicode() > 0x7f)
            return fail();
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty reply passes the length test, as 0 is a multiple of four, and is caught here
    // because it decodes to nothing.
    if (!decoded || decoded.decoded.isEmpty())
        return fail();
    const QByteArray& bytes = decoded.decoded;
    // The last argument turns parse exceptions off, so bad JSON comes back as a discarded value.
    // The ordered type keeps the keys in the order in which the device sent them.
    const auto json = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded())
        return fail();
    std::string out;
    try {
        // The replace handler substitutes invalid UTF-8 instead of throwing; ensure_ascii is
        // false, so umlauts stay readable rather than becoming escapes.
        out = json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception&) {
        return fail();
    }
    if (ok)
        *ok = true;
    return QString::fromStdString(out);
}

} // namespace qz::devgui

// Builds the toolbar and the docking area first and connects the console's events and the actions
// afterwards. Nothing is sent or logged from here: the session starts with Boot, once a client has
// been set.
TFormSCPIConsole::TFormSCPIConsole(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , FListener(std::make_unique<TqzLoggerListener>())
{
    setObjectName(QStringLiteral("FormSCPIConsole"));
    resize(590, 762);
    // Stays inactive until ConsoleBoot. The handler below writes to FConsole, which does not exist
    // yet at this point.
    FListener->SetActive(false);
    FListener->SetMessageLevel(lml_warning);
    FListener->OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel level) {
        qz::guarded(QStringLiteral("SCPI-Konsole"), [&] { LogMessage(s, level); });
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbConsole = new QToolBar(de(N_("Konsole")), this);
    tbConsole->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acCopyLast = tbConsole->addAction(de(N_("Letzte Ausgabe kopieren")));
    acCopyAll = tbConsole->addAction(de(N_("Alles kopieren")));
    tbConsole->addSeparator();
    acSaveText = tbConsole->addAction(de(N_("Als Textdatei speichern")));
    tbConsole->addSeparator();
    acDetails = tbConsole->addAction(de(N_("Detailansicht")));
    acDetails->setEnabled(false);
    tbConsole->addSeparator();
    acBase64 = tbConsole->addAction(de(N_("Base64 nach JSON Text")));
    acBase64->setToolTip(
        de(N_("Wandelt die letzte Ausgabe von Base64 nach Text und zeigt sie danach im JSON Format an")));
    layout->addWidget(tbConsole);

    DockSite = new QMainWindow(this);
    DockSite->setWindowFlags(Qt::Widget); // QMainWindow makes itself a window; here it is a part
    DockSite->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    dpConsole = new QDockWidget(de(N_("Konsole")), DockSite);
    dpConsole->setObjectName(QStringLiteral("dpConsole"));
    dpConsole->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    FConsole = new TConsole(dpConsole);
    FConsole->setObjectName(QStringLiteral("Console1"));
    FConsole->SetInsertMode(true);
    FConsole->SetInsertCaret(ctHorizontalLine);
    FConsole->SetOverwriteCaret(ctHalfBlock);
    FConsole->SetBorderSize(3);
    FConsole->SetExtraLineSpacing(0);
    FConsole->SetBackgroundColor(Qt::black);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(13);
    f.setBold(true);
    FConsole->setFont(f);
    FConsole->SetFontColor(Qt::white);
    dpConsole->setWidget(FConsole);
    DockSite->setCentralWidget(dpConsole);

    dpBase64Encoder = new QDockWidget(de(N_("Base64 Encoder (letzte Antwort)")), DockSite);
    dpBase64Encoder->setObjectName(QStringLiteral("dpBase64Encoder"));
    edEncoder = new QPlainTextEdit(dpBase64Encoder);
    edEncoder->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edEncoder->setLineWrapMode(QPlainTextEdit::NoWrap);
    dpBase64Encoder->setWidget(edEncoder);
    DockSite->addDockWidget(Qt::BottomDockWidgetArea, dpBase64Encoder);
    // The panel starts hidden, which also keeps automatic decoding off until Base64Click shows it.
    dpBase64Encoder->hide();
    layout->addWidget(DockSite, 1);

    // finished, prompt and key are references handed on to the methods, so what these assign goes
    // back to the console.
    FConsole->OnBoot = [this](QObject*, bool& finished) { ConsoleBoot(finished); };
    FConsole->OnShutDown = [this](QObject*) { ConsoleShutDown(); };
    FConsole->OnCommandExecute = [this](QObject*, const QString& command, bool& finished) {
        qz::guarded(QStringLiteral("SCPI-Konsole"), [&] { ConsoleCommandExecute(command, finished); });
    };
    FConsole->OnGetPrompt = [this](QObject*, QString& prompt, QString&, int&) { ConsoleGetPrompt(prompt); };
    FConsole->OnPromptKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
        qz::guarded(QStringLiteral("SCPI-Konsole"), [&] { ConsolePromptKeyDown(key, shift); });
    };

    connect(acCopyLast, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Konsole"), [this](bool) { CopyLastClick(); }));
    connect(acCopyAll, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Konsole"), [this](bool) { CopyAllClick(); }));
    connect(acSaveText, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Konsole"), [this](bool) { SaveTextClick(); }));
    connect(acBase64, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Konsole"), [this](bool) { Base64Click(); }));

    // move() places the top left corner, so half of the dialog's own size is taken off the centre
    // of the parent window.
    if (parent && parent->window()) {
        const QRect pr = parent->window()->frameGeometry();
        move(pr.center() - rect().center());
    }
}

TFormSCPIConsole::~TFormSCPIConsole()
{
    // The client's error handler captures this form and the logger is global, so both must be put
    // back before the form goes, even when nobody shut the console down.
    if (FBooted)
        ConsoleShutDown();
}

void TFormSCPIConsole::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // isVisibleTo asks whether the panel is shown within the form, whether or not the form itself
    // is on screen.
    if (dpBase64Encoder->isVisibleTo(this))
        DockSite->resizeDocks({ dpBase64Encoder }, { qz::devgui::kBase64PanelHeight }, Qt::Vertical);
    FConsole->setFocus(Qt::OtherFocusReason);
}

// Must be paired with ConsoleShutDown. A second boot in between would save the lowered log level
// and this form's own error handler as the old values, and the real ones would be lost.
void TFormSCPIConsole::ConsoleBoot(bool& finished)
{
    FConsole->SetFontColor(kRed);
    TqzLogger* logger = GlobalLogger();
    // Read before the level is lowered, as ConsoleShutDown restores exactly this value.
    FOldLogMessageLevel = logger->LogMessageLevel();
    logger->SetLogMessageLevel(lml_debuglowest);
    FListener->SetActive(true);
    // Set ahead of the connection test: a boot that ends as not connected has already changed the
    // logger and perhaps the client, and still needs the shutdown.
    FBooted = true;
    if (FClient) {
        FOldHandleError = FClient->OnSCPIError;
        // Replaces the earlier handler for the whole session rather than calling it as well, so
        // errors appear here in red. The bool argument is left as the client passed it.
        FClient->OnSCPIError = [this](QObject*, const QStringList& errors, bool&) {
            for (const QString& line : errors)
                FConsole->Writeln(line, kRed, 0);
        };
    }
    // The font colour is still red on this path; it turns white after the greeting further down.
    if (!FClient || !FClient->Connected()) {
        setWindowTitle(qz::_("Console nicht verbunden"));
        FConsole->Writeln(qz::_("Die Netzwerkkommunikation ist nicht aufgebaut"));
        FConsole->Writeln(qz::_("beendet..."));
        finished = false;
        return;
    }
    const QString where = QStringLiteral("%1:%2").arg(FClient->IPAdress()).arg(FClient->Port());
    setWindowTitle(qz::_("Verbunden mit %1").arg(where));
    FConsole->Writeln(qz::_("Willkommen zur nuvoDevices Console"), kRed, FConsole->FontStyles());
    FConsole->Writeln(qz::_("Verbunden mit SCPI Interpreter auf %1").arg(where), kRed, FConsole->FontStyles());
    FConsole->SetFontColor(Qt::white);
    FConsole->Writeln(QString());
    FConsole->Writeln(qz::_("Befehlsübersicht mit \"__?\""));
    FConsole->Writeln(qz::_("Ein und Ausschalten der internen Logbuchausgaben mit \"__DEBUG\""));
    FConsole->Writeln(QString());
    finished = true;
}

void TFormSCPIConsole::ConsoleShutDown()
{
    // Shutdown can be reached more than once, for example by an exit word and again after exec()
    // returns. Without this test the second pass would overwrite the client's restored handler
    // with an empty one.
    if (!FBooted)
        return;
    FBooted = false;
    GlobalLogger()->SetLogMessageLevel(FOldLogMessageLevel);
    FListener->SetActive(false);
    // This has to be the client that was set at boot; changing it during a session would give the
    // saved handler to the wrong one.
    if (FClient)
        FClient->OnSCPIError = std::move(FOldHandleError);
    // A moved-from handler has no defined content, so it is emptied explicitly.
    FOldHandleError = nullptr;
}

void TFormSCPIConsole::ConsoleGetPrompt(QString& prompt)
{
    prompt = FClient ? QStringLiteral("SCPI %1:%2> ").arg(FClient->IPAdress()).arg(FClient->Port())
                     : QStringLiteral("SCPI> ");
}

void TFormSCPIConsole::ConsoleCommandExecute(const QString& command, bool& finished)
{
    finished = true;
    const QString cmd = command.trimmed();
    // Local words are tried before sending, so they do not reach the device. Both branches return
    // early and therefore leave the history alone.
    if (qz::devgui::toggleInternalLog(cmd, FConsole, FListener.get()))
        return;
    if (qz::devgui::isExitWord(cmd)) {
        // Shut down before done(), so the log level and error handler are already restored when
        // exec() returns to its caller.
        FConsole->Shutdown();
        done(QDialog::Accepted);
        return;
    }
    QString reply;
    // A blank line, or a console without a client, sends nothing but still prints an empty reply
    // line.
    if (!cmd.isEmpty() && FClient)
        reply = FClient->Send(cmd);
    FConsole->Writeln(reply);
    // Comes after Writeln because DecodeIntoPanel wants more than one line in the console.
    if (dpBase64Encoder->isVisibleTo(this))
        DecodeIntoPanel(reply);
    // The history gets the line as typed, not the trimmed form that was sent.
    qz::devgui::rememberCommand(FCommandHistory, FLastCommandIndex, command);
}

void TFormSCPIConsole::ConsolePromptKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Moves through the history without wrapping round. With three entries, Up stops at index 0,
    // while Down goes from 1 to 2 and then stays at 2; an index of 3, one past the newest, also
    // comes back to 2.
    if (shift == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down) && !FCommandHistory.isEmpty()) {
        if (key == Qt::Key_Up) {
            if (FLastCommandIndex > 0)
                --FLastCommandIndex;
        } else if (FLastCommandIndex < FCommandHistory.size() - 1) {
            ++FLastCommandIndex;
        } else {
            FLastCommandIndex = int(FCommandHistory.size()) - 1;
        }
        FConsole->SetCurrLineText(FCommandHistory[FLastCommandIndex]);
        // Zeroing the key through the reference leaves the caller no arrow key to act on.
        key = 0;
        return;
    }
    // Needs Ctrl alone, so Ctrl+Shift+C does not match. It copies the whole console text, as
    // CopyAllClick does, but confirms it with a message.
    if (shift == Qt::ControlModifier && key == Qt::Key_C) {
        QApplication::clipboard()->setText(AllText());
        qz::prompts().information(this, qz::_("Inhalt der Konsole wurde in die Zwischenablage kopiert."));
        key = 0;
    }
}

void TFormSCPIConsole::LogMessage(const QString& s, TqzLogMessageLevel level)
{
    qz::devgui::writeLogLine(FConsole, s, level);
}

QString TFormSCPIConsole::AllText() const
{
    return qz::devgui::consoleText(FConsole);
}

// Returns the text without its prompt. During input the last line is the one being typed, so the
// latest output is looked for one line above it; with fewer than two lines the result is empty.
QString TFormSCPIConsole::LineBeforeLast() const
{
    const TConsoleLines& lines = FConsole->Lines();
    return lines.Count() > 1 ? lines.Line(lines.Count() - 2).Text : QString();
}

void TFormSCPIConsole::CopyLastClick()
{
    // Tested here as well, so that with fewer than two lines the clipboard keeps its content
    // instead of being emptied.
    if (FConsole->Lines().Count() > 1)
        QApplication::clipboard()->setText(LineBeforeLast());
}

void TFormSCPIConsole::CopyAllClick()
{
    QApplication::clipboard()->setText(AllText());
}

void TFormSCPIConsole::SaveTextClick()
{
    QString name = qz::prompts().saveFileName(this, {}, {}, qz::_("Textdateien (*.txt)"));
    // An empty name means that the dialog was cancelled.
    if (name.isEmpty())
        return;
    // A name typed as "session" is saved as "session.txt"; one that already has a suffix is kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".txt");
    try {
        qz::writeFileAtomic(name, (AllText() + QLatin1Char('\n')).toUtf8());
    } catch (const qz::EFileError& e) {
        qz::prompts().error(this, e.message());
    }
}

void TFormSCPIConsole::Base64Click()
{
    if (dpBase64Encoder->isVisibleTo(this))
        return;
    // Shown before decoding, because DecodeIntoPanel does nothing while the panel is hidden.
    dpBase64Encoder->show();
    DockSite->resizeDocks({ dpBase64Encoder }, { qz::devgui::kBase64PanelHeight }, Qt::Vertical);
    DecodeIntoPanel(LineBeforeLast());
}

void TFormSCPIConsole::DecodeIntoPanel(const QString& text)
{
    // An empty reply leaves the previously decoded text standing in the panel.
    if (!dpBase64Encoder->isVisibleTo(this) || text.isEmpty() || FConsole->Lines().Count() <= 1)
        return;
    edEncoder->setPlainText(qz::devgui::Base64ToJsonText(text));
}

void ShowSCPIConsole(TqzNuvoTCPClient* client, QWidget* parent)
{
    auto form = qz::makeForm<TFormSCPIConsole>(parent);
    // The client must be set before Boot, which reads it for the connection test, the title and
    // the error handler.
    form->SetClient(client);
    form->Console1()->Boot();
    form->exec();
    // Also covers closing by the window frame, which does not pass through the exit words; after
    // an exit word ConsoleShutDown finds nothing left to do.
    form->Console1()->Shutdown();
}
