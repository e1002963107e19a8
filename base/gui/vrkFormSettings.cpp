/*
 * Builds a settings dialog of seven tabs, copies stored values into its controls and writes them
 * back when Ok is clicked. ShowSettingsDialog creates the form from the global settings and the
 * installed hooks, calls FillForm and then runs it modally; the constructor alone gives the
 * controls only their built-in start values. FillForm also remembers numbers as they were read and
 * as their fields showed them, and OkClick uses that record to return untouched numbers exactly.
 * The setters act directly on the settings objects, so a cancelled dialog must never get as far as
 * OkClick.
 */
#include "base/gui/vrkFormSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Binary 1111, so the four pages governed by the mask all start visible.
std::uint8_t SettingsPageMask = 15;

IDiscoverySettings::~IDiscoverySettings() = default;

namespace qz {
namespace {
// The static is built on the first call, so the hooks can be set or read whatever the order in
// which other static objects are built.
SettingsDialogHooks& hooksSlot()
{
    static SettingsDialogHooks hooks;
    return hooks;
}
} // namespace

void setSettingsDialogHooks(SettingsDialogHooks hooks)
{
    // Replaces both hooks at once. A dialog that is already open keeps the pointer and function it
    // was constructed with.
    hooksSlot() = std::move(hooks);
}

const SettingsDialogHooks& settingsDialogHooks()
{
    return hooksSlot();
}
} // namespace qz

namespace {

using qz::N_;

// A German form text; the form's translator translates it with the form.
QString de(const char* text)
{
    return QString::fromUtf8(text);
}

// Limits of the spin edits: ports are TCP/UDP ports (0 for none), times are positive and bounded,
// so that a slip of the keyboard cannot make discovery or connecting wait for hours. A stored value
// outside them is shown at the limit and written back unchanged unless the user edits it.
constexpr int kPortMin = 0;
constexpr int kPortMax = 65535;
constexpr double kWaitTimeMin = 0.1, kWaitTimeMax = 600.0;
constexpr double kTimeoutMin = 0.1, kTimeoutMax = 600.0;
constexpr double kRefreshMin = 0.01, kRefreshMax = 60.0;
// The entry selected when no user agent is stored.
constexpr int kDefaultUserAgent = 2;

const char* const kSearchHint = N_("Sofern Geräte im Netzwerk nicht gefunden werden, kann hier zusätzlich auf allen "
                                   "Netzwerkadaptern gesucht werden");

QSpinBox* portEdit(const char* name, QWidget* parent)
{
    auto* ed = new QSpinBox(parent);
    ed->setObjectName(QString::fromLatin1(name));
    // The range has to be set before the value: a new spin box ends at 99 and would cut 5025 down
    // to that.
    ed->setRange(kPortMin, kPortMax);
    ed->setValue(5025);
    return ed;
}

QDoubleSpinBox* secondsEdit(const char* name, int decimals, double min, double max, double value, QWidget* parent)
{
    auto* ed = new QDoubleSpinBox(parent);
    ed->setObjectName(QString::fromLatin1(name));
    // The box rounds its limits and its value to the decimals and clamps the value to the range,
    // so decimals and range are set before the value.
    ed->setDecimals(decimals);
    ed->setRange(min, max);
    // A field with two decimals, such as the refresh rate, moves by 0.05 per step; the fields with
    // one decimal move by 0.5.
    ed->setSingleStep(decimals > 1 ? 0.05 : 0.5);
    ed->setValue(value);
    return ed;
}

QCheckBox* checkBox(const char* name, const char* text, QWidget* parent)
{
    auto* cb = new QCheckBox(QString::fromUtf8(text), parent);
    cb->setObjectName(QString::fromLatin1(name));
    return cb;
}

// A page with one check box, an optional note below it and free space.
QWidget* checkBoxPage(QCheckBox*& cb, const char* name, const char* text, const char* note = nullptr)
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    // Assigned through the reference, so the caller's member points to the new box, which the page
    // owns.
    cb = checkBox(name, text, page);
    l->addWidget(cb);
    if (note)
        l->addWidget(new QLabel(de(note), page));
    l->addStretch();
    return page;
}

