// Apps and their channels: the channel rules, the app's measurement life cycle, activation,
// restart, restore, and app settings files.

#include "devices_fixture.h"

#include "qz/qzData/qzVariable.h"

namespace {

using devtest::DevicesTest;

// The live-data reader as far as the app sees it; the stream itself is not part of these tests.
class TestReader : public TNuvoDataReaderBase {
public:
    // The flag decides whether Start leads to a connection, which lets a test play a reader that
    // fails without any network.
    explicit TestReader(bool connects)
        : m_connects(connects)
    {
    }
    void Start() override { m_started = m_connects; }
    void Stop() override { m_started = false; }
    bool Connected() const override { return m_started; }
    int LastSampleCount() const override { return 0; }
    // A fixed total, found again in the log line about transferred values that the measurement
    // test expects.
    qint64 SampleCount() const override { return 10; }

private:
    bool m_connects;
    bool m_started = false;
};

// Replaces the live-data reader for each test and offers an app that is already connected to a
// simulated device.
class AppsTest : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        // The flag is read when a reader is created, not when the factory is set, so a test can
        // change it between two starts.
        SetNuvoDataReaderFactory([this](TNuvoApp&) {
            ++readers;
            return std::make_unique<TestReader>(readerConnects);
        });
    }
    void TearDown() override
    {
        // The factory holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        SetNuvoDataReaderFactory(nullptr);
        DevicesTest::TearDown();
    }
    // A device of the simulator with one app "genericlog" on its own port, connected.
    TNuvoApp* connectedApp(TNuvoDevices& list, qztest::DeviceSimulator& sim, const QByteArray& app,
        const QByteArray& device = "\"acceptSets\":true")
    {
        // The two arguments are raw JSON members pasted into the simulator's description. EXPECT
        // is used throughout because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(sim.start(
            "{\"devices\":[{\"serial\":\"A1\"," + device + ",\"apps\":[{\"id\":\"genericlog\"," + app + "}]}]}"))
            << sim.error().toStdString();
        TNuvoDevice* d = addSimulated(list, sim);
        d->SetActive(true);
        EXPECT_TRUE(d->TryToConnect());
        TNuvoApp* a = d->Apps()->AddApp("genericlog", 1, sim.appPort(0, "genericlog"));
        // The app is made the active one before it connects. It is the first app added by this
        // helper, hence index 0.
        d->DeviceManager()->SetActiveAppIndex(0);
        EXPECT_TRUE(a->Connect(false));
        return a;
    }

    int readers = 0;
    bool readerConnects = true;
};

