/*
 * Builds the pages of the vibration settings form and moves values between its controls and the
 * model. The fill methods copy the model into the controls; the handlers of the input controls
 * write edits back at once and mark the form modified. Filling sets off many of the same signals
 * as the user does, so flags tell the two apart: FFilling for traces and mail, FFillingCloud for
 * the cloud page, FSyncingOptions for the mail options. A new control needs the matching check, or
 * loading a configuration would count as an edit. Handlers call model() afresh and keep no pointer
 * to its parts.
 */
#include "qz/qzApps/gui/qzVibrationSettingsForm.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The words are upper case because optionTextEdited converts typed text to upper case and the
// comparisons are case-sensitive. The position in this array also selects the caption in the
// constructor.
const char* const kOptionWords[] = { "DEBUG", "SMTP", "VPEER", "VHOST", "SUBJ8" };

// The field has no parent yet; it gets one when its layout is installed on a widget.
QLineEdit* readOnlyText(const char* name = nullptr)
{
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    if (name)
        e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

// Creates and connects the controls but loads no values. Ranges are set before the matching
// connect: setRange(1, 8) moves a new spin box from 0 to 1, and a handler connected earlier would
// already run for that change.
TVibrationSettingsForm::TVibrationSettingsForm(QWidget* AOwner)
    : TSeismicSettingsForm(AOwner)
    , FStreamMode(std::make_unique<qz::apps::StreamModeBox>())
{
    FStreamMode->setModesFromDevice(true);
    // Has to come before the first addPage, which needs the tab widget created here.
    addPagesWithReadError();
    // For handlers that must also run during a fill, because they adjust other controls, or that
    // test the filling flags themselves. It only catches and reports errors; it does not hold back
    // programmatic changes.
    const auto guard = [this](auto fn) { return guardedSlot(QStringLiteral("FormSetupVibration"), fn); };
    // Runs `fn` for an edit of the user (not while the form fills its controls).
    const auto onEdit = [this](auto fn) { return userEditSlot(QStringLiteral("FormSetupVibration"), fn); };

    // Channels: the list, the inspector of the chosen channel and its tara.
    {
        QWidget* page = addPage("tsChannels", qz::_("Kanäle"));
        auto* v = new QVBoxLayout(page);
        auto* split = new QSplitter;
        FChannels = new QTableWidget(0, 2);
        FChannels->setObjectName(QStringLiteral("tblChannels"));
        FChannels->setHorizontalHeaderLabels({ qz::_("Index"), qz::_("Kanalname") });
        FChannels->verticalHeader()->hide();
        FChannels->horizontalHeader()->setStretchLastSection(true);
        FChannels->setSelectionBehavior(QAbstractItemView::SelectRows);
        FChannels->setSelectionMode(QAbstractItemView::SingleSelection);
        FChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FInspector = new qz::ObjectInspector;
        FInspector->setObjectName(QStringLiteral("inspChannel"));
        split->addWidget(FChannels);
        split->addWidget(FInspector);
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 2);
        v->addWidget(split, 1);
        FTara = new qz::apps::TaraGroup;
        // The channel list above chooses the channel.
        FTara->list()->hide();
        v->addWidget(FTara);
        connect(FChannels, &QTableWidget::currentCellChanged, this, guard([this] {
            const int row = FChannels->currentRow();
            TNuvoApp* app = model().app;
            // Without a valid row, for instance when the table is emptied and the current row
            // becomes -1, the inspector is handed nullptr and so does not stay on the earlier
            // channel.
            qz::apps::showChannel(
                *FInspector, row >= 0 && row < app->Channels()->Count() ? app->Channels()->Items(row) : nullptr);
            // The tara list is hidden but still carries the choice, so its row has to follow the
            // table's.
            FTara->list()->setCurrentRow(row);
        }));
        connect(FInspector, &qz::PropertyGrid::rowEdited, this, [this](const QString& name) {
            qz::guarded(QStringLiteral("FormSetupVibration"), [&] { channelEdited(name); });
        });
    }
    // Event trigger and trace files.
    {
        QWidget* page = addPage("tsTrigger", qz::_("Trigger und Aufzeichnung"));
        auto* v = new QVBoxLayout(page);
        auto* event = new QGroupBox(qz::_("Auslösung eines Ereignisses:"));
        auto* ef = new QFormLayout(event);
        FNumActive = new QSpinBox;
        FNumActive->setObjectName(QStringLiteral("edNumActive"));
        FNumActive->setRange(1, 8);
        FNumStop = new QSpinBox;
        FNumStop->setObjectName(QStringLiteral("edNumStop"));
        // The stop count has to stay below the active count. The smallest active count is 1, which
        // leaves only 0 here; activeCountChanged and fillTraces move the upper limit later.
        FNumStop->setRange(0, 0);
        FPreRec = qz::apps::newDecimalBox(0, 1e6);
        FPreRec->setObjectName(QStringLiteral("edPreRec"));
        FPostRec = qz::apps::newDecimalBox(0, 1e6);
        FPostRec->setObjectName(QStringLiteral("edPostRec"));
        ef->addRow(qz::_("Gleichzeitig aktive Kanal-Ereignisse zur Auslösung:"), FNumActive);
        ef->addRow(qz::_("Höchstens noch aktive Kanal-Ereignisse zum Beenden:"), FNumStop);
        ef->addRow(qz::_("Aufzeichnungsdauer vor dem Eregnis / s:"), FPreRec);
        ef->addRow(qz::_("Aufzeichnungsdauer nach dem Beenden / s:"), FPostRec);
        v->addWidget(event);
        // Connected through guard and not onEdit, since the limit of the stop count has to follow
        // the active count during a fill too.
        connect(FNumActive, &QSpinBox::valueChanged, this, guard([this] { activeCountChanged(); }));
        connect(FNumStop, &QSpinBox::valueChanged, this, onEdit([this] {
            if (TNuvoVibrationTraceFileEvent* e = model().event) {
                e->SetNumStop(FNumStop->value());
                edited();
            }
        }));
        connect(FPreRec, &QDoubleSpinBox::valueChanged, this, onEdit([this] {
            if (TNuvoVibrationTraceFileEvent* e = model().event) {
                e->SetTPreRec(FPreRec->value());
                edited();
            }
        }));
        connect(FPostRec, &QDoubleSpinBox::valueChanged, this, onEdit([this] {
            if (TNuvoVibrationTraceFileEvent* e = model().event) {
                e->SetTPostRec(FPostRec->value());
                edited();
            }
        }));

        struct TraceTexts {
            const char* group;
            const char* enable;
            const char* dir;
            const char* file;
            const char* name;
        };
        // The order is that of the trace numbers: the loop index is cast to TNuvoVibrationTrace
        // below, and fillTraces treats index 0 as the event file. The texts are only marked here
        // and translated when the controls are created.
        const TraceTexts texts[] = {
            { qz::N_("Ereignis-Datei"), qz::N_("Ereignis-Datei aktivieren"), qz::N_("Pfad zu Ereignisdateien"),
                qz::N_("Dateiname für Ereignisdateien"), "grpTraceEvent" },
            { qz::N_("Historien-Datei"), qz::N_("Historien-Datei aktivieren"), qz::N_("Pfad zu Historien-Dateien"),
                qz::N_("Dateiname für Historien-Dateien"), "grpTraceHistory" },
            { qz::N_("Tages-Datei (100Hz)"), qz::N_("Tages-Datei aktivieren"), qz::N_("Pfad zu Tagesdateien"),
                qz::N_("Dateiname für Tagesdateien"), "grpTraceDay" },
        };
        for (int t = 0; t < 3; ++t) {
            TraceControls& c = FTrace[t];
            c.group = new QGroupBox(qz::_(texts[t].group));
            c.group->setObjectName(QString::fromLatin1(texts[t].name));
            auto* f = new QFormLayout(c.group);
            c.enable = new QCheckBox(qz::_(texts[t].enable));
            c.dirMask = readOnlyText();
            c.fileMask = readOnlyText();
            c.lastFile = readOnlyText();
            c.quota = new QSpinBox;
            c.quota->setRange(5, 90);
            f->addRow(c.enable);
            f->addRow(qz::_(texts[t].dir), c.dirMask);
            f->addRow(qz::_(texts[t].file), c.fileMask);
            f->addRow(qz::_("Zuletzt erzeugte Datei"), c.lastFile);
            f->addRow(qz::_("Belegungsquote / %"), c.quota);
            v->addWidget(c.group);
            // The history and day files are filled and counted, not shown.
            c.group->setVisible(t == 0);
            // Captured by value in the handlers, so each one keeps the trace of its own loop pass.
            const auto trace = TNuvoVibrationTrace(t);
            // Not limited to user edits, because traceSwitched also has to enable or disable the
            // fields while the form is filled; it tests FFilling itself before it writes.
            connect(c.enable, &QCheckBox::toggled, this, guard([this, trace] { traceSwitched(trace); }));
            connect(c.quota, &QSpinBox::valueChanged, this, onEdit([this, trace] {
                if (TNuvoVibrationTraceFile* file = traceFile(trace)) {
                    file->SetQuota_pc(FTrace[int(trace)].quota->value());
                    updateTotal();
                    edited();
                }
            }));
        }
        auto* total = new QFormLayout;
        FTotal = readOnlyText("edTotalQuota");
        FTotal->setAutoFillBackground(true);
        total->addRow(qz::_("Max. Belegung der SD-Karte (extern) / %"), FTotal);
        v->addLayout(total);
        v->addStretch();
    }
    // Mail.
    {
        QWidget* page = addPage("tsMail", qz::_("e-Mail-Benachrichtigung"));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(qz::_("e-Mail Einstellungen"));
        auto* f = new QFormLayout(group);
        FMailEnable = new QCheckBox(qz::_("e-Mail-Versand aktivieren"));
        FMailEnable->setObjectName(QStringLiteral("cbMailEnable"));
        FMailServer = new QLineEdit;
        FMailPort = new QSpinBox;
        FMailPort->setRange(0, 32000);
        FMailSecurity = new QComboBox;
        // The position of an entry is cast to TNuvoDIN4150EmailServerSecurity on an edit and back
        // in fillMail, so the order of the entries must match the values of that type.
        FMailSecurity->addItems({ qz::_("None"), QStringLiteral("SSL"), QStringLiteral("TLS") });
        FMailUser = new QLineEdit;
        FMailPassword = new QLineEdit;
        FMailPassword->setObjectName(QStringLiteral("edMailPassword"));
        FMailPassword->setEchoMode(QLineEdit::Password);
        FMailFrom = new QLineEdit;
        FMailReplyTo = new QLineEdit;
        FMailTo = new QLineEdit;
        FMailSubject = new QLineEdit;
        FMailTest = new QPushButton(qz::_("Senden"));
        FMailTest->setObjectName(QStringLiteral("btnMailTest"));
        f->addRow(FMailEnable);
        f->addRow(qz::_("Server"), FMailServer);
        f->addRow(qz::_("Port"), FMailPort);
        f->addRow(qz::_("SSL"), FMailSecurity);
        f->addRow(qz::_("Benutzername"), FMailUser);
        f->addRow(qz::_("Passwort"), FMailPassword);
        f->addRow(qz::_("E-Mail Absender"), FMailFrom);
        f->addRow(qz::_("E-Mail Antwort-Adresse"), FMailReplyTo);
        f->addRow(qz::_("E-Mail Empfänger"), FMailTo);
        f->addRow(qz::_("E-Mail Betreff"), FMailSubject);
        f->addRow(qz::_("Test eMail"), FMailTest);
        v->addWidget(group);
        FOptionsGroup = new QGroupBox(qz::_("Weitere Optionen:"));
        auto* og = new QGridLayout(FOptionsGroup);
        const char* const captions[] = { qz::N_("Debug Ausgaben"), qz::N_("SMTP Login"),
            qz::N_("Verify Peer Certificate"), qz::N_("Verify Host Certificate"), qz::N_("Betreff in UTF-8") };
        // The count of 5 has to match both kOptionWords and the captions. Three boxes go in a row:
        // index 4 lands in row 1, column 1, which leaves row 2 free for the text field.
        for (int i = 0; i < 5; ++i) {
            const QString word = QString::fromLatin1(kOptionWords[i]);
            auto* box = new QCheckBox(qz::_(captions[i]));
            box->setObjectName(QStringLiteral("cbOption") + word);
            FOptionBoxes.append({ word, box });
            og->addWidget(box, i / 3, i % 3);
            connect(box, &QCheckBox::toggled, this, [this, word](bool ticked) {
                qz::guarded(QStringLiteral("FormSetupVibration"), [&] { optionBoxToggled(word, ticked); });
            });
        }
        // This box only displays the option; the word can still be typed into the text field.
        // Being disabled explicitly, it stays so when mailSwitched enables the whole group again.
        // The loop above must have created it, as OptionBox gives nullptr for an unknown word.
        OptionBox(QStringLiteral("SUBJ8"))->setEnabled(false);
        FOptionText = new QLineEdit;
        FOptionText->setObjectName(QStringLiteral("edOptions"));
        og->addWidget(new QLabel(qz::_("Optionen (CSV)")), 2, 0);
        og->addWidget(FOptionText, 2, 1, 1, 2);
        v->addWidget(FOptionsGroup);
        v->addStretch();
        connect(FMailEnable, &QCheckBox::toggled, this, guard([this] { mailSwitched(); }));
        // Connects a line edit to one setter of the mail configuration. textEdited is emitted for
        // input of the user and not for setText, so filling the field does not come back as an
        // edit; the setter is skipped when the model has no mail part.
        const auto text = [this, onEdit](QLineEdit* edit, void (TNuvoVibrationEmailConfig::*set)(const QString&)) {
            connect(edit, &QLineEdit::textEdited, this, onEdit([this, edit, set] {
                if (TNuvoVibrationEmailConfig* mail = model().mail) {
                    (mail->*set)(edit->text());
                    edited();
                }
            }));
        };
        text(FMailServer, &TNuvoVibrationEmailConfig::SetServer);
        text(FMailUser, &TNuvoVibrationEmailConfig::SetUser);
        text(FMailPassword, &TNuvoVibrationEmailConfig::SetPassword);
        text(FMailFrom, &TNuvoVibrationEmailConfig::SetMailFrom);
        text(FMailReplyTo, &TNuvoVibrationEmailConfig::SetMailReplyTo);
        text(FMailTo, &TNuvoVibrationEmailConfig::SetMailTo);
        text(FMailSubject, &TNuvoVibrationEmailConfig::SetMailSubject);
        connect(FMailPort, &QSpinBox::valueChanged, this, onEdit([this] {
            if (TNuvoVibrationEmailConfig* mail = model().mail) {
                mail->SetPort(FMailPort->value());
                edited();
            }
        }));
        connect(FMailSecurity, &QComboBox::currentIndexChanged, this, onEdit([this] {
            // A combo box without a selection reports index -1, which must not be cast to a
            // security value.
            if (TNuvoVibrationEmailConfig* mail = model().mail; mail && FMailSecurity->currentIndex() >= 0) {
                mail->SetSecurity(TNuvoDIN4150EmailServerSecurity(FMailSecurity->currentIndex()));
                edited();
            }
        }));
        connect(FOptionText, &QLineEdit::textEdited, this, guard([this] { optionTextEdited(); }));
        // Leaving the field replaces the typed text by the joined option list, which
        // optionTextEdited held back while typing.
        connect(FOptionText, &QLineEdit::editingFinished, this, guard([this] {
            if (model().mail)
                syncOptions();
        }));
        // The test mail goes as one command line; the device sends it at once.
        connect(FMailTest, &QPushButton::clicked, this,
            guard([this] { model().app->Send(NuvoVibration::TestMailCommand()); }));
    }
    // Cloud services.
    {
        QWidget* page = addPage("tsInternet", qz::_("Internet"));
        auto* v = new QVBoxLayout(page);
        v->addWidget(new QLabel(qz::_("Verbindungen")));
        FCloud = new QListWidget;
        FCloud->setObjectName(QStringLiteral("lbCloud"));
        // The number of rows is fixed here, while the model may hold fewer services;
        // focusedCloudItem and cloudRowChosen therefore compare the row with the collection's
        // count.
        for (int k = 0; k < NuvoVibration::kCloudServices; ++k)
            FCloud->addItem(qz::_("Cloud-Service %1").arg(k + 1));
        v->addWidget(FCloud);
        auto* group = new QGroupBox(qz::_("Angaben zum Datensserver"));
        auto* f = new QFormLayout(group);
        FCloudActive = new QCheckBox(qz::_("Serverkommunikation aktiviert"));
        FCloudInterval = new QSpinBox;
        FCloudInterval->setRange(1, 1000000);
        FCloudUrl = new QLineEdit;
        FCloudStatus = readOnlyText();
        f->addRow(FCloudActive);
        f->addRow(qz::_("Zyklusdauer für Life-Signal in Minuten"), FCloudInterval);
        f->addRow(qz::_("Server URL oder IP-Adresse"), FCloudUrl);
        f->addRow(qz::_("Status"), FCloudStatus);
        v->addWidget(group);
        v->addStretch();
        connect(FCloud, &QListWidget::currentRowChanged, this,
            [this](int row) { qz::guarded(QStringLiteral("FormSetupVibration"), [&] { cloudRowChosen(row); }); });
        connect(FCloudActive, &QCheckBox::toggled, this, guard([this] {
            // Gives nullptr while the page is being filled, so a check mark set by cloudRowChosen
            // ends here. That method then sets the enabling of address and interval itself.
            qzVibration::TNuvoCloudServiceItem* item = focusedCloudItem();
            if (!item)
                return;
            if (item->Activated() != FCloudActive->isChecked()) {
                item->SetActivated(FCloudActive->isChecked());
                FCloudUrl->setEnabled(item->Activated());
                FCloudInterval->setEnabled(item->Activated());
            }
            edited();
        }));
        connect(FCloudInterval, &QSpinBox::valueChanged, this, guard([this] {
            if (qzVibration::TNuvoCloudServiceItem* item = focusedCloudItem()) {
                item->SetLifeInterval(FCloudInterval->value());
                edited();
            }
        }));
        connect(FCloudUrl, &QLineEdit::textEdited, this, guard([this] {
            if (qzVibration::TNuvoCloudServiceItem* item = focusedCloudItem()) {
                item->SetServerAddr(FCloudUrl->text());
                // The address is logged at debug level on each edit of the field, so partly typed
                // addresses appear in the log too.
                GlobalLogger()->Debug(QStringLiteral("edCloudServerURLPropertiesChange: ") + FCloudUrl->text());
                edited();
            }
        }));
        // Opening the page shows the first service.
        connect(FPages, &QTabWidget::currentChanged, this, guard([this, page] {
            // The signal comes for a change to any page, so the page is compared first. Coming
            // back to this page moves the choice to the first service again, whichever was chosen
            // before.
            if (FPages->currentWidget() == page) {
                FCloud->setCurrentRow(0);
                FCloud->setFocus();
            }
        }));
    }
    // Diagnosis.
    {
        QWidget* page = addPage("tsDiagnose", qz::_("Diagnose"));
        FGps = new qz::apps::GpsDiagnosis;
        FGps->setSatellitesQuery(QStringLiteral("GPS:SATellites? 0"));
        auto* v = new QVBoxLayout(page);
        v->addWidget(FGps);
    }
}

