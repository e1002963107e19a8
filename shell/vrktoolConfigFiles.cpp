/*
 * Lists the stored configuration files of one app and turns row actions into a broadcast, a file
 * deletion or a file rename. HandleSignal stores the app id and main version, then FillList
 * rebuilds the rows from the files found. The row actions read the full path back from the hidden
 * third column. Deleting and renaming change the disk first and then call FillList, so the rows
 * follow the files. While code writes cells, FFilling keeps the itemChanged handler from taking
 * the change for a rename by the user.
 */
#include "shell/vrktoolConfigFiles.h"

#include "base/gui/qzDragElements.h"
#include "base/gui/qzGuiConsts.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFolders.h"
#include "shell/vrkShellConsts.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace qz::shell;

QStringList TvrkConfigFileList::mimeTypes() const
{
    return { QString::fromLatin1(qz::gui::kMimeDragElement) };
}

QMimeData* TvrkConfigFileList::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Qt starts no drag when it gets null here. With several items only the first is packed, its
    // path as the info and its shown name as the name.
    if (items.isEmpty())
        return nullptr;
    TqzDragElement e;
    e.SetInfo(items.first()->text(TvrkFormConfigFiles::colFilename));
    e.SetName(items.first()->text(TvrkFormConfigFiles::colName));
    return e.CreateMimeData().release(); // owned by the drag
}

namespace {

// A configuration name stays inside its folder: no separators, no "..", not empty.
bool validConfigName(const QString& name)
{
    // Any ".." is refused, even inside a name: "a..b" fails while "a.b" passes. Trimming here
    // serves the test only, so RenameRow trims again when it builds the path.
    const QString n = name.trimmed();
    return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\'))
        && !n.contains(QLatin1String("..")) && n != QLatin1String(".");
}

} // namespace

