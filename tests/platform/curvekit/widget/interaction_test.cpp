/*
 * Drives a real CurveWidget with simulated mouse, drag and drop events and live appends, and
 * checks the state, paint counts and pixels that result. Tests that depend on painting or mouse
 * input first show the widget and wait until it is exposed. The two pixel tests append samples,
 * announce them with UpdateData, keep the picture so reached and only then call Refresh to get a
 * full one to compare with. Settings go through a temporary file into a second widget, and the
 * last test checks axis labels without any widget.
 */
#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/widget/qzcAxisTicks.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPaintEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace qzc;

namespace {

// Sample i has the value i at x = i * xDelta, so 1001 samples at the default 0.1 cover x from 0 to
// 100. The start time 45383.5 is a noon.
ChannelPtr ramp(const QString& name, const QString& unit, int n, double xDelta = 0.1)
{
    auto ch = std::make_shared<Channel>();
    ch->SetName(name);
    ch->SetYUnit(unit);
    ch->SetXDelta(xDelta);
    ch->SetStartDateTime(45383.5);
    for (int i = 0; i < n; ++i)
        ch->AddPointY(i);
    return ch;
}

// Counts paint events of a widget, and those that repaint only a part of it.
class PaintCounter : public QObject {
public:
    int paints = 0;
    int partial = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            // A repaint is partial if the painted region leaves some of the widget's rectangle
            // uncovered. The casts hold as long as the filter is installed on widgets only.
            if (!QRegion(static_cast<QWidget*>(o)->rect()).subtracted(static_cast<QPaintEvent*>(e)->region()).isEmpty())
                ++partial;
        }
        // Returning false passes the event on, so the widget still paints while being counted.
        return false;
    }
};

} // namespace

TEST(CurveInteraction, RubberBandWheelPanAndDoubleClick)
{
    CurveWidget w;
    w.resize(800, 400);
    w.AddChannel(ramp(QStringLiteral("a"), QStringLiteral("V"), 1001));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.XAxisMin(), 0);
    EXPECT_EQ(w.XAxisMax(), 100);
    const QRect area = w.dataRect(0, w.size());
    // Both x values must be read before the drag, since zooming changes what pixelToX returns for
    // the same pixels.
    const double xa = w.pixelToX(area.left() + 100, area), xb = w.pixelToX(area.left() + 300, area);
    const int y = area.center().y();
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(area.left() + 100, y));
    QTest::mouseMove(&w, QPoint(area.left() + 200, y));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(area.left() + 300, y));
    EXPECT_FALSE(w.xAuto());
    EXPECT_DOUBLE_EQ(w.XAxisMin(), xa);
    EXPECT_DOUBLE_EQ(w.XAxisMax(), xb);

    // Pan with the middle button by 100 pixels to the right shows earlier data.
    const double width = w.XAxisMax() - w.XAxisMin();
    QTest::mousePress(&w, Qt::MiddleButton, {}, QPoint(area.left() + 300, y));
    QTest::mouseMove(&w, QPoint(area.left() + 400, y));
    QTest::mouseRelease(&w, Qt::MiddleButton, {}, QPoint(area.left() + 400, y));
    // Moving 100 pixels shifts the range by 100 / area.width() of its width, downwards because the
    // curve is pulled to the right.
    EXPECT_NEAR(w.XAxisMin(), xa - width * 100.0 / area.width(), 1e-9);

    ZoomCurveByFactor(w, 0.5);
    EXPECT_NEAR(w.XAxisMax() - w.XAxisMin(), width / 2, 1e-9);

    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(area.left() + 10, y));
    // A double click gives up the fixed range for the automatic one, so the end of the data, 100,
    // is back.
    EXPECT_TRUE(w.xAuto());
    EXPECT_EQ(w.XAxisMax(), 100);
}

