/*
 * Checks RunWithWaitForm, which shows a modal wait window while a work function runs and returns
 * that function's result. The work function receives the window as sender, a progress callback,
 * and references to the result and the cancel flag. The callback updates the window and also lets
 * pending events be handled, so clicks and timers take effect inside it. Tests therefore inspect
 * the window from within the work function, and check after the return that it has gone.
 */
#include "base/gui/qzFormWait.h"
#include "base/qzException.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because a fatal assertion needs a function returning void; callers follow with
// ASSERT_NE before they use the pointer.
TFormWait* runningWaitForm(QObject* sender)
{
    auto* form = qobject_cast<TFormWait*>(sender);
    EXPECT_NE(form, nullptr);
    return form;
}

bool anyWaitFormVisible()
{
    // Searches the application's top-level widgets, since the caller of RunWithWaitForm gets no
    // pointer to the window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TFormWait*>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

TEST(WaitForm, ResultOfTheWorkFunction)
{
    // The result starts as true, so an empty function, or one that leaves it alone, counts as
    // success.
    EXPECT_TRUE(RunWithWaitForm({}));
    EXPECT_TRUE(RunWithWaitForm([](QObject*, const TOnSetWaitProgressEvent&, bool&, bool&) {}));
    EXPECT_FALSE(RunWithWaitForm([](QObject*, const TOnSetWaitProgressEvent&, bool& r, bool&) { r = false; }));
    EXPECT_FALSE(anyWaitFormVisible());
}

TEST(WaitForm, ProgressShowsCaptionTextBarAndCancel)
{
    struct Step {
        int position;
        bool cancel;
        bool endless;
        int value; // for a determinate bar
    };
    // Positions 0 to 100 give a determinate bar; -1, 101 and 150 give an endless one, and their
    // value column is not checked. The steps share one window, so they also test switching from
    // endless to determinate and back.
    const Step steps[] = { { -1, false, true, 0 }, { 0, true, false, 0 }, { 42, true, false, 42 },
        { 100, false, false, 100 }, { 150, false, true, 0 }, { 101, true, true, 0 } };
    RunWithWaitForm([&](QObject* sender, const TOnSetWaitProgressEvent& progress, bool&, bool&) {
        TFormWait* form = runningWaitForm(sender);
        // Inside the lambda a fatal failure leaves the work function, not the test.
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), "Warten...");
        for (const auto& s : steps) {
            SCOPED_TRACE(s.position);
            progress(nullptr, QStringLiteral("Gerät A1 Einstellungen"),
                QStringLiteral("Einstellungen werden geladen..."), s.position, s.cancel);
            EXPECT_EQ(form->windowTitle(), "Gerät A1 Einstellungen");
            EXPECT_EQ(form->MessageLabel()->text(), "Einstellungen werden geladen...");
            EXPECT_EQ(form->Endless(), s.endless);
            if (!s.endless) {
                EXPECT_EQ(form->ProgressBar()->value(), s.value);
            }
            EXPECT_EQ(form->CancelButton()->isVisible(), s.cancel);
            EXPECT_EQ(form->CancelButton()->isEnabled(), s.cancel);
        }
    });
}

TEST(WaitForm, CancelIsSeenAfterTheNextProgressCall)
{
    int callsAfterClick = -1;
    const bool result = RunWithWaitForm([&](QObject* sender, const TOnSetWaitProgressEvent& progress, bool& r,
                                            bool& canceled) {
        TFormWait* form = runningWaitForm(sender);
        ASSERT_NE(form, nullptr);
        progress(sender, QStringLiteral("Export"), QStringLiteral("Datei 1 von 1000"), 0, true);
        // The timer can fire only while events are processed, which here means inside a progress
        // call. With the form as context object it is dropped if the form goes first.
        QTimer::singleShot(30, form, [form, &callsAfterClick] {
            QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
            callsAfterClick = 0;
        });
        QElapsedTimer t;
        t.start();
        // The time limit ends the loop if the cancel never arrives.
        for (int i = 0; !canceled && t.elapsed() < 5000; ++i) {
            EXPECT_FALSE(canceled);
            progress(sender, QStringLiteral("Export"), QStringLiteral("Datei %1 von 1000").arg(i + 1), i % 100, true);
            // The click handler sets 0 during a progress call and this line makes it 1 straight
            // after. Were the flag to arrive one call later, the loop would run again and the
            // count would be 2.
            if (callsAfterClick >= 0)
                ++callsAfterClick;
            // qSleep blocks without handling events, so the click cannot slip in here.
            QTest::qSleep(2);
        }
        if (canceled)
            r = false;
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(callsAfterClick, 1); // the click was handled inside the progress call, seen right after it
    EXPECT_FALSE(anyWaitFormVisible());
}

TEST(WaitForm, ErrorOfTheWorkFunctionReachesTheCallerAfterTheWindowClosed)
{
    try {
        RunWithWaitForm([](QObject*, const TOnSetWaitProgressEvent& progress, bool&, bool&) {
            progress(nullptr, QStringLiteral("Firmware"), QStringLiteral("Installiere..."), -1, false);
            throw qz::EFileError(QStringLiteral("Datei \"fw.bin\" nicht gefunden"));
        });
        ADD_FAILURE() << "no error";
    } catch (const qz::EFileError& e) {
        EXPECT_EQ(e.message(), "Datei \"fw.bin\" nicht gefunden");
        // Checked inside the handler: the window must be closed by the time the caller sees the
        // error.
        EXPECT_FALSE(anyWaitFormVisible());
    }
}

TEST(WaitForm, OtherWindowsTakeNoInputAndTheUserCannotCloseIt)
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("Hauptfenster"));
    auto* button = new QPushButton(QStringLiteral("Messen"), &main); // owned by main
    int clicked = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    main.show();
    main.activateWindow();
    // The clicks below go through the native window handle, so the window must really be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    RunWithWaitForm([&](QObject* sender, const TOnSetWaitProgressEvent& progress, bool&, bool&) {
        TFormWait* form = runningWaitForm(sender);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), form);
        EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
        // A click as the window system delivers it: the main window is blocked.
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        QTest::keyClick(form, Qt::Key_Escape);
        form->close();
        // Gives the Escape key and the close request a chance to take effect before the visibility
        // check.
        progress(sender, QStringLiteral("Warten..."), QStringLiteral("Bitte warten"), -1, false);
        EXPECT_TRUE(form->isVisible());
    });
    EXPECT_EQ(clicked, 0);
    // The same click at the same place now counts, which proves that the modal window, not a wrong
    // position, stopped the first one.
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    EXPECT_EQ(clicked, 1);
}
