/*
 * Implements the curve view: a toolbar, a channel pane and a curve widget over one channel list.
 * User actions and signal commands change the list or its kit array; UpdateChannelList then brings
 * the pane in line and UpdateCurve rebuilds the plots. Both run inside update brackets counted by
 * FUpdateFrame, which hold back the repaint until the outermost one closes. Playing is a timer
 * that moves the cursor and publishes its time as a signal. The managed variant adds a container
 * that keeps the view alive while it is open.
 */
#include "qz/qzViews/vrkFormCurveViewBase.h"

#include "qz/qzViews/qzFormTable.h"
#include "qz/qzViews/vrkCurveViewConsts.h"
#include "qz/qzViews/vrkCurveViewExport.h"

#include "base/gui/qzDragElements.h"
#include "base/localize/qzGettext.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzManagedObjects.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/qzcApdFile.h"
#include "platform/curvekit/qzcError.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzData/qzDataHelper.h"
#include "qz/qzData/qzZipArchive.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Counts the views made so far and is not lowered when one goes, so numbers taken from it for
// names and titles keep growing.
int g_viewCounter = 0;

// The role under which column 0 of a node keeps the address of its channel; nodeChannel turns it
// back into a pointer.
constexpr int kChannelRole = Qt::UserRole + 1;

// Milliseconds since the first call, cut to 32 bits. The value wraps after about 49.7 days, which
// does no harm as long as callers use unsigned differences only, as PlayTick does.
uint32_t defaultTick()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return static_cast<uint32_t>(t.elapsed());
}

// An update bracket of a view for the lifetime of the guard (closed when an exception passes).
class ViewBracket {
public:
    explicit ViewBracket(TFormCurveViewBase& v)
        : m_view(v)
    {
        m_view.BeginUpdate();
    }
    ~ViewBracket() { m_view.EndUpdate(); }
    // A copy would call EndUpdate a second time and close a bracket that someone else opened.
    ViewBracket(const ViewBracket&) = delete;
    ViewBracket& operator=(const ViewBracket&) = delete;

private:
    TFormCurveViewBase& m_view;
};

// Accepts floating-point values only. A time sent as an integer does not count as a number here,
// so such a ZoomTime command is ignored.
bool isNumber(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// The counterpart for cursor counts and indexes: a cursor index sent as a double is not accepted.
bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

int TFormCurveViewBase::ViewCounter()
{
    return g_viewCounter;
}

// The order matters. The counter goes up first because SetViewName may use it as a suffix, buildUi
// creates the widgets that the handlers below work on, and the name comes last because it also
// sets the signal the receiver listens to.
TFormCurveViewBase::TFormCurveViewBase(QWidget* parent, const QString& Name)
    : QWidget(parent)
    , FDataChannels(std::make_unique<TCurveViewChannels>(this))
{
    ++g_viewCounter;
    TickSource = &defaultTick;
    setWindowTitle(qz::_("Kurvenanzeige"));
    resize(1024, 512);
    buildUi();
    FReceiver.SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
        qz::guarded(QStringLiteral("CurveView.HandleSignals"), [&] { HandleSignals(cmd, args); });
    };
    FPlayTimer.setInterval(100);
    connect(&FPlayTimer, &QTimer::timeout, this,
        [this] { qz::guarded(QStringLiteral("CurveView.Play"), [this] { PlayTick(); }); });
    SetChannelsVisible(false);
    GetGlobalVarList()->AddOnChangeProc(TqzVarListNotifyEvent::bind<&TFormCurveViewBase::globalListChanged>(this));
    const QString lang = GetCurrentLanguage().toUpper();
    // German is taken for an empty language and for any code containing "DE", such as "de_DE";
    // "en_US" gives English.
    FCurve->SetLanguage(
        lang.isEmpty() || lang.contains(QLatin1String("DE")) ? VERURI_LANG_GERMAN : VERURI_LANG_ENGLISH);
    if (!Name.isEmpty())
        SetViewName(Name);
}

// The plots are cleared before the channel list frees its channels, so the curve does not hold on
// to data that is going.
TFormCurveViewBase::~TFormCurveViewBase()
{
    FPlayTimer.stop();
    // With the count at 1, any bracket opened during the teardown only moves between 1 and 2 and
    // never reaches the repaint in EndUpdate.
    FUpdateFrame = 1; // no repaints while the view goes
    FCurve->Clear();
    FDataChannels.reset(); // frees the channels it owns
    DebugLog(this, qz::Format(QStringLiteral("Kurvenfenster \"%s\" wird freigegeben."), objectName()));
    // The global list may be gone already at this point. While it exists the handler must be taken
    // off, since it is bound to this object.
    if (TqzVarList* global = qz::globalVarListIfAny())
        global->RemoveOnChangeProc(TqzVarListNotifyEvent::bind<&TFormCurveViewBase::globalListChanged>(this));
}

// The key becomes the object name, by which Action finds the command again. A null bar creates the
// action without placing it, for the menus. The action is a child of the view and is freed with
// it.
QAction* TFormCurveViewBase::addAction(QToolBar* bar, const char* key, const QString& text, bool checkable)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(key));
    a->setCheckable(checkable);
    if (bar)
        bar->addAction(a);
    return a;
}

