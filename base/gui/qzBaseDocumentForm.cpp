/*
 * Restores a document's docking layout when it is shown, stores it when it is hidden, and finds
 * the toolbars that can be merged. BeforeShow and BeforeHide lead to LoadDefaultDesktop and
 * SaveDefaultDesktop, each behind its own switch, and both take the file from DesktopFilePath.
 * FSettingsPath and FDockingManager must therefore be set before the first show, or no layout is
 * loaded.
 */
#include "base/gui/qzBaseDocumentForm.h"

#include "base/gui/qzGuiConsts.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <QToolBar>

using namespace qz::gui;

TBaseDocumentForm::TBaseDocumentForm(QWidget* AOwner)
    : TLocalizedForm(AOwner)
{
}

TBaseDocumentForm::~TBaseDocumentForm() = default;

void TBaseDocumentForm::SetEditObject(QObject* Value)
{
    // Held through a QPointer, so EditObject() turns null by itself once the object is deleted.
    FEditObject = Value;
}

bool TBaseDocumentForm::RefreshContent()
{
    return FInternalRefreshContent;
}

void TBaseDocumentForm::ContentRefreshed()
{
    FInternalRefreshContent = false;
}

namespace {

QList<QToolBar*> directToolBars(const QWidget* w)
{
    return w->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
}

// Depth first through the child widgets in their order.
QList<QToolBar*> firstToolBars(const QWidget* w)
{
    for (QObject* child : w->children()) {
        auto* cw = qobject_cast<QWidget*>(child);
        if (!cw || qobject_cast<QToolBar*>(cw))
            continue;
        // A child's own bars come before those of its descendants, and its whole subtree before
        // the next sibling: bars nested two levels inside the first child win over bars placed
        // directly in the second.
        QList<QToolBar*> bars = directToolBars(cw);
        if (!bars.isEmpty())
            return bars;
        bars = firstToolBars(cw);
        if (!bars.isEmpty())
            return bars;
    }
    return {};
}

} // namespace

QList<QToolBar*> TBaseDocumentForm::GetBarManager()
{
    QList<QToolBar*> bars = directToolBars(this);
    return bars.isEmpty() ? firstToolBars(this) : bars;
}

void TBaseDocumentForm::BeforeShow()
{
    if (FLoadDesktopOnShow)
        LoadDefaultDesktop();
}

bool TBaseDocumentForm::CanClose()
{
    return true;
}

void TBaseDocumentForm::BeforeHide()
{
    // A failed save throws EFileError, which leaves through here to the caller of BeforeHide.
    if (FSaveDesktopOnHide)
        SaveDefaultDesktop();
}

void TBaseDocumentForm::UpdateBarItems() { }

void TBaseDocumentForm::SaveLayout() { }

void TBaseDocumentForm::LoadLayout() { }

QString TBaseDocumentForm::GetDesktopFilename()
{
    // Two forms with the same object name and settings folder share one file and overwrite each
    // other's layout.
    return objectName() + QString::fromLatin1(kDesktopFileExt);
}

QString TBaseDocumentForm::DesktopFilePath()
{
    return QDir(FSettingsPath).filePath(GetDesktopFilename());
}

void TBaseDocumentForm::SaveDefaultDesktop()
{
    if (FSettingsPath.isEmpty() || !FDockingManager)
        return;
    const QString file = DesktopFilePath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings ini(file, QSettings::IniFormat);
    ini.clear();
    ini.beginGroup(QString::fromLatin1(kLayoutGroup));
    ini.setValue(QString::fromLatin1(kLayoutVersionKey), kLayoutVersion);
    ini.setValue(QString::fromLatin1(kLayoutStateKey), FDockingManager->saveState(kLayoutVersion));
    ini.endGroup();
    // Forces the write now; left to the destructor, a write error would come after the status
    // check and go unnoticed.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw qz::EFileError(qz::_("Das Layout konnte nicht in \"%1\" gespeichert werden.").arg(file));
}

void TBaseDocumentForm::LoadDefaultDesktop()
{
    // This return also skips the fallback: without a path or a docking manager,
    // OnShowDefaultDesktop is not raised.
    if (FSettingsPath.isEmpty() || !FDockingManager)
        return;
    const QString file = DesktopFilePath();
    bool loaded = false;
    if (QFileInfo::exists(file)) {
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup(QString::fromLatin1(kLayoutGroup));
        const QByteArray state = ini.value(QString::fromLatin1(kLayoutStateKey)).toByteArray();
        // restoreState refuses a state saved under another number than its argument, so the stored
        // number is passed back: a file saved with 3 is restored with 3, whatever kLayoutVersion
        // is by then.
        const int version = ini.value(QString::fromLatin1(kLayoutVersionKey), kLayoutVersion).toInt();
        // A missing state reads as an empty array, which restoreState refuses, so it ends in the
        // warning and the fallback as well.
        loaded = ini.status() == QSettings::NoError && FDockingManager->restoreState(state, version);
        if (loaded)
            GetSignals()->Fire(QString::fromLatin1(kSignalDesktop), QString::fromLatin1(kCmdLoaded));
        else
            GlobalLogger()->Warning(qz::_("Das Layout in \"%1\" passt nicht und wird nicht geladen.").arg(file));
    }
    if (!loaded && OnShowDefaultDesktop)
        OnShowDefaultDesktop(this);
}
