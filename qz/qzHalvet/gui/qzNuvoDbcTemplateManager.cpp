/*
 * Keeps named DBC texts as a list in memory, backed by one folder per template on disk. Load
 * rebuilds the list from the folders, while Add and Delete change the disk first and the list
 * after it. Save writes an item back to the folder it came from. The item pointers given out
 * belong to the list and die with the next Load or with their Delete. The process-wide store
 * starts with an empty list, so Load has to run before names are looked up in it.
 */
#include "qz/qzHalvet/gui/qzNuvoDbcTemplateManager.h"

#include "base/qzException.h"
#include "base/qzJson.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/os/qzSpecialFolders.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/pindle/qzPindleModels.h"
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

const QString kDbcFile = QStringLiteral("dbc_template.dbc");
const QString kMetaFile = QStringLiteral("MetaInfos.json");

// A missing key and a value that is no string are treated alike: both raise, so "name": 5 is
// refused just as an absent name is.
QString stringOf(const ordered_json& meta, const char* key)
{
    const auto it = meta.find(key);
    if (it == meta.end() || !it->is_string())
        throw qz::EReadError(qz::tr("DBC-Vorlagen-Metadaten ohne \"%1\".").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// The first "*.dbc" file of the folder in listing order; empty when there is none.
QString firstDbcFile(const QDir& dir)
{
    const QStringList files = dir.entryList({ QStringLiteral("*.dbc") }, QDir::Files | QDir::Hidden, QDir::Name);
    return files.isEmpty() ? QString() : dir.filePath(files.front());
}

} // namespace

THalvetCanDBCTemplateManager::THalvetCanDBCTemplateManager()
    : THalvetCanDBCTemplateManager(DefaultBasePath())
{
}

THalvetCanDBCTemplateManager::THalvetCanDBCTemplateManager(QString aBasePath)
    : BasePath(std::move(aBasePath))
{
    // DefaultBasePath gives an empty path when there is no local data folder; no folder is created
    // then.
    if (!BasePath.isEmpty())
        QDir().mkpath(BasePath);
}

QString THalvetCanDBCTemplateManager::DefaultBasePath()
{
    const QString local = qz::os::localAppDataDir();
    if (local.isEmpty())
        return {};
    return QDir(local).filePath(QStringLiteral("nuvoDevices/halvet/dbc_templates")) + QLatin1Char('/');
}

QString THalvetCanDBCTemplateManager::MetaInfosText(const QString& aName, const QString& aDesc)
{
    ordered_json meta = ordered_json::object();
    meta["name"] = aName.toStdString();
    meta["description"] = aDesc.toStdString();
    return QString::fromStdString(meta.dump(-1, ' ', true, ordered_json::error_handler_t::replace));
}

int THalvetCanDBCTemplateManager::Load()
{
    // Frees the items, so item pointers taken before are invalid from here on. A meta file that
    // raises ends the loop: the templates read before it stay listed and the folders after it are
    // not visited.
    DBCTemplateList.clear();
    int n = 0;
    const QDir base(BasePath);
    for (const QFileInfo& fi : base.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (LoadTemplate(fi.absoluteFilePath()))
            ++n;
    return n;
}

// Has three outcomes: false for a file that cannot be read or is no JSON, EReadError for valid
// JSON of the wrong shape, and true with both texts set. Load passes over a folder in the first
// case and stops in the second.
bool THalvetCanDBCTemplateManager::ReadMetaInfos(const QString& aFolder, QString& aName, QString& aDesc)
{
    QString text;
    try {
        if (!THalvetUtils::LoadConfigFromFile(QDir(aFolder).filePath(kMetaFile), text))
            return false;
    } catch (const qz::Exception&) {
        return false;
    }
    const ordered_json meta = qz::JsonParse(text);
    if (meta.is_discarded())
        return false;
    if (!meta.is_object())
        throw qz::EReadError(qz::tr("DBC-Vorlagen-Metadaten sind kein JSON-Objekt: ") + aFolder);
    aDesc = stringOf(meta, "description");
    aName = stringOf(meta, "name");
    return true;
}

bool THalvetCanDBCTemplateManager::WriteMetaInfos(const QString& aFolder, const QString& aName, const QString& aDesc)
{
    // Written to a temporary file and renamed over the old one, so the old meta file stays until the
    // new one is complete.
    return THalvetUtils::SaveConfigToFile(MetaInfosText(aName, aDesc), QDir(aFolder).filePath(kMetaFile));
}

bool THalvetCanDBCTemplateManager::LoadTemplate(const QString& aFolder)
{
    const QDir dir(aFolder);
    if (!dir.exists())
        return false;
    QString name, desc;
    if (!ReadMetaInfos(aFolder, name, desc))
        return false;
    const QString dbc = firstDbcFile(dir);
    if (dbc.isEmpty())
        return false;
    // From here the template gets listed even when its DBC text cannot be read. The result tells
    // whether the text was read, so such an item is in the list but not in Load's count.
    auto item = std::make_unique<THalvetDBCConfigTempalteItem>();
    item->Name = name;
    item->Description = desc;
    item->AbsolutPath = dir.absolutePath();
    bool ok = false;
    try {
        ok = THalvetUtils::LoadConfigFromFile(dbc, item->DbcContent);
    } catch (const qz::Exception&) {
        item->DbcContent.clear();
    }
    DBCTemplateList.push_back(std::move(item));
    return ok;
}

bool THalvetCanDBCTemplateManager::Exits(const QString& aName) const
{
    return GetByName(aName) != nullptr;
}

// Gives the first match in list order, or null. The list keeps ownership of the item.
THalvetDBCConfigTempalteItem* THalvetCanDBCTemplateManager::GetByName(const QString& aName) const
{
    for (const auto& t : DBCTemplateList)
        if (t->Name.compare(aName, Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

QString THalvetCanDBCTemplateManager::FolderFor(const QString& aName) const
{
    return QDir(BasePath).filePath(qz::MakeValidFileName(aName));
}

bool THalvetCanDBCTemplateManager::Add(const QString& aName, const QString& aDesc, const QString& aDbcContent)
{
    // The trimming serves this test alone; a name with blanks at its ends is stored with them.
    if (aName.trimmed().isEmpty())
        return false;
    const QString folder = FolderFor(aName);
    // The folder name of a name is not unique ("a b" and "a_b"); an existing folder belongs to
    // another template, listed or not, and is never written into.
    if (Exits(aName) || QFileInfo::exists(folder))
        throw qz::Exception(qz::tr("DBC Template mit dem Namen \"%1\" existiert bereits!").arg(aName));
    if (!QDir().mkpath(folder))
        return false;
    // The last line gets its LF too, whether or not the given text ended in one.
    QString lf;
    for (const QString& line : qz::textLines(aDbcContent))
        lf += line + QLatin1Char('\n');
    if (!THalvetUtils::SaveConfigToFile(lf, QDir(folder).filePath(kDbcFile)))
        return false;
    if (!WriteMetaInfos(folder, aName, aDesc))
        return false;
    // The item joins the list after both files are written, so a failed write lists nothing. It
    // holds the text as the caller gave it; the LF form is in the file.
    auto item = std::make_unique<THalvetDBCConfigTempalteItem>();
    item->Name = aName;
    item->Description = aDesc;
    item->DbcContent = aDbcContent;
    item->AbsolutPath = QDir(folder).absolutePath();
    DBCTemplateList.push_back(std::move(item));
    return true;
}

// Writes to the stored folder and not to FolderFor(Name), so a template whose Name was changed
// keeps its old folder.
bool THalvetCanDBCTemplateManager::Save(THalvetDBCConfigTempalteItem* aTemplate)
{
    if (!aTemplate || aTemplate->AbsolutPath.isEmpty())
        return false;
    try {
        if (!QDir().mkpath(aTemplate->AbsolutPath))
            throw qz::EFileError(qz::tr("Ordner konnte nicht angelegt werden: ") + aTemplate->AbsolutPath);
        const QString path = QDir(aTemplate->AbsolutPath).filePath(kDbcFile);
        qz::writeFileAtomic(
            path, qz::encodeText(qz::crlfText(qz::textLines(aTemplate->DbcContent)), qz::TextEncoding::Utf8, true));
        return WriteMetaInfos(aTemplate->AbsolutPath, aTemplate->Name, aTemplate->Description);
    } catch (const qz::Exception& e) {
        // Turns the derived error types, such as EFileError, into a plain qz::Exception with the
        // same message, so callers have one type to handle.
        throw qz::Exception(e.message());
    }
}

// A null template, or one whose folder is gone, gives false and leaves the list as it is.
bool THalvetCanDBCTemplateManager::Delete(THalvetDBCConfigTempalteItem* aTemplate)
{
    if (!aTemplate)
        return false;
    QDir dir(aTemplate->AbsolutPath);
    if (aTemplate->AbsolutPath.isEmpty() || !dir.exists())
        return false;
    dir.removeRecursively();
    for (auto it = DBCTemplateList.begin(); it != DBCTemplateList.end(); ++it)
        if (it->get() == aTemplate) {
            // Destroys the item: the caller's aTemplate dangles once this returns true.
            DBCTemplateList.erase(it);
            return true;
        }
    return false;
}

bool THalvetCanDBCTemplateManager::Delete(const QString& aName)
{
    return Exits(aName) && Delete(GetByName(aName));
}

int THalvetCanDBCTemplateManager::CreateDefaultTemplates()
{
    struct Default {
        const char* name;
        const QMetaObject* model;
    };
    // GetDBC works from the meta object, so no device has to be created. Class and template names
    // do not run in parallel: "Vamo6" comes from TPindleDeviceKrell and "Vamo1" from
    // TPindleDevice8Analog.
    static const Default defaults[] = {
        { "Pindle Vamo4 (Default)", &TPindleDeviceVamo4::staticMetaObject },
        { "Pindle Vamo5 (Default)", &TPindleDeviceVamo5::staticMetaObject },
        { "Pindle Vamo6 (Default)", &TPindleDeviceKrell::staticMetaObject },
        { "Pindle Vamo1 (Default)", &TPindleDevice8Analog::staticMetaObject },
    };
    int n = 0;
    for (const Default& d : defaults) {
        QString dbc;
        const QString name = QString::fromLatin1(d.name);
        // Add raises for a listed name or an existing folder. Testing both first skips that
        // default and lets the loop go on, and a template already changed by the user stays
        // untouched.
        if (!TPindleDBCTools::GetDBC(*d.model, dbc) || Exits(name) || QFileInfo::exists(FolderFor(name)))
            continue;
        if (Add(name, QString(), dbc))
            ++n;
    }
    return n;
}

THalvetCanDBCTemplateManager& GetHalvetCanDBCTemplateManager()
{
    // Constructed on the first call, which also creates the base folder; the language makes this
    // initialisation thread-safe, but not the later use of the store.
    static THalvetCanDBCTemplateManager manager;
    return manager;
}
