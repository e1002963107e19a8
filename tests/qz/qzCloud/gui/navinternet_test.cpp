// The server tree against the shared loopback server: one node per bookmark with its map,
// devices and events nodes, padded roles, a server that cannot be reached, the refresh of one
// server node (one list shared with its children, nothing left pointing to freed devices), the
// rebuild on entering the group and the selection of a device by the signal bus.

#include "base/gui/qzNavBase.h"
#include "cloud_gui_env.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/gui/vrkNavInternet.h"
#include "support/httpsrv/httpServer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using qztest::HttpServer;

// Listening without a port number makes the system pick a free one. The probe closes its socket
// when it goes out of scope, so nothing listens on the returned port and a connection to it is
// refused.
int deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Takes column 0 of the direct children in tree order, so one comparison with a list checks
// number, order and captions together. Grandchildren are left out.
QStringList childTexts(const QTreeWidgetItem* node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

// nav is the last member and so is destroyed first, while the tree it has filled, the server and
// env still exist. Keep it below them.
class NavInternet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answer lists "Pumpe" before "Anlage", which is not alphabetical, so a test can tell
        // the server's order from the sorted one.
        server.on("GET", "/API/devices/list", [this](const qztest::HttpRequestRecord&, httplib::Response& res) {
            ++listRequests;
            std::string xml
                = "<DeviceList>" + cloudtest::deviceXml("SN1", "Pumpe") + cloudtest::deviceXml("SN2", "Anlage");
            // Read anew for each request, so a test can let the device list grow between the build
            // and a refresh.
            if (thirdDevice)
                xml += cloudtest::deviceXml("SN3", "Neu");
            res.set_content(xml + "</DeviceList>", "application/xml");
        });
        ASSERT_TRUE(server.start());
        // The hooks have to be in place before BuildNavTree, which already reads the device lists.
        nav.OnConfigureClient = cloudtest::loopbackClient();
        // The settings are reached through a global object and not owned by the fixture, so the
        // order the tests rely on is set here instead of assumed.
        settings()->SetSortInternetDeviceListByName(false);
        nav.RunWaiting = env.waitRunner();
    }
    TvrkGlobalSettings* settings() { return GlobalSettings()->Settings(); }
    // Usable after start(), when the port of the server is known.
    QString api() const { return server.url() + "/API"; }

    cloudtest::GuiEnv env;
    HttpServer server;
    // The handler runs in a thread of the server while the test body reads the counter and sets
    // the flag, hence the atomics.
    std::atomic<int> listRequests { 0 };
    std::atomic<bool> thirdDevice { false };
    QTreeWidget tree;
    TNavInternet nav { nullptr, nullptr, nullptr };
};

TEST_F(NavInternet, EveryBookmarkGetsItsNodesAndMissingRolesArePadded)
{
    const QString dead = QStringLiteral("http://127.0.0.1:%1/API").arg(deadPort());
    // The same server appears twice, once with a trailing slash: bookmarks are not merged, and
    // both spellings give a complete node. The dead one comes last, where the failure must not
    // disturb the other two.
    settings()->RegisteredURLs() = { api(), api() + "/", dead };
    // One role for three bookmarks: the build has to append two empty ones, so that role i can be
    // read for bookmark i.
    settings()->RegisteredURLRoles() = { "" };
    nav.BuildNavTree(&tree, false);

    EXPECT_EQ(settings()->RegisteredURLRoles(), QStringList({ "", "", "" }));
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(nav.ListCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QTreeWidgetItem* node = tree.topLevelItem(i);
        EXPECT_EQ(TNavInternet::ImageIndex(node), TNavInternet::niCloudServer);
        EXPECT_TRUE(TNavInternet::IsServerNode(node));
        EXPECT_EQ(childTexts(node), QStringList({ "Kartenansicht", "Geräte", "Ereignisse" }));
        auto* list = qobject_cast<TCloudDevicesBase*>(TNavBase::NodeData(node)->DataClass());
        ASSERT_NE(list, nullptr);
        // The map and devices nodes point to the very object of the server node, so whoever frees
        // that list must deal with three nodes at once.
        EXPECT_EQ(TNavBase::NodeData(node->child(0))->DataClass(), list);
        EXPECT_EQ(TNavBase::NodeData(node->child(1))->DataClass(), list);
        // The node data itself must exist; it is the object inside it that is null. Code that
        // walks the tree has to expect this for events nodes.
        ASSERT_NE(TNavBase::NodeData(node->child(2)), nullptr);
        EXPECT_EQ(TNavBase::NodeData(node->child(2))->DataClass(), nullptr) << "events carry no object";
        EXPECT_TRUE(node->isExpanded());
    }
    EXPECT_EQ(tree.topLevelItem(0)->text(0), server.url());
    EXPECT_EQ(childTexts(tree.topLevelItem(0)->child(1)), QStringList({ "Pumpe", "Anlage" }));
    // The server that cannot be reached: its nodes, no devices, and the failure in the log.
    EXPECT_EQ(tree.topLevelItem(2)->child(1)->childCount(), 0);
    EXPECT_FALSE(env.log->at(lml_error).isEmpty());
    // child(1) is the devices node and its child(0) the first device in the server's order, here
    // SN1.
    auto* device
        = qobject_cast<TCloudDevice*>(TNavBase::NodeData(tree.topLevelItem(0)->child(1)->child(0))->DataClass());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Serialnumber, "SN1");

    // An ASSERT, since the lines below index into the list and would read past its end if too few
    // steps were reported.
    ASSERT_GE(env.progress.size(), 5u);
    EXPECT_EQ(env.progress.front().caption, "Verbinde mit Server...");
    EXPECT_EQ(env.progress[1].text, "URL: " + api());
    EXPECT_EQ(env.progress.back().caption, "Server...");
    EXPECT_EQ(env.progress.back().text, "Fertig");
}

