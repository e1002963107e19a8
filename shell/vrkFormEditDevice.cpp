/*
 * Edits one device through a list of its settings entry and installed apps, a form for the chosen
 * entry, and tabs for live curves, map and files. RefreshDevice connects, rebuilds the list and
 * makes the first entry current; the list's signal then runs itemSelected, which picks the form by
 * connection and entry type. The property "detailKind" remembers that choice and tells
 * WriteDetailSettings what must follow a write. UpdateBarItems derives commands and tabs from the
 * present state, so it has to run after that state changes. FRefreshing silences the list's
 * handlers while entries are cleared or added.
 */
#include "shell/vrkFormEditDevice.h"

#include "base/gui/qzBaseSettingsForm.h"
#include "base/gui/qzDragElements.h"
#include "base/gui/qzFormWait.h"
#include "base/gui/qzGuiConsts.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"
#include "qz/qzViews/vrkCurveViewConsts.h"
#include "qz/qzViews/vrkFormBrowser.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/qzDlgMessageOutput.h"
#include "shell/vrkShellConsts.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace qz::shell;
using qz::forms::DevicePage;

namespace {

constexpr int kRoleObject = Qt::UserRole; // the entry's object (not owned; a guarded pointer)
constexpr int kRoleOverlay = Qt::UserRole + 1; // -1 none, 0 active app, 1 installed app
constexpr int kRoleImage = Qt::UserRole + 2; // index in the editor's image list
constexpr int kIconSize = 32;
constexpr int kMeasureIntervalMs = 500;

// These are the object names of the tab pages, in tab order. Tab() finds a page by this text, so
// the literals passed to it and to setTabShown must stay equal to them.
const char* const kTabNames[] = { "tsConfig", "tsMeasure", "tsMap", "tsExplorer" };

// Stored as an int in the form's "detailKind" property. After a write dkDeviceSettings leads to a
// restart of the device, dkNetworkBase to closing the document and a new scan, and the other kinds
// to a refresh of the curves.
enum DetailKind { dkNone, dkDeviceSettings, dkNetworkBase, dkInactiveApp, dkAppForm };

// The editor's default images: 0 the device settings entry, 1 an app without an icon, 2 the mark
// of the active app, 3 the mark of an installed app.
QList<QPixmap> defaultImages()
{
    QList<QPixmap> out;
    auto canvas = [] {
        QPixmap p(kIconSize, kIconSize);
        p.fill(Qt::transparent);
        return p;
    };
    {
        QPixmap p = canvas();
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setBrush(QColor(70, 90, 120));
        g.setPen(Qt::NoPen);
        g.drawRoundedRect(3, 6, 26, 20, 3, 3);
        g.setBrush(QColor(140, 220, 140));
        g.drawEllipse(7, 10, 4, 4);
        g.setBrush(QColor(220, 220, 220));
        g.drawRect(14, 11, 11, 2);
        g.drawRect(14, 16, 11, 2);
        out << p;
    }
    {
        QPixmap p = canvas();
        QPainter g(&p);
        g.setBrush(QColor(160, 160, 160));
        g.setPen(QColor(90, 90, 90));
        g.drawRect(4, 4, 23, 23);
        out << p;
    }
    // The order of the two colours matters: RefreshDevice picks the mark as images[2 + overlay],
    // so overlay 0 gets the first circle and overlay 1 the second. The circle spans 19 to 31 in
    // both directions, the lower right corner of a 32 pixel icon.
    for (const QColor& c : { QColor(30, 160, 60), QColor(150, 150, 150) }) {
        QPixmap p = canvas();
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setBrush(c);
        g.setPen(QPen(Qt::white, 1.5));
        g.drawEllipse(QRectF(19, 19, 12, 12));
        out << p;
    }
    return out;
}

// An app's icon with the colour of its pixel (0, 0) as the transparent colour.
QPixmap appIcon(const TNuvoApp& app)
{
    QPixmap p(QStringLiteral(":/appicons/%1.png").arg(app.IconName()));
    // With no picture under that name the result is a null pixmap, which RefreshDevice replaces by
    // the default app image.
    if (p.isNull())
        return {};
    p = p.scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage img = p.toImage();
    p.setMask(QBitmap::fromImage(img.createMaskFromColor(img.pixel(0, 0), Qt::MaskInColor)));
    return p;
}

// The list of installed apps: accepts stored configurations dropped on the active app's entry.
class AppListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;
    // The form's constructor sets both functions right after creating the list. Without accepts,
    // moves and drops are refused; dropped is called unchecked, so it has to be set whenever
    // accepts is.
    std::function<bool(QListWidgetItem*)> accepts;
    std::function<void(QListWidgetItem*, const QString&)> dropped;

protected:
    // Entering is judged by the data format alone, because the pointer need not be over a suitable
    // entry yet. If the event were ignored here, Qt would send no move events and the check per
    // entry would not run.
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(QString::fromLatin1(qz::gui::kMimeDragElement)))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        QListWidgetItem* item = itemAt(e->position().toPoint());
        if (item && accepts && accepts(item) && TqzDragElement::FromMimeData(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent* e) override
    {
        // Entry and data are checked again, since the drop brings its own position and data. The
        // element's Info text is handed on as the path of the configuration file; the call is
        // wrapped because DropConfig throws when the file cannot be loaded.
        QListWidgetItem* item = itemAt(e->position().toPoint());
        auto element = TqzDragElement::FromMimeData(e->mimeData());
        if (!item || !element || !accepts || !accepts(item)) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        qz::guarded(QStringLiteral("FormEditDevice"), [&] { dropped(item, element->Info()); });
    }
};

} // namespace

// ---- creation ----

