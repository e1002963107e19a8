/*
 * Scans the data directory and builds a tree with three fixed top-level nodes, giving each node an
 * info item with a type, a directory and a serial. BuildNavTree clears the old state, adds the
 * top-level nodes and has the device and folder nodes filled in below two of them. FInfoItems owns
 * the items and the nodes merely refer to them, so the tree is always cleared before the items.
 * OnEnterGroup builds an empty tree on first use and restores the remembered node, while the
 * "editdevice" signal selects a node by its object.
 */
#include "shell/vrkNavData.h"

#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "shell/vrkFormDataBase.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Links cannot make the folder walk endless.
constexpr int kMaxFolderDepth = 64;

QString dataRoot()
{
    return GlobalSettings()->Paths()->DataDir();
}

QStringList subFolders(const QString& folder)
{
    // Sorted by name. A folder that does not exist gives an empty list, and hidden folders are
    // left out because QDir::Hidden is not set.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TNavData::TNavData(TBaseDocumentForm* document)
    : FDocument(document)
    , FSignalReceiver(
          std::make_unique<TqzSignalReceiver>(QStringLiteral("signalNavData"), QStringLiteral("clouddevices")))
{
    FSignalReceiver->SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
        if (cmd.compare(QLatin1String("editdevice"), Qt::CaseInsensitive) != 0 || args.isEmpty())
            return;
        // An argument that holds no QObject pointer yields null, which SelectEditObject ignores.
        SelectEditObject(args.front().value<QObject*>());
    };
}

TNavData::~TNavData()
{
    // Runs while FInfoItems is still alive, so no node outlives its item. FTree is null if the
    // tree was destroyed earlier.
    if (FTree)
        FTree->clear();
}

// The last nine characters are not checked: "12-ABCDEFGH" qualifies, while "11345678901" fails
// because 11 is below 12.
bool TNavData::IsDeviceFolderName(const QString& Name)
{
    if (Name.size() != 11)
        return false;
    bool ok = false;
    const int lead = Name.left(2).toInt(&ok);
    return ok && lead >= 12 && lead <= 99;
}

// The returned pointer stays valid while the vector grows, since the vector stores owning
// pointers, and ends with FInfoItems.clear().
TNavDataInfoItem* TNavData::NewInfoItem(int Type, const QString& Directory, const QString& Serial)
{
    auto item = std::make_unique<TNavDataInfoItem>();
    item->SetInfoType(TYLFSearchType(Type));
    item->SetDirectory(Directory);
    item->SetDeviceSerial(Serial);
    FInfoItems.push_back(std::move(item));
    return FInfoItems.back().get();
}

// Both values of OnlyUpdate lead to a full rebuild.
void TNavData::BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate)
{
    (void)OnlyUpdate;
    if (!Tree)
        return;
    FTree = Tree;
    // The active node is forgotten first, because clearing the tree deletes it.
    SetActiveNode(nullptr);
    Tree->clear();
    FInfoItems.clear();
    const QString root = dataRoot();

    TvrkNavNode* all = AddNavNode(Tree, nullptr, 0, qz::_("Alle Daten"), FDocument, NewInfoItem(ndiAll, root, {}));
    (void)all;
    TvrkNavNode* devices = AddNavNode(Tree, nullptr, 7, qz::_("Geräte"), FDocument, NewInfoItem(ndiDevices, root, {}));
    FillDevicesList(devices);
    if (devices)
        devices->setExpanded(true);
    TvrkNavNode* folders
        = AddNavNode(Tree, nullptr, 9, qz::_("Verzeichnisse"), FDocument, NewInfoItem(ndiDevices, root, {}));
    FillDirectoryList(folders);
    if (folders)
        folders->setExpanded(true);
    Tree->resizeColumnToContents(0);
}

