// The seismic logger settings form of main versions 9 and later against the simulated device: an
// unedited round trip leaves the device's store as it was, the pages follow the version and the
// connection, edits write the app at once, and the buttons that talk to the device do so.

#include "../core/seismic_fixture.h"
#include "base/qzSignals.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzMathParameterColumns.h"
#include "qz/qzApps/gui/qzSeismicFormsRegister.h"
#include "qz/qzApps/gui/qzVirtualChannelsPage.h"
#include "qz/qzApps/gui/vrkFormDlgPeakLevel.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettings.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettingsV9.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace {

using namespace seismictest;

// Shows the app in the old form as the app editor does: BeforeShow, then FillForm.
void fill(TFormSetupDezodi& form, TNuvoApp* app)
{
    // The app has to be set before the two calls that follow, since both work on the app the form
    // holds. Nothing is read from a device here, so the form shows whatever the app object
    // contains at this moment, which suits apps that were never connected.
    form.SetApp(app);
    form.BeforeShow();
    form.FillForm();
}

// The same after reading the app through the form; false (nothing shown) when the read fails.
[[nodiscard]] bool readAndFill(TFormSetupDezodi& form, TNuvoApp* app)
{
    // Reading goes through the form and not through the app, so the form's own handling of a read
    // is part of what is exercised. On failure the function returns before BeforeShow and
    // FillForm, and a caller that went on would be looking at an unfilled form; hence the
    // assertion at the call sites.
    form.SetApp(app);
    if (!form.ReadConfig())
        return false;
    form.BeforeShow();
    form.FillForm();
    return true;
}

// The host document: its tool bar "Messung" and its curve view's refresh.
class Host : public QMainWindow {
    Q_OBJECT
public:
    // Q_INVOKABLE puts the method into the meta-object, so it can be called by name through a
    // plain QWidget pointer, without knowledge of this class. The counter lets a test demand an
    // exact number of refreshes.
    Q_INVOKABLE void UpdateCurveView() { ++curveUpdates; }
    int curveUpdates = 0;
};

// Fixture for the newer form: it adds a host window with a tool bar, scripted answers in place of
// message boxes, and the form itself. The form keeps plain pointers to the app and the host, so it
// has to go before either of them.
class SeismicFormTest : public SeismicTest {
protected:
    void SetUp() override
    {
        SeismicTest::SetUp();
        // With scripted prompts in place a question or message returns at once and is recorded, so
        // no test waits for a user. The pointer refers to a member of this fixture and has to be
        // taken back in TearDown before that member dies.
        qz::setPrompts(&prompts);
        // The host is the parent of the bar and deletes it, so the fixture keeps a plain pointer
        // and must not delete the bar itself.
        bar = new QToolBar(QStringLiteral("Messung"), &host);
        bar->setObjectName(QStringLiteral("barMeasure"));
        host.addToolBar(bar);
    }
    void TearDown() override
    {
        // The form is destroyed first, while the app it points to, the host and the prompts still
        // exist. The base class is torn down last because the fixture's SetUp built it first.
        form.reset();
        qz::setPrompts(nullptr);
        SeismicTest::TearDown();
    }
    // Connects an app of the version, reads it through the form and fills it.
    TNuvoDezOdiApp9* open(const nlohmann::json& s, int version)
    {
        // A failed connection gives null, and the form is then not created. Callers therefore
        // assert on the result before they touch the form.
        TNuvoDezOdiApp9* app = connect<TNuvoDezOdiApp9>(s, version);
        if (!app)
            return nullptr;
        form = std::make_unique<TFormSetupDezodiV9>();
        form->SetApp(app);
        form->SetOwnerForm(&host);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function that returns a pointer. A failed read is reported and the form is
        // filled all the same.
        EXPECT_TRUE(form->ReadConfig());
        form->BeforeShow();
        form->FillForm();
        return app;
    }
    TNuvoDezOdiApp9* open(int version) { return open(scenario(version), version); }

    qz::ScriptedPrompts prompts;
    Host host;
    QToolBar* bar = nullptr;
    std::unique_ptr<TFormSetupDezodiV9> form;
};

class RoundTrip : public SeismicFormTest, public ::testing::WithParamInterface<int> { };

// Reads the device, writes the unedited form back, reads again and compares the two readings query
// by query. A field that the form rounds, reformats or drops on its way through the widgets shows
// up as a changed reply.
TEST_P(RoundTrip, UneditedWriteLeavesTheStoreAsItWas)
{
    const int version = GetParam();
    // The mark is taken before the app connects, so the first list of exchanges covers the
    // complete reading. The second mark is taken after the write, which keeps the written commands
    // out of the second list.
    const int beforeRead = receivedCount();
    TNuvoDezOdiApp9* app = open(version);
    ASSERT_TRUE(app);
    const std::vector<Exchange> first = exchanges(beforeRead);
    EXPECT_FALSE(form->Modified());
    EXPECT_TRUE(form->WriteConfig());
    EXPECT_FALSE(form->Modified());
    const int beforeReread = receivedCount();
    ASSERT_TRUE(app->ReadSettings());
    std::vector<Exchange> second = exchanges(beforeReread);
    // The form's own queries at fill time (stream mode, GPS) are not settings.
    std::vector<Exchange> firstSettings;
    // The second reading calls the app directly and has no form filling in it. Without this filter
    // the first list would hold additional queries and the two could not be compared position by
    // position.
    for (const Exchange& e : first)
        if (!e.first.startsWith(QLatin1String("GPS:")) && !e.first.startsWith(QLatin1String("MEAS:"))
            && !e.first.startsWith(QLatin1String("SYSTem:ERRor?")))
            firstSettings.push_back(e);
    QStringList a, b;
    for (const Exchange& e : firstSettings)
        a << e.first;
    for (const Exchange& e : second)
        b << e.first;
    // The joined query lists are compared first, so a missing or additional query appears as a
    // readable text difference. The ASSERT also protects the loop below, which indexes the first
    // list with positions of the second and would run past its end if the lengths differed.
    ASSERT_EQ(a.join(QLatin1Char('\n')).toStdString(), b.join(QLatin1Char('\n')).toStdString());
    for (std::size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(firstSettings[i].first, second[i].first);
        // Just the reply is exempt from the comparison; that the query was sent, and at the same
        // place, has been checked by the line above. The old form's round trip makes the same
        // exception.
        if (second[i].first == QLatin1String("TRIGger:ACTion?"))
            continue;
        // Both replies pass through normalReply, so what counts is the normalised reply and not
        // the raw text. The query is added to the failure output because the index alone would not
        // tell which setting changed.
        EXPECT_EQ(normalReply(firstSettings[i].second), normalReply(second[i].second)) << second[i].first.toStdString();
    }
}

// The lambda turns the parameter into the test's suffix, so version 9 is reported as v9 and not by
// its position in the list.
INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip, ::testing::Values(9, 11, 12, 14),
    [](const auto& info) { return "v" + std::to_string(info.param); });

// What one version is expected to show: internet and seedlink are the visibility of pages, daily
// that of a single input box.
struct PageCase {
    int version;
    bool internet, daily, seedlink;
};

class Pages : public SeismicFormTest, public ::testing::WithParamInterface<PageCase> { };