TFormEditDevice::TFormEditDevice(QWidget* AOwner)
    : TBaseDocumentForm(AOwner)
    , FBroadcastReceiver(this)
    , FMapReceiver(this)
{
    // The name is set first because the guarded slots below take objectName() at the moment they
    // are connected; set later, they would carry an empty name.
    setObjectName(QString::fromLatin1(kDocEditDevice));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);

    FBarMeasure = new QToolBar(qz::_("Messung"), this);
    FBarMeasure->setObjectName(QStringLiteral("barMeasure"));
    FBarMeasure->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(FBarMeasure);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    lay->addWidget(pcPages, 1);

    // "Konfiguration": toolbar, app list, splitter, settings group.
    auto* config = new QWidget;
    auto* configLay = new QVBoxLayout(config);
    FBarDevices = new QToolBar(qz::_("Devices"), config);
    FBarDevices->setObjectName(QStringLiteral("Devices"));
    FBarDevices->setToolButtonStyle(Qt::ToolButtonTextOnly);
    configLay->addWidget(FBarDevices);
    auto* split = new QSplitter(Qt::Vertical, config);
    auto* gbApps = new QGroupBox(qz::_("Installierte Anwendungen"));
    auto* appsLay = new QVBoxLayout(gbApps);
    auto* list = new AppListWidget;
    lvApps = list;
    lvApps->setObjectName(QStringLiteral("lvApps"));
    lvApps->setViewMode(QListView::IconMode);
    lvApps->setIconSize(QSize(kIconSize, kIconSize));
    lvApps->setResizeMode(QListView::Adjust);
    lvApps->setMovement(QListView::Static);
    lvApps->setWordWrap(true);
    lvApps->setGridSize(QSize(150, 64));
    lvApps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvApps->setSelectionMode(QAbstractItemView::SingleSelection);
    lvApps->setAcceptDrops(true);
    lvApps->setDragDropMode(QAbstractItemView::DropOnly);
    lvApps->setContextMenuPolicy(Qt::CustomContextMenu);
    list->accepts = [this](QListWidgetItem* item) { return AcceptsConfigDrop(item); };
    list->dropped = [this](QListWidgetItem* item, const QString& path) { DropConfig(item, path); };
    appsLay->addWidget(lvApps);
    gbSettings = new QGroupBox(qz::_("Einstellungen"));
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    new QVBoxLayout(gbSettings);
    split->addWidget(gbApps);
    split->addWidget(gbSettings);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({ 120, 400 });
    configLay->addWidget(split, 1);
    config->setObjectName(QString::fromLatin1(kTabNames[0]));
    pcPages->addTab(config, qz::_("Konfiguration"));

    auto* measure = new QWidget;
    measure->setObjectName(QString::fromLatin1(kTabNames[1]));
    auto* measureLay = new QVBoxLayout(measure);
    measureLay->setContentsMargins(0, 0, 0, 0);
    FCurveView = new TFormCurveViewBase(measure, QStringLiteral("EditDeviceCurveView"));
    // UpdateCurveView, BeforeHide and the measuring timer reach the view by firing this signal and
    // hold no direct call into it. A different name here would leave the curves empty.
    FCurveView->SetSignalName(QString::fromLatin1(qz::gui::kSignalLiveData));
    if (QAction* a = FCurveView->Action(QStringLiteral("actRemoveAll")))
        a->setEnabled(false);
    measureLay->addWidget(FCurveView);
    pcPages->addTab(measure, qz::_("Messen"));

    // The map pane shows where the device is: the app forms fire "onlinebrower" "navigate".
    FMapHost = new QWidget;
    FMapHost->setObjectName(QString::fromLatin1(kTabNames[2]));
    auto* mapLay = new QVBoxLayout(FMapHost);
    mapLay->setContentsMargins(0, 0, 0, 0);
    FBrowser = new TFormBrowser(FMapHost);
    // FMapReceiver at the end of the constructor listens on the same channel: the browser takes
    // the command, and the receiver makes the map tab visible. The channel text has to be spelled
    // the same in both places.
    FBrowser->SignalReceiver().SetSignal(QStringLiteral("onlinebrower"));
    mapLay->addWidget(FBrowser);
    pcPages->addTab(FMapHost, qz::_("Karte"));

    auto* explorer = new QWidget;
    explorer->setObjectName(QString::fromLatin1(kTabNames[3]));
    auto* explorerLay = new QVBoxLayout(explorer);
    explorerLay->setContentsMargins(0, 0, 0, 0);
    FDataExplorer = new TFormDataExplorer(explorer);
    explorerLay->addWidget(FDataExplorer);
    pcPages->addTab(explorer, qz::_("Datenexplorer"));
    pcPages->setCurrentIndex(0);

    // Commands.
    addAction(FBarDevices, "actLoadSettings", qz::N_("Einstellungen laden"), &TFormEditDevice::LoadSettingsClick)
        ->setToolTip(qz::_("Einstellungen aus einer Datei laden"));
    addAction(FBarDevices, "actSaveSettings", qz::N_("Einstellungen speichern"), &TFormEditDevice::SaveSettingsClick)
        ->setToolTip(qz::_("Einstellungen in eine Datei speichern"));
    FBarDevices->addSeparator();
    addAction(FBarDevices, "actReadSettings", qz::N_("Einstellungen lesen"), nullptr);
    addAction(FBarDevices, "actWriteSettings", qz::N_("Einstellungen schreiben"), &TFormEditDevice::WriteSettingsClick);
    addAction(FBarDevices, "actActivateApp", qz::N_("App aktivieren"), &TFormEditDevice::ActivateAppClick);
    addAction(FBarDevices, "actUpdateApp", qz::N_("App aktualisieren"), nullptr)->setVisible(false);
    addAction(FBarDevices, "actInstallApp", qz::N_("App installieren"), &TFormEditDevice::InstallAppClick);
    addAction(FBarDevices, "actDeleteApp", qz::N_("App löschen"), &TFormEditDevice::DeleteAppClick);
    FBarDevices->addSeparator();
    FExtended = new QMenu(qz::_("Erweitert"), this);
    // Entries of the menu go into the same FActions map as the toolbar's, so UpdateBarItems and
    // the popup can look them up by key. A null slot adds the entry without connecting it.
    auto menuAction = [this](const char* key, const char* caption, void (TFormEditDevice::*slot)()) {
        QAction* a = FExtended->addAction(qz::_(caption));
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(qz::_(caption));
        if (slot)
            connect(a, &QAction::triggered, this,
                qz::guardedSlot(objectName(), [this, slot](auto&&...) { (this->*slot)(); }));
        FActions.insert(QString::fromLatin1(key), a);
        return a;
    };
    menuAction("actFirmwareUpdate", qz::N_("Firmware Update"), &TFormEditDevice::FirmwareUpdateClick);
    FExtended->addSeparator();
    // Never enabled: nothing in the editor switches it on.
    menuAction("actCheckServer", qz::N_("Auf Serververfügbarkeit prüfen"), nullptr)->setEnabled(false);
    menuAction("actRestartApp", qz::N_("App neu starten"), &TFormEditDevice::RestartAppClick);
    menuAction("actRebootDevice", qz::N_("Gerät neustarten"), &TFormEditDevice::RebootDeviceClick);
    FExtended->addSeparator();
    menuAction("actScpiCommands", qz::N_("SCPI Kommandos"), &TFormEditDevice::ScpiCommandsClick);
    menuAction("actScpiConsole", qz::N_("SCPI Console"), &TFormEditDevice::ScpiConsoleClick);
    menuAction("actPuttyConsole", qz::N_("Putty Console"), &TFormEditDevice::ShellConsoleClick);
    FExtended->addSeparator();
    menuAction(
        "actHalvetStatic", qz::N_("Statische Halvet Konfig bearbeiten"), &TFormEditDevice::EditHalvetStaticClick);
    menuAction(
        "actHalvetDynamic", qz::N_("Dynamische Halvet Konfig bearbeiten"), &TFormEditDevice::EditHalvetDynamicClick);
    FExtended->addSeparator();
    menuAction("actSetDeviceTime", qz::N_("Datum und Uhrzeit des Gerätes auf PC Zeit setzen"),
        &TFormEditDevice::SetDeviceTimeClick);
    menuAction(
        "actSaveScpiFile", qz::N_("Einstellungen als SCPI Datei speichern"), &TFormEditDevice::SaveScpiFileClick);
    connect(FExtended, &QMenu::aboutToShow, this,
        qz::guardedSlot(objectName(), [this](auto&&...) { ExtendedMenuShowing(); }));
    auto* extended = new QToolButton(FBarDevices);
    extended->setText(qz::_("Erweitert"));
    extended->setMenu(FExtended);
    extended->setPopupMode(QToolButton::InstantPopup);
    FBarDevices->addWidget(extended);

    addAction(FBarMeasure, "actStartMeasurement", qz::N_("Messung starten"), &TFormEditDevice::StartMeasurementClick);
    addAction(FBarMeasure, "actPauseMeasurement", qz::N_("Messung anhalten"), &TFormEditDevice::PauseMeasurementClick);
    addAction(FBarMeasure, "actStopMeasurement", qz::N_("Messung beenden"), &TFormEditDevice::StopMeasurementClick);

    FPopup = new QMenu(this);
    // The popup shares the action objects of the toolbar and the menu, so a command that
    // UpdateBarItems disables is disabled in both places. The lookup works only for registered
    // keys, which is why the popup is built after the commands.
    for (const char* key :
        { "actReadSettings", "actWriteSettings", "actActivateApp", "actInstallApp", "actDeleteApp", "actUpdateApp" })
        FPopup->addAction(FActions.value(QString::fromLatin1(key)));
    FPopup->addSeparator();
    FPopup->addAction(FActions.value(QStringLiteral("actScpiCommands")));
    FPopup->addAction(FActions.value(QStringLiteral("actScpiConsole")));
    connect(lvApps, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { FPopup->popup(lvApps->viewport()->mapToGlobal(p)); });

    // The entry being left is reported first, which only informs the inspector; the new entry then
    // gets its form. During a rebuild FRefreshing stops both, as the entries involved are being
    // deleted or have not been completed.
    connect(lvApps, &QListWidget::currentItemChanged, this,
        qz::guardedSlot(objectName(), [this](QListWidgetItem* current, QListWidgetItem* previous) {
            if (FRefreshing)
                return;
            if (previous)
                itemSelected(previous, false);
            if (current)
                itemSelected(current, true);
        }));
    // A mouse click makes an entry current before it selects it: the commands follow the selection
    // once it has changed too.
    connect(lvApps, &QListWidget::itemSelectionChanged, this, qz::guardedSlot(objectName(), [this](auto&&...) {
        if (!FRefreshing)
            UpdateBarItems();
    }));
    connect(lvApps, &QListWidget::itemDoubleClicked, this,
        qz::guardedSlot(objectName(), [this](QListWidgetItem*) { ActivateAppClick(); }));
    connect(pcPages, &QTabWidget::currentChanged, this, qz::guardedSlot(objectName(), [this](int index) {
        // The signal comes after the tab has changed, so a refusal has to switch back to the last
        // accepted page. The blocker keeps that switch from calling this handler again, which
        // would ask pageChanging a second time.
        if (!pageChanging(index)) {
            const QSignalBlocker block(pcPages);
            pcPages->setCurrentIndex(FCurrentPage);
            return;
        }
        FCurrentPage = index;
    }));

    FTimer = new QTimer(this);
    FTimer->setInterval(kMeasureIntervalMs);
    connect(FTimer, &QTimer::timeout, this, qz::guardedSlot(objectName(), [this](auto&&...) { MeasureTimerTick(); }));

    FBroadcastReceiver.SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
        if (cmd.compare(QLatin1String(kCmdLoadAppConfigFile), Qt::CaseInsensitive) == 0 && args.size() >= 2)
            qz::guarded(objectName(), [&] { LoadAppConfigFile(args[0].toString(), args[1].toString()); });
    };
    FBroadcastReceiver.SetSignal(QString::fromLatin1(kSignalBroadcast));
    FMapReceiver.SignalExEvent = [this](const QString&, const TqzSignalArgs&) { setTabShown("tsMap", true); };
    FMapReceiver.SetSignal(QStringLiteral("onlinebrower"));
}

