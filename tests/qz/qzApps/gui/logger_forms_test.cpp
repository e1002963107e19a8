// The settings pages of the Kolvane logger, the drives logger and the valve monitoring against the
// device simulator (and the real sshd for the file side): an unedited write leaves the device as
// it was, edits reach the app and the device, failed writes are reported, the firmware upload
// lands in the device folder and is installed, and the day's "torque.csv" fills the event table.

#include "../core/more/firmware_folder.h"
#include "base/qzUtils.h"
#include "more_form_fixture.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzApps/core/qzNuvoWendalVmsApp.h"
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"
#include "qz/qzApps/gui/qzLoggerFormParts.h"
#include "qz/qzApps/gui/qzLoggerFormsRegister.h"
#include "qz/qzApps/gui/qzVirtualChannelsPage.h"
#include "qz/qzApps/gui/vrkFormSetupKolvaneSettings.h"
#include "qz/qzApps/gui/vrkFormSetupWendalVmsSettings.h"
#include "qz/qzApps/gui/vrkFormSetupZaveridavSettings.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "support/sshd/sshServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

// Runs the settings pages of three logger apps and compares the page, the app object and the
// device. With a simulated device, open() reads the settings through the page, fills it and
// expects it unmarked; a test then edits widgets, calls WriteConfig and looks at the lines sent
// and at the device's answers. Calling received() hands over the lines since its last call, so a
// call with its result dropped separates reading from writing. File cases start an sshd and call
// serveFiles before open(). Cases without a device put app and page on the stack.
class LoggerFormTest : public moretest::MoreFormTest {
protected:
    // The default locale belongs to the whole process, and the valve tests switch it to German.
    // Setting it back keeps later tests from formatting and parsing numbers with a comma.
    void TearDown() override
    {
        form.reset();
        QLocale::setDefault(QLocale::c());
        MoreFormTest::TearDown();
    }
    // The form over the app: read through the form and filled.
    template <typename Form> Form* open(TNuvoApp* app)
    {
        // The fixture keeps the page through its base class pointer, so the concrete pointer is
        // taken first. The caller must not delete it, and it ends with the next open() or with
        // TearDown.
        auto f = std::make_unique<Form>();
        Form* raw = f.get();
        form = std::move(f);
        raw->SetApp(app);
        EXPECT_TRUE(raw->ReadConfig());
        raw->BeforeShow();
        raw->FillForm();
        // Filling changes the widgets by code. None of those changes may count as an edit, or an
        // untouched page would look modified.
        EXPECT_FALSE(raw->Modified());
        return raw;
    }
    // Puts the question to the device itself, so the answer does not come from values the app has
    // stored.
    QString query(TNuvoApp* app, const char* q) { return app->Send(QString::fromLatin1(q)); }
    // Serves the device's files from a real sshd on loopback.
    void serveFiles(qztest::SshServer& ssh) { moretest::serveFiles(*device, ssh); }
};

// --- Kolvane

TEST_F(LoggerFormTest, KolvaneUneditedWriteLeavesTheDeviceAsItWas)
{
    auto* app = start<TNuvoKolvaneApp>("kolvane", 1);
    ASSERT_TRUE(app);
    auto* f = open<TFormSetupKolvane>(app);
    EXPECT_EQ(f->SampleRate()->currentText(), "4000");
    EXPECT_EQ(f->Duration()->value(), 10);
    EXPECT_TRUE(f->StartCondition(0)->isChecked());
    EXPECT_FALSE(f->SensorSupply()->isChecked());
    ASSERT_EQ(f->Channels()->count(), 8);
    EXPECT_EQ(f->Channels()->item(7)->text(), "Kanal8");
    EXPECT_FALSE(f->PageVisible(QStringLiteral("tsOutput")));
    EXPECT_FALSE(f->PageVisible(QStringLiteral("tsStorage")));
    // Drops the lines sent while the page was being read, so the next call returns those of the
    // write.
    received();
    EXPECT_TRUE(f->WriteConfig());
    EXPECT_FALSE(f->Modified());
    const QStringList writes = received();
    EXPECT_TRUE(writes.contains("MEAS:SAMP 4000")) << writes.join('|').toStdString();
    EXPECT_TRUE(writes.contains("TRIGger:RECOrdtime 10"));
    EXPECT_TRUE(writes.contains("TRIGger:READyfromhost 0"));
    // Asked again after the write: rate, duration and start condition are what they were when the
    // page was opened.
    EXPECT_EQ(query(app, "MEASure:SAMPle?"), "4000");
    EXPECT_EQ(query(app, "TRIGger:RECOrdtime?"), "10");
    EXPECT_EQ(query(app, "TRIGger:READyfromhost?"), "0");
    // The page shows a rate and the app holds an interval: 4000 per second is 1 / 4000 = 0.00025
    // s.
    EXPECT_DOUBLE_EQ(app->SampleRate(), 0.00025);
}

