/*
 * Builds the paths of the program's folders and of the local data archive, and keeps the archive's
 * list of device names. Archive paths are plain concatenations onto the data folder, so they rely
 * on the closing slash that SetDataDir adds. The settings folders are chosen anew by a write test
 * at each call, while the upload and download folders are worked out on first read and then
 * remembered. Device names live in one owned object; they change in memory only, until
 * SaveDataInfo writes them to the XML file in the data folder.
 */
#include "base/vrkGlobalPaths.h"

#include "base/qzException.h"
#include "base/qzStoredSecret.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "base/qzXMLObjectStore.h"
#include "platform/os/qzSpecialFolders.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const char* const kArchiveFolder = "nuvoDevices/";
const char* const kDataInfoFile = "datainfo.xml";
const char* const kDataInfoPath = "DataInfo";
const char* const kWriteProbeFile = "qzTestFile.txt";
// Counted in days from 1899-12-30, the same day zero that DeviceDataDir adds to; the fraction is
// the time of day.
constexpr TDateTime kYear2000 = 36526.0; // 2000-01-01 00:00

} // namespace

namespace qz {

// The answer comes from a real write, so a full disk counts as not writable too. An empty name,
// which userSettingsDir passes when its folder could not be made, gives false.
bool isFolderWritable(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QString probe = QDir(folder).filePath(QLatin1String(kWriteProbeFile));
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // write() may only fill QFile's buffer; flush() makes a disk error show up here. The 5 is four
    // letters and the line end.
    const bool written = f.write("Test\n") == 5 && f.flush();
    f.close();
    // Runs after a failed write as well, so that no probe file is left behind. The file is closed
    // first because some platforms refuse to delete an open one.
    const bool removed = QFile::remove(probe);
    return written && removed;
}

} // namespace qz

TvrkGlobalDataInfo::TvrkGlobalDataInfo(QObject* parent)
    : TPersistent(parent)
{
}

TvrkGlobalPaths::TvrkGlobalPaths(const QString& projectUrl, QObject* parent)
    : TPersistent(parent)
    , m_projectUrl(projectUrl)
    , m_dataInfo(new TvrkGlobalDataInfo(this))
{
    const QString common = qz::os::publicDocumentsDir();
    if (!common.isEmpty()) {
        SetDataDir(common + QLatin1String(kArchiveFolder) + QStringLiteral("Data"));
        m_logDir = common + QLatin1String(kArchiveFolder) + QStringLiteral("Log");
    }
}

TvrkGlobalPaths::~TvrkGlobalPaths() = default;

// A path set by the caller wins over the default; setting an empty one brings the default back at
// the next read.
QString TvrkGlobalPaths::DocumentsUploadDir()
{
    if (m_documentsUploadDir.isEmpty())
        m_documentsUploadDir = qz::GetDataDir(m_projectUrl, QStringLiteral("upload"), true);
    return m_documentsUploadDir;
}

QString TvrkGlobalPaths::DocumentsDownloadDir()
{
    if (m_documentsDownloadDir.isEmpty())
        m_documentsDownloadDir = qz::GetDataDir(m_projectUrl, QStringLiteral("download"), true);
    return m_documentsDownloadDir;
}

// Names already loaded stay in memory when the folder changes; LoadDataInfo has to run to read
// those of the new folder.
void TvrkGlobalPaths::SetDataDir(const QString& v)
{
    m_dataDir = qz::os::withTrailingSlash(v);
}

// An exception and a failed write test share one fallback, because the cleared candidate fails the
// test too. An error from the fallback itself goes on to the caller.
QString TvrkGlobalPaths::userSettingsDir(const QString& sub) const
{
    QString candidate;
    try {
        candidate = qz::GetLocalDir(m_projectUrl, sub);
    } catch (const qz::Exception&) {
        candidate.clear(); // cannot be made: fall back below
    }
    if (qz::isFolderWritable(candidate))
        return candidate;
    return qz::GetDataDir(m_projectUrl, sub, true);
}

QString TvrkGlobalPaths::SettingsFilePath() const
{
    return userSettingsDir(QStringLiteral("settings"));
}

QString TvrkGlobalPaths::DesktopFilePath() const
{
    return userSettingsDir(QStringLiteral("desktops"));
}

QString TvrkGlobalPaths::ReportsFilePath() const
{
    return qz::GetGlobalDir(m_projectUrl, QStringLiteral("reports"));
}

