/*
 * Builds a tabbed editor for one network device and keeps its widgets in step with the device
 * object and its manager. The constructor creates the tabs once; FillForm then loads them and
 * hides the optional ones the device lacks. Edits travel the other way as they are made, from the
 * widget handlers into the manager's items. FFilling is set while widgets are loaded, so that
 * loaded values are not taken for edits, and FBusy makes handlers skip a device query while
 * another runs. FAdapterIndex and FCloudIndex turn list rows into manager indexes, because both
 * lists leave entries out.
 */
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Object name and caption of each tab, in display order. Code finds a tab by the first string, so
// a renamed row needs its lookups changed too; the caption goes through qz::_ when the tab is
// created. The form opens on the first row without a call of pageChanged, so a tab that needs work
// on entry does not belong there.
const char* const kTabs[][2] = {
    { "tsInfo", qz::N_("Info") },
    { "tsAdapters", qz::N_("Netzwerkadapter") },
    { "tsVLAN", qz::N_("VLAN") },
    { "tsWLAN", qz::N_("WLAN Netze") },
    { "tsModem", qz::N_("Modem") },
    { "tsInternet", qz::N_("Internet") },
    { "tsTime", qz::N_("Uhrzeit und Datum") },
    { "tsNTPServer", qz::N_("NTP-Server") },
    { "tsHotSpot", qz::N_("Hot Spot") },
    { "tsCloud", qz::N_("Cloud-Server") },
};

// These texts are stored in the WLAN item as they stand, not as an index. showWlanEntry looks them
// up with exact case, so changing a spelling here would leave stored entries without a match.
const char* const kEncryptions[] = { "NONE", "WEP", "WEP_SHARED", "WPA", "WPA2" };

// The range of the cloud target's life-signal cycle.
constexpr int kCloudIntervalMin = 1;
// The numbers apply to both units that fillCloud can show: 1 to 100 seconds above major version
// 13, 1 to 100 minutes up to it.
constexpr int kCloudIntervalMax = 100;

QString yesNo(bool v)
{
    return v ? qz::_("Ja") : qz::_("Nein");
}

// Wraps a layout in a captioned box and appends it to the tab. The tab must already have a layout.
// Afterwards the box is the parent of the widgets in "inner", which fillModem uses to get back
// from an edit field to its form layout.
QGroupBox* group(QWidget* tab, const QString& caption, QLayout* inner)
{
    auto* g = new QGroupBox(caption, tab);
    g->setLayout(inner);
    tab->layout()->addWidget(g);
    return g;
}

} // namespace

// Creates the tabs first, then their contents, then the timers, and connects currentChanged last.
// The order matters: the build functions look their tab up by name, and adding the first tab
// already makes it current, which must not reach pageChanged while the timers do not exist yet.
TFormSetupDeviceSettings::TFormSetupDeviceSettings(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupDeviceSettings"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    pcPages = new QTabWidget(this);
    lay->addWidget(pcPages);
    for (const auto& t : kTabs) {
        auto* tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(t[0]));
        // group() and buildCloud() add to this layout, and the stretch loop below casts it back to
        // QVBoxLayout.
        new QVBoxLayout(tab);
        pcPages->addTab(tab, qz::_(t[1]));
    }
    buildInfo(Tab("tsInfo"));
    buildAdapters(Tab("tsAdapters"));
    buildVLAN(Tab("tsVLAN"));
    buildWLAN(Tab("tsWLAN"));
    buildModem(Tab("tsModem"));
    buildInternet(Tab("tsInternet"));
    buildTime(Tab("tsTime"));
    buildNTPServer(Tab("tsNTPServer"));
    buildHotSpot(Tab("tsHotSpot"));
    buildCloud(Tab("tsCloud"));
    // Runs after all groups are in place, so that the stretch ends up at the bottom and pushes
    // them to the top of the tab.
    for (const auto& t : kTabs)
        if (Tab(t[0]) != Tab("tsInfo")) // the info grid fills its tab
            static_cast<QVBoxLayout*>(Tab(t[0])->layout())->addStretch();

    TimerClock = new QTimer(this);
    TimerClock->setInterval(1000);
    // Neither timer is started here; pageChanged runs each one only while its tab is in front and
    // the device is connected.
    TimerNTPServer = new QTimer(this);
    TimerNTPServer->setInterval(2000);
    connect(TimerClock, &QTimer::timeout, this,
        qz::guardedSlot(QStringLiteral("Uhrzeit"), [this](auto&&...) { clockTick(); }));
    connect(TimerNTPServer, &QTimer::timeout, this,
        qz::guardedSlot(QStringLiteral("NTP-Server"), [this](auto&&...) { ntpTick(); }));
    connect(pcPages, &QTabWidget::currentChanged, this,
        qz::guardedSlot(QStringLiteral("Geräteeinstellungen"), [this](int i) { pageChanged(i); }));
    pcPages->setCurrentIndex(0);
    // Set by hand because the first tab was already current when the signal was connected, so no
    // currentChanged reports it.
    FShownTab = 0;
}

TFormSetupDeviceSettings::~TFormSetupDeviceSettings() = default;

// Searches by object name below the tab widget, so other widgets inside the pages must not reuse a
// tab's name.
QWidget* TFormSetupDeviceSettings::Tab(const char* name) const
{
    return pcPages->findChild<QWidget*>(QString::fromLatin1(name));
}

bool TFormSetupDeviceSettings::TabShown(const char* name) const
{
    return pcPages->isTabVisible(pcPages->indexOf(Tab(name)));
}

// Hiding keeps the tab's index and its widgets, so lookups by name and index go on working for
// hidden tabs.
void TFormSetupDeviceSettings::setTabShown(const char* name, bool shown)
{
    pcPages->setTabVisible(pcPages->indexOf(Tab(name)), shown);
}

// Gives null both when no device is set and when the device is of another class. The handlers of
// this form therefore test manager(), which passes the null on, before they touch anything.
TNuvoDevice* TFormSetupDeviceSettings::device() const
{
    return dynamic_cast<TNuvoDevice*>(Device());
}

TNuvoDeviceManager* TFormSetupDeviceSettings::manager() const
{
    TNuvoDevice* d = device();
    return d ? d->DeviceManager() : nullptr;
}

// ---- building ----

void TFormSetupDeviceSettings::buildInfo(QWidget* tab)
{
    auto* inner = new QVBoxLayout;
    infoGrid = new qz::PropertyGrid;
    inner->addWidget(infoGrid);
    group(tab, qz::_("Geräteinformation"), inner);
}

