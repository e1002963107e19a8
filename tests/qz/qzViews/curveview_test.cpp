// The curve view: the signal-command table, naming, update brackets, the channel pane, curve
// styles and the play state machine on an injected clock with its "MapTrack" publications.

#include "views_testutil.h"

#include "base/vrkGlobal.h"
#include "platform/curvekit/VERURIHelper.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

using namespace viewtest;

namespace {

class CurveView : public ViewTest { };

// The name is read from the view at each call because the constructor may have appended a counter
// to the one requested. Handlers run before Fire returns, which is why the tests can check the
// result on the next line.
void fire(TFormCurveViewBase& v, const char* cmd, const TqzSignalArgs& args = {})
{
    GetSignals()->Fire(v.SignalName(), QString::fromLatin1(cmd), args);
}

TEST_F(CurveView, SignalCommandsFollowTheirArgumentRules)
{
    TFormCurveViewBase v(nullptr, QStringLiteral("Sig"));
    auto a = ramp(QStringLiteral("A"), 100);
    auto b = ramp(QStringLiteral("B"), 50);

    fire(v, "BegUpdt");
    EXPECT_EQ(v.UpdateFrame(), 1);
    fire(v, "EndUpdt");
    fire(v, "EndUpdt"); // one more than opened: stays at 0
    EXPECT_EQ(v.UpdateFrame(), 0);

    fire(v, "AddDataRef", { QVariant::fromValue(a.get()) });
    EXPECT_EQ(v.DataChannels().Count(), 1);
    EXPECT_EQ(v.ChannelTree().topLevelItemCount(), 1);
    fire(v, "AddDataRef", { QVariant::fromValue(static_cast<QObject*>(nullptr)) }); // still rebuilds
    fire(v, "AddDataRef", { QVariant(3) }); // not an object: nothing
    EXPECT_EQ(v.DataChannels().Count(), 1);

    // The list names A again, which is already a member. The same object is entered once, so the
    // count goes from 1 to 2, not to 3.
    TqzVarList list;
    list.Add(a.get());
    list.Add(b.get());
    fire(v, "AddDataRefArray", { QVariant::fromValue(&list) });
    EXPECT_EQ(v.DataChannels().Count(), 2);
    EXPECT_EQ(v.ChannelTree().topLevelItemCount(), 2);

    // How many channels count as default comes from the global settings, not from the command.
    // With 1, only the first channel in the list is shown.
    GlobalSettings()->Settings()->SetDefaultVisibleChannels(1);
    fire(v, "ShowDefaultChannels");
    // A shown channel is recorded in three places, the kit array, the curve and the check box, and
    // they have to agree.
    EXPECT_EQ(kitNames(v), QStringList { QStringLiteral("A") });
    EXPECT_EQ(drawn(v), QStringList { QStringLiteral("A") });
    EXPECT_TRUE(v.ChannelChecked(QStringLiteral("A")));
    EXPECT_FALSE(v.ChannelChecked(QStringLiteral("B")));

    const TDateTime t0 = recordingStart();
    fire(v, "ZoomTime", { QVariant(t0) }); // one argument: nothing
    fire(v, "ZoomTime", { QVariant(1), QVariant(t0) }); // not both floats: nothing
    EXPECT_EQ(v.LastZoomLeft(), 0);
    // Times are TDateTime values in days, so 0.2 s is 0.2 / 86400. The curve's axis counts seconds
    // from the start of the recording and therefore ends at 0.2. That difference of two large day
    // numbers loses digits, hence the tolerance.
    fire(v, "ZoomTime", { QVariant(t0), QVariant(t0 + 0.2 / 86400) });
    EXPECT_DOUBLE_EQ(v.LastZoomLeft(), t0);
    EXPECT_DOUBLE_EQ(v.CurZoomRight(), t0 + 0.2 / 86400);
    EXPECT_NEAR(v.Curve().XAxisMax(), 0.2, 1e-6);

    fire(v, "Cursors", { QVariant(2.0) }); // not an integer: nothing
    EXPECT_EQ(v.NumCursors(), 0);
    fire(v, "Cursors", { QVariant(2) });
    EXPECT_EQ(v.NumCursors(), 2);
    EXPECT_EQ(v.Curve().CursorDouble(), 1);
    // Index 1 addresses the right cursor of the pair.
    fire(v, "SetCursor", { QVariant(1), QVariant(t0 + 0.1 / 86400) });
    EXPECT_DOUBLE_EQ(v.LastCursorRight(), t0 + 0.1 / 86400);
    // The time is missing here; the call only has to return.
    fire(v, "SetCursor", { QVariant(1) });

    fire(v, "Unbekannt", { QVariant(1) }); // nothing
    fire(v, "UpdateData");
    EXPECT_EQ(v.Curve().UpdateFlag(), VERURI_UPDATE_FULL);
    fire(v, "Clear");
    EXPECT_EQ(v.DataChannels().Count(), 0);
    EXPECT_EQ(v.ChannelTree().topLevelItemCount(), 0);
    EXPECT_EQ(v.Curve().Count(), 0);
    fire(v, "clear"); // commands compare exactly
}

TEST_F(CurveView, AFiringNeverRunsTheCallersEventQueue)
{
    // An event waiting in the queue frees the view; the firing must not run it, so the caller
    // still has its view after Fire returns.
    QPointer<TFormCurveViewBase> v = new TFormCurveViewBase(nullptr, QStringLiteral("Nested"));
    // The name is copied because the last firing needs it after the view is gone.
    const QString sig = v->SignalName();
    // The lambda holds a QPointer, so it deletes the view only if it still exists. A zero timer
    // runs as soon as events are processed, so a handler that did so would free the view in the
    // middle of a firing.
    QTimer::singleShot(0, [v] { delete v.data(); });
    for (const char* cmd : { "Update", "UpdateData", "ZoomFull", "Unbekannt", "Clear" }) {
        GetSignals()->Fire(sig, QString::fromLatin1(cmd), {});
        // Fatal on failure, since the remaining commands make sense only with a living view.
        ASSERT_FALSE(v.isNull()) << cmd;
    }
    // Only now does the timer run. That the view disappears here proves the deletion was pending
    // during the whole loop, so the checks above had something to detect.
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.isNull());
    GetSignals()->Fire(sig, QStringLiteral("Update"), {}); // nobody listens any more
}

