// The CAN logger settings forms against the simulated device: an unedited round trip per version
// leaves the device's store as it was, the pages and groups follow the version and the log format,
// the bus controls write and mark by their rules, the DBC upload leaves the user's file in place,
// and nothing of a bus list survives a read, a restart or an upload.

#include "../core/can_fixture.h"
#include "base/qzFormatSettings.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "qz/qzApps/core/qzNuvoSarvikLocoMonApp.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzCanFormsRegister.h"
#include "qz/qzApps/gui/qzOBDEditor.h"
#include "qz/qzApps/gui/qzSeismicFormsRegister.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettings.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV4.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV5.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "support/testutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <map>

namespace {

using cantest::CanAppTest;

// A dump folder is optional: without one the second placeholder becomes empty, with one it becomes
// a further member that brings its own comma. Both texts go through one arg call, so a percent
// sign in the first path is not taken for a placeholder when the second is put in.
QString dbcMember(const QString& dump = {})
{
    return QStringLiteral(R"("dbc":{"file":"%1","buses":3%2})")
        .arg(cantest::fixture("vehicle.dbc"), dump.isEmpty() ? QString() : QStringLiteral(R"(,"dump":"%1")").arg(dump));
}

// Three buses (DBC, binary, OBD2) with every per-bus value of main versions 1 to 3; `extra` adds
// replies, `values` stored values, `can` members of "can".
QString threeBuses(const QString& extra = {}, const QString& values = {}, const QString& can = dbcMember())
{
    // Both `extra` and `values` are spliced in behind a last member, so text passed there must
    // start with its own comma, while `can` fills a pair of braces and must not. `values` may name
    // a key that is already present: the ASCII bus test adds a second CAN2:FORMAT and relies on
    // the later one winning. Identifiers are stored in decimal and shown in hex, so the counter
    // identifier 291 appears in the form as 123.
    return QStringLiteral(R"("replies":{"CAN:COUNT?":"3","CAN:DEVICETYpe?":"0","CAN:AIN:COUNT?":"0"%1},
        "values":{"CAN1:FORMAT":"DBC","CAN2:FORMAT":"BIN","CAN3:FORMAT":"OBD2","CAN#:BAUD":"500000",
        "CAN#:FILESIZ":"2.5","CAN#:ONEASCFIL":"0","CAN#:FILESPLITMode":"1","CAN#:FILESPLITT":"15",
        "CAN#:LISTENOnly":"0","CAN#:BURSTDuration":"20","CAN#:OBD2:EXTADDRessing":"0","CAN#:OBD2:POLLFREQ":"250",
        "CAN#:DBC:Name":"vehicle","CAN#:SAVEGPS":"-1","CAN#:SAVEDIs":"0","CAN#:OBD2:CONFIG":"",
        "CAN#:SENDHEARTbeat":"-1","CAN#:HEARTBEATLENth":"2","CAN#:HEARTBEATMSGID":"1793",
        "CAN#:HEARTBEATDAta":"513","CAN#:SENDCOUNTer":"1","CAN#:COUNTERID":"291"%2},
        "acceptSets":true,"can":{%3})")
        .arg(extra, values, can);
}

// The uplink's values as the device keeps what it is sent.
QString uplink(const QString& group, const QString& signalsText)
{
    // The text starts with a comma because it is meant for the `values` argument of threeBuses.
    // The signals land inside a quoted JSON string, so the quotes of the signal list must arrive
    // already escaped. The group name is a parameter because version 5 is given THINGSBOARD and
    // version 6 DASHBOARD for the same settings.
    return QStringLiteral(R"(,"%1:SERVERurl":"dash.example.test","%1:CLIENTID":"car7",
        "%1:USERNAME":"A1b2C3tok","%1:ACTIVE":"-1","%1:ALLACTive":"0","%1:PUBLISHINTERval":"5",
        "%1:SIGNALS":"%2")")
        .arg(group, signalsText);
}

// Two targets with different addresses, so that a test deleting the first can tell that the second
// moved up.
const char* const kCloud = R"("cloud":[{"url":"https://a.test","interval":60},{"url":"https://b.test","interval":30}])";
// The second sensor has no prefix on purpose, and its address 7 is the one the address checks
// later find already in use.
const char* const kSensors = R"("fdsensors":{"interfaceVersion":"2","sensors":[{"addr":5,"prefix":"N1"},{"addr":7}]})";
// Starts with a comma, as the `extra` replies need. Three analog inputs are announced but only AI0
// has a value here, which is how the form comes to show a dash for the next one.
const char* const kIOBoard = R"(,"IOBOARD:AVAILable?":"1","IOBOARD:DOACTIVE?":"1","IOBoard:AICOUNt?":"3",
    "IOBoard:AOCOUNt?":"2","IOBoard:AI0?":"1.5","IOBoard:SUPPLYVoltage?":"12.1")";
// Also starts with a comma. The names and units carry escaped quotes because the device's reply
// itself contains them.
const char* const kInputs = R"(,"AINput:Count?":"2","AINput1:NAME?":"\"Druck\"","AINput1:SENSor:SCALe?":"2.5",
    "AINput1:SENSor:OFFSet?":"0.5","AINput1:SENSor:UNIT?":"\"bar\"","AINput1:ACTIve?":"1","AINput1:TARA?":"0.25",
    "AINput2:NAME?":"\"Temp\"","AINput2:SENSor:SCALe?":"1","AINput2:SENSor:OFFSet?":"0",
    "AINput2:SENSor:UNIT?":"\"V\"","AINput2:ACTIve?":"0","AINput2:TARA?":"0")";

// The members of a version 5/6 app with every group: uplink (under `group`), sensors, cloud, I/O board.
// Without sensors the device has counter messages instead.
QString allGroups(const QString& group, const QString& extraReplies = {}, bool sensors = true)
{
    // The sensor and cloud constants have no leading comma, unlike the I/O board one, so the
    // commas between them are added here. `extraReplies` is appended as it stands and must bring
    // its own.
    return threeBuses(QString::fromLatin1(kIOBoard) + extraReplies,
        uplink(group, R"(\"Speed;km/h;CAN1;Temp;degC;CAN1\")"),
        dbcMember() + (sensors ? QLatin1Char(',') + QLatin1String(kSensors) : QString()) + QLatin1Char(',')
            + QLatin1String(kCloud));
}

// Holds the form under test together with the scripted prompts it talks to. A test normally calls
// `open`, acts on the widgets, and then looks at the app object, the lines the simulator received
// and the recorded messages.
class CanFormTest : public CanAppTest {
protected:
    // The prompts are installed before a test creates a form, so message and input boxes are
    // recorded and answered from the script instead of waiting for a user.
    void SetUp() override
    {
        CanAppTest::SetUp();
        qz::setPrompts(&prompts);
    }
    // The form goes first, while the prompts, the app and the simulator it may still refer to
    // exist. Only then are the prompts taken out and the base fixture torn down.
    void TearDown() override
    {
        form.reset();
        qz::setPrompts(nullptr);
        CanAppTest::TearDown();
    }

