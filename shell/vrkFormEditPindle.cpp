/*
 * Lets the user view, change, export and measure a Pindle module, which is the edit object of the
 * document. The property grids hold no copy of the settings: their rows read and write the module
 * object through closures that look it up on each call, so showing new data means refreshing a
 * grid. UpdateForms connects, reads the settings and then fills the pages; edits mark the module
 * dirty until WriteSettingsClick writes and saves them. Sensor pointers in the lists and members
 * belong to the module and are dropped in BeforeHide. Live values are read by a timer that runs
 * between StartMeasurementClick and StopMeasurementClick.
 */
#include "shell/vrkFormEditPindle.h"

#include "base/gui/qzDlgText.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/curvekit/qzcCurveTime.h"
#include "platform/curvekit/qzcCurveTypes.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/pindle/qzPindleModels.h"
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"
#include "qz/qzDevices/gui/qzPindleDlgConsole.h"
#include "shell/vrkPindleExport.h"
#include "shell/vrkShellConsts.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimeZone>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using qz::N_;
using qz::PropertyChoice;
using qz::PropertyGrid;
using qz::PropertyKind;
using qz::PropertyRow;

namespace {

// Used on the entries of the sensor lists and of the measurement tree. The pointer is stored as
// QObject* and must be read back as that type before the cast to the sensor class.
constexpr int kRoleSensor = Qt::UserRole; // the entry's sensor (not owned: the module's)
// This is the pause between two readings, not a fixed period, because MeasureTimerTick stops the
// timer while it works: a reading of 200 ms gives a cycle of about 1200 ms.
constexpr int kMeasureIntervalMs = 1000;
// Upper limit of the two message id rows on the general page. The Krell page edits the ids through
// uintRow, whose range goes up to 4294967295.
constexpr uint32_t kMaxMessageId = 1000000;

// These names are the object names of the pages, by which Page() finds them, and for the pages
// with a sensor list also the keys of FSensorLists. They have to stay distinct.
const char* const kTabInfo = "tsInfo";
const char* const kTabVamo4 = "tsVamo4";
const char* const kTabVamo1 = "tsVamo1";
const char* const kTabKrell = "tsKrell";
const char* const kTabVamo5 = "tsVamo5";
const char* const kTabPowlet = "tsPowlet";
const char* const kTabMeasure = "tsMeasure";

// Marked for translation here and translated where used. The translated text also identifies the
// category in setCategoryCaption, so adding the rows and renaming the category must start from the
// same constant.
const char* const kCatSensorParams = N_("Sensor-Parameter");
const char* const kCatSensorValues = N_("Sensor-Werte");

// Base of the row helpers below. A row without a setter becomes read-only, as with DeviceName; a
// button row, which has no setter either, has to clear readOnly afterwards.
PropertyRow row(const char* name, const char* caption, const QString& category, PropertyKind kind,
    std::function<QVariant()> getter, std::function<void(const QVariant&)> setter = {})
{
    PropertyRow r;
    r.name = QString::fromLatin1(name);
    r.caption = qz::_(caption);
    r.category = category;
    r.kind = kind;
    r.getter = std::move(getter);
    r.setter = std::move(setter);
    // Tests the member, since the parameter has been moved from at this point.
    r.readOnly = !r.setter;
    return r;
}

PropertyRow intRow(const char* name, const char* caption, const QString& category, std::function<QVariant()> getter,
    std::function<void(const QVariant&)> setter, double minimum, double maximum)
{
    PropertyRow r = row(name, caption, category, PropertyKind::Integer, std::move(getter), std::move(setter));
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

// The setter may be left out, which makes the row a pure display, as for the measured temperature
// and resistance.
PropertyRow floatRow(const char* name, const char* caption, const QString& category, std::function<QVariant()> getter,
    std::function<void(const QVariant&)> setter = {})
{
    PropertyRow r = row(name, caption, category, PropertyKind::Float, std::move(getter), std::move(setter));
    r.minimum = -1e12;
    r.maximum = 1e12;
    r.decimals = 6;
    return r;
}

// An unsigned 32-bit value (CAN ids with bit 31, times in ms): whole numbers up to 4294967295,
// beyond what an integer spin box holds.
PropertyRow uintRow(const char* name, const char* caption, const QString& category, std::function<QVariant()> getter,
    std::function<void(const QVariant&)> setter)
{
    // The Float kind with no decimals gives whole numbers. A double holds integers exactly up to
    // 2^53, so 4294967295 passes through unchanged.
    PropertyRow r = row(name, caption, category, PropertyKind::Float, std::move(getter), std::move(setter));
    r.minimum = 0;
    r.maximum = 4294967295.0;
    r.decimals = 0;
    return r;
}

// Takes the texts untranslated (marked with N_) and translates them here, so the tables of the
// page builders can stay plain literals.
PropertyRow choiceRow(const char* name, const char* caption, const QString& category,
    std::initializer_list<std::pair<int, const char*>> choices, std::function<QVariant()> getter,
    std::function<void(const QVariant&)> setter)
{
    PropertyRow r = row(name, caption, category, PropertyKind::Choice, std::move(getter), std::move(setter));
    for (const auto& [value, text] : choices)
        r.choices << PropertyChoice { value, qz::_(text) };
    return r;
}

// Widened to a signed 64-bit number, which holds the full range: 4294967295 stays positive, while
// a 32-bit int would turn it into -1.
QVariant u(uint32_t v)
{
    return QVariant(qlonglong(v));
}

// Counterpart of u(): rounds, then limits to the unsigned range before the cast. So 12.6 becomes
// 13, -5 becomes 0 and 5000000000 becomes 4294967295; a value that is no number counts as 0.
uint32_t toU(const QVariant& v)
{
    return uint32_t(std::clamp<qlonglong>(qRound64(v.toDouble()), 0, 4294967295LL));
}

// The caption of a grid's category (as first added) becomes `caption`.
void setCategoryCaption(PropertyGrid* grid, const QString& category, const QString& caption)
{
    QTreeWidget* tree = grid->tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        // The first call finds the category by its visible text and stores the original name in
        // the item. Later calls find it by that stored name, because the text has by then become
        // something like "Sensor-Parameter: T1". The role used for this must not serve another
        // purpose in the grid's tree.
        if (item->data(0, Qt::UserRole + 77).toString() == category || item->text(0) == category) {
            item->setData(0, Qt::UserRole + 77, category);
            item->setText(0, caption);
        }
    }
}

// The image of the module entry: a small module housing with its connector row.
QIcon moduleImage()
{
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QColor(60, 60, 60));
    g.setBrush(QColor(90, 120, 160));
    g.drawRoundedRect(3, 6, 26, 20, 3, 3);
    g.setBrush(QColor(230, 230, 230));
    // Puts the four contacts at x = 6, 12, 18 and 24, each 3 wide, so the row stays inside the
    // housing that reaches from 3 to 29.
    for (int i = 0; i < 4; ++i)
        g.drawRect(6 + 6 * i, 20, 3, 4);
    g.setBrush(QColor(120, 220, 120));
    g.drawEllipse(QPointF(8, 11), 2, 2);
    return QIcon(p);
}

} // namespace

// ---- creation ----

