// The SCPI line client against the device simulator on loopback.

#include "../device_test_helpers.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/scpi/qzScpiSecrets.h"
#include "tools/devsim/devsimClient.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the SCPI client over loopback against a simulated device whose values, replies, delays and
// faults are written as JSON. Tests that use the shared client call startWith() first, then send
// commands and compare the returned text with the commands the device received and the lines
// logged. Two table tests start a simulator and a client of their own for each case, so nothing is
// carried over. Send() may return an empty text for an empty reply as well as for a failure;
// LastReplyComplete() and SendChecked() tell them apart.
class TcpClientTest : public ::testing::Test {
protected:
    // Starts the simulator with one device whose management port is described by `device` (the
    // members of a target) and connects the client.
    void startWith(const QByteArray& device)
    {
        // A comma already stands before the inserted text, so device needs at least one member.
        ASSERT_TRUE(sim.start("{\"devices\":[{\"serial\":\"SN1\"," + device + "}]}")) << sim.error().toStdString();
        client.SetIPAdress(sim.address());
        client.SetPort(sim.scpiPort());
        client.SetTimeout(2000);
        ASSERT_TRUE(client.Connect());
        // Drops what connecting logged, because several tests compare the complete list of lines
        // at one level.
        log.clear();
    }
    QStringList received() const { return sim.received(QStringLiteral("SN1")); }

    // Declared first, so the restriction holds before the simulator and the client exist and ends
    // after both are gone.
    qz::net::ScopedLoopbackOnly loopback { true };
    devtest::LogLines log;
    qztest::DeviceSimulator sim;
    TqzNuvoTCPClient client;
};

TEST_F(TcpClientTest, RepliesInChunksAreReturnedWholeWithoutWaitingForTheTimeOut)
{
    // "Gr" + the first byte of "ü" | its second byte + "ße" + CR | LF: a character and the line
    // end both split across reads.
    startWith(R"("faults":[{"match":"^GREET\\?","reply":"Grüße","chunks":[3,5],"gap_ms":40},
                 {"match":"^PARTS\\?","reply":"abcdefghij","chunks":[2,4],"gap_ms":30}])");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(client.Send("GREET?"), QStringLiteral("Grüße"));
    EXPECT_EQ(client.Send("PARTS?"), "abcdefghij");
    // The configured gaps add up to 2 x 40 + 2 x 30 = 140 ms, while waiting out a single time-out
    // would take 2000 ms. The bound lies between the two.
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_TRUE(log.at(lml_debuglowest)
                    .contains("SCPI_receive[" + sim.address() + ":" + QString::number(sim.scpiPort())
                        + "]: " + QStringLiteral("Grüße")));
}

TEST_F(TcpClientTest, ErrReplyReadsTheErrorQueue)
{
    startWith(R"("faults":[{"match":"^BAD","errors":["-100,\"Command error\""]}])");
    // With a handler: one call with the one line, nothing logged at the error level.
    int calls = 0;
    QStringList got;
    client.OnSCPIError = [&](QObject*, const QStringList& errors, bool& handled) {
        ++calls;
        got = errors;
        // The flag is already true when the handler is called, so a handler that leaves it alone
        // has dealt with the error and nothing is logged as a warning.
        EXPECT_TRUE(handled);
    };
    EXPECT_EQ(client.Send("BAD:ONE"), "ERR");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, QStringList { "-100,\"Command error\"" });
    EXPECT_TRUE(log.at(lml_warning).isEmpty());

    // Without a handler: a pair of lines for the command and one for each queue line.
    client.OnSCPIError = nullptr;
    EXPECT_EQ(client.Send("BAD:TWO"), "ERR");
    const QString where = sim.address() + ":" + QString::number(sim.scpiPort());
    EXPECT_EQ(log.at(lml_warning),
        (QStringList { "SCPI (" + where + "): BAD:TWO", "Antwort: ERR", "SCPI (" + where + "): SYSTem:ERRor?",
            "Antwort: -100,\"Command error\"" }));
    // The queue is read until it is empty, so each failed command costs two queries: one fetches
    // the line, the next finds nothing more.
    EXPECT_EQ(received(),
        (QStringList { "BAD:ONE", "SYSTem:ERRor?", "SYSTem:ERRor?", "BAD:TWO", "SYSTem:ERRor?", "SYSTem:ERRor?" }));
}

