// Reading, writing and storing the settings of devices and apps against four simulated devices:
// the commands that reach the device equal the committed sequences, which follow the command
// tables of the device manager and the cloud app.

#include "devices_fixture.h"

#include <QFile>

#include <functional>

namespace {

// The lines of a committed command sequence ("#" lines are comments).
QStringList sequence(const QString& file)
{
    // Splitting leaves an empty entry after a final line break. Empty lines are dropped, because
    // the result is compared entry by entry with the commands received.
    QStringList out;
    for (const QByteArray& line : qztest::readFile(file).split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            out << QString::fromUtf8(line);
    return out;
}

// Callers add the ending: .json for the simulator's scenario, .device.scpi for the device's
// commands and .app.scpi for those of its app.
QString golden(const QString& name)
{
    return qztest::fixturePath("qz/qzDevices/core/devices/golden/" + name);
}

// One row is one full pass: connect, check, edit, write, store, then compare the commands. A null
// edit writes back exactly what was read. For a row without an app, appId must be an empty string
// and not null, because its first character is read.
struct GoldenCase {
    const char* name;
    bool supportSSH;
    const char* appId; // the active app on its own port, or empty
    std::function<void(TNuvoDevice&)> check; // field mapping after the read
    std::function<void(TNuvoDeviceManager&)> edit; // changes before the write
    // The expected results of WriteSettings and StoreSettings. The commands are compared even
    // where both are false.
    bool writeOk;
    bool storeOk;
};

class GoldenTest : public devtest::DevicesTest { };

TEST_F(GoldenTest, SettingsTravelAsTheCommandTablesSay)
{
    // The classes must be registered before a device connects, because its apps are created from
    // the registry while the settings are read. In the second case, an app of main version 2 has
    // no entry and becomes a plain TNuvoApp.
    RegisterNuvoAppClass<TNuvoCloudApp>("genericlog", 1);
    RegisterNuvoAppClass<TNuvoCloudApp>("CanLog", 3);
    const GoldenCase cases[] = {
        { "v5-hotspot", false, "genericlog",
            [](TNuvoDevice& d) {
                TNuvoDeviceManager& m = *d.DeviceManager();
                EXPECT_EQ(d.DeviceName(), "Halle 3");
                EXPECT_EQ(m.Version(), "5.1.0");
                EXPECT_EQ(m.BspVersion(), "4.0.9");
                EXPECT_EQ(m.BspMajorVersion(), 4);
                EXPECT_EQ(m.DeviceType(), qzDevices::ROVIK_S);
                ASSERT_EQ(m.Adapters()->Count(), 2);
                EXPECT_EQ(m.Adapter(0)->Status, "up, 100 Mbit");
                EXPECT_EQ(m.Adapter(1)->IP(), "0.0.0.0");
                EXPECT_TRUE(m.Adapter(1)->DHCP);
                EXPECT_TRUE(m.WANAVAILable()); // "wan" counts, but is still written back
                ASSERT_EQ(m.WLANList()->Count(), 1);
                // The comma belongs to the name and must not split the reply into another field.
                EXPECT_EQ(m.WLAN(0)->SSID, "Werk, Halle 3");
                EXPECT_EQ(m.WLAN(0)->Password, "geheim");
                EXPECT_TRUE(m.SupportHotSpot());
                EXPECT_EQ(m.HotSpotConfig()->SSID, "Hotspot-GA");
                EXPECT_EQ(m.HotSpotConfig()->Channel, 6);
                ASSERT_EQ(d.Apps()->Count(), 1);
                EXPECT_EQ(m.ActiveAppIndex(), 0);
                const TNuvoApp* app = d.ActiveApp();
                EXPECT_TRUE(qobject_cast<const TNuvoCloudApp*>(app));
                EXPECT_EQ(app->Name(), "Generic Logger");
                EXPECT_EQ(app->Description(), "Messwerte aufzeichnen");
                EXPECT_EQ(app->Version(), 0); // a dotted version reads as 0
                EXPECT_TRUE(app->Active());
            },
            nullptr, true, true },
        { "v6-ssh-clock-cloud", true, "canlog",
            [](TNuvoDevice& d) {
                TNuvoDeviceManager& m = *d.DeviceManager();
                EXPECT_EQ(m.Version(), "6.2.1");
                EXPECT_EQ(m.MajorVersion(), 6);
                EXPECT_EQ(m.DeviceType(), qzDevices::BRASTEL);
                EXPECT_EQ(m.HotSpotConfig()->SSID, "NuvoLogHotSpot"); // "ERR" keeps the previous one
                EXPECT_EQ(m.HotSpotConfig()->Channel, 1);
                EXPECT_EQ(m.Clock()->Source(), qzDevices::sctNTP);
                EXPECT_EQ(m.SSHInfo()->Port, 2222);
                EXPECT_TRUE(m.SSHInfo()->Status);
                EXPECT_TRUE(m.CloudSupport());
                ASSERT_EQ(m.CloudItems()->Count(), 2);
                EXPECT_EQ(m.CloudItems()->Items(0)->Status(), qzDevices::OK);
                EXPECT_EQ(m.CloudItems()->Items(1)->Status(), qzDevices::ERROR);
                EXPECT_EQ(m.CloudItems()->Items(1)->Interval(), 120);
                ASSERT_EQ(d.Apps()->Count(), 2);
                EXPECT_EQ(QString(d.Apps()->Items(0)->metaObject()->className()), "TNuvoApp");
                EXPECT_EQ(d.Apps()->Items(0)->MainVersion(), 2);
                EXPECT_EQ(d.Apps()->Items(1)->Version(), 7);
                EXPECT_EQ(m.ActiveAppIndex(), 1);
            },
            [](TNuvoDeviceManager& m) {
                // Besides its new values, an item carries a status that tells the write whether it
                // was edited, deleted or added. The comma in the address checks that it survives
                // being sent as part of a command.
                TNuvoCloudItem* edited = m.CloudItems()->Items(0);
                edited->SetServerURL("https://new.example/a,b");
                edited->SetInterval(30);
                edited->SetStatus(qzDevices::EDITED);
                m.CloudItems()->Items(1)->SetStatus(qzDevices::DELETED);
                auto added = std::make_unique<TNuvoCloudItem>();
                added->SetServerURL("https://third.example/in");
                added->SetStatus(qzDevices::ADDED);
                // The list takes ownership of the new item, which joins behind the two that were
                // read.
                m.CloudItems()->Add(std::move(added));
            },
            true, true },
        { "v6-vlan-ntp-wan", false, "",
            [](TNuvoDevice& d) {
                TNuvoDeviceManager& m = *d.DeviceManager();
                EXPECT_EQ(m.DeviceType(), qzDevices::TASKEL);
                EXPECT_EQ(m.BspVersion(), "0.0.0");
                EXPECT_TRUE(m.WANEnable());
                EXPECT_EQ(m.WANPassword(), "wan-pw");
                // The status lacks "lac" and "iccid": the rest is read all the same.
                EXPECT_TRUE(m.WANStatus()->Available);
                EXPECT_TRUE(m.WANStatus()->Connected);
                EXPECT_EQ(m.WANStatus()->NetworkType, "LTE");
                EXPECT_EQ(m.WANStatus()->RSSI, -71);
                EXPECT_EQ(m.WANStatus()->CellID, 4711);
                EXPECT_EQ(m.WANStatus()->Lac, 0);
                EXPECT_TRUE(m.NTPServerSupported());
                EXPECT_TRUE(m.NTPServerActive());
                // Being switched on and working are separate values: the server is active but not
                // synchronised. The status text keeps the quotation marks of the reply.
                EXPECT_FALSE(m.NTPServerStatus());
                EXPECT_EQ(m.NTPServerStatusText(), "\"unsynchronised\"");
                EXPECT_TRUE(m.VLANSupported());
                EXPECT_EQ(m.VLANID(), 42);
                EXPECT_EQ(m.Clock()->Source(), qzDevices::sctDCF77);
                EXPECT_EQ(m.Clock()->NTPInterval(), 100);
                // No app is active, which matches the empty appId of this case: the app part at
                // the end of the loop is skipped.
                EXPECT_EQ(m.ActiveAppIndex(), -1);
            },
            nullptr, true, true },
        { "v4-minimal", false, "",
            [](TNuvoDevice& d) {
                // This device supplies no name, so the placeholder is shown. Connecting succeeds
                // all the same, while writing and storing are expected to fail.
                EXPECT_EQ(d.DeviceName(), "Unbenannt");
                EXPECT_FALSE(d.DeviceManager()->SupportHotSpot());
            },
            nullptr, false, false },
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulator for each case keeps the commands of one case out of the next. It is
        // declared before the list, so the list and its devices are destroyed first, while the
        // simulator still exists.
        qztest::DeviceSimulator sim;
        ASSERT_TRUE(sim.start(qztest::readFile(golden(QString(c.name) + ".json")))) << sim.error().toStdString();
        TNuvoDevices list;
        list.SetSCPIClientTimeout(3.0f);
        TNuvoDevice* d = addSimulated(list, sim);
        // This has to be set before connecting, because Connect already reads the settings that
        // check looks at right afterwards.
        d->DeviceManager()->SetSupportSSH(c.supportSSH);
        ASSERT_TRUE(d->Connect());
        // A failed ASSERT inside check leaves only that function, so the case still goes on to the
        // write and the comparison.
        c.check(*d);
        if (c.edit)
            c.edit(*d->DeviceManager());
        EXPECT_EQ(d->DeviceManager()->WriteSettings(), c.writeOk);
        EXPECT_EQ(d->DeviceManager()->StoreSettings(), c.storeOk);
        // The comparison covers everything the device received since the simulator started, so
        // reading, writing and storing must all match in content and order.
        EXPECT_EQ(sim.received(d->Serialnumber()), sequence(golden(QString(c.name) + ".device.scpi")));

        if (*c.appId) {
            TNuvoApp* app = d->ActiveApp();
            ASSERT_TRUE(app);
            // The simulator picks the port on which it plays this app, so the port the app was
            // created with is replaced before connecting.
            app->SetSCPIPort(sim.appPort(0, c.appId));
            ASSERT_TRUE(app->Connect(true));
            EXPECT_TRUE(app->WriteSettings());
            // The app's commands arrive on its own connection and are compared separately from
            // those of the device.
            EXPECT_EQ(sim.received(d->Serialnumber(), c.appId), sequence(golden(QString(c.name) + ".app.scpi")));
        }
    }
}

TEST_F(GoldenTest, CloudTargetsReachTheRightTargetsOnADeviceThatRenumbers)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"C1","acceptSets":true,"replies":{"CLOUD?":"OK"},"cloud":[
        {"url":"a","interval":1},{"url":"b","interval":2},{"url":"c","interval":3},{"url":"d","interval":4}]}]})"));
    TNuvoDevices list;
    TNuvoDevice* d = addSimulated(list, sim);
    ASSERT_TRUE(d->TryToConnect());
    TNuvoDeviceManager& m = *d->DeviceManager();
    // Read into the manager's own list, because WriteCloudSettings takes its changes from there.
    ASSERT_TRUE(m.ReadCloudSettings(*m.CloudItems()));
    ASSERT_EQ(m.CloudItems()->Count(), 4);
    // Delete "b" and "d", edit "c": any order that deletes upwards hits the wrong targets.
    m.CloudItems()->Items(1)->SetStatus(qzDevices::DELETED);
    m.CloudItems()->Items(3)->SetStatus(qzDevices::DELETED);
    m.CloudItems()->Items(2)->SetInterval(33);
    m.CloudItems()->Items(2)->SetStatus(qzDevices::EDITED);
    // Targets are addressed by index, and the device closes the gap after a deletion. Deleting "b"
    // at 1 first would move "c" to 1 and "d" to 2, so the commands for 2 and 3 would miss. Editing
    // 2 and then deleting 3 and 1 leaves "a" and the changed "c".
    EXPECT_TRUE(m.WriteCloudSettings());
    TNuvoCloudItems after;
    // Reading into a separate list shows what the device now holds, not what the manager
    // remembers.
    ASSERT_TRUE(m.ReadCloudSettings(after));
    ASSERT_EQ(after.Count(), 2);
    EXPECT_EQ(after.Items(0)->ServerURL(), "a");
    EXPECT_EQ(after.Items(1)->ServerURL(), "c");
    EXPECT_EQ(after.Items(1)->Interval(), 33);

    // A refused command makes the write fail, and is logged as failed.
    m.CloudItems()->Clear();
    auto ghost = std::make_unique<TNuvoCloudItem>();
    ghost->SetServerURL("ghost");
    ghost->SetStatus(qzDevices::DELETED);
    // Five untouched items fill the indexes 0 to 4 and push the deleted one to 5, while the device
    // has only two targets left.
    for (int i = 0; i < 5; ++i)
        m.CloudItems()->Add(std::make_unique<TNuvoCloudItem>());
    m.CloudItems()->Add(std::move(ghost)); // index 5: the device has no such target
    log.clear();
    EXPECT_FALSE(m.WriteCloudSettings());
    // The log entry names the command with its index and the item's address, so the refused target
    // can be identified.
    EXPECT_TRUE(log.at(lml_error).contains("CLOUD5:DELETE TRUE failed! ghost"));
}

} // namespace
