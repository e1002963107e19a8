/*
 * Fills a dockable tool window with a single exchangeable view. The base class prepares the empty
 * layout and SetView swaps the content; the curve window builds its view in its constructor, while
 * the map window starts empty and sets only its identifier.
 */
#include "shell/vrktoolHosts.h"

#include "base/vrkGlobal.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkShellConsts.h"

#include <QVBoxLayout>

using namespace qz::shell;

TvrkFormViewHost::TvrkFormViewHost(QWidget* AOwner)
    : TvrkToolWindow(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SetDefaultDockPosition(fdt_bottom);
    SetDefaultVisible(false);
    resize(514, 414);
}

TvrkFormViewHost::~TvrkFormViewHost() = default;

void TvrkFormViewHost::SetView(std::unique_ptr<QWidget> view)
{
    // Deleting the view also clears the QPointer and takes the widget out of the layout, so a null
    // argument simply leaves the window empty.
    delete FView.data();
    if (!view)
        return;
    FView = view.release(); // owned by this window from here on
    FView->setParent(this);
    layout()->addWidget(FView);
    FView->show();
}

TvrkFormCurveView::TvrkFormCurveView(QWidget* AOwner)
    : TvrkFormViewHost(AOwner)
{
    SetToolWinGUID(QString::fromLatin1(kGuidCurveView));
    // Made with this window as its owner, so that it gets its name exactly.
    auto view = std::make_unique<TFormCurveViewBase>(this, QString::fromLatin1(kCurveToolViewName));
    view->ContainsData = true;
    view->AllowMultipleFiles = GlobalSettings()->Settings()->AllowMultipleFiles();
    view->SetChannelsVisible(true);
    SetView(std::move(view));
}

TFormCurveViewBase* TvrkFormCurveView::CurveView() const
{
    // Null when the window has no view or SetView has put in one of another class.
    return qobject_cast<TFormCurveViewBase*>(View());
}

TvrkFormToolMapTrack::TvrkFormToolMapTrack(QWidget* AOwner)
    : TvrkFormViewHost(AOwner)
{
    SetToolWinGUID(QString::fromLatin1(kGuidMapTrack));
}
