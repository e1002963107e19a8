// The device document's pages, periods and lists; the jobs and downloads are in
// vrkFormCloudDevicesJobs.cpp.

#include "qz/qzCloud/gui/vrkFormCloudDevices.h"

#include "base/gui/qzDragElements.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/map/qzMapColorPolyline.h"
#include "platform/map/qzMapTileProvider.h"
#include "platform/map/qzMapWidget.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/gui/vrkCloudGuiConsts.h"
#include "qz/qzViews/vrkFormMapTrack.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

using namespace qz::cloudgui;

namespace {

// Local midnight. CurrentPeriodUtc turns it into UTC later, so in a zone one hour ahead 10 January
// starts at 23:00 UTC on 9 January.
QDateTime dayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0), Qt::LocalTime);
}

// The last millisecond of the local day, so that a period includes its final day completely.
QDateTime dayEnd(const QDate& d)
{
    return QDateTime(d, QTime(23, 59, 59, 999), Qt::LocalTime);
}

QDate weekStart(const QDate& d)
{
    // Qt counts Monday as 1 and Sunday as 7: a Thursday goes back 1 - 4 = -3 days, a Sunday -6, a
    // Monday stays.
    return d.addDays(1 - d.dayOfWeek()); // Monday
}

// The trees sort this column as text. With the year first and fixed widths, text order is also
// time order; another format would break the newest-first sorting.
QString utcText(const QDateTime& dt)
{
    return dt.isValid() ? dt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Common set-up of the status and mailbox trees, newest entry first. Sorting is on from here, so
// code that fills such a tree has to switch it off meanwhile.
QTreeWidget* makeTree(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderLabels(headers);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::DescendingOrder);
    return tree;
}

QString messageStatusText(int status)
{
    switch (status) {
    case 0:
        return qz::_("Ungelesen");
    case 1:
        return qz::_("Gelesen");
    case 2:
        return qz::_("Fehler");
    case 3:
        return qz::_("Abgelaufen");
    default:
        // A status without a text of its own stays visible by its number, for example "State=7".
        return QStringLiteral("State=") + QString::number(status);
    }
}

// The file list hands the local archive files of its selection when dragged.
class CloudDataTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<std::unique_ptr<QMimeData>()> MakeDragData;

protected:
    // Qt calls this when a drag starts and takes ownership of the result, hence the release. The
    // list passed in is ignored, because MakeDragData reads the selection itself. With null, Qt
    // starts no drag.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>&) const override
    {
        return MakeDragData ? MakeDragData().release() : nullptr;
    }
};

// A read-only text pane with XML highlighting.
QsciScintilla* makeXmlPane(QWidget* parent, const QString& name)
{
    auto* pane = new QsciScintilla(parent);
    pane->setObjectName(name);
    // The editor does not take ownership of a lexer; making the pane its parent is what frees it.
    pane->setLexer(new QsciLexerXML(pane));
    pane->setReadOnly(true);
    pane->setUtf8(true);
    pane->setWrapMode(QsciScintilla::WrapWord);
    return pane;
}

// "a/b/c.zip" gives "c.zip". Text without a slash comes back whole, and text ending in a slash
// gives an empty string.
QString lastUrlPart(const QString& url)
{
    return url.section(QLatin1Char('/'), -1);
}

} // namespace

// The order matters: BuildPages puts the toolbar into the layout and so needs BuildToolBar first,
// and the period box gets its entries only when the pages exist, because its change signal is
// already connected to RefreshPage.
TFormCloudDevices::TFormCloudDevices(QWidget* AOwner)
    : TBaseDocumentForm(AOwner)
{
    setObjectName(QStringLiteral("FormCloudDevices"));
    setWindowTitle(qz::_("Cloud-Gerät"));
    BuildToolBar();
    BuildPages();
    // The "Ereignisse" page has no content yet.
    FPages->setTabVisible(pgEvents, false);
    // The position in this list is the index PeriodRange switches on, from 0 for the manual period
    // to 13 for the last four hours. A new entry in the middle would shift every later case.
    const QStringList periods { qz::_("Zeitraum manuell festlegen"), qz::_("Heute"), qz::_("Gestern"),
        qz::_("Aktuelle Woche"), qz::_("Letzte Woche"), qz::_("Die letzten 2 Wochen"), qz::_("Der letzte Monat"),
        qz::_("Die letzten 3 Monate"), qz::_("Die letzten 6 Monate"), qz::_("Das letzte Jahr"), qz::_("Alle Daten"),
        qz::_("Letzte Stunde"), qz::_("Letzten 2 Stunden"), qz::_("Letzten 4 Stunden") };
    FPeriod->addItems(periods);
    FPeriod->setCurrentIndex(1);
    FStatusFilter = -1;
    // The form starts on the overview, which has no period. PageChanged enables these editors for
    // the other pages.
    FPeriod->setEnabled(false);
    FFrom->setEnabled(false);
    FTo->setEnabled(false);
}

// The tile provider and the track are smart pointer members and would be destroyed before the base
// class deletes the child widgets. The map has to go first, or it would outlive what it draws
// from.
TFormCloudDevices::~TFormCloudDevices()
{
    delete FMap; // refers to the tile provider and the track, members
    FMap = nullptr;
}

