// The settings forms of the DIN 4150 vibration monitor and of the analog logger against the device
// simulator's app scenarios: an unedited round trip leaves the device's store as it was, the pages
// follow the app, the trigger, quota and option rules, the edits that mark the form, the buttons
// that talk to the device (tara, test mail, stream mode) and the UDP page.

#include "../../qzDevices/core/devices/devices_fixture.h"
#include "../core/reply_text.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoAnalogApp.h"
#include "qz/qzApps/core/qzNuvoDIN4150App.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzSeismicFormsRegister.h"
#include "qz/qzApps/gui/qzVibrationFormsRegister.h"
#include "qz/qzApps/gui/vrkFormSetupDIN4150Settings.h"
#include "qz/qzApps/gui/vrkFormSetupNuvoAnaLogSettings.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <nlohmann/json.hpp>

// Lets GoogleTest print a QString as readable text in a failure. It stands outside the unnamed
// namespace because it is found through the argument's own namespace, which for QString is the
// global one.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Exchange = std::pair<QString, QString>;

using apptest::normalReply;

// The committed app scenario, with what the forms ask besides the settings: the stream modes and
// the GPS values.
nlohmann::json scenario(const char* file)
{
    nlohmann::json app = nlohmann::json::parse(
        qztest::readFile(qztest::sourceRoot() + QStringLiteral("/tools/devsim/scenarios/") + file).toStdString());
    // The leading 3 is the number of modes, not a mode: the form's box ends up with FAST, SLOW and
    // MEAN.
    app["replies"]["MEAS:DATA:LIST?"] = "3,FAST,SLOW,MEAN";
    // A mode that is already chosen keeps the form from sending its own switch to FAST, which it
    // does when the device answers 0.
    app["values"]["MEASure:DATA:STREAM"] = "SLOW";
    app["replies"]["GPS:LOCation?"] = "48.137,11.575,520";
    app["replies"]["GPS:DATEtime?"] = "\"2026-12-18 09:00:00\"";
    app["replies"]["GPS:SATellites?"] = "7";
    app["replies"]["GPS:FIXing?"] = "1.2";
    return app;
}
nlohmann::json din(int version)
{
    // Any version but 1 gets the second scenario.
    return scenario(version == 1 ? "din4150_v1.json" : "din4150_v2.json");
}
nlohmann::json analog()
{
    return scenario("nuvoanalog.json");
}

// The host document with its tool bar "Messung".
class Host : public QMainWindow {
public:
    Host()
    {
        // The window owns the bar as its parent. The form puts its stream mode box in here, which
        // the stream mode test checks through the box's parent.
        bar = new QToolBar(QStringLiteral("Messung"), this);
        bar->setObjectName(QStringLiteral("barMeasure"));
        addToolBar(bar);
    }
    QToolBar* bar;
};

