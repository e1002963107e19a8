/*
 * Builds the settings form of the CAN logger app and moves values between its controls and the
 * app's buses. FillForm sets FFilling, lists the buses and shows the first through busClicked and
 * showBus; while the flag is set, handle() drops what the controls signal. Later a user edit
 * passes through handle() to busEdited or a handler of its own, which writes straight into the
 * selected bus or the app and marks the form. FSelectedBusIndex says which bus edits go to,
 * FShownBus which one is on display; both are cleared before the bus list is rebuilt.
 */
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettings.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzOBDEditor.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr const char* kContext = "FormSetupRidEde";

// The number becomes the item data of the combo box: showBus finds the entry by it and the
// "cbBitrate" row of BusBindings writes it to the bus. The caption is for display, so it can be
// reworded without touching the stored rate.
const std::pair<const char*, uint> kBitRates[]
    = { { "10 kbits/s", 10000 }, { "20 kbits/s", 20000 }, { "50 kbits/s", 50000 }, { "125 kbits/s", 125000 },
          { "250 kbits/s", 250000 }, { "500 kbits/s", 500000 }, { "1 Mbits/s", 1000000 } };

} // namespace

// The error label sits above the tabs and stays hidden here; ReadConfig hands it to
// readShowingError. The device page is built first and is therefore the page at index 0 that the
// form opens with.
TFormSetupRidEde::TFormSetupRidEde(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
    , FDBCFile(std::make_unique<TDbcFile>())
{
    setObjectName(QStringLiteral("FormSetupRidEde"));
    auto* v = new QVBoxLayout(this);
    FReadError = new QLabel;
    FReadError->setObjectName(QStringLiteral("lbReadError"));
    FReadError->setStyleSheet(QStringLiteral("color: #b00020;"));
    FReadError->setWordWrap(true);
    FReadError->hide();
    v->addWidget(FReadError);
    FPages = new QTabWidget;
    FPages->setObjectName(QStringLiteral("pcMain"));
    v->addWidget(FPages);
    buildDevicePage();
    buildInternetPage();
    QWidget* diag = addPage("tsDiagnose", qz::_("Diagnose"));
    FGps = new qz::apps::GpsDiagnosis;
    (new QVBoxLayout(diag))->addWidget(FGps);
    FPages->setCurrentIndex(0);
}

// Takes back the two callbacks set by installRestartHandlers, since the app object can outlive the
// form. Nothing is done if there is no app any more or it is of another type.
TFormSetupRidEde::~TFormSetupRidEde()
{
    if (auto* app = App() ? qobject_cast<TNuvoRidEdeApp*>(App()->SettingsObject()) : nullptr) {
        app->OnAppRestartStart = nullptr;
        app->OnAppRestartEnd = nullptr;
    }
}

// The object name is the key by which setPageVisible and PageVisible find the page later, so a
// renamed page has to be renamed in those calls too. addBusPage works the same way for the inner
// tabs of a bus.
QWidget* TFormSetupRidEde::addPage(const char* objectName, const QString& caption)
{
    return qz::apps::addNamedPage(FPages, objectName, caption);
}

QWidget* TFormSetupRidEde::addBusPage(const char* objectName, const QString& caption)
{
    return qz::apps::addNamedPage(FBusPages, objectName, caption);
}

void TFormSetupRidEde::setPageVisible(const char* objectName, bool visible)
{
    qz::apps::setNamedPageVisible(FPages, QLatin1String(objectName), visible);
}

void TFormSetupRidEde::setBusPageVisible(const char* objectName, bool visible)
{
    qz::apps::setNamedPageVisible(FBusPages, QLatin1String(objectName), visible);
}

bool TFormSetupRidEde::PageVisible(const QString& objectName) const
{
    return qz::apps::namedPageVisible(FPages, objectName);
}

bool TFormSetupRidEde::BusPageVisible(const QString& objectName) const
{
    return qz::apps::namedPageVisible(FBusPages, objectName);
}

void TFormSetupRidEde::edited()
{
    if (!FFilling)
        SetModified(true);
}

// Entry point for user edits. While the form is being filled, the controls signal their new values
// too, and writing these back would store values from a half-filled form and mark it as modified;
// the call is dropped then.
void TFormSetupRidEde::handle(const std::function<void()>& fn)
{
    if (FFilling)
        return;
    qz::guarded(QString::fromLatin1(kContext), fn);
}

// --- building

void TFormSetupRidEde::buildDevicePage()
{
    QWidget* page = addPage("tsDevice", qz::_("Geräteeinstellungen"));
    auto* v = new QVBoxLayout(page);
    auto* split = new QSplitter;
    v->addWidget(split, 1);
    auto* busGroup = new QGroupBox(qz::_("CAN - Knoten auf Gerät"));
    FBusList = new QListWidget;
    FBusList->setObjectName(QStringLiteral("tlCanBus"));
    (new QVBoxLayout(busGroup))->addWidget(FBusList);
    split->addWidget(busGroup);
    // Calls qz::guarded directly and not handle(), because busClicked saves, sets and restores
    // FFilling itself.
    connect(FBusList, &QListWidget::currentRowChanged, this,
        [this](int) { qz::guarded(QString::fromLatin1(kContext), [this] { busClicked(); }); });
    FBusPages = new QTabWidget;
    FBusPages->setObjectName(QStringLiteral("pcBus"));
    split->addWidget(FBusPages);
    split->setStretchFactor(1, 1);
    split->setSizes({ 160, 640 });

    FSettingsLayoutPage = addBusPage("tsSettings", qz::_("Einstellungen"));
    buildSettingsPage(FSettingsLayoutPage);

    QWidget* dbcPage = addBusPage("tsDbc", qz::_("Aktive DBC-Konfiguration auf Gerät"));
    FDbcEditor = new TFrmDbcEditor(dbcPage);
    // Resets the window type, so that the editor is laid out as a child inside the tab page and
    // does not open as a window of its own.
    FDbcEditor->setWindowFlags(Qt::Widget);
    auto* dbcLayout = new QVBoxLayout(dbcPage);
    dbcLayout->setContentsMargins(0, 0, 0, 0);
    dbcLayout->addWidget(FDbcEditor);
    FDbcEditor->SetEmbeddedMode(true);
    // The QPointer turns null when the form is destroyed, so a notification that comes later does
    // nothing.
    FDbcEditor->SetDbcUploadNotify([self = QPointer<TFormSetupRidEde>(this)](const QString& path) {
        if (self)
            qz::guarded(QString::fromLatin1(kContext), [&] { self->DoDbcUpload(path); });
    });

    QWidget* heartbeatPage = addBusPage("tsHeartbeat", qz::_("Heartbeat-Botschaft"));
    buildHeartbeatPage(heartbeatPage);

    QWidget* obdPage = addBusPage("tsObd", qz::_("OBD2 - Signalliste"));
    FOBDEditor = new TFormOBDEditor(obdPage);
    auto* obdLayout = new QVBoxLayout(obdPage);
    obdLayout->setContentsMargins(0, 0, 0, 0);
    obdLayout->addWidget(FOBDEditor);
    FOBDEditor->OnConfigChanged
        = [this](QObject* sender) { qz::guarded(QString::fromLatin1(kContext), [&] { OBDConfigChanged(sender); }); };

    gbGlobal = new QGroupBox(qz::_("Globale Einstellungen"));
    gbGlobal->setObjectName(QStringLiteral("gbGlobal"));
    auto* g = new QFormLayout(gbGlobal);
    cbSaveAscToOneFile = new QCheckBox(qz::_("Alle CAN-Botschaften in eine ASC/Binär - Datei speichern. Das "
                                             "Log-Format wird bei allen Knoten automatisch auf ASCII- oder Binär-Modus "
                                             "gesetzt! "));
    cbSaveAscToOneFile->setObjectName(QStringLiteral("cbSaveAscToOneFile"));
    edGlobalFileSize = new QDoubleSpinBox;
    edGlobalFileSize->setObjectName(QStringLiteral("edGlobalFileSize"));
    edGlobalFileSize->setDecimals(1);
    edGlobalFileSize->setRange(0.1, 100000);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(edGlobalFileSize);
    sizeRow->addWidget(new QLabel(qz::_("(in Megabyte)")));
    sizeRow->addStretch();
    g->addRow(cbSaveAscToOneFile);
    g->addRow(qz::_("Dateigrösse Messdatei:"), sizeRow);
    v->addWidget(gbGlobal);
    // FillForm sets this box too. handle() drops that signal; otherwise oneFileChanged would run
    // and call FillForm again from inside the fill.
    connect(cbSaveAscToOneFile, &QCheckBox::toggled, this, [this](bool) { handle([this] { oneFileChanged(); }); });
    connect(edGlobalFileSize, &QDoubleSpinBox::valueChanged, this,
        [this](double) { handle([this] { globalFileSizeChanged(); }); });
}

void TFormSetupRidEde::buildSettingsPage(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    FSettingsGroup = new QGroupBox(qz::_("Einstellungen"));
    FSettingsGroup->setObjectName(QStringLiteral("gbSettings"));
    outer->addWidget(FSettingsGroup);
    auto* form = new QFormLayout(FSettingsGroup);
    cbBitrate = new QComboBox;
    // Editable with a read-only line edit: the user can still just pick from the list, but showBus
    // can put a bit rate into the field that is not in the list.
    cbBitrate->setEditable(true);
    cbBitrate->lineEdit()->setReadOnly(true);
    for (const auto& [caption, value] : kBitRates)
        cbBitrate->addItem(QString::fromLatin1(caption), value);
    // Starts with the DBC entry alone; showBus appends binary and OBD2 for a V2 app. The positions
    // 0, 1 and 2 are used as numbers in selectFormat and formatChanged, so the order of the
    // entries must not change.
    cbLogFormat = new QComboBox;
    cbLogFormat->addItem(qz::_("DBC - Modus"));
    cbListenOnlyMode = new QCheckBox(qz::_("Listen-Only Modus aktiv"));
    rbSaveFileSize = new QRadioButton(qz::_("Speichern abhängig von Dateigrösse"));
    rbSaveTime = new QRadioButton(qz::_("Speicherintervall in Minuten"));
    edFileSize = new QDoubleSpinBox;
    edFileSize->setDecimals(1);
    edFileSize->setRange(0.1, 100000);
    tbSplitTime = new QLineEdit;
    edBurstduration = new QSpinBox;
    edBurstduration->setRange(0, 1000000);
    form->addRow(qz::_("Bitrate:"), cbBitrate);
    form->addRow(qz::_("Log-Format:"), cbLogFormat);
    form->addRow(cbListenOnlyMode);
    form->addRow(rbSaveFileSize);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(edFileSize);
    sizeRow->addWidget(new QLabel(qz::_("(Megabyte)")));
    sizeRow->addStretch();
    lbFileSize = new QLabel(qz::_("Dateigrösse einer Messdatei:"));
    form->addRow(lbFileSize, sizeRow);
    form->addRow(rbSaveTime);
    lbSplitTime = new QLabel(qz::_("Zeitintervall:"));
    form->addRow(lbSplitTime, tbSplitTime);
    FBurstRow = new QWidget;
    auto* burstRow = new QHBoxLayout(FBurstRow);
    burstRow->setContentsMargins(0, 0, 0, 0);
    burstRow->addWidget(edBurstduration);
    burstRow->addWidget(new QLabel(QStringLiteral("ms")));
    burstRow->addStretch();
    lbBurst = new QLabel(qz::_("Burstduration:"));
    form->addRow(lbBurst, FBurstRow);

    gbMore = new QGroupBox(qz::_("Weitere Einstellungen"));
    auto* more = new QVBoxLayout(gbMore);
    cbSaveGPSData = new QCheckBox(qz::_("GPS-Daten in Messdaten speichern?"));
    cbDigitalInputs = new QCheckBox(qz::_("Digitale Eingänge in Messdaten speichern?"));
    more->addWidget(cbSaveGPSData);
    more->addWidget(cbDigitalInputs);
    outer->addWidget(gbMore);

    gbPT100 = new QGroupBox(qz::_("PT100 - Sensor"));
    auto* pt = new QFormLayout(gbPT100);
    cbPT100TempActiv = new QCheckBox(qz::_("Temperaturdaten erfassen?"));
    tbTempChannelName = new QLineEdit;
    pt->addRow(cbPT100TempActiv);
    pt->addRow(qz::_("Kanalname:"), tbTempChannelName);
    outer->addWidget(gbPT100);

    gbOBD = new QGroupBox(qz::_("OBD2 - Einstellungen"));
    auto* obd = new QFormLayout(gbOBD);
    spinOBDFreq = new QSpinBox;
    spinOBDFreq->setRange(10, 10000);
    spinOBDFreq->setValue(100);
    auto* freqRow = new QHBoxLayout;
    freqRow->addWidget(spinOBDFreq);
    freqRow->addWidget(new QLabel(QStringLiteral("ms")));
    freqRow->addStretch();
    cbOBDExtendingAddressing = new QCheckBox(qz::_("Extended - Addressing aktivieren"));
    obd->addRow(qz::_("Abfrage-Frequenz:"), freqRow);
    obd->addRow(cbOBDExtendingAddressing);
    outer->addWidget(gbOBD);
    outer->addStretch();

    const std::pair<QWidget*, const char*> names[] = { { cbBitrate, "cbBitrate" }, { cbLogFormat, "cbLogFormat" },
        { cbListenOnlyMode, "cbListenOnlyMode" }, { rbSaveFileSize, "rbSaveFileSize" }, { rbSaveTime, "rbSaveTime" },
        { edFileSize, "edFileSize" }, { tbSplitTime, "tbSplitTime" }, { edBurstduration, "edBurstduration" },
        { cbSaveGPSData, "cbSaveGPSData" }, { cbDigitalInputs, "cbDigitalInputs" },
        { cbPT100TempActiv, "cbPT100TempActiv" }, { tbTempChannelName, "tbTempChannelName" },
        { spinOBDFreq, "spinOBDFreq" }, { cbOBDExtendingAddressing, "cbOBDExtendingAddressing" }, { gbMore, "gbMore" },
        { gbPT100, "gbPT100" }, { gbOBD, "gbOBD" } };
    for (const auto& [w, name] : names)
        w->setObjectName(QString::fromLatin1(name));

    // Makes a slot that ignores the signal's arguments and passes the control's name to busEdited.
    // The name must match a row in BusBindings, or the edit is silently ignored. Just the pointer
    // is captured, which is fine for string literals because they last as long as the program.
    const auto bind = [this](const char* control) { return [this, control](auto&&...) { busEdited(control); }; };
    // Connected after the items and start values are set: adding the first item to a combo box
    // already changes its index, and nothing should react to that.
    connect(cbBitrate, &QComboBox::currentIndexChanged, this, bind("cbBitrate"));
    connect(cbLogFormat, &QComboBox::currentIndexChanged, this,
        [this](int index) { handle([this, index] { formatChanged(index); }); });
    connect(cbListenOnlyMode, &QCheckBox::toggled, this, bind("cbListenOnlyMode"));
    // Switching between the two radio buttons makes both signal, one with false and one with true.
    // Just the one that was switched on is acted upon, so a switch leads to a single
    // splitModeChanged call.
    connect(rbSaveFileSize, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            handle([this] { splitModeChanged(true); });
    });
    connect(rbSaveTime, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            handle([this] { splitModeChanged(false); });
    });
    connect(edFileSize, &QDoubleSpinBox::valueChanged, this, bind("edFileSize"));
    // Text fields use textEdited, which setText does not trigger, so showing a stored value cannot
    // write it back.
    connect(tbSplitTime, &QLineEdit::textEdited, this, bind("tbSplitTime"));
    connect(edBurstduration, &QSpinBox::valueChanged, this, bind("edBurstduration"));
    connect(cbSaveGPSData, &QCheckBox::toggled, this, bind("cbSaveGPSData"));
    connect(cbDigitalInputs, &QCheckBox::toggled, this, bind("cbDigitalInputs"));
    connect(cbPT100TempActiv, &QCheckBox::toggled, this, bind("cbPT100TempActiv"));
    connect(tbTempChannelName, &QLineEdit::textEdited, this, bind("tbTempChannelName"));
    connect(spinOBDFreq, &QSpinBox::valueChanged, this, bind("spinOBDFreq"));
    connect(cbOBDExtendingAddressing, &QCheckBox::toggled, this, bind("cbOBDExtendingAddressing"));
}

