/*
 * Docks one document form at a time into the window's area and lends its actions to the window's
 * bars. ShowDocument either re-targets the form already shown or closes it and docks another. Each
 * merge first undoes the previous one from the recorded lists, so those lists must match what was
 * really added or hidden.
 */
#include "shell/vrkDocumentHost.h"

#include "base/gui/qzBaseDocumentForm.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The wait cursor while a document changes.
struct WaitCursor {
    // Override cursors stack: when ShowDocument calls CloseActiveDocument two are set, and each
    // destructor takes back its own on every return path.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

TvrkDocumentHost::TvrkDocumentHost(QWidget* area, QMenuBar* menuBar, QToolBar* barEditor, QObject* parent)
    : QObject(parent)
    , FArea(area)
    , FMenuBar(menuBar)
    , FBarEditor(barEditor)
{
    // ShowDocument and CloseActiveDocument use the area's layout without a null test, so one must
    // exist from here on.
    if (FArea && !FArea->layout()) {
        auto* layout = new QVBoxLayout(FArea);
        layout->setContentsMargins(0, 0, 0, 0);
    }
}

TvrkDocumentHost::~TvrkDocumentHost() = default;

bool TvrkDocumentHost::ShowDocument(TBaseDocumentForm* Form, QObject* EditObject, const QString& ExtraQuery)
{
    if (!Form)
        return CloseActiveDocument();
    WaitCursor wait;
    if (Form == FActive && Form->isVisible()) {
        // The same document with another object: it stays docked. It is asked first, while its
        // edits are still there (hiding frees its settings form).
        if (!Form->CanClose())
            return false;
        Form->SaveLayout();
        Form->BeforeHide();
        Form->SetEditObject(EditObject);
        Form->SetExtraQuery(ExtraQuery);
        Form->BeforeShow();
        Form->LoadLayout();
        MergeDocumentToolbars();
        return true;
    }
    // Nothing in the new form has been touched yet, so a refusal leaves both documents as they
    // were.
    if (!CloseActiveDocument())
        return false;
    // The form stays hidden until its object is set and its layout loaded, so it does not appear
    // with its previous state.
    Form->hide();
    Form->setParent(FArea);
    if (FArea)
        FArea->layout()->addWidget(Form);
    FActive = Form;
    Form->SetEditObject(EditObject);
    Form->SetExtraQuery(ExtraQuery);
    Form->BeforeShow();
    Form->LoadLayout();
    Form->show();
    MergeDocumentToolbars();
    return true;
}

bool TvrkDocumentHost::CloseActiveDocument()
{
    if (!FActive)
        return true;
    WaitCursor wait;
    TBaseDocumentForm* doc = FActive;
    if (!doc->CanClose())
        return false;
    doc->SaveLayout();
    doc->BeforeHide();
    // The bars are given back while the form is still active, so that no action of it remains in
    // the window after it is undocked.
    unmerge();
    updateBarEditor();
    doc->hide();
    doc->SetEditObject(nullptr);
    if (FArea)
        FArea->layout()->removeWidget(doc);
    // Without a parent the form is no longer deleted together with the area; the host does not
    // delete it either.
    doc->setParent(nullptr);
    FActive = nullptr;
    return true;
}

void TvrkDocumentHost::unmerge()
{
    // Actions deleted since the merge have become null and are skipped. removeAction only takes an
    // action off the bar; it does not delete it.
    if (FBarEditor)
        for (const QPointer<QAction>& a : std::as_const(FMergedActions))
            if (a)
                FBarEditor->removeAction(a);
    if (FMenuBar)
        for (const QPointer<QAction>& a : std::as_const(FMergedMenus))
            if (a)
                FMenuBar->removeAction(a);
    for (const QPointer<QToolBar>& bar : std::as_const(FHiddenBars))
        if (bar)
            bar->show();
    FMergedActions.clear();
    FMergedMenus.clear();
    FHiddenBars.clear();
}

void TvrkDocumentHost::updateBarEditor()
{
    if (FBarEditor)
        FBarEditor->setVisible(!FBarEditor->actions().isEmpty());
}

void TvrkDocumentHost::MergeDocumentToolbars()
{
    unmerge();
    if (FActive) {
        // An unset function counts as false; calling it without the test would throw.
        const bool all = MergeAllToolbars && MergeAllToolbars();
        if (all && FBarEditor) {
            for (QToolBar* bar : FActive->GetBarManager()) {
                for (QAction* a : bar->actions()) {
                    // The action is shared, not moved: it also stays in the document's own bar,
                    // which unmerge only has to show again.
                    FBarEditor->addAction(a);
                    FMergedActions << a;
                }
                bar->hide();
                FHiddenBars << bar;
            }
        } else if (FMenuBar) {
            if (auto* docMenu = FActive->findChild<QMenuBar*>()) {
                for (QAction* a : docMenu->actions()) {
                    FMenuBar->addAction(a);
                    FMergedMenus << a;
                }
                docMenu->hide();
            }
        }
    }
    updateBarEditor();
}

void TvrkDocumentHost::UpdateDocumentBarItems()
{
    if (FActive)
        FActive->UpdateBarItems();
}