// Creates the toolbar, the menus and the actions, and connects the filters. The actions are
// children of the form and carry object names, because other methods find them by name through
// Action.
void TFormCloudDevices::BuildToolBar()
{
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("barCloudDevice"));
    FPeriod = new QComboBox(FToolBar);
    FPeriod->setObjectName(QStringLiteral("cbPeriod"));
    FFrom = new QDateEdit(FToolBar);
    FFrom->setObjectName(QStringLiteral("deFrom"));
    FTo = new QDateEdit(FToolBar);
    FTo->setObjectName(QStringLiteral("deTo"));
    for (QDateEdit* e : { FFrom, FTo }) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    FStatusFilterBox = new QComboBox(FToolBar);
    FStatusFilterBox->setObjectName(QStringLiteral("cbStatusFilter"));
    FStatusFilterBox->addItems({ qz::_("Alle Daten"), qz::_("Daten nur auf dem Gerät"), qz::_("Daten angefordert"),
        qz::_("Daten auf dem Server") });
    FToolBar->addWidget(new QLabel(qz::_("Zeitraum"), FToolBar));
    FToolBar->addWidget(FPeriod);
    FToolBar->addWidget(new QLabel(qz::_("von"), FToolBar));
    FToolBar->addWidget(FFrom);
    FToolBar->addWidget(new QLabel(qz::_("bis"), FToolBar));
    FToolBar->addWidget(FTo);
    FToolBar->addSeparator();
    FToolBar->addWidget(new QLabel(qz::_("Status-Filter:"), FToolBar));
    FToolBar->addWidget(FStatusFilterBox);
    FToolBar->addSeparator();

    // Makes a named action that calls the given member function inside qz::guarded. The function
    // pointer is captured by value, since the slot outlives this helper. The caller decides where
    // the action is shown.
    const auto action = [this](const char* name, const char* text, auto fn) {
        auto* a = new QAction(qz::_(text), this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { qz::guarded(objectName(), [this, fn] { (this->*fn)(); }); });
        return a;
    };
    QAction* refresh = new QAction(qz::_("Aktualisieren"), this);
    refresh->setObjectName(QStringLiteral("actRefresh"));
    refresh->setIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
    connect(refresh, &QAction::triggered, this, [this] {
        qz::guarded(objectName(), [this] {
            // The device is refreshed first, so that the page is then filled from its new values.
            if (TCloudDevice* d = Device())
                d->Refresh();
            RefreshPage();
        });
    });
    FToolBar->addAction(refresh);

    FJobMenu = new QMenu(qz::_("Halvet"), this);
    FJobMenu->setObjectName(QStringLiteral("menuJobs"));
    FJobMenu->addAction(action(
        "actJobScpiConfig", qz::N_("Scpi-Konfiguration auf das Gerät laden "), &TFormCloudDevices::JobScpiConfig));
    FJobMenu->addAction(action(
        "actJobCanConfig", qz::N_("Konfiguration für nuvoRIDEde auf Gerät laden"), &TFormCloudDevices::JobCanConfig));
    FJobMenu->addSeparator();
    FJobMenu->addAction(
        action("actJobGetLogs", qz::N_("Log-Dateien von Gerät anfordern"), &TFormCloudDevices::JobGetLogs));
    FJobMenu->addAction(
        action("actJobReboot", qz::N_("Gerät per SCPI-Nachricht neustarten"), &TFormCloudDevices::JobReboot));
    FJobMenu->addAction(
        action("actJobRestartApp", qz::N_("App per SCPI-Nachricht neustarten"), &TFormCloudDevices::JobRestartApp));
    FJobMenu->addSeparator();
    FJobMenu->addAction(action("actJobStaticConfig", qz::N_("Statische Konfiguration auf Gerät laden (halvet.json)"),
        &TFormCloudDevices::JobStaticConfig));
    FJobMenu->addAction(
        action("actJobDynamicConfig", qz::N_("Dynamische Konfiguration auf Gerät laden (halvet_dynamic.json)"),
            &TFormCloudDevices::JobDynamicConfig));
    FJobMenu->addSeparator();
    // The two dumps have slots of their own because JobCanDump takes the interface number, which
    // the helper above cannot pass.
    auto* can0 = new QAction(qz::_("CanDump von CAN0 Schnittstelle"), this);
    can0->setObjectName(QStringLiteral("actJobCanDump0"));
    connect(can0, &QAction::triggered, this, [this] { qz::guarded(objectName(), [this] { JobCanDump(0); }); });
    auto* can1 = new QAction(qz::_("CanDump von CAN1 Schnittstelle"), this);
    can1->setObjectName(QStringLiteral("actJobCanDump1"));
    connect(can1, &QAction::triggered, this, [this] { qz::guarded(objectName(), [this] { JobCanDump(1); }); });
    FJobMenu->addAction(can0);
    FJobMenu->addAction(can1);
    FJobMenu->addSeparator();
    for (const char* text : { qz::N_("App aktualisieren"), qz::N_("Firmware Update") }) {
        QAction* a = FJobMenu->addAction(qz::_(text));
        a->setEnabled(false);
    }
    auto* jobs = new QToolButton(FToolBar);
    jobs->setObjectName(QStringLiteral("btnJobs"));
    jobs->setText(qz::_("Halvet"));
    jobs->setMenu(FJobMenu);
    jobs->setPopupMode(QToolButton::InstantPopup);
    FToolBar->addWidget(jobs);

    // Overview commands.
    FToolBar->addSeparator();
    FToolBar->addAction(action("actWriteDescription", qz::N_("Gerätebeschreibung ins Gerät schreiben"),
        &TFormCloudDevices::JobWriteDescription));
    FToolBar->addAction(
        action("actRequestInfo", qz::N_("Geräte-Informationen neu anfordern"), &TFormCloudDevices::JobRequestInfo));
    // Data commands.
    FDataMenu = new QMenu(this);
    FDataMenu->setObjectName(QStringLiteral("menuData"));
    QAction* load = action("actLoadData", qz::N_("Daten laden"), &TFormCloudDevices::DownloadSelected);
    load->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowDown));
    QAction* request = action("actRequestData", qz::N_("Daten anfordern"), &TFormCloudDevices::RequestSelected);
    QAction* requestTtl = action("actRequestDataLifetime", qz::N_("Daten anfordern - Lebensdauer"),
        &TFormCloudDevices::RequestSelectedWithLifetime);
    QAction* requestList = action("actRequestFileList", qz::N_("Daten von Gerät für Zeitraum neu anfordern"),
        &TFormCloudDevices::RequestFileList);
    QAction* folder
        = action("actShowDataFolder", qz::N_("Daten im Datei-Explorer anzeigen"), &TFormCloudDevices::ShowDataFolder);
    QAction* dataDir = new QAction(qz::_("Datenverzeichnis anzeigen"), this);
    dataDir->setObjectName(QStringLiteral("actDataDir"));
    QAction* statusDownload = action("actStatusDownload", qz::N_("Download"), &TFormCloudDevices::DownloadStatusFile);
    // Stays off until StatusSelected finds an entry that refers to a file.
    statusDownload->setEnabled(false);
    FToolBar->addSeparator();
    for (QAction* a : { load, request, requestTtl, requestList, dataDir, folder, statusDownload })
        FToolBar->addAction(a);
    addActions({ load, request, requestTtl, requestList, folder, dataDir, statusDownload });

    connect(FPeriod, &QComboBox::currentIndexChanged, this, [this] {
        // FFilling marks changes made by the form itself. Without this test, code that sets the
        // box would start a request.
        if (!FFilling)
            qz::guarded(objectName(), [this] { RefreshPage(); });
    });
    for (QDateEdit* e : { FFrom, FTo })
        connect(e, &QDateEdit::dateChanged, this, [this] {
            // RefreshPage writes the fetched period back into these editors; the flag keeps that
            // from calling RefreshPage again.
            if (!FFilling)
                qz::guarded(objectName(), [this] { RefreshPage(); });
        });
    connect(FStatusFilterBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The box has "all" at index 0, so the filter is one lower: -1 shows everything, 0 data
        // only on the device, 1 requested data, 2 data on the server. It is stored even while
        // FFilling is set; only the reload is left out.
        FStatusFilter = index - 1;
        if (!FFilling)
            qz::guarded(objectName(), [this] {
                if (TCloudDevice* d = Device())
                    d->Refresh();
                RefreshPage();
            });
    });
}

