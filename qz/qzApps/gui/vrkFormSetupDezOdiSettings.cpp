/*
 * Edits a seismic app whose features grow with its class: casts to TNuvoDezOdiApp3, 5, 6 and 7
 * decide which handlers write and which pages show. The constructor builds all pages once and
 * connects them; FillForm loads them from the app and sets their visibility. User edits go
 * straight to the app and then call edited(). FFilling holds back writes while widgets are loaded,
 * and cloudSettingsChanging does the same while another cloud service is shown. Tables with cell
 * widgets are rebuilt from the app's lists after an entry is added or deleted.
 */
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettings.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzMathParameterColumns.h"
#include "qz/qzApps/gui/qzVirtualChannelsPage.h"
#include "qz/qzApps/gui/vrkFormDlgPeakLevel.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The position is the operation's number: fillMath shows entry int(Operation()) and stores the
// box's index cast back to the enum. Reordering the names would change the meaning of stored
// functions, and the case numbers in suggestedUnit rely on the same order.
const char* const kOperations[] = { "COPY", "DIFF", "ABS", "STAMLTA", "STADLTA", "INT", "HP", "TP", "BP" };

// The unit a function's output is suggested to have from its input's unit.
QString suggestedUnit(int operation, const QString& inputUnit)
{
    // The suffix is joined as plain text without reducing anything: "V" becomes "V/s" for 1 and
    // "Vs" for 5. Operation 4 has no unit, and the rest, including -1 for no choice, keep the
    // input's unit.
    switch (operation) {
    case 1: // DIFF
        return inputUnit + QStringLiteral("/s");
    case 5: // INT
        return inputUnit + QStringLiteral("s");
    case 4: // STADLTA
        return QString();
    default:
        return inputUnit;
    }
}

QComboBox* newChoice(const QStringList& items)
{
    // Filling an empty box makes its first entry current, so callers set -1 themselves when a
    // value has no entry.
    auto* box = new QComboBox;
    box->addItems(items);
    return box;
}

} // namespace

