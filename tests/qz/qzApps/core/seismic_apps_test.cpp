// The seismic logger apps of every main version against the simulated device of that version:
// the registry's class, what a read gives, the write's commands as committed (tests/data/seismic/
// v<N>.write.scpi), and a write-back without an edit that leaves the device's store as it was
// (except the trigger actions: "REC" is read but never written, "CSV" written but never read).
//
// QZ_UPDATE_GOLDEN=1 writes the transcripts anew instead of comparing (review the diff).

#include "seismic_fixture.h"

#include "qz/qzApps/core/qzNuvoTriggerActions.h"

#include <QMetaObject>

#include <functional>

namespace {

using namespace seismictest;

// Checks the logger apps in three stages: the class the registry creates for a version, the state
// the constructors set, and a full cycle of read, write and second read for each version in
// kCases. The checkVersionN functions build on one another, so an expectation placed in an early
// one also holds for the later versions that call it. The cycle marks positions with
// receivedCount() and takes the lines or query and reply pairs from there on, which keeps the
// first read, the write and the second read apart.
TEST_F(SeismicTest, RegistryGivesTheClassOfEachMainVersion)
{
    const std::pair<int, const char*> cases[]
        = { { 1, "TNuvoDezOdiApp" }, { 2, "TNuvoDezOdiApp2" }, { 3, "TNuvoDezOdiApp3" }, { 4, "TNuvoDezOdiApp4" },
              { 5, "TNuvoDezOdiApp5" }, { 6, "TNuvoDezOdiApp6" }, { 7, "TNuvoDezOdiApp7" }, { 8, "TNuvoApp" },
              { 9, "TNuvoDezOdiApp9" }, { 10, "TNuvoDezOdiApp10" }, { 11, "TNuvoDezOdiApp11" },
              { 12, "TNuvoDezOdiApp12" }, { 13, "TNuvoApp" }, { 14, "TNuvoDezOdiApp14" }, { 15, "TNuvoDezOdiApp15" } };
    TNuvoDevice device;
    for (const auto& [version, cls] : cases) {
        TNuvoApp* app = device.Apps()->AddApp(QStringLiteral("DeZoDi"), version, 5024);
        ASSERT_TRUE(app) << version;
        EXPECT_STREQ(app->metaObject()->className(), cls) << version;
        // Versions 8 and 13 get the plain base class, so the main version and the name of the
        // seismic classes are not expected of them.
        if (version != 8 && version != 13) {
            EXPECT_EQ(app->GetMainVersion(), version);
            EXPECT_EQ(app->Name(), "DezOdi");
        }
    }
}

TEST(SeismicModel, ConstructorsSetTheDocumentedState)
{
    TNuvoDezOdiApp v1;
    EXPECT_EQ(v1.GetChannelCount(), 4);
    EXPECT_EQ(v1.StorageInterval(), 5);
    EXPECT_EQ(v1.Trigger()->MessageText(), "Trigger <channel> <date> <time>");
    EXPECT_EQ(qobject_cast<TNuvoDezOdiDataHandler*>(v1.DataHandler())->BufferElementCount(), 8);
    TNuvoDezOdiApp4 v4;
    EXPECT_TRUE(qobject_cast<TNuvoDezOdiCalculatedChannel*>(v4.Channels()->Items(0)));
    // Version 4 holds twice the elements of version 1, whose handler has 8.
    EXPECT_EQ(qobject_cast<TNuvoDezOdiDataHandler*>(v4.DataHandler())->BufferElementCount(), 16);
    TNuvoDezOdiApp7 v7;
    EXPECT_EQ(v7.GetChannelCount(), 24);
    EXPECT_EQ(v7.MathMatrix()->Mode(), "500 Hz");
    ASSERT_EQ(v7.CloudServices()->Count(), 5);
    // The last of the five services stands for an entry not yet on the device: it is new, yet not
    // modified, so construction alone must not mark it as edited.
    EXPECT_TRUE(v7.CloudServices()->Items(4)->IsNew());
    EXPECT_EQ(v7.CloudServices()->Items(4)->Status(), "UNKNOWN");
    EXPECT_FALSE(v7.CloudServices()->Items(4)->Modified());
    EXPECT_EQ(v7.DigitalOutputs()->Count(), 4);
    TNuvoDezOdiApp15 v15;
    EXPECT_EQ(v15.GetChannelCount(), 24);
    // The constructor names channels from 1, so index 23 is "Kanal24". After a read the same place
    // is expected to be "Kanal23", see checkVersion9().
    EXPECT_EQ(v15.Channels()->Items(23)->Name(), "Kanal24");
    EXPECT_EQ(v15.MathMatrixFast()->SampleRate(), 500);
    EXPECT_EQ(v15.MathMatrixSlow()->SampleRate(), 50);
    EXPECT_EQ(v15.DailyFileDurationMinutes(), 60);
    EXPECT_FALSE(v15.SeedlinkSettings()->Enabled());
    // Trigger names: "Trigger" and the item's id in its list.
    TNuvoDezOdiTriggers triggers;
    EXPECT_EQ(triggers.Add()->Name(), "Trigger0");
    EXPECT_EQ(triggers.Add()->Name(), "Trigger1");
    EXPECT_EQ(triggers.Items(0)->HoldTime(), 2);
}

// Shared by the checks of all versions in kCases, either directly or through checkVersion1(), so
// the two analog inputs must look the same in each scenario.
void checkInputs(TNuvoApp& a)
{
    EXPECT_EQ(a.Channels()->Items(0)->Name(), "Nord");
    EXPECT_EQ(a.Channels()->Items(0)->ScalingFactor(), 2.5);
    EXPECT_EQ(a.Channels()->Items(0)->Offset(), -0.25);
    EXPECT_EQ(a.Channels()->Items(1)->Name(), "Süd");
    EXPECT_FALSE(a.Channels()->Items(1)->Active());
    // Exact comparison works for 0.1 as long as the reply is parsed to the nearest double, which
    // is also what the literal is. 2.5 and -0.25 are exact in binary anyway.
    EXPECT_EQ(qobject_cast<TNuvoDezOdiChannel*>(a.Channels()->Items(0))->TaraValue(), 0.1);
}

void checkVersion1(TNuvoApp& app)
{
    // The cast also succeeds for derived classes, which is what lets the checks of later versions
    // reuse this function.
    auto& a = *qobject_cast<TNuvoDezOdiApp*>(&app);
    checkInputs(a);
    const TNuvoDezOdiTriggers& t = *a.Trigger();
    EXPECT_EQ(t.MessageText(), "Alarm <channel> <date> <time>");
    EXPECT_EQ(t.Pretrigger(), 2);
    EXPECT_EQ(t.RecordTime(), 10);
    EXPECT_TRUE(t.HasAction(qzApps::sglaSaveYLF));
    EXPECT_TRUE(t.HasAction(qzApps::sglaSendMessage));
    EXPECT_FALSE(t.HasAction(qzApps::sglaSaveCSV));
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.Items(0)->Name(), "Erschütterung");
    EXPECT_EQ(t.Items(0)->Level(), 1.5);
    EXPECT_EQ(t.Items(0)->Slope(), qzApps::sglsNEG);
    EXPECT_EQ(t.Items(0)->Source(), 2);
    EXPECT_EQ(t.Items(0)->Coupling(), qzApps::sglcDC);
    EXPECT_EQ(t.Items(0)->Hysteresis(), 0.1);
    EXPECT_EQ(t.Items(1)->Coupling(), qzApps::sglcRMSAC);
    EXPECT_EQ(t.Items(1)->Name(), "Trigger1"); // an empty name
    EXPECT_EQ(a.StorageInterval(), 5);
}