    // Starts the simulator, reads the app through a new form and fills the form.
    template <typename Form, typename App>
    App* open(const QString& members, int version, const QString& id = QStringLiteral("RidEde"))
    {
        // A failed start yields null, and callers check the returned pointer with ASSERT_TRUE
        // before they touch `form`, which is not created in that case.
        App* app = start<App>(members, version, id);
        if (!app)
            return nullptr;
        // The waits have to be shortened before ReadConfig, or the first read would already run
        // with the normal ones.
        tune(app);
        form = std::make_unique<Form>();
        form->SetApp(app);
        // The order is read, prepare, fill: the widgets are filled from what the app object holds,
        // so an earlier fill would show values from before the read. A failed read is recorded but
        // does not stop here.
        EXPECT_TRUE(form->ReadConfig());
        form->BeforeShow();
        form->FillForm();
        return app;
    }
    // A failed cast gives null and skips its line. The checks are separate rather than chained
    // with else, so an app that is an instance of several of these classes gets each of the
    // settings.
    static void tune(TNuvoRidEdeApp* app)
    {
        if (auto* v3 = qobject_cast<TNuvoRidEdeAppV3*>(app))
            v3->SetInfoRetryMs(200);
        if (auto* v4 = qobject_cast<TNuvoRidEdeAppV4*>(app))
            v4->SetSaveSettleMs(20);
        if (auto* v5 = qobject_cast<TNuvoRidEdeAppV5*>(app))
            v5->SetCommandPauseMs(5);
    }

    // The replies of the app port to each query, from received line `from` on (first reply each).
    std::map<QString, QString> replies(int from) const
    {
        // Pairs questions and answers by walking the transcript once. The last received line is
        // kept per connection, because lines of different connections may alternate; the next sent
        // line on the same connection is taken as its answer.
        std::map<QString, QString> out;
        std::map<int, QString> pending;
        int seen = 0;
        for (const auto& l : sim.transcript()) {
            if (l.target != appId)
                continue;
            if (l.dir == QLatin1String("rx")) {
                pending[l.conn] = seen++ >= from ? l.text : QString();
            } else if (l.dir == QLatin1String("tx") && pending.count(l.conn)) {
                const QString q = pending[l.conn];
                // Only questions are kept, and emplace leaves an existing entry alone, which is
                // what makes the first reply win. The error query is left out because its answer
                // depends on what happened before, not on a stored setting.
                if (q.endsWith(QLatin1Char('?')) && !q.startsWith(QLatin1String("SYSTem:ERRor")))
                    out.emplace(q, l.text.trimmed());
                // Dropping the entry makes any further line sent on this connection belong to no
                // question until the next one arrives.
                pending.erase(l.conn);
            }
        }
        return out;
    }

    QStringList messages() const { return prompts.texts(qz::ScriptedPrompts::CallKind::Message); }

    // Declared before `form`, so that it is destroyed after it even if TearDown did not reset the
    // form.
    qz::ScriptedPrompts prompts;
    std::unique_ptr<TFormSetupRidEde> form;
};

// --- round trip

struct RoundTripCase {
    // Becomes the suffix of the test name, so it may contain only letters, digits and underscores.
    const char* name;
    // Selects the form and app classes, which is not always the version the simulator is started
    // with: the locomon row says 5 here but opens its app with version 1.
    int version;
    const char* id;
};

class RoundTrip : public CanFormTest, public ::testing::WithParamInterface<RoundTripCase> { };

// Reads the device, writes everything back without an edit, reads again and compares the two sets
// of replies. A value that the form or app rounds, drops or reformats on its way through shows up
// as a query whose second reply differs from its first.
TEST_P(RoundTrip, UneditedWriteLeavesTheStoreAsItWas)
{
    const RoundTripCase c = GetParam();
    const QString id = QString::fromLatin1(c.id);
    TNuvoRidEdeApp* app = nullptr;
    // Versions 1 to 3 share one form class and are opened through the base app class. From version
    // 4 on each version has its own form, and the replies grow with the groups that form can show.
    switch (c.version) {
    case 1:
    case 2:
    case 3:
        app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), c.version);
        break;
    case 4:
        app = open<TFormSetupRidEdeV4, TNuvoRidEdeAppV4>(threeBuses(QString::fromLatin1(kInputs)), 4);
        break;
    case 5:
        app = id == QLatin1String("locomon")
            ? open<TFormSetupRidEdeV5, TNuvoRidEdeAppV5>(allGroups(QStringLiteral("THINGSBOARD")), 1, id)
            : open<TFormSetupRidEdeV5, TNuvoRidEdeAppV5>(allGroups(QStringLiteral("THINGSBOARD")), 5);
        break;
    case 6:
        app = open<TFormSetupRidEdeV6, TNuvoRidEdeAppV6>(
            allGroups(QStringLiteral("DASHBOARD"), QStringLiteral(R"(,"CAN:GPSFREq?":"0.1")")), 6);
        break;
    }
    // The pointer stays null both when the start failed and for a version the switch does not
    // know.
    ASSERT_TRUE(app);
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(app->BusCount(), 3);
    EXPECT_EQ(form->BusList()->count(), 3);
    // Taken before the write, so this is the state the device reported to the opening read. It is
    // the reference for everything below.
    const std::map<QString, QString> first = replies(0);
    const int beforeWrite = int(received().size());
    prompts.clear();
    ASSERT_TRUE(form->WriteConfig());
    EXPECT_FALSE(form->Modified());
    const QStringList written = received().mid(beforeWrite);
    ASSERT_FALSE(written.isEmpty());
    // The save has to come last, because a setting sent after it would not be part of what was
    // saved.
    EXPECT_EQ(written.last(), "*SAV 0");
    // Whatever restart the write made rebuilt the bus list, and the form shows the new one.
    EXPECT_EQ(form->BusList()->count(), app->BusCount());
    // After a rebuild the selection falls on the first bus, and on nothing when the list is empty.
    // Comparing pointers also shows that the form does not hold on to an object of the old list.
    EXPECT_EQ(form->SelectedBus(), app->BusCount() > 0 ? app->Bus(0) : nullptr);

    const int beforeReread = int(received().size());
    ASSERT_TRUE(app->ReadSettings());
    const std::map<QString, QString> second = replies(beforeReread);
    // Without this check an empty second read would let the loop below pass without comparing
    // anything.
    ASSERT_FALSE(second.empty());
    for (const auto& [query, reply] : second) {
        const auto it = first.find(query);
        // A query asked only in the second read has no earlier reply to compare with.
        if (it == first.end())
            continue;
        EXPECT_EQ(reply.toStdString(), it->second.toStdString()) << query.toStdString();
    }
    EXPECT_TRUE(prompts.unexpected().isEmpty()) << prompts.unexpected().join('|').toStdString();
}

// The last row runs the version 5 form on the locomon app, so both apps that share that form go
// through the same round trip.
INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip,
    ::testing::Values(RoundTripCase { "v1", 1, "RidEde" }, RoundTripCase { "v2", 2, "RidEde" },
        RoundTripCase { "v3", 3, "RidEde" }, RoundTripCase { "v4", 4, "RidEde" }, RoundTripCase { "v5", 5, "RidEde" },
        RoundTripCase { "v6", 6, "RidEde" }, RoundTripCase { "locomon", 5, "locomon" }),
    [](const auto& info) { return std::string(info.param.name); });