void TFormSetupRidEde::buildHeartbeatPage(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    gbHeartbeat = new QGroupBox(qz::_("Reiz-Botschaft"));
    gbHeartbeat->setObjectName(QStringLiteral("gbHeartbeat"));
    outer->addWidget(gbHeartbeat);
    outer->addStretch();
    auto* form = new QFormLayout(gbHeartbeat);
    cbSendHearbeat = new QCheckBox(qz::_("Zyklisches Senden aktivieren?"));
    cbSendHearbeat->setObjectName(QStringLiteral("cbSendHearbeat"));
    tbHeartBeatMsgID = new QLineEdit;
    tbHeartBeatMsgID->setObjectName(QStringLiteral("tbHeartBeatMsgID"));
    edHearbeatByteCount = new QSpinBox;
    edHearbeatByteCount->setObjectName(QStringLiteral("edHearbeatByteCount"));
    edHearbeatByteCount->setRange(1, 8);
    auto* bytes = new QHBoxLayout;
    // The byte fields bypass the BusBindings table, since WriteHeartbeatByte needs the index k
    // besides the form and the bus. As in the table, nullopt and false leave the form unmarked.
    for (int k = 0; k < 8; ++k) {
        tbHearbeatByte[k] = new QLineEdit;
        tbHearbeatByte[k]->setObjectName(QStringLiteral("tbHearbeatByte%1").arg(k));
        tbHearbeatByte[k]->setMaximumWidth(40);
        bytes->addWidget(tbHearbeatByte[k]);
        connect(tbHearbeatByte[k], &QLineEdit::textEdited, this, [this, k](const QString&) {
            handle([this, k] {
                TNuvoCANBus* bus = SelectedBus();
                if (!bus)
                    return;
                const std::optional<bool> differs = TFormSetupRidEde::WriteHeartbeatByte(*this, *bus, k);
                if (differs && *differs)
                    SetModified(true);
            });
        });
    }
    bytes->addStretch();
    form->addRow(cbSendHearbeat);
    form->addRow(qz::_("Message-ID (Hex):"), tbHeartBeatMsgID);
    form->addRow(qz::_("DLC:"), edHearbeatByteCount);
    form->addRow(qz::_("Bytes (Hex):"), bytes);
    connect(cbSendHearbeat, &QCheckBox::toggled, this, [this](bool) {
        busEdited("cbSendHearbeat");
        heartbeatEnables();
    });
    // The write has to come first, because heartbeatEnables takes the count from the bus. Going
    // from 4 to 6 bytes with sending on, the reverse order would still use 4 and leave fields 4
    // and 5 disabled.
    connect(edHearbeatByteCount, &QSpinBox::valueChanged, this, [this](int) {
        busEdited("edHearbeatByteCount");
        heartbeatEnables();
    });
    connect(tbHeartBeatMsgID, &QLineEdit::textEdited, this, [this](const QString&) { busEdited("tbHeartBeatMsgID"); });
}

