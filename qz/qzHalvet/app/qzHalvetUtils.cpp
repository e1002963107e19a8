/*
 * Helpers around the framework's configuration files and module calls. The device functions fetch
 * or delete the two configuration files; the static one names the dynamic one, so a lookup of the
 * dynamic file first downloads the static file and searches its modules. Other functions check,
 * format, load and save configuration texts, collect the CAN-DBC entries, and build and judge the
 * JSON of a function call. The rest generate scripts: bash that writes a configuration on a
 * device, and Python that records CAN traffic. The functions keep no state between calls. Most
 * device functions turn exceptions into false, while several text and file functions raise them.
 */
#include "qz/qzHalvet/app/qzHalvetUtils.h"

#include "base/qzJson.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzHalvet/qzHalvetUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr const char* kConfigDir = "/sdi/config/";
constexpr const char* kStaticName = "halvet.json";

// The full remote path for downloads; deleting takes the directory and the name separately.
QString remoteStatic()
{
    return QString::fromLatin1(kConfigDir) + QString::fromLatin1(kStaticName);
}

// Characters of code 32 and below off both ends.
QString trimControls(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// The lines of a text split at each LF (a CR before it stays with its line), each followed by LF.
QString linesWithLf(const QString& text)
{
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        return text;
    return text + QLatin1Char('\n');
}

// The name comes out of a configuration text and is appended to the remote directory and to a
// local one. A separator or ".." in it would lead out of both, so "halvet_dynamic.json" passes and
// "../x.json" does not.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString readUtf8File(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Datei konnte nicht gelesen werden: ") + path);
    QByteArray bytes = f.readAll();
    // The byte order mark is taken off the bytes, so the text starts with its first real character
    // both for the parser and inside a generated script.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

QString bashConfigScript(const QString& jsonPath, const char* target, bool restart)
{
    QString text = trimControls(linesWithLf(readUtf8File(jsonPath)));
    // The text stands between single quotes in the script, where bash knows no escape. Each quote
    // therefore closes the string, adds an escaped quote and opens it again: it's becomes it'\''s.
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    QString script = QStringLiteral("#!/bin/bash\necho '") + text + QStringLiteral("' > ") + QString::fromLatin1(target)
        + QStringLiteral("\n\n");
    if (restart)
        script += QStringLiteral("scpi -h 127.0.0.1 -p 5025 -- \"SYST:APPS:RESTART\"\n");
    // Trimming also removes the final line feeds, so the returned script ends with its last
    // command.
    return trimControls(script);
}

} // namespace