TEST_F(NavInternet, DevicesAreSortedByNameWhenTheSettingsSaySo)
{
    // The server still sends Pumpe, Anlage; the swapped order below therefore comes from the
    // client side.
    settings()->SetSortInternetDeviceListByName(true);
    settings()->RegisteredURLs() = { api() };
    nav.BuildNavTree(&tree, false);
    EXPECT_EQ(childTexts(tree.topLevelItem(0)->child(1)), QStringList({ "Anlage", "Pumpe" }));
}

TEST_F(NavInternet, ADashboardBookmarkIsCaptionedWithItsRole)
{
    // Without the /API path the bookmark counts as a dashboard server. Nothing listens there, so
    // kind and caption must come from the bookmark and its role alone.
    settings()->RegisteredURLs() = { QStringLiteral("http://127.0.0.1:%1").arg(deadPort()) };
    settings()->RegisteredURLRoles() = { "Tenant A" };
    nav.BuildNavTree(&tree, false);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(TNavInternet::ImageIndex(tree.topLevelItem(0)), TNavInternet::niDashboardServer);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), settings()->RegisteredURLs()[0] + " (Tenant A)");
}

TEST_F(NavInternet, ARefreshedServerSharesOneListWithItsChildrenAndFreesTheOld)
{
    settings()->RegisteredURLs() = { api() };
    nav.BuildNavTree(&tree, false);
    QTreeWidgetItem* serverNode = tree.topLevelItem(0);
    // A QPointer turns null when its object is deleted, which lets the test see the release
    // without touching freed memory.
    QPointer<QObject> oldList = TNavBase::NodeData(serverNode)->DataClass();
    QPointer<QObject> oldDevice = TNavBase::NodeData(serverNode->child(1)->child(0))->DataClass();
    // Without this check the isNull() tests after the refresh would also pass if there had been no
    // objects to begin with.
    ASSERT_TRUE(oldList && oldDevice);

    // A child node is no server node: nothing is read.
    const int before = listRequests;
    nav.UpdateTreeItem(serverNode->child(1));
    EXPECT_EQ(listRequests, before);

    thirdDevice = true;
    nav.UpdateTreeItem(serverNode);
    EXPECT_EQ(listRequests, before + 1);
    EXPECT_EQ(nav.ActiveNode(), serverNode);
    EXPECT_TRUE(oldList.isNull()) << "the old list goes with its nodes";
    EXPECT_TRUE(oldDevice.isNull());
    QObject* list = TNavBase::NodeData(serverNode)->DataClass();
    // Only tested for null and not compared with the old address, as the allocator may hand the
    // same address out again.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TNavBase::NodeData(serverNode->child(0))->DataClass(), list);
    EXPECT_EQ(TNavBase::NodeData(serverNode->child(1))->DataClass(), list);
    EXPECT_EQ(childTexts(serverNode->child(1)), QStringList({ "Pumpe", "Anlage", "Neu" }));
    // Still one: the new list takes the place of the old one instead of being added to it.
    EXPECT_EQ(nav.ListCount(), 1);
    EXPECT_TRUE(serverNode->isExpanded());
    // The refreshed list reads through the same set-up as a built one (no proxy in the tests).
    for (const auto& r : server.requests())
        EXPECT_FALSE(r.proxyForm);
}

