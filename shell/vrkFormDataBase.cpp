/*
 * Lists the archive files that a data-tree node selects and lets the user act on the selected
 * rows. FillList takes the node from the edit object, filters the results of the shared index scan
 * through SelectArchiveRows and Matches, and gives the copied rows to the model in one reset.
 * While a scan runs the fill is put off: WaitForScan sets FWaitingForScan and ScanEnded fills
 * later. Refresh clears that flag because the callback of its own scan does the filling. Drag,
 * popup operations and folder opening work from row numbers in the copied rows, so they do not
 * touch the index.
 */
#include "shell/vrkFormDataBase.h"

#include "base/gui/qzDragElements.h"
#include "base/gui/qzGuiConsts.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFileOperations.h"
#include "qz/qzData/vrkDataFileSearchThread.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

// ---------------------------------------------------------------------------------------------
// TNavDataInfoItem

TNavDataInfoItem::TNavDataInfoItem(QObject* parent)
    : TPersistent(parent)
{
}

TNavDataInfoItem::~TNavDataInfoItem() = default;

// A single device is compared as exact text, the device group as a number. InfoType can be written
// as a plain int through its property, so a value outside the four cases is possible; it leaves
// the switch and matches no file.
bool TNavDataInfoItem::Matches(const QString& serial, const QString& folder) const
{
    switch (FInfoType) {
    case ndiAll:
        return true;
    case ndiDevices: {
        bool ok = false;
        // The trimmed text must read completely as a number: " 4711 " counts, while "0", "-3",
        // "SN12", an empty text and a number too large for 64 bits do not. For the last three
        // toLongLong sets ok to false.
        const qlonglong n = serial.trimmed().toLongLong(&ok);
        return ok && n > 0;
    }
    case ndiDevice:
        return serial == FDeviceSerial;
    case ndiDirectory:
        return qz::shell::FolderIsAtOrBelow(folder, FDirectory);
    }
    return false;
}

namespace qz::shell {

namespace {

QString normalizedFolder(const QString& folder)
{
    QString f = QDir::fromNativeSeparators(folder);
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Stopping at one character keeps the root "/" from becoming an empty text. A path such as
    // "C:\data\" ends as "C:/data".
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

} // namespace

bool FolderIsAtOrBelow(const QString& folder, const QString& directory)
{
    const QString d = normalizedFolder(directory);
    // An empty directory matches nothing. Without this check the prefix below would be "/" and
    // take in absolute paths that start with a slash.
    if (d.isEmpty())
        return false;
    const QString f = normalizedFolder(folder);
    if (f == d)
        return true;
    // The closing slash keeps siblings out: for "C:/data" the folder "C:/data/run1" matches,
    // "C:/data2" does not. The root already ends in a slash, and a second one would match none of
    // its folders. The comparison is case-sensitive.
    const QString prefix = d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/');
    return f.startsWith(prefix);
}

QString FormatArchiveFileSize(qint64 size)
{
    // Sizes that users compare across archives: 1000000 and 1048576 bytes read in KB (976.6 and
    // 1024.0), 2000000000 in GB (1.9); the unit changes at 1000 and 1000000000 bytes.
    if (size < 1000)
        return qz::Format(QStringLiteral("%d  %s"), size, QStringLiteral(" B"));
    // The limit is decimal and the divisor binary, so the figures jump where the unit changes:
    // 1000 bytes read 1.0 KB, 999999999 read 976562.5 KB and 1000000000 read 0.9 GB.
    if (size < 1000000000)
        return qz::Format(QStringLiteral("%0.1f %s"), double(size) / 1024.0, QStringLiteral("KB"));
    return qz::Format(QStringLiteral("%0.1f %s"), double(size) / (1024.0 * 1024.0 * 1024.0), QStringLiteral("GB"));
}

QString ArchiveRow::fullName() const
{
    if (filePath.isEmpty())
        return fileName;
    // back() needs a non-empty text, hence the check before it. Both separators are tested because
    // a path on Windows may end in either; "D:/rec/" and "a.dat" give "D:/rec/a.dat" with no
    // second separator.
    const QChar last = filePath.back();
    if (last == QLatin1Char('/') || last == QDir::separator())
        return filePath + fileName;
    return filePath + QDir::separator() + fileName;
}

std::vector<ArchiveRow> SelectArchiveRows(const std::vector<TYLFFileItem*>& items, const TNavDataInfoItem& info)
{
    std::vector<ArchiveRow> rows;
    rows.reserve(items.size());
    for (const TYLFFileItem* item : items) {
        if (!item || !info.Matches(item->SerialNumber(), item->FilePath()))
            continue;
        ArchiveRow r;
        r.serial = item->SerialNumber();
        r.startTime = item->StartTimeUTC();
        r.fileName = item->Filename();
        r.filePath = item->FilePath();
        r.channelCount = item->ChannelCount();
        r.fileSize = item->FileSize();
        r.fileDate = item->FileTimestamp();
        rows.push_back(std::move(r));
    }
    return rows;
}

void TArchiveFilesModel::SetRows(std::vector<ArchiveRow> rows)
{
    // The rows change between the two calls because views drop their indexes and selection on a
    // reset. Swapped outside them, a view could still ask for rows of the old list.
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

int TArchiveFilesModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows have no children here. Returning the full count for it
    // would make the tree view see the list again below a row.
    return parent.isValid() ? 0 : int(FRows.size());
}

int TArchiveFilesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 7;
}

QVariant TArchiveFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return {};
    const ArchiveRow& r = FRows[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case colDevice:
            return r.serial;
        case colTriggerDate:
            return qz::DateTimeToStr(r.startTime);
        case colFilename:
            return r.fileName;
        case colFilePath:
            return r.filePath;
        case colChannelCount:
            return r.channelCount;
        case colFileSize:
            return FormatArchiveFileSize(r.fileSize);
        case colFileDate:
            return qz::DateTimeToStr(r.fileDate);
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && (index.column() == colChannelCount || index.column() == colFileSize))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TArchiveFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colDevice:
        return qz::_("Gerät");
    case colTriggerDate:
        return qz::_("Datum (UTC)");
    case colFilename:
        return qz::_("Dateiname");
    case colFilePath:
        return qz::_("Pfad");
    case colChannelCount:
        return qz::_("Anzahl Kanäle");
    case colFileSize:
        return qz::_("Größe");
    case colFileDate:
        return qz::_("Dateidatum");
    default:
        return {};
    }
}