TEST_P(Pages, FollowTheVersionAndTheConnection)
{
    const PageCase c = GetParam();
    TNuvoDezOdiApp9* app = open(c.version);
    ASSERT_TRUE(app);
    EXPECT_EQ(form->PageVisible(QStringLiteral("tsInternet")), c.internet);
    EXPECT_EQ(form->PageVisible(QStringLiteral("tsSeedlink")), c.seedlink);
    // isHidden tells whether the widget itself was hidden. isVisible would be of no use here,
    // because the form is not shown on screen and its children would report false whatever the
    // version.
    EXPECT_EQ(!form->DailyFileLength()->isHidden(), c.daily);
    EXPECT_TRUE(form->PageVisible(QStringLiteral("tsDiagnose")));
    EXPECT_TRUE(form->PageVisible(QStringLiteral("tsScript")));
    EXPECT_EQ(
        form->Pages()->tabText(form->Pages()->indexOf(form->findChild<QWidget*>(QStringLiteral("tsCalculation")))),
        "Berechnung (Vorschau)");
}

// Version 9 has the Internet page alone, 11 has none of the three, 12 brings the daily file
// length, and 14 keeps that and adds the Seedlink page. A row that is wrong for one version fails
// under that version's own name.
INSTANTIATE_TEST_SUITE_P(Versions, Pages,
    ::testing::Values(PageCase { 9, true, false, false }, PageCase { 11, false, false, false },
        PageCase { 12, false, true, false }, PageCase { 14, false, true, true }),
    [](const auto& info) { return "v" + std::to_string(info.param.version); });

// The app is created directly and has no connection, so the diagnosis page must be absent, while
// the rest of the form fills and remains unmodified.
TEST_F(SeismicFormTest, AnOfflineAppShowsNoDiagnosis)
{
    TNuvoDezOdiApp12 offline;
    // Declared after the app, so it is destroyed before the app it points to. The other tests with
    // local apps and forms keep the same order.
    TFormSetupDezodiV9 f;
    f.SetApp(&offline);
    f.BeforeShow();
    f.FillForm();
    EXPECT_FALSE(f.PageVisible(QStringLiteral("tsDiagnose")));
    EXPECT_FALSE(f.Modified());
    // Changing the page asks the host to scroll back to the top.
    QStringList fired;
    // The receiver is created after FillForm, so signals sent while filling are not counted. The
    // list comparison then demands exactly one command for one page change, and a second scroll
    // request would fail as well.
    TqzSignalReceiver receiver(QStringLiteral("test"), QStringLiteral("EditDeviceForm"));
    receiver.SignalEvent = [&](const QString& cmd) { fired << cmd; };
    f.Pages()->setCurrentWidget(f.findChild<QWidget*>(QStringLiteral("tsTrigger")));
    EXPECT_EQ(fired, QStringList { "ResteScrollBoxPositionToZero" });
}

TEST_F(SeismicFormTest, DevicePagesStayHiddenAndTheOfflineChannelCountRebuildsTheTable)
{
    TNuvoDezOdiApp9* app = open(9);
    ASSERT_TRUE(app);
    for (const char* page : { "tsDevice", "tsStorage", "tsStorageProposal", "tsStorageSettings" })
        EXPECT_FALSE(form->PageVisible(QString::fromLatin1(page))) << page;
    // With the device pages hidden, the channel page is the one in front. A hidden page left as
    // the current one would fail here.
    EXPECT_EQ(form->Pages()->currentWidget()->objectName(), "tsChannels");
    EXPECT_TRUE(form->OfflineGroup()->isHidden()); // connected
    EXPECT_EQ(form->StorageInterval()->value(), app->StorageInterval());

    TNuvoDezOdiApp12 offline;
    TFormSetupDezodiV9 f;
    f.SetApp(&offline);
    f.BeforeShow();
    f.FillForm();
    EXPECT_FALSE(f.OfflineGroup()->isHidden());
    EXPECT_EQ(f.ChannelCount()->value(), offline.GetChannelCount());
    EXPECT_FALSE(f.Modified());
    // setValue emits its signal synchronously, so the app's count and the table's row number can
    // be checked right after it. Modified was false just before, which ties the later true to this
    // edit.
    f.ChannelCount()->setValue(6);
    EXPECT_EQ(offline.GetChannelCount(), 6);
    EXPECT_EQ(f.ChannelTable()->rowCount(), 6);
    EXPECT_TRUE(f.Modified());
    // The list index is translated into a rate: index 2, the third entry, has to give 5000 in the
    // app.
    f.SampleRate()->setCurrentIndex(2);
    EXPECT_EQ(offline.SampleRate(), 5000);
    // The new value is set relative to the present one, so it is a change whatever the default is.
    // The app is compared with what the box holds afterwards and not with the sum, so a limit in
    // the box would not upset the check.
    f.StorageInterval()->setValue(offline.StorageInterval() + 5);
    EXPECT_EQ(offline.StorageInterval(), f.StorageInterval()->value());
}

TEST_F(SeismicFormTest, SeedlinkPageShowsTheDeviceSettings)
{
    // open returns the type of version 9, and the Seedlink settings need the class of version 14.
    // The cast gives null both for a failed connection and for another class, so one assertion
    // covers both.
    auto* app = qobject_cast<TNuvoDezOdiApp14*>(open(14));
    ASSERT_TRUE(app);
    const TNuvoDezOdiSeedlinkSettings& seed = *app->SeedlinkSettings();
    auto* config = form->findChild<QsciScintilla*>(QStringLiteral("edSeedConfig"));
    ASSERT_TRUE(config);
    // The expected text contains an umlaut on purpose of the check: a configuration decoded with
    // the wrong character set would still match in its first line but not in the station name.
    EXPECT_EQ(config->text(), QStringLiteral("[seedlink]\nstation=\u00dcB01\n"));
    EXPECT_TRUE(config->isReadOnly());
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edSeedScale"))->text(), "1.5e-06");
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edSeedGnsName"))->text(), seed.GnsChannelName());
    EXPECT_EQ(form->findChild<QTableWidget*>(QStringLiteral("tblSeedChannelNames"))->rowCount(),
        int(seed.ChannelNames().size()));
    EXPECT_FALSE(form->Modified());
}

// The Internet page of either form over an app with at least two cloud services: each row shows
// its own service, filling and choosing rows write nothing, edits go to the chosen service only,
// and coming back to the page chooses the first row again.
template <typename Form> void checkInternetPage(Form& form, TNuvoCloudServices* services)
{
    // Row 1 is edited and row 0 is watched, so two services are the least this needs. In a helper
    // the ASSERT leaves the helper alone; the calling test goes on but is marked as failed.
    ASSERT_GE(services->Count(), 2);
    // The addresses are copied before the form is touched, so a form that writes one service's
    // address into another while filling is caught by comparing with these copies.
    QStringList addresses;
    for (int k = 0; k < services->Count(); ++k)
        addresses << services->Items(k)->ServerAddr();
    form.FillForm(); // a second fill sets the URL box again, and must not write it into a service
    form.CloudTable()->setCurrentCell(1, 0);
    EXPECT_EQ(form.CloudUrl()->text(), addresses.at(1));
    for (int k = 0; k < services->Count(); ++k)
        EXPECT_EQ(services->Items(k)->ServerAddr(), addresses.at(k)) << k;
    EXPECT_FALSE(form.Modified());

    const bool active = services->Items(1)->Activated();
    // The switch is flipped relative to its present state, so the check works from either start.
    // The rule behind it is that an active service has its address and interval locked: if the
    // service was active, both boxes are now enabled, otherwise both are disabled.
    form.CloudActive()->setChecked(!active);
    EXPECT_EQ(services->Items(1)->Activated(), !active);
    EXPECT_EQ(form.CloudUrl()->isEnabled(), !active);
    EXPECT_EQ(form.CloudInterval()->isEnabled(), !active);
    EXPECT_TRUE(form.Modified());
    form.CloudUrl()->setText(QStringLiteral("https://127.0.0.1/neu"));
    // QLineEdit emits textEdited for input by the user but not for setText, so the signal is sent
    // by hand to stand for typing. That also works on a disabled box, so the edit below does not
    // depend on the state left by the switch.
    emit form.CloudUrl()->textEdited(form.CloudUrl()->text());
    form.CloudInterval()->setValue(17);
    EXPECT_EQ(services->Items(1)->ServerAddr(), "https://127.0.0.1/neu");
    EXPECT_EQ(services->Items(1)->LifeInterval(), 17);
    EXPECT_EQ(services->Items(0)->ServerAddr(), addresses.at(0));

    // The detour over another page is needed because choosing the page that is already current
    // emits no change. On the return the boxes are refilled from row 0, and the last line checks
    // that this refill did not write the edited address into service 0.
    form.Pages()->setCurrentWidget(form.template findChild<QWidget*>(QStringLiteral("tsTrigger")));
    form.Pages()->setCurrentWidget(form.template findChild<QWidget*>(QStringLiteral("tsInternet")));
    EXPECT_EQ(form.CloudTable()->currentRow(), 0);
    EXPECT_EQ(form.CloudUrl()->text(), addresses.at(0));
    EXPECT_EQ(services->Items(0)->ServerAddr(), addresses.at(0));
}

