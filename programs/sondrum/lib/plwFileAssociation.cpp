/*
 * Ties the recorded file types to a program by writing three text files for the current user, and
 * undoes that again. Registration builds the MIME package and the desktop entry from the one table
 * in FileAssociations(), then edits mimeapps.list, which other programs share, line by line;
 * removal deletes the first two and filters the third. Both end by running the desktop's cache
 * tools. No state is kept in memory: the query for an existing registration looks at the files on
 * disk each time.
 */
#include "programs/sondrum/lib/plwFileAssociation.h"

#include "base/qzLog.h"
#include "base/qzSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace sondrum {

namespace {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString xmlEscaped(const QString& s)
{
    return s.toHtmlEscaped();
}

// Creates the folder first, since a new user account may lack it. An exception from the write ends
// here: it becomes false, with its text in the log and, if `error` is not null, there too.
bool writeText(const QString& path, const QString& text, QString* error)
{
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        qz::writeFileAtomic(path, text.toUtf8());
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

// A missing file reads as empty text, so editing a mimeapps.list that does not exist yet starts
// from nothing.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// mimeapps.list without our types in [Default Applications], and with them when `add`.
QString editedMimeApps(const QString& text, bool add)
{
    QStringList out;
    QStringList types;
    for (const FileAssociation& a : FileAssociations())
        types << a.mimeType;
    // inDefaults tells whether the current line lies in [Default Applications]; sawDefaults
    // remembers whether that section turned up at all, which decides below if it must be created.
    bool inDefaults = false;
    bool sawDefaults = false;
    auto addOurs = [&] {
        if (add)
            for (const QString& t : types)
                out << t + QLatin1Char('=') + QString::fromLatin1(kDesktopFileName);
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            // A new header closes the section before it, so our lines go in at the end of the
            // defaults, ahead of this header.
            if (inDefaults)
                addOurs();
            inDefaults = t == QLatin1String("[Default Applications]");
            sawDefaults = sawDefaults || inDefaults;
            out << line;
            continue;
        }
        // Compares the key before "=". "application/x-ylf=other.desktop" is dropped here whatever
        // its handler, so registering twice leaves one line per type. The same key in another
        // section is kept.
        if (inDefaults && types.contains(t.section(QLatin1Char('='), 0, 0).trimmed()))
            continue;
        out << line;
    }
    // Text ending in a line break splits into a last empty piece. Dropping trailing blanks lets
    // our lines follow directly and leaves a single line break at the end of the file.
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    // When the defaults are the last section, no later header has triggered the insertion, so it
    // happens here.
    if (inDefaults)
        addOurs();
    else if (!sawDefaults && add) {
        out << QStringLiteral("[Default Applications]");
        addOurs();
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void refreshDesktopCaches()
{
    // Best effort: without the tools the desktop still reads the files.
    const QString mime = dataHome() + QStringLiteral("/mime");
    const QString apps = dataHome() + QStringLiteral("/applications");
    for (const auto& [program, folder] : { std::pair { QStringLiteral("update-mime-database"), mime },
             std::pair { QStringLiteral("update-desktop-database"), apps } }) {
        if (QStandardPaths::findExecutable(program).isEmpty() || !QFileInfo::exists(folder))
            continue;
        QProcess p;
        p.start(program, { folder });
        // Blocks the caller for up to 20 seconds per tool; one that hangs is killed so that it
        // cannot hold up the program further.
        if (!p.waitForFinished(20000))
            p.kill();
    }
}

} // namespace

const QList<FileAssociation>& FileAssociations()
{
    static const QList<FileAssociation> list {
        { QStringLiteral("ylf"), QStringLiteral("application/x-ylf"), QStringLiteral("Travenor Ylf file format") },
        { QStringLiteral("ylfz"), QStringLiteral("application/x-ylfz"), QStringLiteral("Travenor Ylfz file format") },
    };
    return list;
}

QString DesktopFilePath()
{
    return dataHome() + QStringLiteral("/applications/") + QString::fromLatin1(kDesktopFileName);
}

QString MimePackagePath()
{
    return dataHome() + QStringLiteral("/mime/packages/") + QString::fromLatin1(kMimePackageName);
}

QString MimeAppsListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

QString DesktopExecLine(const QString& programPath)
{
    // Inside the quoted argument ", `, $ and \ take a backslash; the entry's string value then
    // doubles every backslash once more. A "%" would start a field code: it is written "%%".
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // Has to follow the loop so that the backslashes added there are doubled as well: /opt/a$b
    // becomes /opt/a\$b and then /opt/a\\$b. A backslash in the path itself ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // The field code is appended after the loop, so its "%" stays single.
    return QLatin1Char('"') + quoted + QStringLiteral("\" %f");
}

bool RegisterFileAssociations(const QString& programPath, QString* error)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    QString types;
    for (const FileAssociation& a : FileAssociations()) {
        // The three values go into one arg() call, which replaces all places in a single pass; a
        // "%" inside a value is not taken for a place marker.
        xml += QStringLiteral("  <mime-type type=\"%1\">\n    <comment>%2</comment>\n    <glob pattern=\"*.%3\"/>\n"
                              "  </mime-type>\n")
                   .arg(a.mimeType, xmlEscaped(a.description), a.extension);
        types += a.mimeType + QLatin1Char(';');
    }
    xml += QStringLiteral("</mime-info>\n");
    // Here the single arg() call matters too: the Exec value ends in "%f" and may hold "%%" from
    // the path.
    const QString desktop = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Travenor YLF - Tool\n"
                                           "Comment=Travenor Ylf file format\n"
                                           "Exec=%1\n"
                                           "MimeType=%2\n"
                                           "Terminal=false\n"
                                           "Categories=Utility;\n")
                                .arg(DesktopExecLine(programPath), types);
    // The first failed write stops the rest, so `error` keeps its reason. mimeapps.list comes last
    // and therefore names the desktop entry only once that has been written.
    const bool ok = writeText(MimePackagePath(), xml, error) && writeText(DesktopFilePath(), desktop, error)
        && writeText(MimeAppsListPath(), editedMimeApps(readText(MimeAppsListPath()), true), error);
    refreshDesktopCaches();
    return ok;
}

bool RemoveFileAssociations(QString* error)
{
    bool ok = true;
    // A file that is already gone counts as removed. A failed deletion puts the path into `error`
    // and the loop goes on with the next file.
    for (const QString& path : { MimePackagePath(), DesktopFilePath() })
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            ok = false;
            if (error)
                *error = path;
        }
    // Without this check, removal would create a mimeapps.list where there was none. The write
    // stands left of "&& ok" so that it runs even after a failed deletion.
    if (QFileInfo::exists(MimeAppsListPath()))
        ok = writeText(MimeAppsListPath(), editedMimeApps(readText(MimeAppsListPath()), false), error) && ok;
    refreshDesktopCaches();
    return ok;
}

bool IsFileAssociationRegistered(const QString& extension)
{
    if (!QFileInfo::exists(DesktopFilePath()))
        return false;
    // The closing quote belongs to the search text: it keeps "ylf" from matching the entry of
    // "ylfz".
    return readText(MimePackagePath()).contains(QStringLiteral("pattern=\"*.%1\"").arg(extension));
}

} // namespace sondrum