// Runs a form of either app against the simulator. The usual course of a test is open(), a mark
// taken with receivedCount(), an action on the form, then received(mark) for the lines that action
// caused. A second open() within one test needs the old form, simulator and devices cleared first.
class VibrationFormTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerVibrationApps();
        qz::setPrompts(&prompts);
    }
    void TearDown() override
    {
        // The form goes first because it still points at the app, which goes with the devices
        // cleared next.
        form.reset();
        list.ClearDevices();
        // The prompts object is a member of this fixture, so the global pointer to it must not
        // outlast the test.
        qz::setPrompts(nullptr);
        DevicesTest::TearDown();
    }

    // Starts the simulator with the app entry, connects the app, reads it through a new form of
    // class F and fills the form.
    template <typename F> F* open(const nlohmann::json& app, int mainVersion)
    {
        // The id is kept because received() and settingsExchanges() pick this app's traffic by it.
        m_id = QString::fromStdString(app["id"].get<std::string>());
        // nlohmann makes an object of a brace list whose elements are all name and value pairs,
        // and an array of any other. So { app } is an array with one app, and the extra braces
        // around the serial and apps pairs make the array of devices.
        const nlohmann::json s { { "devices", { { { "serial", "V1" }, { "apps", { app } } } } } };
        TNuvoDevice* d = startSimulated(list, sim, s.dump());
        if (!d)
            return nullptr;
        m_app = d->Apps()->AddApp(m_id, mainVersion, sim.appPort(0, m_id));
        if (!m_app || !m_app->Connect(false)) {
            ADD_FAILURE() << "no app";
            return nullptr;
        }
        // The fixture owns the form through the base class pointer, while the caller gets the
        // typed pointer for the accessors of F. That pointer is valid until the form is reset or
        // replaced.
        auto f = std::make_unique<F>();
        F* raw = f.get();
        form = std::move(f);
        // App and owner window have to be set before ReadConfig, which asks the device through the
        // app. FillForm comes last so that it shows what was read.
        form->SetApp(m_app);
        form->SetOwnerForm(&host);
        EXPECT_TRUE(form->ReadConfig());
        form->BeforeShow();
        form->FillForm();
        return raw;
    }
    TFormSetupDIN4150* openDin(int version, const nlohmann::json& app) { return open<TFormSetupDIN4150>(app, version); }
    TFormSetupDIN4150* openDin(int version = 1) { return openDin(version, din(version)); }
    TFormSetupNuvoAnalog* openAnalog(const nlohmann::json& app = analog())
    {
        return open<TFormSetupNuvoAnalog>(app, 2);
    }
    // Null when the opened app is of the other kind.
    TNuvoDIN4150App* dinApp() const { return qobject_cast<TNuvoDIN4150App*>(m_app); }
    TNuvoAnalogApp* analogApp() const { return qobject_cast<TNuvoAnalogApp*>(m_app); }

    // What the app's port received, from line `from` on.
    QStringList received(int from = 0) const { return sim.received(QStringLiteral("V1"), m_id).mid(from); }
    // Serves as a mark: lines are numbered from 0, so the count now is the number of the next line
    // to arrive.
    int receivedCount() const { return int(sim.received(QStringLiteral("V1"), m_id).size()); }
    // The settings queries the app's port answered and their replies, from received line `from` on
    // (the form's own queries for the stream mode and the GPS left out).
    std::vector<Exchange> settingsExchanges(int from) const
    {
        std::vector<Exchange> out;
        // Queries wait here per connection, so a reply is paired with the query of its own
        // connection even when the traffic of several is interleaved.
        std::map<int, QString> pending;
        int seen = 0;
        for (const auto& l : sim.transcript()) {
            if (l.target != m_id)
                continue;
            if (l.dir == QLatin1String("rx")) {
                pending[l.conn] = seen++ >= from ? l.text : QString();
            } else if (l.dir == QLatin1String("tx") && pending.count(l.conn)) {
                const QString q = pending[l.conn];
                // Commands without a question mark are no queries. The prefixes are case
                // sensitive: the short MEAS:DATA drops the form's stream queries but would keep a
                // line spelled MEASure.
                if (q.contains(QLatin1Char('?')) && !q.startsWith(QLatin1String("GPS:"))
                    && !q.startsWith(QLatin1String("MEAS:DATA")) && !q.startsWith(QLatin1String("SYSTem:ERRor?")))
                    out.emplace_back(q, l.text);
                // One reply per query: a further sent line on this connection is ignored until the
                // next one is received.
                pending.erase(l.conn);
            }
        }
        return out;
    }
    static QString joined(const std::vector<Exchange>& list, bool replies)
    {
        // With replies set, each goes through normalReply() first, so that two spellings it treats
        // as equal do not count as a difference.
        QStringList out;
        for (const Exchange& e : list)
            out << e.first + (replies ? QStringLiteral(" -> ") + normalReply(e.second) : QString());
        return out.join(QLatin1Char('\n'));
    }

    qz::ScriptedPrompts prompts;
    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    Host host;
    std::unique_ptr<TVibrationSettingsForm> form;
    // Borrowed from the device's app list; not to be used after list.ClearDevices().
    TNuvoApp* m_app = nullptr;
    QString m_id;
};

// ---------------------------------------------------------------------------------------------
// Round trip

struct RoundTripCase {
    // Becomes part of the test's name, so it must be unique among the cases and made of letters,
    // digits and underscores.
    const char* name;
    // A function instead of the finished JSON: the scenario file is read when the test runs, not
    // while the tests are being registered.
    nlohmann::json (*app)();
    // Used for the DIN 4150 cases; openAnalog() sets its own version.
    int version;
    bool analog;
};

// In the same namespace as the type, where GoogleTest's lookup finds it.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoundTrip : public VibrationFormTest, public ::testing::WithParamInterface<RoundTripCase> { };

TEST_P(RoundTrip, UneditedWriteLeavesTheStoreAsItWas)
{
    // Compares two complete reads of the device, one from opening the form and one after writing
    // it back unedited. The scenario values changed below are those that would come back in
    // another spelling although their meaning is the same.
    const RoundTripCase c = GetParam();
    nlohmann::json app = c.app();
    // Replies in the form the simulator stores what it is sent: a leading count that fits the
    // channels and "1" for an active stream (the model reads "2" as active too, and sends "1").
    if (app["traceChannels"].contains("YLFTrig"))
        app["traceChannels"]["YLFTrig"] = "\"2,1,4\"";
    if (c.analog)
        app["values"]["MEASure:UDP:ENABLE"] = "1";
    // A disabled trace is sent with the quota 0.
    if (!c.analog)
        app["values"]["TRACe:YLFDay:QUOTA"] = "0";
    const bool opened = c.analog ? openAnalog(app) != nullptr : openDin(c.version, app) != nullptr;
    ASSERT_TRUE(opened);
    const std::vector<Exchange> first = settingsExchanges(0);
    // Guards against an empty comparison: if pairing queries with replies broke, both texts would
    // be empty and equal. ASSERT_GT stops the test before that.
    ASSERT_GT(first.size(), 50u);
    EXPECT_FALSE(form->Modified());
    EXPECT_TRUE(form->CanClose());
    const int beforeWrite = receivedCount();
    EXPECT_TRUE(form->WriteConfig());
    EXPECT_FALSE(form->Modified());
    // The write must really send something, otherwise the unchanged store would prove nothing.
    EXPECT_FALSE(received(beforeWrite).isEmpty());
    // The mark is set after the write, so queries made while writing stay out of the second text.
    const int beforeReread = receivedCount();
    ASSERT_TRUE(m_app->ReadSettings());
    // Order matters too: the second read has to ask the same queries in the same sequence as the
    // first.
    EXPECT_EQ(joined(settingsExchanges(beforeReread), true).toStdString(), joined(first, true).toStdString());
}