// The handlers on the app refer to FStreamMode, which is destroyed right after this body. They
// have to go first, or a measurement started later would reach a destroyed box.
TVibrationSettingsForm::~TVibrationSettingsForm()
{
    dropMeasurementHandlers();
}

QString TVibrationSettingsForm::Caption() const
{
    return qz::_("Geräteeinstellungen DIN4150 (%1)").arg(model().app->Name());
}

// The comparison is case-sensitive and an unknown word gives nullptr, so callers must use the
// upper-case words of kOptionWords or test the result.
QCheckBox* TVibrationSettingsForm::OptionBox(const QString& word) const
{
    for (const auto& [w, box] : FOptionBoxes)
        if (w == word)
            return box;
    return nullptr;
}

void TVibrationSettingsForm::BeforeShow()
{
    TBaseSettingsForm::BeforeShow();
    TNuvoApp* app = model().app;
    setWindowTitle(Caption());
    // Puts the box on the host and sets the measurement handlers; BeforeHide undoes both, so the
    // two methods have to stay paired.
    showStreamMode(*FStreamMode, app);
}

void TVibrationSettingsForm::BeforeHide()
{
    // Handlers go before the box is detached, so that no measurement event reaches a box that has
    // already left the tool bar.
    dropMeasurementHandlers();
    FStreamMode->detach();
    TBaseSettingsForm::BeforeHide();
}