void TFormSetupDeviceSettings::buildAdapters(QWidget* tab)
{
    auto* listLay = new QVBoxLayout;
    cbNetworkAdapters = new QListWidget;
    listLay->addWidget(cbNetworkAdapters);
    group(tab, qz::_("Verfügbare Adapter"), listLay);
    auto* form = new QFormLayout;
    edAdapterIP = new QLineEdit;
    edAdapterMask = new QLineEdit;
    edAdapterGateway = new QLineEdit;
    cbAdapterDHCP = new QCheckBox(qz::_("DHCP"));
    cbAdapterActive = new QCheckBox(qz::_("Aktiv"));
    memoAdapters = new QPlainTextEdit;
    // The field only shows the two status answers that SelectAdapter fetches; nothing is read back
    // from it.
    memoAdapters->setReadOnly(true);
    memoAdapters->setMaximumHeight(70);
    lbAdapterNotAllowed = new QLabel(qz::_("Wenn VLAN oder das Modem aktiviert ist, kann kein Gateway für einen "
                                           "Netzwerkadapter gesetzt werden! Modem-/VLAN-Schnittstelle wird als "
                                           "Default-Gateway verwendet."));
    lbAdapterNotAllowed->setWordWrap(true);
    lbAdapterNotAllowed->setVisible(false);
    form->addRow(qz::_("IP Adresse"), edAdapterIP);
    form->addRow(qz::_("Netzwerkmaske"), edAdapterMask);
    form->addRow(qz::_("Gateway"), edAdapterGateway);
    form->addRow(QString(), cbAdapterDHCP);
    form->addRow(QString(), cbAdapterActive);
    form->addRow(memoAdapters);
    form->addRow(lbAdapterNotAllowed);
    group(tab, qz::_("Einstellungen"), form);

    // Both a click in the list and setCurrentRow() end up here. While FFilling is set the row
    // change comes from loading, and FillForm calls SelectAdapter itself afterwards.
    connect(cbNetworkAdapters, &QListWidget::currentRowChanged, this,
        qz::guardedSlot(QStringLiteral("Netzwerkadapter"), [this](int row) {
            if (!FFilling)
                SelectAdapter(row);
        }));
    // Wraps an edit handler for the adapter selected in the list. The wrapper drops the signal
    // while the form is loading or no adapter is selected, and otherwise hands over the manager's
    // item, found through FAdapterIndex, followed by the signal's own arguments.
    auto onAdapter = [this](auto fn) {
        return qz::guardedSlot(QStringLiteral("Netzwerkadapter"), [this, fn](auto&&... args) {
            const int i = selectedAdapter();
            if (FFilling || i < 0)
                return;
            fn(manager()->Adapter(i), args...);
        });
    };
    connect(edAdapterIP, &QLineEdit::textEdited, this, onAdapter([this](TNuvoAdapterItem* a, const QString& t) {
        // Here and in the other handlers the comparison must come before the assignment;
        // afterwards old and new value would be equal and the form would never count as changed.
        markIf(a->IP() != t);
        a->SetIP(t);
    }));
    connect(edAdapterMask, &QLineEdit::textEdited, this, onAdapter([this](TNuvoAdapterItem* a, const QString& t) {
        markIf(a->Mask() != t);
        a->SetMask(t);
    }));
    connect(edAdapterGateway, &QLineEdit::textEdited, this, onAdapter([this](TNuvoAdapterItem* a, const QString& t) {
        markIf(a->Gateway != t);
        a->Gateway = t;
    }));
    // clicked is sent for user actions only, not for setChecked(), so loading another adapter does
    // not reach this handler.
    connect(cbAdapterDHCP, &QCheckBox::clicked, this, onAdapter([this](TNuvoAdapterItem* a, bool v) {
        markIf(a->DHCP != v);
        a->DHCP = v;
    }));
    connect(cbAdapterActive, &QCheckBox::clicked, this, onAdapter([this](TNuvoAdapterItem* a, bool v) {
        markIf(a->Active != v);
        a->Active = v;
    }));
}

// The enable box is connected twice on purpose: toggled also fires when fillVLAN sets it and only
// switches the editors, while clicked fires for the user alone and writes to the manager.
void TFormSetupDeviceSettings::buildVLAN(QWidget* tab)
{
    auto* form = new QFormLayout;
    cbVLANEnabled = new QCheckBox(qz::_("VLAN-Funktion aktivieren"));
    edVlanNetmask = new QLineEdit;
    edVlanIpAddr = new QLineEdit;
    edVlanGateway = new QLineEdit;
    spVlanID = new QSpinBox;
    spVlanID->setRange(0, 4095);
    cbVLANAdapter = new QComboBox;
    cbVLANAdapter->setEditable(true);
    form->addRow(cbVLANEnabled);
    form->addRow(qz::_("Netzmaske:"), edVlanNetmask);
    form->addRow(qz::_("IP-Adresse:"), edVlanIpAddr);
    form->addRow(qz::_("Gateway:"), edVlanGateway);
    form->addRow(qz::_("ID:"), spVlanID);
    form->addRow(qz::_("Adapter:"), cbVLANAdapter);
    group(tab, qz::_("VLAN-Einstellungen"), form);

    // Same idea as the adapter wrapper, but for values that exist once per device: the handler
    // gets the manager itself instead of a list item.
    auto guard = [this](auto fn) {
        return qz::guardedSlot(QStringLiteral("VLAN"), [this, fn](auto&&... args) {
            if (!FFilling && manager())
                fn(manager(), args...);
        });
    };
    auto enableEditors = [this](bool on) {
        for (QWidget* w :
            std::initializer_list<QWidget*> { edVlanNetmask, edVlanIpAddr, edVlanGateway, spVlanID, cbVLANAdapter })
            w->setEnabled(on);
    };
    connect(cbVLANEnabled, &QCheckBox::toggled, this, enableEditors);
    connect(cbVLANEnabled, &QCheckBox::clicked, this, guard([this](TNuvoDeviceManager* m, bool v) {
        markIf(m->VLANEnabled() != v);
        m->SetVLANEnabled(v);
    }));
    // Connects one address field with its getter and setter. The setter is a member function
    // pointer and is called through (m->*set). The comparison ignores case, so text that differs
    // only in case is stored without marking the form modified.
    auto text = [this, guard](QLineEdit* e, QString (*get)(TNuvoDeviceManager*),
                    void (TNuvoDeviceManager::*set)(const QString&)) {
        connect(e, &QLineEdit::textEdited, this, guard([this, get, set](TNuvoDeviceManager* m, const QString& t) {
            markIf(get(m).compare(t, Qt::CaseInsensitive) != 0);
            (m->*set)(t);
        }));
    };
    text(
        edVlanNetmask, [](TNuvoDeviceManager* m) { return m->VLANNetmask(); }, &TNuvoDeviceManager::SetVLANNetmask);
    text(
        edVlanIpAddr, [](TNuvoDeviceManager* m) { return m->VLANIP(); }, &TNuvoDeviceManager::SetVLANIP);
    text(
        edVlanGateway, [](TNuvoDeviceManager* m) { return m->VLANGateway(); }, &TNuvoDeviceManager::SetVLANGateway);
    // valueChanged also fires for setValue(), so here it is the FFilling test in guard that
    // separates loading from editing.
    connect(spVlanID, &QSpinBox::valueChanged, this, guard([this](TNuvoDeviceManager* m, int v) {
        markIf(m->VLANID() != v);
        m->SetVLANID(v);
    }));
    connect(cbVLANAdapter, &QComboBox::currentTextChanged, this, guard([this](TNuvoDeviceManager* m, const QString& t) {
        const QString name = t.trimmed();
        // An empty name is not taken over, so the previous adapter stays set in the manager while
        // the user clears the field to type another one.
        if (name.isEmpty())
            return;
        markIf(name.compare(m->VLANDev(), Qt::CaseInsensitive) != 0);
        m->SetVLANDev(name);
    }));
}

// List on top, fields of the selected network below. A list row equals the index in the manager's
// WLANList, because no entry is left out; AddWlan and DeleteWlan have to change both sides
// together to keep that true.
void TFormSetupDeviceSettings::buildWLAN(QWidget* tab)
{
    auto* listLay = new QVBoxLayout;
    lbwlan = new QListWidget;
    auto* buttons = new QHBoxLayout;
    btAddWlan = new QPushButton(qz::_("Hinzufügen"));
    btwlanDelete = new QPushButton(qz::_("Löschen"));
    buttons->addWidget(btAddWlan);
    buttons->addWidget(btwlanDelete);
    buttons->addStretch();
    listLay->addWidget(lbwlan);
    listLay->addLayout(buttons);
    group(tab, qz::_("WLAN Netz"), listLay);
    auto* form = new QFormLayout;
    edwlanssid = new QLineEdit;
    cbwlanEncryption = new QComboBox;
    for (const char* e : kEncryptions)
        cbwlanEncryption->addItem(QString::fromLatin1(e));
    edwlanPassword = new QLineEdit;
    edwlanPassword->setEchoMode(QLineEdit::Password);
    cbwlanHidden = new QCheckBox(qz::_("SSID nicht sichtbar"));
    form->addRow(qz::_("SSID"), edwlanssid);
    form->addRow(qz::_("Verschlüsselung"), cbwlanEncryption);
    form->addRow(qz::_("Passwort"), edwlanPassword);
    form->addRow(QString(), cbwlanHidden);
    group(tab, qz::_("Einstellungen"), form);

    connect(btAddWlan, &QPushButton::clicked, this,
        qz::guardedSlot(QStringLiteral("WLAN"), [this](auto&&...) { AddWlan(); }));
    connect(btwlanDelete, &QPushButton::clicked, this,
        qz::guardedSlot(QStringLiteral("WLAN"), [this](auto&&...) { DeleteWlan(); }));
    connect(lbwlan, &QListWidget::currentRowChanged, this, qz::guardedSlot(QStringLiteral("WLAN"), [this](int row) {
        if (!FFilling)
            showWlanEntry(row);
    }));
    // Passes the row as well as the item, because a changed SSID or encryption must also be shown
    // in the list text. The row is checked against the manager's count before the item is fetched.
    auto onItem = [this](auto fn) {
        return qz::guardedSlot(QStringLiteral("WLAN"), [this, fn](auto&&... args) {
            const int row = lbwlan->currentRow();
            if (FFilling || row < 0 || !manager() || row >= manager()->WLANList()->Count())
                return;
            fn(row, manager()->WLAN(row), args...);
        });
    };
    connect(edwlanssid, &QLineEdit::textEdited, this, onItem([this](int row, TNuvoWLANItem* w, const QString& t) {
        markIf(w->SSID != t);
        w->SSID = t;
        setWlanEntryText(row);
    }));
    // activated also fires when the user picks the entry that is already selected; the comparison
    // then finds no difference and the form stays unmodified.
    connect(cbwlanEncryption, &QComboBox::activated, this, onItem([this](int row, TNuvoWLANItem* w, int) {
        markIf(w->Encryption != cbwlanEncryption->currentText());
        w->Encryption = cbwlanEncryption->currentText();
        setWlanEntryText(row);
    }));
    connect(edwlanPassword, &QLineEdit::textEdited, this, onItem([this](int, TNuvoWLANItem* w, const QString& t) {
        markIf(w->Password != t);
        w->Password = t;
    }));
    connect(cbwlanHidden, &QCheckBox::clicked, this, onItem([this](int, TNuvoWLANItem* w, bool v) {
        markIf(w->Hidden != v);
        w->Hidden = v;
    }));
}

