// Device conversations stay in step against the device simulator with fault rules: every checked
// operation fails (and says why) when no whole reply came, a slow field spoils no other field,
// text settings travel with the quoting of their command and come back as written, and a value
// the device gave that cannot be written back blocks nothing else.

#include "devices_fixture.h"

#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "support/sshd/sshServer.h"

#include <functional>

namespace {

using devtest::DevicesTest;

// A device that takes every set command and keeps the text settings in its store.
QByteArray storeDevice(const QByteArray& extra = {})
{
    // The raw string stops right after the values object, so extra must begin with a comma to add
    // another member of the device, such as ,"faults":[...]; left empty, the JSON still closes
    // correctly. Entries under replies are fixed answers, while those under values follow their
    // set commands, which lets a later read return what was written.
    return R"({"devices":[{"serial":"T1","acceptSets":true,
        "replies":{"SYSTem:COMMunicate:NETwork:LOAD":"OK","SYSTem:COMMunicate:NETwork:SAVE":"OK",
                   "SYSTem:VERSION?":"\"devicemanager=6.2.1\"","SYSTem:COMMunicate:NETwork:DEVice:COUNt?":"0",
                   "SYSTem:COMMunicate:NETwork:AP:COUNt?":"0","SYSTem:APPS:COUNt?":"0"},
        "values":{"SYSTem:NAME":"\"Gerät\"","SYSTem:COMMent":"\"\"",
                  "SYSTem:COMMunicate:NETwork:WANSETTINGS:APN":"\"\"","SYSTem:COMMunicate:NETwork:WANSETTINGS:PHONE":"\"\"",
                  "SYSTem:COMMunicate:NETwork:WANSETTINGS:USERNAME":"\"\"",
                  "SYSTem:COMMunicate:NETwork:WANSETTINGS:PASSWORD":"\"\"",
                  "SYSTem:COMMunicate:NETwork:HOTspot:ENAble":"1","SYSTem:COMMunicate:NETwork:HOTspot:SSID":"hs",
                  "SYSTem:COMMunicate:NETwork:HOTspot:PASSword":"hspass12","SYSTem:SERVICE:HOST":"svc",
                  "SYSTem:CLOCK:SOURCE":"NTP","SYSTem:CLOCK:NTP:HOSTname":"\"\""})"
        + extra + "}]}";
}

// Every field the device manager read, as text, except the device name.
QStringList fieldsOf(TNuvoDevice& d)
{
    TNuvoDeviceManager& m = *d.DeviceManager();
    // The order is fixed, so a reply that slipped into a neighbouring field makes two lists
    // differ. Numbers become text so that one comparison covers them and the strings.
    QStringList out { d.DeviceComment(), m.VersionInfo().join(';'), m.WANAPN(), m.WANPhone(), m.WANUsername(),
        m.WANPassword(), QString::number(m.WANEnable()), m.WANStatus()->NetworkType,
        QString::number(m.WANStatus()->RSSI), m.HotSpotConfig()->SSID, m.HotSpotConfig()->Password,
        QString::number(m.HotSpotConfig()->Channel), m.Clock()->ClockSourceString(), m.Clock()->NTPHostname(),
        QString::number(m.NTPServerSupported()), QString::number(m.NTPServerActive()), m.NTPServerStatusText(),
        QString::number(m.VLANSupported()), m.VLANIP(), m.VLANNetmask(), m.VLANGateway(), m.VLANDev(),
        QString::number(m.VLANID()), QString::number(m.CloudSupport()) };
    for (int i = 0; i < m.Adapters()->Count(); ++i) {
        const TNuvoAdapterItem* a = m.Adapter(i);
        out << a->AdapterType << a->AdapterName << a->Status << a->IP() << a->Mask() << a->Gateway;
    }
    return out;
}

