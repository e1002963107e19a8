/*
 * Drives a configuration list form with two files on disk and checks what a user and the rest of
 * the program would notice. SetUp writes the files and starts listening for broadcasts; fill()
 * asks the form over the signal hub to list the app's folder, so a test has to call it before it
 * touches a row. A file name splits into the two columns, so Sommer.3.xml reads "Sommer/3" in
 * rows(). Renames and deletions are checked both on disk and in the list.
 */
#include "base/gui/qzDragElements.h"
#include "qz/qzData/qzDataFolders.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolConfigFiles.h"
#include "shell_test_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

class ConfigFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = GetAppConfigDir(QStringLiteral("AppX"));
        QDir().mkpath(folder);
        qztest::writeFile(folder + QStringLiteral("Sommer.3.xml"), "<s/>");
        qztest::writeFile(folder + QStringLiteral("Winter.2.xml"), "<w/>");
        receiver.SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
            fired << cmd;
            firedArgs = args;
        };
        // Signals fired under this name run the lambda above, which lets a test read the effect of
        // LoadRow from fired and firedArgs.
        receiver.SetSignal(QStringLiteral("broadcast"));
    }
    void fill() { GetSignals()->Fire(QStringLiteral("configfiles"), QStringLiteral("AppConfigs"), { "AppX", 3 }); }
    QStringList rows() const
    {
        QStringList r;
        for (int i = 0; i < w.List()->topLevelItemCount(); ++i)
            r << w.List()->topLevelItem(i)->text(0) + QLatin1Char('/') + w.List()->topLevelItem(i)->text(1);
        return r;
    }

    shelltest::ShellEnv env;
    QString folder;
    TvrkFormConfigFiles w;
    TqzSignalReceiver receiver;
    QStringList fired;
    TqzSignalArgs firedArgs;
};

TEST_F(ConfigFiles, TheSignalFillsAndClearsTheList)
{
    GetSignals()->Fire(QStringLiteral("configfiles"), QStringLiteral("appconfigs"), { "AppX" }); // one argument
    EXPECT_TRUE(rows().isEmpty());
    fill();
    EXPECT_EQ(rows(), QStringList({ "Sommer/3", "Winter/2" }));
    EXPECT_EQ(w.AppID(), QStringLiteral("AppX"));
    EXPECT_EQ(w.MainVersion(), 3);
    GetSignals()->Fire(QStringLiteral("configfiles"), QStringLiteral("CLEAR"));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ConfigFiles, LoadFiresTheBroadcastAndRowsDragAsElements)
{
    fill();
    QTreeWidgetItem* winter = w.List()->topLevelItem(1);
    w.LoadRow(winter);
    EXPECT_EQ(fired, QStringList({ "loadappconfigfile" }));
    EXPECT_EQ(firedArgs, TqzSignalArgs({ "AppX", folder + QStringLiteral("Winter.2.xml") }));
    // mimeData() returns a new object that the caller must delete, hence the unique_ptr. Index 1
    // is Winter, the row loaded above.
    std::unique_ptr<QMimeData> mime(
        static_cast<QTreeWidget*>(w.List())->model()->mimeData({ w.List()->model()->index(1, 0) }));
    ASSERT_TRUE(mime);
    auto element = TqzDragElement::FromMimeData(mime.get());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->Info(), folder + QStringLiteral("Winter.2.xml"));
    EXPECT_EQ(element->Name(), QStringLiteral("Winter"));
}

TEST_F(ConfigFiles, RenamingTakesTheCurrentMainVersionAndStaysInTheFolder)
{
    fill();
    // A version 2 file renamed while an app of version 3 is shown.
    EXPECT_TRUE(w.RenameRow(w.List()->topLevelItem(1), QStringLiteral("Herbst")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Herbst.3.xml")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("Winter.2.xml")));
    // The rows are in name order again after the rename, which is why Herbst is picked up at index
    // 0 below although Winter stood at index 1.
    EXPECT_EQ(rows(), QStringList({ "Herbst/3", "Sommer/3" }));

    // An existing name is refused and the cell shows the old name again.
    QTreeWidgetItem* herbst = w.List()->topLevelItem(0);
    // The cell is changed first, as an edit in place would do, so the check below proves that
    // RenameRow puts the old text back.
    herbst->setText(0, QStringLiteral("Sommer"));
    EXPECT_FALSE(w.RenameRow(herbst, QStringLiteral("Sommer")));
    EXPECT_EQ(herbst->text(0), QStringLiteral("Herbst"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Herbst.3.xml")));

    // Names that would leave the folder are refused.
    for (const QString bad : { "../../evil", "a/b", "a\\b", "..", "  " }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(w.RenameRow(w.List()->topLevelItem(0), bad));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({ "Herbst.3.xml", "Sommer.3.xml" }));
    // One message for the taken name and one for each of the five bad names give 6; the successful
    // rename shows none.
    EXPECT_EQ(env.prompts.texts(qz::ScriptedPrompts::CallKind::Message).size(), 6);
}

TEST_F(ConfigFiles, DeleteAsksFirst)
{
    fill();
    // The answer has to be queued before the call because DeleteRow asks while it runs. After No
    // the row must still be at index 0, where the second call looks for it.
    env.prompts.answerQuestion(qz::pbNo);
    w.DeleteRow(w.List()->topLevelItem(0));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Sommer.3.xml")));
    env.prompts.answerQuestion(qz::pbYes);
    w.DeleteRow(w.List()->topLevelItem(0));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("Sommer.3.xml")));
    EXPECT_EQ(rows(), QStringList({ "Winter/2" }));
    EXPECT_EQ(env.prompts.texts(qz::ScriptedPrompts::CallKind::Question).first(),
        QStringLiteral("Wollen Sie die Konfiguration wirklich löschen?"));
}

} // namespace
