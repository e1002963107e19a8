// The commands of the main window's menus and group toolbars.

#include "base/gui/about/qzAboutApplInfo.h"
#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/vrkFormSettings.h"
#include "base/localize/qzLocalize.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "shell/vrkDlgDeviceByIP.h"
#include "shell/vrkDlgVariables.h"
#include "shell/vrkFormLanguageSwitch.h"
#include "shell/vrkMain.h"
#include "shell/vrkManagedObjectsInfo.h"
#include "shell/vrkNavBar.h"
#include "shell/vrkShellConsts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTreeWidget>

using namespace qz::shell;

namespace {

// A program's file name as it is on this platform.
QString programFileName(const QString& program)
{
#ifdef Q_OS_WIN
    return program + QStringLiteral(".exe");
#else
    return program;
#endif
}

} // namespace

// Binds the commands by object name. Calling this twice on the same window would connect each
// found action twice, so one click would run its command twice.
void TFormMain::ConnectCommands()
{
    // An action missing from the window is skipped without a message. The command is copied into
    // the connection because this helper is gone when the user clicks, and qz::guarded wraps each
    // run. With the window as context object, the connections end with it.
    const auto on = [this](const char* name, auto fn) {
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, fn] { qz::guarded(objectName(), fn); });
    };
    on("actSettings", [] { ShowSettingsDialog(); });
    on("actLanguage", [this] { ChooseProgramLanguage(); });
    on("actDbcEditor", [this] { (void)StartSiblingProgram(QStringLiteral("drabwick")); });
    on("actDbcChecker", [this] { (void)StartSiblingProgram(QStringLiteral("grelnut")); });
    on("actDataViewer", [this] { (void)StartSiblingProgram(QStringLiteral("sondrum")); });
    on("actManagedObjects", [this] { ShowManagedObjectsDialog(this); });
    // The dialog serves only to show the list here: the chosen name is dropped.
    on("actChannelList", [this] {
        QString name;
        (void)ShowSelectVariableDialog(this, name);
    });
    // Leaves the maximised state first, so that the new size applies to the normal window.
    on("actSmallestScreen", [this] {
        showNormal();
        resize(1024, 768);
    });
    on("actAbout", [this] { ShowAbout(); });
    on("actAddDevice", [this] { AddDeviceByAddress(); });
    // The table entry is tested at the click, so without an update check the action simply does
    // nothing.
    on("actCheckUpdate", [this] {
        if (FTables.checkForProgramUpdate)
            FTables.checkForProgramUpdate(this);
    });
    on("actRemoveDevice", [this] { RemoveFocusedDevice(); });
    // The flag separates the two kinds of bookmark: false adds a cloud bookmark, true a dashboard
    // bookmark, which needs a role.
    on("actAddCirrovaBookmark", [this] { AddServerBookmark(false); });
    on("actAddDashboardBookmark", [this] { AddServerBookmark(true); });
    on("actDeleteBookmark", [this] { DeleteFocusedBookmark(); });
    on("actEditBookmark", [this] { EditFocusedBookmark(); });
    on("actRefreshBookmarks", [this] { RefreshInternetTree(); });
    on("actRefreshBookmark", [this] { RefreshFocusedBookmark(); });
    FHelpFile = GetLocaleHelpFile();
}