// Adds the single server settings that versions 1 to 4 are checked for. From version 5 on the
// checks look at a list of cloud services instead.
void checkVersion1Cloud(TNuvoApp& app)
{
    checkVersion1(app);
    auto& a = *qobject_cast<TNuvoCloudApp*>(&app);
    EXPECT_TRUE(a.ServerCommunicationEnable());
    EXPECT_EQ(a.CommunicationInterval(), 15);
    EXPECT_EQ(a.ServerURL(), "https://127.0.0.1/in");
}

void checkVersion3(TNuvoApp& app)
{
    checkVersion1Cloud(app);
    EXPECT_EQ(qobject_cast<TNuvoDezOdiApp3*>(&app)->SampleRate(), 1000);
}

void checkVersion4(TNuvoApp& app)
{
    checkVersion3(app);
    QStringList names;
    for (int i = 0; i < app.Channels()->Count(); ++i)
        names << app.Channels()->Items(i)->Name();
    // The two inputs come first, followed by three computed channels for each of them. Index 4 is
    // therefore the ratio of "Nord", and index 5 the first computed channel of "Süd".
    EXPECT_EQ(names,
        QStringList({ "Nord", "Süd", "Nord_STH", "Nord_LTH", "Nord_STH_LTH_Ratio", "Süd_STH", "Süd_LTH",
            "Süd_STH_LTH_Ratio" }));
    // The ratio carries no unit, while the averaged channel at index 2 has "mm/s".
    EXPECT_EQ(app.Channels()->Items(4)->yUnit(), "");
    EXPECT_EQ(app.Channels()->Items(2)->yUnit(), "mm/s");
    EXPECT_EQ(app.Channels()->Items(5)->ChannelType(), qzDevices::sctVirtualInput);
    // Index 5 belongs to "Süd", which checkInputs() expects to be inactive too.
    EXPECT_FALSE(app.Channels()->Items(5)->Active());
    auto* in1 = qobject_cast<TNuvoDezOdiCalculatedChannel*>(app.Channels()->Items(0));
    auto* in2 = qobject_cast<TNuvoDezOdiCalculatedChannel*>(app.Channels()->Items(1));
    EXPECT_EQ(in1->STHTime(), 0.5);
    EXPECT_EQ(in1->LTHTime(), 10);
    EXPECT_EQ(in1->STHLTHRatio(), qzApps::QUOTIENT);
    EXPECT_EQ(in2->STHLTHRatio(), qzApps::DIFFERENCE);
}