TEST_F(DevicesTest, ASlowFieldSpoilsNoOtherField)
{
    const QByteArray scenario
        = qztest::readFile(qztest::fixturePath("qz/qzDevices/core/devices/golden/v6-vlan-ntp-wan.json"));
    // The results go out through references because ASSERT_TRUE needs a function that returns
    // void. A failed assertion leaves this lambda alone, and the test body goes on with whatever
    // fields and name then hold.
    auto readWith = [&](const QByteArray& faults, QStringList& fields, QString& name) {
        qztest::DeviceSimulator sim;
        QByteArray s = scenario;
        // The rules are spliced in at this exact text of the fixture; if its spacing changed,
        // nothing would be replaced and the fault cases would read like the clean one.
        s.replace("\"acceptSets\": true,", "\"acceptSets\": true, \"faults\": " + faults + ",");
        ASSERT_TRUE(sim.start(s)) << sim.error().toStdString();
        TNuvoDevices list;
        // The limit lies well below the 1.5 s delay used later, so the delayed reply counts as
        // missing, yet the device can still send it while later queries are running.
        list.SetSCPIClientTimeout(0.6f);
        TNuvoDevice* d = addSimulated(list, sim);
        ASSERT_TRUE(d->TryToConnect());
        // A field without a reply does not fail the read: the result is true in the faulty runs
        // too.
        EXPECT_TRUE(d->DeviceManager()->ReadSettings());
        fields = fieldsOf(*d);
        name = d->StoredDeviceName();
    };
    QStringList clean, slow;
    QString cleanName, slowName;
    readWith("[]", clean, cleanName);
    EXPECT_EQ(cleanName, "Mast 7");
    // The name comes 1.5 s late, after its time-out: it must not land in the comment (or anywhere
    // else), and no later query may take the reply of the one before.
    readWith(R"([{"match":"^SYSTem:NAME\\?","delay_ms":1500}])", slow, slowName);
    EXPECT_EQ(slow, clean);
    EXPECT_EQ(slowName, "");
    // A dropped reply in the middle.
    readWith(R"([{"match":"DEVice0:STATus","drop":true}])", slow, slowName);
    EXPECT_EQ(slowName, "Mast 7");
    // The dropped reply was the status of adapter 0, so the first "up" in the reference is
    // replaced by an empty string; the entries before and after it must still match.
    clean[clean.indexOf("up")] = "";
    EXPECT_EQ(slow, clean);
}

