/*
 * Shows the devices of one server as coloured pins on a tile map and lets the user pick one for
 * editing. BuildMap turns the device list into FElements plus one map pointer per entry; hit
 * tests, tips and editing then work on FElements by index. The selection is an index into that
 * vector, so a rebuild has to reset it. Mouse, menu and tip events of the map arrive through the
 * form's event filter, which selects by position, and an edit leaves the form as a signal carrying
 * the device.
 */
#include "qz/qzCloud/gui/vrkFormCloudMap.h"

#include "base/qzException.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/map/qzMapTileProvider.h"
#include "platform/map/qzMapWidget.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/gui/vrkCloudGuiConsts.h"
#include "qz/qzViews/vrkFormMapTrack.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

using namespace qz::cloudgui;

namespace {

// The tip's description; the place holders are replaced per device (case-insensitive).
constexpr const char* kTipTemplate
    = qz::N_("<b>Letzter Kontakt:</b> %lastcontact%<br/>Typ: %devicetype%<br/>Modell: %devicemodel%");

QString replaceNoCase(QString text, const QString& key, const QString& value)
{
    // Escaping makes the key match as literal text. Every occurrence is replaced, and an empty
    // value just removes the place holder.
    return text.replace(
        QRegularExpression(QRegularExpression::escape(key), QRegularExpression::CaseInsensitiveOption), value);
}

} // namespace

TFormCloudMap::TFormCloudMap(QWidget* AOwner)
    : TBaseDocumentForm(AOwner)
    , FToolBar(new QToolBar(this))
    , FPopup(new QMenu(this))
{
    setObjectName(QStringLiteral("FormCloudMap"));
    setWindowTitle(qz::_("Kartenansicht"));
    FToolBar->setObjectName(QStringLiteral("barCloudMap"));
    QAction* refresh
        = FToolBar->addAction(QApplication::style()->standardIcon(QStyle::SP_BrowserReload), qz::_("Aktualisieren"));
    refresh->setObjectName(QStringLiteral("actRefresh"));
    connect(refresh, &QAction::triggered, this, [this] { qz::guarded(objectName(), [this] { RefreshDevices(); }); });
    FEdit = FToolBar->addAction(qz::_("Gerät bearbeiten"));
    FEdit->setObjectName(QStringLiteral("actEditDevice"));
    FEdit->setEnabled(false);
    connect(FEdit, &QAction::triggered, this, [this] { qz::guarded(objectName(), [this] { EditSelectedDevice(); }); });
    // The tool bar and the context menu share this one action, so enabling or disabling it in
    // SelectElement covers both.
    FPopup->addAction(FEdit);

    FTiles = std::make_unique<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider>();
    const TMapTrackSettings* s = GlobalSettings()->Settings()->MapSettings();
    // Only the first configured entry is used; with an empty list the provider keeps the values it
    // was constructed with.
    if (!s->OSMMapSettings().empty()) {
        const TMapOSMProviderDetail& d = s->OSMMapSettings().front();
        FTiles->SetSubdomains(d.Subdomains);
        FTiles->SetTileSize(d.TileHeight);
        FTiles->SetUrlTemplate(d.URLTemplate);
    }
    FMap = new qzmap::MapWidget(this);
    FMap->setObjectName(QStringLiteral("mapCloud"));
    const qz::maptrack::MapNetwork net = qz::maptrack::mapNetworkFromSettings();
    FMap->SetNetwork(net.cacheFolder, net.userAgent, net.proxy);
    FMap->AddTileLayer(FTiles.get());
    // The map is a child widget and gets its own input events; the filter lets the form see them
    // first.
    FMap->installEventFilter(this);
    FMap->setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FToolBar);
    layout->addWidget(FMap, 1);
}

TFormCloudMap::~TFormCloudMap()
{
    // Left to Qt, the child would be deleted in the base class destructor, after the member FTiles
    // is already gone.
    delete FMap; // refers to the tile provider, a member
    FMap = nullptr;
}