// Builds the tabs. Their order has to match the Page values, because SetPage, PageChanged and
// RefreshPage use those values directly as tab indexes.
void TFormCloudDevices::BuildPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FToolBar);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pcCloudDevice"));
    layout->addWidget(FPages, 1);

    FOverview = new QTreeWidget(FPages);
    FOverview->setObjectName(QStringLiteral("gridOverview"));
    FOverview->setHeaderLabels({ qz::_("Eigenschaft"), qz::_("Wert") });
    FOverview->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Takes an edited device name over into the device object; no request is sent here. Only the
    // value column of the row with the key "Name" counts, and FFilling keeps FillOverview from
    // writing back what it has just read.
    connect(FOverview, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (FFilling || column != 1 || item->data(0, Qt::UserRole).toString() != QLatin1String("Name"))
            return;
        if (TCloudDevice* d = Device())
            d->Name = item->text(1);
    });
    FPages->addTab(FOverview, qz::_("Übersicht"));

    auto* dataTree = new CloudDataTree(FPages);
    // The tree only knows this callback; which files are dragged is decided in DragData.
    dataTree->MakeDragData = [this] { return DragData(); };
    FDataTree = dataTree;
    FDataTree->setObjectName(QStringLiteral("treeData"));
    FDataTree->setHeaderLabels({ qz::_("Datum (UTC)"), qz::_("Serverdatei"), qz::_("Status"), qz::_("Tag") });
    FDataTree->setRootIsDecorated(false);
    FDataTree->setUniformRowHeights(true);
    FDataTree->setSortingEnabled(true);
    FDataTree->sortByColumn(0, Qt::DescendingOrder);
    // The status number is kept as a hidden column, since the icon in column 0 already shows the
    // state.
    FDataTree->setColumnHidden(2, true);
    FDataTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FDataTree->setDragEnabled(true);
    FDataTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FDataTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateDataActions(); });
    connect(FDataTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is filled at each opening, before it is shown. The position is relative to the
        // viewport and not to the tree, so the viewport has to convert it.
        FillDataMenu();
        FDataMenu->popup(FDataTree->viewport()->mapToGlobal(pos));
    });
    FPages->addTab(FDataTree, qz::_("Daten"));

    // An empty page still takes its index, so the tabs after it keep the positions their Page
    // values expect.
    FPages->addTab(new QWidget(FPages), qz::_("Ereignisse"));

    auto* statusSplit = new QSplitter(Qt::Vertical, FPages);
    FStatusTree = makeTree(statusSplit, QStringLiteral("treeStatus"), { qz::_("Datum (UTC)"), qz::_("Typ") });
    FStatusText = makeXmlPane(statusSplit, QStringLiteral("memoStatus"));
    connect(FStatusTree, &QTreeWidget::itemSelectionChanged, this,
        [this] { qz::guarded(objectName(), [this] { StatusSelected(); }); });
    FPages->addTab(statusSplit, qz::_("Statusmeldungen"));

    auto* mailSplit = new QSplitter(Qt::Vertical, FPages);
    FMessageTree
        = makeTree(mailSplit, QStringLiteral("treeMailbox"), { qz::_("Datum (UTC)"), qz::_("Status"), qz::_("Typ") });
    FMessageText = makeXmlPane(mailSplit, QStringLiteral("memoMailbox"));
    connect(FMessageTree, &QTreeWidget::itemSelectionChanged, this,
        [this] { qz::guarded(objectName(), [this] { MessageSelected(); }); });
    FPages->addTab(mailSplit, qz::_("Mailbox"));

    auto* mapPage = new QWidget(FPages);
    auto* mapLayout = new QVBoxLayout(mapPage);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    auto* mapBar = new QToolBar(mapPage);
    mapBar->setObjectName(QStringLiteral("barMap"));
    FTiles = std::make_unique<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider>();
    const TMapTrackSettings* s = GlobalSettings()->Settings()->MapSettings();
    // Only the first entry of the settings is used, and its tile height serves as the tile size.
    // With no entry the provider keeps its own defaults.
    if (!s->OSMMapSettings().empty()) {
        const TMapOSMProviderDetail& d = s->OSMMapSettings().front();
        FTiles->SetSubdomains(d.Subdomains);
        FTiles->SetTileSize(d.TileHeight);
        FTiles->SetUrlTemplate(d.URLTemplate);
    }
    FMap = new qzmap::MapWidget(mapPage);
    FMap->setObjectName(QStringLiteral("mapDevice"));
    const qz::maptrack::MapNetwork net = qz::maptrack::mapNetworkFromSettings();
    FMap->SetNetwork(net.cacheFolder, net.userAgent, net.proxy);
    // The map gets plain pointers to the provider and later to the track; both stay owned by this
    // form, which is why the destructor deletes the map first.
    FMap->AddTileLayer(FTiles.get());
    FTrack = std::make_unique<qzmap::TdxMapColorPolyline>();
    FTrack->SetBorderColor(QColor(255, 0, 0, 128));
    FTrack->SetBorderWidth(2);
    // Makes a switch that starts checked. LoadMap looks these actions up by the same names, so a
    // name changed here has to be changed there too.
    const auto toggle = [this, mapBar](const char* name, const char* text) {
        QAction* a = mapBar->addAction(qz::_(text));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(true);
        return a;
    };
    QAction* dates = toggle("actShowDates", qz::N_("Datum anzeigen"));
    QAction* track = toggle("actShowTrack", qz::N_("Weg anzeigen"));
    QAction* points = toggle("actShowPoints", qz::N_("Punkte anzeigen"));
    // Draws again from FPoints and FTrack without any request. Markers appear when points or dates
    // are on, but carry the time only with dates on: points alone give markers with an empty
    // label.
    const auto redraw = [this, dates, points, track] {
        FMap->BeginUpdate();
        FMap->ClearPointers();
        if (points->isChecked() || dates->isChecked())
            for (const auto& [pos, time] : FPoints)
                FMap->AddPointer({ pos.x(), pos.y(), dates->isChecked() ? time : QString() });
        // Removed first in either case, so that the track is never added a second time while it is
        // still on the map.
        FMap->RemovePolyline(FTrack.get());
        if (track->isChecked())
            FMap->AddPolyline(FTrack.get());
        FMap->EndUpdate();
    };
    for (QAction* a : { dates, track, points })
        connect(a, &QAction::toggled, this, redraw);
    mapLayout->addWidget(mapBar);
    mapLayout->addWidget(FMap, 1);
    FPages->addTab(mapPage, qz::_("Karte"));

    // Connected last: adding the first tab already changes the current index, and PageChanged
    // should not run while pages are still being built.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
}

