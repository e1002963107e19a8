#include "tools/qzshots/shots_curveview.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace qzc;

// An engineer's view: three sub-windows, absolute time axis, two cursors and a legend. Saved as
// shots/curvekit.png in the build folder (under Xvfb with QT_QPA_PLATFORM=xcb the window is
// grabbed from the screen, offscreen from the widget).
TEST(Screenshot, ThreeSubWindowsAbsoluteTimeTwoCursors)
{
    CurveWidget w;
    w.resize(1400, 800);
    ASSERT_TRUE(qzshots::fillEngineerView(w));
    ASSERT_EQ(w.subWindowCount(), 3);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(100);
    QPixmap shot;
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        shot = w.screen()->grabWindow(w.winId());
    else
        shot = w.grab();
    const QString dir = QStringLiteral(QZ_BUILD_ROOT "/shots");
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/curvekit.png")));
    EXPECT_EQ(shot.size(), w.size() * w.devicePixelRatio());
}