QString TvrkGlobalPaths::DeviceDataDir(const QString& aDeviceSerial, TDateTime aDate, const QString& aTag) const
{
    // Serial and tag come from the device (or a cloud server): each must stay one folder inside
    // the archive. An empty serial keeps the archive's own folder.
    if (!aDeviceSerial.isEmpty())
        qz::RequireSafePathElement(aDeviceSerial, qz::_("Seriennummer"));
    // Serial 12345, tag B7 and date 45292.75 give "Archive/12345/B7/20240101/" below the data
    // folder.
    QString dir = m_dataDir + QStringLiteral("Archive/") + aDeviceSerial + QLatin1Char('/');
    if (m_useTagSubdirs && !aTag.isEmpty()) {
        // Checked only when it becomes part of the path: with tag folders off, the tag is ignored
        // whatever it holds.
        qz::RequireSafePathElement(aTag, qz::_("Kennung"));
        dir += aTag + QLatin1Char('/');
    }
    // Strictly later: 36526.0 itself gets no day folder, nor does an unset date of 0.
    if (aDate > kYear2000) {
        // Rounding down drops the time of day, so recordings of one day share a folder.
        const QDate day = QDate(1899, 12, 30).addDays(qint64(std::floor(aDate)));
        dir += day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('/');
    }
    return dir;
}

QString TvrkGlobalPaths::DeviceTriggerDir() const
{
    return m_dataDir + QStringLiteral("Trigger/");
}

// mkpath also succeeds when the folder is already there, so repeated calls do no harm and a
// deleted folder comes back.
QString TvrkGlobalPaths::CalculatedDataDir() const
{
    const QString dir = m_dataDir + QStringLiteral("Calculated/");
    if (!QDir().mkpath(dir))
        throw qz::EFileError(qz::_("Der Ordner \"%1\" kann nicht angelegt werden.").arg(dir));
    return dir;
}

bool TvrkGlobalPaths::FileExistsInArchive(const QString& aFilename, QString& RealFilename)
{
    if (!aFilename.isEmpty() && QFileInfo(aFilename).isFile()) {
        RealFilename = aFilename;
        return true;
    }
    const QFileInfo info(aFilename);
    const QString suffix = info.suffix();
    // Cuts only the last extension: "run.1.dat" becomes "run.1" and is then looked up as
    // "run.1.ylf". A name such as ".dat" is all suffix and stays whole, giving ".dat.ylf".
    const QString base = suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix
        ? aFilename
        : aFilename.left(aFilename.size() - suffix.size() - 1);
    const QString ylf = base + QStringLiteral(".ylf");
    if (!aFilename.isEmpty() && QFileInfo(ylf).isFile()) {
        RealFilename = ylf;
        return true;
    }
    RealFilename.clear();
    return false;
}

void TvrkGlobalPaths::AddDataDevice(const QString& aDeviceSerial, const QString& aDeviceName)
{
    qz::setListValue(m_dataInfo->Devices(), aDeviceSerial, aDeviceName);
}

QString TvrkGlobalPaths::GetDataDeviceName(const QString& aDeviceSerial) const
{
    const QString name = qz::listValue(m_dataInfo->Devices(), aDeviceSerial);
    return name.isEmpty() ? aDeviceSerial : name;
}

QString TvrkGlobalPaths::TranslateDataDir(const QString& Dirname)
{
    static const struct {
        const char* folder;
        const char* display;
    } names[] = {
        { "Archive", qz::N_("Archiv") },
        { "Calculated", qz::N_("Berechnet") },
        { "Trigger", qz::N_("Trigger") },
        { "Export", qz::N_("Export") },
    };
    for (const auto& n : names) {
        if (Dirname.compare(QLatin1String(n.folder), Qt::CaseInsensitive) == 0)
            return qz::_(n.display);
    }
    return Dirname;
}

QString TvrkGlobalPaths::DataInfoFileName() const
{
    return m_dataDir + QLatin1String(kDataInfoFile);
}

// Clearing on failure keeps the names of a previous data folder from showing up under the new one.
void TvrkGlobalPaths::LoadDataInfo()
{
    // A file that cannot be read gives no names: the store has logged why and keeps the file, which
    // the next save moves aside.
    if (!LoadObjectFromFile(m_dataInfo, QLatin1String(kDataInfoPath), DataInfoFileName()))
        m_dataInfo->Devices().clear();
}

// An emptied list is still written when the file exists; otherwise removed names would return at
// the next load.
void TvrkGlobalPaths::SaveDataInfo()
{
    // An archive that was never used gets no folder just for an empty list.
    if (m_dataInfo->Devices().isEmpty() && !QFileInfo::exists(DataInfoFileName()))
        return;
    if (!QDir().mkpath(m_dataDir))
        throw qz::EFileError(qz::_("Der Ordner \"%1\" kann nicht angelegt werden.").arg(m_dataDir));
    if (!SaveObjectToFile(m_dataInfo, QLatin1String(kDataInfoPath), DataInfoFileName()))
        throw qz::EFileError(qz::_("Die Datei \"%1\" kann nicht geschrieben werden.").arg(DataInfoFileName()));
}
