#pragma once

// What the workstation's frame is filled with: the program's start-up function builds these tables
// (documents, tool windows, navigation tree builders, the start-up services of lower libraries) and
// hands them to the main window, so the frame knows documents and tool windows only by their base
// classes and never links the libraries that make them.

#include "base/gui/qzNavBase.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBaseDocumentForm;
class TvrkToolWindow;

namespace qz::shell {

// One document singleton. `name` becomes the form's object name (its layout file is
// "<name>.ini"); documents are created in table order. A document whose creation fails is logged
// and left out; with `quiet` the failure is not logged.
struct DocumentEntry {
    QString name;
    std::function<std::unique_ptr<TBaseDocumentForm>()> make;
    bool quiet = false;
};

// One tool window, registered under `name` with the translated `caption`.
struct ToolWindowEntry {
    QString name;
    const char* caption = "";
    std::function<std::unique_ptr<TvrkToolWindow>()> make;
};

// The builder of one navigation group's tree (devices, data, servers, apps). It remembers the
// group's node on leave and focuses it again on enter (TNavBase).
class TvrkNavTreeBuilder : public TNavBase {
public:
    // Fills (or, with OnlyUpdate, refreshes) the tree. `Documents` finds a document by name.
    virtual void BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate) = 0;
    // Reads the object of one node anew and rebuilds its children (the server tree's "Selektiertes
    // Lesezeichen aktualisieren"); the other trees do nothing.
    virtual void UpdateTreeItem(QTreeWidgetItem* Node) { (void)Node; }
    // Gives the nodes their captions in the language now in use, in place (their objects, the
    // focused node and the shown document stay); trees without translated captions do nothing.
    virtual void RetranslateNavTree(QTreeWidget* Tree) { (void)Tree; }
    // The device tree also looks for serial I/O modules when asked.
    bool SearchForPindles = false;
};

enum class ArchiveScanState { NeverRan, Running, Finished };

struct ShellTables {
    std::vector<DocumentEntry> documents;
    std::vector<ToolWindowEntry> toolWindows;
    // Builders by group name (kGroupServer, kGroupDevices, kGroupData, kGroupApps); a group without
    // one keeps an empty tree. Made once the documents exist, with a lookup of them by name.
    std::function<std::unique_ptr<TvrkNavTreeBuilder>(
        const QString& group, const std::function<TBaseDocumentForm*(const QString&)>& documents)>
        makeNavBuilder;

    // Start-up steps of lower libraries (each may raise; the window logs it and goes on).
    std::function<void()> loadDspFilterLibrary;
    // The data-archive index: started when the window is first shown; its state for the status bar.
    std::function<void()> startArchiveScan;
    std::function<ArchiveScanState()> archiveScanState;
    // The program's history text.
    std::function<QString()> historyText;
    // The server bookmark dialog: edits one bookmark (address, user, password, role); true when the
    // user confirmed. IsDashboard shows the role of a dashboard server.
    std::function<bool(
        QWidget* parent, QString& URL, QString& User, QString& Password, bool IsDashboard, QString& Role)>
        editServerBookmark;
    // The menu command "Auf Update überprüfen..." (the window is the parent of its dialogs).
    std::function<void(QWidget* parent)> checkForProgramUpdate;
};

} // namespace qz::shell
