// The pages of the CAN signal generator, the CAN interpreter, the avalanche box and centre and the
// rail measuring unit against the device simulator: an unedited round trip leaves the device's
// settings as they were, the pages show what was read, edits go into the app, the state watch sees
// a bus switched off, and the commands the pages send at once report what the device answered.

#include "more_form_fixture.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzKelvCanInterpreterApp.h"
#include "qz/qzApps/core/qzNuvoAvalancheApps.h"
#include "qz/qzApps/core/qzNuvoCanSignalGeneratorLogApp.h"
#include "qz/qzApps/core/qzNuvoTarnoltApp.h"
#include "qz/qzApps/gui/qzDeviceControlFormsRegister.h"
#include "qz/qzApps/gui/vrkFormKelvCanInterpreterAppSettings.h"
#include "qz/qzApps/gui/vrkFormSetupAvalancheSettings.h"
#include "qz/qzApps/gui/vrkFormSetupTarnoltSettings.h"
#include "qz/qzApps/gui/vrkFormSignalGeneratorAppSettings.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <map>

namespace {

using qz::ScriptedPrompts;

// Fixture that drives one settings page at a time against the simulated device. open() comes first
// in a device test: it sets the app, reads it, fills the page and leaves the page in form, with
// typed as a borrowed view of it. replies() turns the simulator's transcript into query and reply
// pairs, and expectUneditedRoundTrip() compares two such sets around a write. Queries are compared
// rather than app members, so a value that the page distorts on its way back to the device shows
// up.
class ControlFormTest : public moretest::MoreFormTest {
protected:
    // Connects the app of the scenario, reads it through a new page of type F and fills the page.
    template <typename F, typename A>
    A* open(const char* file, int mainVersion, const char* overlay = "{}", const char* deviceMembers = "{}")
    {
        // A null app ends open() before typed and form are set, so tests must assert the returned
        // pointer before they cast typed.
        A* app = start<A>(file, mainVersion, overlay, deviceMembers);
        if (!app)
            return nullptr;
        // The order matters: the page needs its app before it can read, and FillForm() can show
        // just what ReadConfig() has brought into the app.
        auto page = std::make_unique<F>();
        page->SetApp(app);
        EXPECT_TRUE(page->ReadConfig());
        page->BeforeShow();
        page->FillForm();
        // Filling sets the controls from code, which fires their change signals; none of that may
        // count as an edit.
        EXPECT_FALSE(page->Modified());
        // The raw pointer is taken before the move, since page is empty afterwards. It is stored
        // as QWidget, so each test casts it back to the same F it passed to open().
        typed = page.get();
        form = std::move(page);
        return app;
    }

    // The queries the app's port answered and their replies, from received line `from` on.
    std::map<QString, QString> replies(int from) const
    {
        // If a query is asked more than once in the range, the last reply replaces the earlier
        // ones.
        std::map<QString, QString> out;
        // Holds the last received line of each connection until its reply comes, so lines
        // interleaved on several connections are not paired wrongly.
        std::map<int, QString> pending;
        int seen = 0;
        for (const auto& l : sim.transcript()) {
            if (l.target != appId)
                continue;
            // Lines before `from` are counted and stored as an empty string: with from = 2 the
            // first two lines leave empty entries and the third is kept. The empty entry still
            // absorbs its reply, so a late reply to an old line is not credited to a newer query.
            if (l.dir == QLatin1String("rx"))
                pending[l.conn] = seen++ >= from ? l.text : QString();
            else if (l.dir == QLatin1String("tx") && pending.count(l.conn)) {
                // Commands without a trailing question mark are dropped here, so their
                // acknowledgements never enter the comparison.
                if (pending[l.conn].endsWith(QLatin1Char('?')))
                    out[pending[l.conn]] = l.text;
                // Without the erase, a second line sent on the connection would overwrite the
                // reply just recorded.
                pending.erase(l.conn);
            }
        }
        return out;
    }
    // Taken before an action, this count serves as the `from` of replies() to select what came
    // after it.
    int receivedCount() const { return int(sim.received(QStringLiteral("K1"), appId).size()); }

