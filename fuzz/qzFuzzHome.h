#pragma once

// A home of its own for fuzz targets that read settings or stored secrets: every root folder of
// platform/os points into one temporary folder of the process, and the key of the stored
// passwords is a fixed test key there, so seeds made with it decrypt in every run. Nothing of the
// real user is read or written.

#include "platform/os/qzSecrets.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace qzfuzz {

// The key of the seeds' protected passwords: 32 bytes 0x01 .. 0x20. A key for fuzzing only.
inline QByteArray testSecretKey()
{
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(i + 1);
    return key;
}

// Sets up the folders (once per process) and returns the folder for the target's own files.
inline QString fuzzHome(int* argc, char*** argv)
{
    static QTemporaryDir dir;
    static bool done = false;
    if (done)
        return dir.path();
    done = true;
    if (!dir.isValid())
        std::abort();
    for (const char* name :
        { "QZ_LOCAL_DATA", "QZ_ROAMING_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" }) {
        const QString folder = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(folder);
        qputenv(name, folder.toLocal8Bit());
    }
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(*argc, *argv);
    (void)app;
    const QString keyFile = qz::os::secretKeyFile();
    QDir().mkpath(QFileInfo(keyFile).absolutePath());
    QFile f(keyFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(testSecretKey()) != 32)
        std::abort();
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qz::os::forgetSecretKeys();
    return dir.path();
}

// Writes one template folder "<base>/t" afresh from a fuzz input split at its first NUL byte:
// "MetaInfos.json" gets what comes before, `secondFile` what comes after (no second file when the
// input holds no NUL). Earlier contents of `base` go first.
inline void writeTemplateFolder(const QString& base, const uint8_t* data, size_t size, const QString& secondFile)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t split = 0;
    while (split < size && bytes[split] != '\0')
        ++split;
    QDir(base).removeRecursively();
    const QString folder = base + QStringLiteral("/t");
    if (!QDir().mkpath(folder))
        std::abort();
    const auto put = [](const QString& path, const char* from, size_t count) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(from, qint64(count)) != qint64(count))
            std::abort();
    };
    put(folder + QStringLiteral("/MetaInfos.json"), bytes, split);
    if (split < size)
        put(folder + QLatin1Char('/') + secondFile, bytes + split + 1, size - split - 1);
}

} // namespace qzfuzz