// --- channels

void TVibrationSettingsForm::fillChannels()
{
    TNuvoApp* app = model().app;
    qz::apps::fillChannelTable(FChannels, *app);
    const QIcon analog = style()->standardIcon(QStyle::SP_MediaVolume);
    const QIcon other = style()->standardIcon(QStyle::SP_FileIcon);
    for (int i = 0; i < FChannels->rowCount(); ++i)
        if (QTableWidgetItem* item = FChannels->item(i, 0))
            item->setIcon(app->Channels()->Items(i)->ChannelType() == sctAnalogInput ? analog : other);
    // Takes the channel of an earlier fill out of the inspector until a row is chosen again.
    FInspector->setObject(nullptr);
    FTara->fill(app, app->Channels()->Count());
}

// Every property marks the form modified, but only a new name needs more work, because the table
// shows it as a copy. The channel table is updated in its one cell instead of being refilled,
// which leaves the chosen row alone.
void TVibrationSettingsForm::channelEdited(const QString& property)
{
    edited();
    if (property.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0)
        return;
    TNuvoApp* app = model().app;
    const int row = FChannels->currentRow();
    if (row >= 0 && row < app->Channels()->Count() && FChannels->item(row, 1))
        FChannels->item(row, 1)->setText(app->Channels()->Items(row)->Name());
    // The tara group is filled again after the rename so that it does not keep the earlier name.
    FTara->fill(app, app->Channels()->Count());
}

