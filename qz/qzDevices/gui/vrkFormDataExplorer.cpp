/*
 * Shows the files on a device's FTP server as a tree and moves files between the device and the
 * PC. Folders are read on demand: FillTree lists the root and OpenEntry one folder, both through
 * listFolder, which connects, fills in the items and disconnects. An item carries its own state,
 * the device's name as text and its kind in ImageRole, and EntryPath derives the remote path from
 * the names above it. Downloads run through the device's Download under a wait form, whereas
 * upload, delete and rename use FileClient() after connectClient().
 */
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"

#include "base/gui/qzDragElements.h"
#include "base/gui/qzFormWait.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/sftp/qzNuvoFTPClient.h"
#include "qz/qzDevices/core/sftp/qzNuvoNetHelper.h"
#include "qz/qzDevices/gui/qzDataExplorerPaths.h"
#include "qz/qzDevices/gui/qzDevicesGuiTexts.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using qz::N_;
using namespace qz::devgui;

namespace {

QString de(const char* text)
{
    return QString::fromUtf8(text);
}

QString logSender()
{
    return QStringLiteral("Datenexplorer");
}

// The date and time of a listing entry (local wall time) as the user's short form.
QString dateText(TDateTime d)
{
    if (d <= 0)
        return {};
    // The value is already local wall time. Reading it as UTC keeps Qt from adding a zone offset,
    // and the new QDateTime takes over just the date and clock fields, so 14:30 in the listing is
    // shown as 14:30.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(qz::DateTimeToUnixMs(d), Qt::UTC);
    return QLocale().toString(QDateTime(wall.date(), wall.time()), QLocale::ShortFormat);
}

// A line like a directory listing's for the hidden raw column.
QString rawLine(const TqzRemoteItem& e)
{
    const QChar kind = e.ItemType == ditDirectory ? QLatin1Char('d') : QLatin1Char('-');
    return QStringLiteral("%1 %2 %3 %4").arg(kind).arg(e.Size, 12).arg(dateText(e.ModifiedDate), e.FileName);
}

} // namespace

// Replaces the tree's own drag, which would carry item data, with one that carries files. Without
// a callback or a payload no drag starts.
void TDataExplorerTree::startDrag(Qt::DropActions)
{
    if (!OnCreateDragPayload)
        return;
    std::unique_ptr<TqzDragYlfFileElement> payload = OnCreateDragPayload();
    if (!payload)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(payload->CreateMimeData().release());
    // Offering copy alone keeps a drop target from asking for a move of the local file.
    drag->exec(Qt::CopyAction);
}