TvrkFormConfigFiles::TvrkFormConfigFiles(QWidget* AOwner)
    : TvrkToolWindow(AOwner)
    , list(new TvrkConfigFileList(this))
    , SignalReceiverConfigFiles(new TqzSignalReceiver(this))
{
    SetToolWinGUID(QString::fromLatin1(kGuidConfigFiles));
    SetDefaultDockPosition(fdt_right);
    SetDefaultVisible(false);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("File"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An exception must not leave a Qt slot, and DeleteRow and RenameRow throw when the file
    // operation fails, so the row actions run through qz::guarded.
    actLoad = bar->addAction(
        qz::N_("Laden"), this, [this] { qz::guarded(objectName(), [this] { LoadRow(list->currentItem()); }); });
    actDelete = bar->addAction(
        qz::N_("Löschen"), this, [this] { qz::guarded(objectName(), [this] { DeleteRow(list->currentItem()); }); });

    list->setObjectName(QStringLiteral("list"));
    list->setRootIsDecorated(false);
    list->setColumnCount(3);
    list->setHeaderLabels({ qz::N_("Name"), qz::N_("Version"), qz::N_("Vollständiger Dateiname") });
    // Hidden from the user but needed: load, delete, rename and drag all take the file's path from
    // this column.
    list->setColumnHidden(colFilename, true);
    // A double click is left out of the edit triggers because it loads the row.
    list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    // The popup is made of the list's own actions, the same two objects as on the toolbar.
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    list->addAction(actLoad);
    list->addAction(actDelete);
    connect(list, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item) { qz::guarded(objectName(), [&] { LoadRow(item); }); });
    connect(list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (FFilling || column != colName)
            return;
        // Renaming fills the list again, which frees the item: after the edit has ended.
        const int row = list->indexOfTopLevelItem(item);
        const QString text = item->text(colName);
        // The row number is captured instead of the item, because a refill before the timer fires
        // would free the item. topLevelItem gives null when that row no longer exists, and with
        // this window as context the call is dropped once the window is gone.
        QTimer::singleShot(0, this, [this, row, text] {
            if (QTreeWidgetItem* it = list->topLevelItem(row))
                qz::guarded(objectName(), [&] { RenameRow(it, text); });
        });
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(list);
    resize(260, 414);

    // The handler is set before the signal name, so it is in place when the first signal arrives.
    SignalReceiverConfigFiles->SignalExEvent
        = [this](const QString& cmd, const TqzSignalArgs& args) { HandleSignal(cmd, args); };
    SignalReceiverConfigFiles->SetSignal(QString::fromLatin1(kSignalConfigFiles));
}

TvrkFormConfigFiles::~TvrkFormConfigFiles()
{
    // The receiver is a child and is deleted only by the QObject base, after FAppID and the other
    // members are gone. Stopping it here keeps a late signal from reaching HandleSignal in
    // between.
    SignalReceiverConfigFiles->StopListening();
}

void TvrkFormConfigFiles::HandleSignal(const QString& cmd, const TqzSignalArgs& args)
{
    if (cmd.compare(QLatin1String(kCmdClear), Qt::CaseInsensitive) == 0) {
        // Only the rows go; FAppID and FMainVersion keep their last values.
        list->clear();
    } else if (cmd.compare(QLatin1String(kCmdAppConfigs), Qt::CaseInsensitive) == 0 && args.size() >= 2) {
        // Both values are stored before FillList, which searches by FAppID; RenameRow later needs
        // the version too. With fewer than two arguments the command is ignored.
        FAppID = args.at(0).toString();
        FMainVersion = args.at(1).toInt();
        FillList();
    }
}

void TvrkFormConfigFiles::FillList()
{
    // Each cell written below emits itemChanged, which without this flag would queue a rename for
    // every row.
    FFilling = true;
    list->clear();
    for (const QString& file : FindAppConfigFiles(FAppID)) {
        const QString name = QFileInfo(file).fileName(); // Name.ver.xml
        // Two cuts from the right: "Pump.3.xml" becomes "Pump.3", then name "Pump" and version
        // "3". Dots within the name survive, so "a.b.2.xml" gives "a.b" and "2". Without a second
        // dot the version stays empty.
        const QString withoutXml = name.left(name.lastIndexOf(QLatin1Char('.')));
        const int dot = withoutXml.lastIndexOf(QLatin1Char('.'));
        auto* item = new QTreeWidgetItem(list); // owned by the list
        item->setText(colName, dot < 0 ? withoutXml : withoutXml.left(dot));
        item->setText(colVersion, dot < 0 ? QString() : withoutXml.mid(dot + 1));
        item->setText(colFilename, file);
        item->setIcon(colName, style()->standardIcon(QStyle::SP_FileIcon));
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    }
    for (int c = 0; c < 2; ++c)
        list->resizeColumnToContents(c);
    FFilling = false;
}

void TvrkFormConfigFiles::LoadRow(QTreeWidgetItem* item)
{
    // The toolbar passes the current item, which is null when no row is current.
    if (!item)
        return;
    GetSignals()->Fire(QString::fromLatin1(kSignalBroadcast), QString::fromLatin1(kCmdLoadAppConfigFile),
        { FAppID, item->text(colFilename) });
}

void TvrkFormConfigFiles::DeleteRow(QTreeWidgetItem* item)
{
    // The file may have vanished since the list was filled; then nothing is asked and the row
    // stays until the next fill.
    if (!item || !QFileInfo::exists(item->text(colFilename)))
        return;
    if (!qz::prompts().confirm(this, qz::_("Wollen Sie die Konfiguration wirklich löschen?")))
        return;
    const QString file = item->text(colFilename);
    // A failed removal throws before the refill, so the row stays in the list.
    if (!QFile::remove(file))
        throw qz::EFileError(qz::_("Die Datei \"%1\" konnte nicht gelöscht werden.").arg(file));
    FillList();
}

bool TvrkFormConfigFiles::RenameRow(QTreeWidgetItem* item, const QString& NewName)
{
    if (!item)
        return false;
    const QString oldFile = item->text(colFilename);
    // For "Pump.3.xml" the base name is "Pump.3", and dropping its last section gives "Pump", the
    // text that FillList had put in the cell.
    const QString oldName = QFileInfo(oldFile).completeBaseName().section(QLatin1Char('.'), 0, -2);
    // Puts the old name back after a refusal. FFilling is set around it, or writing the cell would
    // queue another rename.
    const auto restore = [&] {
        FFilling = true;
        item->setText(colName, oldName);
        FFilling = false;
    };
    if (!validConfigName(NewName)) {
        restore();
        qz::prompts().error(this, qz::_("Der Name \"%1\" ist als Konfigurationsname nicht erlaubt.").arg(NewName));
        return false;
    }
    // The path takes the current FMainVersion, not the version shown in the row, so a rename can
    // also change the version part.
    const QString newFile = GetAppConfigFile(NewName.trimmed(), FAppID, FMainVersion);
    if (newFile == oldFile)
        return false;
    // Tested up front to give the user a clear reason; QFile::rename does not overwrite an
    // existing file either and would merely fail.
    if (QFileInfo::exists(newFile)) {
        restore();
        qz::prompts().error(this, qz::_("Die Konfiguration existiert schon, bitte wählen Sie einen anderen Namen."));
        return false;
    }
    // The cell is restored before the throw, since the file still has its old name.
    if (!QFile::rename(oldFile, newFile)) {
        restore();
        throw qz::EFileError(qz::_("Die Datei \"%1\" konnte nicht umbenannt werden.").arg(oldFile));
    }
    // This frees the item, so a caller must not touch it after a true result.
    FillList();
    return true;
}
