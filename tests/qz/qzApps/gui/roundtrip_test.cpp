// The round-trip table: every app class and main version the app registry knows, read from a
// simulated device that holds hard but valid values (tiny and large numbers, texts with blanks,
// commas, umlauts and "err" inside a word, settings the form does not show, lists another client
// changed between two reads), shown in its settings form as the device editor shows it, left
// unedited and written back as a save does. The device's whole stored state must be as it was
// (texts byte-equal, numbers equal as values), and no command may be refused. A new app class joins
// by its registration and a seed state in roundtrip/seeds.json, not by a new test.

#include "../../qzDevices/core/devices/devices_fixture.h"
#include "base/gui/qzBaseSettingsForm.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzCanApps.h"
#include "qz/qzApps/core/qzMoreApps.h"
#include "qz/qzApps/core/qzNuvoAnalogApp.h"
#include "qz/qzApps/core/qzNuvoGenericLogApp.h"
#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"
#include "qz/qzApps/core/qzSeismicApps.h"
#include "qz/qzApps/gui/qzCanFormsRegister.h"
#include "qz/qzApps/gui/qzDeviceControlFormsRegister.h"
#include "qz/qzApps/gui/qzGenericFormsRegister.h"
#include "qz/qzApps/gui/qzLoggerFormsRegister.h"
#include "qz/qzApps/gui/qzSeismicFormsRegister.h"
#include "qz/qzApps/gui/qzVibrationFormsRegister.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzDevices/forms/qzDeviceFormsRegister.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/gui/vrkFormSetupHalvetV2.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Rows that cannot show an exact round trip here, one line each with the reason. A marked row
// still runs; its differences are reported and the row is skipped.
// Not a fault either: the CANopen gateway reads its settings through the device's files over SSH,
// and the table has no SSH peer.
// Written so on purpose: a disabled trace file is written with the quota 0 (its share of the card is
// free for the enabled ones), so a stored quota of a disabled trace does not survive a write.
const char* const kDisabledTraceQuota = "A disabled DIN 4150 trace is written with the quota 0";
const char* const kGatewayOverSsh = "The CANopen gateway reads over SSH, which the table does not serve";
// Not a fault to mend: main version 0 of the framework app has no configuration model, writes
// nothing and reports its write as failed (THalvetAppV0::WriteSettings).
const char* const kFrameworkV0 = "The framework app of main version 0 writes nothing";

struct ExpectedDifference {
    const char* appId;
    int mainVersion; // -1: every main version
    const char* issue;
};

const ExpectedDifference kExpectedDifferences[] = {
    { "DIN4150", -1, kDisabledTraceQuota },
    { "canrouter", -1, kGatewayOverSsh },
    { "halvet", 0, kFrameworkV0 },
};

const char* expectedIssue(const QString& appId, int mainVersion)
{
    for (const ExpectedDifference& e : kExpectedDifferences)
        if (appId == QLatin1String(e.appId) && (e.mainVersion < 0 || e.mainVersion == mainVersion))
            return e.issue;
    return nullptr;
}

struct Row {
    QString appId;
    int mainVersion = 0;
    QString appClass;
};

// Every app class as the program registers them (kavrel's start-up function).
void registerAllAppClasses()
{
    RegisterHalvetAppClasses();
    registerVibrationApps();
    registerSeismicApps();
    registerCanApps();
    registerGenericApps();
    registerTrafficLightApp();
    registerSentApps();
    registerMoreApps();
}

std::vector<Row> registeredRows()
{
    registerAllAppClasses();
    std::vector<Row> rows;
    for (const TNuvoAppClassInfo& c : NuvoAppClasses())
        rows.push_back({ c.AppID, c.MainVersion, c.ClassName });
    ClearNuvoAppClasses();
    return rows;
}

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.appClass.toStdString() << " (" << row.appId.toStdString() << ", " << row.mainVersion << ")";
}

std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = info.param.appId.toStdString() + "_v" + std::to_string(info.param.mainVersion);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// ---------------------------------------------------------------------------------------------
// Seeds