TFormDataExplorer::TFormDataExplorer(QWidget* parent)
    : TLocalizedFormOf<QWidget>(parent)
{
    setObjectName(QStringLiteral("FormDataExplorer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbExplorer = new QToolBar(this);
    // Glyphs with the captions as tips; the archive folder's button shows its caption beside it.
    tbExplorer->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QStyle* st = style();
    acRefresh = tbExplorer->addAction(st->standardIcon(QStyle::SP_BrowserReload), de(N_("Ansicht aktualisieren")));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    tbExplorer->addSeparator();
    acDownload
        = tbExplorer->addAction(st->standardIcon(QStyle::SP_ArrowDown), de(N_("Datei herunterladen/lokal speichern")));
    acDownload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    tbExplorer->addSeparator();
    acSaveAs = tbExplorer->addAction(st->standardIcon(QStyle::SP_DialogSaveButton), de(N_("Lokal speichern als")));
    acSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    acUpload = tbExplorer->addAction(st->standardIcon(QStyle::SP_ArrowUp), de(N_("Datei hochladen")));
    acUpload->setToolTip(de(N_("Datei auf Gerät laden")));
    tbExplorer->addSeparator();
    acDelete = tbExplorer->addAction(st->standardIcon(QStyle::SP_TrashIcon), de(N_("Datei löschen")));
    acDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    acDelete->setToolTip(de(N_("Datei auf Gerät löschen")));
    tbExplorer->addSeparator();
    acRename = tbExplorer->addAction(st->standardIcon(QStyle::SP_FileDialogDetailedView), de(N_("Eintrag umbenennen")));
    tbExplorer->addSeparator();
    acShowDataFolder
        = tbExplorer->addAction(st->standardIcon(QStyle::SP_DirOpenIcon), de(N_("Datenordner auf PC anzeigen")));
    if (auto* b = qobject_cast<QToolButton*>(tbExplorer->widgetForAction(acShowDataFolder)))
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(tbExplorer);

    tvFiles = new TDataExplorerTree(this);
    tvFiles->setColumnCount(4);
    tvFiles->setHeaderLabels({ de(N_("Name")), de(N_("Datum")), de(N_("Größe")), de(N_("FTP Ausgabe")) });
    tvFiles->setColumnHidden(colRaw, true);
    tvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvFiles->setDragEnabled(true);
    tvFiles->setDragDropMode(QAbstractItemView::DragOnly);
    tvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    tvFiles->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    tvFiles->header()->setStretchLastSection(false);
    tvFiles->setColumnWidth(colDate, 140);
    tvFiles->setColumnWidth(colSize, 100);
    tvFiles->OnCreateDragPayload = [this] { return CreateDragPayload(); };
    layout->addWidget(tvFiles, 1);

    pmTree = new QMenu(this);
    QAction* pmSave = pmTree->addAction(de(N_("Lokal speichern")));
    QAction* pmSaveAs = pmTree->addAction(de(N_("Lokal speichern als")));
    pmTree->addSeparator();
    QAction* pmDelete = pmTree->addAction(de(N_("Löschen")));
    pmTree->addSeparator();
    acOpenFolder = pmTree->addAction(de(N_("Ordner öffnen")));

    const QString ctx = logSender();
    connect(acRefresh, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { FillTree(); }));
    connect(acDownload, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { DownloadClick(); }));
    connect(pmSave, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { DownloadClick(); }));
    connect(acSaveAs, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { SaveAsClick(); }));
    connect(pmSaveAs, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { SaveAsClick(); }));
    connect(acUpload, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { UploadClick(); }));
    connect(acDelete, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { DeleteClick(); }));
    connect(pmDelete, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { DeleteClick(); }));
    connect(acRename, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { RenameClick(); }));
    connect(acShowDataFolder, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { ShowDataFolderClick(); }));
    connect(acOpenFolder, &QAction::triggered, this,
        qz::guardedSlot(ctx, [this](bool) { OpenEntry(tvFiles->currentItem()); }));
    connect(tvFiles, &QTreeWidget::itemDoubleClicked, this,
        qz::guardedSlot(ctx, [this](QTreeWidgetItem* item, int) { OpenEntry(item); }));
    // The arrow of a folder that was never opened lists it on demand. OpenEntry sets eiFolderOpen,
    // so folding and unfolding it later causes no further request to the device.
    connect(tvFiles, &QTreeWidget::itemExpanded, this, qz::guardedSlot(ctx, [this](QTreeWidgetItem* item) {
        if (Image(item) == eiFolder)
            OpenEntry(item);
    }));
    connect(tvFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateActions();
        pmTree->popup(tvFiles->viewport()->mapToGlobal(pos));
    });
    connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this] { updateActions(); });
    updateActions();
}

TFormDataExplorer::~TFormDataExplorer() = default;

void TFormDataExplorer::updateActions()
{
    const QTreeWidgetItem* item = tvFiles->currentItem();
    acOpenFolder->setEnabled(item && isFolderImage(Image(item)));
}

// Setting the same device again keeps the tree. A change just empties it; the new device is not
// contacted until a listing is asked for, normally by FillTree().
void TFormDataExplorer::SetDevice(TNuvoDevice* device)
{
    if (device == FDevice)
        return;
    FDevice = device;
    tvFiles->clear();
}

TqzNuvoFTPClientBase* TFormDataExplorer::FileClient() const
{
    if (FFileClient)
        return FFileClient;
    return FDevice ? FDevice->SCPIClient()->FTP() : nullptr;
}

QString TFormDataExplorer::Root() const
{
    return ExplorerRoot(FRootSetting.isEmpty() ? GlobalSettings()->Settings()->DefaultExplorerRoot() : FRootSetting);
}

int TFormDataExplorer::Image(const QTreeWidgetItem* item)
{
    return item ? item->data(colName, ImageRole).toInt() : -1;
}

