/*
 * Supplies the facts about the running program and the list of its loaded modules. Two static
 * objects hold the state: the stored facts and an optional replacement for the enumeration.
 * Readers take copies and fill gaps from the Qt application object, so its name and version must
 * be set before they are asked for.
 */
#include "base/gui/about/qzProgramInfo.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#if __has_include(<link.h>)
#include <link.h>
#define QZ_HAVE_DL_ITERATE_PHDR 1
#endif

namespace qz {

namespace {

// Created at the first call, so it can be used whatever the order of static initialisation; the
// reference lets the setter replace the contents.
ProgramVersionInfo& storedInfo()
{
    static ProgramVersionInfo info;
    return info;
}

ModuleSource& moduleSource()
{
    static ModuleSource source;
    return source;
}

QString programFile()
{
    const QString stored = storedInfo().ProgramFile;
    return stored.isEmpty() ? QCoreApplication::applicationFilePath() : stored;
}

#ifdef QZ_HAVE_DL_ITERATE_PHDR
struct Collect {
    QList<LoadedModule>* out;
    int maxCount;
};

int collectModule(struct dl_phdr_info* info, size_t, void* data)
{
    auto* c = static_cast<Collect*>(data);
    // A result other than 0 ends dl_iterate_phdr. Testing before the append keeps the list within
    // maxCount, also for 0.
    if (c->out->size() >= c->maxCount)
        return 1;
    QString path = QString::fromLocal8Bit(info->dlpi_name ? info->dlpi_name : "");
    // The program itself comes first and without a name.
    if (path.isEmpty() && c->out->isEmpty())
        path = QCoreApplication::applicationFilePath();
    // Later entries without a name are skipped, and 0 lets the iteration go on.
    if (path.isEmpty())
        return 0;
    c->out->append({ QFileInfo(path).fileName(), path });
    return 0;
}
#endif

QList<LoadedModule> systemModules(int maxCount)
{
#ifdef QZ_HAVE_DL_ITERATE_PHDR
    QList<LoadedModule> out;
    Collect c { &out, maxCount };
    // The callbacks run inside this call, so pointers to the locals are enough.
    dl_iterate_phdr(&collectModule, &c);
    return out;
#else
    Q_UNUSED(maxCount);
    throw ENotSupported(qz::_("Die geladenen Module können auf diesem System nicht aufgelistet werden."));
#endif
}

} // namespace

ProgramVersionInfo GetProgramVersionInfo()
{
    // Works on a copy: the stored gaps stay empty and follow later changes of the application
    // object.
    ProgramVersionInfo info = storedInfo();
    if (info.ProductName.isEmpty())
        info.ProductName = QGuiApplication::applicationDisplayName();
    if (info.ProductName.isEmpty())
        info.ProductName = QFileInfo(programFile()).fileName();
    if (info.ProductVersion.isEmpty())
        info.ProductVersion = QCoreApplication::applicationVersion();
    if (info.FileVersion.isEmpty())
        info.FileVersion = QCoreApplication::applicationVersion();
    if (info.CompanyName.isEmpty())
        info.CompanyName = QCoreApplication::organizationName();
    info.ProgramFile = programFile();
    return info;
}

void SetProgramVersionInfo(const ProgramVersionInfo& info)
{
    storedInfo() = info;
}

QDateTime ProgramFileDate()
{
    const QFileInfo fi(programFile());
    return fi.exists() ? fi.lastModified() : QDateTime();
}

QList<LoadedModule> EnumerateLoadedModules(int maxCount)
{
    // An empty function tests as false and selects the system's list.
    QList<LoadedModule> all = moduleSource() ? moduleSource()(maxCount) : systemModules(maxCount);
    if (all.size() > maxCount)
        all.resize(maxCount);
    return all;
}

void SetModuleSource(ModuleSource source)
{
    moduleSource() = std::move(source);
}

bool IsSystemModule(const QString& fileName)
{
    // The whole path is searched, so "/opt/mysystem/x.so" counts too.
    if (fileName.toUpper().contains(QLatin1String("SYSTEM")))
        return true;
    if (!fileName.contains(QLatin1Char('/')))
        return true;
    // The closing slash keeps a folder such as "/library/" from matching.
    static const char* const roots[] = { "/lib/", "/lib32/", "/lib64/", "/usr/lib/", "/usr/lib32/", "/usr/lib64/" };
    for (const char* root : roots)
        if (fileName.startsWith(QLatin1String(root)))
            return true;
    return false;
}

QString ModuleVersion(const QString& fileName)
{
    const QFileInfo fi(fileName);
    // Canonical paths see through links. Without the exists test, two missing files would compare
    // equal as empty paths.
    if (fi.exists() && fi.canonicalFilePath() == QFileInfo(programFile()).canonicalFilePath())
        return GetProgramVersionInfo().FileVersion;
    const QString resolved = fi.exists() ? QFileInfo(fi.canonicalFilePath()).fileName() : fi.fileName();
    // The end anchor demands digits up to the end: "libfoo.so.1.2" gives "1.2", "libfoo.so"
    // nothing.
    static const QRegularExpression soVersion(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+)*)$"));
    const QRegularExpressionMatch m = soVersion.match(resolved);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace qz