// The lambdas capture nothing and so convert to the plain function pointer in RoundTripCase. The
// last argument names the tests by case instead of by index.
INSTANTIATE_TEST_SUITE_P(Apps, RoundTrip,
    ::testing::Values(RoundTripCase { "din4150_v1", [] { return din(1); }, 1, false },
        RoundTripCase { "din4150_v2", [] { return din(2); }, 2, false },
        RoundTripCase { "nuvoanalog", [] { return analog(); }, 2, true }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Pages

TEST_F(VibrationFormTest, PagesFollowTheApp)
{
    struct Case {
        int version; // 0: analog logger
        bool device, internet, mail, diagnose, udp;
    };
    const Case cases[] = {
        { 1, true, true, true, true, false },
        { 2, true, false, true, true, false },
        { 0, false, false, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The form is dropped while its app still exists, then the simulator is stopped and the
        // devices are cleared, so that open() can start afresh with the same serial.
        form.reset();
        sim.stop();
        list.ClearDevices();
        // The two branches give pointers to different form classes. Casting one to the base class
        // gives the conditional expression a common type.
        TVibrationSettingsForm* f = c.version ? static_cast<TVibrationSettingsForm*>(openDin(c.version)) : openAnalog();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->PageVisible("tsDevice"), c.device);
        EXPECT_EQ(f->PageVisible("tsInternet"), c.internet);
        EXPECT_EQ(f->PageVisible("tsMail"), c.mail);
        EXPECT_EQ(f->PageVisible("tsDiagnose"), c.diagnose);
        EXPECT_EQ(f->PageVisible("tsUdp"), c.udp);
        EXPECT_TRUE(f->PageVisible("tsChannels"));
        EXPECT_TRUE(f->PageVisible("tsTrigger"));
        // isHidden() reports an explicit hide, so it works on a form that was never shown. The
        // event group stays in all three cases, the other two are hidden.
        EXPECT_FALSE(f->Trace(TNuvoVibrationTrace::Event).group->isHidden());
        EXPECT_TRUE(f->Trace(TNuvoVibrationTrace::History).group->isHidden());
        EXPECT_TRUE(f->Trace(TNuvoVibrationTrace::Day).group->isHidden());
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Geräteeinstellungen DIN4150 (%1)").arg(m_app->Name()));
        EXPECT_EQ(f->ChannelTable()->rowCount(), 8);
        EXPECT_EQ(f->ChannelTable()->item(7, 0)->text(), "8");
        EXPECT_EQ(f->ChannelTable()->item(7, 1)->text(), "Geophon");
        // The GPS is asked while the app is connected, also when its page is hidden.
        EXPECT_EQ(f->Gps()->table()->item(0, 0)->text(), "48.137,11.575,520");
        EXPECT_TRUE(received().contains("GPS:SATellites? 0"));
    }
}

TEST_F(VibrationFormTest, PresetAndTimeBaseShowTheirDescriptions)
{
    // The time base is set to a value the box does not offer, to see that filling neither picks a
    // substitute nor marks the form.
    nlohmann::json app = din(1);
    app["values"]["SYSTem:SYNChronize:MODE"] = "DCF";
    TFormSetupDIN4150* f = openDin(1, app);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->PresetBox()->currentText(), "Bahn");
    EXPECT_TRUE(f->PresetText()->toPlainText().contains(" - Tiefpass, 2-polig, Butterworth, -3 dB bei 394.0 Hz"));
    EXPECT_TRUE(f->PresetText()->toPlainText().startsWith("Bezug: DIN 45669-1: 5.2.3\nAbtastrate: 2500 Hz\n"));
    // DCF77 has no entry; the description says what it is.
    EXPECT_EQ(f->TimebaseBox()->currentIndex(), -1);
    EXPECT_TRUE(f->TimebaseText()->toPlainText().startsWith(
        "Funktion:\n  Messdaten werden fortlaufend auf die DCF77-Normalzeit synchronisiert\nQuelle:\n"));
    EXPECT_FALSE(f->Modified());
    // setCurrentIndex() emits the same change signal as a user's choice, so model, description and
    // mark have to follow from it.
    f->PresetBox()->setCurrentIndex(0);
    EXPECT_EQ(f->GetApp()->CorePreset(), qzVibration::cpBUILDING);
    EXPECT_TRUE(f->PresetText()->toPlainText().contains("Arbeitsfrequenzbereich: 1 Hz .. 80 Hz"));
    EXPECT_TRUE(f->Modified());
    f->TimebaseBox()->setCurrentIndex(1);
    EXPECT_EQ(f->GetApp()->TimebaseSync(), qzVibration::tbSWC);
    // For this number the description is the reference line alone, without sampling rate or filter
    // lines.
    EXPECT_EQ(TFormSetupDIN4150::PresetDescription(7), "Bezug: DIN 45669-1: 5.2.3");
}

// ---------------------------------------------------------------------------------------------
// Trigger and traces

TEST_F(VibrationFormTest, LoweringTheActiveCountClampsTheStopCount)
{
    // The stop count may be at most one less than the active count. 5 and 4 start right at that
    // limit, so a clamp that is one too strict would already show in the fill.
    nlohmann::json app = din(1);
    app["values"]["TRACe:YLFTrig:NUMActive"] = "5";
    app["values"]["TRACe:YLFTrig:NUMStop"] = "4";
    TFormSetupDIN4150* f = openDin(1, app);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->NumStop()->maximum(), 4);
    EXPECT_EQ(f->NumStop()->value(), 4);
    EXPECT_FALSE(f->Modified());
    struct Step {
        int active, stop, maximum;
    };
    // The steps build on each other. Going to 3 active lowers the maximum to 2 and cuts the stop
    // count from 4 to 2; going back to 5 raises the maximum to 4 but does not bring the old 4
    // back; 1 active leaves 0 for both.
    for (const Step s : { Step { 3, 2, 2 }, Step { 5, 2, 4 }, Step { 1, 0, 0 } }) {
        f->NumActive()->setValue(s.active);
        EXPECT_EQ(f->NumStop()->value(), s.stop) << s.active;
        EXPECT_EQ(f->NumStop()->maximum(), s.maximum);
        EXPECT_EQ(f->GetApp()->FileEvent()->NumActive(), s.active);
        EXPECT_EQ(f->GetApp()->FileEvent()->NumStop(), s.stop);
    }
    EXPECT_TRUE(f->Modified());
}