// Puts the editable access data in one group and the read-only modem status in another. The second
// group is kept in gbModemStatus so that fillModem can hide it as a whole when no status is
// available.
void TFormSetupDeviceSettings::buildModem(QWidget* tab)
{
    auto* form = new QFormLayout;
    cbWANEnable = new QCheckBox(qz::_("Modem und automatische Einwahl aktivieren"));
    edWANAPN = new QLineEdit;
    edWANPhone = new QLineEdit;
    edWANUsername = new QLineEdit;
    edWANPassword = new QLineEdit;
    edWANPassword->setEchoMode(QLineEdit::Password);
    lbModemStarting
        = new QLabel(qz::_("Modem wird noch gestartet! Bitte Gerätesuche in ein paar Sekunden wiederholen."));
    lbModemStarting->setWordWrap(true);
    auto* refresh = new QPushButton(qz::_("Status aktualisieren"));
    form->addRow(cbWANEnable);
    form->addRow(qz::_("Provider APN"), edWANAPN);
    form->addRow(qz::_("Nummer"), edWANPhone);
    form->addRow(qz::_("Benutzername"), edWANUsername);
    form->addRow(qz::_("Passwort"), edWANPassword);
    form->addRow(lbModemStarting);
    form->addRow(refresh);
    group(tab, qz::_("Mobilfunkmodem"), form);
    auto* status = new QFormLayout;
    const char* const rows[]
        = { "Verbunden:", "Network:", "Level:", "RSSI:", "Cell ID:", "Lac:", "MCC:", "MNC:", "ICCID:" };
    // The untranslated caption doubles as the object name under which fillModem finds the field. A
    // text changed here must be changed there too, since the field found is used without a null
    // test.
    for (const char* r : rows) {
        auto* e = new QLineEdit;
        e->setReadOnly(true);
        e->setObjectName(QString::fromLatin1(r));
        status->addRow(qz::_(r), e);
    }
    gbModemStatus = group(tab, qz::_("Modem Status"), status);

    // Reads the status again and reloads the whole tab. fillModem sets FFilling itself, so the
    // reload does not count as an edit. A click during another query is ignored.
    connect(refresh, &QPushButton::clicked, this, qz::guardedSlot(QStringLiteral("Modem"), [this](auto&&...) {
        if (!manager() || FBusy)
            return;
        FBusy = true;
        (void)manager()->ReadWANStatusInfos();
        FBusy = false;
        fillModem();
    }));
    // Getter and setter come in as lambdas, so one connection serves the four text fields. Each
    // keystroke is written to the manager at once; there is no separate step that collects the
    // fields when the form is saved.
    auto text = [this](QLineEdit* e, auto get, auto set) {
        connect(e, &QLineEdit::textEdited, this,
            qz::guardedSlot(QStringLiteral("Modem"), [this, get, set](const QString& t) {
                if (FFilling || !manager())
                    return;
                markIf(get(manager()) != t);
                set(manager(), t);
            }));
    };
    text(
        edWANAPN, [](TNuvoDeviceManager* m) { return m->WANAPN(); },
        [](TNuvoDeviceManager* m, const QString& t) { m->SetWANAPN(t); });
    text(
        edWANPhone, [](TNuvoDeviceManager* m) { return m->WANPhone(); },
        [](TNuvoDeviceManager* m, const QString& t) { m->SetWANPhone(t); });
    text(
        edWANUsername, [](TNuvoDeviceManager* m) { return m->WANUsername(); },
        [](TNuvoDeviceManager* m, const QString& t) { m->SetWANUsername(t); });
    text(
        edWANPassword, [](TNuvoDeviceManager* m) { return m->WANPassword(); },
        [](TNuvoDeviceManager* m, const QString& t) { m->SetWANPassword(t); });
    connect(cbWANEnable, &QCheckBox::clicked, this, qz::guardedSlot(QStringLiteral("Modem"), [this](bool v) {
        if (FFilling || !manager())
            return;
        markIf(manager()->WANEnable() != v);
        manager()->SetWANEnable(v);
    }));
}

// The host is taken over with each keystroke, the port only when editing ends, because a
// half-typed number need not be a valid one. The SSH key is for display and cannot be edited.
void TFormSetupDeviceSettings::buildInternet(QWidget* tab)
{
    auto* form = new QFormLayout;
    auto* text = new QLabel(qz::_("Über den Servicezugang ist ein direkter Zugriff per SSH auf das Gerät möglich"));
    text->setWordWrap(true);
    edServiceHost = new QLineEdit;
    edServicePort = new QLineEdit;
    edSSHKEy = new QLineEdit;
    edSSHKEy->setReadOnly(true);
    btRequestService = new QPushButton(qz::_("Verbindung anfordern"));
    form->addRow(text);
    form->addRow(qz::_("Service Host"), edServiceHost);
    form->addRow(qz::_("Service Port"), edServicePort);
    form->addRow(qz::_("SSH Key"), edSSHKEy);
    form->addRow(btRequestService);
    group(tab, qz::_("Servicezugang"), form);
    connect(edServiceHost, &QLineEdit::textEdited, this,
        qz::guardedSlot(QStringLiteral("Servicezugang"), [this](const QString& t) {
            if (FFilling || !manager())
                return;
            markIf(manager()->SSHInfo()->Host != t);
            manager()->SSHInfo()->Host = t;
        }));
    connect(edServicePort, &QLineEdit::editingFinished, this,
        qz::guardedSlot(QStringLiteral("Servicezugang"), [this](auto&&...) { ServicePortEntered(); }));
}

// Stores the port only after the text was parsed as an integer. Surrounding blanks are removed
// first, so " 2200 " gives 2200; text such as "22a" fails, leaves the stored port unchanged and
// puts it back into the field.
void TFormSetupDeviceSettings::ServicePortEntered()
{
    if (FFilling || !manager())
        return;
    bool ok = false;
    const int port = edServicePort->text().trimmed().toInt(&ok);
    if (!ok) {
        edServicePort->setText(QString::number(manager()->SSHInfo()->Port));
        throw qz::Exception(qz::_("'%1' ist kein gültiger Integerwert").arg(edServicePort->text()));
    }
    markIf(manager()->SSHInfo()->Port != port);
    manager()->SSHInfo()->Port = port;
}