// --- trigger and traces

TNuvoVibrationTraceFile* TVibrationSettingsForm::traceFile(TNuvoVibrationTrace trace) const
{
    const Model m = model();
    switch (trace) {
    case TNuvoVibrationTrace::Event:
        return m.event;
    case TNuvoVibrationTrace::History:
        return m.history;
    case TNuvoVibrationTrace::Day:
        return m.day;
    }
    // Reached for a value outside the three traces. Callers have to expect nullptr in any case,
    // since a part of the model can be missing.
    return nullptr;
}

void TVibrationSettingsForm::fillTraces()
{
    // The earlier value is put back instead of false, so a call inside a larger fill does not end
    // that fill's protection. The scope guard does this also when a setter raises.
    const bool wasFilling = FFilling;
    FFilling = true;
    const auto done = qScopeGuard([this, wasFilling] { FFilling = wasFilling; });
    for (int t = 0; t < 3; ++t) {
        const TNuvoVibrationTraceFile* file = traceFile(TNuvoVibrationTrace(t));
        if (!file)
            continue;
        TraceControls& c = FTrace[t];
        c.enable->setChecked(file->Enable());
        c.quota->setValue(file->Quota_pc());
        c.dirMask->setText(file->DirMask());
        c.fileMask->setText(file->FileMask());
        c.lastFile->setText(file->LastFile());
        if (t == 0) {
            // Not null here: for index 0 traceFile returned this same object and it has been
            // tested above.
            const TNuvoVibrationTraceFileEvent* event = model().event;
            FNumActive->setValue(event->NumActive());
            // Set explicitly because setValue emits nothing when the active count is unchanged, so
            // activeCountChanged may not have run. The range has to come before the value: with 4
            // active events it is 0 to 3, and a stop count of 3 set under a smaller maximum would
            // be cut down.
            FNumStop->setRange(0, FNumActive->value() - 1);
            FNumStop->setValue(event->NumStop());
            FPreRec->setValue(event->TPreRec());
            FPostRec->setValue(event->TPostRec());
        }
        // Called directly since setChecked emits toggled only on a change; otherwise a box that
        // already had the right state would leave its fields enabled or disabled as they were.
        traceSwitched(TNuvoVibrationTrace(t));
    }
    // Needed once at the end, as traceSwitched returns before its own update while the form is
    // being filled.
    updateTotal();
}

