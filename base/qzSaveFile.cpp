#include "base/qzSaveFile.h"

#include "base/qzTranslate.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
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

// The cause of a failed write: the system's text for the errno it left (Qt's own text is at times
// only "Unknown error" when a buffered write fails), else the file's text.
QString writeFailure(const QFileDevice& f, int error)
{
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : errorText(f);
}

// Writes through to the temporary file and keeps the cause of the first write that failed: the
// file itself forgets it when commit() closes it ("Unknown error" instead of a full disk).
class CauseKeeper final : public QIODevice {
public:
    explicit CauseKeeper(QSaveFile& file)
        : m_file(file)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    const QString& cause() const { return m_cause; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // A write the system takes only in part (the last free blocks of a disk) says nothing;
        // the next one for the rest names the cause.
        qint64 done = 0;
        while (done < len) {
            errno = 0;
            const qint64 n = m_file.write(data + done, len - done);
            const int error = errno;
            if (n <= 0) {
                if (m_cause.isEmpty()) {
                    m_cause = writeFailure(m_file, error);
                    setErrorString(m_cause);
                }
                return done > 0 ? done : -1;
            }
            done += n;
        }
        return done;
    }

private:
    QSaveFile& m_file;
    QString m_cause;
};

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
    m_device = std::make_unique<CauseKeeper>(m_file);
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
    // commit() closes the file, which clears it: take it first. A file that was not written whole
    // never replaces the old one.
    QString cause = static_cast<CauseKeeper&>(*m_device).cause();
    // A flush that the system takes only in part names no cause; the second one, for the rest,
    // does.
    for (int attempt = 0; cause.isEmpty() && attempt < 2; ++attempt) {
        errno = 0;
        const bool flushed = m_file.flush();
        const int error = errno;
        if (!flushed && attempt == 1)
            cause = writeFailure(m_file, error);
    }
    if (!cause.isEmpty()) {
        m_file.cancelWriting();
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2").arg(m_path, cause));
    }
    if (!m_file.commit())
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2").arg(m_path, errorText(m_file)));
}

namespace {

// A temporary file beside the target, renamed over it without a sync.
void writeRebuildable(const QString& path, const QByteArray& data)
{
    if (const int e = failureSeam())
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(e))));
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        throw EFileError(qz::_("Die Datei %1 kann nicht zum Schreiben geöffnet werden: %2").arg(path, errorText(tmp)));
    qint64 done = 0;
    while (done < data.size()) {
        errno = 0;
        const qint64 n = tmp.write(data.constData() + done, data.size() - done);
        const int error = errno;
        if (n <= 0)
            throw EFileError(
                qz::_("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, writeFailure(tmp, error)));
        done += n;
    }
    errno = 0;
    if (!tmp.flush())
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, writeFailure(tmp, errno)));
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
        | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    tmp.close();
    std::error_code ec;
    std::filesystem::rename(
        std::filesystem::path(tmp.fileName().toStdU16String()), std::filesystem::path(path.toStdU16String()), ec);
    if (ec)
        throw EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden: %2")
                             .arg(path, QString::fromLocal8Bit(ec.message().c_str())));
    tmp.setAutoRemove(false);
}

} // namespace

void writeFileAtomic(const QString& path, const QByteArray& data, Durability durability)
{
    if (durability == Durability::Rebuildable) {
        writeRebuildable(path, data);
        return;
    }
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
