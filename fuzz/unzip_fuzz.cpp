// Fuzz target of the zip unpacking: any bytes as an archive, unpacked into a folder of its own per
// input. However the entries are named (climbing out, from a root or a drive, links, names that
// run through a link already lying in the folder), nothing is written outside that folder: the
// files beside it, the folder a link in it points to and the working folder stay as they were.
// Names the entry-name check lets through stay inside the folder once cleaned.

#include "qz/qzData/qzZipArchive.h"

#include "base/qzException.h"
#include "base/qzUtils.h"
#include "fuzz/qzFuzzHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_home;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

// Every path below `dir` (links not followed), relative to it.
QSet<QString> entriesBelow(const QString& dir)
{
    QSet<QString> out;
    QDirIterator it(
        dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(QDir(dir).relativeFilePath(it.next()));
    return out;
}

void checkNameCheck(const QString& name)
{
    if (!qz::ZipEntryNameIsSafe(name))
        return;
    const QString root = QStringLiteral("/r/o/o/t");
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (target != root && !target.startsWith(root + QLatin1Char('/')))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_home = qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size <= 512) {
        checkNameCheck(QString::fromUtf8(bytes));
        checkNameCheck(QString::fromLatin1(bytes));
    }

    // base/in.zip, base/out (the target, holding a link to a folder and one to a file beside it),
    // base/outside (what the links point to), base/cwd (the working folder while unpacking).
    QTemporaryDir base(g_home + QStringLiteral("/unzip-XXXXXX"));
    if (!base.isValid())
        std::abort();
    const QString zip = base.filePath(QStringLiteral("in.zip"));
    const QString out = base.filePath(QStringLiteral("out"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    const QString cwd = base.filePath(QStringLiteral("cwd"));
    writeFile(zip, bytes);
    if (!QDir().mkpath(out) || !QDir().mkpath(outside) || !QDir().mkpath(cwd))
        std::abort();
    writeFile(outside + QStringLiteral("/victim"), "keep");
    if (!QFile::link(outside, out + QStringLiteral("/link"))
        || !QFile::link(outside + QStringLiteral("/victim"), out + QStringLiteral("/filelink")))
        std::abort();
    const QSet<QString> before = entriesBelow(base.path());

    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd);
    QStringList refused;
    try {
        (void)UnzipFile(zip, out, &refused);
    } catch (const qz::Exception&) {
    }
    // The same archive into the program's temporary folder, under a name that tries to climb.
    try {
        (void)UnzipToTempDir(zip, QStringLiteral("../../unzip-fuzz"));
    } catch (const qz::Exception&) {
    }
    QDir::setCurrent(previous);

    // Only the target folder took new entries.
    for (const QString& p : entriesBelow(base.path())) {
        if (!before.contains(p) && !p.startsWith(QLatin1String("out/")))
            std::abort();
    }
    for (const QString& p : before) {
        if (!QFileInfo(base.filePath(p)).exists() && !QFileInfo(base.filePath(p)).isSymLink())
            std::abort();
    }
    if (QFileInfo(out + QStringLiteral("/link")).symLinkTarget() != outside
        || QFileInfo(out + QStringLiteral("/filelink")).symLinkTarget() != outside + QStringLiteral("/victim"))
        std::abort();
    QFile victim(outside + QStringLiteral("/victim"));
    if (!victim.open(QIODevice::ReadOnly) || victim.readAll() != "keep")
        std::abort();
    if (!QDir(cwd).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        std::abort();

    // The temporary unpacking stays in its own folder of the program's temporary folder.
    const QString tempRoot = qz::GetProcessTempDir();
    for (const QString& p : entriesBelow(tempRoot)) {
        if (!p.startsWith(QLatin1String("unzip-fuzz")))
            std::abort();
    }
    QDir(tempRoot + QStringLiteral("unzip-fuzz")).removeRecursively();
    QFile::remove(tempRoot + QStringLiteral("unzip-fuzz"));
    return 0;
}
