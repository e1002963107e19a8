#include "base/qzLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A logbook-like window: its listener is a child of the widget and appends to it. With the
// logger in direct mode (as while a console is open), a worker thread's writes must reach the
// widget on the GUI thread, in the worker's order.
TEST(LogListenerOnWidget, WorkerWritesArriveOnTheGuiThread)
{
    qz::resetGlobalLoggerForTests();
    {
        QPlainTextEdit edit;
        QProgressBar bar;
        bar.setRange(0, 1000);
        auto* listener = new TqzLoggerListener(&edit); // owned by the widget
        std::atomic<int> offThread { 0 };
        listener->OnAddLogMessageLevel = [&](const QString& s, TqzLogMessageLevel) {
            if (QThread::currentThread() != edit.thread())
                ++offThread;
            edit.appendPlainText(s);
        };
        listener->OnProgress = [&](double v) {
            if (QThread::currentThread() != bar.thread())
                ++offThread;
            bar.setValue(int(v));
        };
        ASSERT_FALSE(GlobalLogger()->Queued());

        constexpr int kLines = 1000;
        std::thread worker([] {
            for (int i = 0; i < kLines; ++i)
                GlobalLogger()->Write(QStringLiteral("Zeile %1").arg(i));
            GlobalLogger()->SetProgress(kLines);
        });
        QElapsedTimer timer;
        timer.start();
        while ((edit.document()->blockCount() < kLines || bar.value() != kLines) && timer.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        worker.join();
        QApplication::processEvents();

        EXPECT_EQ(offThread.load(), 0);
        ASSERT_EQ(edit.document()->blockCount(), kLines);
        for (int i = 0; i < kLines; ++i)
            ASSERT_EQ(edit.document()->findBlockByNumber(i).text(), QStringLiteral("Zeile %1").arg(i));
        EXPECT_EQ(bar.value(), kLines);

        // Hand-overs still posted when the widget (and its listener) goes are dropped.
        std::thread late([] {
            for (int i = 0; i < 100; ++i)
                GlobalLogger()->Write(QStringLiteral("spät"));
        });
        late.join();
    }
    QApplication::processEvents();
    EXPECT_EQ(GlobalLogger()->ListenerCount(), 0);
    qz::resetGlobalLoggerForTests();
}

} // namespace