TEST_F(TcpClientTest, ErrorQueueReadingEndsAndNeverNests)
{
    struct Case {
        const char* name;
        QByteArray faults;
        int queries; // "SYSTem:ERRor?" sent
        int lines; // handed to the handler
    };
    // Only the bare reply "ERR" starts reading the queue. An "ERR" that answers the query itself
    // is taken as one more line; starting again for it would nest without end.
    const Case cases[] = {
        { "an empty reply ends at once", R"([{"match":"^X","reply":"ERR"},{"match":"^SYST","reply":""}])", 1, 0 },
        { "a queue that never empties is bounded",
            R"([{"match":"^X","reply":"ERR"},{"match":"^SYST","reply":"-350,\"Queue overflow\""}])",
            TqzNuvoTCPClient::kMaxErrorQueueReads, TqzNuvoTCPClient::kMaxErrorQueueReads },
        { "ERR to the query is a line, not a new reading",
            R"([{"match":"^X","reply":"ERR"},{"match":"^SYST","reply":"ERR"}])", TqzNuvoTCPClient::kMaxErrorQueueReads,
            TqzNuvoTCPClient::kMaxErrorQueueReads },
        { "a longer reply with ERR reads no queue", R"([{"match":"^X","reply":"ERROR bad value"}])", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qztest::DeviceSimulator s;
        ASSERT_TRUE(s.start("{\"devices\":[{\"serial\":\"SN1\",\"faults\":" + c.faults + "}]}"));
        TqzNuvoTCPClient cl;
        cl.SetIPAdress(s.address());
        cl.SetPort(s.scpiPort());
        ASSERT_TRUE(cl.Connect());
        // Stays 0 if the handler is not called, which is the expected result for the first and
        // last case.
        int lines = 0;
        cl.OnSCPIError = [&](QObject*, const QStringList& errors, bool&) { lines = int(errors.size()); };
        EXPECT_TRUE(TqzSCPI::IsError(cl.Send("X")));
        // The exact count shows both a nested reading and a loop that runs past its bound.
        EXPECT_EQ(s.received("SN1").count("SYSTem:ERRor?"), c.queries);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(TcpClientTest, CheckedSendFailsOnAnyReplyContainingErr)
{
    startWith(R"("replies":{"GOOD":"OK","WORSE":"Error: out of range"})");
    EXPECT_TRUE(client.SendChecked("GOOD"));
    EXPECT_FALSE(client.SendChecked("WORSE"));
    // The reply fails the check because it contains the letters, but it is not the bare "ERR" that
    // triggers a queue reading.
    EXPECT_FALSE(received().contains("SYSTem:ERRor?"));
}

TEST_F(TcpClientTest, TimeOutReturnsWhatArrivedAndTellsTheOwner)
{
    // One command gets no answer at all, the other gets its text without a line end; both leave
    // the client waiting until the time-out.
    startWith(R"("faults":[{"match":"^SILENT","drop":true},{"match":"^HALF","reply":"half","truncate":true}])");
    client.SetTimeout(300);
    int timeouts = 0;
    client.OnSCPITimeout = [&](QObject* sender) {
        EXPECT_EQ(sender, &client);
        ++timeouts;
    };
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(client.Send("SILENT?"), "");
    EXPECT_GE(t.elapsed(), 290);
    // What arrived is returned although the reply is unfinished, so the text alone does not reveal
    // the time-out.
    EXPECT_EQ(client.Send("HALF?"), "half");
    EXPECT_EQ(timeouts, 2);
    const QString where = sim.address() + ":" + QString::number(sim.scpiPort());
    EXPECT_EQ(log.at(lml_debug),
        (QStringList { "Timeout bei SCPI_receive[" + where + "]!", "Text received: \"2",
            "Timeout bei SCPI_receive[" + where + "]!", "Text received: \"half2" }));
}

TEST_F(TcpClientTest, TemporaryTimeOutServesOneCommand)
{
    // The delay of 600 ms lies between the two time-outs: the first call can succeed only with the
    // temporary 3000 ms, and the second can fail only with the normal 200 ms.
    startWith(R"("faults":[{"match":"^SLOW","reply":"done","delay_ms":600}])");
    client.SetTimeout(200);
    client.SetTempTimeout(3000);
    EXPECT_EQ(client.Send("SLOW?"), "done");
    // The first command used up the temporary value; -1 means none is set.
    EXPECT_EQ(client.TempTimeout(), -1);
    EXPECT_EQ(client.Send("SLOW?"), ""); // the normal time-out again
}

TEST_F(TcpClientTest, RecordingNeedsNoConnectionAndMasksSecrets)
{
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    TqzNuvoTCPClient recorder; // takes the German locale, with "." for numbers
    // From here on commands are collected instead of sent, and Send() answers "OK" itself, so no
    // address or connection is needed.
    recorder.SetSendToStream(true);
    EXPECT_EQ(recorder.Send("SYSTem:NAME \"Halle\""), "OK");
    EXPECT_TRUE(recorder.SendChecked("VAL %.3f, %d", qz::Args(1.5, 7)));
    // Leaving a secret out of the recording still counts as success for the caller.
    EXPECT_TRUE(recorder.SendChecked("SYSTem:COMMunicate:NETwork:AP0:KEY \"geheim\""));
    EXPECT_TRUE(recorder.SendChecked("SYSTem:COMMunicate:NETwork:HOTspot:PASSword geheim2"));
    // Secrets are left out (never a placeholder the device would take as a value); a note says so.
    const QString note = qz::scpi::recordedSecretsNote();
    EXPECT_TRUE(note.startsWith("# "));
    // Two secrets were left out, but there is one note, and it stands at the head even though the
    // name was recorded before them.
    EXPECT_EQ(recorder.StreamedData(), (QStringList { note, "SYSTem:NAME \"Halle\"", "VAL 1.500, 7" }));
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.scpi");
    recorder.SaveStreamedData(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with the UTF-8 byte order mark, and each line ends with CR LF, the last one
    // too.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") + note.toUtf8() + "\r\nSYSTem:NAME \"Halle\"\r\nVAL 1.500, 7\r\n");
    EXPECT_FALSE(bytes.contains("geheim"));
    EXPECT_FALSE(bytes.contains("***"));
    EXPECT_TRUE(log.lines.empty());
    // A replay takes the commands and tells the note.
    QStringList notes;
    EXPECT_EQ(qz::scpi::recordedCommands(QString::fromUtf8(bytes), &notes),
        (QStringList { "SYSTem:NAME \"Halle\"", "VAL 1.500, 7" }));
    // mid(2) takes off the leading "# ", which marks a line as a note and is not handed out with
    // it.
    EXPECT_EQ(notes, QStringList { note.mid(2) });
}

TEST_F(TcpClientTest, NamespaceProbeKeepsTheErrorLevel)
{
    startWith(R"("values":{"SCOM:ENABLE":"1","SCOM:INTerval":"5"})");
    // The probe lowers the level while it runs, so a value set beforehand shows whether it is put
    // back.
    client.SetSCPIErrorLogbookLevel(lml_warning);
    EXPECT_TRUE(client.NamespaceExists("SCOM"));
    EXPECT_FALSE(client.NamespaceExists("CLOUD?"));
    EXPECT_EQ(client.SCPIErrorLogbookLevel(), lml_warning);
    EXPECT_TRUE(log.at(lml_warning).isEmpty()); // the missing namespace's queue lines stay at the lowest level
    EXPECT_TRUE(log.at(lml_debuglowest).contains("Antwort: -113,\"Undefined header\""));
    // The existing namespace costs one query. The missing one answers "ERR" and causes the usual
    // two queue readings.
    EXPECT_EQ(received(), (QStringList { "SCOM:__?", "CLOUD?:__?", "SYSTem:ERRor?", "SYSTem:ERRor?" }));
}

TEST_F(TcpClientTest, SecondExchangeDuringAWaitIsRefused)
{
    startWith(R"("faults":[{"match":"^SLOW","reply":"slow reply","delay_ms":300}],"replies":{"FAST?":"fast"})");
    QString inner = "unset";
    // Fires during the 300 ms wait for the slow reply, since that wait processes events. If both
    // commands were on the line at once, a reply could be taken for the wrong one.
    QTimer::singleShot(50, [&] { inner = client.Send("FAST?"); });
    EXPECT_EQ(client.Send("SLOW?"), "slow reply");
    EXPECT_EQ(inner, "");
    EXPECT_TRUE(log.contains("wartet noch auf eine Antwort. Kommando <FAST?> abgewiesen"));
    EXPECT_EQ(client.Send("FAST?"), "fast");
    // "FAST?" appears once, from the call after the wait; the refused one never reached the
    // device.
    EXPECT_EQ(received(), (QStringList { "SLOW?", "FAST?" }));
}

TEST_F(TcpClientTest, SecretsNeverReachTheLog)
{
    startWith(R"("values":{"SYSTem:COMMunicate:NETwork:AP0:KEY":"\"geheim\""})");
    client.SetSCPIErrorLogbookLevel(lml_warning);
    EXPECT_EQ(client.Send("SYSTem:COMMunicate:NETwork:AP0:KEY?"), "\"geheim\"");
    EXPECT_EQ(client.Send("SYSTem:COMMunicate:NETwork:AP0:KEY \"neu-geheim\""), "OK");
    EXPECT_EQ(client.Send("SYSTem:COMMunicate:NETwork:AP0:KEY?"), "\"neu-geheim\"");
    // One search covers the old and the new key, because the new one contains the old text.
    EXPECT_FALSE(log.all().join('\n').contains("geheim"));
    // Shows that the command was logged with its argument masked, so the search above did not pass
    // merely because logging was silent.
    EXPECT_TRUE(log.contains("SCPI_send[" + sim.address() + ":" + QString::number(sim.scpiPort())
        + "]: SYSTem:COMMunicate:NETwork:AP0:KEY ***"));
}

// Late, dropped, split and cut-off replies: whatever happens to one reply, every later command
// gets its own reply, and the timed-out call returns what had arrived.
TEST_F(TcpClientTest, LateDroppedAndSplitRepliesNeverAnswerAnotherCommand)
{
    struct Case {
        const char* name;
        const char* fault; // a fault rule for "Q0?"
        QString first; // what Send("Q0?") returns
        bool complete;
    };
    // The delays are chosen around the time-out of 500 ms set below: 1000 ms misses it and 40 ms
    // stays within it. Two lines sent together come back as one text.
    const Case cases[] = {
        { "a reply after the time-out", R"({"match":"^Q0\\?","delay_ms":1000})", "", false },
        { "a dropped reply", R"({"match":"^Q0\\?","drop":true})", "", false },
        { "a reply split across the time-out", R"({"match":"^Q0\\?","reply":"early-late","chunks":[5],"gap_ms":1000})",
            "early", false },
        { "a reply split within the time-out", R"({"match":"^Q0\\?","reply":"R0","chunks":[1],"gap_ms":40})", "R0",
            true },
        { "two replies to one command", R"({"match":"^Q0\\?","reply":"R0\r\nX0"})", "R0\r\nX0", true },
        { "a reply without line end", R"({"match":"^Q0\\?","reply":"R0","truncate":true})", "R0", false },
    };
    // Builds one reply for each of Q0? to Q10?, with R and the same number, so an answer that
    // slips to another command is recognised by its number.
    QByteArray replies = "{";
    for (int i = 0; i <= 10; ++i)
        replies
            += (i ? "," : "") + QByteArray("\"Q") + QByteArray::number(i) + "?\":\"R" + QByteArray::number(i) + "\"";
    replies += "}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qztest::DeviceSimulator s;
        ASSERT_TRUE(
            s.start("{\"devices\":[{\"serial\":\"SN1\",\"replies\":" + replies + ",\"faults\":[" + c.fault + "]}]}"));
        TqzNuvoTCPClient cl;
        cl.SetIPAdress(s.address());
        cl.SetPort(s.scpiPort());
        cl.SetTimeout(500);
        ASSERT_TRUE(cl.Connect());
        EXPECT_EQ(cl.Send("Q0?"), c.first);
        EXPECT_EQ(cl.LastReplyComplete(), c.complete);
        // Let a late reply arrive while nothing is asked.
        qz::net::responsiveDelay(c.complete ? 0 : 700);
        // The longer limit keeps a slow machine from causing time-outs in the commands that must
        // succeed.
        cl.SetTimeout(2000);
        // A leftover reply would shift the answers by one, and Q1? would get the remains of Q0?.
        for (int i = 1; i <= 10; ++i) {
            EXPECT_EQ(cl.Send(QStringLiteral("Q%1?").arg(i)), QStringLiteral("R%1").arg(i));
            EXPECT_TRUE(cl.LastReplyComplete());
        }
    }
}