TEST_F(NavInternet, EnteringTheGroupRebuildsOnlyWhenTheBookmarksChanged)
{
    settings()->RegisteredURLs() = { api() };
    nav.BuildNavTree(&tree, false);
    tree.setCurrentItem(tree.topLevelItem(0)->child(1)->child(1)); // absolute index 3
    // Leaving stores the position that entering restores, so the two calls have to come in this
    // order.
    nav.OnLeaveGroup(&tree);
    const int before = listRequests;
    nav.OnEnterGroup(&tree);
    EXPECT_EQ(listRequests, before) << "same count: no rebuild";
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0)->child(1)->child(1));

    // The bookmark is added before the group is left. The rebuild therefore depends on a
    // comparison with the bookmarks the tree was built from, not with those present on leaving.
    settings()->RegisteredURLs().append(api());
    nav.OnLeaveGroup(&tree);
    nav.OnEnterGroup(&tree);
    // Two requests, one for each bookmark: the whole tree is built again, not just the added
    // server.
    EXPECT_EQ(listRequests, before + 2);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.currentItem()->text(0), "Anlage") << "the node at the remembered position";

    // A position beyond the tree: its last node.
    settings()->RegisteredURLs() = { QStringLiteral("http://127.0.0.1:%1/API").arg(deadPort()) };
    // Each of the two servers has 6 nodes (itself, map, devices, two devices, events), so this is
    // the 12th and last. The rebuilt tree has 4, as the dead server lists no devices, and the
    // selection falls back to the 4th.
    tree.setCurrentItem(tree.topLevelItem(1)->child(2));
    nav.OnLeaveGroup(&tree);
    nav.OnEnterGroup(&tree);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.currentItem()->text(0), "Ereignisse");
}

TEST_F(NavInternet, BuiltAndRefreshedServersGoThroughTheProxyOfTheSettings)
{
    // The loopback server stands in for the proxy: it sees the server's host in each request. The
    // server's own port has no listener, so only a request through the proxy is answered.
    settings()->SetProxyActive(true);
    settings()->SetProxyServer(QStringLiteral("127.0.0.1"));
    settings()->SetProxyPort(server.port());
    settings()->SetProxyAgent(QStringLiteral("qz-agent/1"));
    settings()->RegisteredURLs() = { QStringLiteral("http://localhost:%1/API").arg(deadPort()) };
    // A separate object without OnConfigureClient, because the fixture's nav carries the loopback
    // set-up and this test needs the client as the settings make it.
    TNavInternet proxied(nullptr, nullptr, nullptr);
    proxied.RunWaiting = env.waitRunner();
    proxied.BuildNavTree(&tree, false);
    ASSERT_EQ(tree.topLevelItem(0)->child(1)->childCount(), 2) << env.log->all().join('\n').toStdString();
    proxied.UpdateTreeItem(tree.topLevelItem(0));
    ASSERT_EQ(tree.topLevelItem(0)->child(1)->childCount(), 2);
    const auto requests = server.requests();
    // One request from the build and one from the refresh; both have to take the same way.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_TRUE(r.proxyForm);
        // The authority holds host and port of the bookmark, so the request names the real target
        // and not the proxy's port.
        EXPECT_EQ(QString::fromStdString(r.host()), QUrl(settings()->RegisteredURLs()[0]).authority());
        EXPECT_EQ(r.userAgent(), "qz-agent/1");
    }
}

TEST_F(NavInternet, TheTreeIsBuiltInTheWaitWindow)
{
    settings()->RegisteredURLs() = { api() };
    // RunWaiting stays unset here, unlike in the fixture, so the built-in way of waiting is run.
    TNavInternet real(nullptr, nullptr, nullptr);
    real.OnConfigureClient = cloudtest::loopbackClient();
    real.BuildNavTree(&tree, false);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->child(1)->childCount(), 2);
}

TEST_F(NavInternet, EditDeviceOnTheSignalBusSelectsItsNode)
{
    settings()->RegisteredURLs() = { api() };
    nav.BuildNavTree(&tree, false);
    QTreeWidgetItem* node = tree.topLevelItem(0)->child(1)->child(1);
    QObject* device = TNavBase::NodeData(node)->DataClass();
    // Same group and same device as below; just the event name differs, so a handler that ignores
    // the name is caught.
    GetSignals()->Fire("clouddevices", "other", { QVariant::fromValue(device) });
    EXPECT_NE(tree.currentItem(), node);
    GetSignals()->Fire("clouddevices", "EditDevice", { QVariant::fromValue(device) });
    // Checked right after Fire with no event loop in between: the selection has to happen within
    // the call.
    EXPECT_EQ(tree.currentItem(), node);
}

} // namespace