    // Takes the page's controls (as the app editor does before it saves) and writes the page back
    // unedited, reads the app again and compares every query's reply with the first read's.
    void expectUneditedRoundTrip(TNuvoApp* app, const std::map<QString, QString>& first)
    {
        // An empty first set would let the comparison loop below pass without checking anything.
        ASSERT_FALSE(first.empty());
        form->ReadForm();
        EXPECT_FALSE(form->Modified());
        EXPECT_TRUE(form->WriteConfig());
        EXPECT_FALSE(form->Modified());
        // Counted after the write and before the reread, so the second set holds replies to the
        // reread alone and not to queries sent while writing.
        const int beforeReread = receivedCount();
        ASSERT_TRUE(app->ReadSettings());
        const std::map<QString, QString> second = replies(beforeReread);
        // The check runs one way: each query of the first read must be asked again with the same
        // reply, while additional queries in the second read go unnoticed.
        for (const auto& [query, reply] : first) {
            ASSERT_TRUE(second.count(query)) << query.toStdString();
            EXPECT_EQ(second.at(query), reply) << query.toStdString();
        }
    }

    // Runs the event loop while it waits, because timers and socket traffic in this thread make no
    // progress otherwise. A condition that is already true returns without processing events.
    static bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asked once more, so a condition met by the last batch of events counts even if the time
        // has run out.
        return done();
    }

    // Texts of the message prompts of one kind, in the order they were raised; other kinds of
    // prompt calls are skipped.
    QStringList messages(qz::MessageKind kind) const
    {
        QStringList out;
        for (const auto& c : prompts.calls())
            if (c.kind == ScriptedPrompts::CallKind::Message && c.messageKind == kind)
                out << c.text;
        return out;
    }

    // Not owned: form holds the page, and the next open() replaces both.
    QWidget* typed = nullptr;
};

// --- CAN signal generator ---

const char* const kWatchText
    = "Error: The state of one CAN bus was set to inactive. Error may have occured due to invalid receiving device.";

TEST_F(ControlFormTest, SignalGeneratorRoundTripLeavesTheDeviceAsItWas)
{
    const int before = receivedCount();
    auto* app = open<TFormSetupSignalGeneratorApp, TNuvoSignalGeneratorApp>("signal_generator", 1);
    ASSERT_TRUE(app);
    const auto first = replies(before);
    auto* page = static_cast<TFormSetupSignalGeneratorApp*>(typed);
    EXPECT_TRUE(page->WatchTimer()->isActive());
    expectUneditedRoundTrip(app, first);
    // The write stopped the watch and started it again for the shown, active bus.
    EXPECT_TRUE(page->WatchTimer()->isActive());
    // SIGG:SAV is no query, so the comparison of replies cannot tell whether it was sent; it needs
    // its own check.
    EXPECT_TRUE(sim.received(QStringLiteral("K1"), appId).contains(QStringLiteral("SIGG:SAV")));
}

TEST_F(ControlFormTest, SignalGeneratorShowsTheFocusedBus)
{
    // CAN0 answers with the values given under CAN#, while the scripted replies give CAN1 a bit
    // rate, a state and a waveform that the page has to cope with.
    auto* app = open<TFormSetupSignalGeneratorApp, TNuvoSignalGeneratorApp>("signal_generator", 1,
        R"({"values":{"SIGG:CAN#:BITR":"100000","SIGG:CAN#:CYCL":"100000"},
            "replies":{"SIGG:CAN1:BITR?":"2000000","SIGG:CAN1:STAT?":"0","SIGG:CAN1:SIGN:TYP?":"7"}})");
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupSignalGeneratorApp*>(typed);
    ASSERT_EQ(page->BusList()->count(), 2);
    EXPECT_EQ(page->BusList()->item(1)->text(), QStringLiteral("CAN1"));
    EXPECT_EQ(page->SettingsGroup()->title(), QStringLiteral("Settings for CAN0"));
    EXPECT_TRUE(page->ActiveBox()->isChecked());
    EXPECT_EQ(page->BitrateBox()->currentText(), QStringLiteral("125")); // 100000 is shown as 125
    EXPECT_EQ(page->CycleBox()->currentText(), QStringLiteral("100"));
    EXPECT_EQ(page->IdBox()->value(), 291);
    EXPECT_EQ(page->Waveform()->checkedId(), 2); // triangle
    EXPECT_EQ(page->AmplitudeBox()->value(), 40);
    EXPECT_TRUE(page->BitrateBox()->isEnabled());

    // Changing the row refills the same controls from the other bus. CAN1 is off, so the controls
    // are disabled and the watch stops, yet looking at another bus must not mark the page as
    // edited.
    page->BusList()->setCurrentRow(1);
    EXPECT_EQ(page->SettingsGroup()->title(), QStringLiteral("Settings for CAN1"));
    EXPECT_FALSE(page->ActiveBox()->isChecked());
    EXPECT_EQ(page->BitrateBox()->currentIndex(), -1); // above every entry
    // Button ids start at 0 and device types at 1, so type 7 would need a button 6; with no match,
    // no button may stay checked from CAN0.
    EXPECT_EQ(page->Waveform()->checkedId(), -1); // no such waveform
    EXPECT_FALSE(page->BitrateBox()->isEnabled());
    EXPECT_FALSE(page->WatchTimer()->isActive());
    EXPECT_FALSE(page->Modified());
}