// Searches the form's children at any depth, which also reaches the map toolbar's actions. An
// unknown name gives null, and callers here use the result unchecked, so the names have to match.
QAction* TFormCloudDevices::Action(const QString& name) const
{
    return findChild<QAction*>(name);
}

// Null without an edit object or with one of another type. RefreshPage tests this before it calls
// the fill methods, which rely on a device.
TCloudDevice* TFormCloudDevices::Device() const
{
    return qobject_cast<TCloudDevice*>(EditObject());
}

// Tree rows hold only indexes into the lists of their device. After a change of device the same
// index would pick a foreign entry, so the rows and the texts shown for them are dropped at once.
void TFormCloudDevices::SetEditObject(QObject* Value)
{
    TBaseDocumentForm::SetEditObject(Value);
    FDataTree->clear();
    FStatusTree->clear();
    FMessageTree->clear();
    FStatusText->clear();
    FMessageText->clear();
}

QDateTime TFormCloudDevices::NowLocal() const
{
    // A clock that is set may deliver UTC; it is converted, because PeriodRange works with local
    // calendar days.
    return Clock ? Clock().toLocalTime() : QDateTime::currentDateTime();
}

// RunWaiting, when set, takes the place of the wait form and receives the same job.
bool TFormCloudDevices::RunWait(const TOnFormWaitRunEvent& run)
{
    return RunWaiting ? RunWaiting(run) : RunWithWaitForm(run);
}

// Brings the form back to the overview with no status filter. FFilling holds back the reloads that
// setting the box and the tab would cause; PageChanged is then called directly, which fills the
// page once, even if the overview was already the current tab.
void TFormCloudDevices::BeforeShow()
{
    TBaseDocumentForm::BeforeShow();
    FFilling = true;
    FStatusFilterBox->setCurrentIndex(0);
    FStatusFilter = -1;
    FPages->setCurrentIndex(pgOverview);
    FFilling = false;
    PageChanged(pgOverview);
    // Read through the owning list, and only when the device has one.
    if (TCloudDevice* d = Device())
        if (d->Devices)
            d->Devices->ReadMessageTypes();
    FJobMenu->menuAction()->setVisible(true);
}

void TFormCloudDevices::BeforeHide()
{
    TBaseDocumentForm::BeforeHide();
}

// Qt reports a tab change only if the index differs, so setting the current page again does not
// reload it.
void TFormCloudDevices::SetPage(Page page)
{
    FPages->setCurrentIndex(page);
}

