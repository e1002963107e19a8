// The class table that picks an app's settings form: rows stay in table order whatever the order
// of the registration calls, descendants are found before their bases, and an app of a class no
// row takes gets the "otherwise" form.

#include "base/gui/qzBaseSettingsForm.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

// Stand-ins of the app classes with the inheritance of the device families.
class TNuvoKolvaneApp : public QObject {
    Q_OBJECT
};
// The rows name their classes as strings. Q_OBJECT gives each class here its own name in Qt's
// meta-object; without it a descendant would report the name of its base.
class TNuvoDezOdiApp : public QObject {
    Q_OBJECT
};
class TNuvoDezOdiApp9 : public TNuvoDezOdiApp {
    Q_OBJECT
};
class TNuvoDezOdiApp11 : public TNuvoDezOdiApp9 {
    Q_OBJECT
};
// Has no row of its own in the table, so it must be taken by the row of its nearest listed base,
// TNuvoDezOdiApp11.
class TNuvoDezOdiApp12 : public TNuvoDezOdiApp11 {
    Q_OBJECT
};
class TNuvoRidEdeApp : public QObject {
    Q_OBJECT
};
class TNuvoRidEdeAppV4 : public TNuvoRidEdeApp {
    Q_OBJECT
};
class TNuvoRidEdeAppV5 : public TNuvoRidEdeAppV4 {
    Q_OBJECT
};
class TNuvoRidEdeAppV6 : public TNuvoRidEdeAppV5 {
    Q_OBJECT
};
// Derives straight from TNuvoRidEdeApp and not from the V5 class, yet its row names the V5 form.
// That works as long as its row comes before the one of TNuvoRidEdeApp.
class TNuvoSarvikLocoMonApp : public TNuvoRidEdeApp {
    Q_OBJECT
};
// Neither this class nor a base of it is in the table, which makes it the case for the otherwise
// form.
class TNuvoSentMonitorApp : public QObject {
    Q_OBJECT
};

