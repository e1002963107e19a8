// The I/O-module console against the module simulator on a pty pair: boot texts and prompt, the
// history, the exit words, "__DEBUG" and the log lines, the logger's state put back however the
// window ends, and log messages of a worker thread that never touch the window off the GUI thread.

#include "devices_gui_testutil.h"
#include "qz/qzDevices/core/pindle/qzPindleModels.h"
#include "qz/qzDevices/gui/qzPindleDlgConsole.h"
#include "support/pindlesim/pindleSimClient.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class PindleConsoleTest : public guitest::DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        ASSERT_TRUE(sim.start(QStringLiteral("Vamo5"), R"({"silent":["SLOW?"]})"))
            << sim.line.error().toStdString() << sim.module.error().toStdString();
        auto comm = std::make_unique<TPindleCommunicationSerialEx>();
        comm->Serial()->setPortName(sim.port());
        comm->SetCOMTimeOut(400);
        module.SetComm(std::move(comm));
        ASSERT_TRUE(module.Connect());
        module.SetDeviceName(QStringLiteral("Kühlraum"));
    }
    TConsole* boot()
    {
        form = std::make_unique<TFormPindleConsole>();
        form->SetClient(&module);
        form->show();
        form->Console1()->Boot();
        return form->Console1();
    }
    void type(const QString& command)
    {
        QTest::keyClicks(form->Console1(), command);
        QTest::keyClick(form->Console1(), Qt::Key_Return);
    }
    void key(Qt::Key k) { QTest::keyClick(form->Console1(), k); }
    QString promptText() const { return form->Console1()->CurrLine()->Text; }
    QStringList lines() const
    {
        QStringList l;
        form->Console1()->ExportLines(l);
        return l;
    }
    QColor colourOf(const QString& text) const
    {
        const TConsoleLines& ls = form->Console1()->Lines();
        for (int i = ls.Count() - 1; i >= 0; --i)
            if (ls.Line(i).Text == text)
                return ls.Line(i).Color;
        return {};
    }

    qztest::SimulatedModule sim;
    TPindleDeviceVamo5 module;
    std::unique_ptr<TFormPindleConsole> form;
};

TEST_F(PindleConsoleTest, BootPromptRepliesAndHistory)
{
    TConsole* console = boot();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Verbunden mit Kühlraum"));
    EXPECT_EQ(lines().mid(1, 5),
        (QStringList { "Willkommen zur Pindle Console", "", "Befehlsübersicht mit \"__?\"",
            "Ein und Ausschalten der internen Logbuchausgaben mit \"__DEBUG\"", "" }));
    EXPECT_EQ(colourOf("Willkommen zur Pindle Console"), QColor(255, 0, 0));
    EXPECT_EQ(console->CurrLine()->Prompt, "SCPI " + module.InterfaceName() + ">");

    type("rtd:sensortype1?");
    EXPECT_TRUE(lines().contains("pt1000"));
    EXPECT_TRUE(sim.module.received().contains("rtd:sensortype1?"));

    // Same command twice in a row: stored once; the same in other letter case: stored again.
    type("ABC");
    type("ABC");
    type("abc");
    EXPECT_EQ(form->CommandHistory(), (QStringList { "rtd:sensortype1?", "ABC", "abc" }));
    EXPECT_EQ(form->LastCommandIndex(), 3);

    // One past the newest, Down leaves the line alone; Up walks back and stops at the first.
    QTest::keyClicks(console, "x");
    key(Qt::Key_Down);
    EXPECT_EQ(promptText(), "x");
    key(Qt::Key_Up);
    EXPECT_EQ(promptText(), "abc");
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(promptText(), "rtd:sensortype1?");
    key(Qt::Key_Up);
    EXPECT_EQ(promptText(), "rtd:sensortype1?");
    key(Qt::Key_Down);
    EXPECT_EQ(promptText(), "ABC");

    // Copying: the line before the prompt, and everything.
    form->ActionCopyLast()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), lines()[lines().size() - 2]);
    form->ActionCopyAll()->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("\nWillkommen zur Pindle Console\n"));
    QApplication::clipboard()->clear();
    QTest::keyClick(console, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("\nWillkommen zur Pindle Console\n"));
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Inhalt der Konsole wurde in die Zwischenablage kopiert." });
}

TEST_F(PindleConsoleTest, ExitWordsCloseInAnyCase)
{
    for (const char* word : { "EXIT", "quit", "Bye" }) {
        SCOPED_TRACE(word);
        boot();
        EXPECT_TRUE(form->isVisible());
        type(QString::fromLatin1(word));
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->Console1()->Active());
        EXPECT_FALSE(form->LoggerListener()->Active());
        form.reset();
    }
}

