/*
 * Checks how TBaseSettingsForm reads and writes settings through a device, an app or both, using
 * fakes that log the calls made on them. A table row names the starting state of both sides; setUp
 * turns it into flags and hands the fakes to the form, the test calls ReadConfig or WriteConfig,
 * and expectOutcome compares log, calls, event count and modified state. The form is given plain
 * pointers, so the tests declare it after the fakes and it is destroyed first. Two further tests
 * cover the LiveData announcements and the link between Modified and CanClose.
 */
#include "base/gui/qzBaseSettingsForm.h"
#include "gui_test_helpers.h"

#include <gtest/gtest.h>

namespace {

struct FakeDevice : ISettingsDevice {
    bool connected = true;
    bool readOk = true, writeOk = true, storeOk = true;
    bool activeAppValid = true;
    QList<QObject*> variables;
    QStringList calls;

    bool IsConnected() const override { return connected; }
    // The comma operator appends the call name first and then yields the flag, so a failing call
    // is recorded just like a successful one.
    bool ReadManagerSettings() override { return calls << "dev.read", readOk; }
    bool WriteManagerSettings() override { return calls << "dev.write", writeOk; }
    bool StoreManagerSettings() override { return calls << "dev.store", storeOk; }
    bool HasValidActiveApp() const override { return activeAppValid; }
    QList<QObject*> ActiveAppChannelVariables() const override { return variables; }
};

struct FakeApp : ISettingsApp {
    bool connected = true;
    bool connectWorks = true;
    bool readOk = true, writeOk = true, storeOk = true;
    QStringList calls;

    bool IsConnected() const override { return connected; }
    bool Connect(bool readSettings) override
    {
        // The bool is formatted as a number, so Connect(false) is logged as app.connect(0), the
        // text the tables expect.
        calls << QStringLiteral("app.connect(%1)").arg(readSettings);
        // The outcome is kept, so IsConnected agrees with it when asked again after the attempt.
        connected = connectWorks;
        return connected;
    }
    bool ReadSettings() override { return calls << "app.read", readOk; }
    bool WriteSettings() override { return calls << "app.write", writeOk; }
    bool StoreSettings(int slot) override { return calls << QStringLiteral("app.store(%1)").arg(slot), storeOk; }
    QObject* SettingsObject() override { return nullptr; }
};

// Expected log lines, compared as a whole. The umlauts are decoded from the literals as UTF-8, so
// the file must keep that encoding.
const QString kReadOk = "I: Einstellungen erfolgreich aus dem Gerät geladen.";
const QString kReadFail = "E: Einstellungen konnten nicht aus dem Gerät geladen werden.";
const QString kWriteOk = "I: Einstellungen erfolgreich im Gerät gespeichert.";
const QString kWriteFail = "E: Einstellungen konnten nicht im Gerät gespeichert werden.";
const QString kNoDevice = "E: DeviceManager nicht verbunden!";
const QString kNoApp = "E: App nicht verbunden!";

// None means the form is given no device at all; Disconnected means it has one that reports no
// connection. Fails is connected, but its read and write return false.
enum class Dev { None, Disconnected, Ok, Fails };
// ConnectFails and ConnectsOk both start disconnected and differ in what Connect returns. Ok and
// Fails start connected, so their rows expect no connect call.
enum class App { None, ConnectFails, ConnectsOk, Ok, Fails };

struct Case {
    const char* name;
    Dev dev;
    App app;
    bool result;
    QStringList log;
    QStringList devCalls;
    QStringList appCalls;
    int modifiedEvents; // OnModifiedChanged raised this often
};

// storeOk stays true even for Fails, so a failing side fails at its read or write. A store call in
// the recorded list would then show that the form went on after the failure.
void setUp(const Case& c, FakeDevice& dev, FakeApp& app, TBaseSettingsForm& form)
{
    if (c.dev != Dev::None) {
        dev.connected = c.dev != Dev::Disconnected;
        dev.readOk = dev.writeOk = c.dev != Dev::Fails;
        form.SetDevice(&dev);
    }
    if (c.app != App::None) {
        app.connected = c.app == App::Ok || c.app == App::Fails;
        app.connectWorks = c.app != App::ConnectFails;
        app.readOk = app.writeOk = c.app != App::Fails;
        form.SetApp(&app);
    }
}

// What a read or write left behind: the log, the calls on both sides and the modified state.
void expectOutcome(const Case& c, const guitest::LogCapture& log, const FakeDevice& dev, const FakeApp& app, int events,
    const TBaseSettingsForm& form)
{
    EXPECT_EQ(log.lines, c.log);
    EXPECT_EQ(dev.calls, c.devCalls);
    EXPECT_EQ(app.calls, c.appCalls);
    EXPECT_EQ(events, c.modifiedEvents);
    // Unchanged (true) when nothing was read or written, else the negation of the result.
    EXPECT_EQ(form.Modified(), c.modifiedEvents == 0 ? true : !c.result);
}

} // namespace