TEST_F(TcpClientTest, CheckedSendNeedsAWholeReply)
{
    startWith(R"("replies":{"EMPTY":"","GOOD":"OK"},
                 "faults":[{"match":"^LATE","reply":"OK","delay_ms":1200},{"match":"^SILENT","drop":true},
                           {"match":"^CUT","reply":"12.3","truncate":true,"close_after":true}])");
    // Lies below the 1200 ms of the late reply, so that command fails here and succeeds further
    // down, where the limit is 3000 ms.
    client.SetTimeout(500);
    EXPECT_TRUE(client.SendChecked("EMPTY")); // a complete empty line is an answer
    EXPECT_FALSE(client.SendChecked("LATE"));
    // The text is empty and holds no "err", so it is the missing line end that makes this a
    // failure.
    EXPECT_FALSE(client.SendChecked("SILENT"));
    EXPECT_TRUE(client.SendChecked("GOOD"));
    EXPECT_TRUE(client.NamespaceExists("GOOD"));
    // Cut off by the peer: no value, and the failure is named.
    EXPECT_EQ(client.Send("CUT?"), "");
    EXPECT_FALSE(client.LastReplyComplete());
    EXPECT_TRUE(
        log.at(lml_error).join('\n').contains("hat die Verbindung vor dem Ende der Antwort auf <CUT?> geschlossen"));
    // Without a connection, and refused while another exchange waits.
    EXPECT_FALSE(client.SendChecked("GOOD"));
    EXPECT_FALSE(client.NamespaceExists("GOOD"));
    // The device closed the connection after the cut-off reply, so the checks that follow need a
    // new one.
    ASSERT_TRUE(client.Connect());
    // Starts as true, so that false proves the inner call ran and was refused.
    bool inner = true;
    QTimer::singleShot(50, [&] { inner = client.SendChecked("GOOD"); });
    client.SetTimeout(3000);
    EXPECT_TRUE(client.SendChecked("LATE"));
    EXPECT_FALSE(inner);
}