TEST_F(LoggerFormTest, KolvaneEditsReachTheAppAndTheDevice)
{
    auto* app = start<TNuvoKolvaneApp>("kolvane", 1);
    ASSERT_TRUE(app);
    auto* f = open<TFormSetupKolvane>(app);
    // This page passes edits to the app at once: 1000 per second arrives as an interval of 0.001 s
    // before anything is written. The drives page below waits for WriteConfig instead.
    f->SampleRate()->setCurrentText(QStringLiteral("1000"));
    EXPECT_DOUBLE_EQ(app->SampleRate(), 0.001);
    EXPECT_TRUE(f->Modified());
    f->Duration()->setValue(25);
    f->SensorSupply()->setChecked(true);
    f->StartCondition(1)->setChecked(true);
    EXPECT_EQ(app->MeasurementDuration(), 25);
    EXPECT_TRUE(app->SensorSupply());
    EXPECT_EQ(app->StartCondition(), qzKolvane::smscDevice);
    received();
    EXPECT_TRUE(f->WriteConfig());
    const QStringList writes = received();
    // One line for each of the four edits: rate, duration, sensor supply and start condition.
    // Their order is not checked.
    for (const char* line : { "MEAS:SAMP 1000", "TRIGger:RECOrdtime 25", "MEASure:DIN:GNDMode (@ 3),STRONG-PULL-UP",
             "TRIGger:READyfromhost 1" })
        EXPECT_TRUE(writes.contains(QLatin1String(line))) << line;
    EXPECT_EQ(query(app, "MEASure:SAMPle?"), "1000");
}

TEST_F(LoggerFormTest, KolvaneFailedWriteIsReportedAndStaysModified)
{
    // The simulator answers the duration command with ERR, which makes the write fail partway.
    auto* app = start<TNuvoKolvaneApp>("kolvane", 1, R"({"replies":{"TRIGger:RECOrdtime":"ERR"}})");
    ASSERT_TRUE(app);
    auto* f = open<TFormSetupKolvane>(app);
    // Differs from the 10 the device starts with; the same value would change nothing and leave
    // the page unmarked.
    f->Duration()->setValue(20);
    ASSERT_TRUE(f->Modified());
    received();
    EXPECT_FALSE(f->WriteConfig());
    EXPECT_TRUE(f->Modified());
    const QStringList writes = received();
    EXPECT_TRUE(writes.contains("TRIGger:READyfromhost 0")); // sent whatever came before
    EXPECT_TRUE(writes.filter("GNDMode").isEmpty()); // the chain stopped
    EXPECT_FALSE(log.at(lml_error).isEmpty());
}