// Builds the widgets first and the commands after them, and sets the play buttons last, when all
// four play actions exist. The object names given here are the keys used by Action throughout the
// class, so renaming one breaks its lookups.
void TFormCurveViewBase::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    FBar = new QToolBar(qz::_("Editor"), this);
    FBar->setObjectName(QStringLiteral("barEditor"));
    FBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    outer->addWidget(FBar);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setHandleWidth(6);
    outer->addWidget(FSplitter, 1);

    FPane = new QWidget(FSplitter);
    auto* paneLayout = new QVBoxLayout(FPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    FFilter = new QLineEdit(FPane);
    FFilter->setObjectName(QStringLiteral("edFilter"));
    FFilter->setPlaceholderText(qz::_("Filter"));
    paneLayout->addWidget(FFilter);
    FTree = new QTreeWidget(FPane);
    FTree->setObjectName(QStringLiteral("tlChannels"));
    FTree->setColumnCount(4);
    FTree->setHeaderLabels({ qz::_("Kanäle"), qz::_("Einheit"), qz::_("Länge"), qz::_("Datentype") });
    FTree->setRootIsDecorated(false);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setColumnWidth(0, 174);
    FTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Lets eventFilter see the Space key before the tree handles it.
    FTree->installEventFilter(this);
    paneLayout->addWidget(FTree);
    FPane->resize(249, FPane->height());
    FCurve = new qzc::CurveWidget(FSplitter);
    FCurve->setObjectName(QStringLiteral("Curve"));
    // The pane is added before the curve, giving it index 0 and the curve index 1. The stretch
    // factor below relies on this: extra width goes to the curve, while the pane keeps its size.
    FSplitter->addWidget(FPane);
    FSplitter->addWidget(FCurve);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({ 249, 775 });

    QAction* selAll = addAction(nullptr, "actSelectAll", qz::_("Alle auswählen"));
    QAction* selNone = addAction(nullptr, "actSelectNone", qz::_("Alle deselektieren"));
    FTree->addAction(selAll);
    FTree->addAction(selNone);
    connect(selAll, &QAction::triggered, this, [this] { setAllChecked(true); });
    connect(selNone, &QAction::triggered, this, [this] { setAllChecked(false); });
    // The signal also fires when code changes a node, not just on a click; onItemChanged sorts out
    // which changes count.
    connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        qz::guarded(QStringLiteral("CurveView.Check"), [&] { onItemChanged(item, column); });
    });
    connect(FFilter, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    // Connects a command so that it runs through qz::guarded under a label made of its key, for
    // example "CurveView.actPlay".
    auto guardedAction = [this](QAction* a, std::function<void()> fn) {
        connect(a, &QAction::triggered, this,
            [a, fn = std::move(fn)] { qz::guarded(QStringLiteral("CurveView.") + a->objectName(), fn); });
    };
    // The same for checkable actions, passing the new state. The triggered signal is not sent by
    // setChecked, so code may reset a toggle without running its command.
    auto guardedToggle = [this](QAction* a, std::function<void(bool)> fn) {
        connect(a, &QAction::triggered, this, [a, fn = std::move(fn)](bool down) {
            qz::guarded(QStringLiteral("CurveView.") + a->objectName(), [&] { fn(down); });
        });
    };

    guardedAction(addAction(FBar, "actRemoveAll", qz::_("Alle Daten entfernen")), [this] { RemoveAllData(); });
    // FillDefault only extends the set of visible channels; UpdateCurve is needed to draw them.
    guardedAction(addAction(FBar, "actAutoChannels", qz::_("Kanäle automatisch hinzufügen")), [this] {
        FillDefault(GlobalSettings()->Settings()->DefaultVisibleChannels());
        UpdateCurve();
    });
    FBar->addSeparator();
    addAction(FBar, "actSaveView", qz::_("Ansicht speichern"))->setEnabled(false);
    addAction(FBar, "actLoadView", qz::_("Ansicht laden"))->setEnabled(false);
    FBar->addSeparator();
    guardedAction(addAction(FBar, "actShowInTable", qz::_("Selektierte Signale in Tabelle anzeigen")),
        [this] { ShowSelectedInTable(); });
    FBar->addSeparator();
    guardedAction(addAction(FBar, "actClipboard", qz::_("In Zwischenablage kopieren")), [this] { CopyToClipboard(); });
    addAction(FBar, "actPrint", qz::_("Drucken"))->setVisible(false);
    addAction(FBar, "actPrintPreview", qz::_("Druckvorschau"))->setVisible(false);
    FBar->addSeparator();
    QAction* markers = addAction(FBar, "actMarkers", qz::_("Markierung umschalten"), true);
    markers->setToolTip(qz::_("Schaltet bei allen Kurven als Markierer dicke Punkte an oder wieder aus"));
    guardedToggle(markers, [this](bool d) { ToggleMarkers(d); });
    QAction* lines = addAction(FBar, "actLineStyle", qz::_("Linientyp umschalten"), true);
    lines->setToolTip(qz::_("Schaltet alle Kurven zwischen dicker oder dünner Linie um"));
    guardedToggle(lines, [this](bool d) { ToggleLineStyle(d); });
    guardedToggle(addAction(FBar, "actGaps", qz::_("Lücken interpolieren"), true), [this](bool d) { ToggleGaps(d); });
    FBar->addSeparator();
    QAction* rezoom = addAction(FBar, "actRezoom", qz::_("Rezoom"));
    rezoom->setToolTip(qz::_("Gesamten Datenbereich darstellen"));
    guardedAction(rezoom, [this] { RezoomCommand(); });
    QAction* zin = addAction(FBar, "actZoomIn", qz::_("Zoom In"));
    zin->setToolTip(qz::_("Vergrößern"));
    guardedAction(zin, [this] { ZoomIn(); });
    QAction* zout = addAction(FBar, "actZoomOut", qz::_("Zoom Out"));
    zout->setToolTip(qz::_("Verkleinern"));
    guardedAction(zout, [this] { ZoomOut(); });
    QAction* last = addAction(FBar, "actLastZoom", qz::_("Letzte Zoomposition"));
    last->setToolTip(qz::_("Auf letzte Position zoomen"));
    guardedAction(last, [this] { LastZoom(); });
    FBar->addSeparator();
    guardedAction(addAction(FBar, "actRemoveData", qz::_("Daten entfernen")), [this] { RemoveData(); });
    FBar->addSeparator();
    guardedAction(addAction(FBar, "actDuplicate", qz::_("Duplizieren")), [this] { DuplicateCommand(); });
    FBar->addSeparator();
    // The exclusive group keeps exactly one of the four play actions checked. Stop is checked at
    // the start, and later changes go through setPlayState.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    QAction* play = addAction(FBar, "actPlay", qz::_("Abspielen"), true);
    QAction* fast = addAction(FBar, "actFastForward", qz::_("Schnell abspielen"), true);
    QAction* pause = addAction(FBar, "actPause", qz::_("Pause"), true);
    QAction* stop = addAction(FBar, "actStopPlay", qz::_("Abspielen beenden"), true);
    for (QAction* a : { play, fast, pause, stop })
        group->addAction(a);
    stop->setChecked(true);
    guardedAction(play, [this] { Play(); });
    guardedAction(fast, [this] { FastForward(); });
    guardedAction(pause, [this] { Pause(); });
    guardedAction(stop, [this] { StopPlay(); });
    FBar->addSeparator();

    auto* more = new QMenu(qz::_("Weitere"), this);
    more->setObjectName(QStringLiteral("mnuMore"));
    QAction* moreAction = more->menuAction();
    moreAction->setObjectName(QStringLiteral("actMore"));
    FBar->addAction(moreAction);
    // InstantPopup opens the menu on a plain click, since the button has no command of its own.
    if (auto* b = qobject_cast<QToolButton*>(FBar->widgetForAction(moreAction)))
        b->setPopupMode(QToolButton::InstantPopup);
    QAction* save = addAction(nullptr, "actSaveData", qz::_("Daten speichern..."));
    more->addAction(save);
    guardedAction(save, [this] { SaveData(); });
    QAction* transfer = addAction(nullptr, "actTransfer", qz::_("Nach imc-FAMOS übertragen"));
    more->addAction(transfer);
    guardedAction(transfer, [this] { TransferToAnalysis(); });
    QAction* ext = addAction(nullptr, "actExternalData", qz::_("Externe Daten hinzufügen"));
    more->addAction(ext);
    guardedAction(ext, [this] { AddExternalData(); });
    more->addSeparator();
    more->addAction(addAction(nullptr, "actReport", qz::_("Reportvorlage")));
    more->addSeparator();
    QAction* xlsx = addAction(nullptr, "actExportChannelList", qz::_("Kanalliste nach Excel exportieren"));
    more->addAction(xlsx);
    guardedAction(xlsx, [this] { qz::curveview::ExportChannelListCommand(*this); });
    more->addSeparator();
    for (const char* key : { "actImportView", "actExportView" }) {
        QAction* a = addAction(nullptr, key,
            QLatin1String(key) == QLatin1String("actImportView") ? qz::_("Ansicht importieren")
                                                                 : qz::_("Ansicht exportieren"));
        a->setEnabled(false);
        more->addAction(a);
    }
    more->addSeparator();
    for (const char* key : { "actAutoScaling", "actAutoCurveType" }) {
        QAction* a = addAction(nullptr, key,
            QLatin1String(key) == QLatin1String("actAutoScaling") ? qz::_("Automatische Skalierung")
                                                                  : qz::_("Automatische Wahl des Kurventyps"),
            true);
        a->setChecked(true);
        a->setEnabled(false);
        more->addAction(a);
    }
    more->addSeparator();
    QAction* dbgOn = addAction(nullptr, "actDebugOn", qz::_("Debugging einschalten"));
    QAction* dbgOff = addAction(nullptr, "actDebugOff", qz::_("Debugging ausschalten"));
    dbgOn->setVisible(false); // for the developers only
    dbgOff->setVisible(false);
    // Each trigger raises the level by one, while the other action drops it straight to 0. Any
    // level above 0 makes the update brackets write log lines.
    connect(dbgOn, &QAction::triggered, this, [] { SetCurveDebugLevel(GetCurveDebugLevel() + 1); });
    connect(dbgOff, &QAction::triggered, this, [] { SetCurveDebugLevel(0); });
    more->addAction(dbgOn);
    more->addAction(dbgOff);
    QAction* channels = addAction(FBar, "actChannels", qz::_("Kanäle"));
    connect(channels, &QAction::triggered, this, [this] { SetChannelsVisible(!ChannelsVisible()); });

    FCurve->OnDrop = [this](qzc::CurveWidget&, const QMimeData& data) {
        qz::guarded(QStringLiteral("CurveView.Drop"), [&] {
            const std::unique_ptr<TqzDragElement> e = TqzDragElement::FromMimeData(&data);
            // Only dragged recorded files are taken. The cast gives null for other elements and
            // also when the data held no element at all. The element stays alive in e until
            // DropFiles has returned.
            if (auto* files = dynamic_cast<TqzDragYlfFileElement*>(e.get()))
                DropFiles(files->Filenames());
        });
    };
    FCurve->OnCursorMove = [this](qzc::CurveWidget&) { cursorMovedByUser(); };
    updatePlayButtons();
}

