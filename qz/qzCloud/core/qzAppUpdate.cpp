/*
 * Finds, downloads and checks program updates from an https server. DoUpdate reads the server's
 * key=value update information and compares its version with the running one; a newer version goes
 * to the OnUpdateFound handler together with the updater. The steps share the updater's Server
 * fields, so the information must be read before DownloadUpdate can name the installer, and
 * VerifyDownload then takes the path that DownloadUpdate returned. The installer is accepted
 * through a chain: the publisher key signs the manifest, and the manifest carries the installer's
 * SHA-256 and version.
 */
#include "qz/qzCloud/core/qzAppUpdate.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzCloud/http/qzHttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

QStringList UpdateInfoLines(const QByteArray& text)
{
    // Both line ends are accepted: "A\r\nB\r\n" splits into "A\r", "B\r" and "", and ends as "A",
    // "B".
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // Drops just the one empty entry that a final line break, or empty input, leaves behind; blank
    // lines before it stay, which matters for the notes text.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The first line with the key wins, and the key's case and surrounding spaces don't count: "
// version = 12 " gives "12" for VERSION. Splitting at the first '=' keeps later ones in the value.
// A missing key and an empty value both return an empty string.
QString UpdateInfoValue(const QStringList& lines, const QString& key)
{
    for (const QString& l : lines) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1).trimmed();
    }
    return {};
}

// Reduces a name sent by the server to its last path component, so that it can't lead out of the
// download folder: "..\x/setup.exe" becomes "setup.exe". A name ending in a slash, "." or ".."
// gives an empty string, which DownloadUpdate treats as nothing to download.
QString SafeDownloadName(const QString& serverName)
{
    QString n = serverName;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.section(QLatin1Char('/'), -1).trimmed();
    if (n == QLatin1String(".") || n == QLatin1String(".."))
        return {};
    return n;
}

bool VerifyDetachedSignature(
    const QString& filePath, const QString& signaturePath, const QByteArray& publicKeyPem, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile sig(signaturePath);
    if (!sig.open(QIODevice::ReadOnly))
        return fail(qz::_("Die Signatur des Updates fehlt."));
    const QByteArray signature = sig.readAll();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(qz::_("Die Update-Datei kann nicht gelesen werden."));
    // Ed25519 is verified in one call over the complete message, so the whole file has to be in
    // memory.
    const QByteArray data = file.readAll();

    // The BIO reads publicKeyPem in place without copying it, so the array must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.constData(), static_cast<int>(publicKeyPem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    // Other key types are refused because the raw 64-byte signature and the missing digest below
    // fit Ed25519.
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_ED25519)
        return fail(qz::_("Der Schlüssel des Herausgebers ist ungültig."));
    if (signature.size() != 64)
        return fail(qz::_("Die Signatur des Updates ist ungültig."));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument must be null: Ed25519 hashes internally, and OpenSSL refuses an explicit
    // digest for it.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return fail(qz::_("Die Signatur des Updates ist ungültig."));
    const int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
        static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
        static_cast<size_t>(data.size()));
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors, so testing for non-zero would accept an error.
    if (rc != 1)
        return fail(qz::_("Die Signatur des Updates ist ungültig."));
    return true;
}

TqzRodezidtionUpdater::TqzRodezidtionUpdater() = default;

QString TqzRodezidtionUpdater::ServerFolderUrl() const
{
    QString base = HTTPUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + FTPPath();
}

bool TqzRodezidtionUpdater::BaseUrlAccepted() const
{
    const QUrl u(HTTPUrl);
    return u.isValid() && u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !u.host().isEmpty();
}

namespace {
// The largest update information read (it names a version and a file).
constexpr qint64 kUpdateInfoLimit = 64 * 1024;
} // namespace

