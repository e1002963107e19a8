// Discovery and the LAN configuration broadcast against the device simulator, on loopback only.

#include "../device_test_helpers.h"
#include "qz/qzDevices/core/discovery/qzNuvoUDPBroadcaster.h"
#include "qz/qzDevices/core/scpi/qzNuvoIdentification.h"
#include "tools/devsim/devsimClient.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

class BroadcasterTest : public ::testing::Test {
protected:
    // Takes the device entries as JSON without the enclosing brackets. The simulator has to run
    // before the broadcaster is set up, because its UDP port is asked for here.
    void start(const QByteArray& devices)
    {
        ASSERT_TRUE(sim.start("{\"udp\":{},\"devices\":[" + devices + "]}")) << sim.error().toStdString();
        b.SetAdapters({ "127.0.0.1" });
        b.SetBroadcastAddress("127.255.255.255");
        b.SetSendPort(sim.udpPort());
        // With port 0 the system picks a free port, so tests do not collide with other programs.
        b.SetReceivePort(0);
    }
    // Counts datagrams and not deliveries: one broadcast that reaches three devices is one entry.
    // Only an exact match of the text counts.
    int datagramsAtTheDevices(const QString& text) const
    {
        int n = 0;
        for (const auto& l : sim.transcript())
            n += l.target == "udp" && l.dir == "rx" && l.text == text;
        return n;
    }

    // Declared first and so destroyed last: the restriction to loopback holds as long as the
    // simulator and the broadcaster exist.
    qz::net::ScopedLoopbackOnly loopback { true };
    devtest::LogLines log;
    qztest::DeviceSimulator sim;
    TqzNuvoUDPBroadcaster b;
};

TEST_F(BroadcasterTest, DiscoveryFindsThreeDevices)
{
    start(R"({"serial":"S1","address":"127.0.0.2"},{"serial":"S2","address":"127.0.0.3"},
             {"serial":"S3","address":"127.0.0.4","addresses":"127.0.0.9;{address}"})");
    const QStringList replies = qz::discovery::Discover(b, 2, 400);
    EXPECT_EQ(replies.size(), 6); // two repeats, three devices, duplicates kept
    QSet<QString> serials;
    for (const QString& r : replies) {
        const auto id = qz::scpi::ParseIdentification(r);
        ASSERT_TRUE(id) << r.toStdString();
        serials << id->Serialnumber;
        // The serial number gives the index in the simulator: "S2" becomes 2 - 1 = 1.
        const int device = id->Serialnumber.mid(1).toInt() - 1;
        EXPECT_EQ(id->SCPIPort, sim.scpiPort(device));
        // S3 reports two addresses, and the simulator puts its real one in the place of {address}
        // at the end. The last entry is therefore the right one for the devices with a single
        // address too.
        EXPECT_EQ(id->IPAdresses.last(), sim.address(device));
    }
    EXPECT_EQ(serials, (QSet<QString> { "S1", "S2", "S3" }));
    EXPECT_TRUE(b.OpenAddresses().isEmpty()); // closed after the wait
    EXPECT_EQ(datagramsAtTheDevices("*IDN?"), 2);
}

TEST_F(BroadcasterTest, EveryAdapterSendsEachRepeatAndEveryReplyIsKept)
{
    // The second device answers with one datagram that holds a line break.
    start(R"({"serial":"S1"},{"serial":"S2","discovery":{"reply":"line one\r\nline two"}})");
    b.SetAdapters({ "127.0.0.1", "127.0.0.2" });
    const QStringList replies = qz::discovery::Discover(b, 2, 400);
    // Two adapters times two repeats are 4 datagrams. Two devices answer each of them, which makes
    // 8 replies, 4 of them from S2.
    EXPECT_EQ(datagramsAtTheDevices("*IDN?"), 4);
    EXPECT_EQ(replies.size(), 8);
    EXPECT_EQ(replies.count("line one\r\nline two"), 4);

    // A single send over two adapters gives 2 datagrams and 4 replies. Each entry ends with a line
    // break and the two from S2 hold one more inside, so the text has 4 + 2 = 6.
    const QString collected = b.SendUDPBroadCast("*IDN?", 300);
    EXPECT_EQ(b.ReceiveData().size(), 4);
    EXPECT_EQ(collected.count("\r\n"), 6); // four entries, one of them spread over two lines
}

TEST_F(BroadcasterTest, RepliesAfterTheWaitAreLost)
{
    // The second device answers after 600 ms, but the wait ends after 200 ms, so its reply may not
    // appear.
    start(R"({"serial":"S1"},{"serial":"LATE","discovery":{"delay_ms":600}})");
    const QStringList replies = qz::discovery::Discover(b, 1, 200);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(qz::scpi::ParseIdentification(replies[0])->Serialnumber, "S1");
}

