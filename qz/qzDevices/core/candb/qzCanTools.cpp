/*
 * Checks CAN databases by handing a DBC file to the parser library and turning the answer into yes
 * or no. Text and documents are first written into a temporary folder that lives for one check,
 * then take the same path as a file given by name. A replaceable function, held in one static
 * variable, can stand in for the library; while it is set it answers alone and no reasons are
 * gathered. Starting the checker program is independent of the checks.
 */
#include "qz/qzDevices/core/candb/qzCanTools.h"

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/dbcparser/qzDbcParser.h"
#include "platform/os/qzSpecialFolders.h"
#include "platform/os/qzTextCodec.h"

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

bool TqzCanTools::CheckDbcText(TDbcFile* DbcObj, QStringList* reasons)
{
    if (!DbcObj)
        throw qz::EArgumentException(qz::_("Keine DBC-Datei zum Prüfen"));
    // The folder object must outlive the check: its destructor removes the file, also when writing
    // or checking throws.
    CheckFolder folder;
    const QString path = folder.filePath();
    if (!DbcObj->SaveToFile(path))
        return false;
    return CheckDbc(path, reasons);
}

bool TqzCanTools::CheckDbc(const QString& ADbcFile, QStringList* reasons)
{
    // The mask looks at the low byte alone, so an answer of 0x100 counts as no and 0x101 as yes.
    // `reasons` stays untouched on this path.
    if (checker())
        return (checker()(ADbcFile) & 0xFF) != 0;
    if (!reasons)
        return (checkDbcFile(QFile::encodeName(ADbcFile).constData()) & 0xFF) != 0;
    // The same check, with the reasons it finds.
    QFile file(ADbcFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *reasons << qz::_("Datei \"%1\" kann nicht gelesen werden: %2").arg(ADbcFile, file.errorString());
        return false;
    }
    const QByteArray text = file.readAll();
    dbc::Parser parser;
    parser.setLog(nullptr);
    const bool ok = parser.parse(std::string_view(text.constData(), size_t(text.size())), true) != nullptr;
    for (const dbc::Diagnostic& d : parser.diagnostics()) {
        // Diagnostics of another severity are skipped, so they do not show up as reasons for a
        // refusal.
        if (d.severity != dbc::Severity::Error)
            continue;
        // The position is put in front when the parser gives a line number above 0; otherwise the
        // bare message stands.
        const QString what = QString::fromStdString(d.message);
        *reasons << (d.line > 0 ? qz::_("Zeile %1, Spalte %2: %3").arg(d.line).arg(d.column).arg(what) : what);
    }
    return ok;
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