// Searches the children recursively, so commands that sit in the menu only are found too. Returns
// null for an unknown key.
QAction* TFormCurveViewBase::Action(const QString& Key) const
{
    return findChild<QAction*>(Key);
}

// Chooses an object name and listens to the signal of the same name. The plain name is kept only
// if there is a parent and no sibling bears it. Otherwise the current view count is appended:
// "CurveView" without a parent becomes "CurveView3" when three views have been made.
void TFormCurveViewBase::SetViewName(const QString& Name)
{
    QString name = Name;
    QObject* owner = parent();
    bool taken = false;
    if (owner) {
        for (QObject* c : owner->children()) {
            if (c != this && c->objectName() == Name)
                taken = true;
        }
    }
    if (!owner || taken)
        name = Name + QString::number(g_viewCounter);
    setObjectName(name);
    FReceiver.SetSignal(name);
}

// Changes only the signal the view listens to; the object name stays as SetViewName left it.
void TFormCurveViewBase::SetSignalName(const QString& Signal)
{
    FReceiver.SetSignal(Signal);
}

QString TFormCurveViewBase::SignalName() const
{
    return FReceiver.Signal();
}

bool TFormCurveViewBase::ChannelsVisible() const
{
    // Asks isHidden instead of isVisible because the latter is also false while the view itself is
    // not shown, which would make the toggle command misread the state.
    return !FPane->isHidden();
}

void TFormCurveViewBase::SetChannelsVisible(bool Value)
{
    FPane->setVisible(Value);
}

// --- update brackets -------------------------------------------------------------------------

void TFormCurveViewBase::BeginUpdate()
{
    // Only the outermost bracket does this work. Cursors switched off here are not switched on
    // again by EndUpdate.
    if (FUpdateFrame == 0) {
        // Cursors off; when they are off already nothing is touched, so that the many brackets of
        // live data cost no repaint of their own.
        if (FNumCursors != 0 || FCurve->CursorSingle() != 0 || FCurve->CursorDouble() != 0)
            SetNumCursors(0);
        if (GetCurveDebugLevel() > 0)
            DebugLog(this, QStringLiteral("::VERURI:: Curve.UpdateFlag := 0 (BeginUpdate)"));
    }
    ++FUpdateFrame;
}

// Nested brackets count 1, 2, 1, 0 and the repaint is scheduled at the final 0. A surplus call
// leaves the count at 0 instead of going negative, which would upset later brackets.
void TFormCurveViewBase::EndUpdate()
{
    if (FUpdateFrame > 0)
        --FUpdateFrame;
    if (FUpdateFrame == 0) {
        FCurve->UpdateData(); // a scheduled repaint, coalesced with others
        if (GetCurveDebugLevel() > 0)
            DebugLog(this, QStringLiteral("::VERURI:: Curve.UpdateFlag := 1 (EndUpdate)"));
    }
}

// --- signals ---------------------------------------------------------------------------------