TEST_F(CurveView, NamesTakeTheCounterWhenTakenOrWithoutOwner)
{
    QWidget owner;
    auto* a = new TFormCurveViewBase(&owner, QStringLiteral("View"));
    auto* b = new TFormCurveViewBase(&owner, QStringLiteral("View"));
    EXPECT_EQ(a->ViewName(), QStringLiteral("View"));
    // The counter is read directly after the view that used it was made; creating another view in
    // between could move it on.
    EXPECT_EQ(b->ViewName(), QStringLiteral("View") + QString::number(TFormCurveViewBase::ViewCounter()));
    EXPECT_EQ(b->SignalName(), b->ViewName());
    // Without an owner the number is appended even though no other view here is called "Frei".
    TFormCurveViewBase free(nullptr, QStringLiteral("Frei"));
    EXPECT_EQ(free.ViewName(), QStringLiteral("Frei") + QString::number(TFormCurveViewBase::ViewCounter()));
}

TEST_F(CurveView, BracketsSwitchCursorsOffAndCheckBoxesWait)
{
    TFormCurveViewBase v;
    auto a = ramp(QStringLiteral("A"), 10);
    v.DataChannels().AppendChannel(a.get());
    v.UpdateChannelList();
    // Two cursors are switched on first so that opening the bracket has something to switch off.
    v.SetNumCursors(2);
    v.BeginUpdate();
    EXPECT_EQ(v.NumCursors(), 0);
    v.SetChannelChecked(QStringLiteral("A"), true); // ignored inside a bracket
    EXPECT_TRUE(kitNames(v).isEmpty());
    v.EndUpdate();
    // Unchecking first makes the next call a real change, whatever state the box kept from the
    // bracket.
    v.SetChannelChecked(QStringLiteral("A"), false);
    v.SetChannelChecked(QStringLiteral("A"), true);
    EXPECT_EQ(drawn(v), QStringList { QStringLiteral("A") });
    v.SetChannelChecked(QStringLiteral("A"), false);
    EXPECT_TRUE(drawn(v).isEmpty());
    EXPECT_TRUE(kitNames(v).isEmpty());
}