TEST(SettingsForm, ReadConfigTable)
{
    // One side's failure does not stop the other: with a failing device the app is still read,
    // which gives two events but a single failure line. An unreachable side raises no event here,
    // so a disconnected device beside a good app gives 1.
    const Case cases[] = {
        { "app disconnected, connect fails", Dev::None, App::ConnectFails, false, { kReadFail }, {},
            { "app.connect(0)" }, 0 },
        { "app connected on demand", Dev::None, App::ConnectsOk, true, { kReadOk }, {},
            { "app.connect(0)", "app.read" }, 1 },
        { "app read fails", Dev::None, App::Fails, false, { kReadFail }, {}, { "app.read" }, 1 },
        { "device only", Dev::Ok, App::None, true, { kReadOk }, { "dev.read" }, {}, 1 },
        { "device not connected, no app", Dev::Disconnected, App::None, false, { kReadFail }, {}, {}, 0 },
        { "device fails, app ok", Dev::Fails, App::Ok, false, { kReadFail }, { "dev.read" }, { "app.read" }, 2 },
        { "device not connected, app ok", Dev::Disconnected, App::Ok, false, { kReadFail }, {}, { "app.read" }, 1 },
        { "device ok, app ok", Dev::Ok, App::Ok, true, { kReadOk }, { "dev.read" }, { "app.read" }, 2 },
        { "neither", Dev::None, App::None, false, { kReadFail }, {}, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guitest::LogCapture log;
        FakeDevice dev;
        FakeApp app;
        TBaseSettingsForm form;
        // Set before the handler is attached, so this change is not counted. The handler is in
        // place before setUp, so the rows expecting 0 also show that SetDevice and SetApp raise no
        // event.
        form.SetModified(true);
        int events = 0;
        form.OnModifiedChanged = [&](TBaseSettingsForm* sender) {
            EXPECT_EQ(sender, &form);
            ++events;
        };
        setUp(c, dev, app, form);
        EXPECT_EQ(form.ReadConfig(), c.result);
        expectOutcome(c, log, dev, app, events, form);
    }
}

TEST(SettingsForm, WriteConfigTable)
{
    // Calls of a successful device write. The row with the failing device lists dev.write alone:
    // nothing is stored after a failed write.
    const QStringList devWrite { "dev.write", "dev.store" };
    // Unlike reading, writing names the unconnected side in the log before the general failure
    // line. The sides are again independent: when the app cannot connect, the device is still
    // written and stored, yet the result is false.
    const Case cases[] = {
        { "app only", Dev::None, App::Ok, true, { kWriteOk }, {}, { "app.write", "app.store(0)" }, 1 },
        { "device not connected, no app", Dev::Disconnected, App::None, false, { kNoDevice, kWriteFail }, {}, {}, 0 },
        { "device ok, app ok", Dev::Ok, App::Ok, true, { kWriteOk }, devWrite, { "app.write", "app.store(0)" }, 2 },
        { "device fails, app ok", Dev::Fails, App::Ok, false, { kWriteFail }, { "dev.write" },
            { "app.write", "app.store(0)" }, 2 },
        { "device not connected, app ok", Dev::Disconnected, App::Ok, false, { kNoDevice, kWriteFail }, {},
            { "app.write", "app.store(0)" }, 1 },
        { "device ok, app cannot connect", Dev::Ok, App::ConnectFails, false, { kNoApp, kWriteFail }, devWrite,
            { "app.connect(0)" }, 2 },
        { "app connected on demand", Dev::None, App::ConnectsOk, true, { kWriteOk }, {},
            { "app.connect(0)", "app.write", "app.store(0)" }, 1 },
        { "app write fails: nothing stored", Dev::None, App::Fails, false, { kWriteFail }, {}, { "app.write" }, 1 },
        { "device only", Dev::Ok, App::None, true, { kWriteOk }, devWrite, {}, 1 },
        { "neither", Dev::None, App::None, false, { kWriteFail }, {}, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guitest::LogCapture log;
        FakeDevice dev;
        FakeApp app;
        TBaseSettingsForm form;
        int events = 0;
        form.OnModifiedChanged = [&](TBaseSettingsForm*) { ++events; };
        setUp(c, dev, app, form);
        form.SetModified(true);
        // SetModified(true) has just raised an event, so the counter restarts to count what
        // WriteConfig raises.
        events = 0;
        EXPECT_EQ(form.WriteConfig(), c.result);
        expectOutcome(c, log, dev, app, events, form);
    }
}

// Expects one LiveData command per channel variable, in list order, then takes away one condition
// at a time and expects silence.
TEST(SettingsForm, WrittenAppAnnouncesTheActiveAppsChannels)
{
    guitest::LogCapture log;
    guitest::SignalCapture liveData(QStringLiteral("LiveData"));
    QObject v1, v2;
    FakeDevice dev;
    dev.variables = { &v1, &v2 };
    FakeApp app;
    TBaseSettingsForm form;
    form.SetDevice(&dev);
    form.SetApp(&app);
    ASSERT_TRUE(form.WriteConfig());
    EXPECT_EQ(liveData.commands, (QStringList { "AddDataRef", "AddDataRef" }));
    // Fatal on a mismatch, because the next lines index both entries.
    ASSERT_EQ(liveData.arguments.size(), 2);
    EXPECT_EQ(liveData.arguments[0].toList().value(0).value<QObject*>(), &v1);
    EXPECT_EQ(liveData.arguments[1].toList().value(0).value<QObject*>(), &v2);

    // No valid active app, or no device: no announcement.
    liveData.commands.clear();
    dev.activeAppValid = false;
    // The result stays true: having nothing to announce does not make the write a failure.
    ASSERT_TRUE(form.WriteConfig());
    form.SetDevice(nullptr);
    ASSERT_TRUE(form.WriteConfig());
    EXPECT_TRUE(liveData.commands.isEmpty());
    // A failed app write announces nothing either.
    form.SetDevice(&dev);
    // With the device and its active app restored, the failed app write is the one remaining
    // reason for silence.
    dev.activeAppValid = true;
    app.writeOk = false;
    EXPECT_FALSE(form.WriteConfig());
    EXPECT_TRUE(liveData.commands.isEmpty());
}

TEST(SettingsForm, ModifiedAndCanClose)
{
    TBaseSettingsForm form;
    EXPECT_FALSE(form.Modified());
    EXPECT_TRUE(form.CanClose());
    int events = 0;
    form.OnModifiedChanged = [&](TBaseSettingsForm*) { ++events; };
    form.SetModified(false); // the same value is reported too
    form.SetModified(true);
    EXPECT_EQ(events, 2);
    EXPECT_FALSE(form.CanClose());
}