// Switches the period editors for the page and reloads it. The two date editors are enabled here
// only for the moment: RefreshPage turns them off again unless the period is the manual one.
void TFormCloudDevices::PageChanged(int index)
{
    const bool periods = index != pgOverview;
    FPeriod->setEnabled(periods);
    FFrom->setEnabled(periods);
    FTo->setEnabled(periods);
    if (!FFilling)
        qz::guarded(objectName(), [this] { RefreshPage(); });
}

// Computes the period for an index from its arguments alone, without reading the editors or the
// clock. Day based cases return local times, the hour based ones UTC, and CurrentPeriodUtc brings
// both to UTC.
void TFormCloudDevices::PeriodRange(
    int index, const QDateTime& nowLocal, const QDate& from, const QDate& to, QDateTime& start, QDateTime& end)
{
    const QDate today = nowLocal.date();
    // The default end, the close of today. Cases that end elsewhere overwrite it.
    end = dayEnd(today);
    switch (index) {
    case 0:
        start = dayStart(from);
        end = dayEnd(to);
        break;
    case 1:
        start = dayStart(today);
        break;
    case 2: {
        const QDate day = nowLocal.addSecs(-24 * 3600).date();
        start = dayStart(day);
        end = dayEnd(day);
        break;
    }
    // The whole week from Monday to Sunday, so the end may lie ahead: on Wednesday 15 May 2024 it
    // runs from 13 to 19 May.
    case 3:
        start = dayStart(weekStart(today));
        end = dayEnd(weekStart(today).addDays(6));
        break;
    // Going back seven days lands in the previous week whatever the weekday. From 15 May 2024 that
    // is 8 May, which gives 6 to 12 May.
    case 4: {
        const QDate monday = weekStart(nowLocal.addDays(-7).date());
        start = dayStart(monday);
        end = dayEnd(monday.addDays(6));
        break;
    }
    // Starts on Monday of the previous week but keeps the default end: on 15 May 2024 from 6 May
    // to the close of 15 May.
    case 5:
        start = dayStart(weekStart(nowLocal.addDays(-7).date()));
        break;
    case 6:
        start = dayStart(QDate(today.year(), today.month(), 1));
        break;
    case 7:
        start = dayStart(QDate(today.year(), today.month(), 1).addMonths(-1));
        break;
    case 8:
        start = dayStart(QDate(today.year(), today.month(), 1).addMonths(-6));
        break;
    case 9:
        start = dayStart(QDate(today.year(), 1, 1));
        break;
    case 10:
        // A fixed early date takes the place of an open start, since callers need two valid times.
        start = dayStart(QDate(1905, 1, 1));
        break;
    case 11:
    case 12:
    case 13: {
        const int minutes = index == 11 ? 60 : index == 12 ? 120 : 240;
        // These periods end now and not at the close of the day. Index 12 at 14:30 UTC gives 120
        // minutes, so it starts at 12:30 UTC.
        end = nowLocal.toUTC();
        start = end.addSecs(-60 * minutes);
        break;
    }
    // Also covers -1, the index of a box with nothing selected: the period is then today.
    default:
        start = dayStart(today);
        break;
    }
}

// Returns the chosen period in UTC. It can change the editors as a side effect, when the manual
// dates are in the wrong order.
void TFormCloudDevices::CurrentPeriodUtc(QDateTime& start, QDateTime& end)
{
    const int index = FPeriod->currentIndex();
    if (index == 0 && FTo->date() < FFrom->date()) {
        // A manual period given backwards: put right, also in the editors.
        const QDate from = FFrom->date();
        // The former value is restored instead of false, so that a caller that has set the flag
        // keeps it. While it is set, the two setDate calls do not start further refreshes.
        const bool filling = FFilling;
        FFilling = true;
        FFrom->setDate(FTo->date());
        FTo->setDate(from);
        FFilling = filling;
    }
    PeriodRange(index, NowLocal(), FFrom->date(), FTo->date(), start, end);
    // The server's lists take UTC.
    start = start.toUTC();
    end = end.toUTC();
}

// Central reload of the current page: works out the period, has the page's fill method fetch its
// list, then shows the period in the editors. Without a device it does nothing. The overview needs
// no period and leaves early.
void TFormCloudDevices::RefreshPage()
{
    TCloudDevice* device = Device();
    if (!device)
        return;
    const int page = FPages->currentIndex();
    if (page == pgOverview) {
        FillOverview();
        return;
    }
    // Dates can be typed only for the manual period; for the others the editors just display the
    // result.
    FFrom->setEnabled(FPeriod->currentIndex() == 0);
    FTo->setEnabled(FPeriod->currentIndex() == 0);
    QDateTime from;
    QDateTime to;
    CurrentPeriodUtc(from, to);
    switch (page) {
    case pgData:
        FillDataTree(from, to);
        break;
    case pgMailbox:
        FillMessageTree(from, to);
        break;
    case pgStatus:
        FillStatusTree(from, to);
        break;
    case pgMap:
        LoadMap(from, to);
        break;
    default:
        return;
    }
    // The editors show the period that was fetched (its local days).
    if (FPeriod->currentIndex() != 0) {
        // Setting the dates would otherwise come back here through dateChanged and fetch again.
        FFilling = true;
        // Converted back first, because the UTC day can differ from the local one. Just after
        // midnight, at 00:20, the last hour starts at 23:20 and the first editor shows yesterday.
        FFrom->setDate(from.toLocalTime().date());
        FTo->setDate(to.toLocalTime().date());
        FFilling = false;
    }
}