// Three groups: the clock source, the NTP settings that apply to one of the sources, and the
// diagnosis that clockTick refreshes. The fields are loaded by fillTime under the FFilling flag of
// FillForm.
void TFormSetupDeviceSettings::buildTime(QWidget* tab)
{
    auto* src = new QFormLayout;
    cbClockSource = new QComboBox;
    // Each entry carries its enum value as item data, which is what the handler below and fillTime
    // use, so the list order is free with one exception: fillTime picks index 0 for devices below
    // major version 6, so "no synchronisation" must stay first.
    cbClockSource->addItem(
        qz::_("Keine Synchronisation - Uhrzeit kann manuell gesetzt werden"), int(qzDevices::sctNone));
    cbClockSource->addItem(qz::_("Externe DCF77 Uhr"), int(qzDevices::sctDCF77));
    cbClockSource->addItem(qz::_("NTP Server"), int(qzDevices::sctNTP));
    src->addRow(qz::_("Geräteuhrzeit synchronisieren mit"), cbClockSource);
    gbClockSource = group(tab, qz::_("Quelle"), src);
    auto* ntp = new QFormLayout;
    edNTPInterval = new QSpinBox;
    // QSpinBox limits both typed and loaded values to 10 to 600, so a stored interval of 5 would
    // be shown as 10. FFilling keeps that limited value from being written back during loading.
    edNTPInterval->setRange(10, 600);
    edNTPHost = new QLineEdit;
    ntp->addRow(qz::_("Synchronisationsintervall in s"), edNTPInterval);
    ntp->addRow(qz::_("NTP Host"), edNTPHost);
    gbNTP = group(tab, qz::_("NTP Einstellungen"), ntp);
    auto* diag = new QFormLayout;
    lbPCTime = new QLabel;
    lbDeviceTime = new QLabel;
    lbClockSync = new QLabel;
    lbClockStatus = new QLabel;
    btSetPCTime = new QPushButton(qz::_("PC Uhrzeit ins Gerät schreiben"));
    diag->addRow(qz::_("PC Zeit"), lbPCTime);
    diag->addRow(qz::_("Geräte Zeit"), lbDeviceTime);
    diag->addRow(qz::_("Geräteuhr synchron"), lbClockSync);
    diag->addRow(qz::_("Status Geräteuhr"), lbClockStatus);
    diag->addRow(btSetPCTime);
    group(tab, qz::_("Diagnose und Manuell"), diag);

    connect(cbClockSource, &QComboBox::activated, this, qz::guardedSlot(QStringLiteral("Uhrzeit"), [this](int) {
        if (FFilling || !manager())
            return;
        const auto source = TNuvoClockType(cbClockSource->currentData().toInt());
        manager()->Clock()->SetSource(source);
        // The NTP group is of use with an NTP source only, and the PC time may be written only
        // when nothing else sets the clock. fillTime applies the same two rules when it loads.
        gbNTP->setVisible(source == qzDevices::sctNTP);
        btSetPCTime->setEnabled(source == qzDevices::sctNone);
        SetModified(true);
    }));
    connect(edNTPInterval, &QSpinBox::valueChanged, this, qz::guardedSlot(QStringLiteral("Uhrzeit"), [this](int v) {
        if (FFilling || !manager())
            return;
        manager()->Clock()->SetNTPInterval(v);
        SetModified(true);
    }));
    connect(
        edNTPHost, &QLineEdit::textEdited, this, qz::guardedSlot(QStringLiteral("Uhrzeit"), [this](const QString& t) {
            if (FFilling || !manager())
                return;
            manager()->Clock()->SetNTPHostname(t);
            SetModified(true);
        }));
    // Acts at once and does not mark the form modified, unlike the fields above. FBusy is held
    // during the call so that clockTick skips its own queries.
    connect(btSetPCTime, &QPushButton::clicked, this, qz::guardedSlot(QStringLiteral("Uhrzeit"), [this](auto&&...) {
        if (manager() && !FBusy) {
            FBusy = true;
            manager()->Clock()->SetActualPCDateTime();
            FBusy = false;
        }
    }));
}

// The two labels show the state and are refreshed by ntpTick every two seconds while the tab is
// open; only the check box can be changed.
void TFormSetupDeviceSettings::buildNTPServer(QWidget* tab)
{
    auto* form = new QFormLayout;
    cbNTPServerActive = new QCheckBox;
    lbNTPServerSync = new QLabel;
    lbNTPServerStatus = new QLabel;
    form->addRow(qz::_("Aktiviert:"), cbNTPServerActive);
    form->addRow(qz::_("Synchronisiert:"), lbNTPServerSync);
    form->addRow(qz::_("Status:"), lbNTPServerStatus);
    group(tab, qz::_("Einstellungen - NTP Server"), form);
    connect(cbNTPServerActive, &QCheckBox::clicked, this, qz::guardedSlot(QStringLiteral("NTP-Server"), [this](bool v) {
        if (FFilling || !manager())
            return;
        manager()->SetNTPServerActive(v);
        SetModified(true);
    }));
}

// Like the VLAN tab, toggled switches the fields and clicked writes the value. The password has a
// maximum length here, while its minimum is checked in HotSpotPasswordEntered.
void TFormSetupDeviceSettings::buildHotSpot(QWidget* tab)
{
    auto* form = new QFormLayout;
    edHotSpotActive = new QCheckBox(qz::_("HotSpot-Funktion aktivieren"));
    edHotSpotChannel = new QSpinBox;
    edHotSpotChannel->setRange(1, 13);
    edHotSpotSSID = new QLineEdit;
    edHotSpotSSID->setMaxLength(32);
    edHotSpotPassword = new QLineEdit;
    edHotSpotPassword->setMaxLength(63);
    edHotSpotPassword->setEchoMode(QLineEdit::Password);
    form->addRow(edHotSpotActive);
    form->addRow(qz::_("Kanal"), edHotSpotChannel);
    form->addRow(qz::_("SSID"), edHotSpotSSID);
    form->addRow(qz::_("Passwort"), edHotSpotPassword);
    group(tab, qz::_("HotSpot-Einstellungen"), form);
    auto enable = [this](bool on) {
        edHotSpotChannel->setEnabled(on);
        edHotSpotSSID->setEnabled(on);
        edHotSpotPassword->setEnabled(on);
    };
    // toggled fires only on a change. A box that is off and stays off sends nothing, which is why
    // fillHotSpot sets the enabled state of the fields as well.
    connect(edHotSpotActive, &QCheckBox::toggled, this, enable);
    connect(edHotSpotActive, &QCheckBox::clicked, this, qz::guardedSlot(QStringLiteral("Hot Spot"), [this](bool v) {
        if (FFilling || !manager())
            return;
        markIf(manager()->HotSpotConfig()->Active != v);
        manager()->HotSpotConfig()->Active = v;
    }));
    connect(edHotSpotChannel, &QSpinBox::valueChanged, this, qz::guardedSlot(QStringLiteral("Hot Spot"), [this](int v) {
        if (FFilling || !manager())
            return;
        markIf(manager()->HotSpotConfig()->Channel != v);
        manager()->HotSpotConfig()->Channel = v;
    }));
    connect(edHotSpotSSID, &QLineEdit::textEdited, this,
        qz::guardedSlot(QStringLiteral("Hot Spot"), [this](const QString& t) {
            if (FFilling || !manager())
                return;
            markIf(manager()->HotSpotConfig()->SSID != t);
            manager()->HotSpotConfig()->SSID = t;
        }));
    // Checked when editing ends; with textEdited the first seven characters of every new password
    // would each be refused as too short.
    connect(edHotSpotPassword, &QLineEdit::editingFinished, this,
        qz::guardedSlot(QStringLiteral("Hot Spot"), [this](auto&&...) { HotSpotPasswordEntered(); }));
}

// Takes a password of at least 8 characters and otherwise restores the stored one: "abcd123" with
// 7 characters is refused, "abcd1234" is stored.
void TFormSetupDeviceSettings::HotSpotPasswordEntered()
{
    if (FFilling || !manager())
        return;
    TNuvoHotSpot* h = manager()->HotSpotConfig();
    const QString t = edHotSpotPassword->text();
    // Also stops a repeated call: editingFinished comes on Enter and again when the field loses
    // focus. It further keeps an untouched short or empty password from causing a warning.
    if (t == h->Password)
        return;
    if (t.length() >= 8) {
        h->Password = t;
        SetModified(true);
    } else {
        // The field is restored before the message opens. If the message takes the focus and
        // editingFinished fires once more, the text equals the stored password and the call ends
        // above.
        edHotSpotPassword->setText(h->Password);
        qz::prompts().warning(this, qz::_("Passwort muss mindestens 8 Zeichen lang sein!"));
    }
}