TEST(CurveInteraction, CursorDragAndClickReportMoves)
{
    CurveWidget w;
    w.resize(800, 400);
    w.AddChannel(ramp(QStringLiteral("a"), QStringLiteral("V"), 1001));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SetCurveCursorMode(w, 2, true);
    EXPECT_EQ(w.XType(), VERURI_X_TIME_ABSOLUTE);
    w.SetCursorLeft(20);
    w.SetCursorRight(80);
    int moves = 0;
    // Set only after both cursors are placed, so the count covers moves made with the mouse.
    w.OnCursorMove = [&](CurveWidget&) { ++moves; };
    const QRect area = w.dataRect(0, w.size());
    const int y = area.center().y();
    // Mouse positions are whole pixels, so the press lands within one pixel of the right cursor at
    // 80, close enough to take hold of it.
    const int from = int(std::floor(w.xToPixel(80, area)));
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(from, y));
    QTest::mouseMove(&w, QPoint(from + 80, y));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(from + 80, y));
    EXPECT_GE(moves, 1);
    EXPECT_NEAR(w.CursorRight(), w.pixelToX(from + 80, area), 1e-9);
    // Dragging one cursor must leave the other where it was.
    EXPECT_EQ(w.CursorLeft(), 20);
    // A click near the left cursor puts it there.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(int(w.xToPixel(30, area)), y));
    // Cutting the position to a whole pixel can shift the cursor by almost a pixel. With 100
    // seconds on fewer than 800 pixels a pixel is worth a little over 0.125, which the tolerance
    // of 0.2 covers.
    EXPECT_NEAR(w.CursorLeft(), 30, 0.2);
    // Time read-out and the helper's cursor placement agree.
    SetCurveCursorTime(w, 0, GetCurveStartTime(w) + 42.0 / 86400.0);
    EXPECT_NEAR(w.CursorLeft(), 42, 1e-6);
}

TEST(CurveInteraction, LiveDataRepaintsAtMostThirtyTimesASecond)
{
    CurveWidget w;
    w.resize(600, 300);
    auto ch = ramp(QStringLiteral("live"), QStringLiteral("V"), 10, 0.001);
    w.AddChannel(ch);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PaintCounter counter;
    // Installed after the exposure, to keep the first showing of the widget out of the count.
    w.installEventFilter(&counter);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) {
        ch->AddPointY(double(t.elapsed()));
        w.UpdateData();
        // Waiting runs the event loop; without it neither timers nor paint events would be handled
        // between the appends.
        QTest::qWait(1);
    }
    QTest::qWait(50);
    // The upper bound is the point; the lower one only says that live data is drawn at all, with
    // room for a busy machine.
    EXPECT_GE(counter.paints, 2);
    // Thirty repaints a second over about 550 ms make 16 or 17, so 20 leaves a little room.
    EXPECT_LE(counter.paints, 20);

    // Suspended: no repaint at all until the flag returns.
    w.SetUpdateFlag(VERURI_UPDATE_SUSPEND);
    // Lets a repaint that was already under way finish before the counter is set to zero.
    QTest::qWait(40);
    counter.paints = 0;
    for (int i = 0; i < 20; ++i) {
        w.UpdateData();
        QTest::qWait(5);
    }
    EXPECT_EQ(counter.paints, 0);
    w.SetUpdateFlag(VERURI_UPDATE_FULL);
    // Stops at the first paint and gives up after about two seconds, so a slow machine does not
    // fail the test.
    for (int waited = 0; counter.paints == 0 && waited < 2000; waited += 10)
        QTest::qWait(10);
    EXPECT_GE(counter.paints, 1);
}