TEST_F(AppsTest, ChannelsFollowTheirVariables)
{
    TNuvoChannels channels;
    TNuvoChannel* a = channels.Add();
    EXPECT_EQ(a->yUnit(), "V");
    EXPECT_EQ(a->ScalingFactor(), 1);
    EXPECT_EQ(a->Offset(), 0);
    EXPECT_EQ(a->ChannelType(), sctAnalogInput);
    EXPECT_TRUE(a->Active());
    EXPECT_TRUE(a->Streaming());
    a->SetName("Druck");
    TNuvoChannel* b = channels.Add();
    b->SetName("DRUCK");
    // The lookup ignores case and returns the channel itself, not a number. Of two names that
    // differ only in case, the second is found here.
    EXPECT_EQ(channels.IndexOf("druck"), b);
    EXPECT_EQ(channels.IndexOf("Temperatur"), nullptr);

    // Bound through the data handler of an active app on an active device.
    TNuvoDevice device;
    // Device and app are both made active before the channel's variable is looked at; the end of
    // the test shows that an inactive device gives none.
    device.SetActive(true);
    TNuvoApp* app = device.Apps()->AddApp("genericlog", 1, -1);
    app->SetChannelCount(1);
    app->Channels()->Items(0)->SetName("Temperatur");
    device.DeviceManager()->SetActiveAppIndex(0);
    TNuvoChannel* ch = app->Channels()->Items(0);
    ASSERT_TRUE(ch->Data());
    EXPECT_EQ(app->DataHandler()->Count(), 1);
    TqzVariableBase* v = ch->Data();

    int propertyChanges = 0;
    bool updating = true;
    // Kept in a named object because the same one is handed to RemoveOnChangeProc later.
    // IsUpdating is recorded inside the call to show that listeners are told after the update has
    // closed.
    auto counter = TqzVariableNotifyEvent([&](TqzVariableBase* var, TqzVariableChangeAction action) {
        if (action == qzvPropertyChanged) {
            ++propertyChanges;
            updating = var->IsUpdating();
        }
    });
    v->AddOnChangeProc(counter);
    ch->SetyUnit("°C");
    ch->SetComment("Kessel");
    ch->Update();
    // Unit and comment both changed, yet listeners get a single event.
    EXPECT_EQ(propertyChanges, 1);
    EXPECT_FALSE(updating);
    EXPECT_EQ(v->YUnit(), "°C");
    EXPECT_EQ(v->Comment(), "Kessel");
    v->RemoveOnChangeProc(counter);

    log.clear();
    // Setting the name it already has must not count as a conflict. The real renaming below
    // travels from the variable back to the channel and is logged with both names.
    v->SetName("Temperatur");
    EXPECT_TRUE(log.lines.empty());
    v->SetName("T1");
    EXPECT_EQ(ch->Name(), "T1");
    EXPECT_EQ(log.at(lml_warning),
        QStringList { "Kanalname \"Temperatur\" wird schon benutzt oder ist ungültig. Kanal automatisch in \"T1\" "
                      "umbenannt" });

    // The handler frees its variable: the channel lets go of it.
    app->DataHandler()->ClearChannels();
    EXPECT_EQ(ch->Data(), nullptr);
    // Without a variable, Update has nothing to write to and must simply return.
    ch->Update();

    // An inactive device gives an app without channels.
    device.SetActive(false);
    app->DataHandler()->CreateChannels();
    EXPECT_EQ(app->DataHandler()->Count(), 0);
}

// The base handler has no file form for its values: saving says so instead of failing silently.
TEST_F(AppsTest, BaseDataHandlerSaysItCannotSave)
{
    TNuvoApp app;
    app.SetName("genericlog");
    log.clear();
    EXPECT_FALSE(app.DataHandler()->SaveData(folder.filePath("werte.csv")));
    // The whole list is compared, so exactly one error may be logged. The path is converted
    // because the message shows it with the platform's separators.
    EXPECT_EQ(log.at(lml_error),
        QStringList { QStringLiteral("Die Messdaten der App \"genericlog\" können nicht in \"%1\" gespeichert werden: "
                                     "ihr Datenhandler (TNuvoDevicesDataHandler) bietet kein Speichern an.")
                          .arg(QDir::toNativeSeparators(folder.filePath("werte.csv"))) });
}

TEST_F(AppsTest, ChannelCountAddsNumberedChannels)
{
    TNuvoApp app;
    // Growing keeps existing channels and names the new ones by position, counted from one: from 1
    // to 3 adds Kanal2 and Kanal3. Shrinking drops channels from the end, and a negative count is
    // treated as zero.
    app.SetChannelCount(1);
    app.Channels()->Items(0)->SetName("Eigen");
    app.SetChannelCount(3);
    ASSERT_EQ(app.GetChannelCount(), 3);
    EXPECT_EQ(app.Channels()->Items(0)->Name(), "Eigen");
    EXPECT_EQ(app.Channels()->Items(1)->Name(), "Kanal2");
    EXPECT_EQ(app.Channels()->Items(2)->Name(), "Kanal3");
    EXPECT_EQ(app.Channels()->Items(2)->yUnit(), "V");
    app.SetChannelCount(2);
    EXPECT_EQ(app.Channels()->Items(1)->Name(), "Kanal2");
    app.SetChannelCount(-1);
    EXPECT_EQ(app.GetChannelCount(), 0);
}

