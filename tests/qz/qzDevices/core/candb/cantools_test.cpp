// The bridge to the DBC parser library: what reaches the library, where the check file lives,
// and the library's verdict on our writer's output.

#include "candb_testhelp.h"

#include "qz/qzDevices/core/candb/qzCanTools.h"

#include "tests/support/testutil.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Records what the library would have been handed.
struct Capture {
    QString path;
    QByteArray bytes;
    int32_t answer = 1;
    Capture()
    {
        TqzCanTools::SetChecker([this](const QString& p) {
            path = p;
            bytes = qztest::readFile(p);
            return answer;
        });
    }
    ~Capture() { TqzCanTools::SetChecker({}); }
};

} // namespace

TEST(CanTools, TextReachesTheLibraryWithCrLf)
{
    Capture cap;
    EXPECT_TRUE(TqzCanTools::CheckDbcStr(QStringLiteral("BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"°C\" Y\rlast")));
    EXPECT_EQ(cap.bytes,
        QByteArray("BO_ 1 A: 8 X\r\n SG_ S : 0|8@1+ (1,0) [0|0] \"\xC2\xB0"
                   "C\" Y\r\nlast\r\n"));
    // The file is the check's own: a fresh private folder, removed afterwards.
    EXPECT_EQ(QFileInfo(cap.path).fileName(), QStringLiteral("qzTempDbcFile.dbc"));
    EXPECT_NE(QFileInfo(cap.path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(cap.path));
    const QString first = cap.path;
    TqzCanTools::CheckDbcStr(QStringLiteral("x"));
    EXPECT_NE(cap.path, first);
}

TEST(CanTools, OnlyTheLowestByteCounts)
{
    Capture cap;
    cap.answer = 0x100;
    EXPECT_FALSE(TqzCanTools::CheckDbcStr(QStringLiteral("x")));
    cap.answer = 0x1FF;
    EXPECT_TRUE(TqzCanTools::CheckDbcStr(QStringLiteral("x")));
}

TEST(CanTools, DocumentIsFilledBeforeTheLibrarySeesIt)
{
    Capture cap;
    TDbcFile doc;
    candbtest::makeSampleDocument(doc);
    TCanSignal* load = doc.CanNode()->Messages(0)->Signals(2);
    ASSERT_TRUE(load->Reciever().isEmpty());
    EXPECT_TRUE(TqzCanTools::CheckDbcText(&doc));
    EXPECT_EQ(load->Reciever(), QStringLiteral("Vector__XXX"));
    EXPECT_TRUE(cap.bytes.contains("\"%\"  Vector__XXX\r\n"));
}

TEST(CanTools, LibraryVerdict)
{
    // Our writer's output passes the device-side parser.
    TDbcFile doc;
    candbtest::makeSampleDocument(doc);
    EXPECT_TRUE(TqzCanTools::CheckDbcText(&doc));
    EXPECT_TRUE(TqzCanTools::CheckDbc(candbtest::fixture("writer-sample-golden.dbc")));

    // Faults that only the library sees: a signal beyond the message, a duplicate identifier.
    doc.CanNode()->Messages(0)->Signals(0)->SetStartBit(60);
    EXPECT_FALSE(TqzCanTools::CheckDbcText(&doc));
    EXPECT_FALSE(TqzCanTools::CheckDbcStr(QStringLiteral("VERSION \"\"\nBO_ 1 A: 8 X\nBO_ 1 B: 8 X\n")));
    EXPECT_FALSE(TqzCanTools::CheckDbc(QStringLiteral("/nonexistent/file.dbc")));
}

TEST(CanTools, CheckerProgramIsOptional)
{
    EXPECT_FALSE(TqzCanTools::ShowDbcCheckerApp()); // no grelnut beside the test program
}