void TFormCurveViewBase::HandleSignals(const QString& Command, const TqzSignalArgs& Args)
{
    using namespace qz::curveview;
    // Command names are compared with their case.
    const auto is = [&](const char* c) { return Command == QLatin1String(c); };
    // Gives null when there is no argument, because value(0) then returns an invalid variant.
    const auto firstObject = [&]() -> QObject* { return Args.value(0).template value<QObject*>(); };
    // Accepts a plain QObject pointer as well as a pointer to a derived class, whose meta type
    // differs but carries the QObject flag.
    const bool firstIsObject = !Args.isEmpty() && Args[0].canConvert<QObject*>()
        && (Args[0].typeId() == QMetaType::QObjectStar
            || Args[0].metaType().flags().testFlag(QMetaType::PointerToQObject));
    if (is(kBegUpdt)) {
        BeginUpdate();
    } else if (is(kEndUpdt)) {
        EndUpdate();
    } else if (is(kClear)) {
        Clear();
        UpdateChannelList();
    } else if (is(kAddDataRef)) {
        // An object that is not a variable is not appended, yet the pane is brought up to date all
        // the same.
        if (firstIsObject) {
            if (auto* v = qobject_cast<TqzVariableBase*>(firstObject()))
                FDataChannels->AppendChannel(v);
            UpdateChannelList();
        }
    } else if (is(kAddDataRefArray)) {
        if (!Args.isEmpty() && Args[0].canConvert<TqzVarList*>()) {
            // The pointer itself may be null even when the argument has the right type.
            if (TqzVarList* l = Args[0].value<TqzVarList*>()) {
                FDataChannels->AppendChannelList(l);
                UpdateChannelList();
            }
        }
    } else if (is(kShowDefaultChannels)) {
        FillDefault(GlobalSettings()->Settings()->DefaultVisibleChannels());
        UpdateChannelList();
        UpdateCurve();
    } else if (is(kUpdateData)) {
        FCurve->SetUpdateFlag(VERURI_UPDATE_FULL);
        FCurve->UpdateData(); // scheduled, never painted inside the caller's firing
    } else if (is(kUpdate) || is(kUpdateNZ)) {
        UpdateCurve();
    } else if (is(kZoomTime)) {
        // Commands with a wrong number or type of arguments are dropped silently, here and in the
        // two cursor commands.
        if (Args.size() == 2 && isNumber(Args[0]) && isNumber(Args[1]))
            ZoomX(Args[0].toDouble(), Args[1].toDouble());
    } else if (is(kZoomFull)) {
        Rezoom();
    } else if (is(kCursors)) {
        if (Args.size() == 1 && isInteger(Args[0]))
            SetNumCursors(Args[0].toInt());
    } else if (is(kSetCursor)) {
        if (Args.size() == 2 && isInteger(Args[0]) && isNumber(Args[1]))
            SetCursor(Args[0].toInt(), Args[1].toDouble());
    }
}

// Of all changes to the global list only a data refresh matters here; it schedules a repaint and
// leaves channels and plots as they are.
void TFormCurveViewBase::globalListChanged(TqzVariableBase*, TqzListChangeAction Action)
{
    if (Action == qzlRefreshData)
        FCurve->UpdateData();
}

// --- channel pane ----------------------------------------------------------------------------

TqzVariableBase* TFormCurveViewBase::nodeChannel(QTreeWidgetItem* item) const
{
    // Gives null for a missing node and for a channel that has left the list, so callers must test
    // the result.
    if (!item)
        return nullptr;
    auto* v = reinterpret_cast<TqzVariableBase*>(item->data(0, kChannelRole).value<quintptr>());
    // The node holds the address only; it counts while the channel is a member.
    return v && FDataChannels->Contains(v) ? v : nullptr;
}

// Finds the first node with exactly this name, case included, by walking the whole pane. Names of
// kit channels, in contrast, are matched ignoring case.
QTreeWidgetItem* TFormCurveViewBase::findNode(const QString& Name) const
{
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        if (FTree->topLevelItem(i)->text(0) == Name)
            return FTree->topLevelItem(i);
    }
    return nullptr;
}

void TFormCurveViewBase::channelLeft(TqzVariableBase* Item)
{
    // A channel that leaves the list (freed or taken out) leaves the pane and the sample table.
    const quintptr key = reinterpret_cast<quintptr>(Item);
    // Walks backwards because deleting a node shifts the indexes after it. Item is used as an
    // address only and is not dereferenced, so it may be a channel that is just being destroyed.
    for (int i = FTree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* node = FTree->topLevelItem(i);
        if (node->data(0, kChannelRole).value<quintptr>() == key && !FDataChannels->Contains(Item)) {
            // The earlier value is put back instead of false, because this can run while an outer
            // caller is already filling the pane.
            const bool was = FFillingPane;
            FFillingPane = true;
            delete node;
            FFillingPane = was;
        }
    }
}

// Matches the pane to the channel list and then settles what is visible. If any node is checked,
// the checks win and the kit array is rebuilt from them; if none is, the checks are taken from the
// kit array. Nodes are kept by name, so a channel replaced by another of the same name keeps its
// check.
void TFormCurveViewBase::UpdateChannelList()
{
    ViewBracket b(*this);
    const bool was = FFillingPane;
    // Stops onItemChanged from treating the changes below as clicks.
    FFillingPane = true;
    FTree->setUpdatesEnabled(false);
    // Drop nodes whose name is no member's.
    for (int i = FTree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* node = FTree->topLevelItem(i);
        if (!FDataChannels->VarByName(node->text(0)))
            delete node;
    }
    for (TqzVariableBase* v : *FDataChannels) {
        QTreeWidgetItem* node = findNode(v->Name());
        if (!node) {
            node = new QTreeWidgetItem(FTree);
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            node->setCheckState(0, Qt::Unchecked);
            node->setText(0, v->Name());
        }
        // Only tuple channels have a count and a data type to show; for others these columns are
        // not filled.
        if (auto* tuple = qobject_cast<TqzChannelTuple*>(v)) {
            node->setText(2, QString::number(tuple->Count()));
            node->setText(3, TqzDataHelper::DataTypeToStr(tuple->DataType()));
        }
        node->setText(1, v->YUnit());
        node->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // Written for existing nodes too: the name may now belong to another object, and an old
        // address would fail the membership test in nodeChannel.
        node->setData(0, kChannelRole, QVariant::fromValue(reinterpret_cast<quintptr>(v)));
    }
    bool anyChecked = false;
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        anyChecked = anyChecked || FTree->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (anyChecked) {
        // Takes the first entry until none is left. Each kit channel leaves the curve before it
        // leaves the array, so no plot remains for a channel the array no longer holds.
        while (FDataChannels->APLChannels().Count() > 0) {
            const qzc::ChannelPtr k = FDataChannels->APLChannels().Item(0);
            FCurve->RemoveChannel(k);
            FDataChannels->APLChannels().RemoveChannel(0);
        }
        for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = FTree->topLevelItem(i);
            if (node->checkState(0) == Qt::Checked)
                FDataChannels->SetVarVisible(node->text(0), true);
        }
    }
    // Sets the checks from what is really visible. A checked channel for which no kit channel came
    // about loses its check here.
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = FTree->topLevelItem(i);
        node->setCheckState(0, FDataChannels->VarVisible(node->text(0)) ? Qt::Checked : Qt::Unchecked);
    }
    FTree->setUpdatesEnabled(true);
    FFillingPane = was;
    // New nodes start out shown, so the filter has to be applied again.
    applyFilter();
}

