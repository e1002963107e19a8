#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"

#include <gtest/gtest.h>

using namespace qz;

TEST(Prompts, ScriptedAnswersInOrderAndUnexpectedCalls)
{
    ScriptedPrompts fake;
    fake.answerQuestion(pbYes).answerInput("neu").answerFile("/tmp/a.ylf").answerDirectory("/daten");
    {
        ScopedPrompts scope(fake);
        EXPECT_EQ(&prompts(), &fake);
        prompts().information(nullptr, "Fertig");
        EXPECT_TRUE(prompts().confirm(nullptr, "Löschen?"));
        QString value = "alt";
        EXPECT_TRUE(prompts().inputText(nullptr, "Name", "Neuer Name:", value));
        EXPECT_EQ(value, "neu");
        EXPECT_EQ(prompts().openFileName(nullptr, "Öffnen", "/", "*.ylf"), "/tmp/a.ylf");
        EXPECT_EQ(prompts().existingDirectory(nullptr, "Ordner", "/"), "/daten");
        EXPECT_TRUE(fake.unexpected().isEmpty());

        // Nothing scripted: answered as cancelled and listed.
        EXPECT_EQ(prompts().question(nullptr, "", "Speichern?", pbYes | pbNo | pbCancel, pbYes), pbCancel);
        EXPECT_EQ(prompts().question(nullptr, "", "Weiter?", pbYes | pbNo, pbYes), pbNo);
        EXPECT_EQ(prompts().saveFileName(nullptr, "Speichern", "/", "*"), QString());
        EXPECT_EQ(fake.unexpected().size(), 3);
    }
    EXPECT_NE(&prompts(), &fake);
    EXPECT_EQ(fake.texts(ScriptedPrompts::CallKind::Message), QStringList { "Fertig" });
    EXPECT_EQ(fake.texts(ScriptedPrompts::CallKind::Question), (QStringList { "Löschen?", "Speichern?", "Weiter?" }));
    EXPECT_EQ(fake.pendingAnswers(), 0);
}

TEST(Prompts, AnswerOfTheWrongKindIsNotConsumed)
{
    ScriptedPrompts fake;
    fake.answerFile("/x");
    QString v = "bleibt";
    EXPECT_FALSE(fake.inputText(nullptr, "", "Name", v, false));
    EXPECT_EQ(v, "bleibt");
    EXPECT_EQ(fake.pendingAnswers(), 1);
    EXPECT_EQ(fake.openFileName(nullptr, "", "", ""), "/x");
}

TEST(DesktopServices, RecordsWhatWouldBeOpened)
{
    RecordingDesktopServices fake;
    {
        ScopedDesktopServices scope(fake);
        EXPECT_TRUE(desktopServices().openFolder("/daten/Archiv"));
        EXPECT_TRUE(desktopServices().openUrl(QUrl("https://example.invalid/hilfe")));
        fake.result = false;
        EXPECT_FALSE(desktopServices().startProgram("ssh", { "-p", "22", "root@127.0.0.1" }));
    }
    EXPECT_NE(&desktopServices(), &fake);
    EXPECT_EQ(fake.targets(), (QStringList { "/daten/Archiv", "https://example.invalid/hilfe", "ssh" }));
    EXPECT_EQ(fake.requests().at(2).arguments, (QStringList { "-p", "22", "root@127.0.0.1" }));
}
