/*
 * Edits one CAN database in a main window that joins a tree over the document, an inspector for
 * the focused row, and actions for files, upload and JSON. Tree model and inspector hold plain
 * pointers into the document, so they are emptied before it is replaced or parts of it are
 * deleted. A new document comes in through ReplaceDocument; the save actions write through SaveTo,
 * which first asks about content that would be lost. After an edit the tree is filled again or one
 * row refreshed, then the modified flag, the status and the preview follow.
 */
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"

#include "base/gui/about/qzAboutApplInfo.h"
#include "base/gui/about/qzProgramInfo.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/candb/gui/qzDbcEditorIcons.h"
#include "qz/qzDevices/core/candb/gui/qzDbcTreeModel.h"
#include "qz/qzDevices/core/candb/gui/qzFormShowMsgText.h"
#include "qz/qzDevices/core/candb/qzCanTools.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbcProperties.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QToolBar>
#include <QTreeView>

namespace {

// Handed to the guards around the slots and around the drop handler.
const char* const kContext = "DBC-Editor";
// Up to this many rows below the root the tree opens fully after filling.
constexpr int kExpandAllRows = 20000;
// Column widths are fitted to about this many rows around the visible ones.
constexpr int kFitRows = 200;

QString dbcFilter()
{
    return qz::_("DBC-Datei") + QStringLiteral(" (*.dbc)");
}

QString jsonFilter()
{
    return qz::_("JSON-Datei") + QStringLiteral(" (*.json)");
}

// True when both names lead to the same file. The canonical path is empty for a file that does not
// exist, so two missing files must not be compared by it; the absolute paths decide for them. An
// empty name equals nothing, not even another empty name.
bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return (!ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath())
        || QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// gives it even when an exception leaves the scope; a copy would restore twice.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

TFrmDbcEditor::TFrmDbcEditor(QWidget* parent)
    : TLocalizedFormOf<QMainWindow>(parent)
    , FDBCFile(std::make_unique<TDbcFile>())
{
    setObjectName(QStringLiteral("FrmDbcEditor"));
    setAcceptDrops(true);
    // The actions must exist before the layout, which puts them into the toolbar and the tree's
    // context menu. The layout in turn makes the model, the labels and the inspector that the
    // calls below use.
    CreateActions();
    CreateLayout();
    UpdateTitle();
    FFormLiveView = new TFormLiveView(this);
    FFormLiveView->hide();
    SetEmbeddedMode(false);
    FillDbcTree();
    UpdateStatus();
    resize(1100, 602);
    // Only a window without a parent places itself. With 1920 x 1040 free pixels from (0, 0) its
    // size of 1100 x 602 puts the top left corner at (410, 219).
    if (!parent) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r(QPoint(), size());
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
}

TFrmDbcEditor::~TFrmDbcEditor()
{
    // The tree and the inspector point into the document: empty them before it goes.
    ClearInspector();
    FModel->Clear();
}

void TFrmDbcEditor::CreateActions()
{
    // Takes only methods that return nothing. Saving and adding return bool and are therefore
    // connected one by one below.
    auto make = [this](const char* text, TDbcIcon icon, void (TFrmDbcEditor::*fn)()) {
        auto* a = new QAction(DbcEditorIcon(icon), QString::fromUtf8(text), this);
        connect(a, &QAction::triggered, this,
            qz::guardedSlot(QString::fromLatin1(kContext), [this, fn](bool) { (this->*fn)(); }));
        return a;
    };
    actNew = make(qz::N_("Neue DBC-Konfiguration"), TDbcIcon::New, &TFrmDbcEditor::DoNew);
    actOpen = make(qz::N_("DBC-Datei laden"), TDbcIcon::Open, &TFrmDbcEditor::DoOpen);
    actOpen->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    actSave = new QAction(DbcEditorIcon(TDbcIcon::Save), qz::N_("Speichern"), this);
    actSave->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    connect(
        actSave, &QAction::triggered, this, qz::guardedSlot(QString::fromLatin1(kContext), [this](bool) { DoSave(); }));
    actSaveAs = new QAction(DbcEditorIcon(TDbcIcon::SaveAs), qz::N_("Speichern unter..."), this);
    actSaveAs->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    connect(actSaveAs, &QAction::triggered, this,
        qz::guardedSlot(QString::fromLatin1(kContext), [this](bool) { DoSaveAs(); }));
    actUpload = make(qz::N_("DBC-Konfig auf Gerät schreiben"), TDbcIcon::Upload, &TFrmDbcEditor::DoUpload);
    actUpload->setIconText(qz::N_("DBC-Konfig auf Gerät speichern"));
    actAddMessage = new QAction(DbcEditorIcon(TDbcIcon::AddMessage), qz::N_("Nachricht hinzufügen"), this);
    actAddMessage->setToolTip(qz::N_("Botschaft hinzufügen"));
    actAddSignal = new QAction(DbcEditorIcon(TDbcIcon::AddSignal), qz::N_("Signal hinzufügen"), this);
    actAddMultiplex = new QAction(DbcEditorIcon(TDbcIcon::AddMultiplex), qz::N_("Multiplex Signal hinzufügen"), this);
    for (auto [a, add] : { std::pair { actAddMessage, &TFrmDbcEditor::AddDbcMsg },
             std::pair { actAddSignal, &TFrmDbcEditor::AddDbcSignal },
             std::pair { actAddMultiplex, &TFrmDbcEditor::AddDbcSignalMultiplex } }) {
        // The init capture gives each lambda its own copy of the method pointer. An add that was
        // refused returns false, and then the document is not marked as modified.
        connect(a, &QAction::triggered, this, qz::guardedSlot(QString::fromLatin1(kContext), [this, add = add](bool) {
            if ((this->*add)())
                AfterChange(true);
        }));
    }
    actDelete = make(qz::N_("Löschen"), TDbcIcon::Delete, &TFrmDbcEditor::DoDelete);
    actDelete->setToolTip(qz::N_("Selektierte Nachricht oder Signal löschen"));
    actDelete->setShortcut(QKeySequence::Delete);
    // The key works only while the focus is inside a widget that holds the action, here the tree
    // or the toolbar. Delete pressed in the inspector therefore removes no message.
    actDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actPreview = make(qz::N_("DBC-Vorschau anzeigen"), TDbcIcon::Preview, &TFrmDbcEditor::DoPreview);
    actCheck = make(qz::N_("Struktur der DBC-Datei prüfen"), TDbcIcon::Check, &TFrmDbcEditor::DoCheckStructure);
    actExpandAll = new QAction(DbcEditorIcon(TDbcIcon::Expand), qz::N_("Kompletten Baum aufklappen"), this);
    actCollapseAll = make(qz::N_("Kompletten Baum zusammenklappen"), TDbcIcon::Collapse, &TFrmDbcEditor::DoCollapseAll);
    actAbout = make(qz::N_("Programm-Infos anzeigen"), TDbcIcon::About, &TFrmDbcEditor::DoAbout);
    actJsonExport = make(qz::N_("Export nach JSON"), TDbcIcon::JsonExport, &TFrmDbcEditor::DoJsonExport);
    actJsonImport = make(qz::N_("Load from JSON"), TDbcIcon::JsonImport, &TFrmDbcEditor::DoJsonImport);
}

void TFrmDbcEditor::CreateLayout()
{
    FToolBar = addToolBar(qz::N_("Werkzeuge"));
    FToolBar->setObjectName(QStringLiteral("tbDbcEditor"));
    FToolBar->setMovable(false);
    FToolBar->setIconSize(QSize(24, 24));
    const QList<QList<QAction*>> groups = { { actNew }, { actOpen }, { actSave, actSaveAs }, { actUpload },
        { actAddMessage }, { actAddSignal, actAddMultiplex }, { actDelete }, { actPreview }, { actCheck },
        { actExpandAll, actCollapseAll }, { actAbout, actJsonExport, actJsonImport } };
    for (int i = 0; i < groups.size(); ++i) {
        if (i > 0)
            FToolBar->addSeparator();
        FToolBar->addActions(groups[i]);
    }
    // The empty widget takes the free width and so pushes the filter field to the right end.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FToolBar->addWidget(spacer);
    edFilter = new QLineEdit;
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(qz::N_("Filter"));
    edFilter->setClearButtonEnabled(true);
    edFilter->setMaximumWidth(220);
    FToolBar->addWidget(edFilter);

    FModel = new TDbcTreeModel(this);
    FProxy = new QSortFilterProxyModel(this);
    // A row stays visible when any row below it matches, so a signal that is found keeps its
    // message and the root above it.
    FProxy->setRecursiveFilteringEnabled(true);
    FProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Minus one searches every column, so an ID or a unit is found as well as a name.
    FProxy->setFilterKeyColumn(-1);
    FTree = new QTreeView;
    FTree->setObjectName(QStringLiteral("tlDbc"));
    // The filter sits between model and tree only while a filter text is set: over a database of
    // a hundred thousand signals it costs more than the tree itself.
    FTree->setModel(FModel);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setAlternatingRowColors(true);
    // Lets the view measure one row and use its height for all, which matters with a very large
    // tree.
    FTree->setUniformRowHeights(true);
    FTree->setIconSize(QSize(16, 16));
    FTree->header()->setStretchLastSection(true);
    FTree->header()->setMinimumSectionSize(50);
    // Column widths follow the content of the rows around the visible ones, not of every row.
    FTree->header()->setResizeContentsPrecision(kFitRows);
    FTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu is the tree's own list of actions, so its separators have to be actions
    // too, a new one for each place.
    auto sep = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    FTree->addActions({ actAddMessage, sep(), actAddSignal, actAddMultiplex, sep(), actDelete });
    setCentralWidget(FTree);
    connect(actExpandAll, &QAction::triggered, FTree, &QTreeView::expandAll);
    connect(edFilter, &QLineEdit::textChanged, this,
        qz::guardedSlot(QString::fromLatin1(kContext), [this](const QString& text) { SetFilter(text); }));
    // Has to follow setModel, since the view gets its selection model there.
    ConnectSelection();

    auto* dock = new QDockWidget(qz::N_("Eigenschaften"), this);
    dock->setObjectName(QStringLiteral("dpProperties"));
    // Without the closable feature the dock can be moved and floated but has no close button.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    FInspector = new qz::ObjectInspector;
    FInspector->setObjectName(QStringLiteral("Inspector"));
    FInspector->setMinimumWidth(300);
    dock->setWidget(FInspector);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    connect(FInspector, &qz::PropertyGrid::rowEdited, this,
        qz::guardedSlot(QString::fromLatin1(kContext), [this](const QString&) { AfterInspectorEdit(); }));

    lbStateLight = new QLabel;
    lbStateLight->setObjectName(QStringLiteral("lbStateLight"));
    lbCounts = new QLabel;
    lbCounts->setObjectName(QStringLiteral("lbCounts"));
    lbCounts->setMinimumWidth(220);
    lbFile = new QLabel;
    lbFile->setObjectName(QStringLiteral("lbFile"));
    lbFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(lbStateLight);
    statusBar()->addWidget(lbCounts);
    statusBar()->addWidget(lbFile, 1);
}

// The program's file date can be invalid; the parentheses in the title then stay empty.
void TFrmDbcEditor::UpdateTitle()
{
    const qz::ProgramVersionInfo info = qz::GetProgramVersionInfo();
    const QDateTime date = qz::ProgramFileDate();
    const QString dateText = date.isValid() ? qz::DateTimeToStr(qz::QDateTimeToDateTime(date)) : QString();
    setWindowTitle(
        qz::_("Travenor DBC - Editor") + qz::Format(qz::_(" - Version: %s (%s) BETA"), info.FileVersion, dateText));
}

// Title, counts and the tooltip of the state light are put together at run time from translated
// parts, so they are built again after a change of language.
void TFrmDbcEditor::AfterTranslate(bool)
{
    UpdateTitle();
    UpdateStatus();
}

// --- State

void TFrmDbcEditor::SetModified(bool modified)
{
    // Sets the flag and nothing else; the save button and the state light follow with the next
    // UpdateStatus, which the callers run afterwards.
    FStatus.Modified = modified;
}

void TFrmDbcEditor::UpdateStatus()
{
    lbCounts->setText(
        qz::Format(qz::_("Botschaften: %d Signale: %d"), FDBCFile->GetMessageCount(), FDBCFile->GetSignalCount()));
    lbFile->setText(FStatus.CurrentDBCFile);
    // Saving is offered only while there are changes; "save as" is not touched here and stays
    // available.
    actSave->setEnabled(FStatus.Modified);
    lbStateLight->setPixmap(DbcStateLight(FStatus.Modified));
    lbStateLight->setToolTip(FStatus.Modified ? qz::_("Geändert") : QString());
}

void TFrmDbcEditor::UpdatePreview()
{
    // Building the DBC text of a hidden preview would be wasted work; DoPreview makes it afresh
    // when the window is opened.
    if (!FFormLiveView || !FFormLiveView->isVisible())
        return;
    try {
        FFormLiveView->SetText(FDBCFile->ToString());
    } catch (const qz::Exception& e) {
        // A name that no DBC line can carry: the preview says why instead of the text.
        FFormLiveView->SetText(e.message());
    }
}

// The common end of an edit. A refill is needed when rows came or went, because the model keeps
// pointers and row positions from its last fill.
void TFrmDbcEditor::AfterChange(bool refill)
{
    if (refill)
        FillDbcTree();
    SetModified(true);
    UpdateStatus();
    UpdatePreview();
}

void TFrmDbcEditor::AfterInspectorEdit()
{
    // A value changed, not the structure: the row shows it again, and so do the other rows of the
    // inspector (ID and ID_Hex follow each other).
    FModel->RefreshObject(FInspectedItem);
    FInspector->refresh();
    SetModified(true);
    UpdateStatus();
    UpdatePreview();
}

void TFrmDbcEditor::FillDbcTree()
{
    // While the flag is set InspectFocused returns at once, so the selection signals of a model
    // reset do not change what the inspector shows.
    FFilling = true;
    const TDbcTreeItem inspected = FInspectedItem;
    FModel->Fill(FDBCFile.get());
    FFilling = false;
    // Everything opened, as long as that is a tree one can read: a database of tens of thousands
    // of signals opens with its messages closed ("Kompletten Baum aufklappen" opens them all).
    if (FModel->NodeCount() <= kExpandAllRows)
        FTree->expandAll();
    else
        FTree->expand(FModel->RootIndex());
    FitColumns();
    // The inspector keeps showing its object; its row is current again.
    if (!inspected.isNull()) {
        // The signal has to be tested first, because the item of a signal carries its message as
        // well. The index is invalid when a filter hides the row.
        const QModelIndex idx
            = FromSource(inspected.signal ? FModel->IndexOf(inspected.signal) : FModel->IndexOf(inspected.message));
        if (idx.isValid()) {
            FFilling = true;
            // NoUpdate moves the current row but selects nothing, and the flag keeps the inspector
            // from reacting to the move.
            FTree->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
            FFilling = false;
        }
    }
}

// The order matters: the inspector lets go of the property view before the view is destroyed.
// Forgetting the item as well makes the next focus on the same object build a new view instead of
// being skipped as already shown.
void TFrmDbcEditor::ClearInspector()
{
    FInspector->setObject(nullptr);
    FInspected.reset();
    FInspectedItem = {};
}

// Has to run again after every setModel, since the connections belong to the selection model that
// was replaced. Both signals are needed because selection and current row can change
// independently; when one click sends both, InspectFocused skips the second as the same item.
void TFrmDbcEditor::ConnectSelection()
{
    connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        qz::guardedSlot(
            QString::fromLatin1(kContext), [this](const QItemSelection&, const QItemSelection&) { InspectFocused(); }));
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        qz::guardedSlot(
            QString::fromLatin1(kContext), [this](const QModelIndex&, const QModelIndex&) { InspectFocused(); }));
}

