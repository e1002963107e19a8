#pragma once

// Helpers of the OBD2 signal-list dialogs: the predefined mode 01 signals, copies of a signal and
// the tree that shows a list (a root node "OBD-Signals" over one node per signal, the signal as
// the node's data).

#include <QIcon>
#include <QList>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class TqzOBDConfigBase;
class TqzOBDPid;

class TqzOBDUtils {
public:
    // Image indexes of the tree's nodes in the image list handed to FillTreeList.
    static constexpr int RootImageIndex = 12;
    static constexpr int SignalImageIndex = 1;

    // Appends the 23 predefined mode 01 signals to `list`; nothing when there is no list.
    static void CreateDefaultOBDSignalList(TqzOBDConfigBase* list);
    // A new signal of the same mode with copies of all fields.
    static std::unique_ptr<TqzOBDPid> CopyPID(const TqzOBDPid& item);
    // Rebuilds the tree from the list (columns "Mode", "PID (Dezimal)", "PID (Hex)", "Name",
    // "OBD-Name", "Unit", "Offset", "Factor"). Raises "Unknown OBD config file!" when the list is
    // no TqzOBDConfigV1 (also for no list); the tree is empty then. `images` may be shorter than
    // the indexes above (the nodes then show no image).
    static void FillTreeList(const TqzOBDConfigBase* list, QTreeWidget* tree, const QList<QIcon>& images = {});
    // Rewrites one row from the signal.
    static void UpdateTreeListRow(QTreeWidgetItem* node, const TqzOBDPid& item);
    // The signal a node carries; nullptr for the root, no node or a node of another tree.
    static TqzOBDPid* PIDOfNode(const QTreeWidgetItem* node);
    // The column captions (German, for the translator).
    static QStringList TreeColumns();
};
