/*
 * Shows a log file of the device live by running "tail" there through the SSH client and appending
 * its output to a memo. ToggleLogs starts and stops this; the check timer doubles as the running
 * flag, and ShowState brings buttons, connection and FLastFile in line with it. At each tick
 * CheckLogFile asks for the newest file of the chosen type and moves the tail over when its name
 * has changed. The client is borrowed, so its receive handler must be removed before the window
 * goes.
 */
#include "qz/qzHalvet/gui/vrkDlgDeviceLog.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using qz::N_;

namespace {

// Goes through UTF-8 because the literals hold umlauts, as in "Schließen".
QString de(const char* text)
{
    return QString::fromUtf8(text);
}

// One entry of the type box: the caption, and the file name prefix stored as item data, which
// ToggleLogs reads back as FLogType.
struct LogKind {
    const char* shown;
    const char* prefix;
};
const LogKind kLogKinds[] = {
    { "Halvet Logs", "halvet_" },
    { "DeviceManager Logs", "devicemanager_" },
    { "CloudService Logs", "cloudservice_" },
};

// One word for a POSIX shell: in single quotes, a single quote as '\''.
QString shellQuoted(const QString& s)
{
    // For a'b the result is 'a'\''b': the quote closes the word, an escaped quote follows, and a
    // new quoted part begins.
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

TFormDlgDeviceLogs::TFormDlgDeviceLogs(TNuvoDeviceSSHClient* aClient, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , FSSHClient(aClient)
    , FMemo(new QPlainTextEdit(this))
    , FStatus(new QStatusBar(this))
    , FLogTypeBox(new QComboBox(this))
    , FFilterBox(new QCheckBox(de(N_("Nur Warnings und Error anzeigen")), this))
    , FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("FormDlgDeviceLogs"));
    setWindowTitle(de(N_("Device Logs")));
    resize(1060, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FClose = bar->addAction(de(N_("Schließen")));
    FSave = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), de(N_("Speichern")));
    FClear = bar->addAction(de(N_("Inhalt löschen")));
    bar->addSeparator();
    bar->addWidget(new QLabel(de(N_("Logfile Type:")) + QLatin1Char(' '), bar));
    for (const LogKind& k : kLogKinds)
        FLogTypeBox->addItem(QString::fromLatin1(k.shown), QString::fromLatin1(k.prefix));
    FLogTypeBox->setCurrentIndex(0);
    bar->addWidget(FLogTypeBox);
    bar->addSeparator();
    FShowLogs = bar->addAction(de(N_("Logs anzeigen")));
    FShowLogs->setCheckable(true);
    bar->addSeparator();
    FFilterBox->setChecked(false);
    bar->addWidget(FFilterBox);
    layout->addWidget(bar);

    FMemo->setObjectName(QStringLiteral("memoLogs"));
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Beyond this many lines the memo drops its oldest ones, so a long run does not grow without
    // bound.
    FMemo->setMaximumBlockCount(kMaxLines);
    FMemo->setFont(QFont(QStringLiteral("Monospace")));
    layout->addWidget(FMemo, 1);
    layout->addWidget(FStatus);