TEST_F(VibrationFormTest, TheTotalCountsTheEnabledQuotas)
{
    // As read: event 60 and history 40 enabled, day 5 disabled.
    TFormSetupDIN4150* f = openDin(1);
    ASSERT_TRUE(f);
    // The ordinary background is taken from the palette, so the test does not depend on the
    // platform's style.
    const QColor normal = QApplication::palette(f->Total()).color(QPalette::Base);
    struct Case {
        bool historyOn;
        int historyQuota;
        bool dayOn;
        const char* total;
        QColor colour;
    };
    // The event quota stays at 60 and the day quota at 5. In the last case 60 + 31 + 5 gives 96
    // and red, one step above the 95 that is still yellow. 90 is still normal and 92 already
    // yellow. In the second case the history quota of 40 is switched off and does not count.
    const Case cases[] = {
        { true, 40, false, "100", Qt::red },
        { false, 40, false, "60", normal },
        { true, 30, false, "90", normal },
        { true, 32, false, "92", Qt::yellow },
        { true, 30, true, "95", Qt::yellow },
        { true, 31, true, "96", Qt::red },
    };
    const auto& history = f->Trace(TNuvoVibrationTrace::History);
    const auto& day = f->Trace(TNuvoVibrationTrace::Day);
    EXPECT_EQ(f->Total()->text(), "100");
    EXPECT_EQ(f->Total()->palette().color(QPalette::Base), QColor(Qt::red));
    for (const Case& c : cases) {
        // The three settings go in one after another and the total follows after each; the check
        // is made when all three are in place. setValue() also works on a box that is disabled
        // because its trace is off.
        history.enable->setChecked(c.historyOn);
        history.quota->setValue(c.historyQuota);
        day.enable->setChecked(c.dayOn);
        EXPECT_EQ(f->Total()->text(), c.total);
        EXPECT_EQ(f->Total()->palette().color(QPalette::Base), c.colour) << c.total;
    }
    // The model holds the quota of the last case.
    EXPECT_EQ(f->GetApp()->FileHistory()->Quota_pc(), 30 + 1);
    EXPECT_FALSE(history.quota->isEnabled() && !history.enable->isChecked());
}

TEST_F(VibrationFormTest, TheAnalogTotalIsTheEventQuotaAlone)
{
    TFormSetupNuvoAnalog* f = openAnalog();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Total()->text(), "70");
    EXPECT_EQ(f->NumActive()->value(), 2);
    EXPECT_EQ(f->Trace(TNuvoVibrationTrace::Event).lastFile->text(), "/data/ylfile/ylfile_1.ylf");
    // The history trace's group is hidden in this form, but its box still exists. Ticking it must
    // not add to the total, which stays at 70.
    f->Trace(TNuvoVibrationTrace::History).enable->setChecked(true);
    EXPECT_EQ(f->Total()->text(), "70");
    f->Trace(TNuvoVibrationTrace::Event).enable->setChecked(false);
    EXPECT_EQ(f->Total()->text(), "0");
    EXPECT_FALSE(f->GetApp()->FileEvent()->Enable());
}