// Builds the server list and the fields of the selected server. Entries already known are shown
// read-only, as the note in the form says; showCloudEntry enforces this through the item's status.
void TFormSetupDeviceSettings::buildCloud(QWidget* tab)
{
    auto* bar = new QToolBar;
    auto* inner = new QVBoxLayout;
    btCloudAdd = new QPushButton(qz::_("Neuen Server hinzufügen"));
    btCloudDelete = new QPushButton(qz::_("Server löschen"));
    bar->addWidget(btCloudAdd);
    bar->addWidget(btCloudDelete);
    inner->addWidget(bar);
    tlCloudServer = new QTreeWidget;
    tlCloudServer->setHeaderLabels({ qz::_("Server-URL") });
    tlCloudServer->setRootIsDecorated(false);
    inner->addWidget(tlCloudServer);
    // Added with stretch 1 and without a group box, so the list takes the free height of the tab.
    static_cast<QVBoxLayout*>(tab->layout())->addLayout(inner, 1);
    auto* form = new QFormLayout;
    edServerIntervall = new QSpinBox;
    edServerIntervall->setRange(kCloudIntervalMin, kCloudIntervalMax);
    edInternetServer = new QLineEdit;
    tbServerStatus = new QLineEdit;
    tbServerStatus->setReadOnly(true);
    lbServerIntervall = new QLabel(qz::_("Zyklusdauer für Life-Signal in Minuten"));
    form->addRow(lbServerIntervall, edServerIntervall);
    form->addRow(qz::_("Server URL oder IP-Adresse"), edInternetServer);
    form->addRow(qz::_("Status:"), tbServerStatus);
    auto* note = new QLabel(qz::_("Um einen bestehenden Eintrag zu bearbeiten, bitte einen neuen Eintrag hinzufügen "
                                  "und den alten Eintrag löschen."));
    note->setWordWrap(true);
    form->addRow(note);
    group(tab, qz::_("Angaben zum Datenserver"), form);

    connect(btCloudAdd, &QPushButton::clicked, this,
        qz::guardedSlot(QStringLiteral("Cloud-Server"), [this](auto&&...) { AddCloudServer(); }));
    connect(btCloudDelete, &QPushButton::clicked, this,
        qz::guardedSlot(QStringLiteral("Cloud-Server"), [this](auto&&...) { DeleteCloudServer(); }));
    connect(tlCloudServer, &QTreeWidget::currentItemChanged, this,
        qz::guardedSlot(QStringLiteral("Cloud-Server"), [this](auto&&...) {
            if (!FFilling)
                showCloudEntry();
        }));
    // Gives the manager's item for the selected row, or null when there is none. It also returns
    // null while FFilling is set, so the handlers below need no test of their own against loading.
    auto current = [this]() -> TNuvoCloudItem* {
        const int entry
            = tlCloudServer->currentItem() ? tlCloudServer->indexOfTopLevelItem(tlCloudServer->currentItem()) : -1;
        if (FFilling || !manager() || entry < 0 || entry >= int(FCloudIndex.size()))
            return nullptr;
        return manager()->CloudItems()->Items(FCloudIndex[size_t(entry)]);
    };
    auto touched = [this](TNuvoCloudItem* c) {
        SetModified(true);
        // An added entry has to keep its status while it is typed in: showCloudEntry leaves only
        // ADDED entries editable, so another status would lock the fields the next time the entry
        // is shown.
        if (c->Status() != qzDevices::ADDED)
            c->SetStatus(qzDevices::EDITED);
    };
    connect(edInternetServer, &QLineEdit::textEdited, this,
        qz::guardedSlot(QStringLiteral("Cloud-Server"), [current, touched](const QString& t) {
            if (TNuvoCloudItem* c = current()) {
                if (t.compare(c->ServerURL(), Qt::CaseInsensitive) != 0)
                    touched(c);
                c->SetServerURL(t);
            }
        }));
    connect(edServerIntervall, &QSpinBox::valueChanged, this,
        qz::guardedSlot(QStringLiteral("Cloud-Server"), [current, touched](int v) {
            // valueChanged also fires when showCloudEntry loads the spin box; current() then
            // returns null and the item is left alone.
            if (TNuvoCloudItem* c = current()) {
                if (v != c->Interval())
                    touched(c);
                c->SetInterval(v);
            }
        }));
}

// ---- filling ----

void TFormSetupDeviceSettings::FillForm()
{
    // Without a device of the right class the form is left as it is.
    TNuvoDeviceManager* m = manager();
    if (!m)
        return;
    // Set for the whole load. Several spin boxes and lists send signals when they are set from
    // code, and their handlers would otherwise write back to the manager and mark the form
    // modified.
    FFilling = true;
    // Optional tabs are hidden first and shown again only once the device is known to support
    // them, so a tab from a previously loaded device cannot remain.
    setTabShown("tsNTPServer", false);
    setTabShown("tsVLAN", false);
    fillAdapters();
    fillWLAN();
    fillInfo();
    fillModem();
    fillVLAN();
    setTabShown("tsVLAN", m->VLANSupported());
    setTabShown("tsInternet", m->SupportSSH());
    // The fill functions of optional tabs run only when the feature exists; the widgets of an
    // unsupported one keep their old contents out of sight.
    if (m->SupportSSH())
        fillInternet();
    setTabShown("tsHotSpot", m->SupportHotSpot());
    if (m->SupportHotSpot())
        fillHotSpot();
    setTabShown("tsCloud", m->CloudSupport());
    if (m->CloudSupport())
        fillCloud();
    setTabShown("tsNTPServer", false);
    setTabShown("tsTime", false);
    // Time and NTP server tabs depend on the BSP version: version 3 shows them, version 4 and
    // above does not. fillNTPServer may hide its tab again when the manager reports no NTP server
    // support.
    if (m->BspMajorVersion() < 4) {
        setTabShown("tsTime", true);
        setTabShown("tsNTPServer", true);
        fillTime();
        fillNTPServer();
    }
    // Cleared before SelectAdapter is called below. The row change made by fillAdapters was
    // ignored because of the flag, so the first adapter still has to be loaded.
    FFilling = false;
    // The first adapter's values and status (the list's first entry is selected).
    if (cbNetworkAdapters->count() > 0)
        SelectAdapter(0);
    // Comes last, so that a freshly loaded form starts out unmodified.
    SetModified(false);
}

