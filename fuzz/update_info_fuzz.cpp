// Fuzz target of the update server's replies: the update information text and the installer
// name taken from it, a detached signature checked against a fixed public key, and a release
// manifest checked against a file. A name never leaves the download folder, and random bytes never
// verify.

#include "qz/qzCloud/core/qzAppUpdate.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = UpdateInfoLines(bytes);
    for (const char* key : { "VERSION", "PROGRAMVERSION", "INSTALLFILE", "HISTORYFILE" }) {
        const QString value = UpdateInfoValue(lines, QString::fromLatin1(key));
        const QString name = SafeDownloadName(value);
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..")
            || name == QLatin1String("."))
            std::abort();
    }
    // The input as a signature of itself under a fixed key must not verify.
    static const QByteArray kKey = "-----BEGIN PUBLIC KEY-----\n"
                                   "MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=\n"
                                   "-----END PUBLIC KEY-----\n";
    static QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("file")));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
        f.close();
        if (VerifyDetachedSignature(f.fileName(), f.fileName(), kKey))
            std::abort();
    }
    // An information text is also a key: only Ed25519 keys are taken.
    (void)VerifyDetachedSignature(f.fileName(), f.fileName(), bytes);
    // The input as a manifest of itself: its hash line would have to name its own hash, which no
    // input can; whatever it holds, it is refused without a version.
    int version = -1;
    if (CheckUpdateManifest(bytes, f.fileName(), 0, &version, nullptr) || version != -1)
        std::abort();
    return 0;
}
