// The line transport against the module simulator over a pty pair.

#include "pindle_fixture.h"

#include "base/qzException.h"

#include <QElapsedTimer>
#include <QTimer>

#include <ctime>

namespace {

// Drives the serial line transport against a simulated module and compares what a call returns
// with what the module received and what was logged. A test calls start() first, because comm
// stays null until then; it starts the simulator, opens the transport on the simulator's port and
// empties the log. The three members are shared within one test only and are destroyed in reverse
// order, so the transport lets go of the port while the simulator still exists.
class TransportTest : public ::testing::Test {
protected:
    void start(const QByteArray& config = {})
    {
        // The ASSERT macros return from the enclosing function, so start() has to stay void.
        ASSERT_TRUE(sim.start(QStringLiteral("Vamo5"), config))
            << sim.line.error().toStdString() << sim.module.error().toStdString();
        comm = pindletest::transportOn(sim.port());
        ASSERT_TRUE(comm->Open());
        // Lines from opening the port would otherwise count in the tests that expect an exact
        // number of log lines.
        log.clear();
    }

    devtest::LogLines log;
    qztest::SimulatedModule sim;
    std::unique_ptr<TPindleCommunicationSerialEx> comm;
};

TEST_F(TransportTest, SendsOneLineEachAndReturnsTheTrimmedReply)
{
    start();
    EXPECT_EQ(comm->Send(QStringLiteral("can:baud?")), QStringLiteral("500"));
    // A command that already ends with CR LF goes out unchanged: no empty line behind it.
    EXPECT_TRUE(comm->SendChecked(QStringLiteral("system:reset\r\n")));
    EXPECT_TRUE(comm->SendChecked(QStringLiteral("system:reset")));
    EXPECT_EQ(sim.module.received(), QStringList({ "can:baud?", "system:reset", "system:reset" }));
    EXPECT_FALSE(comm->Cancled());
    EXPECT_TRUE(log.at(lml_debug).contains(QStringLiteral("Send: can:baud?")));
    EXPECT_TRUE(log.at(lml_debug).contains(QStringLiteral("Received: 500\r\n")));
}

TEST_F(TransportTest, EmptyCommandsAndClosedPortsRaiseWithoutWriting)
{
    start();
    // EXPECT_THROW would check only the type; the message is part of what is tested, so it is
    // caught by hand.
    try {
        comm->Send(QStringLiteral("  \t"));
        FAIL() << "no exception";
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Leerstring als SCPI-Kommando nicht zulässig!"));
    }
    comm->Close();
    try {
        comm->Send(QStringLiteral("can:baud?"));
        FAIL() << "no exception";
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Keine Verbindung zu Pindle vorhanden! Bitte Gerätesuche ausführen."));
    }
    // Covers both attempts above: neither the blank command nor the one after Close() reached the
    // module.
    EXPECT_TRUE(sim.module.received().isEmpty());
}

TEST_F(TransportTest, ReplyInPiecesIsReturnedWholeBeforeTheTimeOut)
{
    start(R"({"chunks":{"can:interval?":["1","0","0"]}})");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(comm->Send(QStringLiteral("can:interval?")), QStringLiteral("100"));
    // The time-out stays at its default here, so the elapsed time is what tells a reply ended by
    // its line end from one handed back at expiry.
    EXPECT_LT(t.elapsed(), 900);
    EXPECT_FALSE(comm->Cancled());
}

TEST_F(TransportTest, TimeOutReturnsWhatArrivedAndCountsAsFailure)
{
    // Two kinds of time-out: "500" arrives without a line end, so the transport cannot know it is
    // finished, and the set command gets no bytes at all.
    start(R"({"noCrLf":["can:baud?"],"silent":["can:interval 5"]})");
    comm->SetCOMTimeOut(300);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(comm->Send(QStringLiteral("can:baud?")), QStringLiteral("500"));
    // 10 ms below the 300 ms set above, as room for timer granularity.
    EXPECT_GE(t.elapsed(), 290);
    EXPECT_TRUE(comm->Cancled());
    EXPECT_TRUE(log.at(lml_debug).contains(QStringLiteral("Command Timeout: can:baud?")));
    // A write that is never answered did not succeed; the wait sleeps rather than spins.
    const std::clock_t cpu0 = std::clock();
    EXPECT_FALSE(comm->SendChecked(QStringLiteral("can:interval 5")));
    // std::clock() counts processor time, not elapsed time: polling in a loop through the 300 ms
    // wait would use far more than 100 ms.
    EXPECT_LT(double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC, 100.0);
    EXPECT_TRUE(comm->Cancled());
    // The next command starts afresh.
    EXPECT_TRUE(comm->SendChecked(QStringLiteral("can:interval 6")));
    EXPECT_FALSE(comm->Cancled());
}

TEST_F(TransportTest, SendCheckedRefusesEveryReplyWithErr)
{
    // The letters count in upper, lower and mixed case and with text behind them; only "OK" is
    // free of them.
    start(R"({"replies":{"a 1":"err -113","b 1":"Error","c 1":"OK","d 1":"ERR"}})");
    const std::pair<const char*, bool> cases[]
        = { { "a 1", false }, { "b 1", false }, { "c 1", true }, { "d 1", false } };
    for (const auto& [command, accepted] : cases)
        EXPECT_EQ(comm->SendChecked(QString::fromLatin1(command)), accepted) << command;
}

TEST_F(TransportTest, WaitingKeepsEventsFlowingAndRefusesASecondCommand)
{
    start(R"({"silent":["can:baud?"]})");
    comm->SetCOMTimeOut(400);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QString nested = QStringLiteral("unset");
    // Fires about 50 ms into the outer wait of 400 ms, which is possible only because Send() keeps
    // processing events. The start value "unset" tells a call that never ran from one refused with
    // an empty text.
    QTimer::singleShot(50, [&] { nested = comm->Send(QStringLiteral("can:interval?")); });
    EXPECT_EQ(comm->Send(QStringLiteral("can:baud?")), QString());
    // Up to about 20 ticks fit into 400 ms; asking for 5 leaves room for a loaded machine.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(nested, QString());
    EXPECT_EQ(sim.module.received(), QStringList({ "can:baud?" }));
    // The outer time-out is logged at debug level, so the single error line belongs to the refused
    // command.
    EXPECT_EQ(log.at(lml_error).size(), 1);
}

TEST_F(TransportTest, MissingPortIsLoggedAndStaysClosed)
{
    devtest::LogLines lines;
    auto missing = pindletest::transportOn(QStringLiteral("/nonexistent/pindle-port"));
    EXPECT_FALSE(missing->Open());
    EXPECT_FALSE(missing->Connected());
    ASSERT_EQ(lines.at(lml_error).size(), 1);
    EXPECT_TRUE(lines.at(lml_error).first().startsWith(QStringLiteral("ComPort-Exception: ")));
    // Without port object nothing opens or closes.
    TPindleCommunicationSerialEx none(std::unique_ptr<QSerialPort>(nullptr));
    EXPECT_FALSE(none.Open());
    EXPECT_FALSE(none.Close());
    EXPECT_FALSE(none.Connected());
}

} // namespace