TFormEditDevice::~TFormEditDevice()
{
    // Both are released while the child widgets still exist: FreeDetailForm ends by setting the
    // title of gbSettings, which is gone once the base class has destroyed its children.
    freeOutputWindow();
    FreeDetailForm();
}

QAction* TFormEditDevice::addAction(
    QToolBar* bar, const char* key, const char* caption, void (TFormEditDevice::*slot)())
{
    QAction* a = bar->addAction(qz::_(caption));
    a->setObjectName(QString::fromLatin1(key));
    a->setToolTip(qz::_(caption));
    if (slot)
        connect(
            a, &QAction::triggered, this, qz::guardedSlot(objectName(), [this, slot](auto&&...) { (this->*slot)(); }));
    else
        a->setEnabled(false);
    // Other methods dereference what FActions returns for a key without checking it, so a key used
    // there must be registered here or by the menu's counterpart in the constructor.
    FActions.insert(QString::fromLatin1(key), a);
    return a;
}

QWidget* TFormEditDevice::Tab(const char* name) const
{
    // An unknown name gives nullptr, for which indexOf returns -1; the callers then ask about or
    // change no tab.
    return pcPages->findChild<QWidget*>(QString::fromLatin1(name));
}

bool TFormEditDevice::TabShown(const char* name) const
{
    return pcPages->isTabVisible(pcPages->indexOf(Tab(name)));
}

void TFormEditDevice::setTabShown(const char* name, bool shown)
{
    pcPages->setTabVisible(pcPages->indexOf(Tab(name)), shown);
}

TNuvoDevice* TFormEditDevice::GetDevice() const
{
    return qobject_cast<TNuvoDevice*>(EditObject());
}

// ---- showing and hiding ----

void TFormEditDevice::BeforeShow()
{
    TBaseDocumentForm::BeforeShow();
    // The map starts hidden at each showing. It returns when something arrives on the map channel
    // or when UpdateBarItems finds the needed command namespace on the active app.
    setTabShown("tsMap", false);
    FTimer->stop();
    FTimer->setInterval(kMeasureIntervalMs);
    if (TNuvoDevice* d = GetDevice()) {
        d->SetActive(true);
        // RefreshDevice tries to connect, so the explorer is given the device after that attempt
        // and not before.
        RefreshDevice();
        FDataExplorer->SetDevice(d);
    } else {
        FDataExplorer->SetDevice(nullptr);
    }
}