// ---------------------------------------------------------------------------------------------
// What marks the form

TEST_F(VibrationFormTest, EditsMarkTheFormAndDeviceButtonsDoNot)
{
    // Edits that wait for WriteConfig mark the form. Actions that go straight to the device, and
    // the mere choice of a channel, leave nothing to be written and do not.
    struct Case {
        const char* name;
        std::function<void(TFormSetupDIN4150&)> act;
        bool marks;
    };
    // Each marking case has to be a real change from the scenario, because a widget set to the
    // value it already has emits nothing. The stream mode case works the same way: index 0 is FAST
    // while the scenario starts with SLOW.
    const Case cases[] = {
        { "quota", [](TFormSetupDIN4150& f) { f.Trace(TNuvoVibrationTrace::Event).quota->setValue(61); }, true },
        { "trace", [](TFormSetupDIN4150& f) { f.Trace(TNuvoVibrationTrace::Day).enable->setChecked(true); }, true },
        { "test mail", [](TFormSetupDIN4150& f) { f.MailTest()->click(); }, false },
        { "option box", [](TFormSetupDIN4150& f) { f.OptionBox("VHOST")->setChecked(true); }, true },
        { "mail text", [](TFormSetupDIN4150& f) { QTest::keyClicks(f.MailServer(), "x"); }, true },
        { "mail enable", [](TFormSetupDIN4150& f) { f.MailEnable()->setChecked(false); }, true },
        { "stop count", [](TFormSetupDIN4150& f) { f.NumStop()->setValue(0); }, true },
        { "stream mode", [](TFormSetupDIN4150& f) { f.StreamMode()->box()->setCurrentIndex(0); }, false },
        { "reset tara",
            [](TFormSetupDIN4150& f) {
                // The tara buttons act on the channel chosen in the table, so the row is set
                // first. Row 1 is Channel(1), whose tara is checked after the loop.
                f.ChannelTable()->setCurrentCell(1, 0);
                f.Tara()->resetButton()->click();
            },
            false },
        { "choose channel", [](TFormSetupDIN4150& f) { f.ChannelTable()->setCurrentCell(2, 1); }, false },
    };
    TFormSetupDIN4150* f = openDin(1);
    ASSERT_TRUE(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refills from the model and clears the mark, so each case starts unmarked. The model is
        // not read again, so the edits add up and can be checked together after the loop.
        f->FillForm();
        ASSERT_FALSE(f->Modified());
        ASSERT_TRUE(f->CanClose());
        c.act(*f);
        EXPECT_EQ(f->Modified(), c.marks);
        EXPECT_EQ(f->CanClose(), !c.marks);
    }
    EXPECT_EQ(f->GetApp()->FileEvent()->Quota_pc(), 61);
    EXPECT_TRUE(f->GetApp()->FileDay()->Enable());
    EXPECT_FALSE(f->GetApp()->MailConfig()->Enable());
    // The typed x lands behind the text already in the field, because setting a line edit's text
    // leaves the cursor at the end.
    EXPECT_EQ(f->GetApp()->MailConfig()->Server(), "smtp.testx");
    EXPECT_EQ(f->GetApp()->Channel(1)->TaraValue(), 0);
}

TEST_F(VibrationFormTest, OptionBoxesAndTextStayInStep)
{
    TFormSetupDIN4150* f = openDin(1);
    ASSERT_TRUE(f);
    TNuvoVibrationEmailConfig* mail = f->GetApp()->MailConfig();
    EXPECT_EQ(f->OptionText()->text(), "DEBUG, SMTP");
    EXPECT_TRUE(f->OptionBox("DEBUG")->isChecked());
    EXPECT_FALSE(f->OptionBox("SUBJ8")->isEnabled());
    // Typed: the boxes follow at once, the text is tidied when the field is left.
    f->OptionText()->clear();
    // Lower case and an empty entry between the commas: the model takes the words in capitals and
    // drops the empty one.
    QTest::keyClicks(f->OptionText(), "smtp,,vpeer");
    EXPECT_EQ(mail->Options(), QStringList({ "SMTP", "VPEER" }));
    // The text stays as typed for now; rewriting it at each key would disturb the typing.
    EXPECT_EQ(f->OptionText()->text(), "smtp,,vpeer");
    for (const char* word : { "DEBUG", "SMTP", "VPEER", "VHOST", "SUBJ8" })
        EXPECT_EQ(f->OptionBox(word)->isChecked(), mail->Options().contains(word)) << word;
    // Emitted by hand, in place of the user leaving the field.
    emit f->OptionText()->editingFinished();
    EXPECT_EQ(f->OptionText()->text(), "SMTP, VPEER");
    // Ticking and clearing a word that was not there leaves the options as they were.
    f->OptionBox("DEBUG")->setChecked(true);
    // A ticked word goes to the end of the list, not to its place in the order of the boxes.
    EXPECT_EQ(mail->Options(), QStringList({ "SMTP", "VPEER", "DEBUG" }));
    EXPECT_EQ(f->OptionText()->text(), "SMTP, VPEER, DEBUG");
    f->OptionBox("DEBUG")->setChecked(false);
    EXPECT_EQ(mail->Options(), QStringList({ "SMTP", "VPEER" }));
    EXPECT_EQ(f->OptionText()->text(), "SMTP, VPEER");
    EXPECT_TRUE(f->Modified());
}

