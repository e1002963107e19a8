/*
 * Encrypts passwords into prefixed base64 text and decrypts them again under one random key per
 * key file. Protecting and unprotecting both fetch the key through userKey, which tries a cache
 * shared by the process, then the key file, and creates that file only when protecting. encrypt
 * and decrypt must agree on the blob layout and on the authenticated data. Failures come back as
 * false with an optional error text.
 */
#include "platform/os/qzSecrets.h"

#include "platform/os/qzSpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace qz::os {

namespace {

const char* const kKeyFolder = "de.Travenor/";
const char* const kKeyFileName = "secret.key";
// Key files and stored values depend on these sizes, so changing one makes existing data
// unreadable. A 5-byte password gives a blob of 12 + 5 + 16 = 33 bytes, which is 44 characters of
// base64.
constexpr int kKeySize = 32; // AES-256
constexpr int kNonceSize = 12; // the GCM standard nonce
constexpr int kTagSize = 16;

// The version tag is bound into the tag, so a value cannot be passed off as another version.
const QByteArray kAad = QByteArrayLiteral("enc:v1");

QMutex& keyMutex()
{
    static QMutex m;
    return m;
}

// Keyed by path, because the folder can change while the process runs. Hold keyMutex while using
// the returned reference.
QHash<QString, QByteArray>& keyCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOthersMask = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool readKeyFile(const QString& path, QByteArray& key, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error,
            QStringLiteral("Die Schlüsseldatei der gespeicherten Passwörter \"%1\" kann nicht gelesen werden: %2")
                .arg(path, f.errorString()));
        return false;
    }
    // A key that others can read protects nothing; take their rights away before using it.
    if (f.permissions() & kOthersMask)
        f.setPermissions(kOwnerOnly);
    // Asks for one byte more than a key has, so a file that is too long gives 33 bytes and is
    // refused just like a short one.
    const QByteArray data = f.read(kKeySize + 1);
    if (data.size() != kKeySize) {
        setError(
            error, QStringLiteral("Die Schlüsseldatei der gespeicherten Passwörter \"%1\" ist beschädigt.").arg(path));
        return false;
    }
    key = data;
    return true;
}

// Makes a new key and leaves `key` untouched on failure. The caller holds keyMutex, which matters
// because two threads of one process would use the same temporary name.
bool createKeyFile(const QString& path, QByteArray& key, QString* error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        setError(error, QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(info.absolutePath()));
        return false;
    }
    QByteArray fresh(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeySize) != 1) {
        setError(error, QStringLiteral("Es konnte kein zufälliger Schlüssel erzeugt werden."));
        return false;
    }
    // Written under a name of this process with owner-only rights from the start, then renamed
    // into place; a process that made the key first wins and its key is used.
    const QString temp = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    // A file left by an earlier process with the same id would make the NewOnly open below fail.
    QFile::remove(temp);
    QFile f(temp);
    // flush hands Qt's buffer to the system, so that a write error shows up here and not after the
    // rename.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) || f.write(fresh) != kKeySize || !f.flush()) {
        setError(error,
            QStringLiteral("Die Schlüsseldatei \"%1\" kann nicht geschrieben werden: %2").arg(path, f.errorString()));
        f.close();
        QFile::remove(temp);
        return false;
    }
    f.close();
    // QFile::rename does not replace an existing file. If another process was faster, this fails
    // and that process's key is read instead; replacing it would make values already encrypted
    // under it unreadable.
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        if (QFileInfo::exists(path))
            return readKeyFile(path, key, error);
        setError(error, QStringLiteral("Die Schlüsseldatei \"%1\" kann nicht geschrieben werden.").arg(path));
        return false;
    }
    key = fresh;
    return true;
}

bool userKey(bool create, QByteArray& key, QString* error)
{
    const QString path = secretKeyFile();
    if (path.isEmpty()) {
        setError(error, QStringLiteral("Für den Schlüssel der gespeicherten Passwörter ist kein Ordner bekannt."));
        return false;
    }
    // Held through the file work as well, so a second thread waits and then finds the key in the
    // cache.
    QMutexLocker lock(&keyMutex());
    auto& cache = keyCache();
    const auto it = cache.constFind(path);
    if (it != cache.constEnd()) {
        key = it.value();
        return true;
    }
    bool ok;
    if (QFileInfo::exists(path))
        ok = readKeyFile(path, key, error);
    else if (create)
        ok = createKeyFile(path, key, error);
    else {
        // A new key could not decrypt values made with the lost one, so a missing file is an error
        // here.
        setError(error, QStringLiteral("Die Schlüsseldatei der gespeicherten Passwörter \"%1\" fehlt.").arg(path));
        ok = false;
    }
    // Failures are not cached, so the next call tries the file again. A cached key stays in use
    // even if the file changes, until forgetSecretKeys.
    if (ok)
        cache.insert(path, key);
    return ok;
}