// Works in a fixed order: check the folder, close the active document, empty the folder, restore
// the start layout, show the document again. Closing comes before deleting because a document
// saves its layout when it closes, which would put a file back into the emptied folder.
void TFormMain::ResetDesktop()
{
    QString folder;
    try {
        folder = GlobalSettings()->Paths()->DesktopFilePath();
    } catch (const qz::Exception& e) {
        qz::prompts().error(
            this, qz::Format(qz::_("Der Desktop kann nicht zurückgesetzt werden: %s"), qz::exceptionMessage(e)));
        return;
    }
    // Only the desktops folder itself is emptied, and only when it can be written.
    const QDir desktops(folder);
    // The name check guards the recursive delete below against a wrongly set path: a folder
    // "/data/desktops" passes, "/data" is refused.
    if (folder.isEmpty() || desktops.dirName() != QLatin1String("desktops") || !qz::isFolderWritable(folder)) {
        qz::prompts().error(this,
            qz::Format(qz::_("Der Desktop kann nicht zurückgesetzt werden: der Ordner \"%s\" ist nicht beschreibbar."),
                folder));
        return;
    }
    TBaseDocumentForm* document = ActiveDocument();
    // Noted before the document closes. The guarded pointer turns null if the object is destroyed
    // meanwhile, so no dangling pointer reaches the second ShowDocument.
    const QPointer<QObject> editObject = document ? document->EditObject() : nullptr;
    const QString extraQuery = document ? document->ExtraQuery() : QString();
    ShowDocument(nullptr, nullptr, {});
    if (ActiveDocument())
        return; // the document refused to close: its layout stays as it is

    // The list is complete before the first deletion. Hidden and system entries are included so
    // nothing stays behind; "." and ".." must stay excluded, or the recursive delete would reach
    // the parent folder.
    const QFileInfoList entries
        = desktops.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is removed as a link; its target is not emptied. An entry that cannot
        // be deleted is logged and the loop goes on.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            GlobalLogger()->Warning(
                qz::Format(qz::_("Die Datei \"%s\" konnte nicht gelöscht werden."), entry.filePath()));
    }
    // Reads the layout file written at program start and changes nothing when that file does not
    // exist.
    ResetLayout();
    if (document)
        ShowDocument(document, editObject, extraQuery);
    qz::prompts().information(this, qz::_("Bitte das Programm neustarten damti die Änderungen übernommen werden!"));
}

void TFormMain::ChooseProgramLanguage()
{
    // An empty code means no language was chosen, and the current one stays.
    const QString code = ShowLanguageDialog(this);
    if (!code.isEmpty())
        ApplyProgramLanguage(code);
}

// The help file is looked up after the switch because it depends on the language; looked up
// earlier, it would still be the old one.
void TFormMain::ApplyProgramLanguage(const QString& code)
{
    SaveUILanguage(code);
    // Switches the catalogues and re-translates every live form, this window among them.
    SwitchLanguage(code);
    FHelpFile = GetLocaleHelpFile();
}

QString TFormMain::ProgramFolder() const
{
    // A folder set in FProgramFolder takes precedence over the folder of the running executable.
    return FProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : FProgramFolder;
}

// Takes the bare name without extension: "drabwick" becomes "drabwick.exe" on Windows and stays as
// it is elsewhere. The file is tested before the start so the user can tell a missing program from
// one that fails to start; both cases return false.
bool TFormMain::StartSiblingProgram(const QString& program)
{
    const QString file = programFileName(program);
    const QString path = QDir(ProgramFolder()).filePath(file);
    if (!QFileInfo(path).isFile()) {
        qz::prompts().error(this, qz::Format(qz::_("Anwendung '%s' konnte nicht gefunden werden!"), file));
        return false;
    }
    if (!qz::desktopServices().startProgram(path, {}, ProgramFolder())) {
        qz::prompts().error(this, qz::Format(qz::_("Anwendung '%s' konnte nicht gestartet werden!"), file));
        return false;
    }
    return true;
}

// Does nothing when the devices group has no builder. The group itself must exist in the
// navigation bar, as its tree is used without a test.
void TFormMain::RebuildDeviceTree(bool OnlyUpdate)
{
    if (auto* b = NavBuilder(QString::fromLatin1(kGroupDevices)))
        b->BuildNavTree(navBar->FindGroup(QString::fromLatin1(kGroupDevices))->tree, OnlyUpdate);
}

