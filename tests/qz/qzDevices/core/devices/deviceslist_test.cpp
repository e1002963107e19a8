// The device list: identification replies, the class registries, discovery of simulated devices,
// connecting by another address or after a rediscovery, and the group operations.

#include "devices_fixture.h"

#include <QFile>
#include <QSet>

namespace {

using devtest::DevicesTest;

// The first reply is checked field by field. The table rows then run against the same list, so S1
// is already known when the first row repeats it.
TEST_F(DevicesTest, IdentificationRepliesBecomeDevicesOfTheRegisteredClass)
{
    TNuvoDevices list;
    // The reply is split at commas: type, model, version, serial number, addresses and port are
    // the second to seventh fields. The addresses are split again at semicolons, and the first
    // becomes the current one. Version 3 still yields a device although the fixture registers only
    // versions 1 and 2, so the version need not match exactly. With nothing after the port, the
    // name falls back to the serial number, the firmware stays empty and the date is 0.
    TNuvoDeviceCustom* d = list.CreateDeviceByIDNStr("Sim,nuvodevice,kolvane,3,S1,127.0.0.9;127.0.0.3,5025");
    // This cast proves the class, which the static_cast on the next line relies on.
    ASSERT_TRUE(qobject_cast<TNuvoDevice*>(d));
    auto* nd = static_cast<TNuvoDevice*>(d);
    EXPECT_EQ(nd->Version(), 3);
    EXPECT_EQ(nd->IPAdress(), "127.0.0.9");
    EXPECT_EQ(nd->IPAdresses(), (QStringList { "127.0.0.9", "127.0.0.3" }));
    EXPECT_EQ(nd->SCPIPort(), 5025);
    EXPECT_EQ(nd->DeviceName(), "S1");
    EXPECT_EQ(nd->FirmwareVersion(), "");
    EXPECT_EQ(nd->ProductionDate(), 0);
    EXPECT_EQ(nd->Owner(), &list);

    struct Case {
        const char* name;
        QString reply;
        bool made;
        QStringList logs; // level letter and text
    };
    // The third row shows how tolerant the parser is: an upper-case type, a model that is not
    // registered, and words where the version and port numbers belong still make a device. The
    // last row has a registered type too, yet its model is not let through in the same way.
    const Case cases[] = {
        { "a known serial number", "Sim,nuvodevice,kolvane,3,S1,127.0.0.3,5025", false, {} },
        { "fewer than seven fields", "Sim,nuvodevice,kolvane,3,S2,127.0.0.3", false, {} },
        { "ten fields with an empty name", "Sim,NUVODEVICE,other,x,S3,127.0.0.3,port,1.0,20230415,,Kommentar", true,
            {} },
        { "an unregistered type", "Sim,logger,kolvane,1,S4,127.0.0.3,5025", false,
            { "E:Geräteklasse nicht registriert: Typ(logger);Model(kolvane);Version(1)",
                "W:Unbekannte Geräteklasse für ID: Sim,logger,kolvane,1,S4,127.0.0.3,5025" } },
        { "the one model looked up by model", "Sim,nuvodevice,tessikremote,1,S5,127.0.0.3,5025", false,
            { "E:Geräteklasse nicht registriert: Typ(nuvodevice);Model(tessikremote);Version(1)",
                "W:Unbekannte Geräteklasse für ID: Sim,nuvodevice,tessikremote,1,S5,127.0.0.3,5025" } },
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that got holds the messages of this reply alone.
        log.clear();
        // The list grows when a row makes a device, so the count is compared with the one just
        // before the call.
        const int before = list.Count();
        EXPECT_EQ(list.CreateDeviceByIDNStr(c.reply) != nullptr, c.made) << c.name;
        EXPECT_EQ(list.Count(), before + (c.made ? 1 : 0)) << c.name;
        QStringList got;
        // Lower level values are more severe, so this keeps warnings and whatever lies below them,
        // which is labelled as an error.
        for (const auto& [level, text] : log.lines)
            if (level <= lml_warning)
                got << QString(level == lml_warning ? "W:" : "E:") + text;
        // The lists are compared in order: the registry's error has to come before the warning
        // that quotes the whole reply.
        EXPECT_EQ(got, c.logs) << c.name;
    }
    // S3 comes from the third row: its version "x" reads as -1 and its port "port" as 0. Its name
    // field is present but empty, so the stored name stays empty and a placeholder is shown,
    // unlike S1, whose reply ended before that field.
    TNuvoDeviceCustom* unnamed = list.FindDevice("S3");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->Version(), -1);
    EXPECT_EQ(static_cast<TNuvoDevice*>(unnamed)->SCPIPort(), 0);
    EXPECT_EQ(unnamed->StoredDeviceName(), "");
    EXPECT_EQ(unnamed->DeviceName(), "Unbenannt");
    EXPECT_EQ(unnamed->ProductionDate(), qz::EncodeDate(2023, 4, 15));
    // Count() is one past the last valid index, and the access raises an error instead of
    // returning null.
    EXPECT_THROW(list.GetDevices(list.Count()), qz::ERangeError);
}

