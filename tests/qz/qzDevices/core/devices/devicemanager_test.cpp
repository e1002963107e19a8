// The device manager beyond the command tables: version facts, failures that stop a read, list
// counts beyond any device, the WAN status, the LAN broadcast, device commands that report
// refusals, quoting, the clock, and the firmware installation through a real SSH server.

#include "devices_fixture.h"

#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "support/sshd/sshServer.h"

#include <QDateTime>

#include <functional>
#include <tuple>

namespace {

using devtest::DevicesTest;

TEST_F(DevicesTest, VersionFactsComeFromTheVersionReply)
{
    struct Case {
        QStringList info;
        QString bsp;
        int bspMajor;
        ENuvoDeviceTypes type;
    };
    // The version is what follows yocto- and the release name, up to the next blank:
    // a/yocto-kirkstone-4.0.9 x/b gives 4.0.9 and major 4, while poky/other-4.0 gives 0.0.0. The
    // hwid key must be in lower case. Its value is searched for known names: x-taskel-roviks gives
    // TASKEL before ROVIK_S, and roviks7 gives ROVIK_S, not the shorter ROVIK it also contains.
    const Case cases[] = {
        { { "devicemanager=6.2.1", "bsp=a/yocto-kirkstone-4.0.9 x/b", "hwid=rovik-1" }, "4.0.9", 4, qzDevices::ROVIK },
        { { "bsp=yocto-dunfell-3.1.20", "hwid=brastel" }, "3.1.20", 3, qzDevices::BRASTEL },
        { { "bsp=poky/other-4.0", "HWID=brastel" }, "0.0.0", 0, qzDevices::GENERIC },
        { { "hwid=x-taskel-roviks" }, "0.0.0", 0, qzDevices::TASKEL },
        { { "hwid=roviks7" }, "0.0.0", 0, qzDevices::ROVIK_S },
        { {}, "0.0.0", 0, qzDevices::GENERIC },
    };
    // One device takes the cases in turn, so each call has to replace the facts of the one before;
    // the empty list at the end must bring ROVIK_S back to GENERIC.
    TNuvoDevice d;
    for (const Case& c : cases) {
        d.DeviceManager()->SetVersionInfo(c.info);
        EXPECT_EQ(d.DeviceManager()->BspVersion(), c.bsp) << c.info.join(';').toStdString();
        EXPECT_EQ(d.DeviceManager()->BspMajorVersion(), c.bspMajor) << c.info.join(';').toStdString();
        EXPECT_EQ(d.DeviceManager()->DeviceType(), c.type) << c.info.join(';').toStdString();
    }
    EXPECT_EQ(d.DeviceManager()->Version(), ""); // not connected
    // Without a connection the date getter returns a message text instead of a date, so its result
    // cannot be parsed blindly.
    EXPECT_EQ(d.DeviceManager()->Clock()->Date(), "Gerät nicht verbunden!");
    EXPECT_FALSE(d.DeviceManager()->Clock()->GetSync());
}

TEST_F(DevicesTest, ANetworkLoadErrorStopsTheRead)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"E1","replies":{"SYSTem:COMMunicate:NETwork:LOAD":"ERR: busy",
        "SYSTem:APPS:COUNt?":"1"}}]})"));
    TNuvoDevices list;
    TNuvoDevice* d = addSimulated(list, sim);
    ASSERT_TRUE(d->TryToConnect());
    // The old app stands for entries left from earlier: a read that fails at the load command must
    // still empty the list, not leave stale entries beside the error.
    d->Apps()->AddApp("old", 1, -1);
    EXPECT_FALSE(d->DeviceManager()->ReadSettings());
    EXPECT_EQ(d->Apps()->Count(), 0);
    EXPECT_EQ(d->DeviceManager()->Adapters()->Count(), 0);
    EXPECT_TRUE(log.at(lml_error).contains("Netzwerkkonfiguration konnte nicht gelesen werden!"));
    EXPECT_FALSE(sim.received("E1").contains("SYST:APPS:COUNt?"));
}

