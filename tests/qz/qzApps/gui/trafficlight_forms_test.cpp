// The traffic light form against the simulated device (scenario trafficlight.json): an unedited
// round trip leaves the device's settings as they were (but the message text and the recording
// action, which the app does not write back), the light's fields write the two triggers, an app
// with another number of triggers gets the two defaults, and the channel count is offered only
// without a connection.

#include "../../qzDevices/core/devices/devices_fixture.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"
#include "qz/qzApps/gui/vrkFormSetupTrafficLightSettings.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// The settings of the app as read from the device, in one comparable text.
QString snapshot(const TNuvoTrafficLightApp& app)
{
    // Text instead of field-by-field checks lets one comparison cover the whole app and show the
    // differing line. Message text and actions are left out on purpose: writing replaces the
    // message text, so including it would fail the round trip.
    QStringList out;
    for (int i = 0; i < app.GetChannelCount(); ++i) {
        const TNuvoChannel* c = app.Channels()->Items(i);
        out << QStringLiteral("AIN%1 %2 %3 %4 %5 %6")
                   .arg(i)
                   .arg(c->Name())
                   .arg(c->ScalingFactor())
                   .arg(c->Offset())
                   .arg(c->yUnit())
                   .arg(c->Active());
    }
    const TNuvoTrafficLightTriggers* t = app.Trigger();
    out << QStringLiteral("TRIG %1 %2 %3").arg(t->Count()).arg(t->Pretrigger()).arg(t->RecordTime());
    // The count printed above makes a lost or added trigger visible. Triggers are numbered from 1,
    // as in the device's TRIGger1 and TRIGger2, while the channel lines above count from 0.
    for (int k = 0; k < t->Count(); ++k) {
        const TNuvoDezOdiTrigger* x = t->Items(k);
        out << QStringLiteral("TRIG%1 %2 %3 %4 %5 %6 %7")
                   .arg(k + 1)
                   .arg(x->Name())
                   .arg(x->Level())
                   .arg(int(x->Slope()))
                   .arg(x->Source())
                   .arg(int(x->Coupling()))
                   .arg(x->Hysteresis());
    }
    out << QStringLiteral("GRID %1 MODE %2 SHOW %3")
               .arg(app.StorageInterval())
               .arg(app.TrafficLightMode())
               .arg(app.ShowVoltage());
    return out.join(QLatin1Char('\n'));
}

// start() gives a connected app on the simulator; the tests without a device make their own app
// and pass it to open().
class TrafficLightFormTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerTrafficLightApp();
    }
    void TearDown() override
    {
        // Without this the form would live on until the fixture object is destroyed, after the
        // base class has cleaned up.
        form.reset();
        DevicesTest::TearDown();
    }
    // Reads the scenario file, adds acceptSets, wraps the entry into a one-device document and
    // connects the app. EXPECT is used because ASSERT returns without a value and does not compile
    // in a function with a result. A null result therefore has to be caught by the caller's
    // ASSERT_TRUE; after a failed connect the app is still returned, with the failure recorded.
    TNuvoTrafficLightApp* start()
    {
        QJsonObject app = QJsonDocument::fromJson(
            qztest::readFile(qztest::sourceRoot() + QStringLiteral("/tools/devsim/scenarios/trafficlight.json")))
                              .object();
        app.insert(QStringLiteral("acceptSets"), true);
        // "T1" is the serial the tests pass to sim.received(), so both have to change together.
        const QJsonObject dev { { "serial", "T1" }, { "apps", QJsonArray { app } } };
        auto* a = qobject_cast<TNuvoTrafficLightApp*>(startSimulatedApp(list, sim, device,
            QJsonDocument(QJsonObject { { "devices", QJsonArray { dev } } }).toJson(), QStringLiteral("TrafficLight"),
            1, false));
        if (!device)
            return nullptr;
        EXPECT_TRUE(a && a->Connect(false));
        return a;
    }
    void open(TNuvoTrafficLightApp* app)
    {
        form = std::make_unique<TFormSetupTrafficLight>();
        form->SetApp(app);
        // The read has to come before FillForm, so that the fields show the device's answers. An
        // app without a connection is filled from whatever its model holds.
        if (app->IsConnected())
            EXPECT_TRUE(form->ReadConfig());
        form->FillForm();
    }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr;
    std::unique_ptr<TFormSetupTrafficLight> form;
};