TEST_F(LoggerFormTest, RateListChoosesTheFirstRateNotBelowTheInterval)
{
    // The interval is turned into a rate and the first listed rate that reaches it is taken.
    // 0.0003 s is about 3333 per second, so 4000 at index 4 is chosen, and 1 / 3 s gets the lowest
    // at index 0. 0.0001 s would need 10000, more than the list offers, and gives -1, as do zero
    // and negative intervals.
    const struct {
        double interval;
        int index;
    } cases[] = { { 0.00025, 4 }, { 0.0003, 4 }, { 0.004, 0 }, { 1.0 / 8000, 5 }, { 0.0001, -1 }, { 0, -1 }, { -1, -1 },
        { 1.0 / 3, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(qz::apps::loggerRateIndexFor(c.interval), c.index) << c.interval;
    // Text that is no number counts as 1 and not as 0, so an interval taken as 1 / rate stays
    // finite.
    EXPECT_EQ(qz::apps::loggerRateOf(QStringLiteral("abc")), 1.0);

    // A loaded interval of 0 selects nothing and is not turned into a rate.
    TNuvoKolvaneApp app;
    app.SetSampleRate(0);
    TFormSetupKolvane f;
    f.SetApp(&app);
    f.FillForm();
    EXPECT_EQ(f.SampleRate()->currentIndex(), -1);
    EXPECT_EQ(app.SampleRate(), 0);
    EXPECT_FALSE(f.FirmwareButton()->isEnabled()); // no device
}

TEST_F(LoggerFormTest, KolvaneComputedChannelsAreAddedAndDeleted)
{
    // The app is declared before the page, so the page is destroyed first and does not outlive the
    // app it shows. The other tests with local objects keep the same order.
    TNuvoKolvaneApp app;
    TFormSetupKolvane f;
    f.SetApp(&app);
    f.FillForm();
    qz::apps::VirtualChannelsPage* panel = f.VirtualChannels();
    // A new channel gets a numbered name, appears in the list and becomes the inspector's object
    // at once, which is also what the delete button acts on later.
    panel->addButton()->click();
    ASSERT_EQ(app.VirtualChannels()->Count(), 1);
    EXPECT_EQ(app.VirtualChannels()->Items(0)->Name(), "Virtual1");
    EXPECT_EQ(panel->list()->item(0)->text(), "Virtual1");
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(panel->channelInspector()->object(), app.VirtualChannels()->Items(0));

    // A new calculation type brings its parameters into the parameter panel.
    auto* vc = qobject_cast<TNuvoVirtualChannel*>(app.VirtualChannels()->Items(0));
    ASSERT_TRUE(vc);
    vc->SetCalculationType(qzDevices::svtButterworthLowpass);
    // The type was set on the channel directly, past the inspector, so the test sends the signal
    // that a real edit would have caused.
    emit panel->channelInspector()->rowEdited(QStringLiteral("CalculationType"));
    // Lets queued events run before the parameter panel is looked at.
    QApplication::processEvents();
    EXPECT_EQ(panel->paramInspector()->object(), vc->Params());
    EXPECT_TRUE(panel->paramInspector()->hasRow(QStringLiteral("CutOffFreq")));

    // The mark is cleared before each deletion, so the check after it shows what that click alone
    // did.
    f.SetModified(false);
    panel->deleteButton()->click(); // the chosen one
    EXPECT_EQ(app.VirtualChannels()->Count(), 0);
    EXPECT_EQ(panel->list()->count(), 0);
    EXPECT_TRUE(f.Modified());
    f.SetModified(false);
    panel->deleteButton()->click(); // nothing chosen: nothing happens
    EXPECT_FALSE(f.Modified());
}

TEST_F(LoggerFormTest, KolvaneFirmwareUploadLandsInTheDeviceFolderAndIsInstalled)
{
    qztest::SshServer ssh;
    // Has to run before start(), because the text it returns is part of what the simulated device
    // is started with. An empty text means the server could not be set up.
    const std::string members = moretest::startFirmwareFolder(ssh);
    ASSERT_FALSE(members.empty());
    auto* app = start<TNuvoKolvaneApp>("kolvane", 1, "{}", members.c_str());
    ASSERT_TRUE(app);
    serveFiles(ssh);
    auto* f = open<TFormSetupKolvane>(app);
    ASSERT_TRUE(f->FirmwareButton()->isEnabled());

    // Cancelled: nothing happens.
    f->FirmwareButton()->click();
    EXPECT_TRUE(prompts.texts(qz::ScriptedPrompts::CallKind::Message).isEmpty());

    // The blanks in the name check that the path is uploaded unchanged and stands in quotes in the
    // install command.
    const QString fw = folder.filePath("kolvane fw 2.bin");
    qztest::writeFile(fw, "firmware bytes");
    prompts.clear();
    prompts.answerFile(fw);
    f->FirmwareButton()->click();
    // Two prompts in this order: the file dialog, then the result box.
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[0].title, "Firmware Datei auswählen");
    EXPECT_EQ(qztest::readFile(ssh.root() + "/sdi/kolvane fw 2.bin"), "firmware bytes");
    const QStringList installs = sim.received(QStringLiteral("K1")).filter(QStringLiteral("INSTALL:FILE"));
    EXPECT_EQ(installs, QStringList({ R"(SYST:APPS:INSTALL:FILE "/sdi/kolvane fw 2.bin")" }));
    EXPECT_EQ(prompts.calls()[1].messageKind, qz::MessageKind::Information);
    EXPECT_EQ(prompts.calls()[1].text, "Update erfolgreich. Gerät wird automatisch neu gestartet");
    EXPECT_FALSE(device->Connected()); // the device restarts

    // A file that cannot be uploaded: no install, the error box, the device stays connected.
    ASSERT_TRUE(device->TryToConnect());
    prompts.clear();
    prompts.answerFile(folder.filePath("missing.bin"));
    f->FirmwareButton()->click();
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message), QStringList({ "Update nicht erfolgreich!" }));
    EXPECT_EQ(prompts.calls().last().messageKind, qz::MessageKind::Error);
    // Still the one install command of the first upload: a failed upload must not lead to another.
    EXPECT_EQ(sim.received(QStringLiteral("K1")).filter(QStringLiteral("INSTALL:FILE")).size(), 1);
    EXPECT_TRUE(device->Connected());
}