TEST_F(CurveView, PaneStylesAndFilter)
{
    TFormCurveViewBase v;
    auto speed = ramp(QStringLiteral("Drehzahl"), 10);
    // The last argument decides the drawing style: the channels given BOOL and Enum are the ones
    // drawn as steps below, even with the thick line style switched on.
    auto fan = ramp(QStringLiteral("Lüfter"), 10, 0.01, QStringLiteral("BOOL"));
    auto mode = ramp(QStringLiteral("Modus"), 10, 0.01, QStringLiteral("Enum"));
    auto text = ramp(QStringLiteral("Meldung"), 10);
    // A string channel can be listed and checked but has no curve, so it is absent from the drawn
    // names.
    text->SetDataType(odtString);
    for (auto* c : { speed.get(), fan.get(), mode.get(), text.get() })
        v.DataChannels().AppendChannel(c);
    v.UpdateChannelList();
    // Column 2 shows the number of samples, column 0 the name that the filter check reads further
    // down.
    EXPECT_EQ(v.ChannelTree().topLevelItem(0)->text(2), QStringLiteral("10"));
    EXPECT_EQ(v.ChannelTree().topLevelItem(0)->text(1), QStringLiteral("V"));
    v.Action(QStringLiteral("actLineStyle"))->setChecked(true);
    for (const char* n : { "Drehzahl", "Lüfter", "Modus", "Meldung" })
        v.SetChannelChecked(QString::fromUtf8(n), true);
    EXPECT_EQ(
        drawn(v), (QStringList { QStringLiteral("Drehzahl"), QStringLiteral("Lüfter"), QStringLiteral("Modus") }));
    EXPECT_EQ(v.Curve().Item(0).LineStyle(), VERURI_LINE_SOLID_THICK);
    EXPECT_EQ(v.Curve().Item(1).LineStyle(), VERURI_LINE_STEPS);
    EXPECT_EQ(v.Curve().Item(2).LineStyle(), VERURI_LINE_STEPS);

    v.Action(QStringLiteral("actMarkers"))->trigger();
    EXPECT_EQ(v.Curve().Item(0).Symbol(), VERURI_SYMBOL_FATDOT);
    // Rezooming also resets the markers: the action is unchecked and the symbols go back from
    // FATDOT to DOT.
    v.RezoomCommand();
    EXPECT_FALSE(v.Action(QStringLiteral("actMarkers"))->isChecked());
    EXPECT_EQ(v.Curve().Item(0).Symbol(), VERURI_SYMBOL_DOT);

    // The filter ignores case and hides rows instead of removing them, so the item count stays and
    // isHidden has to be asked. Drehzahl and Lüfter contain no "m".
    v.FilterEdit().setText(QStringLiteral("m"));
    QStringList shown;
    for (int i = 0; i < v.ChannelTree().topLevelItemCount(); ++i) {
        if (!v.ChannelTree().topLevelItem(i)->isHidden())
            shown << v.ChannelTree().topLevelItem(i)->text(0);
    }
    EXPECT_EQ(shown, (QStringList { QStringLiteral("Modus"), QStringLiteral("Meldung") }));
}