// Sets kind and icon together; changing one without the other would make the tree show something
// the code does not act on.
void TFormDataExplorer::setImage(QTreeWidgetItem* item, int image) const
{
    item->setData(colName, ImageRole, image);
    QStyle* st = style();
    QIcon icon;
    switch (image) {
    case eiFolder:
        icon = st->standardIcon(QStyle::SP_DirClosedIcon);
        break;
    case eiFolderOpen:
        icon = st->standardIcon(QStyle::SP_DirOpenIcon);
        break;
    case eiLocalCopy:
        icon = st->standardIcon(QStyle::SP_DialogApplyButton);
        break;
    case eiYlf:
    case eiYlfz:
        icon = st->standardIcon(QStyle::SP_FileIcon);
        break;
    default:
        icon = st->standardIcon(QStyle::SP_FileLinkIcon);
        break;
    }
    item->setIcon(colName, icon);
}

// Rebuilds the remote path from the item texts up to the top level, so "b.ylf" in folder "a" gives
// the names "a", "b.ylf" below Root(). The name column must therefore hold the device's exact
// names.
QString TFormDataExplorer::EntryPath(const QTreeWidgetItem* item) const
{
    QStringList names;
    for (const QTreeWidgetItem* i = item; i; i = i->parent())
        names.prepend(i->text(colName));
    return qz::devgui::EntryPath(Root(), names);
}

QString TFormDataExplorer::LocalFileName(const QString& deviceFileName) const
{
    const QString serial = FDevice ? FDevice->Serialnumber() : QString();
    if (!serial.isEmpty() && !qz::IsSafePathElement(serial))
        return {}; // refused by deviceAccepted(); no local path is ever formed from it
    if (LocalFileNameProvider)
        return LocalFileNameProvider(serial, deviceFileName);
    return LocalArchiveFileName(serial, deviceFileName);
}

// The local copy is tested first and outranks the extension. A packed file counts as copied when
// its unpacked recording exists, so "a.ylfz" is marked if "a.ylf" is in the archive.
int TFormDataExplorer::fileImage(const QString& name) const
{
    if (QFileInfo::exists(WithYlfExtension(LocalFileName(name))))
        return eiLocalCopy;
    if (name.endsWith(QLatin1String(kYlfzExtension), Qt::CaseInsensitive))
        return eiYlfz;
    if (name.endsWith(QLatin1String(kYlfExtension), Qt::CaseInsensitive))
        return eiYlf;
    return eiOther;
}

// Gate for steps that form a local path from the serial number or need FDevice to be set. A
// missing device is refused silently, an unsuitable serial number with a log entry and a message.
bool TFormDataExplorer::deviceAccepted()
{
    if (!FDevice)
        return false;
    try {
        if (!FDevice->Serialnumber().isEmpty())
            qz::RequireSafePathElement(FDevice->Serialnumber(), qz::_("Seriennummer"));
        return true;
    } catch (const qz::Exception& e) {
        GlobalLogger()->Error(e.message(), logSender());
        qz::prompts().error(this, e.message());
        return false;
    }
}

// Reuses an open connection and otherwise logs in with the device's data. It leaves the connection
// open for the caller; the listing after an upload or a deletion closes it.
bool TFormDataExplorer::connectClient()
{
    TqzNuvoFTPClientBase* client = FileClient();
    if (!client)
        return false;
    if (client->Connected())
        return true;
    return FDevice && client->Connect(FDevice->IPAdress(), FDevice->Username(), FDevice->Password());
}

// Deletes all items, so no QTreeWidgetItem pointer taken before the call may be used after it.
// Just the top level is read again; subfolders come back closed and are listed when they are
// opened.
void TFormDataExplorer::FillTree()
{
    tvFiles->clear();
    listFolder(nullptr, Root());
}

