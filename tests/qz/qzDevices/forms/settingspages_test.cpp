// The device settings pages: which tabs a device shows, every edit kind marks the page modified,
// WLAN networks added and deleted, the hotspot passphrase rule, cloud targets written in the order
// the device needs, and the network page's LAN datagram on the loopback broadcast address, with a
// failed write reported as a failure.

#include "../core/device_test_helpers.h"
#include "base/vrkGlobal.h"
#include "platform/os/qzSecrets.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"
#include "qz/qzDevices/forms/vrkFormSetupInactiveApp.h"
#include "qz/qzDevices/forms/vrkFormSetupNetworkBase.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using Kind = qz::ScriptedPrompts::CallKind;

// Settings and secret keys are held process-wide, so they are dropped before and after each test,
// and the data folders point into a temporary directory. Devices are either filled by hand or
// connected to a simulator on the loopback address.
class SettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders are redirected before the settings are dropped, so whatever is loaded next
        // comes from the temporary directory.
        env.set("QZ_LOCAL_DATA", folder.filePath("local"));
        env.set("QZ_ROAMING_DATA", folder.filePath("roaming"));
        qz::os::forgetSecretKeys();
        qz::freeGlobalSettings();
    }
    // Runs before the members are destroyed, so the settings are released while the temporary
    // folder and the variables still stand.
    void TearDown() override
    {
        qz::freeGlobalSettings();
        qz::os::forgetSecretKeys();
    }

    // A device whose manager holds adapters WAN, LAN, WLAN, one WLAN network, a hotspot, VLAN,
    // service access and two cloud targets; not connected.
    static void fillManager(TNuvoDevice& d, const QStringList& versionInfo = { "devicemanager=6.2.1", "bsp=x-3.1.20" })
    {
        d.SetSerialnumber("P1");
        TNuvoDeviceManager& m = *d.DeviceManager();
        m.SetVersionInfo(versionInfo);
        // The order sets the indexes the tests use: WAN is Adapter(0), LAN is Adapter(1) and WLAN
        // is Adapter(2).
        const char* const adapters[][2] = { { "WAN", "wwan0" }, { "LAN", "eth0" }, { "WLAN", "wlan0" } };
        for (const auto& a : adapters) {
            // Add() returns the base item type; the cast relies on this collection creating
            // adapter items. The collection keeps the item.
            auto* item = static_cast<TNuvoAdapterItem*>(m.Adapters()->Add());
            item->AdapterType = a[0];
            item->AdapterName = a[1];
            item->SetIP("10.0.0.5");
            item->SetMask("255.255.255.0");
        }
        auto* w = static_cast<TNuvoWLANItem*>(m.WLANList()->Add());
        w->SSID = "Halle";
        w->Encryption = "WPA";
        w->Password = "geheim123";
        m.SetVLANSupported(true);
        m.SetVLANDev("eth0");
        m.SetSupportSSH(true);
        m.SetSupportHotSpot(true);
        m.HotSpotConfig()->Active = true;
        m.HotSpotConfig()->SSID = "Mast";
        // Nine characters, so the start value itself meets the rule of at least eight and can be
        // restored after a refused entry.
        m.HotSpotConfig()->Password = "startpass";
        m.SetCloudSupport(true);
        for (const char* url : { "https://127.0.0.1/a", "https://127.0.0.1/b" }) {
            auto c = std::make_unique<TNuvoCloudItem>();
            c->SetServerURL(url);
            c->SetStatus(qzDevices::OK);
            // The list takes ownership, so the pointer must not be used after this line.
            m.CloudItems()->Add(std::move(c));
        }
    }

    // Declared first and therefore released last, after the other members are gone.
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir folder;
    qztest::ScopedEnv env;
    // Collects log lines, which lets a test prove that a password was not logged.
    devtest::LogLines log;
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts usePrompts { prompts };
};