void TFrmDbcEditor::FitColumns()
{
    // Every column, the names included, as wide as the rows around the visible ones need.
    for (int c = 0; c < TDbcTreeModel::ColumnCount; ++c)
        FTree->resizeColumnToContents(c);
}

void TFrmDbcEditor::SetFilter(const QString& text)
{
    const bool filtering = !text.isEmpty();
    // The models are swapped only when the text changes between empty and not empty. Typing "a"
    // puts the proxy in, going on to "ab" just sets a new pattern, and clearing the field gives
    // the tree its own model back.
    if (filtering != FFiltering) {
        FFiltering = filtering;
        // A new model resets the header to its default widths: the columns keep the widths they
        // had, the user's own included.
        QList<int> widths;
        for (int c = 0; c < TDbcTreeModel::ColumnCount; ++c)
            widths << FTree->columnWidth(c);
        // Without a source the idle proxy does not follow the fills of the model.
        FProxy->setSourceModel(filtering ? FModel : nullptr);
        // Fetched before setModel, because the view drops its pointer to the old selection model
        // there without deleting it.
        QItemSelectionModel* old = FTree->selectionModel();
        FTree->setModel(filtering ? static_cast<QAbstractItemModel*>(FProxy) : FModel);
        delete old; // the tree made a new one for the new model
        ConnectSelection();
        for (int c = 0; c < TDbcTreeModel::ColumnCount; ++c)
            FTree->setColumnWidth(c, widths[c]);
    }
    if (filtering)
        FProxy->setFilterFixedString(text);
    FTree->expandAll();
}

