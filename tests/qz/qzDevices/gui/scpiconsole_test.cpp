// The SCPI console against the device simulator on loopback.

#include "devices_gui_testutil.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/gui/qzFormSCPIConsole.h"
#include "tools/devsim/devsimClient.h"

#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the SCPI console window against a simulated device, from boot to shutdown. The fixture
// connects a real client to the simulator before each test; the window is then booted on that
// client, typed into through key events, and judged by its output lines, the commands the
// simulator received and the recorded log and prompts. Logger level and the client's error handler
// are shared with the window while it is open, so several tests set them first and check that they
// return afterwards. This JSON text is the payload of the Base64 tests.
const QByteArray kJson = R"({"name":"Kanal 1","werte":[1,2]})";

class ScpiConsoleTest : public guitest::DeviceWindowTest {
protected:
    // The base set-up comes first because it gives the test its own data folders and fresh global
    // settings. The scripted device then covers each kind of answer: plain text, Base64, a key, an
    // error for commands starting with BAD, and a reply 300 ms late for those starting with SLOW,
    // well inside the client's 2000 ms timeout.
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        const QByteArray b64 = kJson.toBase64();
        ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"SN1","replies":{"GREET?":"Grüße","CONF:B64?":")" + b64
            + R"(","SYSTem:COMMunicate:WLAN:KEY?":"geheim-123"},"faults":[{"match":"^BAD","errors":["-100,\"Command error\""]},{"match":"^SLOW","delay_ms":300,"reply":"spät"}]}]})"))
            << sim.error().toStdString();
        client.SetIPAdress(sim.address());
        client.SetPort(sim.scpiPort());
        client.SetTimeout(2000);
        ASSERT_TRUE(client.Connect());
    }
    // The console of a shown, booted dialog.
    TConsole* boot()
    {
        form.SetClient(&client);
        form.show();
        form.Console1()->Boot();
        return form.Console1();
    }
    // Return submits the line. Callers read the output straight afterwards, so they rely on the
    // reply having been handled when this returns.
    void type(const QString& command)
    {
        QTest::keyClicks(form.Console1(), command);
        QTest::keyClick(form.Console1(), Qt::Key_Return);
    }
    QStringList lines() const
    {
        QStringList l;
        form.Console1()->ExportLines(l);
        return l;
    }
    // The colour of the last line with this text.
    QColor colourOf(const QString& text) const
    {
        const TConsoleLines& ls = form.Console1()->Lines();
        // Searches from the end, so a text printed several times gives the colour of its latest
        // line; a text not found gives an invalid colour.
        for (int i = ls.Count() - 1; i >= 0; --i)
            if (ls.Line(i).Text == text)
                return ls.Line(i).Color;
        return {};
    }

    // Members are destroyed in reverse order: the window goes before the client it points to, and
    // the client before the simulator it talks to.
    qztest::DeviceSimulator sim;
    TqzNuvoTCPClient client;
    TFormSCPIConsole form;
};

TEST_F(ScpiConsoleTest, BootSendsRepliesAndKeepsAHistory)
{
    TConsole* console = boot();
    const QString where = sim.address() + ":" + QString::number(sim.scpiPort());
    EXPECT_EQ(form.windowTitle(), "Verbunden mit " + where);
    EXPECT_TRUE(lines().contains("Willkommen zur nuvoDevices Console"));
    EXPECT_EQ(console->CurrLine()->Prompt, "SCPI " + where + "> ");

    type("GREET?");
    // The new prompt is the last line, so the reply stands at size - 2.
    EXPECT_EQ(lines().mid(lines().size() - 2, 1), QStringList { "Grüße" });
    type("GREET?");
    EXPECT_EQ(form.CommandHistory(), QStringList { "GREET?" });
    type("*IDN?");
    type("GREET?");
    // Only direct repeats are merged: four commands were sent, three are stored, and GREET? may
    // return after *IDN?.
    EXPECT_EQ(form.CommandHistory(), (QStringList { "GREET?", "*IDN?", "GREET?" }));
    EXPECT_EQ(sim.received("SN1"), (QStringList { "GREET?", "GREET?", "*IDN?", "GREET?" }));

    // Down right after a command shows the newest entry; Up walks back and stops at the first.
    QTest::keyClick(console, Qt::Key_Down);
    EXPECT_EQ(console->CurrLine()->Text, "GREET?");
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(console, Qt::Key_Up);
    EXPECT_EQ(console->CurrLine()->Text, "GREET?");
    QTest::keyClick(console, Qt::Key_Down);
    // Both ends of the history read GREET?, so only this step proves that Up reached the first
    // entry: Down from index 0 gives index 1, *IDN?.
    EXPECT_EQ(console->CurrLine()->Text, "*IDN?");
    // Five characters recalled, caret at 6: typing continues behind the text.
    EXPECT_EQ(console->CaretX(), 6);

    // An "ERR" reply: the device's error lines in red.
    console->SetCurrLineText(QString());
    type("BAD:CMD");
    EXPECT_EQ(colourOf("-100,\"Command error\""), QColor(255, 0, 0));
    EXPECT_TRUE(lines().contains("ERR"));

    // Copy the last output and everything.
    form.ActionCopyLast()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "ERR");
    QTest::keyClick(console, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("Willkommen zur nuvoDevices Console\n"));
    // Two copies were made, but just one of them reports itself with a message.
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Inhalt der Konsole wurde in die Zwischenablage kopiert." });
}