// --- visibility by version and log format

struct VisibilityCase {
    // The version and the bus are the input; the flags after them are the expected visibility.
    // `split` stands for the split time button and its box together, `obd` for the OBD2 page and
    // the group box on it.
    const char* name;
    int version;
    int bus; // 0 DBC, 1 binary, 2 OBD2
    bool burst, listenOnly, split, more, pt100, heartbeat, dbcPage, obd;
};

class Visibility : public CanFormTest, public ::testing::WithParamInterface<VisibilityCase> { };

// Every row opens the same three buses and selects one, so a difference between rows can only come
// from the version or from the format of the chosen bus.
TEST_P(Visibility, FollowsVersionAndLogFormat)
{
    const VisibilityCase c = GetParam();
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    ASSERT_TRUE((open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), c.version)));
    form->SelectBus(c.bus);
    // The window is not on screen, so isVisible would be false for every widget. isVisibleTo also
    // takes the parents up to the settings group into account, while isHidden below tells only
    // whether the widget itself is hidden.
    EXPECT_EQ(form->edBurstduration->isVisibleTo(form->SettingsGroup()), c.burst);
    EXPECT_EQ(!form->cbListenOnlyMode->isHidden(), c.listenOnly);
    EXPECT_EQ(!form->rbSaveTime->isHidden(), c.split);
    EXPECT_EQ(!form->tbSplitTime->isHidden(), c.split);
    EXPECT_EQ(!form->gbMore->isHidden(), c.more);
    EXPECT_EQ(!form->gbPT100->isHidden(), c.pt100);
    EXPECT_EQ(form->BusPageVisible("tsHeartbeat"), c.heartbeat);
    EXPECT_EQ(form->BusPageVisible("tsDbc"), c.dbcPage);
    EXPECT_EQ(form->BusPageVisible("tsObd"), c.obd);
    EXPECT_EQ(!form->gbOBD->isHidden(), c.obd);
    // The global group belongs to versions 1 and 2 and does not depend on the selected bus, so it
    // has no column in the table.
    EXPECT_EQ(!form->gbGlobal->isHidden(), c.version < 3);
    EXPECT_TRUE(form->SettingsGroup()->title().endsWith(QStringLiteral("CAN%1").arg(c.bus + 1)));
    // A version 1 app offers only the DBC mode; its binary bus shows no format.
    EXPECT_EQ(form->cbLogFormat->count(), c.version == 1 ? 1 : 3);
    // For version 1 and bus 1 the expected index is -1, no selection, since the only entry is the
    // DBC one; for version 2 and the same bus it is 1.
    EXPECT_EQ(form->cbLogFormat->currentIndex(), c.version == 1 && c.bus > 0 ? -1 : c.bus);
    // Selecting a bus refills the widgets, and that must not be taken for an edit by the user.
    EXPECT_FALSE(form->Modified());
}

// Two rows are easy to misread: version 1 shows no DBC page even for its DBC bus, and version 3
// offers the heartbeat page for DBC and binary buses but not for OBD2.
INSTANTIATE_TEST_SUITE_P(Table, Visibility,
    ::testing::Values(VisibilityCase { "v1_dbc", 1, 0, false, false, false, false, false, false, false, false },
        VisibilityCase { "v1_bin", 1, 1, false, false, false, false, false, false, false, false },
        VisibilityCase { "v1_obd2", 1, 2, false, false, true, false, false, false, false, true },
        VisibilityCase { "v2_dbc", 2, 0, true, true, true, true, true, false, true, false },
        VisibilityCase { "v2_bin", 2, 1, false, true, true, false, false, false, false, false },
        VisibilityCase { "v2_obd2", 2, 2, false, true, true, false, false, false, false, true },
        VisibilityCase { "v3_dbc", 3, 0, true, true, true, true, true, true, true, false },
        VisibilityCase { "v3_bin", 3, 1, false, true, true, false, false, true, false, false },
        VisibilityCase { "v3_obd2", 3, 2, false, true, true, false, false, false, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanFormTest, Version3OnARovikDeviceHasNoTemperatureSensor)
{
    // The reply is swapped inside the finished text, so the search string must match the one in
    // threeBuses exactly. If it did not, the device would keep type 0 and the group would be
    // visible as in the v3_dbc row.
    ASSERT_TRUE((open<TFormSetupRidEde, TNuvoRidEdeApp>(
        threeBuses().replace(QStringLiteral(R"("CAN:DEVICETYpe?":"0")"), QStringLiteral(R"("CAN:DEVICETYpe?":"1")")),
        3)));
    EXPECT_TRUE(form->gbPT100->isHidden());
    EXPECT_FALSE(form->cbPT100TempActiv->isChecked());
    auto* app = form->GetApp();
    for (int i = 0; i < app->BusCount(); ++i)
        EXPECT_FALSE(app->Bus(i)->SavePT100Data());
}

// --- edits and marks

TEST_F(CanFormTest, BusEditsWriteAndMarkByTheirRules)
{
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), 3);
    ASSERT_TRUE(app);
    TNuvoCANBus* bus = app->Bus(0);
    // `stored` reads the value back from the bus object, so each row checks the mark and the
    // stored value separately.
    struct Case {
        const char* name;
        QLineEdit* box;
        const char* text;
        bool marks;
        std::function<bool()> stored;
    };
    // The rows run in order and build on each other. "4x" expects the 42 of the row before it.
    // "1FF" is 511, of which the low eight bits are 255, so "ff" is then the same value and must
    // not mark. "FFFFFFFF" does not fit a signed 32-bit number. The channel name is stored without
    // its surrounding spaces and in the case typed, yet sets no mark.
    const Case cases[] = {
        { "split time does not mark", form->tbSplitTime, "42", false, [&] { return bus->SplitTime() == 42u; } },
        { "split time that is no number is ignored", form->tbSplitTime, "4x", false,
            [&] { return bus->SplitTime() == 42u; } },
        { "heartbeat byte keeps the low 8 bits", form->tbHearbeatByte[0], "1FF", true,
            [&] { return bus->HeartBeatData()[0] == 0xFF; } },
        { "the same byte again marks nothing", form->tbHearbeatByte[0], "ff", false,
            [&] { return bus->HeartBeatData()[0] == 0xFF; } },
        { "identifier with the top bit marks", form->tbHeartBeatMsgID, "FFFFFFFF", true,
            [&] { return bus->HeartBeatCanMessageID() == 0xFFFFFFFFu; } },
        { "identifier that is no number is ignored", form->tbHeartBeatMsgID, "xyz", false,
            [&] { return bus->HeartBeatCanMessageID() == 0xFFFFFFFFu; } },
        { "channel name differing only in case marks nothing", form->tbTempChannelName, " pt100_temperatur ", false,
            [&] { return bus->PT100ChannelName() == "pt100_temperatur"; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so a mark seen afterwards comes from this edit alone.
        form->SetModified(false);
        c.box->setText(QString::fromLatin1(c.text));
        // setText does not emit textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand to reach the form's edit handling.
        emit c.box->textEdited(c.box->text());
        EXPECT_EQ(form->Modified(), c.marks);
        EXPECT_TRUE(c.stored());
    }
    // An edit that changes nothing never takes an earlier mark back.
    form->SetModified(false);
    // Inverting the current state guarantees a change, whatever the device reported.
    form->cbSaveGPSData->setChecked(!form->cbSaveGPSData->isChecked());
    EXPECT_TRUE(form->Modified());
    form->tbTempChannelName->setText(QStringLiteral("PT100_TEMPERATUR"));
    emit form->tbTempChannelName->textEdited(form->tbTempChannelName->text());
    EXPECT_TRUE(form->Modified());
    // Bit rate and file size.
    form->SetModified(false);
    // The device starts with 500000, so this is a real change. The lookup value is unsigned like
    // the bus's own bit rate.
    form->cbBitrate->setCurrentIndex(form->cbBitrate->findData(250000u));
    EXPECT_EQ(bus->BitRate(), 250000u);
    EXPECT_TRUE(form->Modified());
    form->SetModified(false);
    form->rbSaveFileSize->setChecked(true);
    EXPECT_EQ(bus->SplitMode(), qzCanApps::SM_SIZE);
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->edFileSize->isEnabled());
    form->SetModified(false);
    form->edFileSize->setValue(7.3);
    // The box holds a double and the bus a float, and 7.3 has no exact form in either, so the
    // comparison allows for the rounding between them.
    EXPECT_FLOAT_EQ(bus->FileSize(), 7.3f);
    EXPECT_TRUE(form->Modified());
}

TEST_F(CanFormTest, ChoosingObd2ShowsItsPageAndLeavesTheOneFileGroup)
{
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), 2);
    ASSERT_TRUE(app);
    // The fill asked the device for its position.
    EXPECT_TRUE(received().contains("GPS:LOCation? FALSE"));
    // Set directly on the bus, not through the form, so that the check below can only pass if
    // choosing OBD2 clears it.
    app->Bus(1)->SetSaveDataOneAsciiFile(true);
    form->SelectBus(1);
    EXPECT_FALSE(form->BusPageVisible("tsObd"));
    form->cbLogFormat->setCurrentIndex(2);
    EXPECT_EQ(app->Bus(1)->LogFormat(), qzCanApps::LF_OBD2);
    EXPECT_FALSE(app->Bus(1)->SaveDataOneAsciiFile());
    EXPECT_TRUE(form->BusPageVisible("tsObd"));
    EXPECT_FALSE(form->gbOBD->isHidden());
    EXPECT_TRUE(form->Modified());
    // Choosing the format the bus has changes nothing.
    form->SetModified(false);
    form->cbLogFormat->setCurrentIndex(2);
    EXPECT_FALSE(form->Modified());
}

