#pragma once

// Base of the documents that the main window shows, one at a time, in its central area (device
// editor, app editor, cloud views, data archive). It holds the object being edited, the hooks the
// main window calls when it shows or hides the document, the toolbar merge switches, and saves
// and loads the document's docking layout ("desktop") as an INI file named after the form.
//
// The docking layout is that of DockingManager, a QMainWindow inside the document (its docks and
// toolbars need stable object names). The toolbars to merge into the main window are the
// document's QToolBars (GetBarManager).

#include "base/localize/gui/qzLocalizedForm.h"

#include <QList>
#include <QPointer>

#include <functional>

#include <QMainWindow>
class QToolBar;

class TBaseDocumentForm : public TLocalizedForm {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TBaseDocumentForm* Sender)>;

    explicit TBaseDocumentForm(QWidget* AOwner = nullptr);
    ~TBaseDocumentForm() override;

    QObject* EditObject() const { return FEditObject; }
    // Not owned.
    virtual void SetEditObject(QObject* Value);
    QString ExtraQuery() const { return FExtraQuery; }
    void SetExtraQuery(const QString& v) { FExtraQuery = v; }
    QWidget* OwnerForm() const { return FOwnerForm; }
    void SetOwnerForm(QWidget* v) { FOwnerForm = v; }
    QMainWindow* DockingManager() const { return FDockingManager; }
    void SetDockingManager(QMainWindow* v) { FDockingManager = v; }
    // The folder of the layout files.
    QString SettingsPath() const { return FSettingsPath; }
    void SetSettingsPath(const QString& v) { FSettingsPath = v; }
    bool SaveDesktopOnHide() const { return FSaveDesktopOnHide; }
    void SetSaveDesktopOnHide(bool v) { FSaveDesktopOnHide = v; }
    bool LoadDesktopOnShow() const { return FLoadDesktopOnShow; }
    void SetLoadDesktopOnShow(bool v) { FLoadDesktopOnShow = v; }
    bool BarManagerAllowMerge() const { return FBarManagerAllowMerge; }
    void SetBarManagerAllowMerge(bool v) { FBarManagerAllowMerge = v; }
    bool BarManagerCopyBars() const { return FBarManagerCopyBars; }
    void SetBarManagerCopyBars(bool v) { FBarManagerCopyBars = v; }
    bool RefreshContentFlag() const { return FRefreshContent; }
    void SetRefreshContentFlag(bool v) { FRefreshContent = v; }

    // Raised when no saved layout exists.
    TNotifyEvent OnShowDefaultDesktop;

    virtual bool RefreshContent();
    virtual void ContentRefreshed();
    // The toolbars of this form: its own, else those of the first child control (depth first, in
    // control order) that has toolbars; empty when there are none.
    virtual QList<QToolBar*> GetBarManager();
    virtual void BeforeShow();
    virtual bool CanClose();
    virtual void BeforeHide();
    virtual void UpdateBarItems();
    virtual void SaveLayout();
    virtual void LoadLayout();
    // The form's object name + ".ini".
    virtual QString GetDesktopFilename();
    // With a settings path and a docking manager: saves the layout to the desktop file (EFileError
    // when it cannot be written).
    virtual void SaveDefaultDesktop();
    // With a settings path and a docking manager: loads the desktop file and fires "desktop" /
    // "loaded"; without the file (or with one whose layout does not fit) raises
    // OnShowDefaultDesktop.
    virtual void LoadDefaultDesktop();

    // SettingsPath joined with GetDesktopFilename().
    QString DesktopFilePath();

private:
    QPointer<QWidget> FOwnerForm; // not owned
    QPointer<QObject> FEditObject; // not owned
    bool FRefreshContent = false;
    bool FInternalRefreshContent = false;
    bool FBarManagerAllowMerge = true;
    bool FBarManagerCopyBars = true;
    QString FExtraQuery;
    bool FLoadDesktopOnShow = true;
    QPointer<QMainWindow> FDockingManager; // not owned
    bool FSaveDesktopOnHide = true;
    QString FSettingsPath;
};
