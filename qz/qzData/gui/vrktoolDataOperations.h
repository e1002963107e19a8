#pragma once

// The tool window "Datenoperationen": every registered data-file operation, one row each; files
// dropped on a row (our recorded-file drag payload) are handed to that row's operation, which runs
// at once. The settings button opens the focused operation's settings when it has any.

#include "base/gui/vrkToolWindow.h"

#include <QStringList>

class QAction;
class QMimeData;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class TqzDataFileOperation;

class TFormToolDataOperations : public TvrkToolWindow {
    Q_OBJECT
public:
    explicit TFormToolDataOperations(QWidget* AOwner = nullptr);
    ~TFormToolDataOperations() override;

    void FillOperationTree();
    // After a language switch the operations are listed by their names in the new language.
    void AfterTranslate(bool initial) override;
    // The operation of a row (null for none).
    static TqzDataFileOperation* RowOperation(const QTreeWidgetItem* item);
    // Runs the row's operation on the files; its ErrorText in an error box when it fails.
    void RunOnFiles(QTreeWidgetItem* item, const QStringList& Files);
    // What a drag over the tree and a drop at a point of its viewport do: only our recorded-file
    // payload is accepted; a drop outside every row does nothing.
    static bool AcceptsDrag(const QMimeData* Data);
    void DropAt(const QPoint& ViewportPos, const QMimeData* Data);

    QTreeWidget& Tree() { return *treeOperations; }
    QAction* ShowDataOperationDlgAction() const { return acShowDataOperationDlg; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FocusedNodeChanged();

    QTreeWidget* treeOperations = nullptr; // children of the window
    QAction* acShowDataOperationDlg = nullptr;
};