TEST_F(CurveView, PlayMachineOnAnInjectedClock)
{
    TFormCurveViewBase v;
    // Adding 0x200 to 0xFFFFFF00 wraps to 0x100. Unsigned subtraction still gives 0x200, that is
    // 512 ms; a signed or wider difference would throw the play time far back.
    uint32_t tick = 0xFFFFFF00u; // the tick wraps during the test
    // Time passes only when the test changes the tick. No event loop runs here, so the play timer
    // can be active without firing, and each step is an explicit PlayTick call.
    v.TickSource = [&tick] { return tick; };
    QList<double> published;
    TqzSignalReceiver map(QStringLiteral("map"), QStringLiteral("MapTrack"));
    map.SignalExEvent = [&](const QString& cmd, const TqzSignalArgs& args) {
        if (cmd == QLatin1String("SetTime") && args.size() == 1)
            published << args[0].toDouble();
    };
    auto a = ramp(QStringLiteral("A"), 1000);
    v.DataChannels().AppendChannel(a.get());
    v.FillDefault(1);
    v.UpdateCurve();
    const TDateTime start = recordingStart();
    // One millisecond as a fraction of a day, the unit of PlayTime.
    const double ms = 1.0 / 86400000.0;

    struct Enabled {
        bool play, fast, pause, stop;
    };
    // Reads the four actions afresh at each call, because each state change enables a different
    // set.
    const auto enabled = [&] {
        return Enabled { v.Action(QStringLiteral("actPlay"))->isEnabled(),
            v.Action(QStringLiteral("actFastForward"))->isEnabled(), v.Action(QStringLiteral("actPause"))->isEnabled(),
            v.Action(QStringLiteral("actStopPlay"))->isEnabled() };
    };
    EXPECT_EQ(v.PlayState(), cpsStop);
    EXPECT_TRUE(enabled().play && !enabled().fast && !enabled().pause && !enabled().stop);

    v.Play();
    EXPECT_EQ(v.PlayState(), cpsPlay);
    EXPECT_TRUE(v.PlayTimerActive());
    EXPECT_EQ(v.Curve().CursorSingle(), 1);
    EXPECT_DOUBLE_EQ(v.PlayTime(), start);
    EXPECT_TRUE(!enabled().play && enabled().fast && enabled().pause && enabled().stop);
    tick += 0x200; // wraps: 512 ms elapsed
    v.PlayTick();
    EXPECT_NEAR(v.PlayTime(), start + 512 * ms, 1e-6 / 86400);
    EXPECT_NEAR(v.Curve().CursorLeft(), 0.512, 1e-6);
    // A play step moves only the cursor, so it asks for an overlay update and not for a full
    // redraw.
    EXPECT_EQ(v.Curve().UpdateFlag(), VERURI_UPDATE_OVERLAY);

    // Fast forward runs at four times the speed: 100 ms on the clock add 400 ms, and 512 + 400 =
    // 912.
    v.FastForward();
    tick += 100;
    v.PlayTick();
    EXPECT_NEAR(v.PlayTime(), start + 912 * ms, 1e-6 / 86400);
    EXPECT_TRUE(enabled().play && enabled().fast && enabled().pause && enabled().stop);

    v.Pause();
    EXPECT_FALSE(v.PlayTimerActive());
    EXPECT_TRUE(enabled().play && enabled().fast && !enabled().pause && enabled().stop);
    // These 5 s pass while paused and must not count. Play therefore has to take a new reference
    // tick; with the old one the next step would jump ahead by them.
    tick += 5000;
    v.Play(); // from pause: the time is kept
    EXPECT_NEAR(v.PlayTime(), start + 912 * ms, 1e-6 / 86400);
    // 912 + 88 = 1000, so Play has also ended the fast-forward factor; at four times the speed the
    // result would be 1264.
    tick += 88;
    v.PlayTick();
    EXPECT_NEAR(v.PlayTime(), start + 1000 * ms, 1e-6 / 86400);

    v.StopPlay();
    EXPECT_EQ(v.PlayState(), cpsStop);
    EXPECT_FALSE(v.PlayTimerActive());
    EXPECT_EQ(v.Curve().CursorSingle(), 0);
    // One publication for each of the three PlayTick calls; starting, pausing and stopping send no
    // time of their own. The check is fatal because back() needs a non-empty list.
    ASSERT_EQ(published.size(), 3);
    EXPECT_NEAR(published.back(), start + 1000 * ms, 1e-6 / 86400);

    v.Play(); // from stop: back to the start
    EXPECT_DOUBLE_EQ(v.PlayTime(), start);
    // Qt sends a hide event only to a widget that was visible, so the view has to be shown before
    // hiding can stop the play.
    v.show();
    v.hide(); // hiding stops
    EXPECT_EQ(v.PlayState(), cpsStop);
    EXPECT_FALSE(v.PlayTimerActive());
}

TEST_F(CurveView, PlayWithoutPlotsStartsAtZero)
{
    TFormCurveViewBase v;
    v.TickSource = [] { return 7u; };
    v.Play();
    // With no curve there is no recording start to take the time from, so it begins at 0 rather
    // than at a date.
    EXPECT_EQ(v.PlayTime(), 0);
    v.StopPlay();
}

} // namespace
