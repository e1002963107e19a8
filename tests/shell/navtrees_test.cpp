// The device and apps tree builders: captions of discovered and stored devices, the log line,
// and one node per registered app type.

#include "shell_test_helpers.h"

#include "platform/map/qzMapWidget.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "shell/vrkNavDevices.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Takes as arguments the facts that may be missing from a caption. Manufacturer and type are
// fixed, so their two lines appear in each expected text. The caller owns the device until it
// hands it to a list.
std::unique_ptr<TNuvoDevice> device(const QString& serial, const QString& name, const QString& ip)
{
    auto d = std::make_unique<TNuvoDevice>();
    d->SetSerialnumber(serial);
    d->SetDeviceName(name);
    d->SetIPAdress(ip);
    d->SetManufacturer(QStringLiteral("Travenor"));
    d->SetDeviceType(QStringLiteral("Logger"));
    return d;
}

} // namespace

TEST(NavTrees, TheDeviceTreeSetsTheMapsTileProxyFromTheSettings)
{
    ShellEnv env;
    // The default proxy is static state of the map class, which ShellEnv does not reset. The
    // destructor puts it back on any way out of the test, so later maps are not affected.
    struct Restore {
        ~Restore() { qzmap::MapWidget::SetDefaultProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); }
    } restore;
    TvrkGlobalSettings* s = GlobalSettings()->Settings();
    s->SetProxyServer(QStringLiteral("127.0.0.1"));
    s->SetProxyPort(3128);
    s->SetProxyUsername(QStringLiteral("anna"));
    s->SetProxyPassword(QStringLiteral("geheim"));
    for (const bool active : { true, false }) {
        SCOPED_TRACE(active);
        // The order counts: the setting comes first, then nav, whose construction passes it on to
        // the map class, and the map last, since it takes up the default when it is made.
        s->SetProxyActive(active);
        TNavDevices nav({});
        qzmap::MapWidget map;
        const QNetworkProxy p = map.Network()->proxy();
        if (active) {
            EXPECT_EQ(p.type(), QNetworkProxy::HttpProxy);
            EXPECT_EQ(p.hostName(), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(p.port(), 3128);
            EXPECT_EQ(p.user(), QStringLiteral("anna"));
            EXPECT_EQ(p.password(), QStringLiteral("geheim"));
        } else {
            // Inactive means an explicit NoProxy. Host and user stay empty although the settings
            // still hold them.
            EXPECT_EQ(p.type(), QNetworkProxy::NoProxy);
            EXPECT_TRUE(p.hostName().isEmpty());
            EXPECT_TRUE(p.user().isEmpty());
        }
    }
}