// Builds on version 1 and not on version 4: neither the single server address nor the computed
// channels are expected here.
void checkVersion5(TNuvoApp& app)
{
    checkVersion1(app);
    auto& a = *qobject_cast<TNuvoDezOdiApp5*>(&app);
    EXPECT_FALSE(a.EnableRWCommunicationSettings());
    const TNuvoCloudServices& c = *a.CloudServices();
    EXPECT_EQ(c.Items(0)->ServerAddr(), "https://127.0.0.1/a");
    EXPECT_EQ(c.Items(0)->LifeInterval(), 60);
    EXPECT_TRUE(c.Items(0)->Activated());
    EXPECT_FALSE(c.Items(1)->Activated()); // DELETED
    // A read must leave both flags clear, also for the deleted service. The third service keeps
    // its flag for new.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(c.Items(i)->IsNew());
        EXPECT_FALSE(c.Items(i)->Modified());
    }
    EXPECT_TRUE(c.Items(2)->IsNew());
}

void checkVersion6(TNuvoApp& app)
{
    checkVersion5(app);
    auto& a = *qobject_cast<TNuvoDezOdiApp6*>(&app);
    // The list keeps its 24 places although the device has just two analog inputs. The places
    // after them are virtual channels, and one without a name from the device is called by its
    // index, as "Kanal3" at index 3.
    EXPECT_EQ(a.GetChannelCount(), 24);
    EXPECT_EQ(a.AnalogInputCount(), 2);
    EXPECT_EQ(a.Channels()->Items(2)->Name(), "Vel");
    EXPECT_EQ(a.Channels()->Items(2)->ChannelType(), qzDevices::sctVirtualInput);
    EXPECT_EQ(a.Channels()->Items(3)->Name(), "Kanal3");
    EXPECT_EQ(a.Trigger()->Items(0)->DigitalOut(), 2);
    EXPECT_EQ(a.DigitalOutputs()->Items(0)->ResetInput(), 1);
    EXPECT_EQ(a.DigitalOutputs()->Items(3)->ResetTime(), 400);
    EXPECT_EQ(a.MathMatrix()->Mode(), "1 kHz");
    ASSERT_EQ(a.MathMatrix()->Count(), 2);
    const TNuvoDezOdiMathFunction& m = *a.MathMatrix()->Items(0);
    EXPECT_EQ(m.OutputIndex(), 5);
    EXPECT_EQ(m.InputIndex(), 1);
    EXPECT_EQ(m.Operation(), qzApps::INT);
    // Parameters are kept as text, so the decimal comma survives and is not turned into a number.
    EXPECT_EQ(a.MathMatrix()->Items(1)->Parameter2(), "0,5");
    ASSERT_EQ(a.MeasurementFile1()->Count(), 1);
    EXPECT_EQ(a.MeasurementFile1()->Items(0)->ChannelIndex(), 3);
    ASSERT_EQ(a.MeasurementFile2()->Count(), 1);
    EXPECT_EQ(a.MeasurementFile2()->Items(0)->Rate(), "OUT");
}