// While a filter is set the tree's indexes belong to the proxy. The model must be asked with its
// own indexes, so each index from the view passes through here first.
QModelIndex TFrmDbcEditor::ToSource(const QModelIndex& viewIndex) const
{
    return FFiltering ? FProxy->mapToSource(viewIndex) : viewIndex;
}

// The way back, for indexes from the model that go to the tree. The result is invalid when the
// filter hides the row, so callers check it before use.
QModelIndex TFrmDbcEditor::FromSource(const QModelIndex& sourceIndex) const
{
    return FFiltering ? FProxy->mapFromSource(sourceIndex) : sourceIndex;
}

// Takes over the document and destroys the old one in the move. The model, the status and the
// preview are brought up to date here, but not the records about dropped content: those are the
// caller's to set.
void TFrmDbcEditor::ReplaceDocument(std::unique_ptr<TDbcFile> doc, const QString& currentFile, bool modified)
{
    // The tree and the inspector refer to the old document: empty them first.
    ClearInspector();
    // Keeps the reset of the model from calling the inspector back for a row that is about to
    // vanish.
    FFilling = true;
    FModel->Clear();
    FFilling = false;
    FDBCFile = std::move(doc);
    FStatus.CurrentDBCFile = currentFile;
    FStatus.Modified = modified;
    // The temporary file survives only while it is the current file; opening another file or
    // starting a new document deletes it.
    if (!sameFile(FTempFile, currentFile))
        ReleaseTempFile();
    FillDbcTree();
    UpdateStatus();
    UpdatePreview();
}