TEST_F(SettingsPagesTest, TabsFollowTheSupportFlagsAndVersions)
{
    // The setup changes a manager that fillManager has already filled, so each case states just
    // its difference from that common start.
    struct Case {
        const char* name;
        std::function<void(TNuvoDeviceManager&)> setup;
        QStringList shown;
    };
    // Lists the tabs that are probed and fixes the order of the result, so each expected list must
    // name its tabs in this order too.
    const QStringList all = { "tsInfo", "tsAdapters", "tsVLAN", "tsWLAN", "tsModem", "tsInternet", "tsTime",
        "tsNTPServer", "tsHotSpot", "tsCloud" };
    // fillManager leaves the NTP server unsupported. The first case has to switch it on to see all
    // ten tabs, and the second does nothing and loses exactly tsNTPServer.
    const Case cases[] = {
        { "everything, old board support", [](TNuvoDeviceManager& m) { m.SetNTPServerSupported(true); }, all },
        { "no NTP server", [](TNuvoDeviceManager&) {},
            { "tsInfo", "tsAdapters", "tsVLAN", "tsWLAN", "tsModem", "tsInternet", "tsTime", "tsHotSpot", "tsCloud" } },
        { "board support 4 hides clock and NTP server",
            [](TNuvoDeviceManager& m) {
                // The flag is on, yet the tab must stay hidden: version 4.0.9 overrules it and
                // takes tsTime away as well, while 3.1.20 from fillManager shows both.
                m.SetNTPServerSupported(true);
                m.SetVersionInfo({ "devicemanager=6.2.1", "bsp=yocto-kirkstone-4.0.9" });
            },
            { "tsInfo", "tsAdapters", "tsVLAN", "tsWLAN", "tsModem", "tsInternet", "tsHotSpot", "tsCloud" } },
        { "nothing supported",
            [](TNuvoDeviceManager& m) {
                m.SetVLANSupported(false);
                m.SetSupportSSH(false);
                m.SetSupportHotSpot(false);
                m.SetCloudSupport(false);
                // This replaces the whole version list, so the devicemanager entry is gone too.
                // The four tabs that remain need none of the flags switched off above.
                m.SetVersionInfo({ "bsp=yocto-kirkstone-4.0.9" });
            },
            { "tsInfo", "tsAdapters", "tsWLAN", "tsModem" } },
    };
    for (const Case& c : cases) {
        // Declared before the page, so the page that points to it is destroyed first.
        TNuvoDevice d;
        fillManager(d);
        c.setup(*d.DeviceManager());
        TFormSetupDeviceSettings page;
        page.SetDevice(&d);
        page.FillForm();
        QStringList shown;
        for (const QString& t : all)
            if (page.TabShown(t.toLatin1().constData()))
                shown << t;
        EXPECT_EQ(shown, c.shown) << c.name;
        // Filling sets the widgets from the device, and those changes must not count as edits by
        // the user.
        EXPECT_FALSE(page.Modified()) << c.name;
    }
}

// A status text the device sends shows as text: markup in it never becomes a link.
TEST_F(SettingsPagesTest, ADeviceTextWithMarkupShowsAsText)
{
    // A QLabel left at its default format detects the tag and would show a clickable link.
    const QString link = "<a href=\"http://127.0.0.1/fw\">Firmware-Update hier starten</a>";
    TNuvoDevice d;
    fillManager(d);
    d.DeviceManager()->SetNTPServerSupported(true);
    d.DeviceManager()->SetNTPServerStatusText(link);
    TFormSetupDeviceSettings page;
    page.SetDevice(&d);
    page.FillForm();
    page.ensurePolished(); // as before it is shown
    QList<QLabel*> shown;
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->text() == link)
            shown << l;
    // The label is found by its text, so the raw markup must appear in exactly one place, tags
    // included.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->textFormat(), Qt::PlainText);
}

