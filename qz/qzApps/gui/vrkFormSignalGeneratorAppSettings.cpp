/*
 * Builds and runs a settings page for the CAN channels of a signal generator: a channel list on
 * the left, the controls of the chosen channel on the right. FillForm hooks the app's timer events
 * and fills the list, ShowFocused copies the channel of the current row into the controls, and a
 * change in a control travels back through Edited. FFilling keeps the two directions apart: while
 * it is set, control signals are dropped, so loading values does not count as editing. A timer
 * runs Watch while the shown channel is active. The hooks capture the page, so Detach has to cut
 * them before the page goes away.
 */
#include "qz/qzApps/gui/vrkFormSignalGeneratorAppSettings.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kContext = QStringLiteral("FormSetupSignalGeneratorApp");

// The range is that of quint16. The handlers cast the box value with quint16(v), and this limit
// keeps that cast lossless.
QSpinBox* newWord()
{
    auto* s = new QSpinBox;
    s->setRange(0, 65535);
    return s;
}

} // namespace

const QList<quint32>& TFormSetupSignalGeneratorApp::BitrateValues()
{
    static const QList<quint32> values { 10000, 20000, 50000, 125000, 250000, 500000, 1000000 };
    return values;
}

const QList<quint32>& TFormSetupSignalGeneratorApp::CycleValues()
{
    static const QList<quint32> values { 1000, 10000, 100000 };
    return values;
}

// Relies on the list being in ascending order. A value between two entries shows the higher one:
// 100000 among the bit rates gives index 3, which is 125000. An index of -1 leaves the combo box
// with no selection.
int TFormSetupSignalGeneratorApp::EntryFor(const QList<quint32>& values, quint32 value)
{
    for (int i = 0; i < values.size(); ++i)
        if (values[i] >= value)
            return i;
    return -1;
}

TFormSetupSignalGeneratorApp::TFormSetupSignalGeneratorApp(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupSignalGeneratorApp"));
    auto* lay = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(qz::_("CAN busses")));
    FBusList = new QListWidget;
    FBusList->setObjectName(QStringLiteral("lstCanBusses"));
    FBusList->setMaximumWidth(180);
    left->addWidget(FBusList);
    lay->addLayout(left);

    FGroup = new QGroupBox;
    FGroup->setObjectName(QStringLiteral("grpSettings"));
    auto* form = new QFormLayout(FGroup);
    FActive = new QCheckBox(qz::_("Active"));
    FActive->setObjectName(QStringLiteral("chkActive"));
    form->addRow(FActive);
    FBitrate = new QComboBox;
    FBitrate->setObjectName(QStringLiteral("cmbBitrate"));
    // The item text is in kbit/s but the item data stays in bit/s: 125000 is shown as "125", and
    // the handler reads the data, not the text.
    for (quint32 v : BitrateValues())
        FBitrate->addItem(QString::number(v / 1000), v);
    form->addRow(qz::_("Bitrate (kbit/s):"), FBitrate);
    FCycle = new QComboBox;
    FCycle->setObjectName(QStringLiteral("cmbCycle"));
    for (quint32 v : CycleValues())
        FCycle->addItem(QString::number(v / 1000), v);
    form->addRow(qz::_("Cycle (ms):"), FCycle);
    FId = newWord();
    FId->setObjectName(QStringLiteral("edtId"));
    form->addRow(qz::_("ID:"), FId);

    auto* wave = new QGroupBox(qz::_("Waveform"));
    auto* waveLay = new QVBoxLayout(wave);
    // The button ids 0 to 3 follow the order of the texts below, and a channel's type is the id
    // plus one. Reordering the texts would therefore change which type each button stores.
    FWaveform = new QButtonGroup(this);
    const char* const forms[] = { qz::N_("Sine"), qz::N_("Rectangle"), qz::N_("Triangle"), qz::N_("Saw tooth") };
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(qz::_(forms[i]));
        FWaveform->addButton(b, i);
        waveLay->addWidget(b);
    }
    form->addRow(wave);
    FAmplitude = newWord();
    FAmplitude->setObjectName(QStringLiteral("edtAmplitude"));
    form->addRow(qz::_("Amplitude:"), FAmplitude);
    FPeriod = newWord();
    FPeriod->setObjectName(QStringLiteral("edtPeriod"));
    form->addRow(qz::_("Period (s):"), FPeriod);
    FPhase = newWord();
    FPhase->setObjectName(QStringLiteral("edtPhase"));
    form->addRow(qz::_("Phase (s):"), FPhase);
    lay->addWidget(FGroup, 1);

    FWatch = new QTimer(this);
    FWatch->setInterval(FWatchInterval);

    // Wraps a handler so that it runs guarded and is skipped while FFilling is set. The handler is
    // captured by copy, because the connections outlive this constructor's locals.
    const auto on = [this](auto fn) {
        return [this, fn](auto&&... args) {
            qz::guarded(kContext, [&] {
                if (!FFilling)
                    fn(args...);
            });
        };
    };
    connect(FBusList, &QListWidget::currentRowChanged, this, on([this](int) { ShowFocused(); }));
    // The parameter controls follow the check box directly. An edit stops the watch, and switching
    // a channel on here does not restart it; that takes the next ShowFocused.
    connect(FActive, &QCheckBox::toggled, this, on([this](bool checked) {
        TNuvoCan* can = Focused();
        Edited(can && can->State() != checked, [checked](TNuvoCan& c) { c.SetState(checked); });
        EnableParameters(checked);
    }));
    // QComboBox emits activated only for a user's choice, even when the same entry is picked
    // again, so the comparison is what keeps such a pick from counting as an edit. A channel
    // holding 100000 shows 125; picking 125 then does store 125000.
    const auto choice = [this, on](QComboBox* box, quint32 (TNuvoCan::*get)() const, void (TNuvoCan::*set)(quint32)) {
        connect(box, &QComboBox::activated, this, on([this, box, get, set](int index) {
            if (index < 0)
                return;
            const quint32 value = box->itemData(index).toUInt();
            TNuvoCan* can = Focused();
            Edited(can && (can->*get)() != value, [set, value](TNuvoCan& c) { (c.*set)(value); });
        }));
    };
    choice(FBitrate, &TNuvoCan::Bitrate, &TNuvoCan::SetBitrate);
    choice(FCycle, &TNuvoCan::Cycle, &TNuvoCan::SetCycle);
    // Unlike activated, valueChanged is also emitted when code calls setValue, so these boxes
    // depend on the FFilling check while ShowFocused loads them.
    const auto word = [this, on](QSpinBox* box, quint16 (TNuvoCan::*get)() const, void (TNuvoCan::*set)(quint16)) {
        connect(box, &QSpinBox::valueChanged, this, on([this, get, set](int v) {
            const auto value = quint16(v);
            TNuvoCan* can = Focused();
            Edited(can && (can->*get)() != value, [set, value](TNuvoCan& c) { (c.*set)(value); });
        }));
    };
    word(FId, &TNuvoCan::Id, &TNuvoCan::SetId);
    word(FAmplitude, &TNuvoCan::SAmplitude, &TNuvoCan::SetSAmplitude);
    word(FPeriod, &TNuvoCan::SPeriodlength, &TNuvoCan::SetSPeriodlength);
    word(FPhase, &TNuvoCan::SPhasedelay, &TNuvoCan::SetSPhasedelay);
    // Types count from one: a click on the third button, id 2, stores type 3.
    connect(FWaveform, &QButtonGroup::idClicked, this, on([this](int id) {
        const auto type = quint16(id + 1);
        TNuvoCan* can = Focused();
        Edited(can && can->SType() != type, [type](TNuvoCan& c) { c.SetSType(type); });
    }));
    connect(FWatch, &QTimer::timeout, this, [this] { qz::guarded(kContext, [this] { Watch(); }); });
    EnableParameters(false);
}

