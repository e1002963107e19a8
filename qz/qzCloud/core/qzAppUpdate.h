#pragma once

// The program update check: the update information ("update.txt": KEY=VALUE lines, keys found
// without regard to case, the first match counts), the release notes and the installer, fetched
// over HTTPS from <base>/dist/installs/<program folder>/. An installer is only ever handed on when
// its signed manifest ("<installer>.manifest": VERSION=<build> and SHA256=<hex of the installer>,
// with the detached Ed25519 signature of those bytes in "<installer>.manifest.sig") verifies
// against the publisher key the program passes in, names the installer's hash and a version newer
// than the running program; anything else is deleted.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace qz::http {
struct ProxySettings;
}

// The value of `key` in KEY=VALUE lines (case-insensitive, first match, lines without "=" ignored);
// a null string when missing.
QString UpdateInfoValue(const QStringList& lines, const QString& key);
// The lines of an update information text (CR LF or LF).
QStringList UpdateInfoLines(const QByteArray& text);

// The name of a file named by the server, reduced to a plain base name that stays inside the
// download folder: "../../evil" becomes "evil"; "", "." and ".." become "".
QString SafeDownloadName(const QString& serverName);

// Verifies the detached Ed25519 signature (64 raw bytes) of `filePath` in `signaturePath` against
// the public key in PEM form. False, with a German reason in `error`, on any failure.
bool VerifyDetachedSignature(
    const QString& filePath, const QString& signaturePath, const QByteArray& publicKeyPem, QString* error = nullptr);

// Checks a manifest whose signature verified: its SHA256 must be that of the installer and its
// VERSION newer than `runningVersion`. False, with a German reason in `error`, otherwise; the
// version in `version` when true.
bool CheckUpdateManifest(
    const QByteArray& manifest, const QString& installerPath, int runningVersion, int* version, QString* error);

class TqzRodezidtionUpdater {
public:
    TqzRodezidtionUpdater();

    // Base of every request; only "https://" addresses are used (anything else: no request).
    QString HTTPUrl;
    QString FTPPathStored = QStringLiteral("dist/installs");
    QString RodezidtionName = QStringLiteral("bexu");
    QString FTPUpdateInfoFilename = QStringLiteral("update.txt");
    int RodezidtionVersion = 0;
    QString RodezidtionProgramVersion;
    QString ProxyServer;
    int ProxyPort = 0;
    QString ProxyUsername;
    QString ProxyPassword;
    // Extra trusted authority (tests); empty: the system's authorities only.
    QString CaFile;
    // Publisher key (PEM) that an installer's signature must verify against.
    QByteArray PublisherKeyPem;
    // Local download folder; empty: the per-user cache folder (Travenor/.temp./<program folder>).
    QString DownloadFolder;

    // Results of a check.
    int ServerVersion = 0;
    QString ServerProgramVersion;
    QString ServerInstallFilename;
    QStringList ServerUpdateInfoText;

    // The server folder: the stored path + "/" + the program folder.
    QString FTPPath() const { return FTPPathStored + QLatin1Char('/') + RodezidtionName; }
    // <HTTPUrl>/<server folder>
    QString ServerFolderUrl() const;
    QString InstallFileUrl() const { return ServerFolderUrl() + QLatin1Char('/') + ServerInstallFilename; }
    bool BaseUrlAccepted() const;

    void ReadUpdateInfoFile();
    bool UpdateAvailable();
    // Fetches the installer into the download folder (an existing file of that name is deleted
    // first). Empty on failure.
    QString DownloadUpdate();
    // Fetches "<installer>.manifest" and its signature and checks the downloaded installer
    // against them (CheckUpdateManifest with RodezidtionVersion); ServerVersion becomes the signed
    // version. On failure the installer is deleted; `error` tells why. Manifest and signature are
    // never kept.
    bool VerifyDownload(const QString& localFile, QString* error);
    QString LocalDownloadFolder() const;

private:
    bool request(const QString& url, QByteArray* body, const QString& toFile, int* status = nullptr);
};

// Reads the program's own version from its update information resource, sets up the updater and
// runs one check. Showing the results is left to the hooks, which the window layer fills.
class TvrkUpdate {
public:
    // `resourceText`: the content of the program's update information (the ":/updatefile"
    // resource when null).
    explicit TvrkUpdate(const QByteArray& resourceText = QByteArray());

    TqzRodezidtionUpdater Updater;
    int UpdateVersion = 10000;
    QString UpdateFileVersion;
    bool SilentSearch = false;

    // Called when a newer build exists (the update dialog), or when none was found and the check
    // is not silent.
    std::function<void(TqzRodezidtionUpdater&)> OnUpdateFound;
    std::function<void()> OnNothingFound;

    void DoUpdate();

    // The update information the build carries.
    static QByteArray ProgramUpdateResource();
};