// Every kind of edit offers the page for saving, also those the device takes without a check of
// its own (a gateway, the WLAN encryption, a hidden SSID, hotspot fields).
TEST_F(SettingsPagesTest, EveryEditKindMarksThePageModified)
{
    // Two things are checked for each edit: the page reports a change, and the value has reached
    // the manager. A page that merely set its flag would fail the second check.
    struct Case {
        const char* name;
        std::function<void(TFormSetupDeviceSettings&)> edit;
        std::function<bool(TNuvoDeviceManager&)> stored;
    };
    const Case cases[] = {
        { "adapter address", [](auto& p) { QTest::keyClicks(p.edAdapterIP, "9"); },
            [](auto& m) { return m.Adapter(1)->IP() == "10.0.0.59"; } },
        { "adapter gateway", [](auto& p) { QTest::keyClicks(p.edAdapterGateway, "10.0.0.1"); },
            [](auto& m) { return m.Adapter(1)->Gateway == "10.0.0.1"; } },
        { "adapter DHCP", [](auto& p) { p.cbAdapterDHCP->click(); }, [](auto& m) { return m.Adapter(1)->DHCP; } },
        { "WLAN encryption",
            [](auto& p) {
                // Setting the index in code does not emit activated(), which Qt sends for a choice
                // by the user. The test emits it by hand to reach the page's handler.
                p.cbwlanEncryption->setCurrentIndex(4);
                emit p.cbwlanEncryption->activated(4);
            },
            [](auto& m) { return m.WLAN(0)->Encryption == "WPA2"; } },
        { "hidden SSID", [](auto& p) { p.cbwlanHidden->click(); }, [](auto& m) { return m.WLAN(0)->Hidden; } },
        { "WLAN password", [](auto& p) { QTest::keyClicks(p.edwlanPassword, "x"); },
            [](auto& m) { return m.WLAN(0)->Password == "geheim123x"; } },
        { "VLAN ID", [](auto& p) { p.spVlanID->setValue(7); }, [](auto& m) { return m.VLANID() == 7; } },
        { "hotspot channel", [](auto& p) { p.edHotSpotChannel->setValue(6); },
            [](auto& m) { return m.HotSpotConfig()->Channel == 6; } },
        { "hotspot SSID", [](auto& p) { QTest::keyClicks(p.edHotSpotSSID, "2"); },
            [](auto& m) { return m.HotSpotConfig()->SSID == "Mast2"; } },
        { "hotspot switch", [](auto& p) { p.edHotSpotActive->click(); },
            [](auto& m) { return !m.HotSpotConfig()->Active; } },
        { "modem APN", [](auto& p) { QTest::keyClicks(p.edWANAPN, "apn"); },
            [](auto& m) { return m.WANAPN() == "apn"; } },
        { "service host", [](auto& p) { QTest::keyClicks(p.edServiceHost, "h"); },
            [](auto& m) { return m.SSHInfo()->Host == "h"; } },
        { "clock source",
            [](auto& p) {
                // As with the encryption box, the choice has to be announced by hand; index 2 is
                // the NTP source.
                p.cbClockSource->setCurrentIndex(2);
                emit p.cbClockSource->activated(2);
            },
            [](auto& m) { return m.Clock()->Source() == qzDevices::sctNTP; } },
        { "comment row", [](auto& p) { p.InfoGrid()->row("memoDeviceComment").setter(QString("neu")); },
            [](auto&) { return true; } },
    };
    // The comment row's second check returns true unconditionally, so that case stands on the
    // modified flag alone.
    for (const Case& c : cases) {
        // A new device and page for each case, so the flag and the value can come from this edit
        // alone.
        TNuvoDevice d;
        fillManager(d);
        TFormSetupDeviceSettings page;
        page.SetDevice(&d);
        page.FillForm();
        // Without a clean start the check after the edit would prove nothing.
        ASSERT_FALSE(page.Modified()) << c.name;
        c.edit(page);
        EXPECT_TRUE(page.Modified()) << c.name;
        EXPECT_TRUE(c.stored(*d.DeviceManager())) << c.name;
    }
}

TEST_F(SettingsPagesTest, AdapterEntriesSkipTheModemAndEditTheirOwnAdapter)
{
    TNuvoDevice d;
    fillManager(d);
    // Switched on before the page is filled; the gateway checks at the end depend on it.
    d.DeviceManager()->SetWANEnable(true);
    TFormSetupDeviceSettings page;
    page.SetDevice(&d);
    page.FillForm();
    // Three adapters minus the modem leave two entries, so entry 0 is Adapter(1) and entry 1 is
    // Adapter(2).
    ASSERT_EQ(page.cbNetworkAdapters->count(), 2);
    EXPECT_EQ(page.cbNetworkAdapters->item(0)->text(), "LAN (eth0)");
    EXPECT_FALSE(page.cbAdapterActive->isEnabled()); // the LAN adapter stays on
    page.SelectAdapter(1);
    EXPECT_TRUE(page.cbAdapterActive->isEnabled());
    QTest::keyClicks(page.edAdapterMask, "0");
    EXPECT_EQ(d.DeviceManager()->Adapter(2)->Mask(), "255.255.255.00");
    // With the modem on, the adapter gateway is not editable and the hint says why.
    page.Pages()->setCurrentWidget(page.Tab("tsAdapters"));
    EXPECT_FALSE(page.edAdapterGateway->isEnabled());
    // The page is never shown, so isVisible() would be false in any case; isHidden() tells whether
    // the hint was hidden explicitly.
    EXPECT_FALSE(page.lbAdapterNotAllowed->isHidden());
}