void TFormMain::AddDeviceByAddress()
{
    QString address = QStringLiteral("0.0.0.0");
    QString reply;
    // The reply decides the outcome: empty means no device answered, otherwise it is the
    // identification text from which the device is created below.
    ShowAddDeviceByIPDialog(this, address, reply, AddDeviceScpiPort);
    if (reply.isEmpty()) {
        qz::prompts().error(
            this, qz::Format(qz::_("Das Gerät mit der IP-Adresse %s konnte nicht verbunden werden!"), address));
        return;
    }
    auto* stored = qobject_cast<TNuvoDevices*>(GlobalSettings()->Settings()->StoredDevices());
    if (!stored)
        return;
    if (!stored->CreateDeviceByIDNStr(reply)) {
        // Already in the list, or a device type without a class: said, not passed over.
        qz::prompts().error(this,
            qz::Format(qz::_("Das Gerät mit der IP-Adresse %s konnte nicht hinzugefügt werden (bereits in der Liste "
                             "oder unbekannter Gerätetyp)."),
                address));
        return;
    }
    // Only updates the tree, now that the stored list holds the new device.
    RebuildDeviceTree(true);
}

void TFormMain::RemoveFocusedDevice()
{
    QTreeWidget* tree = navBar->FindGroup(QString::fromLatin1(kGroupDevices))->tree;
    const TvrkNavInfoData* data = TNavBase::NodeData(tree->currentItem());
    auto* device = data ? qobject_cast<TNuvoDeviceCustom*>(data->DataClass()) : nullptr;
    auto* stored = qobject_cast<TNuvoDevices*>(GlobalSettings()->Settings()->StoredDevices());
    // One index covers all the ways to fail: no focused node, a node that is no device, or a
    // device not in the stored list each give -1.
    const int index = stored && device ? stored->IndexOf(device) : -1;
    if (index < 0)
        return;
    // The document showing it goes first; one that refuses to close keeps the device.
    if (!CloseActiveDocument())
        return;
    GetSignals()->Fire(QString::fromLatin1(kSignalInspector), QString::fromLatin1(kCmdClearObject));
    // Emitted while the device is still in the list, so receivers get a live object and an index
    // that still matches it.
    emit stored->deviceRemoved(device, index);
    // Takes ownership out of the list without destroying the device, since tree nodes and
    // documents may still point to it.
    std::unique_ptr<QObject> owned = stored->DevicesList()->Extract(index);
    RebuildDeviceTree(true);
    // Nodes that still name it (a builder that only updates) go with it.
    for (QTreeWidgetItemIterator it(tree); *it;) {
        QTreeWidgetItem* node = *it;
        const TvrkNavInfoData* d = TNavBase::NodeData(node);
        if (d && d->DataClass() == device) {
            // Cleared before the delete, otherwise the tree would move the focus to a neighbouring
            // node by itself.
            if (tree->currentItem() == node)
                tree->setCurrentItem(nullptr);
            delete node;
            // Deleting a node also deletes its children, so the walk starts again from the top. It
            // ends because each restart leaves at least one node fewer.
            it = QTreeWidgetItemIterator(tree);
        } else {
            ++it;
        }
    }
    // Covers hidden documents too: each is kept for the whole run and may still hold the device
    // from an earlier display.
    for (const auto& doc : FDocuments)
        if (doc && doc->EditObject() == device)
            doc->SetEditObject(nullptr);
    // Freed on the next turn of the event loop, after whatever is still on its way to it.
    owned.release()->deleteLater();
    findChild<QAction*>(QStringLiteral("actRemoveDevice"))->setEnabled(false);
}

void TFormMain::AddServerBookmark(bool IsDashboard)
{
    if (!FTables.editServerBookmark)
        return;
    QString url;
    QString user;
    QString password;
    QString role;
    // Cancelling or leaving the URL empty ends here, before any list is touched.
    if (!FTables.editServerBookmark(this, url, user, password, IsDashboard, role) || url.isEmpty())
        return;
    // A dashboard bookmark is kept only with the role it was given; a cloud bookmark has none.
    if (IsDashboard && role.isEmpty())
        return;
    TvrkGlobalSettings* settings = GlobalSettings()->Settings();
    // Entry i of the four lists is bookmark i: the new one goes to the same index in each.
    settings->SynchronizeRESTApi();
    // The URL list sets the length. With 3 URLs and 1 role, the roles are padded with empty
    // strings to 3, so the appended role lands at index 3 beside its URL; a list that is too long
    // is cut.
    const qsizetype n = settings->RegisteredURLs().size();
    for (QStringList* list :
        { &settings->RegisteredURLUsernames(), &settings->RegisteredURLPasswords(), &settings->RegisteredURLRoles() })
        list->resize(n);
    settings->RegisteredURLs().append(url);
    settings->RegisteredURLUsernames().append(user);
    settings->RegisteredURLPasswords().append(password);
    // The empty role is a placeholder: without it, later roles would slip to the wrong bookmark.
    settings->RegisteredURLRoles().append(IsDashboard ? role : QString());
    RefreshInternetTree();
}