TEST(NavTrees, DeviceCaptionsHaveOneLineAFact)
{
    ShellEnv env;
    const auto oldHooks = qz::globalSettingsHooks();
    // Copies the current hooks and changes one, so the others go on working.
    auto hooks = oldHooks;
    hooks.makeStoredDevices = devices::MakeStoredDevices;
    qz::setGlobalSettingsHooks(hooks);
    // Drops any settings object made with the old hooks; the next GlobalSettings() call builds one
    // with the new hook.
    qz::freeGlobalSettings();
    struct Restore {
        qz::GlobalSettingsHooks hooks;
        ~Restore()
        {
            // Frees the settings first, so none made with the test's hook is left when the old
            // hooks return.
            qz::freeGlobalSettings();
            qz::setGlobalSettingsHooks(hooks);
        }
    } restore { oldHooks };
    TNavDevices nav({});
    // Replaces the search for devices by a fixed list, so the result does not depend on what is
    // connected.
    nav.Discover = [] {
        auto list = std::make_unique<TNuvoDevices>();
        list->AddDevice(
            device(QStringLiteral("12345678901"), QStringLiteral("Prüfstand"), QStringLiteral("127.0.0.1")));
        // Neither name nor address: the caption falls back to "(Unbenannt)" and leaves out the
        // address line instead of showing an empty one.
        list->AddDevice(device(QStringLiteral("12345678902"), QString(), QString()));
        return list;
    };
    // Null if the settings hold no list of this type, which is what the hook above is for.
    auto* stored = qobject_cast<TNuvoDevices*>(GlobalSettings()->Settings()->StoredDevices());
    ASSERT_NE(stored, nullptr);
    stored->AddDevice(device(QStringLiteral("13000000001"), QStringLiteral("Halle"), QStringLiteral("127.0.0.5")));
    stored->AddDevice(device(QStringLiteral("13000000002"), QStringLiteral("Lager"), QString()));

    QTreeWidget tree;
    nav.BuildNavTree(&tree, false);
    // The two found devices come first and the two stored ones after them; the row numbers below
    // rely on that order.
    ASSERT_EQ(tree.topLevelItemCount(), 4);
    EXPECT_EQ(tree.topLevelItem(0)->text(0),
        QStringLiteral("12345678901 (Prüfstand)\n127.0.0.1\nHersteller: Travenor\nTyp: Logger"));
    EXPECT_EQ(
        tree.topLevelItem(1)->text(0), QStringLiteral("12345678902 (Unbenannt)\nHersteller: Travenor\nTyp: Logger"));
    // A stored device's address line begins with "IP: ", while a found device shows the bare
    // address.
    EXPECT_EQ(tree.topLevelItem(2)->text(0),
        QStringLiteral("13000000001 (Halle)\nIP: 127.0.0.5\nHersteller: Travenor\nTyp: Logger"));
    EXPECT_EQ(tree.topLevelItem(3)->text(0), QStringLiteral("13000000002 (Lager)\nHersteller: Travenor\nTyp: Logger"));
    // The node points at the device in nav's own list and not at a copy, so the list has to live
    // as long as the node is used.
    EXPECT_EQ(TNavBase::NodeData(tree.topLevelItem(0))->DataClass(), nav.Devices()->GetDevices(0));

    // An update before any discovery lists the stored devices only.
    TNavDevices fresh({});
    QTreeWidget tree2;
    fresh.BuildNavTree(&tree2, true);
    EXPECT_EQ(tree2.topLevelItemCount(), 2);
    // Both trees are emptied before the stored devices are deleted, because node data points at
    // device objects.
    tree.clear();
    tree2.clear();
    stored->ClearDevices();
}

namespace {
// Adds nothing to the base class: the tests just need something the registered factories can
// create.
class ProbeApp : public TNuvoApp {
public:
    ProbeApp() { }
};
} // namespace

TEST(NavTrees, AppsTreeHasOneNodePerRegisteredType)
{
    ShellEnv env;
    // The registry is process-wide and ShellEnv does not clear it. Emptying it here makes the
    // count exact, and emptying it at the end keeps these types out of later tests.
    ClearNuvoAppClasses();
    RegisterNuvoAppClass(
        QStringLiteral("probe"), 2, QStringLiteral("ProbeApp"), [] { return std::make_unique<ProbeApp>(); });
    // Same class name as the first entry but another id and version, so the two entries must not
    // be merged into one node.
    RegisterNuvoAppClass(
        QStringLiteral("other"), 5, QStringLiteral("ProbeApp"), [] { return std::make_unique<ProbeApp>(); });
    TNavApps nav(nullptr);
    QTreeWidget tree;
    nav.BuildNavTree(&tree, false);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    // The second column shows the registered version with a V in front: 2 becomes "V2" and 5
    // becomes "V5".
    EXPECT_EQ(tree.topLevelItem(0)->text(1), QStringLiteral("V2"));
    EXPECT_EQ(tree.topLevelItem(1)->text(1), QStringLiteral("V5"));
    EXPECT_EQ(nav.AppCount(), 2);
    // Entering the group without a remembered node focuses the second node.
    nav.OnEnterGroup(&tree);
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(1));
    tree.clear();
    ClearNuvoAppClasses();
}