// Decimals that show `value` as it is stored: at least the field's own, at most kMaxDecimals.
constexpr int kMaxDecimals = 6;
// Tries one more decimal at a time until the printed text reads back as the same double. 7.55 in a
// field of one decimal fails at 1 and fits at 2; 0.2 in a field of two decimals stays at 2; a
// third never fits and gets 6.
int decimalsFor(double value, int fieldDecimals)
{
    for (int d = fieldDecimals; d < kMaxDecimals; ++d)
        if (QString::number(value, 'f', d).toDouble() == value)
            return d;
    return kMaxDecimals;
}

// The proxy port text as a port; 0 when it is none.
int portFromText(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Spaces around the number are accepted, so " 8080 " gives 8080. Empty text, letters, negative
    // numbers and 70000 all give 0.
    return ok && v >= 0 && v <= kPortMax ? v : 0;
}

} // namespace

const QStringList& TFormSettings::UserAgents()
{
    // The order matters because kDefaultUserAgent is an index into this list, here the third
    // entry. The texts matter too: the chosen one is stored whole and FillForm finds it again by
    // exact comparison, so an edited entry no longer matches a value stored earlier.
    static const QStringList agents {
        QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; AS; rv:11.0) like Gecko"),
        QStringLiteral("Mozilla/5.0 (compatible, MSIE 11, Windows NT 6.3; Trident/7.0; rv:11.0) like Gecko"),
        QStringLiteral("Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR "
                       "3.0.4506.2152; .NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0"),
        QStringLiteral("Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; WOW64; Trident/6.0)"),
        QStringLiteral("Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/6.0)"),
        QStringLiteral("Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/5.0)"),
        QStringLiteral("Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/4.0; InfoPath.2; SV1; .NET CLR "
                       "2.0.50727; WOW64)"),
        QStringLiteral("Mozilla/5.0 (compatible; MSIE 10.0; Macintosh; Intel Mac OS X 10_7_3; Trident/6.0)"),
        QStringLiteral("Mozilla/4.0 (Compatible; MSIE 8.0; Windows NT 5.2; Trident/6.0)"),
        QStringLiteral("Mozilla/4.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/5.0)"),
        QStringLiteral("Mozilla/1.22 (compatible; MSIE 10.0; Windows 3.1)"),
    };
    return agents;
}

