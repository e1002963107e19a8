/*
 * Builds the server tree from the bookmarks in the settings and owns the device lists its nodes
 * point to. A full build creates a list per bookmark, reads it and hangs the nodes below a
 * top-level node; a node refresh repeats this for one server and swaps the list. Because nodes
 * refer to lists in FLists, nodes are removed or re-pointed before a list is freed. The index of a
 * top-level node serves as the bookmark index. Nodes do not survive a rebuild, so the focus is
 * remembered as a position in the walk of the tree.
 */
#include "qz/qzCloud/gui/vrkNavInternet.h"

#include "base/gui/qzBaseDocumentForm.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/map/qzMapWidget.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The default case also serves niEvents and the -1 that ImageIndex returns for a null node.
QIcon iconOf(int image)
{
    QStyle* style = QApplication::style();
    switch (image) {
    case TNavInternet::niCloudServer:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case TNavInternet::niDashboardServer:
        return style->standardIcon(QStyle::SP_DesktopIcon);
    case TNavInternet::niMap:
        return style->standardIcon(QStyle::SP_DirHomeIcon);
    case TNavInternet::niDevices:
        return style->standardIcon(QStyle::SP_DirIcon);
    case TNavInternet::niDeviceOnline:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case TNavInternet::niDeviceRecent:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case TNavInternet::niDeviceOld:
        return style->standardIcon(QStyle::SP_DialogCancelButton);
    default:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    }
}

void processEvents()
{
    // Lets pending events such as repaints run during the blocking work. User input stays queued,
    // so this call delivers no click to a half-built tree.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The position of a node when the whole tree is walked from the top (parents before children).
int absoluteIndex(QTreeWidget* tree, const QTreeWidgetItem* node)
{
    // Collapsed nodes count too. For a first server with two devices: server 0, map 1, devices 2,
    // the devices 3 and 4, events 5, next server 6. A node that is not found gives 0, the same as
    // the first node.
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
        if (*it == node)
            return i;
    return 0;
}

} // namespace

TNavInternet::TNavInternet(TBaseDocumentForm* CloudBase, TBaseDocumentForm* CloudMap, TBaseDocumentForm* CloudDevices)
    : FCloudBase(CloudBase)
    , FCloudMap(CloudMap)
    , FCloudDevices(CloudDevices)
    , FSignalReceiver(
          std::make_unique<TqzSignalReceiver>(QStringLiteral("signalNavInternet"), QStringLiteral("clouddevices")))
{
    // An argument that holds no object pointer arrives as null, which SelectEditObject ignores.
    FSignalReceiver->SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
        if (cmd.compare(QLatin1String("editdevice"), Qt::CaseInsensitive) != 0 || args.isEmpty())
            return;
        SelectEditObject(args.front().value<QObject*>());
    };
}

TNavInternet::~TNavInternet()
{
    // The nodes point to the lists: the tree goes first.
    if (FTree)
        FTree->clear();
    // FTree is a guarded pointer: had the widget been destroyed earlier, only the lists would be
    // left to free.
    FLists.clear();
}

bool TNavInternet::IsServerNode(const QTreeWidgetItem* node)
{
    // A node without a stored image role reads as 0, which equals niCloudServer, so the image
    // alone does not prove a server node. The data check also lets UpdateTreeItem use NodeData
    // without a test of its own.
    const int image = ImageIndex(node);
    return NodeData(node) && (image == niCloudServer || image == niDashboardServer);
}

int TNavInternet::ImageIndex(const QTreeWidgetItem* node)
{
    return node ? node->data(0, qz::NavImageIndexRole).toInt() : -1;
}

bool TNavInternet::RunWait(const TOnFormWaitRunEvent& run)
{
    return RunWaiting ? RunWaiting(run) : RunWithWaitForm(run);
}

std::unique_ptr<TCloudDevicesBase> TNavInternet::CreateList(int index) const
{
    TvrkGlobalSettings* settings = GlobalSettings()->Settings();
    // The settings keep four parallel lists that may differ in length; a missing entry becomes an
    // empty string. Only the upper bound is checked, so the index must not be negative.
    const auto at = [](const QStringList& list, int i) { return i < list.size() ? list.at(i) : QString(); };
    std::unique_ptr<TCloudDevicesBase> list
        = CreateCloudDevices(at(settings->RegisteredURLs(), index), at(settings->RegisteredURLUsernames(), index),
            at(settings->RegisteredURLPasswords(), index), at(settings->RegisteredURLRoles(), index));
    // Without a set-up of its own, a list's requests take the proxy and agent of the settings.
    if (OnConfigureClient)
        list->OnConfigureClient = OnConfigureClient;
    return list;
}