TEST_F(SettingsPagesTest, WlanNetworksAreAddedAndDeleted)
{
    TNuvoDevice d;
    fillManager(d);
    TFormSetupDeviceSettings page;
    page.SetDevice(&d);
    page.FillForm();
    // The new network goes behind the existing one, gets a placeholder name and WPA2, and becomes
    // the selected one, so the edit fields below already belong to it.
    page.AddWlan();
    ASSERT_EQ(d.DeviceManager()->WLANList()->Count(), 2);
    EXPECT_EQ(page.lbwlan->item(1)->text(), "<SSID> (WPA2)");
    EXPECT_EQ(page.edwlanssid->text(), "<SSID>");
    EXPECT_TRUE(page.Modified());
    // The list caption follows each typed character and is built from name and encryption.
    QTest::keyClicks(page.edwlanssid, "x");
    EXPECT_EQ(page.lbwlan->item(1)->text(), "<SSID>x (WPA2)");

    // The first call removes the new network. The second works without a new selection in between,
    // so the selection must move on to the network that is left.
    page.DeleteWlan();
    page.DeleteWlan();
    EXPECT_EQ(d.DeviceManager()->WLANList()->Count(), 0);
    EXPECT_EQ(page.lbwlan->count(), 0);
    // With no network left the fields must be emptied, otherwise the deleted name and password
    // would stay readable.
    EXPECT_TRUE(page.edwlanssid->text().isEmpty());
    EXPECT_TRUE(page.edwlanPassword->text().isEmpty());
    EXPECT_EQ(page.cbwlanEncryption->currentText(), "NONE");
    page.DeleteWlan(); // nothing selected: nothing happens
}

TEST_F(SettingsPagesTest, AHotspotPassphraseNeedsEightCharacters)
{
    TNuvoDevice d;
    fillManager(d);
    TFormSetupDeviceSettings page;
    page.SetDevice(&d);
    page.FillForm();
    // Setting the text in code does not count as typing, so the check is called directly on the
    // next line. Seven characters are one too few.
    page.edHotSpotPassword->setText("1234567");
    page.HotSpotPasswordEntered();
    EXPECT_EQ(d.DeviceManager()->HotSpotConfig()->Password, "startpass");
    // Field and manager both return to the last valid passphrase, so what is shown and what would
    // be written stay the same.
    EXPECT_EQ(page.edHotSpotPassword->text(), "startpass");
    EXPECT_EQ(prompts.texts(Kind::Message), QStringList { "Passwort muss mindestens 8 Zeichen lang sein!" });
    // A refused entry changes nothing and must not offer the page for saving.
    EXPECT_FALSE(page.Modified());
    // Exactly eight characters, the shortest passphrase that is accepted.
    page.edHotSpotPassword->setText("12345678");
    page.HotSpotPasswordEntered();
    EXPECT_EQ(d.DeviceManager()->HotSpotConfig()->Password, "12345678");
    EXPECT_TRUE(page.Modified());
}

TEST_F(SettingsPagesTest, LoginRowsShowTheDefaultLoginAndStoreTypedOnes)
{
    // The default password has to be in place before the page is filled, because filling is what
    // applies the default login. It replaces the user name as well: "admin" becomes "root".
    GlobalSettings()->DeviceLogins()->SetDefaultPassword("werk-pw");
    TNuvoDevice d;
    fillManager(d);
    d.SetUsername("admin"); // a user without a password takes the default login
    TFormSetupDeviceSettings page;
    page.SetDevice(&d);
    page.FillForm();
    EXPECT_EQ(d.Username(), "root");
    EXPECT_EQ(d.Password(), "werk-pw");
    EXPECT_TRUE(GlobalSettings()->DeviceLogins()->Username("P1").isEmpty()); // nothing stored by showing
    // The login captions show whole.
    QTreeWidget* grid = page.InfoGrid()->tree();
    // The first column must hold two steps of indentation plus the pixel width of the caption in
    // the grid's own font, so the check does not depend on the font of the machine.
    EXPECT_GE(grid->columnWidth(0),
        2 * grid->indentation()
            + grid->fontMetrics().horizontalAdvance(QStringLiteral("Benutzername für Gerätezugriff")));
    // Calls the row's setter directly, without an editor. The login is stored under the serial
    // number, here P1.
    page.InfoGrid()->row("edDevicePassword").setter(QString("neu-pw"));
    EXPECT_EQ(GlobalSettings()->DeviceLogins()->Password("P1"), "neu-pw");
    // Neither the typed nor the default password may show up in the log.
    EXPECT_FALSE(log.contains("neu-pw"));
    EXPECT_FALSE(log.contains("werk-pw"));
}