// A device that names an absurd number of entries of a list gets the first ones read, not a read
// that runs for hours.
TEST_F(DevicesTest, AListCountBeyondAnyDeviceReadsOnlyTheFirstEntries)
{
    qztest::DeviceSimulator sim;
    // The count is the largest signed 32-bit integer. The keys with # answer for whichever entry
    // number is asked, so one line serves the whole list.
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"K1","replies":{"CLOUD:COUNT?":"\"2147483647\"",
        "CLOUD#:URL?":"\"https://127.0.0.1/x\"","CLOUD#:INTerval?":"60","CLOUD#:STATUS?":"\"OK\""}}]})"));
    TNuvoDevices list;
    TNuvoDevice* d = addSimulated(list, sim);
    ASSERT_TRUE(d->TryToConnect());
    TNuvoCloudItems items;
    ASSERT_TRUE(d->DeviceManager()->ReadCloudSettings(items));
    EXPECT_EQ(items.Count(), devices::kMaxListEntries);
    // With a limit of 256 this is index 255, the last entry kept. Its URL shows that the entry was
    // really queried, not just created.
    EXPECT_EQ(items.Items(devices::kMaxListEntries - 1)->ServerURL(), "https://127.0.0.1/x");
    EXPECT_TRUE(
        log.at(lml_error).contains("Das Gerät meldet 2147483647 Einträge für CLOUD; gelesen werden die ersten 256."))
        << log.all().join('\n').toStdString();
}

TEST_F(DevicesTest, TheWanStatusIsReadAsFarAsItGoes)
{
    struct Case {
        const char* reply;
        bool result;
        bool available;
        QString network;
    };
    // The replies are pasted into a JSON string and bring their own quotes, so \"OK\" reaches the
    // client as "OK". OK and an empty text leave the status unavailable; text without JSON makes
    // it available but still gives false, and just the last row, which holds JSON, gives true.
    const Case cases[] = {
        { R"(\"OK\")", false, false, "" },
        { R"(\"\")", false, false, "" },
        { R"(\"no json here\")", false, true, "" },
        { R"(\"{\\\"network\\\":\\\"3G\\\",\\\"rssi\\\":\\\"n/a\\\",\\\"mcc\\\":262}\")", true, true, "3G" },
    };
    for (const Case& c : cases) {
        qztest::DeviceSimulator sim;
        ASSERT_TRUE(
            sim.start(QByteArray(R"({"devices":[{"serial":"W1","replies":{"SYSTem:COMMunicate:NETwork:WAN:STATUS?":")")
                + c.reply + "\"}}]}"));
        TNuvoDevices list;
        TNuvoDevice* d = addSimulated(list, sim);
        ASSERT_TRUE(d->TryToConnect());
        TNuvoDeviceManager& m = *d->DeviceManager();
        // The value marks the field: rssi arrives as n/a, and a failed conversion that was stored
        // as 0 would overwrite it.
        m.WANStatus()->RSSI = -5;
        EXPECT_EQ(m.ReadWANStatusInfos(), c.result) << c.reply;
        EXPECT_EQ(m.WANStatus()->Available, c.available) << c.reply;
        EXPECT_EQ(m.WANStatus()->NetworkType, c.network) << c.reply;
        if (c.result) {
            EXPECT_EQ(m.WANStatus()->RSSI, -5); // not a number: kept
            // The country code is still taken although the rssi beside it is unusable, so one bad
            // member does not spoil the others.
            EXPECT_EQ(m.WANStatus()->MCC, 262);
        }
    }
}

TEST_F(DevicesTest, LanSettingsGoByBroadcastThroughTheDeviceList)
{
    qztest::DeviceSimulator sim;
    // The first broadcast gets an empty answer and the second gets OK, so the call can succeed
    // only by sending again.
    ASSERT_TRUE(sim.start(R"({"udp":{},"devices":[{"serial":"L1","lanconfig":["", "OK"]}]})"));
    TNuvoDevices list;
    broadcastToSimulator(list, sim);
    TNuvoDevice* d = addSimulated(list, sim);
    d->DeviceManager()->SetWriteLANSettingsWaitTime(250);
    // The device is not connected here: the settings travel by UDP, and the serial number in the
    // text says which device they are for. The last argument goes out as the word TRUE.
    EXPECT_TRUE(d->DeviceManager()->WriteLANSettingsUDP("10.0.0.7", "255.0.0.0", "10.0.0.1", true));
    EXPECT_EQ(sim.received("L1", "udp"), QStringList(2, "LANCONFIG L1, 10.0.0.7, 255.0.0.0, 10.0.0.1, TRUE"));
}

