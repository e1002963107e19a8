// The main window, headless: profiles and their grid, output lists with drops and manual
// attributes, the loaded file's channels, enabling of the commands and the command line; and,
// in the test's own network, connecting and playing through the window.

#include "programs/pellquin/lib/qzDataFilePellquinDlg.h"

#include "base/localize/qzGettext.h"
#include "base/qzTranslate.h"
#include "platform/os/qzSecrets.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "programs/pellquin/lib/qzFormMQTTInfo.h"
#include "programs/pellquin/lib/qzMQTTLogbook.h"
#include "support/qzMosquitto.h"
#include "support/testutil.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using qz::ScriptedPrompts;

// Texts of one column from top to bottom; a comparison covers order and number of rows as well.
QStringList column(const QTreeWidget* list, int col)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(col);
    return out;
}

// The window is built on a settings file written beforehand, and its prompts are answered from a
// script. A test queues the answers in the order in which the prompts will come and afterwards
// reads which messages, questions and inputs were shown.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_env.set("QZ_ROAMING_DATA", m_dir.filePath(QStringLiteral("roaming")));
        // Has to follow the change of the folder: a key remembered from an earlier test would not
        // belong to this test's folder.
        qz::os::forgetSecretKeys();
        m_settings = m_dir.filePath(QStringLiteral("default.settings.xml"));
        // The profiles are written through the settings class and the window reads them back from
        // the file. The first has a token and one telemetry entry, the second only a name.
        TPellquinSettings settings;
        TPellquinSetting* a = settings.AddSetting();
        a->SetName(QStringLiteral("Profil A"));
        a->SetServer(QStringLiteral("127.0.0.1"));
        a->SetInterval(1);
        a->SetUserName(QStringLiteral("tok-123"));
        // Lower case on purpose: the data file calls the channel "Speed", and the entry has to
        // find it all the same.
        a->TelemetryChannels()->AddChannel(mcdtChannel, QStringLiteral("speed"));
        settings.AddSetting()->SetName(QStringLiteral("Profil B"));
        ASSERT_TRUE(settings.SaveToFile(m_settings));
        m_csv = m_dir.filePath(QStringLiteral("fahrt.csv"));
        // A time column in steps of 1 and two signals, separated by semicolons.
        qztest::writeFile(m_csv, "Zeit;Speed;RPM\n0;1;100\n1;2;200\n2;3;300\n");
    }
    void TearDown() override
    {
        // The window must go here and not with the members: it saves its profiles when it is
        // destroyed and needs the folder and the key for that. Members are destroyed in reverse
        // order, so m_prompts and m_scoped, declared after m_window, would otherwise be gone
        // before it.
        m_window.reset();
        qz::os::forgetSecretKeys();
    }
    // Built at the first call, so a test can first start a broker or switch the language. After
    // m_window.reset() another call would build a new window from the saved file.
    TFormPellquin& window()
    {
        if (!m_window)
            m_window = qz::makeForm<TFormPellquin>(m_settings);
        return *m_window;
    }
    // Looks the command up by its German caption; fromUtf8 is needed for captions such as
    // "Datendatei öffnen". Calling it builds the window if there is none yet.
    bool enabled(const char* caption) { return window().Action(QString::fromUtf8(caption))->isEnabled(); }

    QTemporaryDir m_dir;
    qztest::ScopedEnv m_env;
    QString m_settings;
    QString m_csv;
    std::unique_ptr<TFormPellquin> m_window;
    ScriptedPrompts m_prompts;
    // Declared after m_prompts because it refers to it: it is built later and destroyed earlier.
    qz::ScopedPrompts m_scoped { m_prompts };
};