// Shows or hides the channel of one node. It works on the single plot instead of rebuilding the
// curve with UpdateCurve, so the other plots keep their state.
void TFormCurveViewBase::checkChannelNode(QTreeWidgetItem* item, bool checked)
{
    TqzVariableBase* v = nodeChannel(item);
    if (!v)
        return;
    if (checked) {
        // Channels of strings have no values to draw and are passed over.
        auto* tuple = qobject_cast<TqzChannelTuple*>(v);
        if (tuple && tuple->DataType() == odtString)
            return;
        FDataChannels->SetVarVisible(v->Name(), true);
        // The kit channel may still be missing after the call, in which case nothing is drawn.
        if (const qzc::ChannelPtr kit = FDataChannels->KitChannel(v->Name())) {
            // Guards against a second plot of the same data when the curve already draws this kit
            // channel.
            bool drawn = false;
            for (int i = 0; i < FCurve->Count(); ++i)
                drawn = drawn || FCurve->Item(i).Data() == kit;
            if (!drawn) {
                FCurve->AddChannel(kit, VERURI_ADD_TO_AUTO_SUB, VERURI_ADD_TO_AUTO_YAXIS);
                // The new plot is the last one, hence the index Count() - 1. It has to be styled
                // here because it did not pass through UpdateCurve.
                ApplyCurveStyle(FCurve->Item(FCurve->Count() - 1));
            }
        }
    } else if (FDataChannels->KitChannel(v->Name())) {
        FDataChannels->SetVarVisible(v->Name(), false); // removes it from the curve too
    }
}

void TFormCurveViewBase::onItemChanged(QTreeWidgetItem* item, int column)
{
    // Text changes in the other columns fire the same signal and are ignored. So are changes made
    // while the pane is being filled or an update bracket is open.
    if (column != 0 || FFillingPane || FUpdateFrame > 0)
        return;
    checkChannelNode(item, item->checkState(0) == Qt::Checked);
}

// Acts like a click: setting the check fires itemChanged, which leads through onItemChanged to
// checkChannelNode. Inside an update bracket only the mark changes and the channel is neither
// shown nor hidden. An unknown name does nothing.
void TFormCurveViewBase::SetChannelChecked(const QString& Name, bool Checked)
{
    if (QTreeWidgetItem* node = findNode(Name))
        node->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
}

bool TFormCurveViewBase::ChannelChecked(const QString& Name) const
{
    QTreeWidgetItem* node = findNode(Name);
    return node && node->checkState(0) == Qt::Checked;
}

// Covers every node, also those hidden by the filter. Switching updates off only saves repaints of
// the tree; the change signals still fire, and each one shows or hides its channel.
void TFormCurveViewBase::setAllChecked(bool checked)
{
    FTree->setUpdatesEnabled(false);
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        FTree->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    FTree->setUpdatesEnabled(true);
}

// Hides the nodes whose name does not contain the filter text, ignoring case: "temp" keeps
// "OilTemp1". An empty filter shows everything. Checks and drawn curves are not touched.
void TFormCurveViewBase::applyFilter()
{
    const QString f = FFilter->text().toUpper();
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = FTree->topLevelItem(i);
        node->setHidden(!f.isEmpty() && !node->text(0).toUpper().contains(f));
    }
}

