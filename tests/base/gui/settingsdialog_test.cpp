/*
 * Drives the settings dialog through its named child widgets and checks what it reads and writes
 * in three places: the global settings, the discovery settings of a device list, and a callback
 * that receives the map tile proxy. A form is constructed, then gets AfterConstruction and
 * FillForm, which copies the stored values into the controls; Ok copies them back and Cancel
 * leaves all three places untouched. Stored values must therefore be set before the form is
 * filled. The page mask is a global variable, so the fixture sets it again for each test.
 */
#include "base/gui/vrkFormSettings.h"
#include "base/qzXMLObjectStore.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Keeps the discovery settings in memory and logs each setter call by name, so a test can check
// the order of the writes and also that none happened, which the values alone would not show.
struct FakeDeviceList : IDiscoverySettings {
    int sendPort = 5025, receivePort = 5026;
    double waitTime = 3.0, timeout = 7.5, refresh = 0.5;
    bool allAdapters = false;
    QStringList writes; // setter calls in order

    int BroadcastSendPort() const override { return sendPort; }
    // The comma operator makes this two steps: the name is logged first, then the value is stored.
    void SetBroadcastSendPort(int v) override { writes << "BroadcastSendPort", sendPort = v; }
    int BroadcastReceivePort() const override { return receivePort; }
    void SetBroadcastReceivePort(int v) override { writes << "BroadcastReceivePort", receivePort = v; }
    double BroadcastWaitTime() const override { return waitTime; }
    void SetBroadcastWaitTime(double v) override { writes << "BroadcastWaitTime", waitTime = v; }
    bool UseAllAdaptersForBroadcast() const override { return allAdapters; }
    void SetUseAllAdaptersForBroadcast(bool v) override { writes << "UseAllAdaptersForBroadcast", allAdapters = v; }
    double SCPIClientTimeout() const override { return timeout; }
    void SetSCPIClientTimeout(double v) override { writes << "SCPIClientTimeout", timeout = v; }
    double DataRefreshRate() const override { return refresh; }
    void SetDataRefreshRate(double v) override { writes << "DataRefreshRate", refresh = v; }
};

// The device list's discovery settings as a stored object, so that a test can compare its file.
class StoredDeviceList : public TPersistent, public IDiscoverySettings {
    Q_OBJECT
    Q_PROPERTY(int BroadcastSendPort READ BroadcastSendPort WRITE SetBroadcastSendPort)
    Q_PROPERTY(int BroadcastReceivePort READ BroadcastReceivePort WRITE SetBroadcastReceivePort)
    Q_PROPERTY(double BroadcastWaitTime READ BroadcastWaitTime WRITE SetBroadcastWaitTime)
    Q_PROPERTY(bool UseAllAdaptersForBroadcast READ UseAllAdaptersForBroadcast WRITE SetUseAllAdaptersForBroadcast)
    Q_PROPERTY(double SCPIClientTimeout READ SCPIClientTimeout WRITE SetSCPIClientTimeout)
    Q_PROPERTY(double DataRefreshRate READ DataRefreshRate WRITE SetDataRefreshRate)
public:
    int BroadcastSendPort() const override { return m_send; }
    void SetBroadcastSendPort(int v) override { m_send = v; }
    int BroadcastReceivePort() const override { return m_receive; }
    void SetBroadcastReceivePort(int v) override { m_receive = v; }
    double BroadcastWaitTime() const override { return m_wait; }
    void SetBroadcastWaitTime(double v) override { m_wait = v; }
    bool UseAllAdaptersForBroadcast() const override { return m_all; }
    void SetUseAllAdaptersForBroadcast(bool v) override { m_all = v; }
    double SCPIClientTimeout() const override { return m_timeout; }
    void SetSCPIClientTimeout(double v) override { m_timeout = v; }
    double DataRefreshRate() const override { return m_refresh; }
    void SetDataRefreshRate(double v) override { m_refresh = v; }

    // Public so that a test can put in values outside the fields' ranges and read back exactly
    // what the dialog stored; the setters neither clamp nor round.
    int m_send = 0, m_receive = 0;
    double m_wait = 0, m_timeout = 0, m_refresh = 0;
    bool m_all = false;
};

