// The device tools of the device editor's menu "Erweitert".

#include "shell/vrkFormEditDevice.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzDevices/gui/qzFormSCPIConsole.h"
#include "qz/qzDevices/gui/vrkFormSCPICommands.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "shell/qzDlgMessageOutput.h"
#include "shell/vrkDeviceTools.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

namespace tools = qz::shell::devicetools;

namespace {
void logError(const QString& text)
{
    GlobalLogger()->Error(text);
}
} // namespace

// ---- the menu ----

void TFormEditDevice::ExtendedMenuShowing()
{
    // Runs as the menu opens, because its conditions (settings, edit object, selected entry) can
    // change between two openings. The entries are hidden as well as disabled, so an unavailable
    // tool leaves no greyed line behind.
    TvrkGlobalSettings* gs = GlobalSettings()->Settings();
    QAction* putty = FActions.value(QStringLiteral("actPuttyConsole"));
    const bool puttyShown = gs->PuttySupportActive() && gs->PuttyAvailable();
    putty->setEnabled(puttyShown);
    putty->setVisible(puttyShown);
    TNuvoDevice* d = GetDevice();
    // The tests run left to right: IsHalvetDevice takes a reference, so the null test of the
    // device has to come first. Selecting an entry other than the active app hides both
    // configuration commands, even on a Halvet device.
    const bool halvet = d && THalvetUtils::IsHalvetDevice(*d) && isActiveAppItem(selected());
    // Both keys must have been registered in FActions, since value() gives nullptr for an unknown
    // key and the result is used unchecked.
    for (const char* key : { "actHalvetStatic", "actHalvetDynamic" }) {
        FActions.value(QString::fromLatin1(key))->setEnabled(halvet);
        FActions.value(QString::fromLatin1(key))->setVisible(halvet);
    }
}

// ---- firmware installation ----

void TFormEditDevice::FirmwareUpdateClick()
{
    const QString file = qz::prompts().openFileName(
        this, qz::_("Firmware-Datei auswählen..."), FInputFilename, qz::_("raucb Datei (*.raucb)"));
    if (file.isEmpty())
        return;
    // Remembered before the connection is checked, so the next file dialog gets this path even if
    // nothing was installed. DoUploadFirmware reads the bundle path from this member too.
    FInputFilename = file;
    TNuvoDevice* d = GetDevice();
    if (!d || !d->Connected())
        return;
    // The name goes into a shell command on the device: it must stay one file name there.
    if (!tools::IsPlainBundleName(QFileInfo(file).fileName())) {
        qz::prompts().error(
            this, qz::_("Der Name der Firmware-Datei ist ungültig: %1").arg(QFileInfo(file).fileName()));
        return;
    }
    // A window of an earlier installation closes: the new one reports this installation alone.
    freeOutputWindow();
    // The outcome is kept in a local as well, because the return value of RunWithWaitForm is
    // discarded. It stays false if the task ends before the assignment.
    bool ok = false;
    (void)RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
        result = ok = DoUploadFirmware(progress);
    });
    if (!ok)
        return;
    // The upload counts as successful even when the second SSH connection failed and no installer
    // was started. DoUploadFirmware has then opened no window, so one is created here before it is
    // shown.
    if (!FOutput)
        openOutputWindow();
    FOutput->show();
    FOutput->raise();
    QApplication::processEvents();
}

