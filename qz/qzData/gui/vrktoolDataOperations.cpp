/*
 * Lists the data-file operations as tree rows and runs a row's operation on the files dropped on
 * it. Each row carries a pointer to its operation, which RowOperation reads back for the settings
 * button and for drops alike. A drag reaches the tree's viewport, where eventFilter judges the
 * payload; an accepted drop goes on through DropAt, which finds the row and unpacks the file
 * names, to RunOnFiles, which executes the operation. FillOperationTree rebuilds the rows at
 * construction and after a language switch, so item pointers must not be kept across it.
 */
#include "qz/qzData/gui/vrktoolDataOperations.h"

#include "base/gui/qzDragElements.h"
#include "base/gui/qzGuiConsts.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFileOperations.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Item data role under which a row keeps its operation as a QObject pointer. The row does not own
// it, so the operation has to outlive the row.
constexpr int OperationRole = Qt::UserRole + 1;

bool carriesRecordedFiles(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(qz::gui::kMimeYlfFiles));
}
} // namespace

TFormToolDataOperations::TFormToolDataOperations(QWidget* AOwner)
    : TvrkToolWindow(AOwner)
{
    setObjectName(QStringLiteral("vrkFormDataOperations"));
    setWindowTitle(qz::_("Datenoperationen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    acShowDataOperationDlg = bar->addAction(qz::_("Einstellungs-Dialog anzeigen"));
    acShowDataOperationDlg->setObjectName(QStringLiteral("acShowDataOperationDlg"));
    acShowDataOperationDlg->setEnabled(false);
    layout->addWidget(bar);

    treeOperations = new QTreeWidget(this);
    treeOperations->setObjectName(QStringLiteral("treeOperations"));
    treeOperations->setColumnCount(1);
    treeOperations->setHeaderHidden(true);
    treeOperations->setRootIsDecorated(false);
    treeOperations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeOperations->setIconSize(QSize(32, 32));
    treeOperations->setAcceptDrops(true);
    // Qt delivers the drag events of a scroll area to its viewport, so the viewport must take
    // drops as well, and the filter sits there.
    treeOperations->viewport()->setAcceptDrops(true);
    treeOperations->setDropIndicatorShown(false);
    treeOperations->viewport()->installEventFilter(this);
    layout->addWidget(treeOperations);

    connect(treeOperations, &QTreeWidget::currentItemChanged, this,
        qz::guardedSlot(
            QStringLiteral("treeOperationsFocusedNodeChanged"), [this](auto&&...) { FocusedNodeChanged(); }));
    connect(acShowDataOperationDlg, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("acShowDataOperationDlg"), [this](auto&&...) {
            // Looked up at the time of the click instead of being captured, because a refill
            // replaces the rows.
            TqzDataFileOperation* op = RowOperation(treeOperations->currentItem());
            if (op && op->HasEditPropertiesDlg())
                op->EditProperties();
        }));

    SetToolWinGUID(QStringLiteral("{04E649D5-07E4-4310-97FF-8530720E0C9E}"));
    SetDefaultDockPosition(fdt_right);
    SetDefaultVisible(false);
    // Has to follow the setup above: it writes to the tree and, through FocusedNodeChanged, to the
    // action.
    FillOperationTree();
}

TFormToolDataOperations::~TFormToolDataOperations() = default;

void TFormToolDataOperations::FillOperationTree()
{
    treeOperations->clear();
    // Holds the icon of the latest image that loaded. A row whose image is empty or unreadable
    // therefore shows the icon of an earlier row, or none when no image has loaded yet.
    QIcon last;
    TqzDataFileOperationList* ops = DataFileOperations();
    for (int i = 0; i < ops->Count(); ++i) {
        TqzDataFileOperation* op = ops->Items(i);
        QPixmap pix;
        const bool loaded = !op->LargeImage().isEmpty() && pix.loadFromData(op->LargeImage());
        GlobalLogger()->Debug(
            QStringLiteral("Iconabmessungen: %dx%d"), qz::Args(loaded ? pix.height() : 0, loaded ? pix.width() : 0));
        if (loaded)
            last = QIcon(pix);
        else
            GlobalLogger()->Write(
                QStringLiteral("%s (%s)"), qz::Args(qz::_("Bild konnte nicht geladen werden"), op->Name()), lml_error);
        auto* item = new QTreeWidgetItem(treeOperations);
        item->setText(0, op->Name());
        item->setIcon(0, last);
        item->setData(0, OperationRole, QVariant::fromValue<QObject*>(op));
    }
    // Called directly, so that the button fits the new rows even when the rebuild sends no
    // currentItemChanged.
    FocusedNodeChanged();
}

void TFormToolDataOperations::AfterTranslate(bool initial)
{
    TvrkToolWindow::AfterTranslate(initial);
    if (initial)
        return;
    // The rows copy the operations' names, so the names have to change before the rows are
    // rebuilt.
    qz::RetranslateDataFileOperations();
    FillOperationTree();
}

TqzDataFileOperation* TFormToolDataOperations::RowOperation(const QTreeWidgetItem* item)
{
    return item ? qobject_cast<TqzDataFileOperation*>(item->data(0, OperationRole).value<QObject*>()) : nullptr;
}

void TFormToolDataOperations::FocusedNodeChanged()
{
    TqzDataFileOperation* op = RowOperation(treeOperations->currentItem());
    acShowDataOperationDlg->setEnabled(op && op->HasEditPropertiesDlg());
}

void TFormToolDataOperations::RunOnFiles(QTreeWidgetItem* item, const QStringList& Files)
{
    TqzDataFileOperation* op = RowOperation(item);
    if (!op)
        return;
    op->SetInputFiles(Files);
    if (!op->Execute())
        qz::prompts().error(this, op->ErrorText());
}

bool TFormToolDataOperations::AcceptsDrag(const QMimeData* Data)
{
    return carriesRecordedFiles(Data);
}

void TFormToolDataOperations::DropAt(const QPoint& ViewportPos, const QMimeData* Data)
{
    QTreeWidgetItem* item = treeOperations->itemAt(ViewportPos);
    // Owns the element that files points into and must live until RunOnFiles returns. Another kind
    // of element makes the cast null, and nothing runs.
    const std::unique_ptr<TqzDragElement> payload = TqzDragElement::FromMimeData(Data);
    auto* files = dynamic_cast<TqzDragYlfFileElement*>(payload.get());
    if (item && files)
        RunOnFiles(item, files->Filenames());
}

bool TFormToolDataOperations::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != treeOperations->viewport())
        return TvrkToolWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. Returning
        // true keeps the tree's own drag handling from changing the answer.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (AcceptsDrag(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!AcceptsDrag(e->mimeData())) {
            e->ignore();
            return true;
        }
        // The payload alone decides the answer to the drag source; an operation that fails later
        // does not take it back.
        e->acceptProposedAction();
        qz::guarded(QStringLiteral("treeOperationsDragDrop"), [&] { DropAt(e->position().toPoint(), e->mimeData()); });
        return true;
    }
    default:
        return TvrkToolWindow::eventFilter(watched, event);
    }
}