TEST_F(DevicesTest, TheAppRegistryFallsBackToTheStandardApp)
{
    RegisterNuvoAppClass<TNuvoCloudApp>("genericlog", 1);
    RegisterNuvoAppClass<TNuvoApp>("RidEde", 1);
    log.clear();
    // This differs from the previous id only in case and has the same main version, so it takes
    // over that entry: the size stays 2 and index 1 now names the new class.
    RegisterNuvoAppClass<TNuvoCloudApp>("ridede", 1);
    EXPECT_EQ(NuvoAppClasses().size(), 2u);
    EXPECT_EQ(NuvoAppClasses()[1].ClassName, "TNuvoCloudApp");
    EXPECT_EQ(log.at(lml_warning),
        QStringList { "RegisterNuvoAppClass(ridede, 1 -> TNuvoCloudApp) replaces previous class TNuvoApp" });

    TNuvoDevice device;
    struct Case {
        QString id;
        int mainVersion;
        int port;
        const char* className;
        int expectedPort;
        bool fallback;
    };
    // The id matches in any case, but the main version must match exactly: "genericlog" is
    // registered for 1, so version 2 gets the standard class. Negative ports such as -1 and -7
    // become 5024, while 6000 is kept.
    const Case cases[] = {
        { "GENERICLOG", 1, -1, "TNuvoCloudApp", 5024, false },
        { "genericlog", 2, 6000, "TNuvoApp", 6000, true },
        { "RIDEDE", 1, -7, "TNuvoCloudApp", 5024, false },
        { "unknown", 0, 5024, "TNuvoApp", 5024, true },
    };
    for (const Case& c : cases) {
        log.clear();
        TNuvoApp* app = device.Apps()->AddApp(c.id, c.mainVersion, c.port);
        ASSERT_TRUE(app);
        EXPECT_EQ(QString(app->metaObject()->className()), c.className) << c.id.toStdString();
        // The app keeps the id as it was passed in, not as it was registered.
        EXPECT_EQ(app->ID(), c.id);
        EXPECT_EQ(app->MainVersion(), c.mainVersion);
        EXPECT_EQ(app->SCPIPort(), c.expectedPort);
        EXPECT_EQ(app->Device(), &device);
        // A fallback still returns a usable app. It is reported by one error with the id and
        // version and one warning about the substitute, while a registered app logs no error.
        EXPECT_EQ(log.at(lml_error).size(), c.fallback ? 1 : 0);
        if (c.fallback) {
            EXPECT_EQ(log.at(lml_error)[0],
                QString("Es wurde die App %1 in der Version %2 gefunden. Die gefundene App wird von dieser Software "
                        "nicht unterstützt!")
                    .arg(c.id)
                    .arg(c.mainVersion));
            EXPECT_EQ(log.at(lml_warning), QStringList { "Ersatzweise Standard-App erzeugt!" });
        }
    }
    // The search ignores case too: "RidEde" finds "RIDEDE", the third app added.
    EXPECT_EQ(device.Apps()->IndexOfAppID("RidEde"), 2);
    // Each app shows with the image of its id and main version; one without falls back.
    EXPECT_EQ(device.Apps()->Items(0)->IconName(), "GENERICLOG1");
    EXPECT_EQ(device.Apps()->Items(1)->IconName(), "GENERICLOG1"); // no image for main version 2
    EXPECT_EQ(device.Apps()->Items(2)->IconName(), "RIDEDE1");
    EXPECT_EQ(device.Apps()->Items(3)->IconName(), "GENERICLOG1");
    for (const char* name : { "GENERICLOG1", "RIDEDE1", "DEZODI12", "DIN41502", "CANROUTER0", "HALVET2" }) {
        QFile image(QStringLiteral(":/appicons/%1.png").arg(QLatin1String(name)));
        ASSERT_TRUE(image.open(QIODevice::ReadOnly)) << name;
        const QByteArray png = image.readAll();
        EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n")) << name;
        // After the 8 signature bytes and 4 length bytes, offset 12 holds the chunk type, then
        // width and height as big-endian 32-bit numbers, and 0x20 is 32. The length is given
        // explicitly because the literal contains zero bytes.
        EXPECT_EQ(png.mid(12, 12), QByteArray("IHDR\0\0\0\x20\0\0\0\x20", 12)) << name; // 32 x 32
    }
}