// Rebuilds the property tree from the device; without one the rows stay with empty values.
// FFilling is set throughout, because filling the cells also raises itemChanged, which would be
// taken for an edit by the user.
void TFormCloudDevices::FillOverview()
{
    TCloudDevice* d = Device();
    FFilling = true;
    FOverview->clear();
    const auto category = [this](const QString& text) {
        auto* node = new QTreeWidgetItem(FOverview, { text });
        node->setFirstColumnSpanned(true);
        node->setExpanded(true);
        return node;
    };
    const auto row
        = [](QTreeWidgetItem* parent, const QString& key, const QString& caption, const QString& value, bool editable) {
              auto* node = new QTreeWidgetItem(parent, { caption, value });
              // The key, not the translated caption, identifies a row for the edit handler and for
              // the name and comment methods.
              node->setData(0, Qt::UserRole, key);
              if (editable)
                  node->setFlags(node->flags() | Qt::ItemIsEditable);
              return node;
          };
    QTreeWidgetItem* general = category(qz::_("Allgemein"));
    row(general, QStringLiteral("Name"), qz::_("Gerätename"), d ? d->Name : QString(), true);
    row(general, QStringLiteral("Serialnumber"), qz::_("Seriennummer"), d ? d->Serialnumber : QString(), false);
    row(general, QStringLiteral("Family"), qz::_("Geräteserie"), d ? d->Family : QString(), false);
    row(general, QStringLiteral("Type_"), qz::_("Gerätemodell"), d ? d->Type_ : QString(), false);
    QTreeWidgetItem* comment = row(general, QStringLiteral("Comment"), qz::_("Kommentar"), QString(), true);
    // The row is hidden but exists, so SetCommentText finds it and can store its text.
    comment->setHidden(true);
    row(general, QStringLiteral("FirmwareVersion"), qz::_("Firmwareversion"), d ? d->FirmwareVersion : QString(),
        false);
    QTreeWidgetItem* extended = category(qz::_("Erweitert"));
    row(extended, QStringLiteral("Position"), qz::_("Aktuelle Position"),
        d ? QString::asprintf("Longitude: %.6f Latitude: %.6f", d->LocationLongitude(), d->LocationLatitude())
          : QString(),
        false);
    row(extended, QStringLiteral("LastContact"), qz::_("Letzter Kontakt"),
        d && d->LastContact.isValid() ? QLocale().toString(d->LastContact.toLocalTime(), QLocale::ShortFormat)
                                      : QString(),
        false);
    row(extended, QStringLiteral("TimeAdded"), qz::_("Erster Kontakt"),
        d && d->TimeAdded.isValid() ? QLocale().toString(d->TimeAdded.toLocalTime(), QLocale::ShortFormat) : QString(),
        false);
    FOverview->expandAll();
    FOverview->resizeColumnToContents(0);
    FFilling = false;
}

// Reads the name as it stands in the tree, not from the device; before the first fill it is empty.
QString TFormCloudDevices::DeviceNameText() const
{
    for (QTreeWidgetItemIterator it(FOverview); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String("Name"))
            return (*it)->text(1);
    return {};
}

// Setting the cell raises itemChanged, so outside a fill the handler also puts the new name into
// the device, just as if it had been typed.
void TFormCloudDevices::SetDeviceNameText(const QString& v)
{
    for (QTreeWidgetItemIterator it(FOverview); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String("Name"))
            (*it)->setText(1, v);
}

// Changes only the cell: the edit handler ignores keys other than "Name".
void TFormCloudDevices::SetCommentText(const QString& v)
{
    for (QTreeWidgetItemIterator it(FOverview); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String("Comment"))
            (*it)->setText(1, v);
}

// Shows the state as an icon and stores it in the node, where UpdateDataActions reads it. A state
// that is not local, on the server or requested gets the computer icon.
void TFormCloudDevices::SetFileIcon(QTreeWidgetItem* node, int state) const
{
    QStyle* style = QApplication::style();
    const QStyle::StandardPixmap pixmap = state == fsLocal ? QStyle::SP_DialogSaveButton
        : state == fsServer                                ? QStyle::SP_DriveNetIcon
        : state == fsRequested                             ? QStyle::SP_BrowserReload
                                                           : QStyle::SP_ComputerIcon;
    node->setIcon(0, style->standardIcon(pixmap));
    node->setData(0, kFileStateRole, state);
}

void TFormCloudDevices::FillDataTree(const QDateTime& from, const QDateTime& to)
{
    TCloudDevice* d = Device();
    // The whole list is fetched; the filter only chooses the rows shown.
    d->GetDataList(from, to);
    // Painting and sorting are off while rows are added. With sorting on, the tree would have to
    // reorder as the texts come in.
    FDataTree->setUpdatesEnabled(false);
    FDataTree->setSortingEnabled(false);
    FDataTree->clear();
    for (int i = 0; i < d->DataList.Count(); ++i) {
        const TCloudDataItem* item = d->DataList.Items(i);
        // Compares the status from the server, not the local state. A file already downloaded
        // therefore still appears under its server status, though with the local icon.
        if (FStatusFilter >= 0 && item->Status != FStatusFilter)
            continue;
        auto* node = new QTreeWidgetItem(FDataTree);
        node->setText(0, utcText(item->DateTime));
        // An entry that has no server file yet is listed under its name on the device.
        node->setText(1, item->ServerFileName.isEmpty() ? item->DeviceFileName : item->ServerFileName);
        node->setText(2, QString::number(item->Status));
        node->setText(3, item->Tag);
        // The index in DataList, not the row: filtered entries leave gaps and sorting moves rows,
        // but the node still leads to its item.
        node->setData(0, kItemIndexRole, i);
        // A local copy takes precedence over the status. Otherwise the status number itself is the
        // state, so the constants SetFileIcon compares with have to follow the same numbering.
        SetFileIcon(node, IsLocal(*item) ? fsLocal : item->Status);
    }
    FDataTree->setSortingEnabled(true);
    FDataTree->sortByColumn(0, Qt::DescendingOrder);
    for (int column = 0; column < FDataTree->columnCount(); ++column)
        FDataTree->resizeColumnToContents(column);
    FDataTree->setUpdatesEnabled(true);
    // Clearing the tree has dropped the selection, so the actions have to be set anew.
    UpdateDataActions();
}