// Runs the shared check on the newer form. Version 9 is used because it is the version in the page
// table above that has the Internet page.
TEST_F(SeismicFormTest, InternetPageEditsTheChosenServiceOnly)
{
    TNuvoDezOdiApp9* app = open(9);
    ASSERT_TRUE(app);
    EXPECT_TRUE(form->PageVisible(QStringLiteral("tsInternet")));
    checkInternetPage(*form, app->CloudServices());
}

TEST_F(SeismicTest, OldFormInternetPageEditsTheChosenServiceOnly)
{
    // The template argument names the class through which the app is used, here the one with
    // CloudServices, while the number selects the version that is connected. The two need not be
    // equal.
    auto* app = connect<TNuvoDezOdiApp5>(6);
    ASSERT_TRUE(app);
    TFormSetupDezodi form;
    ASSERT_TRUE(readAndFill(form, app));
    EXPECT_TRUE(form.PageVisible(QStringLiteral("tsInternet")));
    checkInternetPage(form, app->CloudServices());
}

// Without a list of services the same boxes edit the server fields of the app directly and the
// table is hidden. Here setText alone has to reach the app, with no textEdited sent by hand.
TEST_F(SeismicTest, OldFormInternetPageBelowVersionFiveEditsTheServerFields)
{
    TNuvoDezOdiApp* app = connect<TNuvoDezOdiApp>(4);
    ASSERT_TRUE(app);
    TFormSetupDezodi form;
    ASSERT_TRUE(readAndFill(form, app));
    EXPECT_TRUE(form.CloudTable()->isHidden());
    EXPECT_EQ(form.CloudUrl()->text(), "https://127.0.0.1/in");
    EXPECT_TRUE(form.CloudActive()->isChecked());
    EXPECT_EQ(form.CloudInterval()->value(), 15);
    EXPECT_FALSE(form.Modified());
    form.CloudUrl()->setText(QStringLiteral("https://127.0.0.1/neu"));
    EXPECT_EQ(app->ServerURL(), "https://127.0.0.1/neu");
    form.CloudActive()->setChecked(false);
    // Switching the transfer off leaves the address locked, the opposite of the service list,
    // where the boxes are locked while the service is active.
    EXPECT_FALSE(app->ServerCommunicationEnable());
    EXPECT_FALSE(form.CloudUrl()->isEnabled());
    EXPECT_TRUE(form.Modified());
}

TEST_F(SeismicTest, OldFormHidesTheInternetPageFromDeviceManagerTen)
{
    // Version 6 shows the Internet page in the test further up. The second argument, 10, is the
    // difference here and has to be enough to hide it.
    TNuvoDezOdiApp* app = connect<TNuvoDezOdiApp>(6, 10);
    ASSERT_TRUE(app);
    TFormSetupDezodi form;
    ASSERT_TRUE(readAndFill(form, app));
    EXPECT_FALSE(form.PageVisible(QStringLiteral("tsInternet")));
}

// Takes one computed channel through its life on an app without a device: created by the button,
// given a type, renamed, deleted. After the steps the list and the two inspectors are checked
// against the app's own collection, which is where the data lives.
TEST(SeismicOldForm, ComputedChannelsAreAddedTypedRenamedAndDeleted)
{
    TNuvoDezOdiApp6 app;
    TFormSetupDezodi form;
    fill(form, &app);
    qz::apps::VirtualChannelsPage* page = form.VirtualChannels();
    EXPECT_EQ(page->list()->count(), 0);
    form.findChild<QPushButton*>(QStringLiteral("btnNewVirtualChannel"))->click();
    ASSERT_EQ(app.VirtualChannels()->Count(), 1);
    EXPECT_EQ(app.VirtualChannels()->Items(0)->Name(), "Virtual1");
    EXPECT_EQ(page->list()->currentItem()->text(), "Virtual1");
    EXPECT_TRUE(form.Modified());
    EXPECT_EQ(page->channelInspector()->row(QStringLiteral("CalculationType")).caption, "Berechnung");

    // A calculation type brings its parameters into the second inspector.
    auto* type = qobject_cast<QComboBox*>(page->channelInspector()->editor(QStringLiteral("CalculationType")));
    ASSERT_TRUE(type);
    // The entry is found by its stored enum value and not by position, so the order of the entries
    // in the box is free to change.
    type->setCurrentIndex(type->findData(int(qzDevices::svtButterworthLowpass)));
    auto* vc = qobject_cast<TNuvoVirtualChannel*>(app.VirtualChannels()->Items(0));
    ASSERT_EQ(vc->CalculationType(), qzDevices::svtButterworthLowpass);
    EXPECT_EQ(type->currentText(), "Butterworth Tiefpass");
    ASSERT_TRUE(page->parameterInspector()->hasRow(QStringLiteral("CutOffFreq")));
    EXPECT_EQ(page->parameterInspector()->row(QStringLiteral("CutOffFreq")).caption, "Grenzfrequenz");
    EXPECT_EQ(page->parameterInspector()->row(QStringLiteral("Order")).caption, "Ordnung");
    type->setCurrentIndex(type->findData(int(qzDevices::svtButterworthBandpass)));
    // Changing the type has to replace the parameter rows and not add to them: the band-pass
    // brings the upper cut-off frequency, and the low-pass row must be gone.
    EXPECT_TRUE(page->parameterInspector()->hasRow(QStringLiteral("CutOffFreqUpper")));
    EXPECT_FALSE(page->parameterInspector()->hasRow(QStringLiteral("CutOffFreq")));

    auto* name = qobject_cast<QLineEdit*>(page->channelInspector()->editor(QStringLiteral("Name")));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("Summe"));
    // setText clears the modified flag of a QLineEdit, and emitting editingFinished does not set
    // it. It is therefore set by hand, as typing would do, so that a handler which looks at the
    // flag takes the text as an edit.
    name->setModified(true);
    emit name->editingFinished();
    EXPECT_EQ(page->list()->item(0)->text(), "Summe");

    // Earlier steps have already set the flag. Clearing it here ties the final check to the
    // deletion alone.
    form.SetModified(false);
    form.findChild<QPushButton*>(QStringLiteral("btnDeleteVirtualChannel"))->click();
    EXPECT_EQ(app.VirtualChannels()->Count(), 0);
    EXPECT_EQ(page->list()->count(), 0);
    EXPECT_EQ(page->parameterInspector()->rowCount(), 0);
    EXPECT_TRUE(form.Modified());
}

// One row of expectations for a function: operation is the index in the function box, editable
// covers the three parameter columns, wholeFirst marks a first parameter that is a whole number,
// and minimumThird is the lowest value its third editor accepts.
struct ParameterCase {
    const char* name;
    int operation;
    QStringList captions;
    bool editable[3];
    bool wholeFirst;
    double minimumThird;
};