void TFormEditDevice::BeforeHide()
{
    TBaseDocumentForm::BeforeHide();
    // The timer stops first so that no tick queries the app during the teardown. The curve view
    // was handed pointers to the device's channel variables, so it is cleared, and the form freed,
    // before the device is disconnected.
    FTimer->stop();
    GetSignals()->Fire(QString::fromLatin1(qz::gui::kSignalLiveData), QString::fromLatin1(qz::curveview::kClear));
    FreeDetailForm();
    if (TNuvoDevice* d = GetDevice()) {
        d->SetActive(false);
        d->Disconnect();
    }
    TNuvoDeviceSSHClient* ssh = GetDeviceSSHClient();
    if (ssh->Connected())
        ssh->Disconnect();
    // The client is not owned by this document and can outlive it; its callback is removed so that
    // later output does not reach a closed editor.
    ssh->OnReceive = nullptr;
    freeOutputWindow();
}

bool TFormEditDevice::CanClose()
{
    if (!FDetailForm || FDetailForm->CanClose())
        return true;
    // The answer "no" gives up the edits and closes, "cancel" keeps the document open. After "yes"
    // it closes only if the write succeeded: a write that fails, or that the user declines in the
    // next question, keeps it open.
    const qz::PromptButton answer = qz::prompts().question(this, {},
        qz::_("Die Einstellungen wurden geändert. Sollen die Änderungen ins Gerät geschrieben werden?"),
        qz::pbYes | qz::pbNo | qz::pbCancel, qz::pbYes);
    if (answer == qz::pbCancel)
        return false;
    if (answer == qz::pbNo)
        return true;
    if (isActiveAppItem(selected()))
        return DoWriteSettings();
    return WriteDetailSettings() == WriteOutcome::Written;
}

void TFormEditDevice::AfterTranslate(bool initial)
{
    TBaseDocumentForm::AfterTranslate(initial);
    // The captions of the entries were translated when they were created, so a change of language
    // needs a rebuild of the list. This goes through RefreshDevice and therefore connects again.
    if (!initial && isVisible() && GetDevice())
        RefreshDevice();
}

// ---- the list ----

void TFormEditDevice::buildImages()
{
    // Images live on the entries themselves; the defaults are drawn once per refresh.
}

QObject* TFormEditDevice::objectOf(QListWidgetItem* item)
{
    // The guarded pointer turns null once the object is destroyed, and a null item gives nullptr
    // as well. appOf and isManagerItem rely on this, since qobject_cast accepts a null pointer.
    return item ? item->data(kRoleObject).value<QPointer<QObject>>().data() : nullptr;
}

TNuvoApp* TFormEditDevice::appOf(QListWidgetItem* item) const
{
    return qobject_cast<TNuvoApp*>(objectOf(item));
}

TNuvoApp* TFormEditDevice::activeApp() const
{
    TNuvoDevice* d = GetDevice();
    return d ? d->ActiveApp() : nullptr;
}

bool TFormEditDevice::isManagerItem(QListWidgetItem* item) const
{
    return qobject_cast<TNuvoDeviceManager*>(objectOf(item)) != nullptr;
}

bool TFormEditDevice::isActiveAppItem(QListWidgetItem* item) const
{
    TNuvoApp* app = appOf(item);
    // The first test is needed because both sides can be nullptr: for the settings entry on a
    // device without an active app the comparison alone would be true.
    return app && app == activeApp();
}