TEST_F(DevicesTest, CheckedOperationsFailWithoutAWholeReply)
{
    qztest::SshServer ssh;
    ASSERT_TRUE(ssh.start()) << ssh.error().toStdString();
    // The same small file serves as firmware and as app package. Its upload has to work in the
    // rows that fault the install command, otherwise they would fail one step too early.
    qztest::writeFile(folder.filePath("bundle.raucb"), "firmware");
    struct Row {
        const char* name;
        QByteArray fault; // one fault rule
        std::function<bool(TNuvoDevice&)> op;
        const char* reason; // in the log
    };
    // The inner lambda copies the pointer ns, since the outer parameter is gone by the time the
    // row runs. The pointer stays valid because the callers pass string literals.
    auto namespaceProbe
        = [](const char* ns) { return [ns](TNuvoDevice& d) { return d.SCPIClient()->NamespaceExists(ns); }; };
    // A dropped reply and one that comes after the limit look the same to the client, so both give
    // the time-out text; a connection closed before the reply is complete gives the other one.
    const char* timeout = "Timeout bei SCPI_receive";
    const char* cut = "hat die Verbindung vor dem Ende der Antwort";
    // The rules are regular expressions inside JSON: \\* in the raw string reaches the simulator
    // as \*, a literal asterisk. The trailing blank in "^SYST:APPS:ACTI " matches the set command
    // but not the query. The probe rows fault a query containing "__?", while CLOUD? and the VLAN
    // query have normal answers, so the missing reply alone has to make the probe false.
    const Row rows[] = {
        { "store, unanswered", R"({"match":"^\\*SAV 0","drop":true})",
            [](TNuvoDevice& d) { return d.DeviceManager()->StoreSettings(); }, timeout },
        { "store, late", R"({"match":"^\\*SAV 0","delay_ms":1500})",
            [](TNuvoDevice& d) { return d.DeviceManager()->StoreSettings(); }, timeout },
        { "store, connection closed", R"({"match":"^\\*SAV 0","close":true})",
            [](TNuvoDevice& d) { return d.DeviceManager()->StoreSettings(); }, cut },
        { "write, network save unanswered", R"({"match":"NETwork:SAVE","drop":true})",
            [](TNuvoDevice& d) { return d.DeviceManager()->WriteSettings(); },
            "Netzwerkkonfiguration konnte nicht gespeichert werden!" },
        { "write, connection closed half-way", R"({"match":"WANSETTINGS:PHONE","close":true})",
            [](TNuvoDevice& d) { return d.DeviceManager()->WriteSettings(); }, "nicht verbunden. Kommando" },
        { "reset", R"({"match":"POWER:REBOot","drop":true})", [](TNuvoDevice& d) { return d.Reset(); }, timeout },
        { "factory reset", R"({"match":"FACT:RESET","close":true})", [](TNuvoDevice& d) { return d.FactoryReset(); },
            cut },
        { "firmware, install unanswered", R"({"match":"FIRMware:INSTall:FILE","close":true})",
            [&](TNuvoDevice& d) { return d.UpdateFirmware(folder.filePath("bundle.raucb")); }, cut },
        { "firmware, upload path unanswered", R"({"match":"FTPUploadpath","drop":true})",
            [&](TNuvoDevice& d) { return d.UpdateFirmware(folder.filePath("bundle.raucb")); }, timeout },
        { "app install", R"({"match":"APPS:INSTall:FILE","close":true})",
            [&](TNuvoDevice& d) { return d.Apps()->InstallApp(folder.filePath("bundle.raucb")); }, cut },
        { "app activation", R"({"match":"^SYST:APPS:ACTI ","close":true})",
            [](TNuvoDevice& d) { return d.Apps()->ActivateApp(1); }, cut },
        { "app removal", R"({"match":"DELEte","close":true})", [](TNuvoDevice& d) { return d.Apps()->RemoveApp(0); },
            cut },
        { "app restart", R"({"match":"APPS:RESTart","close":true})",
            [](TNuvoDevice& d) { return d.Apps()->Items(0)->Restart(); }, cut },
        { "namespace probe, unanswered", R"({"match":"__\\?","drop":true})", namespaceProbe("CLOUD?"), timeout },
        { "namespace probe, late", R"({"match":"__\\?","delay_ms":1500})",
            namespaceProbe("SYSTEM:COMMUNICATE:NETWORK:VLAN:ENABLE?"), timeout },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new simulator and device for each row keep a closed connection or a reply still under
        // way from reaching the next row.
        qztest::DeviceSimulator sim;
        // installRoot is the root of the SSH server, so the simulated device can find what was
        // uploaded under "/data", the upload path it reports. The rule of the row becomes the
        // single entry of the faults array.
        ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"K1","acceptSets":true,"installRoot":")" + ssh.root().toUtf8()
            + R"(","apps":[{"id":"genericlog","acceptSets":true}],
              "replies":{"SYSTem:APPS:INSTall:FTPUploadpath?":"\"/data\"","SYST:APPS:ACTI?":"genericlog",
                         "CLOUD?":"OK","SYSTem:COMMunicate:NETwork:VLAN:ENABLE?":"1"},
              "faults":[)"
            + r.fault + "]}]}"))
            << sim.error().toStdString();
        TNuvoDevices list;
        list.SetSCPIClientTimeout(0.5f);
        TNuvoDevice* d = addSimulated(list, sim);
        d->SetUsername(ssh.user());
        d->SetPassword(ssh.password());
        d->SCPIClient()->FTP()->SetSFTPPort(ssh.port());
        ASSERT_TRUE(d->TryToConnect());
        // App 0 is the one the device reports as active, app 1 a different one without a port.
        // ActivateApp(1) therefore asks for a real change, while removal and restart work on index
        // 0.
        d->Apps()->AddApp("genericlog", 1, sim.appPort(0, "genericlog"));
        d->Apps()->AddApp("other", 1, -1);
        ASSERT_TRUE(d->Apps()->Items(0)->Connect(false));
        // Connecting may have logged as well; from here on, the reason found must come from the
        // operation under test.
        log.clear();
        EXPECT_FALSE(r.op(*d));
        EXPECT_TRUE(log.contains(QString::fromUtf8(r.reason))) << log.all().join('\n').toStdString();
    }
}

