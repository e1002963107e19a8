// The single-instance guard and the hand-over: in one process, and as two processes with the real
// program as the second start (a long UTF-8 path arrives intact), a lock left by a killed first
// instance, and the modes of the folder and the socket.

#include "programs/sondrum/lib/sdSingleInstance.h"

#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace {

// Builds a path of at least 620 UTF-16 units under `root`. The loop adds 16 units a turn and stops
// between 600 and 615 for a shorter root, and the file name adds 20 more. Size counts UTF-16
// units, so the UTF-8 form is longer still. Spaces, both kinds of quotes, `#`, umlauts and Chinese
// characters are in it on purpose. Nothing is created on disk.
QString longUtf8Path(const QString& root)
{
    QString p = root + QStringLiteral("/Messdaten für Müller – \"Prüfstand\" 'ä'");
    while (p.size() < 600)
        p += QStringLiteral("/Ordner ÄÖÜ ß 测量");
    return p + QStringLiteral("/Aufzeichnung #1.ylf");
}

// `out` gathers everything read so far and is not emptied between waits. A text that arrived
// during an earlier wait therefore still counts in a later one.
struct Probe {
    QProcess process;
    QByteArray out;
    bool waitFor(const QByteArray& text, int ms = 10000)
    {
        return qztest::waitUntil(
            [&] {
                out += process.readAllStandardOutput();
                return out.contains(text);
            },
            ms);
    }
};

// Pointing XDG_RUNTIME_DIR at a temporary folder keeps the probe away from a real session's lock
// and socket. The ASSERT leaves only this helper, not the calling test, so callers notice a failed
// start through their next `waitFor`.
void startProbe(Probe& p, const QString& runtime, const QStringList& args = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    p.process.setProcessEnvironment(env);
    p.process.start(QStringLiteral(QZ_PROBE_EXE), args);
    ASSERT_TRUE(p.process.waitForStarted());
}

// The mask drops the file type and keeps the permission bits plus setuid, setgid and sticky.
// EXPECT is used because ASSERT cannot stand in a function that returns a value. If `stat` fails,
// the zeroed struct makes the result 0.
mode_t modeOf(const QString& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

} // namespace

TEST(SondrumInstance, SecondGuardHandsOverAndPathsWaitForTheReceiver)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sondrum"));
    sondrum::TSingleInstance first(QStringLiteral("sondrum"), folder);
    ASSERT_TRUE(first.TryBecomeFirst());
    sondrum::TSingleInstance second(QStringLiteral("sondrum"), folder);
    // Losing the race is a normal outcome and not an error, so the guard reports false with an
    // empty error text.
    EXPECT_FALSE(second.TryBecomeFirst());
    EXPECT_TRUE(second.ErrorText().isEmpty());

    const QString path = longUtf8Path(dir.path());
    ASSERT_TRUE(second.HandOver(path));
    ASSERT_TRUE(second.HandOver(QStringLiteral("/b.ylf")));
    // Paths that come before the window is there are kept for it.
    QCoreApplication::processEvents();
    QStringList got;
    // The condition is never true, so this runs for the full 200 ms. That gives both paths time to
    // arrive while no receiver is set, which is the case under test.
    qztest::waitUntil([] { return false; }, 200);
    first.SetReceiver([&](const QString& p) { got << p; });
    ASSERT_TRUE(qztest::waitUntil([&] { return got.size() == 2; }, 5000));
    // The kept paths must come out in the order they were sent, not merely both be present.
    EXPECT_EQ(got, QStringList({ path, QStringLiteral("/b.ylf") }));
}

