/*
 * Runs a chain of named start steps, some of which throw, and checks that a failure becomes a log
 * line and an entry in the returned list while the later steps still run. A listener turns each
 * log message into one "level|sender|text" string, so the log can be compared as plain text. The
 * logger is shared by the whole process, so the fixture resets it around each test.
 */
#include "base/qzAppLifecycle.h"
#include "base/qzException.h"
#include "base/qzLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qz::resetGlobalLoggerForTests();
        listener = std::make_unique<TqzLoggerListener>();
        listener->OnAddLogMessageLevelSender
            = [this](const QString& s, TqzLogMessageLevel level, const QString& sender) {
                  // The two-argument arg() fills %2 and %3 in one pass, so a "%3" inside the
                  // sender would not be replaced by the text.
                  lines << QStringLiteral("%1|%2|%3").arg(int(level)).arg(sender, s);
              };
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the listener goes first, then the logger it registered with.
        listener.reset();
        qz::resetGlobalLoggerForTests();
    }

    std::unique_ptr<TqzLoggerListener> listener; // registers with the logger of this test
    QStringList lines;
};

} // namespace

TEST_F(AppLifecycleTest, AFailingStepIsLoggedAndTheNextRuns)
{
    QStringList ran;
    qz::AppLifecycle start(QStringLiteral("FormMain"));
    start
        .step(QStringLiteral("Filterbibliothek"),
            [&] {
                ran << "filter";
                throw qz::EFileError(QStringLiteral("Die Bibliothek fehlt."));
            })
        .step(QStringLiteral("Einstellungen"), [&] { ran << "settings"; })
        .step(QStringLiteral("Fremd"),
            [&] {
                ran << "foreign";
                throw std::runtime_error("kaputt");
            })
        .step(QStringLiteral("Nichts"), {})
        .step(QStringLiteral("Geräteliste"), [&] { ran << "devices"; });

    // The step with an empty callable is counted but is neither run nor reported as failed.
    EXPECT_EQ(start.count(), 5);
    EXPECT_EQ(start.run(), QStringList({ "Filterbibliothek", "Fremd" }));
    EXPECT_EQ(ran, QStringList({ "filter", "settings", "foreign", "devices" }));
    EXPECT_EQ(
        lines.join('\n').toStdString(), "1|FormMain|Filterbibliothek: Die Bibliothek fehlt.\n1|FormMain|Fremd: kaputt");

    // A step that throws something that is no exception class is still caught.
    EXPECT_FALSE(qz::runGuardedStep(QStringLiteral("Zahl"), [] { throw 42; }));
    ASSERT_EQ(lines.size(), 3);
    // Only both ends are compared, so the sender between the bars is left open.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("1|"))) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("|Zahl: Unbekannter Fehler"))) << lines.last().toStdString();
    EXPECT_TRUE(qz::runGuardedStep(QStringLiteral("Gut"), [] {}));
}