// --- drives logger

TEST_F(LoggerFormTest, DrivesPageTakesBackOnlyWhatChanged)
{
    auto* app = start<TNuvoZaveriDavApp>("zaveridav", 1);
    ASSERT_TRUE(app);
    // Both values are ones the page cannot show exactly: the rate falls between two list entries,
    // and the duration has a fraction. Taking the shown values back would turn 0.0003 into
    // 0.00025.
    app->SetSampleRate(0.0003); // 3333 Hz: shown as "4000"
    app->SetMeasurementDuration(12.5);
    auto* f = open<TFormSetupZaveridav>(app);
    EXPECT_EQ(f->SampleRate()->currentText(), "4000");
    EXPECT_EQ(f->ChannelPanel()->list()->count(), 2);
    received();
    EXPECT_TRUE(f->WriteConfig()); // unedited: the app keeps its values
    EXPECT_DOUBLE_EQ(app->SampleRate(), 0.0003);
    EXPECT_DOUBLE_EQ(app->MeasurementDuration(), 12.5);
    // An unedited page sends no line starting with TRIG or MEAS, unlike the Kolvane page, which
    // sends its settings on every write tested here.
    EXPECT_TRUE(received().filter(QRegularExpression(QStringLiteral("^(TRIG|MEAS)"))).isEmpty());
    EXPECT_EQ(query(app, "TRIGger:READyfromhost?"), "0");

    f->SampleRate()->setCurrentText(QStringLiteral("1000"));
    f->Duration()->setValue(30);
    f->StartCondition(1)->setChecked(true);
    f->SensorSupply()->setChecked(true);
    EXPECT_TRUE(f->Modified());
    EXPECT_DOUBLE_EQ(app->SampleRate(), 0.0003); // not before the apply step
    EXPECT_TRUE(f->WriteConfig());
    EXPECT_DOUBLE_EQ(app->SampleRate(), 0.001);
    EXPECT_EQ(app->MeasurementDuration(), 30);
    EXPECT_EQ(app->StartCondition(), qzZaveriDav::smscDevice);
    EXPECT_TRUE(app->SensorSupply());
    // Empties the record, so the exact comparison below sees the line of the start alone. The
    // start condition chosen on the page travels with it.
    received();
    EXPECT_TRUE(app->StartOnDevice());
    EXPECT_EQ(received(), QStringList({ "TRIGger:READyfromhost 1" }));
}