// Holds the stores that a form points to. The tests keep their forms in local variables, so a form
// is gone before the settings and devices it refers to.
class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 15 sets all four low bits, which shows all four of the pages that can be hidden.
        SettingsPageMask = 15;
        TvrkGlobalSettings* s = settings.Settings();
        s->SetDefaultDialogDir("/daten/Dialoge/");
        s->SetDefaultScriptDir("/daten/Scripte/");
        s->SetDefaultExplorerRoot("/sde/");
        s->SetProxyActive(true);
        s->SetProxyServer("127.0.0.1");
        s->SetProxyPort(3128);
        s->SetProxyUsername("nutzer");
        s->SetProxyPassword("geheim");
        s->SetPuttyExePath("/usr/bin/putty");
        // Given without a trailing slash on purpose: the dialog's field is expected to show
        // "/daten/Mess/".
        settings.Paths()->SetDataDir("/daten/Mess");
        settings.Paths()->SetUseTagSubdirs(true);
    }
    std::unique_ptr<TFormSettings> makeForm()
    {
        // The callback captures the fixture and only records the proxy it is given.
        auto form = std::make_unique<TFormSettings>(&settings, &devices, [this](const TMapTileProxy& p) { proxy = p; });
        form->AfterConstruction();
        form->FillForm();
        return form;
    }
    // Finds a child by object name and type, so a control of another widget class counts as
    // missing too. The failure message names the control that was looked for.
    template <class T> T* control(TFormSettings& f, const char* name)
    {
        auto* w = f.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    TvrkGlobalSettingCollector settings;
    FakeDeviceList devices;
    // Empty until the dialog calls back, which separates "never called" from "called with an empty
    // proxy".
    std::optional<TMapTileProxy> proxy;
};

} // namespace

TEST_F(SettingsDialog, FillsTheControlsFromTheSettings)
{
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), "Einstellungen");
    EXPECT_EQ(control<QSpinBox>(*form, "edBroadcastPortSend")->value(), 5025);
    EXPECT_EQ(control<QSpinBox>(*form, "edBroadcastPortRecieve")->value(), 5026);
    EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>(*form, "edBroadcastWaitTime")->value(), 3.0);
    EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>(*form, "edSCPIClientTimeout")->value(), 7.5);
    EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>(*form, "edRefreshRate")->value(), 0.5);
    EXPECT_EQ(control<QLineEdit>(*form, "edBaseDataDir")->text(), "/daten/Mess/");
    EXPECT_TRUE(control<QCheckBox>(*form, "cb_UseTagSubdir")->isChecked());
    EXPECT_EQ(control<QLineEdit>(*form, "tbProxyPort")->text(), "3128");
    EXPECT_EQ(control<QLineEdit>(*form, "tbProxyPassword")->echoMode(), QLineEdit::Password);
    // No stored agent: the third entry.
    EXPECT_EQ(control<QComboBox>(*form, "cbUserAgents")->currentIndex(), 2);
    EXPECT_EQ(control<QComboBox>(*form, "cbUserAgents")->count(), 11);
    EXPECT_EQ(form->Pages()->currentIndex(), 0);
    // The form is never shown here, so isVisible would be false for any control; isVisibleTo asks
    // whether this one would appear once the form does.
    EXPECT_FALSE(control<QCheckBox>(*form, "cbDeviceErrorsAsWarning")->isVisibleTo(form.get()));
}

