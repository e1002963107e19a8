#include "qz/qzDevices/core/candb/qzCanTools.h"

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTextCodec.h"
#include "base/qzTranslate.h"
#include "platform/dbcparser/qzDbcParser.h"
#include "platform/os/qzSpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace {

const QLatin1String kCheckFileName("qzTempDbcFile.dbc");

TqzCanTools::Checker& checker()
{
    static TqzCanTools::Checker c;
    return c;
}

// A private folder (mode 0700, unique name) for one check; removed with the object.
class CheckFolder {
public:
    CheckFolder()
        : m_dir(QDir::tempPath() + QStringLiteral("/qzdbccheck-XXXXXX"))
    {
        if (!m_dir.isValid())
            throw qz::EFileError(
                qz::_("Temporärer Ordner für die DBC-Prüfung kann nicht angelegt werden: %1").arg(m_dir.errorString()));
    }
    QString filePath() const { return m_dir.filePath(kCheckFileName); }

private:
    QTemporaryDir m_dir;
};

} // namespace

void TqzCanTools::SetChecker(Checker c)
{
    checker() = std::move(c);
}

bool TqzCanTools::CheckDbcStr(const QString& ADbcConfigStr)
{
    const QString text = qz::crlfText(qz::textLines(ADbcConfigStr));
    CheckFolder folder;
    const QString path = folder.filePath();
    qz::writeFileAtomic(path, text.toUtf8());
    return CheckDbc(path);
}

bool TqzCanTools::CheckDbcText(TDbcFile* DbcObj)
{
    if (!DbcObj)
        throw qz::EArgumentException(qz::_("Keine DBC-Datei zum Prüfen"));
    CheckFolder folder;
    const QString path = folder.filePath();
    DbcObj->SaveToFile(path);
    return CheckDbc(path);
}

bool TqzCanTools::CheckDbc(const QString& ADbcFile)
{
    int32_t answer = 0;
    if (checker())
        answer = checker()(ADbcFile);
    else
        answer = checkDbcFile(QFile::encodeName(ADbcFile).constData());
    return (answer & 0xFF) != 0;
}

bool TqzCanTools::ShowDbcCheckerApp()
{
#ifdef Q_OS_WIN
    const QString program = qz::os::programDir() + QStringLiteral("grelnut.exe");
#else
    const QString program = qz::os::programDir() + QStringLiteral("grelnut");
#endif
    if (QFileInfo(program).isFile())
        QProcess::startDetached(program, {});
    return false;
}
