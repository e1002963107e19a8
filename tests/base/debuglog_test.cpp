/*
 * Runs the debug trace against real files in a temporary folder and reads them back to check line
 * format, filter rules, file names, stream dumps, tables and thread use. A test normally creates a
 * logger on the folder, switches it on with SetGlobEnable, logs and then counts the lines. The
 * first line of a new trace file is a heading, so expected counts are one higher than the
 * messages. Logger state is global, so the fixture resets it before and after each test.
 */
#include "base/qzDebugLog.h"

#include "support/testutil.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// TFoo and TBar differ only in the ClassName text, which becomes the tag of their lines and is
// what a name rule in the filter tests is matched against.
struct TFoo {
    virtual ~TFoo() = default;
    QString ClassName() const { return QStringLiteral("TFoo"); }
};
struct TBar {
    virtual ~TBar() = default;
    QString ClassName() const { return QStringLiteral("TBar"); }
};

class DebugTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        qz::resetDebugLoggerForTests();
        ASSERT_TRUE(dir.isValid());
        // Ends with a slash, so the tests can append file names directly.
        path = dir.path() + QLatin1Char('/');
    }
    void TearDown() override { qz::resetDebugLoggerForTests(); } // also switches the trace off

    QStringList lines(const QString& file) const
    {
        QString text = QString::fromUtf8(qztest::readFile(file));
        QStringList l = text.split(QLatin1Char('\n'));
        // The line break at the end of the file yields an empty last entry; without removing it
        // each count would be one too high.
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    // The text after "dd/mm hh:nn:ss.zzz: ".
    static QString body(const QString& line) { return line.mid(20); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(DebugTrace, LineFormatAndObjectNames)
{
    TqzDebugLogger t(path);
    EXPECT_EQ(t.LogPath(), path);
    EXPECT_EQ(t.LogFilename(), QStringLiteral("test_base.log"));
    EXPECT_EQ(t.IniFilename(), QStringLiteral("test_base.ini"));
    t.SetGlobEnable(true);
    TFoo foo;
    t.LogMessage(QStringLiteral("plain"));
    t.LogMessage(&foo, QStringLiteral("tagged"));
    t.LogMessage(nullptr, QStringLiteral("%s=%d"), qz::Args(QStringLiteral("n"), 3));
    // The name alone is longer than the 50 columns of the tag, so even the opening bracket of the
    // address is cut off.
    const qz::DebugObject longName(QStringLiteral("TAVeryLongClassNameThatDoesNotFitIntoTheFiftyColumns"), &foo);
    t.LogMessage(longName, QStringLiteral("cut"));

    const QStringList l = lines(t.LogFileFullName());
    // The heading and four messages.
    ASSERT_EQ(l.size(), 5);
    const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: "));
    for (const QString& line : l)
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(body(l[0]).startsWith(
        QStringLiteral("Neue Logdatei (") + t.LogFileFullName() + QStringLiteral(") für Programm <")));
    EXPECT_EQ(body(l[1]), QStringLiteral("plain"));

    const QString fooName = DebugObjectName(&foo);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TFoo\\(0x[0-9A-F]{8,}\\)$")).match(fooName).hasMatch());
    // The tag is filled with middle dots up to 50 columns, so the text of tagged lines starts at a
    // fixed place: "nil" gets 47 dots. The other tests rely on this when they cut with mid(50).
    EXPECT_EQ(body(l[2]), fooName + QString(50 - fooName.size(), QChar(0x00B7)) + QStringLiteral("tagged"));
    EXPECT_EQ(body(l[3]), QStringLiteral("nil") + QString(47, QChar(0x00B7)) + QStringLiteral("n=3"));
    // A tag that is too long is cut at 50 columns, and the text follows without a separator.
    EXPECT_EQ(body(l[4]), DebugObjectName(longName).left(50) + QStringLiteral("cut"));
    EXPECT_EQ(DebugObjectName(nullptr), QStringLiteral("nil"));
}

TEST_F(DebugTrace, OffWritesNothingButDumpStreamWorks)
{
    TqzDebugLogger t(path);
    // SetGlobEnable has not been called, so the message is dropped and the log file is not even
    // created.
    t.LogMessage(QStringLiteral("dropped"));
    DebugLog(QStringLiteral("dropped too"));
    EXPECT_FALSE(QFile::exists(t.LogFileFullName()));

    // 2.5 MiB of a pattern, so that the copy runs over several 1 MiB pieces.
    QByteArray data(2 * 1048576 + 524288 + 7, Qt::Uninitialized);
    // 131 * i alone repeats every 256 bytes; the block term makes neighbouring blocks of 4096
    // bytes differ by one.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 131 + i / 4096) & 0xFF);
    QBuffer stream(&data);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // The dump must hold the whole stream although it starts in the middle, and must put the
    // position back to 12345 afterwards.
    stream.seek(12345);
    TFoo foo;
    const QString file = t.DumpStream(&foo, &stream);
    EXPECT_EQ(file, path + DebugObjectName(&foo) + QStringLiteral(".blob"));
    EXPECT_EQ(stream.pos(), 12345);
    EXPECT_TRUE(qztest::readFile(file) == data);
    EXPECT_FALSE(QFile::exists(t.LogFileFullName()));

    // Dumped again, the blob is replaced, not appended to.
    QByteArray small("abc");
    QBuffer s2(&small);
    s2.open(QIODevice::ReadOnly);
    // The same object gives the same file name, so leftovers of the larger first dump would make
    // the comparison fail.
    EXPECT_EQ(qztest::readFile(t.DumpStream(&foo, &s2)), small);
}

TEST_F(DebugTrace, DumpStreamLineWhenOn)
{
    TqzDebugLogger t(path);
    t.SetGlobEnable(true);
    QByteArray data("0123456789");
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    // The logged "4/10" is the position before the dump and the size, not the number of bytes
    // copied.
    stream.seek(4);
    const QString file = t.DumpStream(nullptr, &stream);
    EXPECT_EQ(file, path + QStringLiteral("nil.blob"));
    const QStringList l = lines(t.LogFileFullName());
    ASSERT_FALSE(l.isEmpty());
    EXPECT_TRUE(
        body(l.last()).endsWith(QStringLiteral("spooled blob to \"") + file + QStringLiteral("\" @ 4/10 bytes")));
}

TEST_F(DebugTrace, RulesFileAllowList)
{
    // Written before the logger exists and is switched on. The CRLF ends and the blank line must
    // not become rules, and the lower-case "tfoo" still has to match TFoo.
    qztest::writeFile(path + QStringLiteral("test_base.ini"), "tfoo\r\n\r\n");
    TqzDebugLogger t(path);
    t.SetGlobEnable(true);
    EXPECT_EQ(t.FilterList(), QStringList { QStringLiteral("tfoo") });
    TFoo foo;
    TBar bar;
    t.LogMessage(&foo, QStringLiteral("foo passes"));
    t.LogMessage(&bar, QStringLiteral("bar is filtered"));
    // Once a rule exists the list admits only what matches, so lines without an object are dropped
    // too.
    t.LogMessage(nullptr, QStringLiteral("nil is filtered"));

    // An instance rule lets this one bar through.
    t.Filter(&bar, dlfByInstance, true);
    t.LogMessage(&bar, QStringLiteral("this bar passes"));
    t.Filter(&bar, dlfByInstance, false);
    t.LogMessage(&bar, QStringLiteral("filtered again"));

    QStringList passed;
    // Cutting 50 columns removes the tag with its changing address and leaves the bare text.
    for (const QString& line : lines(t.LogFileFullName()))
        passed << body(line).mid(50);
    // Rule changes are logged even though their own lines match no rule. Both "bar is filtered"
    // and "filtered again" are absent, which shows that removing the instance rule restores the
    // earlier state.
    const QStringList want = {
        QStringLiteral("=====??? Adding Filter rules from file ") + path + QStringLiteral("test_base.ini"),
        QStringLiteral("=====??? Filter rule added for tfoo"),
        QStringLiteral("foo passes"),
        QStringLiteral("=====??? Filter rule added for op:0x") + qz::addressHex(&bar),
        QStringLiteral("this bar passes"),
        QStringLiteral("=====??? Filter rule removed for op:0x") + qz::addressHex(&bar),
    };
    // removeFirst needs at least one entry, so the test stops here if the file is empty.
    ASSERT_GE(passed.size(), 1);
    passed.removeFirst(); // "Neue Logdatei ..."
    EXPECT_EQ(passed, want);
}

TEST_F(DebugTrace, ThreadRule)
{
    TqzDebugLogger t(path);
    t.SetGlobEnable(true);
    TFoo foo;
    // The thread rule is given no object and applies to the thread that sets it, so it has to be
    // set inside the worker.
    std::thread worker([&] {
        t.Filter(nullptr, dlfByThread, true);
        t.LogMessage(&foo, QStringLiteral("worker"));
    });
    // Joining first makes sure that the rule is in place before the main thread logs, and fixes
    // the order of the lines.
    worker.join();
    t.LogMessage(&foo, QStringLiteral("main"));
    const QStringList l = lines(t.LogFileFullName());
    // The heading, the rule line and the worker's message; the line from the main thread is
    // filtered out.
    ASSERT_EQ(l.size(), 3);
    EXPECT_TRUE(body(l[1]).contains(QStringLiteral("Filter rule added for th:0x")));
    EXPECT_EQ(body(l[2]).mid(50), QStringLiteral("worker"));
}

TEST_F(DebugTrace, FileNamesAndFolders)
{
    // The three quarters of a day must not affect the name. Month and day are written without
    // leading zeros: 2024_3_7.
    const TDateTime march7 = QDate(1899, 12, 30).daysTo(QDate(2024, 3, 7)) + 0.75;
    EXPECT_EQ(TqzDebugLogger::DatedFileName(march7, QStringLiteral(".log")), QStringLiteral("2024_3_7.log"));

    TqzDebugLogger t(path);
    t.SetLogFilename(QString());
    // An empty file name selects a name made from the start time of the log, not from the time of
    // the call.
    EXPECT_EQ(t.LogFileFullName(), path + TqzDebugLogger::DatedFileName(t.LogStarted(), QStringLiteral(".log")));

    // An empty path is "log/" below the program's folder when that can be written ...
    const QString program = path + QStringLiteral("prog/");
    QDir().mkpath(program);
    EXPECT_EQ(TqzDebugLogger::DefaultLogPath(program), program + QStringLiteral("log/"));
    // ... else the per-user log folder (redirected here, so the test never touches the real one).
    qztest::ScopedEnv env;
    env.set("QZ_LOCAL_DATA", path + QStringLiteral("user"));
    // A plain file stands where a folder is needed, so creating "log/" below it fails whatever
    // rights the user has; a read-only folder would not stop an administrator.
    qztest::writeFile(path + QStringLiteral("plainfile"), "x");
    EXPECT_EQ(TqzDebugLogger::DefaultLogPath(path + QStringLiteral("plainfile/bin/")),
        path + QStringLiteral("user/de.Travenor.log/"));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("user/de.Travenor.log")).isDir());

    // A folder part in the file name moves the trace; the old file says where it continues.
    t.SetLogFilename(QStringLiteral("first.log"));
    t.SetGlobEnable(true);
    const QString second = path + QStringLiteral("sub/second.log");
    QDir().mkpath(path + QStringLiteral("sub"));
    // The name is changed while the trace is on, so the running file has to be closed with a
    // pointer line and the new one opened at once.
    t.SetLogFilename(second);
    EXPECT_EQ(t.LogPath(), path + QStringLiteral("sub/"));
    const QStringList old = lines(path + QStringLiteral("first.log"));
    ASSERT_FALSE(old.isEmpty());
    EXPECT_EQ(body(old.last()), QStringLiteral("=====>>> continue log file in ") + second);
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(DebugTrace, OpenFailureRaises)
{
    qztest::writeFile(path + QStringLiteral("plainfile"), "x");
    // Creating the logger on an impossible path does not raise; the error comes only when the
    // trace is switched on.
    TqzDebugLogger t(path + QStringLiteral("plainfile/inside"));
    try {
        t.SetGlobEnable(true);
        FAIL() << "no error";
    } catch (const qz::EFileError& e) {
        // The path stands in the middle of the message, so only the fixed start and end are
        // compared.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Failed to open Debug-Logfile at ")));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(".\r\nCheck access rights for parent directory.")));
    }
    t.LogMessage(QStringLiteral("dropped")); // the file stays closed
}

TEST_F(DebugTrace, TablesAndExceptions)
{
    TqzDebugLogger t(path);
    t.SetGlobEnable(true);
    TFoo foo;
    EXPECT_TRUE(t.RegisterDebugTable(&foo, QStringLiteral("tab")));
    // A second registration under the same object and name is refused with false.
    EXPECT_FALSE(t.RegisterDebugTable(&foo, QStringLiteral("tab")));
    // In each entry the part before "=" is the column title and the part after it the format of
    // the value, so the header reads "count;name" and the row "7;x". The row's arguments must
    // follow the order of the entries.
    t.DebugTable(&foo, QStringLiteral("tab")) << QStringLiteral("count=%d") << QStringLiteral("name=%s");
    t.LogTableHeader(&foo, QStringLiteral("tab"), QStringLiteral(";"));
    t.LogTableDataRow(&foo, QStringLiteral("tab"), qz::Args(7, QStringLiteral("x")), QStringLiteral(";"));
    const QStringList l = lines(t.LogFileFullName());
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(body(l[1]).mid(50), QStringLiteral("tab;count;name"));
    EXPECT_EQ(body(l[2]).mid(50), QStringLiteral("tab;7;x"));

    // With the trace off, DebugLogException raises the handled error again when asked to.
    t.SetGlobEnable(false);
    // The call has to come from within the catch block, because raising again needs an exception
    // that is being handled.
    auto run = [](bool reraise) {
        try {
            throw qz::EReadError(QStringLiteral("kaputt"));
        } catch (const std::exception& e) {
            DebugLogException(nullptr, e, reraise);
        }
    };
    // The handler catches std::exception, yet the original type must come out again; throwing a
    // copy of the base object would lose it.
    EXPECT_THROW(run(true), qz::EReadError);
    EXPECT_NO_THROW(run(false));
    EXPECT_EQ(DebugObjectName(qz::EReadError(QStringLiteral("x"))).left(12), QStringLiteral("EReadError(0"));
}

TEST_F(DebugTrace, ConcurrentLinesStayWhole)
{
    TqzDebugLogger t(path);
    t.SetGlobEnable(true);
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&t, n] {
            for (int i = 0; i < 1000; ++i)
                t.LogMessage(QStringLiteral("thread %1 line %2 %3").arg(n).arg(i).arg(QString(40, QLatin1Char('x'))));
        });
    for (auto& th : threads)
        th.join();
    // Read only after all threads are joined, so no line is still being written.
    const QStringList l = lines(t.LogFileFullName());
    // Four threads with 1000 lines each, and the heading.
    ASSERT_EQ(l.size(), 4001);
    // Anchored at both ends, so a line that is torn or mixed with another one cannot match.
    const QRegularExpression whole(
        QStringLiteral("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: thread \\d line \\d+ x{40}$"));
    for (int i = 1; i < l.size(); ++i)
        ASSERT_TRUE(whole.match(l[i]).hasMatch()) << l[i].toStdString();
}

} // namespace