nlohmann::json readJson(const QString& relative)
{
    QFile f(QStringLiteral(QZ_SOURCE_ROOT "/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
}

const nlohmann::json& seeds()
{
    static const nlohmann::json s = readJson(QStringLiteral("tests/qz/qzApps/gui/roundtrip/seeds.json"));
    return s;
}

bool isFixedWithDecimals(const QString& v)
{
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?\d+\.\d+$)"));
    return re.match(v).hasMatch();
}

// What the table adds to every free text: blanks, a comma, umlauts and "err" inside a word.
const QString kHardText = QStringLiteral("Süd, Überherrn-Werk");

// The hard values: fixed-point numbers with decimals in turn, texts with blanks, a comma, umlauts
// and "err" inside a word.
void harden(nlohmann::json& app, const nlohmann::json& keep)
{
    static const char* const numbers[] = { "0.0000015", "0.0000004", "-0.0", "123456.789012345" };
    int next = 0;
    if (!app.contains("values") || !app["values"].is_object())
        return;
    for (auto& [key, value] : app["values"].items()) {
        if (!value.is_string() || (keep.is_array() && std::find(keep.begin(), keep.end(), key) != keep.end()))
            continue;
        const QString v = QString::fromStdString(value.get<std::string>());
        if (isFixedWithDecimals(v)) {
            value = numbers[next++ % 4];
        } else if (v.size() > 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))
            && !v.mid(1, v.size() - 2).contains(QLatin1Char('"'))) {
            value = (v.chopped(1) + QLatin1Char(' ') + kHardText + QLatin1Char('"')).toStdString();
        }
    }
}

// The scenario of a row (empty when the seeds have none) and the app entry's id.
nlohmann::json scenarioOf(const Row& row, QString& appId, nlohmann::json& seed)
{
    const std::string id = row.appId.toStdString();
    if (!seeds().contains(id))
        return {};
    seed = seeds()[id];
    const QString version = QString::number(row.mainVersion);
    nlohmann::json scenario;
    if (seed.contains("scenario")) {
        scenario = readJson(QString::fromStdString(seed["scenario"].get<std::string>()).replace("{version}", version));
    } else if (seed.contains("app")) {
        nlohmann::json app
            = readJson(QString::fromStdString(seed["app"].get<std::string>()).replace("{version}", version));
        if (app.is_discarded() || app.is_null())
            return {};
        if (seed.contains("id"))
            app["id"] = seed["id"];
        scenario = { { "devices",
            nlohmann::json::array({ { { "serial", "S1" }, { "apps", nlohmann::json::array({ app }) } } }) } };
    }
    if (scenario.is_null() || scenario.is_discarded())
        return {};
    nlohmann::json& dev = scenario["devices"][0];
    dev["serial"] = "S1";
    if (!dev.contains("appRestartMs"))
        dev["appRestartMs"] = 100; // "SYST:APPS:RESTart" after a write, as the device takes it
    nlohmann::json& app = dev["apps"][0];
    harden(app, seed.value("keep", nlohmann::json::array()));
    if (seed.contains("values"))
        app["values"].merge_patch(seed["values"]);
    appId = QString::fromStdString(app.value("id", id));
    return scenario;
}

// ---------------------------------------------------------------------------------------------
// Comparing the device's state

bool sameNumber(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const double x = a.trimmed().toDouble(&okA);
    const double y = b.trimmed().toDouble(&okB);
    return okA && okB && x == y;
}

// Whether the device holds the same value: texts byte-equal, numbers equal as values.
bool sameValue(const QString& kind, const QString& before, const QString& after)
{
    if (before == after)
        return true;
    if (kind == QLatin1String("fixed") || kind == QLatin1String("number"))
        return sameNumber(before, after);
    if (kind == QLatin1String("text"))
        return false;
    // Keywords and lists: item by item as the device reads them ("REC","MSG" and "REC,MSG" alike),
    // numbers as values, TRUE and ON as 1, FALSE and OFF as 0.
    const auto items = [](QString t) {
        t.remove(QLatin1Char('"'));
        QStringList out;
        for (const QString& f : t.split(QLatin1Char(','))) {
            const QString u = f.trimmed().toUpper();
            out << (u == QLatin1String("TRUE") || u == QLatin1String("ON")     ? QStringLiteral("1")
                    : u == QLatin1String("FALSE") || u == QLatin1String("OFF") ? QStringLiteral("0")
                                                                               : f.trimmed());
        }
        return out;
    };
    const QStringList a = items(before);
    const QStringList b = items(after);
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !sameNumber(a[i], b[i]))
            return false;
    return true;
}

