#include "base/gui/qzErrorMessageBox.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "platform/widgets/qzPrompts.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace qz;

namespace {

// Records on which thread each message box was asked for.
class ThreadRecordingPrompts : public ScriptedPrompts {
public:
    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override
    {
        threads << QThread::currentThread();
        ScriptedPrompts::message(parent, kind, title, text);
    }
    QList<QThread*> threads;
};

class ErrorMessageBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetGlobalLoggerForTests();
        listener = std::make_unique<TqzLoggerListener>(); // registers with the process-wide logger
        listener->OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel level) {
            if (level == lml_error)
                logged << s;
        };
        setErrorReporter(&reportErrorInMessageBox);
    }
    void TearDown() override
    {
        setErrorReporter({});
        listener.reset();
        resetGlobalLoggerForTests();
    }

    ThreadRecordingPrompts prompts;
    ScopedPrompts scope { prompts };
    std::unique_ptr<TqzLoggerListener> listener;
    QStringList logged;
};

} // namespace

// An error reported on a worker thread is logged and shown in a box, but the box opens on the GUI
// thread, handed over by a queued call; an error on the GUI thread shows its box at once.
TEST_F(ErrorMessageBox, BoxOpensOnTheGuiThreadOnly)
{
    const auto fail
        = [] { guarded(QStringLiteral("Messung"), [] { throw EReadError(QStringLiteral("Block defekt")); }); };
    std::thread worker(fail);
    worker.join();
    EXPECT_TRUE(prompts.calls().isEmpty()) << "no box may open on the worker thread";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.calls().isEmpty() && !logged.isEmpty(); }, 5000));
    EXPECT_EQ(prompts.texts(ScriptedPrompts::CallKind::Message), QStringList { QStringLiteral("Block defekt") });
    EXPECT_EQ(prompts.calls().value(0).messageKind, MessageKind::Error);
    EXPECT_EQ(logged, QStringList { QStringLiteral("Messung: Block defekt") });
    const QList<QThread*> guiThread { QCoreApplication::instance()->thread() };
    EXPECT_EQ(prompts.threads, guiThread);

    prompts.clear();
    prompts.threads.clear();
    fail();
    EXPECT_EQ(prompts.texts(ScriptedPrompts::CallKind::Message), QStringList { QStringLiteral("Block defekt") });
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.calls().size(), 1) << "shown once";
    EXPECT_EQ(prompts.threads, guiThread);
}
