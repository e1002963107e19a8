// Unpacking of packed recordings: fixtures made by the gzip tool (fixtures/gzip/make-fixtures.sh)
// for the header time, several members, trailing bytes and every way a file can be broken, and
// loads of packed recordings that never touch a file beside them.

#include "datautils_testutil.h"

#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/qzGunzip.h"

#include "base/qzException.h"
#include "support/testutil.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 HeaderTime = 1620284889; // 2021-05-06 07:08:09 UTC, as gzip stored it

QString gzFixture(const char* name)
{
    return qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/gzip/") + QLatin1String(name));
}

QByteArray content()
{
    return qztest::readFile(gzFixture("content.txt"));
}

class Unpack : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A copy of a fixture in the test folder under `name`.
    QString copy(const char* fixture, const QString& name)
    {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(gzFixture(fixture), p));
        return p;
    }
};

TEST_F(Unpack, CompleteFilesGiveTheirContent)
{
    struct Case {
        const char* fixture;
        qint64 mtime; // 0: the header has none
    };
    const Case cases[] = {
        { "header-time.ylfz", HeaderTime }, { "no-time.ylfz", 0 },
        { "two-members.ylfz", HeaderTime }, // the first member's header counts
        { "trailing-garbage.ylfz", HeaderTime }, // ignored after the last member, as gzip does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        QFile in(gzFixture(c.fixture));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        const qz::GunzipInfo info = qz::gunzip(in, buf, in.fileName());
        EXPECT_EQ(out, content());
        EXPECT_EQ(info.ModificationTime, c.mtime);
        EXPECT_EQ(info.BytesOut, content().size());
    }
}

TEST_F(Unpack, BrokenFilesRaiseAGermanMessage)
{
    struct Case {
        const char* fixture;
        const char* text;
    };
    const Case cases[] = {
        { "truncated.ylfz", "unvollständig" },
        { "bad-crc.ylfz", "beschädigt" },
        { "not-gzip.ylfz", "keine gzip-Datei" },
        { "empty.ylfz", "leer" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        QFile in(gzFixture(c.fixture));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        try {
            qz::gunzip(in, sink, in.fileName());
            ADD_FAILURE() << "no error";
        } catch (const qz::EReadError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.text))) << e.message().toStdString();
        }
    }
}

TEST_F(Unpack, BesideThePackedFileUnderItsOwnNameWithTheHeaderTime)
{
    // The header names "other-name.ylf": the unpacked file is still named after the packed one.
    const QString packed = copy("header-time.ylfz", QStringLiteral("Messung.YLFZ"));
    QString unpacked;
    ASSERT_TRUE(TqzDataUtils::UnzipYlfz(packed, unpacked, false));
    EXPECT_EQ(unpacked, dir.filePath(QStringLiteral("Messung.ylf")));
    EXPECT_EQ(qztest::readFile(unpacked), content());
    EXPECT_EQ(datatest::modifiedUnix(unpacked), HeaderTime);
    EXPECT_TRUE(QFileInfo::exists(packed)); // kept without DeleteYlfz
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("other-name.ylf"))));

    // Without a time in the header the file keeps the time of its writing.
    const QString plain = copy("no-time.ylfz", QStringLiteral("ohne.ylfz"));
    ASSERT_TRUE(TqzDataUtils::UnzipYlfz(plain, unpacked, true));
    EXPECT_LE(std::abs(datatest::modifiedUnix(unpacked) - QDateTime::currentSecsSinceEpoch()), 60);
    EXPECT_FALSE(QFileInfo::exists(plain)); // deleted after the verified unpacking
}