// Fetches and lists the status entries of the period. The text pane is emptied along with the
// rows, as it belonged to a row that is gone.
void TFormCloudDevices::FillStatusTree(const QDateTime& from, const QDateTime& to)
{
    TCloudDevice* d = Device();
    d->GetStatusList(from, to);
    FStatusTree->setSortingEnabled(false);
    FStatusTree->clear();
    FStatusText->clear();
    for (int i = 0; i < d->StatusList.Count(); ++i) {
        const TCloudStatusItem* item = d->StatusList.Items(i);
        auto* node = new QTreeWidgetItem(FStatusTree, { utcText(item->DateTime), item->StatusType });
        // The row order changes with sorting, so StatusSelected finds its item by this index.
        node->setData(0, kItemIndexRole, i);
    }
    FStatusTree->setSortingEnabled(true);
    FStatusTree->sortByColumn(0, Qt::DescendingOrder);
    FStatusTree->resizeColumnToContents(0);
    // No row is selected after a refill, so there is no file to download.
    Action(QStringLiteral("actStatusDownload"))->setEnabled(false);
}

// Works like FillStatusTree, for the mailbox. Status numbers go through messageStatusText, and the
// icon is chosen from the same number.
void TFormCloudDevices::FillMessageTree(const QDateTime& from, const QDateTime& to)
{
    TCloudDevice* d = Device();
    d->GetMessageList(from, to);
    FMessageTree->setSortingEnabled(false);
    FMessageTree->clear();
    FMessageText->clear();
    QStyle* style = QApplication::style();
    for (int i = 0; i < d->MessageList.Count(); ++i) {
        const TCloudMessageItem* item = d->MessageList.Items(i);
        auto* node = new QTreeWidgetItem(
            FMessageTree, { utcText(item->DateTime), messageStatusText(item->Status), item->MessageTypeText });
        node->setData(0, kItemIndexRole, i);
        // Statuses 0 to 2 have icons of their own; 3, expired, and any unknown number share the
        // warning.
        node->setIcon(1,
            style->standardIcon(item->Status == 0 ? QStyle::SP_FileIcon
                    : item->Status == 1           ? QStyle::SP_DialogApplyButton
                    : item->Status == 2           ? QStyle::SP_MessageBoxCritical
                                                  : QStyle::SP_MessageBoxWarning));
    }
    FMessageTree->setSortingEnabled(true);
    FMessageTree->sortByColumn(0, Qt::DescendingOrder);
    FMessageTree->resizeColumnToContents(0);
    FMessageTree->resizeColumnToContents(1);
}

void TFormCloudDevices::MessageSelected()
{
    TCloudDevice* d = Device();
    QTreeWidgetItem* node = FMessageTree->currentItem();
    if (!d || !node)
        return;
    // The bounds test skips a node whose index no longer fits the list, for instance when the list
    // has become shorter since the tree was filled.
    const int i = node->data(0, kItemIndexRole).toInt();
    if (i < 0 || i >= d->MessageList.Count())
        return;
    FMessageText->setText(d->MessageList.Items(i)->GetDataAsText());
}

// Shows the selected entry: for the two file kinds only the file name from its URL, for the others
// the content as text. LoadMap fetches into the same StatusList, so the index is tested against
// the present count.
void TFormCloudDevices::StatusSelected()
{
    TCloudDevice* d = Device();
    QTreeWidgetItem* node = FStatusTree->currentItem();
    QAction* download = Action(QStringLiteral("actStatusDownload"));
    // Switched off before the early returns, so that no path leaves the download enabled from the
    // previous selection.
    download->setEnabled(false);
    if (!d || !node)
        return;
    const int i = node->data(0, kItemIndexRole).toInt();
    if (i < 0 || i >= d->StatusList.Count())
        return;
    TCloudStatusItem* item = d->StatusList.Items(i);
    const TCloudServerStatusFlagType kind = TCloudUtils::GetStatusFlagType(item->StatusType);
    if (kind == UPLOAD)
        FStatusText->setText(qz::Format(qz::_("Datei-Upload von Gerät: %s"), { lastUrlPart(item->DataURL) }));
    else if (kind == RETURN_FILE)
        FStatusText->setText(lastUrlPart(item->DataURL));
    else
        FStatusText->setText(item->GetDataAsText());
    download->setEnabled(kind == UPLOAD || kind == RETURN_FILE);
}

// The pairs hold latitude in x and longitude in y, the same order as in FPoints.
std::vector<QPointF> TFormCloudDevices::TrackPoints() const
{
    std::vector<QPointF> out;
    for (const auto& p : FTrack->GeoPoints())
        out.emplace_back(p.Latitude, p.Longitude);
    return out;
}