TEST_F(TcpClientTest, RepliesAreBoundedAndCommandsAreOneLine)
{
    startWith(
        R"("replies":{"GOOD?":"OK"},"faults":[{"match":"^FLOOD","reply":"0123456789","repeat":20000,"truncate":true}])");
    // The flood is 10 x 20000 = 200000 bytes without a line end, about three times this limit of
    // 65536.
    client.SetMaxReplyBytes(64 * 1024);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(client.Send("FLOOD?"), "");
    EXPECT_FALSE(client.LastReplyComplete());
    EXPECT_LT(t.elapsed(), 1500); // ended by the bound, not by the time-out
    EXPECT_TRUE(log.at(lml_error).join('\n').contains("ist länger als 65536 Byte"));
    EXPECT_EQ(client.Send("GOOD?"), "OK"); // on a new connection, nothing of the flood in it

    log.clear();
    // A line break in the middle or at the end is refused; the device would take the text behind
    // it as a second command.
    for (const char* bad : { "GOOD?\r\n*RST", "A\nB", "A\r" }) {
        EXPECT_EQ(client.Send(bad), "");
        EXPECT_FALSE(client.SendChecked(bad));
    }
    // Recording applies the same rule, or the saved file would contain a broken command spread
    // over two lines.
    client.SetSendToStream(true);
    EXPECT_FALSE(client.SendChecked("SYSTem:NAME \"a\nb\""));
    EXPECT_TRUE(client.StreamedData().isEmpty());
    client.SetSendToStream(false);
    // Three commands sent in two ways make six lines, and the refused recording adds the seventh.
    EXPECT_EQ(log.at(lml_error).size(), 7);
    EXPECT_TRUE(log.at(lml_error).first().contains("enthält einen Zeilenumbruch"));
    EXPECT_FALSE(received().contains("*RST"));
}