TCloudDevicesBase* TFormCloudMap::Devices() const
{
    // Null when there is no edit object or it is of another type; callers have to check.
    return qobject_cast<TCloudDevicesBase*>(EditObject());
}

QDateTime TFormCloudMap::Now() const
{
    return Clock ? Clock() : QDateTime::currentDateTimeUtc();
}

QColor TFormCloudMap::Green()
{
    return QColor(40, 170, 60);
}

QColor TFormCloudMap::Yellow()
{
    return QColor(235, 200, 30);
}

QColor TFormCloudMap::Red()
{
    return QColor(220, 50, 47);
}

QColor TFormCloudMap::FlagColor(const QDateTime& lastContact, const QDateTime& now)
{
    // A device without a valid last contact counts as long silent.
    if (!lastContact.isValid())
        return Red();
    const qint64 seconds = lastContact.secsTo(now);
    // Both limits are exclusive: 899 seconds give green, 900 yellow, 21599 yellow and 21600 red. A
    // contact later than now gives a negative difference and so green.
    if (seconds < 15 * 60)
        return Green();
    if (seconds < 6 * 3600)
        return Yellow();
    return Red();
}

void TFormCloudMap::BeforeShow()
{
    TBaseDocumentForm::BeforeShow();
    TCloudDevicesBase* list = Devices();
    // Only an empty list is requested here; one that already holds devices is shown as it is. The
    // map is rebuilt either way, so the flag colours follow the current time.
    if (list && list->Count() == 0)
        list->RequestDevices();
    BuildMap();
}

void TFormCloudMap::BeforeHide()
{
    TBaseDocumentForm::BeforeHide();
}

void TFormCloudMap::RefreshDevices()
{
    // The list is read in place: devices the tree or a document show stay the same objects.
    if (TCloudDevicesBase* list = Devices())
        list->RequestDevices();
    BuildMap();
}

void TFormCloudMap::BuildMap()
{
    TCloudDevicesBase* list = Devices();
    FMap->BeginUpdate();
    FMap->ClearPointers();
    FElements.clear();
    // The old index refers to elements that were just cleared; this also disables the edit action
    // until a pin is picked again.
    SelectElement(-1);
    // Taken once, so that all flags of one build are judged against the same moment.
    const QDateTime now = Now();
    int positioned = -1;
    // Without a list the loop body never runs and the map ends up empty.
    for (int i = 0; list && i < list->Count(); ++i) {
        TCloudDevice* d = list->Items(i);
        TdxMapCloudDeviceElement e;
        e.CloudDevices = list;
        e.CloudDevice = d;
        e.Latitude = d->LocationLatitude();
        e.Longitude = d->LocationLongitude();
        e.Text = d->Name;
        e.Flag = FlagColor(d->LastContact, now);
        e.TipHeader = d->Name;
        QString tip = qz::_(kTipTemplate);
        tip = replaceNoCase(tip, QStringLiteral("%lastcontact%"),
            d->LastContact.isValid() ? QLocale().toString(d->LastContact.toLocalTime(), QLocale::ShortFormat)
                                     : QString());
        // The description is shown as rich text, so device values are escaped before they go in;
        // the header stays plain and is escaped when the tip is shown.
        tip = replaceNoCase(tip, QStringLiteral("%devicetype%"), d->Family.toHtmlEscaped());
        e.TipDescription = replaceNoCase(tip, QStringLiteral("%devicemodel%"), d->Type_.toHtmlEscaped());
        // The element is not pushed yet, so the current size is the index it will get. A later
        // device with two non-zero coordinates overrides an earlier one.
        if (e.Latitude != 0.0 && e.Longitude != 0.0)
            positioned = int(FElements.size());
        qzmap::MapPointer p;
        p.Latitude = e.Latitude;
        p.Longitude = e.Longitude;
        p.Text = e.Text;
        p.Fill = e.Flag;
        FMap->AddPointer(p);
        FElements.push_back(std::move(e));
    }
    if (!FElements.empty()) {
        // Centres on the last device with two non-zero coordinates, or on the last element when
        // there is none. With coordinates set on devices 0 and 2 of 4, the map centres on device
        // 2.
        const TdxMapCloudDeviceElement& c = FElements[size_t(positioned >= 0 ? positioned : int(FElements.size()) - 1)];
        FMap->SetCenter(c.Latitude, c.Longitude);
        FMap->SetZoomLevel(kMapZoomLevel);
    }
    FMap->EndUpdate();
}

