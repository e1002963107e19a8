#pragma once

// The device file client: one operation per file action. Every operation reports failure as
// false and logs the reason at error level; nothing raises out of a file client.

#include "base/qzPersistent.h"
#include "base/qzTypes.h"

#include <QIODevice>
#include <QString>
#include <QVector>

#include <memory>

enum TqzRemoteItemType { ditFile, ditDirectory, ditSymbolicLink, ditSocket, ditCharDev, ditBlockDev, ditFIFO };

// One entry of a remote folder.
struct TqzRemoteItem {
    QString FileName;
    qint64 Size = 0;
    TDateTime ModifiedDate = 0; // local time
    TqzRemoteItemType ItemType = ditFile;
};
using TqzRemoteItems = QVector<TqzRemoteItem>;

class TqzNuvoFTPClientBase : public TPersistent {
    Q_OBJECT
public:
    // `owner`: the SCPI client that owns this file client (not owned here).
    explicit TqzNuvoFTPClientBase(QObject* owner = nullptr);
    ~TqzNuvoFTPClientBase() override;

    QObject* Owner() const { return m_owner; }

    virtual bool Connect(const QString& host, const QString& user, const QString& password) = 0;
    virtual bool Connected() const = 0;
    virtual void Disconnect() = 0;
    virtual bool ChangeDirectory(const QString& remoteDir) = 0;
    virtual QString CurrentDirectory() const = 0;
    virtual bool ListDirectory() = 0;
    virtual std::unique_ptr<TqzRemoteItems> GetDirectoryListing() const = 0;
    // Uploads a local file into the current folder under its own name, replacing a file there.
    virtual bool Upload(const QString& localFile) = 0;
    // Uploads the stream's content to the remote path exactly as given.
    virtual bool Upload(QIODevice& source, const QString& remoteFile) = 0;
    // Downloads a file of the current folder into a local folder: the bytes stream into a
    // temporary file beside the target, which takes the target's name only when the transfer is
    // complete (a failed transfer leaves an existing file as it was).
    virtual bool Download(const QString& remoteFile, const QString& localDir);
    // Downloads a file of the current folder into a stream.
    virtual bool Download(const QString& remoteFile, QIODevice& target) = 0;
    virtual bool Delete(const QString& remoteDir, const QString& fileName) = 0;
    // Removes parent + name + "/" (the parent carries its trailing "/").
    virtual bool RmDir(const QString& remoteParent, const QString& name) = 0;
    virtual bool Rename(const QString& remoteDir, const QString& fileName, const QString& newName) = 0;

private:
    QObject* m_owner; // not owned
};
