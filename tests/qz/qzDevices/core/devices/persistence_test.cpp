// The stored device list: a round trip through the settings file keeps every published setting,
// passwords never stand in the file in clear, an entry whose class is gone is skipped as a whole,
// and the global settings keep the devices added by hand through their hook.

#include "devices_fixture.h"

#include "base/qzXMLObjectStore.h"
#include "base/vrkGlobal.h"

namespace {

using devtest::DevicesTest;

class PersistenceTest : public DevicesTest {
protected:
    // The test saves, rewrites and loads through this one path in the fixture's folder, so a later
    // load sees exactly what the last save or rewrite left there.
    QString file() const { return folder.filePath("default.settings.xml"); }
};

TEST_F(PersistenceTest, TheDeviceListRoundTripsWithProtectedPasswords)
{
    // AddApp further down asks for "genericlog" in version 1. This registration is not repeated
    // after ClearNuvoDeviceClasses, yet the app must load again, so clearing the device classes
    // has to leave the app classes alone.
    RegisterNuvoAppClass<TNuvoCloudApp>("genericlog", 1);
    RegisterNuvoDeviceClass<TNuvoDevice>("retired", "x", 1);
    {
        // Another part of the same file stays as it is.
        TNuvoDevices other;
        other.SetBroadcastRepeats(9);
        ASSERT_TRUE(SaveObjectToFile(&other, "Other", file()));
    }
    TNuvoDevices list;
    list.SetBroadcastWaitTime(0.75f);
    list.SetBroadcastAddress("127.255.255.255");
    list.SetBroadcastAdapters({ "127.0.0.1", "127.0.0.2" });
    list.SetSCPIClientTimeout(1.5f);
    auto* d1 = static_cast<TNuvoDevice*>(list.CreateDevice("nuvodevice", "kolvane", 2));
    d1->SetSerialnumber("P1");
    d1->SetDeviceName("Erster");
    d1->SetDeviceComment("mit \"Zitat\"");
    d1->SetActive(true);
    // The empty second address is deliberate: the list must come back with two entries, so an
    // empty string may not be dropped on the way through the file.
    d1->SetIPAdresses({ "127.0.0.2", "" });
    d1->SetIPAdress("127.0.0.2");
    d1->SetSCPIPort(6025);
    d1->SetUsername("service");
    d1->SetPassword("geheim-1");
    d1->DeviceManager()->SetWANPassword("wan-geheim");
    d1->DeviceManager()->SetWANAPN("apn.example");
    d1->DeviceManager()->SetSupportSSH(true);
    d1->DeviceManager()->Clock()->SetNTPHostname("ntp.example");
    auto* app = qobject_cast<TNuvoCloudApp*>(d1->Apps()->AddApp("genericlog", 1, 6000));
    ASSERT_TRUE(app);
    app->SetServerPassword("srv-geheim");
    app->SetServerURL("https://cloud.example");
    // Three channels give the indexes 0 to 2, so the count has to be set before Items(2) is used.
    // The last channel gets the special values, which shows that the channels are stored in their
    // order and not only counted.
    app->SetChannelCount(3);
    app->Channels()->Items(2)->SetName("Druck");
    app->Channels()->Items(2)->SetChannelType(qzDevices::sctPulseInput);
    // The device whose class will be missing stands between the two others. Skipping it must move
    // the reader on to the start of the next entry; otherwise its serial number or name would end
    // up in the device that follows.
    auto* gone = static_cast<TNuvoDevice*>(list.CreateDevice("retired", "x", 1));
    gone->SetSerialnumber("OLD");
    gone->SetDeviceName("Ausgemustert");
    auto* d2 = static_cast<TNuvoDevice*>(list.CreateDevice("nuvodevice", "kolvane", 1));
    d2->SetSerialnumber("P2");
    d2->SetDeviceName("Zweiter");
    ASSERT_TRUE(list.SaveConfig(file()));

    const QByteArray text = qztest::readFile(file());
    // Three of these strings are the passwords set above. The fourth is set by no line of this
    // test and still may not appear in the file.
    for (const char* secret : { "geheim-1", "wan-geheim", "srv-geheim", "qmvf5829" })
        EXPECT_FALSE(text.contains(secret)) << secret;
    // The test itself sets three passwords, so a count of at least four means that at least one
    // more stored value carries the protected form.
    EXPECT_GE(text.count("enc:v1:"), 4);
    EXPECT_TRUE(text.contains("<Other"));

    // The retired class is gone when the list is read again.
    ClearNuvoDeviceClasses();
    // Only version 1 is registered now, while the first device was stored with version 2. Both
    // "nuvodevice" entries must still load, so a stored version without an exact match does not
    // count as a missing class.
    RegisterNuvoDeviceClass<TNuvoDevice>("nuvodevice", "kolvane", 1);
    TNuvoDevices loaded;
    ASSERT_TRUE(loaded.LoadConfig(file()));
    EXPECT_FLOAT_EQ(loaded.BroadcastWaitTime(), 0.75f);
    EXPECT_FLOAT_EQ(loaded.SCPIClientTimeout(), 1.5f);
    EXPECT_EQ(loaded.BroadcastAdapters(), (QStringList { "127.0.0.1", "127.0.0.2" }));
    // Three devices were saved and one class is gone, so two remain, with the order kept: index 0
    // is P1 and index 1 is P2.
    ASSERT_EQ(loaded.Count(), 2);
    auto* l1 = qobject_cast<TNuvoDevice*>(loaded.GetDevices(0));
    auto* l2 = qobject_cast<TNuvoDevice*>(loaded.GetDevices(1));
    ASSERT_TRUE(l1 && l2);
    EXPECT_EQ(l1->Serialnumber(), "P1");
    EXPECT_EQ(l1->DeviceName(), "Erster");
    EXPECT_EQ(l1->DeviceComment(), "mit \"Zitat\"");
    EXPECT_TRUE(l1->Active());
    EXPECT_EQ(l1->IPAdresses(), (QStringList { "127.0.0.2", "" }));
    EXPECT_EQ(l1->SCPIPort(), 6025);
    EXPECT_EQ(l1->Username(), "service");
    EXPECT_EQ(l1->Password(), "geheim-1");
    // A loaded device must belong to the list that read it, just as one made by CreateDevice does.
    EXPECT_EQ(l1->Owner(), &loaded);
    EXPECT_EQ(l1->DeviceManager()->WANPassword(), "wan-geheim");
    EXPECT_EQ(l1->DeviceManager()->WANAPN(), "apn.example");
    EXPECT_TRUE(l1->DeviceManager()->SupportSSH());
    EXPECT_EQ(l1->DeviceManager()->Clock()->NTPHostname(), "ntp.example");
    ASSERT_EQ(l1->Apps()->Count(), 1);
    auto* lapp = qobject_cast<TNuvoCloudApp*>(l1->Apps()->Items(0));
    ASSERT_TRUE(lapp);
    EXPECT_EQ(lapp->SCPIPort(), 6000);
    EXPECT_EQ(lapp->ServerPassword(), "srv-geheim");
    EXPECT_EQ(lapp->ServerURL(), "https://cloud.example");
    ASSERT_EQ(lapp->GetChannelCount(), 3);
    EXPECT_EQ(lapp->Channels()->Items(2)->Name(), "Druck");
    EXPECT_EQ(lapp->Channels()->Items(2)->ChannelType(), qzDevices::sctPulseInput);
    EXPECT_EQ(l2->Serialnumber(), "P2");
    EXPECT_EQ(l2->DeviceName(), "Zweiter"); // not the retired device's properties
    EXPECT_EQ(l2->Version(), 1);

    // A plain password of an older file is read, and protected at the next save.
    QByteArray legacy = text;
    // The leading blank makes the search match the attribute named exactly Password; without it,
    // WANPassword or ServerPassword would match too. The first hit has to belong to the first
    // device, because that is the one checked below.
    const qsizetype at = legacy.indexOf(" Password=\"enc:v1:");
    ASSERT_GE(at, 0);
    // The searched text up to and including the opening quote has 11 characters, so start is the
    // first character of the value. The replacement runs to the closing quote and so takes out the
    // whole protected value with its prefix.
    const qsizetype start = at + int(strlen(" Password=\""));
    legacy.replace(start, legacy.indexOf('"', start) - start, "alt-klar");
    qztest::writeFile(file(), legacy);
    TNuvoDevices old;
    ASSERT_TRUE(old.LoadConfig(file()));
    EXPECT_EQ(qobject_cast<TNuvoDevice*>(old.GetDevices(0))->Password(), "alt-klar");
    // The list is saved over the file that still holds the plain text, so the check reads the
    // result of this save.
    ASSERT_TRUE(old.SaveConfig(file()));
    EXPECT_FALSE(qztest::readFile(file()).contains("alt-klar"));
}

TEST_F(PersistenceTest, TheGlobalSettingsKeepTheDevicesAddedByHand)
{
    env.set("QZ_COMMON_DATA", folder.filePath("common"));
    env.set("QZ_DOCUMENTS", folder.filePath("documents"));
    // The current hooks are copied and one member is changed, so the others stay in force. This
    // must happen before a collector is built, as the settings take their device list from the
    // hook.
    auto hooks = qz::globalSettingsHooks();
    hooks.makeStoredDevices = devices::MakeStoredDevices;
    qz::setGlobalSettingsHooks(hooks);
    {
        // The inner scope destroys this collector before the second one loads, so the values
        // checked below can only come from the file.
        TvrkGlobalSettingCollector settings;
        auto* stored = qobject_cast<TNuvoDevices*>(settings.Settings()->StoredDevices());
        ASSERT_TRUE(stored);
        auto* d = static_cast<TNuvoDevice*>(stored->CreateDevice("nuvodevice", "kolvane", 2));
        d->SetSerialnumber("HAND1");
        d->SetIPAdress("127.0.0.5");
        d->SetPassword("hand-geheim");
        settings.SaveToFile();
        EXPECT_FALSE(qztest::readFile(settings.GetFilename()).contains("hand-geheim"));
    }
    TvrkGlobalSettingCollector again;
    again.LoadFromFile();
    auto* stored = qobject_cast<TNuvoDevices*>(again.Settings()->StoredDevices());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Count(), 1);
    auto* d = qobject_cast<TNuvoDevice*>(stored->GetDevices(0));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Serialnumber(), "HAND1");
    EXPECT_EQ(d->IPAdress(), "127.0.0.5");
    EXPECT_EQ(d->Password(), "hand-geheim");
    // The hooks are global and outlive the fixture; the empty set takes the device factory out
    // again for the tests that follow.
    qz::setGlobalSettingsHooks({});
}

} // namespace