TEST(CurveInteraction, AppendedSamplesDrawnAloneLookLikeAFullRepaint)
{
    struct Row {
        const char* name;
        int type;
        int step; // samples per append
    };
    // How live appends meet repaints: a repaint after every append, after every third, or only
    // at the end (several appends drawn at once). Repaints are forced with grab(), so the test
    // does not depend on the machine's speed.
    const int paintEvery[] = { 1, 3, 1000 };
    for (const Row& r :
        { Row { "equidistant, dense", VERURI_CHANNEL_X_T, 2000 }, Row { "equidistant, sparse", VERURI_CHANNEL_X_T, 1 },
            Row { "x/y, dense", VERURI_CHANNEL_X_Y, 1500 }, Row { "x/y, sparse", VERURI_CHANNEL_X_Y, 1 } })
        for (int every : paintEvery) {
            CurveWidget w;
            w.resize(700, 350);
            auto ch = std::make_shared<Channel>();
            ch->SetType(r.type);
            ch->SetXDelta(0.01);
            // The fixed seed is set anew for each case, so every repaint interval sees the same
            // samples.
            std::mt19937 rng(2);
            std::normal_distribution<double> noise;
            int64_t i = 0;
            auto append = [&](int count) {
                for (int k = 0; k < count; ++k, ++i) {
                    // The last 99 of every 5000 samples become NaN and leave a gap. x is i * 0.01
                    // for the x/y type, matching the delta of the equidistant one.
                    const double v = std::sin(i * 0.001) + 0.05 * noise(rng);
                    if (r.type == VERURI_CHANNEL_X_Y)
                        ch->AddPointXY(i * 0.01, i % 5000 > 4900 ? NAN : v);
                    else
                        ch->AddPointY(i % 5000 > 4900 ? NAN : v);
                }
            };
            // Twenty steps come before the first showing and thirty after it. A step of 2000 thus
            // ends at 100000 samples with many gaps, while a step of 1 ends at 50 and never
            // reaches one.
            append(r.step * 20);
            w.AddChannel(ch);
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            for (int round = 0; round < 30; ++round) {
                append(r.step);
                w.UpdateData();
                // Round 0 fits every interval, so with 1000 there is one early repaint and the 29
                // later appends are left for the grab after the loop.
                if (round % every == 0)
                    (void)w.grab();
            }
            // Must be taken before Refresh, which has everything drawn again and would hide
            // mistakes in the appended part.
            const QImage appended = w.grab().toImage();
            w.Refresh();
            const QImage full = w.grab().toImage();
            int differ = 0;
            QRect where;
            for (int y = 0; y < full.height(); ++y)
                for (int x = 0; x < full.width(); ++x)
                    if (appended.pixel(x, y) != full.pixel(x, y)) {
                        ++differ;
                        where |= QRect(x, y, 1, 1);
                    }
            EXPECT_EQ(differ, 0) << r.name << ", repaint every " << every << ": pixels differ in " << where.x() << ","
                                 << where.y() << " " << where.width() << "x" << where.height();
        }
}

TEST(CurveInteraction, LiveRepaintsOfTheChangedColumnsLeaveTheScreenAsAFullRepaint)
{
    // Live repaints bring only the columns that changed to the screen; what the screen then
    // shows, legends included, must be the picture of a full repaint. The widget sits in a
    // window, as in the views.
    QWidget window;
    window.resize(720, 420);
    CurveWidget w(&window);
    w.setGeometry(10, 10, 700, 400);
    std::vector<ChannelPtr> chans;
    for (int c = 0; c < 3; ++c) {
        auto ch = std::make_shared<Channel>();
        ch->SetName(QStringLiteral("Kanal %1").arg(c));
        ch->SetYUnit(c == 2 ? QStringLiteral("bar") : QStringLiteral("V"));
        ch->SetXDelta(0.001);
        chans.push_back(ch);
    }
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> noise(-1, 1); // bounded: the y axes keep their range
    int64_t i = 0;
    auto append = [&](int count) {
        // i advances only after each channel has received its sample, so all three stay equally
        // long. Only channel 1 gets gaps, 49 samples in every 7000.
        for (int k = 0; k < count; ++k, ++i)
            for (size_t c = 0; c < chans.size(); ++c)
                chans[c]->AddPointY(
                    i % 7000 > 6950 && c == 1 ? NAN : std::sin(i * 0.002 * double(c + 1)) + 0.1 * noise(rng));
    };
    append(20000);
    for (const ChannelPtr& ch : chans)
        w.AddChannel(ch);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter;
    w.installEventFilter(&counter);
    for (int round = 0; round < 25; ++round) {
        // Mostly short appends with a longer one every fifth round. While 20000 samples share at
        // most 700 pixels, 60 samples touch about two columns and 400 about fourteen.
        append(round % 5 == 4 ? 400 : 60);
        w.UpdateData();
        // Longer than the 33 ms between repaints at thirty a second, so each append can reach the
        // screen by itself.
        QTest::qWait(45);
    }
    QTest::qWait(60);
    // Without partial repaints the comparison below would pass without testing anything.
    EXPECT_GE(counter.partial, 5);
    // Reads the pixels that are really on the screen, whereas grab() would have the widget paint
    // afresh. The copy cuts the widget's area out of the window.
    const QImage screen
        = window.screen()->grabWindow(window.winId()).toImage().copy(QRect(w.mapTo(&window, QPoint(0, 0)), w.size()));
    w.Refresh();
    const QImage full = w.grab().toImage();
    // The loops below index both images by the size of one, so they must not run if the sizes
    // differ.
    ASSERT_EQ(screen.size(), full.size());
    int differ = 0;
    QRect where;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (screen.pixel(x, y) != full.pixel(x, y)) {
                ++differ;
                where |= QRect(x, y, 1, 1);
            }
    EXPECT_EQ(differ, 0) << "pixels differ in " << where.x() << "," << where.y() << " " << where.width() << "x"
                         << where.height();
}