TEST_F(DevicesTest, DiscoveryFindsSimulatedDevicesAndLeavesItsSourceAlone)
{
    qztest::DeviceSimulator sim;
    // D1 to D3 are valid, and D2 answers repeatedly. X9 has a type without a registered class, and
    // X8 has a date with month 13 and day 99, so the two are turned down for different reasons.
    ASSERT_TRUE(sim.start(R"({"udp":{},"devices":[
        {"serial":"D1","address":"127.0.0.2","idn":"Sim,nuvodevice,kolvane,2,{serial},{addresses},{port},1.2.3,20230415,Erster,"},
        {"serial":"D2","address":"127.0.0.3","discovery":{"repeat":2}},
        {"serial":"D3","address":"127.0.0.4"},
        {"serial":"X9","address":"127.0.0.5","idn":"Sim,printer,p1,1,{serial},{address},{port}"},
        {"serial":"X8","address":"127.0.0.6","idn":"Sim,nuvodevice,kolvane,2,{serial},{address},{port},1.0,20231399"}]})"));
    TNuvoDevices settings;
    broadcastToSimulator(settings, sim);
    settings.SetBroadcastRepeats(3);
    settings.SetBroadcastWaitTime(1.5f);
    QList<TNuvoDeviceCustom*> added;
    std::unique_ptr<TNuvoDevices> found = settings.FindDevices();
    // The search fills a new list owned by the caller and leaves the source empty. The result
    // carries the source's adapters, but reports 2 repeats instead of the 3 set above.
    EXPECT_EQ(settings.Count(), 0);
    EXPECT_EQ(found->BroadcastRepeats(), 2);
    EXPECT_EQ(found->BroadcastAdapters(), QStringList { "127.0.0.1" });
    // The replies may arrive in any order, so the serial numbers are compared as a set. A set
    // would hide duplicates, which is why the count is checked as well.
    QSet<QString> serials;
    for (int i = 0; i < found->Count(); ++i)
        serials << found->GetDevices(i)->Serialnumber();
    EXPECT_EQ(serials, (QSet<QString> { "D1", "D2", "D3" }));
    EXPECT_EQ(found->Count(), 3); // repeated replies give one device each
    EXPECT_EQ(found->FindDevice("D1")->DeviceName(), "Erster");
    EXPECT_EQ(static_cast<TNuvoDevice*>(found->FindDevice("D3"))->SCPIPort(), sim.scpiPort(2));
    EXPECT_TRUE(log.at(lml_warning).join('\n').contains("Unbekannte Geräteklasse für ID: Sim,printer"));
    // Each rejected reply is logged once (not once per broadcast repeat) and named.
    EXPECT_EQ(log.at(lml_warning).filter("Unbekannte Geräteklasse").size(), 1);
    EXPECT_EQ(log.at(lml_error).filter("Geräteklasse nicht registriert").size(), 1);
    // X8 has a registered class and fails on its date, so it shows up under this message and not
    // among the unknown classes counted above.
    const QStringList rejected = log.at(lml_error).filter("Antwort der Gerätesuche verworfen");
    ASSERT_EQ(rejected.size(), 1);
    EXPECT_TRUE(rejected[0].contains("Sim,nuvodevice,kolvane,2,X8,127.0.0.6")) << rejected[0].toStdString();

    // The list tells its views about each device.
    TNuvoDevices view;
    QObject::connect(&view, &TNuvoDevices::deviceAdded, [&](TNuvoDeviceCustom* d, int) { added << d; });
    int removed = 0;
    QObject::connect(&view, &TNuvoDevices::deviceRemoved, [&](TNuvoDeviceCustom*, int) { ++removed; });
    // This hands over the broadcast settings that let the view's own search reach the simulator.
    // The source holds no devices, so all three additions come from the refresh.
    view.Assign(&settings);
    view.RefreshDevices();
    EXPECT_EQ(added.size(), 3);
    // The first refresh had nothing to remove, so the three removals counted belong to this one:
    // it replaces the devices instead of keeping them.
    view.RefreshDevices();
    EXPECT_EQ(removed, 3);
}

// A serial names the device's local archive folder: one that would reach outside it refuses the
// device at discovery, with the reason in the log.
TEST_F(DevicesTest, DiscoveryRefusesSerialsThatAreNoSafeFolderName)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"udp":{},"devices":[
        {"serial":"../x","address":"127.0.0.2"},
        {"serial":"/etc","address":"127.0.0.3"},
        {"serial":"..","address":"127.0.0.4"},
        {"serial":"A\u0000B","address":"127.0.0.5"},
        {"serial":"GOOD1","address":"127.0.0.6"}]})"))
        << sim.error().toStdString();
    TNuvoDevices settings;
    broadcastToSimulator(settings, sim);
    std::unique_ptr<TNuvoDevices> found = settings.FindDevices();
    ASSERT_EQ(found->Count(), 1);
    EXPECT_EQ(found->GetDevices(0)->Serialnumber(), "GOOD1");
    const QStringList refused = log.at(lml_error).filter("ist als Ordner- oder Dateiname nicht zulässig");
    EXPECT_EQ(refused.size(), 4) << log.at(lml_error).join('\n').toStdString();
    // The message quotes the refused serial. A NUL is written out as the visible text \x00, so it
    // cannot cut the log line short.
    EXPECT_EQ(refused.filter("„../x“").size(), 1);
    EXPECT_EQ(refused.filter("„A\\x00B“").size(), 1);
}