TEST(SeismicOldForm, ParameterColumnsFollowTheFunctionOfTheRow)
{
    TNuvoDezOdiApp6 app;
    app.SetAnalogInputCount(4);
    TFormSetupDezodi form;
    fill(form, &app);
    // Two rows are needed because the table has one header for both, so the captions can describe
    // just one row's function at a time.
    form.AddMathFunction();
    form.AddMathFunction();
    QTableWidget* t = form.MathTable();
    // Columns 2 to 4 hold the three parameters, which is why the parameter number p is turned into
    // column 2 + p further down.
    const auto captions = [t] {
        return QStringList { t->horizontalHeaderItem(2)->text(), t->horizontalHeaderItem(3)->text(),
            t->horizontalHeaderItem(4)->text() };
    };
    // Neighbouring cases have different indexes, so from one case to the next the box really
    // changes and emits its signal. COPY follows BP, which checks that captions and edit flags
    // return to their defaults after a function that uses the three parameters.
    const ParameterCase cases[] = {
        { "INT", 5, { "Parameter 1", "Parameter 2", "Parameter 3" }, { false, false, false }, false, 0 },
        { "STAMLTA", 3, { "STA-Zeit", "LTA-Zeit", "Parameter 3" }, { true, true, false }, false, 0 },
        { "STADLTA", 4, { "STA-Zeit", "LTA-Zeit", "Parameter 3" }, { true, true, false }, false, 0 },
        { "HP", 6, { "Ordnung", "Eckfrequenz", "Parameter 3" }, { true, true, false }, true, 0 },
        { "TP", 7, { "Ordnung", "Eckfrequenz", "Parameter 3" }, { true, true, false }, true, 0 },
        { "BP", 8, { "Ordnung", "Mittelfrequenz", "Bandbreite" }, { true, true, true }, true, 0.01 },
        { "COPY", 0, { "Parameter 1", "Parameter 2", "Parameter 3" }, { false, false, false }, false, 0 },
    };
    for (const ParameterCase& c : cases) {
        auto* op = qobject_cast<QComboBox*>(t->cellWidget(1, 1));
        ASSERT_TRUE(op);
        op->setCurrentIndex(c.operation);
        // Changing the function has to make its row the current one, because the header follows
        // the current row. Otherwise the captions would go on describing another row.
        EXPECT_EQ(t->currentRow(), 1) << c.name;
        EXPECT_EQ(captions(), c.captions) << c.name;
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(bool(t->item(1, 2 + p)->flags() & Qt::ItemIsEditable), c.editable[p]) << c.name << p;
            const QModelIndex index = t->model()->index(1, 2 + p);
            // createEditor is called directly, in place of opening the cell, so the table does not
            // know this editor and will not delete it. The unique_ptr does, before the viewport
            // that is its parent.
            std::unique_ptr<QWidget> editor(
                t->itemDelegateForIndex(index)->createEditor(t->viewport(), QStyleOptionViewItem(), index));
            // The filter order of HP, TP and BP is a whole number and gets a QSpinBox. That is not
            // a QDoubleSpinBox, so the checks on step and minimum below would fail on it and are
            // skipped.
            if (p == 0 && c.wholeFirst) {
                EXPECT_TRUE(qobject_cast<QSpinBox*>(editor.get())) << c.name;
                continue;
            }
            auto* number = qobject_cast<QDoubleSpinBox*>(editor.get());
            ASSERT_TRUE(number) << c.name << p;
            EXPECT_EQ(number->singleStep(), 0.01);
            if (p == 2) {
                EXPECT_EQ(number->minimum(), c.minimumThird) << c.name;
            }
        }
    }
    // Row 0 has its own function: focusing it shows its captions.
    qobject_cast<QComboBox*>(t->cellWidget(0, 1))->setCurrentIndex(3);
    qobject_cast<QComboBox*>(t->cellWidget(1, 1))->setCurrentIndex(8);
    t->setCurrentCell(0, 1);
    EXPECT_EQ(captions(), (QStringList { "STA-Zeit", "LTA-Zeit", "Parameter 3" }));
    t->setCurrentCell(1, 1);
    EXPECT_EQ(captions(), (QStringList { "Ordnung", "Mittelfrequenz", "Bandbreite" }));

    // An edited parameter is stored as the number with a decimal point.
    const QModelIndex index = t->model()->index(1, 3);
    QAbstractItemDelegate* delegate = t->itemDelegateForIndex(index);
    std::unique_ptr<QWidget> editor(delegate->createEditor(t->viewport(), QStyleOptionViewItem(), index));
    qobject_cast<QDoubleSpinBox*>(editor.get())->setValue(2.5);
    form.SetModified(false);
    delegate->setModelData(editor.get(), t->model(), index);
    // Column 3 is the second parameter, so the value arrives in Parameter2. It is text, and the
    // expected form has a point whatever decimal sign the user's locale has.
    EXPECT_EQ(app.MathMatrix()->Items(1)->Parameter2(), "2.5");
    EXPECT_TRUE(form.Modified());

    // A small parameter shows whole; an editor closed unchanged leaves its text, a change is exact.
    app.MathMatrix()->Items(1)->SetParameter2(QStringLiteral("0,0000015"));
    std::unique_ptr<QWidget> small(delegate->createEditor(t->viewport(), QStyleOptionViewItem(), index));
    auto* box = qobject_cast<QDoubleSpinBox*>(small.get());
    ASSERT_TRUE(box);
    // The cell text has a decimal comma, while the box is expected to show a point. The editor
    // therefore has to accept the comma when it parses the text: 0,0000015 becomes the value
    // 1.5e-6, with enough decimals to show its last digit.
    t->model()->setData(index, QStringLiteral("0,0000015"), Qt::EditRole);
    delegate->setEditorData(box, index);
    EXPECT_EQ(box->value(), 1.5e-6);
    EXPECT_EQ(box->text(), "0.0000015");
    const QString before = t->model()->data(index, Qt::EditRole).toString();
    // Handing back an unchanged editor must leave the cell text as it was, even though the box
    // would format the number differently. Without that rule, merely opening and closing a cell
    // would count as an edit.
    delegate->setModelData(box, t->model(), index);
    EXPECT_EQ(t->model()->data(index, Qt::EditRole).toString(), before);
    box->setValue(1.5e-7);
    delegate->setModelData(box, t->model(), index);
    // 1.5e-7 needs eight decimals. It must come out neither rounded to seven nor in exponent form.
    EXPECT_EQ(t->model()->data(index, Qt::EditRole).toString(), "0.00000015");
}

TEST_F(SeismicFormTest, RenamingAChannelUpdatesRowPickListsAndScript)
{
    TNuvoDezOdiApp9* app = open(12);
    ASSERT_TRUE(app);
    // Selecting row 1 first makes the inspector edit the second channel. The checks below
    // therefore look at index 1 in the places that repeat the name: table, trigger pick list,
    // script variables and tara list.
    form->ChannelTable()->setCurrentCell(1, 1);
    auto* name = qobject_cast<QLineEdit*>(form->Inspector()->editor(QStringLiteral("Name")));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("West"));
    name->setModified(true);
    emit name->editingFinished();
    EXPECT_EQ(app->Channels()->Items(1)->Name(), "West");
    EXPECT_EQ(form->ChannelTable()->item(1, 1)->text(), "West");
    auto* pick = qobject_cast<QComboBox*>(form->TriggerTable(true)->cellWidget(0, 0));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->itemText(1), "West");
    EXPECT_EQ(app->Script()->Variables().Items(1)->Name(), "West");
    EXPECT_EQ(form->Tara()->list()->item(1)->text(), "West");
    EXPECT_TRUE(form->Modified());
}