TEST_F(ScpiConsoleTest, DebugSwitchAndLogMessagesWhileOpen)
{
    // Both values are set before booting and differ from the defaults the checks look for, so that
    // a change or a missed restore shows up.
    GlobalLogger()->SetQueued(true);
    GlobalLogger()->SetLogMessageLevel(lml_info);
    boot();
    // The logger keeps its delivery mode and gets every level while the console is open.
    EXPECT_TRUE(GlobalLogger()->Queued());
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_debuglowest);
    EXPECT_EQ(GlobalLogger()->ExclusiveListener(), nullptr);

    type("__debug");
    EXPECT_TRUE(lines().contains("Interne Logbuchausgaben EIN"));
    EXPECT_EQ(form.LoggerListener()->MessageLevel(), lml_debuglowest);

    // A message written while a command runs reaches the console (on the GUI thread, from the
    // queue) and the logbook's listener alike.
    log.clear();
    // Fires only once an event loop runs, which happens while SLOW? waits for its reply. In queued
    // mode the message stays in the queue until ProcessQueue delivers it.
    QTimer::singleShot(0, [] {
        GlobalLogger()->Warning(QStringLiteral("Live-Daten: Zeitüberschreitung"));
        GlobalLogger()->ProcessQueue();
    });
    type("SLOW?"); // the reply comes late; the event loop runs meanwhile
    EXPECT_TRUE(lines().contains(" :Live-Daten: Zeitüberschreitung"));
    EXPECT_EQ(colourOf(" :Live-Daten: Zeitüberschreitung"), QColor(255, 255, 0));
    GlobalLogger()->ProcessQueue();
    EXPECT_TRUE(log.at(lml_warning).contains("Live-Daten: Zeitüberschreitung"));

    // Written at the prompt: not in the console, but in the logbook.
    GlobalLogger()->Error(QStringLiteral("Am Prompt"));
    GlobalLogger()->ProcessQueue();
    EXPECT_FALSE(lines().join("\n").contains("Am Prompt"));
    EXPECT_TRUE(log.at(lml_error).contains("Am Prompt"));

    // The same word switches back, in either letter case. The listener returns to warnings, while
    // the logger's own level is restored only by the shutdown below.
    type("__DEBUG");
    EXPECT_TRUE(lines().contains("Interne Logbuchausgaben AUS"));
    EXPECT_EQ(form.LoggerListener()->MessageLevel(), lml_warning);

    form.Console1()->Shutdown();
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_info);
    EXPECT_TRUE(GlobalLogger()->Queued());
    EXPECT_FALSE(form.LoggerListener()->Active());
}

// Debug output is switched on first, so that the log lines of the exchange also reach the console
// and could repeat the key there. The typed short form is answered by the reply scripted under the
// long form.
TEST_F(ScpiConsoleTest, SecretsStayMaskedAtTheLowestLevel)
{
    boot();
    type("__DEBUG");
    log.clear();
    type("SYST:COMM:WLAN:KEY?");
    // The user asked for it: the reply is on the console; the log lines show the mask.
    EXPECT_TRUE(lines().contains("geheim-123"));
    EXPECT_FALSE(log.all().join("\n").contains("geheim-123"));
    // Exactly one line holds the key, the reply itself; a second would mean that a log line
    // carried it unmasked.
    EXPECT_EQ(lines().filter("geheim-123").size(), 1);
}