// With several nodes selected, Space flips each one on its own, so a checked and an unchecked node
// swap their states.
bool TFormCurveViewBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FTree && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        const QList<QTreeWidgetItem*> sel = FTree->selectedItems();
        if (sel.size() > 1) {
            for (QTreeWidgetItem* node : sel)
                node->setCheckState(0, node->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            // The key is consumed here, otherwise the tree would flip its current node once more.
            // With a single selection the tree's own handling does the work.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- drawing ---------------------------------------------------------------------------------

void TFormCurveViewBase::ApplyCurveStyle(qzc::Plot& Plot) const
{
    // The style is read from the toolbar toggles, not stored per plot, so plots made later look
    // like those already drawn.
    Plot.SetSymbol(Action(QStringLiteral("actMarkers"))->isChecked() ? VERURI_SYMBOL_FATDOT : VERURI_SYMBOL_DOT);
    const QString unit = Plot.Data() ? Plot.Data()->YUnit() : QString();
    // Values of these units jump between states, so they are drawn as steps instead of sloping
    // lines. The line style toggle has no effect on them.
    if (unit.compare(QLatin1String("bool"), Qt::CaseInsensitive) == 0
        || unit.compare(QLatin1String("enum"), Qt::CaseInsensitive) == 0)
        Plot.SetLineStyle(VERURI_LINE_STEPS);
    else
        Plot.SetLineStyle(
            Action(QStringLiteral("actLineStyle"))->isChecked() ? VERURI_LINE_SOLID_THICK : VERURI_LINE_SOLID);
    Plot.SetInterpolateGap(Action(QStringLiteral("actGaps"))->isChecked());
}

// Throws away all plots and makes them anew from the kit array. Styles belong to the plots and
// must therefore be applied again after each rebuild.
void TFormCurveViewBase::UpdateCurve()
{
    try {
        // Being inside the try block, the bracket is already closed when the handler runs, so a
        // failed update does not leave the view locked.
        ViewBracket b(*this);
        FCurve->Clear();
        FCurve->AddChannelArray(FDataChannels->APLChannels());
        FixCurveXAxis(*FCurve);
        for (int i = 0; i < FCurve->Count(); ++i)
            ApplyCurveStyle(FCurve->Item(i));
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QStringLiteral("CurveViewBase.Update: ") + qz::_("Ausnahme im Rodezid COM Interface:")
            + QLatin1Char('\n') + qz::exceptionMessage(e));
    }
}

// Passes 0, 0 as the range of the time axis and of each y axis to return to the whole data range.
// The remembered zoom is left alone, so LastZoom can still go back to it.
void TFormCurveViewBase::Rezoom()
{
    ZoomCurveToTimeRange(*FCurve, 0, 0);
    for (int i = 0; i < FCurve->Count(); ++i)
        FCurve->SetYMinMax(i, 0, 0);
    UpdateCurve();
}

// Remembers the range it sets. ZoomIn and ZoomOut do not come through here: after a zoom to 10 to
// 20 and a ZoomIn, LastZoom returns to 10 to 20.
void TFormCurveViewBase::ZoomX(TDateTime Left, TDateTime Right)
{
    FLastZoomLeft = FCurZoomLeft = Left;
    FLastZoomRight = FCurZoomRight = Right;
    ZoomCurveToTimeRange(*FCurve, Left, Right);
}

void TFormCurveViewBase::RezoomCommand()
{
    // Cleared before Rezoom because the rebuild in there reads the toggle when it styles the
    // plots.
    Action(QStringLiteral("actMarkers"))->setChecked(false);
    Rezoom();
    // The rebuild runs in an update bracket, which switches the cursors off, so their times are
    // set again afterwards.
    RelocateCursors();
}

void TFormCurveViewBase::ZoomIn()
{
    // Factor 0.5 here stands against 2 in ZoomOut, so the two cancel each other in the width of
    // the range.
    ZoomCurveByFactor(*FCurve, 0.5);
    RelocateCursors();
}

void TFormCurveViewBase::ZoomOut()
{
    ZoomCurveByFactor(*FCurve, 2);
    RelocateCursors();
}

void TFormCurveViewBase::LastZoom()
{
    ZoomX(FLastZoomLeft, FLastZoomRight);
    RelocateCursors();
}

// Changes the plots that exist now; later ones get the same symbol from ApplyCurveStyle, which
// reads the toggle.
void TFormCurveViewBase::ToggleMarkers(bool Down)
{
    for (int i = 0; i < FCurve->Count(); ++i)
        FCurve->Item(i).SetSymbol(Down ? VERURI_SYMBOL_FATDOT : VERURI_SYMBOL_DOT);
}

// The argument is not needed: the action already has its new state when the command runs, and
// ApplyCurveStyle reads it there. This also keeps step curves as they are.
void TFormCurveViewBase::ToggleLineStyle(bool)
{
    for (int i = 0; i < FCurve->Count(); ++i)
        ApplyCurveStyle(FCurve->Item(i));
}

void TFormCurveViewBase::ToggleGaps(bool Down)
{
    SetCurveInterpolateGaps(*FCurve, Down);
}

// --- cursors ---------------------------------------------------------------------------------

void TFormCurveViewBase::SetNumCursors(int Value)
{
    // The wanted number is kept beside the state of the widget because BeginUpdate looks at both
    // to decide whether there is anything to switch off.
    FNumCursors = Value;
    SetCurveCursorMode(*FCurve, Value, false);
}

// Index 0 is the left cursor and 1 the right one; their times are remembered for RelocateCursors.
// Another index is passed on without being remembered.
void TFormCurveViewBase::SetCursor(int Index, TDateTime Time)
{
    if (Index == 0)
        FLastCursorLeft = Time;
    else if (Index == 1)
        FLastCursorRight = Time;
    SetCurveCursorTime(*FCurve, Index, Time);
}

void TFormCurveViewBase::RelocateCursors()
{
    // A time of 0 or less counts as "no cursor placed yet" and is not restored.
    if (FLastCursorLeft > 0)
        SetCursor(0, FLastCursorLeft);
    if (FLastCursorRight > 0)
        SetCursor(1, FLastCursorRight);
}

void TFormCurveViewBase::cursorMovedByUser()
{
    // With neither cursor mode on, there is no cursor time worth publishing.
    if (FCurve->CursorSingle() == 0 && FCurve->CursorDouble() == 0)
        return;
    qz::guarded(QStringLiteral("CurveView.CursorMove"), [this] {
        // The play time follows the left cursor, so playing on after a pause starts where the user
        // put it. From the stopped state Play overwrites this with the start of the curve.
        FPlayTime = CurveTimeToDateTime(FCurve->CursorTimeLeft());
        publishPlayTime();
    });
}

// --- channels --------------------------------------------------------------------------------

void TFormCurveViewBase::FillDefault(int Max)
{
    ViewBracket b(*this);
    // Max is the total of visible channels, not a number to add. A Max of 0 or less therefore
    // shows nothing.
    if (FDataChannels->VisibleCount() >= Max)
        return;
    // The channels that showing one by one would show, shown at once.
    QStringList names;
    // With Max 8 and 3 channels visible, 5 more are wanted.
    const int wanted = Max - FDataChannels->VisibleCount();
    for (TqzVariableBase* v : *FDataChannels) {
        if (names.size() >= wanted)
            break;
        // Names are compared ignoring case, as kit channels are looked up that way: a second
        // channel of the same name would find the first one's kit channel and waste a place in the
        // count.
        if (!FDataChannels->VarVisible(v->Name()) && !names.contains(v->Name(), Qt::CaseInsensitive)
            && qobject_cast<TqzChannelBase*>(v))
            names << v->Name();
    }
    FDataChannels->ShowChannels(names);
}

bool TFormCurveViewBase::ChannelVisible(const QString& Name) const
{
    return FDataChannels->VarVisible(Name);
}

// Collects the tuple channels in list order for the exports, visible or not. The pointers stay
// owned by whoever owns the channels and hold only while these are members.
std::vector<TqzChannelBase*> TFormCurveViewBase::TupleChannels() const
{
    std::vector<TqzChannelBase*> r;
    for (TqzVariableBase* v : *FDataChannels) {
        if (auto* t = qobject_cast<TqzChannelTuple*>(v))
            r.push_back(t);
    }
    return r;
}

// Empties the view completely and also resets the caption, the cursors and two of the style
// toggles. The plots go before the channels, so the curve draws nothing whose data is being freed.
void TFormCurveViewBase::Clear()
{
    SetHostCaption({});
    SetNumCursors(0);
    FCurve->Clear();
    FDataChannels->ClearChannels(); // frees the channels the view owns
    FTree->clear();
    Action(QStringLiteral("actMarkers"))->setChecked(false);
    Action(QStringLiteral("actLineStyle"))->setChecked(false);
}

// Milder than Clear: caption and style toggles stay, and pane and curve are refreshed from the now
// empty list.
void TFormCurveViewBase::RemoveData()
{
    ViewBracket b(*this);
    FDataChannels->ClearChannels();
    UpdateChannelList();
    UpdateCurve();
}

void TFormCurveViewBase::RemoveAllData()
{
    Clear();
    // The sample table may not exist, in which case there is nothing to clear.
    if (TFrmTable* t = qz::FrmTableIfAny())
        t->ClearAll();
}

// Replaces the content of the table instead of adding to it. With nothing selected the table is
// emptied but not brought up. Nodes whose channel is gone, or is of another kind, are skipped.
void TFormCurveViewBase::ShowSelectedInTable()
{
    TFrmTable* table = FrmTable();
    table->ClearAll();
    const QList<QTreeWidgetItem*> sel = FTree->selectedItems();
    for (QTreeWidgetItem* node : sel) {
        if (auto* ch = qobject_cast<TqzChannelBase*>(nodeChannel(node)))
            table->Add(ch);
    }
    if (!sel.isEmpty())
        table->ShowTable(xvtXVal);
}

void TFormCurveViewBase::CopyToClipboard()
{
    FCurve->CopyToClipboard(20, 15, 1.0);
}

// Builds a caption such as "Kurvenfenster [a.ylf, b.ylf]" from the bare file names and gives it to
// the nearest dock widget above the view. A view that is not docked keeps its title.
void TFormCurveViewBase::SetHostCaption(const QStringList& FileNames)
{
    QString caption = qz::_("Kurvenfenster");
    if (!FileNames.isEmpty()) {
        QStringList names;
        for (const QString& f : FileNames)
            names << QFileInfo(f).fileName();
        caption += QStringLiteral(" [") + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->setWindowTitle(caption);
            return;
        }
    }
}