// The three buses have different formats, and still no message appears: the demand for one common
// format, tested further down for version 2, does not apply to version 1.
TEST_F(CanFormTest, Version1AllInOneFileSetsEveryBus)
{
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), 1);
    ASSERT_TRUE(app);
    form->cbSaveAscToOneFile->setChecked(true);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(app->SaveCanMsgToOneASCFile());
    for (int i = 0; i < app->BusCount(); ++i)
        EXPECT_TRUE(app->Bus(i)->SaveDataOneAsciiFile());
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->cbSaveAscToOneFile->isChecked());
}

TEST_F(CanFormTest, AnAsciiBusShowsTheWarningAndBecomesBinary)
{
    // The added format follows the one for the same bus in threeBuses and replaces it; the
    // assertion on LF_ASC below confirms that.
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses({}, QStringLiteral(R"(,"CAN2:FORMAT":"ASC")")), 2);
    ASSERT_TRUE(app);
    ASSERT_EQ(app->Bus(1)->LogFormat(), qzCanApps::LF_ASC);
    // Reading an ASCII bus changes nothing yet. The conversion happens when the bus is selected,
    // and since it alters a setting it marks the form although the user edited nothing.
    EXPECT_FALSE(form->Modified());
    form->SelectBus(1);
    EXPECT_EQ(messages(),
        QStringList({ "Der ASCII-Modus wird nicht mehr unterstützt! Bitte verwenden Sie den Binär-Modus." }));
    EXPECT_EQ(app->Bus(1)->LogFormat(), qzCanApps::LF_RAW_BIN);
    EXPECT_EQ(form->cbLogFormat->currentIndex(), 1);
    EXPECT_TRUE(form->Modified());
}

TEST_F(CanFormTest, TheAllInOneFileBoxWantsOneFormat)
{
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), 2);
    ASSERT_TRUE(app);
    // DBC, binary and OBD2 are mixed here, so the request is refused: the box goes back to
    // unchecked, no bus keeps the flag and no mark is left by the attempt.
    form->cbSaveAscToOneFile->setChecked(true);
    EXPECT_EQ(messages(),
        QStringList({ "Um die Daten aller Busse in eine Datei zu schreiben, \r\nmuss das gleiche Logformat für alle "
                      "ausgewählt werden." }));
    EXPECT_FALSE(form->cbSaveAscToOneFile->isChecked());
    EXPECT_FALSE(app->SaveCanMsgToOneASCFile());
    for (int i = 0; i < app->BusCount(); ++i)
        EXPECT_FALSE(app->Bus(i)->SaveDataOneAsciiFile());
    EXPECT_FALSE(form->Modified());

    // With one format the flag goes to every bus and the global size shows the first bus's size.
    for (int row : { 1, 2 }) {
        // Bus 0 already logs DBC, so moving the other two to index 0 gives all of them the same
        // format.
        form->SelectBus(row);
        form->cbLogFormat->setCurrentIndex(0);
    }
    ASSERT_TRUE(qobject_cast<TNuvoRidEdeAppV2*>(app)->SameLogFormat());
    // Gives the first bus a size that differs from the 2.5 of the others, so the global box can
    // show 3.5 only by taking it from bus 0.
    app->Bus(0)->SetFileSize(3.5f);
    form->cbSaveAscToOneFile->setChecked(true);
    EXPECT_TRUE(app->SaveCanMsgToOneASCFile());
    for (int i = 0; i < app->BusCount(); ++i)
        EXPECT_TRUE(app->Bus(i)->SaveDataOneAsciiFile());
    EXPECT_DOUBLE_EQ(form->edGlobalFileSize->value(), 3.5);
    EXPECT_TRUE(form->Modified());
    // In the other direction the global size is handed to every bus, not just to the first.
    form->edGlobalFileSize->setValue(8.0);
    for (int i = 0; i < app->BusCount(); ++i)
        EXPECT_FLOAT_EQ(app->Bus(i)->FileSize(), 8.0f);
}

// --- DBC upload, OBD2 list, objects replaced under the form