TFormEditPindle::TFormEditPindle(QWidget* AOwner)
    : TBaseDocumentForm(AOwner)
{
    // Has to come first: addAction and the page builders read objectName() while they connect
    // their guarded slots.
    setObjectName(QString::fromLatin1(qz::shell::kDocEditPindle));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);

    FBar = new QToolBar(qz::_("Pindle"), this);
    FBar->setObjectName(QStringLiteral("PindleBar"));
    FBar->setMovable(false);
    FBar->setFloatable(false);
    FBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FBar->setContextMenuPolicy(Qt::PreventContextMenu);
    lay->addWidget(FBar);
    addAction(FBar, "actReadSettings", N_("Einstellungen auslesen"), &TFormEditPindle::ReadSettingsClick);
    FBar->addSeparator();
    addAction(FBar, "actConsole", N_("SCPI-Konsole"), &TFormEditPindle::ConsoleClick);
    FBar->addSeparator();
    addAction(FBar, "actWriteSettings", N_("Einstellungen in Modul schreiben"), &TFormEditPindle::WriteSettingsClick);
    FBar->addSeparator();
    addAction(FBar, "actExportExcel", N_("Information in Excel-Datei speichern "), &TFormEditPindle::ExportExcelClick);
    addAction(FBar, "actExportCsv", N_("Information in CSV-Datei speichern "), &TFormEditPindle::ExportCsvClick);
    FBar->addSeparator();
    addAction(FBar, "actExportDbc", N_("DBC Datei exportieren"), &TFormEditPindle::ExportDbcClick);
    addAction(FBar, "actShowDbc", N_("DBC-Konfiguration anzeigen"), &TFormEditPindle::ShowDbcClick);
    FBar->addSeparator();
    addAction(FBar, "actExportScpi", N_("Modul-Einstellungen exportieren (*.scpi)"), &TFormEditPindle::ExportScpiClick);
    addAction(
        FBar, "actImportScpi", N_("Modul-Einstellungen aus Scpi-Datei importieren"), &TFormEditPindle::ImportScpiClick);

    gbModule = new QGroupBox(qz::_("Pindle-Modul"), this);
    auto* moduleLay = new QVBoxLayout(gbModule);
    lvModule = new QListWidget(gbModule);
    lvModule->setObjectName(QStringLiteral("lvModule"));
    lvModule->setViewMode(QListView::ListMode);
    lvModule->setFixedHeight(44);
    lvModule->setIconSize(QSize(32, 32));
    lvModule->setFrameShape(QFrame::NoFrame);
    auto* entry = new QListWidgetItem(moduleImage(), QString(), lvModule);
    // Enabled but not selectable: the entry only displays the module. Its text stays empty until
    // FillInfoForm sets the model name.
    entry->setFlags(Qt::ItemIsEnabled);
    moduleLay->addWidget(lvModule);
    lay->addWidget(gbModule);

    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    lay->addWidget(pcPages, 1);
    // The order of these calls is the order of the tabs. They also create the grids, actions and
    // measurement tree that the rest of the constructor uses.
    buildInfoPage();
    buildVamo4Page();
    buildVamo1Page();
    buildKrellPage();
    buildVamo5Page();
    buildPowletPage();
    buildMeasurePage();
    // Until a module is known, only the general and measurement tabs are visible; showModelPage
    // later reveals the tab that fits the class of the module.
    for (const char* name : { kTabVamo4, kTabVamo1, kTabKrell, kTabVamo5, kTabPowlet })
        setPageShown(name, false);
    // An edit marks the module modified, so that writing sends it.
    for (auto it = FGrids.begin(); it != FGrids.end(); ++it) {
        // This loop has to follow the page builders, since it reaches only grids already in
        // FGrids. While FillForms sets FFilling, a reported edit does not mark the module dirty.
        PropertyGrid* grid = it.value();
        // The full-width grids have long captions; the grids beside a sensor list stay narrow.
        const bool wide = it.key() == QLatin1String("info") || it.key() == QLatin1String("krell")
            || it.key() == QLatin1String("powlet");
        grid->tree()->setColumnWidth(0, wide ? 340 : 170);
        connect(grid, &PropertyGrid::rowEdited, this, [this](const QString&) {
            if (TPindleDevice* m = Pindle(); m && !FFilling)
                m->SetDirty(true);
        });
    }
    pcPages->setCurrentIndex(0);
    // Connected after the first tab has been chosen, so pageChanged does not run during
    // construction.
    connect(pcPages, &QTabWidget::currentChanged, this,
        qz::guardedSlot(objectName(), [this](int index) { pageChanged(index); }));

    FTimer = new QTimer(this);
    FTimer->setInterval(kMeasureIntervalMs);
    connect(FTimer, &QTimer::timeout, this, qz::guardedSlot(objectName(), [this](auto&&...) { MeasureTimerTick(); }));
    // Comes last because it uses the timer, the two measurement actions and the sensor tree.
    UpdateStatus();
}

TFormEditPindle::~TFormEditPindle()
{
    // The timer is a child object and is deleted only by the base class destructors, after the
    // members of this class are gone. Stopping it here rules out a tick in between.
    FTimer->stop();
}

QAction* TFormEditPindle::addAction(
    QToolBar* bar, const char* key, const char* caption, void (TFormEditPindle::*slot)())
{
    // The key becomes the object name and the entry in FActions, where UpdateStatus looks it up.
    // The toolbars on the pages register here too, so keys must be distinct across the whole
    // document; a repeated key would replace the earlier action in the hash.
    QAction* a = bar->addAction(qz::_(caption));
    a->setObjectName(QString::fromLatin1(key));
    a->setToolTip(qz::_(caption));
    connect(a, &QAction::triggered, this, qz::guardedSlot(objectName(), [this, slot](auto&&...) { (this->*slot)(); }));
    FActions.insert(QString::fromLatin1(key), a);
    return a;
}

QWidget* TFormEditPindle::addPage(const char* name, const QString& caption)
{
    // Created without a parent, as addTab hands the page to the tab widget. The object name set
    // here is what Page() searches for.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    pcPages->addTab(page, caption);
    return page;
}

QWidget* TFormEditPindle::Page(const char* name) const
{
    // The search has to be recursive (the default), because a QTabWidget keeps its pages in an
    // inner stacked widget and not as direct children. An unknown name gives nullptr.
    return pcPages->findChild<QWidget*>(QString::fromLatin1(name));
}

bool TFormEditPindle::PageShown(const char* name) const
{
    // For an unknown name indexOf gives -1, and the answer is false.
    return pcPages->isTabVisible(pcPages->indexOf(Page(name)));
}

void TFormEditPindle::setPageShown(const char* name, bool shown)
{
    // Hides the tab without removing it, so the indexes of the other tabs stay the same.
    // ReadSettingsClick relies on this when it returns to the page by its index.
    pcPages->setTabVisible(pcPages->indexOf(Page(name)), shown);
}

PropertyGrid* TFormEditPindle::Grid(const char* name) const
{
    // Gives nullptr for a key that no page builder has inserted. The fill methods use the result
    // unchecked, so their keys must match those of the builders.
    return FGrids.value(QString::fromLatin1(name));
}

QListWidget* TFormEditPindle::SensorList(const char* page) const
{
    return FSensorLists.value(QString::fromLatin1(page));
}

TPindleDevice* TFormEditPindle::Pindle() const
{
    // The cast yields nullptr when there is no edit object or it is of another class, so callers
    // have to test the result before using it.
    return qobject_cast<TPindleDevice*>(EditObject());
}

// ---- pages ----

void TFormEditPindle::buildInfoPage()
{
    QWidget* page = addPage(kTabInfo, qz::_("Allgemein"));
    auto* lay = new QVBoxLayout(page);
    auto* grid = new PropertyGrid(page);
    grid->setObjectName(QStringLiteral("gridInfo"));
    grid->setErrorContext(qz::_("Allgemein"));
    FGrids.insert(QStringLiteral("info"), grid);
    lay->addWidget(grid);

    const QString info = qz::_("Informationen");
    // Wraps a getter so that the module is looked up at each refresh. The rows are built once and
    // then serve whichever module is being edited; without one they show an empty text.
    auto text = [this](auto getter) {
        return [this, getter]() -> QVariant {
            TPindleDevice* m = Pindle();
            return m ? QVariant(getter(*m)) : QVariant(QString());
        };
    };
    grid->addRow(row("DeviceName", N_("Gerätename"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.DeviceName(); })));
    // The one editable row of this category: it passes a setter, while the others pass none and so
    // are read-only.
    grid->addRow(row("DeviceComment", N_("Kommentar"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.DeviceComment(); }), [this](const QVariant& v) {
            if (TPindleDevice* m = Pindle())
                m->SetDeviceComment(v.toString());
        }));
    grid->addRow(row("Serialnumber", N_("Seriennummer"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.Serialnumber(); })));
    grid->addRow(row("ProductionDate", N_("Produktionsdatum"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.ProductionDateAsString(); })));
    grid->addRow(row("DeviceType", N_("Geräteserie"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.DeviceType(); })));
    grid->addRow(
        row("Model", N_("Gerätemodell"), info, PropertyKind::Text, text([](TPindleDevice& m) { return m.Model(); })));
    grid->addRow(row("FirmwareVersion", N_("Firmwareversion"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.FirmwareVersion(); })));
    grid->addRow(row("FirmwareDate", N_("Firmware-Datum"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.FirmwareDateAsString(); })));
    grid->addRow(row("Hardware", N_("Hardwareversion"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.HardwareVersion(); })));
    grid->addRow(row("InterfaceName", N_("Konfig-Schnittstelle"), info, PropertyKind::Text,
        text([](TPindleDevice& m) { return m.InterfaceName(); })));

    const QString can = qz::_("CAN Bus - Einstellungen");
    // A value of the module: its getter and setter (nothing without a module).
    auto get = [this](auto fn) {
        return [this, fn]() -> QVariant {
            TPindleDevice* m = Pindle();
            return m ? u(fn(*m)) : QVariant(0);
        };
    };
    auto set = [this](auto fn) {
        // The value goes through toU before the setter sees it, so an entry outside the unsigned
        // 32-bit range arrives limited and not wrapped around.
        return [this, fn](const QVariant& v) {
            if (TPindleDevice* m = Pindle())
                fn(*m, toU(v));
        };
    };
    // The choice values are the bit rate in kbit/s, so 1000 stands for 1 Mbit/s.
    grid->addRow(choiceRow("Baudrate", N_("Bitrate"), can,
        { { 10, N_("10 kbit/s") }, { 20, N_("20 kbit/s") }, { 50, N_("50 kbit/s") }, { 125, N_("125 kbit/s") },
            { 250, N_("250 kbits/s") }, { 500, N_("500 kbits/s") }, { 1000, N_("1 Mbit/s") } },
        get([](TPindleDevice& m) { return m.CAN()->Baudrate(); }),
        set([](TPindleDevice& m, uint32_t v) { m.CAN()->SetBaudrate(v); })));
    grid->addRow(intRow("MsgID_1234", N_("Botschaft-ID: Signale 1 - 4"), can,
        get([](TPindleDevice& m) { return m.CAN()->MsgID_1234(); }),
        set([](TPindleDevice& m, uint32_t v) { m.CAN()->SetMsgID_1234(v); }), 0, kMaxMessageId));
    grid->addRow(intRow("MsgID_5678", N_("Botschaft-ID: Signale 5 - 8"), can,
        get([](TPindleDevice& m) { return m.CAN()->MsgID_5678(); }),
        set([](TPindleDevice& m, uint32_t v) { m.CAN()->SetMsgID_5678(v); }), 0, kMaxMessageId));
    grid->addRow(uintRow("ID_ModulInfo", N_("ID der Info-Botschaft"), can,
        get([](TPindleDevice& m) { return m.ID_ModulInfo(); }),
        set([](TPindleDevice& m, uint32_t v) { m.SetID_ModulInfo(v); })));
    grid->addRow(uintRow("ID_ModulStatus", N_("ID der Status-Botschaft"), can,
        get([](TPindleDevice& m) { return m.ID_ModulStatus(); }),
        set([](TPindleDevice& m, uint32_t v) { m.SetID_ModulStatus(v); })));
    grid->addRow(uintRow("IntervalStatusMsg", N_("Status-Botschaft Interval (ms)"), can,
        get([](TPindleDevice& m) { return m.IntervalStatusMsg(); }),
        set([](TPindleDevice& m, uint32_t v) { m.SetIntervalStatusMsg(v); })));
    // The module keeps this delay as a signed int. A negative value is shown as 0, and the upper
    // limit of 2147483647 ensures that the cast back to int cannot overflow.
    PropertyRow delay = intRow("DelayModulInfo", N_("Modulinfo nach Start mit Verzögerung  senden"), can,
        get([](TPindleDevice& m) { return uint32_t(std::max(0, m.DelayModulInfo())); }),
        set([](TPindleDevice& m, uint32_t v) { m.SetDelayModulInfo(int(v)); }), 0, 2147483647.0);
    delay.hint = qz::_("Die Modul-Infos werden nach System-Start einmalig mit dieser Zeitverzögerung (ms) gesendet!");
    grid->addRow(delay);
}