TEST(SondrumInstance, DecoderTakesFramesInAnyPiecesAndRefusesHugeLengths)
{
    // The second frame carries an empty string. It must come out as an empty path of its own, so
    // two entries are expected below and not one.
    const QByteArray stream = sondrum::EncodeHandOver(QStringLiteral("/ä.ylf")) + sondrum::EncodeHandOver(QString());
    sondrum::HandOverDecoder d;
    QStringList paths;
    // One byte per call is the worst split a socket can deliver. Feed has to return true for an
    // unfinished frame and keep its state in `d` until the rest comes.
    for (char c : stream)
        ASSERT_TRUE(d.Feed(QByteArray(1, c), paths));
    EXPECT_EQ(paths, QStringList({ QStringLiteral("/ä.ylf"), QString() }));
    sondrum::HandOverDecoder bad;
    // Read as a big-endian number these four bytes are 2147483647. The refusal has to come at
    // once, without any payload following, and the decoder then stays marked as broken.
    EXPECT_FALSE(bad.Feed(QByteArray("\x7f\xff\xff\xff", 4), paths));
    EXPECT_TRUE(bad.Broken());
}

TEST(SondrumInstance, TheProgramHandsALongUtf8PathToTheFirstAndEnds)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Probe first;
    startProbe(first, runtime.path());
    // Waiting for READY fixes the roles. Without it the real program could start earlier than the
    // probe and become the first instance itself.
    ASSERT_TRUE(first.waitFor("READY")) << first.out.toStdString();

    const QString folder = runtime.path() + QStringLiteral("/sondrum");
    // The folder is compared under the full 07777 mask, so a stray setgid or sticky bit fails as
    // well. The socket below is checked for its permission bits alone.
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(folder + QStringLiteral("/instance.sock")) & 0777, mode_t(0600));

    const QString path = longUtf8Path(runtime.path());
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QZ_SONDRUM_EXE), { path });
    ASSERT_TRUE(second.waitForFinished(15000));
    // The exit code means something only after a normal exit, so the status is checked along with
    // it.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    ASSERT_TRUE(first.waitFor("\n", 5000));
    ASSERT_TRUE(first.waitFor("PATH ", 5000)) << first.out.toStdString();
    // The probe prints the path percent-encoded, which keeps it on one ASCII line. From "PATH
    // %2Fx.ylf" the 5 skipped characters leave "%2Fx.ylf", and decoding gives "/x.ylf".
    const QByteArray line = first.out.mid(first.out.indexOf("PATH ") + 5).split('\n').first();
    EXPECT_EQ(QUrl::fromPercentEncoding(line), path);

    // A start without a file ends at once and hands nothing over.
    QProcess empty;
    empty.setProcessEnvironment(env);
    empty.start(QStringLiteral(QZ_SONDRUM_EXE), {});
    ASSERT_TRUE(empty.waitForFinished(15000));
    EXPECT_EQ(empty.exitCode(), 0);

    first.process.kill();
    first.process.waitForFinished();
}

TEST(SondrumInstance, ALockOfAKilledInstanceDoesNotStopTheNextStart)
{
    QTemporaryDir runtime;
    Probe first;
    startProbe(first, runtime.path());
    ASSERT_TRUE(first.waitFor("READY"));
    ::kill(pid_t(first.process.processId()), SIGKILL);
    first.process.waitForFinished();
    // SIGKILL leaves the process no chance to clean up. The lock file must still be there, or the
    // next start would prove nothing about stale locks.
    ASSERT_TRUE(QFile::exists(runtime.path() + QStringLiteral("/sondrum/instance.lock")));

    Probe next;
    startProbe(next, runtime.path());
    EXPECT_TRUE(next.waitFor("READY")) << next.out.toStdString();
    // ... and the new first instance is reached through the socket the killed one left behind.
    sondrum::TSingleInstance second(QStringLiteral("sondrum"), runtime.path() + QStringLiteral("/sondrum"));
    // Being refused here shows that `next` really holds the lock, so the hand-over below goes to
    // it.
    EXPECT_FALSE(second.TryBecomeFirst());
    EXPECT_TRUE(second.HandOver(QStringLiteral("/x.ylf")));
    EXPECT_TRUE(next.waitFor("PATH %2Fx.ylf"));
    next.process.kill();
    next.process.waitForFinished();
}

