#include "base/qzSaveFile.h"

#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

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

    // A folder that does not exist.
    EXPECT_THROW(writeFileAtomic(tmp.filePath(QStringLiteral("missing/file")), QByteArray("x")), EFileError);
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