TEST_F(MainWindow, ProfilesAndTheirGrid)
{
    TFormPellquin& w = window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("MQTT Player"));
    ASSERT_EQ(w.ProfileList()->count(), 2);
    EXPECT_EQ(w.ProfileList()->currentRow(), 0);
    EXPECT_EQ(w.Player().CurrentSetting()->Name(), QStringLiteral("Profil A"));
    EXPECT_EQ(w.Grid()->categories(), QStringList({ "Allgemein", "Server" }));
    EXPECT_EQ(w.Grid()->row(QStringLiteral("UserName")).caption, QStringLiteral("Access Token"));
    EXPECT_TRUE(w.Grid()->row(QStringLiteral("UserName")).password) << "the token is never shown";
    EXPECT_TRUE(w.Grid()->isRowReadOnly(QStringLiteral("ReconnectIntervalHours")));
    EXPECT_FALSE(w.Grid()->hasRow(QStringLiteral("Password")));

    // Editing the name renames the profile and its row at once.
    auto* name = qobject_cast<QLineEdit*>(w.Grid()->editor(QStringLiteral("Name")));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Pumpe 7"));
    // QLineEdit::setText clears the modified flag, and editingFinished is not sent for text set by
    // code. Both are done by hand here to look like typing followed by Enter.
    name->setModified(true); // as typed by the user
    emit name->editingFinished();
    EXPECT_EQ(w.ProfileList()->item(0)->text(), QStringLiteral("Pumpe 7"));

    // The new profile is appended and becomes the current one, as its interval of 0 shows; the
    // deletion below therefore hits it and not one of the two loaded profiles.
    w.NewSetting();
    ASSERT_EQ(w.ProfileList()->count(), 3);
    EXPECT_EQ(w.ProfileList()->item(2)->text(), QStringLiteral("Einstellung (2)"));
    EXPECT_EQ(w.Player().CurrentSetting()->Interval(), 0.0);
    w.DeleteSelectedSettings();
    EXPECT_EQ(w.ProfileList()->count(), 2);

    // Export the current profile and import it again as a new one.
    w.ProfileList()->setCurrentRow(0);
    const QString exported = m_dir.filePath(QStringLiteral("pumpe.xml"));
    // Used up in this order: the file name for the export, yes to taking the access token along,
    // and the file name for the import.
    m_prompts.answerFile(exported).answerQuestion(qz::pbYes).answerFile(exported);
    w.ExportSetting();
    w.ImportSetting();
    ASSERT_EQ(w.ProfileList()->count(), 3);
    EXPECT_EQ(w.ProfileList()->item(2)->text(), QStringLiteral("Pumpe 7"));
    // The token comes back because the import runs with the same key as the export, although the
    // file does not contain it in clear.
    EXPECT_EQ(w.Player().CurrentSetting()->UserName(), QStringLiteral("tok-123"));
    EXPECT_FALSE(qztest::readFile(exported).contains("tok-123"));

    // The window saves its profiles when it goes.
    m_window.reset();
    // Read with a separate object after the window is gone, so the check sees what is in the file
    // and not what the window held in memory.
    TPellquinSettings reread;
    ASSERT_TRUE(reread.LoadFromFile(m_settings));
    ASSERT_EQ(reread.Count(), 3);
    EXPECT_EQ(reread.Items(0)->Name(), QStringLiteral("Pumpe 7"));
    // Collects prompts for which no answer was queued; an additional question in one of these
    // steps would show up here.
    EXPECT_TRUE(m_prompts.unexpected().isEmpty()) << m_prompts.unexpected().join('\n').toStdString();
}