// Removes the file only; its folder belongs to FTempDir and goes with that object.
void TFrmDbcEditor::ReleaseTempFile()
{
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
    FTempFile.clear();
}

// --- Public operations

bool TFrmDbcEditor::LoadDbc(const QString& AFilename)
{
    // Reads into a second document, which replaces the shown one only after the read has
    // succeeded.
    auto doc = std::make_unique<TDbcFile>();
    try {
        // Lives inside the try block, so the normal cursor is back before the error prompt opens.
        WaitCursor wait;
        doc->LoadFromFile(AFilename);
    } catch (const qz::Exception& e) {
        // Nothing changed: the document, the tree and the status stay as they were.
        qz::prompts().error(this, e.message());
        return false;
    }
    // Must be read before the move, after which doc is null.
    const bool dropped = doc->HasDroppedLines();
    ReplaceDocument(std::move(doc), AFilename, false);
    // A source that is not empty means that this file on disk holds entries the document lacks.
    // ConfirmDroppedContent asks on the strength of it; the list and the flag below belong to the
    // same record and start over with each file read.
    FDroppedSource = dropped ? QFileInfo(AFilename).absoluteFilePath() : QString();
    FWrittenWithoutDropped.clear();
    FSavedAsElsewhere = false;
    ShowReadReport(AFilename);
    return true;
}

void TFrmDbcEditor::ShowReadReport(const QString& path)
{
    // Kept beyond the report, because DoCheckStructure lists these lines again until the document
    // is saved or replaced.
    FReadIssueLines.clear();
    // An issue with a line above 0 gets its place in front, for example "Zeile 12: ..."; one
    // without a line is listed as plain text.
    for (const qzCanDbc::TDbcReadIssue& i : FDBCFile->ReadIssues())
        FReadIssueLines << (i.Line > 0 ? qz::_("Zeile %1: %2").arg(i.Line).arg(i.Text) : i.Text);
    // A copy, so that the sentence about dropped content added below appears in this report but
    // not in the structure check.
    QStringList lines = FReadIssueLines;
    if (FDBCFile->HasDroppedLines())
        lines << qz::_("Inhalte, die der DBC-Editor nicht bearbeiten kann (%1; %2 Zeilen), werden beim Speichern nicht "
                       "geschrieben.")
                     .arg(FDBCFile->DroppedItems().join(QStringLiteral(", ")))
                     .arg(FDBCFile->DroppedLineCount());
    if (FDBCFile->ReadIssues().isEmpty())
        return; // content the model does not hold alone is asked about when saving
    ShowMsgText(this,
        qz::_("Beim Lesen der Datei \"%1\" wurden Zeilen übergangen:").arg(QDir::toNativeSeparators(path)), lines);
}

// Takes over the content of a document the caller keeps: it is written to a temporary file and
// read back from there, so the editor works on a document of its own. Null is refused. On failure
// the shown document and the earlier temporary file stay.
bool TFrmDbcEditor::LoadDbc(TDbcFile* ADbcFile)
{
    if (!ADbcFile)
        return false;
    // The folder is made on first use and tried again when an earlier attempt failed; the test
    // below covers both cases.
    if (!FTempDir || !FTempDir->isValid())
        FTempDir = std::make_unique<QTemporaryDir>();
    if (!FTempDir->isValid()) {
        qz::prompts().error(
            this, qz::_("Der temporäre Ordner kann nicht angelegt werden: %1").arg(FTempDir->errorString()));
        return false;
    }
    QString path;
    {
        // This object only reserves a unique name. The block closes its handle before SaveToFile
        // writes to the path, and auto-remove is off because the file has to outlive the block.
        QTemporaryFile tmp(FTempDir->filePath(QStringLiteral("tmpXXXXXX.dbc")));
        tmp.setAutoRemove(false);
        if (!tmp.open()) {
            qz::prompts().error(
                this, qz::_("Die temporäre Datei kann nicht angelegt werden: %1").arg(tmp.errorString()));
            return false;
        }
        path = tmp.fileName();
    }
    // Remembered so that a failed load can put it back; the old file is deleted only after the new
    // one has been loaded.
    const QString previous = FTempFile;
    bool loaded = false;
    try {
        if (!ADbcFile->SaveToFile(path))
            throw qz::EWriteError(qz::_("Die DBC-Datei kann nicht geschrieben werden: %1").arg(path));
        FTempFile = path; // kept by ReplaceDocument: it is the current file
        loaded = LoadDbc(path);
    } catch (const qz::Exception& e) {
        qz::prompts().error(this, e.message());
    }
    // A failed read was already reported by the inner LoadDbc and a failed write by the catch, so
    // here only the new file is removed.
    if (!loaded) {
        QFile::remove(path);
        FTempFile = previous;
        return false;
    }
    if (!previous.isEmpty() && previous != path)
        QFile::remove(previous);
    // The document gets the name it had at the caller, while the current file in the status
    // remains the temporary one: a plain save writes to that.
    FDBCFile->SetFileName(ADbcFile->FileName());
    return true;
}