TEST_F(DevicesTest, TheCommentSurvivesAnyNumberOfWritesAndReads)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(storeDevice())) << sim.error().toStdString();
    TNuvoDevices list;
    TNuvoDevice* d = addSimulated(list, sim);
    ASSERT_TRUE(d->TryToConnect());
    // The text holds what quoting can damage: quotes, a backslash before a digit, CR and LF,
    // umlauts, and a backslash directly before a quote. That last pair, \", must travel as the
    // four characters \\\" so that reading undoes each escape once.
    const QString comment = QStringLiteral("Halle \"Süd\", Tor 2\\3\r\nzweite Zeile: Ölpumpe, 5 \\\" Rest");
    d->SetDeviceComment(comment);
    QStringList wire;
    // An escape that was added again on each write would show over three trips as a command that
    // grows.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(d->DeviceManager()->WriteSettings());
        // The local text is replaced in between, so the comparison below passes only if the read
        // really brings the comment back from the device.
        d->SetDeviceComment("anders");
        ASSERT_TRUE(d->DeviceManager()->ReadSettings());
        EXPECT_EQ(d->DeviceComment(), comment);
    }
    for (const QString& line : sim.received("T1"))
        if (line.startsWith("SYSTem:COMMENT "))
            wire << line;
    // Escaped on the wire (no raw line break), and the same every time: nothing doubles.
    ASSERT_EQ(wire.size(), 3);
    // In this raw string \r\n is four visible characters, as it is in the command, not a line
    // break.
    EXPECT_EQ(wire[0], R"(SYSTem:COMMENT "Halle \"Süd\", Tor 2\\3\r\nzweite Zeile: Ölpumpe, 5 \\\" Rest")");
    EXPECT_EQ(wire[1], wire[0]);
    EXPECT_EQ(wire[2], wire[0]);
}