// Rebuilds the property grid from scratch. Editable rows read and write the device through a
// captured pointer, so the device has to live as long as the rows do; read-only rows hold a copy
// of the text taken now and change only when the grid is filled again.
void TFormSetupDeviceSettings::fillInfo()
{
    TNuvoDevice* d = device();
    TNuvoDeviceManager* m = manager();
    // Name and password are replaced together when either is empty, so a lone user name is not
    // combined with the default password.
    if (d->Username().isEmpty() || d->Password().isEmpty()) {
        d->SetUsername(QStringLiteral("root"));
        d->SetPassword(GlobalSettings()->DeviceLogins()->DefaultPassword());
    }
    infoGrid->clear();
    const QString general = qz::_("Allgemein"), network = qz::_("Netzwerk"),
                  versions = qz::_("Erweiterte Versionsinformationen");
    // The value is taken by copy because the getter outlives this function. The caption arrives
    // untranslated and goes through qz::_ here.
    auto readOnly = [&](const char* name, const char* caption, const QString& category, QString value) {
        qz::PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = qz::_(caption);
        r.category = category;
        r.readOnly = true;
        r.getter = [value] { return QVariant(value); };
        infoGrid->addRow(std::move(r));
    };
    qz::PropertyRow name;
    name.name = QStringLiteral("edDeviceName");
    name.caption = qz::_("Gerätename");
    name.category = general;
    name.getter = [d] { return QVariant(d->DeviceName()); };
    name.setter = [this, d](const QVariant& v) {
        d->SetDeviceName(v.toString());
        // Only a warning: the empty name has already been set on the device object and stays
        // there.
        if (d->DeviceName().isEmpty())
            qz::prompts().warning(this, qz::_("Der Gerätename sollte nicht leer bleiben!"));
        SetModified(true);
    };
    infoGrid->addRow(std::move(name));
    readOnly("lbSerialnumber", "Seriennummer", general, d->Serialnumber());
    readOnly("lbProductiondate", "Produktionsdatum", general, d->ProductionDateAsString());
    readOnly("lbSeries", "Geräteserie", general, d->DeviceType());
    readOnly("lbModell", "Gerätemodell", general, d->Model());
    // Logins typed here are stored at once for the device's serial number.
    qz::PropertyRow user;
    user.name = QStringLiteral("edDeviceUsername");
    user.caption = qz::_("Benutzername für Gerätezugriff");
    user.category = general;
    user.getter = [d] { return QVariant(d->Username()); };
    // Written to the device object and to the stored logins under the serial number in one step.
    // The form is not marked modified, because the login does not wait for WriteConfig.
    user.setter = [d](const QVariant& v) {
        d->SetUsername(v.toString());
        GlobalSettings()->DeviceLogins()->SetUsername(d->Serialnumber(), v.toString());
    };
    infoGrid->addRow(std::move(user));
    qz::PropertyRow password;
    password.name = QStringLiteral("edDevicePassword");
    password.caption = qz::_("Passwort für Gerätezugriff");
    password.category = general;
    password.password = true;
    password.getter = [d] { return QVariant(d->Password()); };
    password.setter = [d](const QVariant& v) {
        // Cut to 30 characters before use, so the device object and the stored login hold the same
        // text.
        const QString p = v.toString().left(30);
        d->SetPassword(p);
        GlobalSettings()->DeviceLogins()->SetPassword(d->Serialnumber(), p);
    };
    infoGrid->addRow(std::move(password));
    qz::PropertyRow comment;
    comment.name = QStringLiteral("memoDeviceComment");
    comment.caption = qz::_("Kommentar");
    comment.category = general;
    comment.getter = [d] { return QVariant(d->DeviceComment()); };
    comment.setter = [this, d](const QVariant& v) {
        // The comment is part of the device's configuration, so unlike the login it marks the form
        // modified.
        d->SetDeviceComment(v.toString());
        SetModified(true);
    };
    infoGrid->addRow(std::move(comment));
    readOnly("lbFirmwareVersion", "Firmwareversion", general, d->FirmwareVersion());
    readOnly("lbVersion", "Version", general, QString::number(d->Version()));
    readOnly("lbIP", "IP Adresse", network, d->IPAdresses().join(QLatin1Char('\n')));
    readOnly("lbManagementPort", "Managementport", network, QString::number(d->SCPIPort()));
    int i = 0;
    for (const QString& line : m->VersionInfo()) {
        // Splits at the first "=" only: "Kernel=5.4=rt" gives the caption "Kernel" and the value
        // "5.4=rt". A line without "=" becomes a caption with an empty value.
        const int eq = line.indexOf(QLatin1Char('='));
        qz::PropertyRow r;
        // The running number gives every row its own name, even if two lines have the same
        // caption.
        r.name = QStringLiteral("version%1").arg(i++);
        r.caption = eq < 0 ? line : line.left(eq);
        r.category = versions;
        r.readOnly = true;
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        r.getter = [value] { return QVariant(value); };
        infoGrid->addRow(std::move(r));
    }
    // Whole captions ("Benutzername für Gerätezugriff"); the values have room enough beside them.
    infoGrid->tree()->resizeColumnToContents(0);
}

// Lists all adapters except those of type WAN and notes the manager index of each row. With the
// adapters LAN, WAN and WLAN the list has two rows and FAdapterIndex holds 0 and 2, so row 1 means
// adapter 2.
void TFormSetupDeviceSettings::fillAdapters()
{
    TNuvoDeviceManager* m = manager();
    cbNetworkAdapters->clear();
    FAdapterIndex.clear();
    for (int i = 0; i < m->Adapters()->Count(); ++i) {
        TNuvoAdapterItem* a = m->Adapter(i);
        if (a->AdapterType.compare(QLatin1String("WAN"), Qt::CaseInsensitive) == 0)
            continue;
        cbNetworkAdapters->addItem(QStringLiteral("%1 (%2)").arg(a->AdapterType, a->AdapterName));
        FAdapterIndex.push_back(i);
    }
    if (cbNetworkAdapters->count() > 0)
        cbNetworkAdapters->setCurrentRow(0);
}

// Translates the current list row into the manager's adapter index; -1 stands for no selection,
// which the edit handlers test for.
int TFormSetupDeviceSettings::selectedAdapter() const
{
    const int row = cbNetworkAdapters->currentRow();
    return row >= 0 && row < int(FAdapterIndex.size()) ? FAdapterIndex[size_t(row)] : -1;
}

// Shows one adapter and asks the device for its status. "entry" is a list row, not a manager
// index.
void TFormSetupDeviceSettings::SelectAdapter(int entry)
{
    if (!manager() || entry < 0 || entry >= int(FAdapterIndex.size()))
        return;
    // When called for a row that is not current, only the selection is moved; the resulting signal
    // calls this function again with the row now current. That way the fields are loaded once and
    // list and fields agree.
    if (cbNetworkAdapters->currentRow() != entry) {
        cbNetworkAdapters->setCurrentRow(entry); // runs this handler again
        return;
    }
    const int index = FAdapterIndex[size_t(entry)];
    TNuvoAdapterItem* a = manager()->Adapter(index);
    // The old value is restored afterwards instead of false, so a caller that is itself loading
    // keeps its protection. The other fill functions with a local "filling" do the same.
    const bool filling = FFilling;
    FFilling = true;
    edAdapterIP->setText(a->IP());
    edAdapterMask->setText(a->Mask());
    edAdapterGateway->setText(a->Gateway);
    cbAdapterDHCP->setChecked(a->DHCP);
    cbAdapterActive->setChecked(a->Active);
    // An adapter of type LAN cannot be switched off or on from here.
    cbAdapterActive->setEnabled(a->AdapterType != QLatin1String("LAN"));
    FFilling = filling;
    // Emptied before the busy test: if the query is skipped, the field is blank and does not show
    // the previous adapter's status.
    memoAdapters->clear();
    if (FBusy)
        return;
    FBusy = true;
    // The number in the command is the manager's adapter index. In the example with a skipped WAN
    // adapter, list row 1 asks for DEVice2.
    const QString status = manager()->Send(QStringLiteral("SYSTem:COMMunicate:NETwork:DEVice%1:STATus?").arg(index));
    const QString connected
        = manager()->Send(QStringLiteral("SYSTem:COMMunicate:NETwork:DEVice%1:CONNected?").arg(index));
    FBusy = false;
    memoAdapters->setPlainText(QStringLiteral("Status:\n%1\nVerbunden=%2").arg(status, connected));
}

// The gateway of an adapter may be edited only while both modem and VLAN are off; if either is on,
// the field is locked and the explanation appears. Both switches are on other tabs, so it is
// enough that pageChanged calls this on entering the adapter tab.
void TFormSetupDeviceSettings::applyGatewayRule()
{
    TNuvoDeviceManager* m = manager();
    if (!m)
        return;
    const bool allowed = !m->WANEnable() && !m->VLANEnabled();
    edAdapterGateway->setEnabled(allowed);
    lbAdapterNotAllowed->setVisible(!allowed);
}

// Has no FFilling handling of its own and relies on FillForm: filling the combo box and setting
// the ID send signals that would otherwise change the manager's VLAN values.
void TFormSetupDeviceSettings::fillVLAN()
{
    TNuvoDeviceManager* m = manager();
    if (!m->VLANSupported())
        return;
    cbVLANAdapter->clear();
    int selected = -1;
    for (int i = 0; i < m->Adapters()->Count(); ++i) {
        TNuvoAdapterItem* a = m->Adapter(i);
        if (a->AdapterType.compare(QLatin1String("WAN"), Qt::CaseInsensitive) == 0)
            continue;
        cbVLANAdapter->addItem(a->AdapterName);
        // Counted in combo box rows, not manager indexes, because WAN adapters are skipped here
        // too. If no adapter has the stored name, the selection stays at -1 and the name in the
        // manager is left untouched.
        if (a->AdapterName.compare(m->VLANDev(), Qt::CaseInsensitive) == 0)
            selected = cbVLANAdapter->count() - 1;
    }
    cbVLANAdapter->setCurrentIndex(selected);
    cbVLANEnabled->setChecked(m->VLANEnabled());
    edVlanNetmask->setText(m->VLANNetmask());
    edVlanIpAddr->setText(m->VLANIP());
    edVlanGateway->setText(m->VLANGateway());
    spVlanID->setValue(m->VLANID());
    // Set explicitly because toggled stays silent when the check box already had the right state,
    // for instance off on the first load.
    for (QWidget* w :
        std::initializer_list<QWidget*> { edVlanNetmask, edVlanIpAddr, edVlanGateway, spVlanID, cbVLANAdapter })
        w->setEnabled(m->VLANEnabled());
}