TEST_F(TrafficLightFormTest, UneditedRoundTripLeavesTheDeviceAsItWas)
{
    TNuvoTrafficLightApp* app = start();
    ASSERT_TRUE(app);
    open(app);
    // Taken after the read and the fill, so it is the model the form started from.
    const QString before = snapshot(*app);
    const QString message = app->Trigger()->MessageText();
    // The exact comparison holds because QDoubleSpinBox rounds to its decimals and yields the
    // double nearest to 0.03. With one decimal the box would give 0.0.
    EXPECT_EQ(form->yellowLevel()->value(), 0.03);
    EXPECT_EQ(form->redHysteresis()->value(), 0.15);
    EXPECT_EQ(form->recordingTime()->value(), 12);
    EXPECT_TRUE(form->monitoring()->isChecked());
    EXPECT_FALSE(form->showVoltage()->isChecked());
    EXPECT_EQ(form->storageInterval()->value(), 7);
    // The pages built but not shown carry the triggers and the data server.
    ASSERT_EQ(form->triggerTable()->rowCount(), 2);
    // Row 1 is the second trigger, shown with the number 2.
    EXPECT_EQ(form->triggerTable()->item(1, 0)->text(), "2");
    EXPECT_EQ(form->triggerTable()->item(1, 1)->text(), "AC RMS");
    EXPECT_EQ(form->triggerTable()->item(1, 2)->text(), "Abfallende Flanke");
    EXPECT_EQ(form->serverUrl()->text(), "127.0.0.1");
    // The form is never shown, so isVisible() would be false for every widget. isVisibleTo() tells
    // whether the group would appear if the form did.
    EXPECT_FALSE(form->groupOffline()->isVisibleTo(form.get()));
    EXPECT_EQ(form->lbChannels()->count(), 2);
    // Filling sets many widgets, and their change signals must not count as edits.
    EXPECT_FALSE(form->Modified());
    // The position asked for the map.
    EXPECT_TRUE(sim.received("T1", QStringLiteral("TrafficLight")).contains("GPS:LOCation? FALSE"));

    EXPECT_TRUE(form->WriteConfig());
    EXPECT_FALSE(form->Modified());
    // Replaces the model with the device's answers. Without this the comparison below would hold
    // the model against itself and prove nothing about what was written.
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_EQ(snapshot(*app).toStdString(), before.toStdString());
    // The message text becomes the fixed placeholder the device fills in; the device's recording
    // action stays.
    EXPECT_NE(app->Trigger()->MessageText(), message);
    EXPECT_TRUE(app->Trigger()->HasAction(qzApps::sglaSaveYLF));
}

// Yellow is Items(0) and TRIGger1 on the wire, red is Items(1) and TRIGger2. The edits are in the
// model before WriteConfig, which then sends them.
TEST_F(TrafficLightFormTest, TheLightsFieldsWriteTheTwoTriggers)
{
    TNuvoTrafficLightApp* app = start();
    ASSERT_TRUE(app);
    open(app);
    form->yellowLevel()->setValue(0.5);
    form->redHysteresis()->setValue(0.25);
    form->recordingTime()->setValue(30);
    form->showVoltage()->setChecked(true);
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(app->Trigger()->Items(0)->Level(), 0.5);
    EXPECT_EQ(app->Trigger()->Items(1)->Hysteresis(), 0.25);
    EXPECT_EQ(app->Trigger()->RecordTime(), 30);
    EXPECT_EQ(app->ShowVoltage(), 1);
    EXPECT_TRUE(form->WriteConfig());
    const QStringList got = sim.received("T1", QStringLiteral("TrafficLight"));
    // contains() compares whole lines, so the number format counts too: the level 0.5 goes out
    // with six decimals, the record length 30 as a plain integer.
    EXPECT_TRUE(got.contains("TRIGger1:LEVel 0.500000"));
    EXPECT_TRUE(got.contains("TRIGger2:HYSTeresis 0.250000"));
    EXPECT_TRUE(got.contains("TRIGger:RECLength 30"));
    EXPECT_TRUE(got.contains("TRAFFIC:SHOW 1"));
}

