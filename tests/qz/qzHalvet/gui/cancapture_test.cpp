// The CAN frame capture: the line reader on chunks split at every place, and the window against a
// real OpenSSH server (shell mode of the fixture) whose shell finds a fake "candump" in the user's
// PATH, a script that prints "-ta" lines at a set rate and then "read: Network is down".

#include "qz/qzHalvet/gui/qzCanDumpLines.h"
#include "qz/qzHalvet/gui/vrkDlgCanDataTable.h"

#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Network data arrives in arbitrary pieces, so a line, its CR LF or the "Network is down" message
// may be cut anywhere. The result must depend on the text alone and not on the cuts.
TEST(CanCaptureReader, EveryChunkSplitGivesTheSameLines)
{
    // Holds each kind of line a shell session yields: the echoed command behind a prompt, two
    // frames, one of them with a leading space that is trimmed, the error line, and a prompt
    // without a line end.
    const QString text = QStringLiteral("$ candump -ta can1\r\n (1700000000.000001)  can1  123   [2]  01 02\r\n"
                                        "(1700000000.000002)  can1  124   [0]\r\n"
                                        "read: Network is down\r\n$ ");
    const QStringList want { "(1700000000.000001)  can1  123   [2]  01 02", "(1700000000.000002)  can1  124   [0]" };
    // Cuts the text into three chunks. The first cut takes every position, the second moves on
    // from it in steps of 7, and b equal to a makes the middle chunk empty, so empty input is
    // covered too.
    for (qsizetype a = 0; a <= text.size(); ++a)
        for (qsizetype b = a; b <= text.size(); b += 7) {
            TCanDumpLineReader r;
            QStringList frames;
            // Feed returns how many "Network is down" lines this chunk completed, so the sum over
            // the three chunks has to be one even if the message itself was split.
            int down = r.Feed(QStringView(text).left(a), frames);
            down += r.Feed(QStringView(text).mid(a, b - a), frames);
            down += r.Feed(QStringView(text).mid(b), frames);
            ASSERT_EQ(frames, want) << a << " " << b;
            ASSERT_EQ(down, 1) << a << " " << b;
            // The final prompt has no line end and therefore stays in the buffer.
            ASSERT_EQ(r.Partial(), "$ ");
        }
}

TEST(CanCaptureReader, DownPerLineAndAnEndlessLineIsDropped)
{
    TCanDumpLineReader r;
    QStringList frames;
    // The first two lines count as down messages, with or without text around them. The third
    // starts with a bracket and is a frame, so the same words inside it do not count: two
    // messages, one frame.
    EXPECT_EQ(r.Feed(u"Network is down\nx Network is down y\n(1) can0 1 [0] Network is down\n", frames), 2);
    EXPECT_EQ(frames.size(), 1);
    // One character over the limit without a line end empties the buffer, so endless output cannot
    // fill the memory.
    r.Feed(QString(TCanDumpLineReader::MaxPartialLine + 1, QLatin1Char('(')), frames);
    EXPECT_TRUE(r.Partial().isEmpty());
    // The reader recovers after the drop, and the next complete line is a frame again.
    r.Feed(u"(2) can1 2 [0]\n", frames);
    EXPECT_EQ(frames.size(), 2);
}