// Creates all rows empty first and then sets their texts with the function that also serves later
// edits, so the format is defined in one place. The first network is shown by a direct call, since
// the list's own handler is silent during loading.
void TFormSetupDeviceSettings::fillWLAN()
{
    TNuvoDeviceManager* m = manager();
    lbwlan->clear();
    for (int i = 0; i < m->WLANList()->Count(); ++i)
        lbwlan->addItem(QString());
    for (int i = 0; i < m->WLANList()->Count(); ++i)
        setWlanEntryText(i);
    if (lbwlan->count() > 0) {
        lbwlan->setCurrentRow(0);
        showWlanEntry(0);
    }
}

// The row must exist in both the list widget and the manager; the item is used without a test.
void TFormSetupDeviceSettings::setWlanEntryText(int entry)
{
    TNuvoWLANItem* w = manager()->WLAN(entry);
    lbwlan->item(entry)->setText(QStringLiteral("%1 (%2)").arg(w->SSID, w->Encryption));
}

// Loads the fields of one network. An encryption name that is not in the combo box gives index -1,
// an empty selection, and the item keeps its own text until the user picks another.
void TFormSetupDeviceSettings::showWlanEntry(int entry)
{
    if (!manager() || entry < 0 || entry >= manager()->WLANList()->Count())
        return;
    TNuvoWLANItem* w = manager()->WLAN(entry);
    const bool filling = FFilling;
    FFilling = true;
    cbwlanEncryption->setCurrentIndex(
        cbwlanEncryption->findText(w->Encryption, Qt::MatchExactly | Qt::MatchCaseSensitive));
    edwlanssid->setText(w->SSID);
    edwlanPassword->setText(w->Password);
    cbwlanHidden->setChecked(w->Hidden);
    FFilling = filling;
}

// Appends the network to the manager first and then to the list, since the row text is read from
// the manager's item. "<SSID>" is a visible placeholder to be replaced by the user.
void TFormSetupDeviceSettings::AddWlan()
{
    TNuvoDeviceManager* m = manager();
    if (!m)
        return;
    auto* w = static_cast<TNuvoWLANItem*>(m->WLANList()->Add());
    w->SSID = QStringLiteral("<SSID>");
    w->Encryption = QStringLiteral("WPA2");
    w->Password.clear();
    // Keeps the new selection from loading the fields through the signal; the call after the flag
    // is cleared does it once.
    FFilling = true;
    lbwlan->addItem(QString());
    setWlanEntryText(lbwlan->count() - 1);
    lbwlan->setCurrentRow(lbwlan->count() - 1);
    FFilling = false;
    showWlanEntry(lbwlan->count() - 1);
    SetModified(true);
}

// Removes the network from the manager and the list at the same row, so the remaining rows still
// match their indexes.
void TFormSetupDeviceSettings::DeleteWlan()
{
    TNuvoDeviceManager* m = manager();
    const int row = lbwlan->currentRow();
    if (!m || row < 0 || row >= m->WLANList()->Count())
        return;
    m->WLANList()->Delete(row);
    // Taking the current row out makes the list choose another one and send a signal, which must
    // not load fields half way through the change.
    FFilling = true;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete lbwlan->takeItem(row);
    if (lbwlan->count() == 0) {
        edwlanssid->clear();
        edwlanPassword->clear();
        cbwlanEncryption->setCurrentIndex(0);
        FFilling = false;
    } else {
        // Whatever row was deleted, the first one is selected and shown next.
        lbwlan->setCurrentRow(0);
        FFilling = false;
        showWlanEntry(0);
    }
    SetModified(true);
}

// Called by FillForm and by the refresh button, so it sets FFilling itself. The access fields are
// locked while the modem is reported as not available, and a note explains why.
void TFormSetupDeviceSettings::fillModem()
{
    TNuvoDeviceManager* m = manager();
    const bool available = m->WANAVAILable();
    lbModemStarting->setVisible(!available);
    for (QWidget* w :
        std::initializer_list<QWidget*> { cbWANEnable, edWANAPN, edWANPhone, edWANUsername, edWANPassword })
        w->setEnabled(available);
    const bool filling = FFilling;
    FFilling = true;
    edWANAPN->setText(m->WANAPN());
    edWANPhone->setText(m->WANPhone());
    edWANUsername->setText(m->WANUsername());
    edWANPassword->setText(m->WANPassword());
    cbWANEnable->setChecked(m->WANEnable());
    FFilling = filling;
    // group() made the box with this form layout the parent of the field, so the layout can be
    // reached from there without a member of its own.
    auto* form = static_cast<QFormLayout*>(edWANAPN->parentWidget()->layout());
    // User name, password and phone number are offered up to major version 10; from 11 on only the
    // APN row and the switch remain.
    const bool oldRows = m->MajorVersion() <= 10;
    form->setRowVisible(edWANUsername, oldRows);
    form->setRowVisible(edWANPassword, oldRows);
    form->setRowVisible(edWANPhone, oldRows);
    const TNuvoWanStatusInfos* s = m->WANStatus();
    gbModemStatus->setVisible(s->Available);
    // The fields are filled only when the status is valid; otherwise the group is hidden and may
    // keep older texts.
    if (s->Available) {
        auto set = [this](const char* name, const QString& v) {
            gbModemStatus->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(v);
        };
        set("Verbunden:", yesNo(s->Connected));
        set("Network:", s->NetworkType);
        set("Level:", s->Level);
        set("RSSI:", QStringLiteral("%1 dBm").arg(s->RSSI));
        set("Cell ID:", QString::number(s->CellID));
        set("Lac:", QString::number(s->Lac));
        set("MCC:", QString::number(s->MCC));
        set("MNC:", QString::number(s->MNC));
        set("ICCID:", s->ICCID);
    }
}

void TFormSetupDeviceSettings::fillInternet()
{
    const TNuvoDeviceSSHInfo* s = manager()->SSHInfo();
    edServiceHost->setText(s->Host);
    edServicePort->setText(QString::number(s->Port));
    edSSHKEy->setText(s->Key);
    btRequestService->setEnabled(!s->Status);
}

// Below major version 6 the source cannot be chosen: both groups are disabled, "no
// synchronisation" is shown and the PC time may be written. From version 6 on the values come from
// the manager's clock. Relies on FillForm's FFilling flag, because setting the interval sends
// valueChanged.
void TFormSetupDeviceSettings::fillTime()
{
    TNuvoDeviceManager* m = manager();
    if (m->MajorVersion() < 6) {
        cbClockSource->setCurrentIndex(0);
        gbClockSource->setEnabled(false);
        gbNTP->setEnabled(false);
        btSetPCTime->setEnabled(true);
        return;
    }
    gbClockSource->setEnabled(true);
    gbNTP->setEnabled(true);
    const TNuvoClockType source = m->Clock()->Source();
    cbClockSource->setCurrentIndex(cbClockSource->findData(int(source)));
    edNTPInterval->setValue(m->Clock()->NTPInterval());
    edNTPHost->setText(m->Clock()->NTPHostname());
    gbNTP->setVisible(source == qzDevices::sctNTP);
    btSetPCTime->setEnabled(source == qzDevices::sctNone);
}

// Also decides whether the tab is visible. It runs from FillForm and, while the tab is open, from
// ntpTick, which is why it sets and restores FFilling on its own.
void TFormSetupDeviceSettings::fillNTPServer()
{
    TNuvoDeviceManager* m = manager();
    setTabShown("tsNTPServer", m->NTPServerSupported());
    if (!m->NTPServerSupported())
        return;
    const bool filling = FFilling;
    FFilling = true;
    lbNTPServerStatus->setText(m->NTPServerStatusText());
    cbNTPServerActive->setChecked(m->NTPServerActive());
    lbNTPServerSync->setText(yesNo(m->NTPServerStatus()));
    FFilling = filling;
}