TEST_F(PindleConsoleTest, NotConnectedGivesNoPrompt)
{
    module.Disconnect();
    TConsole* console = boot();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Console nicht verbunden"));
    EXPECT_EQ(lines().mid(1, 2), (QStringList { "Die Netzwerkkommunikation ist nicht aufgebaut", "beendet..." }));
    EXPECT_FALSE(console->Prompt());
    // "Letzte Ausgabe kopieren" without a prompt line copies the line before the last.
    QApplication::clipboard()->clear();
    form->ActionCopyLast()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Die Netzwerkkommunikation ist nicht aufgebaut");
}

TEST_F(PindleConsoleTest, DebugSwitchShowsDebugLinesInGrey)
{
    GlobalLogger()->SetQueued(true);
    GlobalLogger()->SetLogMessageLevel(lml_info);
    boot();
    EXPECT_TRUE(GlobalLogger()->Queued());
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_debuglowest);
    EXPECT_EQ(GlobalLogger()->ExclusiveListener(), nullptr);

    // At the warning level a debug line written while a command waits does not appear.
    auto logDuringCommand = [](const QString& text) {
        QTimer::singleShot(50, [text] {
            GlobalLogger()->Debug(text);
            GlobalLogger()->Warning(text + QStringLiteral(" (Warnung)"));
            GlobalLogger()->ProcessQueue();
        });
    };
    logDuringCommand(QStringLiteral("leise"));
    type("SLOW?");
    EXPECT_FALSE(lines().contains("Debugmeldung :leise"));
    EXPECT_TRUE(lines().contains(" :leise (Warnung)"));
    EXPECT_EQ(colourOf(" :leise (Warnung)"), QColor(255, 255, 0));

    type("__debug");
    EXPECT_TRUE(lines().contains("Interne Logbuchausgaben EIN"));
    logDuringCommand(QStringLiteral("laut"));
    type("SLOW?");
    EXPECT_TRUE(lines().contains("Debugmeldung :laut"));
    EXPECT_EQ(colourOf("Debugmeldung :laut"), QColor(0x80, 0x80, 0x80));
    // The logbook's listener gets them as well.
    GlobalLogger()->ProcessQueue();
    EXPECT_TRUE(log.at(lml_debug).contains("laut"));

    type("__DEBUG");
    EXPECT_TRUE(lines().contains("Interne Logbuchausgaben AUS"));
    EXPECT_EQ(form->LoggerListener()->MessageLevel(), lml_warning);
    form->Console1()->Shutdown();
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_info);
    EXPECT_TRUE(GlobalLogger()->Queued());
}

TEST_F(PindleConsoleTest, LoggerStateIsRestoredWhenTheWindowEndsByAnException)
{
    GlobalLogger()->SetQueued(true);
    GlobalLogger()->SetLogMessageLevel(lml_warning);
    try {
        boot();
        EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_debuglowest);
        throw std::runtime_error("Abbruch");
    } catch (const std::runtime_error&) {
        form.reset(); // the window goes without a shutdown of its console
    }
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_warning);
    EXPECT_TRUE(GlobalLogger()->Queued());
    // Logging goes on without the freed window.
    GlobalLogger()->Error(QStringLiteral("danach"));
    GlobalLogger()->ProcessQueue();
    EXPECT_TRUE(log.at(lml_error).contains("danach"));
}

// Without a module line: the test starts no process, so that ThreadSanitizer (scripts/tsan) sees
// every lock. A console whose module is not connected stays in output mode and takes log lines.
class PindleConsoleThreadTest : public guitest::DeviceWindowTest { };

TEST_F(PindleConsoleThreadTest, WorkerThreadLoggingNeverTouchesTheWindowOffTheGuiThread)
{
    GlobalLogger()->SetQueued(true);
    TPindleDeviceVamo5 module;
    TFormPindleConsole form;
    form.SetClient(&module);
    form.show();
    form.Console1()->Boot();
    form.LoggerListener()->SetMessageLevel(lml_debuglowest);
    const Qt::HANDLE gui = QThread::currentThreadId();
    std::atomic<int> offThread { 0 };
    form.LoggerListener()->OnAddLogMessageLevelSender = [&](const QString&, TqzLogMessageLevel, const QString&) {
        if (QThread::currentThreadId() != gui)
            ++offThread;
    };
    std::atomic<bool> done { false };
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            GlobalLogger()->Debug(QStringLiteral("Leser %1").arg(i));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done = true;
    });
    // The GUI drains the queue as the program's log timer does.
    while (!done) {
        GlobalLogger()->ProcessQueue();
        QApplication::processEvents();
    }
    worker.join();
    GlobalLogger()->ProcessQueue();
    QApplication::processEvents();
    EXPECT_EQ(offThread.load(), 0);
    QStringList lines;
    form.Console1()->ExportLines(lines);
    EXPECT_EQ(lines.filter("Debugmeldung :Leser").size(), 300);
    EXPECT_EQ(log.at(lml_debug).filter("Leser").size(), 300);
    form.Console1()->Shutdown();
}

} // namespace