// Creates the pages for all versions whatever app is shown, since the app can differ from one fill
// to the next. Handlers therefore ask GetApp() when they run and test the class before using
// anything a particular version adds.
TFormSetupDezodi::TFormSetupDezodi(QWidget* AOwner)
    : TSeismicSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupDezodi"));
    addPagesWithReadError();
    // The cloud-service page opens on its first service.
    onPageChanged([this](QWidget* page) {
        // isVisibleTo asks whether the table would be seen once the page is shown. It is false
        // after fillCloud hid the table for an app without a service list, and it does not depend
        // on the page being on screen already.
        if (page->objectName() == QLatin1String("tsInternet") && App() && FCloud->isVisibleTo(page)) {
            FCloud->setCurrentCell(0, 0);
            FCloud->setFocus();
            // Called directly as well, because setCurrentCell raises no signal when the first cell
            // is already the current one.
            cloudRowChosen(0);
        }
    });
    // Every handler runs guarded and writes nothing while the form is being filled.
    const auto on = [this](auto fn) { return userEditSlot(QStringLiteral("FormSetupDezodi"), fn); };

    {
        QWidget* page = addPage("tsDevice", qz::_("Geräteeinstellungen"));
        auto* v = new QVBoxLayout(page);
        auto* measure = new QGroupBox(qz::_("Messung"));
        auto* form = new QFormLayout(measure);
        FSampleRate = newChoice({ qz::_("500 Hz (+ 100Hz Stundendatei)"), qz::_("1 kHz (+ 100Hz Stundendatei)"),
            qz::_("5 kHz kontinuierlich") });
        FSampleRate->setObjectName(QStringLiteral("cbSampleRate"));
        // Stays disabled until FillForm finds an app that has a selectable rate.
        FSampleRate->setEnabled(false);
        auto* duration = new QSpinBox;
        duration->setRange(1, 1000000);
        form->addRow(qz::_("Abtastrate (Hz)"), FSampleRate);
        form->addRow(qz::_("Messdauer (s)"), duration);
        FOffline = new QGroupBox(qz::_("Offline Einstellungen"));
        FChannelCount = new QSpinBox;
        FChannelCount->setRange(2, 32);
        (new QFormLayout(FOffline))->addRow(qz::_("Anzahl Messkanäle"), FChannelCount);
        v->addWidget(measure);
        v->addWidget(FOffline);
        v->addStretch();
        connect(FSampleRate, &QComboBox::currentIndexChanged, this, on([this] {
            if (auto* app3 = qobject_cast<TNuvoDezOdiApp3*>(GetApp())) {
                const int i = FSampleRate->currentIndex();
                // Index 0 is 500 Hz, 1 is 1000 Hz and 2 is 5000 Hz; FillForm holds the reverse
                // mapping and must be changed together with this one.
                app3->SetSampleRate(i == 1 ? 1000 : i == 2 ? 5000 : 500);
                edited();
            }
        }));
        connect(duration, &QSpinBox::valueChanged, this, on([this] { edited(); }));
        connect(FChannelCount, &QSpinBox::valueChanged, this, on([this] {
            if (FChannelCount->value() > 0) {
                GetApp()->SetChannelCount(FChannelCount->value());
                // The table is rebuilt at once so that its rows match the app's new channel count.
                fillChannels();
                edited();
            }
        }));
    }
    {
        QWidget* page = addPage("tsChannels", qz::_("Kanäle"));
        auto* split = new QSplitter;
        FChannels = qz::apps::newSettingsTable({ qz::_("Index"), qz::_("Kanalname") }, "tblChannels");
        // Channel properties are edited in the inspector; channelEdited copies a new name back
        // into the table.
        FChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FInspector = new qz::ObjectInspector;
        split->addWidget(FChannels);
        split->addWidget(FInspector);
        (new QVBoxLayout(page))->addWidget(split);
        connect(FChannels, &QTableWidget::currentCellChanged, this, on([this] {
            const int row = FChannels->currentRow();
            // Without a current row the inspector is given no object, so it cannot go on editing a
            // channel that is no longer selected.
            qz::apps::showChannel(*FInspector, row >= 0 ? GetApp()->Channels()->Items(row) : nullptr);
        }));
        connect(FInspector, &qz::PropertyGrid::rowEdited, this, [this](const QString& name) {
            qz::guarded(QStringLiteral("FormSetupDezodi"), [&] { channelEdited(name); });
        });
    }
    {
        QWidget* page = addPage("tsTrigger", qz::_("Trigger"));
        auto* v = new QVBoxLayout(page);
        auto* form = new QFormLayout;
        FPretrigger = qz::apps::newDecimalBox(0, 1e6);
        FRecordTimeLabel = new QLabel(qz::_("Aufzeichnungsdauer in s"));
        FRecordTime = qz::apps::newDecimalBox(0, 1e6);
        FMessage = new QLineEdit;
        FActionCsv = new QCheckBox(qz::_("Daten als CSV Datei speichern"));
        FActionMessage = new QCheckBox(qz::_("Nachricht an den Server schicken"));
        form->addRow(qz::_("Pretrigger in s"), FPretrigger);
        form->addRow(FRecordTimeLabel, FRecordTime);
        form->addRow(qz::_("Nachricht"), FMessage);
        form->addRow(FActionCsv);
        form->addRow(FActionMessage);
        v->addLayout(form);
        FTriggers
            = qz::apps::newSettingsTable({ qz::_("Kanal"), qz::_("Signal"), qz::_("Ereignis"), qz::_("Triggerschwelle"),
                                             qz::_("Hysterese"), qz::_("Digitaler Ausgang") },
                "tblTrigger");
        v->addWidget(FTriggers, 1);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(qz::_("Hinzfügen"));
        auto* del = new QPushButton(qz::_("Löschen"));
        auto* test = addDeviceButton(new QPushButton(qz::_("Test")));
        test->setObjectName(QStringLiteral("btnPeakTest"));
        buttons->addWidget(add);
        buttons->addWidget(del);
        buttons->addWidget(test);
        buttons->addStretch();
        v->addLayout(buttons);
        connect(add, &QPushButton::clicked, this, on([this] { AddTrigger(); }));
        connect(del, &QPushButton::clicked, this, on([this] { DeleteTrigger(); }));
        connect(test, &QPushButton::clicked, this, on([this] {
            // The dialog lives on the heap and deletes itself on closing, because open() returns
            // at once and a local object would be gone by then. When ShowDialog is set, it
            // receives the dialog instead.
            auto* dlg = new TFormDlgPeakLevel(GetApp(), this);
            dlg->setAttribute(Qt::WA_DeleteOnClose);
            if (ShowDialog)
                ShowDialog(dlg);
            else
                dlg->open();
        }));
        connect(FPretrigger, &QDoubleSpinBox::valueChanged, this, on([this] {
            GetApp()->Trigger()->SetPretrigger(FPretrigger->value());
            edited();
        }));
        connect(FRecordTime, &QDoubleSpinBox::valueChanged, this, on([this] {
            GetApp()->Trigger()->SetRecordTime(FRecordTime->value());
            edited();
        }));
        // textEdited is raised by typing alone, not by the setText in FillForm.
        connect(FMessage, &QLineEdit::textEdited, this, on([this] {
            GetApp()->Trigger()->SetMessageText(FMessage->text());
            edited();
        }));
        connect(FActionCsv, &QCheckBox::toggled, this, on([this] {
            GetApp()->Trigger()->SetHasAction(qzApps::sglaSaveCSV, FActionCsv->isChecked());
            edited();
        }));
        connect(FActionMessage, &QCheckBox::toggled, this, on([this] {
            GetApp()->Trigger()->SetHasAction(qzApps::sglaSendMessage, FActionMessage->isChecked());
            edited();
        }));
    }
    {
        QWidget* page = addPage("tsStorage", qz::_("Speicherung"));
        auto* form = new QFormLayout(page);
        FStorageInterval = new QSpinBox;
        FStorageInterval->setRange(0, 1000000);
        form->addRow(qz::_("Speicherintervall in Minuten"), FStorageInterval);
        // editingFinished comes on Enter or loss of focus, even when nothing was changed, so the
        // value is compared before it counts as an edit.
        connect(FStorageInterval, &QSpinBox::editingFinished, this, on([this] {
            if (GetApp()->StorageInterval() != FStorageInterval->value()) {
                GetApp()->SetStorageInterval(FStorageInterval->value());
                edited();
            }
        }));
    }
    {
        QWidget* page = addPage("tsInternet", qz::_("Internet"));
        auto* v = new QVBoxLayout(page);
        FCloud = qz::apps::newSettingsTable({ qz::_("Service") }, "tblCloud");
        FCloud->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The five rows are fixed and independent of how many services the app has; the code that
        // uses a row therefore checks it against the service count.
        FCloud->setRowCount(5);
        for (int k = 0; k < 5; ++k)
            FCloud->setItem(k, 0, new QTableWidgetItem(qz::_("Cloud-Service %1").arg(k + 1)));
        v->addWidget(FCloud);
        auto* group = new QGroupBox(qz::_("Angaben zum Datenserver"));
        auto* form = new QFormLayout(group);
        FCloudActive = new QCheckBox(qz::_("Serverkommunikation aktiviert"));
        FCloudInterval = new QSpinBox;
        FCloudInterval->setRange(1, 1000000);
        FCloudUrl = new QLineEdit;
        FCloudUrl->setObjectName(QStringLiteral("edCloudUrl"));
        FCloudStatus = new QLineEdit;
        FCloudStatus->setReadOnly(true);
        form->addRow(FCloudActive);
        form->addRow(qz::_("Zyklusdauer für Life-Signal in Minuten"), FCloudInterval);
        form->addRow(qz::_("Server URL oder IP-Adresse"), FCloudUrl);
        form->addRow(qz::_("Status"), FCloudStatus);
        v->addWidget(group);
        connect(FCloud, &QTableWidget::currentCellChanged, this, on([this] { cloudRowChosen(FCloud->currentRow()); }));
        // Sends one edit to the right place: with TNuvoDezOdiApp5 to the selected service through
        // the first function, otherwise to the app's single server settings through the second.
        // The handlers copy this local lambda, since they outlive the constructor.
        const auto write = [this](const std::function<void(TNuvoCloudServiceItem*)>& item,
                               const std::function<void(TNuvoDezOdiApp*)>& base) {
            // Selecting another service loads its values into the same boxes while FFilling is
            // false; without this test the load would be written back as an edit.
            if (cloudSettingsChanging)
                return;
            TNuvoDezOdiApp* app = GetApp();
            if (auto* app5 = qobject_cast<TNuvoDezOdiApp5*>(app)) {
                const int row = FCloud->currentRow();
                // With no matching service nothing is stored, and the form is not marked as
                // changed.
                if (row < 0 || row >= app5->CloudServices()->Count())
                    return;
                item(app5->CloudServices()->Items(row));
            } else {
                base(app);
            }
            edited();
        };
        connect(FCloudActive, &QCheckBox::toggled, this, on([this, write] {
            const bool on = FCloudActive->isChecked();
            write(
                [on](TNuvoCloudServiceItem* it) {
                    if (it->Activated() != on)
                        it->SetActivated(on);
                },
                [on](TNuvoDezOdiApp* app) { app->SetServerCommunicationEnable(on); });
            // This runs even when write returned early because a service was being loaded, so the
            // two boxes follow the check mark when the user moves between services.
            FCloudUrl->setEnabled(on);
            FCloudInterval->setEnabled(on);
        }));
        // textChanged is raised by setText too, so this handler depends on the two flags to tell a
        // load from typing.
        connect(FCloudUrl, &QLineEdit::textChanged, this, on([this, write] {
            const QString url = FCloudUrl->text();
            write([url](TNuvoCloudServiceItem* it) { it->SetServerAddr(url); },
                [url](TNuvoDezOdiApp* app) { app->SetServerURL(url); });
        }));
        connect(FCloudInterval, &QSpinBox::valueChanged, this, on([this, write] {
            const int v = FCloudInterval->value();
            write([v](TNuvoCloudServiceItem* it) { it->SetLifeInterval(v); },
                [v](TNuvoDezOdiApp* app) { app->SetCommunicationInterval(v); });
        }));
    }
    {
        QWidget* page = addPage("tsDiagnose", qz::_("Diagnose"));
        FGps = new qz::apps::GpsDiagnosis;
        (new QVBoxLayout(page))->addWidget(FGps);
    }
    addDesignPages();
    {
        QWidget* page = addPage("tsVirtual", qz::_("Berechnungen"));
        FVirtual = new qz::apps::VirtualChannelsPage;
        FVirtual->OnEdited = [this] { edited(); };
        (new QVBoxLayout(page))->addWidget(FVirtual);
    }
    {
        QWidget* page = addPage("tsMath", qz::_("Berechnungen"));
        auto* v = new QVBoxLayout(page);
        auto* form = new QFormLayout;
        // These texts are the mode values themselves: the handler stores the current text,
        // FillForm searches for the stored one and fillFiles compares it with "1 kHz". They must
        // stay untranslated.
        FMathMode = newChoice({ QStringLiteral("500 Hz"), QStringLiteral("1 kHz") });
        form->addRow(qz::_("Abtastrate"), FMathMode);
        v->addLayout(form);
        FMath = qz::apps::newSettingsTable({ qz::_("Eingangskanal"), qz::_("Funktion"), qz::_("Parameter 1"),
                                               qz::_("Parameter 2"), qz::_("Parameter 3"), qz::_("Index Ausgangskanal"),
                                               qz::_("Name Ausgangskanal"), qz::_("Einheit Ausgangskanal") },
            "tblMath");
        // Eight columns: each as wide as its header, the unit takes the rest.
        FMath->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        FMath->horizontalHeader()->setStretchLastSection(true);
        // The delegate asks for the row's function through the callback each time, so it follows a
        // newly chosen function without being told. A row that has no function box yet gives -1.
        auto* params = new qz::apps::MathParameterDelegate(
            2,
            [this](int row) {
                auto* op = qobject_cast<QComboBox*>(FMath->cellWidget(row, 1));
                return op ? op->currentIndex() : -1;
            },
            FMath);
        for (int c = 2; c <= 4; ++c)
            FMath->setItemDelegateForColumn(c, params);
        // Connected with qz::guarded alone, so the captions follow the current row during a fill
        // as well; the slot changes header texts and nothing in the app.
        connect(FMath, &QTableWidget::currentCellChanged, this,
            [this](int row) { qz::guarded(QStringLiteral("FormSetupDezodi"), [&] { showParameterCaptions(row); }); });
        v->addWidget(FMath, 1);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(qz::_("Hinzufügen"));
        auto* del = new QPushButton(qz::_("Löschen"));
        buttons->addWidget(add);
        buttons->addWidget(del);
        buttons->addStretch();
        v->addLayout(buttons);
        connect(FMathMode, &QComboBox::currentIndexChanged, this, on([this] {
            if (auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(GetApp())) {
                app6->MathMatrix()->SetMode(FMathMode->currentText());
                // Both file tables show the matrix rate in their list of choices, so they are
                // rebuilt when the mode changes.
                fillFiles(1);
                fillFiles(2);
                edited();
            }
        }));
        connect(add, &QPushButton::clicked, this, on([this] { AddMathFunction(); }));
        connect(del, &QPushButton::clicked, this, on([this] {
            auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(GetApp());
            const int row = FMath->currentRow();
            if (!app6 || row < 0 || row >= app6->MathMatrix()->Count())
                return;
            app6->MathMatrix()->Delete(row);
            // Later functions move up by one after the deletion; rebuilding brings the rows back
            // in line with the list.
            fillMath();
            edited();
        }));
    }
    {
        QWidget* page = addPage("tsFiles", qz::_("Messdateien"));
        auto* v = new QVBoxLayout(page);
        for (int file : { 1, 2 }) {
            auto* group = new QGroupBox(file == 1 ? qz::_("Triggerdatei") : qz::_("Tagesdatei"));
            auto* gl = new QVBoxLayout(group);
            // A reference to the member pointer, so the assignment below sets FFile1 or FFile2.
            // The delete handler captures it by value after that assignment and so holds the
            // finished table's pointer.
            QTableWidget*& table = file == 1 ? FFile1 : FFile2;
            table = qz::apps::newSettingsTable(
                { qz::_("Kanal"), qz::_("Abtastrate") }, file == 1 ? "tblFile1" : "tblFile2");
            gl->addWidget(table);
            auto* buttons = new QHBoxLayout;
            auto* add = new QPushButton(qz::_("Hinzufügen"));
            auto* del = new QPushButton(qz::_("Löschen"));
            buttons->addWidget(add);
            buttons->addWidget(del);
            buttons->addStretch();
            gl->addLayout(buttons);
            v->addWidget(group, 1);
            connect(add, &QPushButton::clicked, this, on([this, file] {
                if (auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(GetApp())) {
                    (file == 1 ? app6->MeasurementFile1() : app6->MeasurementFile2())->Add();
                    fillFiles(file);
                    edited();
                }
            }));
            connect(del, &QPushButton::clicked, this, on([this, file, table] {
                auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(GetApp());
                TNuvoDezOdiFiles* files
                    = app6 ? (file == 1 ? app6->MeasurementFile1() : app6->MeasurementFile2()) : nullptr;
                // A row of -1 means nothing is selected. The files' count is checked as well,
                // since an app without these lists leaves files null.
                const int row = table->currentRow();
                if (!files || row < 0 || row >= files->Count())
                    return;
                files->Delete(row);
                fillFiles(file);
                edited();
            }));
        }
    }
    {
        QWidget* page = addPage("tsIOs", qz::_("IOs"));
        auto* v = new QVBoxLayout(page);
        FOutputs = qz::apps::newSettingsTable(
            { qz::_("Ausgang Nr."), qz::_("Reset-Eingang"), qz::_("Reset-Zeit") }, "tblOutputs");
        FOutputs->setRowCount(4);
        // These four rows are created once and never rebuilt, so the handlers can keep the row
        // number d. The trigger and function tables have to look up their row instead.
        for (int d = 0; d < 4; ++d) {
            auto* nr = new QTableWidgetItem(QString::number(d + 1));
            nr->setFlags(nr->flags() & ~Qt::ItemIsEditable);
            FOutputs->setItem(d, 0, nr);
            auto* input = new QSpinBox;
            input->setRange(0, 4);
            auto* time = new QSpinBox;
            time->setRange(0, 1000000);
            FOutputs->setCellWidget(d, 1, input);
            FOutputs->setCellWidget(d, 2, time);
            // Looks up the output when a value changes, because the form may show another app by
            // then; an app that is not a TNuvoDezOdiApp6 gives null and the edit is dropped.
            const auto output = [this, d] {
                auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(GetApp());
                return app6 ? app6->DigitalOutputs()->Items(d) : nullptr;
            };
            connect(input, &QSpinBox::valueChanged, this, on([this, output, input] {
                if (auto* o = output()) {
                    o->SetResetInput(input->value());
                    edited();
                }
            }));
            connect(time, &QSpinBox::valueChanged, this, on([this, output, time] {
                if (auto* o = output()) {
                    o->SetResetTime(time->value());
                    edited();
                }
            }));
        }
        v->addWidget(FOutputs);
        auto* buttons = new QHBoxLayout;
        for (int d = 1; d <= 4; ++d) {
            auto* b = addDeviceButton(new QPushButton(qz::_("Ausgang %1 zurücksetzten").arg(d)));
            buttons->addWidget(b);
            connect(b, &QPushButton::clicked, this,
                on([this, d] { GetApp()->Send(QStringLiteral("DOUT%1:CLEAR").arg(d)); }));
        }
        v->addLayout(buttons);
        v->addStretch();
    }
    {
        QWidget* page = addPage("tsTara", qz::_("Tara"));
        FTara = new qz::apps::TaraGroup;
        (new QVBoxLayout(page))->addWidget(FTara);
    }
    {
        QWidget* page = addPage("tsConfigInfo", qz::_("Konfig-Information"));
        auto* form = new QFormLayout(page);
        FConfigDate = new QLabel;
        FConfigDescription = new QPlainTextEdit;
        form->addRow(qz::_("Letze Änderung an der Konfiguration:"), FConfigDate);
        form->addRow(qz::_("Konfigurationsbeschreibung:"), FConfigDescription);
        // setPlainText in FillForm raises this signal too; the wrapper's filling test keeps the
        // loaded text from being written back.
        connect(FConfigDescription, &QPlainTextEdit::textChanged, this, on([this] {
            if (auto* app7 = qobject_cast<TNuvoDezOdiApp7*>(GetApp())) {
                app7->SetConfigDescription(FConfigDescription->toPlainText());
                edited();
            }
        }));
    }
}