// Empties the map, fetches the status entries and gathers their positions under a wait form, then
// draws them. Since the map is cleared first, a declined question leaves it empty and not with the
// track of another period.
void TFormCloudDevices::LoadMap(const QDateTime& from, const QDateTime& to)
{
    TCloudDevice* d = Device();
    // A cancel from an earlier run would otherwise end this one before its first entry.
    DeviceMapCancelLoading = false;
    MapProgress.clear();
    FPoints.clear();
    FTrack->Clear();
    FMap->BeginUpdate();
    FMap->ClearPointers();
    FMap->RemovePolyline(FTrack.get());
    FMap->SetZoomLevel(10);
    FMap->SetCenter(kDefaultMapLatitude, kDefaultMapLongitude);
    FMap->EndUpdate();

    d->GetStatusList(from, to);
    const int count = d->StatusList.Count();
    // Up to 150 entries load without a question. Above that No is the default, because each PING
    // or ATTN entry is read one by one.
    if (count > 150
        && qz::prompts().question(this, {},
               qz::Format(qz::_("%d Status-Einträge gefunden. Das Auslesen und parsen kann länger dauern!\r\n\r\n"
                                "Fortfahren?"),
                   { count }),
               qz::pbYes | qz::pbNo, qz::pbNo)
            != qz::pbYes)
        return;
    (void)RunWait([&](QObject*, const TOnSetWaitProgressEvent& progress, bool&, bool& canceled) {
        // Stops on a cancel through the wait form as well as through DeviceMapCancelLoading. What
        // was gathered until then is kept and drawn below.
        for (int i = 0; i < count && !canceled && !DeviceMapCancelLoading; ++i) {
            // Keeps the windows painting during the loop. User input is held back, so no other
            // command can be started from here.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            TCloudStatusItem* item = d->StatusList.Items(i);
            if (item->StatusType == QLatin1String("PING") || item->StatusType == QLatin1String("ATTN")) {
                // Caught for each entry, so that one unreadable entry is logged and the rest still
                // load.
                try {
                    item->ReadContent();
                } catch (const std::exception& e) {
                    GlobalLogger()->Write(qz::exceptionMessage(e), lml_error);
                }
            }
            // (0, 0) is the device's "no fix"; every other position is drawn, west and south too.
            if (item->GPSLatitude != 0.0 || item->GPSLongitude != 0.0) {
                const QString time = item->GPSTime.isValid()
                    ? item->GPSTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    : QString();
                // An entry without a valid time still gets its marker, with an empty text. Points
                // and track grow together and so stay in step.
                FPoints.emplace_back(QPointF(item->GPSLatitude, item->GPSLongitude), time);
                FTrack->Add({ item->GPSLatitude, item->GPSLongitude, qRgba(255, 0, 0, 128) });
            }
            // Five entries give 0, 25, 50, 75 and 100. Dividing by count - 1 makes the last one
            // reach 100, and the lower limit of 1 avoids a division by zero with a single entry.
            const int percent = i * 100 / std::max(count - 1, 1);
            MapProgress.push_back(percent);
            progress(nullptr, qz::_("Status-Daten laden"), qz::_("Lade Status-Informationen..."), percent, true);
        }
    });
    // Drawn in one update after loading, by the same rules as the redraw of the map switches.
    FMap->BeginUpdate();
    const bool dates = Action(QStringLiteral("actShowDates"))->isChecked();
    if (dates || Action(QStringLiteral("actShowPoints"))->isChecked())
        for (const auto& [pos, time] : FPoints)
            FMap->AddPointer({ pos.x(), pos.y(), dates ? time : QString() });
    if (Action(QStringLiteral("actShowTrack"))->isChecked())
        FMap->AddPolyline(FTrack.get());
    // Centres on the last position in list order. Without a position the default centre set at the
    // start remains.
    if (!FTrack->GeoPoints().empty())
        FMap->SetCenter(FTrack->GeoPoints().back().Latitude, FTrack->GeoPoints().back().Longitude);
    FMap->EndUpdate();
}

// The items of the selected rows that pass the index test. The pointers belong to the device's
// DataList, so they should not be kept beyond the next fetch of that list.
std::vector<TCloudDataItem*> TFormCloudDevices::SelectedItems() const
{
    std::vector<TCloudDataItem*> out;
    TCloudDevice* d = Device();
    if (!d)
        return out;
    for (QTreeWidgetItem* node : FDataTree->selectedItems()) {
        const int i = node->data(0, kItemIndexRole).toInt();
        if (i >= 0 && i < d->DataList.Count())
            out.push_back(d->DataList.Items(i));
    }
    return out;
}

void TFormCloudDevices::UpdateDataActions()
{
    // By the common state of the selection; mixed states enable nothing.
    int common = -2;
    for (QTreeWidgetItem* node : FDataTree->selectedItems()) {
        const int state = node->data(0, kFileStateRole).toInt();
        // -2 means nothing seen yet and -1 mixed. Server, server stays at server; server, local
        // turns to -1, and a further server row cannot bring it back.
        common = common == -2 || common == state ? state : -1;
    }
    // An empty selection leaves -2, which matches no state here, so these four actions are off.
    Action(QStringLiteral("actLoadData"))->setEnabled(common == fsServer);
    Action(QStringLiteral("actDataDir"))->setEnabled(common == fsLocal);
    Action(QStringLiteral("actRequestData"))->setEnabled(common == fsOnlyDevice);
    Action(QStringLiteral("actRequestDataLifetime"))->setEnabled(common == fsOnlyDevice);
}

// Collects the local files of the selection for a drag. Selected entries without a local copy are
// left out; if none remains, the result is null and no drag begins.
std::unique_ptr<QMimeData> TFormCloudDevices::DragData() const
{
    TqzDragYlfFileElement element;
    for (TCloudDataItem* item : SelectedItems())
        if (IsLocal(*item))
            element.Filenames() << LocalFile(*item);
    if (element.Filenames().isEmpty())
        return nullptr;
    // With several files the first one provides the info and the name for the whole element.
    element.SetInfo(element.Filenames().front());
    element.SetName(QFileInfo(element.Filenames().front()).fileName());
    return element.CreateMimeData();
}