// Addresses, encryptions, the clock source and the VLAN adapter travel unquoted, as the device
// expects them: a value that would end its argument or start a second command is refused with
// the field named, and nothing at all is sent.
TEST_F(DevicesTest, UnquotedValuesAreCheckedBeforeAnythingIsSent)
{
    struct Row {
        const char* name;
        std::function<void(TNuvoDeviceManager&)> spoil;
        const char* field; // in the logged error; null: the values are sound
    };
    // Each row but the last spoils one value. The first also fixes the form of the message: a line
    // break in the refused value is logged in escaped form. For the VLAN address a single blank at
    // the end is enough for a refusal, so values are not trimmed into shape.
    const Row rows[] = {
        { "line break in an address", [](TNuvoDeviceManager& m) { m.Adapter(1)->SetIP("10.0.0.5\r\n*RST"); },
            "IP-Adresse des Adapters eth0: \"10.0.0.5\\r\\n*RST\" ist keine IPv4-Adresse" },
        { "second command in a mask", [](TNuvoDeviceManager& m) { m.Adapter(1)->SetMask("255.255.255.0;*RST"); },
            "Netzwerkmaske des Adapters eth0" },
        { "short gateway", [](TNuvoDeviceManager& m) { m.Adapter(1)->Gateway = "10.0.0"; },
            "Gateway des Adapters eth0" },
        { "number beyond 255", [](TNuvoDeviceManager& m) { m.Adapter(1)->SetIP("10.0.0.256"); },
            "IP-Adresse des Adapters eth0" },
        { "encryption with a command", [](TNuvoDeviceManager& m) { m.WLAN(0)->Encryption = "WPA2\nSYSTem:FACT:RESET"; },
            "Verschlüsselung des WLAN-Netzes \"Halle\": \"WPA2\\nSYSTem:FACT:RESET\" ist nicht erlaubt (erlaubt: NONE, "
            "WEP, WEP_SHARED, WPA, WPA2)" },
        { "VLAN address", [](TNuvoDeviceManager& m) { m.SetVLANIP("172.16.5.2 "); }, "VLAN-IP-Adresse" },
        { "VLAN adapter with a blank", [](TNuvoDeviceManager& m) { m.SetVLANDev("eth0 ;*RST"); }, "VLAN-Adapter" },
        { "sound values", nullptr, nullptr },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        qztest::DeviceSimulator sim;
        ASSERT_TRUE(
            sim.start(qztest::readFile(qztest::fixturePath("qz/qzDevices/core/devices/golden/v6-vlan-ntp-wan.json"))));
        TNuvoDevices list;
        list.SetSCPIClientTimeout(3.0f);
        TNuvoDevice* d = addSimulated(list, sim);
        ASSERT_TRUE(d->Connect());
        TNuvoDeviceManager& m = *d->DeviceManager();
        // The list already holds the adapter of the fixture, so this one gets index 1: the rows
        // reach it as Adapter(1), and it goes out as DEVice1.
        auto* lan = static_cast<TNuvoAdapterItem*>(m.Adapters()->Add());
        lan->AdapterType = "LAN";
        lan->AdapterName = "eth0";
        lan->SetIP("10.0.0.5");
        lan->SetMask("255.255.255.0");
        lan->Gateway = "10.0.0.1";
        auto* wlan = static_cast<TNuvoWLANItem*>(m.WLANList()->Add());
        wlan->SSID = "Halle";
        wlan->Encryption = "wpa2"; // any case
        if (r.spoil)
            r.spoil(m);
        const qsizetype before = sim.received(d->Serialnumber()).size();
        log.clear();
        if (!r.field) {
            // Sound values go as they stand.
            EXPECT_TRUE(m.WriteSettings());
            const QStringList sent = sim.received(d->Serialnumber());
            EXPECT_TRUE(sent.contains("SYSTem:COMMunicate:NETwork:DEVice1:IP 10.0.0.5"));
            // The case of the encryption does not matter for the check, and it is sent as typed,
            // not turned into WPA2.
            EXPECT_TRUE(sent.contains("SYSTem:COMMunicate:NETwork:AP0:ENCryption wpa2"));
            continue;
        }
        EXPECT_FALSE(m.WriteSettings());
        // An unchanged count proves that the check runs before the first command; otherwise the
        // device could be left with half of the changes.
        EXPECT_EQ(sim.received(d->Serialnumber()).size(), before);
        const QString error = log.at(lml_error).join('\n');
        EXPECT_TRUE(error.contains(QString::fromUtf8(r.field))) << error.toStdString();
    }

    // The LAN broadcast checks its fields the same way (the simulator would answer on loopback).
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"udp":{},"devices":[{"serial":"L1","lanconfig":["OK"]}]})"));
    TNuvoDevices list;
    broadcastToSimulator(list, sim);
    TNuvoDevice* d = addSimulated(list, sim);
    // The broadcast refuses by exception, where WriteSettings logs and returns false. Commas
    // separate the fields of the datagram, so the first address would bring in an extra field; a
    // line break after the mask is refused as well.
    for (const auto& [ip, mask, gateway] : { std::tuple { "10.0.0.7, 10.0.0.8", "255.0.0.0", "" },
             std::tuple { "10.0.0.7", "255.0.0.0\n", "" }, std::tuple { "10.0.0.7", "255.0.0.0", "x" } })
        EXPECT_THROW(d->DeviceManager()->WriteLANSettingsUDP(ip, mask, gateway, false), qz::EArgumentException)
            << ip << mask << gateway;
    EXPECT_TRUE(sim.received("L1", "udp").isEmpty());
}