TFormSetupDezodi::~TFormSetupDezodi()
{
    // Repeats the step of BeforeHide, since a form can be destroyed without having been hidden
    // through it.
    dropMeasurementHandlers();
}

TNuvoDezOdiApp* TFormSetupDezodi::GetApp() const
{
    return appAs<TNuvoDezOdiApp>();
}

void TFormSetupDezodi::BeforeShow()
{
    TBaseSettingsForm::BeforeShow();
    setWindowTitle(qz::_("Geräteeinstellungen DezOdi (%1)").arg(GetApp()->Name()));
    showVersionLayout();
    // The page is found by its object name, so this text has to match the name given to addPage.
    FPages->setCurrentWidget(FPages->findChild<QWidget*>(QStringLiteral("tsChannels")));
}

// The pages and trigger controls of the app's main version. The app configuration editor fills the
// form without showing it first, so filling applies them as well.
void TFormSetupDezodi::showVersionLayout()
{
    const int version = GetApp()->GetMainVersion();
    setPageVisible("tsConfigInfo", version == 7);
    setPageVisible("tsStorage", version < 7);
    for (QWidget* w : std::initializer_list<QWidget*> { FMessage, FPretrigger, FActionCsv, FActionMessage })
        w->setVisible(version != 7);
    // Column 5 is the digital output. fillTriggers still creates its boxes for version 7, so the
    // column numbers stay the same for all versions.
    FTriggers->setColumnHidden(5, version == 7);
}

