// The check without the window: which files pass, what the log of a failure holds, and that the
// parser's output stays out of the process's standard error.

#include "programs/grelnut/lib/dbcCheck.h"

#include "support/testutil.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/") + QLatin1String(name);
}

struct FailureCase {
    const char* name;
    const char* fixture;
    std::vector<const char*> logLines; // each must appear in the log
};

class DbcCheckFailure : public ::testing::TestWithParam<FailureCase> { };

TEST_P(DbcCheckFailure, LogNamesTheLinesAndEndsWithTheSummary)
{
    const FailureCase& c = GetParam();
    const QString path = fixture(c.fixture);
    const grelnut::DbcCheckResult result = grelnut::checkDbc(path);
    EXPECT_FALSE(result.ok);
    const QString log = QString::fromUtf8(result.log);
    for (const char* line : c.logLines)
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\nlog:\n" << log.toStdString();
    // The checker's own two lines come last, after the parser's diagnostics.
    const QStringList lines = log.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.last(), QString());
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("Error: invalid DBC file '%1'").arg(path));
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(QStringLiteral("Parsing error: line "))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DbcCheckFailure,
    ::testing::Values(
        // Two faults in one file: the parser goes on after the first, and both are logged.
        FailureCase { "two_syntax_errors", "two-syntax-errors.dbc",
            { "line 6, column ", "line 9, column ", "Parsing error: line 6, column " } },
        // Well-formed but not decodable: found by the checked mode.
        FailureCase { "signal_outside_message", "signal-outside-message.dbc",
            { "line 6, column ", "Parsing error: line 6, column " } }),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(DbcCheck, ValidFilePasses)
{
    // A plain file, one whose node list goes on on indented lines, and one with the pseudo-message
    // of unassigned signals (which the editor's check passes too).
    for (const QString& path :
        { fixture("valid-two-messages.dbc"),
            qztest::fixturePath(QStringLiteral("qz/qzDevices/core/candb/fixtures/multiline-node-list.dbc")),
            qztest::fixturePath(QStringLiteral("qz/qzDevices/core/candb/fixtures/independent-signals-message.dbc")) }) {
        SCOPED_TRACE(path.toStdString());
        const grelnut::DbcCheckResult result = grelnut::checkDbc(path);
        EXPECT_TRUE(result.ok) << result.log.toStdString();
        EXPECT_FALSE(result.log.contains("Error"));
    }
}

TEST(DbcCheck, UnreadableFileFailsWithItsReasonInTheLog)
{
    QTemporaryDir dir;
    for (const QString& path : { dir.path() + QStringLiteral("/missing.dbc"), dir.path() }) {
        const grelnut::DbcCheckResult result = grelnut::checkDbc(path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.log, QStringLiteral("Error: failed to open the file %1\n").arg(path).toUtf8());
    }
}

TEST(DbcCheck, ZeroByteInsideTheTextIsNoEndOfFile)
{
    // Valid up to the zero byte, garbage after it: the whole file counts.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/zero.dbc");
    qztest::writeFile(path, qztest::readFile(fixture("valid-two-messages.dbc")) + QByteArray("\0BO_ x", 6));
    EXPECT_FALSE(grelnut::checkDbc(path).ok);
}

TEST(DbcCheck, FileWrittenByAnOutsideWriterPasses)
{
    // canmatrix (Debian's python3-canmatrix) writes a small database; our checker must accept it.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/outside.dbc");
    const QString script = QStringLiteral(R"(
import sys
import canmatrix, canmatrix.formats
db = canmatrix.CanMatrix()
frame = canmatrix.Frame("EngineData", arbitration_id=canmatrix.ArbitrationId(0x123), size=8, transmitters=["Engine"])
frame.add_signal(canmatrix.Signal("Speed", start_bit=0, size=16, is_little_endian=True, is_signed=False,
                                  factor=0.25, offset=0, min=0, max=16383.75, unit="rpm", receivers=["Gateway"]))
frame.add_signal(canmatrix.Signal("Temp", start_bit=23, size=8, is_little_endian=False, is_signed=True,
                                  factor=1, offset=-40, min=-40, max=215, unit="degC", receivers=["Gateway"]))
db.add_frame(frame)
db.add_ecu(canmatrix.Ecu("Engine"))
db.add_ecu(canmatrix.Ecu("Gateway"))
canmatrix.formats.dumpp({"": db}, sys.argv[1], export_type="dbc")
)");
    QByteArray err;
    ASSERT_EQ(qztest::runPython(script, { path }, nullptr, {}, &err), 0) << err.toStdString();
    const grelnut::DbcCheckResult result = grelnut::checkDbc(path);
    EXPECT_TRUE(result.ok) << result.log.toStdString() << "\nfile:\n" << qztest::readFile(path).toStdString();
}

TEST(DbcCheck, WritesNothingToStandardError)
{
    // Standard error is pointed at a file for the duration of the check and then restored.
    QTemporaryDir dir;
    const QString capturePath = dir.path() + QStringLiteral("/stderr.txt");
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    const int capture = ::open(QFile::encodeName(capturePath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    ::dup2(capture, STDERR_FILENO);
    ::close(capture);

    const grelnut::DbcCheckResult result = grelnut::checkDbc(fixture("two-syntax-errors.dbc"));

    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.log.isEmpty());
    EXPECT_EQ(qztest::readFile(capturePath), QByteArray());
}

} // namespace