TEST_F(CanFormTest, DbcUploadLeavesTheUsersFileAndSendsAFileCanmatrixReads)
{
    QTemporaryDir dump;
    QTemporaryDir user;
    // The simulator puts the configuration it receives into the dump folder, which is how the test
    // gets at the file as the device sees it.
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses({}, {}, dbcMember(dump.path())), 3);
    ASSERT_TRUE(app);
    // The chosen file is a DBC with another extension, and a file with a DBC name lies next to it.
    // Neither may be moved, renamed or overwritten by the upload.
    const QString chosen = user.filePath("config.txt");
    ASSERT_TRUE(QFile::copy(cantest::fixture("vehicle.dbc"), chosen));
    const QString beside = user.filePath("qzCanConfig.dbc");
    qztest::writeFile(beside, "keep me");
    form->SelectBus(0);
    form->DoDbcUpload(chosen);
    EXPECT_TRUE(QFileInfo(chosen).isFile());
    EXPECT_EQ(qztest::readFile(beside), "keep me");
    EXPECT_TRUE(received().filter(QRegularExpression("^CAN1:DBC:CONFIG '")).size() == 1);
    // The restart goes to the device's own port, not to the app's, so it has to be looked for in
    // the other list of received lines.
    EXPECT_TRUE(deviceReceived().contains("SYST:APPS:RESTart"));
    // The restart rebuilt the list; the form shows the new bus objects.
    ASSERT_EQ(form->BusList()->count(), app->BusCount());
    EXPECT_EQ(form->SelectedBus(), app->Bus(0));
    // The editor shows the configuration the device now holds.
    ASSERT_TRUE(form->DbcEditor()->DbcFile());
    EXPECT_EQ(form->DbcEditor()->DbcFile()->GetMessageCount(), 2);
    QByteArray out, err;
    // An independent parser reads the uploaded file and prints the number of frames and the sum of
    // their signals. The two frames agree with the message count the editor showed above.
    const QString script = QStringLiteral(
        "import sys, canmatrix.formats\n"
        "db = canmatrix.formats.loadp_flat(sys.argv[1], dbcImportEncoding='utf8', dbcImportCommentEncoding='utf8')\n"
        "print(len(db.frames), sum(len(f.signals) for f in db.frames))\n");
    ASSERT_EQ(qztest::runPython(script, { dump.filePath("CAN1.dbc") }, &out, {}, &err), 0) << err.toStdString();
    EXPECT_EQ(out.trimmed(), "2 3");
    EXPECT_TRUE(messages().contains(
        "Die nuvoRIDEde App wurde erfolgreich neugestartet, die Änderungen an den Einstellungen sind nun aktiv."));
}

TEST_F(CanFormTest, UploadWithoutAFileLogsTheError)
{
    ASSERT_TRUE((open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), 3)));
    QTemporaryDir user;
    // The path names no existing file. The form must stop before the upload: it logs an error and
    // sends no configuration.
    form->DoDbcUpload(user.filePath("missing.txt"));
    EXPECT_TRUE(log.at(lml_error).contains("Keine DBC-Konfigurations vorhanden!"));
    EXPECT_TRUE(received().filter(QRegularExpression("DBC:CONFIG '")).isEmpty());
}