// The storage interval is taken on validation; a value still being typed is taken before a save.
void TFormSetupDezodi::ReadForm()
{
    TSeismicSettingsForm::ReadForm();
    // Makes the box evaluate the text standing in it, so that value() is not older than what the
    // user sees.
    FStorageInterval->interpretText();
    if (GetApp()->StorageInterval() != FStorageInterval->value()) {
        GetApp()->SetStorageInterval(FStorageInterval->value());
        SetModified(true);
    }
}

void TFormSetupDezodi::BeforeHide()
{
    dropMeasurementHandlers();
    TBaseSettingsForm::BeforeHide();
}

void TFormSetupDezodi::UpdateControls()
{
    TNuvoDezOdiApp* app = GetApp();
    // This method hides things and shows none. FillForm has to call it after its own
    // setPageVisible calls, or the diagnosis page would come back for an app that is not
    // connected.
    if (app->Connected()) {
        FOffline->hide();
    } else {
        if (app->GetMainVersion() >= 6)
            setPageVisible("tsDevice", false);
        setPageVisible("tsDiagnose", false);
    }
}

// Loads all pages from the app with FFilling set, so the signals raised by the setters write
// nothing back. Visibility is set along the way and narrowed by UpdateControls near the end, and
// the modified mark is cleared last.
void TFormSetupDezodi::FillForm()
{
    TNuvoDezOdiApp* app = GetApp();
    FFilling = true;
    // Clears the flag on an exception as well; otherwise the form would ignore all later edits.
    const auto done = qScopeGuard([this] { FFilling = false; });
    const int version = app->GetMainVersion();
    showVersionLayout();
    enableDeviceButtons(app->Device() != nullptr);
    // One box serves two meanings: a lockout time from version 6 on, a recording length before.
    // Both are kept in the trigger's RecordTime.
    FRecordTimeLabel->setText(version >= 6 ? qz::_("Trigger-Sperrzeit in s") : qz::_("Aufzeichnungsdauer in s"));
    auto* app3 = qobject_cast<TNuvoDezOdiApp3*>(app);
    FSampleRate->setEnabled(app3 != nullptr);
    // The reverse of the sample rate handler: 1000 selects entry 1, 5000 entry 2, and any other
    // rate is shown as the first entry.
    if (app3)
        FSampleRate->setCurrentIndex(app3->SampleRate() == 1000 ? 1 : app3->SampleRate() == 5000 ? 2 : 0);
    fillChannels();
    FVirtual->fill(app);
    FPretrigger->setValue(app->Trigger()->Pretrigger());
    FRecordTime->setValue(app->Trigger()->RecordTime());
    FMessage->setText(app->Trigger()->MessageText());
    FActionCsv->setChecked(app->Trigger()->HasAction(qzApps::sglaSaveCSV));
    FActionMessage->setChecked(app->Trigger()->HasAction(qzApps::sglaSendMessage));
    fillTriggers();
    FStorageInterval->setValue(app->StorageInterval());
    FGps->setApp(app);
    // The app is handed over in any case, but the GPS data is refreshed only with a connection and
    // for versions whose diagnosis page can be shown.
    if (version < 7 && app->Connected())
        FGps->refresh();
    fillCloud();
    // The channel count can be set only for a configuration without a device, so the box is loaded
    // only then.
    if (!app->Device())
        FChannelCount->setValue(app->GetChannelCount());
    auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(app);
    if (app6) {
        // Limited by both the four rows of the table and the app's number of outputs, so an app
        // with fewer outputs leaves the remaining rows untouched.
        for (int d = 0; d < 4 && d < app6->DigitalOutputs()->Count(); ++d) {
            qobject_cast<QSpinBox*>(FOutputs->cellWidget(d, 1))
                ->setValue(app6->DigitalOutputs()->Items(d)->ResetInput());
            qobject_cast<QSpinBox*>(FOutputs->cellWidget(d, 2))
                ->setValue(app6->DigitalOutputs()->Items(d)->ResetTime());
        }
        // A mode that is not in the list gives -1 and leaves the box without a choice.
        FMathMode->setCurrentIndex(FMathMode->findText(app6->MathMatrix()->Mode()));
        fillMath();
        fillFiles(1);
        fillFiles(2);
        // Channels above the analog inputs are calculated ones in this app, as the output range in
        // fillMath shows, so the tare list ends at the last analog input.
        FTara->fill(app, app6->AnalogInputCount());
    } else {
        FTara->fill(app, app->GetChannelCount());
    }
    for (const char* page : { "tsMath", "tsFiles", "tsIOs" })
        setPageVisible(page, app6 != nullptr);
    if (auto* app7 = qobject_cast<TNuvoDezOdiApp7*>(app)) {
        FConfigDate->setText(app7->ConfigChangedDate());
        FConfigDescription->setPlainText(app7->ConfigDescription());
    }
    setPageVisible("tsDiagnose", version < 7);
    setPageVisible("tsStorage", true);
    UpdateControls();
    SetModified(false);
}

