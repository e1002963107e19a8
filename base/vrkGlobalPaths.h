#pragma once

// The folders of the main program and of its local data archive, and the archive's device names.
//
// Paths use "/" and folder results end in "/". The archive lies below the public documents
// folder (platform/os) in "nuvoDevices/Data/":
//
//   <DataDir>Archive/<serial>/[<tag>/][<YYYYMMDD>/]   recorded files of one device
//   <DataDir>Trigger/   <DataDir>Calculated/          trigger files, computed files
//   <DataDir>datainfo.xml                             device names ("DataInfo" path)

#include "base/qzPersistent.h"
#include "base/qzTypes.h"

#include <QString>
#include <QStringList>

// Device names of the archive: "serial=name" lines.
class TvrkGlobalDataInfo : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QStringList Devices MEMBER m_devices)
public:
    explicit TvrkGlobalDataInfo(QObject* parent = nullptr);
    QStringList& Devices() { return m_devices; }
    const QStringList& Devices() const { return m_devices; }

private:
    QStringList m_devices;
};

class TvrkGlobalPaths : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString DocumentsUploadDir READ DocumentsUploadDir WRITE SetDocumentsUploadDir)
    Q_PROPERTY(QString DocumentsDownloadDir READ DocumentsDownloadDir WRITE SetDocumentsDownloadDir)
    Q_PROPERTY(bool UseTagSubdirs READ UseTagSubdirs WRITE SetUseTagSubdirs)
    Q_PROPERTY(QString DataDir READ DataDir WRITE SetDataDir)
    Q_PROPERTY(QString LogDir READ LogDir WRITE SetLogDir)

public:
    // `projectUrl`: the program's project folder name, a dotted identifier.
    explicit TvrkGlobalPaths(const QString& projectUrl, QObject* parent = nullptr);
    ~TvrkGlobalPaths() override;

    QString ProjectUrl() const { return m_projectUrl; }

    // Reading while empty sets the folder below the documents folder (created) and gives it.
    QString DocumentsUploadDir();
    void SetDocumentsUploadDir(const QString& v) { m_documentsUploadDir = v; }
    QString DocumentsDownloadDir();
    void SetDocumentsDownloadDir(const QString& v) { m_documentsDownloadDir = v; }
    bool UseTagSubdirs() const { return m_useTagSubdirs; }
    void SetUseTagSubdirs(bool v) { m_useTagSubdirs = v; }
    QString DataDir() const { return m_dataDir; }
    // Adds the final "/" when it is missing.
    void SetDataDir(const QString& v);
    QString LogDir() const { return m_logDir; }
    void SetLogDir(const QString& v) { m_logDir = v; }

    TvrkGlobalDataInfo* DataInfo() const { return m_dataInfo; }

    // The settings and desktop-layout folders: below the user's roaming data when that folder can
    // be written (checked on every call), else below the documents folder (created). EFileError
    // when neither can be made.
    QString SettingsFilePath() const;
    QString DesktopFilePath() const;
    // Below the common data (created).
    QString ReportsFilePath() const;

    // <DataDir>Archive/<serial>/, then <tag>/ when UseTagSubdirs is on and the tag is not empty,
    // then <YYYYMMDD>/ when aDate lies after 2000-01-01 00:00. Not created.
    QString DeviceDataDir(const QString& aDeviceSerial, TDateTime aDate, const QString& aTag) const;
    QString DeviceTriggerDir() const; // not created
    QString CalculatedDataDir() const; // created (EFileError when it cannot be)

    // True with RealFilename = aFilename when that file exists; else true with the name whose
    // extension is ".ylf" when that one exists; else false with RealFilename empty.
    static bool FileExistsInArchive(const QString& aFilename, QString& RealFilename);

    // Sets the device name of a serial number (an empty name removes the entry).
    void AddDataDevice(const QString& aDeviceSerial, const QString& aDeviceName);
    // The stored name, or the serial number itself when there is none.
    QString GetDataDeviceName(const QString& aDeviceSerial) const;

    // The display name of an archive folder ("Archive" -> "Archiv", ...); others unchanged.
    static QString TranslateDataDir(const QString& Dirname);

    // DataInfo from and to <DataDir>datainfo.xml, path "DataInfo". A file that cannot be read
    // gives an empty list (the reason is logged, the file kept); a failed save raises EFileError.
    QString DataInfoFileName() const;
    void LoadDataInfo();
    void SaveDataInfo();

private:
    QString userSettingsDir(const QString& sub) const;

    QString m_projectUrl;
    QString m_documentsUploadDir;
    QString m_documentsDownloadDir;
    QString m_dataDir;
    TvrkGlobalDataInfo* m_dataInfo; // owned (child)
    QString m_logDir;
    bool m_useTagSubdirs = true;
};

namespace qz {

// The candidate folder counts as writable when it exists and a file "qzTestFile.txt" holding the
// line "Test" can be written into it and deleted again.
bool isFolderWritable(const QString& folder);

} // namespace qz
