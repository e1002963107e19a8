/*
 * Packs and unpacks zip archives through libzip. Packing only registers sources with an open
 * archive, and zip_close then writes them in one go; leaving earlier, by return or by exception,
 * discards the handle and leaves the disk as it was. Unpacking walks the entries in order and
 * tests the name, the entry type, the real location of the parent folder and the target path
 * before it writes. An entry that fails a test is skipped and reported, but a failed read or write
 * throws and ends the run, and files extracted before it stay in place.
 */
#include "qz/qzData/qzZipArchive.h"

#include "qz/qzData/qzDataFolders.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

const QString ZipSender = QStringLiteral("ZipArchive");

// Needed for a failed zip_open, which gives back only a code and no archive to ask with
// zip_strerror.
QString zipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// Discards instead of closing, so an archive given up halfway is not written. Whoever closes the
// archive with success must release the pointer first, as zip_close has then freed the handle.
struct ZipCloser {
    void operator()(zip_t* za) const
    {
        if (za)
            zip_discard(za);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const
    {
        if (f)
            zip_fclose(f);
    }
};

// A link packed with mode 0120777 has 0xA1FF in the upper half; masked with S_IFMT that leaves
// 0120000, which is S_IFLNK. An entry whose attributes cannot be read, or that was made on another
// system, counts as no link and is unpacked as an ordinary file.
bool isLinkEntry(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        return false;
    // Unix tools keep the mode in the upper half of the external attributes.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Whether `path` lies inside the folder `root` once every link on the way is resolved.
bool insideFolder(const QString& root, const QString& path)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QString canonical = QFileInfo(path).canonicalFilePath();
    // A canonical path is empty when the path does not exist, so callers must pass something that
    // exists; a missing path counts as outside.
    if (canonicalRoot.isEmpty() || canonical.isEmpty())
        return false;
    // The added slash keeps siblings out: with the root "/data/out", the folder "/data/out2"
    // shares the prefix but is not inside.
    return canonical == canonicalRoot || canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

// The path itself when it exists, else its nearest existing parent folder.
QString nearestExisting(QString path)
{
    while (!QFileInfo::exists(path)) {
        const QString up = QFileInfo(path).absolutePath();
        // The root folder is its own parent, so the walk ends there even if nothing on the way
        // exists.
        if (up == path)
            break;
        path = up;
    }
    return path;
}

void extractEntry(zip_t* za, zip_uint64_t index, const QString& target, const QString& entryName)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> zf(zip_fopen_index(za, index, 0));
    if (!zf)
        throw qz::EReadError(qz::tr("Der Eintrag „%1“ des Zip-Archivs kann nicht gelesen werden: %2")
                                 .arg(entryName, QString::fromLocal8Bit(zip_strerror(za))));
    // The data reaches the target only through commit(), so a throw in the loop below leaves the
    // entry uncommitted.
    qz::SaveFile out(target);
    std::vector<char> buf(256 * 1024);
    for (;;) {
        const zip_int64_t n = zip_fread(zf.get(), buf.data(), buf.size());
        if (n < 0)
            throw qz::EReadError(qz::tr("Der Eintrag „%1“ des Zip-Archivs kann nicht gelesen werden: %2")
                                     .arg(entryName, QString::fromLocal8Bit(zip_file_strerror(zf.get()))));
        if (n == 0)
            break;
        // A short write, such as on a full disk, counts as a failure just like a write error.
        if (out.device().write(buf.data(), n) != n)
            throw qz::EFileError(
                qz::tr("Die Datei „%1“ kann nicht geschrieben werden: %2").arg(target, out.device().errorString()));
    }
    out.commit();
}

} // namespace