// The server is started once for the whole suite because starting it is slow compared with a test;
// the client, the window and the scripted answers are new for each test.
class CanCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new qztest::SshServer;
        server->setShellMode(true);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        const QString home = server->dataDir();
        QDir().mkpath(home + "/bin");
        // Puts the user's bin directory at the front of PATH, so the fake candump is found before
        // an installed one.
        qztest::writeFile(home + "/.profile", "PATH=\"$HOME/bin:$PATH\"; export PATH\n");
        // The fake dump tool: "<count> <lines per second>" from ~/candump.conf, each line numbered.
        qztest::writeFile(home + "/bin/candump", R"(#!/usr/bin/python3
import os, sys, time
count, rate = (int(x) for x in open(os.path.expanduser('~/candump.conf')).read().split())
iface = sys.argv[-1]
batch = max(1, rate // 100)
start = time.time()
i = 0
while i < count:
    n = min(batch, count - i)
    sys.stdout.write(''.join(' (%d.%06d)  %s  %03X   [4]  %08X\n' % (1700000000 + k // 1000000, k % 1000000, iface, k % 0x800, k) for k in range(i, i + n)))
    sys.stdout.flush()
    i += n
    delay = start + i / rate - time.time()
    if delay > 0:
        time.sleep(delay)
sys.stdout.write('read: Network is down\n')
sys.stdout.flush()
)");
        // A freshly written file has no execute permission, and the shell could not run the script
        // without it.
        QFile::setPermissions(home + "/bin/candump",
            QFile::permissions(home + "/bin/candump") | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        server->handToUser(home + "/bin");
        server->handToUser(home + "/.profile");
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        env.set("QZ_LOCAL_DATA", keys.path());
        client.SetHostName(server->host());
        client.SetPort(server->port());
        client.SetUsername(server->user());
        client.SetPassword(server->password());
        form = std::make_unique<TFormCanDataTable>();
        form->SetSSHClient(&client);
        form->SetCounter(0);
    }
    // Destroys the window while the client and the scripted prompts it uses still exist.
    void TearDown() override { form.reset(); }
    // The script reads this file when it starts, so call this before the capture begins. Frame k
    // carries the time 1700000000 s plus k microseconds, k modulo 0x800 as its identifier and k as
    // its data. Lines are written in batches of a hundredth of the rate, for example 80 lines at
    // 8000 per second.
    static void setDump(int count, int rate)
    {
        const QString conf = server->dataDir() + "/candump.conf";
        qztest::writeFile(conf, QByteArray::number(count) + " " + QByteArray::number(rate) + "\n");
        server->handToUser(conf);
    }
    bool waitFor(const std::function<bool()>& done, int ms = 20000) { return qztest::waitUntil(done, ms); }
    // Connects the client and waits for the shell's prompt: a command sent before the shell is
    // ready has its first output line behind the prompt, where it is no dump line.
    void connectToPrompt()
    {
        QString seen;
        // The handler writes to a local variable, so it has to be disconnected before this method
        // returns.
        const auto c = QObject::connect(&client, &TNuvoDeviceSSHClient::Received, [&](const QString& t) { seen += t; });
        ASSERT_TRUE(client.Connect());
        ASSERT_TRUE(waitFor([&] { return seen.endsWith(QLatin1String("$ ")); }));
        QObject::disconnect(c);
    }

    static qztest::SshServer* server;
    // Members are destroyed in reverse order: the client and the window go before the loopback
    // scope, the environment and the prompts they run under.
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir keys;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts answers;
    qz::ScopedPrompts scoped { answers };
    TNuvoDeviceSSHClient client;
    std::unique_ptr<TFormCanDataTable> form;
};
qztest::SshServer* CanCaptureTest::server = nullptr;

TEST_F(CanCaptureTest, CountsEachDumpLineAndShowsItWithoutTheInterface)
{
    setDump(3000, 3000);
    connectToPrompt();
    form->btnInterface1()->setChecked(true);
    ASSERT_TRUE(form->Capturing());
    ASSERT_TRUE(client.Connected());
    // The script prints this line after its last frame, so once it is shown all frames have been
    // received.
    ASSERT_TRUE(waitFor([&] { return form->Lines()->Text().contains("Network is down"); }))
        << form->StatusText().toStdString();
    EXPECT_EQ(form->Counter(), 3000u);
    EXPECT_EQ(form->StatusText(), "Message count: 3000");
    const QStringList lines = form->Lines()->Text().split('\n');
    ASSERT_EQ(lines.size(), 3001);
    // The interface name is cut out of the line, and the two spaces on each side of it remain as
    // four.
    EXPECT_EQ(lines.front(), "(1700000000.000000)    000   [4]  00000000");
    // Frame 2999 has the identifier 2999 - 2048 = 951, which is 3B7, and the data 2999, which is
    // BB7.
    EXPECT_EQ(lines[2999], "(1700000000.002999)    3B7   [4]  00000BB7");
    EXPECT_EQ(lines.back(), "Network is down");
    const QString all = form->Lines()->Text();
    EXPECT_FALSE(all.contains("can1"));
    EXPECT_FALSE(all.contains("candump")); // the echo
    EXPECT_FALSE(all.contains("$")); // the prompt

    const QString file = keys.filePath("frames.txt");
    // The answer is queued first because SaveClick asks for the file name while it runs.
    answers.answerFile(file);
    form->SaveClick();
    EXPECT_EQ(qztest::readFile(file), all.toUtf8());
    form->btnInterface1()->setChecked(false);
    EXPECT_FALSE(client.Connected());
}

TEST_F(CanCaptureTest, OneCaptureAtATimeReleaseStopsAndClearCounts)
{
    // A million frames at 200 per second last 5000 seconds, so the dump cannot end by itself
    // during the test.
    setDump(1000000, 200);
    connectToPrompt();
    form->btnInterface2()->setChecked(true);
    ASSERT_TRUE(form->Capturing());
    ASSERT_TRUE(waitFor([&] { return form->Counter() > 20; }));
    EXPECT_TRUE(form->Lines()->Text().startsWith("(1700000000.000000)    000"));
    // Pressing the second button during a capture is undone at once, and the running capture keeps
    // counting.
    form->btnInterface1()->setChecked(true);
    EXPECT_FALSE(form->btnInterface1()->isChecked());
    EXPECT_TRUE(form->btnInterface2()->isChecked());
    const quint64 before = form->Counter();
    ASSERT_TRUE(waitFor([&] { return form->Counter() > before + 20; }));

    form->ClearClick();
    EXPECT_TRUE(form->Lines()->Text().isEmpty());
    // Checked against a small bound and not against zero, which leaves room for frames that arrive
    // around the clearing.
    EXPECT_LT(form->Counter(), 20u);
    ASSERT_TRUE(waitFor([&] { return form->Counter() > 20; }));

    form->btnInterface2()->setChecked(false);
    EXPECT_FALSE(form->Capturing());
    EXPECT_FALSE(client.Connected());
    const quint64 stopped = form->Counter();
    // The condition never holds, so this just runs the event loop for 600 ms. A dump still running
    // would add about 120 frames in that time.
    qztest::waitUntil([] { return false; }, 600);
    EXPECT_EQ(form->Counter(), stopped);

    connectToPrompt();
    form->btnInterface1()->setChecked(true);
    // A new capture starts counting from zero, although the stopped one had left more than 20.
    EXPECT_EQ(form->Counter(), 0u);
    ASSERT_TRUE(waitFor([&] { return form->Counter() > 20; }));
    EXPECT_FALSE(form->Lines()->Text().contains("can1"));
    form->reject();
    EXPECT_FALSE(form->Capturing());
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(answers.unexpected().isEmpty());
}

// Started on a client that is not yet connected, the capture waits for the shell's prompt before it
// sends the dump command: no frame is lost behind the prompt.
TEST_F(CanCaptureTest, StartedOnAnUnconnectedClientCountsEveryFrame)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // At this rate the script prints all 50 frames in a single write right after it starts,
        // which is when a frame would most easily be lost behind the prompt.
        setDump(50, 5000);
        ASSERT_FALSE(client.Connected());
        form->btnInterface1()->setChecked(true);
        ASSERT_TRUE(form->Capturing());
        ASSERT_TRUE(waitFor([&] { return form->Lines()->Text().contains("Network is down"); }))
            << form->StatusText().toStdString();
        EXPECT_EQ(form->Counter(), 50u);
        EXPECT_TRUE(form->Lines()->Text().startsWith("(1700000000.000000)    000"));
        form->btnInterface1()->setChecked(false);
        EXPECT_FALSE(client.Connected());
        // Empties the memo, so that the next run's wait is not met by this run's "Network is
        // down".
        form->ClearClick();
    }
}

// Closing the dialog, or releasing the button, while the client connects: the client ends
// disconnected, no capture runs and no error is shown.
TEST_F(CanCaptureTest, ClosedOrReleasedWhileConnectingLeavesTheClientDisconnected)
{
    setDump(1000000, 200);
    for (const bool close : { false, true }) {
        SCOPED_TRACE(close ? "closed" : "released");
        form = std::make_unique<TFormCanDataTable>();
        form->SetSSHClient(&client);
        // The timer is set before the button is pressed and fires in the event loop that runs
        // while the client connects, so the handler interrupts the connect from inside setChecked
        // below.
        QTimer::singleShot(0, form.get(), [this, close] {
            if (close)
                form->reject();
            else
                form->btnInterface1()->setChecked(false);
        });
        form->btnInterface1()->setChecked(true);
        EXPECT_FALSE(form->Capturing());
        EXPECT_FALSE(form->btnInterface1()->isChecked());
        EXPECT_FALSE(client.Connected());
        EXPECT_TRUE(answers.calls().isEmpty())
            << answers.texts(qz::ScriptedPrompts::CallKind::Message).join("|").toStdString();
    }
}

TEST_F(CanCaptureTest, FullBusForTenSecondsKeepsTheGuiResponsiveAndTheMemoBounded)
{
    // At 8000 frames per second, 80000 frames take ten seconds.
    const int count = 80000;
    setDump(count, 8000);
    form->show();
    connectToPrompt();
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setInterval(10);
    // Measures stalls from inside the event loop: the timer is due every 10 ms, so a longer gap
    // between two ticks is time in which the window could not react.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    form->btnInterface1()->setChecked(true);
    // Started after the button press, so the time needed to start the capture is not counted as a
    // stall.
    clock.start();
    tick.start();
    ASSERT_TRUE(waitFor([&] { return form->Counter() == quint64(count); }, 60000)) << form->Counter();
    tick.stop();
    // A freeze, not a figure: the sanitizers and a loaded machine stretch single turns to a few
    // hundred ms; cancapture_bench measures the real stall.
    EXPECT_LT(worst, 1000) << "longest GUI stall in ms";
    EXPECT_LE(form->Lines()->Count(), TFormCanDataTable::MaxMemoLines);
    // Trimming must drop the oldest lines. The last frame is number 79999, hex 1387F, and its
    // identifier is 79999 modulo 2048 = 127, hex 07F.
    EXPECT_TRUE(form->Lines()->Text().contains("(1700000000.079999)    07F   [4]  0001387F"));
}

} // namespace