TEST_F(ControlFormTest, SignalGeneratorEditsGoIntoTheBusAndStayMarked)
{
    auto* app = open<TFormSetupSignalGeneratorApp, TNuvoSignalGeneratorApp>("signal_generator", 1);
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupSignalGeneratorApp*>(typed);
    // Choosing what is shown already is no edit.
    page->Waveform()->button(2)->click();
    EXPECT_FALSE(page->Modified());
    EXPECT_TRUE(page->WatchTimer()->isActive());

    // setCurrentIndex() does not emit activated, which Qt reserves for a choice by the user, so
    // the test emits it by hand. Entry 3 stands for 125, stored as 125000.
    page->BitrateBox()->setCurrentIndex(3);
    emit page->BitrateBox()->activated(3);
    EXPECT_TRUE(page->Modified());
    EXPECT_EQ(app->Can(0)->Bitrate(), 125000u);
    // A real edit stops the watch, whereas the click above that changed nothing left it running.
    EXPECT_FALSE(page->WatchTimer()->isActive());
    // A later control that shows the bus's value keeps the earlier edit marked.
    page->Waveform()->button(2)->click();
    EXPECT_TRUE(page->Modified());

    page->Waveform()->button(0)->click();
    page->IdBox()->setValue(17);
    page->PhaseBox()->setValue(3);
    // The bus is switched off last: that disables controls, and click() does nothing on a disabled
    // button.
    page->ActiveBox()->setChecked(false);
    // Button 0 becomes type 1, the same shift by one that the write below sends as SIGN:TYP 1.
    EXPECT_EQ(app->Can(0)->SType(), 1);
    EXPECT_EQ(app->Can(0)->Id(), 17);
    EXPECT_EQ(app->Can(0)->SPhasedelay(), 3);
    EXPECT_FALSE(app->Can(0)->State());
    EXPECT_FALSE(page->IdBox()->isEnabled());
    EXPECT_EQ(app->Can(1)->Bitrate(), 500000u); // the other bus is untouched

    // Empties the list of lines received so far, so that sent holds the traffic of the write
    // alone.
    received();
    EXPECT_TRUE(form->WriteConfig());
    const QStringList sent = received();
    // CAN1 is in the list although it was not edited, because the write covers both buses. Order
    // and additional lines are left open.
    for (const char* line : { "SIGG:CAN0:BITR 125000", "SIGG:CAN0:STAT 0", "SIGG:CAN0:ID 17", "SIGG:CAN0:SIGN:TYP 1",
             "SIGG:CAN0:SIGN:PHAS 3", "SIGG:CAN1:BITR 500000" })
        EXPECT_TRUE(sent.contains(QString::fromLatin1(line))) << line;
    EXPECT_FALSE(page->WatchTimer()->isActive()); // the shown bus is off now
}