// Returns whether the bundle reached the device, not whether the installer ran. An exception
// before the upload finishes gives false; one thrown afterwards is logged and still gives true,
// because uploaded is already set.
bool TFormEditDevice::DoUploadFirmware(const TOnSetWaitProgressEvent& progress)
{
    progress(nullptr, qz::_("Firmware Upload"), qz::_("Firmware wird auf das Gerät geladen..."), -1, false);
    // Lets the wait form paint its text before the connection attempt starts.
    QApplication::processEvents();
    TNuvoDevice* d = GetDevice();
    TNuvoDeviceSSHClient* ssh = GetDeviceSSHClient();
    bool uploaded = false;
    try {
        // The inner try turns a throwing Connect into a plain failure, so a refused connection and
        // an exception both end in the same log message and a false result.
        bool connected = false;
        try {
            connected = ssh->Connect();
        } catch (const std::exception& e) {
            logError(QString::fromUtf8(e.what()));
        }
        if (!connected) {
            logError(qz::_("SSH Verbindung zu Gerät fehlgesschlagen!"));
            return false;
        }
        // The folder depends on whether the run-from-RAM entry exists on the device. It is
        // determined once and used for the upload and the install command alike, so both name the
        // same place.
        const QString folder = tools::FirmwareUploadFolder(
            ssh->FileExists(QString::fromLatin1(tools::kFolderExternal), QString::fromLatin1(tools::kRunFromRamEntry)));
        // The clean-up has to precede the upload; run after it, these commands could take the new
        // bundle away as well.
        for (const QString& cmd : tools::RemoveOldBundlesCommands())
            ssh->SendCmd(cmd);
        uploaded = d->Upload(FInputFilename, folder);
        if (!uploaded) {
            qz::prompts().error(this, qz::_("Upload der Firmware-Datei fehlgeschlagen!"));
            return false;
        }
        qz::prompts().information(
            this, qz::_("Firmware-Datei wurd erfolgreich auf das Gerät geladen. Installation der Firmware beginnt."));
        // The connection is made again after the upload and its message. Failure at this point
        // does not undo the upload: only the installer is skipped and the user is told.
        bool again = false;
        try {
            again = ssh->Connect();
        } catch (const std::exception& e) {
            logError(QString::fromUtf8(e.what()));
        }
        if (again) {
            // The window listens before the installer starts, so no line of its output is lost.
            openOutputWindow();
            // Just the file name goes into the command, joined with the device folder: a local
            // path ending in "/fw.raucb" contributes "fw.raucb". FirmwareUpdateClick has already
            // checked that name with IsPlainBundleName.
            ssh->SendCmd(tools::FirmwareInstallCommand(folder, QFileInfo(FInputFilename).fileName()));
        } else {
            qz::prompts().error(this, qz::_("Es konnte keine Verbindung zum Gerät aufgebaut werden! Bitte prüfen."));
        }
    } catch (const std::exception& e) {
        logError(QString::fromUtf8(e.what()));
    }
    return uploaded;
}

// Replaces an existing output window, then connects the new one in both directions: SSH text flows
// into it, and its success or failure verdict comes back to this document.
void TFormEditDevice::openOutputWindow()
{
    freeOutputWindow();
    FOutput = qz::makeForm<TFormMessageOutput>();
    // FOutput owns the window through a unique_ptr. If closing deleted it, the pointer would
    // dangle and the window would be deleted a second time.
    FOutput->setAttribute(Qt::WA_DeleteOnClose, false);
    FOutput->OnInstallationSuccess = [this](QObject*) {
        // Asked after the text handler has returned: the answer may detach that very handler.
        QTimer::singleShot(0, this, qz::guardedSlot(objectName(), [this](auto&&...) { onFirmwareInstallationOk(); }));
    };
    FOutput->OnInstallationFailed = [this](QObject*) {
        QTimer::singleShot(
            0, this, qz::guardedSlot(objectName(), [this](auto&&...) { onFirmwareInstallationFailed(); }));
    };
    // The SSH client holds this handler, which captures the document. detachOutputWindow has to
    // remove it before the document goes away.
    GetDeviceSSHClient()->OnReceive = [this](QObject*, const QString& text) { onSSHOutputReceived(text); };
    FOutput->Clear();
    FOutput->CenterOn(window());
}

// Cuts the connections but leaves the window open, so its text can still be read. Without a window
// it still clears the handler of the SSH client.
void TFormEditDevice::detachOutputWindow()
{
    if (FOutput) {
        FOutput->OnInstallationSuccess = nullptr;
        FOutput->OnInstallationFailed = nullptr;
    }
    GetDeviceSSHClient()->OnReceive = nullptr;
}

void TFormEditDevice::freeOutputWindow()
{
    if (!FOutput)
        return;
    // Detached first, so that neither closing nor destroying the window can call back into this
    // document.
    detachOutputWindow();
    FOutput->close();
    FOutput.reset();
}

void TFormEditDevice::onSSHOutputReceived(const QString& text)
{
    if (FOutput)
        FOutput->AppendText(text);
}

void TFormEditDevice::onFirmwareInstallationOk()
{
    if (qz::prompts().question(this, {},
            qz::_("Firmware-Installation war erfolgreich! Wollen Sie das Gerät jetzt neustarten?"),
            qz::pbYes | qz::pbNo, qz::pbYes)
        != qz::pbYes)
        return;
    // The window stays attached if the user declines. After a reboot request, later SSH output no
    // longer belongs to the installation, so a visible window is detached and keeps the text it
    // has.
    RebootDeviceClick();
    if (FOutput && FOutput->isVisible())
        detachOutputWindow();
}

void TFormEditDevice::onFirmwareInstallationFailed()
{
    qz::prompts().warning(this, qz::_("Firmware-Installation ist fehlgeschlagen!"));
}

// ---- reboot, app restart ----