// The value a target held for a key: as set, else the field's initial value.
QString valueIn(const QJsonObject& target, const QString& key, const QString& field)
{
    const QJsonObject stored = target.value("stored").toObject().value(key).toObject();
    if (!stored.isEmpty())
        return stored.value("value").toString();
    return target.value("fields").toObject().value(field).toObject().value("initial").toString();
}

// Every difference between two states of the simulator, one line each.
QStringList differences(const QJsonObject& before, const QJsonObject& after)
{
    QStringList out;
    const QJsonArray devicesAfter = after.value("devices").toArray();
    const QJsonArray devicesBefore = before.value("devices").toArray();
    for (qsizetype d = 0; d < devicesAfter.size(); ++d) {
        const QJsonObject ta = devicesAfter[d].toObject().value("targets").toObject();
        const QJsonObject tb = devicesBefore.at(d).toObject().value("targets").toObject();
        for (auto it = ta.begin(); it != ta.end(); ++it) {
            const QJsonObject a = it.value().toObject();
            const QJsonObject b = tb.value(it.key()).toObject();
            const QJsonObject stored = a.value("stored").toObject();
            for (auto s = stored.begin(); s != stored.end(); ++s) {
                const QString field = s.value().toObject().value("field").toString();
                const QString kind = a.value("fields").toObject().value(field).toObject().value("kind").toString(
                    QStringLiteral("raw"));
                const QString was = valueIn(b, s.key(), field);
                const QString now = s.value().toObject().value("value").toString();
                if (!sameValue(kind, was, now))
                    out << QStringLiteral("%1 %2: %3 -> %4").arg(it.key(), s.key(), was, now);
            }
            const QJsonObject storesA = a.value("stores").toObject();
            const QJsonObject storesB = b.value("stores").toObject();
            for (auto s = storesA.begin(); s != storesA.end(); ++s)
                if (s.value() != storesB.value(s.key()))
                    out << QStringLiteral("%1 %2: %3 -> %4")
                               .arg(it.key(), s.key(),
                                   QString::fromUtf8(QJsonDocument(QJsonObject { { "v", storesB.value(s.key()) } })
                                                         .toJson(QJsonDocument::Compact)),
                                   QString::fromUtf8(QJsonDocument(QJsonObject { { "v", s.value() } })
                                                         .toJson(QJsonDocument::Compact)));
        }
    }
    return out;
}