// Relies on FFilling being set by FillForm, since setting the channel sends valueChanged. The
// fields are enabled according to the stored switch even if the check box did not change.
void TFormSetupDeviceSettings::fillHotSpot()
{
    const TNuvoHotSpot* h = manager()->HotSpotConfig();
    edHotSpotActive->setChecked(h->Active);
    edHotSpotChannel->setValue(h->Channel);
    edHotSpotSSID->setText(h->SSID);
    edHotSpotPassword->setText(h->Password);
    edHotSpotChannel->setEnabled(h->Active);
    edHotSpotSSID->setEnabled(h->Active);
    edHotSpotPassword->setEnabled(h->Active);
}

// Rebuilds the list after loading, adding and deleting. Items marked DELETED stay in the manager
// but get no row: if item 0 of three is deleted, the rows read "Cloud-Service 1" and
// "Cloud-Service 2" and FCloudIndex holds 1 and 2.
void TFormSetupDeviceSettings::fillCloud()
{
    TNuvoDeviceManager* m = manager();
    const bool filling = FFilling;
    FFilling = true;
    tlCloudServer->clear();
    FCloudIndex.clear();
    for (int i = 0; i < m->CloudItems()->Count(); ++i) {
        if (m->CloudItems()->Items(i)->Status() == qzDevices::DELETED)
            continue;
        new QTreeWidgetItem(tlCloudServer, { qz::_("Cloud-Service %1").arg(i) });
        FCloudIndex.push_back(i);
    }
    // Only the unit in the caption changes with the version; the number is passed on without
    // conversion.
    lbServerIntervall->setText(m->MajorVersion() > 13 ? qz::_("Zyklusdauer für Life-Signal in Sekunden")
                                                      : qz::_("Zyklusdauer für Life-Signal in Minuten"));
    if (tlCloudServer->topLevelItemCount() > 0)
        tlCloudServer->setCurrentItem(tlCloudServer->topLevelItem(0));
    FFilling = filling;
    // Called directly because the selection above was made under FFilling. With an empty list it
    // clears and locks the fields.
    showCloudEntry();
}

// Shows the selected server, or empty locked fields when there is none.
void TFormSetupDeviceSettings::showCloudEntry()
{
    QTreeWidgetItem* it = tlCloudServer->currentItem();
    const int entry = it ? tlCloudServer->indexOfTopLevelItem(it) : -1;
    const bool filling = FFilling;
    FFilling = true;
    if (!manager() || entry < 0 || entry >= int(FCloudIndex.size())) {
        edServerIntervall->setValue(kCloudIntervalMin);
        edInternetServer->clear();
        tbServerStatus->clear();
        edServerIntervall->setReadOnly(true);
        edInternetServer->setReadOnly(true);
    } else {
        TNuvoCloudItem* c = manager()->CloudItems()->Items(FCloudIndex[size_t(entry)]);
        edServerIntervall->setValue(c->Interval());
        edInternetServer->setText(c->ServerURL().trimmed());
        // Shows the enum key of the status, such as ADDED or DELETED, so the text follows the enum
        // and is not translated.
        tbServerStatus->setText(
            QString::fromLatin1(QMetaEnum::fromType<qzDevices::ECloudItemStatus>().valueToKey(c->Status())));
        // Only entries created in this form and still marked ADDED can be edited; any other status
        // makes both fields read-only.
        const bool editable = c->Status() == qzDevices::ADDED;
        edServerIntervall->setReadOnly(!editable);
        edInternetServer->setReadOnly(!editable);
    }
    FFilling = filling;
}

// The new item goes into the manager as ADDED, which makes it editable, and the list is rebuilt
// from there. After the rebuild the first row is selected, which need not be the new one.
void TFormSetupDeviceSettings::AddCloudServer()
{
    TNuvoDeviceManager* m = manager();
    if (!m)
        return;
    auto item = std::make_unique<TNuvoCloudItem>();
    item->SetStatus(qzDevices::ADDED);
    m->CloudItems()->Add(std::move(item));
    fillCloud();
    SetModified(true);
}

// Marks the item instead of removing it, so the manager's indexes do not shift and the deletion
// stays recorded in its status.
void TFormSetupDeviceSettings::DeleteCloudServer()
{
    QTreeWidgetItem* it = tlCloudServer->currentItem();
    const int entry = it ? tlCloudServer->indexOfTopLevelItem(it) : -1;
    if (!manager() || entry < 0 || entry >= int(FCloudIndex.size()))
        return;
    manager()->CloudItems()->Items(FCloudIndex[size_t(entry)])->SetStatus(qzDevices::DELETED);
    fillCloud();
    SetModified(true);
}

// ---- pages and timers ----

void TFormSetupDeviceSettings::pageChanged(int index)
{
    QWidget* entered = pcPages->widget(index);
    QWidget* left = FShownTab >= 0 ? pcPages->widget(FShownTab) : nullptr;
    // The tab just left is taken from FShownTab before this line overwrites it, because
    // currentChanged reports only the new index.
    FShownTab = index;
    // Tested on entry only: the timers query the device, so they are not started for one that is
    // not connected.
    const bool connected = device() && device()->Connected();
    if (left == Tab("tsTime"))
        TimerClock->stop();
    if (left == Tab("tsNTPServer"))
        TimerNTPServer->stop();
    if (entered == Tab("tsTime") && connected)
        TimerClock->start();
    if (entered == Tab("tsNTPServer") && connected)
        TimerNTPServer->start();
    // Modem or VLAN may have been switched on another tab since the last visit.
    if (entered == Tab("tsAdapters"))
        applyGatewayRule();
}

// Refreshes the diagnosis once a second. A tick that arrives while a query is running is dropped
// and the next one tries again. Synchronisation and status are asked for from major version 6 on,
// the same limit as in fillTime.
void TFormSetupDeviceSettings::clockTick()
{
    TNuvoDeviceManager* m = manager();
    if (!m || FBusy)
        return;
    FBusy = true;
    lbPCTime->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    lbDeviceTime->setText(m->Clock()->Date() + QLatin1Char(' ') + m->Clock()->Time());
    if (m->MajorVersion() > 5) {
        lbClockSync->setText(yesNo(m->Clock()->GetSync()));
        lbClockStatus->setText(m->Clock()->GetStatus());
    }
    FBusy = false;
}

// Asks the device for the NTP state and reloads the tab only if the answer arrived; after a failed
// query the last shown state remains.
void TFormSetupDeviceSettings::ntpTick()
{
    TNuvoDeviceManager* m = manager();
    if (!m || FBusy || !m->NTPServerSupported())
        return;
    FBusy = true;
    const bool ok = m->GetNTPServerStatus();
    FBusy = false;
    if (ok)
        fillNTPServer();
}

// ---- reading and writing ----

void TFormSetupDeviceSettings::ReadForm()
{
    // The name and comment rows write through their setters as they are edited.
}

// The login is kept in the global settings and not in the device configuration, so it is added
// after the base class has read successfully. The serial number is the key. If no complete login
// comes back, fillInfo puts in the default one when it next runs.
bool TFormSetupDeviceSettings::ReadConfig()
{
    const bool result = TBaseSettingsForm::ReadConfig();
    if (result && device()) {
        TvrkPasswords* logins = GlobalSettings()->DeviceLogins();
        device()->SetUsername(logins->Username(device()->Serialnumber()));
        device()->SetPassword(logins->Password(device()->Serialnumber()));
    }
    return result;
}

// Counterpart of ReadConfig: after a successful write the login in use is stored under the serial
// number. If writing fails, the stored login is not touched.
bool TFormSetupDeviceSettings::WriteConfig()
{
    const bool result = TBaseSettingsForm::WriteConfig();
    if (result && device()) {
        TvrkPasswords* logins = GlobalSettings()->DeviceLogins();
        logins->SetUsername(device()->Serialnumber(), device()->Username());
        logins->SetPassword(device()->Serialnumber(), device()->Password());
    }
    return result;
}