void TFormCloudMap::SelectElement(int index)
{
    // Any index outside FElements becomes -1, so a selected index of 0 or more can be used on the
    // vector unchecked.
    FSelectedMapItem = index >= 0 && index < int(FElements.size()) ? index : -1;
    FEdit->setEnabled(FSelectedMapItem >= 0);
}

void TFormCloudMap::SelectAt(const QPoint& mapPoint)
{
    // The head of a pin stands 17 pixels above its position.
    int best = -1;
    // Squared radius of 12 pixels, which saves the square root. A pin positioned at screen (100,
    // 200) has its head at (100, 183): a click at (106, 191) is 6 and 8 off, 100 <= 144, and hits,
    // while a click on the position itself gives 289 and misses.
    double bestDistance = 12.0 * 12.0;
    for (int i = 0; i < int(FElements.size()); ++i) {
        const QPointF head
            = FMap->GeoToScreen(FElements[size_t(i)].Latitude, FElements[size_t(i)].Longitude) - QPointF(0, 17);
        const QPointF delta = head - QPointF(mapPoint);
        const double distance = delta.x() * delta.x() + delta.y() * delta.y();
        // The nearest head wins, and at equal distance the later element does.
        if (distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    SelectElement(best);
}

void TFormCloudMap::EditSelectedDevice()
{
    if (FSelectedMapItem < 0)
        return;
    TCloudDevice* device = FElements[size_t(FSelectedMapItem)].CloudDevice;
    // The element holds a guarded pointer, so a device deleted since the last build reads as null
    // here.
    if (!device)
        return;
    GetSignals()->Fire(QString::fromLatin1(kSignalCloudDevices), QString::fromLatin1(kCmdEditDevice),
        { QVariant::fromValue<QObject*>(device) });
}

bool TFormCloudMap::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FMap)
        return TBaseDocumentForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press is not consumed: after selecting, it goes on to the base class filter.
        SelectAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonDblClick:
        SelectAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (FSelectedMapItem >= 0) {
            qz::guarded(objectName(), [this] { EditSelectedDevice(); });
            // Consumed only when a device was hit; a double click beside the pins passes on.
            return true;
        }
        break;
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        SelectAt(e->pos());
        // The menu opens even where no pin was hit; SelectAt has then disabled its edit action.
        FPopup->popup(e->globalPos());
        return true;
    }
    case QEvent::ToolTip: {
        auto* e = static_cast<QHelpEvent*>(event);
        // The tip borrows SelectAt as its hit test, so the user's selection is saved here and put
        // back below; otherwise hovering would change which device the edit action works on.
        const int before = FSelectedMapItem;
        SelectAt(e->pos());
        if (FSelectedMapItem >= 0) {
            const TdxMapCloudDeviceElement& el = FElements[size_t(FSelectedMapItem)];
            QToolTip::showText(e->globalPos(),
                QStringLiteral("<b>%1</b><br/>%2").arg(el.TipHeader.toHtmlEscaped(), el.TipDescription), FMap);
        } else {
            QToolTip::hideText();
        }
        SelectElement(before);
        return true;
    }
    default:
        break;
    }
    return TBaseDocumentForm::eventFilter(watched, event);
}