TEST_F(ControlFormTest, SignalGeneratorWithoutBusesShowsNothing)
{
    auto* app = open<TFormSetupSignalGeneratorApp, TNuvoSignalGeneratorApp>(
        "signal_generator", 1, R"({"values":{"SIGG:COUNt":"0"}})");
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupSignalGeneratorApp*>(typed);
    EXPECT_EQ(page->BusList()->count(), 0);
    // With no bus in focus the controls have nothing to write to, so changing them must be
    // harmless and must not mark the page.
    page->IdBox()->setValue(5);
    page->ActiveBox()->setChecked(true);
    EXPECT_FALSE(page->Modified());
    EXPECT_FALSE(page->WatchTimer()->isActive());
}

TEST_F(ControlFormTest, SignalGeneratorWatchShowsABusTheDeviceSwitchedOff)
{
    // The device switches CAN0 off after the read.
    auto* app = open<TFormSetupSignalGeneratorApp, TNuvoSignalGeneratorApp>(
        "signal_generator", 1, R"({"values":{"SIGG:COUNt":"1"},"replies":{"SIGG:CAN0:STAT?":["-1","-1","0"]}})");
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupSignalGeneratorApp*>(typed);
    // The scripted states are served one after another. A short interval brings the polls to the
    // final 0 well within the 5000 ms that waitFor() allows.
    page->SetWatchInterval(50);
    ASSERT_TRUE(page->ActiveBox()->isChecked());
    ASSERT_TRUE(page->WatchTimer()->isActive());
    ASSERT_TRUE(waitFor([&] { return !messages(qz::MessageKind::Error).isEmpty(); }));
    // The whole list is compared, so a second message for the same switched-off bus would fail the
    // test.
    EXPECT_EQ(messages(qz::MessageKind::Error), QStringList { QString::fromLatin1(kWatchText) });
    EXPECT_FALSE(app->Can(0)->State());
    EXPECT_FALSE(page->ActiveBox()->isChecked());
    EXPECT_FALSE(page->BitrateBox()->isEnabled());
    EXPECT_FALSE(page->WatchTimer()->isActive());
    EXPECT_FALSE(page->Modified()); // the device's change is no edit
}

TEST_F(ControlFormTest, SignalGeneratorWatchLogsAStateThatIsNoBoolean)
{
    auto* app = open<TFormSetupSignalGeneratorApp, TNuvoSignalGeneratorApp>(
        "signal_generator", 1, R"({"values":{"SIGG:COUNt":"1"},"replies":{"SIGG:CAN0:STAT?":["-1","on"]}})");
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupSignalGeneratorApp*>(typed);
    page->SetWatchInterval(30);
    // Two entries rather than one, so that the test covers polling after a first unreadable
    // answer. Such an answer must leave the last known state alone and raise no prompt.
    ASSERT_TRUE(waitFor([&] { return log.at(lml_error).filter(QStringLiteral("CAN0")).size() >= 2; }));
    EXPECT_TRUE(prompts.calls().isEmpty());
    EXPECT_TRUE(app->Can(0)->State());
    EXPECT_TRUE(page->WatchTimer()->isActive()); // the watch goes on
}

TEST_F(ControlFormTest, SignalGeneratorWatchLeavesAnAppWithoutDeviceAlone)
{
    TNuvoSignalGeneratorApp app; // edited without a device (app configuration editor)
    app.AddCan(QStringLiteral("CAN0"))->SetState(true);
    // The page is declared after the app it points to and is therefore destroyed before it.
    auto page = std::make_unique<TFormSetupSignalGeneratorApp>();
    page->SetApp(&app);
    // ReadConfig() is left out, as there is no device to read from; the page shows what the app
    // object already holds.
    page->FillForm();
    page->SetWatchInterval(10);
    // The timer has to be running, or the empty log below would prove nothing. At 10 ms it can
    // fire about 20 times within the 200 ms loop.
    ASSERT_TRUE(page->WatchTimer()->isActive());
    QElapsedTimer t;
    t.start();
    // Runs for a fixed time instead of using waitFor(), since the test expects that nothing
    // happens and has no condition to wait for.
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(log.at(lml_error).isEmpty()) << log.at(lml_error).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.calls().isEmpty());
    EXPECT_TRUE(app.Can(0)->State());
}