void TVibrationSettingsForm::traceSwitched(TNuvoVibrationTrace trace)
{
    TNuvoVibrationTraceFile* file = traceFile(trace);
    if (!file)
        return;
    const TraceControls& c = FTrace[int(trace)];
    const bool on = c.enable->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*> { c.quota, c.dirMask, c.fileMask, c.lastFile })
        w->setEnabled(on);
    // Up to here only the display changes, which is right for a fill as well. From here on the
    // model is written, and that is reserved for the user's own switch.
    if (FFilling)
        return;
    file->SetEnable(on);
    updateTotal();
    edited();
}

// Adds the quotas of the enabled files only, taken from the model and not from the controls, so a
// setter has to run before this call. Quotas of 40, 30 and 25 give 95 and a yellow field, 96 turns
// it red, and 90 keeps the normal colour.
void TVibrationSettingsForm::updateTotal()
{
    int total = 0;
    for (int t = 0; t < 3; ++t)
        if (const TNuvoVibrationTraceFile* file = traceFile(TNuvoVibrationTrace(t)); file && file->Enable())
            total += file->Quota_pc();
    FTotal->setText(QString::number(total));
    // Starting from the application's palette drops the red or yellow of an earlier total.
    QPalette pal = QApplication::palette(FTotal);
    if (total > 95)
        pal.setColor(QPalette::Base, Qt::red);
    else if (total > 90)
        pal.setColor(QPalette::Base, Qt::yellow);
    FTotal->setPalette(pal);
}