void TFormSetupDezodi::fillChannels()
{
    qz::apps::fillChannelTable(FChannels, *GetApp());
    // The inspector lets go of its channel, which may belong to the list from before the refill.
    FInspector->setObject(nullptr);
}

// Runs after the inspector has changed a channel. Any property marks the form as edited; only the
// name needs more, because it is repeated in the channel table, the pick lists and the tare group.
void TFormSetupDezodi::channelEdited(const QString& property)
{
    edited();
    if (property.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0)
        return;
    TNuvoDezOdiApp* app = GetApp();
    const int row = FChannels->currentRow();
    // The item is tested because a row can exist without one.
    if (row >= 0 && FChannels->item(row, 1))
        FChannels->item(row, 1)->setText(app->Channels()->Items(row)->Name());
    refreshPickLists();
    auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(app);
    FTara->fill(app, app6 ? app6->AnalogInputCount() : app->GetChannelCount());
}

void TFormSetupDezodi::refreshPickLists()
{
    const TNuvoDezOdiApp& app = *GetApp();
    // Column 0 holds the channel choice in all four tables. The boxes are refilled in place
    // instead of rebuilding the tables, so the other cells keep their widgets.
    for (QTableWidget* t : { FTriggers, FMath, FFile1, FFile2 })
        for (int r = 0; r < t->rowCount(); ++r)
            if (auto* box = qobject_cast<QComboBox*>(t->cellWidget(r, 0)))
                qz::apps::fillChannelPickList(box, app);
}