void TFormMain::DeleteFocusedBookmark()
{
    QTreeWidget* tree = navBar->FindGroup(QString::fromLatin1(kGroupServer))->tree;
    QTreeWidgetItem* node = tree->currentItem();
    // Only top-level nodes stand for bookmarks, and their row is the index into the four lists.
    // The third server gives 2; a node below it gives -1 and is ignored.
    const int index = node && !node->parent() ? tree->indexOfTopLevelItem(node) : -1;
    TvrkGlobalSettings* settings = GlobalSettings()->Settings();
    settings->SynchronizeRESTApi();
    if (index < 0 || index >= settings->RegisteredURLs().size())
        return;
    // The document of the server's nodes goes first; one that refuses keeps the bookmark.
    if (!CloseActiveDocument())
        return;
    settings->RegisteredURLs().removeAt(index);
    settings->RegisteredURLUsernames().removeAt(index);
    settings->RegisteredURLPasswords().removeAt(index);
    settings->RegisteredURLRoles().removeAt(index);
    tree->setCurrentItem(nullptr);
    // Removes the node with its children. The rows below move up by one just as the list entries
    // did, so row and index still agree without rebuilding the tree.
    delete node;
    findChild<QAction*>(QStringLiteral("actDeleteBookmark"))->setEnabled(false);
}

void TFormMain::EditFocusedBookmark()
{
    QTreeWidget* tree = navBar->FindGroup(QString::fromLatin1(kGroupServer))->tree;
    QTreeWidgetItem* node = tree->currentItem();
    const int index = node && !node->parent() ? tree->indexOfTopLevelItem(node) : -1;
    TvrkGlobalSettings* settings = GlobalSettings()->Settings();
    settings->SynchronizeRESTApi();
    if (!FTables.editServerBookmark || index < 0 || index >= settings->RegisteredURLs().size())
        return;
    // The dialog works on copies, so cancelling leaves the stored bookmark unchanged.
    QString url = settings->RegisteredURLs().at(index);
    QString user = settings->RegisteredURLUsernames().at(index);
    QString password = settings->RegisteredURLPasswords().at(index);
    QString role = settings->RegisteredURLRoles().at(index);
    if (!FTables.editServerBookmark(this, url, user, password, false, role) || url.isEmpty())
        return;
    settings->RegisteredURLs()[index] = url;
    settings->RegisteredURLUsernames()[index] = user;
    settings->RegisteredURLPasswords()[index] = password;
    settings->RegisteredURLRoles()[index] = role;
    // The bookmark keeps its index, so updating its own node is enough.
    if (TNavBase::NodeData(node))
        if (auto* b = NavBuilder(QString::fromLatin1(kGroupServer)))
            b->UpdateTreeItem(node);
}

void TFormMain::RefreshFocusedBookmark()
{
    QTreeWidget* tree = navBar->FindGroup(QString::fromLatin1(kGroupServer))->tree;
    QTreeWidgetItem* node = tree->currentItem();
    // Unlike editing and deleting, this accepts any node that carries data, also one below a
    // server.
    if (!TNavBase::NodeData(node))
        return;
    if (auto* b = NavBuilder(QString::fromLatin1(kGroupServer)))
        b->UpdateTreeItem(node);
}

void TFormMain::ShowAbout()
{
    TqzAboutDialog about;
    // Splits the history into one entry per line; blank lines stay as empty entries.
    about.SetInfo(History().split(QLatin1Char('\n')));
    about.Execute(this);
}