// The set commands the device refused, with the error it queued.
QStringList refusedCommands(const qztest::DeviceSimulator& sim)
{
    QStringList out;
    std::map<int, QString> pending;
    for (const auto& l : sim.transcript()) {
        const int conn = l.conn * 1000 + int(qHash(l.target) % 1000);
        if (l.dir == QLatin1String("rx")) {
            pending[conn] = l.text;
        } else if (l.dir == QLatin1String("tx") && pending.count(conn)) {
            const QString sent = pending[conn];
            pending.erase(conn);
            const QString header = sent.section(QLatin1Char(' '), 0, 0);
            if (l.text == QLatin1String("ERR") && !header.endsWith(QLatin1Char('?')))
                out << QStringLiteral("%1: refused %2").arg(l.target, sent);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The table

class DevicePageRoundTrip : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        qz::forms::settingsForms().clear();
        qz::forms::RegisterDeviceSettingsForms(qz::forms::settingsForms());
        qz::setPrompts(&prompts);
    }
    void TearDown() override
    {
        qz::setPrompts(nullptr);
        qz::forms::settingsForms().clear();
        DevicesTest::TearDown();
    }
    qz::ScriptedPrompts prompts;
    QMainWindow host;
    qztest::DeviceSimulator sim;
    TNuvoDevices list;
};

class RoundTripTable : public devtest::DevicesTest, public ::testing::WithParamInterface<Row> {
protected:
    static void SetUpTestSuite()
    {
        auto& forms = qz::forms::settingsForms();
        forms.clear();
        qz::forms::RegisterDeviceSettingsForms(forms);
        RegisterHalvetSettingsForms(forms);
        registerSeismicForms(forms);
        registerVibrationForms(forms);
        registerDeviceControlForms(forms, qz::forms::appConfigForms());
        registerLoggerForms(forms, qz::forms::appConfigForms());
        registerCanForms(forms);
        registerGenericAppForms(forms, qz::forms::appConfigForms());
    }
    static void TearDownTestSuite()
    {
        qz::forms::settingsForms().clear();
        qz::forms::appConfigForms().clear();
    }
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerAllAppClasses();
        qz::setPrompts(&prompts);
        bar = new QToolBar(QStringLiteral("Messung"), &host);
        bar->setObjectName(QStringLiteral("barMeasure"));
        host.addToolBar(bar);
    }
    void TearDown() override
    {
        form.reset();
        qz::setPrompts(nullptr);
        DevicesTest::TearDown();
    }

    // Sends commands to the app's port as another client does.
    void sendAsAnotherClient(const QString& appId, const nlohmann::json& commands)
    {
        if (!commands.is_array() || commands.empty())
            return;
        TqzNuvoTCPClient other;
        other.SetIPAdress(sim.address());
        other.SetPort(sim.appPort(0, appId));
        other.SetTimeout(2000);
        ASSERT_TRUE(other.Connect());
        for (const auto& c : commands)
            EXPECT_EQ(other.Send(QString::fromStdString(c.get<std::string>())), "OK") << c.get<std::string>();
        other.Disconnect();
    }

    // Connects the row's app on its seeded device, makes its form as the device editor does, reads
    // it, lets another client change the device, reads again and fills the form; `before` is the
    // device's state the form was filled from.
    void open(const Row& row, const nlohmann::json& scenario, const nlohmann::json& seed, QStringList& found)
    {
        TNuvoApp* app
            = startSimulatedApp(list, sim, device, QByteArray::fromStdString(scenario.dump()), appId, row.mainVersion);
        ASSERT_TRUE(app);
        ASSERT_EQ(app->metaObject()->className(), row.appClass.toStdString());
        ASSERT_TRUE(app->Connect(false));
        form = qz::forms::settingsForms().makeFor(app, &host);
        ASSERT_TRUE(form) << "no settings form for " << row.appClass.toStdString();
        form->SetOwnerForm(&host);
        form->SetApp(app);
        if (!form->ReadConfig())
            found << QStringLiteral("the first read failed");
        // Another client changes lists between two reads; the second read must take them as they are.
        sendAsAnotherClient(appId, seed.value("between", nlohmann::json::array()));
        before = sim.state();
        ASSERT_FALSE(before.isEmpty());
        if (!form->ReadConfig())
            found << QStringLiteral("the read failed");
        form->BeforeShow();
        form->FillForm();
        if (form->Modified())
            found << QStringLiteral("the form is modified after filling");
    }

    // The row's outcome: a row marked for another issue is skipped with its differences.
    void report(const QStringList& found)
    {
        const Row& row = GetParam();
        if (const char* issue = expectedIssue(row.appId, row.mainVersion); issue && !found.isEmpty())
            GTEST_SKIP() << "expected differences (" << issue << "):\n" << found.join('\n').toStdString();
        EXPECT_TRUE(found.isEmpty()) << row.appClass.toStdString() << ":\n" << found.join('\n').toStdString();
    }

    QString appId;
    QJsonObject before;
    qz::ScriptedPrompts prompts;
    QMainWindow host;
    QToolBar* bar = nullptr;
    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr;
    std::unique_ptr<TBaseSettingsForm> form;
};

// Starts the row's device, reads the app through its form (twice, with another client's changes
// in between) and fills the form; `found` receives what went wrong on the way. False when the row
// has nothing to run (a skip or a failure is recorded).
#define QZ_OPEN_ROW(found)                                                                                             \
    do {                                                                                                               \
        const Row& row_ = GetParam();                                                                                  \
        const char* issue_ = expectedIssue(row_.appId, row_.mainVersion);                                              \
        nlohmann::json seed_;                                                                                          \
        const nlohmann::json scenario_ = scenarioOf(row_, appId, seed_);                                               \
        if (scenario_.is_null()) {                                                                                     \
            if (issue_)                                                                                                \
                GTEST_SKIP() << "no seed state yet; expected differences (" << issue_ << ")";                          \
            FAIL() << "no seed state for " << row_.appId.toStdString() << " in roundtrip/seeds.json";                  \
        }                                                                                                              \
        open(row_, scenario_, seed_, found);                                                                           \
        if (HasFatalFailure())                                                                                         \
            return;                                                                                                    \
    } while (false)

