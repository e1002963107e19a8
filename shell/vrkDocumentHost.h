#pragma once

// The document area of the main window: it holds at most one document (TBaseDocumentForm) at a
// time, runs the document's hooks in their order when it is shown, re-targeted or closed, and
// merges the document's bars into the window:
//   show B while A is shown:   A: CanClose, SaveLayout, BeforeHide;  B: BeforeShow, LoadLayout,
//                              shown, bars merged
//   same document, new object: CanClose, SaveLayout, BeforeHide, then the new object, BeforeShow,
//                              LoadLayout, bars merged (it stays docked)
// A document that answers CanClose false stays where it is, with its object and its edits.
//
// Merging: with MergeAllToolbars (a setting) every action of the document's toolbars is shown in
// the window's "Editor" bar instead (which is visible exactly while it has actions); without it
// only a menu bar of the document is merged into the window's menu bar.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenuBar;
class QToolBar;
class QWidget;
class TBaseDocumentForm;

class TvrkDocumentHost : public QObject {
    Q_OBJECT
public:
    // area: the widget documents fill (not owned); menuBar and barEditor: the window's (not owned).
    TvrkDocumentHost(QWidget* area, QMenuBar* menuBar, QToolBar* barEditor, QObject* parent = nullptr);
    ~TvrkDocumentHost() override;

    TBaseDocumentForm* ActiveDocument() const { return FActive; }
    // Without a form: CloseActiveDocument. False when the active document refused to close (it
    // stays shown as it was).
    bool ShowDocument(TBaseDocumentForm* Form, QObject* EditObject, const QString& ExtraQuery);
    // True when no document is active afterwards.
    bool CloseActiveDocument();
    void MergeDocumentToolbars();
    void UpdateDocumentBarItems();

    // Whether all toolbars are merged (the setting MergeAllToolbars); read at each merge.
    std::function<bool()> MergeAllToolbars;

private:
    void unmerge();
    void updateBarEditor();

    QPointer<QWidget> FArea;
    QPointer<QMenuBar> FMenuBar;
    QPointer<QToolBar> FBarEditor;
    QPointer<TBaseDocumentForm> FActive; // not owned
    // What the last merge added (to undo it) and the bars it hid.
    QList<QPointer<QAction>> FMergedActions;
    QList<QPointer<QAction>> FMergedMenus;
    QList<QPointer<QToolBar>> FHiddenBars;
};