TEST_F(VibrationFormTest, ThePasswordFieldShowsThePlainPasswordOrNothing)
{
    struct Case {
        const char* reply;
        const char* shown;
    };
    // The second reply cannot be turned back into a password. The field then stays empty instead
    // of showing the raw reply.
    const Case cases[] = {
        { "CRYP,\"DFC0BA87DFEFB28686AB8699\"", "Geheim-42" },
        { "CRYP,\"zz\"", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        form.reset();
        sim.stop();
        list.ClearDevices();
        nlohmann::json app = din(1);
        app["values"]["SYSTem:MAIL:LPASSWD"] = c.reply;
        TFormSetupDIN4150* f = openDin(1, app);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->MailPassword()->text(), c.shown);
        EXPECT_EQ(f->MailPassword()->echoMode(), QLineEdit::Password);
    }
    // A new password goes into the model plain; the device gets its scrambled form.
    QTest::keyClicks(form->MailPassword(), "neu");
    EXPECT_EQ(dinApp()->MailConfig()->Password(), "neu");
    EXPECT_TRUE(form->Modified());
}

// ---------------------------------------------------------------------------------------------
// Buttons that talk to the device

TEST_F(VibrationFormTest, TheTestMailIsOneCommandLineAlsoFromTheAnalogForm)
{
    // The analog form hides its mail page, yet the button exists and has to send the same command.
    for (bool analogForm : { false, true }) {
        SCOPED_TRACE(analogForm);
        form.reset();
        sim.stop();
        list.ClearDevices();
        TVibrationSettingsForm* f = analogForm ? static_cast<TVibrationSettingsForm*>(openAnalog()) : openDin(1);
        ASSERT_TRUE(f);
        const int before = receivedCount();
        f->MailTest()->click();
        const QStringList sent = received(before);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.first(), NuvoVibration::TestMailCommand());
        // The line breaks of the mail are sent as the characters backslash, r and n. A real line
        // break would end the command early and make the rest of the mail a command of its own.
        EXPECT_TRUE(sent.first().startsWith("SYST:MAIL:TEST 'Grüße vom Travenor®Taskel!', 'Hallo!\\r\\n\\r\\nDiese"));
        EXPECT_EQ(sent.filter("SYST:MAIL:TEST").size(), 1);
        // With the lines joined, a line starting with "Ihr" would mean the mail text had been
        // split.
        EXPECT_FALSE(sent.join('\n').contains("\nIhr"));
        EXPECT_FALSE(f->Modified());
    }
}

TEST_F(VibrationFormTest, StreamModesComeFromTheDeviceAndZeroSwitchesToFast)
{
    nlohmann::json app = din(1);
    app["values"]["MEASure:DATA:STREAM"] = "0";
    app["types"]["MEASure:DATA:STREAM"] = "raw"; // a keyword; "0" is the device's "none yet"
    TFormSetupDIN4150* f = openDin(1, app);
    ASSERT_TRUE(f);
    QComboBox* box = f->StreamMode()->box();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), host.bar);
    // itemText() gives an empty string past the end, so a short list fails the comparison instead
    // of crashing; the count below catches extra entries.
    const QStringList modes { box->itemText(0), box->itemText(1), box->itemText(2) };
    EXPECT_EQ(modes, QStringList({ "FAST", "SLOW", "MEAN" }));
    EXPECT_EQ(box->count(), 3);
    // The filter is case sensitive and keeps the short spelling, which leaves out the settings
    // queries spelled MEASure. The expected order is: list the modes, ask the current one, switch
    // to FAST on the answer 0, then ask again.
    const QStringList meas = received().filter("MEAS:");
    EXPECT_EQ(
        meas, QStringList({ "MEAS:DATA:LIST?", "MEAS:DATA:STREAM?", "MEAS:DATA:STREAM FAST", "MEAS:DATA:STREAM?" }));
    EXPECT_EQ(box->currentText(), "FAST");
    const int before = receivedCount();
    box->setCurrentIndex(2);
    // Choosing a mode sends the one command at once, without WriteConfig and without asking again.
    EXPECT_EQ(received(before), QStringList { "MEAS:DATA:STREAM MEAN" });
    EXPECT_TRUE(log.contains("Stream Mode MEAN aktiv."));
    // The app's callbacks are called by hand, in place of a real measurement: the mode is locked
    // while one runs.
    m_app->OnMeasurementStarted(m_app);
    EXPECT_FALSE(box->isEnabled());
    m_app->OnMeasurementStopped(m_app);
    EXPECT_TRUE(box->isEnabled());
}