// Reads one folder into the tree, below parent or, when that is null, as top-level items.
// deviceAccepted() also makes sure that FDevice is set before it is used for the login.
void TFormDataExplorer::listFolder(QTreeWidgetItem* parent, const QString& path)
{
    TqzNuvoFTPClientBase* client = FileClient();
    if (!client || !deviceAccepted())
        return;
    if (!client->Connect(FDevice->IPAdress(), FDevice->Username(), FDevice->Password())) {
        // Logged and shown: a wrong login or an unreachable device must not look like an empty device.
        GlobalLogger()->Error(qz::_("Fehler beim Verbinden mit dem FTP Server!"), logSender());
        qz::prompts().error(this, qz::_("Fehler beim Verbinden mit dem FTP Server!"));
        if (OnConnectFailed)
            OnConnectFailed();
        return;
    }
    // Not before the connection stands, so a failed login keeps the children already shown.
    // takeChildren() hands over ownership, so they are deleted here.
    if (parent)
        qDeleteAll(parent->takeChildren());
    std::unique_ptr<TqzRemoteItems> listing;
    if (client->ChangeDirectory(path) && client->ListDirectory())
        listing = client->GetDirectoryListing();
    if (listing) {
        TqzRemoteItems entries = *listing;
        // Stable, so names that differ only in case keep the device's order: "b", "A", "B" becomes
        // "A", "b", "B".
        std::stable_sort(entries.begin(), entries.end(), [](const TqzRemoteItem& a, const TqzRemoteItem& b) {
            return a.FileName.compare(b.FileName, Qt::CaseInsensitive) < 0;
        });
        QList<QTreeWidgetItem*> items;
        for (const TqzRemoteItem& e : entries) {
            if (e.ItemType != ditDirectory && e.ItemType != ditFile)
                continue;
            // Names from the device later become parts of local and remote paths, so one that is
            // no plain file name is left out. "." and ".." are normal in listings and are dropped
            // without a warning.
            if (!qz::IsSafePathElement(e.FileName)) {
                if (e.FileName != QLatin1String(".") && e.FileName != QLatin1String(".."))
                    GlobalLogger()->Warning(
                        qz::_("Der Eintrag „%1“ des Geräts wird nicht gezeigt: der Name ist als Dateiname nicht "
                              "zulässig.")
                            .arg(e.FileName),
                        logSender());
                continue;
            }
            auto* item = new QTreeWidgetItem;
            item->setText(colName, e.FileName);
            item->setText(colDate, dateText(e.ModifiedDate));
            item->setText(colRaw, rawLine(e));
            if (e.ItemType == ditDirectory) {
                setImage(item, eiFolder);
                // Shows the arrow although the folder has no children yet; without it there would
                // be nothing to expand, and the listing on itemExpanded could not start.
                item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            } else {
                setImage(item, fileImage(e.FileName));
                item->setText(colSize, SizeText(e.Size));
                item->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
            }
            items << item;
        }
        if (parent)
            parent->addChildren(items);
        else
            tvFiles->addTopLevelItems(items);
    }
    client->Disconnect();
}

void TFormDataExplorer::OpenEntry(QTreeWidgetItem* item)
{
    if (!item || !isFolderImage(Image(item)))
        return;
    // Set before the listing and the expanding, since the itemExpanded handler lists whatever
    // still has eiFolder.
    setImage(item, eiFolderOpen);
    listFolder(item, EntryPath(item) + QLatin1Char('/'));
    const QSignalBlocker block(tvFiles);
    item->setExpanded(true);
}

QList<QTreeWidgetItem*> TFormDataExplorer::selectedInOrder() const
{
    // The tree's order (top to bottom), which is how the user sees the selection.
    QList<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(tvFiles, QTreeWidgetItemIterator::Selected); *it; ++it)
        out << *it;
    return out;
}

// Offers the copies that already lie on the PC; nothing is downloaded for a drag. Folders and
// files without a copy are passed over, and if none is left the null result keeps startDrag() from
// starting.
std::unique_ptr<TqzDragYlfFileElement> TFormDataExplorer::CreateDragPayload() const
{
    std::unique_ptr<TqzDragYlfFileElement> payload;
    for (const QTreeWidgetItem* item : selectedInOrder()) {
        if (isFolderImage(Image(item)))
            continue;
        const QString local = LocalFileName(item->text(colName));
        QString found;
        // The name as the device has it goes first, so for "a.ylfz" the packed file is dragged if
        // it is there, else the recording "a.ylf".
        if (QFileInfo::exists(local))
            found = local;
        else if (QFileInfo::exists(WithYlfExtension(local)))
            found = WithYlfExtension(local);
        if (found.isEmpty())
            continue;
        if (!payload)
            payload = std::make_unique<TqzDragYlfFileElement>();
        payload->Filenames() << found;
    }
    return payload;
}