// Cloud targets: a deleted one leaves the list but stays for the write; the others keep their
// numbers; the device gets deletions before additions.
TEST_F(SettingsPagesTest, CloudTargetsAreDeletedAndAddedInTheDevicesOrder)
{
    // Declared before the device list, so the devices are destroyed while the simulator still
    // runs.
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"C1","acceptSets":true,"cloud":[
        {"url":"https://127.0.0.1/a","interval":60,"status":"OK"},
        {"url":"https://127.0.0.1/b","interval":30,"status":"OK"}]}]})"))
        << sim.error().toStdString();
    TNuvoDevices list;
    auto owned = std::make_unique<TNuvoDevice>();
    // The plain pointer is taken before ownership moves to the list and is valid as long as the
    // list keeps the device.
    TNuvoDevice* d = owned.get();
    d->SetSerialnumber("C1");
    d->SetIPAdress(sim.address());
    d->SetSCPIPort(sim.scpiPort());
    list.AddDevice(std::move(owned));
    ASSERT_TRUE(d->TryToConnect());
    TNuvoDeviceManager& m = *d->DeviceManager();
    m.SetCloudSupport(true);
    // Both targets come from the simulator over the open connection, so they count as stored on
    // the device and not as new ones.
    ASSERT_TRUE(m.ReadCloudSettings(*m.CloudItems()));
    ASSERT_EQ(m.CloudItems()->Count(), 2);

    TFormSetupDeviceSettings page;
    page.SetDevice(d);
    page.FillForm();
    ASSERT_EQ(page.tlCloudServer->topLevelItemCount(), 2);
    EXPECT_TRUE(page.edInternetServer->isReadOnly()); // a stored target is not edited in place
    // Acts on the selected row, which is the first one after filling.
    page.DeleteCloudServer(); // the first
    ASSERT_EQ(page.tlCloudServer->topLevelItemCount(), 1);
    // Numbers start at zero and follow the position in the manager. Row 0 now shows target 1, so
    // from here on a row number is no longer an index into CloudItems().
    EXPECT_EQ(page.tlCloudServer->topLevelItem(0)->text(0), "Cloud-Service 1");
    // The entry must stay until the write, since the delete command needs its number.
    EXPECT_EQ(m.CloudItems()->Items(0)->Status(), qzDevices::DELETED);
    page.AddCloudServer();
    ASSERT_EQ(page.tlCloudServer->topLevelItemCount(), 2);
    // The added target is the second row, and unlike the stored ones its address can be edited.
    page.tlCloudServer->setCurrentItem(page.tlCloudServer->topLevelItem(1));
    EXPECT_FALSE(page.edInternetServer->isReadOnly());
    // Whatever text a new target starts with is removed, so the address consists of the typed keys
    // alone.
    page.edInternetServer->clear();
    QTest::keyClicks(page.edInternetServer, "https://127.0.0.1/neu");
    // Lies within the limits of 1 and 100 checked below; a spin box would clamp a value outside
    // them.
    page.edServerIntervall->setValue(15);
    EXPECT_EQ(page.edServerIntervall->minimum(), 1);
    EXPECT_EQ(page.edServerIntervall->maximum(), 100);
    EXPECT_TRUE(page.Modified());

    // Connecting and reading have already sent commands. Remembering the count lets mid() cut out
    // those of the write alone.
    const qsizetype before = sim.received("C1").size();
    EXPECT_TRUE(m.WriteCloudSettings());
    const QStringList sent = sim.received("C1").mid(before);
    const qsizetype del = sent.indexOf("CLOUD0:DELETE TRUE");
    // Matches the add command by the new address and the interval of 15 at its end, whatever
    // stands between them.
    const qsizetype add = sent.indexOf(QRegularExpression("^CLOUD:ADD .*127\\.0\\.0\\.1/neu.*,15$"));
    ASSERT_GE(del, 0) << sent.join('\n').toStdString();
    ASSERT_GE(add, 0) << sent.join('\n').toStdString();
    // Both indexes were found, so this compares real positions; an index of -1 for a missing
    // delete would otherwise pass as earlier.
    EXPECT_LT(del, add);
}