// Each of the 11 fields is tried with each of the 7 values. A pair ends either in an exact
// command, read back where a query exists, or in a refusal that names the field.
TEST_F(DevicesTest, TextSettingsTravelWithTheQuotingOfTheirCommand)
{
    struct Field {
        const char* name;
        std::function<void(TNuvoDevice&, const QString&)> set;
        std::function<QString(TNuvoDevice&)> get; // null: no query reads it back
        const char* wire; // with %1 for the value
        // Without quotes, a blank or a comma would end the argument or start another, which is why
        // the same value can be fine for a quoted command and refused for a bare one.
        bool bare; // refuses blanks and commas as well
        const char* label; // in the refusal
    };
    const Field fields[] = {
        { "name", [](TNuvoDevice& d, const QString& v) { d.SetDeviceName(v); },
            [](TNuvoDevice& d) { return d.DeviceName(); }, "SYSTem:NAME \"%1\"", false, "Gerätename" },
        { "APN", [](TNuvoDevice& d, const QString& v) { d.DeviceManager()->SetWANAPN(v); },
            [](TNuvoDevice& d) { return d.DeviceManager()->WANAPN(); },
            "SYSTem:COMMunicate:NETwork:WANSETTINGS:APN \"%1\"", false, "WAN-APN" },
        { "phone", [](TNuvoDevice& d, const QString& v) { d.DeviceManager()->SetWANPhone(v); },
            [](TNuvoDevice& d) { return d.DeviceManager()->WANPhone(); },
            "SYSTem:COMMunicate:NETwork:WANSETTINGS:PHONE \"%1\"", false, "WAN-Rufnummer" },
        { "user", [](TNuvoDevice& d, const QString& v) { d.DeviceManager()->SetWANUsername(v); },
            [](TNuvoDevice& d) { return d.DeviceManager()->WANUsername(); },
            "SYSTem:COMMunicate:NETwork:WANSETTINGS:USERNAME \"%1\"", false, "WAN-Benutzername" },
        { "WAN password", [](TNuvoDevice& d, const QString& v) { d.DeviceManager()->SetWANPassword(v); },
            [](TNuvoDevice& d) { return d.DeviceManager()->WANPassword(); },
            "SYSTem:COMMunicate:NETwork:WANSETTINGS:PASSWORD \"%1\"", false, "WAN-Passwort" },
        { "NTP host", [](TNuvoDevice& d, const QString& v) { d.DeviceManager()->Clock()->SetNTPHostname(v); },
            [](TNuvoDevice& d) { return d.DeviceManager()->Clock()->NTPHostname(); },
            "SYSTem:CLOCK:NTP:HOSTname \"%1\"", false, "NTP-Server" },
        { "WLAN SSID",
            [](TNuvoDevice& d, const QString& v) {
                // The store device reports no WLAN networks, so this entry is the first and goes
                // out as AP0. A valid encryption leaves the SSID as the one value in doubt.
                auto* w = static_cast<TNuvoWLANItem*>(d.DeviceManager()->WLANList()->Add());
                w->SSID = v;
                w->Encryption = "WPA2";
            },
            nullptr, "SYSTem:COMMunicate:NETwork:AP0:ADD \"%1\"", false, "SSID des WLAN-Netz" },
        { "WLAN key",
            [](TNuvoDevice& d, const QString& v) {
                auto* w = static_cast<TNuvoWLANItem*>(d.DeviceManager()->WLANList()->Add());
                w->SSID = "Netz";
                w->Encryption = "WPA2";
                w->Password = v;
            },
            nullptr, "SYSTem:COMMunicate:NETwork:AP0:KEY \"%1\"", false, "Schlüssel des WLAN-Netz" },
        { "service host", [](TNuvoDevice& d, const QString& v) { d.DeviceManager()->SSHInfo()->Host = v; },
            [](TNuvoDevice& d) { return d.DeviceManager()->SSHInfo()->Host; }, "SYSTem:SERVICE:HOST %1", true,
            "Service-Host" },
        { "hotspot SSID", [](TNuvoDevice& d, const QString& v) { d.DeviceManager()->HotSpotConfig()->SSID = v; },
            [](TNuvoDevice& d) { return d.DeviceManager()->HotSpotConfig()->SSID; },
            "SYSTem:COMMunicate:NETwork:HOTspot:SSID %1", true, "Hotspot-SSID" },
        { "hotspot passphrase",
            [](TNuvoDevice& d, const QString& v) { d.DeviceManager()->HotSpotConfig()->Password = v; },
            [](TNuvoDevice& d) { return d.DeviceManager()->HotSpotConfig()->Password; },
            "SYSTem:COMMunicate:NETwork:HOTspot:PASSword %1", true, "Hotspot-Passwort" },
    };
    struct Value {
        QString text;
        bool quotedOk;
        bool bareOk;
    };
    // "mit Blank, und Komma" shows the difference: the APN sends it between quotes, the hotspot
    // SSID refuses it. A quote, a backslash, a control character or a leading blank is refused for
    // both kinds, whereas the device comment escapes such characters and sends them.
    const Value values[] = {
        { QStringLiteral("Wärme-Süd_7.x"), true, true },
        { QStringLiteral("mit Blank, und Komma"), true, false },
        { QStringLiteral("an\"führung"), false, false },
        { QStringLiteral("back\\slash"), false, false },
        { QStringLiteral("zwei\r\nZeilen"), false, false },
        { QStringLiteral("tab\tstop"), false, false },
        { QStringLiteral(" Rand"), false, false },
    };
    for (const Field& f : fields) {
        for (const Value& v : values) {
            SCOPED_TRACE(std::string(f.name) + ": " + v.text.toStdString());
            qztest::DeviceSimulator sim;
            ASSERT_TRUE(sim.start(storeDevice())) << sim.error().toStdString();
            TNuvoDevices list;
            TNuvoDevice* d = addSimulated(list, sim);
            ASSERT_TRUE(d->TryToConnect());
            ASSERT_TRUE(d->DeviceManager()->ReadSettings());
            d->DeviceManager()->SetSupportSSH(true);
            f.set(*d, v.text);
            // Connecting and reading have already sent commands; from this count on, the list
            // holds what WriteSettings sends.
            const qsizetype before = sim.received("T1").size();
            log.clear();
            const bool ok = f.bare ? v.bareOk : v.quotedOk;
            EXPECT_EQ(d->DeviceManager()->WriteSettings(), ok);
            const QStringList sent = sim.received("T1").mid(before);
            if (!ok) {
                EXPECT_TRUE(sent.isEmpty()); // refused before anything was sent
                EXPECT_TRUE(log.at(lml_error).join('\n').contains(QString::fromUtf8(f.label)))
                    << log.all().join('\n').toStdString();
                continue;
            }
            EXPECT_TRUE(sent.contains(QString::fromUtf8(f.wire).arg(v.text))) << sent.join('\n').toStdString();
            if (f.get) {
                // The setter overwrites the local value, so a stale copy cannot pass for one read
                // back. Fields without a getter skip this, which also keeps the WLAN setters from
                // adding a second entry.
                f.set(*d, "anders");
                ASSERT_TRUE(d->DeviceManager()->ReadSettings());
                // The flag is set again after one read and followed by a second, so the service
                // host is read with SSH support on, whatever the first read did to the flag.
                d->DeviceManager()->SetSupportSSH(true);
                ASSERT_TRUE(d->DeviceManager()->ReadSettings());
                EXPECT_EQ(f.get(*d), v.text);
            }
        }
    }
}