TEST_F(DevicesTest, ConnectTriesTheOtherAddressesThenFindsTheDeviceAgain)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(
        sim.start(R"({"udp":{},"devices":[{"serial":"M1","address":"127.0.0.3","addresses":"127.0.0.9;{address}",
        "replies":{"SYSTem:COMMunicate:NETwork:LOAD":"OK"}}]})"));
    TNuvoDevices list;
    broadcastToSimulator(list, sim);
    list.SetBroadcastWaitTime(1.5f);

    // Reachable only on its second address.
    TNuvoDevice* d = addSimulated(list, sim);
    d->SetIPAdress("127.0.0.9");
    d->SetIPAdresses({ "127.0.0.9", "127.0.0.3" });
    // The current address does not answer, so the next one in the list is tried, and the one that
    // worked becomes the current address.
    ASSERT_TRUE(d->Connect());
    EXPECT_EQ(d->IPAdress(), "127.0.0.3");
    d->Disconnect();

    // Moved since it was stored: found again by its serial number, with its new port.
    d->SetIPAdress("127.0.0.7");
    // With only the dead address listed and a wrong port, no stored data can lead to the device,
    // which forces the search by serial number.
    d->SetIPAdresses({ "127.0.0.7" });
    d->SetSCPIPort(1);
    log.clear();
    ASSERT_TRUE(d->Connect());
    EXPECT_EQ(d->IPAdress(), "127.0.0.3");
    EXPECT_EQ(d->SCPIPort(), sim.scpiPort());
    EXPECT_EQ(d->IPAdresses(), (QStringList { "127.0.0.9", "127.0.0.3" }));
    EXPECT_TRUE(log.at(lml_info).contains("Erweiterte Gerätesuche durchführen..."));
    d->Disconnect();

    // A serial number nobody answers to.
    d->SetSerialnumber("GONE");
    d->SetIPAdress("127.0.0.7");
    // The simulator is still running but answers as M1, so the search gets a reply and must still
    // not accept it for this serial number.
    d->SetIPAdresses({});
    log.clear();
    EXPECT_FALSE(d->Connect());
    EXPECT_TRUE(log.at(lml_info).contains("Gerät mit der Seriennummer \"GONE\" konnte nicht gefunden werden!"));
    // The whole error list is compared: several failed attempts end in a single error, while the
    // failed search is reported at info level.
    EXPECT_EQ(log.at(lml_error),
        QStringList { "Gerät mit der Seriennummer \"GONE\" konnte nicht verbunden werden! Überprüfen Sie die "
                      "Netzwerkeinstellungen." });
}

TEST_F(DevicesTest, GroupOperationsAndIdentityRules)
{
    TNuvoDevices list;
    int started = 0;
    list.OnStart = [&](QObject*) { ++started; };
    // An empty list cannot be started, and the start handler is not called.
    EXPECT_FALSE(list.Start());
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(list.Connected());
    EXPECT_FALSE(list.Prepare());

    auto d = std::make_unique<TNuvoDevice>();
    TNuvoDevice* raw = d.get();
    list.AddDevice(std::move(d));
    int changes = 0;
    // Connected after the device was added, so the counter covers only the name calls below: of
    // the three, only the first counts.
    QObject::connect(&list, &TNuvoDevices::deviceChanged, [&](TNuvoDeviceCustom*) { ++changes; });
    raw->SetDeviceName("Eins");
    raw->SetDeviceName("Eins"); // unchanged: nothing happens
    raw->SetDeviceName(""); // empty: the old name stays
    EXPECT_EQ(raw->DeviceName(), "Eins");
    EXPECT_EQ(changes, 1);
    // An inactive device takes no part; an active one that cannot connect fails the group.
    EXPECT_TRUE(list.Connect());
    raw->SetActive(true);
    raw->SetIPAdress("127.0.0.1");
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // without a simulator.
    raw->SetSCPIPort(1);
    EXPECT_FALSE(list.Connect());
    EXPECT_FALSE(raw->SetActiveApp(0)); // no apps: nothing is sent
    EXPECT_FALSE(raw->Reset()); // not connected
}

} // namespace