void checkVersion7(TNuvoApp& app)
{
    checkVersion6(app);
    auto& a = *qobject_cast<TNuvoDezOdiApp7*>(&app);
    EXPECT_EQ(a.ConfigChangedDate(), "2024-05-01 10:00");
    EXPECT_EQ(a.ConfigDescription(), "Sperrwerk Nord"); // holds "err" and is kept
}

// Starts from checkInputs() and not from checkVersion1(), because a fast and a slow trigger list
// take the place of the single one. Matrices are split in the same way.
void checkVersion9(TNuvoApp& app)
{
    auto& a = *qobject_cast<TNuvoDezOdiApp9*>(&app);
    checkInputs(a);
    EXPECT_EQ(a.AnalogInputCount(), 2);
    EXPECT_EQ(a.Channels()->Items(2)->Name(), "v");
    // Named by index after the read, unlike the constructor's names, which count from 1.
    EXPECT_EQ(a.Channels()->Items(23)->Name(), "Kanal23");
    EXPECT_EQ(a.SampleRate(), 500);
    EXPECT_EQ(a.StorageInterval(), 10);
    ASSERT_EQ(a.TriggerFast()->Count(), 1);
    EXPECT_EQ(a.TriggerFast()->Items(0)->Name(), "Trigger1");
    EXPECT_EQ(a.TriggerFast()->Items(0)->Slope(), qzApps::sglsNEG);
    EXPECT_EQ(a.TriggerFast()->Items(0)->HoldTime(), 4);
    EXPECT_EQ(a.TriggerFast()->Items(0)->DigitalOut(), 2);
    ASSERT_EQ(a.TriggerSlow()->Count(), 1);
    EXPECT_EQ(a.TriggerSlow()->Items(0)->Source(), 2);
    EXPECT_EQ(a.TriggerSlow()->Items(0)->DigitalOut(), 0);
    EXPECT_TRUE(a.ScriptText().contains(QStringLiteral("Größe")));
    EXPECT_EQ(a.MathMatrixFast()->SampleRate(), 500);
    ASSERT_EQ(a.MathMatrixFast()->Count(), 1);
    EXPECT_EQ(a.MathMatrixFast()->Items(0)->OutputIndex(), 3);
    EXPECT_EQ(a.MathMatrixSlow()->SampleRate(), 50);
    EXPECT_EQ(a.MathMatrixSlow()->Count(), 0);
    ASSERT_EQ(a.MeasurementFile1()->Count(), 1);
    EXPECT_EQ(a.MeasurementFile1()->Items(0)->ChannelIndex(), 3);
    EXPECT_EQ(a.MeasurementFile1()->Items(0)->Rate(), "FAST");
    EXPECT_EQ(a.ConfigDescription(), "Sperrwerk Nord");
    EXPECT_EQ(a.ConfigChangedDate(), "2024-05-01 10:00");
    // The analog inputs are the script's channels.
    ASSERT_TRUE(a.Script()->Variables().Exists("Nord"));
    // ChannelIndex counts from 1, so "Süd" at list index 1 has 2. The number in the comment text
    // counts from 0, so "Nord" is "Analoger Kanal0".
    EXPECT_EQ(a.Script()->Variables().Variable("Süd")->AsChannel()->ChannelIndex, 2);
    EXPECT_EQ(a.Script()->Variables().Variable("Nord")->AsChannel()->Comment, "Analoger Kanal0");
}

// Used for versions 9 and 10. Versions 11 and later go through checkVersion9() alone and are not
// checked for cloud services.
void checkVersion9Cloud(TNuvoApp& app)
{
    checkVersion9(app);
    auto& a = *qobject_cast<TNuvoDezOdiApp9*>(&app);
    EXPECT_EQ(a.CloudServices()->Items(0)->ServerAddr(), "https://127.0.0.1/a");
    EXPECT_FALSE(a.CloudServices()->Items(0)->IsNew());
}