void TNavInternet::ReadList(TCloudDevicesBase& list) const
{
    if (OnReadList)
        OnReadList(list);
    else
        list.RequestDevices();
    // Sorting has to come before AddServerChildren, which creates the device nodes in list order.
    // If reading throws, the sort is skipped and the exception goes to the caller.
    if (GlobalSettings()->Settings()->SortInternetDeviceListByName())
        list.SortByName();
}

void TNavInternet::AddServerChildren(QTreeWidgetItem* server, TCloudDevicesBase* list)
{
    // The object is passed twice, as data and as inspector object, the same pair that
    // UpdateTreeItem sets on a server node.
    const auto add
        = [this](QTreeWidgetItem* parent, int image, const QString& text, TBaseDocumentForm* form, QObject* object) {
              TvrkNavNode* node = AddNode(FTree, parent, image, text, form, object, object);
              if (node)
                  node->setIcon(0, iconOf(image));
              return node;
          };
    add(server, niMap, qz::_("Kartenansicht"), FCloudMap, list);
    TvrkNavNode* devices = add(server, niDevices, qz::_("Geräte"), FCloudBase, list);
    for (int i = 0; devices && i < list->Count(); ++i) {
        TCloudDevice* d = list->Items(i);
        // The first test that holds decides: IsOnline(15) gives niDeviceOnline, failing that
        // IsOnline(10080) gives niDeviceRecent, and a device that passes neither gets niDeviceOld.
        const int image = d->IsOnline(15) ? niDeviceOnline : d->IsOnline(10080) ? niDeviceRecent : niDeviceOld;
        add(devices, image, d->Name, FCloudDevices, d);
    }
    // This node has neither a document nor an object, so SelectEditObject cannot land on it.
    add(server, niEvents, qz::_("Ereignisse"), nullptr, nullptr);
}

void TNavInternet::BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate)
{
    FTree = Tree;
    FOnlyUpdate = OnlyUpdate;
    if (!FTree)
        return;
    TvrkGlobalSettings* settings = GlobalSettings()->Settings();
    // The map tiles go through the proxy of the settings, or through none.
    if (settings->ProxyActive())
        qzmap::MapWidget::SetDefaultProxy(QNetworkProxy(QNetworkProxy::HttpProxy, settings->ProxyServer(),
            static_cast<quint16>(settings->ProxyPort()), settings->ProxyUsername(), settings->ProxyPassword()));
    else
        qzmap::MapWidget::SetDefaultProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    (void)RunWait([&](QObject*, const TOnSetWaitProgressEvent& progress, bool&, bool&) {
        progress(nullptr, qz::_("Verbinde mit Server..."), qz::_("Verbinde..."), -1, false);
        // The order matters: the active node is dropped before clear() deletes it, and the nodes
        // go before the lists they point to.
        SetActiveNode(nullptr);
        FTree->clear();
        FLists.clear();
        // Entry i of each bookmark list belongs to bookmark i: missing roles are empty ones.
        QStringList& roles = settings->RegisteredURLRoles();
        // A copy, unlike the roles above, which are a reference so that the padding below reaches
        // the settings themselves.
        const QStringList urls = settings->RegisteredURLs();
        for (int i = 0; i < urls.size(); ++i) {
            progress(nullptr, qz::_("Daten lesen..."), qz::_("URL: ") + urls.at(i), -1, false);
            processEvents();
            // With three URLs and one role, the second and the third round append one empty role
            // each. Without this, roles.at(i) below would run past the end.
            while (roles.size() < i + 1)
                roles.append(QString());
            std::unique_ptr<TCloudDevicesBase> owned = CreateList(i);
            TCloudDevicesBase* list = owned.get();
            // Stored before reading, so the list stays owned when ReadList throws and the nodes
            // can still point to it. Growth of the vector moves the owners, not the lists, so the
            // raw pointer stays valid.
            FLists.push_back(std::move(owned));
            try {
                ReadList(*list);
                processEvents();
            } catch (const std::exception& e) {
                // The failure is logged and the loop goes on, so one unreachable server does not
                // keep the others out of the tree.
                GlobalLogger()->Write(qz::exceptionMessage(e), lml_error);
            }
            // A server that could not be read still gets its nodes, with no devices.
            const bool dashboard = !roles.at(i).trimmed().isEmpty();
            // A blank role counts as none. Both values go into a single arg call, so a percent
            // sequence inside the URL is not mistaken for a place holder.
            const QString caption
                = dashboard ? QStringLiteral("%1 (%2)").arg(urls.at(i), roles.at(i)) : list->GetBaseURL();
            const int image = dashboard ? niDashboardServer : niCloudServer;
            TvrkNavNode* server = AddNode(FTree, nullptr, image, caption, FCloudBase, list, list);
            if (!server)
                continue;
            server->setIcon(0, iconOf(image));
            AddServerChildren(server, list);
        }
        progress(nullptr, qz::_("Server..."), qz::_("Fertig"), 100, false);
        FTree->resizeColumnToContents(0);
        FTree->expandAll();
    });
}