TEST_F(Unpack, ABrokenPackedFileIsNeverDeletedAndChangesNothing)
{
    for (const char* fixture : { "truncated.ylfz", "bad-crc.ylfz", "not-gzip.ylfz", "empty.ylfz" }) {
        SCOPED_TRACE(fixture);
        const QString packed = copy(fixture, QStringLiteral("kaputt.ylfz"));
        const QByteArray packedBytes = qztest::readFile(packed);
        // A file of the unpacked name that was there before stays as it was.
        const QString beside = dir.filePath(QStringLiteral("kaputt.ylf"));
        qztest::writeFile(beside, "older file");
        QString unpacked;
        EXPECT_FALSE(TqzDataUtils::UnzipYlfz(packed, unpacked, true));
        EXPECT_EQ(qztest::readFile(packed), packedBytes);
        EXPECT_EQ(qztest::readFile(beside), QByteArray("older file"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";
        QFile::remove(packed);
        QFile::remove(beside);
    }
    QString unpacked = QStringLiteral("x");
    EXPECT_FALSE(TqzDataUtils::UnzipYlfz(dir.filePath(QStringLiteral("fehlt.ylfz")), unpacked, true));
    EXPECT_TRUE(unpacked.isEmpty());
}

TEST_F(Unpack, TargetNamesByExtension)
{
    EXPECT_EQ(qz::GunzipTargetName(QStringLiteral("/a/b/x.ylfz"), QStringLiteral("/t")), QStringLiteral("/t/x.ylf"));
    EXPECT_EQ(
        qz::GunzipTargetName(QStringLiteral("/a/b/x.v1.YlfZ"), QStringLiteral("/t/")), QStringLiteral("/t/x.v1.ylf"));
    EXPECT_EQ(
        qz::GunzipTargetName(QStringLiteral("/a/b/log.txt.GZ"), QStringLiteral("/t")), QStringLiteral("/t/log.txt"));
    EXPECT_EQ(qz::GunzipTargetName(QStringLiteral("/a/b/x.bin"), QStringLiteral("/t")), QStringLiteral("/t/_ZLIBEXGZ"));
}

// A packed recording made by the gzip tool loads like the recording itself; the unpacked copy
// lies in a private folder, so nothing appears or changes beside the packed file.
TEST_F(Unpack, LoadingAPackedRecordingLeavesNothingBesideIt)
{
    const QString source = dir.filePath(QStringLiteral("quelle.ylf"));
    datatest::writeRecording(source);
    const QString packed = dir.filePath(QStringLiteral("Aufnahme.ylfz"));
    datatest::gzipFile(source, packed);
    const QString beside = dir.filePath(QStringLiteral("Aufnahme.ylf"));
    qztest::writeFile(beside, "a different file of the same name");

    std::unique_ptr<TqzDataFilerZerinStreaming> plain = TqzDataUtils::LoadYflFile(source);
    std::unique_ptr<TqzDataFilerZerinStreaming> fromPacked = LoadYlfFile(packed);
    ASSERT_TRUE(plain && fromPacked);
    EXPECT_EQ(fromPacked->Filename(), beside);
    ASSERT_EQ(fromPacked->Count(), plain->Count());
    for (int i = 0; i < plain->Count(); ++i) {
        auto* a = qobject_cast<TqzChannelTuple*>(plain->Channels(i));
        auto* b = qobject_cast<TqzChannelTuple*>(fromPacked->Channels(i));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->Name(), b->Name());
        ASSERT_EQ(a->Count(), b->Count());
        for (int64_t k = 0; k < a->Count(); ++k)
            EXPECT_EQ(a->ValueY(k), b->ValueY(k));
    }
    EXPECT_EQ(qztest::readFile(beside), QByteArray("a different file of the same name"));
    EXPECT_TRUE(QFileInfo::exists(packed));

    std::unique_ptr<TqzDataFilerZerinStreaming> header = TqzDataUtils::LoadYflHeader(packed);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Info().ChannelNames, QStringList({ QStringLiteral("Spannung"), QStringLiteral("Temperatur") }));
    EXPECT_EQ(header->Count(), 0);

    // Missing and broken packed files give no reader.
    EXPECT_EQ(TqzDataUtils::LoadYflFile(dir.filePath(QStringLiteral("fehlt.ylfz"))), nullptr);
    EXPECT_EQ(TqzDataUtils::LoadYflFile(dir.filePath(QStringLiteral("fehlt.ylf"))), nullptr);
    EXPECT_EQ(TqzDataUtils::LoadYflFile(copy("truncated.ylfz", QStringLiteral("kurz.ylfz"))), nullptr);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("kurz.ylfz"))));
}

} // namespace
