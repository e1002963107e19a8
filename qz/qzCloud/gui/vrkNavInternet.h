#pragma once

// The builder of the server tree: one top-level node per server bookmark of the global settings
// (in list order), each with the children "Kartenansicht", "Geräte" (one node per device of the
// server) and "Ereignisse". The server node and the map and devices nodes carry the server's
// device list, a device node its TCloudDevice; selecting a node shows the matching document.
//
// The builder owns the device lists; a rebuild frees them after the tree is emptied, a node
// refresh replaces the list of one server (the server node and its children then share the new
// one). Documents and nodes hold the lists and devices by guarded pointers, so whatever still
// shows a freed one sees null.

#include "base/gui/qzFormWait.h"
#include "base/gui/qzNavBase.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TBaseDocumentForm;
class TCloudDevicesBase;
class TqzSignalReceiver;

namespace qz::http {
class THttpClient;
}

class TNavInternet : public TNavBase {
public:
    // The image index of a node (kept in qz::NavImageIndexRole).
    enum NodeImage {
        niCloudServer = 0,
        niDashboardServer,
        niMap,
        niDevices,
        niDeviceOnline,
        niDeviceRecent,
        niDeviceOld,
        niEvents
    };

    // The three documents (not owned; each may be null).
    TNavInternet(TBaseDocumentForm* CloudBase, TBaseDocumentForm* CloudMap, TBaseDocumentForm* CloudDevices);
    ~TNavInternet() override;

    // Builds the tree anew inside the wait window (OnlyUpdate is kept, not used).
    void BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate);
    // Makes ANode the active node and, when it is a server node, reads its server anew and rebuilds
    // its children inside the wait window.
    void UpdateTreeItem(QTreeWidgetItem* ANode);
    // Rebuilds the tree when the number of bookmarks changed, then focuses the node at the
    // remembered position again (the last node when the tree became shorter).
    void OnEnterGroup(QWidget* Tree) override;
    void OnLeaveGroup(QWidget* Tree) override;

    static bool IsServerNode(const QTreeWidgetItem* node);
    static int ImageIndex(const QTreeWidgetItem* node);
    QTreeWidget* Tree() const { return FTree; }
    bool OnlyUpdate() const { return FOnlyUpdate; }
    int ListCount() const { return int(FLists.size()); }

    // Applied to the HTTP clients of every list made (tests: loopback without proxy); empty: the
    // proxy and agent of the global settings.
    std::function<void(qz::http::THttpClient&)> OnConfigureClient;
    // Reads a server's device list; empty: its RequestDevices (the screenshots fill it from a
    // fixture).
    std::function<void(TCloudDevicesBase&)> OnReadList;
    // The wait window (tests may run the work directly).
    std::function<bool(const TOnFormWaitRunEvent&)> RunWaiting;

private:
    std::unique_ptr<TCloudDevicesBase> CreateList(int index) const;
    void ReadList(TCloudDevicesBase& list) const;
    void AddServerChildren(QTreeWidgetItem* server, TCloudDevicesBase* list);
    void SelectEditObject(QObject* object);
    bool RunWait(const TOnFormWaitRunEvent& run);

    QPointer<QTreeWidget> FTree;
    bool FOnlyUpdate = false;
    int FRememberedIndex = 0;
    QPointer<TBaseDocumentForm> FCloudBase;
    QPointer<TBaseDocumentForm> FCloudMap;
    QPointer<TBaseDocumentForm> FCloudDevices;
    std::unique_ptr<TqzSignalReceiver> FSignalReceiver;
    std::vector<std::unique_ptr<TCloudDevicesBase>> FLists;
};