TEST_F(DevicesTest, DeviceCommandsReportRefusalsAndTextTravelsQuoted)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"Q1","acceptSets":true,
        "replies":{"SYSTem:POWER:REBOot":"ERR","SYSTem:FACT:RESET":"OK","SYSTem:COMMunicate:NETwork:SAVE":"OK"}}]})"));
    TNuvoDevices list;
    TNuvoDevice* d = addSimulated(list, sim);
    ASSERT_TRUE(d->TryToConnect());
    // A reply does arrive here, and it is its content, ERR, that makes the result false; the
    // factory reset gets OK.
    EXPECT_FALSE(d->Reset());
    EXPECT_TRUE(d->FactoryReset());

    TNuvoDeviceManager& m = *d->DeviceManager();
    // A quote cannot end the name's argument: such a name is refused before anything is sent.
    d->SetDeviceName("Halle \"Nord\"; SYSTem:FACT:RESET");
    const qsizetype before = sim.received("Q1").size();
    EXPECT_FALSE(m.WriteSettings());
    EXPECT_EQ(sim.received("Q1").size(), before);
    d->SetDeviceName("Halle Nord, Tor 2");
    // Blanks at both ends are trimmed, and the line break travels as the two characters \n. The
    // comment may hold such a character, whereas a name with a quote was refused above.
    d->SetDeviceComment("  erste Zeile\nzweite  ");
    m.SetWANAPN("apn.provider");
    // Support and Active are both switched on so that the passphrase command is among those
    // written below.
    m.SetSupportHotSpot(true);
    m.HotSpotConfig()->Active = true;
    EXPECT_EQ(m.HotSpotConfig()->Password, "qmvf5829"); // the default passphrase setting
    EXPECT_TRUE(m.WriteSettings());
    const QStringList sent = sim.received("Q1");
    EXPECT_TRUE(sent.contains(R"(SYSTem:NAME "Halle Nord, Tor 2")"));
    EXPECT_TRUE(sent.contains(R"(SYSTem:COMMENT "erste Zeile\nzweite")"));
    EXPECT_TRUE(sent.contains(R"(SYSTem:COMMunicate:NETwork:WANSETTINGS:APN "apn.provider")"));
    EXPECT_TRUE(sent.contains(R"(SYSTem:COMMunicate:NETwork:HOTspot:PASSword qmvf5829)"));
    EXPECT_FALSE(log.all().join('\n').contains("qmvf5829")); // never in the log

    // A new hotspot takes the program's setting.
    devices::SetDefaultHotSpotPassword("anders-8");
    // The default is taken when the object is created. The setting belongs to the whole program,
    // so it is put back afterwards for the tests that follow.
    TNuvoHotSpot hs;
    EXPECT_EQ(hs.Password, "anders-8");
    devices::SetDefaultHotSpotPassword("qmvf5829");

    // The computer's time goes to the device in UTC.
    m.Clock()->SetActualPCDateTime();
    // Just the date is compared, since the time of day moves on between the two calls. Its numbers
    // carry no leading zeros: March is sent as 3.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(sim.received("Q1").contains(
        QString("SYSTem:DATE %1, %2, %3").arg(utc.date().year()).arg(utc.date().month()).arg(utc.date().day())));
}