TEST_F(AppsTest, TheMeasurementRunsWhileTheDeviceSaysSo)
{
    TNuvoDevices list;
    qztest::DeviceSimulator sim;
    // The answers are handed out in order, one for each query: 8 and 64 count as running, 4 as
    // stopped.
    TNuvoApp* app = connectedApp(list, sim, R"("replies":{"STAT:OPER:COND?":["8","64","4"]})");
    int started = 0;
    int stopped = 0;
    app->OnMeasurementStarted = [&](QObject*) { ++started; };
    app->OnMeasurementStopped = [&](QObject*) { ++stopped; };
    EXPECT_TRUE(app->Stop()); // not running: told as stopped
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(app->Start());
    EXPECT_TRUE(app->Running());
    EXPECT_EQ(started, 1);
    // A second reader while one is running is refused with an exception, not with a false result.
    EXPECT_THROW(app->StartDataReader(), qz::EInvalidOperation);
    EXPECT_TRUE(app->CheckRunning()); // 8
    EXPECT_TRUE(app->CheckRunning()); // 64
    // The check does more than report: on seeing the stop it ends the measurement itself, so the
    // counter goes from 1 to 2 without a call of Stop.
    EXPECT_FALSE(app->CheckRunning()); // 4: stopped
    EXPECT_FALSE(app->Running());
    EXPECT_EQ(stopped, 2);
    // Exactly the three checks above asked the device; Start sent no such query of its own.
    EXPECT_EQ(sim.received("A1", "genericlog").count("STAT:OPER:COND?"), 3);
    EXPECT_TRUE(log.at(lml_info).contains("Insgesamt 10 Werte von Unbenannt:" + app->Name() + " übertragen..."));

    // A reader that cannot connect leaves the app stopped.
    readerConnects = false;
    log.clear();
    EXPECT_FALSE(app->Start());
    EXPECT_FALSE(app->Running());
    EXPECT_TRUE(log.at(lml_error).join('\n').contains("nicht gestartet werden (nicht verbunden)"));
}

// An app whose settings cannot be written.
class TRefusingApp : public TNuvoApp {
    Q_OBJECT
public:
    using TNuvoApp::TNuvoApp;
    // The simulator answers this command with ERR, so the checked send returns false and Start
    // sees settings that were not written.
    bool WriteSettings() override { return SendChecked("CONF:WRITE"); }
};

TEST_F(AppsTest, NoMeasurementStartsOnSettingsThatCouldNotBeWritten)
{
    // Must come before connectedApp, whose AddApp call creates the object for this id and version.
    RegisterNuvoAppClass<TRefusingApp>("genericlog", 1);
    TNuvoDevices list;
    qztest::DeviceSimulator sim;
    TNuvoApp* app = connectedApp(list, sim, R"("replies":{"CONF:WRITE":"ERR"})");
    EXPECT_FALSE(app->Start());
    EXPECT_FALSE(app->Running());
    // No reader was even created, so the settings are written before the factory is asked.
    EXPECT_EQ(readers, 0);
    EXPECT_TRUE(log.at(lml_error).join('\n').contains("wird nicht gestartet"));
}