TEST_F(SettingsDialog, OkWritesEverythingBackInItsOrder)
{
    auto form = makeForm();
    control<QSpinBox>(*form, "edBroadcastPortSend")->setValue(6000);
    control<QCheckBox>(*form, "cbExtendedLookup")->setChecked(true);
    // Typed without a trailing slash and stored as "/neu/Daten/", as the check after Ok expects.
    control<QLineEdit>(*form, "edBaseDataDir")->setText("/neu/Daten");
    control<QLineEdit>(*form, "tbProxyServer")->setText("127.0.0.2");
    control<QComboBox>(*form, "cbUserAgents")->setCurrentIndex(0);
    control<QCheckBox>(*form, "cbCurveAllowMultipleFiles")->setChecked(true);
    control<QCheckBox>(*form, "cbInternetSortAlpha")->setChecked(false);
    control<QPushButton>(*form, "btOk")->click();

    EXPECT_EQ(form->result(), QDialog::Accepted);
    // All six values are written although only the send port and the adapter switch were edited.
    // The order is part of the check and differs from that of the interface: the refresh rate
    // comes before the wait time.
    EXPECT_EQ(devices.writes,
        (QStringList { "BroadcastSendPort", "BroadcastReceivePort", "DataRefreshRate", "BroadcastWaitTime",
            "SCPIClientTimeout", "UseAllAdaptersForBroadcast" }));
    EXPECT_EQ(devices.sendPort, 6000);
    EXPECT_TRUE(devices.allAdapters);
    const TvrkGlobalSettings* s = settings.Settings();
    EXPECT_EQ(settings.Paths()->DataDir(), "/neu/Daten/");
    EXPECT_EQ(s->ProxyServer(), "127.0.0.2");
    EXPECT_EQ(s->ProxyPort(), 3128);
    // The combo box index and the agent list run in parallel, so entry 0 stores the list's first
    // text.
    EXPECT_EQ(s->ProxyAgent(), TFormSettings::UserAgents().at(0));
    EXPECT_TRUE(s->AllowMultipleFiles());
    EXPECT_FALSE(s->SortInternetDeviceListByName());
    EXPECT_EQ(s->PuttyExePath(), "/usr/bin/putty");
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->Server, "127.0.0.2");
    EXPECT_EQ(proxy->Port, 3128);
    EXPECT_EQ(proxy->Username, "nutzer");
    EXPECT_EQ(proxy->Password, "geheim");
}

TEST_F(SettingsDialog, CancelWritesNothing)
{
    auto form = makeForm();
    control<QSpinBox>(*form, "edBroadcastPortSend")->setValue(6000);
    control<QLineEdit>(*form, "edScriptDir")->setText("/anders/");
    control<QCheckBox>(*form, "cbProxyActive")->setChecked(false);
    control<QPushButton>(*form, "btCancel")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // Not even the old values are written back: no setter was called.
    EXPECT_TRUE(devices.writes.isEmpty());
    EXPECT_EQ(settings.Settings()->DefaultScriptDir(), "/daten/Scripte/");
    EXPECT_TRUE(settings.Settings()->ProxyActive());
    EXPECT_FALSE(proxy.has_value());
}

TEST_F(SettingsDialog, EdgeValuesOfTheFields)
{
    // One row gives the stored values, the port text typed into the field, and what the field and
    // the stores should hold before and after Ok.
    struct Case {
        const char* name;
        double storedTimeout;
        QString storedAgent;
        QString portText;
        double expectTimeout;
        int expectAgentIndex;
        QString expectAgent;
        int expectPort;
    };
    // The agent selected when none is stored. Ok then stores this text, so an empty setting does
    // not stay empty.
    const QString third = TFormSettings::UserAgents().at(2);
    // Port text that is no number from 0 to 65535 is stored as 0: "80a" has a letter, "70000" is
    // too large and "-1" is negative, while "8080" is kept. An unknown agent selects index -1, and
    // Ok then replaces the stored "curl/8.0" with an empty text. A stored timeout of 0 is shown as
    // 5.0 and written back as 5.0 without any edit.
    const Case cases[] = {
        { "timeout 0 shows and stores 5.0", 0.0, "", "8080", 5.0, 2, third, 8080 },
        { "unknown agent selects none, stores empty", 2.0, "curl/8.0", "80a", 2.0, -1, "", 0 },
        { "known agent", 2.0, TFormSettings::UserAgents().at(5), "70000", 2.0, 5, TFormSettings::UserAgents().at(5),
            0 },
        { "negative port text", 2.0, "", "-1", 2.0, 2, third, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the fixture's stores, so each sets its own timeout and agent before the
        // form reads them.
        devices.timeout = c.storedTimeout;
        settings.Settings()->SetProxyAgent(c.storedAgent);
        auto form = makeForm();
        EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>(*form, "edSCPIClientTimeout")->value(), c.expectTimeout);
        EXPECT_EQ(control<QComboBox>(*form, "cbUserAgents")->currentIndex(), c.expectAgentIndex);
        control<QLineEdit>(*form, "tbProxyPort")->setText(c.portText);
        form->OkClick();
        EXPECT_DOUBLE_EQ(devices.timeout, c.expectTimeout);
        EXPECT_EQ(settings.Settings()->ProxyAgent(), c.expectAgent);
        EXPECT_EQ(settings.Settings()->ProxyPort(), c.expectPort);
    }
}

