#include "base/qzSaveFile.h"

#include "base/qzTranslate.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace qz {

namespace {

QString errorText(const QFileDevice& f)
{
    const QString e = f.errorString();
    return e.isEmpty() ? QStringLiteral("unbekannter Fehler") : e;
}

int& failureSeam()
{
    static int errnoValue = 0;
    return errnoValue;
}

} // namespace

void setSaveFileFailureForTests(int errnoValue)
{
    failureSeam() = errnoValue;
}

SaveFile::SaveFile(const QString& path)
    : m_path(path)
    , m_file(path)
{
    // Never fall back to writing the target directly: that would destroy the old file on failure.
    m_file.setDirectWriteFallback(false);
    if (!m_file.open(QIODevice::WriteOnly))
        throw EFileError(
            qz::_("Die Datei %1 kann nicht zum Schreiben geöffnet werden: %2").arg(path, errorText(m_file)));
}

SaveFile::~SaveFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

void SaveFile::commit()
{
    if (!m_file.isOpen())
        throw EFileError(qz::_("Die Datei %1 ist nicht zum Schreiben geöffnet").arg(m_path));
    if (const int e = failureSeam()) {
        m_file.cancelWriting();
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2")
                             .arg(m_path, QString::fromLocal8Bit(std::strerror(e))));
    }
    // The cause of a failed write (a full disk: "No space left on device") is known only until
    // commit() closes the file, which clears it: take it first.
    // A file that was not written whole never replaces the old one.
    if (m_file.error() != QFileDevice::NoError || !m_file.flush()) {
        const QString cause = errorText(m_file);
        m_file.cancelWriting();
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2").arg(m_path, cause));
    }
    if (!m_file.commit())
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2").arg(m_path, errorText(m_file)));
}

void writeFileAtomic(const QString& path, const QByteArray& data)
{
    SaveFile f(path);
    if (f.device().write(data) != data.size())
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, f.device().errorString()));
    f.commit();
}

void writeFileAtomic(const QString& path, const std::function<void(QIODevice&)>& write)
{
    SaveFile f(path);
    if (write)
        write(f.device());
    f.commit();
}

QString moveFileAside(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink())
        return {};
    const QString bak = path + QStringLiteral(".bak");
    std::error_code ec;
    // rename() replaces an older backup in one step.
    std::filesystem::rename(QFile::encodeName(path).toStdString(), QFile::encodeName(bak).toStdString(), ec);
    if (ec)
        throw EFileError(qz::_("Die Datei %1 kann nicht nach %2 verschoben werden: %3")
                             .arg(path, bak, QString::fromLocal8Bit(ec.message().c_str())));
    return bak;
}

} // namespace qz