    FTimer->setInterval(kCheckIntervalMs);
    // Guarded because Qt does not support exceptions that leave a slot, and the check talks to the
    // device.
    connect(FTimer, &QTimer::timeout, this,
        [this] { qz::guarded(QStringLiteral("Device Logs"), [this] { CheckLogFile(); }); });
    connect(FShowLogs, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Device Logs"), [this](bool) { ToggleLogs(); }));
    connect(FClear, &QAction::triggered, FMemo, &QPlainTextEdit::clear);
    connect(FSave, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Device Logs"), [this](bool) { SaveClick(); }));
    connect(FClose, &QAction::triggered, this, &QDialog::close);
    ShowState();
}

TFormDlgDeviceLogs::~TFormDlgDeviceLogs()
{
    // Stopped first, so no further check can start a tail while the window is being taken down.
    FTimer->stop();
    if (FSSHClient) {
        // The handler captures `this`, and the client may outlive the window.
        FSSHClient->OnReceive = nullptr;
        // A destructor must not let an exception out, so a failing disconnect is caught here.
        qz::guarded(QStringLiteral("Device Logs"), [this] { FSSHClient->Disconnect(); });
        FSSHClient = nullptr;
    }
}

QString TFormDlgDeviceLogs::TailCommand(const QString& aFolder, const QString& aFile, bool aFilter)
{
    // Prints the last 1000 lines and then follows the file. Folder and file are joined as they
    // are, so the folder must end in a slash: "/x/" and "halvet_1.log" give tail -fn 1000
    // '/x/halvet_1.log'.
    QString cmd = QStringLiteral("tail -fn 1000 ") + shellQuoted(aFolder + aFile);
    if (aFilter)
        cmd += QStringLiteral("  | grep \"|WARNING\\||DEBUG\\||ERR\"");
    return cmd;
}

bool TFormDlgDeviceLogs::Running() const
{
    return FTimer->isActive();
}

QString TFormDlgDeviceLogs::StatusText() const
{
    return FStatus->currentMessage();
}

void TFormDlgDeviceLogs::ToggleLogs()
{
    if (FTimer->isActive()) {
        FTimer->stop();
    } else {
        // Read once per start; ShowState locks the type box and the filter while running, so the
        // choice cannot drift from the tail in progress.
        FLogType = FLogTypeBox->currentData().toString();
        // Installed before the command is sent, so the first output already finds its handler.
        FSSHClient->OnReceive = [this](QObject*, const QString& text) { Receive(text); };
        const bool started = [this] {
            try {
                CheckLogFile();
            } catch (...) {
                // The checkable action has already flipped itself on the click. With the timer
                // still inactive, ShowState unchecks it and drops the connection before the error
                // travels on to the guarded slot.
                ShowState();
                throw;
            }
            return !FLastFile.isEmpty();
        }();
        // With no log file found FLastFile is still empty; the timer then stays off and ShowState
        // resets the button.
        if (started)
            FTimer->start();
    }
    ShowState();
}

void TFormDlgDeviceLogs::CheckLogFile()
{
    QString file;
    // On a fresh start FLastFile is empty, so the first file found counts as new. Later only
    // another name, ignoring case, restarts the tail, which would otherwise keep following the old
    // file.
    if (FSSHClient->GetLatestLogFile(FDevicePath, FLogType, file)
        && file.compare(FLastFile, Qt::CaseInsensitive) != 0) {
        FLastFile = file;
        FStatus->showMessage(qz::_("Aktuelle Datei: %1").arg(file));
        if (FSSHClient->Connected())
            FSSHClient->Disconnect(); // ends the tail of the old file
        FSSHClient->SendCmd(TailCommand(FDevicePath, file, FFilterBox->isChecked()));
    }
}

void TFormDlgDeviceLogs::ShowState()
{
    const bool running = FTimer->isActive();
    FShowLogs->setChecked(running);
    FShowLogs->setIcon(style()->standardIcon(running ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    FLogTypeBox->setEnabled(!running);
    FFilterBox->setEnabled(!running);
    // Covers the stop as well as a failed start. Clearing FLastFile lets the next start send the
    // command again even if the newest file is the same.
    if (!running) {
        if (FSSHClient && FSSHClient->Connected())
            FSSHClient->Disconnect();
        FLastFile.clear();
    }
}

void TFormDlgDeviceLogs::Receive(const QString& aText)
{
    // appendPlainText starts a new paragraph itself, so the line break that ends a chunk would add
    // a blank line; chunks of white space alone are skipped.
    const QString t = aText.trimmed();
    if (!t.isEmpty())
        FMemo->appendPlainText(t);
}

void TFormDlgDeviceLogs::SaveClick()
{
    const QString name
        = qz::prompts().saveFileNameWithSuffix(this, {}, {}, qz::_("Log file (*.log)"), QStringLiteral("log"));
    if (name.isEmpty())
        return;
    if (!QFileInfo(name).absoluteDir().exists()) {
        qz::prompts().error(this, qz::_("Der Ordner existiert nicht: %1").arg(QFileInfo(name).absolutePath()));
        return;
    }
    QString text = FMemo->toPlainText();
    // The memo's text separates lines by a bare line feed. Saved with the closing break added
    // below, "a\nb" becomes "a\r\nb\r\n".
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Written whole or not at all: a short write (a full disk) keeps the old file and names its cause.
    // UTF-8: the device log holds any character, Windows-1252 would lose most of them.
    try {
        qz::SaveFile f(name);
        const QByteArray bytes = (text + QLatin1String("\r\n")).toUtf8();
        if (f.device().write(bytes) != bytes.size())
            throw qz::EFileError(
                qz::_("Die Datei %1 konnte nicht geschrieben werden: %2").arg(name, f.device().errorString()));
        // Reached only when the count of bytes written matches; on a throw the file object goes
        // without a commit.
        f.commit();
    } catch (const qz::EFileError& e) {
        qz::prompts().error(this, e.message());
    }
}

void ShowDeviceLogs(TNuvoDeviceSSHClient* aClient, QWidget* parent)
{
    auto form = qz::makeForm<TFormDlgDeviceLogs>(aClient, parent);
    // Blocks until the window is closed, but its event loop keeps the check timer running
    // meanwhile.
    form->exec();
}
