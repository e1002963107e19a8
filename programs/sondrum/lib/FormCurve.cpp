/*
 * Shows channels in a separate curve window and keeps its tool bar in step with the view settings.
 * LoadChannel converts a channel, stores it in FArray and calls Reload, which refills the curve
 * widget from that array. FArray is thus the source for rebuilding the view, while FXType,
 * FPointsMode and FThickLines hold the settings that Reload applies to the new plots. One window
 * per process is handed out by FrmCurve and destroyed by FreeFrmCurve.
 */
#include "programs/sondrum/lib/FormCurve.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "programs/sondrum/lib/sdTexts.h"
#include "qz/qzData/qzChannels.h"

#include <QAction>
#include <QActionGroup>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

using qz::N_;
using sondrum::de;

namespace {
constexpr const char* kContext = "TFrmCurve";

// A plot without data counts as not boolean. The unit is compared ignoring case, so "BOOL" matches
// too.
bool isBool(const qzc::Plot& plot)
{
    return plot.Data() && plot.Data()->YUnit().compare(QStringLiteral("bool"), Qt::CaseInsensitive) == 0;
}
} // namespace

TFrmCurve::TFrmCurve(QWidget* parent)
    : TLocalizedFormOf<QWidget>(parent, Qt::Window)
    , FCurve(new qzc::CurveWidget(this))
{
    setObjectName(QStringLiteral("FrmCurve"));
    setWindowTitle(de(N_("Kurvenfenster - Ansicht")));
    resize(900, 560);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbCurve"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each command is stored in FActions under its object name, which is how SetXType finds its
    // action later. The handler receives the checked state from triggered; commands that are not
    // checkable ignore it.
    auto add = [&](const char* caption, const QString& key, auto fn, bool checkable = false) {
        auto* a = bar->addAction(de(caption));
        a->setObjectName(key);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, qz::guardedSlot(QString::fromLatin1(kContext), fn));
        FActions.insert(key, a);
        return a;
    };
    add(N_("Ansicht leeren"), QStringLiteral("acClearView"), [this](bool) { ClearView(); });
    add(N_("Alle Daten entfernen"), QStringLiteral("acRemoveAll"), [this](bool) { RemoveAllData(); });
    add(N_("Rezoom"), QStringLiteral("acRezoom"), [this](bool) { Rezoom(); });
    add(
        N_("Punkte anzeigen"), QStringLiteral("acPoints"), [this](bool on) { SetPointsMode(on); }, true);
    add(
        N_("Dicke Linien"), QStringLiteral("acThick"), [this](bool on) { SetThickLinesMode(on); }, true);
    bar->addSeparator();
    bar->addWidget(new QWidget(bar)); // keeps the x-axis group apart
    auto* group = new QActionGroup(this);
    const char* xTypes[] = { N_("Standard"), N_("Zeit absolut"), N_("Zeit relativ") };
    // The x types count from 1: index 1, "Zeit absolut", becomes acXType2 and calls SetXType(2).
    // SetXType builds the same key from its value, so both numberings must stay equal.
    for (int i = 0; i < 3; ++i) {
        QAction* a = add(
            xTypes[i], QStringLiteral("acXType%1").arg(i + 1), [this, i](bool) { SetXType(i + 1); }, true);
        a->setToolTip(de(N_("X-Achse")));
        group->addAction(a);
    }
    // Matches the initial FXType of 2. setChecked does not emit triggered, so SetXType is not run
    // here; the curve widget gets the type from Reload or showEvent.
    FActions.value(QStringLiteral("acXType2"))->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(FCurve, 1);
}

TFrmCurve::~TFrmCurve() = default;

// A channel whose name is already shown also counts as loaded, so the window still comes to the
// front for it.
bool TFrmCurve::ShowChannel(const TqzChannelBase* Channel)
{
    if (!LoadChannel(Channel))
        return false;
    show();
    raise();
    return true;
}

bool TFrmCurve::LoadChannel(const TqzChannelBase* Channel)
{
    // A null Channel fails the cast and is refused. String channels are ruled out separately, even
    // when they pass the tuple cast.
    const auto* tuple = qobject_cast<const TqzChannelTuple*>(Channel);
    if (!tuple || qobject_cast<const TqzChannelStrings*>(Channel) || tuple->Count() <= 1)
        return false;
    for (const qzc::ChannelPtr& c : FArray)
        if (c->Name().compare(Channel->Name(), Qt::CaseInsensitive) == 0)
            return true; // already shown
    // The exported object is owned here until it moves into FArray. When the export gives nothing,
    // array and view stay as they were.
    std::unique_ptr<qzc::Channel> exported = Channel->ExportAPLChannel();
    if (!exported)
        return false;
    FArray.AppendChannel(qzc::ChannelPtr(std::move(exported)));
    Reload();
    return true;
}