TEST_F(BroadcasterTest, LanConfigurationIsSentOnceMoreWithoutOk)
{
    struct Case {
        const char* name;
        // The device's answers in order, one for each request; an empty string means that it stays
        // silent.
        QByteArray replies;
        bool ok;
        // One send when the first answer is "OK", otherwise two. The second is also the last,
        // whatever comes back.
        int sent;
    };
    const Case cases[] = {
        { "OK at once", R"(["OK"])", true, 1 },
        { "silent, then OK", R"(["", "OK"])", true, 2 },
        { "lower-case ok is no success", R"(["ok"])", false, 2 },
        { "silent device", R"([])", false, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A simulator of its own for each case, so the record of received texts starts empty and
        // the scripted answers start at the first one.
        qztest::DeviceSimulator s;
        ASSERT_TRUE(s.start(R"({"udp":{},"devices":[{"serial":"S7","lanconfig":)" + c.replies
            + R"(},{"serial":"OTHER","lanconfig":["OK"]}]})"));
        TqzNuvoUDPBroadcaster br;
        br.SetAdapters({ "127.0.0.1" });
        br.SetBroadcastAddress("127.255.255.255");
        br.SetSendPort(s.udpPort());
        const QString text = qz::discovery::LanConfigText("S7", "10.0.0.5", "255.255.255.0", "10.0.0.1", false);
        EXPECT_EQ(text, "LANCONFIG S7, 10.0.0.5, 255.255.255.0, 10.0.0.1, FALSE");
        EXPECT_EQ(qz::discovery::SendLanConfig(br, text, 250), c.ok);
        // The expected list is the same text c.sent times, so this checks the number of sends and
        // also that nothing else was sent.
        EXPECT_EQ(s.received("S7", "udp"), QStringList(c.sent, text));
        // This device would answer "OK" at once. That it receives nothing shows that the success
        // in the table comes from S7 alone.
        EXPECT_TRUE(s.received("OTHER", "udp").isEmpty());
    }
}

TEST_F(BroadcasterTest, NothingBindsOrSendsOutsideLoopback)
{
    start(R"({"serial":"S1"})");

    // The loopback settings: every socket is bound on loopback and the replies come back.
    b.SetUseAllAdapters(true);
    b.SetAdapters({});
    b.OpenAsycBroadcasters();
    // Without at least one socket the loop below would check nothing and still pass.
    ASSERT_FALSE(b.OpenEndpoints().empty());
    for (const auto& [address, port] : b.OpenEndpoints())
        EXPECT_TRUE(qz::net::isLoopback(address)) << address.toString().toStdString();
    b.CloseAsyncBroadcasters();

    // Settings that point elsewhere: the other adapters are skipped before a socket binds, and a
    // destination outside loopback gets nothing.
    log.clear();
    b.SetAdapters({ "127.0.0.1", "192.0.2.123", "0.0.0.0" });
    b.OpenAsycBroadcasters();
    EXPECT_EQ(b.OpenAddresses(), QStringList { "127.0.0.1" });
    EXPECT_TRUE(
        log.at(lml_debug).contains("Fehler bei UDP Broadcast auf 192.0.2.123: nur Loopback-Adressen sind erlaubt"));
    EXPECT_TRUE(log.at(lml_debug).contains("Fehler bei UDP Broadcast auf 0.0.0.0: nur Loopback-Adressen sind erlaubt"));
    // The loopback socket is already open at this point, so the new destination can only be
    // refused at the time of sending.
    b.SetBroadcastAddress("255.255.255.255");
    b.SendUDPBroadCastAsync("*IDN?");
    b.WaitForReplies(200);
    b.CloseAsyncBroadcasters();
    EXPECT_TRUE(b.ReceiveData().isEmpty());
    EXPECT_EQ(datagramsAtTheDevices("*IDN?"), 0);
    EXPECT_TRUE(
        log.at(lml_debug).contains("Fehler bei UDP Broadcast auf 127.0.0.1: nur Loopback-Adressen sind erlaubt"));
}

TEST_F(BroadcasterTest, WithoutAllAdaptersOneSocketListensOnAllAddresses)
{
    start(R"({"serial":"S1"})");
    // Lifts the fixture's restriction for this test, because the any-address is not a loopback
    // address. The destination set by start() still is one.
    qz::net::ScopedLoopbackOnly off(false); // binding the any-address sends nothing by itself
    b.SetUseAllAdapters(false);
    const QString collected = b.SendUDPBroadCast("*IDN?", 300);
    EXPECT_EQ(datagramsAtTheDevices("*IDN?"), 1);
    EXPECT_TRUE(collected.contains(",S1,"));
    b.OpenAsycBroadcasters();
    // The adapter list from start() still names one loopback address. With
    // SetUseAllAdapters(false) it plays no part, and a single socket is bound.
    EXPECT_EQ(b.OpenAddresses(), QStringList { "0.0.0.0" });
}

} // namespace
