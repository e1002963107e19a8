#pragma once

// The builder of the data tree: "Alle Daten", "Geräte" with one node per device folder of the
// archive, and "Verzeichnisse" with the archive's folders to any depth. Every node opens the
// data-archive document with a TNavDataInfoItem that says which files it lists.

#include "shell/vrkShellTables.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TBaseDocumentForm;
class TNavDataInfoItem;
class TqzSignalReceiver;

class TNavData : public qz::shell::TvrkNavTreeBuilder {
public:
    // `document` is the data-archive document (not owned; may be null in tests).
    explicit TNavData(TBaseDocumentForm* document);
    ~TNavData() override;

    void BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate) override;
    void OnEnterGroup(QWidget* Tree) override;
    void RetranslateNavTree(QTreeWidget* Tree) override;
    void FillDevicesList(QTreeWidgetItem* Parent);
    void FillDirectoryList(QTreeWidgetItem* Parent);

    // A qualifying device folder name: 11 characters whose first two read as a number 12 to 99.
    static bool IsDeviceFolderName(const QString& Name);
    int InfoItemCount() const { return int(FInfoItems.size()); }

private:
    TNavDataInfoItem* NewInfoItem(int Type, const QString& Directory, const QString& Serial);
    void FillDirectory(QTreeWidgetItem* Parent, const QString& Folder, int depth);
    void SelectEditObject(QObject* Object);

    QPointer<QTreeWidget> FTree;
    QPointer<TBaseDocumentForm> FDocument;
    std::unique_ptr<TqzSignalReceiver> FSignalReceiver;
    std::vector<std::unique_ptr<TNavDataInfoItem>> FInfoItems;
};