void TFormSetupRidEde::buildInternetPage()
{
    QWidget* page = addPage("tsInternet", qz::_("Internet"));
    auto* outer = new QVBoxLayout(page);
    gbServer = new QGroupBox(qz::_("Serverkommunikation"));
    gbServer->setObjectName(QStringLiteral("gbServer"));
    auto* form = new QFormLayout(gbServer);
    cbServerCommEnable = new QCheckBox(qz::_("Serverkommunikation aktiviert"));
    cbServerCommEnable->setObjectName(QStringLiteral("cbServerCommEnable"));
    edInternetServer = new QLineEdit;
    edInternetServer->setObjectName(QStringLiteral("edInternetServer"));
    edServerIntervall = new QSpinBox;
    edServerIntervall->setObjectName(QStringLiteral("edServerIntervall"));
    edServerIntervall->setRange(0, 1000000);
    form->addRow(cbServerCommEnable);
    form->addRow(qz::_("Server URL oder IP-Adresse"), edInternetServer);
    form->addRow(qz::_("Zyklusdauer für Life-Signal in Minuten"), edServerIntervall);
    outer->addWidget(gbServer);
    outer->addStretch();
    // textChanged also fires for the setText in fillInternet, but handle() drops it there. The
    // address is stored on each user change, while a difference in upper or lower case alone does
    // not mark the form.
    connect(edInternetServer, &QLineEdit::textChanged, this, [this](const QString& text) {
        handle([this, text] {
            TNuvoRidEdeApp* app = GetApp();
            const bool differs = text.compare(app->ServerURL(), Qt::CaseInsensitive) != 0;
            app->SetServerURL(text);
            if (differs)
                SetModified(true);
        });
    });
    connect(edServerIntervall, &QSpinBox::valueChanged, this, [this](int value) {
        handle([this, value] {
            TNuvoRidEdeApp* app = GetApp();
            if (value != app->CommunicationInterval()) {
                app->SetCommunicationInterval(value);
                SetModified(true);
            }
        });
    });
    connect(cbServerCommEnable, &QCheckBox::toggled, this, [this](bool on) {
        handle([this, on] {
            TNuvoRidEdeApp* app = GetApp();
            if (on != app->ServerCommunicationEnable()) {
                app->SetServerCommunicationEnable(on);
                SetModified(true);
            }
        });
    });
}