TEST_F(DevicesTest, AValueReadAsAnErrorBlocksNoOtherWrite)
{
    qztest::DeviceSimulator sim;
    // These rules answer in place of the store: one adapter with ERR as its address and one with
    // an IPv6 address, a WLAN network with ERR as encryption, a hotspot SSID with a blank, which
    // its bare command cannot carry, and a service host with a backslash.
    ASSERT_TRUE(sim.start(storeDevice(R"(,"faults":[
        {"match":"DEVice:COUNt\\?","reply":"2"},{"match":"DEVice0:TYPE\\?","reply":"LAN"},
        {"match":"DEVice0:NAME\\?","reply":"eth0"},{"match":"DEVice0:IP\\?","reply":"ERR"},{"match":"DEVice0:MASK\\?","reply":"255.255.255.0"},
        {"match":"DEVice1:TYPE\\?","reply":"LAN"},{"match":"DEVice1:NAME\\?","reply":"eth1"},
        {"match":"DEVice1:IP\\?","reply":"fe80::1"},{"match":"DEVice1:MASK\\?","reply":"64"},
        {"match":"AP:COUNt\\?","reply":"1"},{"match":"AP0:SSID\\?","reply":"\"Netz\""},
        {"match":"AP0:ENCryption\\?","reply":"ERR"},
        {"match":"HOTspot:SSID\\?","reply":"Hot Spot"},{"match":"SERVICE:HOST\\?","reply":"\"a\\\\b\""}])")))
        << sim.error().toStdString();
    TNuvoDevices list;
    TNuvoDevice* d = addSimulated(list, sim);
    d->DeviceManager()->SetSupportSSH(true);
    ASSERT_TRUE(d->TryToConnect());
    ASSERT_TRUE(d->DeviceManager()->ReadSettings());
    TNuvoDeviceManager& m = *d->DeviceManager();
    ASSERT_EQ(m.Adapters()->Count(), 2);
    // Unusable texts stay in their fields as they were read; it is the write that sorts them out.
    EXPECT_EQ(m.Adapter(0)->IP(), "ERR");
    EXPECT_EQ(m.HotSpotConfig()->SSID, "Hot Spot");
    d->SetDeviceName("Neuer Name");
    d->SetDeviceComment("neuer Kommentar");
    const qsizetype before = sim.received("T1").size();
    log.clear();
    EXPECT_TRUE(m.WriteSettings());
    const QStringList sent = sim.received("T1").mid(before);
    EXPECT_TRUE(sent.contains("SYSTem:NAME \"Neuer Name\""));
    EXPECT_TRUE(sent.contains("SYSTem:COMMENT \"neuer Kommentar\""));
    EXPECT_TRUE(sent.contains("SYSTem:COMMunicate:NETwork:SAVE"));
    // What could not be written back is left out, and the log says so.
    for (const QString& line : sent) {
        // An adapter is left out as a whole: its name and mask were readable, yet no command for
        // it is sent. One bad encryption likewise keeps back the commands for the whole WLAN list.
        EXPECT_FALSE(line.contains("DEVice0:") || line.contains("DEVice1:")) << line.toStdString();
        EXPECT_FALSE(line.contains(":AP:") || line.contains(":AP0:")) << line.toStdString();
        // For the hotspot and the service host the check is narrower: just the command with the
        // unusable value has to be missing.
        EXPECT_FALSE(line.startsWith("SYSTem:COMMunicate:NETwork:HOTspot:SSID")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("SYSTem:SERVICE:HOST")) << line.toStdString();
    }
    const QString warnings = log.at(lml_warning).join('\n');
    EXPECT_TRUE(warnings.contains("Adapter eth0 wird nicht geschrieben")) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains("Adapter eth1 wird nicht geschrieben"));
    EXPECT_TRUE(warnings.contains("Die WLAN-Liste wird nicht geschrieben"));
    EXPECT_TRUE(warnings.contains("Hotspot-SSID wird nicht geschrieben"));
    EXPECT_TRUE(warnings.contains("Service-Host wird nicht geschrieben"));

    // A value the user typed is refused, not left out.
    m.Adapter(0)->SetIP("10.0.0.300");
    // The new address differs from the ERR that was read, so it counts as entered by the user. As
    // 300 is above 255 it is no IPv4 address, and the adapter that was skipped a moment ago now
    // fails the whole write.
    log.clear();
    EXPECT_FALSE(m.WriteSettings());
    EXPECT_TRUE(log.at(lml_error).join('\n').contains("IP-Adresse des Adapters eth0"));
}

} // namespace