TEST_F(SeismicFormTest, TriggerRowsAddAndDelete)
{
    TNuvoDezOdiApp9* app = open(9);
    ASSERT_TRUE(app);
    // Counts are taken relative to the scenario, so it may define several slow triggers. The first
    // one's ID is kept to prove that the selected row was deleted: with two added and one removed,
    // before + 1 would also result from deleting the wrong one.
    const int before = app->TriggerSlow()->Count();
    const int firstId = app->TriggerSlow()->Items(0)->ID();
    form->AddTrigger(false);
    form->AddTrigger(false);
    EXPECT_EQ(app->TriggerSlow()->Count(), before + 2);
    EXPECT_EQ(form->TriggerTable(false)->rowCount(), before + 2);
    form->TriggerTable(false)->setCurrentCell(0, 0);
    form->DeleteTrigger(false);
    EXPECT_EQ(app->TriggerSlow()->Count(), before + 1);
    EXPECT_NE(app->TriggerSlow()->Items(0)->ID(), firstId);
    EXPECT_TRUE(form->Modified());
    // A cell edit writes the trigger of its row.
    form->SetModified(false);
    // The argument true selects the fast triggers, false the slow ones. Column 2 is the level and
    // column 4, used in the next test, the hysteresis.
    auto* level = qobject_cast<QDoubleSpinBox*>(form->TriggerTable(true)->cellWidget(0, 2));
    ASSERT_TRUE(level);
    level->setValue(7.5);
    EXPECT_EQ(app->TriggerFast()->Items(0)->Level(), 7.5);
    EXPECT_TRUE(form->Modified());
}

// Trigger boxes show small levels with the digits they need, take them as input, and an untouched
// box leaves the stored value as it was: the unedited write sends it exactly.
TEST_F(SeismicFormTest, TriggerBoxesShowAndTakeSmallValues)
{
    auto s = scenario(9);
    appEntry(s)["values"]["FASTTRIGger1:LEVel"] = "0.0025";
    appEntry(s)["values"]["FASTTRIGger1:HYSTeresis"] = "0.0004";
    TNuvoDezOdiApp9* app = open(s, 9);
    ASSERT_TRUE(app);
    auto* level = qobject_cast<QDoubleSpinBox*>(form->TriggerTable(true)->cellWidget(0, 2));
    auto* hyst = qobject_cast<QDoubleSpinBox*>(form->TriggerTable(true)->cellWidget(0, 4));
    ASSERT_TRUE(level && hyst);
    // The expected texts are built with the box's own locale, so the test holds with a decimal
    // point as well as a comma: 0.0025 is expected with four decimals, with no zeros added.
    const QLocale shown = level->locale();
    EXPECT_EQ(level->text(), shown.toString(0.0025, 'f', 4));
    EXPECT_EQ(hyst->text(), shown.toString(0.0004, 'f', 4));
    EXPECT_EQ(level->value(), 0.0025);
    EXPECT_FALSE(form->Modified());
    const int before = receivedCount();
    EXPECT_TRUE(form->WriteConfig());
    const QStringList sent = received(before);
    // The unedited write sends six decimals, so 0.0025 goes out as 0.002500 and is still the same
    // number.
    EXPECT_TRUE(sent.contains("FASTTRIGger1:LEVel 0.002500")) << sent.join(u'|').toStdString();
    EXPECT_TRUE(sent.contains("FASTTRIGger1:HYSTeresis 0.000400"));
    // Typed in the user's format, a small level reaches the model and the device exactly.
    auto* typed = level->findChild<QLineEdit*>();
    ASSERT_TRUE(typed);
    // The text goes into the spin box's inner line edit, and interpretText makes the box take it
    // over, as leaving the field would. This runs through the box's own parsing, which setValue
    // would bypass.
    typed->setText(shown.toString(0.0000015, 'f', 7));
    level->interpretText();
    EXPECT_EQ(app->TriggerFast()->Items(0)->Level(), 1.5e-6);
    EXPECT_TRUE(form->Modified());
    const int again = receivedCount();
    EXPECT_TRUE(form->WriteConfig());
    // Six decimals cannot hold 1.5e-6, so this command has to carry seven. A fixed format would
    // send the device a different level from the one in the model.
    EXPECT_TRUE(received(again).contains("FASTTRIGger1:LEVel 0.0000015"));
}

TEST_F(SeismicFormTest, DailyFileLengthSetToItsOwnValueChangesNothing)
{
    auto* app = qobject_cast<TNuvoDezOdiApp12*>(open(12));
    ASSERT_TRUE(app);
    const int v = app->DailyFileDurationMinutes();
    // A spin box emits no change when it is given the value it already has. Modified can therefore
    // become true here just if the box was not showing the app's value.
    form->DailyFileLength()->setValue(v);
    EXPECT_FALSE(form->Modified());
    // The new value must differ from v: at 300 the test goes down to 299, elsewhere up by one, so
    // 60 would give 61.
    form->DailyFileLength()->setValue(v == 300 ? 299 : v + 1);
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(app->DailyFileDurationMinutes(), form->DailyFileLength()->value());
}

TEST_F(SeismicFormTest, StreamBoxSendsTheModeAndIsDisabledWhileMeasuring)
{
    TNuvoDezOdiApp9* app = open(9);
    ASSERT_TRUE(app);
    auto* box = form->StreamMode()->box();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), bar);
    const int before = receivedCount();
    // Index 1 is chosen first so that a box standing at 0 really changes, and then changes back.
    // Each change sends one command, with index 1 for SLOW and index 0 for FAST; the filter leaves
    // other traffic out of the comparison.
    box->setCurrentIndex(1);
    box->setCurrentIndex(0);
    EXPECT_EQ(received(before).filter(QStringLiteral("MEAS:")),
        (QStringList { "MEAS:DATA:STREAM SLOW", "MEAS:DATA:STREAM FAST" }));
    // The app's events are called directly, so the box's reaction is checked without running a
    // measurement on the device.
    app->OnMeasurementStarted(app);
    EXPECT_FALSE(box->isEnabled());
    app->OnMeasurementStopped(app);
    EXPECT_TRUE(box->isEnabled());
    form->BeforeHide();
    // The expectation fails when both parts hold at once: more than three actions in the bar, and
    // the box still a child of it.
    EXPECT_FALSE(bar->actions().size() > 3 && box->parentWidget() == bar);
    // Without the tool bar the form says so and works on.
    TFormSetupDezodiV9 other;
    QWidget bare;
    other.SetApp(app);
    other.SetOwnerForm(&bare);
    other.BeforeShow();
    // The comparison covers the messages recorded since the start, so it also shows that the first
    // form, which did find its tool bar, raised none.
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Toolbar mit dem Namen 'Messung' nicht gefunden!" });
}

TEST_F(SeismicFormTest, AutoTaraWaitsWithTheEventLoopRunning)
{
    auto s = scenario(9);
    // The input count and the values of input 3 have to be given together, as the count decides
    // how many inputs are read. The old tara of 0.1 differs from the later 0.75, so a value read
    // too early is recognised.
    appEntry(s)["replies"]["AINput:Count?"] = "3";
    appEntry(s)["values"]["AINput3:NAME"] = "\"Ost\"";
    appEntry(s)["values"]["AINput3:TARA"] = "0.1";
    TNuvoDezOdiApp9* app = open(s, 9);
    ASSERT_TRUE(app);
    ASSERT_GE(form->Tara()->list()->count(), 3);
    form->Tara()->list()->setCurrentRow(2);
    ASSERT_TRUE(form->Tara()->autoButton()->isEnabled());
    // The device has its new tara only after 2 s: an early query would see the old one.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // The timer can tick just while the event loop runs. Over 2.9 s about 29 ticks are possible;
    // asking for 20 leaves room for a slow machine and still fails if the wait blocks the thread.
    tick.start(100);
    QTimer::singleShot(2000, [&] { app->Send(QStringLiteral("AINput3:TARA 0.75")); });
    const int before = receivedCount();
    QElapsedTimer clock;
    clock.start();
    form->Tara()->autoButton()->click();
    // The click returns after the wait has ended. The lower bound of 2900 ms lies well past the
    // 2000 ms at which the device gets its new value, so the query that follows reads 0.75.
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(received(before).value(0), "AINPUT3:TARA:AUTO 500");
    EXPECT_EQ(form->Tara()->taraLabel()->text(), "0.75");
    EXPECT_EQ(qobject_cast<TNuvoDezOdiChannel*>(app->Channels()->Items(2))->TaraValue(), 0.75);
    // The tara was measured and is stored by the device itself, so taking it over is not an
    // unsaved edit.
    EXPECT_FALSE(form->Modified());
}

