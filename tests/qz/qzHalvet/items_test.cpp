// Configuration items: the value rule, the module base and the member order it writes.

#include "halvet_testhelp.h"

#include "qz/qzHalvet/qzHalvetModuleCan.h"

#include "base/qzJson.h"

#include <cmath>

namespace {

using namespace halvettest;

// Checks how values and modules are turned into JSON text, with member order as part of each
// expected result. SetJsonValue sets one member and puts it at the end of its object, which
// explains the order seen when a module writes itself: carried members first, its own behind them.
// The later tests build modules from a text or from their skeleton, and compare the output of
// ToJSON, the refusals of FromJSON and the change event.
TEST(HalvetItems, SetJsonValueTable)
{
    struct Row {
        const char* name;
        const char* before;
        const char* key;
        bool onlyIfExists;
        THalvetValue value;
        bool result;
        const char* after;
    };
    // The result tells whether the member was handled, not whether its value changed: a stored
    // value that is kept still gives true and moves. The width of the type matters too: 0.1f is
    // written as 0.1, not as the digits of the widened double, and the stored 0.100000001490116
    // stays because it reads as the same single.
    const Row rows[] = {
        { "null does nothing", R"({"a":1})", "a", false, THalvetValue(), false, R"({"a":1})" },
        { "absent with only-if-exists", R"({"a":1})", "b", true, THalvetValue(2), false, R"({"a":1})" },
        { "absent is appended", R"({"a":1})", "b", false, THalvetValue(2), true, R"({"a":1,"b":2})" },
        { "present moves to the end", R"({"a":1,"b":2})", "a", true, THalvetValue(true), true, R"({"b":2,"a":true})" },
        { "present null counts as present", R"({"a":null,"b":2})", "a", true, THalvetValue("x"), true,
            R"({"b":2,"a":"x"})" },
        { "64-bit integer", R"({})", "n", false, THalvetValue(int64_t { 123456789012345678 }), true,
            R"({"n":123456789012345678})" },
        { "unsigned", R"({})", "n", false, THalvetValue(4000000000u), true, R"({"n":4000000000})" },
        { "qint64", R"({})", "n", false, THalvetValue(qint64 { -5000000000 }), true, R"({"n":-5000000000})" },
        { "single as its shortest decimal", R"({})", "f", false, THalvetValue(0.1f), true, R"({"f":0.1})" },
        { "double", R"({})", "f", false, THalvetValue(0.05), true, R"({"f":0.05})" },
        { "double exact", R"({})", "f", false, THalvetValue(0.30000000000000004), true,
            R"({"f":0.30000000000000004})" },
        // A stored value that reads as the same value stays as stored (kind and digits), moved.
        { "stored single digits kept", R"({"f":0.100000001490116,"g":1})", "f", false, THalvetValue(0.1f), true,
            R"({"g":1,"f":0.100000001490116})" },
        { "stored integer for a double", R"({"f":1,"g":1})", "f", false, THalvetValue(1.0), true, R"({"g":1,"f":1})" },
        { "stored text for an integer", R"({"n":"5","g":1})", "n", false, THalvetValue(5), true, R"({"g":1,"n":"5"})" },
        { "stored nan text for a nan", R"({"f":"nan"})", "f", false, THalvetValue(std::nan("")), true,
            R"({"f":"nan"})" },
        { "stored -0.0 is not 0", R"({"f":-0.0})", "f", false, THalvetValue(0.0), true, R"({"f":0.0})" },
        { "changed value replaced", R"({"f":0.1,"g":1})", "f", false, THalvetValue(0.2f), true, R"({"g":1,"f":0.2})" },
        { "text escaped", R"({})", "t", false, THalvetValue(QStringLiteral("/ä")), true, R"({"t":"\/\u00E4"})" },
    };
    for (const Row& r : rows) {
        // Each row parses its own object, since SetJsonValue changes it in place.
        THalvetJson obj = qz::JsonParse(std::string_view(r.before));
        EXPECT_EQ(SetJsonValue(obj, r.key, r.onlyIfExists, r.value), r.result) << r.name;
        EXPECT_EQ(qz::JsonToCompact(obj), r.after) << r.name;
    }
    // A value with no JSON form raises, naming the key; nothing is written as null.
    THalvetJson obj = THalvetJson::object();
    EXPECT_THROW(SetJsonValue(obj, "f", false, THalvetValue(std::nan(""))), EHalvetError);
    EXPECT_THROW(SetJsonValue(obj, "f", false, THalvetValue(HUGE_VALF)), EHalvetError);
    // Both calls raised before the key was added, so the object is still empty.
    EXPECT_EQ(qz::JsonToCompact(obj), "{}");
}

TEST(HalvetItems, CanbusKeepsUnknownMembersInFrontAndWritesItsOwnAtTheEnd)
{
    // The entry leaves out fmd, bitrate, listenOnly and writeBufferSize, and has members the
    // module does not know at both levels.
    auto m = readModule<THalvetModuleCanBusV2>(
        QStringLiteral(R"({"module":"can0","factory":"canbus","config":{"interface":1,"x-note":[1,{"k":"v"}]},)"
                       R"("comment":"kept"})"));
    ASSERT_TRUE(m);
    // fmd and bitrate are written with their defaults although the entry lacked them, while
    // listenOnly and writeBufferSize stay out. On the outer level module and factory move behind
    // the unknown "comment".
    EXPECT_EQ(str(m->ToJSON()),
        R"({"config":{"x-note":[1,{"k":"v"}],"fmd":"Canbus","interface":1,"bitrate":500000},"comment":"kept",)"
        R"("module":"can0","factory":"canbus"})");
}

TEST(HalvetItems, NewModulesCarryTheirSkeleton)
{
    auto generic = NewHalvetModule<THalvetModuleBase>(QStringLiteral("Auto"), QStringLiteral("configautoload"));
    EXPECT_EQ(str(generic->ToJSON()), R"({"config":{},"module":"Auto","factory":"configautoload"})");
    // Unlike the module read from a short entry above, a new one also writes listenOnly and
    // writeBufferSize.
    auto can = NewHalvetModule<THalvetModuleCanBusV2>(QStringLiteral("Can2"), QStringLiteral("canbus"));
    EXPECT_EQ(str(can->ToJSON()),
        R"({"config":{"fmd":"Canbus","interface":0,"bitrate":500000,"listenOnly":false,"writeBufferSize":8192},)"
        R"("module":"Can2","factory":"canbus"})");
}

// There are two kinds of failure: text that is no module entry gives false and leaves the item as
// it was, while a name of the wrong JSON type raises.
TEST(HalvetItems, FromJsonRefusesWhatIsNoModuleEntryAndKeepsTheItem)
{
    auto m = NewHalvetModule<THalvetModuleCanBusV2>();
    // Taken before the refused calls, so that a partly applied entry would show up as a
    // difference.
    const std::string before = str(m->ToJSON());
    EXPECT_FALSE(m->FromJSON(QStringLiteral("[1,2]")));
    // Valid JSON, but without "factory" it does not count as a module entry.
    EXPECT_FALSE(m->FromJSON(QStringLiteral(R"({"module":"x","config":{}})")));
    EXPECT_FALSE(m->FromJSON(QStringLiteral("{")));
    EXPECT_EQ(m->ModuleName(), QStringLiteral("Canbus"));
    EXPECT_EQ(str(m->ToJSON()), before);
    // Names that are not texts raise.
    EXPECT_THROW((void)m->FromJSON(QStringLiteral(R"({"module":{},"factory":"canbus","config":{}})")), EHalvetError);
}

TEST(HalvetItems, GenericModuleWithoutValidTextHoldsNothing)
{
    auto m = std::make_unique<THalvetModuleBase>();
    m->Create(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("not json"));
    // Create does not raise on broken text; the module then has no object, and callers of
    // ToJSONObject must expect null.
    EXPECT_EQ(m->ToJSONObject(), nullptr);
    EXPECT_EQ(m->ToJSON(), QString());
    // A second Create on the same module replaces the empty state. No "config" is needed, 1.0
    // stays a float, and module and factory are written last in that order, although the text had
    // them first and reversed.
    m->Create(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral(R"({"factory":"y","module":"x","n":1.0})"));
    EXPECT_EQ(str(m->ToJSON()), R"({"n":1.0,"module":"x","factory":"y"})");
}

TEST(HalvetItems, ModuleNamePropertyFiresTheEvent)
{
    auto m = NewHalvetModule<THalvetModuleCanBusV2>();
    int fired = 0;
    // The handler captures m and fired by reference, so both must outlive any call of it; here
    // they live to the end of the test.
    m->OnPropertiesChanged = [&](THalvetModuleBase* sender) {
        EXPECT_EQ(sender, m.get());
        ++fired;
    };
    m->SetModuleName(QStringLiteral("CanX"));
    // One assignment must give exactly one event.
    EXPECT_EQ(fired, 1);
    // The dispatcher name starts out equal to the default module name but is a value of its own,
    // so renaming the module leaves it alone.
    EXPECT_EQ(m->FastMessageDispatcherName(), QStringLiteral("Canbus"));
}

} // namespace