// The network page sends its LAN datagram to the broadcast address of the settings (loopback
// here) and reports a device that does not answer as a failure.
TEST_F(SettingsPagesTest, TheNetworkPageSendsOnTheConfiguredBroadcastAndReportsFailures)
{
    // The replies are a JSON array that is pasted into the simulator's script as it stands.
    struct Case {
        const char* replies;
        bool ok;
        const char* message;
    };
    // Both scripts begin with an empty reply. One goes on to "OK" and must end in success, the
    // other has nothing more to give and must end in the error message.
    const Case cases[] = {
        { R"(["", "OK"])", true, "Die neue Netzwerk Konfiguration erfolgreich geschrieben." },
        { R"([""])", false, "Netzwerk Konfiguration konnte nicht geschrieben werden!" },
    };
    for (const Case& c : cases) {
        // The prompts belong to the fixture and outlive a loop pass, so the messages of the first
        // case would be counted in the second.
        prompts.clear();
        qztest::DeviceSimulator sim;
        ASSERT_TRUE(sim.start(QByteArray(R"({"udp":{},"devices":[{"serial":"L1","lanconfig":)") + c.replies + "}]}"))
            << sim.error().toStdString();
        TNuvoDevices list;
        list.SetBroadcastAdapters({ "127.0.0.1" });
        // The broadcast address of the loopback network, which keeps the datagram on this machine.
        list.SetBroadcastAddress("127.255.255.255");
        list.SetUseAllAdaptersForBroadcast(true);
        list.SetBroadcastSendPort(sim.udpPort());
        // Port 0 leaves the choice of a free port to the system, so parallel runs do not collide.
        list.SetBroadcastReceivePort(0);
        auto owned = std::make_unique<TNuvoDevice>();
        TNuvoDevice* d = owned.get();
        d->SetSerialnumber("L1");
        d->SetIPAdress("10.9.9.9;10.9.9.8");
        // A short wait keeps the case without an answer quick.
        d->DeviceManager()->SetWriteLANSettingsWaitTime(250);
        list.AddDevice(std::move(owned));

        TFormSetupNetworkBase page;
        page.SetDevice(d);
        page.FillForm();
        EXPECT_EQ(page.edLANIP->text(), "10.9.9.9");
        EXPECT_EQ(page.edLANMask->text(), "255.255.255.0");
        EXPECT_FALSE(page.Modified());
        // The field is emptied first, since typed keys would be added to the old address.
        page.edLANIP->clear();
        QTest::keyClicks(page.edLANIP, "10.0.0.7");
        EXPECT_TRUE(page.Modified());
        QTest::keyClicks(page.edLANGateway, "10.0.0.1");
        EXPECT_TRUE(page.WriteConfig()); // the host closes the document in both cases
        // The return value of WriteConfig is true either way, so the outcome has to be read here.
        EXPECT_EQ(page.LastWriteSucceeded(), c.ok);
        // The datagram carries the serial number, then address, mask and gateway. The mask was not
        // typed and must still be sent with the value the page showed.
        EXPECT_TRUE(sim.received("L1", "udp").contains("LANCONFIG L1, 10.0.0.7, 255.255.255.0, 10.0.0.1, FALSE"))
            << sim.received("L1", "udp").join('\n').toStdString();
        // Exactly one message, also in the failing case; the next two checks index the first entry
        // and need it to exist.
        ASSERT_EQ(prompts.texts(Kind::Message).size(), 1);
        // Compares the beginning alone, so further text after the sentence is allowed.
        EXPECT_TRUE(prompts.texts(Kind::Message)[0].startsWith(QString::fromUtf8(c.message)));
        EXPECT_EQ(prompts.calls()[0].messageKind, c.ok ? qz::MessageKind::Information : qz::MessageKind::Error);
    }
}