TEST_F(MainWindow, DataFileChannelsAndOutputLists)
{
    TFormPellquin& w = window();
    // Without a data file the entry has no value to show.
    EXPECT_EQ(column(w.TelemetryList(), 1), QStringList { "--" });
    ASSERT_TRUE(w.LoadDataFile(m_csv, pellquin::DataFileType::SimpleCsv));
    // The time column is not offered as a channel.
    EXPECT_EQ(column(w.ChannelList(), 0), QStringList({ "Speed", "RPM" }));
    EXPECT_TRUE(w.Player().CurrentSetting()->TelemetryChannels()->Items(0)->Active()) << "\"speed\" finds \"Speed\"";

    // Drops: file channels and internal values onto the telemetry list, internal values only onto
    // the attribute list; names already there are not added again.
    w.DropChannels(w.TelemetryList(), TFormPellquin::DropSource::FileChannels, { "RPM", "speed" });
    w.DropChannels(w.TelemetryList(), TFormPellquin::DropSource::InternalChannels, { "UsedMemory" });
    // A file channel dropped onto the attribute list is ignored without a message, so only
    // "UsedMemory" from the next line ends up there.
    w.DropChannels(w.AttributeList(), TFormPellquin::DropSource::FileChannels, { "RPM" });
    w.DropChannels(w.AttributeList(), TFormPellquin::DropSource::InternalChannels, { "UsedMemory" });
    EXPECT_EQ(column(w.TelemetryList(), 0), QStringList({ "speed", "RPM", "UsedMemory" }));
    EXPECT_EQ(column(w.AttributeList(), 0), QStringList { "UsedMemory" });
    EXPECT_GT(column(w.AttributeList(), 1).first().toLongLong(), 0) << "internal values show their value at once";

    // Manual attributes: a name already there is refused.
    m_prompts.answerInput(QStringLiteral("site")).answerInput(QStringLiteral("A1"));
    w.AddManualAttribute();
    m_prompts.answerInput(QStringLiteral("SITE")).answerInput(QStringLiteral("B2"));
    w.AddManualAttribute();
    EXPECT_EQ(column(w.AttributeList(), 0), QStringList({ "UsedMemory", "site" }));
    EXPECT_EQ(
        m_prompts.texts(ScriptedPrompts::CallKind::Message), QStringList { "Das Attribut ist bereits vorhanden!" });
    EXPECT_EQ(m_prompts.texts(ScriptedPrompts::CallKind::Input).first(), QStringLiteral("Name des Attributs"));
    m_prompts.answerInput(QStringLiteral("C3"));
    // Row 1 is "site"; row 0 is the internal value, which is not a manual attribute.
    w.EditManualAttribute(w.AttributeList()->topLevelItem(1));
    EXPECT_EQ(w.AttributeList()->topLevelItem(1)->text(1), QStringLiteral("C3"));

    // Renaming a file channel turns the entries of its old name inactive.
    w.ChannelList()->topLevelItem(1)->setSelected(true);
    m_prompts.answerInput(QStringLiteral("Dreh zahl!"));
    w.RenameChannel();
    EXPECT_EQ(w.ChannelList()->topLevelItem(1)->text(0), QStringLiteral("Dreh_zahl"));
    // Entry 1 still carries the name "RPM", which the file no longer has. The entry is not renamed
    // along with the channel.
    EXPECT_FALSE(w.Player().CurrentSetting()->TelemetryChannels()->Items(1)->Active());

    // Only the selected row is deleted; its neighbours keep their order.
    w.TelemetryList()->topLevelItem(1)->setSelected(true);
    w.DeleteEntries(w.TelemetryList());
    EXPECT_EQ(column(w.TelemetryList(), 0), QStringList({ "speed", "UsedMemory" }));
}