// The "..." buttons beside the path fields ask for a folder or a file, starting at the field's
// text; a cancelled prompt (empty answer) leaves the field as it is.
TEST_F(SettingsDialog, PathButtonsAskFromTheFieldsText)
{
    auto form = makeForm();
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scope(prompts);
    const auto click = [&](const char* field) {
        // The button has no name to look up; it is found as the tool button under the field's
        // parent. That works as long as each path field shares its parent with its own button.
        QToolButton* button = control<QLineEdit>(*form, field)->parentWidget()->findChild<QToolButton*>();
        // A failed assertion here leaves only the lambda, not the test.
        ASSERT_NE(button, nullptr);
        button->click();
    };

    // The answer is scripted before the click, because the click asks for it straight away.
    prompts.answerDirectory("/neu/Dialoge");
    click("edDialogDir");
    EXPECT_EQ(control<QLineEdit>(*form, "edDialogDir")->text(), "/neu/Dialoge");
    prompts.answerDirectory("");
    click("edDialogDir");
    EXPECT_EQ(control<QLineEdit>(*form, "edDialogDir")->text(), "/neu/Dialoge");

    prompts.answerFile("/opt/putty");
    click("tbPuttyExePath");
    EXPECT_EQ(control<QLineEdit>(*form, "tbPuttyExePath")->text(), "/opt/putty");

    // The cancelled prompt counts as well: two folder prompts and one file prompt.
    ASSERT_EQ(prompts.calls().size(), 3);
    EXPECT_EQ(prompts.calls()[0].kind, qz::ScriptedPrompts::CallKind::Directory);
    EXPECT_EQ(prompts.calls()[0].dir, "/daten/Dialoge/");
    // The second prompt starts at the folder chosen by the first, because the start is taken from
    // the field and not from the stored setting.
    EXPECT_EQ(prompts.calls()[1].dir, "/neu/Dialoge");
    EXPECT_EQ(prompts.calls()[2].kind, qz::ScriptedPrompts::CallKind::OpenFile);
    EXPECT_EQ(prompts.calls()[2].dir, "/usr/bin/putty");
    EXPECT_EQ(prompts.calls()[2].filter, "Putty exe (*.exe);;Alle Dateien (*)");
    EXPECT_TRUE(prompts.unexpected().isEmpty());
}

TEST_F(SettingsDialog, ProxySwitchEnablesFieldsAndClearsOnlyTheTileProxy)
{
    auto form = makeForm();
    const char* fields[] = { "tbProxyServer", "tbProxyPort", "tbProxyUsername", "tbProxyPassword" };
    for (const char* f : fields)
        EXPECT_TRUE(control<QLineEdit>(*form, f)->isEnabled()) << f;
    // The fields follow the switch at once, before Ok is pressed.
    control<QCheckBox>(*form, "cbProxyActive")->setChecked(false);
    for (const char* f : fields)
        EXPECT_FALSE(control<QLineEdit>(*form, f)->isEnabled()) << f;
    form->OkClick();
    // The callback still runs with the proxy off; the empty proxy it passes is what clears the
    // tile proxy.
    ASSERT_TRUE(proxy.has_value());
    EXPECT_TRUE(proxy->Server.isEmpty());
    EXPECT_EQ(proxy->Port, 0);
    EXPECT_TRUE(proxy->Username.isEmpty());
    EXPECT_TRUE(proxy->Password.isEmpty());
    const TvrkGlobalSettings* s = settings.Settings();
    EXPECT_FALSE(s->ProxyActive());
    // The stored server, port and login stay, so switching the proxy on again needs no retyping.
    EXPECT_EQ(s->ProxyServer(), "127.0.0.1");
    EXPECT_EQ(s->ProxyPort(), 3128);
    EXPECT_EQ(s->ProxyUsername(), "nutzer");
    EXPECT_EQ(s->ProxyPassword(), "geheim");
}