// --- the app

bool TFormSetupRidEde::acceptsApp(const QObject* app) const
{
    // The cast also accepts classes derived from TNuvoRidEdeApp. GetApp asks this method in
    // addition to its own cast, so an app refused here raises the exception there.
    return qobject_cast<const TNuvoRidEdeApp*>(app) != nullptr;
}

TNuvoRidEdeApp* TFormSetupRidEde::GetApp() const
{
    // A missing app, one of another type and one refused by acceptsApp all end in the exception;
    // the text names the object's class, or "nil" if there is none. Callers can therefore use the
    // result without a null test.
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TNuvoRidEdeApp*>(obj);
    if (!app || !acceptsApp(obj))
        throw qz::Exception(qz::_("INTERN: App soll in %1 gewandelt werden - aber App ist vom Typ %2!")
                                .arg(QString::fromLatin1(appClassName()),
                                    obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

// Returns null instead of throwing, so that edit handlers can simply stop when no bus is selected.
// The index is checked against the current bus count on each call, because the app may hold fewer
// buses than when the row was chosen. Handlers fetch the bus anew for each edit and do not keep
// the pointer, as a read or a restart replaces the buses.
TNuvoCANBus* TFormSetupRidEde::SelectedBus() const
{
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TNuvoRidEdeApp*>(obj);
    if (!app || FSelectedBusIndex < 0 || FSelectedBusIndex >= app->BusCount())
        return nullptr;
    return app->Bus(FSelectedBusIndex);
}

bool TFormSetupRidEde::ReadConfig()
{
    // The read rebuilds the bus list: nothing of the old one is shown any more.
    FSelectedBusIndex = -1;
    // busClicked compares addresses to see whether a bus is already on display. A new bus could be
    // created at the address of an old one and would then be taken for it, so the pointer must not
    // survive the read.
    FShownBus = nullptr;
    const bool ok = qz::apps::readShowingError(FReadError, [this] { return TBaseSettingsForm::ReadConfig(); });
    // After a failed read there is nothing of the user's to save, so the form counts as
    // unmodified.
    if (!ok)
        SetModified(false);
    return ok;
}

void TFormSetupRidEde::installRestartHandlers()
{
    TNuvoRidEdeApp* app = GetApp();
    // Captures nothing of the form, as it just writes to the log.
    app->OnAppRestartStart = [](QObject*) {
        GlobalLogger()->Write(
            qz::_("App wird neugestartet! Der Vorgang kann ein paar Sekunden in Anspruch nehmen."), lml_info);
    };
    // The restart can finish after the form has been closed. The success is logged in any case;
    // the bus list and the message box need the form and are skipped once the pointer is null.
    app->OnAppRestartEnd = [self = QPointer<TFormSetupRidEde>(this)](QObject*) {
        const QString text = qz::_("Die nuvoRIDEde App wurde erfolgreich neugestartet, die Änderungen an den "
                                   "Einstellungen sind nun aktiv.");
        GlobalLogger()->Write(text, lml_info);
        if (!self)
            return;
        qz::guarded(QString::fromLatin1(kContext), [&] {
            // The previous value is put back instead of false, so that a fill already under way
            // stays marked as one when this nested refill ends.
            const bool wasFilling = self->FFilling;
            self->FFilling = true;
            const auto done = qScopeGuard([&] { self->FFilling = wasFilling; });
            self->fillBusList();
            self->restartEnded();
        });
        // Shown after the inner block has restored FFilling, so the flag is not left set while the
        // message box is open.
        qz::prompts().information(self, text);
    };
}

void TFormSetupRidEde::FillForm()
{
    // Called for its exception: with a wrong or missing app the method ends here, before FFilling
    // or any control is touched.
    GetApp();
    FFilling = true;
    // selectFormat sets this again if it meets a bus in ASCII mode during this fill, and the last
    // line turns it into the modified mark. Without the reset, a warning from an earlier fill
    // would mark this one as well.
    FAscWarned = false;
    {
        const auto done = qScopeGuard([this] { FFilling = false; });
        TNuvoRidEdeApp* app = GetApp();
        FGps->setApp(app);
        FGps->refresh();
        // An app edited as a stored configuration has no device to write a DBC file to.
        FDbcEditor->actUpload->setEnabled(app->Device() != nullptr);
        installRestartHandlers();
        fillBusList();
        fillInternet();
        const int count = app->BusCount();
        // True if there is at least one bus and all of them have the flag. With two buses of which
        // one lacks it the result is false, and without a bus it is false too, which also keeps
        // Bus(0) below from being read on an empty list.
        bool oneFile = count > 0;
        for (int i = 0; i < count; ++i)
            oneFile = oneFile && app->Bus(i)->SaveDataOneAsciiFile();
        if (oneFile)
            edGlobalFileSize->setValue(app->Bus(0)->FileSize());
        app->SetOneFileFlag(oneFile);
        cbSaveAscToOneFile->setChecked(oneFile);
        // Comes after the box and the flag have been set from the buses, because for a V3 app it
        // switches both off again.
        if (qobject_cast<TNuvoRidEdeAppV3*>(app))
            applyV3Rules(true);
        gbGlobal->setVisible(hasGlobalSettings() && !qobject_cast<TNuvoRidEdeAppV3*>(app));
        fillMore();
    }
    // A bus stored in the retired ASCII mode was turned to binary while it was shown: that change
    // is the user's to save.
    SetModified(FAscWarned);
}

void TFormSetupRidEde::fillInternet()
{
    TNuvoRidEdeApp* app = GetApp();
    // The tests run from left to right, so the client is not touched without a connection and not
    // asked if it is null. If one of them fails, the page is hidden and its fields keep what they
    // showed before.
    const bool scom
        = app->Connected() && app->SCPIClient() && app->SCPIClient()->NamespaceExists(QStringLiteral("SCOM:__?"));
    setPageVisible("tsInternet", scom);
    if (scom) {
        edServerIntervall->setValue(app->CommunicationInterval());
        edInternetServer->setText(app->ServerURL());
        cbServerCommEnable->setChecked(app->ServerCommunicationEnable());
    }
}

void TFormSetupRidEde::applyV3Rules(bool hideGlobals)
{
    TNuvoRidEdeApp* app = GetApp();
    auto* v3 = qobject_cast<TNuvoRidEdeAppV3*>(app);
    // The one-file flag is kept in the app and in the separate buses, so it is cleared in both
    // places. The form is not marked for these changes.
    app->SetOneFileFlag(false);
    cbSaveAscToOneFile->setChecked(false);
    if (hideGlobals)
        gbGlobal->hide();
    const bool rovik = v3 && v3->DeviceType() == qzCanApps::DevTypeRovik;
    if (rovik)
        cbPT100TempActiv->setChecked(false);
    // The buses are written directly: the check boxes reach just the selected bus, and during a
    // fill their signals are dropped altogether.
    for (int i = 0; i < app->BusCount(); ++i) {
        app->Bus(i)->SetSaveDataOneAsciiFile(false);
        if (rovik)
            app->Bus(i)->SetSavePT100Data(false);
    }
    // Repeats the rule showBus applied to the bus on display: the sensor group is shown in DBC
    // mode unless the device is of the type DevTypeRovik.
    if (TNuvoCANBus* bus = SelectedBus())
        gbPT100->setVisible(!rovik && bus->LogFormat() == qzCanApps::LF_DBC);
}

// --- the bus list and the bus on display

void TFormSetupRidEde::fillBusList()
{
    TNuvoRidEdeApp* app = GetApp();
    // Clearing, adding and selecting would each be able to signal a row change and show a bus in
    // the middle of the rebuild. With the signals blocked, the first bus is shown by the single
    // busClicked call below.
    const QSignalBlocker block(FBusList);
    FBusList->clear();
    FSelectedBusIndex = -1;
    FShownBus = nullptr;
    for (int i = 0; i < app->BusCount(); ++i)
        FBusList->addItem(app->Bus(i)->Name());
    // With no buses the index stays -1, SelectedBus returns null and the bus controls write
    // nothing.
    if (FBusList->count() > 0) {
        FBusList->setCurrentRow(0);
        busClicked();
    }
}

void TFormSetupRidEde::SelectBus(int row)
{
    // Relies on the list's currentRowChanged signal to reach busClicked, so choosing the row that
    // is already current does nothing.
    FBusList->setCurrentRow(row);
}

void TFormSetupRidEde::busClicked()
{
    TNuvoRidEdeApp* app = GetApp();
    // The row is -1 when the list has no current entry. The upper bound covers a list on screen
    // that is longer than the app's bus list.
    const int row = FBusList->currentRow();
    if (row < 0 || row >= app->BusCount())
        return;
    TNuvoCANBus* bus = app->Bus(row);
    FSettingsGroup->setTitle(qz::Format(qz::_("Einstellungen: %s"), bus->Name()));
    // Saved and restored because this runs both for a user's click, where the flag was false, and
    // inside a fill, where it must stay true afterwards.
    const bool wasFilling = FFilling;
    FFilling = true;
    const auto done = qScopeGuard([&] { FFilling = wasFilling; });
    // Must be set before showBus, which calls heartbeatEnables and, for an ASCII bus,
    // formatChanged; both work on SelectedBus and would get the previous bus.
    FSelectedBusIndex = row;
    if (bus != FShownBus)
        showBus(*bus);
}

// Loads a bus into the controls in three steps: first it decides from app version, device type and
// log format what is visible, then it fills the fields, and last it selects the format. For
// example, a V3 app shows the DBC and heartbeat pages for a bus in DBC mode, the heartbeat page
// alone in binary mode and the OBD2 page alone in OBD2 mode.
void TFormSetupRidEde::showBus(TNuvoCANBus& bus)
{
    TNuvoRidEdeApp* app = GetApp();
    FShownBus = &bus;
    const bool v2 = qobject_cast<TNuvoRidEdeAppV2*>(app) != nullptr;
    auto* v3 = qobject_cast<TNuvoRidEdeAppV3*>(app);
    const bool dbc = bus.LogFormat() == qzCanApps::LF_DBC;
    const bool obd2 = bus.LogFormat() == qzCanApps::LF_OBD2;
    const bool wasFilling = FFilling;
    FFilling = true;
    const auto done = qScopeGuard([&] { FFilling = wasFilling; });

    // Goes back to the settings page first, as the page now in front may be one that gets hidden
    // for this bus.
    FBusPages->setCurrentWidget(FSettingsLayoutPage);
    const int rateIndex = cbBitrate->findData(bus.BitRate());
    if (rateIndex >= 0) {
        cbBitrate->setCurrentIndex(rateIndex);
    } else {
        // With no entry selected, the item data is invalid and the "cbBitrate" row writes nothing,
        // so an unlisted rate stays in the bus until the user picks another. The index is cleared
        // before the text is set, since changing it also changes the text.
        cbBitrate->setCurrentIndex(-1);
        cbBitrate->setEditText(QString::number(bus.BitRate()));
        GlobalLogger()->Write(qz::_("Unerwartete Bitrate"), lml_warning);
    }
    const QLocale locale;
    // Rounds to the one decimal the field shows, for example 12.34 to 12.3. Writing and reading
    // use the same locale, so its decimal sign is understood on the way back.
    edFileSize->setValue(locale.toDouble(locale.toString(double(bus.FileSize()), 'f', 1)));

    lbBurst->setVisible(v2 && dbc);
    FBurstRow->setVisible(v2 && dbc);
    cbListenOnlyMode->setVisible(v2);
    const bool split = v2 || obd2;
    for (QWidget* w : std::initializer_list<QWidget*> { rbSaveFileSize, rbSaveTime, tbSplitTime, lbSplitTime })
        w->setVisible(split);
    gbMore->setVisible(v2 && dbc);
    cbSaveGPSData->setVisible(v2 && dbc);
    cbPT100TempActiv->setVisible(v2 && dbc);
    tbTempChannelName->setVisible(v2 && dbc);
    const bool rovik = v3 && v3->DeviceType() == qzCanApps::DevTypeRovik;
    // A bus in DBC mode shows the sensor group for V2 apps that are not V3, and for V3 apps except
    // on a device of the type DevTypeRovik.
    gbPT100->setVisible(dbc && ((v2 && !v3) || (v3 && !rovik)));
    const bool heartbeat = v3 && !obd2;
    setBusPageVisible("tsHeartbeat", heartbeat);
    gbHeartbeat->setVisible(heartbeat);
    setBusPageVisible("tsDbc", v2 && dbc);
    gbOBD->setVisible(obd2);
    setBusPageVisible("tsObd", obd2);

    if (v2) {
        edBurstduration->setValue(bus.Burstduration());
        cbListenOnlyMode->setChecked(bus.ListenOnly());
        // The two radio buttons exclude each other, so switching one on also switches the other
        // off. The enabled states below are set by hand because splitModeChanged does not run
        // during a fill.
        rbSaveTime->setChecked(bus.SplitMode() == qzCanApps::SM_TIME);
        rbSaveFileSize->setChecked(bus.SplitMode() == qzCanApps::SM_SIZE);
        edFileSize->setEnabled(bus.SplitMode() == qzCanApps::SM_SIZE);
        tbSplitTime->setEnabled(bus.SplitMode() == qzCanApps::SM_TIME);
        tbSplitTime->setText(QString::number(bus.SplitTime()));
        // showBus runs once for each bus shown, so the count is tested to append the two entries a
        // single time. Binary is added before OBD2, which gives them the indexes 1 and 2.
        if (cbLogFormat->count() < 2)
            cbLogFormat->addItem(qz::_("BINÄR - Modus"));
        if (cbLogFormat->count() < 3)
            cbLogFormat->addItem(qz::_("OBD2 - Modus"));
        if (heartbeat) {
            cbSendHearbeat->setChecked(bus.SendHeartBeatMessage());
            edHearbeatByteCount->setValue(bus.HeartBeatByteCount());
            // Written in upper-case hex with at least two digits: 5 becomes "05" and 0x7DF becomes
            // "7DF". hexValue reads the same form back when the user edits it.
            tbHeartBeatMsgID->setText(
                QStringLiteral("%1").arg(bus.HeartBeatCanMessageID(), 2, 16, QLatin1Char('0')).toUpper());
            for (int k = 0; k < 8; ++k)
                tbHearbeatByte[k]->setText(
                    QStringLiteral("%1").arg(bus.HeartBeatData()[size_t(k)], 2, 16, QLatin1Char('0')).toUpper());
            // Called explicitly because the box and the count signal just on a change. If the
            // previous bus had the same values, nothing would fire and the fields would not be
            // adjusted.
            heartbeatEnables();
        }
        if (dbc) {
            cbDigitalInputs->setChecked(bus.SaveDIData());
            cbSaveGPSData->setChecked(bus.SaveGPSData());
            cbPT100TempActiv->setChecked(bus.SavePT100Data());
            tbTempChannelName->setText(bus.PT100ChannelName().trimmed());
            tbTempChannelName->setEnabled(bus.SavePT100Data());
            showDbc(bus);
        }
    }
    if (obd2) {
        spinOBDFreq->setValue(bus.OBDPollFreq());
        cbOBDExtendingAddressing->setChecked(bus.OBDExtendedAdressing());
        showObd(bus);
    }
    showBusMore(bus);
    // Has to be last: for a bus in ASCII mode it changes the format and runs showBus again, and
    // anything this outer run did after that would use its outdated dbc and obd2 values.
    selectFormat(bus);
}

// Loads the DBC text stored in the bus into the editor. If there is no text, if it cannot be
// parsed or if the editor refuses it, the tree is emptied so that it does not go on showing the
// previous bus.
void TFormSetupRidEde::showDbc(TNuvoCANBus& bus)
{
    if (bus.DBC_Config().isEmpty()) {
        FDbcEditor->ClearTree();
        return;
    }
    try {
        FDBCFile = std::make_unique<TDbcFile>();
        FDBCFile->LoadFromString(bus.DBC_Config());
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        FDbcEditor->ClearTree();
        return;
    }
    QString name = bus.DBC_Name();
    // Both kinds of slash are made the same before the last part is taken: "cfg/can/motor.dbc"
    // gives "motor.dbc", and a name without a folder stays as it is.
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    FDBCFile->SetFileName(name.section(QLatin1Char('\\'), -1));
    if (!FDbcEditor->LoadDbc(FDBCFile.get()))
        FDbcEditor->ClearTree();
}

void TFormSetupRidEde::showObd(TNuvoCANBus& bus)
{
    // The editor works on its own copy, so freeing the previous list leaves nothing behind in it.
    FOBDConfig.reset();
    if (!bus.OBD_Config().isEmpty()) {
        try {
            FOBDConfig = TqzOBDConfigBase::LoadFromString(bus.OBD_Config());
        } catch (const std::exception& e) {
            GlobalLogger()->Error(QString::fromUtf8(e.what()));
            FOBDConfig.reset();
        }
    }
    // No stored list, an unreadable one and one the editor refuses all end with a new list. The
    // null test comes first, so the editor is never handed a null list.
    if (!FOBDConfig || !FOBDEditor->LoadOBDConfig(FOBDConfig.get()))
        FOBDEditor->NewOBDConfig();
}

void TFormSetupRidEde::selectFormat(TNuvoCANBus& bus)
{
    // The index is set here to match the bus, not to change it, so formatChanged must not be
    // triggered by it.
    const QSignalBlocker block(cbLogFormat);
    switch (bus.LogFormat()) {
    case qzCanApps::LF_DBC:
        cbLogFormat->setCurrentIndex(0);
        break;
    case qzCanApps::LF_RAW_BIN:
        // The binary entry exists just after showBus has added it for a V2 app. Without it the box
        // shows no selection instead of a wrong format; OBD2 below is treated alike.
        cbLogFormat->setCurrentIndex(cbLogFormat->count() > 1 ? 1 : -1);
        break;
    case qzCanApps::LF_OBD2:
        cbLogFormat->setCurrentIndex(cbLogFormat->count() > 2 ? 2 : -1);
        break;
    case qzCanApps::LF_ASC:
        qz::prompts().warning(
            this, qz::_("Der ASCII-Modus wird nicht mehr unterstützt! Bitte verwenden Sie den Binär-Modus."));
        if (cbLogFormat->count() > 1) {
            cbLogFormat->setCurrentIndex(1);
            // FillForm ends by setting the modified state from this flag. Without it the mark made
            // by formatChanged would be lost at the end of the fill.
            FAscWarned = true;
            // Choosing binary is a change of the format like the user's own.
            const bool wasFilling = FFilling;
            FFilling = false;
            const auto done = qScopeGuard([&] { FFilling = wasFilling; });
            // Stores the binary format and runs showBus, which comes back to selectFormat. The bus
            // is in LF_RAW_BIN by then, so the second pass takes that branch and the warning is
            // not repeated.
            formatChanged(1);
        } else {
            cbLogFormat->setCurrentIndex(-1);
        }
        break;
    default:
        GlobalLogger()->Error(qz::_("Unknown LogFormat on CanBus: ") + bus.Name());
        break;
    }
}

void TFormSetupRidEde::formatChanged(int index)
{
    TNuvoCANBus* bus = SelectedBus();
    // Index -1 means that no entry is selected; it must not be used on the three-element table
    // below.
    if (!bus || index < 0 || index > 2)
        return;
    const ELogFormat formats[] = { qzCanApps::LF_DBC, qzCanApps::LF_RAW_BIN, qzCanApps::LF_OBD2 };
    if (bus->LogFormat() != formats[index]) {
        bus->SetLogFormat(formats[index]);
        SetModified(true);
        // Writing one common file needs the same format on the buses, as oneFileChanged demands,
        // so a bus that changes its format leaves that mode. The box is cleared with its signals
        // blocked, or oneFileChanged would run and refill the form.
        if (bus->SaveDataOneAsciiFile()) {
            bus->SetSaveDataOneAsciiFile(false);
            const QSignalBlocker block(cbSaveAscToOneFile);
            cbSaveAscToOneFile->setChecked(false);
        }
    }
    FShownBus = nullptr;
    // The same bus is loaded again because the visible groups and pages depend on the format just
    // chosen.
    showBus(*bus);
}

void TFormSetupRidEde::splitModeChanged(bool bySize)
{
    TNuvoCANBus* bus = SelectedBus();
    if (!bus)
        return;
    const EFileSplitMode mode = bySize ? qzCanApps::SM_SIZE : qzCanApps::SM_TIME;
    // With both buttons blocked, the correction below cannot start another split mode change. Just
    // the field that belongs to the chosen mode stays enabled, and the bus is written and the form
    // marked if the mode is really new.
    const QSignalBlocker a(rbSaveFileSize), b(rbSaveTime);
    (bySize ? rbSaveTime : rbSaveFileSize)->setChecked(false);
    edFileSize->setEnabled(bySize);
    tbSplitTime->setEnabled(!bySize);
    if (bus->SplitMode() != mode) {
        bus->SetSplitMode(mode);
        SetModified(true);
    }
}

void TFormSetupRidEde::heartbeatEnables()
{
    const bool on = cbSendHearbeat->isChecked();
    tbHeartBeatMsgID->setEnabled(on);
    edHearbeatByteCount->setEnabled(on);
    TNuvoCANBus* bus = SelectedBus();
    // The bus has the valid count; the spin box stands in when no bus is selected. With sending on
    // and a count of 3, the fields 0, 1 and 2 are enabled and 3 to 7 disabled. With sending off
    // all eight are disabled.
    const int count = bus ? bus->HeartBeatByteCount() : edHearbeatByteCount->value();
    for (int k = 0; k < 8; ++k)
        tbHearbeatByte[k]->setEnabled(on && k < count);
}

void TFormSetupRidEde::busEdited(const char* control)
{
    handle([this, control] {
        TNuvoCANBus* bus = SelectedBus();
        if (!bus)
            return;
        // The first row with the name does the write and ends the search; a name without a row has
        // no effect. The mark needs a readable value, a result of true and a rule other than None,
        // so Marks and Differs are treated alike here.
        for (const BusBinding& b : TFormSetupRidEde::BusBindings()) {
            if (qstrcmp(b.control, control) != 0)
                continue;
            const std::optional<bool> differs = b.write(*this, *bus);
            if (differs && *differs && b.rule != MarkRule::None)
                SetModified(true);
            return;
        }
    });
}

// --- the all-in-one file

void TFormSetupRidEde::oneFileChanged()
{
    TNuvoRidEdeApp* app = GetApp();
    const bool on = cbSaveAscToOneFile->isChecked();
    if (auto* v2 = qobject_cast<TNuvoRidEdeAppV2*>(app)) {
        if (!v2->SameLogFormat()) {
            const QSignalBlocker block(cbSaveAscToOneFile);
            // The toggle has already happened, so !on is the state before the click. It is
            // restored with signals blocked, since the correction would otherwise call this method
            // again and repeat the warning.
            cbSaveAscToOneFile->setChecked(!on);
            qz::prompts().warning(this,
                qz::_("Um die Daten aller Busse in eine Datei zu schreiben, \r\nmuss das gleiche Logformat für alle "
                      "ausgewählt werden."));
            GlobalLogger()->Write(qz::_("Um die Daten aller Busse in eine Datei zu schreiben, muss das gleiche "
                                        "Logformat für alle ausgewählt werden."),
                lml_warning);
            return;
        }
        // Compared before the loop and the flag below change what the app holds.
        if (on != app->SaveCanMsgToOneASCFile())
            SetModified(true);
        for (int i = 0; i < app->BusCount(); ++i)
            app->Bus(i)->SetSaveDataOneAsciiFile(on);
        app->SetOneFileFlag(on);
    } else {
        if (on != app->SaveCanMsgToOneASCFile())
            SetModified(true);
        app->SetSaveCanMsgToOneASCFile(on);
    }
    // FillForm ends by setting the modified state anew and would drop the mark made above. The
    // state is saved before and combined with the new one, so neither this change nor an ASCII
    // conversion during the refill is lost.
    const bool modified = Modified();
    FillForm();
    SetModified(modified || Modified());
}

void TFormSetupRidEde::globalFileSizeChanged()
{
    // The global size applies to the buses just while they share one file; otherwise each keeps
    // its own.
    if (!cbSaveAscToOneFile->isChecked())
        return;
    TNuvoRidEdeApp* app = GetApp();
    const double value = edGlobalFileSize->value();
    for (int i = 0; i < FBusList->count() && i < app->BusCount(); ++i) {
        TNuvoCANBus* bus = app->Bus(i);
        // Compared as text with one decimal, so a bus at 10.04 is left alone when the field says
        // 10.0.
        if (FileSizeText(value) == FileSizeText(bus->FileSize()))
            continue;
        bus->SetFileSize(float(value));
        if (i == FSelectedBusIndex) {
            // If the changed bus is on display, its own size field is updated too. The signals are
            // blocked because the bus already has the value.
            const QSignalBlocker block(edFileSize);
            edFileSize->setValue(value);
        }
        SetModified(true);
    }
}

// --- DBC upload and OBD2 list

void TFormSetupRidEde::DoDbcUpload(const QString& AFilePath)
{
    if (!GetApp()->Device())
        return;
    // The user's file stays where it is: the device gets a copy in the process's own temporary
    // folder, under the name the device expects.
    const QFileInfo source(AFilePath);
    // The suffix is compared without regard to case: "Motor.DBC" keeps its name, while "motor.txt"
    // is sent as "qzCanConfig.dbc".
    const QString name = source.suffix().compare(QLatin1String("dbc"), Qt::CaseInsensitive) == 0
        ? source.fileName()
        : QStringLiteral("qzCanConfig.dbc");
    const QString target = QDir(qz::GetProcessTempDir(QStringLiteral("dbcupload"))).filePath(name);
    // If the chosen file is already the one in the temporary folder, nothing is copied; the remove
    // below would delete the source itself.
    if (QFileInfo(target).absoluteFilePath() != source.absoluteFilePath()) {
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier upload has
        // to go first. This also means that after a failed copy no old file is found below and
        // taken for the new one.
        QFile::remove(target);
        if (source.isFile() && !QFile::copy(AFilePath, target))
            GlobalLogger()->Error(qz::_("Die DBC-Datei konnte nicht kopiert werden: %1").arg(AFilePath));
    }
    TNuvoCANBus* bus = SelectedBus();
    if (!bus)
        return;
    if (!QFileInfo(target).isFile()) {
        GlobalLogger()->Error(qz::_("Keine DBC-Konfigurations vorhanden!"));
        return;
    }
    auto doc = std::make_unique<TDbcFile>();
    doc->LoadFromFile(target);
    const QString text = doc->ToString();
    // Copied before the upload, so that no reference into the bus is needed once the restart has
    // replaced it.
    const QString busName = bus->Name();
    bus->SetDBC_Config(text);
    if (!FDbcEditor->CheckDbcFile()) {
        qz::prompts().warning(this,
            qz::_("DBC-Konfig fehlerhaft! Bitte prüfen Sie die DBC-Konfigurations bevor Sie sie auf das Gerät "
                  "schreiben."));
        return;
    }
    if (auto* v2 = qobject_cast<TNuvoRidEdeAppV2*>(GetApp()))
        (void)v2->UploadDbcConfig(busName, text); // restarts the app: the bus is gone after this
}

void TFormSetupRidEde::OBDConfigChanged(QObject* Sender)
{
    Q_UNUSED(Sender);
    // Marked before the tests below, so the change counts even when there is no V2 app or no
    // selected bus to store it in.
    SetModified(true);
    auto* v2 = qobject_cast<TNuvoRidEdeAppV2*>(GetApp());
    TNuvoCANBus* bus = SelectedBus();
    if (!v2 || !bus)
        return;
    v2->SetUploadOBDConfig(true);
    const TqzOBDConfigBase* list = FOBDEditor->OBDConfig();
    // The list is stored as text, which showObd parses again when the bus is next shown. Without a
    // list the text is empty, and showObd then starts a new one.
    bus->SetOBD_Config(list ? list->AsText() : QString());
}