void TFormEditDevice::RebootDeviceClick()
{
    // The condition on the selected entry also applies when onFirmwareInstallationOk calls this
    // method.
    QListWidgetItem* item = selected();
    TNuvoDevice* d = GetDevice();
    if (!d || !(isActiveAppItem(item) || isManagerItem(item)))
        return;
    GlobalLogger()->Write(qz::_("Das Gerät wird neugestartet."), lml_info);
    if (d->Reset())
        GlobalLogger()->Write(qz::_("Das Gerät wurde erfolgreich gestartet"), lml_info);
    else
        logError(qz::_("Das Gerät konnte nicht neu gestartet werden!"));
}

// Works on the entry selected at the moment of the call. No app, a false return from Restart and
// an exception all come back as false, so callers need just one failure path.
bool TFormEditDevice::DoRestartApp(const TOnSetWaitProgressEvent& progress)
{
    TNuvoApp* app = appOf(selected());
    if (!app)
        return false;
    progress(nullptr, app->Name(), qz::_("App wird neu gestartet..."), -1, false);
    try {
        return app->Restart();
    } catch (const std::exception& e) {
        logError(QString::fromUtf8(e.what()));
        return false;
    }
}

void TFormEditDevice::RestartAppLogged()
{
    bool ok = false;
    (void)RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
        result = ok = DoRestartApp(progress);
    });
    if (ok)
        GlobalLogger()->Write(qz::_("Die App wurde erfolgreich gestartet"), lml_info);
    else
        logError(qz::_("Die App konnte nicht neu gestartet werden!"));
}

void TFormEditDevice::RestartAppClick()
{
    if (!isActiveAppItem(selected()))
        return;
    GlobalLogger()->Write(qz::_("App wird neu gestartet..."), lml_info);
    RestartAppLogged();
}

// ---- SCPI explorer and console ----

void TFormEditDevice::ScpiCommandsClick()
{
    QListWidgetItem* item = selected();
    TNuvoDevice* d = GetDevice();
    if (!d)
        return;
    // The device manager and the app have separate SCPI clients. The id and version passed along
    // identify the command set: the manager's version string, or the main version number for an
    // app.
    if (isManagerItem(item))
        ShowSCPICommandExplorer(d->SCPIClient(), QStringLiteral("devicemanager"), d->DeviceManager()->Version(), this);
    else if (isActiveAppItem(item)) {
        // Relies on isActiveAppItem being true only for an entry that has an app; the pointer is
        // not tested again.
        TNuvoApp* app = appOf(item);
        ShowSCPICommandExplorer(app->SCPIClient(), app->ID(), QString::number(app->GetMainVersion()), this);
    }
}

void TFormEditDevice::ScpiConsoleClick()
{
    QListWidgetItem* item = selected();
    TNuvoDevice* d = GetDevice();
    if (!d)
        return;
    if (isManagerItem(item))
        ShowSCPIConsole(d->SCPIClient(), this);
    else if (isActiveAppItem(item))
        ShowSCPIConsole(appOf(item)->SCPIClient(), this);
}

// ---- the shell window ----

void TFormEditDevice::ShellConsoleClick()
{
    TvrkGlobalSettings* gs = GlobalSettings()->Settings();
    TNuvoDevice* d = GetDevice();
    if (!d || !gs->PuttyAvailable())
        return;
    // The terminal starts the system's ssh with an argument list (no shell between), so the
    // address from the network stays one argument; one that looks like an option is refused.
    QStringList args;
    // Without an available key file an empty path is passed on, and the argument list is still
    // built.
    const QString key = gs->PuttyKeyFilePPKAvailable() ? gs->PuttyKeyFilePPK() : QString();
    if (!tools::ShellWindowArguments(d->IPAdress(), key, args)) {
        qz::prompts().error(this, qz::_("Die Adresse des Gerätes ist ungültig: %1").arg(d->IPAdress()));
        return;
    }
    if (!qz::desktopServices().startProgram(gs->PuttyExePath(), args))
        qz::prompts().error(this, qz::_("Das Programm konnte nicht gestartet werden: %1").arg(gs->PuttyExePath()));
}

// ---- framework configuration ----

void TFormEditDevice::EditHalvetStaticClick()
{
    EditHalvetConfig(false);
}

void TFormEditDevice::EditHalvetDynamicClick()
{
    EditHalvetConfig(true);
}