// The input whose tara the device measured keeps the result, whichever input is selected when the
// wait ends.
TEST_F(SeismicFormTest, AutoTaraStoresIntoTheInputItMeasured)
{
    auto s = scenario(9);
    appEntry(s)["replies"]["AINput:Count?"] = "3";
    appEntry(s)["values"]["AINput3:NAME"] = "\"Ost\"";
    appEntry(s)["values"]["AINput3:TARA"] = "0.75";
    TNuvoDezOdiApp9* app = open(s, 9);
    ASSERT_TRUE(app);
    auto* first = qobject_cast<TNuvoDezOdiChannel*>(app->Channels()->Items(0));
    const double firstTara = first->TaraValue();
    // The app's copy is set to zero after the reading. The 0.75 expected later can then come just
    // from the query made after the wait, not from the first reading.
    qobject_cast<TNuvoDezOdiChannel*>(app->Channels()->Items(2))->SetTaraValue(0.0);
    form->Tara()->setAutoWaitMs(600);
    form->Tara()->list()->setCurrentRow(2);
    // The selection moves at 200 ms, inside the wait shortened to 600 ms. A form that looked up
    // the selected row after the wait would store the result in input 1.
    QTimer::singleShot(200, [&] { form->Tara()->list()->setCurrentRow(0); });
    form->Tara()->autoButton()->click();
    EXPECT_EQ(qobject_cast<TNuvoDezOdiChannel*>(app->Channels()->Items(2))->TaraValue(), 0.75);
    EXPECT_EQ(first->TaraValue(), firstTara);
    // The label belongs to the selected input and not to the measured one, so it has to show the
    // first input's unchanged tara.
    EXPECT_EQ(form->Tara()->taraLabel()->text(), QString::number(firstTara));
}

TEST_F(SeismicFormTest, ScriptTestReportsSuccessAndTheErrorLine)
{
    TNuvoDezOdiApp9* app = open(9);
    ASSERT_TRUE(app);
    form->ScriptEditor()->setText(QStringLiteral("// nothing\n"));
    form->TestScript();
    EXPECT_EQ(form->ScriptOutput()->toPlainText(), "Keine Fehler gefunden!");
    // The error is on the third line, which has nine characters. Counted from one, position 9 is
    // the closing quote, so the two comment lines count as lines and the position is relative to
    // its own line.
    form->ScriptEditor()->setText(QStringLiteral("// a\n// b\nx = \"a,b\"\n"));
    form->TestScript();
    EXPECT_EQ(form->ScriptOutput()->toPlainText(), "Error Line: 3, Pos 9: Bezeichner vor einer Zeichenkette");
    // The tested text is the app's script now (what a write stores), an unsaved edit of the form.
    EXPECT_EQ(app->ScriptText(), "// a\n// b\nx = \"a,b\"\n");
    EXPECT_TRUE(form->Modified());
}