// Settings of the module stand on the left, and the sensor list with a grid for the chosen sensor
// on the right. The sensor grid works on FVamo4Sensor, which sensorFocused sets, so a single set
// of rows serves the whole list.
void TFormEditPindle::buildVamo4Page()
{
    QWidget* page = addPage(kTabVamo4, qz::_("Vamo4 - Modul"));
    auto* lay = new QHBoxLayout(page);
    auto* left = new QGroupBox(qz::_("Modul-Einstellungen"), page);
    auto* leftLay = new QVBoxLayout(left);
    auto* grid = new PropertyGrid(left);
    grid->setObjectName(QStringLiteral("gridVamo4"));
    FGrids.insert(QStringLiteral("vamo4"), grid);
    leftLay->addWidget(grid);
    const QString cat = qz::_("Einstellungen");
    // Casts anew on each call, so these rows read 0 and ignore edits while a module of another
    // class, or none, is being edited.
    auto vamo4 = [this] { return qobject_cast<TPindleDeviceVamo4*>(Pindle()); };
    grid->addRow(choiceRow(
        "Interval_MS", N_("Sendeintervall über CAN"), cat,
        { { 600000, N_("Alle 10 Minuten") }, { 300000, N_("Alle 5 Minuten") }, { 120000, N_("Alle 2 Minuten") },
            { 60000, N_("Jede Minute") }, { 10000, N_("0,1 Hz     - Alle 10 Sekunden") },
            { 1000, N_("1 Hz        - Jede Sekunde") }, { 500, N_("2 Hz        - Alle 0,5 Sekunden") },
            { 100, N_("10 Hz      - Alle 100 ms") } },
        [vamo4]() -> QVariant { return vamo4() ? u(vamo4()->CAN()->Interval_MS()) : QVariant(0); },
        [vamo4](const QVariant& v) {
            if (vamo4())
                vamo4()->CAN()->SetInterval_MS(toU(v));
        }));
    // This value can be negative, so the setter uses toInt; toU would turn -50 into 0.
    grid->addRow(intRow(
        "DefaultValue", N_("Default-Wert"), cat,
        [vamo4]() -> QVariant { return vamo4() ? vamo4()->DefaultValue() : 0; },
        [vamo4](const QVariant& v) {
            if (vamo4())
                vamo4()->SetDefaultValue(v.toInt());
        },
        -200, 220));

    auto* right = new QGroupBox(qz::_("Temperatur-Sensoren"), page);
    auto* rightLay = new QVBoxLayout(right);
    auto* split = new QSplitter(Qt::Horizontal, right);
    auto* list = new QListWidget(split);
    list->setObjectName(QStringLiteral("lvVamo4"));
    // Stored under the name of the page, so that pageChanged can find the list from the page
    // alone.
    FSensorLists.insert(QString::fromLatin1(kTabVamo4), list);
    auto* sensorBox = new QWidget(split);
    auto* sensorLay = new QVBoxLayout(sensorBox);
    sensorLay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(sensorBox);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addAction(bar, "actVamo4Refresh", N_("Sensor-Werte aktualisieren"), &TFormEditPindle::RefreshVamo4Value);
    sensorLay->addWidget(bar);
    auto* sensorGrid = new PropertyGrid(sensorBox);
    sensorGrid->setObjectName(QStringLiteral("gridVamo4Sensor"));
    FGrids.insert(QStringLiteral("vamo4sensor"), sensorGrid);
    sensorLay->addWidget(sensorGrid);
    rightLay->addWidget(split);
    const QString params = qz::_(kCatSensorParams);
    sensorGrid->addRow(floatRow(
        "ScaleFactor", N_("Skalierungsfaktor"), params,
        [this]() -> QVariant { return FVamo4Sensor ? FVamo4Sensor->ScaleFactor() : 0.0; },
        [this](const QVariant& v) {
            // Taken over like the offset, so that an edit of the scale factor reaches the sensor.
            if (FVamo4Sensor)
                FVamo4Sensor->SetScaleFactor(v.toDouble());
        }));
    sensorGrid->addRow(floatRow(
        "Offset", N_("Offset"), params, [this]() -> QVariant { return FVamo4Sensor ? FVamo4Sensor->Offset() : 0.0; },
        [this](const QVariant& v) {
            if (FVamo4Sensor)
                FVamo4Sensor->SetOffset(v.toDouble());
        }));
    // Shows the value last stored by sensorFocused or RefreshVamo4Value. The getter does not ask
    // the module, so refreshing the grid causes no device exchange.
    sensorGrid->addRow(floatRow(
        "Value", N_("Temperatur-Wert in °C"), qz::_(kCatSensorValues), [this]() -> QVariant { return FVamo4Value; }));
    lay->addWidget(left, 1);
    lay->addWidget(right, 2);
    // The item is null when the list loses its current entry; sensorFocused returns at once in
    // that case.
    connect(list, &QListWidget::currentItemChanged, this,
        qz::guardedSlot(
            objectName(), [this](QListWidgetItem* item, QListWidgetItem*) { sensorFocused(kTabVamo4, item); }));
}