TEST_F(MainWindow, EnablingCommandLineAndWindows)
{
    TFormPellquin& w = window();
    EXPECT_TRUE(enabled("Verbinden"));
    EXPECT_FALSE(enabled("Trennen"));
    EXPECT_FALSE(enabled("Wiedergabe starten"));
    EXPECT_FALSE(enabled("Status und Daten anzeigen")) << "no file";
    EXPECT_FALSE(enabled("Kommandozeile"));
    EXPECT_FALSE(enabled("Daten speichern unter..."));
    EXPECT_FALSE(enabled("Daten Bearbeiten"));
    EXPECT_TRUE(enabled("Datendatei öffnen"));
    EXPECT_TRUE(enabled("Einstellung löschen"));

    ASSERT_TRUE(w.LoadDataFile(m_csv, pellquin::DataFileType::SimpleCsv));
    EXPECT_TRUE(enabled("Kommandozeile"));
    EXPECT_TRUE(enabled("Status und Daten anzeigen"));
    EXPECT_TRUE(enabled("Daten Bearbeiten"));

    // "Daten Bearbeiten" opens the cut dialog on the loaded file; cancelled, it changes nothing.
    QString shown;
    // Has to be set up before the command is triggered: the modal dialog blocks trigger(), and the
    // timer fires in the dialog's own event loop. It notes the class name and closes the dialog.
    // If no dialog opened, "shown" would stay empty and the comparison below would fail.
    QTimer::singleShot(0, [&] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            shown = QString::fromLatin1(d->metaObject()->className());
            d->close();
        }
    });
    const int channels = w.ChannelList()->topLevelItemCount();
    w.Action(QStringLiteral("Daten Bearbeiten"))->trigger();
    EXPECT_EQ(shown, QStringLiteral("TFormOpCutData"));
    EXPECT_EQ(w.ChannelList()->topLevelItemCount(), channels);
    w.CopyCommandLine();
    // The order is program, profile, data file, each in quotes, so that blanks in a path or a
    // profile name do not split an argument.
    EXPECT_EQ(QApplication::clipboard()->text(),
        QStringLiteral("\"%1\" \"Profil A\" \"%2\"").arg(QCoreApplication::applicationFilePath(), m_csv));
    EXPECT_EQ(m_prompts.texts(ScriptedPrompts::CallKind::Message),
        QStringList { "Die Kommandozeile wurde in die Zwischenablage kopiert." });

    w.ShowStatus();
    EXPECT_TRUE(w.InfoWindow()->isVisible());
    w.ShowLogbook();
    ASSERT_NE(w.Logbook(), nullptr);
    EXPECT_TRUE(w.Logbook()->isVisible());

    // A data file that cannot be read leaves none loaded and says why.
    m_prompts.clear();
    // The failed attempt also removes the file that was loaded before: the channel list is empty
    // and the telemetry entry "speed" is inactive again.
    EXPECT_FALSE(w.LoadDataFile(m_dir.filePath(QStringLiteral("fehlt.ylf")), pellquin::DataFileType::Stream));
    EXPECT_EQ(w.ChannelList()->topLevelItemCount(), 0);
    EXPECT_EQ(m_prompts.texts(ScriptedPrompts::CallKind::Message).size(), 1);
    EXPECT_FALSE(w.Player().CurrentSetting()->TelemetryChannels()->Items(0)->Active());

    // Without a device id the connection is refused at once.
    w.Player().CurrentSetting()->SetDeviceID(QString());
    m_prompts.clear();
    w.ConnectCmd();
    EXPECT_EQ(m_prompts.texts(ScriptedPrompts::CallKind::Message), QStringList { "DeviceID darf nicht leer sein!" });
}

// The access token is protected for the user account: the export offers to leave it out, and a
// profile exported under another account asks for it on import.
TEST_F(MainWindow, ProfileExportAndImportAndTheAccessToken)
{
    TFormPellquin& w = window();
    w.ProfileList()->setCurrentRow(0);
    const QString without = m_dir.filePath(QStringLiteral("ohne.xml"));
    const QString with = m_dir.filePath(QStringLiteral("mit.xml"));
    // Two exports of the same profile: the first without the token, the second with it. Each asks
    // for the file first and then about the token.
    m_prompts.answerFile(without).answerQuestion(qz::pbNo).answerFile(with).answerQuestion(qz::pbYes);
    w.ExportSetting();
    w.ExportSetting();
    const QStringList questions = m_prompts.texts(ScriptedPrompts::CallKind::Question);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Access Token"))) << questions[0].toStdString();
    // Leaving the token out concerns the file only; the profile in the window must not lose it.
    EXPECT_EQ(w.Player().CurrentSetting()->UserName(), QStringLiteral("tok-123")) << "the profile keeps its token";

    // Imported under this account: the token left out stays empty without a question.
    m_prompts.clear();
    // An empty token in the file is not an error, so the import must not ask for one.
    m_prompts.answerFile(without);
    w.ImportSetting();
    EXPECT_TRUE(w.Player().CurrentSetting()->UserName().isEmpty());
    EXPECT_TRUE(m_prompts.texts(ScriptedPrompts::CallKind::Input).isEmpty());

    // Another account (another key): the import says so and asks for the token.
    m_env.set("QZ_ROAMING_DATA", m_dir.filePath(QStringLiteral("anderes-konto")));
    qz::os::forgetSecretKeys();
    m_prompts.clear();
    // The token in this file was protected with the first key and cannot be opened with the new
    // one. The import asks for it once and keeps what is entered.
    m_prompts.answerFile(with).answerInput(QStringLiteral("tok-neu"));
    w.ImportSetting();
    const QStringList inputs = m_prompts.texts(ScriptedPrompts::CallKind::Input);
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_TRUE(inputs[0].contains(QStringLiteral("anderen Benutzerkonto"))) << inputs[0].toStdString();
    EXPECT_EQ(w.Player().CurrentSetting()->UserName(), QStringLiteral("tok-neu"));
    EXPECT_TRUE(m_prompts.unexpected().isEmpty()) << m_prompts.unexpected().join('\n').toStdString();
}