QListWidgetItem* TFormEditDevice::selected() const
{
    // The selection counts here and not the current entry. During a mouse click the two differ for
    // a moment, and the result is nullptr while nothing is selected.
    const auto items = lvApps->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void TFormEditDevice::RefreshDevice()
{
    TNuvoDevice* d = GetDevice();
    if (!d)
        return;
    const QList<QPixmap> images = defaultImages();
    // clear() changes the current entry while the entries are being deleted; the flag keeps the
    // handlers from working with them. The form is freed after it because it belongs to an entry
    // that no longer exists.
    FRefreshing = true;
    lvApps->clear();
    FRefreshing = false;
    FreeDetailForm();
    pcPages->setCurrentIndex(0);

    // The outcome of the wait form is not used. Whether a connection stands is asked from the
    // device below, so a failed attempt, a false result and an exception all end in the branch
    // without connection.
    try {
        (void)RunWithWaitForm([this](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
            progress(nullptr, qz::_("Verbinden"), qz::_("Gerät wird mit dem PC verbunden..."), -1, false);
            result = DoConnectDevice();
        });
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
    }

    auto addEntry = [&](const QString& caption, const QPixmap& image, int imageIndex, int overlay, QObject* object) {
        // The mark is painted onto a copy, as images[0] and images[1] serve several entries. The
        // inner block ends the painter before the icon is made from the pixmap. An overlay of -1,
        // used for the settings entry, paints nothing.
        QPixmap shown = image;
        if (overlay >= 0) {
            QPainter g(&shown);
            g.drawPixmap(0, 0, images[2 + overlay]);
        }
        auto* item = new QListWidgetItem(QIcon(shown), caption);
        // Guarded: an entry never names an app or a manager that has gone.
        item->setData(kRoleObject, QVariant::fromValue(QPointer<QObject>(object)));
        item->setData(kRoleOverlay, overlay);
        item->setData(kRoleImage, imageIndex);
        // Adding an entry may change the current one, which must not load a form yet. The
        // selection that counts is made by setCurrentRow(0) after the list is complete, with the
        // flag off again.
        FRefreshing = true;
        lvApps->addItem(item);
        FRefreshing = false;
        return item;
    };

    if (d->Connected()) {
        TvrkPasswords* logins = GlobalSettings()->DeviceLogins();
        const QString user = logins->Username(d->Serialnumber());
        const QString password = logins->Password(d->Serialnumber());
        // A stored login counts only if both parts are present; with either one empty the default
        // login replaces both, so a stored name is not combined with the default password.
        if (!user.isEmpty() && !password.isEmpty()) {
            d->SetUsername(user);
            d->SetPassword(password);
        } else {
            // The default login is a setting (stored protected, never logged).
            d->SetUsername(QStringLiteral("root"));
            d->SetPassword(logins->DefaultPassword());
        }
        // The device tools (firmware installation, shell) reach the device through this client.
        TNuvoDeviceSSHClient* ssh = GetDeviceSSHClient();
        // The login is copied from the device, so this has to follow the choice made above. The
        // client then uses the same name and password as the device connection.
        ssh->SetUsername(d->Username());
        ssh->SetPassword(d->Password());
        ssh->SetHostName(d->IPAdress());
        addEntry(qz::_("Einstellungen"), images[0], 0, -1, d->DeviceManager());
        // Numbers 0 to 3 belong to the default images, so the first app gets 4 and the third gets
        // 6. An app that falls back to the default picture still uses up its number.
        int imageIndex = 4;
        for (int i = 0; i < d->Apps()->Count(); ++i) {
            TNuvoApp* app = d->Apps()->Items(i);
            // The substitute is stored in the app object, so the wait window and the question
            // before a deletion show it too.
            if (app->Name().isEmpty())
                app->SetName(qz::_("Nicht registriert:") + app->ID());
            QPixmap icon = appIcon(*app);
            if (icon.isNull())
                icon = images[1];
            // The index is compared only when the device reports a valid active app. With it, one
            // app at most gets overlay 0, and the remaining ones get 1.
            const bool active = d->ActiveAppValid() && i == d->DeviceManager()->ActiveAppIndex();
            addEntry(QStringLiteral("%1 (V%2)").arg(app->Name()).arg(app->GetMainVersion()), icon, imageIndex++,
                active ? 0 : 1, app);
            if (active)
                UpdateCurveView();
        }
        // Row 0 is the settings entry, as it was added first. Making it current runs itemSelected,
        // which creates the device settings form.
        lvApps->setCurrentRow(0);
    } else {
        addEntry(qz::_("Einstellungen"), images[0], 0, -1, d->DeviceManager());
        lvApps->setCurrentRow(0);
        // Lets the network form that the selection has just created appear before the message box
        // blocks the window, since the message asks the user to change those settings.
        QApplication::processEvents();
        qz::prompts().error(this,
            qz::_("Das Gerät konnte nicht verbunden werden. Ändern Sie bitte die Netzwerkeinstellungen und verbinden "
                  "Sie das Gerät erneut."));
    }
    QApplication::processEvents();
    UpdateBarItems();
    AnnounceAppConfigs();
}

bool TFormEditDevice::DoConnectDevice()
{
    TNuvoDevice* d = GetDevice();
    if (!d)
        return false;
    // An exception counts as a failed connection: it is logged and returned as false, so the wait
    // window sees one kind of failure.
    try {
        return d->Connect();
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}

void TFormEditDevice::itemSelected(QListWidgetItem* item, bool isSelected)
{
    // This runs for the entry being left and for the new one. As the new one is reported last, the
    // inspector ends up with it; an entry whose object has gone sends nothing.
    if (QObject* object = objectOf(item))
        GetSignals()->Fire(
            QString::fromLatin1(kSignalInspector), QString::fromLatin1(kCmdSetObject), { QVariant::fromValue(object) });
    if (!isSelected)
        return;
    // FDetailForm and "detailKind" still belong to the entry that was left, although the list has
    // already moved on. WriteDetailSettings therefore treats the edits by their own kind and not
    // by that of the new entry.
    if (FDetailForm && !FDetailForm->CanClose()) {
        if (WriteDetailSettings() == WriteOutcome::Written)
            return;
    }
    FreeDetailForm();
    TNuvoDevice* d = GetDevice();
    if (!d)
        return;
    auto& registry = qz::forms::settingsForms();
    // The connection is tested before the type of entry: without one the device can be given
    // nothing but its network settings, whichever entry is chosen.
    if (!d->Connected()) {
        ShowDetailForm(registry.makeDevicePage(DevicePage::NetworkBase, gbSettings));
        // The kind is set after ShowDetailForm, here and in the other branches, because that
        // method first frees the old form and thereby resets the property to dkNone.
        setProperty("detailKind", dkNetworkBase);
        if (FDetailForm) {
            FDetailForm->SetDevice(d);
            FDetailForm->FillForm();
        }
    } else if (isManagerItem(item)) {
        ShowDetailForm(registry.makeDevicePage(DevicePage::DeviceSettings, gbSettings));
        setProperty("detailKind", dkDeviceSettings);
        if (FDetailForm) {
            FDetailForm->SetDevice(d);
            FDetailForm->FillForm();
        }
    } else if (isActiveAppItem(item)) {
        TNuvoApp* app = appOf(item);
        ShowDetailForm(registry.makeFor(app, gbSettings));
        setProperty("detailKind", dkAppForm);
        if (FDetailForm) {
            // The app is set before the reading starts, since DoReadSettings returns at once when
            // the form has no app. The curves are refreshed after the settings have been read.
            FDetailForm->SetApp(app);
            (void)RunWithWaitForm([this, app](QObject*, const TOnSetWaitProgressEvent& progress, bool&, bool&) {
                progress(nullptr, app->Name() + QLatin1Char(' ') + qz::_("Einstellungen"),
                    qz::_("Einstellungen werden geladen..."), -1, false);
                DoReadSettings();
            });
            UpdateCurveView();
        }
    } else {
        ShowDetailForm(registry.makeDevicePage(DevicePage::InactiveApp, gbSettings));
        setProperty("detailKind", dkInactiveApp);
    }
    UpdateBarItems();
}

void TFormEditDevice::DoReadSettings()
{
    if (!FDetailForm || !FDetailForm->App())
        return;
    (void)FDetailForm->ReadConfig();
    // The form is filled last, so that it shows what ReadConfig has brought in. The result of the
    // reading is not evaluated: after a failure the form shows the values the app holds.
    FDetailForm->BeforeShow();
    FDetailForm->FillForm();
}

void TFormEditDevice::ShowDetailForm(std::unique_ptr<TBaseSettingsForm> form)
{
    FreeDetailForm();
    if (!form)
        return;
    // The unique_ptr owns the form; the group box is its Qt parent for display. FreeDetailForm
    // removes that parent again before the form is deleted or put aside. A null form leaves the
    // group empty, and callers test FDetailForm afterwards.
    FDetailForm = std::move(form);
    FDetailForm->setParent(gbSettings);
    gbSettings->layout()->addWidget(FDetailForm.get());
    FDetailForm->SetOwnerForm(this);
    FDetailForm->OnModifiedChanged = [this](TBaseSettingsForm*) { DetailFormModifiedChanged(); };
    FDetailForm->setVisible(true);
}

void TFormEditDevice::FreeDetailForm()
{
    if (!FDetailForm)
        return;
    // The callback goes first, so that hiding the form cannot report changes from a form on its
    // way out. The title is brought up to date once, at the end.
    FDetailForm->OnModifiedChanged = nullptr;
    FDetailForm->hide();
    FDetailForm->setParent(nullptr);
    // A write handles events and can change the selection, so this can be reached while
    // WriteConfig of the same form is still running. Deleting it then would destroy the object
    // under its own method; it is parked until writeDetailForm has returned from the write.
    if (FDetailWrites > 0)
        FRetiredDetailForm = std::move(FDetailForm);
    else
        FDetailForm.reset();
    setProperty("detailKind", dkNone);
    DetailFormModifiedChanged();
}

void TFormEditDevice::DetailFormModifiedChanged()
{
    const bool modified = FDetailForm && FDetailForm->Modified();
    gbSettings->setTitle(
        modified ? qz::_("Einstellungen") + QLatin1Char(' ') + qz::_("(geändert)") : qz::_("Einstellungen"));
}

// ---- writing ----

void TFormEditDevice::fireDeferredCloseAndScan()
{
    // The receivers free this document: they run after the handler has returned.
    GetSignals()->FireDeferred(QString::fromLatin1(kSignalMainForm), QString::fromLatin1(kCmdCloseDocument));
    GetSignals()->FireDeferred(QString::fromLatin1(kSignalMainForm), QString::fromLatin1(kCmdScanDevices));
}

TFormEditDevice::WriteOutcome TFormEditDevice::WriteDetailSettings()
{
    if (!FDetailForm)
        return WriteOutcome::Failed;
    // Read before the write, because the write can lead to FreeDetailForm, which resets the
    // property to dkNone; the steps after a successful write would then take the wrong branch.
    const int kind = property("detailKind").toInt();
    if (kind == dkDeviceSettings
        && !qz::prompts().confirm(this,
            qz::_("Die Grundeinstellungen des Gerätes werden geändert. Das Gerät wird danach neu gestartet. "
                  "Sollen die Einstellungen jetzt geschrieben werden?")))
        return WriteOutcome::Declined;
    if (writeDetailForm()) {
        if (kind == dkDeviceSettings) {
            GlobalLogger()->Write(
                qz::_("Die Grundeinstellungen des Gerätes wurden geändert. Das Gerät wird jetzt neu gestartet.")
                    + QStringLiteral("\n\r")
                    + qz::_("Bitte führen Sie nach etwa 30 bis 60 Sekunden erneut einen Gerätscan durch.")
                    + QStringLiteral("\n\r") + qz::_("Dieses Formular wird nun geschlossen"),
                lml_info);
            if (TNuvoDevice* d = GetDevice())
                d->Reset();
            fireDeferredCloseAndScan();
        } else if (kind == dkNetworkBase) {
            fireDeferredCloseAndScan();
        } else {
            UpdateCurveView();
        }
        return WriteOutcome::Written;
    }
    // The form is tested again, as it may have been freed during the write.
    if (FDetailForm)
        (void)FDetailForm->ReadConfig();
    return WriteOutcome::Failed;
}

bool TFormEditDevice::writeDetailForm()
{
    TBaseSettingsForm* form = FDetailForm.get();
    if (!form)
        return false;
    // A counter and not a flag, because a write can start within another one. With two nested
    // writes it goes 1, 2, 1, 0, and the parked form is deleted only at 0, when no WriteConfig is
    // left on the stack.
    ++FDetailWrites;
    const bool result = form->WriteConfig();
    if (--FDetailWrites == 0)
        FRetiredDetailForm.reset();
    return result;
}

void TFormEditDevice::WriteSettingsClick()
{
    QListWidgetItem* item = selected();
    TNuvoDevice* d = GetDevice();
    if (!item || !d || !FDetailForm)
        return;
    // Without a connection the shown form is the network page. After its write the document closes
    // and a new scan starts, as the network settings decide how the device is reached.
    if (!d->Connected()) {
        (void)FDetailForm->WriteConfig();
        fireDeferredCloseAndScan();
    } else if (isManagerItem(item)) {
        (void)WriteDetailSettings();
    } else if (isActiveAppItem(item)) {
        bool ok = false;
        (void)RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
            progress(nullptr, qz::_("Geräte-Einstellungen speichern"),
                qz::_("Einstellungen werden ins Gerät geschrieben..."), -1, false);
            // The result goes to the wait window and to the local ok, which is read after the
            // window has closed to decide on the error entry in the log.
            result = ok = DoWriteSettings();
        });
        if (!ok)
            GlobalLogger()->Error(
                qz::_("Fehler beim Speichern aufgetreten. Einstellungen konnten nicht ins Gerät geschrieben werden!"));
    }
}