TEST(SondrumInstance, AHandOverWaitsForAFirstInstanceThatIsStillStarting)
{
    QTemporaryDir runtime;
    Probe first;
    startProbe(first, runtime.path(), { QStringLiteral("slow") });
    // LOCKED comes before READY. The second program starts in the gap where the lock is already
    // held but the first instance is not yet up.
    ASSERT_TRUE(first.waitFor("LOCKED")) << first.out.toStdString();
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    const QString path = runtime.filePath(QStringLiteral("früh.ylf"));
    second.start(QStringLiteral(QZ_SONDRUM_EXE), { path });
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(first.waitFor("PATH ", 5000)) << first.out.toStdString();
    // The path arrived although the second program started before READY, so it waited instead of
    // giving up.
    EXPECT_TRUE(first.out.contains("READY"));
    const QByteArray line = first.out.mid(first.out.indexOf("PATH ") + 5).split('\n').first();
    EXPECT_EQ(QUrl::fromPercentEncoding(line), path);
    first.process.kill();
    first.process.waitForFinished();
}

TEST(SondrumInstance, AFirstInstanceThatCannotListenLeavesLaterStartsTheirOwnWindow)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sondrum"));
    // A directory where the socket belongs: the first instance runs but cannot listen.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/instance.sock/x")));
    sondrum::TSingleInstance first(QStringLiteral("sondrum"), folder);
    // Failing to listen does not cost the first instance its role: it still runs, and only the
    // error text tells of the problem. It stays alive through the loop below and keeps the lock.
    EXPECT_EQ(first.Arrange({}), sondrum::TSingleInstance::StartRole::Run);
    EXPECT_FALSE(first.ErrorText().isEmpty());
    // Both kinds of start are tried, with a file and without one. Neither may end silently,
    // because nobody would show a window for it.
    for (const QString& file : { dir.filePath(QStringLiteral("a.ylf")), QString() }) {
        sondrum::TSingleInstance later(QStringLiteral("sondrum"), folder);
        EXPECT_EQ(later.Arrange(file, 300), sondrum::TSingleInstance::StartRole::OwnWindow) << file.toStdString();
        EXPECT_FALSE(later.ErrorText().isEmpty());
    }

    // A first instance that listens takes the file, or is simply there.
    QTemporaryDir other;
    // A fresh folder is needed because `first` still holds the lock in the other one.
    const QString good = other.filePath(QStringLiteral("sondrum"));
    sondrum::TSingleInstance running(QStringLiteral("sondrum"), good);
    ASSERT_EQ(running.Arrange({}), sondrum::TSingleInstance::StartRole::Run);
    QStringList got;
    running.SetReceiver([&](const QString& p) { got << p; });
    sondrum::TSingleInstance later(QStringLiteral("sondrum"), good);
    EXPECT_EQ(later.Arrange(QStringLiteral("/b.ylf"), 2000), sondrum::TSingleInstance::StartRole::End);
    EXPECT_EQ(later.Arrange({}, 2000), sondrum::TSingleInstance::StartRole::End);
    ASSERT_TRUE(qztest::waitUntil([&] { return !got.isEmpty(); }, 5000));
    // Two later starts ended, but only one had a file. The empty one must not add an empty path to
    // the list.
    EXPECT_EQ(got, QStringList({ QStringLiteral("/b.ylf") }));
}

TEST(SondrumInstance, TheProgramOpensItsOwnWindowWhenTheFirstCannotListen)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(QDir().mkpath(runtime.path() + QStringLiteral("/sondrum/instance.sock/x")));
    Probe first;
    startProbe(first, runtime.path());
    ASSERT_TRUE(first.waitFor("READY")) << first.out.toStdString();

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QZ_SONDRUM_EXE), { runtime.filePath(QStringLiteral("a.ylf")) });
    ASSERT_TRUE(second.waitForStarted());
    // Past the hand-over's wait it still runs: it shows a window of its own instead of ending.
    EXPECT_FALSE(second.waitForFinished(8000)) << second.readAllStandardError().toStdString();
    // `waitForFinished` also returns false for a process that is no longer running, so the state
    // has to be checked separately.
    EXPECT_EQ(second.state(), QProcess::Running);
    second.kill();
    second.waitForFinished();
    first.process.kill();
    first.process.waitForFinished();
}