TEST_F(SettingsDialog, PortsAndTimesHaveSaneLimits)
{
    // Set before the form is filled, because the limits act when the values are put into the
    // fields: 70000 becomes 65535 and -5 becomes 0.
    devices.sendPort = 70000;
    devices.receivePort = -5;
    devices.waitTime = -1;
    auto form = makeForm();
    EXPECT_EQ(control<QSpinBox>(*form, "edBroadcastPortSend")->value(), 65535);
    EXPECT_EQ(control<QSpinBox>(*form, "edBroadcastPortRecieve")->value(), 0); // 0: no port
    // The stored -1 is raised to the field's minimum, which the loop below checks to be above
    // zero.
    EXPECT_GT(control<QDoubleSpinBox>(*form, "edBroadcastWaitTime")->value(), 0.0);
    for (const char* name : { "edBroadcastWaitTime", "edSCPIClientTimeout", "edRefreshRate" }) {
        auto* ed = control<QDoubleSpinBox>(*form, name);
        EXPECT_GT(ed->minimum(), 0.0) << name;
        EXPECT_LE(ed->maximum(), 600.0) << name;
    }
}

// "Ok" without an edit writes every number back as it was read, whatever the decimals and the
// range of its field: both files are the same afterwards, byte for byte but for the fresh nonces
// of the protected passwords. The fields show the stored decimals; an edited field writes what it
// shows.
TEST_F(SettingsDialog, OkWithoutEditsLeavesTheFilesUnchanged)
{
    // The values are chosen to be hard on the fields: 70000 is beyond the port field's limit of
    // 65535, and the times have three decimals, which a field with two would round.
    StoredDeviceList list;
    list.m_send = 0;
    list.m_receive = 70000;
    list.m_wait = 7.555;
    list.m_timeout = 0.125;
    list.m_refresh = 0.125;
    settings.Settings()->SetProxyPort(0);
    settings.Settings()->SetProxyAgent(TFormSettings::UserAgents().at(4));
    QTemporaryDir dir;
    const QString devicesFile = dir.filePath(QStringLiteral("devices.xml"));
    const QString settingsFile = dir.filePath(QStringLiteral("default.settings.xml"));
    // Writes both objects and returns the contents of the two files. The protected text is cut
    // back to its prefix, because it differs on every save; the prefix stays, so a password stored
    // in another form would still show up as a difference.
    const auto save = [&] {
        EXPECT_TRUE(SaveObjectToFile(&list, QStringLiteral("devices"), devicesFile));
        EXPECT_TRUE(SaveObjectToFile(&settings, QStringLiteral("vrkglobals"), settingsFile));
        static const QRegularExpression secret(QStringLiteral("enc:v1:[A-Za-z0-9+/=]*"));
        return std::make_pair(qztest::readFile(devicesFile),
            QString::fromUtf8(qztest::readFile(settingsFile)).replace(secret, QStringLiteral("enc:v1:")).toUtf8());
    };
    const auto before = save();
    // Makes sure that the value really reached the file; without it the later comparison could
    // pass on two files that both lack it.
    ASSERT_TRUE(before.first.contains("7.555")) << before.first.constData();

    {
        // Built without the proxy callback, which is optional. The scope ends the form before the
        // files are saved again.
        TFormSettings form(&settings, &list);
        form.AfterConstruction();
        form.FillForm();
        EXPECT_EQ(control<QSpinBox>(form, "edBroadcastPortSend")->value(), 0);
        const struct {
            const char* name;
            double value;
            int decimals;
        } shown[] = { { "edBroadcastWaitTime", 7.555, 3 }, { "edSCPIClientTimeout", 0.125, 3 },
            { "edRefreshRate", 0.125, 3 } };
        // The values are compared exactly, not approximately: a field that rounded 7.555 to two
        // decimals would fail here.
        for (const auto& f : shown) {
            EXPECT_EQ(control<QDoubleSpinBox>(form, f.name)->decimals(), f.decimals) << f.name;
            EXPECT_EQ(control<QDoubleSpinBox>(form, f.name)->value(), f.value) << f.name;
        }
        control<QPushButton>(form, "btOk")->click();
    }
    const auto after = save();
    // The receive port is still 70000 in the file, although its field can show no more than 65535:
    // an untouched field writes the value it was given, not the one it shows.
    EXPECT_EQ(after.first.toStdString(), before.first.toStdString());
    EXPECT_EQ(after.second.toStdString(), before.second.toStdString());
    EXPECT_EQ(settings.Settings()->ProxyPassword(), "geheim");

    TFormSettings form(&settings, &list);
    form.AfterConstruction();
    form.FillForm();
    control<QDoubleSpinBox>(form, "edBroadcastWaitTime")->setValue(8.25);
    control<QSpinBox>(form, "edBroadcastPortRecieve")->setValue(5026);
    form.OkClick();
    EXPECT_EQ(list.m_wait, 8.25);
    // Editing the field replaces the out-of-range 70000 with the number shown, while the send port
    // and the timeout, which were not edited, keep their stored values.
    EXPECT_EQ(list.m_receive, 5026);
    EXPECT_EQ(list.m_send, 0);
    EXPECT_EQ(list.m_timeout, 0.125);
}