void TNavInternet::UpdateTreeItem(QTreeWidgetItem* ANode)
{
    // Done for every node, also for null and for those that are no server; the return below skips
    // only the reading.
    SetActiveNode(ANode);
    if (!FTree || !ANode || !IsServerNode(ANode))
        return;
    // The position among the top-level nodes selects the bookmark; -1 means the node is not at the
    // top of this tree.
    const int index = FTree->indexOfTopLevelItem(ANode);
    if (index < 0)
        return;
    (void)RunWait([&](QObject*, const TOnSetWaitProgressEvent& progress, bool&, bool&) {
        progress(nullptr, qz::_("Verbinde mit Server..."), qz::_("Serverdaten aktualisieren..."), -1, false);
        try {
            // The new list is made like those of a build (proxy and agent included) and becomes
            // the object of the server node and of its children; the old one goes with its nodes.
            std::unique_ptr<TCloudDevicesBase> owned = CreateList(index);
            // Reading comes before any change to the tree: if it throws, the node keeps its old
            // children and its old list.
            ReadList(*owned);
            TvrkNavInfoData* data = NodeData(ANode);
            QObject* old = data->DataClass();
            const bool expanded = ANode->isExpanded();
            // takeChildren only detaches the nodes and hands them over, so they have to be deleted
            // here.
            for (QTreeWidgetItem* child : ANode->takeChildren())
                delete child;
            TCloudDevicesBase* list = owned.get();
            FLists.push_back(std::move(owned));
            data->SetDataClass(list);
            data->SetInspectorClass(list);
            // A dashboard node keeps its caption of URL and role.
            if (ImageIndex(ANode) == niCloudServer)
                ANode->setText(0, list->GetBaseURL());
            AddServerChildren(ANode, list);
            // The old list goes last, when its child nodes are deleted and the server node points
            // to the new one. It is looked up by address alone; if nothing matches, nothing is
            // freed.
            std::erase_if(FLists, [old](const auto& l) { return l.get() == old; });
            ANode->setExpanded(expanded);
            // The children are new nodes and start collapsed, so the devices node has to be opened
            // again.
            if (expanded)
                for (int i = 0; i < ANode->childCount(); ++i)
                    ANode->child(i)->setExpanded(true);
        } catch (const std::exception& e) {
            GlobalLogger()->Write(qz::exceptionMessage(e), lml_error);
        }
    });
}

void TNavInternet::OnLeaveGroup(QWidget* Tree)
{
    TNavBase::OnLeaveGroup(Tree);
    auto* tree = qobject_cast<QTreeWidget*>(Tree);
    // Without a tree or a current node the position falls back to 0, the first node.
    FRememberedIndex = tree && tree->currentItem() ? absoluteIndex(tree, tree->currentItem()) : 0;
}

void TNavInternet::OnEnterGroup(QWidget* Tree)
{
    auto* tree = qobject_cast<QTreeWidget*>(Tree);
    if (!tree)
        return;
    // A current node takes precedence over the position stored on leaving. It has to be read
    // before the rebuild, which deletes the nodes.
    const int remembered = tree->currentItem() ? absoluteIndex(tree, tree->currentItem()) : FRememberedIndex;
    // An empty tree with bookmarks in the settings differs in number too, so the first entry
    // builds it.
    if (GlobalSettings()->Settings()->RegisteredURLs().size() != tree->topLevelItemCount())
        BuildNavTree(tree, false);
    if (tree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* node = nullptr;
    QTreeWidgetItem* last = nullptr;
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i) {
        last = *it;
        if (i == remembered) {
            node = *it;
            break;
        }
    }
    // The walk ended early: with 9 remembered and only nodes 0 to 5 left, node 5 is taken.
    if (!node)
        node = last;
    SetActiveNode(node);
    // Qt reports no change when the current item is set to itself; clearing it first makes the
    // selection signal fire again.
    if (tree->currentItem() == node)
        tree->setCurrentItem(nullptr);
    tree->setCurrentItem(node);
}

void TNavInternet::SelectEditObject(QObject* object)
{
    if (!FTree || !object)
        return;
    // Parents come before children, so a device list, which the server node shares with its map
    // and devices nodes, finds the server node. Without a match the selection stays as it is.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
        const TvrkNavInfoData* data = NodeData(*it);
        if (data && data->DataClass() == object) {
            FTree->setCurrentItem(*it);
            return;
        }
    }
}