// Built like the Vamo4 page, but the sensor grid has parameters only. Choosing a sensor here
// therefore reads no value from the module.
void TFormEditPindle::buildVamo1Page()
{
    QWidget* page = addPage(kTabVamo1, qz::_("Vamo1 - Modul"));
    auto* lay = new QHBoxLayout(page);
    auto* left = new QGroupBox(qz::_("Modul-Einstellungen"), page);
    auto* leftLay = new QVBoxLayout(left);
    auto* grid = new PropertyGrid(left);
    grid->setObjectName(QStringLiteral("gridVamo1"));
    FGrids.insert(QStringLiteral("vamo1"), grid);
    leftLay->addWidget(grid);
    auto analog = [this] { return qobject_cast<TPindleDevice8Analog*>(Pindle()); };
    // The captions give the rate as 1000 divided by the stored factor: 1000 is 1 Hz, 8 is 125 Hz
    // and 4 is 250 Hz. A new entry has to keep this relation.
    grid->addRow(choiceRow(
        "DecimationFactor", N_("Sendeintervall über CAN"), qz::_("Einstellungen"),
        { { 1000, N_("1 Hz") }, { 500, N_("2 Hz") }, { 200, N_("5 Hz") }, { 100, N_("10 Hz") }, { 50, N_("20 Hz") },
            { 20, N_("50 Hz") }, { 10, N_("100 Hz") }, { 8, N_("125 Hz") }, { 5, N_("200 Hz") }, { 4, N_("250 Hz") } },
        [analog]() -> QVariant { return analog() ? u(analog()->DecimationFactor()) : QVariant(0); },
        [analog](const QVariant& v) {
            if (analog())
                analog()->SetDecimationFactor(toU(v));
        }));

    auto* right = new QGroupBox(qz::_("Analog-Sensoren"), page);
    auto* rightLay = new QHBoxLayout(right);
    auto* list = new QListWidget(right);
    list->setObjectName(QStringLiteral("lvVamo1"));
    FSensorLists.insert(QString::fromLatin1(kTabVamo1), list);
    auto* sensorGrid = new PropertyGrid(right);
    sensorGrid->setObjectName(QStringLiteral("gridVamo1Sensor"));
    FGrids.insert(QStringLiteral("vamo1sensor"), sensorGrid);
    rightLay->addWidget(list, 1);
    rightLay->addWidget(sensorGrid, 2);
    const QString params = qz::_(kCatSensorParams);
    sensorGrid->addRow(floatRow(
        "ScaleFactor", N_("Skalierungs-Faktor"), params,
        [this]() -> QVariant { return FVamo1Sensor ? FVamo1Sensor->ScaleFactor() : 0.0; },
        [this](const QVariant& v) {
            if (FVamo1Sensor)
                FVamo1Sensor->SetScaleFactor(v.toDouble());
        }));
    sensorGrid->addRow(floatRow(
        "Offset", N_("Offset"), params, [this]() -> QVariant { return FVamo1Sensor ? FVamo1Sensor->Offset() : 0.0; },
        [this](const QVariant& v) {
            if (FVamo1Sensor)
                FVamo1Sensor->SetOffset(v.toDouble());
        }));
    lay->addWidget(left, 1);
    lay->addWidget(right, 2);
    connect(list, &QListWidget::currentItemChanged, this,
        qz::guardedSlot(
            objectName(), [this](QListWidgetItem* item, QListWidgetItem*) { sensorFocused(kTabVamo1, item); }));
}

// This class of module gets a page without a sensor list. Its grid covers send intervals, message
// ids and limits, and a row of buttons below it switches the digital outputs for a test.
void TFormEditPindle::buildKrellPage()
{
    QWidget* page = addPage(kTabKrell, qz::_("Vamo6 - Modul"));
    auto* lay = new QVBoxLayout(page);
    auto* box = new QGroupBox(qz::_("Modul-Einstellungen"), page);
    auto* boxLay = new QVBoxLayout(box);
    auto* grid = new PropertyGrid(box);
    grid->setObjectName(QStringLiteral("gridKrell"));
    FGrids.insert(QStringLiteral("krell"), grid);
    boxLay->addWidget(grid);
    lay->addWidget(box, 1);

    auto krell = [this] { return qobject_cast<TPindleDeviceKrell*>(Pindle()); };
    auto get = [krell](auto fn) {
        // The cast lets one wrapper serve getters with signed and unsigned results alike.
        return [krell, fn]() -> QVariant { return krell() ? u(uint32_t(fn(*krell()))) : QVariant(0); };
    };
    auto set = [krell](auto fn) {
        // Passes the QVariant on unconverted, unlike the wrapper of the general page, because the
        // setters differ: IntervalDigitalIN takes toInt, the others toU.
        return [krell, fn](const QVariant& v) {
            if (krell())
                fn(*krell(), v);
        };
    };
    const QString intervals = qz::_("CAN Bus - Sendeintervalle (ms)");
    grid->addRow(choiceRow("DecimationFactor", N_("Abtastrate (ADC u. RTD Signale):"), intervals,
        { { 1000, N_("1 Hz        - Jede Sekunde") }, { 500, N_("2 Hz        - Alle 0,5 Sekunden") },
            { 251, N_("4 Hz        - Alle 250 ms") }, { 100, N_("10 Hz      - Alle 100 ms") },
            { 50, N_("20 Hz      - Alle 50 ms") }, { 20, N_("50 Hz      - Alle 20 ms") },
            { 10, N_("100 Hz    - Alle 10 ms") } },
        get([](TPindleDeviceKrell& k) { return k.DecimationFactor(); }),
        set([](TPindleDeviceKrell& k, const QVariant& v) { k.SetDecimationFactor(toU(v)); })));
    // The value 0 is a mode of its own, sending on a change of state only; the remaining values
    // are periods in milliseconds.
    grid->addRow(choiceRow("IntervalDigitalIN", N_("DI/DO Statusbotschaft:"), intervals,
        { { 0, N_("Nur bei Status-Änderung - OnChange ") }, { 10, N_("Im 10 ms Takt") }, { 20, N_("Im 20 ms Takt") },
            { 50, N_("Im 50 ms Takt") }, { 100, N_("Im 100 ms Takt") }, { 1000, N_("Im 1 Sekunden Takt") },
            { 5000, N_("Im 5 Sekunden Takt") }, { 10000, N_("Im 10 Sekunden Takt") },
            { 60000, N_("Im 60 Sekunden Takt") }, { 120000, N_("Im 2 Minuten Takt") },
            { 300000, N_("Im 5 Minuten Takt") } },
        get([](TPindleDeviceKrell& k) { return k.IntervalDigitalIN(); }),
        set([](TPindleDeviceKrell& k, const QVariant& v) { k.SetIntervalDigitalIN(v.toInt()); })));
    const QString ids = qz::_("CAN Bus - Botschaft-IDs");
    // The ids MsgID_1234 and MsgID_5678 appear here with captions for this module, while
    // FillInfoForm hides their rows on the general page.
    grid->addRow(
        uintRow("MsgID_1234", N_("ADC 1 - 4:"), ids, get([](TPindleDeviceKrell& k) { return k.CAN()->MsgID_1234(); }),
            set([](TPindleDeviceKrell& k, const QVariant& v) { k.CAN()->SetMsgID_1234(toU(v)); })));
    grid->addRow(uintRow("MsgID_5678", N_("ADC 5 u. Pt100:"), ids,
        get([](TPindleDeviceKrell& k) { return k.CAN()->MsgID_5678(); }),
        set([](TPindleDeviceKrell& k, const QVariant& v) { k.CAN()->SetMsgID_5678(toU(v)); })));
    grid->addRow(uintRow("ID_RelaisOut", N_("ID für Relais Out:"), ids,
        get([](TPindleDeviceKrell& k) { return k.ID_RelaisOut(); }),
        set([](TPindleDeviceKrell& k, const QVariant& v) { k.SetID_RelaisOut(toU(v)); })));
    grid->addRow(uintRow("ID_DigitalIN", N_("ID für Digital - IN:"), ids,
        get([](TPindleDeviceKrell& k) { return k.ID_DigitalIN(); }),
        set([](TPindleDeviceKrell& k, const QVariant& v) { k.SetID_DigitalIN(toU(v)); })));
    const QString limits = qz::_("Digitale Eingänge - Grenzwerte");
    // These names and the captions below are indexed up to kThresholdCount, so both arrays need at
    // least that many entries; they have five now. They are static, as the rows are built from
    // plain pointers.
    static const char* const kThresholdNames[]
        = { "Threshold0", "Threshold1", "Threshold2", "Threshold3", "Threshold4" };
    static const char* const kThresholdCaptions[] = { N_("1. DIn Grenzwert (mV):"), N_("2. DIn Grenzwert (mV):"),
        N_("3. DIn Grenzwert (mV):"), N_("4. DIn Grenzwert (mV):"), N_("5. DIn Grenzwert (mV):") };
    // The index is captured by value in the closures. A reference to the loop variable would be
    // dead by the time a row is read or edited.
    for (int i = 0; i < TPindleDeviceKrell::kThresholdCount; ++i)
        grid->addRow(intRow(
            kThresholdNames[i], kThresholdCaptions[i], limits,
            [krell, i]() -> QVariant { return krell() ? krell()->RelaisThreshold(i) : 0; },
            [krell, i](const QVariant& v) {
                if (krell())
                    krell()->SetRelaisThreshold(i, v.toInt());
            },
            -2147483647.0, 2147483647.0));
    grid->addRow(uintRow("RelaisWatchdog", N_("Relais-Watchdog Timeout (ms):"), limits,
        get([](TPindleDeviceKrell& k) { return k.RelaisWatchdog(); }),
        set([](TPindleDeviceKrell& k, const QVariant& v) { k.SetRelaisWatchdog(toU(v)); })));

    auto* outs = new QGroupBox(qz::_("DOUTs - Digitale Ausgänge testen"), page);
    outs->setObjectName(QStringLiteral("gbDOuts"));
    auto* outsLay = new QHBoxLayout(outs);
    static const char* const kDOut[] = { N_("DOut 1 aktivieren"), N_("DOut 2 aktivieren"), N_("DOut 3 aktivieren") };
    // The buttons are named from 1 (btDOut1 to btDOut3), while SetDOut receives the index from 0:
    // "DOut 1 aktivieren" calls SetDOut(0).
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(qz::_(kDOut[i]), outs);
        b->setObjectName(QStringLiteral("btDOut%1").arg(i + 1));
        connect(b, &QPushButton::clicked, this, qz::guardedSlot(objectName(), [this, i](bool) { SetDOut(i); }));
        outsLay->addWidget(b);
    }
    outsLay->addStretch();
    lay->addWidget(outs);
}