// Downloads the selected files in two passes: first the targets are worked out and the user is
// asked about existing files, then the transfers run under the wait form. Having nothing to do, as
// with an empty selection or when each file was declined, counts as success; a refused device
// gives false.
bool TFormDataExplorer::DoFileDownload(const QString& sDestFolder, const QString& NewFileName)
{
    FDestFolder = sDestFolder;
    FNewFileName = NewFileName;
    struct Job {
        // Used again after the transfer, so the tree must not be refilled while the jobs run.
        QTreeWidgetItem* item;
        QString remote;
        QString name;
        QString folder; // local target folder
        QString target; // local target file
    };
    QList<Job> jobs;
    const QList<QTreeWidgetItem*> selected = selectedInOrder();
    if (selected.isEmpty())
        return true;
    if (!deviceAccepted())
        return false;
    for (QTreeWidgetItem* item : selected) {
        if (isFolderImage(Image(item)))
            continue;
        Job j;
        j.item = item;
        j.name = item->text(colName);
        j.remote = EntryPath(item);
        // Three cases: a new name that differs from the device's, a folder alone, or neither,
        // which means the archive. A name that differs just in case counts as the same, so saving
        // "run.ylf" as "Run.ylf" writes "run.ylf". With a new name each selected file would get
        // the same target, so it is meant for a single selection, as SaveAsClick() ensures.
        if (!FDestFolder.isEmpty() && !FNewFileName.isEmpty()
            && j.name.compare(FNewFileName, Qt::CaseInsensitive) != 0) {
            j.folder = FDestFolder;
            j.target = QDir(FDestFolder).filePath(FNewFileName);
        } else if (!FDestFolder.isEmpty()) {
            j.folder = FDestFolder;
            j.target = QDir(FDestFolder).filePath(j.name);
        } else {
            j.target = LocalFileName(j.name);
            j.folder = QFileInfo(j.target).path();
        }
        // A local file (or the recording a packed file unpacks into) stays unless the user agrees.
        QString existing;
        if (QFileInfo::exists(j.target))
            existing = j.target;
        else if (j.target.endsWith(QLatin1String(kYlfzExtension), Qt::CaseInsensitive)
            && QFileInfo::exists(WithYlfExtension(j.target)))
            existing = WithYlfExtension(j.target);
        if (!existing.isEmpty()
            && qz::prompts().question(this, qz::_("Datei herunterladen"),
                   qz::_("Die Datei %1 existiert bereits. Soll sie durch die Datei des Geräts ersetzt werden?")
                       .arg(QDir::toNativeSeparators(existing)),
                   qz::pbYes | qz::pbNo, qz::pbNo)
                != qz::pbYes)
            continue;
        jobs << j;
    }
    if (jobs.isEmpty())
        return true;

    // Files saved to a chosen folder are not entered in the archive's records at the end.
    const bool archive = FDestFolder.isEmpty();
    TNuvoDevice* device = FDevice;
    return RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
        for (const Job& j : jobs) {
            progress(nullptr, qz::_("Download"), j.name, -1, false);
            // Ends the whole run, unlike the failures below, which go on with the next file; the
            // recording step at the end is skipped as well.
            if (!QDir().mkpath(j.folder)) {
                GlobalLogger()->Error(qz::_("Failed to create directory: %1").arg(j.folder), logSender());
                result = false;
                return;
            }
            // The bytes go into a private folder beside the target and take its name only when
            // the transfer is complete.
            // A file that did not arrive fails the download as a whole (the others still go on),
            // so the caller never takes a missing copy for a made one.
            QTemporaryDir temp(QDir(j.folder).filePath(QStringLiteral(".download-XXXXXX")));
            // The temporary folder and whatever is left in it are removed at the end of each pass,
            // so a broken transfer leaves no partial file. Lying below the target folder, it
            // normally shares its volume, and the rename needs no copying.
            if (!temp.isValid() || !device || !device->Download(j.remote, temp.path())) {
                result = false;
                continue;
            }
            const QString downloaded = QDir(temp.path()).filePath(j.name);
            // QFile::rename() does not overwrite, so the old file has to go first. This waits
            // until the download has reported success, so a failed transfer does not cost the user
            // the old copy.
            if (QFileInfo::exists(j.target) && !QFile::remove(j.target)) {
                GlobalLogger()->Error(qz::_("Die Datei %1 konnte nicht ersetzt werden.").arg(j.target), logSender());
                result = false;
                continue;
            }
            if (!QFile::rename(downloaded, j.target)) {
                GlobalLogger()->Error(qz::_("Die Datei %1 konnte nicht angelegt werden.").arg(j.target), logSender());
                result = false;
                continue;
            }
            if (j.target.endsWith(QLatin1String(kYlfzExtension), Qt::CaseInsensitive)) {
                QString unpacked;
                TqzDataUtils::UnzipYlfz(j.target, unpacked, true);
            }
            // The mark follows the archive and not the target: a file saved to some other folder
            // is shown as copied only if the archive holds it too.
            if (j.item)
                setImage(j.item, QFileInfo::exists(WithYlfExtension(LocalFileName(j.name))) ? eiLocalCopy : eiYlf);
        }
        if (archive && device && RecordDownloads) {
            StartYlfFileSearch({});
            GlobalSettings()->Paths()->AddDataDevice(device->Serialnumber(), device->DeviceName());
        }
    });
}