bool TFormEditDevice::DoWriteSettings()
{
    if (!FDetailForm)
        return false;
    const bool result = writeDetailForm();
    UpdateCurveView();
    // Making row 0 current runs itemSelected, which can replace the form that was just written.
    // The result is therefore taken beforehand, and callers must not use a pointer to the old form
    // after this call.
    lvApps->setCurrentRow(0);
    QApplication::processEvents();
    return result;
}

bool TFormEditDevice::pageChanging(int newIndex)
{
    // This concerns leaving the first page with unsaved edits. A written or failed write both
    // return false and the page stays; with the device settings or network page a successful write
    // closes the document anyway.
    if (FCurrentPage == 0 && newIndex != 0 && FDetailForm && !FDetailForm->CanClose()) {
        // Leaving the settings writes them first; a declined device write lets the user go on
        // with the edits kept unsaved.
        if (WriteDetailSettings() != WriteOutcome::Declined)
            return false;
    }
    // The file tree is filled at the first visit with a connection. Later visits find entries in
    // it and do not read the device again; an empty tree is tried anew.
    if (pcPages->widget(newIndex) == Tab("tsExplorer") && FDataExplorer->Tree()->topLevelItemCount() == 0 && GetDevice()
        && GetDevice()->Connected())
        FDataExplorer->FillTree();
    return true;
}

// ---- live view, configurations list ----

void TFormEditDevice::UpdateCurveView()
{
    TNuvoDevice* d = GetDevice();
    if (!d || !d->ActiveAppValid())
        return;
    // Receivers get a pointer to this local list, valid until Fire returns. The signal must
    // therefore be sent directly, not deferred, and receivers have to copy what they want to keep.
    TqzVarList list;
    for (QObject* v : d->ActiveAppChannelVariables())
        list.Add(static_cast<TqzVariableBase*>(v));
    if (list.Count() > 0)
        GetSignals()->Fire(QString::fromLatin1(qz::gui::kSignalLiveData),
            QString::fromLatin1(qz::curveview::kAddDataRefArray), { QVariant::fromValue(&list) });
}

void TFormEditDevice::AnnounceAppConfigs()
{
    TNuvoApp* app = activeApp();
    if (!app)
        GetSignals()->Fire(QString::fromLatin1(kSignalConfigFiles), QString::fromLatin1(kCmdClear));
    else
        GetSignals()->Fire(QString::fromLatin1(kSignalConfigFiles), QString::fromLatin1(kCmdAppConfigs),
            { app->ID(), app->GetMainVersion() });
}

// ---- bar rules ----