void TFormEditPindle::buildVamo5Page()
{
    QWidget* page = addPage(kTabVamo5, qz::_("Vamo5"));
    auto* lay = new QHBoxLayout(page);
    auto* left = new QGroupBox(qz::_("Modul-Einstellungen"), page);
    auto* leftLay = new QVBoxLayout(left);
    auto* grid = new PropertyGrid(left);
    grid->setObjectName(QStringLiteral("gridVamo5"));
    FGrids.insert(QStringLiteral("vamo5"), grid);
    leftLay->addWidget(grid);
    // The interval is reached through the base class, so no cast to the Vamo5 class is needed
    // here.
    grid->addRow(choiceRow(
        "Interval_MS", N_("Sendeintervall über CAN"), qz::_("Einstellungen"),
        { { 10000, N_("0,1 Hz     - Alle 10 Sekunden") }, { 1000, N_("1 Hz        - Jede Sekunde") },
            { 500, N_("2 Hz        - Alle 0,5 Sekunden") }, { 100, N_("10 Hz      - Alle 100 ms") } },
        [this]() -> QVariant { return Pindle() ? u(Pindle()->CAN()->Interval_MS()) : QVariant(0); },
        [this](const QVariant& v) {
            if (Pindle())
                Pindle()->CAN()->SetInterval_MS(toU(v));
        }));

    auto* right = new QGroupBox(qz::_("RTD-Eingänge"), page);
    auto* rightLay = new QHBoxLayout(right);
    auto* list = new QListWidget(right);
    list->setObjectName(QStringLiteral("lvVamo5"));
    FSensorLists.insert(QString::fromLatin1(kTabVamo5), list);
    auto* sensorBox = new QWidget(right);
    auto* sensorLay = new QVBoxLayout(sensorBox);
    sensorLay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(sensorBox);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addAction(bar, "actVamo5Refresh", N_("Aktualisieren"), &TFormEditPindle::RefreshVamo5Values);
    sensorLay->addWidget(bar);
    auto* sensorGrid = new PropertyGrid(sensorBox);
    sensorGrid->setObjectName(QStringLiteral("gridVamo5Sensor"));
    FGrids.insert(QStringLiteral("vamo5sensor"), sensorGrid);
    sensorLay->addWidget(sensorGrid);
    rightLay->addWidget(list, 1);
    rightLay->addWidget(sensorBox, 2);
    const QString params = qz::_(kCatSensorParams);
    // Built by hand because the choices are text keys and not numbers as in choiceRow. The getter
    // turns the sensor's enum into "pt100" or "pt1000", or into an empty text without a sensor or
    // for another type; the setter maps back and throws on an unknown key, leaving the sensor as
    // it was.
    PropertyRow type = row(
        "SensorType", N_("Eingangs-Type"), params, PropertyKind::Choice,
        [this]() -> QVariant {
            if (!FVamo5Sensor)
                return QString();
            switch (FVamo5Sensor->SensorType()) {
            case rtdPT100:
                return QStringLiteral("pt100");
            case rtdPT1000:
                return QStringLiteral("pt1000");
            default:
                return QString();
            }
        },
        [this](const QVariant& v) {
            if (!FVamo5Sensor)
                return;
            const QString t = v.toString();
            if (t == QLatin1String("pt100"))
                FVamo5Sensor->SetSensorType(rtdPT100);
            else if (t == QLatin1String("pt1000"))
                FVamo5Sensor->SetSensorType(rtdPT1000);
            else
                throw qz::Exception(qz::_("Unbekannter Sensor-Type!"));
        });
    type.choices = { { QStringLiteral("pt100"), QStringLiteral("PT100") },
        { QStringLiteral("pt1000"), QStringLiteral("PT1000") } };
    type.hint = qz::_("Type: PT100 - PT1000");
    sensorGrid->addRow(type);
    sensorGrid->addRow(floatRow(
        "ScaleFactor", N_("Skalierungsfaktor"), params,
        [this]() -> QVariant { return FVamo5Sensor ? FVamo5Sensor->ScaleFactor() : 0.0; },
        [this](const QVariant& v) {
            if (FVamo5Sensor)
                FVamo5Sensor->SetScaleFactor(v.toDouble());
        }));
    sensorGrid->addRow(floatRow(
        "Offset", N_("Offset"), params, [this]() -> QVariant { return FVamo5Sensor ? FVamo5Sensor->Offset() : 0.0; },
        [this](const QVariant& v) {
            if (FVamo5Sensor)
                FVamo5Sensor->SetOffset(v.toDouble());
        }));
    const QString values = qz::_(kCatSensorValues);
    // Temperature and resistance come from members that sensorFocused fills, so they hold the last
    // reading and not a live value.
    sensorGrid->addRow(floatRow("Value", N_("Temperatur in °C"), values, [this]() -> QVariant { return FVamo5Value; }));
    sensorGrid->addRow(
        floatRow("Resistance", N_("Widerstand in Ohm "), values, [this]() -> QVariant { return FVamo5Resistance; }));
    lay->addWidget(left, 1);
    lay->addWidget(right, 2);
    connect(list, &QListWidget::currentItemChanged, this,
        qz::guardedSlot(
            objectName(), [this](QListWidgetItem* item, QListWidgetItem*) { sensorFocused(kTabVamo5, item); }));
}