// Splits "D:/out/b.ylf" into "D:/out" and "b.ylf". A bare file name gives the folder ".", so it
// cannot be mistaken for the archive case, which needs an empty folder.
bool TFormDataExplorer::DoFileDownloadEx(const QString& FilePath)
{
    const QFileInfo fi(FilePath);
    return DoFileDownload(fi.path(), fi.fileName());
}

void TFormDataExplorer::DownloadClick()
{
    DoFileDownload({}, {});
}

void TFormDataExplorer::SaveAsClick()
{
    if (tvFiles->selectedItems().size() != 1) {
        qz::prompts().error(this, qz::_("Zum Speichern der Datei darf nur ein Eintrag ausgewählt sein."));
        return;
    }
    // The current item can be unselected, for instance after Ctrl+click took it out of the
    // selection. DoFileDownload() works on the selection, so the proposed name must come from the
    // selected item.
    QTreeWidgetItem* item = tvFiles->currentItem();
    if (!item || !item->isSelected())
        item = tvFiles->selectedItems().first();
    if (isFolderImage(Image(item))) {
        qz::prompts().error(this, qz::_("Zum Download dürfen nur Dateien und keine Verzeichnis ausgewählt werden."));
        return;
    }
    const QString path = qz::prompts().saveFileName(this, qz::_("Lokal speichern als"), item->text(colName), {});
    if (!path.isEmpty())
        DoFileDownloadEx(path);
}

void TFormDataExplorer::UploadClick()
{
    try {
        const QString file = qz::prompts().openFileName(this, qz::_("Datei hochladen"), {}, {});
        if (file.isEmpty())
            return;
        if (!connectClient()) {
            qz::prompts().warning(this, qz::_("Verbinden fehlgeschlagen!"));
            return;
        }
        QString folder = Root();
        if (const QTreeWidgetItem* item = tvFiles->currentItem()) {
            const QString path = EntryPath(item);
            // A folder receives the file itself, and for a file its containing folder is used;
            // with no current item the target stays Root().
            folder = isFolderImage(Image(item)) ? path + QLatin1Char('/') : TqzNuvoNetHelper::ExtractUnixFilePath(path);
        }
        TqzNuvoFTPClientBase* client = FileClient();
        // Upload() gets just the local file, so the remote folder has to be set first.
        if (client->ChangeDirectory(folder) && client->Upload(file))
            FillTree();
        else
            qz::prompts().warning(this, qz::_("Upload fehlgeschlagen!"));
    } catch (const std::exception& e) {
        qz::prompts().error(this, qz::_("Upload exception: %1").arg(qz::exceptionMessage(e)));
    }
}