// --- CAN interpreter ---

const char* const kRestartable = R"({"appRestartMs":100})";
// Contains a non-ASCII letter, so it is converted with fromUtf8() where the plain ASCII watch text
// gets by with fromLatin1().
const char* const kRestartText
    = "Die nuvoRIDEde App wurde erfolgreich neugestartet, die Änderungen an den Einstellungen sind nun aktiv.";

// Counts the lines that contain the command in upper or lower case, with or without arguments.
int restarts(const QStringList& lines)
{
    return int(lines.filter(QStringLiteral("APPS:RESTart"), Qt::CaseInsensitive).size());
}

TEST_F(ControlFormTest, InterpreterWritesBackTheRateItReadAndReportsTheRestart)
{
    // The second case is the critical one: 83333 is shown as 83, and taking the rate back from
    // that text would write 83000.
    const struct {
        const char* name;
        const char* overlay;
        const char* shown;
        int written;
    } cases[] = {
        { "500 kbit/s", "{}", "500", 500000 },
        { "a rate off the list stays to the bit", R"({"values":{"QOV:BITRATE":"83333"}})", "83", 83333 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Messages are compared as a whole list below, so those of the previous case have to go.
        prompts.clear();
        const int before = 0;
        auto* app = open<TFormSetupKelvCanInterpreterApp, TqzKelvCanInterpreterApp>(
            "qov_interpreter", 1, c.overlay, kRestartable);
        ASSERT_TRUE(app);
        const auto first = replies(before);
        auto* page = static_cast<TFormSetupKelvCanInterpreterApp*>(typed);
        EXPECT_EQ(page->BitrateBox()->currentText(), QString::fromLatin1(c.shown));
        received();
        expectUneditedRoundTrip(app, first);
        // The write comes before the reread in the round trip, so the bit rate is the first line.
        // value(0) yields an empty string for an empty list, which makes the check fail instead of
        // aborting.
        EXPECT_EQ(received().value(0), QStringLiteral("QOV:BITRATE %1").arg(c.written));
        // Asks for the lines of K1 without the app id, because the restart is not a command of the
        // app's own port.
        EXPECT_EQ(restarts(sim.received(QStringLiteral("K1"))), 1);
        EXPECT_EQ(messages(qz::MessageKind::Information), QStringList { QString::fromUtf8(kRestartText) });
        EXPECT_TRUE(log.at(lml_info).contains(QString::fromUtf8(kRestartText)));
        EXPECT_EQ(app->Bitrate(), c.written);
    }
}

TEST_F(ControlFormTest, InterpreterTakesATypedRate)
{
    auto* app = open<TFormSetupKelvCanInterpreterApp, TqzKelvCanInterpreterApp>(
        "qov_interpreter", 1, R"({"values":{"QOV:BITRATE":"83333"}})", kRestartable);
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupKelvCanInterpreterApp*>(typed);
    page->BitrateBox()->setEditText(QStringLiteral("83")); // the number shown: no edit
    EXPECT_FALSE(page->Modified());
    EXPECT_EQ(app->Bitrate(), 83333);
    page->BitrateBox()->setCurrentIndex(3);
    EXPECT_TRUE(page->Modified());
    EXPECT_EQ(app->Bitrate(), 125000);
    // The same text now means something else: the box shows 125, so 83 is a new entry and becomes
    // 83 * 1000 = 83000, no longer the 83333 that was read.
    page->BitrateBox()->setEditText(QStringLiteral("83"));
    EXPECT_EQ(app->Bitrate(), 83000); // typed by the user
    // Text set from code is not held back by a validator, so the page itself must reject zero,
    // 1005, empty and unfinished input. The last good rate stays in the app.
    for (const char* notARate : { "0", "1005", "", "-" }) {
        page->BitrateBox()->setEditText(QString::fromLatin1(notARate));
        EXPECT_EQ(app->Bitrate(), 83000) << notARate;
    }
    page->BitrateBox()->setEditText(QStringLiteral("83"));
    received();
    EXPECT_TRUE(form->WriteConfig());
    EXPECT_EQ(received().value(0), QStringLiteral("QOV:BITRATE 83000"));
}

TEST_F(ControlFormTest, InterpreterWithoutTheCommandShows250)
{
    // The null in the overlay takes the command away from the device. The failed read is logged
    // and replaced by 250000, and ReadConfig() still succeeds, as open() expects.
    auto* app = open<TFormSetupKelvCanInterpreterApp, TqzKelvCanInterpreterApp>(
        "qov_interpreter", 0, R"({"values":{"QOV:BITRATE":null}})");
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupKelvCanInterpreterApp*>(typed);
    EXPECT_EQ(app->Bitrate(), 250000);
    EXPECT_EQ(page->BitrateBox()->currentText(), QStringLiteral("250"));
    EXPECT_TRUE(log.at(lml_error).contains(QStringLiteral("QovCanInterpreter: Failed to read bitrate.")));
}

TEST_F(ControlFormTest, InterpreterRefusedWriteDoesNotRestart)
{
    auto* app = open<TFormSetupKelvCanInterpreterApp, TqzKelvCanInterpreterApp>(
        "qov_interpreter", 1, R"({"replies":{"QOV:BITRATE":"ERR"}})", kRestartable);
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupKelvCanInterpreterApp*>(typed);
    // Entry 3 differs from the rate that was read, so there is an edit whose fate can be followed
    // through the refused write.
    page->BitrateBox()->setCurrentIndex(3);
    ASSERT_TRUE(page->Modified());
    EXPECT_FALSE(form->WriteConfig());
    EXPECT_TRUE(page->Modified()); // the edit is not taken for saved
    // The restart follows an accepted write; after a refusal there is no new setting for it to
    // activate, and no success message either.
    EXPECT_EQ(restarts(sim.received(QStringLiteral("K1"))), 0);
    EXPECT_TRUE(messages(qz::MessageKind::Information).isEmpty());
    EXPECT_TRUE(log.at(lml_error).contains(QStringLiteral("QovCanInterpreter: Failed to set bitrate.")));
}

// --- avalanche box and centre ---

TEST_F(ControlFormTest, AvalancheBoxShowsItsThresholdsAndRoundTrips)
{
    // A refused query and an empty reply both count as no value, giving 33 for the warning and 55
    // for the alert.
    const struct {
        const char* name;
        const char* overlay;
        double warning, alert;
    } cases[] = {
        { "as stored", "{}", 40, 60 },
        { "refused and empty replies give the defaults",
            R"({"replies":{"TRIGger1:WARNing?":"ERR","TRIGger1:ALERt?":""}})", 33, 55 },
        { "small and long thresholds show every digit",
            R"({"values":{"TRIGger1:WARNing":"0.0000015","TRIGger1:ALERt":"123456.789012345"}})", 1.5e-6,
            123456.789012345 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        auto* app = open<TFormSetupVaveradirIri, TNuvoVaveradirIriApp>("vaveradiriri", 1, c.overlay);
        ASSERT_TRUE(app);
        auto* page = static_cast<TFormSetupVaveradirIri*>(typed);
        // Built from the default locale with its options kept, so the decimal sign is the user's.
        // Format f with the shortest exact digits shows 1.5e-6 as 0.0000015 in an English locale,
        // not in exponent form.
        QLocale shown; // the user's format, every digit, no group separators
        shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
        EXPECT_EQ(page->WarningBox()->text(), shown.toString(c.warning, 'f', QLocale::FloatingPointShortest));
        EXPECT_EQ(page->AlertBox()->text(), shown.toString(c.alert, 'f', QLocale::FloatingPointShortest));
        EXPECT_TRUE(page->WarningBox()->isReadOnly());
        EXPECT_EQ(
            page->windowTitle(), QStringLiteral("Geräteeinstellungen VaveradirIri (%1)").arg(device->DeviceName()));
        // Exact comparison of doubles is intended: 123456.789012345 would not survive a detour
        // through float.
        EXPECT_EQ(app->LevelWarning(), c.warning);
        EXPECT_EQ(app->LevelAlert(), c.alert);
    }
    // The stored scenario round trip.
    restart();
    // The round trip uses the stored 40 and 60, which the six decimals of the write hold exactly:
    // 60 goes out as 60.000000.
    auto* app = open<TFormSetupVaveradirIri, TNuvoVaveradirIriApp>("vaveradiriri", 1);
    ASSERT_TRUE(app);
    expectUneditedRoundTrip(app, replies(0));
    EXPECT_TRUE(sim.received(QStringLiteral("K1"), appId).contains(QStringLiteral("TRIGger1:ALERt 60.000000")));
}

TEST_F(ControlFormTest, AvalancheCentreReportsWhatTheDeviceAnswered)
{
    // Each refused case sends the same command as its accepted twin and differs in the scripted
    // ERR, so the kind and text of the message must come from the device's answer.
    const struct {
        const char* name;
        const char* overlay;
        bool green;
        const char* command;
        qz::MessageKind kind;
        const char* message;
    } cases[] = {
        { "red", "{}", false, "CENT:ALERt", qz::MessageKind::Information, "Traffic Light successfully turned to red!" },
        { "green", "{}", true, "CENT:RES", qz::MessageKind::Information,
            "Traffic Light successfully turned to green!" },
        { "red refused", R"({"replies":{"CENT:ALERt":"ERR"}})", false, "CENT:ALERt", qz::MessageKind::Error,
            "Die Signalleuchte konnte nicht auf Rot geschaltet werden; das Gerät hat den Befehl abgelehnt (Details im "
            "Logbuch)." },
        { "green refused", R"({"replies":{"CENT:RES":"ERR"}})", true, "CENT:RES", qz::MessageKind::Error,
            "Die Signalleuchte konnte nicht auf Grün geschaltet werden; das Gerät hat den Befehl abgelehnt (Details "
            "im Logbuch)." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        prompts.clear();
        auto* app = open<TFormSetupZadavidevIderor, TNuvoZadavidevIderorApp>("zadavidevideror", 1, c.overlay);
        ASSERT_TRUE(app);
        auto* page = static_cast<TFormSetupZadavidevIderor*>(typed);
        // Drops the lines of the initial read, so the command of the click is the first one left.
        received();
        (c.green ? page->GreenButton() : page->RedButton())->click();
        EXPECT_EQ(received().value(0), QString::fromLatin1(c.command));
        // Asserted because at(0) below must not be used on an empty list; it also rules out a
        // second prompt for one click.
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls().at(0).messageKind, c.kind);
        EXPECT_EQ(prompts.calls().at(0).text, QString::fromUtf8(c.message));
        EXPECT_TRUE(page->RedButton()->isEnabled());
        // The command has already gone to the device, so nothing is left to save.
        EXPECT_FALSE(page->Modified());
    }
}

// --- rail measuring unit ---

TEST_F(ControlFormTest, RailUnitSwitchesAcquisitionAtOnce)
{
    const int before = 0;
    auto* app = open<TFormSetupTarnolt, TNuvoTarnoltApp>("orbeck", 0);
    ASSERT_TRUE(app);
    const auto first = replies(before);
    auto* page = static_cast<TFormSetupTarnolt*>(typed);
    EXPECT_TRUE(page->DaqBox()->isChecked());
    EXPECT_EQ(page->DaqBox()->text(), QStringLiteral("Datenerfassung aktivieren?"));
    received();
    expectUneditedRoundTrip(app, first);
    // The trailing space in the filter matches the setting command but not the query QOV:ACTIVE?,
    // which the reread sends. An unedited write must not switch the acquisition again.
    EXPECT_TRUE(received().filter(QStringLiteral("QOV:ACTIVE ")).isEmpty());

    received();
    // Toggling the box sends the command at once, without WriteConfig(). The full list is
    // compared, so exactly one line may go out.
    page->DaqBox()->setChecked(false);
    EXPECT_EQ(received(), QStringList { QStringLiteral("QOV:ACTIVE 0") });
    EXPECT_FALSE(app->DaqActive());
    EXPECT_FALSE(page->Modified());
    // Filling again sets the box from the app's state, which is now off; the signal handler must
    // not take that for a click.
    page->FillForm();
    EXPECT_FALSE(page->DaqBox()->isChecked());
    EXPECT_TRUE(received().isEmpty()); // filling sends nothing
}

TEST_F(ControlFormTest, RailUnitRefusedSwitchKeepsTheState)
{
    // The stored value answers the query with 0, while the scripted ERR refuses the setting
    // command, so the read succeeds and the switch fails.
    auto* app = open<TFormSetupTarnolt, TNuvoTarnoltApp>(
        "orbeck", 0, R"({"values":{"QOV:ACTIVE":"0"},"replies":{"QOV:ACTIVE":"ERR"}})");
    ASSERT_TRUE(app);
    auto* page = static_cast<TFormSetupTarnolt*>(typed);
    ASSERT_FALSE(page->DaqBox()->isChecked());
    received();
    page->DaqBox()->setChecked(true);
    EXPECT_EQ(received().value(0), QStringLiteral("QOV:ACTIVE 1"));
    // The app takes over the new state after the device has accepted it, so a refused 1 leaves it
    // at 0.
    EXPECT_FALSE(app->DaqActive());
    EXPECT_TRUE(log.at(lml_error).contains(QStringLiteral("Befehl nicht ausgeführt: QOV:ACTIVE 1")));
    page->DaqBox()->setChecked(false); // back to the state the app knows: nothing to send
    EXPECT_TRUE(received().filter(QStringLiteral("QOV:ACTIVE ")).isEmpty());
}

// --- registration ---

TEST(DeviceControlForms, RowsOfBothEditors)
{
    // Two separate registries, one for each editor, filled by a single call; both must name the
    // same page class for an app.
    qz::forms::SettingsFormRegistry device, appEditor;
    registerDeviceControlForms(device, appEditor);
    const struct {
        // Returns the app as a QObject, so the lookup has to go by the object's runtime class and
        // not by a static type.
        std::function<std::unique_ptr<QObject>()> make;
        const char* form;
    } cases[] = {
        { [] { return std::make_unique<TNuvoSignalGeneratorApp>(); }, "TFormSetupSignalGeneratorApp" },
        { [] { return std::make_unique<TNuvoVaveradirIriApp>(); }, "TFormSetupVaveradirIri" },
        { [] { return std::make_unique<TNuvoZadavidevIderorApp>(); }, "TFormSetupZadavidevIderor" },
        { [] { return std::make_unique<TqzKelvCanInterpreterApp>(); }, "TFormSetupKelvCanInterpreterApp" },
        { [] { return std::make_unique<TNuvoTarnoltApp>(); }, "TFormSetupTarnolt" },
    };
    for (const auto& c : cases) {
        const auto app = c.make();
        SCOPED_TRACE(app->metaObject()->className());
        EXPECT_EQ(device.formClassFor(app.get()), QString::fromLatin1(c.form));
        EXPECT_EQ(appEditor.formClassFor(app.get()), QString::fromLatin1(c.form));
        const auto page = device.makeFor(app.get(), nullptr);
        ASSERT_TRUE(page);
        // The registered name and the factory are separate facts: this checks that the page
        // actually built is of the class formClassFor() names.
        EXPECT_EQ(QString::fromLatin1(page->metaObject()->className()), QString::fromLatin1(c.form));
    }
    QList<int> rows;
    for (const auto& r : device.rows())
        rows << r.row;
    // Comparing lists checks the order as well as the content, so a missing, additional or moved
    // row fails.
    EXPECT_EQ(rows,
        (QList<int> { qz::forms::rowSignalGenerator, qz::forms::rowVaveradirIri, qz::forms::rowZadavidevIderor,
            qz::forms::rowKelvCanInterpreter, qz::forms::rowTarnolt }));
    // The list is reused for the second editor, which has its own row constants; without clearing,
    // the device rows would still stand in front.
    rows.clear();
    for (const auto& r : appEditor.rows())
        rows << r.row;
    EXPECT_EQ(rows,
        (QList<int> { qz::forms::appRowSignalGenerator, qz::forms::appRowVaveradirIri, qz::forms::appRowZadavidevIderor,
            qz::forms::appRowKelvCanInterpreter, qz::forms::appRowTarnolt }));
}

} // namespace