TEST_F(VibrationFormTest, AutoTaraWaitsWithTheEventLoopRunning)
{
    TFormSetupDIN4150* f = openDin(1);
    ASSERT_TRUE(f);
    f->ChannelTable()->setCurrentCell(2, 0);
    EXPECT_EQ(f->Inspector()->rowNames().contains("TraceEvent"), true);
    ASSERT_TRUE(f->Tara()->autoButton()->isEnabled());
    EXPECT_EQ(f->Tara()->taraLabel()->text(), "0.012");
    // The device has its new tara only after 2 s: an early query would see the old one.
    int ticks = 0;
    // Ticks can be counted only if the event loop runs during the click. About 3 s at 100 ms gives
    // some 30 ticks; a plain sleep would give none, and asking for 20 leaves room for a slow
    // machine.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    // This timer needs the running event loop as well. It gives the device the value 0.75 in the
    // middle of the wait, so a form that asked too early would still show 0.012.
    QTimer::singleShot(2000, [&] { m_app->Send(QStringLiteral("AINput3:TARA 0.75")); });
    const int before = receivedCount();
    QElapsedTimer clock;
    clock.start();
    f->Tara()->autoButton()->click();
    // click() returns after the whole wait. The limit lies well past the 2 s at which the device
    // changes, and slightly below 3 s to allow for timer tolerance.
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_GE(ticks, 20);
    // Row 2 is the device's input 3. value(0) gives an empty string if nothing was sent, where an
    // index would crash.
    EXPECT_EQ(received(before).value(0), "AINPUT3:TARA:AUTO 500");
    EXPECT_EQ(f->Tara()->taraLabel()->text(), "0.75");
    EXPECT_EQ(f->GetApp()->Channel(2)->TaraValue(), 0.75);
    EXPECT_FALSE(f->Modified());
}

TEST_F(VibrationFormTest, RenamingAChannelInTheInspectorRenamesItsRow)
{
    TFormSetupDIN4150* f = openDin(1);
    ASSERT_TRUE(f);
    f->ChannelTable()->setCurrentCell(0, 1);
    EXPECT_TRUE(f->Inspector()->isRowReadOnly("ChannelType"));
    // The model is changed behind the form's back, so the row follows from the rowEdited signal
    // alone. That signal also marks the form, unlike the choice of a channel.
    f->GetApp()->Channel(0)->SetName("Nord");
    emit f->Inspector()->rowEdited("name");
    EXPECT_EQ(f->ChannelTable()->item(0, 1)->text(), "Nord");
    EXPECT_TRUE(f->Modified());
}

// ---------------------------------------------------------------------------------------------
// Cloud services

TEST_F(VibrationFormTest, CloudServicesShowAndTakeEdits)
{
    TFormSetupDIN4150* f = openDin(1);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CloudList()->count(), 5);
    EXPECT_EQ(f->CloudUrl()->text(), "cloud1.example.test");
    EXPECT_EQ(f->CloudInterval()->value(), 5);
    EXPECT_EQ(f->CloudStatus()->text(), "OK");
    EXPECT_TRUE(f->CloudActive()->isChecked());
    // Moving to another service loads its values into the same fields, which must not count as an
    // edit. This service is inactive, so its address field is locked until the box is ticked.
    f->CloudList()->setCurrentRow(1);
    EXPECT_FALSE(f->CloudActive()->isChecked());
    EXPECT_FALSE(f->CloudUrl()->isEnabled());
    EXPECT_FALSE(f->Modified());
    f->CloudActive()->setChecked(true);
    EXPECT_TRUE(f->CloudUrl()->isEnabled());
    EXPECT_TRUE(f->GetApp()->CloudService(1)->Activated());
    EXPECT_TRUE(f->Modified());
    // The page opens on the first service.
    f->Pages()->setCurrentWidget(f->findChild<QWidget*>("tsInternet"));
    EXPECT_EQ(f->CloudList()->currentRow(), 0);
}

// ---------------------------------------------------------------------------------------------
// UDP page