// Example:
// {"modules":[{"module":"configautoload","config":{"configfilename":"halvet_dynamic.json"}}]}
// gives halvet_dynamic.json. The first module of that name decides: if it has no file name, or one
// that is not plain, the result is false and later modules are not looked at. A value that cannot
// be read as text ends in the catch and also gives false.
bool THalvetUtils::DynamicFilenameOfStaticConfig(const QString& aStaticConfig, QString& aFileName)
{
    aFileName.clear();
    try {
        const THalvetJson doc = qz::JsonParse(aStaticConfig);
        const THalvetJson* modules = HalvetMember(doc, "modules");
        if (!modules || !modules->is_array())
            return false;
        for (const auto& m : *modules) {
            const THalvetJson* name = HalvetMember(m, "module");
            if (!name || !HalvetSameText(HalvetReadText(*name, "module"), QStringLiteral("configautoload")))
                continue;
            const THalvetJson* cfg = HalvetMember(m, "config");
            const THalvetJson* file = cfg ? HalvetMember(*cfg, "configfilename") : nullptr;
            if (!file)
                return false;
            const QString n = HalvetReadText(*file, "configfilename");
            if (!isPlainFileName(n)) {
                GlobalLogger()->Error(qz::_("Ungültiger Name der dynamischen Halvet Konfig: ") + n);
                return false;
            }
            // Assigned after the check, so the output stays empty on each path that returns false.
            aFileName = n;
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool THalvetUtils::GetHalvetDynamicFilename(TNuvoDevice& aDevice, QString& aFileName)
{
    aFileName.clear();
    try {
        QTemporaryDir tmp;
        if (!tmp.isValid() || !aDevice.Download(remoteStatic(), tmp.path()))
            return false;
        // Declared after the temporary directory and so destroyed before it: the file is closed by
        // the time the directory is removed.
        QFile f(tmp.filePath(QString::fromLatin1(kStaticName)));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QString text = qz::decodeTextWithBom(f.readAll(), qz::TextEncoding::Windows1252);
        return DynamicFilenameOfStaticConfig(text, aFileName);
    } catch (const std::exception&) {
        aFileName.clear();
        return false;
    }
}

bool THalvetUtils::DownloadHalvetStaticConfigFromDevice(
    TNuvoDevice& aDevice, const QString& aLocalDir, QString& aLocalPath)
{
    aLocalPath.clear();
    try {
        const QString local = QDir(aLocalDir).filePath(QString::fromLatin1(kStaticName));
        // An older copy goes first; otherwise the existence test below could be met by a file from
        // an earlier download.
        if (QFile::exists(local))
            QFile::remove(local);
        if (!aDevice.Download(remoteStatic(), aLocalDir) || !QFile::exists(local))
            return false;
        aLocalPath = local;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool THalvetUtils::DownloadHalvetDynamicConfigFromDevice(
    TNuvoDevice& aDevice, const QString& aLocalDir, QString& aLocalPath)
{
    aLocalPath.clear();
    try {
        QString name;
        // Costs a download of its own: the static configuration goes to a temporary directory just
        // to learn the name, and the caller's directory receives the dynamic file alone.
        if (!GetHalvetDynamicFilename(aDevice, name))
            return false;
        const QString local = QDir(aLocalDir).filePath(name);
        if (QFile::exists(local))
            QFile::remove(local);
        if (!aDevice.Download(QString::fromLatin1(kConfigDir) + name, aLocalDir) || !QFile::exists(local))
            return false;
        aLocalPath = local;
        return true;
    } catch (const std::exception&) {
        aLocalPath.clear();
        return false;
    }
}

// The name is looked up in the static file on the device, so to remove both files, call this
// before DeleteHalvetStaticConfigFile. Without the static file the name cannot be found and
// nothing is deleted.
bool THalvetUtils::DeleteHalvetDynamicConfigFile(TNuvoDevice& aDevice)
{
    try {
        QString name;
        return GetHalvetDynamicFilename(aDevice, name) && aDevice.Delete(QString::fromLatin1(kConfigDir), name);
    } catch (const std::exception&) {
        return false;
    }
}

bool THalvetUtils::DeleteHalvetStaticConfigFile(TNuvoDevice& aDevice)
{
    try {
        return aDevice.Delete(QString::fromLatin1(kConfigDir), QString::fromLatin1(kStaticName));
    } catch (const std::exception&) {
        return false;
    }
}

bool THalvetUtils::IsHalvetDevice(const TNuvoDevice& aDevice)
{
    const TNuvoApp* app = aDevice.ActiveApp();
    // Matches a part of the name in any case; a device without an active app gives false.
    return app && app->Name().toLower().contains(QLatin1String("halvet"));
}

// Raises for a missing file but returns false for one that cannot be opened. This is a check of
// the syntax: a bare number or an array passes as well as a configuration object.
bool THalvetUtils::IsValidHalvetConfig(const QString& aFilePath)
{
    QFile f(aFilePath);
    if (!f.exists())
        throw qz::EFileError(qz::_("Datei nicht gefunden: ") + aFilePath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The string behind the view is a temporary that lives to the end of this statement, so the
    // parse must stay in the same expression.
    return !qz::JsonParse(std::string_view(f.readAll().toStdString())).is_discarded();
}

bool THalvetUtils::IsValidHalvetConfigStr(const QString& aText)
{
    return !qz::JsonParse(aText).is_discarded();
}

bool THalvetUtils::IsValidHalvetModulObject(const QString& aJsonStr)
{
    // The leading :: selects the free function. Without it the name would find this method again
    // and recurse without end; the forwarding methods below need it for the same reason.
    return ::IsValidHalvetModulObject(aJsonStr);
}

bool THalvetUtils::GetInfosFromModulJson(const QString& aJsonStr, QString& aFactoryName, QString& aModuleName)
{
    return ::GetInfosFromModulJson(aJsonStr, aFactoryName, aModuleName);
}

// Example: factory "CanDbc" and module "motor" give the module "Motor", the factory "candbc" and
// an empty config object. Only a first letter from a to z is raised, so a name that starts with a
// digit or an umlaut stays as it is.
QString THalvetUtils::CreateHalvetJsonModul(const QString& aFactoryName, const QString& aModuleName)
{
    QString module = aModuleName;
    if (!module.isEmpty() && module[0] >= QLatin1Char('a') && module[0] <= QLatin1Char('z'))
        module[0] = module[0].toUpper();
    THalvetJson j = THalvetJson::object();
    j["module"] = module.toStdString();
    j["factory"] = aFactoryName.toLower().toStdString();
    j["config"] = THalvetJson::object();
    return FormatJsonString(qz::JsonToCompactText(j));
}

QString THalvetUtils::FormatJsonString(const QString& aJsonStr)
{
    const THalvetJson j = qz::JsonParse(aJsonStr.trimmed());
    // Arrays and plain values are rejected together with unreadable text, so the caller gets an
    // indented object or an exception.
    if (!j.is_object())
        throw EHalvetError(qz::_("Kein gültiges JSON-Objekt!"));
    return QString::fromStdString(qz::JsonToPretty(j, 4));
}

QString THalvetUtils::EncodeToBase64(const QString& aText)
{
    return ::EncodeToBase64(aText);
}

QString THalvetUtils::DecodeBase64ToString(const QString& aBase64)
{
    return ::DecodeBase64ToString(aBase64);
}

// Example: "Motor", "reset" and "{}" give a call with instance "Motor", function "reset" and an
// empty params object. The output is written at the end, so it keeps its old content when the
// parameters are refused.
bool THalvetUtils::CreateJsonScpiFunctionCall(
    const QString& aInstance, const QString& aFunction, const QString& aParamsJson, QString& aCallJson)
{
    const THalvetJson params = qz::JsonParse(aParamsJson);
    if (params.is_discarded())
        throw EHalvetError(qz::_("JSON-Parameter Struktur nicht valide!"));
    if (!params.is_object())
        return false;
    THalvetJson call = THalvetJson::object();
    call["instance"] = aInstance.toStdString();
    call["function"] = aFunction.toStdString();
    call["params"] = params;
    aCallJson = qz::JsonToCompactText(call);
    return true;
}

bool THalvetUtils::CheckScpiFunctionCallResult(const QString& aBase64Reply, QString& aError)
{
    aError.clear();
    const THalvetJson j = qz::JsonParse(DecodeBase64ToString(aBase64Reply));
    if (!j.is_object())
        return false;
    // Stands for "not found": a missing or null result leaves it at -1 and leads to the message
    // below. A reply that itself carries -1 is treated the same way.
    int64_t result = -1;
    try {
        const THalvetJson* r = HalvetMember(j, "result");
        if (r && !r->is_null())
            result = HalvetReadInt64(*r, "result");
    } catch (const std::exception&) {
        // A result that cannot be read as an integer gives false with an empty error text.
        return false;
    }
    if (result == -1) {
        aError = QStringLiteral("\"result\"") + qz::_("-Wert in Json nicht gefunden!");
        return false;
    }
    // Example: {"result":1,"error":"busy"} gives false and the text "busy". A result of 0 is
    // success; other numbers, such as 2, give false without a text.
    if (result == 1) {
        try {
            const THalvetJson* e = HalvetMember(j, "error");
            aError = e ? HalvetReadText(*e, "error") : QString();
        } catch (const std::exception&) {
            aError.clear();
        }
        return false;
    }
    return result == 0;
}

// Appends to the list without clearing it. A CAN-DBC module that lacks a value raises, and the
// entries added before it stay in the list. False means that there is no module array or no module
// with this factory.
bool THalvetUtils::GetAllCANDbcConfigStr(const QString& aConfigJson, std::vector<TDbcConfig>& aList)
{
    const THalvetJson doc = qz::JsonParse(aConfigJson);
    const THalvetJson* modules = HalvetMember(doc, "modules");
    if (!doc.is_object() || !modules || !modules->is_array())
        return false;
    bool any = false;
    for (const auto& m : *modules) {
        const THalvetJson* factory = HalvetMember(m, "factory");
        if (!factory || !HalvetSameText(HalvetReadText(*factory, "factory"), QStringLiteral("candbc")))
            continue;
        const THalvetJson* cfg = HalvetMember(m, "config");
        // Looks a key up in the module's config object and raises with the key's name when it, or
        // the whole config, is missing. The reference points into the parsed document, which
        // outlives the loop.
        auto need = [cfg](const char* key) -> const THalvetJson& {
            const THalvetJson* v = cfg ? HalvetMember(*cfg, key) : nullptr;
            if (!v)
                throw EHalvetError(qz::_("Wert fehlt in der CAN-DBC-Konfiguration: ") + QString::fromLatin1(key));
            return *v;
        };
        TDbcConfig c;
        c.Base64Config = HalvetReadText(need("dbcFileContents"), "dbcFileContents");
        const uint32_t iface = HalvetReadUInt(need("interface"), "interface");
        // Tested before the narrowing to 8 bits, where 256 would silently become interface 0.
        if (iface > 255)
            throw EHalvetError(qz::_("Wert außerhalb des Bereichs: ") + QStringLiteral("interface"));
        c.InterfaceID = static_cast<uint8_t>(iface);
        c.Bitrate = HalvetReadUInt(need("bitrate"), "bitrate");
        // Read from the config object like the other values, not from the "module" member of the
        // entry itself.
        c.ModuleName = HalvetReadText(need("module"), "module");
        aList.push_back(std::move(c));
        any = true;
    }
    return any;
}

bool THalvetUtils::GetAllCANDbcConfigs(const QString& aFilePath, std::vector<TDbcConfig>& aList)
{
    if (!QFile::exists(aFilePath))
        throw qz::EFileError(qz::_("Datei nicht gefunden: ") + aFilePath);
    const THalvetJson doc = qz::JsonParse(readUtf8File(aFilePath));
    if (doc.is_discarded())
        return false;
    // Handed on as compact text, so the document is parsed a second time there and both entry
    // points share one set of checks.
    return GetAllCANDbcConfigStr(qz::JsonToCompactText(doc), aList);
}

// Returns false for a missing file, while one that exists but cannot be opened raises. A text
// without a final line feed gets one, as on saving, so loading and saving again does not add
// another.
bool THalvetUtils::LoadConfigFromFile(const QString& aFilePath, QString& aText)
{
    aText.clear();
    if (!QFile::exists(aFilePath))
        return false;
    aText = linesWithLf(readUtf8File(aFilePath));
    return true;
}

bool THalvetUtils::SaveConfigToFile(const QString& aText, const QString& aFilePath)
{
    // Written whole or not at all: on a full disk the old file stays and the error names the cause,
    // so a truncated configuration is never uploaded to a device.
    qz::writeFileAtomic(aFilePath, linesWithLf(aText).toUtf8());
    // True is the one possible result; a failed write leaves the function as an exception.
    return true;
}

QString THalvetUtils::CreateHalvetDynamicConfigBashScript(const QString& aJsonFilePath, bool aRestart)
{
    // Writes to a fixed file name and does not ask the static configuration which name the device
    // uses.
    return bashConfigScript(aJsonFilePath, "/sdi/config/halvet_dynamic.json", aRestart);
}

QString THalvetUtils::CreateHalvetStaticConfigBashScript(const QString& aJsonFilePath, bool aRestart)
{
    return bashConfigScript(aJsonFilePath, "/sdi/config/halvet.json", aRestart);
}

QString THalvetUtils::CreateGetCanDump(const QString& aInterface)
{
    const QString iface = aInterface.trimmed();
    // The name becomes part of a shell command inside the generated script, so it is held to ASCII
    // letters and digits and to 15 characters, the longest interface name Linux allows. "can0"
    // passes, "can0;ls" raises.
    bool plain = !iface.isEmpty() && iface.size() <= 15;
    for (const QChar c : iface)
        plain = plain && c.unicode() < 128 && c.isLetterOrNumber();
    if (!plain)
        throw qz::EArgumentException(qz::_("Ungültiger Name der CAN-Schnittstelle: ") + aInterface);
    const bool can1 = iface == QLatin1String("can1");
    QString s;
    // One helper adds a composed line, the other a fixed Latin-1 text. The leading spaces in the
    // texts are the block structure of the Python script and must be kept.
    auto line = [&s](const QString& l) { s += l + QLatin1Char('\n'); };
    auto l = [&line](const char* t) { line(QString::fromLatin1(t)); };
    l("#! /usr/bin/python3");
    l("import os");
    l("import time");
    l("import subprocess");
    l("process = subprocess.Popen([\"uname\", \"-a\"], stdout=subprocess.PIPE)");
    l("output  = str(process.communicate()[0])");
    l("isRovikOrBrastel  = False");
    l("isRovikS = False");
    l("if (output.find(\"rovik-a1\") != -1) or (output.find(\"brastel-a2\") != -1) or "
      "(output.find(\"brastel-a1\") != -1):");
    l("    isRovikOrBrastel = True");
    l("if output.find(\"roviks-b1\") != -1:");
    l("    isRovikS = True");
    l("if not (isRovikOrBrastel or isRovikS):");
    l("    print(\"No Rovik or Rovik-S plattform! Plattform not supported.\")");
    l("    os.sys.exit()");
    l("");
    // Output of an earlier run is deleted, so the existence test after the recording does not find
    // old data.
    l("if os.path.exists(\"/sde/can_output.txt\"):");
    l("    os.remove(\"/sde/can_output.txt\")");
    l("print(\"\")");
    l("if isRovikOrBrastel:");
    // This branch shows the two interfaces under swapped names. For "can1" the command records
    // can1, but the message says can0 and each "can1" in the output is printed as "can0"; for
    // "can0" it is the other way round.
    l(can1 ? "    print(\"Start dumping can data from can0\")" : "    print(\"Start dumping can data from can1\")");
    // The trailing & puts the recording in the background. Without it the call would not return,
    // and the ten-second sleep and the kill that ends the recording would not be reached.
    line(QStringLiteral("    cmd = \"candump ") + iface + QStringLiteral(" > /sde/can_output.txt &\""));
    l("    os.system(cmd)");
    l("    time.sleep(10)");
    l("    cmd = \"killall candump\"");
    l("    os.system(cmd)");
    l("    if os.path.exists(\"/sde/can_output.txt\"):");
    l("        with open(\"/sde/can_output.txt\", \"r\") as file:");
    l(can1 ? "            data = file.read().replace(\"can1\", \"can0\")"
           : "            data = file.read().replace(\"can0\", \"can1\")");
    l("        print(\"\")");
    l("        print(\"Data:\")");
    l("        print(data)");
    l("    else:");
    l("        print(\"Not can data available!\")");
    l("");
    l("elif isRovikS:");
    l("    print(\"Rovik-S has 1 can interface: can0\")");
    l("    print(\"Start dumping can data from can0\")");
    // The interface passed in has no effect in this branch: can0 is recorded and its output is
    // printed unchanged.
    l("    cmd = \"candump can0 > /sde/can_output.txt &\"");
    l("    os.system(cmd)");
    l("    time.sleep(10)");
    l("    cmd = \"killall candump\"");
    l("    os.system(cmd)");
    l("    if os.path.exists(\"/sde/can_output.txt\"):");
    l("        with open(\"/sde/can_output.txt\", \"r\") as file:");
    l("            data = file.read()");
    l("        print(\"\")");
    l("        print(\"Data:\")");
    l("        print(data)");
    l("    else:");
    l("        print(\"Not can data available!\")");
    l("");
    l("else:");
    l("    print(\"Unknown device plattform!\")");
    return s;
}