// Writes without asking and without touching the status. Failure can come as a false result or as
// an exception; both end as false, with the reason in error when the caller passed one.
bool TFrmDbcEditor::SaveDbc(const QString& AFilename, QString* error)
{
    try {
        if (FDBCFile->SaveToFile(AFilename))
            return true;
        if (error)
            *error = qz::_("Die Datei \"%1\" wurde nicht geschrieben.").arg(QDir::toNativeSeparators(AFilename));
    } catch (const qz::Exception& e) {
        if (error)
            *error = e.message();
    }
    return false;
}

void TFrmDbcEditor::ClearTree()
{
    FDroppedSource.clear();
    FWrittenWithoutDropped.clear();
    FSavedAsElsewhere = false;
    FReadIssueLines.clear();
    // The empty name matches no file, so this also deletes a temporary file still in use.
    ReplaceDocument(std::make_unique<TDbcFile>(), QString(), false);
}

bool TFrmDbcEditor::CheckDbcFile()
{
    // Judges the DBC text made from the document, whereas DoCheckStructure uses the overload that
    // works on the document itself and can correct it.
    return TDbcFile::CheckDbcFile(FDBCFile->ToString());
}

// Like the two methods below it changes only the document. The tree does not show the new entry
// until it is filled again, which the action does through AfterChange.
bool TFrmDbcEditor::AddDbcMsg()
{
    return FDBCFile->AddMessage(QStringLiteral("NewMessage"));
}

// Needs the focus on a message row; with the root, a switch or a signal focused nothing is added
// and the result is false.
bool TFrmDbcEditor::AddDbcSignal()
{
    const QModelIndex idx = FocusedSourceIndex();
    if (!idx.isValid() || FModel->Kind(idx) != TDbcTreeNodeKind::Message)
        return false;
    return FDBCFile->AddSignal(QStringLiteral("NewSignal"), FModel->Message(idx));
}

// What is added depends on the focused row: a message gets its switch signal, a switch row gets a
// multiplexed signal in the message above it. Any other row gives false.
bool TFrmDbcEditor::AddDbcSignalMultiplex()
{
    const QModelIndex idx = FocusedSourceIndex();
    if (!idx.isValid())
        return false;
    if (FModel->Kind(idx) == TDbcTreeNodeKind::Message) {
        TCanMessage* msg = FModel->Message(idx);
        // One switch is the limit for a message, and multiplexed signals already present refuse
        // the new one just as a switch does.
        if (msg->MultiplexSwitcherSignal() || msg->ContainsMultiplexSignals()) {
            qz::prompts().warning(this,
                qz::_("Botschaft enthält bereits ein MultiplexSwitcher-Signal (Multiplex \"M\")! Nur ein Signal von "
                      "diesem Typ erlaubt in einer Botschaft erlaubt."));
            return false;
        }
        return FDBCFile->AddSignalMultiplexSwitcher(QStringLiteral("NewMultiplexSignal"), msg);
    }
    if (FModel->Kind(idx) == TDbcTreeNodeKind::Switch && FModel->Kind(idx.parent()) == TDbcTreeNodeKind::Message)
        return FDBCFile->AddSignalMultiplexSwitcherValue(
            QStringLiteral("MultiplexVar"), FModel->Message(idx.parent()), 0);
    return false;
}

// Upload and the about box exclude each other: the first exists only inside a host program, the
// second only in the stand-alone window. The status bar is hidden when embedded, though
// UpdateStatus goes on filling its labels.
void TFrmDbcEditor::SetEmbeddedMode(bool Active)
{
    FEmbedded = Active;
    actAbout->setEnabled(!Active);
    actAbout->setVisible(!Active);
    actUpload->setEnabled(Active);
    actUpload->setVisible(Active);
    statusBar()->setVisible(!Active);
}

// Looks at the first argument only. A missing file or another extension is passed over silently;
// the case of the extension does not matter. The path is made absolute so that it stays right if
// the working directory changes later.
void TFrmDbcEditor::OpenCommandLineFile(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    const QFileInfo fi(arguments.first());
    if (fi.isFile() && fi.suffix().compare(QLatin1String("dbc"), Qt::CaseInsensitive) == 0)
        (void)LoadDbc(fi.absoluteFilePath()); // a failure is shown to the user
}

// Only the first path counts. The file and its type are tested before the question about unsaved
// changes, so a wrong file does not make the user save for nothing.
void TFrmDbcEditor::DropFiles(const QStringList& paths)
{
    if (paths.isEmpty() || !QFileInfo(paths.first()).isFile())
        return;
    const QString path = paths.first();
    if (QFileInfo(path).suffix().compare(QLatin1String("dbc"), Qt::CaseInsensitive) != 0) {
        qz::prompts().warning(
            this, qz::_("Falscher Dateityp! Es werden nur DBC-Dateien mit der Endung \".dbc\" unterstützt."));
        return;
    }
    if (!AskSaveChanges(qz::_("Änderungen wurden nicht gespeichert! Sollen die Änderungen gespeichert werden?")))
        return;
    (void)LoadDbc(path); // a failure is shown to the user
}

// --- Selection and inspector

QModelIndex TFrmDbcEditor::FocusedSourceIndex() const
{
    const QModelIndex current = FTree->currentIndex();
    // The current cell can be in any column, but the rows below a message or switch hang on column
    // 0, so the index is moved there before it is used.
    return current.isValid() ? ToSource(current.siblingAtColumn(0)) : QModelIndex();
}

TDbcTreeItem TFrmDbcEditor::FocusedItem() const
{
    return FModel->Item(FocusedSourceIndex());
}