// Fetches into body, or into toFile when that is not empty. True needs a completed transfer and a
// status below 300.
bool TqzRodezidtionUpdater::request(const QString& url, QByteArray* body, const QString& toFile, int* status)
{
    if (!BaseUrlAccepted()) {
        GlobalLogger()->Write(qz::_("Die Update-Adresse muss mit https:// beginnen."), lml_error);
        return false;
    }
    qz::http::THttpClient client;
    if (!ProxyServer.isEmpty()) {
        qz::http::ProxySettings p;
        p.active = true;
        p.server = ProxyServer;
        p.port = ProxyPort;
        p.user = ProxyUsername;
        p.password = ProxyPassword;
        client.setProxy(p);
    }
    if (!CaFile.isEmpty())
        client.addCaCertificateFile(CaFile);
    // The update information is a few lines; the installer goes into a file.
    client.setReplyLimit(kUpdateInfoLimit);
    const QUrl u(url);
    const qz::http::Response r = toFile.isEmpty() ? client.get(u) : client.download(u, toFile);
    // Status and body are handed over before the result is decided, so a caller can still use the
    // reply to an error status such as 404.
    if (status)
        *status = r.status;
    if (!r.transportOk)
        return false;
    if (body)
        *body = r.body;
    return r.status < 300;
}

void TqzRodezidtionUpdater::ReadUpdateInfoFile()
{
    QByteArray body;
    if (!request(ServerFolderUrl() + QLatin1Char('/') + FTPUpdateInfoFilename, &body, {}))
        return;
    const QStringList lines = UpdateInfoLines(body);
    bool ok = false;
    const int v = UpdateInfoValue(lines, QStringLiteral("VERSION")).toInt(&ok);
    // An unreadable version counts as 0, which is not newer than any running version from 0 up.
    ServerVersion = ok ? v : 0;
    ServerProgramVersion = UpdateInfoValue(lines, QStringLiteral("PROGRAMVERSION"));
    ServerInstallFilename = UpdateInfoValue(lines, QStringLiteral("INSTALLFILE"));
    const QString history = UpdateInfoValue(lines, QStringLiteral("HISTORYFILE"));
    // Without a notes file the request asks for the bare server folder; its body becomes the notes
    // whatever the status, and a failed request leaves them as they were.
    QByteArray notes;
    int status = 0;
    const QString notesUrl
        = history.isEmpty() ? ServerFolderUrl() : ServerFolderUrl() + QLatin1Char('/') + SafeDownloadName(history);
    request(notesUrl, &notes, {}, &status);
    if (status != 0)
        ServerUpdateInfoText = UpdateInfoLines(notes);
}

bool TqzRodezidtionUpdater::UpdateAvailable()
{
    // When the fetch fails, ServerVersion keeps its previous value and the comparison uses that.
    ReadUpdateInfoFile();
    return RodezidtionVersion < ServerVersion;
}

QString TqzRodezidtionUpdater::LocalDownloadFolder() const
{
    QString dir = DownloadFolder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/Travenor/.temp./") + RodezidtionName;
    // Creates the folder on each call; the returned path ends in a slash so that a file name can
    // be appended directly.
    QDir().mkpath(dir);
    return QDir(dir).absolutePath() + QLatin1Char('/');
}

QString TqzRodezidtionUpdater::DownloadUpdate()
{
    const QString name = SafeDownloadName(ServerInstallFilename);
    if (name.isEmpty())
        return {};
    const QString local = LocalDownloadFolder() + name;
    // Removing an earlier download first lets the existence test at the end speak for the new
    // file.
    QFile::remove(local);
    if (!request(ServerFolderUrl() + QLatin1Char('/') + name, nullptr, local))
        return {};
    return QFileInfo::exists(local) ? local : QString();
}