TEST_F(AppsTest, ActivationRestartAndRestore)
{
    TNuvoDevices list;
    qztest::DeviceSimulator sim;
    // The simulator refuses only the recall of slot 3, keeps naming genericlog as the active app,
    // and is away for 200 ms on a restart.
    TNuvoApp* app = connectedApp(list, sim, R"("faults":[{"match":"^\\*RCL 3","reply":"ERR"}])",
        R"("acceptSets":true,"appRestartMs":200,"replies":{"SYSTem:APPS:ACTIvate?":"genericlog"})");
    TNuvoDevice* device = app->Device();
    TNuvoApp* other = device->Apps()->AddApp("canlog", 1, -1);
    other->SetName("CAN");
    log.clear();
    EXPECT_FALSE(device->SetActiveApp("GENERICLOG"));
    EXPECT_EQ(log.at(lml_warning), QStringList { "App war schon aktiv oder konnte nicht aktiviert werden: " });
    EXPECT_TRUE(device->SetActiveApp("canlog"));
    EXPECT_TRUE(sim.received("A1").contains("SYST:APPS:ACTI canlog"));
    EXPECT_FALSE(device->SetActiveApp(2)); // no such app: nothing is sent
    // One query each came from the first two activations. The unknown index added none.
    EXPECT_EQ(sim.received("A1").count("SYST:APPS:ACTI?"), 2);
    // The id goes unquoted: one that could end its argument is never sent.
    TNuvoApp* odd = device->Apps()->AddApp("canlog\r\n*RST", 1, -1);
    odd->SetName("Seltsam");
    log.clear();
    const qsizetype sentBefore = sim.received("A1").size();
    // The same index as before, but now it finds the odd app, which was added third. The unchanged
    // number of received lines shows that not even the query went out.
    EXPECT_FALSE(device->SetActiveApp(2));
    EXPECT_EQ(sim.received("A1").size(), sentBefore);
    EXPECT_EQ(log.at(lml_error),
        QStringList { "App \"Seltsam\" wird nicht aktiviert: ihre Kennung \"canlog\\r\\n*RST\" ist "
                      "kein gültiger Name." });

    const int timeout = app->SCPIClient()->Timeout();
    EXPECT_TRUE(app->RestoreSettings(2));
    EXPECT_FALSE(app->RestoreSettings(3));
    // Checked after one recall that worked and one that failed, so the old timeout has to come
    // back on both paths.
    EXPECT_EQ(app->SCPIClient()->Timeout(), timeout); // the five seconds served the recall only

    int restartStarts = 0;
    int restartEnds = 0;
    app->OnAppRestartStart = [&](QObject*) { ++restartStarts; };
    app->OnAppRestartEnd = [&](QObject*) { ++restartEnds; };
    // Longer than the simulator's 200 ms, so the device is back when the waiting ends and the app
    // can connect again before Restart returns.
    app->SetRestartWaitMs(600);
    EXPECT_TRUE(app->Restart());
    EXPECT_TRUE(app->Connected());
    EXPECT_EQ(restartStarts, 1);
    EXPECT_EQ(restartEnds, 1);
    EXPECT_TRUE(sim.received("A1").contains("SYST:APPS:RESTart"));
}

TEST_F(AppsTest, AppSettingsFilesKeepTheChannels)
{
    TNuvoDevices list;
    qztest::DeviceSimulator sim;
    TNuvoApp* app = connectedApp(list, sim, "\"acceptSets\":true");
    app->SetChannelCount(2);
    const QString file = folder.filePath("app.xscpi");
    {
        // The file is written by an app without a device, so its four channels are not limited by
        // any equipment.
        TNuvoApp four;
        four.SetChannelCount(4);
        four.Channels()->Items(3)->SetName("Vier");
        ASSERT_TRUE(four.SaveToFile(file));
    }
    TNuvoApp loose;
    ASSERT_TRUE(loose.LoadFromFile(file)); // without a device the file decides
    EXPECT_EQ(loose.GetChannelCount(), 4);
    EXPECT_EQ(loose.Channels()->Items(3)->Name(), "Vier");

    log.clear();
    // The file holds four channels and the app two. Loading still succeeds, keeps two, and reports
    // the difference as a warning.
    ASSERT_TRUE(app->LoadFromFile(file)); // a connected device keeps its equipment
    EXPECT_EQ(app->GetChannelCount(), 2);
    EXPECT_EQ(log.at(lml_warning),
        QStringList { "Anzahl der geladenen Kanäle (4) passt nicht zur Geräteausstattung (2). Es wurden 2 Kanäle "
                      "wurden zugewiesen!" });
}

} // namespace

#include "apps_test.moc"