// The settings pointer must not be null, because FillForm and OkClick dereference it. The device
// list and the proxy function are optional and are tested before use. Both pointers must outlive
// the form.
TFormSettings::TFormSettings(TvrkGlobalSettingCollector* settings, IDiscoverySettings* deviceList,
    std::function<void(const TMapTileProxy&)> setMapTileProxy, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , FSettings(settings)
    , FDeviceList(deviceList)
    , FSetMapTileProxy(std::move(setMapTileProxy))
    , pcSettings(new QTabWidget(this))
{
    setObjectName(QStringLiteral("FormSettings"));
    setWindowTitle(de(N_("Einstellungen")));
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    // The first four tabs have to stay in this order, since ApplyPageMask treats the tab index as
    // the bit number. New pages belong behind them.
    pcSettings->addTab(buildGeneralPage(), de(N_("Allgemein")));
    pcSettings->addTab(buildStoragePage(), de(N_("Ablage")));
    pcSettings->addTab(buildUpdatePage(), de(N_("Update")));
    pcSettings->addTab(buildMiscPage(), de(N_("Sonstiges")));
    pcSettings->addTab(buildProxyPage(), de(N_("Proxy")));
    pcSettings->addTab(buildCurvePage(), de(N_("Kurvenanzeige")));
    pcSettings->addTab(buildInternetPage(), de(N_("Internet")));
    pcSettings->setCurrentIndex(0);

    btCancel = new QPushButton(de(N_("Abbrechen")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btOk = new QPushButton(de(N_("Ok")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ok is not connected to accept directly: OkClick calls it as its last step, so an exception
    // from one of the setters leaves that call unreached.
    connect(btOk, &QPushButton::clicked, this, [this] { qz::guarded(qz::_("Einstellungen"), [this] { OkClick(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btCancel);
    buttons->addWidget(btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcSettings);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog frame
}

TFormSettings::~TFormSettings() = default;

QWidget* TFormSettings::buildGeneralPage()
{
    auto* page = new QWidget;
    auto* search = new QGroupBox(de(N_("Gerätesuche")), page);
    auto* sf = new QFormLayout(search);
    // The values given to these fields are only start values. FillForm replaces them when there is
    // a device list; without one they stay on display and OkClick does not write them.
    edBroadcastPortSend = portEdit("edBroadcastPortSend", search);
    edBroadcastPortRecieve = portEdit("edBroadcastPortRecieve", search);
    edBroadcastWaitTime = secondsEdit("edBroadcastWaitTime", 1, kWaitTimeMin, kWaitTimeMax, 5.0, search);
    cbExtendedLookup = checkBox("cbExtendedLookup", N_("Gerätesuche auf allen Netzwerkadaptern"), search);
    cbExtendedLookup->setToolTip(QString::fromUtf8(kSearchHint));
    cbPindleSearchActive = checkBox("cbPindleSearchActive", N_("Pindle Gerätesuche aktivieren"), search);
    cbPindleSearchActive->setToolTip(QString::fromUtf8(kSearchHint));
    sf->addRow(de(N_("Port zum Senden")), edBroadcastPortSend);
    sf->addRow(de(N_("Port zum Empfangen")), edBroadcastPortRecieve);
    sf->addRow(de(N_("Wartezeit für Gerätesuche in Sekunden")), edBroadcastWaitTime);
    sf->addRow(cbExtendedLookup);
    sf->addRow(cbPindleSearchActive);

    auto* connection = new QGroupBox(de(N_("Verbindungsaufbau")), page);
    auto* cf = new QFormLayout(connection);
    edSCPIClientTimeout = secondsEdit("edSCPIClientTimeout", 1, kTimeoutMin, kTimeoutMax, 5.0, connection);
    edRefreshRate = secondsEdit("edRefreshRate", 2, kRefreshMin, kRefreshMax, 0.2, connection);
    cf->addRow(de(N_("Timeout beim Verbindungsaufbau mit dem Gerät in s")), edSCPIClientTimeout);
    cf->addRow(de(N_("Aktualisierungsrate der Messung in s")), edRefreshRate);

    auto* l = new QVBoxLayout(page);
    l->addWidget(search);
    l->addWidget(connection);
    l->addStretch();
    return page;
}

// A line edit with a "..." button that asks for a path; `choose` gets the current text and returns
// the chosen path, empty when cancelled.
QWidget* TFormSettings::pathEdit(
    QLineEdit*& edit, const char* name, std::function<QString(QWidget* parent, const QString& current)> choose)
{
    // Created without a parent; the form layout that receives the returned box places it on its
    // page, which then owns it. The edit and the button belong to the box.
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit(box);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(320);
    auto* button = new QToolButton(box);
    button->setText(QStringLiteral("..."));
    // The click handler runs long after this function has returned, so it keeps its own copy of
    // the pointer rather than relying on the reference parameter.
    QLineEdit* target = edit;
    connect(button, &QToolButton::clicked, this, [this, target, choose = std::move(choose)] {
        qz::guarded(qz::_("Einstellungen"), [&] {
            // The text is read at the time of the click, so the prompt gets what the user has
            // typed so far. An empty result leaves the field as it was.
            const QString path = choose(this, target->text());
            if (!path.isEmpty())
                target->setText(path);
        });
    });
    l->addWidget(edit, 1);
    l->addWidget(button);
    return box;
}

QWidget* TFormSettings::folderEdit(QLineEdit*& edit, const char* name)
{
    return pathEdit(edit, name, [](QWidget* parent, const QString& current) {
        return qz::prompts().existingDirectory(parent, QString(), current);
    });
}

QWidget* TFormSettings::fileEdit(QLineEdit*& edit, const char* name, const QString& filter)
{
    // The filter is captured by copy because the callers pass a temporary string that is gone by
    // the time the button is clicked.
    return pathEdit(edit, name, [filter](QWidget* parent, const QString& current) {
        return qz::prompts().openFileName(parent, QString(), current, filter);
    });
}

QWidget* TFormSettings::buildStoragePage()
{
    // The folders for forms and scripts are fields of the global settings, while the data folder
    // and the tag option belong to the separate paths object; FillForm and OkClick follow the same
    // split.
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    f->addRow(de(N_("Verzeichnis für Formulare")), folderEdit(edDialogDir, "edDialogDir"));
    f->addRow(de(N_("Verzeichnis für Scripte")), folderEdit(edScriptDir, "edScriptDir"));
    f->addRow(de(N_("Basisverzeichnis für Daten")), folderEdit(edBaseDataDir, "edBaseDataDir"));
    cb_UseTagSubdir = checkBox("cb_UseTagSubdir", N_("Unterverzeichnisse für Tags anlegen"), page);
    f->addRow(cb_UseTagSubdir);
    f->addRow(de(N_("Verzeichnis für Filter-Scripte")), folderEdit(edFilterScriptDir, "edFilterScriptDir"));
    return page;
}

QWidget* TFormSettings::buildUpdatePage()
{
    return checkBoxPage(cbAutoUpdate, "cbAutoUpdate", N_("Automatisch nach Programmaktualisierungen suchen"));
}

QWidget* TFormSettings::buildMiscPage()
{
    auto* page = new QWidget;
    // Made without a parent because a widget can have only one top-level layout. The page's is the
    // vertical one below, which takes this form layout in as its first part.
    auto* f = new QFormLayout;
    edDataExplorerRoot = new QLineEdit(QStringLiteral("/sde/"), page);
    edDataExplorerRoot->setObjectName(QStringLiteral("edDataExplorerRoot"));
    f->addRow(de(N_("Startverzeichnis für den Datenexplorer")), edDataExplorerRoot);
    cbDeviceErrorsAsWarning
        = checkBox("cbDeviceErrorsAsWarning", N_("Fehlermeldungen des Gerätes als Warnung anzeigen"), page);
    cbDeviceErrorsAsWarning->hide();

    auto* putty = new QGroupBox(de(N_("Putty-Integration")), page);
    auto* pf = new QFormLayout(putty);
    pf->addRow(de(N_("Pfad der Putty.exe Datei:")),
        fileEdit(tbPuttyExePath, "tbPuttyExePath", qz::_("Putty exe (*.exe);;Alle Dateien (*)")));
    pf->addRow(de(N_("Putty Private Key Datei-Pfad (PPK):")),
        fileEdit(tbPuttyKeyFilePPK, "tbPuttyKeyFilePPK", qz::_("Putty private key file (*.ppk)")));
    cbPuttySupport = checkBox("cbPuttySupport", N_("Putty-Funktion aktivieren"), putty);
    cbPuttySupport->setToolTip(de(N_("Aktiviert die Putty-Funktion im Geräte-Bereich")));
    pf->addRow(cbPuttySupport);

    auto* l = new QVBoxLayout(page);
    l->addLayout(f);
    l->addWidget(putty);
    l->addStretch();
    return page;
}

QWidget* TFormSettings::buildProxyPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(de(N_("HTTP - Proxy für REST-Zugriffe")), page);
    auto* f = new QFormLayout(group);
    cbProxyActive = checkBox("cbProxyActive", N_("Proxy aktivieren"), group);
    f->addRow(cbProxyActive);
    // Stores the new field in the member behind the reference and also returns it, so that one
    // line can create the field and add its row.
    const auto text = [group](QLineEdit*& ed, const char* name) {
        ed = new QLineEdit(group);
        ed->setObjectName(QString::fromLatin1(name));
        return ed;
    };
    f->addRow(de(N_("Server:")), text(tbProxyServer, "tbProxyServer"));
    f->addRow(de(N_("Port-Nr:")), text(tbProxyPort, "tbProxyPort"));
    f->addRow(de(N_("Benutzername:")), text(tbProxyUsername, "tbProxyUsername"));
    f->addRow(de(N_("Passwort:")), text(tbProxyPassword, "tbProxyPassword"));
    tbProxyPassword->setEchoMode(QLineEdit::Password);
    cbUserAgents = new QComboBox(group);
    cbUserAgents->setObjectName(QStringLiteral("cbUserAgents"));
    cbUserAgents->addItems(UserAgents());
    // The agent texts are long. Together with the size policy below, this bases the box's width on
    // 40 characters instead of the longest entry, which would otherwise stretch the fixed-size
    // dialog.
    cbUserAgents->setMinimumContentsLength(40);
    cbUserAgents->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    f->addRow(de(N_("User Agent verwenden:")), cbUserAgents);
    // The signal comes only when the check state changes, so loading an inactive proxy into the
    // unchecked box sends none. FillForm therefore calls UpdateProxyControls itself.
    connect(cbProxyActive, &QCheckBox::toggled, this, [this] { UpdateProxyControls(); });

    auto* l = new QVBoxLayout(page);
    l->addWidget(group);
    l->addStretch();
    return page;
}

QWidget* TFormSettings::buildCurvePage()
{
    return checkBoxPage(cbCurveAllowMultipleFiles, "cbCurveAllowMultipleFiles",
        N_("Mehrere Dateien gleichzeitig erlauben"),
        N_("(Das Ändern dieser Einstellung wird erst beim nächsten Neustart wirksam)"));
}

QWidget* TFormSettings::buildInternetPage()
{
    return checkBoxPage(
        cbInternetSortAlpha, "cbInternetSortAlpha", N_("Geräteliste der Server alphabetisch sortieren"));
}

// Enables the four text fields only while the proxy is active; the user agent box stays usable
// either way. Disabled fields keep their text, and OkClick still writes it, so switching the proxy
// off does not lose its details.
void TFormSettings::UpdateProxyControls()
{
    const bool on = cbProxyActive->isChecked();
    for (QLineEdit* ed : { tbProxyServer, tbProxyPort, tbProxyUsername, tbProxyPassword })
        ed->setEnabled(on);
}

// Shows a stored number as exactly as the field allows and records it for numberOf.
void TFormSettings::fillNumber(QDoubleSpinBox* ed, double value)
{
    // The field's design decimals are its smallest; FillForm runs once per dialog.
    ed->setDecimals(decimalsFor(value, ed->decimals()));
    // This must follow the change of decimals, or the box would round the value to the old number
    // of places.
    ed->setValue(value);
    // The value is read back from the box because rounding or clamping may have changed it. A
    // stored wait time of 700 is shown as 600, and the record holds both.
    FReadNumbers[ed] = { value, ed->value() };
}

// Whole numbers need no care about decimals, so only the range can make the shown value differ
// from the stored one.
void TFormSettings::fillNumber(QSpinBox* ed, int value)
{
    ed->setValue(value);
    FReadNumbers[ed] = { double(value), double(ed->value()) };
}

// Decides by comparing values, not by tracking edits: a field that again shows what it showed at
// first returns the stored number. With 700 stored and 600 shown, 600 gives back 700 and 500 gives
// 500. A field that was never filled has no record and returns its own value.
double TFormSettings::numberOf(const QDoubleSpinBox* ed) const
{
    const auto it = FReadNumbers.find(ed);
    return it != FReadNumbers.end() && it->second.shown == ed->value() ? it->second.stored : ed->value();
}

int TFormSettings::numberOf(const QSpinBox* ed) const
{
    const auto it = FReadNumbers.find(ed);
    // A double holds a 32-bit int exactly, so neither the comparison nor the conversion back loses
    // anything. A stored port of 70000 is shown as 65535 and returned as 70000 while the field
    // still shows that.
    return it != FReadNumbers.end() && it->second.shown == double(ed->value()) ? int(it->second.stored) : ed->value();
}

// Has to run after construction and before the dialog is shown, since OkClick writes whatever the
// controls hold. Without it, the start values and empty texts would replace the settings.
void TFormSettings::FillForm()
{
    if (FDeviceList) {
        fillNumber(edBroadcastPortSend, FDeviceList->BroadcastSendPort());
        fillNumber(edBroadcastPortRecieve, FDeviceList->BroadcastReceivePort());
        fillNumber(edBroadcastWaitTime, FDeviceList->BroadcastWaitTime());
        fillNumber(edRefreshRate, FDeviceList->DataRefreshRate());
        // A timeout of zero or less is not loaded. The field then keeps its start value of 5.0
        // without a record, and that is what Ok writes.
        if (FDeviceList->SCPIClientTimeout() > 0)
            fillNumber(edSCPIClientTimeout, FDeviceList->SCPIClientTimeout());
        cbExtendedLookup->setChecked(FDeviceList->UseAllAdaptersForBroadcast());
    }
    TvrkGlobalSettings* s = FSettings->Settings();
    TvrkGlobalPaths* paths = FSettings->Paths();
    cbPindleSearchActive->setChecked(s->ActivatePindleDeviceSearch());
    edDialogDir->setText(s->DefaultDialogDir());
    edScriptDir->setText(s->DefaultScriptDir());
    edBaseDataDir->setText(paths->DataDir());
    cb_UseTagSubdir->setChecked(paths->UseTagSubdirs());
    cbAutoUpdate->setChecked(s->AutoUpdateSearch());
    edDataExplorerRoot->setText(s->DefaultExplorerRoot());
    tbPuttyExePath->setText(s->PuttyExePath());
    tbPuttyKeyFilePPK->setText(s->PuttyKeyFilePPK());
    cbPuttySupport->setChecked(s->PuttySupportActive());
    cbProxyActive->setChecked(s->ProxyActive());
    tbProxyServer->setText(s->ProxyServer());
    // The port is edited as text, so it has its own pair of number and shown text instead of an
    // entry in FReadNumbers.
    FReadProxyPort = s->ProxyPort();
    FReadProxyPortText = QString::number(FReadProxyPort);
    tbProxyPort->setText(FReadProxyPortText);
    tbProxyUsername->setText(s->ProxyUsername());
    tbProxyPassword->setText(s->ProxyPassword());
    // An agent that is not in the list leaves the box without a selection. Its current text is
    // then empty, and Ok stores that; the next FillForm takes an empty agent as the default entry.
    if (s->ProxyAgent().isEmpty())
        cbUserAgents->setCurrentIndex(kDefaultUserAgent);
    else
        cbUserAgents->setCurrentIndex(int(UserAgents().indexOf(s->ProxyAgent()))); // -1: none matches
    cbCurveAllowMultipleFiles->setChecked(s->AllowMultipleFiles());
    cbInternetSortAlpha->setChecked(s->SortInternetDeviceListByName());
    // Needed even though the check box has a handler, because no signal comes when its state was
    // already the stored one.
    UpdateProxyControls();
}

// Writes the device list's values first if there is one, then the global settings and paths, then
// passes on the proxy, and closes at the end. The fields are not validated as a group: limits come
// from the spin boxes and from portFromText.
void TFormSettings::OkClick()
{
    if (FDeviceList) {
        FDeviceList->SetBroadcastSendPort(numberOf(edBroadcastPortSend));
        FDeviceList->SetBroadcastReceivePort(numberOf(edBroadcastPortRecieve));
        FDeviceList->SetDataRefreshRate(numberOf(edRefreshRate));
        FDeviceList->SetBroadcastWaitTime(numberOf(edBroadcastWaitTime));
        FDeviceList->SetSCPIClientTimeout(numberOf(edSCPIClientTimeout));
    }
    TvrkGlobalSettings* s = FSettings->Settings();
    TvrkGlobalPaths* paths = FSettings->Paths();
    s->SetAutoUpdateSearch(cbAutoUpdate->isChecked());
    s->SetDefaultScriptDir(edScriptDir->text());
    s->SetDefaultDialogDir(edDialogDir->text());
    s->SetDefaultExplorerRoot(edDataExplorerRoot->text());
    paths->SetDataDir(edBaseDataDir->text()); // adds the final "/"
    paths->SetUseTagSubdirs(cb_UseTagSubdir->isChecked());
    if (FDeviceList)
        FDeviceList->SetUseAllAdaptersForBroadcast(cbExtendedLookup->isChecked());
    s->SetProxyActive(cbProxyActive->isChecked());
    s->SetProxyServer(tbProxyServer->text());
    // Unchanged text returns the number that was read, even one outside the port range. Edited
    // text goes through portFromText, so clearing the field stores 0.
    s->SetProxyPort(tbProxyPort->text() == FReadProxyPortText ? FReadProxyPort : portFromText(tbProxyPort->text()));
    s->SetProxyPassword(tbProxyPassword->text());
    s->SetProxyUsername(tbProxyUsername->text());
    s->SetProxyAgent(cbUserAgents->currentText());
    s->SetPuttyExePath(tbPuttyExePath->text());
    s->SetPuttyKeyFilePPK(tbPuttyKeyFilePPK->text());
    s->SetPuttySupportActive(cbPuttySupport->isChecked());
    s->SetActivatePindleDeviceSearch(cbPindleSearchActive->isChecked());
    s->SetSortInternetDeviceListByName(cbInternetSortAlpha->isChecked());
    if (FSetMapTileProxy) {
        // Starts as "no proxy", with empty texts and port 0, and is passed on in that state when
        // the proxy is off, so that an earlier one is replaced. The values are taken from the
        // settings, which must therefore be written first. The braces follow the struct's member
        // order, with the password before the user name.
        TMapTileProxy proxy;
        if (s->ProxyActive())
            proxy = { s->ProxyServer(), s->ProxyPort(), s->ProxyPassword(), s->ProxyUsername() };
        FSetMapTileProxy(proxy);
    }
    s->SetAllowMultipleFiles(cbCurveAllowMultipleFiles->isChecked());
    accept();
}

void TFormSettings::ApplyPageMask()
{
    // Bit i shows or hides tab i. A mask of 5, binary 0101, shows the first and third pages and
    // hides the second and fourth; tabs from index 4 on are not touched.
    for (int i = 0; i < 4; ++i)
        pcSettings->setTabVisible(i, (SettingsPageMask >> i) & 1);
}

void TFormSettings::showEvent(QShowEvent* e)
{
    // Done before the base class handles the event, and on every showing, so a mask changed after
    // construction still counts.
    ApplyPageMask();
    TLocalizedFormOf<QDialog>::showEvent(e);
}

void ShowSettingsDialog()
{
    const auto& hooks = qz::settingsDialogHooks();
    // The form lives on the stack and has no parent, so it is destroyed on return. It gets a copy
    // of the proxy function, while the device list stays the one installed by the program.
    TFormSettings form(GlobalSettings(), hooks.deviceList, hooks.setMapTileProxy);
    form.AfterConstruction();
    form.FillForm();
    // Centred on the main window without making it the owner.
    if (QWidget* main = QApplication::activeWindow()) {
        // The form has not been shown yet, so it is sized to its contents first; otherwise the
        // centre would be worked out from a provisional size. With no active window this block is
        // skipped and the position is left to the platform.
        form.adjustSize();
        QRect r = form.frameGeometry();
        r.moveCenter(main->frameGeometry().center());
        form.move(r.topLeft());
    }
    // Blocks until the dialog closes. The result is not needed, because OkClick has already
    // written everything by the time it accepts.
    form.exec();
}