// Round trip: a page filled from the device and written back without an edit leaves the device's
// store as it was. The store is read through the device's own queries before and after; Booleans
// compare by meaning (the device answers 1/0 and takes TRUE/FALSE) and quotes do not count. Text
// queries answered "ERR" (the device refused them, the value behind stays) must not be written
// back as the word "ERR".
const char* const kRoundTripScenario = R"({"devices":[{"serial":"R1","acceptSets":true,
  "cloud":[{"url":"https://127.0.0.1/in","interval":60,"status":"OK"}],
  "replies":{
    "SYSTem:VERSION?":"\"devicemanager=6.2.1\",\"bsp=yocto-dunfell-3.1.20\",\"hwid=brastel-a\"",
    "SYSTem:COMMunicate:NETwork:LOAD":"OK","SYSTem:COMMunicate:NETwork:SAVE":"OK",
    "SYSTem:COMMunicate:NETwork:DEVice:COUNt?":"1",
    "SYSTem:COMMunicate:NETwork:DEVice0:TYPE?":"LAN","SYSTem:COMMunicate:NETwork:DEVice0:NAME?":"eth0",
    "SYSTem:COMMunicate:NETwork:DEVice0:STATus?":"up",
    "SYSTem:COMMunicate:NETwork:AP:COUNt?":"0","SYSTem:APPS:COUNt?":"0","SYSTem:APPS:ACTIvate?":"\"\"",
    "SYSTem:SERVICE:KEY?":"\"ssh-ed25519 AAAAC3Nz\"","SYSTem:SERVICE:STATUS?":"1"},
  "values":{
    "SYSTem:NAME":"\"Pumpwerk\"","SYSTem:COMMent":"\"Halle 3\"",
    "SYSTem:COMMunicate:NETwork:WAN:ENABLE":"0",
    "SYSTem:COMMunicate:NETwork:WANSETTINGS:APN":"\"internet.test\"",
    "SYSTem:COMMunicate:NETwork:WANSETTINGS:PHONE":"\"*99#\"",
    "SYSTem:COMMunicate:NETwork:WANSETTINGS:USERNAME":"\"wan\"",
    "SYSTem:COMMunicate:NETwork:WANSETTINGS:PASSWORD":"\"wan-pw\"",
    "SYSTem:COMMunicate:NETwork:DEVice0:IP":"10.1.2.3","SYSTem:COMMunicate:NETwork:DEVice0:MASK":"255.255.0.0",
    "SYSTem:COMMunicate:NETwork:DEVice0:GATE":"10.1.0.1","SYSTem:COMMunicate:NETwork:DEVice0:DHCP":"0",
    "SYSTem:COMMunicate:NETwork:DEVice0:ENable":"1",
    "SYSTem:SERVICE:HOST":"\"127.0.0.1\"","SYSTem:SERVICE:PORT":"2222",
    "SYSTem:COMMunicate:NETwork:HOTspot:ENAble":"0","SYSTem:COMMunicate:NETwork:HOTspot:CHANnel":"6",
    "SYSTem:COMMunicate:NETwork:HOTspot:SSID":"Mast","SYSTem:COMMunicate:NETwork:HOTspot:PASSword":"startpass",
    "SYSTem:CLOCK:SOURCE":"NTP","SYSTem:CLOCK:NTP:INTerval":"3600",
    "SYSTem:CLOCK:NTP:HOSTname":"\"127.0.0.1\""}%1}],
  "udp":{}})";