// A topic with "+" or "#" cannot be published to: the grid refuses it with a message.
TEST_F(MainWindow, WildcardTopicIsRefused)
{
    TFormPellquin& w = window();
    // Both topics are checked after each attempt, so a refused text must not end up in the other
    // row either. The "+" stands in the middle of the topic, where it would replace one level.
    for (const char* row : { "TelemetryURL", "AttributesURL" }) {
        auto* edit = qobject_cast<QLineEdit*>(w.Grid()->editor(QString::fromLatin1(row)));
        ASSERT_NE(edit, nullptr) << row;
        const QString before = edit->text();
        edit->setText(QStringLiteral("v1/devices/+/telemetry"));
        edit->setModified(true);
        emit edit->editingFinished();
        EXPECT_EQ(w.Player().CurrentSetting()->TelemetryURL(), QStringLiteral("v1/devices/me/telemetry"));
        EXPECT_EQ(w.Player().CurrentSetting()->AttributesURL(), QStringLiteral("v1/devices/me/attributes"));
        Q_UNUSED(before);
    }
    const QStringList messages = m_prompts.texts(ScriptedPrompts::CallKind::Message);
    // One message for each refused row, with the text that was typed in.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("„v1/devices/+/telemetry“"))) << messages[0].toStdString();
}

