#include "base/qzSaveFile.h"

#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qz;

namespace {

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(SaveFile, WritesNewAndReplacesOldFiles)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("settings.xml"));
    writeFileAtomic(path, QByteArray("first"));
    EXPECT_EQ(qztest::readFile(path), QByteArray("first"));
    writeFileAtomic(path, [](QIODevice& d) { d.write("second"); });
    EXPECT_EQ(qztest::readFile(path), QByteArray("second"));
    EXPECT_EQ(entries(tmp.path()), QStringList { QStringLiteral("settings.xml") }); // no temporary left

    // Without a sync: the same whole-or-nothing replacement, readable by others as before.
    writeFileAtomic(path, QByteArray("third"), Durability::Rebuildable);
    EXPECT_EQ(qztest::readFile(path), QByteArray("third"));
    const QString fresh = tmp.filePath(QStringLiteral("a.channels"));
    writeFileAtomic(fresh, QByteArray(), Durability::Rebuildable);
    EXPECT_TRUE(QFileInfo(fresh).isFile());
    EXPECT_TRUE(QFileInfo(fresh).permissions() & QFileDevice::ReadOther);
    EXPECT_EQ(entries(tmp.path()), (QStringList { QStringLiteral("a.channels"), QStringLiteral("settings.xml") }));
}

// Whatever goes wrong, the old file stays as it was and no temporary file is left behind.
TEST(SaveFile, FailureLeavesTheOldFile)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("data.bin"));
    qztest::writeFile(path, "old");

    EXPECT_THROW(writeFileAtomic(path,
                     [](QIODevice& d) {
                         d.write("partial");
                         throw std::runtime_error("writer failed");
                     }),
        std::runtime_error);
    {
        SaveFile f(path);
        f.device().write("never committed");
    }
    EXPECT_EQ(qztest::readFile(path), QByteArray("old"));
    EXPECT_EQ(entries(tmp.path()), QStringList { QStringLiteral("data.bin") });

    // A target that cannot be replaced: a folder of that name.
    const QString folder = tmp.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder + QStringLiteral("/inner"));
    try {
        writeFileAtomic(folder, QByteArray("x"));
        FAIL() << "no exception";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.message().contains(folder)) << e.what();
    }
    EXPECT_TRUE(QDir(folder + QStringLiteral("/inner")).exists());

    EXPECT_THROW(writeFileAtomic(folder, QByteArray("x"), Durability::Rebuildable), EFileError);
    EXPECT_TRUE(QDir(folder + QStringLiteral("/inner")).exists());
    setSaveFileFailureForTests(ENOSPC);
    EXPECT_THROW(writeFileAtomic(path, QByteArray("new"), Durability::Rebuildable), EFileError);
    setSaveFileFailureForTests(0);
    EXPECT_EQ(qztest::readFile(path), QByteArray("old"));

    // A folder that does not exist.
    EXPECT_THROW(writeFileAtomic(tmp.filePath(QStringLiteral("missing/file")), QByteArray("x")), EFileError);
    EXPECT_THROW(
        writeFileAtomic(tmp.filePath(QStringLiteral("missing/file")), QByteArray("x"), Durability::Rebuildable),
        EFileError);
    EXPECT_EQ(entries(tmp.path()), (QStringList { QStringLiteral("data.bin"), QStringLiteral("folder") }));
}

TEST(SaveFile, MoveFileAsideKeepsTheUnreadableFile)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("default.settings.xml"));
    EXPECT_EQ(moveFileAside(path), QString()); // nothing there
    qztest::writeFile(path, "broken 1");
    EXPECT_EQ(moveFileAside(path), path + QStringLiteral(".bak"));
    EXPECT_FALSE(QFile::exists(path));
    qztest::writeFile(path, "broken 2");
    moveFileAside(path); // replaces the older backup
    EXPECT_EQ(qztest::readFile(path + QStringLiteral(".bak")), QByteArray("broken 2"));
    EXPECT_FALSE(QFile::exists(path));
}

namespace {

// In a child process with its own user and mount namespace: a 64 KiB file system at `dir`, an old
// file in it, and a save of 256 KiB that cannot fit. Writes the error text to `out`; exits 77 when
// no such file system can be mounted here, 0 when the save failed as it should.
[[noreturn]] void fullDiskChild(const QByteArray& dir, int out)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        ::_exit(77);
    const auto put = [](const char* file, const std::string& text) {
        const int fd = ::open(file, O_WRONLY);
        const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        || !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")
        || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=64k") != 0)
        ::_exit(77);
    const QString path = QFile::decodeName(dir) + QStringLiteral("/settings.xml");
    qz::writeFileAtomic(path, QByteArray("old"));
    QString message;
    try {
        qz::writeFileAtomic(path, [](QIODevice& d) {
            const QByteArray block(4096, 'x');
            for (int i = 0; i < 64; ++i)
                d.write(block);
        });
        ::_exit(2); // reported as written
    } catch (const qz::EFileError& e) {
        message = e.message();
    }
    const QByteArray text = message.toUtf8();
    (void)!::write(out, text.constData(), size_t(text.size()));
    if (qztest::readFile(path) != QByteArray("old"))
        ::_exit(3);
    if (entries(QFile::decodeName(dir)) != QStringList { QStringLiteral("settings.xml") })
        ::_exit(4);
    ::_exit(0);
}

} // namespace

// A full file system names its cause and keeps the old file. Where no small file system can be
// mounted, the write-failure seam gives the same error.
TEST(SaveFile, FullDiskNamesItsCauseAndKeepsTheOldFile)
{
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        fullDiskChild(dir, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    QByteArray message;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        message.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    if (WEXITSTATUS(status) != 77) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: reported as written, 3: old file changed, 4: temporary file left";
        EXPECT_TRUE(QString::fromUtf8(message).endsWith(noSpace)) << message.toStdString();
        EXPECT_FALSE(message.contains("Unknown error")) << message.toStdString();
        return;
    }
    // No mount possible here: the seam.
    const QString path = tmp.filePath(QStringLiteral("settings.xml"));
    writeFileAtomic(path, QByteArray("old"));
    setSaveFileFailureForTests(ENOSPC);
    try {
        writeFileAtomic(path, QByteArray("new"));
        ADD_FAILURE() << "reported as written";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.message().endsWith(noSpace)) << e.message().toStdString();
    }
    setSaveFileFailureForTests(0);
    EXPECT_EQ(qztest::readFile(path), QByteArray("old"));
    EXPECT_EQ(entries(tmp.path()), QStringList { QStringLiteral("settings.xml") });
}
