/*
 * Edits a Modbus module through a navigation tree and three stacked pages: connection settings,
 * one device with its registers, and the list of devices. LoadModule stores the module, which the
 * page does not own, and rebuilds the trees; onNavChanged then picks the page and the device. Tree
 * nodes hold plain addresses of devices, groups and registers, so an object must be released from
 * FSelectedModbusDevice or FSelectedSignal, and its nodes rebuilt, when it is removed. Grid edits
 * write straight into the selected object and end in markModified. Adding and deleting work on the
 * module's lists first and on the trees afterwards.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorModbus.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/gui/vrkDlgModbusWriteRegister.h"
#include "qz/qzHalvet/qzHalvetModbusImportExport.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using qz::PropertyChoice;
using qz::PropertyKind;
using qz::PropertyRow;

namespace {

// What a node of the register tree holds.
enum NodeRole { kKindRole = Qt::UserRole, kPtrRole };
// Counting starts at 1 because a node without this role reads as 0, which then matches neither
// kind.
enum NodeKind { kGroupNode = 1, kRegisterNode = 2 };

// Reads back the address setPtr stored; a missing item or an item without an address gives null.
// Nothing checks the type, so T must be the one the node was set with: look at kKindRole first
// where groups and registers are mixed.
template <class T> T* ptrOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<T*>(item->data(0, kPtrRole).value<quintptr>()) : nullptr;
}

// Stores the address without taking ownership. The node must be rebuilt or removed when the object
// goes.
template <class T> void setPtr(QTreeWidgetItem* item, T* p)
{
    item->setData(0, kPtrRole, QVariant::fromValue(reinterpret_cast<quintptr>(p)));
}

PropertyRow makeRow(const char* name, const QString& caption, const QString& category, PropertyKind kind)
{
    PropertyRow r;
    r.name = QString::fromLatin1(name);
    r.caption = caption;
    r.category = category;
    r.kind = kind;
    return r;
}

// The position in the list is the number of the data type: 0 is Int8, 8 is Float, 9 is Bool. The
// SignalFormat row casts this number to the enum, so the names must keep the enum's order, and a
// new one also needs the loop and the range check there extended.
QList<PropertyChoice> formatChoices()
{
    QList<PropertyChoice> c;
    const char* names[] = { "Int8", "Int16", "Int32", "Int64", "UInt8", "UInt16", "UInt32", "UInt64", "Float", "Bool" };
    for (int i = 0; i < 10; ++i)
        c.append({ QVariant(i), QString::fromLatin1(names[i]) });
    return c;
}

// The keys 0 to 4 are cast to the register type enum by the SignalRegisterType row, which drops
// numbers outside that range.
QList<PropertyChoice> registerTypeChoices()
{
    return { { QVariant(0), qz::tr("Holding Register") }, { QVariant(1), qz::tr("Input Register") },
        { QVariant(2), qz::tr("Coil") }, { QVariant(3), qz::tr("Status") },
        { QVariant(4), qz::tr("0x17 - Read/Write Multiple registers") } };
}

// Gives an empty text for a number that has no entry, so an unknown value shows as a blank column.
QString choiceCaption(const QList<PropertyChoice>& choices, int value)
{
    for (const auto& c : choices)
        if (c.value.toInt() == value)
            return c.caption;
    return QString();
}

const QString kXlsxFilter = QStringLiteral("Excel-Datei (*.xlsx)");

} // namespace

// Builds all three pages up front; they stay empty and disabled until LoadModule brings a module.
TFormHalvetModuleEditorModbus::TFormHalvetModuleEditorModbus(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
    , FNavTree(new QTreeWidget(this))
    , FNodeSettings(new QTreeWidgetItem(FNavTree))
    , FNodeDevices(new QTreeWidgetItem(FNavTree))
    , FPages(new QStackedWidget(this))
    , FSettingsGrid(new qz::PropertyGrid(this))
{
    FNavTree->setHeaderLabels({ qz::tr("Modbus-Einstellungen") });
    FNavTree->setRootIsDecorated(false);
    FNavTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FNodeSettings->setText(0, qz::tr("Einstellungen"));
    FNodeDevices->setText(0, qz::tr("Sensoren/Teilnehmer"));

    // The order of these calls fixes the page numbers: settings 0, single device 1, device list 2.
    // CurrentView and onNavChanged convert between these numbers and EView directly, so a page
    // added in between would shift them.
    buildSettingsView();
    buildDeviceView();
    buildDeviceListView();

    auto* split = new QSplitter(this);
    split->addWidget(FNavTree);
    split->addWidget(FPages);
    split->setStretchFactor(1, 1);
    split->setSizes({ 220, 640 });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(split);

    // Connected last, when the pages and trees that onNavChanged uses exist.
    connect(FNavTree, &QTreeWidget::currentItemChanged, this,
        qz::guardedSlot(qz::tr("Modbus"), [this](QTreeWidgetItem*, QTreeWidgetItem*) { onNavChanged(); }));
    setEnabled(false);
}

// The three pointers are borrowed; the module and its devices are left alone.
TFormHalvetModuleEditorModbus::~TFormHalvetModuleEditorModbus()
{
    FModule = nullptr;
    FSelectedModbusDevice = nullptr;
    FSelectedSignal = nullptr;
}

// ---- views ------------------------------------------------------------------------------------------

void TFormHalvetModuleEditorModbus::buildSettingsView()
{
    // Fills the first page. Rows of both connection types are created here once, and
    // showConnectionRows later hides those that do not apply.
    FSettingsGrid->setErrorContext(qz::tr("Modbus"));
    FSettingsGrid->tree()->setColumnWidth(0, 260);
    const QString general = qz::tr("Allgemeine Einstellungen");
    const QString connection = qz::tr("Verbindungseinstellungen");
    const QString tcp = qz::tr("Modbus-TCP:");
    const QString rtu = qz::tr("Modbus-RTU:");
    using M = THalvetModuleModbusSettingsV2;
    // Wraps an accessor pair for the module into a row. FModule is looked up at each call, so the
    // same rows serve every module loaded later; without one the row reads empty and drops edits.
    // The accessors are copied into the row, which outlives this method.
    const auto add
        = [this](PropertyRow r, std::function<QVariant(M&)> get, std::function<void(M&, const QVariant&)> set) {
              r.getter = [this, get]() -> QVariant { return FModule ? get(*FModule) : QVariant(); };
              r.setter = [this, set](const QVariant& v) {
                  if (!FModule)
                      return;
                  set(*FModule, v);
                  markModified();
              };
              FSettingsGrid->addRow(std::move(r));
          };
    add(
        makeRow("ModuleName", qz::tr("Instanz-Name:"), general, PropertyKind::Text),
        [](M& m) { return QVariant(m.ModuleName()); }, [](M& m, const QVariant& v) { m.SetModuleName(v.toString()); });
    add(
        makeRow("Enabled", qz::tr("Aktiv:"), general, PropertyKind::Check), [](M& m) { return QVariant(m.Enabled); },
        [](M& m, const QVariant& v) { m.Enabled = v.toBool(); });
    {
        PropertyRow r
            = makeRow("PollCycle", qz::tr("Abfrageintervall der Register (ms):"), general, PropertyKind::Integer);
        // The limit is applied twice, in the row and in the setter. The setter clamps the signed
        // number before the cast, so 3 becomes 10 and -1 becomes 10 as well, instead of wrapping
        // to 4294967295.
        r.minimum = 10;
        add(
            std::move(r), [](M& m) { return QVariant(qint64(m.PollCycleInMilliseconds)); },
            [](M& m, const QVariant& v) {
                m.PollCycleInMilliseconds = uint32_t(std::max<qint64>(10, v.toLongLong()));
            });
    }
    {
        PropertyRow r = makeRow("ConnectionType", qz::tr("Verbindungstyp:"), connection, PropertyKind::Choice);
        r.choices
            = { { QStringLiteral("TCP"), QStringLiteral("TCP") }, { QStringLiteral("RTU"), QStringLiteral("RTU") } };
        // The getter turns the type's text into upper case because the choices are keyed "TCP" and
        // "RTU". The setter takes "tcp" in any case as TCP and any other text as RTU.
        add(
            std::move(r), [](M& m) { return QVariant(M::ConnectionTypeToText(m.ConnectionType()).toUpper()); },
            [this](M& m, const QVariant& v) {
                const auto type = v.toString().compare(QStringLiteral("tcp"), Qt::CaseInsensitive) == 0
                    ? EHalvetModbusConnectionType::mbtTCP
                    : EHalvetModbusConnectionType::mbtRTU;
                // Choosing the type that is already set neither sets it again nor schedules a
                // change of rows.
                if (type == m.ConnectionType())
                    return;
                // From here on the accessors TcpSettings and RtuSettings may answer differently,
                // which is why the rows are refreshed as well as hidden. The timer is bound to
                // this page and lapses if the page is destroyed first.
                m.SetConnectionType(type);
                // The grid is still reporting this edit: show the other rows once it has returned.
                QTimer::singleShot(0, this, [this] { showConnectionRows(); });
            });
    }
    // TCP rows: written only while the settings are TCP.
    const auto tcpRow = [&](PropertyRow r, std::function<QVariant(THalvetModbusConnectionSettingsTCP&)> get,
                            std::function<void(THalvetModbusConnectionSettingsTCP&, const QVariant&)> set) {
        // A null from TcpSettings makes the row read empty and ignore writes. The outer lambda may
        // capture by reference because it runs within this method, but get and set are copied, as
        // the row keeps them.
        add(
            std::move(r), [get](M& m) { return m.TcpSettings() ? get(*m.TcpSettings()) : QVariant(); },
            [set](M& m, const QVariant& v) {
                if (m.TcpSettings())
                    set(*m.TcpSettings(), v);
            });
    };
    // The same scheme for the serial settings, guarded by RtuSettings.
    const auto rtuRow = [&](PropertyRow r, std::function<QVariant(THalvetModbusConnectionSettingsRTU&)> get,
                            std::function<void(THalvetModbusConnectionSettingsRTU&, const QVariant&)> set) {
        add(
            std::move(r), [get](M& m) { return m.RtuSettings() ? get(*m.RtuSettings()) : QVariant(); },
            [set](M& m, const QVariant& v) {
                if (m.RtuSettings())
                    set(*m.RtuSettings(), v);
            });
    };
    // Spaces around the address are cut both when it is shown and when it is stored, so a pasted
    // address with a trailing blank is kept without it.
    tcpRow(
        makeRow("TcpIpAddress", qz::tr("IP-Adresse:"), tcp, PropertyKind::Text),
        [](auto& s) { return QVariant(s.IpAddrress.trimmed()); },
        [](auto& s, const QVariant& v) { s.IpAddrress = v.toString().trimmed(); });
    {
        PropertyRow r = makeRow("TcpPort", qz::tr("Port:"), tcp, PropertyKind::Integer);
        r.minimum = 0;
        // 65535 is the highest port number a 16-bit TCP port field can hold.
        r.maximum = 65535;
        tcpRow(
            std::move(r), [](auto& s) { return QVariant(qint64(s.PortNr)); },
            [](auto& s, const QVariant& v) { s.PortNr = uint32_t(v.toLongLong()); });
    }
    {
        PropertyRow r = makeRow("TcpTimeout", qz::tr("Timeout (ms):"), tcp, PropertyKind::Integer);
        // The lower limit matters for the cast in the setter: a negative number would turn into a
        // very large unsigned timeout.
        r.minimum = 0;
        tcpRow(
            std::move(r), [](auto& s) { return QVariant(qint64(s.TimeoutMilliSecs)); },
            [](auto& s, const QVariant& v) { s.TimeoutMilliSecs = uint32_t(v.toLongLong()); });
    }
    {
        PropertyRow r = makeRow("RtuBaudrate", qz::tr("Bautrate:"), rtu, PropertyKind::Choice);
        for (int b : { 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 })
            r.choices.append({ QVariant(b), QString::number(b) });
        // The row works with int, the setting with an unsigned type; the choices are all small
        // positive numbers, so the casts keep their value.
        rtuRow(
            std::move(r), [](auto& s) { return QVariant(int(s.Baudrate())); },
            [](auto& s, const QVariant& v) { s.SetBaudrate(uint32_t(v.toInt())); });
    }
    {
        PropertyRow r = makeRow("RtuDataBits", qz::tr("Daten-Bytes:"), rtu, PropertyKind::Choice);
        for (int b : { 5, 6, 7, 8 })
            r.choices.append({ QVariant(b), QString::number(b) });
        rtuRow(
            std::move(r), [](auto& s) { return QVariant(int(s.DataBits())); },
            [](auto& s, const QVariant& v) { s.SetDataBits(uint8_t(v.toInt())); });
    }
    {
        PropertyRow r = makeRow("RtuStopBits", qz::tr("Stop Bits:"), rtu, PropertyKind::Choice);
        r.choices = { { QVariant(1), QStringLiteral("1") }, { QVariant(2), QStringLiteral("2") } };
        rtuRow(
            std::move(r), [](auto& s) { return QVariant(int(s.StopBits())); },
            [](auto& s, const QVariant& v) { s.SetStopBits(uint32_t(v.toInt())); });
    }
    {
        PropertyRow r = makeRow("RtuParity", qz::tr("Parität:"), rtu, PropertyKind::Choice);
        // The keys are the numbers of the parity enum, so caption and key must stay paired.
        r.choices
            = { { QVariant(0), qz::tr("None") }, { QVariant(1), qz::tr("Odd") }, { QVariant(2), qz::tr("Even") } };
        rtuRow(
            std::move(r), [](auto& s) { return QVariant(int(s.Parity)); },
            [](auto& s, const QVariant& v) {
                const int p = v.toInt();
                // Checked before the cast, so a number such as 3 leaves the parity as it was
                // instead of storing a value without a choice.
                if (p >= 0 && p <= 2)
                    s.Parity = EModbusRtuPartiy(p);
            });
    }
    rtuRow(
        makeRow("RtuTermination", qz::tr("Abschlusswiderstand:"), rtu, PropertyKind::Check),
        [](auto& s) { return QVariant(s.TerminationResistor); },
        [](auto& s, const QVariant& v) { s.TerminationResistor = v.toBool(); });
    {
        PropertyRow r = makeRow("RtuTimeout", qz::tr("Timeout (ms):"), rtu, PropertyKind::Integer);
        r.minimum = 0;
        rtuRow(
            std::move(r), [](auto& s) { return QVariant(qint64(s.TimeoutMilliSecs)); },
            [](auto& s, const QVariant& v) { s.TimeoutMilliSecs = uint32_t(v.toLongLong()); });
    }
    FPages->addWidget(FSettingsGrid);
}

// Builds the page of one device: its own properties on top, and below them the register tree
// beside the properties of the selected register. The rows edit FSelectedModbusDevice and
// FSelectedSignal, which selectDevice and onRegisterNodeChanged set.
void TFormHalvetModuleEditorModbus::buildDeviceView()
{
    auto* page = new QWidget(FPages);
    FDeviceGrid = new qz::PropertyGrid(page);
    FDeviceGrid->setErrorContext(qz::tr("Modbus"));
    FDeviceGrid->tree()->setColumnWidth(0, 200);
    const QString cat = qz::tr("Modbus Teilnehmer: Sensor-Eigenschaften");
    const auto add = [this](PropertyRow r, std::function<QVariant(THalvetModbusDevice&)> get,
                         std::function<void(THalvetModbusDevice&, const QVariant&)> set) {
        // The device is looked up when the row is used, so the grid needs only a refresh after
        // selectDevice has changed it.
        r.getter
            = [this, get]() -> QVariant { return FSelectedModbusDevice ? get(*FSelectedModbusDevice) : QVariant(); };
        r.setter = [this, set](const QVariant& v) {
            if (!FSelectedModbusDevice)
                return;
            set(*FSelectedModbusDevice, v);
            // Name and address are both part of the node text in the navigation tree, so the node
            // is rewritten after an edit. It is found by address and updated in place, which keeps
            // the current item.
            if (QTreeWidgetItem* node = deviceNode(FSelectedModbusDevice))
                node->setText(0, DeviceNodeText(*FSelectedModbusDevice));
            markModified();
        };
        FDeviceGrid->addRow(std::move(r));
    };
    add(
        makeRow("DeviceEnabled", qz::tr("Aktiv:"), cat, PropertyKind::Check),
        [](THalvetModbusDevice& d) { return QVariant(d.Enabled); },
        [](THalvetModbusDevice& d, const QVariant& v) { d.Enabled = v.toBool(); });
    add(
        makeRow("DeviceName", qz::tr("Name / Bezeichnung:"), cat, PropertyKind::Text),
        [](THalvetModbusDevice& d) { return QVariant(d.Name); },
        [](THalvetModbusDevice& d, const QVariant& v) { d.Name = v.toString(); });
    {
        PropertyRow r = makeRow("DeviceAddress", qz::tr("ID / Adresse:"), cat, PropertyKind::Integer);
        // Keeps negative input away from the cast to unsigned below.
        r.minimum = 0;
        add(
            std::move(r), [](THalvetModbusDevice& d) { return QVariant(qint64(d.DeviceAddress)); },
            [](THalvetModbusDevice& d, const QVariant& v) { d.DeviceAddress = uint32_t(v.toLongLong()); });
    }
    FDeviceGrid->setMaximumHeight(110);

    auto* box = new QGroupBox(qz::tr("Signal-Gruppen"), page);
    auto* bar = new QToolBar(box);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FActAddGroup = bar->addAction(qz::tr("Neue Signalgruppe hinzufügen"));
    FActAddGroupSignal = bar->addAction(qz::tr("Neues Modbus-Signal zu Gruppe hinzufügen"));
    FActAddSingleSignal = bar->addAction(qz::tr("Einzelnes Signal hinzufügen"));
    FActDeleteSignal = bar->addAction(qz::tr("Gruppe oder Signal löschen"));
    auto* excel = new QMenu(qz::tr("Excel"), bar);
    FActImport = excel->addAction(qz::tr("Signalliste aus Excel-Datei importieren"));
    FActExport = excel->addAction(qz::tr("Signalliste nach Excel exportieren"));
    auto* excelButton = new QToolButton(bar);
    excelButton->setText(qz::tr("Excel"));
    excelButton->setMenu(excel);
    excelButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(excelButton);
    FActWriteRegister = bar->addAction(qz::tr("In Modbus-Register schreiben"));

    FRegisterTree = new QTreeWidget(box);
    // fillRegisterNode writes these nine columns by number, so the labels and its column indexes
    // have to change together.
    FRegisterTree->setHeaderLabels(
        { qz::tr("Name"), qz::tr("Adresse"), qz::tr("Datentyp"), qz::tr("Einheit"), qz::tr("Register-Typ"),
            qz::tr("Skalierungsfaktor"), qz::tr("Offset"), qz::tr("ByteOrder"), qz::tr("Bit-Offset") });
    FRegisterTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FRegisterTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    FRegisterGrid = new qz::PropertyGrid(box);
    FRegisterGrid->setErrorContext(qz::tr("Modbus"));
    FRegisterGrid->tree()->setColumnWidth(0, 170);
    const QString sig = qz::tr("Signal-Eigenschaften");
    const auto addReg = [this](PropertyRow r, std::function<QVariant(THalvetModbusChannel&)> get,
                            std::function<void(THalvetModbusChannel&, const QVariant&)> set) {
        // The same wrapper for the selected register. While a group or nothing is selected,
        // FSelectedSignal is null and the rows read empty.
        r.getter = [this, get]() -> QVariant { return FSelectedSignal ? get(*FSelectedSignal) : QVariant(); };
        r.setter = [this, set](const QVariant& v) {
            if (!FSelectedSignal)
                return;
            set(*FSelectedSignal, v);
            // Only the current node is rewritten, and only if it holds the edited register.
            // Rebuilding the tree instead would end in clearSignal and take the register away from
            // the user after a single edit.
            if (QTreeWidgetItem* node = FRegisterTree->currentItem();
                node && ptrOf<THalvetModbusChannel>(node) == FSelectedSignal)
                fillRegisterNode(node, *FSelectedSignal);
            markModified();
        };
        FRegisterGrid->addRow(std::move(r));
    };
    using C = THalvetModbusChannel;
    addReg(
        makeRow("SignalName", qz::tr("Name:"), sig, PropertyKind::Text), [](C& c) { return QVariant(c.Name); },
        [](C& c, const QVariant& v) { c.Name = v.toString(); });
    addReg(
        makeRow("SignalUnit", qz::tr("Einheit:"), sig, PropertyKind::Text), [](C& c) { return QVariant(c.YUnit); },
        [](C& c, const QVariant& v) { c.YUnit = v.toString(); });
    {
        PropertyRow r = makeRow("SignalAddress", qz::tr("Adresse:"), sig, PropertyKind::Integer);
        r.minimum = 0;
        addReg(
            std::move(r), [](C& c) { return QVariant(qint64(c.Addresse)); },
            [](C& c, const QVariant& v) { c.Addresse = uint32_t(v.toLongLong()); });
    }
    addReg(
        makeRow("SignalByteOrder", qz::tr("Byte Order:"), sig, PropertyKind::Text),
        [](C& c) { return QVariant(c.ByteOrder); }, [](C& c, const QVariant& v) { c.ByteOrder = v.toString(); });
    {
        PropertyRow r = makeRow("SignalFormat", qz::tr("Datentyp:"), sig, PropertyKind::Choice);
        r.choices = formatChoices();
        addReg(
            std::move(r), [](C& c) { return QVariant(int(c.RegisterFormat)); },
            [](C& c, const QVariant& v) {
                // The number is tested against the ten entries of formatChoices before the cast,
                // so 10 or -1 leaves the data type unchanged.
                const int f = v.toInt();
                if (f >= 0 && f <= 9)
                    c.RegisterFormat = EHalvetModbusDataTypes(f);
            });
    }
    {
        PropertyRow r = makeRow("SignalRegisterType", qz::tr("Registertyp:"), sig, PropertyKind::Choice);
        r.choices = registerTypeChoices();
        addReg(
            std::move(r), [](C& c) { return QVariant(int(c.RegisterType)); },
            [](C& c, const QVariant& v) {
                // The same test for the five entries of registerTypeChoices.
                const int t = v.toInt();
                if (t >= 0 && t <= 4)
                    c.RegisterType = EHalvetModbusRegisterType(t);
            });
    }
    // Scale factor and offset differ just in name, caption and field, so one loop makes both rows.
    for (const auto& [name, caption, field] :
        { std::tuple { "SignalScale", qz::tr("Skalierungsfaktor:"), &C::ScaleFactor },
            std::tuple { "SignalOffset", qz::tr("Offset:"), &C::Offset } }) {
        PropertyRow r = makeRow(name, caption, sig, PropertyKind::Float);
        r.decimals = -1;
        // The whole range of finite doubles; min() would be the smallest positive normal number
        // and would exclude negative factors and offsets.
        r.minimum = -std::numeric_limits<double>::max();
        r.maximum = std::numeric_limits<double>::max();
        // field belongs to the loop's temporary list. The lambdas keep this plain copy of the
        // member pointer, which stays good after the loop has ended.
        double C::*f = field;
        addReg(
            std::move(r), [f](C& c) { return QVariant(c.*f); }, [f](C& c, const QVariant& v) { c.*f = v.toDouble(); });
    }
    {
        PropertyRow r = makeRow("SignalBitOffset", qz::tr("Bitoffset:"), sig, PropertyKind::Integer);
        addReg(
            std::move(r), [](C& c) { return QVariant(c.BitOffset); },
            [](C& c, const QVariant& v) { c.BitOffset = v.toInt(); });
    }

    auto* regSplit = new QSplitter(Qt::Horizontal, box);
    regSplit->addWidget(FRegisterTree);
    regSplit->addWidget(FRegisterGrid);
    // Extra width is shared 3 to 2 between tree and grid: of 100 additional pixels the tree gets
    // about 60.
    regSplit->setStretchFactor(0, 3);
    regSplit->setStretchFactor(1, 2);
    auto* boxLay = new QVBoxLayout(box);
    boxLay->addWidget(bar);
    boxLay->addWidget(regSplit);
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FDeviceGrid);
    lay->addWidget(box, 1);
    // Becomes page 1, after the settings grid.
    FPages->addWidget(page);

    const QString ctx = qz::tr("Modbus");
    connect(FRegisterTree, &QTreeWidget::currentItemChanged, this,
        qz::guardedSlot(ctx, [this](QTreeWidgetItem*, QTreeWidgetItem*) { onRegisterNodeChanged(); }));
    connect(FActAddGroup, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { addGroup(); }));
    connect(FActAddGroupSignal, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { addGroupSignal(); }));
    connect(FActAddSingleSignal, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { addSingleSignal(); }));
    connect(FActDeleteSignal, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { deleteSignal(); }));
    connect(FActImport, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { importList(); }));
    connect(FActExport, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { exportList(); }));
    connect(FActWriteRegister, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { writeRegister(); }));
}

// Builds the list page with its two actions. The list is filled by rebuildDeviceList, when the
// page is opened and after a device was added or deleted.
void TFormHalvetModuleEditorModbus::buildDeviceListView()
{
    auto* page = new QWidget(FPages);
    auto* bar = new QToolBar(page);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FActAddDevice = bar->addAction(qz::tr("Modbus-Teilnehmer hinzufügen"));
    FActDeleteDevice = bar->addAction(qz::tr("Modbus-Teilnehmer löschen"));
    FDeviceList = new QTreeWidget(page);
    FDeviceList->setRootIsDecorated(false);
    FDeviceList->setHeaderLabels({ qz::tr("Name"), qz::tr("ID / Adresse"), qz::tr("Akiv"),
        qz::tr("Anzahl Signalgruppen"), qz::tr("Anzahl Signale") });
    FDeviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FDeviceList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(bar);
    lay->addWidget(FDeviceList);
    FPages->addWidget(page);
    const QString ctx = qz::tr("Modbus");
    connect(FActAddDevice, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { addDevice(); }));
    connect(FActDeleteDevice, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { deleteDevice(); }));
}

// ---- filling ----------------------------------------------------------------------------------------

QString TFormHalvetModuleEditorModbus::DeviceNodeText(const THalvetModbusDevice& d)
{
    // A device "Pump" with address 7 reads "Pump (ID: 7)". arg applies to the literal alone, so a
    // "%1" within the name is left as it is.
    return d.Name + QStringLiteral(" (ID: %1)").arg(d.DeviceAddress);
}

// The page number is the enum value; see the order of the build calls in the constructor.
TFormHalvetModuleEditorModbus::EView TFormHalvetModuleEditorModbus::CurrentView() const
{
    return EView(FPages->currentIndex());
}

// Switches the page to another module, or empties and disables it when the item is null or of
// another class. The return value tells which.
bool TFormHalvetModuleEditorModbus::LoadModule(THalvetBaseItem* AModule)
{
    auto* module = dynamic_cast<THalvetModuleModbusSettingsV2*>(AModule);
    // Both selections point into the module shown before and are cleared before any refresh, since
    // the row getters would otherwise read from it.
    FSelectedModbusDevice = nullptr;
    FSelectedSignal = nullptr;
    FModule = module;
    setEnabled(FModule != nullptr);
    FSettingsGrid->refresh();
    showConnectionRows();
    rebuildDeviceNodes();
    FDeviceGrid->refresh();
    rebuildRegisterTree();
    FNavTree->setCurrentItem(FNodeSettings);
    // Called directly because the tree emits no signal if the settings node was already current,
    // for instance when two modules are loaded one after the other.
    onNavChanged();
    // Writing registers needs a THalvetAppV2. The action is set here, so it reflects the app
    // present when the module was loaded.
    FActWriteRegister->setEnabled(qobject_cast<THalvetAppV2*>(App()) != nullptr);
    return FModule != nullptr;
}

// Shows the rows of the module's connection type and hides the others. Without a module the TCP
// rows are shown.
void TFormHalvetModuleEditorModbus::showConnectionRows()
{
    const bool tcp = !FModule || FModule->ConnectionType() == EHalvetModbusConnectionType::mbtTCP;
    // The rows are told apart by the start of their names, so a new connection row needs "Tcp" or
    // "Rtu" in front to be switched along; rows with other names stay visible.
    for (const QString& name : FSettingsGrid->rowNames()) {
        if (name.startsWith(QLatin1String("Tcp")))
            FSettingsGrid->setRowHidden(name, !tcp);
        else if (name.startsWith(QLatin1String("Rtu")))
            FSettingsGrid->setRowHidden(name, tcp);
    }
    // The category row of the hidden group goes with its rows.
    QTreeWidget* t = FSettingsGrid->tree();
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* cat = t->topLevelItem(i);
        // The category is found by its visible caption, so this text must be the same as the one
        // used in buildSettingsView.
        if (cat->text(0) == qz::tr("Modbus-TCP:"))
            cat->setHidden(!tcp);
        else if (cat->text(0) == qz::tr("Modbus-RTU:"))
            cat->setHidden(tcp);
    }
    // After a change of type the rows read from the other settings object, so their values are
    // fetched anew.
    FSettingsGrid->refresh();
}

// Finds the navigation node by comparing addresses and does not look into d. Null or an unknown
// device gives null.
QTreeWidgetItem* TFormHalvetModuleEditorModbus::deviceNode(const THalvetModbusDevice* d) const
{
    for (int i = 0; i < FNodeDevices->childCount(); ++i)
        if (ptrOf<THalvetModbusDevice>(FNodeDevices->child(i)) == d)
            return FNodeDevices->child(i);
    return nullptr;
}

// Recreates the device nodes from the module. The signals are blocked because removing the current
// node would otherwise run onNavChanged for a node that is about to be deleted; the shown page
// therefore does not change here.
void TFormHalvetModuleEditorModbus::rebuildDeviceNodes()
{
    const QSignalBlocker block(FNavTree);
    QTreeWidgetItem* current = FNavTree->currentItem();
    // Has to be worked out before the nodes are deleted, as current may be one of them.
    const bool currentIsDevice = current && current->parent() == FNodeDevices;
    qDeleteAll(FNodeDevices->takeChildren());
    if (FModule) {
        for (const auto& d : FModule->Devices) {
            auto* node = new QTreeWidgetItem(FNodeDevices, { DeviceNodeText(*d) });
            setPtr(node, d.get());
        }
    }
    FNodeDevices->setExpanded(true);
    if (currentIsDevice) {
        // The node the tree had focused is gone: go to the device that is still shown, or the list.
        QTreeWidgetItem* again = deviceNode(FSelectedModbusDevice);
        FNavTree->setCurrentItem(again ? again : FNodeDevices);
    }
}

// Fills the list from the devices as they are now. It does not follow edits on the device page;
// the next visit to the list rebuilds it through onNavChanged.
void TFormHalvetModuleEditorModbus::rebuildDeviceList()
{
    FDeviceList->clear();
    if (!FModule)
        return;
    for (const auto& d : FModule->Devices) {
        auto* item = new QTreeWidgetItem(FDeviceList);
        item->setText(0, d->Name);
        item->setText(1, QString::number(d->DeviceAddress));
        item->setCheckState(2, d->Enabled ? Qt::Checked : Qt::Unchecked);
        item->setText(3, QString::number(d->ChannelGroups.size()));
        item->setText(4, QString::number(d->SignalCount()));
        setPtr(item, d.get());
    }
}

// Writes all columns of a register row; used both for new nodes and after an edit.
void TFormHalvetModuleEditorModbus::fillRegisterNode(QTreeWidgetItem* item, const THalvetModbusChannel& c)
{
    // The lists are built at the first call and kept, because this runs for each register of a
    // device.
    static const QList<PropertyChoice> formats = formatChoices();
    static const QList<PropertyChoice> types = registerTypeChoices();
    item->setText(0, c.Name);
    item->setText(1, QString::number(c.Addresse));
    item->setText(2, choiceCaption(formats, int(c.RegisterFormat)));
    item->setText(3, c.YUnit);
    item->setText(4, choiceCaption(types, int(c.RegisterType)));
    // Fifteen significant digits show 0.1 as "0.1"; with seventeen the binary rounding would
    // appear as 0.10000000000000001.
    item->setText(5, QString::number(c.ScaleFactor, 'g', 15));
    item->setText(6, QString::number(c.Offset, 'g', 15));
    item->setText(7, c.ByteOrder);
    item->setText(8, QString::number(c.BitOffset));
}

// Shows the selected device's groups first, with their registers as children, and then its single
// registers. addGroup relies on this order. An absent device leaves the tree empty.
void TFormHalvetModuleEditorModbus::rebuildRegisterTree()
{
    {
        // Clearing the tree would otherwise report a new current item while the nodes go away. The
        // block ends with this scope, and clearSignal does the work of the missed signal.
        const QSignalBlocker block(FRegisterTree);
        FRegisterTree->clear();
        if (FSelectedModbusDevice) {
            int index = 0;
            for (const auto& g : FSelectedModbusDevice->ChannelGroups) {
                // The number is the position in the list, starting at 0, and is not stored with
                // the group.
                auto* node = new QTreeWidgetItem(FRegisterTree, { QString::asprintf("Signalgruppe %d", index++) });
                node->setData(0, kKindRole, int(kGroupNode));
                setPtr(node, g.get());
                for (const auto& c : *g) {
                    auto* child = new QTreeWidgetItem(node);
                    child->setData(0, kKindRole, int(kRegisterNode));
                    setPtr(child, c.get());
                    fillRegisterNode(child, *c);
                }
                node->setExpanded(true);
            }
            for (const auto& c : FSelectedModbusDevice->Channels) {
                auto* node = new QTreeWidgetItem(FRegisterTree);
                node->setData(0, kKindRole, int(kRegisterNode));
                setPtr(node, c.get());
                fillRegisterNode(node, *c);
            }
        }
    }
    clearSignal();
}

// Empties and locks the register grid. FSelectedSignal is only overwritten, not read, so this may
// run when the register has already been freed; it must be null before the refresh, which asks the
// getters.
void TFormHalvetModuleEditorModbus::clearSignal()
{
    FSelectedSignal = nullptr;
    FRegisterGrid->refresh();
    for (const QString& name : FRegisterGrid->rowNames())
        FRegisterGrid->setRowReadOnly(name, true);
}

// Shows a device, or nothing for null. The register tree is rebuilt with it, which also drops a
// selected register of the previous device.
void TFormHalvetModuleEditorModbus::selectDevice(THalvetModbusDevice* d)
{
    FSelectedModbusDevice = d;
    FDeviceGrid->refresh();
    FDeviceGrid->setEnabled(d != nullptr);
    rebuildRegisterTree();
}

// Common end of the edits on this page; does nothing without a module.
void TFormHalvetModuleEditorModbus::markModified()
{
    if (FModule)
        FModule->SetModified(true);
}

// ---- navigation -------------------------------------------------------------------------------------

void TFormHalvetModuleEditorModbus::onNavChanged()
{
    // No current item counts as the settings node, so the page has something to show in that case
    // too.
    QTreeWidgetItem* item = FNavTree->currentItem();
    if (!item || item == FNodeSettings) {
        FPages->setCurrentIndex(int(EView::Settings));
    } else if (item == FNodeDevices) {
        rebuildDeviceList();
        FPages->setCurrentIndex(int(EView::Devices));
    } else if (auto* d = ptrOf<THalvetModbusDevice>(item)) {
        // The device is selected before its page is shown. It stays selected when the user moves
        // on to the list or the settings, so FSelectedModbusDevice can be set while its page is
        // hidden.
        selectDevice(d);
        FPages->setCurrentIndex(int(EView::Device));
    }
}

void TFormHalvetModuleEditorModbus::onRegisterNodeChanged()
{
    QTreeWidgetItem* item = FRegisterTree->currentItem();
    // The kind is tested before the address is read, because a group node keeps a group under the
    // same role. A group or no item at all clears the grid.
    if (item && item->data(0, kKindRole).toInt() == kRegisterNode) {
        FSelectedSignal = ptrOf<THalvetModbusChannel>(item);
        // clearSignal had locked the rows; a register makes them editable again.
        for (const QString& name : FRegisterGrid->rowNames())
            FRegisterGrid->setRowReadOnly(name, false);
        FRegisterGrid->refresh();
    } else {
        clearSignal();
    }
}

// ---- actions ----------------------------------------------------------------------------------------

void TFormHalvetModuleEditorModbus::addDevice()
{
    if (!FModule)
        return;
    // The name is chosen before the device joins the list, so the new device does not count among
    // the names in use.
    auto d = std::make_unique<THalvetModbusDevice>();
    // The first free number: after a deletion no two devices share a name.
    d->Name = FModule->NextFreeDeviceName();
    // The list holds owning pointers. When it grows, the pointers move but the devices do not, so
    // the addresses in the nodes and in FSelectedModbusDevice stay valid.
    FModule->Devices.push_back(std::move(d));
    markModified();
    rebuildDeviceNodes();
    rebuildDeviceList();
}

void TFormHalvetModuleEditorModbus::deleteDevice()
{
    if (!FModule)
        return;
    // The row chosen on the list page decides, not FSelectedModbusDevice, which may still name the
    // device visited last.
    auto* d = ptrOf<THalvetModbusDevice>(FDeviceList->currentItem());
    auto it
        = std::find_if(FModule->Devices.begin(), FModule->Devices.end(), [d](const auto& p) { return p.get() == d; });
    // Without a chosen row d is null and nothing is erased.
    if (!d || it == FModule->Devices.end())
        return;
    // The device page lets go of the device before erase frees it; the grid and register tree
    // would otherwise keep pointing at it.
    if (FSelectedModbusDevice == d)
        selectDevice(nullptr);
    FModule->Devices.erase(it);
    markModified();
    // Both views still hold the freed address and are rebuilt before control returns to the event
    // loop.
    rebuildDeviceList();
    rebuildDeviceNodes();
}

// Appends an empty group to the selected device and inserts its node without rebuilding the tree,
// so the current register stays selected.
void TFormHalvetModuleEditorModbus::addGroup()
{
    if (!FSelectedModbusDevice)
        return;
    FSelectedModbusDevice->ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
    // The index serves as caption number and as tree position. With groups 0 and 1 present the new
    // one is "Signalgruppe 2" and goes to top-level place 2, just ahead of the first single
    // register.
    const int index = int(FSelectedModbusDevice->ChannelGroups.size()) - 1;
    auto* node = new QTreeWidgetItem({ QString::asprintf("Signalgruppe %d", index) });
    node->setData(0, kKindRole, int(kGroupNode));
    setPtr(node, FSelectedModbusDevice->ChannelGroups.back().get());
    // Groups stand before the single registers.
    FRegisterTree->insertTopLevelItem(index, node);
    markModified();
}

void TFormHalvetModuleEditorModbus::addGroupSignal()
{
    if (!FSelectedModbusDevice)
        return;
    // With a register selected the new one goes into the same group, so the search steps up to its
    // parent. A single register has no parent, which ends the action, as does an empty selection.
    QTreeWidgetItem* node = FRegisterTree->currentItem();
    if (node && node->data(0, kKindRole).toInt() == kRegisterNode)
        node = node->parent();
    if (!node || node->data(0, kKindRole).toInt() != kGroupNode)
        return;
    auto* group = ptrOf<THalvetModbusChannelGroup>(node);
    // The group takes ownership first; the node then gets the address of the object now at its
    // end.
    group->push_back(std::make_unique<THalvetModbusChannel>());
    auto* child = new QTreeWidgetItem(node);
    child->setData(0, kKindRole, int(kRegisterNode));
    setPtr(child, group->back().get());
    fillRegisterNode(child, *group->back());
    node->setExpanded(true);
    markModified();
}

// Adds a register outside the groups. The node is appended at the end of the tree, which matches
// its place at the end of Channels.
void TFormHalvetModuleEditorModbus::addSingleSignal()
{
    if (!FSelectedModbusDevice)
        return;
    FSelectedModbusDevice->Channels.push_back(std::make_unique<THalvetModbusChannel>());
    auto* node = new QTreeWidgetItem(FRegisterTree);
    node->setData(0, kKindRole, int(kRegisterNode));
    setPtr(node, FSelectedModbusDevice->Channels.back().get());
    fillRegisterNode(node, *FSelectedModbusDevice->Channels.back());
    markModified();
}

// Deletes the current group or register. The object is looked up by address in the list that owns
// it, and erasing it there frees it.
void TFormHalvetModuleEditorModbus::deleteSignal()
{
    if (!FSelectedModbusDevice)
        return;
    QTreeWidgetItem* node = FRegisterTree->currentItem();
    if (!node)
        return;
    auto& groups = FSelectedModbusDevice->ChannelGroups;
    bool removed = false;
    // The group owns its registers, so they go with it.
    if (node->data(0, kKindRole).toInt() == kGroupNode) {
        auto* g = ptrOf<THalvetModbusChannelGroup>(node);
        const auto it = std::find_if(groups.begin(), groups.end(), [g](const auto& p) { return p.get() == g; });
        if (it != groups.end()) {
            groups.erase(it);
            removed = true;
        }
    } else {
        auto* c = ptrOf<THalvetModbusChannel>(node);
        // A child node belongs to its group and a top-level register to the device's own list.
        // list is a reference, so the erase below works on the owner itself and not on a copy.
        auto& list
            = node->parent() ? *ptrOf<THalvetModbusChannelGroup>(node->parent()) : FSelectedModbusDevice->Channels;
        const auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
        if (it != list.end()) {
            list.erase(it);
            removed = true;
        }
    }
    // If nothing was found, the module is not marked and the tree keeps its selection.
    if (!removed)
        return;
    // Of the groups 0, 1 and 2, deleting 1 makes the last one "Signalgruppe 1", since the numbers
    // come from the position.
    markModified();
    // The grid may have shown the freed register; the group names count anew.
    rebuildRegisterTree();
}

// Reads a signal list from an Excel file into the selected device. An empty file name means that
// the user cancelled.
void TFormHalvetModuleEditorModbus::importList()
{
    if (!FSelectedModbusDevice)
        return;
    const QString file = qz::prompts().openFileName(this, qz::tr("Excel-Datei laden..."), QString(), kXlsxFilter);
    if (file.isEmpty())
        return;
    try {
        THalvetConfigModbusImportExport::ImportSignalListFromExcel(file, *FSelectedModbusDevice);
    } catch (...) {
        // A failed import may have changed the device part-way, so the nodes could hold addresses
        // that no longer fit. The tree is rebuilt from what the device has now, and the error is
        // passed on to the guarded slot.
        rebuildRegisterTree();
        throw;
    }
    markModified();
    // The import works on the device's lists behind the tree's back, so the tree is built anew;
    // this also clears the selected register.
    rebuildRegisterTree();
    qz::prompts().information(this, qz::tr("Import der Signallist aus Excel-Datei erfolgreich!"));
}

void TFormHalvetModuleEditorModbus::exportList()
{
    if (!FSelectedModbusDevice)
        return;
    // Cancelling gives an empty name and ends the export without a message.
    const QString file = qz::prompts().saveFileNameWithSuffix(
        this, qz::tr("Export nach Excel..."), QString(), kXlsxFilter, QStringLiteral("xlsx"));
    if (file.isEmpty())
        return;
    // The device is only read here, so the module is not marked modified. The success message
    // follows only if the export did not throw.
    THalvetConfigModbusImportExport::ExportSignalListToExcel(*FSelectedModbusDevice, file);
    qz::prompts().information(this, qz::tr("Export der Signallist nach Excel erfolgreich!"));
}

void TFormHalvetModuleEditorModbus::writeRegister()
{
    // exec runs its own event loop, so the action could be triggered again while the dialog is
    // open; the flag turns such a second call away.
    if (FWriteDialogOpen || !FModule)
        return;
    auto* app = qobject_cast<THalvetAppV2*>(App());
    if (!app)
        return;
    FWriteDialogOpen = true;
    TFormDlgModbusWriteRegister dlg(window());
    // The dialog gets its app, module and device before it is shown. The device is the one visited
    // last and is null if none has been selected yet.
    dlg.SetSettings(app, FModule, FSelectedModbusDevice);
    dlg.exec();
    FWriteDialogOpen = false;
}