void TNavData::RetranslateNavTree(QTreeWidget* Tree)
{
    if (!Tree)
        return;
    // The three groups in their order, then the folders below "Verzeichnisse" by their own name.
    const char* const groups[] = { qz::N_("Alle Daten"), qz::N_("Geräte"), qz::N_("Verzeichnisse") };
    for (int i = 0; i < Tree->topLevelItemCount() && i < 3; ++i)
        Tree->topLevelItem(i)->setText(0, qz::_(groups[i]));
    if (Tree->topLevelItemCount() < 3)
        return;
    for (QTreeWidgetItemIterator it(Tree->topLevelItem(2)); *it; ++it) {
        if (*it == Tree->topLevelItem(2))
            continue;
        // The iterator runs on past the subtree it started in; a node without a parent means that
        // "Verzeichnisse" has been left.
        if ((*it)->parent() == nullptr)
            break;
        const auto* info = qobject_cast<const TNavDataInfoItem*>(NodeData(*it) ? NodeData(*it)->DataClass() : nullptr);
        if (info && info->InfoType() == ndiDirectory)
            (*it)->setText(0,
                TvrkGlobalPaths::TranslateDataDir(QFileInfo(QDir::fromNativeSeparators(info->Directory())).fileName()));
    }
}

void TNavData::FillDevicesList(QTreeWidgetItem* Parent)
{
    if (!Parent || !FTree)
        return;
    const QString root = dataRoot();
    QStringList seen;
    // Only the second folder level is searched. The same device name below two first-level folders
    // gives one node, and its item carries the archive root, not the folder where it was found.
    for (const QString& first : subFolders(root)) {
        for (const QString& name : subFolders(QDir(root).filePath(first))) {
            if (!IsDeviceFolderName(name) || seen.contains(name))
                continue;
            seen.append(name);
            AddNavNode(FTree, Parent, 2, name, FDocument, NewInfoItem(ndiDevice, root, name));
        }
    }
}

void TNavData::FillDirectoryList(QTreeWidgetItem* Parent)
{
    if (!Parent || !FTree)
        return;
    FillDirectory(Parent, dataRoot(), 0);
}

// Adds the subfolders depth first, each directly followed by its own content. The root is depth 0,
// so at most 64 levels are shown.
void TNavData::FillDirectory(QTreeWidgetItem* Parent, const QString& Folder, int depth)
{
    if (depth >= kMaxFolderDepth)
        return;
    for (const QString& name : subFolders(Folder)) {
        const QString full = QDir(Folder).filePath(name);
        // The node shows the translated name, while the item keeps the real path.
        TvrkNavNode* node = AddNavNode(FTree, Parent, 8, TvrkGlobalPaths::TranslateDataDir(name), FDocument,
            NewInfoItem(ndiDirectory, QDir::toNativeSeparators(full), {}));
        // A linked folder gets a node but is not entered.
        if (node && !QFileInfo(full).isSymLink())
            FillDirectory(node, full, depth + 1);
    }
}

void TNavData::OnEnterGroup(QWidget* Tree)
{
    auto* tree = qobject_cast<QTreeWidget*>(Tree);
    if (!tree)
        return;
    // The remembered node's position over the whole tree.
    int position = 0;
    // Nodes are compared by address only. If the remembered node is not in this tree, position
    // stays 0 and the first node is chosen.
    if (ActiveNode()) {
        int i = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
            if (*it == ActiveNode()) {
                position = i;
                break;
            }
    }
    if (tree->topLevelItemCount() == 0)
        BuildNavTree(tree, false);
    QTreeWidgetItem* target = nullptr;
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
        if (i == position) {
            target = *it;
            break;
        }
    if (!target)
        return;
    SetActiveNode(target);
    // Setting the item that is already current emits no signal. Clearing it first makes
    // currentItemChanged fire, so that the node is reported again on entering the group.
    if (tree->currentItem() == target)
        tree->setCurrentItem(nullptr);
    tree->setCurrentItem(target);
}

// Selects the first node whose data object is this very object; without a match the selection
// stays as it is.
void TNavData::SelectEditObject(QObject* Object)
{
    if (!FTree || !Object)
        return;
    for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
        TvrkNavInfoData* data = NodeData(*it);
        if (data && data->DataClass() == Object) {
            FTree->setCurrentItem(*it);
            return;
        }
    }
}