TEST_P(RoundTripTable, AnUneditedWriteLeavesTheDeviceAsItWas)
{
    QStringList found;
    QZ_OPEN_ROW(found);
    form->ReadForm();
    if (!form->WriteConfig())
        found << QStringLiteral("the write reported a failure");
    found << differences(before, sim.state()) << refusedCommands(sim);
    report(found);
}

// One text field edited: the write changes exactly that value on the device.
TEST_P(RoundTripTable, AnEditedFieldIsTheOnlyChange)
{
    QStringList found;
    QZ_OPEN_ROW(found);
    // The first text box (on any page) that shows a free text of the device (one the table made hard).
    const QString stateText = QString::fromUtf8(QJsonDocument(before).toJson(QJsonDocument::Compact));
    QLineEdit* edit = nullptr;
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        if (!e->isEnabled() || e->isReadOnly() || !e->text().contains(kHardText)
            || qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget()))
            continue;
        const QString quoted = QStringLiteral("\\\"%1\\\"").arg(e->text());
        if (stateText.contains(quoted)) {
            edit = e;
            break;
        }
    }
    // Else the first editable table cell that shows such a text (channel and trigger names).
    QTableWidgetItem* cell = nullptr;
    if (!edit) {
        for (QTableWidget* t : form->findChildren<QTableWidget*>()) {
            if (!t->isEnabled() || t->editTriggers() == QAbstractItemView::NoEditTriggers)
                continue;
            for (int r = 0; r < t->rowCount() && !cell; ++r)
                for (int c = 0; c < t->columnCount() && !cell; ++c)
                    if (QTableWidgetItem* it = t->item(r, c); it && (it->flags() & Qt::ItemIsEditable)
                        && it->text().contains(kHardText)
                        && stateText.contains(QStringLiteral("\\\"%1\\\"").arg(it->text())))
                        cell = it;
            if (cell)
                break;
        }
    }
    if (!edit && !cell)
        GTEST_SKIP() << "the form shows no text box or table cell with a text of the device";
    const QString typed = (edit ? edit->text() : cell->text()) + QStringLiteral("Xy");
    const QString what = edit ? edit->objectName() : cell->tableWidget()->objectName();
    if (edit) {
        edit->setFocus();
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("Xy"));
        Q_EMIT edit->editingFinished();
    } else {
        cell->setText(typed);
    }
    if (!form->Modified())
        found << QStringLiteral("the edit of %1 did not mark the form").arg(what);
    form->ReadForm();
    if (!form->WriteConfig())
        found << QStringLiteral("the write reported a failure");
    const QStringList changed = differences(before, sim.state());
    if (changed.size() != 1 || !changed.value(0).endsWith(QStringLiteral("\"%1\"").arg(typed)))
        found << QStringLiteral("the edit of %1 to \"%2\" changed:").arg(what, typed) << changed;
    found << refusedCommands(sim);
    report(found);
}

INSTANTIATE_TEST_SUITE_P(Registered, RoundTripTable, ::testing::ValuesIn(registeredRows()), rowName);

// The device settings page as the device editor shows it for a connected device: read, filled,
// written back unedited, the device's whole state as it was.
TEST_F(DevicePageRoundTrip, AnUneditedWriteLeavesTheDeviceAsItWas)
{
    const nlohmann::json scenario = readJson(QStringLiteral("tests/qz/qzApps/gui/roundtrip/device.json"));
    ASSERT_FALSE(scenario.is_null() || scenario.is_discarded());
    TNuvoDevice* d = startSimulated(list, sim, scenario.dump());
    ASSERT_TRUE(d);
    auto page = qz::forms::settingsForms().makeDevicePage(qz::forms::DevicePage::DeviceSettings, &host);
    ASSERT_TRUE(page);
    page->SetOwnerForm(&host);
    page->SetDevice(d);
    QStringList found;
    const QJsonObject before = sim.state();
    if (!page->ReadConfig())
        found << QStringLiteral("the read failed");
    page->BeforeShow();
    page->FillForm();
    if (page->Modified())
        found << QStringLiteral("the page is modified after filling");
    page->ReadForm();
    if (!page->WriteConfig())
        found << QStringLiteral("the write reported a failure");
    found << differences(before, sim.state()) << refusedCommands(sim);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

} // namespace