// The two panels differ: adding a computed channel changes the app but leaves the page unmarked,
// while renaming a device channel marks it.
TEST_F(LoggerFormTest, DrivesComputedChannelsDoNotMarkThePageButChannelEditsDo)
{
    TNuvoZaveriDavApp app;
    TFormSetupZaveridav f;
    f.SetApp(&app);
    f.FillForm();
    f.VirtualChannels()->addButton()->click();
    EXPECT_EQ(app.VirtualChannels()->Count(), 1);
    EXPECT_FALSE(f.Modified());
    f.ChannelPanel()->list()->setCurrentRow(1);
    ASSERT_EQ(f.ChannelPanel()->inspector()->object(), app.Channels()->Items(1));
    app.Channels()->Items(1)->SetName(QStringLiteral("Strom"));
    // The name was set on the channel itself, so the signal is sent by hand; it is what makes the
    // panel rewrite the list entry and mark the page.
    emit f.ChannelPanel()->inspector()->rowEdited(QStringLiteral("Name"));
    EXPECT_EQ(f.ChannelPanel()->list()->item(1)->text(), "Strom");
    EXPECT_TRUE(f.Modified());
}

// --- valve monitoring

TEST_F(LoggerFormTest, ValveUneditedWriteLeavesTheDeviceAsItWas)
{
    // Has to be set before the page is filled, because the fields are formatted with the default
    // locale: 85.5 then reads "85,5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* app = start<TNuvoWendalVmsApp>("wendalvalve", 1);
    ASSERT_TRUE(app);
    auto* f = open<TFormSetupWendalVms>(app);
    EXPECT_EQ(f->ValveField("TQCLimit")->text(), "85,5");
    EXPECT_EQ(f->ValveField("VALPretrigger")->text(), "1,5");
    EXPECT_EQ(f->ValveField("SNPTime")->text(), "0,4");
    EXPECT_EQ(f->DeviceName()->text(), device->DeviceName());
    EXPECT_EQ(f->EventDate()->date(), QDate::currentDate());
    ASSERT_EQ(f->ChannelPanel()->list()->count(), 2);
    EXPECT_EQ(f->ChannelPanel()->list()->item(1)->text(), "Antrieb");

    const QStringList settingsQueries { "WENDAL:VALPRetrigger?", "WENDAL:VALPOsttrigger?", "WENDAL:ALMPRetrigger?",
        "WENDAL:ALMPOsttrigger?", "WENDAL:TQSTime?", "WENDAL:TQETime?", "WENDAL:SNPTime?", "WENDAL:TQCLimit?",
        "WENDAL:TQOLimit?", "AINput1:RANGe:WARNing?", "AINput2:RANGe:ALARming?", "AINput2:RANGe:CODE?", "AINput2:NAME?",
        "AINput2:SENSor:SCALe?" };
    // Takes the answers before the write, to be compared with the same questions afterwards. The
    // received() call that follows drops these queries from the record.
    QStringList before;
    for (const QString& q : settingsQueries)
        before << app->Send(q);
    received();
    EXPECT_TRUE(f->WriteConfig());
    EXPECT_FALSE(f->Modified());
    // The blank after the name singles out commands with a value, since a query ends in "?". Nine
    // writes match the nine WENDAL settings queried above.
    EXPECT_EQ(received().filter(QRegularExpression(QStringLiteral("^WENDAL:[A-Za-z]+ "))).size(), 9);
    QStringList after;
    for (const QString& q : settingsQueries)
        after << app->Send(q);
    EXPECT_EQ(after, before);
}