void TFormEditDevice::UpdateBarItems()
{
    // The commands named here start disabled, and the rest of the method switches on what the
    // state allows, so a new rule needs no matching rule to switch it off. Commands missing from
    // this list keep the state they have.
    for (const char* key : { "actWriteSettings", "actReadSettings", "actSaveSettings", "actLoadSettings",
             "actFirmwareUpdate", "actActivateApp", "actInstallApp", "actDeleteApp", "actUpdateApp", "actScpiCommands",
             "actStartMeasurement", "actStopMeasurement", "actPauseMeasurement", "actRestartApp", "actCheckServer" })
        FActions.value(QString::fromLatin1(key))->setEnabled(false);
    FActions.value(QStringLiteral("actUpdateApp"))->setVisible(false);
    auto enable = [this](std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            FActions.value(QString::fromLatin1(k))->setEnabled(true);
    };
    TNuvoDevice* d = GetDevice();
    const bool connected = d && d->Connected();
    TNuvoApp* app = activeApp();
    if (connected) {
        setTabShown("tsExplorer", true);
        // The measuring tab needs an active app with at least one channel. This part depends on
        // the active app and not on the selected entry, so measuring can be stopped while another
        // entry is selected.
        if (app && app->GetChannelCount() > 0) {
            setTabShown("tsMeasure", true);
            if (app->Running())
                enable({ "actStopMeasurement", "actPauseMeasurement" });
            else
                enable({ "actStartMeasurement" });
        } else {
            setTabShown("tsMeasure", false);
        }
    } else {
        setTabShown("tsExplorer", false);
        setTabShown("tsMeasure", false);
        setTabShown("tsMap", false);
    }
    QListWidgetItem* item = selected();
    if (!item)
        return;
    // Without a connection writing the network settings is the one command left besides those not
    // handled here.
    if (!connected) {
        enable({ "actWriteSettings" });
        return;
    }
    if (isManagerItem(item)) {
        enable({ "actFirmwareUpdate", "actInstallApp", "actWriteSettings", "actScpiCommands" });
        setTabShown("tsExplorer", true);
        return;
    }
    if (isActiveAppItem(item)) {
        // While the app runs, its settings, installation and deletion stay disabled; the SCPI
        // commands remain available, as do stopping and pausing from above. The app pointer cannot
        // be null here, because isActiveAppItem has compared it with an existing app.
        if (!app->Running()) {
            enable({ "actSaveSettings", "actLoadSettings", "actFirmwareUpdate", "actInstallApp", "actDeleteApp",
                "actWriteSettings", "actRestartApp" });
            setTabShown("tsExplorer", true);
        }
        enable({ "actScpiCommands" });
        setTabShown("tsMeasure", app->GetChannelCount() > 0);
        // The connection is tested first, so the client is not asked for the namespace without
        // one. The tab can disappear again here when the answer is no.
        setTabShown("tsMap", app->Connected() && app->SCPIClient()->NamespaceExists(QStringLiteral("GPS:__?")));
        return;
    }
    // What is left is an installed app that is not active. It can be activated or deleted, but it
    // has no settings to write.
    enable({ "actFirmwareUpdate", "actActivateApp", "actInstallApp", "actDeleteApp" });
    setTabShown("tsExplorer", true);
}

// ---- configurations ----

QString TFormEditDevice::ConfigFolder(const QString& appId, int mainVersion)
{
    Q_UNUSED(mainVersion);
    // The main version is left out on purpose of the path, so the file dialog starts in one folder
    // for the configurations of an app id.
    return GetAppConfigDir(appId);
}

void TFormEditDevice::SaveSettingsClick()
{
    QListWidgetItem* item = selected();
    if (!isActiveAppItem(item))
        return;
    TNuvoApp* app = appOf(item);
    QString path;
    TakeFormEdits();
    // If a form library has registered its own dialog, that dialog supplies the complete path and
    // an empty one means cancelled. The built-in prompt asks for a bare name, which is checked
    // here because it becomes part of a path.
    if (const auto& dialog = qz::forms::settingsForms().saveConfigFileDialog()) {
        path = dialog(this, app->ID(), quint32(app->GetMainVersion()));
        if (path.isEmpty())
            return;
    } else {
        QString name;
        if (!qz::prompts().inputText(this, qz::_("Einstellungen speichern"), qz::_("Name der Konfiguration"), name))
            return;
        name = name.trimmed();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            || name.contains(QLatin1String("..")))
            throw qz::Exception(qz::_("Ungültiger Name der Konfiguration: %1").arg(name));
        path = GetAppConfigFile(name, app->ID(), app->GetMainVersion());
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!app->SaveToFile(path))
        throw qz::Exception(qz::_("Die Konfiguration konnte nicht gespeichert werden: %1").arg(path));
    FCurveView->SaveToFile(
        QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".curve"));
    GetSignals()->Fire(QString::fromLatin1(kSignalConfigFiles), QString::fromLatin1(kCmdAppConfigs),
        { app->ID(), app->GetMainVersion() });
}

namespace {
QString curveFileBeside(const QString& path)
{
    const QFileInfo fi(path);
    // completeBaseName cuts off the last suffix alone: "cfg/Test.1.xml" gives "cfg/Test.1.curve".
    // SaveSettingsClick builds the same name itself, so a change to the rule has to be made in
    // both places or the curves are not found again.
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".curve");
}
} // namespace

void TFormEditDevice::LoadSettingsClick()
{
    QListWidgetItem* item = selected();
    if (!isActiveAppItem(item))
        return;
    TNuvoApp* app = appOf(item);
    const auto& dialog = qz::forms::settingsForms().loadConfigFileDialog();
    const QString path = dialog ? dialog(this, app->ID())
                                : qz::prompts().openFileName(this, qz::_("Einstellungen laden"),
                                    ConfigFolder(app->ID(), app->GetMainVersion()), qz::_("Konfigurationen (*.xml)"));
    if (path.isEmpty())
        return;
    if (!app->LoadFromFile(path))
        throw qz::Exception(qz::_("Die Konfiguration konnte nicht geladen werden: %1").arg(path));
    // The curve file is optional; without one the view keeps its present curves.
    if (QFileInfo::exists(curveFileBeside(path)))
        FCurveView->LoadFromFile(curveFileBeside(path));
    if (FDetailForm) {
        FDetailForm->FillForm();
        // The loaded values are in the app and the form but not yet in the device, so the form
        // counts as changed. The mark is set after FillForm, so that filling cannot undo it.
        FDetailForm->SetModified(true);
    }
}

void TFormEditDevice::TakeFormEdits()
{
    // Texts are taken from their fields only before a write: a file holds what the form shows.
    if (FDetailForm)
        FDetailForm->ReadForm();
}

bool TFormEditDevice::SelectActiveAppItem()
{
    TNuvoApp* app = activeApp();
    bool found = false;
    for (int i = 0; i < lvApps->count(); ++i)
        if (app && appOf(lvApps->item(i)) == app) {
            // If another entry was current, this runs itemSelected, which reads the settings and
            // fills a new form. Callers therefore select first and load the file afterwards; the
            // other way round the reading could replace the loaded values.
            lvApps->setCurrentRow(i);
            found = true;
        }
    return found;
}

bool TFormEditDevice::AcceptsConfigDrop(QListWidgetItem* item) const
{
    return isActiveAppItem(item);
}

void TFormEditDevice::DropConfig(QListWidgetItem* item, const QString& path)
{
    if (!AcceptsConfigDrop(item) || !SelectActiveAppItem())
        return;
    TNuvoApp* app = activeApp();
    if (!app->LoadFromFile(path))
        throw qz::Exception(qz::_("Die Konfiguration konnte nicht geladen werden: %1").arg(path));
    if (QFileInfo::exists(curveFileBeside(path)))
        FCurveView->LoadFromFile(curveFileBeside(path));
    if (FDetailForm) {
        FDetailForm->FillForm();
        FDetailForm->SetModified(true);
    }
}