TEST_F(SettingsDialog, PageMaskShowsTheFirstFourPagesByBit)
{
    struct Case {
        std::uint8_t mask;
        QStringList visible;
    };
    // These three pages are not governed by the mask and stay visible even when it is 0.
    const QStringList always { "Proxy", "Kurvenanzeige", "Internet" };
    // The lowest bit stands for the first page: 5 is 1 + 4 and shows "Allgemein" and "Update", 8
    // shows "Sonstiges", and 15 shows all four.
    const Case cases[] = {
        { 15, QStringList { "Allgemein", "Ablage", "Update", "Sonstiges" } + always },
        { 0, always },
        { 5, QStringList { "Allgemein", "Update" } + always },
        { 8, QStringList { "Sonstiges" } + always },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mask));
        SettingsPageMask = c.mask;
        auto form = makeForm();
        form->show(); // the mask is applied when the dialog is shown
        QStringList visible;
        // Hidden pages remain in the tab widget, so the loop goes over all of them and keeps the
        // visible ones in tab order.
        for (int i = 0; i < form->Pages()->count(); ++i)
            if (form->Pages()->isTabVisible(i))
                visible << form->Pages()->tabText(i);
        EXPECT_EQ(visible, c.visible);
        form->hide();
    }
    // The mask is global and would otherwise stay at the last row's 8 for tests that do not use
    // this fixture.
    SettingsPageMask = 15;
}

TEST(SettingsDialogModal, ShowSettingsDialogWritesOnOkOnly)
{
    FakeDeviceList devices;
    // Recognisable old values: after Cancel "alt" must still be there, and after Ok it must be
    // gone.
    TMapTileProxy tileProxy { "alt", 1, "x", "y" };
    // The hooks point to local variables of this test, so they are cleared again at its end.
    qz::setSettingsDialogHooks({ &devices, [&](const TMapTileProxy& p) { tileProxy = p; } });
    const auto press = [](const char* button) {
        // ShowSettingsDialog does not return until the dialog closes, so the click is scheduled
        // beforehand and runs from the dialog's own event loop. If another window or none is modal
        // by then, nothing is pressed.
        QTimer::singleShot(50, [button] {
            if (auto* dlg = qobject_cast<TFormSettings*>(QApplication::activeModalWidget()))
                dlg->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
    };
    press("btCancel");
    ShowSettingsDialog();
    EXPECT_TRUE(devices.writes.isEmpty());
    EXPECT_EQ(tileProxy.Server, "alt");

    press("btOk");
    ShowSettingsDialog();
    // Six writes in total, all from this second run; the cancelled run added none.
    EXPECT_EQ(devices.writes.size(), 6);
    EXPECT_EQ(tileProxy.Server, ""); // the global settings have no proxy on
    qz::setSettingsDialogHooks({});
    qz::freeGlobalSettings();
}

#include "settingsdialog_test.moc"