// Frees the context on the early returns of encrypt and decrypt too.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// The key must have 32 bytes: OpenSSL takes a bare pointer and reads that many for AES-256.
bool encrypt(const QByteArray& key, const QByteArray& plain, QByteArray& out)
{
    // GCM needs a new nonce for each message under the same key. As a result, the same password
    // gives a different stored text each time.
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    // GCM output is as long as its input; the 16 spare bytes are cut off by the resize below.
    QByteArray cipher(plain.size() + 16, '\0');
    int len = 0, total = 0;
    auto* c = reinterpret_cast<unsigned char*>(cipher.data());
    // An update without an output buffer feeds authenticated data. It must come before the text,
    // and decrypt must feed the same bytes.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(kAad), int(kAad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), c, &len, bytes(plain), int(plain.size())) != 1)
        return false;
    total = len;
    // Finishing computes the tag, so the tag can be fetched only after this call.
    if (EVP_EncryptFinal_ex(ctx.get(), c + total, &len) != 1)
        return false;
    total += len;
    cipher.resize(total);
    QByteArray tag(kTagSize, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return false;
    out = nonce + cipher + tag;
    return true;
}

bool decrypt(const QByteArray& key, const QByteArray& blob, QByteArray& plain)
{
    // An empty ciphertext still needs 28 bytes. In a 33-byte blob the nonce is bytes 0 to 11, the
    // ciphertext 12 to 16 and the tag 17 to 32.
    if (blob.size() < kNonceSize + kTagSize)
        return false;
    const QByteArray nonce = blob.left(kNonceSize);
    const QByteArray cipher = blob.mid(kNonceSize, blob.size() - kNonceSize - kTagSize);
    QByteArray tag = blob.right(kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    QByteArray out(cipher.size() + 16, '\0');
    int len = 0, total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(kAad), int(kAad.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), o, &len, bytes(cipher), int(cipher.size())) != 1)
        return false;
    total = len;
    // The expected tag must be set before the final call, which compares it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
        return false;
    // Until this succeeds the bytes in `out` are unverified, so `plain` is assigned only
    // afterwards.
    if (EVP_DecryptFinal_ex(ctx.get(), o + total, &len) != 1)
        return false; // wrong key or altered value
    total += len;
    out.resize(total);
    plain = out;
    return true;
}

} // namespace

QString secretKeyFile()
{
    const QString root = roamingAppDataDir();
    if (root.isEmpty())
        return {};
    return root + QLatin1String(kKeyFolder) + QLatin1String(kKeyFileName);
}

bool isProtectedSecret(const QString& stored)
{
    return stored.startsWith(QLatin1String(kProtectedSecretPrefix));
}

// Does not look for the prefix: a value that is already protected would be encrypted a second
// time. `plain` and `stored` must be different strings, since `stored` is cleared first.
bool protectSecret(const QString& plain, QString& stored, QString* error)
{
    stored.clear();
    if (plain.isEmpty())
        return true;
    QByteArray key;
    if (!userKey(true, key, error))
        return false;
    QByteArray blob;
    if (!encrypt(key, plain.toUtf8(), blob)) {
        setError(error, QStringLiteral("Ein Passwort konnte nicht verschlüsselt werden."));
        return false;
    }
    stored = QLatin1String(kProtectedSecretPrefix) + QString::fromLatin1(blob.toBase64());
    return true;
}

bool unprotectSecret(const QString& stored, QString& plain, QString* error)
{
    plain.clear();
    if (!isProtectedSecret(stored)) {
        plain = stored;
        return true;
    }
    // Without the abort option Qt skips invalid characters, and damaged text would reach decrypt.
    // The bare prefix decodes to an empty blob, which decrypt refuses as too short.
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(int(qstrlen(kProtectedSecretPrefix))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        setError(error, QStringLiteral("Ein gespeichertes Passwort ist beschädigt."));
        return false;
    }
    QByteArray key;
    if (!userKey(false, key, error))
        return false;
    QByteArray bytesOut;
    if (!decrypt(key, *decoded, bytesOut)) {
        setError(error,
            QStringLiteral(
                "Ein gespeichertes Passwort kann mit dem Schlüssel dieses Benutzers nicht entschlüsselt werden."));
        return false;
    }
    plain = QString::fromUtf8(bytesOut);
    return true;
}

void forgetSecretKeys()
{
    // Another thread may be using the cache in userKey.
    QMutexLocker lock(&keyMutex());
    keyCache().clear();
}

} // namespace qz::os