void TFormSetupDezodi::fillTriggers()
{
    TNuvoDezOdiApp* app = GetApp();
    TNuvoDezOdiTriggers* list = app->Trigger();
    // The earlier state is restored at the end instead of false: within FillForm the flag must
    // stay set, while after AddTrigger or DeleteTrigger it has to be cleared again.
    const bool was = FFilling;
    FFilling = true;
    // Going through zero rows removes the old cell widgets together with their connections, so no
    // box of an earlier fill remains.
    FTriggers->setRowCount(0);
    FTriggers->setRowCount(list->Count());
    const auto on = [this](auto fn) { return userEditSlot(QStringLiteral("FormSetupDezodi"), fn); };
    for (int r = 0; r < list->Count(); ++r) {
        TNuvoDezOdiTrigger* t = list->Items(r);
        auto* source = new QComboBox;
        qz::apps::fillChannelPickList(source, *app);
        qz::apps::setChannelPick(source, t->Source());
        auto* coupling = newChoice({ qz::_("Aus"), QStringLiteral("DC"), QStringLiteral("DC ABS"),
            QStringLiteral("DC RMS"), QStringLiteral("AC"), QStringLiteral("AC ABS"), QStringLiteral("AC RMS") });
        // The box's index is the enum value, so the entries must keep the order of
        // TNuvoDezOdiTriggerCoupling; the slope box works the same way.
        coupling->setCurrentIndex(int(t->Coupling()));
        auto* slope = newChoice({ qz::_("Ansteigene Flanke"), qz::_("Abfallende Flanke") });
        // A trigger without a slope is shown with no choice, since the list has no entry for
        // sglsNONE.
        slope->setCurrentIndex(t->Slope() == qzApps::sglsNONE ? -1 : int(t->Slope()));
        auto* level = qz::apps::newDecimalBox(-1e12, 1e12);
        level->setValue(t->Level());
        auto* hyst = qz::apps::newDecimalBox(-1e12, 1e12);
        hyst->setValue(t->Hysteresis());
        auto* out = newChoice(
            { qz::_("Off"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4") });
        // Entry 0 is "Off" and 1 to 4 are the outputs; a number outside 0 to 4 leaves the box
        // empty instead of showing a wrong output.
        out->setCurrentIndex(t->DigitalOut() >= 0 && t->DigitalOut() <= 4 ? t->DigitalOut() : -1);
        QWidget* cells[] = { source, coupling, slope, level, hyst, out };
        for (int c = 0; c < 6; ++c)
            FTriggers->setCellWidget(r, c, cells[c]);
        // Finds the trigger by the place of the box in the table when the signal arrives, and
        // gives null if the box is no longer in it or its row lies past the list's end.
        const auto trigger = [this, list](QWidget* cell) {
            const int row = qz::apps::rowOfCellWidget(FTriggers, cell);
            return row >= 0 && row < list->Count() ? list->Items(row) : nullptr;
        };
        connect(source, &QComboBox::currentIndexChanged, this, on([this, trigger, source] {
            TNuvoDezOdiTrigger* t = trigger(source);
            const int v = source->currentData().toInt();
            // An index change that ends at the same channel number is not an edit.
            if (t && t->Source() != v) {
                t->SetSource(v);
                edited();
            }
        }));
        connect(coupling, &QComboBox::currentIndexChanged, this, on([this, trigger, coupling] {
            // Index -1 means no choice and must not be cast to the enum.
            if (TNuvoDezOdiTrigger* t = trigger(coupling); t && coupling->currentIndex() >= 0) {
                t->SetCoupling(TNuvoDezOdiTriggerCoupling(coupling->currentIndex()));
                edited();
            }
        }));
        connect(slope, &QComboBox::currentIndexChanged, this, on([this, trigger, slope] {
            if (TNuvoDezOdiTrigger* t = trigger(slope); t && slope->currentIndex() >= 0) {
                t->SetSlope(TNuvoDezOdiTriggerSlope(slope->currentIndex()));
                edited();
            }
        }));
        connect(level, &QDoubleSpinBox::valueChanged, this, on([this, trigger, level] {
            if (TNuvoDezOdiTrigger* t = trigger(level)) {
                t->SetLevel(level->value());
                edited();
            }
        }));
        connect(hyst, &QDoubleSpinBox::valueChanged, this, on([this, trigger, hyst] {
            if (TNuvoDezOdiTrigger* t = trigger(hyst)) {
                t->SetHysteresis(hyst->value());
                edited();
            }
        }));
        connect(out, &QComboBox::currentIndexChanged, this, on([this, trigger, out] {
            if (TNuvoDezOdiTrigger* t = trigger(out); t && out->currentIndex() >= 0) {
                t->SetDigitalOut(out->currentIndex());
                edited();
            }
        }));
    }
    FFilling = was;
}

void TFormSetupDezodi::AddTrigger()
{
    GetApp()->Trigger()->Add();
    // The whole table is rebuilt to show the new trigger; FFilling is false again afterwards, so
    // edited() follows as for any user change.
    fillTriggers();
    edited();
}

void TFormSetupDezodi::DeleteTrigger()
{
    TNuvoDezOdiTriggers* list = GetApp()->Trigger();
    const int row = FTriggers->currentRow();
    // With no row selected currentRow() is -1 and nothing is deleted.
    if (row < 0 || row >= list->Count())
        return;
    list->Delete(row);
    fillTriggers();
    edited();
}

void TFormSetupDezodi::fillCloud()
{
    TNuvoDezOdiApp* app = GetApp();
    cloudSettingsChanging = true;
    const auto done = qScopeGuard([this] { cloudSettingsChanging = false; });
    // A configuration without a device counts as below 10, so its internet page stays reachable.
    const bool managerBelow10 = !app->Device() || app->Device()->DeviceManager()->MajorVersion() < 10;
    setPageVisible("tsInternet", managerBelow10);
    auto* app5 = qobject_cast<TNuvoDezOdiApp5*>(app);
    FCloud->setVisible(app5 != nullptr);
    FCloudStatus->setVisible(app5 != nullptr);
    if (app5) {
        FCloud->setCurrentCell(0, 0);
        // Needed besides setCurrentCell: the table's own handler is held back during a fill, and
        // no signal comes at all when the first cell was already current.
        cloudRowChosen(0);
    } else {
        FCloudActive->setChecked(app->ServerCommunicationEnable());
        FCloudInterval->setValue(app->CommunicationInterval());
        FCloudUrl->setText(app->ServerURL());
        // The check box handler, which normally enables these two boxes, does not act during a
        // fill, so their state is set here.
        FCloudUrl->setEnabled(app->ServerCommunicationEnable());
        FCloudInterval->setEnabled(app->ServerCommunicationEnable());
    }
}

void TFormSetupDezodi::cloudRowChosen(int row)
{
    auto* app5 = qobject_cast<TNuvoDezOdiApp5*>(GetApp());
    // The table has five rows whatever the app offers. Choosing one beyond the service count
    // leaves the boxes showing the previous service.
    if (!app5 || row < 0 || row >= app5->CloudServices()->Count())
        return;
    // fillCloud calls this with the flag already set and expects it to stay set, so the earlier
    // value is restored rather than false.
    const bool was = cloudSettingsChanging;
    cloudSettingsChanging = true;
    TNuvoCloudServiceItem* it = app5->CloudServices()->Items(row);
    GlobalLogger()->Debug(QStringLiteral("cxTreeListCloudServicesFocusedNodeChanged: ") + it->ServerAddr());
    qz::apps::showCloudService(*it, FCloudActive, FCloudUrl, FCloudInterval, FCloudStatus);
    cloudSettingsChanging = was;
}

// Rebuilds the function table from the matrix: boxes in columns 0, 1 and 5, text items in the
// others. An app without a matrix leaves the table alone. Each call also replaces the handler for
// the text cells.
void TFormSetupDezodi::fillMath()
{
    auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(GetApp());
    if (!app6)
        return;
    TNuvoDezOdiMathMatrix* matrix = app6->MathMatrix();
    const bool was = FFilling;
    FFilling = true;
    FMath->setRowCount(0);
    FMath->setRowCount(matrix->Count());
    for (int r = 0; r < matrix->Count(); ++r) {
        TNuvoDezOdiMathFunction* e = matrix->Items(r);
        auto* input = new QComboBox;
        qz::apps::fillChannelPickList(input, *app6);
        qz::apps::setChannelPick(input, e->InputIndex());
        auto* op = new QComboBox;
        for (const char* name : kOperations)
            op->addItem(QString::fromLatin1(name));
        // An operation number beyond the known names is shown as no choice instead of picking a
        // wrong function.
        op->setCurrentIndex(int(e->Operation()) < int(std::size(kOperations)) ? int(e->Operation()) : -1);
        auto* outIndex = new QSpinBox;
        // Results go to channels after the analog inputs: with 8 inputs and 32 channels the range
        // is 9 to 32. The maximum keeps the range valid when there are no further channels, giving
        // 9 to 9 for 8 channels.
        outIndex->setRange(
            app6->AnalogInputCount() + 1, std::max(app6->AnalogInputCount() + 1, app6->GetChannelCount()));
        outIndex->setValue(e->OutputIndex());
        FMath->setCellWidget(r, 0, input);
        FMath->setCellWidget(r, 1, op);
        FMath->setCellWidget(r, 5, outIndex);
        const QString texts[] = { e->Parameter1(), e->Parameter2(), e->Parameter3() };
        const qz::apps::MathParameterRule rule = qz::apps::mathParameterRule(int(e->Operation()));
        for (int p = 0; p < 3; ++p) {
            auto* item = new QTableWidgetItem(texts[p]);
            // Parameters the function does not use can be seen but not typed into; suggest updates
            // this when another function is chosen.
            if (!rule.editable[p])
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            FMath->setItem(r, 2 + p, item);
        }
        FMath->setItem(r, 6, new QTableWidgetItem(e->OutputName()));
        FMath->setItem(r, 7, new QTableWidgetItem(e->OutputUnit()));
        const auto entry = [this, matrix](QWidget* cell) {
            const int row = qz::apps::rowOfCellWidget(FMath, cell);
            return row >= 0 && row < matrix->Count() ? matrix->Items(row) : nullptr;
        };
        // Choosing an input or a function suggests the output's unit in its cell; the function's
        // unit changes only when that cell itself is edited.
        const auto suggest = [this, app6, input, op](QWidget* cell) {
            const int row = qz::apps::rowOfCellWidget(FMath, cell);
            if (row < 0)
                return;
            const bool was = FFilling;
            // Changing a cell's text or flags raises itemChanged; the flag keeps these changes
            // from being stored as if the user had typed them.
            FFilling = true;
            const int in = input->currentData().toInt();
            // Channel numbers start at 1, so input 3 reads Items(2). A number outside the list
            // leaves the unit cell as it is.
            if (in >= 1 && in <= app6->Channels()->Count() && FMath->item(row, 7))
                FMath->item(row, 7)->setText(
                    suggestedUnit(op->currentIndex(), app6->Channels()->Items(in - 1)->yUnit()));
            const qz::apps::MathParameterRule rule = qz::apps::mathParameterRule(op->currentIndex());
            for (int p = 0; p < 3; ++p)
                if (QTableWidgetItem* item = FMath->item(row, 2 + p))
                    item->setFlags(
                        rule.editable[p] ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
            FFilling = was;
            // The chosen function's row is the focused one; the parameter captions follow it.
            FMath->setCurrentCell(row, FMath->currentColumn() < 0 ? 1 : FMath->currentColumn());
            // Also called directly, because setCurrentCell raises nothing when the row was already
            // current, and the captions must still change with the function.
            showParameterCaptions(row);
        };
        connect(input, &QComboBox::currentIndexChanged, this, [this, entry, input, suggest] {
            qz::guarded(QStringLiteral("FormSetupDezodi"), [&] {
                // During a fill f is null, so one test covers both a load and a box whose row has
                // gone.
                if (TNuvoDezOdiMathFunction* f = FFilling ? nullptr : entry(input)) {
                    f->SetInputIndex(input->currentData().toInt());
                    suggest(input);
                    edited();
                }
            });
        });
        connect(op, &QComboBox::currentIndexChanged, this, [this, entry, op, suggest] {
            qz::guarded(QStringLiteral("FormSetupDezodi"), [&] {
                if (TNuvoDezOdiMathFunction* f = FFilling ? nullptr : entry(op); f && op->currentIndex() >= 0) {
                    f->SetOperation(TNuvoDezOdiMathOperation(op->currentIndex()));
                    suggest(op);
                    edited();
                }
            });
        });
        connect(outIndex, &QSpinBox::valueChanged, this, [this, entry, outIndex] {
            qz::guarded(QStringLiteral("FormSetupDezodi"), [&] {
                if (TNuvoDezOdiMathFunction* f = FFilling ? nullptr : entry(outIndex)) {
                    f->SetOutputIndex(outIndex->value());
                    edited();
                }
            });
        });
    }
    // The table outlives its rows, unlike the cell boxes. Without this disconnect each refill
    // would add another handler, and one edit would run through all of them, including those
    // holding an earlier matrix pointer.
    disconnect(FMath, &QTableWidget::itemChanged, this, nullptr);
    connect(FMath, &QTableWidget::itemChanged, this, [this, matrix](QTableWidgetItem* item) {
        qz::guarded(QStringLiteral("FormSetupDezodi"), [&] {
            // itemChanged is also raised while items are inserted or adjusted by suggest; the flag
            // filters those out.
            if (FFilling || item->row() >= matrix->Count())
                return;
            TNuvoDezOdiMathFunction* f = matrix->Items(item->row());
            // Columns 0, 1 and 5 hold widgets with handlers of their own, so only the text columns
            // are stored here.
            switch (item->column()) {
            case 2:
                f->SetParameter1(item->text());
                break;
            case 3:
                f->SetParameter2(item->text());
                break;
            case 4:
                f->SetParameter3(item->text());
                break;
            case 6:
                f->SetOutputName(item->text());
                break;
            case 7:
                f->SetOutputUnit(item->text());
                break;
            default:
                return;
            }
            edited();
        });
    });
    FFilling = was;
    // The rebuild may have left no current row, and the captions must not keep describing the
    // function shown before.
    showParameterCaptions(FMath->currentRow());
}

void TFormSetupDezodi::showParameterCaptions(int row)
{
    // All rows share one header, so it describes the current row's function. With no row or no
    // function box the rule for -1 supplies the captions.
    auto* op = row >= 0 ? qobject_cast<QComboBox*>(FMath->cellWidget(row, 1)) : nullptr;
    const qz::apps::MathParameterRule rule = qz::apps::mathParameterRule(op ? op->currentIndex() : -1);
    for (int p = 0; p < 3; ++p)
        FMath->horizontalHeaderItem(2 + p)->setText(rule.captions[p]);
}

void TFormSetupDezodi::AddMathFunction()
{
    auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(GetApp());
    if (!app6)
        return;
    TNuvoDezOdiMathFunction* f = app6->MathMatrix()->Add();
    // The first channel after the analog inputs: with 8 inputs the output is 9 and its unit comes
    // from Items(8). Without such a channel the unit is left as Add() set it.
    const int out = app6->AnalogInputCount() + 1;
    f->SetOutputIndex(out);
    if (out <= app6->Channels()->Count())
        f->SetOutputUnit(app6->Channels()->Items(out - 1)->yUnit());
    fillMath();
    edited();
}

void TFormSetupDezodi::fillFiles(int file)
{
    auto* app6 = qobject_cast<TNuvoDezOdiApp6*>(GetApp());
    if (!app6)
        return;
    // 1 selects the trigger file and any other number the day file; the same test picks the table
    // below.
    TNuvoDezOdiFiles* files = file == 1 ? app6->MeasurementFile1() : app6->MeasurementFile2();
    const bool was = FFilling;
    FFilling = true;
    // Any mode other than "1 kHz" is shown as 500 Hz.
    const QString matrixText
        = app6->MathMatrix()->Mode() == QLatin1String("1 kHz") ? QStringLiteral("1 kHz") : QStringLiteral("500 Hz");
    // The address of FFilling is passed, not its value, so the table's handlers can see the flag's
    // state when they run.
    qz::apps::fillFileTable(file == 1 ? FFile1 : FFile2, files, *app6,
        { { QStringLiteral("IN"), QStringLiteral("IN") }, { QStringLiteral("MATRIX"), matrixText },
            { QStringLiteral("OUT"), QStringLiteral("OUT") } },
        this, QStringLiteral("FormSetupDezodi"), &FFilling, [this] { edited(); });
    FFilling = was;
}