// Keeps the stop count at most one below the active count. Going from 4 to 2 sets the maximum to
// 1, so a stop count of 3 becomes 1 before both numbers are written to the event. During a fill
// only the maximum changes and the model stays as it is.
void TVibrationSettingsForm::activeCountChanged()
{
    const int active = FNumActive->value();
    // Lowering the maximum clamps the stop count; its handler takes the new value.
    FNumStop->setMaximum(active - 1);
    if (FFilling)
        return;
    if (TNuvoVibrationTraceFileEvent* e = model().event) {
        e->SetNumActive(active);
        e->SetNumStop(FNumStop->value());
        edited();
    }
}

// --- mail

void TVibrationSettingsForm::fillMail()
{
    const TNuvoVibrationEmailConfig* mail = model().mail;
    if (!mail)
        return;
    // Saved and restored as in fillTraces, so that an enclosing fill keeps its flag.
    const bool wasFilling = FFilling;
    FFilling = true;
    const auto done = qScopeGuard([this, wasFilling] { FFilling = wasFilling; });
    FMailEnable->setChecked(mail->Enable());
    FMailServer->setText(mail->Server());
    FMailPort->setValue(mail->Port());
    FMailSecurity->setCurrentIndex(int(mail->Security()));
    FMailUser->setText(mail->User());
    // The plain password; empty when it could not be recovered.
    FMailPassword->setText(mail->Password());
    FMailFrom->setText(mail->MailFrom());
    FMailReplyTo->setText(mail->MailReplyTo());
    FMailTo->setText(mail->MailTo());
    FMailSubject->setText(mail->MailSubject());
    // Brings the option text and boxes in line with the list. FSyncingOptions covers the check
    // marks it sets, in addition to FFilling.
    syncOptions();
    // Called directly because the enable box emits nothing when its state did not change; while
    // filling, it only enables or disables the fields.
    mailSwitched();
}