TEST_F(DevicesTest, FirmwareIsUploadedAndInstalledByItsDevicePath)
{
    qztest::SshServer ssh;
    ASSERT_TRUE(ssh.start()) << ssh.error().toStdString();
    qztest::DeviceSimulator sim;
    // The answers in the list are used in turn: the first update gets the path "/data", the second
    // gets ERR.
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"F1","installRoot":")" + ssh.root().toUtf8()
        + R"(","replies":{"SYSTem:APPS:INSTall:FTPUploadpath?":["\"/data\"","ERR"]}}]})"));
    TNuvoDevices list;
    TNuvoDevice* d = addSimulated(list, sim);
    d->SetUsername(ssh.user());
    d->SetPassword(ssh.password());
    d->SCPIClient()->FTP()->SetSFTPPort(ssh.port());
    qztest::writeFile(folder.filePath("bundle v2.raucb"), "firmware bytes");
    ASSERT_TRUE(d->TryToConnect());
    EXPECT_TRUE(d->UpdateFirmware(folder.filePath("bundle v2.raucb")));
    EXPECT_EQ(qztest::readFile(ssh.dataDir() + "/bundle v2.raucb"), "firmware bytes");
    // The install command names the file by its place on the device, the reported upload path
    // joined with the file name, not by the local folder. The quotes let the blank in the file
    // name through.
    EXPECT_TRUE(sim.received("F1").contains(R"(SYSTem:FIRMware:INSTall:FILE "/data/bundle v2.raucb")"));

    // An error to the upload path query: nothing is uploaded or installed.
    qztest::writeFile(folder.filePath("other.raucb"), "x");
    EXPECT_FALSE(d->UpdateFirmware(folder.filePath("other.raucb")));
    EXPECT_FALSE(QFileInfo::exists(ssh.dataDir() + "/other.raucb"));
    // A further query, past the end of the answer list, must still give an empty path and not the
    // error text.
    EXPECT_EQ(d->GetFTPUploadpath(), "");
}

} // namespace

// A connection that the device closes half-way through the read fails it with a message: the
// blank replies after the break are not taken for the device's settings.
TEST_F(DevicesTest, AReadThatLosesItsConnectionFails)
{
    const QByteArray scenario
        = qztest::readFile(qztest::fixturePath("qz/qzDevices/core/devices/golden/v6-vlan-ntp-wan.json"));
    // The lambda returns the result of the read, so its checks are EXPECT ones; ASSERT would need
    // a void function. The counter belongs to the test body and outlives the device whose signal
    // raises it.
    const auto read = [&](const QByteArray& faults, int& signalled) {
        qztest::DeviceSimulator sim;
        QByteArray s = scenario;
        s.replace("\"acceptSets\": true,", "\"acceptSets\": true, \"faults\": " + faults + ",");
        EXPECT_TRUE(sim.start(s)) << sim.error().toStdString();
        TNuvoDevices list;
        TNuvoDevice* d = addSimulated(list, sim);
        EXPECT_TRUE(d->TryToConnect());
        QObject::connect(d->DeviceManager(), &TNuvoDeviceManager::settingsRead, [&] { ++signalled; });
        return d->DeviceManager()->ReadSettings();
    };
    int whole = 0;
    EXPECT_TRUE(read("[]", whole));
    EXPECT_EQ(whole, 1);
    EXPECT_TRUE(log.at(lml_error).filter("beim Lesen der Einstellungen getrennt").isEmpty());

    int cut = 0;
    EXPECT_FALSE(read(R"([{"match":"^SYSTem:COMMunicate:NETwork:DEVice0:IP\\?","close":true}])", cut));
    // The signal stays away after a broken read, so listeners are not told to take over half-read
    // settings.
    EXPECT_EQ(cut, 0);
    // The log is not cleared between the reads. The check above found no such message, so the one
    // counted here comes from the second read, and it appears once, not again for each query after
    // the break.
    EXPECT_EQ(log.at(lml_error).filter("beim Lesen der Einstellungen getrennt").size(), 1)
        << log.at(lml_error).join('\n').toStdString();
}