namespace {

using namespace qz::forms;

// A form that remembers the class the row named.
class NamedForm : public TBaseSettingsForm {
public:
    // The object name is the mark the tests read back from a form made by the registry.
    explicit NamedForm(QString name) { setObjectName(std::move(name)); }
};

// The returned factory holds its own copy of the name, so it stays valid after the argument is
// gone. The parent is ignored, which leaves the unique_ptr as the single owner of the form.
SettingsFormFactory named(const QString& form)
{
    return [form](QWidget*) -> std::unique_ptr<TBaseSettingsForm> { return std::make_unique<NamedForm>(form); };
}

// One expected row: its number, the class it takes and the form it names. The factory is derived
// from the form name when the row is registered.
struct TableRow {
    int row;
    const char* appClass;
    const char* formClass;
};

// The device editor's class table, in its order.
const TableRow kTable[] = {
    { rowKolvane, "TNuvoKolvaneApp", "TFormSetupKolvane" },
    { rowDezOdi11, "TNuvoDezOdiApp11", "TFormSetupDezodiV9" },
    { rowDezOdi9, "TNuvoDezOdiApp9", "TFormSetupDezodiV9" },
    { rowDezOdi, "TNuvoDezOdiApp", "TFormSetupDezodi" },
    { rowZaveriDav, "TNuvoZaveriDavApp", "TFormSetupZaveridav" },
    { rowRidEdeV6, "TNuvoRidEdeAppV6", "TFormSetupRidEdeV6" },
    { rowRidEdeV5, "TNuvoRidEdeAppV5", "TFormSetupRidEdeV5" },
    { rowSarvikLocoMon, "TNuvoSarvikLocoMonApp", "TFormSetupRidEdeV5" },
    { rowRidEdeV4, "TNuvoRidEdeAppV4", "TFormSetupRidEdeV4" },
    { rowRidEde, "TNuvoRidEdeApp", "TFormSetupRidEde" },
    { rowGenericLog, "TNuvoGenericLogApp", "TFormSetupGenericlog" },
    { rowCanOpenGatewayLog, "TNuvoCanOpenGatewayLogApp", "TFormSetupGenericlog" },
    { rowWendalVms, "TNuvoWendalVmsApp", "TFormSetupWendalVms" },
    { rowTrafficLight, "TNuvoTrafficLightApp", "TFormSetupTrafficLight" },
    { rowSignalGenerator, "TNuvoSignalGeneratorApp", "TFormSetupSignalGeneratorApp" },
    { rowVaveradirIri, "TNuvoVaveradirIriApp", "TFormSetupVaveradirIri" },
    { rowZadavidevIderor, "TNuvoZadavidevIderorApp", "TFormSetupZadavidevIderor" },
    { rowDIN4150, "TNuvoDIN4150App", "TFormSetupDIN4150" },
    { rowKelvCanInterpreter, "TqzKelvCanInterpreterApp", "TFormSetupKelvCanInterpreterApp" },
    { rowNuvoAnalog, "TNuvoAnalogApp", "TFormSetupNuvoAnalog" },
    { rowTarnolt, "TNuvoTarnoltApp", "TFormSetupTarnolt" },
    { rowHalvetV2, "THalvetAppV2", "TFormSetupHalvetV2" },
};

// Every row registered, in a shuffled order, as form libraries may call their functions.
SettingsFormRegistry shuffledRegistry(unsigned seed)
{
    // A copy is shuffled, because kTable itself is the expected order the tests compare with.
    std::vector<TableRow> rows(std::begin(kTable), std::end(kTable));
    // A fixed seed repeats the same order on the next run, so a failure can be reproduced; the
    // tests print or fix the seed.
    std::mt19937 random(seed);
    std::shuffle(rows.begin(), rows.end(), random);
    SettingsFormRegistry r;
    for (const TableRow& t : rows)
        r.addClass(t.row, t.appClass, QString::fromLatin1(t.formClass), named(QString::fromLatin1(t.formClass)));
    // The otherwise form is kept apart from the rows and does not count in rows().size().
    r.setOtherwise(QStringLiteral("TFormSetupGenericBasic"), named(QStringLiteral("TFormSetupGenericBasic")));
    return r;
}

TEST(SettingsFormRegistry, TheTableOrderHoldsWhateverTheOrderOfRegistration)
{
    for (unsigned seed : { 1u, 7u, 42u }) {
        const SettingsFormRegistry r = shuffledRegistry(seed);
        // Must hold before the loop indexes rows() with positions of kTable.
        ASSERT_EQ(r.rows().size(), std::size(kTable));
        for (size_t i = 0; i < std::size(kTable); ++i) {
            // Row numbers start at 1 without gaps, so index 0 holds rowKolvane as 1 and index 21
            // holds rowHalvetV2 as 22.
            EXPECT_EQ(r.rows()[i].row, int(i + 1)) << seed;
            EXPECT_EQ(r.rows()[i].appClass, QString::fromLatin1(kTable[i].appClass)) << seed;
            EXPECT_EQ(r.rows()[i].formClass, QString::fromLatin1(kTable[i].formClass)) << seed;
        }
    }
}

TEST(SettingsFormRegistry, DescendantsFindTheirOwnFormBeforeTheirBase)
{
    const SettingsFormRegistry r = shuffledRegistry(3);
    struct Case {
        const char* name;
        std::unique_ptr<QObject> app;
        const char* form;
    };
    // The first row whose class the app is or inherits wins. Version 12 has no row and stops at
    // row 2, the one of version 11. The locomotive monitor stops at row 8 and gets the V5 form; if
    // row 10 were tried first, it would get TFormSetupRidEde.
    Case cases[] = {
        { "seismic logger 12 (descends from 11)", std::make_unique<TNuvoDezOdiApp12>(), "TFormSetupDezodiV9" },
        { "seismic logger 11", std::make_unique<TNuvoDezOdiApp11>(), "TFormSetupDezodiV9" },
        { "seismic logger 9", std::make_unique<TNuvoDezOdiApp9>(), "TFormSetupDezodiV9" },
        { "seismic logger 1", std::make_unique<TNuvoDezOdiApp>(), "TFormSetupDezodi" },
        { "CAN logger 6", std::make_unique<TNuvoRidEdeAppV6>(), "TFormSetupRidEdeV6" },
        { "CAN logger 5", std::make_unique<TNuvoRidEdeAppV5>(), "TFormSetupRidEdeV5" },
        { "CAN logger 4", std::make_unique<TNuvoRidEdeAppV4>(), "TFormSetupRidEdeV4" },
        { "CAN logger 1", std::make_unique<TNuvoRidEdeApp>(), "TFormSetupRidEde" },
        { "locomotive monitor", std::make_unique<TNuvoSarvikLocoMonApp>(), "TFormSetupRidEdeV5" },
        { "kolvane", std::make_unique<TNuvoKolvaneApp>(), "TFormSetupKolvane" },
        { "SENT monitor (no row)", std::make_unique<TNuvoSentMonitorApp>(), "TFormSetupGenericBasic" },
        { "plain object (no row)", std::make_unique<QObject>(), "TFormSetupGenericBasic" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.formClassFor(c.app.get()), QString::fromLatin1(c.form)) << c.name;
        // The name lookup and the factory must choose the same row, so both are checked for each
        // app.
        auto form = r.makeFor(c.app.get(), nullptr);
        ASSERT_TRUE(form) << c.name;
        EXPECT_EQ(form->objectName(), QString::fromLatin1(c.form)) << c.name;
    }
}

// Two calls with one row number leave one row, and the name and factory of the second call count.
TEST(SettingsFormRegistry, ALaterRowOfTheSameNumberReplacesAStandIn)
{
    SettingsFormRegistry r;
    r.addClass(rowRidEde, "TNuvoRidEdeApp", QStringLiteral("Stand-in"), named(QStringLiteral("Stand-in")));
    r.addClass(
        rowRidEde, "TNuvoRidEdeApp", QStringLiteral("TFormSetupRidEde"), named(QStringLiteral("TFormSetupRidEde")));
    ASSERT_EQ(r.rows().size(), 1u);
    // Just the base class is registered here, so the V6 app reaches it through V5 and V4.
    TNuvoRidEdeAppV6 app;
    EXPECT_EQ(r.formClassFor(&app), "TFormSetupRidEde");
    // Without an otherwise form an unknown class gets none.
    QObject other;
    // A caller has to expect null here, and an empty form name from the lookup below.
    EXPECT_EQ(r.makeFor(&other, nullptr), nullptr);
    EXPECT_TRUE(r.formClassFor(&other).isEmpty());
}

} // namespace

#include "formregistry_test.moc"
