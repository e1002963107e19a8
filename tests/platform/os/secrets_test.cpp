/*
 * Tests storing passwords as "enc:v1:" text under a key file in the user's roaming data folder.
 * The fixture points QZ_ROAMING_DATA at a temporary folder and drops the keys held in memory, so
 * each test starts without a key; protecting a first non-empty value creates the file. Switching
 * the folder plays the part of another user. Whenever a test changes the key file itself, it must
 * call forgetSecretKeys() before the next call, or a remembered key could hide the change.
 */
#include "platform/os/qzSecrets.h"

#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qz::os;

namespace {

// The file's rights as the system reports them, e.g. "0o600".
std::string fileMode(const QString& path)
{
    // Python reads the rights independently of Qt; the mask drops the file type bits and leaves
    // the nine permission bits.
    QByteArray out;
    EXPECT_EQ(qztest::runPython(
                  QStringLiteral("import os, sys; print(oct(os.stat(sys.argv[1]).st_mode & 0o777))"), { path }, &out),
        0);
    return out.trimmed().toStdString();
}

// Points the user's configuration folder at a fresh temporary folder for each test.
class Secrets : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("QZ_ROAMING_DATA");
        // Kept apart from the value, because qgetenv returns an empty array both for an unset and
        // for an empty variable.
        m_wasSet = qEnvironmentVariableIsSet("QZ_ROAMING_DATA");
        useFolder(m_dir.path() + QStringLiteral("/user1"));
    }
    void TearDown() override
    {
        if (m_wasSet)
            qputenv("QZ_ROAMING_DATA", m_saved);
        else
            qunsetenv("QZ_ROAMING_DATA");
        forgetSecretKeys();
    }
    void useFolder(const QString& dir)
    {
        qputenv("QZ_ROAMING_DATA", dir.toLocal8Bit());
        // The keys must be dropped together with the change of folder, or a key from the old one
        // could still be in use.
        forgetSecretKeys();
    }
    QString protect(const QString& plain)
    {
        QString stored, error;
        EXPECT_TRUE(protectSecret(plain, stored, &error)) << error.toStdString();
        return stored;
    }

    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet = false;
};

} // namespace

TEST_F(Secrets, RoundTripHidesThePasswordAndMakesAnOwnerOnlyKey)
{
    // The last password already begins with the prefix of a protected value and must still be
    // encrypted like any other text.
    const QString passwords[] = { QStringLiteral("lepz"), QStringLiteral("Grüße €uro 🙂 mit Leerzeichen"),
        QStringLiteral("enc:v1:looks-protected-but-is-plain") };
    for (const QString& pw : passwords) {
        const QString stored = protect(pw);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("enc:v1:"))) << stored.toStdString();
        EXPECT_FALSE(stored.contains(pw));
        EXPECT_NE(stored, protect(pw)) << "each value needs its own nonce";
        QString back;
        EXPECT_TRUE(unprotectSecret(stored, back));
        EXPECT_EQ(back, pw);
    }

    const QFileInfo key(secretKeyFile());
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(fileMode(key.filePath()), "0o600");
    EXPECT_TRUE(secretKeyFile().startsWith(m_dir.path() + QStringLiteral("/user1/")));

    // Empty stays empty and needs no key.
    useFolder(m_dir.path() + QStringLiteral("/nokey"));
    EXPECT_TRUE(protect(QString()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(secretKeyFile()));
}

TEST_F(Secrets, PlainLegacyValuesAreReadAsTheyStand)
{
    // An unknown version such as "enc:v2:" counts as plain text, and the result replaces the "old"
    // left in the variable.
    for (const QString& legacy : { QStringLiteral("geheim"), QStringLiteral(""), QStringLiteral("enc:v2:x") }) {
        QString plain = QStringLiteral("old");
        EXPECT_TRUE(unprotectSecret(legacy, plain));
        EXPECT_EQ(plain, legacy);
        EXPECT_FALSE(isProtectedSecret(legacy));
    }
}

TEST_F(Secrets, ValuesThatCannotBeDecryptedFailWithoutLeakingAnything)
{
    const QString stored = protect(QStringLiteral("Sehr-Geheim"));
    QString flipped = stored;
    // The prefix has 7 characters, so index 10 is the fourth base64 character. Choosing between A
    // and B makes sure that the character really changes and stays valid base64.
    flipped[10] = flipped[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    const struct {
        const char* name;
        QString value;
    } rows[] = {
        { "altered byte", flipped },
        { "truncated", stored.left(stored.size() - 8) },
        { "not base64", QStringLiteral("enc:v1:***") },
        { "too short for nonce and tag",
            QStringLiteral("enc:v1:") + QString::fromLatin1(QByteArray(20, 'x').toBase64()) },
    };
    for (const auto& r : rows) {
        // The stale text shows that a failure empties the result instead of leaving an earlier
        // password in it.
        QString plain = QStringLiteral("stale"), error;
        EXPECT_FALSE(unprotectSecret(r.value, plain, &error)) << r.name;
        EXPECT_TRUE(plain.isEmpty()) << r.name;
        EXPECT_FALSE(error.isEmpty()) << r.name;
        EXPECT_FALSE(error.contains(QStringLiteral("Geheim"))) << r.name;
    }

    // Another user's key (another folder) cannot read it; without a key file nothing is created.
    useFolder(m_dir.path() + QStringLiteral("/user2"));
    QString plain, error;
    EXPECT_FALSE(unprotectSecret(stored, plain, &error));
    EXPECT_FALSE(QFileInfo::exists(secretKeyFile()));
    protect(QStringLiteral("anything")); // makes user2's own key
    EXPECT_FALSE(unprotectSecret(stored, plain, &error));
    EXPECT_TRUE(plain.isEmpty());
}

TEST_F(Secrets, KeyFileRightsAreTightenedAndADamagedKeyIsRefused)
{
    const QString stored = protect(QStringLiteral("pw"));
    const QString keyPath = secretKeyFile();
    ASSERT_TRUE(QFile::setPermissions(
        keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Makes the next call read the key file again, which is where its rights are put back to
    // 0o600.
    forgetSecretKeys();
    QString plain;
    EXPECT_TRUE(unprotectSecret(stored, plain));
    EXPECT_EQ(plain, QStringLiteral("pw"));
    EXPECT_EQ(fileMode(keyPath), "0o600");

    // A key file of the wrong size is not silently replaced: values under the old key stay
    // recoverable once the file is restored.
    QFile f(keyPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("short");
    f.close();
    forgetSecretKeys();
    QString again, error;
    EXPECT_FALSE(protectSecret(QStringLiteral("x"), again, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("beschädigt"))) << error.toStdString();
    // Still the 5 bytes of "short": the refused call has not written a new 32-byte key over the
    // file.
    EXPECT_EQ(QFileInfo(keyPath).size(), 5);
}