void TFormEditDevice::EditHalvetConfig(bool dynamic)
{
    // Downloads the configuration into a temporary folder, has its text edited, checks it, uploads
    // it and restarts the app. An early return before the upload leaves the configuration on the
    // device as it was.
    TNuvoDevice* d = GetDevice();
    if (!d)
        return;
    // The copy lives in a private folder of this edit (mode 0700, a name nobody can foresee) and
    // goes with it.
    QTemporaryDir tmp;
    QString local;
    // isValid comes first, so no download is tried without a folder to put it in. The download
    // fills local with the path used for reading, saving and uploading below.
    const bool loaded = tmp.isValid()
        && (dynamic ? THalvetUtils::DownloadHalvetDynamicConfigFromDevice(*d, tmp.path(), local)
                    : THalvetUtils::DownloadHalvetStaticConfigFromDevice(*d, tmp.path(), local));
    if (!loaded) {
        qz::prompts().error(this,
            qz::_("Es ist ein Fehler beim Laden vom Gerät der Halvet - Konfiguration aufgetreten! ")
                + QStringLiteral("\r\n\r\n")
                + qz::_("Bitte prüfen sie die Geräte-Verbindung und ob eine Halvet Konfiguration auf dem Gerät "
                        "vorhanden ist!"));
        return;
    }
    const qz::forms::ConfigTextEditor& editor = qz::forms::settingsForms().configTextEditor();
    if (!editor)
        throw qz::Exception(qz::_("Kein Editor für die Halvet Konfiguration vorhanden!"));
    QString text;
    if (!THalvetUtils::LoadConfigFromFile(local, text))
        throw qz::Exception(qz::_("Datei konnte nicht gelesen werden: ") + local);
    if (!dynamic) {
        try {
            text = THalvetUtils::FormatJsonString(text);
        } catch (const std::exception&) {
            // A text that is no JSON object is shown as it came; the check below refuses it.
        }
    }
    // A false result ends the edit before anything is saved or uploaded.
    if (!editor(this, text, dynamic))
        return;
    if (!THalvetUtils::IsValidHalvetConfigStr(text)) {
        qz::prompts().error(this, qz::_("Konfiguration ist keine korrekte JSON-Struktur! Bitte überprüfen."));
        return;
    }
    // Turns CRLF pairs into single LF characters before saving, so "{\r\n}" is uploaded as "{\n}".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!THalvetUtils::SaveConfigToFile(text, local))
        return;
    if (!d->Upload(local, QString::fromLatin1(tools::kHalvetConfigFolder))) {
        qz::prompts().error(this, qz::_("Neue Konfiguration konnte nicht auf das Gerät hochgeladen werden!"));
        return;
    }
    GlobalLogger()->Write(qz::_("App wird neu gestartet..."), lml_info);
    // DoRestartApp looks up the selected entry again, so the app restarted is the one selected
    // now, after the editor has closed.
    bool ok = false;
    (void)RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
        result = ok = DoRestartApp(progress);
    });
    if (ok)
        GlobalLogger()->Write(
            qz::_("Neue Konfiguration erfolgreich auf Gerät hochgeladen und Halvet neugestartet!"), lml_info);
    else
        logError(qz::_("Die App konnte nicht neu gestartet werden!"));
}

// ---- clock, SCPI file ----

void TFormEditDevice::SetDeviceTimeClick()
{
    TNuvoDevice* d = GetDevice();
    if (!d || !d->Connected())
        return;
    // Both commands come from one reading of the clock. With two readings around midnight, the
    // date of one day could be combined with the time of the next.
    const tools::ClockCommands cmds = tools::DeviceClockCommands(FClock ? FClock() : QDateTime::currentDateTime());
    // The time is sent only after the date was accepted; a failure of either gives the same error
    // message.
    if (d->DeviceManager()->SendChecked(cmds.date) && d->DeviceManager()->SendChecked(cmds.time))
        qz::prompts().information(this, qz::_("Aktuelle PC-Zeit erfolgreich auf das Gerät übertragen!"));
    else
        qz::prompts().error(this, qz::_("Aktuelle PC-Zeit wurde nicht erfolgreich übertragen!"));
}

void TFormEditDevice::SaveScpiFileClick()
{
    QListWidgetItem* item = selected();
    TNuvoApp* app = appOf(item);
    if (!app || isManagerItem(item))
        return;
    const QString path = qz::prompts().saveFileNameWithSuffix(
        this, qz::_("Als SCPI Datei speichern"), {}, qz::_("SCPI Dateien (*.scpi)"), QStringLiteral("scpi"));
    if (path.isEmpty())
        return;
    // The selection is compared again after the file dialog. The form's edits are taken over only
    // if the same app is still selected, since otherwise the form shown may belong to another
    // entry.
    if (appOf(selected()) == app)
        TakeFormEdits();
    // Every set command is recorded instead of sent; recording ends in every case.
    TqzNuvoTCPClient* client = app->SCPIClient();
    client->SetSendToStream(true);
    try {
        // Drops what an earlier recording left behind, so the file holds this app's settings
        // alone.
        client->StreamedData().clear();
        (void)app->WriteSettings();
        client->SaveStreamedData(path);
    } catch (...) {
        // If recording stayed on after an exception, later commands of this client would land in
        // the buffer instead of reaching the device.
        client->SetSendToStream(false);
        throw;
    }
    client->SetSendToStream(false);
}
