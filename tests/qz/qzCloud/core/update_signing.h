#pragma once

// A throw-away Ed25519 key pair for the update tests, made and used by the openssl command line
// (the publisher's real key never appears in tests).

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace updatetest {

class SigningKey {
public:
    SigningKey()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        m_ok = !openssl.isEmpty() && m_dir.isValid()
            && run(openssl, { "genpkey", "-algorithm", "ed25519", "-out", m_dir.filePath("key.pem") })
            && run(openssl, { "pkey", "-in", m_dir.filePath("key.pem"), "-pubout", "-out", m_dir.filePath("pub.pem") });
        m_openssl = openssl;
    }
    bool ok() const { return m_ok; }
    QByteArray publicKeyPem() const
    {
        QFile f(m_dir.filePath("pub.pem"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The raw 64-byte detached signature of `data`.
    QByteArray sign(const QByteArray& data) const
    {
        const QString in = m_dir.filePath("in.bin");
        const QString out = m_dir.filePath("in.sig");
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(data);
        f.close();
        if (!run(m_openssl,
                { "pkeyutl", "-sign", "-rawin", "-inkey", m_dir.filePath("key.pem"), "-in", in, "-out", out }))
            return {};
        QFile s(out);
        return s.open(QIODevice::ReadOnly) ? s.readAll() : QByteArray();
    }

    // The release manifest of an installer: its version and the SHA-256 of its bytes.
    static QByteArray manifest(int version, const QByteArray& installer)
    {
        return "VERSION=" + QByteArray::number(version)
            + "\nSHA256=" + QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex() + "\n";
    }

private:
    static bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_openssl;
    bool m_ok = false;
};

} // namespace updatetest