Qt::ItemFlags TArchiveFilesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TArchiveFilesModel::mimeTypes() const
{
    return { QString::fromLatin1(qz::gui::kMimeYlfFiles), QStringLiteral("text/uri-list") };
}

QMimeData* TArchiveFilesModel::mimeData(const QModelIndexList& indexes) const
{
    TqzDragYlfFileElement payload;
    std::set<int> seen;
    for (const QModelIndex& i : indexes) {
        if (!i.isValid() || i.row() >= int(FRows.size()) || !seen.insert(i.row()).second)
            continue;
        payload.Filenames().append(FRows[size_t(i.row())].fullName());
    }
    if (payload.Filenames().isEmpty())
        return nullptr;
    payload.SetInfo(payload.Filenames().front());
    return payload.CreateMimeData().release();
}

} // namespace qz::shell

// ---------------------------------------------------------------------------------------------
// TFormDataBase

namespace {

class ArchiveListView : public QTreeView {
public:
    using QTreeView::QTreeView;
};

// The list's vertical grid lines, drawn after each cell.
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

TFormDataBase::TFormDataBase(QWidget* AOwner)
    : TBaseDocumentForm(AOwner)
{
    setObjectName(QStringLiteral("FormDataBase"));
    setWindowTitle(qz::_("Daten"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QToolBar(QStringLiteral("Main"), this);
    bar->setObjectName(QStringLiteral("Main"));
    FActRefresh = bar->addAction(qz::_("Aktualisieren"));
    FActRefresh->setObjectName(QStringLiteral("acRefresh"));
    FActSearch = bar->addAction(qz::_("Suchen"));
    FActSearch->setObjectName(QStringLiteral("acSearch"));
    FActFit = bar->addAction(qz::_("Spaltenbreite anpassen"));
    FActFit->setObjectName(QStringLiteral("acFitColumns"));
    layout->addWidget(bar);

    FModel = new qz::shell::TArchiveFilesModel(this);
    FList = new ArchiveListView(this);
    FList->setObjectName(QStringLiteral("DataList"));
    FList->setModel(FModel);
    FList->setRootIsDecorated(false);
    FList->setItemsExpandable(false);
    FList->setUniformRowHeights(true);
    FList->setAllColumnsShowFocus(true);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setDragEnabled(true);
    FList->setDragDropMode(QAbstractItemView::DragOnly);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    FList->setItemDelegate(new GridLineDelegate(FList));
    layout->addWidget(FList);

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("popupOperations"));

    connect(FActRefresh, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("acRefresh"), [this](auto&&...) { Refresh(); }));
    connect(FActFit, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("acFitColumns"), [this](auto&&...) { FitColumns(); }));
    connect(FList, &QWidget::customContextMenuRequested, this,
        qz::guardedSlot(QStringLiteral("popupOperations"), [this](const QPoint& pos) {
            // The popup is rebuilt at each request so that it follows the current operation list.
            // The position comes in viewport coordinates, so the viewport and not the list maps it
            // to the screen.
            BuildPopup();
            FPopup->popup(FList->viewport()->mapToGlobal(pos));
        }));
}

TFormDataBase::~TFormDataBase() = default;

void TFormDataBase::BeforeShow()
{
    TBaseDocumentForm::BeforeShow();
    FShown = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back when the scope is left, also when FillList throws because the edit
    // object has the wrong type.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    FillList();
}

void TFormDataBase::BeforeHide()
{
    TBaseDocumentForm::BeforeHide();
    FShown = false;
}

void TFormDataBase::WaitForScan()
{
    // The end of the scan reaches the GUI thread as a queued call; the fill follows it.
    TSearchYLFFilesThread* scan = GetYlfSearchThread();
    FWaitingForScan = true;
    // The connection stays in place after the scan, so a second request must not add another one.
    // Qt can recognise the duplicate because the slot is a member function and not a lambda.
    connect(scan, &TSearchYLFFilesThread::scanFinished, this, &TFormDataBase::ScanEnded, Qt::UniqueConnection);
}