// Line styles and symbols belong to the plots, so they are set again after the array has been
// added. Boolean plots get steps and skip both the points and the thick line setting.
void TFrmCurve::Reload()
{
    FCurve->Clear();
    FCurve->AddChannelArray(FArray);
    FCurve->SetXType(FXType);
    for (int i = 0; i < FCurve->Count(); ++i) {
        qzc::Plot& p = FCurve->Item(i);
        if (isBool(p))
            p.SetLineStyle(VERURI_LINE_STEPS);
        else {
            if (FPointsMode)
                p.SetSymbol(VERURI_SYMBOL_FATDOT);
            if (FThickLines)
                p.SetLineStyle(VERURI_LINE_SOLID_THICK);
        }
    }
}

void TFrmCurve::SetXType(int Value)
{
    FXType = Value;
    FCurve->SetXType(Value);
    // An action group is exclusive by default, so checking this one unchecks the others.
    // setChecked emits no triggered signal, so this does not call SetXType again. A value without
    // an action, such as 7, is still stored and passed on, but changes no check mark.
    if (QAction* a = FActions.value(QStringLiteral("acXType%1").arg(Value)))
        a->setChecked(true);
    FCurve->Refresh();
}

void TFrmCurve::ClearView()
{
    // The array must be emptied as well: otherwise the next Reload would bring the old channels
    // back, and LoadChannel would take their names as already shown.
    FArray.RemoveAll();
    FCurve->Clear();
}

void TFrmCurve::RemoveAllData()
{
    // Cursor mode is switched off first, while the plots are still there.
    SetCurveCursorMode(*FCurve, 0, false);
    FCurve->Clear();
    FArray.RemoveAll();
}

void TFrmCurve::Rezoom()
{
    ZoomCurveToTimeRange(*FCurve, 0, 0);
    for (int i = 0; i < FCurve->Count(); ++i)
        FCurve->Item(i).setYRange(0, 0);
    // FArray still holds the channels, so emptying the widget loses none of them.
    FCurve->Clear();
    FCurve->AddChannelArray(FArray);
    try {
        SetCurveInterpolateGaps(*FCurve, true);
    } catch (const std::exception&) {
        // the gap setting is a nicety; the zoom stands without it
    }
    FCurve->SetXType(FXType);
}

void TFrmCurve::SetPointsMode(bool on)
{
    FPointsMode = on;
    for (int i = 0; i < FCurve->Count(); ++i) {
        qzc::Plot& p = FCurve->Item(i);
        p.SetSymbol(p.Symbol() == VERURI_SYMBOL_DOT ? VERURI_SYMBOL_FATDOT : VERURI_SYMBOL_DOT);
    }
}

void TFrmCurve::SetThickLinesMode(bool on)
{
    FThickLines = on;
    for (int i = 0; i < FCurve->Count(); ++i) {
        qzc::Plot& p = FCurve->Item(i);
        if (isBool(p))
            p.SetLineStyle(VERURI_LINE_STEPS);
        else
            p.SetLineStyle(p.LineStyle() != VERURI_LINE_SOLID ? VERURI_LINE_SOLID : VERURI_LINE_SOLID_THICK);
    }
}

// The constructor does not pass FXType to the curve widget, so a window shown before any channel
// was loaded gets it here.
void TFrmCurve::showEvent(QShowEvent* e)
{
    TLocalizedFormOf<QWidget>::showEvent(e);
    FCurve->SetXType(FXType);
}

namespace {
std::unique_ptr<TFrmCurve>& curveInstance()
{
    static std::unique_ptr<TFrmCurve> instance;
    return instance;
}
} // namespace

// The window stays owned by the static pointer: callers must not delete it, and their pointer
// dangles after FreeFrmCurve. A call after that creates a new window.
TFrmCurve* FrmCurve()
{
    auto& w = curveInstance();
    if (!w)
        w = qz::makeForm<TFrmCurve>();
    return w.get();
}

// Call this while the application object still exists; a window left in the static would only be
// destroyed during exit, after main has returned.
void FreeFrmCurve()
{
    curveInstance().reset();
}