TEST_F(ScpiConsoleTest, Base64ReplyAsJsonAndSavedAsUtf8)
{
    boot();
    type("CONF:B64?");
    EXPECT_FALSE(form.Base64Panel()->isVisible());
    // Opening the panel decodes the reply that has already arrived, without sending the command
    // again.
    form.ActionBase64()->trigger();
    ASSERT_TRUE(form.Base64Panel()->isVisible());
    EXPECT_EQ(form.Base64Editor()->toPlainText(), "{\n  \"name\": \"Kanal 1\",\n  \"werte\": [\n    1,\n    2\n  ]\n}");

    // With the panel open each reply is decoded into it.
    type("GREET?");
    // (The editor shows the message's CR LF as its line break.)
    EXPECT_EQ(form.Base64Editor()->toPlainText(),
        "Bei der Dekodierung der Antwort ist ein Fehler aufgetreten. \nDer Inhalt konnte nicht in eine gültige "
        "JSON Zeichenfolge umgewandelt werden. Original: Grüße");

    const QString file = dir.filePath("konsole");
    // The answer must be queued before the action asks for a file name. The name has no suffix,
    // and the file is found with .txt added.
    prompts.answerFile(file);
    form.ActionSaveText()->trigger();
    QFile f(file + ".txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("\nGrüße\n"));
}

// Success needs both steps, valid Base64 and then valid JSON; a bare string value counts as JSON.
// Each failure returns a message ending in the input, which for the empty text is just "Original:
// ".
TEST_F(ScpiConsoleTest, Base64DecodingTable)
{
    struct Case {
        const char* name;
        QString text;
        bool ok;
    } cases[] = {
        { "JSON object", QString::fromLatin1(kJson.toBase64()), true },
        { "JSON text value", QString::fromLatin1(QByteArray("\"ä\"").toBase64()), true },
        { "not Base64", QStringLiteral("OK"), false },
        { "Base64 of no JSON", QString::fromLatin1(QByteArray("kein json").toBase64()), false },
        { "non-ASCII", QStringLiteral("äöü="), false },
        { "empty", QString(), false },
    };
    for (const Case& c : cases) {
        // Starts as true, so a failing case passes only if the function clears the flag itself.
        bool ok = true;
        const QString out = qz::devgui::Base64ToJsonText(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!c.ok)
            EXPECT_TRUE(out.endsWith("Original: " + c.text)) << c.name;
    }
}

TEST_F(ScpiConsoleTest, ExitWordClosesTheModalConsoleAndRestoresTheClient)
{
    GlobalLogger()->SetLogMessageLevel(lml_warning);
    bool oldHandlerCalled = false;
    client.OnSCPIError = [&](QObject*, const QStringList&, bool&) { oldHandlerCalled = true; };
    // Must be armed before the modal call below, which returns only after the window closes; the
    // timer then types EXIT from inside the modal loop. The fixture's own form is of the same
    // class but never shown here, so the visibility check skips it.
    guitest::whenShown<TFormSCPIConsole>([](TFormSCPIConsole& f) {
        QTest::keyClicks(f.Console1(), "EXIT");
        QTest::keyClick(f.Console1(), Qt::Key_Return);
    });
    ShowSCPIConsole(&client);
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_warning);
    // Matches the scripted error after the window is gone, so the handler set above must be in
    // place to be called.
    client.Send("BAD:AFTER");
    EXPECT_TRUE(oldHandlerCalled);
}

TEST_F(ScpiConsoleTest, NotConnectedShowsNoPrompt)
{
    client.Disconnect();
    TConsole* console = boot();
    EXPECT_EQ(form.windowTitle(), "Console nicht verbunden");
    EXPECT_TRUE(lines().contains("Die Netzwerkkommunikation ist nicht aufgebaut"));
    EXPECT_TRUE(lines().contains("beendet..."));
    EXPECT_FALSE(console->Prompt());
    // Without a prompt, Return sends nothing. The empty list also shows that connecting and
    // booting send no command of their own.
    QTest::keyClick(console, Qt::Key_Return);
    EXPECT_TRUE(sim.received("SN1").isEmpty());
}

} // namespace