// The rows of this page follow the pattern of the general page: a getter giving 0 without a
// matching module, and a setter fed through toU. Only the software version and the clock are text
// rows without a setter.
void TFormEditPindle::buildPowletPage()
{
    QWidget* page = addPage(kTabPowlet, qz::_("Powlet"));
    auto* lay = new QVBoxLayout(page);
    auto* box = new QGroupBox(qz::_("Einstellungen"), page);
    auto* boxLay = new QVBoxLayout(box);
    auto* grid = new PropertyGrid(box);
    grid->setObjectName(QStringLiteral("gridPowlet"));
    FGrids.insert(QStringLiteral("powlet"), grid);
    boxLay->addWidget(grid);
    lay->addWidget(box);

    auto powlet = [this] { return qobject_cast<TPindleDevicePowlet*>(Pindle()); };
    auto get = [powlet](auto fn) {
        return [powlet, fn]() -> QVariant { return powlet() ? u(fn(*powlet())) : QVariant(0); };
    };
    auto set = [powlet](auto fn) {
        return [powlet, fn](const QVariant& v) {
            if (powlet())
                fn(*powlet(), toU(v));
        };
    };
    grid->addRow(row("Pic_SWVersion", N_("PIC Softwareversion:"), qz::_("Powlet-Informationen"), PropertyKind::Text,
        [powlet]() -> QVariant { return powlet() ? powlet()->Pic_SWVersion() : QString(); }));
    const QString times = qz::_("Zeiteinstellungen");
    grid->addRow(uintRow("MeasureTime_sec", N_("Messintervall im Standby (s):"), times,
        get([](TPindleDevicePowlet& p) { return p.MeasureTime_sec(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetMeasureTime_sec(v); })));
    grid->addRow(uintRow("WakeuptTime_sec", N_("Aufwachzeit (s):"), times,
        get([](TPindleDevicePowlet& p) { return p.WakeuptTime_sec(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetWakeuptTime_sec(v); })));
    grid->addRow(uintRow("BootTime_sec", N_("Bootzeit der Subsysteme (s):"), times,
        get([](TPindleDevicePowlet& p) { return p.BootTime_sec(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetBootTime_sec(v); })));
    grid->addRow(uintRow("ShutdownTime_sec", N_("Zeitverzögerung bis Shutdown (s):"), times,
        get([](TPindleDevicePowlet& p) { return p.ShutdownTime_sec(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetShutdownTime_sec(v); })));
    // Limited to 0 to 255, unlike the other times of this category, which may use the full
    // unsigned range.
    grid->addRow(intRow("VddTime", N_("Dauer zur Unterdrückung von Spannungsschwankungen (s): "), times,
        get([](TPindleDevicePowlet& p) { return p.VddTime(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetVddTime(v); }), 0, 255));
    const QString limits = qz::_("Grenzen");
    grid->addRow(uintRow("VoltThreshold_ON", N_("Einschaltschwelle - Batteriespannung (mV):"), limits,
        get([](TPindleDevicePowlet& p) { return p.VoltThreshold_ON(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetVoltThreshold_ON(v); })));
    grid->addRow(uintRow("VoltThreshold_OFF", N_("Ausschaltschwelle - Batteriespannung (mV):"), limits,
        get([](TPindleDevicePowlet& p) { return p.VoltThreshold_OFF(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetVoltThreshold_OFF(v); })));
    const QString ids = qz::_("IDs der CAN Bus Botschaften");
    grid->addRow(uintRow("ID_PowletStatus", N_("ID Powletstatus:"), ids,
        get([](TPindleDevicePowlet& p) { return p.ID_PowletStatus(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetID_PowletStatus(v); })));
    grid->addRow(uintRow("ID_PowletShutdown", N_("ID Powlet-Shutdown:"), ids,
        get([](TPindleDevicePowlet& p) { return p.ID_PowletShutdown(); }),
        set([](TPindleDevicePowlet& p, uint32_t v) { p.SetID_PowletShutdown(v); })));
    const QString clock = qz::_("Zeit-Informationen UTC");
    grid->addRow(row("RTC", N_("Zeit seit 01.07.1970 (ms):"), clock, PropertyKind::Text, [powlet]() -> QVariant {
        if (!powlet())
            return QString();
        // The stored milliseconds are read as UTC and then converted, so the text shows the local
        // time of the PC.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(powlet()->RTC()), QTimeZone::utc()).toLocalTime();
        return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }));
    PropertyRow write = row("WriteRTC", " ", clock, PropertyKind::Button, {});
    write.buttonText = qz::_("Aktuelles Datum und Uhrzeit in Modul schreiben?");
    // row() has made this row read-only for lack of a setter. It is released here, because the row
    // is there to be clicked.
    write.readOnly = false;
    write.onClick = [this] { WritePowletClock(); };
    grid->addRow(write);
}

void TFormEditPindle::buildMeasurePage()
{
    QWidget* page = addPage(kTabMeasure, qz::_("Messen"));
    auto* lay = new QVBoxLayout(page);
    FBarMeasure = new QToolBar(page);
    FBarMeasure->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // These actions go into FActions like those of the main toolbar, which is how UpdateStatus
    // switches them.
    addAction(
        FBarMeasure, "actStartMeasurement", N_("Messung starten (1 Hz)"), &TFormEditPindle::StartMeasurementClick);
    addAction(FBarMeasure, "actStopMeasurement", N_("Messung stoppen"), &TFormEditPindle::StopMeasurementClick);
    lay->addWidget(FBarMeasure);
    auto* split = new QSplitter(Qt::Horizontal, page);
    tvMeasure = new QTreeWidget(split);
    tvMeasure->setObjectName(QStringLiteral("tvMeasure"));
    tvMeasure->setHeaderLabels({ qz::_("Sensoren") });
    FCurve = new qzc::CurveWidget(split);
    FCurve->setObjectName(QStringLiteral("PindleCurve"));
    // The axis shows absolute time, which is why measureItemChanged gives a channel the current
    // time as its start before adding it.
    FCurve->SetXType(VERURI_X_TIME_ABSOLUTE);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({ 200, 600 });
    lay->addWidget(split, 1);
    // Qt emits itemChanged for changes made by code too, so FillMeasureForm and BeforeHide block
    // the signals of the tree while they rebuild or clear it.
    connect(tvMeasure, &QTreeWidget::itemChanged, this,
        qz::guardedSlot(objectName(), [this](QTreeWidgetItem* item, int) { measureItemChanged(item); }));
}

// ---- showing and hiding ----

void TFormEditPindle::BeforeShow()
{
    TBaseDocumentForm::BeforeShow();
    // UpdateForms throws when the module cannot be connected. It runs inside qz::guarded, and the
    // general page is brought forward after it.
    if (Pindle())
        qz::guarded(objectName(), [this] { UpdateForms(); });
    pcPages->setCurrentWidget(Page(kTabInfo));
}

void TFormEditPindle::BeforeHide()
{
    TBaseDocumentForm::BeforeHide();
    // Both are tested because MeasureTimerTick stops the timer while it reads. If the editor is
    // hidden at that moment, only FDaqActive tells that a measurement is on; clearing it keeps the
    // tick from starting the timer again.
    if (FDaqActive || FTimer->isActive())
        StopMeasurementClick();
    // The channels in the curve belong to the module's sensors, so they have to leave it together
    // with the sensor pointers.
    FCurve->Clear();
    FCurve->SetLegendStyle(VERURI_LEGEND_PER_WINDOW);
    // The sensors belong to the module, which may go while the editor is hidden.
    FVamo4Sensor = nullptr;
    FVamo1Sensor = nullptr;
    FVamo5Sensor = nullptr;
    // Blocked so that clearing does not reach measureItemChanged; the blocker in the loop does the
    // same for sensorFocused.
    const QSignalBlocker block(tvMeasure);
    tvMeasure->clear();
    for (QListWidget* list : FSensorLists) {
        const QSignalBlocker blockList(list);
        list->clear();
    }
}

void TFormEditPindle::UpdateForms()
{
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    // The choice of tabs needs just the class of the module, so it happens before the connection
    // is tried and holds even if that fails.
    showModelPage();
    if (!m->Connected() && !m->Connect())
        throw qz::Exception(qz::_("Verbindung zu ") + QLatin1Char('"') + m->DeviceName() + QLatin1Char('"')
            + qz::_(" konnte nicht hergestellt werden!"));
    // Has to precede FillForms, because the grids display what the module object holds and do not
    // ask the device themselves.
    m->ReadSettings();
    FillForms();
    UpdateStatus();
}

void TFormEditPindle::showModelPage()
{
    // A successful cast counts as true and shows the tab. Without a module the casts give nullptr,
    // and the model tabs are hidden.
    TPindleDevice* m = Pindle();
    setPageShown(kTabVamo4, qobject_cast<TPindleDeviceVamo4*>(m));
    setPageShown(kTabVamo1, qobject_cast<TPindleDevice8Analog*>(m));
    setPageShown(kTabKrell, qobject_cast<TPindleDeviceKrell*>(m));
    setPageShown(kTabVamo5, qobject_cast<TPindleDeviceVamo5*>(m));
    setPageShown(kTabPowlet, qobject_cast<TPindleDevicePowlet*>(m));
}

void TFormEditPindle::UpdateStatus()
{
    // The timer decides, not FDaqActive, so callers must start or stop the timer before they call
    // this. The sensor tree is locked while it runs, which keeps the user from adding or removing
    // channels during a measurement.
    const bool running = FTimer->isActive();
    FActions.value(QStringLiteral("actStartMeasurement"))->setEnabled(!running);
    FActions.value(QStringLiteral("actStopMeasurement"))->setEnabled(running);
    tvMeasure->setEnabled(!running);
}

// Fills the general and measurement pages, which apply to any module, and then the page of the
// model. The first matching cast wins; for an unknown class it throws, with the two common pages
// already filled.
void TFormEditPindle::FillForms()
{
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    FFilling = true;
    // Resets the flag on leaving the scope, also when a fill method or the last branch throws.
    // Left set, it would keep later edits from marking the module dirty.
    struct Done {
        bool& f;
        ~Done() { f = false; }
    } done { FFilling };
    showModelPage();
    FillInfoForm();
    FillMeasureForm();
    if (qobject_cast<TPindleDeviceVamo4*>(m))
        FillVamo4Form();
    else if (qobject_cast<TPindleDevice8Analog*>(m))
        FillVamo1Form();
    else if (qobject_cast<TPindleDeviceKrell*>(m))
        FillKrellForm();
    else if (qobject_cast<TPindleDeviceVamo5*>(m))
        FillVamo5Form();
    else if (qobject_cast<TPindleDevicePowlet*>(m))
        FillPowlet();
    else
        throw qz::Exception(qz::_("Unbekanntes Pindle Modul! Keine GUI vorhanden.") + QLatin1Char(' ') + m->Model());
}

void TFormEditPindle::FillInfoForm()
{
    TPindleDevice* m = Pindle();
    lvModule->item(0)->setText(m->Model());
    PropertyGrid* grid = Grid("info");
    // This model has its own page for the two message ids, so they are hidden here and can be
    // edited in one place only.
    const bool krell = qobject_cast<TPindleDeviceKrell*>(m) != nullptr;
    grid->setRowHidden(QStringLiteral("MsgID_1234"), krell);
    grid->setRowHidden(QStringLiteral("MsgID_5678"), krell);
    // Rows that the module does not support are hidden before the refresh. The status interval
    // depends on the same condition as the status id, as it has no use without that message.
    grid->setRowHidden(QStringLiteral("ID_ModulInfo"), !m->ID_ModulInfo_Available());
    grid->setRowHidden(QStringLiteral("ID_ModulStatus"), !m->ID_ModulStatus_Available());
    grid->setRowHidden(QStringLiteral("IntervalStatusMsg"), !m->ID_ModulStatus_Available());
    grid->setRowHidden(QStringLiteral("DelayModulInfo"), !m->ModulInfoDelay_Available());
    grid->refresh();
}

void TFormEditPindle::FillMeasureForm()
{
    TPindleDevice* m = Pindle();
    // setCheckState and setData below would otherwise emit itemChanged for half-built entries, and
    // measureItemChanged would log the missing sensor.
    const QSignalBlocker block(tvMeasure);
    FCurve->Clear();
    tvMeasure->clear();
    for (int i = 0; i < m->SensorCount(); ++i) {
        TPindleAPLSensorChannel* s = m->Sensor(i);
        auto* item = new QTreeWidgetItem(tvMeasure, { s->Name() });
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kRoleSensor, QVariant::fromValue<QObject*>(s));
        // Has to match the unchecked box. measureItemChanged ignores a change when Active()
        // already equals the new state, so a sensor left active would not enter the curve when
        // ticked.
        s->SetActive(false);
    }
}

// Fills the list without signals, so no sensor is focused and no value read from the module at
// this point. That follows when pageChanged brings a sensor into focus.
void TFormEditPindle::fillSensorList(QListWidget* list)
{
    TPindleDevice* m = Pindle();
    const QSignalBlocker block(list);
    list->clear();
    for (int i = 0; i < m->SensorCount(); ++i) {
        auto* item = new QListWidgetItem(m->Sensor(i)->Name(), list);
        item->setData(kRoleSensor, QVariant::fromValue<QObject*>(m->Sensor(i)));
    }
}

void TFormEditPindle::FillVamo4Form()
{
    // The pointer is cleared before the refreshes, so the sensor grid shows zeros until an entry
    // is focused and its rows cannot act on a sensor of an earlier module.
    FVamo4Sensor = nullptr;
    FVamo4Value = 0;
    Grid("vamo4")->refresh();
    fillSensorList(SensorList(kTabVamo4));
    Grid("vamo4sensor")->refresh();
}

void TFormEditPindle::FillVamo1Form()
{
    // The model name replaces the fixed caption given when the page was built, so the tab names
    // the module that is connected.
    pcPages->setTabText(pcPages->indexOf(Page(kTabVamo1)), Pindle()->Model() + qz::_(" - Modul"));
    FVamo1Sensor = nullptr;
    Grid("vamo1")->refresh();
    fillSensorList(SensorList(kTabVamo1));
    Grid("vamo1sensor")->refresh();
}

void TFormEditPindle::FillKrellForm()
{
    Grid("krell")->refresh();
}

void TFormEditPindle::FillVamo5Form()
{
    FVamo5Sensor = nullptr;
    // Both readings are reset together, since they describe the same sensor and are shown side by
    // side.
    FVamo5Value = FVamo5Resistance = 0;
    Grid("vamo5")->refresh();
    fillSensorList(SensorList(kTabVamo5));
    Grid("vamo5sensor")->refresh();
}

void TFormEditPindle::FillPowlet()
{
    Grid("powlet")->refresh();
}

// ---- sensors ----

TPindleAPLSensorChannel* TFormEditPindle::sensorOf(QListWidgetItem* item)
{
    // Turns a list entry back into its sensor and throws for a missing entry or object. A caller
    // for whom "no entry" is normal has to test that first, as sensorFocused does.
    auto* s = item ? qobject_cast<TPindleAPLSensorChannel*>(item->data(kRoleSensor).value<QObject*>()) : nullptr;
    if (!s)
        throw qz::Exception(qz::_("Sensor - Objekt ist Null!"));
    return s;
}

// Brings the first sensor into focus when a page with a sensor list comes forward, which also
// reads its values on the Vamo4 and Vamo5 pages. For the other pages and for an empty list nothing
// happens.
void TFormEditPindle::pageChanged(int index)
{
    QWidget* page = pcPages->widget(index);
    for (const char* name : { kTabVamo4, kTabVamo1, kTabVamo5 }) {
        if (page != Page(name))
            continue;
        QListWidget* list = SensorList(name);
        if (list->count() > 0) {
            // setCurrentRow(0) emits no signal when row 0 is already current, so sensorFocused is
            // called directly in that case. Otherwise the change of row triggers it through
            // currentItemChanged.
            if (list->currentRow() == 0)
                sensorFocused(name, list->item(0));
            else
                list->setCurrentRow(0);
        }
    }
}

// Makes the entry's sensor the one that the page's sensor grid shows and edits. The page is
// compared by its text, and only the branch for that page touches its members.
void TFormEditPindle::sensorFocused(const char* page, QListWidgetItem* item)
{
    // A cleared list reports a null entry, which is no error here; sensorOf would throw on it.
    if (!item)
        return;
    TPindleAPLSensorChannel* s = sensorOf(item);
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    const QString caption = qz::_(kCatSensorParams) + QStringLiteral(": ") + s->Name();
    // The parameters show at once; the values are read from the module after them, so that a
    // failed read leaves the parameters of this sensor, never those of the one before.
    if (qstrcmp(page, kTabVamo4) == 0) {
        FVamo4Sensor = s;
        // Reset before the first refresh, so a failed read below shows 0 beside the new sensor and
        // not the reading of the previous one.
        FVamo4Value = 0;
        setCategoryCaption(Grid("vamo4sensor"), qz::_(kCatSensorParams), caption);
        Grid("vamo4sensor")->refresh();
        FVamo4Value = s->GetCurrentValue();
        // Only the value row is refreshed, since the parameter rows were refreshed just before the
        // read.
        Grid("vamo4sensor")->refreshRow(QStringLiteral("Value"));
    } else if (qstrcmp(page, kTabVamo1) == 0) {
        FVamo1Sensor = s;
        setCategoryCaption(Grid("vamo1sensor"), qz::_(kCatSensorParams), caption);
        Grid("vamo1sensor")->refresh();
    } else if (qstrcmp(page, kTabVamo5) == 0) {
        FVamo5Sensor = s;
        FVamo5Value = FVamo5Resistance = 0;
        Grid("vamo5sensor")->refresh();
        FVamo5Value = m->GetCurrentValue(s->SensorIndex());
        // The resistance exists only in the Vamo5 class, while the temperature comes from the base
        // class. Both are read by the sensor's index.
        if (auto* vamo5 = qobject_cast<TPindleDeviceVamo5*>(m))
            FVamo5Resistance = vamo5->GetCurrentResistanceValue(s->SensorIndex());
        Grid("vamo5sensor")->refreshRow(QStringLiteral("Value"));
        Grid("vamo5sensor")->refreshRow(QStringLiteral("Resistance"));
    }
}

void TFormEditPindle::RefreshVamo4Value()
{
    TPindleDevice* m = Pindle();
    if (!m || !FVamo4Sensor)
        return;
    // Reads the focused sensor again and refreshes its value row alone; the parameters stay as
    // they are shown.
    FVamo4Value = m->GetCurrentValue(FVamo4Sensor->SensorIndex());
    Grid("vamo4sensor")->refreshRow(QStringLiteral("Value"));
}

void TFormEditPindle::RefreshVamo5Values()
{
    if (!FVamo5Sensor)
        return;
    // Runs the whole focus step again, because temperature and resistance both have to be read.
    // Should the list have no current entry, sensorFocused returns without doing anything.
    sensorFocused(kTabVamo5, SensorList(kTabVamo5)->currentItem());
}

// ---- commands ----

void TFormEditPindle::ReadSettingsClick()
{
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    // Remembered because UpdateForms can hide or show tabs and so change the current one. If
    // UpdateForms throws, neither the success message nor the return to this page takes place.
    const int page = pcPages->currentIndex();
    UpdateForms();
    GlobalLogger()->Write(m->DeviceName() + qz::_(": Einstellungen ausgelesen!"), lml_info);
    pcPages->setCurrentIndex(page);
}

void TFormEditPindle::ConsoleClick()
{
    if (TPindleDevice* m = Pindle())
        ShowPindleConsole(m, this);
}

void TFormEditPindle::WriteSettingsClick()
{
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    // With a wake-up time of 3600 s, an interval of 30 s warns (3600 > 3000), while 36 s does not
    // (3600 is not above 3600). The 64-bit product avoids an overflow: 100 times 50000000 no
    // longer fits in 32 bits. It is a warning only, and the settings are written either way.
    if (auto* p = qobject_cast<TPindleDevicePowlet*>(m)) {
        // Wake-up time / standby interval > 100, compared without dividing (an interval of 0 warns).
        if (uint64_t(p->WakeuptTime_sec()) > 100 * uint64_t(p->MeasureTime_sec()))
            qz::prompts().warning(
                this, qz::_("Messintervall prüfen! Es können nur 100 Messwerte im Standby gespeichert werden."));
    }
    // Becomes true only if SaveSettings reports success after WriteSettings. An exception is
    // logged with its own text and then followed by the general failure message.
    bool ok = false;
    try {
        m->WriteSettings();
        ok = m->SaveSettings();
    } catch (const std::exception&) {
        GlobalLogger()->Error(qz::currentExceptionMessage());
    }
    if (ok)
        GlobalLogger()->Write(m->DeviceName() + qz::_(": Einstellungen in Modul geschrieben!"), lml_info);
    else
        GlobalLogger()->Error(m->DeviceName() + qz::_(": Einstellungen nicht erfolgreich in Modul geschrieben!"));
}

QList<QStringList> TFormEditPindle::InfoTable() const
{
    // Takes the table from the grid of the general page, so both exports contain that page's data
    // as the grid holds it.
    return qz::shell::PropertyGridTable(*Grid("info"));
}

void TFormEditPindle::writeFile(const QString& path, const QByteArray& bytes)
{
    qz::writeFileAtomic(path, bytes);
}

void TFormEditPindle::ExportExcelClick()
{
    // An empty name means the dialog was cancelled; the other export commands treat it the same
    // way.
    const QString file = qz::prompts().saveFileNameWithSuffix(this, qz::_("Information in Excel-Datei speichern "),
        QString(), qz::_("Excel-Format (*.xlsx)"), QStringLiteral("xlsx"));
    if (!file.isEmpty())
        qz::shell::WriteTableXlsx(file, qz::_("Allgemein"), InfoTable());
}

void TFormEditPindle::ExportCsvClick()
{
    const QString file = qz::prompts().saveFileNameWithSuffix(this, qz::_("Information in CSV-Datei speichern "),
        QString(), qz::_("CSV-Format (*.csv)"), QStringLiteral("csv"));
    if (!file.isEmpty())
        writeFile(file, qz::shell::TableCsvBytes(InfoTable()));
}

void TFormEditPindle::ExportDbcClick()
{
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    const QString file = qz::prompts().saveFileNameWithSuffix(this, qz::_("DBC Datei exportieren"),
        QStringLiteral("Pindle-") + m->Model() + QStringLiteral(".dbc"), qz::_("DBC Datei (*.dbc)"),
        QStringLiteral("dbc"));
    if (!file.isEmpty())
        writeFile(file, m->GetDBC(true).toUtf8());
}

void TFormEditPindle::ShowDbcClick()
{
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    TFormDlgText dlg(window());
    dlg.setWindowTitle(QStringLiteral("DBC Config: Pindle-") + m->Model());
    // The text is split at CRLF, so the dialog gets one entry per line without stray carriage
    // returns.
    dlg.SetLines(m->GetDBC(true).split(QStringLiteral("\r\n")));
    // Centres the dialog over the main window: the dialog's own centre is subtracted from the
    // window's, so for a centre at (800, 500) and a dialog of about 400 x 300 the corner lands
    // near (600, 350).
    if (QWidget* w = window())
        dlg.move(w->frameGeometry().center() - dlg.rect().center());
    dlg.exec();
}

void TFormEditPindle::ExportScpiClick()
{
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    // The suggested name contains the serial number, so the files of two modules of the same model
    // do not get the same name.
    const QString file = qz::prompts().saveFileNameWithSuffix(this, qz::_("Modul-Einstellungen exportieren (*.scpi)"),
        QStringLiteral("Pindle-") + m->Model() + QLatin1Char('_') + m->Serialnumber() + QStringLiteral(".scpi"),
        qz::_("SCPI Datei (*.scpi)"), QStringLiteral("scpi"));
    if (!file.isEmpty())
        writeFile(file, qz::pindle::ScriptFileBytes(m->GetScpiConfigScript()));
}

void TFormEditPindle::ImportScpiClick()
{
    TPindleDevice* m = Pindle();
    // The commands go straight to the module's communication object, so the import needs one
    // besides the module itself.
    if (!m || !m->Comm())
        return;
    const QString file
        = qz::prompts().openFileName(this, qz::_("SCPI-Datei auswählen"), QString(), qz::_("Scpi-Datei (*.scpi)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Die Datei %1 konnte nicht gelesen werden: %2").arg(file, f.errorString()));
    // The file is read and split into commands before the first one is sent, so a file that cannot
    // be opened changes nothing on the module.
    const QStringList commands = qz::pindle::ScriptFileCommands(f.readAll());
    for (const QString& command : commands) {
        const QString reply = m->Comm()->Send(command);
        const QString line = qz::Format(QStringLiteral("%s - Cmd: %s"), reply, command);
        // The test ignores case, so "ERR" and "Error" both count. A failed command is logged as an
        // error and the import goes on with the next one; commands already sent are not taken
        // back.
        if (reply.contains(QLatin1String("ERR"), Qt::CaseInsensitive))
            GlobalLogger()->Error(line);
        else
            GlobalLogger()->Write(line, lml_info);
    }
    // The commands went past the setters of the module object, so its settings have to be read
    // again before the pages show the new state.
    UpdateForms();
}

void TFormEditPindle::SetDOut(int index)
{
    // Sends only the command to activate the output; the buttons do not switch it off again. For a
    // module of another class nothing happens.
    if (auto* k = qobject_cast<TPindleDeviceKrell*>(Pindle()))
        (void)k->SetDOUT(index, true);
}

void TFormEditPindle::WritePowletClock()
{
    auto* p = qobject_cast<TPindleDevicePowlet*>(Pindle());
    if (!p)
        throw qz::Exception(qz::_("Aktuelle Modul ist kein Powlet Modul!"));
    if (!qz::prompts().confirm(
            this, qz::_("Soll das aktuelle Datum und Uhrzeit in das Powlet-Modul gespeichert werden?")))
        return;
    // The time is written in UTC, which fits the clock row: it reads the stored value as UTC and
    // converts it for display.
    if (p->SetRTCValue(qz::NowUtc())) {
        GlobalLogger()->Write(qz::_("RTC erfogreich gespeichert!"), lml_info);
        // The row is refreshed after this handler has returned, because the click came from a
        // button row of the very same grid. UpdateRTC must succeed first, or the row would show
        // the old time as new.
        if (p->UpdateRTC())
            QTimer::singleShot(0, this, [this] { Grid("powlet")->refreshRow(QStringLiteral("RTC")); });
    } else {
        GlobalLogger()->Error(qz::_("RTC konnte nicht gespeichert werden!"));
    }
}

// ---- live measurement ----

void TFormEditPindle::measureItemChanged(QTreeWidgetItem* item)
{
    // Logs a missing sensor and returns, where sensorOf would throw.
    auto* s = item ? qobject_cast<TPindleAPLSensorChannel*>(item->data(0, kRoleSensor).value<QObject*>()) : nullptr;
    if (!s) {
        GlobalLogger()->Error(qz::_("Sensor - Objekt ist Null!"));
        return;
    }
    const bool on = item->checkState(0) == Qt::Checked;
    // itemChanged also reports changes other than the check mark. Returning on an unchanged state
    // keeps a channel from being added or removed twice.
    if (on == s->Active())
        return;
    s->SetActive(on);
    if (on) {
        // Set before the channel is added, so that the curve places it at the moment of ticking.
        // The channel then gets a subplot of its own.
        s->Channel()->SetStartTime(qzc::curveTimeFromDateTime(qz::QDateTimeToDateTime(QDateTime::currentDateTime())));
        FCurve->AddChannel(s->Channel(), VERURI_ADD_TO_NEW_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    } else {
        FCurve->RemoveChannel(s->Channel());
    }
}

// Only sets the check mark. The change signal then leads to measureItemChanged, which does the
// actual work, so this path and a click of the user behave alike; a mark already in the wanted
// state changes nothing.
void TFormEditPindle::SetSensorMeasured(TPindleAPLSensorChannel* sensor, bool measured)
{
    for (int i = 0; i < tvMeasure->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tvMeasure->topLevelItem(i);
        if (item->data(0, kRoleSensor).value<QObject*>() == sensor)
            item->setCheckState(0, measured ? Qt::Checked : Qt::Unchecked);
    }
}

void TFormEditPindle::StartMeasurementClick()
{
    TPindleDevice* m = Pindle();
    if (!m)
        return;
    // Set before the timer starts, as the tick restarts the timer only while this flag is true.
    // ClearData then drops the earlier samples, so the run begins empty.
    FDaqActive = true;
    m->ClearData();
    // Reaches the channels that are in the curve now, that is, the sensors ticked before the
    // start.
    for (int i = 0; i < FCurve->Count(); ++i)
        FCurve->Item(i).SetSymbol(VERURI_SYMBOL_FATDOT);
    FCurve->SetLegendStyle(VERURI_LEGEND_PER_WINDOW);
    FTimer->start();
    UpdateStatus();
}

void TFormEditPindle::StopMeasurementClick()
{
    // Stopping the timer alone would not do if this is called during a tick: the timer is stopped
    // then anyway, and the tick would start it again at its end.
    FDaqActive = false;
    FTimer->stop();
    UpdateStatus();
}

void TFormEditPindle::MeasureTimerTick()
{
    // Stopped while reading, so ticks cannot pile up or overlap when the module answers slowly.
    FTimer->stop();
    try {
        if (TPindleDevice* m = Pindle()) {
            m->ReadData();
            FCurve->UpdateData();
        }
    } catch (const std::exception&) {
        // A failed reading is logged and does not end the measurement; the next tick tries again.
        GlobalLogger()->Error(qz::currentExceptionMessage());
    }
    // Restarted only if the measurement is still wanted, since StopMeasurementClick may have run
    // in the meantime.
    if (FDaqActive)
        FTimer->start();
}