TEST_F(TrafficLightFormTest, OtherTriggerCountsAreReplacedByTheTwoDefaults)
{
    TNuvoTrafficLightApp app;
    // Level 9 is neither default, so a trigger that was kept instead of replaced would show up in
    // the level checks.
    for (int k = 0; k < 3; ++k)
        app.Trigger()->Add()->SetLevel(9);
    open(&app);
    // ASSERT, because Items(1) is used right after and needs the second trigger.
    ASSERT_EQ(app.Trigger()->Count(), 2);
    const TNuvoDezOdiTrigger* yellow = app.Trigger()->Items(0);
    const TNuvoDezOdiTrigger* red = app.Trigger()->Items(1);
    EXPECT_EQ(yellow->Level(), 0.03);
    EXPECT_EQ(yellow->Hysteresis(), 0.02);
    EXPECT_EQ(red->Level(), 0.2);
    EXPECT_EQ(red->Hysteresis(), 0.15);
    for (const TNuvoDezOdiTrigger* t : { yellow, red }) {
        EXPECT_EQ(t->Coupling(), qzApps::sglcDC);
        EXPECT_EQ(t->Slope(), qzApps::sglsPOS);
        EXPECT_EQ(t->Source(), 1);
    }
    EXPECT_EQ(form->redLevel()->value(), 0.2);
    // Putting in the defaults is part of filling and leaves the form unmarked, although the model
    // has changed.
    EXPECT_FALSE(form->Modified());
}

// One edit of the count has to reach the model's channels and the list together: from 4 to 6 in
// both.
TEST_F(TrafficLightFormTest, ChannelCountAndChannelsWithoutADevice)
{
    TNuvoTrafficLightApp app;
    open(&app);
    EXPECT_TRUE(form->groupOffline()->isVisibleTo(form.get()));
    EXPECT_EQ(form->edChannelCount()->value(), 4);
    form->edChannelCount()->setValue(6);
    EXPECT_EQ(app.GetChannelCount(), 6);
    EXPECT_EQ(form->lbChannels()->count(), 6);
    EXPECT_TRUE(form->Modified());
    // The inspector shows the chosen channel; renaming it there renames the list entry.
    form->lbChannels()->setCurrentRow(2);
    EXPECT_EQ(form->oiChannel()->object(), app.Channels()->Items(2));
    // Setting the name directly bypasses the form. The list entry follows on the inspector's
    // rowEdited signal, which the test emits in place of a user's edit.
    app.Channels()->Items(2)->SetName(QStringLiteral("Druck"));
    emit form->oiChannel()->rowEdited(QStringLiteral("Name"));
    EXPECT_EQ(form->lbChannels()->item(2)->text(), "Druck");
    // The pages shown: the storage interval's is not among them.
    QStringList tabs;
    // Pages that are built but not added to the tab widget have no tab, so they are absent here;
    // the order of the shown ones is checked as well.
    for (int i = 0; i < form->pages()->count(); ++i)
        tabs << form->pages()->tabText(i);
    EXPECT_EQ(tabs, QStringList({ "Geräteeinstellungen", "Kanäle", "Ampel" }));
}

} // namespace