// While the player retries a lost connection, "Trennen" and "Wiedergabe beenden" stay usable and
// end the retries; when the broker is back, playing goes on by itself.
TEST_F(MainWindow, CommandsStayUsableWhileThePlayerRetries)
{
    // The broker uses the fixed port 1883 and the profile names 127.0.0.1. In a network of its own
    // the test does not meet another broker running on the machine.
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    qztest::MosquittoBroker broker(qztest::MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    TFormPellquin& w = window();
    ASSERT_TRUE(w.LoadDataFile(m_csv, pellquin::DataFileType::SimpleCsv));
    // Three rounds on the same window: the retries are ended by each of the two commands, and in
    // the last one, with an empty name, by the broker coming back. Each round has to leave the
    // player disconnected and the broker running, because the next one begins by connecting.
    for (const char* stopWith : { "Wiedergabe beenden", "Trennen", "" }) {
        SCOPED_TRACE(stopWith);
        w.ConnectCmd();
        ASSERT_TRUE(w.Player().Connected());
        w.StartCmd();
        ASSERT_TRUE(w.Player().Running());
        // The broker goes away while the player is playing, which is what sets off the retries.
        broker.stop();
        ASSERT_TRUE(qztest::waitUntil([&] { return w.Player().Retrying(); }, 5000));
        // Across a few tries the two commands stay enabled.
        for (int i = 0; i < 3; ++i) {
            // The condition is never met, so this is a pause of 400 ms. Three of them make 1.2
            // seconds, in which the commands could flicker if each try switched them over.
            qztest::waitUntil([] { return false; }, 400);
            EXPECT_TRUE(enabled("Trennen"));
            EXPECT_TRUE(enabled("Wiedergabe beenden"));
            EXPECT_FALSE(enabled("Wiedergabe starten"));
            EXPECT_FALSE(enabled("Verbinden"));
        }
        if (*stopWith) {
            w.Action(QString::fromUtf8(stopWith))->trigger();
            EXPECT_FALSE(w.Player().Retrying());
            EXPECT_FALSE(w.Player().Connected());
            // Checked besides Retrying(), because a timer left running could start another try
            // after the user has stopped.
            EXPECT_FALSE(w.Player().RetryTimerActive());
            EXPECT_TRUE(enabled("Verbinden"));
            ASSERT_TRUE(broker.start());
        } else {
            ASSERT_TRUE(broker.start());
            ASSERT_TRUE(qztest::waitUntil([&] { return w.Player().Running(); }, 5000));
            EXPECT_FALSE(w.Player().Retrying());
            EXPECT_TRUE(enabled("Wiedergabe beenden"));
            // "Trennen" can be used during the retries but not while playing. Once playing has
            // resumed it must be disabled again, and this is why the round ends with stopping
            // first and disconnecting second.
            EXPECT_FALSE(enabled("Trennen"));
            w.StopCmd();
            w.DisconnectCmd();
        }
    }
    EXPECT_TRUE(m_prompts.texts(ScriptedPrompts::CallKind::Message).isEmpty())
        << m_prompts.texts(ScriptedPrompts::CallKind::Message).join('\n').toStdString();
}

TEST_F(MainWindow, ConnectPlayAndStopThroughTheWindow)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    qztest::MosquittoBroker broker(qztest::MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    TFormPellquin& w = window();
    ASSERT_TRUE(w.LoadDataFile(m_csv, pellquin::DataFileType::SimpleCsv));
    // Taken before connecting, as the reference for the light. The test compares whole pictures
    // and only requires that they differ, so it does not depend on exact colours.
    const QImage off = w.ConnectionLight()->pixmap().toImage();
    w.ConnectCmd();
    ASSERT_TRUE(w.Player().Connected()) << m_prompts.texts(ScriptedPrompts::CallKind::Message).join('\n').toStdString();
    EXPECT_FALSE(enabled("Verbinden"));
    EXPECT_TRUE(enabled("Trennen"));
    EXPECT_TRUE(enabled("Wiedergabe starten"));
    // While connected, neither the data file nor the profile can be changed; the player works with
    // both.
    EXPECT_FALSE(enabled("Datendatei öffnen"));
    EXPECT_FALSE(w.ProfileList()->isEnabled());
    const QImage green = w.ConnectionLight()->pixmap().toImage();
    EXPECT_NE(green, off);

    w.StartCmd();
    EXPECT_TRUE(w.Player().Running());
    // Playing goes a step further than being connected: "Trennen" is blocked until playback is
    // stopped, and the data and the output lists are locked.
    EXPECT_FALSE(enabled("Trennen"));
    EXPECT_TRUE(enabled("Wiedergabe beenden"));
    EXPECT_TRUE(enabled("Verbindung schließen und neu starten"));
    EXPECT_FALSE(enabled("Daten Bearbeiten"));
    EXPECT_FALSE(w.TelemetryList()->isEnabled());
    EXPECT_NE(w.ConnectionLight()->pixmap().toImage(), green) << "red while playing";
    // The values appear only once the player has a signal, so the list is read after this wait and
    // not straight after the start.
    ASSERT_TRUE(qztest::waitUntil([&] { return w.Player().SignalOn(); }, 3000));
    EXPECT_NE(w.TelemetryList()->topLevelItem(0)->text(1), QStringLiteral("--"));
    // "default" is the device id of a new profile, which SetUp leaves unchanged; the broker logs
    // it as the client's name. This proves that the data arrived and were not only shown in the
    // window.
    ASSERT_TRUE(broker.waitForLog("Received PUBLISH from default", 3000));

    // Stopping ends the playing but not the connection; disconnecting is a step of its own, and
    // only then can "Verbinden" be used again.
    w.StopCmd();
    EXPECT_FALSE(w.Player().Running());
    w.DisconnectCmd();
    EXPECT_FALSE(w.Player().Connected());
    EXPECT_TRUE(enabled("Verbinden"));
    EXPECT_TRUE(m_prompts.texts(ScriptedPrompts::CallKind::Message).isEmpty());
}

// A name typed without its extension over an existing file: asked before it is replaced, for the
// data and for the exported profile.
TEST_F(MainWindow, SaveAsWithoutExtensionAsksBeforeReplacing)
{
    TFormPellquin& w = window();
    ASSERT_TRUE(w.LoadDataFile(m_csv, pellquin::DataFileType::SimpleCsv));
    struct Path {
        // A pointer to the member function lets one loop run both ways of saving through the same
        // steps.
        void (TFormPellquin::*save)();
        const char* file;
        bool asksForTheToken; // the profile export asks whether the access token goes along
    };
    for (const Path& p : { Path { &TFormPellquin::SaveDataAs, "run1.ylf", false },
             Path { &TFormPellquin::ExportSetting, "profil.xml", true } }) {
        SCOPED_TRACE(p.file);
        const QString existing = m_dir.filePath(QString::fromLatin1(p.file));
        // The text "alt" marks the existing file: as long as it can be read back, nothing has been
        // replaced.
        qztest::writeFile(existing, "alt");
        m_prompts.clear();
        // The answer is the path without its extension, ".../run1" for ".../run1.ylf". The window
        // has to add the extension before it looks for an existing file, otherwise it would not
        // see the conflict and would overwrite without asking.
        m_prompts.answerFile(existing.left(existing.lastIndexOf(QLatin1Char('.')))).answerQuestion(qz::pbNo);
        (w.*p.save)();
        const QStringList asked = m_prompts.texts(ScriptedPrompts::CallKind::Question);
        // After "no" there must be no further question; the export does not get as far as asking
        // about the token.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(existing)) << asked[0].toStdString();
        EXPECT_EQ(qztest::readFile(existing), QByteArray("alt"));

        // This time the file may be replaced. The export then asks a second question about the
        // token, so its answer has to be queued after the one for replacing.
        m_prompts.answerFile(existing.left(existing.lastIndexOf(QLatin1Char('.')))).answerQuestion(qz::pbYes);
        if (p.asksForTheToken)
            m_prompts.answerQuestion(qz::pbNo);
        (w.*p.save)();
        EXPECT_NE(qztest::readFile(existing), QByteArray("alt"));
        EXPECT_TRUE(m_prompts.unexpected().isEmpty()) << m_prompts.unexpected().join('\n').toStdString();
    }
}

// The groups of the settings grid follow the language like their rows.
TEST_F(MainWindow, GridGroupsAreTranslated)
{
    // The language must be set before window() builds the grid for the first time. The order is
    // reset, install, then choose the language.
    qz::ResetGettextForTests();
    qz::InstallTranslator();
    UseLanguage(QStringLiteral("en")); // the catalogue built from locale/en.po
    const QStringList groups = window().Grid()->categories();
    // The translator is global and would carry over into later tests. The window goes first, while
    // its translator is still installed; the group names were copied before that and are compared
    // at the end.
    m_window.reset();
    qz::setTranslator({});
    qz::ResetGettextForTests();
    EXPECT_EQ(groups, QStringList({ "General", "Server" }));
}

// A CSV without a signal column says why it was not loaded, and no channel is listed.
TEST_F(MainWindow, CsvWithoutSignalColumnsGivesItsMessage)
{
    TFormPellquin& w = window();
    const QString path = m_dir.filePath(QStringLiteral("komma.csv"));
    // Separated by commas instead of the semicolons used in SetUp, so each line is a single column
    // and none is left for a signal.
    qztest::writeFile(path, "Zeit,Speed\n0,1\n");
    EXPECT_FALSE(w.LoadDataFile(path, pellquin::DataFileType::SimpleCsv));
    EXPECT_EQ(w.ChannelList()->topLevelItemCount(), 0);
    const QStringList shown = m_prompts.texts(ScriptedPrompts::CallKind::Message);
    // Exactly one message: the failure is reported once and not again by a later step.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("keine Signalspalte"))) << shown[0].toStdString();
}

} // namespace