TEST_F(TcpClientTest, ConnectFailuresAndLostConnections)
{
    startWith(R"("faults":[{"match":"^BYE","close":true}])");
    // The device closes the connection: the next command takes the not-connected path.
    EXPECT_EQ(client.Send("BYE"), "");
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.Send("SYSTem:NAME?"), "");
    EXPECT_TRUE(log.at(lml_error).contains("Gerät[" + sim.address() + ":" + QString::number(sim.scpiPort())
        + "] nicht verbunden. Kommando <SYSTem:NAME?>"));

    // Empty address: false without a word.
    log.clear();
    TqzNuvoTCPClient c;
    c.SetIPAdress(QString());
    EXPECT_FALSE(c.Connect());
    EXPECT_TRUE(log.lines.empty());

    // A closed port is refused at once, not after the time-out.
    c.SetIPAdress("127.0.0.1");
    // Nothing normally listens on port 1, so the system refuses the connection immediately and the
    // time-out plays no part.
    c.SetPort(1);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(c.Connect());
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(log.at(lml_info).contains("Gerät <127.0.0.1:1> konnte nicht verbunden werden!"));

    // Outside loopback nothing is attempted.
    log.clear();
    c.SetIPAdress("192.0.2.1");
    c.SetPort(5025);
    EXPECT_FALSE(c.Connect());
    // Still unconnected, so the address was refused before the socket began to connect; the
    // fixture's loopback member sets this restriction.
    EXPECT_EQ(c.Client()->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(log.at(lml_error),
        QStringList { "Gerät <192.0.2.1:5025> wird nicht verbunden: nur Loopback-Adressen sind erlaubt!" });
}

} // namespace