TEST_F(VibrationFormTest, UdpPageMarksRealChangesAndUntickingStopsTheStream)
{
    TFormSetupNuvoAnalog* f = openAnalog();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->UdpActive()->isChecked());
    EXPECT_EQ(f->UdpPort()->value(), 32100);
    EXPECT_EQ(f->UdpAddress()->text(), "127.0.0.1");
    EXPECT_FALSE(f->Modified());
    int marks = 0;
    // Counts the notifications that arrive while the form is marked; the later SetModified(false)
    // adds nothing.
    f->OnModifiedChanged = [&](TBaseSettingsForm* s) { marks += s->Modified() ? 1 : 0; };
    f->UdpPort()->setValue(32101);
    EXPECT_TRUE(f->Modified());
    EXPECT_EQ(marks, 1);
    // Going back to the old value does not clear the mark: it says that something was edited, not
    // that the values differ from the device's.
    f->UdpPort()->setValue(32100);
    EXPECT_TRUE(f->Modified());
    EXPECT_EQ(f->GetApp()->UDPConf()->PortNr(), 32100);
    // Cleared so that the mark after typing comes from the address field alone.
    f->SetModified(false);
    // With everything selected, the first typed character replaces the old address.
    f->UdpAddress()->selectAll();
    QTest::keyClicks(f->UdpAddress(), "127.0.0.2x");
    EXPECT_TRUE(f->Modified());
    // The field takes digits and dots only.
    EXPECT_EQ(f->GetApp()->UDPConf()->IPAddress(), "127.0.0.2");

    f->UdpActive()->setChecked(false);
    EXPECT_FALSE(f->UdpAddress()->isEnabled());
    EXPECT_FALSE(f->UdpPort()->isEnabled());
    // Unticking locks the two fields, but the write still sends the edited host along with the
    // switch-off. Mail and cloud settings, whose pages this form hides, must not go out.
    const int before = receivedCount();
    EXPECT_TRUE(f->WriteConfig());
    const QStringList sent = received(before);
    EXPECT_TRUE(sent.contains("MEAS:UDP:ENABLE 0")) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.contains("MEAS:UDP:HOST 127.0.0.2"));
    EXPECT_TRUE(sent.filter("MAIL").isEmpty());
    EXPECT_TRUE(sent.filter("CLOUD").isEmpty());

    // A host that is no whole address is not sent, and the write says it failed.
    f->UdpActive()->setChecked(true);
    f->UdpAddress()->selectAll();
    // Three numbers can be typed on the way to a full address, so the field accepts them; the
    // check for a whole address is made on writing.
    QTest::keyClicks(f->UdpAddress(), "127.0.1");
    const int beforeBad = receivedCount();
    EXPECT_FALSE(f->WriteConfig());
    EXPECT_TRUE(received(beforeBad).filter("MEAS:UDP:HOST").isEmpty()) << received(beforeBad).join('\n').toStdString();
    // After the failed write the mark stays, so the form still counts as having unsaved edits.
    EXPECT_TRUE(f->Modified());
}

// ---------------------------------------------------------------------------------------------
// Registry

TEST(VibrationFormRegistry, RowsEighteenAndTwentyKeepTheirPlaceWhateverTheCallOrder)
{
    // The vibration forms are registered first, yet the seismic rows have to come out ahead of
    // them: the place follows the row number, not the order of the calls.
    qz::forms::SettingsFormRegistry r;
    registerVibrationForms(r);
    registerSeismicForms(r);
    std::vector<int> rows;
    for (const auto& row : r.rows())
        rows.push_back(row.row);
    EXPECT_EQ(rows,
        (std::vector<int> { qz::forms::rowDezOdi11, qz::forms::rowDezOdi9, qz::forms::rowDezOdi, qz::forms::rowDIN4150,
            qz::forms::rowNuvoAnalog }));
    // Apps made directly, without a device, are enough for the lookup. Both DIN 4150 versions
    // share one form class.
    TNuvoDIN4150App v1;
    TNuvoDIN4150AppV2 v2;
    TNuvoAnalogApp analogApp;
    EXPECT_EQ(r.formClassFor(&v1), "TFormSetupDIN4150");
    EXPECT_EQ(r.formClassFor(&v2), "TFormSetupDIN4150");
    EXPECT_EQ(r.formClassFor(&analogApp), "TFormSetupNuvoAnalog");
    EXPECT_TRUE(qobject_cast<TFormSetupNuvoAnalog*>(r.makeFor(&analogApp, nullptr).get()));

    // A separate registry for the app configuration, in which the analog logger has no form; the
    // lookup then gives an empty class name.
    qz::forms::SettingsFormRegistry appForms;
    registerVibrationAppConfigForms(appForms);
    ASSERT_EQ(appForms.rows().size(), 1u);
    EXPECT_EQ(appForms.rows()[0].row, qz::forms::appRowDIN4150);
    EXPECT_EQ(appForms.formClassFor(&v2), "TFormSetupDIN4150");
    EXPECT_TRUE(appForms.formClassFor(&analogApp).isEmpty());
}

// The app configuration editor fills the form of an app without a device.
TEST(VibrationFormOffline, FillsWithoutAConnection)
{
    // The app is declared before the form, so the form, which points to it, is destroyed first.
    // ReadConfig is not called: the 8 channels and the active count of 1 are the model's own
    // defaults.
    TNuvoDIN4150App app;
    TFormSetupDIN4150 f;
    f.SetApp(&app);
    f.FillForm();
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(f.ChannelTable()->rowCount(), 8);
    EXPECT_EQ(f.NumActive()->value(), 1);
    TNuvoDIN4150AppV2 v2;
    TFormSetupDIN4150 f2;
    f2.SetApp(&v2);
    f2.FillForm();
    // The second version hides this page without a connection too, so the choice depends on the
    // app's class and not on device answers.
    EXPECT_FALSE(f2.PageVisible("tsInternet"));
    // Edits reach the model offline as well, which is what an editor without a device relies on.
    f.Trace(TNuvoVibrationTrace::Event).enable->setChecked(true);
    EXPECT_TRUE(app.FileEvent()->Enable());
    EXPECT_TRUE(f.Modified());
}

} // namespace