void TFormDataExplorer::DeleteClick()
{
    const QList<QTreeWidgetItem*> selected = selectedInOrder();
    if (selected.isEmpty())
        return;
    // Deleting on the device cannot be undone: ask first.
    const QString question = selected.size() == 1
        ? qz::_("Soll „%1“ auf dem Gerät gelöscht werden?").arg(selected.first()->text(colName))
        : qz::_("Sollen die %1 ausgewählten Einträge auf dem Gerät gelöscht werden?").arg(selected.size());
    if (qz::prompts().question(this, qz::_("Löschen"), question, qz::pbYes | qz::pbNo, qz::pbNo) != qz::pbYes)
        return;
    TqzNuvoFTPClientBase* client = FileClient();
    if (!client)
        return;
    // The result is not looked at here: the loops test Connected() before each entry and log it
    // when there is no connection.
    connectClient();
    // Files go first, because a folder can be removed only when it is empty. With "a", "a/b" and
    // "a/b/x.ylf" selected, this pass deletes x.ylf and leaves both folders to the next.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const QTreeWidgetItem* item = *it;
        if (isFolderImage(Image(item)))
            continue;
        const QString path = EntryPath(item);
        const QString folder = TqzNuvoNetHelper::ExtractUnixFilePath(path);
        const QString name = TqzNuvoNetHelper::ExtractUnixFilename(path);
        if (!client->Connected()) {
            GlobalLogger()->Error(qz::_("Verbinden fehlgeschlagen!"), logSender());
            continue;
        }
        if (!client->Delete(folder, name))
            GlobalLogger()->Error(
                qz::_("Löschen der Datei %1 fehlgeschlagen!").arg(folder + QLatin1Char('/') + name), logSender());
    }
    // Bottom to top, so a subfolder goes before the folder that contains it: "a/b" is removed
    // first, and "a" can be empty by then.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const QTreeWidgetItem* item = *it;
        if (!isFolderImage(Image(item)))
            continue;
        const QString path = EntryPath(item);
        if (!client->Connected()) {
            GlobalLogger()->Error(qz::_("Verbinden fehlgeschlagen!"), logSender());
            continue;
        }
        if (!client->RmDir(TqzNuvoNetHelper::ExtractUnixFilePath(path), TqzNuvoNetHelper::ExtractUnixFilename(path)))
            GlobalLogger()->Error(
                qz::_("Verzeichnis konnte nicht gelöscht werden! Es können nur leere Verzeichnisse gelöscht werden."),
                logSender());
    }
    // Runs after failures too, so the tree shows what is really on the device. The pointers in
    // selected are invalid from here on.
    FillTree();
}

void TFormDataExplorer::RenameClick()
{
    const QList<QTreeWidgetItem*> selected = selectedInOrder();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    if (!connectClient()) {
        GlobalLogger()->Error(qz::_("Verbinden fehlgeschlagen!"), logSender());
        return;
    }
    const QString oldName = item->text(colName);
    QString newName = oldName;
    if (!qz::prompts().inputText(this, qz::_("Umbenennen"), qz::_("Bitte neuen Namen eingeben:"), newName))
        return;
    // A change in case alone counts as no change: "Run.ylf" to "run.ylf" sends nothing.
    if (newName.compare(oldName, Qt::CaseInsensitive) == 0)
        return;
    if (!qz::IsSafePathElement(newName)) {
        qz::prompts().error(this,
            qz::_("Der Name „%1“ ist nicht zulässig: er darf weder „/“ noch „\\“ enthalten und nicht „.“ oder „..“ "
                  "sein.")
                .arg(newName));
        return;
    }
    const QString folder = TqzNuvoNetHelper::ExtractUnixFilePath(EntryPath(item));
    // The text changes only after the device agreed, because EntryPath() builds the paths of the
    // entry and its children from it. A new listing is not needed.
    if (FileClient()->Rename(folder, oldName, newName))
        item->setText(colName, newName);
    else
        GlobalLogger()->Error(qz::_("Umbenennen der Datei fehlgeschlagen!"), logSender());
}

void TFormDataExplorer::ShowDataFolderClick()
{
    if (!deviceAccepted())
        return;
    // The provider gives file names, not folders, so it is asked for a dummy "x" and only the
    // folder is kept.
    const QString dir = LocalFileNameProvider
        ? QFileInfo(LocalFileNameProvider(FDevice->Serialnumber(), QStringLiteral("x"))).path()
        : GlobalSettings()->Paths()->DeviceDataDir(FDevice->Serialnumber(), 0, {});
    QDir().mkpath(dir);
    qz::desktopServices().openFolder(dir);
}
