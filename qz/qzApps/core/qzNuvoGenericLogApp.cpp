/*
 * Runs a configuration held as a list of SCPI lines, either against the device alone or also as a
 * script file stored on it. The generic app sends the lines and then saves; the gateway app does
 * this first, then sends the lines again into the client's stream buffer, saves that buffer to a
 * temporary file and uploads it. Reading goes the other way only in the gateway app, which
 * downloads the file and makes its lines the new configuration. Both directions of the transfer
 * need a device and a temporary folder.
 */
#include "qz/qzApps/core/qzNuvoGenericLogApp.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// ---------------------------------------------------------------------------------------------
// TNuvoGenericLogApp

TNuvoGenericLogApp::TNuvoGenericLogApp(QObject* parent)
    : TNuvoApp(parent)
{
    SetName(QStringLiteral("GenericLog"));
    SetID(QStringLiteral("genericlog"));
    SetMainVersion(1);
    SetVersion(1);
}

bool TNuvoGenericLogApp::IsCommandLine(const QString& line)
{
    // Only the first character decides: a "#" further along does not make the line a comment, and
    // the whole line is sent.
    return !line.isEmpty() && !line.startsWith(QLatin1Char('#'));
}

bool TNuvoGenericLogApp::ReadSettings()
{
    const bool result = TNuvoApp::ReadSettings();
    GlobalLogger()->Debug(qz::_("Die App ist nicht für das Auslesen der Geräteeinstellungen ausgelegt!"));
    return result;
}

bool TNuvoGenericLogApp::WriteSettings()
{
    // A refused line stops the script whether or not BreakOnError is set: the lines after it
    // may depend on it, and "*SAV 0" must not store a half-applied configuration.
    bool result = true;
    for (const QString& line : m_scpiConfig) {
        if (!IsCommandLine(line))
            continue;
        if (!result)
            break;
        result = SendChecked(line);
        if (!result && m_breakOnError)
            break;
    }
    // With no command lines in the script the result is still true, so the save command goes out
    // alone.
    if (result)
        result = SendChecked(QStringLiteral("*SAV 0"));
    return result;
}

// ---------------------------------------------------------------------------------------------
// TNuvoCanOpenGatewayLogApp

namespace {

// A folder of its own below the process's temporary folder, so two apps never share a file.
std::unique_ptr<QTemporaryDir> scriptFolder()
{
    // QTemporaryDir replaces the X characters with a unique suffix and deletes the folder with its
    // contents when the pointer is destroyed, so callers must hold it until they are done with the
    // file.
    auto dir = std::make_unique<QTemporaryDir>(qz::GetProcessTempDir() + QStringLiteral("canrouter-XXXXXX"));
    if (!dir->isValid()) {
        GlobalLogger()->Error(qz::_("Der temporäre Ordner für die Gateway-Konfiguration kann nicht angelegt werden."));
        return nullptr;
    }
    return dir;
}

} // namespace

TNuvoCanOpenGatewayLogApp::TNuvoCanOpenGatewayLogApp(QObject* parent)
    : TNuvoGenericLogApp(parent)
{
    // The base constructor has already run and set the generic identity; these calls replace it.
    SetName(QStringLiteral("CANOpen Gateway"));
    SetID(QStringLiteral("canrouter"));
    SetMainVersion(0);
    SetVersion(1);
}

bool TNuvoCanOpenGatewayLogApp::ReadSettings()
{
    // The base result is dropped, since success here depends on the script file alone.
    TNuvoGenericLogApp::ReadSettings();
    bool ok = false;
    if (auto dir = scriptFolder(); dir && Device()) {
        const QString remote = QString::fromLatin1(kDeviceFolder) + QString::fromLatin1(kFileName);
        ok = SCPIClient()->Download(Device()->Username(), Device()->Password(), remote, dir->path());
        if (ok) {
            QFile f(QDir(dir->path()).filePath(QString::fromLatin1(kFileName)));
            ok = f.open(QIODevice::ReadOnly);
            if (ok) {
                QByteArray bytes = f.readAll();
                // These bytes are the UTF-8 byte order mark. It must not end up in the first line,
                // whose first character IsCommandLine tests.
                if (bytes.startsWith("\xEF\xBB\xBF"))
                    bytes.remove(0, 3);
                // The configuration is replaced only after a successful download and open, so a
                // failure keeps the old lines.
                SetSCPIConfig(qz::textLines(QString::fromUtf8(bytes)));
            }
        }
    }
    if (!ok)
        GlobalLogger()->Error(qz::_("Einstellungen wurden nicht vom Gerät geladen."));
    return ok;
}

bool TNuvoCanOpenGatewayLogApp::WriteSettings()
{
    // The device must accept every line before its stored script is touched; a refusal returns
    // here with nothing uploaded.
    if (!TNuvoGenericLogApp::WriteSettings())
        return false;
    TqzNuvoTCPClient* client = SCPIClient();
    // Leftovers from earlier use would otherwise end up at the head of the script file.
    client->StreamedData().clear();
    client->SetSendToStream(true);
    bool ok = false;
    try {
        ok = uploadScript();
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        ok = false;
    }
    // Reached after a std::exception too, because the catch above ends in a normal flow. Left on,
    // the stream mode would also apply to later commands.
    client->SetSendToStream(false);
    client->StreamedData().clear();
    if (!ok)
        GlobalLogger()->Error(qz::_("Einstellungen wurden nicht auf dem Gerät gespeichert."));
    return ok;
}

bool TNuvoCanOpenGatewayLogApp::uploadScript()
{
    // Comments and blank lines are skipped, so they are not in the uploaded file and do not come
    // back with ReadSettings.
    for (const QString& line : SCPIConfig())
        if (IsCommandLine(line))
            Send(line);
    auto dir = scriptFolder();
    if (!dir || !Device())
        return false;
    // Upload gets only the target folder, so the local file already bears the name that
    // ReadSettings asks for.
    const QString local = QDir(dir->path()).filePath(QString::fromLatin1(kFileName));
    SCPIClient()->SaveStreamedData(local);
    return SCPIClient()->Upload(Device()->Username(), Device()->Password(), local, QString::fromLatin1(kDeviceFolder));
}

// ---------------------------------------------------------------------------------------------

void registerGenericApps()
{
    RegisterNuvoAppClass<TNuvoGenericLogApp>(QStringLiteral("genericlog"), 1);
    SetNuvoStandardAppClass(QString::fromLatin1(TNuvoGenericLogApp::staticMetaObject.className()),
        [] { return std::make_unique<TNuvoGenericLogApp>(); });
    // One class serves main versions 0 and 1; its constructor starts with 0.
    RegisterNuvoAppClass<TNuvoCanOpenGatewayLogApp>(QStringLiteral("canrouter"), 0);
    RegisterNuvoAppClass<TNuvoCanOpenGatewayLogApp>(QStringLiteral("canrouter"), 1);
}
