#include "qz/qzDevices/core/sftp/qzNuvoFTPClient.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/sftp/qzNuvoNetHelper.h"

#include <QDir>

TqzNuvoFTPClientBase::TqzNuvoFTPClientBase(QObject* owner)
    : TPersistent(owner)
    , m_owner(owner)
{
}

TqzNuvoFTPClientBase::~TqzNuvoFTPClientBase() = default;

bool TqzNuvoFTPClientBase::Download(const QString& remoteFile, const QString& localDir)
{
    QString dir = QDir::fromNativeSeparators(localDir);
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Only the name's last part becomes the local name, so no remote text can point elsewhere.
    const QString name = TqzNuvoNetHelper::ExtractUnixFilename(remoteFile);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        GlobalLogger()->Error(qz::Format(qz::_("Ungültiger Dateiname für den Download: %s"), remoteFile));
        return false;
    }
    try {
        qz::SaveFile file(dir + name);
        if (!Download(remoteFile, file.device()))
            return false; // the temporary file goes, the target stays as it was
        file.commit();
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}