TFormSetupSignalGeneratorApp::~TFormSetupSignalGeneratorApp()
{
    // The app can outlive the page, and its callbacks would then call into a destroyed object.
    Detach();
}

void TFormSetupSignalGeneratorApp::SetWatchInterval(int ms)
{
    // The value is kept as well as set on the timer, since ShowFocused applies FWatchInterval
    // again before each start.
    FWatchInterval = ms;
    FWatch->setInterval(ms);
}

// The strict way to the app: a missing or wrongly typed settings object raises an exception that
// names the type found, or "nil". Focused and Watch do the same cast but treat failure as nothing
// to do.
TNuvoSignalGeneratorApp* TFormSetupSignalGeneratorApp::GetApp() const
{
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TNuvoSignalGeneratorApp*>(obj);
    if (!app)
        throw qz::Exception(
            qz::_("INTERN: App soll in TNuvoSignalGeneratorApp gewandelt werden - aber App ist vom Typ %1!")
                .arg(obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

// Callers fetch the channel anew for each signal instead of keeping the pointer, which would
// dangle once the channels are rebuilt.
TNuvoCan* TFormSetupSignalGeneratorApp::Focused() const
{
    auto* app = qobject_cast<TNuvoSignalGeneratorApp*>(App() ? App()->SettingsObject() : nullptr);
    const int row = FBusList->currentRow();
    // The rows hold the channel's position: a read rebuilds the channels.
    if (!app || row < 0 || row >= app->CanCount())
        return nullptr;
    return app->Can(row);
}

// May be called repeatedly. FHooked is a QPointer, so it reads as null if the app was destroyed
// first and nothing is written to it.
void TFormSetupSignalGeneratorApp::Detach()
{
    FWatch->stop();
    if (FHooked) {
        FHooked->OnStartTimer = nullptr;
        FHooked->OnStopTimer = nullptr;
    }
    FHooked = nullptr;
}

void TFormSetupSignalGeneratorApp::BeforeHide()
{
    Detach();
    TBaseSettingsForm::BeforeHide();
}

void TFormSetupSignalGeneratorApp::FillForm()
{
    // The cast comes before Detach, so a wrong app type throws while the present hooks are still
    // in place. Detach then has to run before FHooked is overwritten, or the earlier app would
    // keep its callbacks.
    TNuvoSignalGeneratorApp* app = GetApp();
    Detach();
    FHooked = app;
    // A start event shows the focused channel again, which restarts the watch if that channel is
    // active. A stop event halts the timer only.
    app->OnStartTimer = [this](QObject*) { qz::guarded(kContext, [this] { ShowFocused(); }); };
    app->OnStopTimer = [this](QObject*) { FWatch->stop(); };
    {
        // Clearing the list and choosing a row both emit currentRowChanged, which is ignored here.
        // ShowFocused is called once after this block instead; it clears FFilling itself when it
        // returns, so inside the block it would end the filling state early.
        FFilling = true;
        const auto done = qScopeGuard([this] { FFilling = false; });
        FBusList->clear();
        for (int k = 0; k < app->CanCount(); ++k)
            FBusList->addItem(app->Can(k)->Name());
        if (app->CanCount() > 0)
            FBusList->setCurrentRow(0);
    }
    ShowFocused();
    SetModified(false);
}

// FActive is left out on purpose of this switch: it has to stay usable so that an inactive channel
// can be turned on.
void TFormSetupSignalGeneratorApp::EnableParameters(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*> { FBitrate, FCycle, FId, FAmplitude, FPeriod, FPhase })
        w->setEnabled(on);
    for (QAbstractButton* b : FWaveform->buttons())
        b->setEnabled(on);
}

void TFormSetupSignalGeneratorApp::ShowFocused()
{
    TNuvoCan* can = Focused();
    if (!can) {
        FWatch->stop();
        FGroup->setTitle(QString());
        EnableParameters(false);
        return;
    }
    FFilling = true;
    const auto done = qScopeGuard([this] { FFilling = false; });
    FGroup->setTitle(qz::Format(qz::_("Settings for %s"), can->Name()));
    FActive->setChecked(can->State());
    EnableParameters(can->State());
    FBitrate->setCurrentIndex(EntryFor(BitrateValues(), can->Bitrate()));
    FCycle->setCurrentIndex(EntryFor(CycleValues(), can->Cycle()));
    FId->setValue(can->Id());
    // Types 1 to 4 become button ids 0 to 3. Type 0 gives -1 and type 5 gives 4, ids that none of
    // the buttons has.
    const int wave = int(can->SType()) - 1;
    // A type outside the four shows no waveform.
    FWaveform->setExclusive(false);
    // An exclusive QButtonGroup does not let its checked button be unchecked, so exclusivity is
    // off during this loop and restored after it.
    for (QAbstractButton* b : FWaveform->buttons())
        b->setChecked(FWaveform->id(b) == wave);
    FWaveform->setExclusive(true);
    FAmplitude->setValue(can->SAmplitude());
    FPeriod->setValue(can->SPeriodlength());
    FPhase->setValue(can->SPhasedelay());
    // Starting a running QTimer restarts it, so a full interval passes after each display before
    // the next check.
    if (can->State()) {
        FWatch->setInterval(FWatchInterval);
        FWatch->start();
    } else {
        FWatch->stop();
    }
}

// The caller works out `differs` against the current value; when it is false, neither the mark nor
// the watch is touched. After a real edit the watch stays off until ShowFocused runs for an active
// channel.
void TFormSetupSignalGeneratorApp::Edited(bool differs, const std::function<void(TNuvoCan&)>& take)
{
    TNuvoCan* can = Focused();
    if (!can || !differs)
        return;
    SetModified(true);
    FWatch->stop();
    take(*can);
}

void TFormSetupSignalGeneratorApp::Watch()
{
    // The device exchange keeps events flowing, and so does the message box: a tick meanwhile
    // would start a second exchange or a second box.
    if (FWatching)
        return;
    auto* app = qobject_cast<TNuvoSignalGeneratorApp*>(App() ? App()->SettingsObject() : nullptr);
    // An app edited without its device has nothing to watch; while another exchange of the app
    // waits (a read, a restart), the tick is left out.
    if (!app || !app->Connected() || (app->SCPIClient() && app->SCPIClient()->Busy()))
        return;
    // The guard clears the flag on each way out, including an exception from the exchange, so one
    // failed round does not block later ticks.
    FWatching = true;
    const auto done = qScopeGuard([this] { FWatching = false; });
    if (app->CheckState())
        return;
    // The controls are refreshed before the message appears, so the page behind it shows the
    // channel's present state. If the focused channel is now inactive, this also stops the timer.
    ShowFocused();
    qz::prompts().message(this, qz::MessageKind::Error, QString(),
        qz::_("Error: The state of one CAN bus was set to inactive. Error may have occured due to invalid receiving "
              "device."));
}