void TFormEditDevice::LoadAppConfigFile(const QString& appId, const QString& path)
{
    TNuvoApp* app = activeApp();
    // The selection comes last in the condition: the list moves to the active app only when the
    // document is visible and the file belongs to that app, compared without regard to case.
    if (!isVisible() || !app || app->ID().compare(appId, Qt::CaseInsensitive) != 0 || !SelectActiveAppItem())
        return;
    if (!app->LoadFromFile(path))
        throw qz::Exception(qz::_("Die Konfiguration konnte nicht geladen werden: %1").arg(path));
    if (FDetailForm) {
        FDetailForm->FillForm();
        FDetailForm->SetModified(true);
    }
}

// ---- app management ----

void TFormEditDevice::reconnect()
{
    TNuvoDevice* d = GetDevice();
    // The device must not be null; callers have checked it. The result of Connect is not looked
    // at, since RefreshDevice, which follows, tests the connection itself.
    d->Disconnect();
    d->Connect();
}

void TFormEditDevice::ActivateAppClick()
{
    QListWidgetItem* item = selected();
    TNuvoDevice* d = GetDevice();
    // A double click on an entry comes here whatever the state of the command, so the conditions
    // are tested again. On the settings entry or the active app it does nothing.
    if (!item || !d || !d->Connected() || isManagerItem(item) || isActiveAppItem(item))
        return;
    const int index = d->Apps()->IndexOf(appOf(item));
    bool ok = false;
    (void)RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
        progress(nullptr, qz::_("Verbinden"), qz::_("Gerät wird mit dem PC verbunden..."), -1, false);
        try {
            // If the activation throws, ok stays false and the list is left alone. If only the
            // reconnection throws, ok is already true and RefreshDevice still runs, which tries to
            // connect once more.
            ok = d->Apps()->ActivateApp(index);
            if (ok)
                reconnect();
        } catch (const std::exception& e) {
            GlobalLogger()->Error(QString::fromUtf8(e.what()));
        }
        result = ok;
    });
    if (ok)
        RefreshDevice();
}

void TFormEditDevice::InstallAppClick()
{
    TNuvoDevice* d = GetDevice();
    const QString file
        = qz::prompts().openFileName(this, qz::_("App installieren"), FInputFilename, qz::_("App file (*.bin)"));
    if (file.isEmpty())
        return;
    // The path is kept even when no device is connected, so the next dialog starts from it.
    FInputFilename = file;
    if (!d || !d->Connected())
        return;
    bool ok = false;
    (void)RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
        progress(nullptr, qz::_("Verbinden"), qz::_("Gerät wird mit dem PC verbunden..."), -1, false);
        try {
            ok = d->Apps()->InstallApp(FInputFilename);
            if (ok)
                reconnect();
        } catch (const std::exception& e) {
            GlobalLogger()->Error(QString::fromUtf8(e.what()));
        }
        result = ok;
    });
    if (ok)
        RefreshDevice();
}

void TFormEditDevice::DeleteAppClick()
{
    QListWidgetItem* item = selected();
    TNuvoDevice* d = GetDevice();
    if (!item || !d || !d->Connected() || isManagerItem(item))
        return;
    // The active app is refused before the question is asked. A successful removal is followed by
    // a new connection and a rebuilt list, because the entries refer to the app objects of the
    // device.
    if (isActiveAppItem(item)) {
        qz::prompts().warning(this, qz::_("Die aktive App kann nicht gelöscht werden!"));
        return;
    }
    TNuvoApp* app = appOf(item);
    // Deleting removes the app from the device: the user confirms it.
    if (!qz::prompts().confirm(
            this, qz::_("Soll die App \"%1\" wirklich vom Gerät gelöscht werden?").arg(app ? app->Name() : QString())))
        return;
    if (d->Apps()->RemoveApp(d->Apps()->IndexOf(app))) {
        reconnect();
        RefreshDevice();
    } else {
        qz::prompts().warning(this, qz::_("App konnte nicht gelöscht werden!"));
    }
}

// ---- measurement ----

void TFormEditDevice::StartMeasurementClick()
{
    pcPages->setCurrentWidget(Tab("tsMeasure"));
    // Switching the tab runs pageChanging, which can refuse because of unsaved settings; the
    // handler then switches back before setCurrentWidget returns. In that case the measurement
    // does not start.
    if (pcPages->currentWidget() != Tab("tsMeasure"))
        return;
    TNuvoApp* app = activeApp();
    if (!app)
        return;
    // An enabled "Messung beenden" while the app does not run marks a pause.
    if (FActions.value(QStringLiteral("actStopMeasurement"))->isEnabled())
        app->Continue();
    else
        app->Start();
    // The timer starts only if the app has really begun to run. UpdateBarItems follows at the end,
    // since it resets the command whose state was needed above to tell a pause from a new start.
    if (app->Running())
        FTimer->start();
    UpdateBarItems();
}

void TFormEditDevice::PauseMeasurementClick()
{
    if (TNuvoApp* app = activeApp())
        app->Stop();
    UpdateBarItems();
    // Set after UpdateBarItems, which has just disabled it because the app no longer runs. This is
    // the mark by which StartMeasurementClick chooses Continue instead of Start.
    FActions.value(QStringLiteral("actStopMeasurement"))->setEnabled(true);
}

void TFormEditDevice::StopMeasurementClick()
{
    if (TNuvoApp* app = activeApp())
        app->Stop();
    UpdateBarItems();
}

void TFormEditDevice::MeasureTimerTick()
{
    // The timer is stopped for the length of a tick and started again after CheckRunning says yes,
    // so a slow answer from the device cannot pile up ticks. The next one comes 500 ms after the
    // work is done.
    FTimer->stop();
    TNuvoApp* app = activeApp();
    if (!app)
        return;
    const QString liveData = QString::fromLatin1(qz::gui::kSignalLiveData);
    if (app->Running()) {
        GlobalLogger()->Write(QStringLiteral("Timer CheckRunning aufgerufen"), lml_debug);
        if (app->CheckRunning()) {
            QApplication::processEvents();
            FTimer->start();
        } else {
            // The measurement ended without the stop command: the buttons change back and the
            // curves get a last update. The timer stays off until the next start.
            UpdateBarItems();
            GetSignals()->Fire(liveData, QString::fromLatin1(qz::curveview::kUpdateData));
        }
    } else {
        // The app was stopped between two ticks by pause or stop, which have already updated the
        // commands, so the curves alone need a last update.
        GetSignals()->Fire(liveData, QString::fromLatin1(qz::curveview::kUpdateData));
    }
}