void TFormCurveViewBase::DropFiles(const QStringList& FileNames)
{
    ViewBracket b(*this);
    // In single mode the dropped files replace what is there. With several files allowed they are
    // added, and the same flag puts the file name before each channel name, which keeps equal
    // names of different recordings apart.
    if (!AllowMultipleFiles)
        FDataChannels->ClearAndFree();
    for (const QString& f : FileNames)
        FDataChannels->AppendYlfDataFile(f, AllowMultipleFiles);
    // The pane is filled before the curve is rebuilt, because UpdateChannelList may still change
    // the kit array from which UpdateCurve draws.
    SetHostCaption(FileNames);
    UpdateChannelList();
    UpdateCurve();
}

void TFormCurveViewBase::AddExternalData()
{
    const QString file = qz::prompts().openFileName(
        this, qz::_("Externe Daten hinzufügen"), {}, qz::_("Travenor Dateien") + QStringLiteral(" (*.ylf)"));
    if (file.isEmpty())
        return;
    // The data joins the channels already present, and the names get no file name in front.
    FDataChannels->AppendYlfDataFile(file, false);
    UpdateCurve();
}

// --- play ------------------------------------------------------------------------------------

void TFormCurveViewBase::setPlayState(TCurvePlayState s)
{
    FPlayState = s;
    // Indexed by the state value, so the order of the keys must follow the order of
    // TCurvePlayState.
    const char* keys[] = { "actStopPlay", "actPlay", "actPause", "actFastForward" };
    if (QAction* a = Action(QString::fromLatin1(keys[s])))
        a->setChecked(true);
    updatePlayButtons();
}

void TFormCurveViewBase::updatePlayButtons()
{
    QAction* play = Action(QStringLiteral("actPlay"));
    QAction* fast = Action(QStringLiteral("actFastForward"));
    QAction* pause = Action(QStringLiteral("actPause"));
    QAction* stop = Action(QStringLiteral("actStopPlay"));
    // Covers a call made before the play actions have been created.
    if (!play)
        return;
    // Play is offered in every state but playing itself, fast forward in every state but stopped,
    // and pause only while time is running.
    play->setEnabled(FPlayState == cpsStop || FPlayState == cpsPause || FPlayState == cpsFastForward);
    stop->setEnabled(FPlayState != cpsStop);
    fast->setEnabled(FPlayState != cpsStop);
    pause->setEnabled(FPlayState == cpsPlay || FPlayState == cpsFastForward);
}

void TFormCurveViewBase::Play()
{
    FCurve->SetCursorSingle(1);
    // Must come before setPlayState, which overwrites the state tested here. Only a start from
    // stop goes to the beginning; after a pause FPlayTime carries on.
    if (FPlayState == cpsStop)
        FPlayTime = GetCurveStartTime(*FCurve);
    // Taken afresh so that the time spent in a pause is not counted by the first tick.
    FTickCount = TickSource();
    setPlayState(cpsPlay);
    FPlayTimer.start();
}

void TFormCurveViewBase::FastForward()
{
    setPlayState(cpsFastForward);
}

// FPlayTime and the single cursor are left as they are, which lets Play continue from the same
// place.
void TFormCurveViewBase::Pause()
{
    FPlayTimer.stop();
    setPlayState(cpsPause);
}

// Takes the cursor away as well; the next Play starts at the beginning of the curve.
void TFormCurveViewBase::StopPlay()
{
    FPlayTimer.stop();
    FCurve->SetCursorSingle(0);
    setPlayState(cpsStop);
}

// Advances by the time really elapsed, not by the nominal 100 ms, so late or lost timer events do
// not slow the playing down.
void TFormCurveViewBase::PlayTick()
{
    const uint32_t now = TickSource();
    const uint32_t elapsed = now - FTickCount; // wraps like the tick itself
    FTickCount = now;
    FCurve->SetUpdateFlag(VERURI_UPDATE_OVERLAY);
    // Times are in days and a day has 86400000 ms. For 100 ms elapsed, playing moves 100 /
    // 86400000 of a day and fast forward four times that, as if 400 ms had passed.
    if (FPlayState == cpsPlay)
        FPlayTime += elapsed / 86400000.0;
    else if (FPlayState == cpsFastForward)
        FPlayTime += 4.0 * elapsed / 86400000.0;
    // The cursor counts in seconds from the start of the curve, hence the difference in days times
    // 86400. A play time 0.001 days after the start puts it at 86.4.
    FCurve->SetCursorLeft((FPlayTime - GetCurveStartTime(*FCurve)) * 86400.0);
    publishPlayTime();
}

void TFormCurveViewBase::publishPlayTime()
{
    GetSignals()->Fire(QLatin1String(qz::curveview::kMapTrackSignal), QLatin1String(qz::curveview::kSetTime),
        { QVariant(double(FPlayTime)) });
}

// Playing does not go on in a view nobody sees. The state falls back to stop, so after showing the
// view again Play starts from the beginning.
void TFormCurveViewBase::hideEvent(QHideEvent* e)
{
    FPlayTimer.stop();
    if (FPlayState != cpsStop)
        setPlayState(cpsStop);
    QWidget::hideEvent(e);
}

void TFormCurveViewBase::closeEvent(QCloseEvent* e)
{
    // Stops the timer before the base class handles the event, so no further tick comes after
    // closing.
    FPlayTimer.stop();
    if (FPlayState != cpsStop)
        setPlayState(cpsStop);
    QWidget::closeEvent(e);
}

// --- saved views -----------------------------------------------------------------------------

void TFormCurveViewBase::SaveToFile(const QString& FileName)
{
    using namespace qz::curveview;
    // A private folder per operation: no other process or view can meet these names.
    QTemporaryDir dir(GetTempFileFor(QStringLiteral("curveview-XXXXXX")));
    if (!dir.isValid())
        throw qz::EFileError(qz::_("Der Ordner %1 kann nicht angelegt werden.").arg(dir.path()));
    const QString ref = dir.filePath(QLatin1String(kRefMember));
    const QString apl = dir.filePath(QLatin1String(kSettingsMember));
    FDataChannels->SaveToFile(ref);
    // Fixes the time axis and, below, each y axis at the range now shown, so that the saved
    // settings carry numeric limits. This changes the open curve as well, not just the file.
    FCurve->SetXMinMax(FCurve->XAxisMin(), FCurve->XAxisMax(), VERURI_X_FIX_MINMAX);
    for (int i = 0; i < FCurve->Count(); ++i) {
        const qzc::Plot& p = FCurve->Item(i);
        FCurve->SetYMinMax(i, p.ymin(), p.ymax());
    }
    qzc::ApdFile file;
    file.OpenForWrite(apl);
    FCurve->SaveAPDSettings(file);
    // The file must be complete on disk before it is packed.
    file.Close();
    // The packing reports failure by its result, which is turned into an exception here so that
    // callers see one kind of error.
    if (!ZipFileList({ ref, apl }, FileName))
        throw qz::EFileError(qz::_("Die Datei %1 kann nicht geschrieben werden.").arg(FileName));
}