namespace qz {

bool ZipEntryNameIsSafe(const QString& entryName)
{
    if (entryName.isEmpty() || entryName.startsWith(QLatin1Char('/')) || entryName.startsWith(QLatin1Char('\\')))
        return false;
    if (entryName.size() >= 2 && entryName[1] == QLatin1Char(':'))
        return false; // a drive letter
    if (entryName.contains(QChar(0)))
        return false;
    QString unified = entryName;
    // Both separators are unified before the split, so "a\..\b" is refused just like "a/../b".
    // Only a whole component ".." counts; a name such as "a..b" passes.
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = unified.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace qz

bool ZipFileList(const QStringList& FileList, const QString& ZipFile)
{
    int err = 0;
    // ZIP_TRUNCATE only makes libzip ignore the old content. The file on disk is replaced in
    // zip_close, which is why the early return below can leave it alone.
    ZipPtr za(zip_open(QFile::encodeName(ZipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err));
    if (!za)
        throw qz::EFileError(
            qz::tr("Das Zip-Archiv „%1“ kann nicht angelegt werden: %2").arg(ZipFile, zipErrorText(err)));
    QSet<QString> names;
    int added = 0;
    for (const QString& file : FileList) {
        const QFileInfo fi(file);
        const QString name = fi.fileName();
        if (!fi.isFile()) {
            GlobalLogger()->Warning(
                qz::tr("Die Datei „%1“ existiert nicht und wird nicht gepackt.").arg(file), ZipSender);
            continue;
        }
        // Names are compared in lower case because the archive may be unpacked on a file system
        // that ignores case, where "A.txt" and "a.txt" would be one file.
        if (names.contains(name.toLower())) {
            GlobalLogger()->Warning(
                qz::tr("Eine Datei namens „%1“ ist schon im Archiv: „%2“ wird nicht gepackt.").arg(name, file),
                ZipSender);
            continue;
        }
        // The range 0 to -1 means the whole file. The source is read only in zip_close, so a file
        // that vanishes after this point makes the whole archive fail, not just its own entry.
        zip_source_t* src = zip_source_file(za.get(), QFile::encodeName(file).constData(), 0, -1);
        if (!src || zip_file_add(za.get(), name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // belongs to this function.
            if (src)
                zip_source_free(src);
            GlobalLogger()->Warning(qz::tr("Die Datei „%1“ kann nicht gepackt werden: %2")
                                        .arg(file, QString::fromLocal8Bit(zip_strerror(za.get()))),
                ZipSender);
            continue;
        }
        // The name is recorded only after success, so a file that could not be added does not
        // block a later one of the same name.
        names.insert(name.toLower());
        ++added;
    }
    if (added == 0)
        return false; // the discard keeps an existing archive
    // libzip writes into a temporary file beside the archive and renames it into place.
    if (zip_close(za.get()) != 0)
        throw qz::EFileError(qz::tr("Das Zip-Archiv „%1“ kann nicht geschrieben werden: %2")
                                 .arg(ZipFile, QString::fromLocal8Bit(zip_strerror(za.get()))));
    (void)za.release();
    return true;
}

bool UnzipFile(const QString& ZipFile, const QString& Folder, QStringList* Refused)
{
    int err = 0;
    ZipPtr za(zip_open(QFile::encodeName(ZipFile).constData(), ZIP_RDONLY, &err));
    if (!za)
        throw qz::EFileError(
            qz::tr("Das Zip-Archiv „%1“ kann nicht geöffnet werden: %2").arg(ZipFile, zipErrorText(err)));
    if (!QDir().mkpath(Folder))
        throw qz::EFileError(qz::tr("Der Ordner „%1“ kann nicht angelegt werden.").arg(Folder));
    const QString root = QFileInfo(Folder).absoluteFilePath();
    // Reports a skipped entry in the log and, if the caller asked for it, in the list. The loop
    // goes on afterwards.
    const auto refuse = [&](const QString& name, const QString& why) {
        GlobalLogger()->Warning(
            qz::tr("Der Eintrag „%1“ des Zip-Archivs „%2“ wird nicht entpackt: %3").arg(name, ZipFile, why), ZipSender);
        if (Refused)
            Refused->append(name);
    };
    int extracted = 0;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // libzip converts the name to UTF-8 from the encoding it guesses, which is what the
        // fromUtf8 below relies on.
        const char* raw = zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (!qz::ZipEntryNameIsSafe(name)) {
            refuse(name, qz::tr("der Name führt aus dem Zielordner hinaus"));
            continue;
        }
        if (isLinkEntry(za.get(), zip_uint64_t(i))) {
            refuse(name, qz::tr("der Eintrag ist eine Verknüpfung"));
            continue;
        }
        QString relative = name;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool isFolder = relative.endsWith(QLatin1Char('/'));
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + relative);
        const QString parent = isFolder ? target : QFileInfo(target).absolutePath();
        // The first test comes before mkpath, which would otherwise create folders through a link.
        // If "a" in the root links to "/other", the entry "a/b/c.txt" has "a" as its nearest
        // existing folder, which resolves to "/other" and is refused before "/other/b" is made.
        // The second test checks the complete parent once it exists.
        if (!insideFolder(root, nearestExisting(parent)) || !QDir().mkpath(parent) || !insideFolder(root, parent)) {
            refuse(name, qz::tr("der Zielordner liegt außerhalb oder kann nicht angelegt werden"));
            continue;
        }
        // A folder entry is done once mkpath has made it. It is not counted, so an archive of
        // folders alone gives false.
        if (isFolder)
            continue;
        // The tests above resolve only the parent folder, so a link at the last component needs a
        // test of its own.
        if (QFileInfo(target).isSymLink()) {
            refuse(name, qz::tr("am Ziel liegt eine Verknüpfung"));
            continue;
        }
        extractEntry(za.get(), zip_uint64_t(i), target, name);
        ++extracted;
    }
    return extracted > 0;
}

bool UnzipToTempDir(const QString& ZipFile, const QString& Name)
{
    // No list is passed on, so refused names show up only in the log.
    return UnzipFile(ZipFile, GetTempFileFor(Name));
}