void checkVersion12(TNuvoApp& app)
{
    checkVersion9(app);
    EXPECT_EQ(qobject_cast<TNuvoDezOdiApp12*>(&app)->DailyFileDurationMinutes(), 120);
}

void checkVersion14(TNuvoApp& app)
{
    checkVersion12(app);
    const TNuvoDezOdiSeedlinkSettings& s = *qobject_cast<TNuvoDezOdiApp14*>(&app)->SeedlinkSettings();
    EXPECT_TRUE(s.Enabled());
    EXPECT_EQ(s.Frequency(), qzApps::slMID);
    EXPECT_EQ(s.ScaleFactor(), 1.5e-6);
    // The text holds line breaks and a letter outside ASCII, and both have to come through the
    // read unchanged.
    EXPECT_EQ(s.ConfigIniStr(), "[seedlink]\nstation=ÜB01\n");
}

// Ties a main version to the check that runs on its app straight after the first read, before
// anything is written.
struct VersionCase {
    int version;
    std::function<void(TNuvoApp&)> check;
};

// Versions 8 and 13 are left out because the registry gives no seismic class for them.
// Neighbouring versions share a check where the same values are expected, as 1 and 2 do.
const VersionCase kCases[] = { { 1, checkVersion1Cloud }, { 2, checkVersion1Cloud }, { 3, checkVersion3 },
    { 4, checkVersion4 }, { 5, checkVersion5 }, { 6, checkVersion6 }, { 7, checkVersion7 }, { 9, checkVersion9Cloud },
    { 10, checkVersion9Cloud }, { 11, checkVersion9 }, { 12, checkVersion12 }, { 14, checkVersion14 },
    { 15, checkVersion14 } };

class SeismicVersionTest : public SeismicTest, public ::testing::WithParamInterface<VersionCase> { };

// Makes the full cycle for one version. The first read is checked against fixed values, the write
// against the transcript, and the second read against the replies of the first. The last step
// catches a write that sends the expected text but leaves the device with other settings.
TEST_P(SeismicVersionTest, ReadWriteAndWriteBack)
{
    const VersionCase& c = GetParam();
    TNuvoApp* app = connect(c.version);
    ASSERT_TRUE(app);
    // Remembers how much was received so far, so that the traffic of connecting stays out of the
    // recorded read.
    const int beforeRead = receivedCount();
    ASSERT_TRUE(app->ReadSettings());
    const std::vector<Exchange> first = exchanges(beforeRead);
    c.check(*app);

    const int beforeWrite = receivedCount();
    EXPECT_TRUE(app->WriteSettings());
    const QStringList written = received(beforeWrite);
    const QString golden = dataPath(QStringLiteral("v%1.write.scpi").arg(c.version));
    // Setting the variable is enough, whatever its value, so "0" also rewrites the transcript. In
    // that mode the commands are not compared, but the second read below still is.
    if (qEnvironmentVariableIsSet("QZ_UPDATE_GOLDEN"))
        qztest::writeFile(golden,
            (QStringLiteral("# The write of main version %1 after a read of v%1.json.\n").arg(c.version)
                + written.join(QLatin1Char('\n')) + QLatin1Char('\n'))
                .toUtf8());
    else
        EXPECT_EQ(written, sequence(golden));

    // The same queries answer as before, in the form that counts.
    const int beforeReread = receivedCount();
    ASSERT_TRUE(app->ReadSettings());
    const std::vector<Exchange> second = exchanges(beforeReread);
    // The loop indexes both lists by the same position, so unequal lengths must end the test here.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].first, second[i].first);
        if (first[i].first == QLatin1String("TRIGger:ACTion?")) {
            // The device's items come back, whether it quotes them one by one or as one text.
            EXPECT_EQ(NuvoTriggerActions::Parse(first[i].second), NuvoTriggerActions::Parse(second[i].second));
            continue;
        }
        // Compares meaning and not spelling: "1.500000" and "1.5" both become "1.5", and a quoted
        // name equals the same name without quotes.
        EXPECT_EQ(normalReply(first[i].second), normalReply(second[i].second)) << first[i].first.toStdString();
    }
}

// The suffix makes a test selectable by version, as "v12". It has to be unique, so a version may
// stand in kCases only once.
INSTANTIATE_TEST_SUITE_P(MainVersions, SeismicVersionTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return "v" + std::to_string(info.param.version); });

} // namespace