// Returns false when the file is missing or cannot be unpacked, and up to there the view is
// untouched. Errors in the settings member come as an exception, after the channel list has
// already been applied.
bool TFormCurveViewBase::LoadFromFile(const QString& FileName)
{
    using namespace qz::curveview;
    if (!QFileInfo::exists(FileName))
        return false;
    QTemporaryDir dir(GetTempFileFor(QStringLiteral("curveview-XXXXXX")));
    if (!dir.isValid())
        return false;
    try {
        if (!UnzipFile(FileName, dir.path()))
            return false;
    } catch (const std::exception&) {
        return false; // no archive: the view stays as it is
    }
    ViewBracket b(*this);
    FDataChannels->LoadFromFile(dir.filePath(QLatin1String(kRefMember)));
    const QString apl = dir.filePath(QLatin1String(kSettingsMember));
    // The settings member is optional: an archive with only the channel list still loads and
    // returns true.
    if (QFileInfo::exists(apl)) {
        // A damaged settings member is the view's read error, as a damaged channel list is.
        try {
            qzc::ApdFile file;
            file.OpenForRead(apl);
            FCurve->LoadAPDSettings(file);
            file.Close();
        } catch (const qzc::Error& e) {
            // The kit has its own exception type; it is translated so that callers need to know
            // only the read error of the application.
            throw qz::EReadError(QString::fromUtf8(e.what()));
        }
    }
    return true;
}

// --- exports and duplication -----------------------------------------------------------------

void TFormCurveViewBase::SaveData()
{
    if (FCurve->CursorDouble() == 1)
        return;
    const QString file = qz::prompts().saveFileName(this, qz::_("Messdaten speichern"), {},
        qz::_("Rarir Ori Dateien (*.ged)") + QStringLiteral(";;") + qz::_("Famos Dateien (*.dat)")
            + QStringLiteral(";;") + qz::_("Textdateien (*.txt)"));
    if (file.isEmpty())
        return;
    SaveDataTo(file);
}

// The suffix alone chooses the format, ignoring case: "run.DAT" is written as .dat. With any other
// suffix, or none, nothing is written and the result is false. A .dat file is also opened with the
// desktop's program for it.
bool TFormCurveViewBase::SaveDataTo(const QString& FileName)
{
    const QString ext = QFileInfo(FileName).suffix().toLower();
    const std::vector<TqzChannelBase*> channels = TupleChannels();
    if (ext == QLatin1String("ged")) {
        qz::curveview::SaveGed(channels, FileName);
    } else if (ext == QLatin1String("dat")) {
        qz::curveview::SaveDat(channels, FileName);
        qz::desktopServices().openFile(FileName);
    } else if (ext == QLatin1String("txt")) {
        qz::curveview::SaveTxt(channels, FileName);
    } else {
        return false;
    }
    return true;
}

void TFormCurveViewBase::TransferToAnalysis()
{
    // The result can be dropped because the function has already shown its own error box.
    qz::curveview::TransferToAnalysisProgram(this, TupleChannels());
}

void TFormCurveViewBase::DuplicateCommand()
{
    TFormCurveViewBaseManaged* dup = Duplicate(QLatin1String(qz::curveview::kNewWindowName));
    // The flags are set before show, since changing them on a visible widget hides it. The show in
    // turn makes the managed view take its reference.
    dup->setWindowFlags(Qt::Window);
    dup->show();
}

// Copies the channels first and the look afterwards. The returned view is owned by its container,
// so the caller must not delete it.
TFormCurveViewBaseManaged* TFormCurveViewBase::Duplicate(const QString& NewName)
{
    TFormCurveViewBaseManaged* view = TFormCurveViewBaseManaged::Create(NewName);
    // The count already includes the new view; with 7 views made, the title ends in "0007".
    view->setWindowTitle(QString::asprintf("%s %04d", qPrintable(qz::_("Kurvenanzeige")), ViewCounter()));
    FDataChannels->AssignTo(view->DataChannels());
    // The settings travel through a file of a private folder, gone when this returns.
    QTemporaryDir dir(GetTempFileFor(QStringLiteral("curveview-XXXXXX")));
    const QString apl = dir.filePath(QLatin1String(qz::curveview::kSettingsMember));
    {
        qzc::ApdFile file;
        file.OpenForWrite(apl);
        FCurve->SaveAPDSettings(file);
        file.Close();
    }
    ViewBracket b(*view);
    // The plots are added before the settings are read, so that there is something for the
    // per-plot settings to apply to.
    for (const qzc::ChannelPtr& k : view->DataChannels().APLChannels())
        view->Curve().AddChannel(k, VERURI_ADD_TO_AUTO_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    qzc::ApdFile file;
    file.OpenForRead(apl);
    view->Curve().LoadAPDSettings(file);
    file.Close();
    // Set after the load so that the range and axis type of this curve have the last word.
    view->Curve().SetXMinMax(FCurve->XAxisMin(), FCurve->XAxisMax(), FCurve->XType());
    // No node of the new pane is checked yet, so the checks are taken from the copied kit
    // channels, and UpdateCurve then draws from these.
    view->UpdateChannelList();
    view->UpdateCurve();
    return view;
}

// --- managed view ----------------------------------------------------------------------------

TFormCurveViewBaseManaged::TFormCurveViewBaseManaged(const QString& Name)
    : TFormCurveViewBase(nullptr, Name)
{
}

// Makes a view without a parent, so SetViewName appends the count to its name. An empty name falls
// back to the default one.
TFormCurveViewBaseManaged* TFormCurveViewBaseManaged::Create(const QString& Name)
{
    auto* view = new TFormCurveViewBaseManaged(Name.isEmpty() ? QLatin1String(qz::curveview::kDefaultName) : Name);
    // The container registers itself with the process-wide list, which owns it; it owns the view.
    auto* container = new TManagedObjectContainer(std::unique_ptr<QObject>(view), [](TManagedObjectContainer* c) {
        // A view that is still open is closed properly, which runs closeEvent and so ends playing
        // and gives back the reference.
        if (auto* w = qobject_cast<QWidget*>(c->ManagedObject()); w && w->isVisible())
            w->close();
    });
    view->FContainer = container;
    return view;
}

TFormCurveViewBaseManaged::~TFormCurveViewBaseManaged() = default;

// Takes one reference on the first show. The flag keeps repeated shows, for instance after a hide,
// from adding more, as closing gives back only one.
void TFormCurveViewBaseManaged::showEvent(QShowEvent* e)
{
    if (!FReferenced && FContainer) {
        FContainer->AddRef(this);
        FReferenced = true;
    }
    TFormCurveViewBase::showEvent(e);
}

void TFormCurveViewBaseManaged::closeEvent(QCloseEvent* e)
{
    TFormCurveViewBase::closeEvent(e);
    if (FReferenced && FContainer) {
        // Cleared before the release so that a second close event does not give the reference back
        // twice. Release comes last, and nothing touches the view after it, since the container
        // owns the view.
        FReferenced = false;
        FContainer->Release(this);
    }
}