// The store as the device answers its queries, in the form that counts.
std::map<std::string, std::string> storeOf(TNuvoDevice& d)
{
    // The settings that must survive the round trip, including the number, address and interval of
    // the cloud targets.
    const char* const keys[] = { "SYSTem:NAME", "SYSTem:COMMent", "SYSTem:COMMunicate:NETwork:WAN:ENABLE",
        "SYSTem:COMMunicate:NETwork:WANSETTINGS:APN", "SYSTem:COMMunicate:NETwork:WANSETTINGS:PHONE",
        "SYSTem:COMMunicate:NETwork:WANSETTINGS:USERNAME", "SYSTem:COMMunicate:NETwork:WANSETTINGS:PASSWORD",
        "SYSTem:COMMunicate:NETwork:DEVice0:IP", "SYSTem:COMMunicate:NETwork:DEVice0:MASK",
        "SYSTem:COMMunicate:NETwork:DEVice0:GATE", "SYSTem:COMMunicate:NETwork:DEVice0:DHCP",
        "SYSTem:COMMunicate:NETwork:DEVice0:ENable", "SYSTem:SERVICE:HOST", "SYSTem:SERVICE:PORT",
        "SYSTem:COMMunicate:NETwork:HOTspot:ENAble", "SYSTem:COMMunicate:NETwork:HOTspot:CHANnel",
        "SYSTem:COMMunicate:NETwork:HOTspot:SSID", "SYSTem:COMMunicate:NETwork:HOTspot:PASSword", "SYSTem:CLOCK:SOURCE",
        "SYSTem:CLOCK:NTP:INTerval", "SYSTem:CLOCK:NTP:HOSTname", "CLOUD:COUNT", "CLOUD0:URL", "CLOUD0:INTerval" };
    std::map<std::string, std::string> store;
    for (const char* key : keys) {
        // Read in the short form, past the faults below: they answer only the manager's spelling.
        QString shortForm;
        // Dropping the lower-case letters gives the short form:
        // "SYSTem:COMMunicate:NETwork:DEVice0:IP" becomes "SYST:COMM:NET:DEV0:IP". Digits and
        // colons are not lower case and stay.
        for (const QChar ch : QString::fromLatin1(key))
            if (!ch.isLower())
                shortForm += ch;
        QString v = d.DeviceManager()->Send(shortForm + QLatin1Char('?'));
        // Quotes go first, so that a quoted "TRUE" would be recognised as a Boolean below.
        v.remove(QLatin1Char('"'));
        if (v.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            v = QStringLiteral("1");
        else if (v.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            v = QStringLiteral("0");
        // Standard strings, which the test library can print when two stores differ.
        store[key] = v.toStdString();
    }
    return store;
}

TEST_F(SettingsPagesTest, PagesWrittenBackWithoutAnEditLeaveTheDeviceAsItWas)
{
    struct Case {
        const char* name;
        const char* faults;
    };
    // The text is put in behind the closing brace of the values. Empty, it leaves the script
    // unchanged; otherwise it starts with a comma and adds a further member to the device.
    const Case cases[] = {
        { "every query answered", "" },
        { "text queries refused with ERR",
            R"(,"faults":[{"match":"^SYSTem:(NAME|COMMent)\\?$","reply":"ERR"},
              {"match":"^SYSTem:COMMunicate:NETwork:WANSETTINGS:(APN|PASSWORD)\\?$","reply":"ERR"},
              {"match":"^SYSTem:CLOCK:NTP:HOSTname\\?$","reply":"ERR"},
              {"match":"^SYSTem:SERVICE:HOST\\?$","reply":"ERR"}])" },
    };
    for (const Case& c : cases) {
        qztest::DeviceSimulator sim;
        // "%1" is the single place marker in the script, so arg() touches nothing else.
        ASSERT_TRUE(sim.start(QString::fromLatin1(kRoundTripScenario).arg(QLatin1String(c.faults)).toUtf8()))
            << c.name << sim.error().toStdString();
        TNuvoDevices list;
        auto owned = std::make_unique<TNuvoDevice>();
        TNuvoDevice* d = owned.get();
        d->SetSerialnumber("R1");
        d->SetIPAdress(sim.address());
        d->SetSCPIPort(sim.scpiPort());
        list.AddDevice(std::move(owned));
        ASSERT_TRUE(d->TryToConnect()) << c.name;
        // Taken after connecting but before the page does anything, so it is the state the page
        // has to preserve.
        const auto before = storeOf(*d);

        TFormSetupDeviceSettings page;
        page.SetDevice(d);
        // ReadConfig fetches the values from the device, FillForm puts them into the widgets,
        // ReadForm takes them back and WriteConfig sends them. Each step can distort a value, so
        // the whole chain is run.
        ASSERT_TRUE(page.ReadConfig()) << c.name;
        page.FillForm();
        EXPECT_FALSE(page.Modified()) << c.name;
        page.ReadForm();
        EXPECT_TRUE(page.WriteConfig()) << c.name << log.all().join('\n').toStdString();
        const QStringList sent = sim.received("R1");
        // The word could be sent in quotes or bare at the end of a command, so both forms are
        // looked for.
        EXPECT_FALSE(sent.join('\n').contains("\"ERR\"")) << c.name;
        // The commands are joined into one text, and the multiline option makes $ match at the end
        // of each command instead of just at the very end.
        EXPECT_FALSE(sent.join('\n').contains(QRegularExpression(" ERR$", QRegularExpression::MultilineOption)))
            << c.name << sent.join('\n').toStdString();
        // Holds for the refused queries too: the short form gets past the faults and reads the
        // value that is really stored.
        EXPECT_EQ(storeOf(*d), before) << c.name;
        EXPECT_TRUE(prompts.calls().empty()) << c.name; // nothing asked when nothing changed
    }
}

// The form of an app without its own form writes nothing but the app's store command: the app's
// values stay as they were.
TEST_F(SettingsPagesTest, TheGenericAppFormWrittenBackLeavesTheAppAsItWas)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"G1","apps":[{"id":"mystery",
        "values":{"MEAS:RATE":"100"}}]}]})"))
        << sim.error().toStdString();
    TNuvoDevices list;
    auto owned = std::make_unique<TNuvoDevice>();
    TNuvoDevice* d = owned.get();
    d->SetSerialnumber("G1");
    d->SetIPAdress(sim.address());
    d->SetSCPIPort(sim.scpiPort());
    list.AddDevice(std::move(owned));
    // The app is added by hand with the simulator's port, and the device owns it; the returned
    // pointer is just borrowed.
    TNuvoApp* app = d->Apps()->AddApp("mystery", 1, sim.appPort(0, "mystery"));
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->Connect(false));
    TFormSetupGenericBasic form;
    form.SetApp(app);
    form.FillForm();
    // Filling and reading back come before the write as in normal use, and neither may send
    // anything to the app.
    form.ReadForm();
    EXPECT_TRUE(form.WriteConfig());
    // Compares the whole list, so a single extra query or set command would fail. It stands before
    // the Send below, which would itself add an entry.
    EXPECT_EQ(sim.received("G1", "mystery"), QStringList({ "*SAV 0" }));
    EXPECT_EQ(app->Send("MEAS:RATE?"), "100");
}

} // namespace