void TVibrationSettingsForm::mailSwitched()
{
    const bool on = FMailEnable->isChecked();
    // The test button is in this list too, so a test mail can be sent only while mail is switched
    // on.
    for (QWidget* w : std::initializer_list<QWidget*> { FMailServer, FMailPort, FMailSecurity, FMailUser, FMailPassword,
             FMailFrom, FMailReplyTo, FMailTo, FMailSubject, FMailTest, FOptionsGroup })
        w->setEnabled(on);
    TNuvoVibrationEmailConfig* mail = model().mail;
    if (FFilling || !mail)
        return;
    mail->SetEnable(on);
    edited();
}

// Changes one word in the option list and then rebuilds the text. With DEBUG and SMTP in the list,
// unticking SMTP leaves DEBUG in both list and text. Words without a box of their own are left
// untouched.
void TVibrationSettingsForm::optionBoxToggled(const QString& word, bool ticked)
{
    TNuvoVibrationEmailConfig* mail = model().mail;
    // syncOptions sets the boxes itself and so triggers this handler; without the first test its
    // changes would come back as edits.
    if (FSyncingOptions || FFilling || !mail)
        return;
    QStringList& options = mail->OptionsList();
    // Prevents a second entry of a word that is already listed. removeAll on the other side also
    // clears duplicates that were typed in.
    if (ticked != options.contains(word)) {
        if (ticked)
            options.append(word);
        else
            options.removeAll(word);
        edited();
    }
    syncOptions();
}