TEST_F(LoggerFormTest, ValveFieldsShowEveryDigitAndWriteBackExactly)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Two values that a short number format would spoil: the first is too small for six decimals,
    // the second has 15 significant digits. An unedited write must return both digit for digit.
    auto* app = start<TNuvoWendalVmsApp>(
        "wendalvalve", 1, R"({"values":{"WENDAL:TQSTime":"0.0000015","WENDAL:SNPTime":"123456.789012345"}})");
    ASSERT_TRUE(app);
    auto* f = open<TFormSetupWendalVms>(app);
    EXPECT_EQ(f->ValveField("TQSTime")->text(), "0,0000015");
    EXPECT_EQ(f->ValveField("SNPTime")->text(), "123456,789012345");
    received();
    EXPECT_TRUE(f->WriteConfig());
    const QStringList writes = received();
    EXPECT_TRUE(writes.contains("WENDAL:TQSTime 0.0000015"));
    EXPECT_TRUE(writes.contains("WENDAL:SNPTime 123456.789012345"));
}

TEST_F(LoggerFormTest, ValveFieldsParseTheUsersLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* app = start<TNuvoWendalVmsApp>("wendalvalve", 1, R"({"replies":{"WENDAL:TQSTime":"ERR"}})");
    ASSERT_TRUE(app);
    auto* f = open<TFormSetupWendalVms>(app);
    // In the German locale the comma is the decimal sign and the dot groups thousands, so
    // "1.234,5" is 1234.5. The limit of 150 is cut to 100, and "abc" counts as 0.
    const struct {
        const char* property;
        const char* text;
        double value;
    } cases[] = { { "TQCLimit", "90,25", 90.25 }, { "TQOLimit", "150", 100 }, { "TQETime", "abc", 0 },
        { "ALMPOsttrigger", "1.234,5", 1234.5 }, { "TQSTime", "0,75", 0.75 } };
    for (const auto& c : cases) {
        // Cleared for each case, so every field has to set the mark itself, even the one with
        // unreadable text.
        f->SetModified(false);
        // Emptied first because insert() adds to what is there, and the field still shows the
        // loaded value.
        f->ValveField(c.property)->setText({});
        f->ValveField(c.property)->insert(QString::fromUtf8(c.text)); // as typed
        EXPECT_DOUBLE_EQ(app->property(c.property).toDouble(), c.value) << c.property;
        EXPECT_TRUE(f->Modified()) << c.property;
    }
    received();
    EXPECT_FALSE(f->WriteConfig()); // "WENDAL:TQSTime" refused: the write failed
    EXPECT_TRUE(f->Modified());
    const QStringList writes = received();
    // An edited value goes out with six decimals. The limit typed as 150 is sent as the 100 the
    // app made of it.
    EXPECT_TRUE(writes.contains("WENDAL:TQCLimit 90.250000"));
    EXPECT_TRUE(writes.contains("WENDAL:TQOLimit 100.000000")); // sent after the refused one
}