TEST(CurveInteraction, SettingsRoundTripThroughTheContainer)
{
    auto a = ramp(QStringLiteral("Drehzahl"), QStringLiteral("1/min"), 100);
    auto b = ramp(QStringLiteral("Druck"), QStringLiteral("bar"), 100);
    auto c = ramp(QStringLiteral("Schalter"), QStringLiteral("bool"), 100);
    CurveWidget w;
    // Each channel opens a sub window of its own, so a, b and c land in 0, 1 and 2.
    w.AddChannel(a, VERURI_ADD_TO_NEW_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    w.AddChannel(b, VERURI_ADD_TO_NEW_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    w.AddChannel(c, VERURI_ADD_TO_NEW_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    w.Item(2).SetLineStyle(VERURI_LINE_STEPS);
    w.Item(1).SetSymbol(VERURI_SYMBOL_FATDOT);
    w.Item(1).SetInterpolateGap(true);
    w.SetYMinMax(0, -5, 500);
    w.SetXType(VERURI_X_TIME_ABSOLUTE);
    w.SetXMinMax(2, 7, VERURI_X_FIX_MINMAX);
    SetCurveCursorMode(w, 1, false);
    w.SetCursorLeft(3.5);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("curveAPLConfig.apl"));
    ApdFile f;
    f.OpenForWrite(path);
    w.SaveAPDSettings(f);
    f.Close();

    CurveWidget v; // the same channels in another order, plus one the settings do not know
    // The resulting order is c, Neu, a, b. Item(0) below is therefore Schalter, Item(2) Drehzahl
    // and Item(3) Druck, and settings applied by position would end up on the wrong channels.
    v.AddChannel(c);
    v.AddChannel(ramp(QStringLiteral("Neu"), QStringLiteral("V"), 3));
    v.AddChannel(a);
    v.AddChannel(b);
    f.OpenForRead(path);
    v.LoadAPDSettings(f);
    EXPECT_EQ(f.ObjectCount(), 0);
    f.Close();
    EXPECT_EQ(v.Item(0).LineStyle(), VERURI_LINE_STEPS);
    EXPECT_EQ(v.Item(3).Symbol(), VERURI_SYMBOL_FATDOT);
    EXPECT_TRUE(v.Item(3).InterpolateGap());
    EXPECT_EQ(v.Item(2).ymin(), -5);
    EXPECT_EQ(v.Item(2).ymax(), 500);
    EXPECT_EQ(v.Item(2).Sub(), 0);
    EXPECT_EQ(v.Item(3).Sub(), 1);
    EXPECT_EQ(v.Item(0).Sub(), 2);
    // Three sub windows come from the settings, and Neu, which they do not mention, accounts for
    // the fourth.
    EXPECT_EQ(v.subWindowCount(), 4);
    EXPECT_EQ(v.XType(), VERURI_X_TIME_ABSOLUTE);
    EXPECT_FALSE(v.xAuto());
    EXPECT_EQ(v.XAxisMin(), 2);
    EXPECT_EQ(v.XAxisMax(), 7);
    EXPECT_EQ(v.CursorSingle(), 1);
    EXPECT_EQ(v.CursorLeft(), 3.5);
}

TEST(CurveInteraction, AcceptsOnlyRecordedFileDrags)
{
    CurveWidget w;
    QStringList dropped;
    w.OnDrop = [&](CurveWidget&, const QMimeData& m) {
        dropped << QString::fromUtf8(m.data(QStringLiteral("application/x-qz-ylf-files")));
    };
    QMimeData ylf, text;
    ylf.setData(QStringLiteral("application/x-qz-ylf-files"), "a.ylf");
    text.setText(QStringLiteral("x"));
    for (QMimeData* m : { &ylf, &text }) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, m, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &enter);
        // Only the data carrying the file list format may be accepted; plain text is refused.
        EXPECT_EQ(enter.isAccepted(), m == &ylf);
        // The drop is sent even after a refused enter, so the widget has to check the format
        // again. If text reached OnDrop, the list would get a second, empty entry.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, m, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &drop);
    }
    EXPECT_EQ(dropped, QStringList { QStringLiteral("a.ylf") });
}