void TVibrationSettingsForm::optionTextEdited()
{
    TNuvoVibrationEmailConfig* mail = model().mail;
    if (FFilling || !mail)
        return;
    // Upper case lets a typed "debug" match the word of its box. The list is replaced as a whole,
    // so a word deleted from the text also loses its check mark below.
    mail->SetOptions(TqzSCPI::SplitReply(FOptionText->text().toUpper()));
    // The text stays as typed until the field is left.
    syncOptions(true);
    edited();
}

// Makes text and boxes follow the option list, which is the one source for both. With keepText the
// field is left alone, because rewriting it at each key would remove a comma just typed and move
// the cursor.
void TVibrationSettingsForm::syncOptions(bool keepText)
{
    TNuvoVibrationEmailConfig* mail = model().mail;
    if (FSyncingOptions || !mail)
        return;
    FSyncingOptions = true;
    const auto done = qScopeGuard([this] { FSyncingOptions = false; });
    // A reference into the mail configuration: removing the blank entries below changes the model
    // itself, without marking the form modified.
    QStringList& options = mail->OptionsList();
    options.removeIf([](const QString& o) { return o.trimmed().isEmpty(); });
    if (!keepText)
        FOptionText->setText(options.join(QStringLiteral(", ")));
    for (const auto& [word, box] : FOptionBoxes)
        box->setChecked(options.contains(word));
}

// --- cloud services

void TVibrationSettingsForm::fillCloud()
{
    TCollection* cloud = model().cloud;
    if (!cloud)
        return;
    // Makes focusedCloudItem return nullptr, so that values loaded into the controls are not
    // written back to a service.
    FFillingCloud = true;
    const auto done = qScopeGuard([this] { FFillingCloud = false; });
    for (int k = 0; k < cloud->Count() && k < FCloud->count(); ++k)
        GlobalLogger()->Debug(QStringLiteral("Fill cloud list: ") + FCloud->item(k)->text());
    {
        // The signal is blocked because the row is loaded by the explicit call below. That call is
        // needed anyway, as setCurrentRow emits nothing when row 0 is already current.
        const QSignalBlocker block(FCloud);
        FCloud->setCurrentRow(0);
    }
    cloudRowChosen(0);
}

// The service that an edit belongs to. The result is nullptr during a fill, without a chosen row,
// for a row beyond the collection and for an item of another class, so handlers need just one
// test.
qzVibration::TNuvoCloudServiceItem* TVibrationSettingsForm::focusedCloudItem() const
{
    TCollection* cloud = model().cloud;
    const int row = FCloud->currentRow();
    if (FFillingCloud || FFilling || !cloud || row < 0 || row >= cloud->Count())
        return nullptr;
    return qobject_cast<qzVibration::TNuvoCloudServiceItem*>(cloud->Items(row));
}

void TVibrationSettingsForm::cloudRowChosen(int row)
{
    // Reads the collection directly, because focusedCloudItem would give nothing while fillCloud
    // has its flag set.
    TCollection* cloud = model().cloud;
    if (!cloud || row < 0 || row >= cloud->Count())
        return;
    const auto* item = qobject_cast<qzVibration::TNuvoCloudServiceItem*>(cloud->Items(row));
    if (!item)
        return;
    // Choosing a row is the user's action, yet loading its values is not an edit, so the flag is
    // set here too. When called from fillCloud it goes back to true, and fillCloud clears it at
    // its end.
    const bool wasFilling = FFillingCloud;
    FFillingCloud = true;
    const auto done = qScopeGuard([this, wasFilling] { FFillingCloud = wasFilling; });
    FCloudActive->setChecked(item->Activated());
    FCloudUrl->setEnabled(item->Activated());
    FCloudInterval->setEnabled(item->Activated());
    FCloudUrl->setText(item->ServerAddr());
    FCloudInterval->setValue(item->LifeInterval());
    FCloudStatus->setText(item->Status());
    GlobalLogger()->Debug(QStringLiteral("cxTreeListCloudServicesFocusedNodeChanged: ") + item->ServerAddr());
}

// --- diagnosis

void TVibrationSettingsForm::fillGps()
{
    TNuvoApp* app = model().app;
    // The app is set even without a connection, but the refresh runs only for a connected one.
    // Setting it first makes the refresh work on the app now shown.
    FGps->setApp(app);
    if (app->Connected())
        FGps->refresh();
}