TEST_F(LoggerFormTest, ValveEventsOfADayFillTheTable)
{
    qztest::SshServer ssh;
    ASSERT_TRUE(ssh.start()) << ssh.error().toStdString();
    // Writes one day's file under a folder named after the date, for example
    // "/sde/data_20260301/torque.csv". The lambda returns nothing because a fatal gtest check
    // needs a void function; such a failure leaves just the lambda.
    const auto put = [&](const char* day, const QByteArray& text) {
        const QString dir = ssh.root() + QStringLiteral("/sde/data_%1").arg(QLatin1String(day));
        ASSERT_TRUE(QDir().mkpath(dir));
        qztest::writeFile(dir + QStringLiteral("/torque.csv"), text);
    };
    // The three files differ in form: CR LF line ends with decimal commas and a quoted field, a
    // header alone, and a shorter header with plain line feeds.
    put("20260301",
        "Zeit;Ventil;Anlaufmoment;Endmoment\r\n2026-03-01 08:00:00;V1;12,5;\"3;4\"\r\n"
        "2026-03-01 09:30:00;V2;11,0;2,0\r\n");
    put("20260302", "Datum;Andere;Spalten\n");
    put("20260303", "Zeit;X\n2026-03-03 10:00:00;1\n");
    auto* app = start<TNuvoWendalVmsApp>("wendalvalve", 1);
    ASSERT_TRUE(app);
    serveFiles(ssh);
    auto* f = open<TFormSetupWendalVms>(app);
    QTableWidget* table = f->Events();
    EXPECT_EQ(table->columnCount(), 0); // filling shows nothing

    // Changing the date is enough to fetch and show that day's file; no button is involved.
    f->EventDate()->setDate(QDate(2026, 3, 1));
    ASSERT_EQ(table->columnCount(), 4); // the header's
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Zeit");
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "Endmoment");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "2026-03-01 08:00:00");
    // Splitting at each ";" gives this line five parts for four columns, so "4\"" has no column
    // and the fourth cell ends at "\"3".
    EXPECT_EQ(table->item(0, 3)->text(), "\"3"); // quotes are not treated: "3;4" splits
    EXPECT_EQ(table->item(1, 1)->text(), "V2");
    // Browsing the events is no edit of the settings.
    EXPECT_FALSE(f->Modified());

    // Header only: no rows, and the columns of the first file stay.
    f->EventDate()->setDate(QDate(2026, 3, 2));
    EXPECT_EQ(table->rowCount(), 0);
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Zeit");

    f->EventDate()->setDate(QDate(2026, 3, 3));
    ASSERT_EQ(table->rowCount(), 1);
    // The line has two parts, which go into the first two of the four columns that are still
    // there.
    EXPECT_EQ(table->item(0, 1)->text(), "1");

    // A day without a file: the table is empty, no copy of another day shows up.
    EXPECT_FALSE(qobject_cast<TFormSetupWendalVms*>(form.get())->ShowEvents(QDate(2026, 3, 4)));
    EXPECT_EQ(table->rowCount(), 0);
    // A copy left in the temporary folder could be taken for the file of a day that has none.
    EXPECT_FALSE(QFile::exists(qz::GetProcessTempDir() + QStringLiteral("torque.csv")));
}

TEST_F(LoggerFormTest, ValveEventsWithoutADeviceOnlyEmptyTheTable)
{
    TNuvoWendalVmsApp app;
    TFormSetupWendalVms f;
    f.SetApp(&app);
    f.FillForm();
    EXPECT_TRUE(f.DeviceName()->text().isEmpty());
    // Rows are put in by hand, so an empty table afterwards is the work of ShowEvents.
    f.Events()->setColumnCount(1);
    f.Events()->setRowCount(3);
    EXPECT_FALSE(f.ShowEvents(QDate(2026, 3, 1)));
    EXPECT_EQ(f.Events()->rowCount(), 0);
}

// --- registration

TEST(LoggerFormsRegistry, RowsOfBothEditors)
{
    // The two editors number their rows separately: TNuvoKolvaneApp is row 1 in one and row 2 in
    // the other, so a row number means nothing without its registry.
    qz::forms::SettingsFormRegistry device, config;
    registerLoggerForms(device, config);
    const auto classes = [](const qz::forms::SettingsFormRegistry& r) {
        QStringList out;
        for (const auto& row : r.rows())
            out << QStringLiteral("%1 %2 %3").arg(row.row).arg(row.appClass, row.formClass);
        return out;
    };
    EXPECT_EQ(classes(device),
        QStringList({ "1 TNuvoKolvaneApp TFormSetupKolvane", "5 TNuvoZaveriDavApp TFormSetupZaveridav",
            "13 TNuvoWendalVmsApp TFormSetupWendalVms" }));
    EXPECT_EQ(classes(config),
        QStringList({ "1 TNuvoKolvaneApp2 TFormSetupKolvane", "2 TNuvoKolvaneApp TFormSetupKolvane",
            "4 TNuvoZaveriDavApp TFormSetupZaveridav", "11 TNuvoWendalVmsApp TFormSetupWendalVms" }));
    TNuvoKolvaneApp2 kolvane2;
    // The device registry has no row naming TNuvoKolvaneApp2, yet it still answers with the
    // Kolvane page.
    EXPECT_EQ(device.formClassFor(&kolvane2), "TFormSetupKolvane");
    TNuvoZaveriDavApp drives;
    // The page is made without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<TBaseSettingsForm> page = config.makeFor(&drives, nullptr);
    ASSERT_TRUE(page);
    EXPECT_TRUE(qobject_cast<TFormSetupZaveridav*>(page.get()));
}

} // namespace