TEST(CurveInteraction, CopyToClipboardInCentimetres)
{
    CurveWidget w;
    w.AddChannel(ramp(QStringLiteral("a"), QStringLiteral("V"), 100));
    w.CopyToClipboard(20, 15, 1.0); // 20 x 15 cm at 96 dpi
    const QImage img = QGuiApplication::clipboard()->image();
    // 20 / 2.54 * 96 = 755.9 and 15 / 2.54 * 96 = 566.9, rounded to 756 and 567.
    EXPECT_EQ(img.size(), QSize(756, 567));
    // The third argument scales the pixels: 10 cm is 378 at 96 dpi, doubled to 756, and 5 cm is
    // 189, doubled to 378.
    EXPECT_EQ(w.RenderImage(10, 5, 2.0).size(), QSize(756, 378));
}

TEST(AxisTicks, TimeAxisAdaptsFromYearsToMicroseconds)
{
    double day = 0;
    ASSERT_TRUE(encodeDate(2024, 3, 31, &day));
    const TDateTime start = day + 0.5; // 12:00
    struct Row {
        const char* name;
        double x0, x1;
        const char* firstLabel;
    };
    // The first label belongs to the first round step at or after x0. From noon on 31 March 2024
    // that is 2025 for years and 1 April for days, while x0 = 0.4 gives 12:00:01 for seconds. The
    // microsecond labels leave out the hour.
    const Row rows[] = {
        { "years", 0, 6 * 365.25 * 86400, "2025" },
        { "months", 0, 200 * 86400, "04.2024" },
        { "days", 0, 8 * 86400, "01.04.2024" },
        { "hours", 0, 6 * 3600, "12:00" },
        { "seconds", 0.4, 8, "12:00:01" },
        { "milliseconds", 0.0004, 0.008, "12:00:00.001" },
        { "microseconds", 0, 8e-6, "00:00.000000" },
    };
    for (const Row& r : rows) {
        const auto t = xTicks(VERURI_X_TIME_ABSOLUTE, r.x0, r.x1, start, 800, VERURI_LANG_GERMAN);
        // Has to stop the test, as front() on an empty list is undefined.
        ASSERT_GE(t.size(), 2u) << r.name;
        EXPECT_LE(t.size(), 12u) << r.name;
        EXPECT_EQ(t.front().label, QString::fromLatin1(r.firstLabel)) << r.name;
        EXPECT_GE(t.front().pos, r.x0) << r.name;
    }
    // Crossing midnight names the new date in the second row.
    const auto night = xTicks(VERURI_X_TIME_ABSOLUTE, 11 * 3600, 13 * 3600, start, 800, VERURI_LANG_GERMAN);
    // The range from 11 to 13 hours after noon is 23:00 to 01:00, with midnight at x = 43200.
    bool newDay = false;
    for (const AxisTick& t : night)
        newDay |= t.label == QStringLiteral("00:00") && t.label2 == QStringLiteral("01.04.2024");
    EXPECT_TRUE(newDay);
    const auto rel = xTicks(VERURI_X_TIME_RELATIVE, 0, 10, start, 800, VERURI_LANG_GERMAN);
    // Ten seconds are divided in steps of two starting at 0, so the second tick is 2 s.
    EXPECT_EQ(rel[1].label, QStringLiteral("2 s"));
}