void TFormDataBase::ScanEnded()
{
    qz::guarded(QStringLiteral("FormDataBase.ScanEnded"), [this] {
        // This slot also runs at the end of later scans; the flag tells whether a fill is still
        // owed. It is cleared before FillList, which sets it again if another scan is running by
        // then.
        if (!FWaitingForScan)
            return;
        FWaitingForScan = false;
        FillList();
    });
}

void TFormDataBase::FillList()
{
    auto* info = qobject_cast<TNavDataInfoItem*>(EditObject());
    if (!info)
        throw qz::EConvertError(qz::_("Ungültige Typumwandlung"));
    TSearchYLFFilesThread* scan = GetYlfSearchThread();
    // The completion handler is let through: Refresh fills the list from there, and sending it
    // into WaitForScan would put the fill off once more.
    if (scan->Running() && !scan->InCompletionHandler()) {
        WaitForScan();
        return;
    }
    FModel->SetRows(qz::shell::SelectArchiveRows(scan->Results(), *info));
    if (FFirst) {
        FitColumns();
        FFirst = false;
    }
}

void TFormDataBase::Refresh()
{
    FActRefresh->setEnabled(false);
    // A fill still owed from an earlier wait is dropped, since the callback below fills the list;
    // otherwise ScanEnded would fill it a second time.
    FWaitingForScan = false;
    // The form can be closed before the scan ends; the guarded pointer is then null and the
    // callback leaves. The edit object may have changed meanwhile too, so its type is tested
    // before FillList, which would throw.
    QPointer<TFormDataBase> self(this);
    StartYlfFileSearch([self](QObject*) {
        if (!self)
            return;
        self->FActRefresh->setEnabled(true);
        if (qobject_cast<TNavDataInfoItem*>(self->EditObject()))
            qz::guarded(QStringLiteral("FormDataBase.Refresh"), [&] { self->FillList(); });
    });
}

void TFormDataBase::FitColumns()
{
    for (int c = 0; c < FModel->columnCount(); ++c)
        FList->resizeColumnToContents(c);
}

QStringList TFormDataBase::SelectedFiles() const
{
    QStringList files;
    const auto& rows = FModel->Rows();
    std::set<int> seen;
    for (const QModelIndex& i : FList->selectionModel()->selectedIndexes()) {
        if (i.row() < int(rows.size()) && seen.insert(i.row()).second)
            files.append(rows[size_t(i.row())].fullName());
    }
    return files;
}

void TFormDataBase::BuildPopup()
{
    FPopup->clear();
    // Holds the last image that loaded. An operation whose image is empty or unreadable is logged
    // and shown with it; before the first loaded image the icon is empty.
    QIcon last;
    TqzDataFileOperationList* ops = DataFileOperations();
    for (int i = 0; i < ops->Count(); ++i) {
        TqzDataFileOperation* op = ops->Items(i);
        QPixmap pix;
        if (op->Image().isEmpty() || !pix.loadFromData(op->Image())) {
            GlobalLogger()->Write(
                QStringLiteral("%s (%s)"), qz::Args(qz::_("Bild konnte nicht geladen werden"), op->Name()), lml_error);
        } else {
            last = QIcon(pix);
        }
        QAction* a = FPopup->addAction(last, op->Name());
        // The handler keeps the index and not the operation. RunOperation looks it up again and
        // checks the range, in case the list has changed since the popup was built.
        connect(a, &QAction::triggered, this,
            qz::guardedSlot(QStringLiteral("popupOperations"), [this, i](auto&&...) { RunOperation(i); }));
    }
    FPopup->addSeparator();
    QAction* explorer = FPopup->addAction(qz::_("Verzeichnis mit Datei-Explorer anzeigen"));
    explorer->setObjectName(QStringLiteral("acShowFolder"));
    connect(explorer, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("acShowFolder"), [this](auto&&...) { ShowFolders(); }));
}

void TFormDataBase::RunOperation(int index)
{
    TqzDataFileOperationList* ops = DataFileOperations();
    if (index < 0 || index >= ops->Count())
        return;
    TqzDataFileOperation* op = ops->Items(index);
    op->SetInputFiles(SelectedFiles());
    if (op->Execute()) {
        if (!op->OutputText().isEmpty())
            qz::prompts().information(this, op->OutputText());
    } else if (!op->ErrorText().isEmpty()) {
        qz::prompts().error(this, op->ErrorText());
    }
}

void TFormDataBase::ShowFolders()
{
    const auto& rows = FModel->Rows();
    std::set<int> seen;
    for (const QModelIndex& i : FList->selectionModel()->selectedIndexes()) {
        if (i.row() >= int(rows.size()) || !seen.insert(i.row()).second)
            continue;
        const QString folder = rows[size_t(i.row())].filePath;
        if (QFileInfo(folder).isDir())
            qz::desktopServices().openUrl(QUrl::fromLocalFile(folder));
    }
}