// Replaces the selection and moves the current row, which brings the object into the inspector.
// False when no row shows it or the filter hides it.
bool TFrmDbcEditor::SelectIndex(const QModelIndex& sourceIndex)
{
    const QModelIndex idx = FromSource(sourceIndex);
    if (!idx.isValid())
        return false;
    FTree->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

bool TFrmDbcEditor::AddIndexToSelection(const QModelIndex& sourceIndex)
{
    const QModelIndex idx = FromSource(sourceIndex);
    if (!idx.isValid())
        return false;
    // The current row stays where it is, and with it the object in the inspector.
    FTree->selectionModel()->select(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

// Null stands for the root row; a message without a row of its own gives false.
bool TFrmDbcEditor::SelectObject(TCanMessage* msg)
{
    return SelectIndex(msg ? FModel->IndexOf(msg) : FModel->RootIndex());
}

bool TFrmDbcEditor::SelectObject(TCanSignal* sig)
{
    return SelectIndex(sig ? FModel->IndexOf(sig) : FModel->RootIndex());
}

// Without this overload a literal nullptr would fit the message and the signal version equally
// well and not compile.
bool TFrmDbcEditor::SelectObject(std::nullptr_t)
{
    return SelectIndex(FModel->RootIndex());
}

bool TFrmDbcEditor::AddToSelection(TCanMessage* msg)
{
    return AddIndexToSelection(FModel->IndexOf(msg));
}

bool TFrmDbcEditor::AddToSelection(TCanSignal* sig)
{
    return AddIndexToSelection(FModel->IndexOf(sig));
}

void TFrmDbcEditor::InspectFocused()
{
    if (FFilling)
        return;
    const TDbcTreeItem item = FocusedItem();
    // The root has no object, so the inspector keeps the last one while the root is focused. The
    // same item again is skipped, which spares building the view a second time.
    if (item.isNull() || item == FInspectedItem)
        return;
    std::unique_ptr<QObject> view
        = item.signal ? qzCanDbc::MakeProperties(item.signal) : qzCanDbc::MakeProperties(item.message);
    // The inspector takes the new view before the assignment below destroys the old one, so it
    // holds no deleted object in between.
    FInspector->setObject(view.get());
    FInspected = std::move(view);
    FInspectedItem = item;
    // Rows are addressed by property name, which is not translated; only the captions below are.
    for (const char* hidden : { "IsMultiplexed", "IsMultiplexerSwitch", "IsMultiplexerSwitchValue" })
        FInspector->setRowHidden(QString::fromLatin1(hidden), true);
    FInspector->setRowCaption(QStringLiteral("Length"), qz::_("Länge"));
    FInspector->setRowCaption(QStringLiteral("Comment"), qz::_("Kommentar"));
    FInspector->setRowCaption(QStringLiteral("YUnit"), qz::_("Einheit"));
    FInspector->setRowCaption(QStringLiteral("MultiplexerSwitchValue"), QStringLiteral("Multiplex-Index"));
    FInspector->setRowCaption(QStringLiteral("ID_Hex"), QStringLiteral("ID in Hex."));
}

// --- Actions

bool TFrmDbcEditor::AskSaveChanges(const QString& question)
{
    // True tells the caller that it may replace the document: there was nothing to save, the user
    // declined, or the save succeeded.
    if (!FStatus.Modified)
        return true;
    // Cancel, which closing the box (Escape) answers, keeps the document as it is.
    switch (qz::prompts().question(this, QString(), question, qz::pbYes | qz::pbNo | qz::pbCancel, qz::pbYes)) {
    case qz::pbNo:
        return true;
    case qz::pbYes:
        // Saving asks for a file name when the document has none; when that is cancelled or
        // saving fails, the changes stay and nothing is replaced.
        return DoSave();
    default:
        return false;
    }
}

void TFrmDbcEditor::DoNew()
{
    if (!AskSaveChanges(qz::_("Sollen die Änderungen gespeichert werden?")))
        return;
    ClearTree();
}

void TFrmDbcEditor::DoOpen()
{
    const QString dir = FStatus.CurrentDBCFile.isEmpty() ? QString() : QFileInfo(FStatus.CurrentDBCFile).absolutePath();
    const QString path = qz::prompts().openFileName(this, qz::_("DBC-Datei laden"), dir, dbcFilter());
    if (path.isEmpty())
        return;
    // Asked only after a file was chosen, so cancelling the file dialog raises no question about
    // saving.
    if (!AskSaveChanges(qz::_("Änderungen wurden nicht gespeichert! Sollen die Änderungen gespeichert werden?")))
        return;
    (void)LoadDbc(path); // a failure is shown to the user
}

// Guards entries the document could not take in from its file. Suppose a.dbc was read with such
// entries: saving over it asks, and so does the first save as b.dbc. After that b.dbc is written
// without asking, while writing over a.dbc asks again.
bool TFrmDbcEditor::ConfirmDroppedContent(const QString& path)
{
    if (FDroppedSource.isEmpty() || !FDBCFile->HasDroppedLines())
        return true;
    // Saved under another name, the document is that file now and its entries are gone from it:
    // only writing over the file it was read from still loses them.
    if (FSavedAsElsewhere && !sameFile(path, FDroppedSource))
        return true;
    for (const QString& written : FWrittenWithoutDropped)
        if (sameFile(path, written))
            return true; // asked before it was written
    const QString text = qz::_("Die Datei \"%1\" enthält Einträge, die der DBC-Editor nicht bearbeiten kann (%2). "
                               "In \"%3\" werden sie nicht geschrieben und gehen verloren.\n\nTrotzdem speichern?")
                             .arg(QDir::toNativeSeparators(FDroppedSource),
                                 FDBCFile->DroppedItems().join(QStringLiteral(", ")), QDir::toNativeSeparators(path));
    // No is the default, so a quick Enter leaves the file as it is.
    return qz::prompts().question(this, QString(), text, qz::pbYes | qz::pbNo, qz::pbNo) == qz::pbYes;
}

void TFrmDbcEditor::NoteWritten(const QString& path)
{
    if (FDroppedSource.isEmpty())
        return;
    // The source has been overwritten, so there is nothing more to lose and the whole record is
    // reset.
    if (sameFile(path, FDroppedSource)) {
        FDroppedSource.clear(); // the file now holds what the model holds
        FWrittenWithoutDropped.clear();
        FSavedAsElsewhere = false;
    } else {
        // Also reached by a JSON export. Later writes to that path are not asked about again, but
        // saving over the source still is.
        FWrittenWithoutDropped << QFileInfo(path).absoluteFilePath();
    }
}

// The order is fixed: ask, write, then record. A refusal gives false without a message, a failed
// write shows failText with the reason. Modified flag and current file are left to the callers,
// which treat them differently.
bool TFrmDbcEditor::SaveTo(const QString& path, const QString& failText)
{
    if (!ConfirmDroppedContent(path))
        return false;
    QString error;
    if (!SaveDbc(path, &error)) {
        qz::prompts().error(this, failText + QStringLiteral("\n") + error);
        return false;
    }
    NoteWritten(path);
    FReadIssueLines.clear(); // the file holds the document now
    return true;
}

bool TFrmDbcEditor::DoSave()
{
    // A document without a name, or one whose file has disappeared, goes to the file dialog
    // instead of being written to the old path.
    if (FStatus.CurrentDBCFile.trimmed().isEmpty() || !QFileInfo(FStatus.CurrentDBCFile).isFile())
        return DoSaveAs();
    const bool ok = SaveTo(FStatus.CurrentDBCFile, qz::_("Speichern der DBC-Datei fehlgeschlagen!"));
    if (ok)
        SetModified(false);
    UpdateStatus();
    return ok;
}

bool TFrmDbcEditor::DoSaveAs()
{
    const QString dir = FStatus.CurrentDBCFile.isEmpty() ? QString() : QFileInfo(FStatus.CurrentDBCFile).absolutePath();
    const QString path = qz::prompts().saveFileNameWithSuffix(
        this, qz::_("Speichern unter..."), dir, dbcFilter(), QStringLiteral("dbc"));
    if (path.isEmpty())
        return false;
    if (!SaveTo(path, qz::_("Speichern der DBC-Datei fehlgeschlagen!")))
        return false;
    // Changed only after the write has succeeded, so a failed attempt keeps the old name and the
    // modified flag.
    FStatus.CurrentDBCFile = path;
    if (!FDroppedSource.isEmpty())
        FSavedAsElsewhere = true; // NoteWritten has cleared the source when it was written over
    // When the document came from a temporary file and now has a real one, the temporary file is
    // no longer needed.
    if (!sameFile(FTempFile, path))
        ReleaseTempFile();
    SetModified(false);
    UpdateStatus();
    return true;
}

void TFrmDbcEditor::DoUpload()
{
    // Without a handler there is no one to receive the file, and nothing is saved either.
    if (!FDbcUploadNotify)
        return;
    const QString failText = qz::_("Speichern der DBC-Datei fehlgeschlagen! Schreiben auf Gerät nicht möglich.");
    // Three cases lead to a file that matches the document: no name asks for one, changes or a
    // vanished file are written to the known path, and an unchanged file is used as it is. Unlike
    // DoSave, a vanished file is written again without a dialog.
    if (FStatus.CurrentDBCFile.trimmed().isEmpty()) {
        // Never saved: the handler needs a file, so the user names one first.
        if (!DoSaveAs()) {
            qz::prompts().error(this, failText);
            return;
        }
    } else if (FStatus.Modified || !QFileInfo(FStatus.CurrentDBCFile).isFile()) {
        if (!SaveTo(FStatus.CurrentDBCFile, failText))
            return;
        SetModified(false);
        UpdateStatus();
    }
    // The handler gets a path and not the document, which is why the file had to be brought up to
    // date first.
    FDbcUploadNotify(FStatus.CurrentDBCFile);
}

void TFrmDbcEditor::DoDelete()
{
    // Gives one index for each selected row, where the plain list of selected indexes would hold
    // one for every column.
    const QModelIndexList rows = FTree->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    // Everything is gathered before anything is freed: a signal below a deleted message goes
    // with its message and is not looked at again.
    QList<TCanMessage*> messages;
    QList<QPair<TCanSignal*, TCanMessage*>> signalsOfMessages;
    for (const QModelIndex& viewIdx : rows) {
        const TDbcTreeItem item = FModel->Item(ToSource(viewIdx));
        if (item.signal)
            signalsOfMessages << qMakePair(item.signal, item.message);
        else if (item.message)
            messages << item.message;
    }
    // Only now, because clearing the model makes the gathered indexes invalid; from here on the
    // object pointers alone are used.
    ClearInspector();
    FFilling = true;
    FModel->Clear();
    FFilling = false;
    QSet<TCanMessage*> deleted;
    bool changed = false;
    for (int i = int(messages.size()) - 1; i >= 0; --i) {
        if (FDBCFile->DeleteItem(messages[i])) {
            deleted.insert(messages[i]);
            changed = true;
        }
    }
    for (const auto& [sig, msg] : signalsOfMessages) {
        // With a message and one of its signals both selected, the signal is already gone here.
        // Its message pointer is only looked up in the set, never followed.
        if (deleted.contains(msg))
            continue;
        if (FDBCFile->DeleteItem(sig))
            changed = true;
    }
    // Needed even when nothing was deleted, since the model was cleared above.
    FillDbcTree();
    if (changed)
        SetModified(true);
    UpdateStatus();
    UpdatePreview();
}

void TFrmDbcEditor::DoPreview()
{
    if (FFormLiveView->isVisible()) {
        FFormLiveView->hide();
        return;
    }
    // The text is made before the window appears, because changes made while it was hidden did not
    // reach it.
    FFormLiveView->SetText(FDBCFile->ToString());
    FFormLiveView->show();
    FFormLiveView->raise();
    FFormLiveView->activateWindow();
}

// Checks in two stages. The first works on the document and can correct it; only when it has
// nothing to report does the second test the DBC text. The file counts as OK when that passes too
// and the last read left no lines out.
void TFrmDbcEditor::DoCheckStructure()
{
    if (FDBCFile->CanNode()->Count() == 0) {
        qz::prompts().warning(this, qz::_("Keine DBC-Datei geladen oder Datei enthält keine Botschaften!"));
        return;
    }
    QStringList lines;
    bool changed = false;
    // False can mean corrections as well as errors, so the tree is filled again before the
    // findings are shown; the modified flag is set only if something changed.
    if (!TDbcFile::CheckDbcFile(FDBCFile.get(), lines, changed)) {
        FillDbcTree();
        if (changed)
            SetModified(true);
        UpdateStatus();
        UpdatePreview();
        ShowMsgText(
            this, qz::_("Die Struktur der DBC-Datei ist fehlerhaft oder es wurden Korrekturen gemacht:"), lines);
        return;
    }
    QStringList reasons;
    const bool libraryOk = TqzCanTools::CheckDbcText(FDBCFile.get(), &reasons);
    if (libraryOk && FReadIssueLines.isEmpty()) {
        qz::prompts().information(this, qz::_("DBC-Datei OK! DBC kann auf das Gerät geschrieben werden."));
        return;
    }
    QString text = qz::_("DBC-Datei ist fehlerhaft! Bitte Struktur prüfen bevor Datei auf das Gerät geschrieben wird.");
    constexpr int shown = 20;
    // Adds one block with at most 20 lines and nothing for an empty list. With 23 reasons the
    // first 20 appear, followed by "... und 3 weitere".
    const auto list = [&text](const QString& heading, const QStringList& lines) {
        if (lines.isEmpty())
            return;
        text += QStringLiteral("\n\n") + heading + QStringLiteral("\n")
            + QStringList(lines.mid(0, shown)).join(QLatin1Char('\n'));
        if (lines.size() > shown)
            text += QStringLiteral("\n") + qz::_("... und %1 weitere").arg(lines.size() - shown);
    };
    // What the read of the file left out is missing from the document, so the file is not OK.
    list(qz::_("Beim Lesen der Datei übergangen:"), FReadIssueLines);
    // The places are those of the DBC text the preview shows.
    list(qz::_("Gefunden (Zeilen und Spalten der DBC-Vorschau):"), reasons);
    qz::prompts().error(this, text);
}

void TFrmDbcEditor::DoCollapseAll()
{
    const QModelIndex root = FromSource(FModel->RootIndex());
    FTree->collapseAll();
    // The root is opened again, otherwise the collapsed tree would show a single row and no
    // messages.
    if (root.isValid())
        FTree->expand(root);
}

void TFrmDbcEditor::DoAbout()
{
    TqzAboutDialog dlg;
    dlg.Execute(this);
}

void TFrmDbcEditor::DoJsonExport()
{
    const QString path = qz::prompts().saveFileNameWithSuffix(
        this, qz::_("Export nach JSON"), QString(), jsonFilter(), QStringLiteral("json"));
    // An export lacks the dropped entries just as a save does, so the same question comes first.
    if (path.isEmpty() || !ConfirmDroppedContent(path))
        return;
    if (!FDBCFile->SaveToJSONFile(path))
        throw qz::EWriteError(qz::_("Die Datei \"%1\" wurde nicht geschrieben.").arg(QDir::toNativeSeparators(path)));
    // Current file and modified flag stay as they were: an export does not count as saving the DBC
    // file.
    NoteWritten(path);
}

void TFrmDbcEditor::DoJsonImport()
{
    const QString path = qz::prompts().openFileName(this, qz::_("Load from JSON"), QString(), jsonFilter());
    if (path.isEmpty())
        return;
    if (!AskSaveChanges(qz::_("Änderungen wurden nicht gespeichert! Sollen die Änderungen gespeichert werden?")))
        return;
    auto doc = std::make_unique<TDbcFile>();
    // Thrown before anything is reset, so the shown document and its records remain.
    if (!doc->LoadFromJSONFile(path))
        throw qz::EFileError(qz::_("Die Datei \"%1\" gibt es nicht.").arg(QDir::toNativeSeparators(path)));
    // Not a DBC file of its own yet: saving asks for a name.
    FDroppedSource.clear();
    // These records describe the file of the old document and would raise false questions and
    // findings for the imported one.
    FWrittenWithoutDropped.clear();
    FSavedAsElsewhere = false;
    FReadIssueLines.clear();
    // Marked as modified with no file name, so Save is enabled and leads to the file dialog.
    ReplaceDocument(std::move(doc), QString(), true);
}

// --- Window events

void TFrmDbcEditor::closeEvent(QCloseEvent* e)
{
    // Unlike AskSaveChanges this question offers no saving: Yes closes and drops the changes,
    // while No, the default, keeps the window open.
    if (FStatus.Modified) {
        const QString text = qz::_("Änderung an der DBC-Konfiguration wurden nicht gespeichert!")
            + QStringLiteral("\n\n") + qz::_("Soll das Programm wirklich beendet werden?");
        if (qz::prompts().question(this, QString(), text, qz::pbYes | qz::pbNo, qz::pbNo) != qz::pbYes) {
            e->ignore();
            return;
        }
    }
    // The preview is a window of its own, so it is closed along with the editor.
    FFormLiveView->close();
    e->accept();
}

// Anything with URLs is let in; the type is judged after the drop, where DropFiles can tell the
// user what is wrong.
void TFrmDbcEditor::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TFrmDbcEditor::dropEvent(QDropEvent* e)
{
    QStringList paths;
    // URLs that are not local files are left out; if none remains, DropFiles returns without a
    // message.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    // Accepted before the files are handled, because DropFiles can open modal prompts.
    e->acceptProposedAction();
    // An event handler is no connected slot, so the guard the actions get from guardedSlot is
    // called directly here.
    qz::guarded(QString::fromLatin1(kContext), [&] { DropFiles(paths); });
}