// Expects a manifest whose signature has already been verified. The version is written only on
// success; error may be null.
bool CheckUpdateManifest(
    const QByteArray& manifest, const QString& installerPath, int runningVersion, int* version, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QStringList lines = UpdateInfoLines(manifest);
    bool ok = false;
    const int v = UpdateInfoValue(lines, QStringLiteral("VERSION")).toInt(&ok);
    // Lower case matches the output of toHex, and 64 hex digits are the 32 bytes of a SHA-256.
    const QByteArray hash = UpdateInfoValue(lines, QStringLiteral("SHA256")).toLatin1().toLower();
    if (!ok || hash.size() != 64)
        return fail(qz::_("Das Manifest des Updates nennt keine gültige Version und Prüfsumme."));
    QFile file(installerPath);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !sha.addData(&file))
        return fail(qz::_("Die Update-Datei kann nicht gelesen werden."));
    if (sha.result().toHex() != hash)
        return fail(qz::_("Die Update-Datei passt nicht zu ihrem signierten Manifest."));
    // A genuinely signed but older installer (replayed by a server) is no update.
    if (v <= runningVersion)
        return fail(qz::_("Das angebotene Update (Version %1) ist nicht neuer als das laufende Programm (Version %2).")
                        .arg(v)
                        .arg(runningVersion));
    if (version)
        *version = v;
    return true;
}

bool TqzRodezidtionUpdater::VerifyDownload(const QString& localFile, QString* error)
{
    // The version comes from the signed manifest, never from the unsigned update information.
    const QString manifestFile = localFile + QStringLiteral(".manifest");
    const QString sigFile = manifestFile + QStringLiteral(".sig");
    // Leftovers of an earlier check must go first, so that they can't stand in for files that fail
    // to arrive now.
    QFile::remove(manifestFile);
    QFile::remove(sigFile);
    const QString url = ServerFolderUrl() + QLatin1Char('/') + QFileInfo(localFile).fileName();
    // The results of both requests can be ignored, since a missing manifest or signature fails the
    // verification that follows.
    request(url + QStringLiteral(".manifest"), nullptr, manifestFile);
    request(url + QStringLiteral(".manifest.sig"), nullptr, sigFile);
    bool ok = VerifyDetachedSignature(manifestFile, sigFile, PublisherKeyPem, error);
    if (ok) {
        QFile f(manifestFile);
        const QByteArray manifest = f.open(QIODevice::ReadOnly) ? f.read(64 * 1024) : QByteArray();
        int version = 0;
        // Runs only after the signature check, because the hash and version mean nothing until the
        // manifest is proven.
        ok = CheckUpdateManifest(manifest, localFile, RodezidtionVersion, &version, error);
        if (ok)
            ServerVersion = version;
    }
    QFile::remove(manifestFile);
    QFile::remove(sigFile);
    // A rejected installer is deleted, so the path passed in must not be used after false.
    if (!ok)
        QFile::remove(localFile);
    return ok;
}

TvrkUpdate::TvrkUpdate(const QByteArray& resourceText)
{
    // Null and empty differ here: a null array loads the built-in resource, while an empty one is
    // parsed as it is and yields no version.
    const QStringList lines = UpdateInfoLines(resourceText.isNull() ? ProgramUpdateResource() : resourceText);
    bool ok = false;
    const int v = UpdateInfoValue(lines, QStringLiteral("VERSION")).toInt(&ok);
    // Without a readable version the program counts as 10000, so a server version up to 10000 is
    // not offered as an update.
    UpdateVersion = ok ? v : 10000;
    UpdateFileVersion = UpdateInfoValue(lines, QStringLiteral("PROGRAMVERSION"));
    Updater.FTPPathStored = QStringLiteral("dist/installs");
    Updater.RodezidtionName = QStringLiteral("bexu");
    Updater.FTPUpdateInfoFilename = QStringLiteral("update.txt");
    Updater.RodezidtionVersion = UpdateVersion;
    Updater.RodezidtionProgramVersion = UpdateFileVersion;
}

void TvrkUpdate::DoUpdate()
{
    if (Updater.UpdateAvailable()) {
        // A found update without a handler ends silently; it is not reported as nothing found.
        if (OnUpdateFound)
            OnUpdateFound(Updater);
    } else if (!SilentSearch && OnNothingFound) {
        OnNothingFound();
    }
}

QByteArray TvrkUpdate::ProgramUpdateResource()
{
    QFile f(QStringLiteral(":/updatefile"));
    // The fallback is empty but not null.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("");
}