TEST_F(CanFormTest, AnObd2EditIsSentWithTheNextWrite)
{
    QFile xml(cantest::fixture("obd2-list.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), 2);
    ASSERT_TRUE(app);
    form->SelectBus(2);
    EXPECT_TRUE(form->BusPageVisible("tsObd"));
    // The bus has no list yet: the editor shows an empty one; a signal added there goes to the bus.
    ASSERT_TRUE(form->OBDEditor()->OBDConfig());
    EXPECT_EQ(form->OBDEditor()->OBDConfig()->GetPIDCount(), 0);
    // The test keeps ownership of this list; the editor is only lent a pointer to it.
    std::unique_ptr<TqzOBDConfigBase> list = TqzOBDConfigBase::LoadFromString(text);
    ASSERT_TRUE(list);
    ASSERT_TRUE(form->OBDEditor()->LoadOBDConfig(list.get()));
    // Loading a list into the editor is not an edit. Only the added signal below marks the form
    // and passes the configuration on to the bus.
    EXPECT_FALSE(form->Modified());
    form->OBDEditor()->AddNewSignal();
    EXPECT_TRUE(form->Modified());
    std::unique_ptr<TqzOBDConfigBase> stored = TqzOBDConfigBase::LoadFromString(app->Bus(2)->OBD_Config());
    ASSERT_TRUE(stored);
    // The one extra entry also shows that the editor worked on its own copy: had `list` itself
    // grown, the two counts would be equal.
    EXPECT_EQ(stored->GetPIDCount(), list->GetPIDCount() + 1);
    const int before = int(received().size());
    ASSERT_TRUE(form->WriteConfig());
    // Exactly one line is expected, and only for the third bus.
    EXPECT_EQ(received().mid(before).filter(QRegularExpression("^CAN3:OBD2:CONFIG '")).size(), 1);
}

TEST_F(CanFormTest, ABadObd2TextLeavesAnEmptyList)
{
    // The reply is a quoted text that is no list. The editor must end up with an empty
    // configuration and no focused entry instead of a null one or remains of the text.
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(
        threeBuses(QStringLiteral(R"(,"CAN3:OBD2:CONFIG?":"\"<not a list\"")")), 2);
    ASSERT_TRUE(app);
    form->SelectBus(2);
    ASSERT_TRUE(form->OBDEditor()->OBDConfig());
    EXPECT_EQ(form->OBDEditor()->OBDConfig()->GetPIDCount(), 0);
    EXPECT_EQ(form->OBDEditor()->FocusedPID(), nullptr);
}

// A read, a restart and an upload each replace the bus list while a bus is chosen; an edit after
// each goes to the new bus (the sanitizer sees any use of the old ones).
TEST_F(CanFormTest, NothingOfAReplacedBusListIsUsed)
{
    QTemporaryDir user;
    auto* app = open<TFormSetupRidEde, TNuvoRidEdeApp>(threeBuses(), 3);
    ASSERT_TRUE(app);
    auto* v3 = qobject_cast<TNuvoRidEdeAppV3*>(app);
    // Chooses a bus, lets `replace` swap the list, then edits three different kinds of control.
    // The assertions inside the callbacks work because those return nothing; a failing one leaves
    // only its callback, not the whole test.
    const auto editAfter = [&](const char* what, const std::function<void()>& replace) {
        SCOPED_TRACE(what);
        form->SelectBus(1);
        replace();
        form->cbListenOnlyMode->setChecked(!form->cbListenOnlyMode->isChecked());
        form->tbSplitTime->setText(QStringLiteral("9"));
        emit form->tbSplitTime->textEdited(QStringLiteral("9"));
        form->cbLogFormat->setCurrentIndex(0);
        // After a replacement the form may have no bus selected, and then there is nothing to
        // compare. If it has one, it must be the app's current object at that index.
        if (TNuvoCANBus* bus = form->SelectedBus())
            EXPECT_EQ(bus, app->Bus(form->SelectedBusIndex()));
    };
    editAfter("read", [&] { ASSERT_TRUE(form->ReadConfig()); });
    // Filled only after the edits, so these reach the form in the state right after a read, when
    // its widgets have not been filled again.
    form->FillForm();
    editAfter("restart", [&] { ASSERT_TRUE(v3->Restart()); });
    EXPECT_EQ(form->BusList()->count(), app->BusCount());
    // The upload selects bus 0 itself, overriding the row chosen by the helper. The copy is made
    // inside the callback because the upload needs an existing file.
    editAfter("upload", [&] {
        const QString file = user.filePath("x.dbc");
        ASSERT_TRUE(QFile::copy(cantest::fixture("vehicle.dbc"), file));
        form->SelectBus(0);
        form->DoDbcUpload(file);
    });
}

// --- version 4

TEST_F(CanFormTest, Version4AnalogPageAndItsReadOnlyRules)
{
    auto* app = open<TFormSetupRidEdeV4, TNuvoRidEdeAppV4>(threeBuses(QString::fromLatin1(kInputs)), 4);
    ASSERT_TRUE(app);
    auto* v4 = static_cast<TFormSetupRidEdeV4*>(form.get());
    EXPECT_TRUE(form->gbGlobal->isHidden());
    EXPECT_TRUE(form->BusPageVisible("tsAnalog"));
    ASSERT_EQ(v4->AnalogList()->rowCount(), 2);
    EXPECT_EQ(v4->AnalogList()->item(1, 1)->text(), "Temp");
    // Turned virtual here because the simulated inputs are not; row 1 then stands for the
    // read-only case and row 0 for the normal one.
    app->AnalogChannels()->Items(1)->SetChannelType(sctVirtualInput);
    struct Case {
        int row;
        const char* property;
        bool readOnly;
    };
    // The channel type is read-only for both kinds. For the virtual input every other property
    // listed is read-only as well, while the normal input still allows its name and scaling to be
    // changed.
    const Case cases[] = { { 0, "ChannelType", true }, { 0, "Name", false }, { 0, "ScalingFactor", false },
        { 1, "ChannelType", true }, { 1, "Name", true }, { 1, "Active", true }, { 1, "Comment", true },
        { 1, "yUnit", true }, { 1, "ScalingFactor", true }, { 1, "Offset", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + c.property);
        // Moving the current cell is what makes the inspector show that channel, so it has to
        // happen before its rows are asked for.
        v4->AnalogList()->setCurrentCell(c.row, 1);
        ASSERT_TRUE(v4->AnalogInspector()->hasRow(QString::fromLatin1(c.property)));
        EXPECT_EQ(v4->AnalogInspector()->isRowReadOnly(QString::fromLatin1(c.property)), c.readOnly);
    }
    // A name edited in the inspector shows in the list and marks the form.
    v4->AnalogList()->setCurrentCell(0, 1);
    // The name is set on the channel directly and the signal sent by hand, which stands in for an
    // edit in the inspector. The signal is what brings the list text and the mark up to date.
    app->AnalogChannels()->Items(0)->SetName(QStringLiteral("Druck2"));
    emit v4->AnalogInspector()->rowEdited(QStringLiteral("Name"));
    EXPECT_EQ(v4->AnalogList()->item(0, 1)->text(), "Druck2");
    EXPECT_TRUE(form->Modified());
}

TEST_F(CanFormTest, Version4WithoutInputsHasNoAnalogPage)
{
    ASSERT_TRUE((open<TFormSetupRidEdeV4, TNuvoRidEdeAppV4>(threeBuses(), 4)));
    EXPECT_FALSE(form->BusPageVisible("tsAnalog"));
}

// --- versions 5 and 6

struct GroupCase {
    // The first three flags describe the device, the last two the pages expected from it.
    const char* name;
    bool cloud, uplink, dbc;
    bool internet, dashboard;
};

class Groups : public CanFormTest, public ::testing::WithParamInterface<GroupCase> { };

TEST_P(Groups, PagesFollowTheGroupsAndTheDbcMode)
{
    const GroupCase c = GetParam();
    // The uplink text brings its leading comma, and an empty string adds nothing to the values, so
    // both branches leave valid JSON.
    QString values = c.uplink ? uplink(QStringLiteral("THINGSBOARD"), R"(\"Speed;km/h;CAN1\")") : QString();
    // CAN1 is the only DBC bus of the three, so making it binary leaves the device without any.
    if (!c.dbc)
        values += QStringLiteral(R"(,"CAN1:FORMAT":"BIN")");
    const QString can = dbcMember() + (c.cloud ? QLatin1Char(',') + QLatin1String(kCloud) : QString());
    auto* app = open<TFormSetupRidEdeV5, TNuvoRidEdeAppV5>(threeBuses({}, values, can), 5);
    ASSERT_TRUE(app);
    EXPECT_EQ(form->PageVisible("tsInternet"), c.internet);
    EXPECT_EQ(form->PageVisible("tsDashboard"), c.dashboard);
    EXPECT_FALSE(form->PageVisible("tsSensors"));
    EXPECT_FALSE(form->PageVisible("tsIOBoard"));
    EXPECT_TRUE(form->gbGlobal->isHidden());
    EXPECT_TRUE(form->gbServer->isHidden());
}

// The internet page needs only the cloud group, but the dashboard page needs both the uplink and a
// DBC bus: with the uplink and no DBC bus it stays hidden.
INSTANTIATE_TEST_SUITE_P(Table, Groups,
    ::testing::Values(GroupCase { "nothing", false, false, true, false, false },
        GroupCase { "cloud", true, false, true, true, false },
        GroupCase { "uplink_with_a_dbc_bus", false, true, true, false, true },
        GroupCase { "uplink_without_a_dbc_bus", false, true, false, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanFormTest, Version5CounterCloudAndDashboard)
{
    // The sensors are left out because a device that has them does not show the counter messages
    // checked first.
    auto* app = open<TFormSetupRidEdeV5, TNuvoRidEdeAppV5>(allGroups(QStringLiteral("THINGSBOARD"), {}, false), 5);
    ASSERT_TRUE(app);
    auto* v5 = static_cast<TFormSetupRidEdeV5*>(form.get());
    // Counter group on the DBC bus.
    EXPECT_FALSE(v5->gbCounter->isHidden());
    // The stored 291 is 256 + 32 + 3, which is 123 in hex. The edit below uses the highest 32-bit
    // value to make sure the identifier is handled as unsigned.
    EXPECT_EQ(v5->tbCounterMsgID->text(), "123");
    v5->tbCounterMsgID->setText(QStringLiteral("FFFFFFFF"));
    emit v5->tbCounterMsgID->textEdited(v5->tbCounterMsgID->text());
    EXPECT_EQ(app->Bus(0)->CounterMessageID(), 0xFFFFFFFFu);
    EXPECT_TRUE(form->Modified());
    form->SelectBus(2);
    EXPECT_TRUE(v5->gbCounter->isHidden());
    // Different from versions 2 and 3, where the listen-only box stays visible for an OBD2 bus.
    EXPECT_TRUE(form->cbListenOnlyMode->isHidden());

    // Cloud targets.
    ASSERT_EQ(v5->lbCloud->count(), 2);
    // The labels count from zero, so the second entry carries the number 1.
    EXPECT_EQ(v5->lbCloud->item(1)->text(), "Cloud-Service 1");
    EXPECT_EQ(v5->edCloudUrl->text(), "https://a.test");
    form->SetModified(false);
    // The first target is selected at this point. Deleting it must leave the second one selected,
    // with its address in the edit box.
    v5->DeleteCloudTarget();
    EXPECT_TRUE(log.at(lml_warning).filter("Cloud-Eintrages").isEmpty());
    ASSERT_EQ(v5->lbCloud->count(), 1);
    EXPECT_EQ(v5->edCloudUrl->text(), "https://b.test");
    v5->AddCloudTarget();
    EXPECT_EQ(v5->lbCloud->count(), 2);
    EXPECT_TRUE(form->Modified());

    // Dashboard: masked token, the signal page follows "all signals", checks write and mark.
    EXPECT_EQ(v5->tbThingsboardUsername->echoMode(), QLineEdit::Password);
    EXPECT_EQ(v5->tbThingsboardUsername->text(), "A1b2C3tok");
    ASSERT_EQ(v5->tlSignals->rowCount(), app->ThingsboardSignals()->Count());
    // The uplink text holds two signals of three fields each, and the steps below use rows 0 and
    // 1, so fewer rows must stop the test here.
    ASSERT_GE(v5->tlSignals->rowCount(), 2);
    v5->cbThingsboardAllSignals->setChecked(true);
    EXPECT_FALSE(qz::apps::namedPageVisible(v5->pcDashboard, QStringLiteral("tsDashboardSignals")));
    v5->cbThingsboardAllSignals->setChecked(false);
    EXPECT_TRUE(qz::apps::namedPageVisible(v5->pcDashboard, QStringLiteral("tsDashboardSignals")));
    form->SetModified(false);
    // Starts from a known state: with every signal off, the check on row 1 and the toggle on row 0
    // can each only switch something on.
    v5->SelectAllSignals(false);
    EXPECT_FALSE(app->ThingsboardSignals()->Items(0)->Active());
    EXPECT_TRUE(form->Modified());
    form->SetModified(false);
    v5->tlSignals->item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(app->ThingsboardSignals()->Items(1)->Active());
    EXPECT_TRUE(form->Modified());
    v5->tlSignals->selectRow(0);
    v5->ToggleSelectedSignals();
    EXPECT_TRUE(app->ThingsboardSignals()->Items(0)->Active());
    EXPECT_EQ(v5->tlSignals->item(0, 0)->checkState(), Qt::Checked);
    // The form is still marked as modified here, and in that state it does not agree to being
    // closed.
    EXPECT_FALSE(form->CanClose());
}

TEST_F(CanFormTest, SensorAddressesAreChecked)
{
    auto* app = open<TFormSetupRidEdeV5, TNuvoRidEdeAppV5>(allGroups(QStringLiteral("THINGSBOARD")), 5);
    ASSERT_TRUE(app);
    auto* v5 = static_cast<TFormSetupRidEdeV5*>(form.get());
    ASSERT_EQ(v5->lbSensors->count(), 2);
    v5->lbSensors->setCurrentRow(1);
    EXPECT_EQ(v5->lbSensors->currentItem()->text(), "FD-Sensor: 7");
    // Removes the sensor from the visible list only. The app's own list keeps its entry, which is
    // why its count is still 2 in the loop below.
    v5->DeleteSensor();
    EXPECT_EQ(v5->lbSensors->count(), 1);
    EXPECT_TRUE(form->Modified());
    struct Case {
        const char* input;
        const char* error;
    };
    // 256 and -1 lie just outside the range 0 to 255. Address 7 belongs to the sensor just deleted
    // in the form and is still refused, because the app's list continues to hold it.
    const Case cases[] = { { "abc", "Sensor-Adresse ist keine Zahl!" },
        { "256", "Sensor-Adresse darf nur eine Zahl zwischen 0 und 255 sein!" },
        { "-1", "Sensor-Adresse darf nur eine Zahl zwischen 0 und 255 sein!" },
        { "7", "Sensor-Adresse wird bereits verwendet!" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        prompts.clear();
        // The answer has to be queued before AddSensor asks for the address, and after the clear,
        // which starts each round with an empty message list.
        prompts.answerInput(QString::fromLatin1(c.input));
        v5->AddSensor();
        EXPECT_EQ(messages(), QStringList({ QString::fromUtf8(c.error) }));
        EXPECT_EQ(app->FDSensorList()->Count(), 2);
    }
    prompts.clear();
    prompts.answerInput(QStringLiteral("9"));
    form->SetModified(false);
    v5->AddSensor();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(v5->lbSensors->count(), 2);
    // Index 2 follows from the deleted sensor keeping its place: the app's list now holds 5, 7 and
    // 9, while the form shows two of them.
    EXPECT_EQ(app->FDSensorList()->Items(2)->Status(), qzCanApps::fdNEW);
    EXPECT_TRUE(form->Modified());
    // A prefix edit marks the sensor new and the form modified.
    v5->lbSensors->setCurrentRow(0);
    form->SetModified(false);
    v5->edSensorPrefix->setText(QStringLiteral(" Nord "));
    // Setting the text does not finish an edit, so the signal is sent by hand. The surrounding
    // spaces are removed before the prefix is stored.
    emit v5->edSensorPrefix->editingFinished();
    EXPECT_EQ(app->FDSensorList()->Items(0)->Prefix(), "Nord");
    EXPECT_EQ(app->FDSensorList()->Items(0)->Status(), qzCanApps::fdNEW);
    EXPECT_TRUE(form->Modified());
    // A prefix still being typed is taken by ReadForm (before a write or a save); an unedited
    // box takes nothing.
    form->SetModified(false);
    form->ReadForm();
    EXPECT_FALSE(form->Modified());
    // No signal is sent this time, so the new prefix exists only in the box until ReadForm fetches
    // it.
    v5->edSensorPrefix->setText(QStringLiteral("Süd"));
    form->ReadForm();
    EXPECT_EQ(app->FDSensorList()->Items(0)->Prefix(), "Süd");
    EXPECT_TRUE(form->Modified());
}

TEST_F(CanFormTest, AnalogOutputsStayWithinTenVolts)
{
    auto* app = open<TFormSetupRidEdeV5, TNuvoRidEdeAppV5>(allGroups(QStringLiteral("THINGSBOARD")), 5);
    ASSERT_TRUE(app);
    auto* v5 = static_cast<TFormSetupRidEdeV5*>(form.get());
    EXPECT_TRUE(form->PageVisible("tsIOBoard"));
    EXPECT_EQ(v5->lbAnalogIn[0]->text(), "1.50");
    EXPECT_EQ(v5->lbPowerSupply->text(), "12.10");
    EXPECT_EQ(v5->lbAnalogIn[1]->text(), "-"); // no number from the board
    EXPECT_DOUBLE_EQ(v5->edAnalogOut[0]->maximum(), 10.0);
    form->SetModified(false);
    // Just above the limit, and called directly because the box itself stops at 10. The value is
    // refused and no output command may reach the device.
    v5->SaveAnalogOut(0, 10.01);
    EXPECT_EQ(messages(), QStringList({ "1. analoger Ausgang konnte nicht gesetzt werden!" }));
    EXPECT_TRUE(received().filter(QRegularExpression("^IOB\\w*:AO\\d")).isEmpty());
    prompts.clear();
    v5->SaveAnalogOut(1, 10.0);
    // The message shows the value in the desktop's number form; the command always carries ".".
    EXPECT_EQ(messages(),
        QStringList({ QStringLiteral("2. analoger Ausgang auf \"10") + qz::FormatSettings::current().DecimalSeparator
            + QStringLiteral("00\" V gesetzt!") }));
    // The command counts outputs from zero and the message from one, so index 1 is AO1 on the wire
    // and the second output in the text. The limit itself, 10.0, is allowed.
    EXPECT_TRUE(received().contains("IOB:AO1 10.00"));
    // "DO aktiv?" acts on the device at once.
    ASSERT_TRUE(v5->cbDOActive->isChecked());
    v5->cbDOActive->setChecked(false);
    EXPECT_TRUE(received().contains("IOBOARD:DOACTIVE 0"));
    EXPECT_FALSE(app->IOBoard()->DOActive());
    // Neither the outputs nor this switch wait for the next write, so there is nothing left to
    // save and no mark is set.
    EXPECT_FALSE(form->Modified());
}

// The version 6 form sends the settings the version 5 form sends, but for the uplink's group name
// (and its place in the write) and the GPS rate; the reads of the two differ in their order.
TEST_F(CanFormTest, Version6WritesAsVersion5ButForItsGroupAndGpsRate)
{
    QStringList common[2];
    QStringList uplinkLines[2];
    for (int v : { 5, 6 }) {
        SCOPED_TRACE(v);
        // The branches yield pointers to different classes, so the first is cast to the common
        // base to give the conditional expression one type.
        TNuvoRidEdeApp* app = v == 5
            ? static_cast<TNuvoRidEdeApp*>(
                open<TFormSetupRidEdeV5, TNuvoRidEdeAppV5>(allGroups(QStringLiteral("THINGSBOARD"), {}, false), 5))
            : open<TFormSetupRidEdeV6, TNuvoRidEdeAppV6>(
                allGroups(QStringLiteral("DASHBOARD"), QStringLiteral(R"(,"CAN:GPSFREq?":"1")"), false), 6);
        ASSERT_TRUE(app);
        const int before = int(received().size());
        ASSERT_TRUE(form->WriteConfig());
        // Each line is taken by value because the replacement below changes it in place.
        for (QString line : received().mid(before)) {
            // Questions are skipped because the two versions read in a different order, and the
            // GPS rate because only version 6 sends it.
            if (line.startsWith(QLatin1String("CAN:GPSFREq")) || line.contains(QLatin1Char('?')))
                continue;
            // The group is renamed to the version 5 name, so the lines can be compared as text.
            // They are kept apart from the rest because the two versions send them at different
            // places in the write.
            if (line.startsWith(QLatin1String("THINGSBOARD:")) || line.startsWith(QLatin1String("DASHBOARD:")))
                uplinkLines[v - 5] << line.replace(QLatin1String("DASHBOARD"), QLatin1String("THINGSBOARD"));
            else
                common[v - 5] << line;
        }
        // The form and the simulator of this round must be gone before the next `open` starts a
        // device of the other version.
        form.reset();
        sim.stop();
    }
    // Joining the lines compares their order as well as their content.
    EXPECT_EQ(common[0].join('\n').toStdString(), common[1].join('\n').toStdString());
    EXPECT_EQ(uplinkLines[0].join('\n').toStdString(), uplinkLines[1].join('\n').toStdString());
    // Makes sure the comparison above did not succeed merely because both lists were empty.
    EXPECT_TRUE(uplinkLines[0].contains("THINGSBOARD:SERVERURL dash.example.test"));
}

TEST_F(CanFormTest, AFormRefusesAnAppOfAnotherVersion)
{
    auto* app = start<TNuvoRidEdeAppV5>(threeBuses(), 5);
    ASSERT_TRUE(app);
    // Handing over the app is accepted; the refusal comes when the form is filled. It works in
    // both directions, for a form newer than the app and for an older one.
    TFormSetupRidEdeV6 v6;
    v6.SetApp(app);
    EXPECT_THROW(v6.FillForm(), qz::Exception);
    TFormSetupRidEdeV4 v4;
    v4.SetApp(app);
    EXPECT_THROW(v4.FillForm(), qz::Exception);
}

// --- registry

TEST(CanFormRegistry, RowsSixToTenKeepTheirOrderWhateverTheRegistrationOrder)
{
    // Both orders must give the same rows, so callers need not care which set of forms is
    // registered first.
    for (bool canFirst : { true, false }) {
        qz::forms::SettingsFormRegistry r;
        if (canFirst)
            registerCanForms(r);
        registerSeismicForms(r);
        if (!canFirst)
            registerCanForms(r);
        QStringList rows;
        for (const auto& row : r.rows())
            rows << QStringLiteral("%1 %2 %3").arg(row.row).arg(row.appClass, row.formClass);
        // Row 5 is absent from both sets, and the gap stays: the numbers come from the
        // registrations and are not reassigned by position.
        EXPECT_EQ(rows.join('|').toStdString(),
            "2 TNuvoDezOdiApp11 TFormSetupDezodiV9|3 TNuvoDezOdiApp9 TFormSetupDezodiV9|"
            "4 TNuvoDezOdiApp TFormSetupDezodi|6 TNuvoRidEdeAppV6 TFormSetupRidEdeV6|"
            "7 TNuvoRidEdeAppV5 TFormSetupRidEdeV5|8 TNuvoSarvikLocoMonApp TFormSetupRidEdeV5|"
            "9 TNuvoRidEdeAppV4 TFormSetupRidEdeV4|10 TNuvoRidEdeApp TFormSetupRidEde");
        TNuvoRidEdeAppV6 v6;
        TNuvoRidEdeAppV5 v5;
        TNuvoSarvikLocoMonApp loco;
        TNuvoRidEdeAppV4 v4;
        TNuvoRidEdeAppV3 v3;
        EXPECT_EQ(r.formClassFor(&v6), "TFormSetupRidEdeV6");
        EXPECT_EQ(r.formClassFor(&v5), "TFormSetupRidEdeV5");
        // This app has a row of its own and shares the form class with version 5.
        EXPECT_EQ(r.formClassFor(&loco), "TFormSetupRidEdeV5");
        EXPECT_EQ(r.formClassFor(&v4), "TFormSetupRidEdeV4");
        // There is no row for version 3, so its app gets the form registered for the base class in
        // row 10, while the newer versions must be matched by their own rows instead.
        EXPECT_EQ(r.formClassFor(&v3), "TFormSetupRidEde");
        // Also creates the forms, since a right class name alone does not show that the factory
        // behind the row builds that class. Each form is destroyed at the end of its statement.
        EXPECT_TRUE(qobject_cast<TFormSetupRidEdeV6*>(r.makeFor(&v6, nullptr).get()));
        EXPECT_TRUE(qobject_cast<TFormSetupRidEdeV5*>(r.makeFor(&loco, nullptr).get()));
    }
}

} // namespace