TEST_F(SeismicFormTest, RunAskedNoSendsNothingAndYesWritesAndRestarts)
{
    auto s = scenario(9);
    // The simulated restart takes 200 ms, and the app is later told to wait 600 ms, so the device
    // is back before the re-read begins.
    s["devices"][0]["appRestartMs"] = 200;
    TNuvoDezOdiApp9* app = open(s, 9);
    ASSERT_TRUE(app);
    const QString script = QStringLiteral("v5 = COPY(\"FAST\", Nord, 5)\n");
    form->ScriptEditor()->setText(script);
    prompts.answerQuestion(qz::pbNo);
    int before = receivedCount();
    form->RunScriptAndConfigure();
    EXPECT_TRUE(received(before).isEmpty()) << received(before).join(QLatin1Char('\n')).toStdString();
    // Answering No stops the sending but not the compiling: the app's matrix already holds the one
    // COPY of the script. The preview is therefore built before the question is asked.
    EXPECT_EQ(app->MathMatrixFast()->Count(), 1) << form->ScriptOutput()->toPlainText().toStdString();

    prompts.answerQuestion(qz::pbYes);
    app->SetRestartWaitMs(600);
    before = receivedCount();
    // The restart command is looked for in the log of the device, kept apart from the app's log
    // that receivedCount measures. Each log needs its own mark.
    const int deviceBefore = int(sim.received(QStringLiteral("S1")).size());
    form->RunScriptAndConfigure();
    // The write (the new matrix, the script, stored), then the re-read after the restart.
    const QStringList sent = received(before);
    EXPECT_FALSE(sent.filter(QStringLiteral("FASTMATH:CONFIG ")).isEmpty())
        << sent.join(QLatin1Char('\n')).toStdString();
    // The script travels in encoded form, so the search uses the encoder's output; the plain text
    // would not be found.
    EXPECT_FALSE(sent.filter(TNuvoDezOdiApp9::EncodeScriptText(script)).isEmpty());
    EXPECT_GE(sent.count(QStringLiteral("AINput:Count?")), 1);
    // The first MEAS: command after the run has to be the query. Refilling the form may ask for
    // the stream mode but must not begin by setting it.
    EXPECT_EQ(sent.filter(QStringLiteral("MEAS:")).value(0), QStringLiteral("MEAS:DATA:STREAM?"));
    // The count covers both runs, so it shows one refresh after Yes and none after No.
    EXPECT_EQ(host.curveUpdates, 1);
    EXPECT_TRUE(sim.received(QStringLiteral("S1"))
                    .mid(deviceBefore)
                    .join(QLatin1Char('\n'))
                    .contains(QLatin1String("SYST:APPS:RESTart")));
    EXPECT_TRUE(form->ScriptOutput()->toPlainText().contains(QLatin1String("App wieder bereit...")))
        << form->ScriptOutput()->toPlainText().toStdString()
        << prompts.texts(qz::ScriptedPrompts::CallKind::Message).join(QLatin1Char('|')).toStdString();
    // No override cursor may be left on Qt's stack, or the application would keep showing the busy
    // cursor after the run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SeismicFormTest, FailingRunsSendNothing)
{
    TNuvoDezOdiApp9* app = open(9);
    ASSERT_TRUE(app);
    // The first script names output channel 30, beyond the 24 channels that exist. The second uses
    // channel 5, which is accepted elsewhere, so the one character in its comment is what makes it
    // fail.
    for (const QString& script : { QStringLiteral("v = COPY(\"FAST\", Nord, 30)\n"),
             QStringLiteral("// \u4e2d\nv = COPY(\"FAST\", Nord, 5)\n") }) {
        // Recorded prompts add up, so they are cleared in each pass; otherwise the second script
        // would find two messages. The absence of a question shows that the run fails before the
        // user is asked.
        prompts.clear();
        form->ScriptOutput()->clear();
        form->ScriptEditor()->setText(script);
        const int before = receivedCount();
        form->RunScriptAndConfigure();
        EXPECT_TRUE(received(before).isEmpty()) << script.toStdString();
        EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Question).size(), 0);
        EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message).size(), 1) << script.toStdString();
        EXPECT_FALSE(form->ScriptOutput()->toPlainText().isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(SeismicFormTest, AnOfflineRunRebuildsThePreviewAndAsksNothing)
{
    TNuvoDezOdiApp9 offline;
    offline.SetAnalogInputCount(4);
    // The script refers to inputs by name, so one has to be called Nord. With four inputs the
    // computed channels begin at index 4, which is channel 5, the output the script names.
    offline.Channels()->Items(0)->SetName(QStringLiteral("Nord"));
    for (int i = 4; i < offline.Channels()->Count(); ++i)
        offline.Channels()->Items(i)->SetChannelType(sctVirtualInput);
    TFormSetupDezodiV9 f;
    f.SetApp(&offline);
    f.BeforeShow();
    f.FillForm();
    f.ScriptEditor()->setText(QStringLiteral("v = COPY(\"FAST\", Nord, 5)\n"));
    f.RunScriptAndConfigure();
    EXPECT_TRUE(prompts.texts(qz::ScriptedPrompts::CallKind::Question).isEmpty());
    EXPECT_EQ(f.MathTable(true)->rowCount(), 1);
    EXPECT_EQ(f.MathTable(true)->item(0, 1)->text(), "COPY");
    EXPECT_EQ(f.MathTable(true)->item(0, 2)->text(), "(0; 0; 0)");
    // Channels the script does not produce keep the computed channels' default names.
    EXPECT_EQ(offline.Channels()->Items(4)->Name(), "v");
    // Channel numbers count from one and items from zero, so channel 6 is item 5 and is called
    // Virt_6. The loop starts there because channel 5 has taken the script's name v.
    for (int n = 6; n <= offline.Channels()->Count(); ++n)
        EXPECT_EQ(offline.Channels()->Items(n - 1)->Name(), QStringLiteral("Virt_%1").arg(n));
    EXPECT_EQ(offline.Channels()->Count(), 24);
    EXPECT_EQ(f.ChannelTable()->item(5, 1)->text(), "Virt_6");
    EXPECT_TRUE(f.Modified());
}

TEST_F(SeismicFormTest, DoubleClickInsertsTheDescriptionAsCommentAboveTheCaretLine)
{
    TNuvoDezOdiApp9 offline;
    TFormSetupDezodiV9 f;
    f.SetApp(&offline);
    f.BeforeShow();
    f.FillForm();
    QTreeWidget* tree = f.FunctionTree();
    struct Case {
        QTreeWidgetItem* node;
        QStringList inserted;
    };
    QTreeWidgetItem* copy = nullptr;
    // The node is found by its text among the children of the second top-level entry, so the order
    // of the functions is free to change. The assertion below catches a missing entry before it is
    // used.
    for (int i = 0; i < tree->topLevelItem(1)->childCount(); ++i)
        if (tree->topLevelItem(1)->child(i)->text(0) == QLatin1String("COPY"))
            copy = tree->topLevelItem(1)->child(i);
    ASSERT_TRUE(copy);
    const Case cases[] = {
        { tree->topLevelItem(0), { "// Alle im Script bekannten Variablen und Kanäle" } },
        { copy,
            { "// Das ist die COPY Funktion. Verwendung:",
                "<channelname>=COPY(\"<mode>\", <inputchannelname>, <newchannelindex>)" } },
    };
    for (const Case& c : cases) {
        f.ScriptEditor()->setText(QStringLiteral("a = 1\nb = 2\n"));
        // The caret is on the second line, in column 3, and the text is set anew in each pass, so
        // both cases start from the same position.
        f.ScriptEditor()->setCursorPosition(1, 3);
        tree->setCurrentItem(c.node);
        emit tree->itemDoubleClicked(c.node, 0);
        const QStringList lines = f.ScriptEditor()->text().split(QLatin1Char('\n'));
        // The new lines begin at index 1 and push "b = 2" down by their number: one line puts it
        // at index 2, two lines at index 3. The caret has to move with its line and keep its
        // column.
        EXPECT_EQ(lines.mid(1, int(c.inserted.size())), c.inserted);
        EXPECT_EQ(lines.value(int(c.inserted.size()) + 1), "b = 2");
        int line = 0, index = 0;
        f.ScriptEditor()->getCursorPosition(&line, &index);
        EXPECT_EQ(line, 1 + int(c.inserted.size())); // still on "b = 2"
        EXPECT_EQ(index, 3);
    }
}

TEST_F(SeismicFormTest, AFailedReadShowsTheErrorAndIsNotModified)
{
    auto s = scenario(9);
    appEntry(s)["replies"]["AINput:Count?"] = "25";
    // The form is built by hand because open expects the reading to succeed, and here an input
    // count of 25 makes it fail.
    TNuvoDezOdiApp9* app = connect<TNuvoDezOdiApp9>(s, 9);
    ASSERT_TRUE(app);
    form = std::make_unique<TFormSetupDezodiV9>();
    form->SetApp(app);
    // Set on purpose, so that the false at the end shows that the failed read cleared the flag and
    // that it was not false from the start.
    form->SetModified(true);
    EXPECT_FALSE(form->ReadConfig());
    EXPECT_FALSE(form->ReadError()->isHidden());
    EXPECT_FALSE(form->ReadError()->text().isEmpty());
    EXPECT_FALSE(form->Modified());
}

TEST_F(SeismicTest, PeakLevelWaitsDurationTimesOneAndAHalfSeconds)
{
    auto s = scenario(6);
    // The device answers each peak query after 1.2 s, longer than the client's own time-out.
    appEntry(s)["faults"] = nlohmann::json::parse(R"([{"match":"^TRIG\\d:PEAK","delay_ms":1200,"reply":"PEAK 1.5"}])");
    TNuvoApp* app = connect(s, 6);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    // The three times have to stay in this order: the client's 500 ms is shorter than the device's
    // 1200 ms, and that is shorter than the 1.5 s the dialog allows for a duration of 1. With the
    // client's own limit both queries would time out.
    app->SCPIClient()->SetTimeout(500);
    TFormDlgPeakLevel dlg(qobject_cast<TNuvoDezOdiApp*>(app));
    dlg.Duration()->setValue(1);
    const int before = receivedCount();
    dlg.Start();
    const QStringList peaks = received(before).filter(QStringLiteral("PEAK"));
    EXPECT_EQ(peaks, (QStringList { "TRIG1:PEAK? 1", "TRIG2:PEAK? 1" }));
    const QString memo = dlg.Memo()->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("Starte Peak Messung für Trigger 1:"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Ergebnis für Trigger 2: PEAK 1.5"))) << memo.toStdString();
    // The longer limit applies to the peak queries alone, so the client must have its old one back
    // afterwards. The dialog also leaves the app disconnected.
    EXPECT_EQ(app->SCPIClient()->Timeout(), 500);
    EXPECT_FALSE(app->Connected());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The form of main versions 1 to 7.
class OldRoundTrip : public SeismicFormTest, public ::testing::WithParamInterface<int> { };

TEST_P(OldRoundTrip, UneditedWriteLeavesTheStoreAsItWas)
{
    const int version = GetParam();
    TNuvoDezOdiApp* app = connect<TNuvoDezOdiApp>(version);
    ASSERT_TRUE(app);
    TFormSetupDezodi form;
    form.SetApp(app);
    form.SetOwnerForm(&host);
    // The mark is taken after connecting, and the list below is collected before the form is
    // filled. Queries sent by the filling are thus not in it, and MEAS: needs no filter here.
    const int beforeRead = receivedCount();
    ASSERT_TRUE(form.ReadConfig());
    std::vector<Exchange> first;
    for (const Exchange& e : exchanges(beforeRead))
        if (!e.first.startsWith(QLatin1String("GPS:")) && !e.first.startsWith(QLatin1String("SYSTem:ERRor?")))
            first.push_back(e);
    form.BeforeShow();
    form.FillForm();
    EXPECT_FALSE(form.Modified());
    EXPECT_TRUE(form.WriteConfig());
    const int beforeReread = receivedCount();
    ASSERT_TRUE(app->ReadSettings());
    const std::vector<Exchange> second = exchanges(beforeReread);
    // Equal lengths have to be assured before the loop, which indexes both lists with the same
    // position.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(first[i].first, second[i].first);
        if (second[i].first == QLatin1String("TRIGger:ACTion?"))
            continue; // "REC" is read but never written
        EXPECT_EQ(normalReply(first[i].second), normalReply(second[i].second)) << second[i].first.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, OldRoundTrip, ::testing::Values(1, 4, 6, 7),
    [](const auto& info) { return "v" + std::to_string(info.param); });

TEST_F(SeismicTest, OldFormPagesFollowTheAppClass)
{
    struct Case {
        int version;
        bool rate, math, config;
    };
    // The features add up with the version: the sample rate can be chosen in case 3, the math and
    // I/O pages come with 6, the configuration page with 7. The cases sit on both sides of these
    // steps.
    for (const Case& c : { Case { 2, false, false, false }, Case { 3, true, false, false },
             Case { 6, true, true, false }, Case { 7, true, true, true } }) {
        // The device creates the app and is declared before the form, so the form is gone before
        // either of them. Nothing is connected, which is why the diagnosis page is expected to be
        // hidden.
        TNuvoDevice device;
        TNuvoApp* app = device.Apps()->AddApp(QStringLiteral("dezodi"), c.version, 5024);
        ASSERT_TRUE(app) << c.version;
        TFormSetupDezodi form;
        fill(form, app);
        EXPECT_EQ(form.SampleRate()->isEnabled(), c.rate) << c.version;
        EXPECT_EQ(form.PageVisible(QStringLiteral("tsMath")), c.math) << c.version;
        EXPECT_EQ(form.PageVisible(QStringLiteral("tsIOs")), c.math) << c.version;
        EXPECT_EQ(form.PageVisible(QStringLiteral("tsConfigInfo")), c.config) << c.version;
        EXPECT_FALSE(form.PageVisible(QStringLiteral("tsDiagnose"))) << c.version; // not connected
        EXPECT_FALSE(form.Modified());
    }
}

TEST(SeismicOldForm, OddSampleRateShowsTheFirstEntryAndANewFunctionTakesTheFirstOutput)
{
    TNuvoDezOdiApp6 app;
    app.SetSampleRate(2000);
    app.SetAnalogInputCount(8);
    // With eight inputs the first output is channel 9, which is item 8. Its unit is set before the
    // function is added, so the new function can take it over.
    app.Channels()->Items(8)->SetyUnit(QStringLiteral("V"));
    TFormSetupDezodi form;
    fill(form, &app);
    EXPECT_EQ(form.SampleRate()->currentText(), "500 Hz (+ 100Hz Stundendatei)");
    form.AddMathFunction();
    ASSERT_EQ(app.MathMatrix()->Count(), 1);
    EXPECT_EQ(app.MathMatrix()->Items(0)->OutputIndex(), 9);
    EXPECT_EQ(app.MathMatrix()->Items(0)->OutputUnit(), "V");
    auto* out = qobject_cast<QSpinBox*>(form.MathTable()->cellWidget(0, 5));
    ASSERT_TRUE(out);
    // The output range begins right after the inputs, 8 + 1 = 9, so a function cannot be directed
    // onto a measured input.
    EXPECT_EQ(out->minimum(), 9);
    EXPECT_EQ(out->maximum(), 24);
    EXPECT_TRUE(form.Modified());
    // DIFF of an input in mm suggests mm/s, without writing the function's unit.
    app.Channels()->Items(0)->SetyUnit(QStringLiteral("mm"));
    auto* input = qobject_cast<QComboBox*>(form.MathTable()->cellWidget(0, 0));
    auto* op = qobject_cast<QComboBox*>(form.MathTable()->cellWidget(0, 1));
    ASSERT_TRUE(input && op);
    input->setCurrentIndex(0);
    // The suggestion appears in the table cell alone. The function keeps V until the user types a
    // unit, and the edit of column 7 at the end shows that typed text does get stored.
    op->setCurrentIndex(1);
    EXPECT_EQ(app.MathMatrix()->Items(0)->Operation(), qzApps::DIFF);
    EXPECT_EQ(form.MathTable()->item(0, 7)->text(), "mm/s");
    EXPECT_EQ(app.MathMatrix()->Items(0)->OutputUnit(), "V"); // as it was: channel 9's unit
    EXPECT_FALSE(form.MathTable()->item(0, 2)->flags() & Qt::ItemIsEditable);
    op->setCurrentIndex(8); // BP: three parameters
    EXPECT_TRUE(form.MathTable()->item(0, 4)->flags() & Qt::ItemIsEditable);
    form.MathTable()->item(0, 7)->setText(QStringLiteral("µm/s"));
    EXPECT_EQ(app.MathMatrix()->Items(0)->OutputUnit(), QStringLiteral("µm/s"));
}

TEST_F(SeismicTest, OldFormTestButtonOpensThePeakDialog)
{
    TNuvoDezOdiApp* app = connect<TNuvoDezOdiApp>(4);
    ASSERT_TRUE(app);
    TFormSetupDezodi form;
    ASSERT_TRUE(readAndFill(form, app));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Geräteeinstellungen DezOdi (%1)").arg(app->Name()));
    QWidget* shown = nullptr;
    // The hook replaces the showing of the dialog, so the click returns at once and hands over the
    // pointer. The test then owns the dialog and deletes it.
    form.ShowDialog = [&](QWidget* dlg) { shown = dlg; };
    form.findChild<QPushButton*>(QStringLiteral("btnPeakTest"))->click();
    ASSERT_TRUE(qobject_cast<TFormDlgPeakLevel*>(shown));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Triggerüberprüfung"));
    delete shown;
}

// Fills an empty registry with the seismic forms alone and checks which form each app class gets.
// Versions 9 and 14 share the newer form, although they are matched through separate rows, and
// version 7 falls to the old one.
TEST(SeismicFormRegistry, RowsTwoToFourTakeTheSeismicForms)
{
    qz::forms::SettingsFormRegistry r;
    registerSeismicForms(r);
    TNuvoDezOdiApp9 v9;
    TNuvoDezOdiApp14 v14;
    EXPECT_EQ(r.formClassFor(&v9), "TFormSetupDezodiV9");
    EXPECT_EQ(r.formClassFor(&v14), "TFormSetupDezodiV9");
    ASSERT_EQ(r.rows().size(), 3u);
    // The order of the rows is part of the check: the one for version 11 stands before the one for
    // 9, and the general one comes last.
    EXPECT_EQ(r.rows()[0].row, qz::forms::rowDezOdi11);
    EXPECT_EQ(r.rows()[1].row, qz::forms::rowDezOdi9);
    EXPECT_EQ(r.rows()[2].row, qz::forms::rowDezOdi);
    TNuvoDezOdiApp7 v7;
    EXPECT_EQ(r.formClassFor(&v7), "TFormSetupDezodi");
    // makeFor returns an owning pointer, and the temporary lives until the end of this statement,
    // so the cast can use the form before it is deleted.
    EXPECT_TRUE(qobject_cast<TFormSetupDezodiV9*>(r.makeFor(&v9, nullptr).get()));
}

} // namespace

#include "seismic_forms_test.moc"
