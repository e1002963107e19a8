/*
 * Shows and edits the settings of a Halvet app on a device: overview, signals, module
 * configuration, help, changelog and raw JSON, each in a tab. BeforeShow connects the app and
 * FillForm fills most tabs from it; TabChanged refills the configuration and JSON tabs on each
 * visit and the signal list while it is empty. The process-wide module editor is hosted in the
 * configuration tab and reports its edits to the page. Edited JSON is checked, uploaded through a
 * temporary file and followed by an app restart. While a data collector exists, the signal list is
 * locked.
 */
#include "qz/qzHalvet/gui/vrkFormSetupHalvetV2.h"

#include "base/gui/qzFormWait.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "platform/xlsx/qzXlsxWriter.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/qzDlgHalvetState.h"
#include "qz/qzHalvet/gui/qzHalvetHelp.h"
#include "qz/qzHalvet/gui/qzHalvetJsonEditor.h"
#include "qz/qzHalvet/gui/vrkDlgCanDataTable.h"
#include "qz/qzHalvet/gui/vrkDlgDbcTemplates.h"
#include "qz/qzHalvet/gui/vrkDlgDeviceLog.h"
#include "qz/qzHalvet/gui/vrkFormHalvetJSONEditor.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditor.h"
#include "qz/qzHalvet/gui/vrkHalvetDataCollector.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Item data role of the help list, holding the module's index in the app.
constexpr int kInfoRole = Qt::UserRole + 1;

QString pageContext()
{
    return qz::tr("Halvet Einstellungen");
}

// A name the device supplies is used as a local and a remote file name: it must be plain.
bool isPlainFileName(const QString& name)
{
    // Separators of both kinds, the two dot names and NUL are refused, so that a path built from
    // the name stays in its folder: "halvet.json" passes, "../halvet.json" does not.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString jsonFilter()
{
    return qz::_("JSON-Datei") + QStringLiteral(" (*.json)");
}

QString excelFilter()
{
    return qz::_("Excel") + QStringLiteral(" (*.xlsx)");
}

} // namespace

TFormSetupHalvetV2::TFormSetupHalvetV2(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
    , FCollectorInterval(THalvetDataCollector::kDefaultInterval)
{
    setObjectName(QStringLiteral("FormSetupHalvetV2"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FLoadSettings = addAction(bar, qz::N_("Halvet Einstellungen laden"), &TFormSetupHalvetV2::LoadSettingsClick);
    auto* diag = new QToolButton(bar);
    // A doubled ampersand shows as a single one; a lone one would mark a keyboard shortcut.
    diag->setText(qz::_("Diagnose && Einstellungen"));
    diag->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(diag);
    FCanTraffic = menu->addAction(qz::_("CAN Bus Traffic anzeigen"));
    // The SSH client is fetched on each click, not once when the page is built.
    connect(FCanTraffic, &QAction::triggered, this,
        qz::guardedSlot(pageContext(), [this](bool) { ShowCanFrameDialog(GetDeviceSSHClient(), this); }));
    FDeviceLogs = menu->addAction(qz::_("Geräte Logs anzeigen"));
    connect(FDeviceLogs, &QAction::triggered, this,
        qz::guardedSlot(pageContext(), [this](bool) { ShowDeviceLogsClick(); }));
    FDbcTemplates = menu->addAction(qz::_("DBC Vorlagen bearbeiten"));
    connect(FDbcTemplates, &QAction::triggered, this,
        qz::guardedSlot(pageContext(), [this](bool) { ShowDbcTemplatesDialog(this); }));
    diag->setMenu(menu);
    bar->addWidget(diag);
    lay->addWidget(bar);

    FTabs = new QTabWidget(this);
    lay->addWidget(FTabs, 1);
    // The pages must be added in the order of the tab constants, since setTabVisible,
    // setCurrentIndex and TabChanged address them by index.
    BuildOverviewTab();
    BuildSignalsTab();
    auto* configTab = new QWidget;
    configTab->setObjectName(QStringLiteral("tsConfig"));
    FTabs->addTab(configTab, qz::_("Konfiguration"));
    // The empty page is hidden but still takes up its index, so the pages added after it keep
    // their numbers.
    FTabs->addTab(new QWidget, qz::_("Tools"));
    FTabs->setTabVisible(tabTools, false);
    BuildHelpTab();
    FChangelog = new QTextBrowser;
    FChangelog->setObjectName(QStringLiteral("wbChangelog"));
    FTabs->addTab(FChangelog, qz::_("Changelog"));
    BuildJsonTab();
    FTabs->setCurrentIndex(tabOverview);

    FStatusBar = new QStatusBar(this);
    FStatusBar->setSizeGripEnabled(false);
    FStatusLabel = new QLabel;
    FStatusBar->addWidget(FStatusLabel, 1);
    lay->addWidget(FStatusBar);

    // The process-wide module editor shell lives in the tab "Konfiguration" while the page shows.
    FHalvetEditor = GetHalvetModuleEditor();
    auto* configLay = new QVBoxLayout(configTab);
    configLay->setContentsMargins(0, 0, 0, 0);
    FHalvetEditor->setParent(configTab);
    configLay->addWidget(FHalvetEditor);
    // setParent hides a widget, so the shell has to be shown again after the move.
    FHalvetEditor->show();
    // An edit on a module's page is an edit of the app's settings.
    FHalvetEditor->OnModuleEdited = [this] { SetModified(true); };

    // Connected only after all pages are added and the first one is selected, so that building the
    // page does not run TabChanged.
    connect(FTabs, &QTabWidget::currentChanged, this, qz::guardedSlot(pageContext(), [this](int i) { TabChanged(i); }));
    // Needs the collector actions, the channel model and both count labels, so it comes after the
    // tabs are built.
    UpdateChannelButtons();
}

TFormSetupHalvetV2::~TFormSetupHalvetV2()
{
    // Must run while the child widgets still exist, because StopCollect also updates the actions
    // and labels of the signal tab.
    StopCollect();
    // The callback holds this page's pointer, so it is removed before the page goes. The shell
    // itself may already be gone, hence the test.
    if (FHalvetEditor)
        FHalvetEditor->OnModuleEdited = nullptr;
    // The shell outlives the page only when it was taken out first; it is freed with the page.
    FreeHalvetModuleEditor();
}

// Callers pass the untranslated text, marked with N_, and the translation happens here. The method
// behind the action runs inside guardedSlot with the caption as its context; it must take no
// arguments.
QAction* TFormSetupHalvetV2::addAction(QWidget* bar, const char* text, void (TFormSetupHalvetV2::*fn)())
{
    auto* a = new QAction(qz::_(text), bar);
    bar->addAction(a);
    connect(a, &QAction::triggered, this, qz::guardedSlot(a->text(), [this, fn](bool) { (this->*fn)(); }));
    return a;
}

void TFormSetupHalvetV2::BuildOverviewTab()
{
    auto* w = new QWidget;
    auto* lay = new QVBoxLayout(w);
    auto* bar = new QToolBar(w);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FExportOverview = addAction(bar, qz::N_("Nach Excel exportieren..."), &TFormSetupHalvetV2::ExportOverviewClick);
    lay->addWidget(bar);
    FOverview = new qz::PropertyGrid(w);
    FOverview->setObjectName(QStringLiteral("vgOverview"));
    lay->addWidget(FOverview, 1);
    FTabs->addTab(w, qz::_("Übersicht"));
}

void TFormSetupHalvetV2::BuildSignalsTab()
{
    auto* w = new QWidget;
    auto* lay = new QVBoxLayout(w);
    auto* bar = new QToolBar(w);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FStartCollect = addAction(
        bar, "Aktuelle Werte der selektierten Signale von Gerät auslesen", &TFormSetupHalvetV2::StartCollectClick);
    FStopCollect = addAction(bar, qz::N_("Datenabfrage von Gerät beenden"), &TFormSetupHalvetV2::StopCollect);
    FExportChannels = addAction(bar, qz::N_("Liste nach Excel exportieren"), &TFormSetupHalvetV2::ExportChannelsClick);
    FReloadChannels = addAction(bar, qz::N_("Signalliste neuladen"), &TFormSetupHalvetV2::FillChannelList);
    lay->addWidget(bar);

    auto* find = new QHBoxLayout;
    find->addWidget(new QLabel(qz::_("Suchen:")));
    FFindEdit = new QLineEdit(w);
    FFindEdit->setClearButtonEnabled(true);
    find->addWidget(FFindEdit, 1);
    lay->addLayout(find);

    // The view shows the proxy, whose row numbers change with sorting and filtering. A view row
    // must go through mapToSource before it is used on FChannelModel: with the filter leaving only
    // source row 40, the view shows it as row 0.
    FChannelModel = new THalvetChannelListModel(this);
    FChannelProxy = new QSortFilterProxyModel(this);
    FChannelProxy->setSourceModel(FChannelModel);
    FChannelProxy->setFilterKeyColumn(THalvetChannelListModel::colName);
    FChannelProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    FChannelProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    FChannelView = new QTableView(w);
    FChannelView->setObjectName(QStringLiteral("tlChannels"));
    FChannelView->setModel(FChannelProxy);
    FChannelView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FChannelView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FChannelView->setSortingEnabled(true);
    FChannelView->sortByColumn(THalvetChannelListModel::colName, Qt::AscendingOrder);
    FChannelView->verticalHeader()->hide();
    // Row height follows the font: a text height of 16 pixels gives rows of 22.
    FChannelView->verticalHeader()->setDefaultSectionSize(FChannelView->fontMetrics().height() + 6);
    FChannelView->setWordWrap(false);
    FChannelView->horizontalHeader()->setStretchLastSection(true);
    FChannelView->setColumnWidth(THalvetChannelListModel::colCheck, 28);
    FChannelView->setColumnWidth(THalvetChannelListModel::colName, 220);
    // With this policy the view's own actions form the context menu, which is why ctx below adds
    // each action to the view.
    FChannelView->setContextMenuPolicy(Qt::ActionsContextMenu);
    lay->addWidget(FChannelView, 1);
    // The search text is matched literally, so a dot in a signal name is a dot and not a wildcard.
    connect(
        FFindEdit, &QLineEdit::textChanged, this, [this](const QString& t) { FChannelProxy->setFilterFixedString(t); });

    auto ctx = [this](const char* text, void (TFormSetupHalvetV2::*fn)()) {
        auto* a = new QAction(qz::_(text), FChannelView);
        FChannelView->addAction(a);
        connect(a, &QAction::triggered, this, qz::guardedSlot(a->text(), [this, fn](bool) { (this->*fn)(); }));
        return a;
    };
    FSelectAll = ctx(qz::N_("Alle selektieren"), &TFormSetupHalvetV2::SelectAllClick);
    FDeselectAll = ctx(qz::N_("Alle abwählen"), &TFormSetupHalvetV2::DeselectAllClick);
    FCopyName = ctx(qz::N_("Signalname in Zwischenablage kopieren"), &TFormSetupHalvetV2::CopyNameClick);
    FReadValue = ctx(qz::N_("Für selektiertes Signal aktuellen Wert lesen"), &TFormSetupHalvetV2::ReadSingleValueClick);
    // The space bar toggles the tick of every selected row.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), FChannelView, nullptr, nullptr, Qt::WidgetShortcut);
    connect(space, &QShortcut::activated, this, qz::guardedSlot(pageContext(), [this] {
        // This path does not go through an action that UpdateChannelButtons could disable, so it
        // tests the lock itself.
        if (FChannelModel->Locked())
            return;
        // Each row is flipped on its own: a selection with two ticked rows and one unticked row
        // ends with one ticked and two unticked.
        for (const QModelIndex& i : FChannelView->selectionModel()->selectedRows()) {
            const int row = FChannelProxy->mapToSource(i).row();
            FChannelModel->SetChecked(row, !FChannelModel->Checked(row));
        }
    }));

    FChannelStatus = new QStatusBar(w);
    FChannelStatus->setSizeGripEnabled(false);
    FAvailableLabel = new QLabel;
    FSelectedLabel = new QLabel;
    FChannelStatus->addWidget(FAvailableLabel, 1);
    FChannelStatus->addWidget(FSelectedLabel, 1);
    lay->addWidget(FChannelStatus);
    // Every change of a tick refreshes the count of selected signals through UpdateChannelButtons.
    connect(FChannelModel, &THalvetChannelListModel::checkedChanged, this, [this] { UpdateChannelButtons(); });
    FTabs->addTab(w, qz::_("Signale"));
}

void TFormSetupHalvetV2::BuildHelpTab()
{
    auto* split = new QSplitter;
    auto* left = new QWidget;
    auto* leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    leftLay->addWidget(new QLabel(qz::_("Alle Halvet Module")));
    FHelpList = new QListWidget(left);
    FHelpList->setObjectName(QStringLiteral("lbModules"));
    leftLay->addWidget(FHelpList, 1);
    split->addWidget(left);
    auto* right = new QSplitter(Qt::Vertical);
    FHelpGrid = new qz::PropertyGrid(right);
    FHelpBrowser = new QTextBrowser(right);
    FHelpBrowser->setObjectName(QStringLiteral("wbHelp"));
    right->addWidget(FHelpGrid);
    right->addWidget(FHelpBrowser);
    right->setStretchFactor(1, 1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({ 200, 600 });
    // Moving through the list loads the help of the new current module; HelpRowChanged reads the
    // current item itself, so the signal's arguments are ignored.
    connect(FHelpList, &QListWidget::currentItemChanged, this,
        qz::guardedSlot(pageContext(), [this](QListWidgetItem*, QListWidgetItem*) { HelpRowChanged(); }));
    FTabs->addTab(split, qz::_("Hilfe"));
}

void TFormSetupHalvetV2::BuildJsonTab()
{
    auto* w = new QWidget;
    auto* lay = new QVBoxLayout(w);
    auto* bar = new QToolBar(w);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FExportJson
        = addAction(bar, qz::N_("Konfiguration als JSON-Datei exportieren"), &TFormSetupHalvetV2::ExportJsonClick);
    FEditConfig = addAction(bar, qz::N_("Konfig bearbeiten"), &TFormSetupHalvetV2::EditConfigClick);
    FCheckJson = new QAction(qz::_("JSON-Struktur prüfen u. formatieren"), bar);
    bar->addAction(FCheckJson);
    // Connected by hand because CheckAndFormatJson takes an argument, which addAction cannot pass.
    connect(FCheckJson, &QAction::triggered, this,
        qz::guardedSlot(FCheckJson->text(), [this](bool) { CheckAndFormatJson(true); }));
    FShowSchemas = new QAction(qz::_("Schemas anzeigen "), bar);
    FShowSchemas->setCheckable(true);
    bar->addAction(FShowSchemas);
    connect(FShowSchemas, &QAction::toggled, this, [this](bool on) { ShowSchemas(on); });
    lay->addWidget(bar);
    FJsonTabs = new QTabWidget(w);
    // The order of the captions is the order of the JsonTab constants, which serve as index into
    // both FJsonEditors and the tab widget.
    const char* captions[] = { qz::N_("Messkonfiguration (Dynamisch)"), qz::N_("Systemkonfiguration (Statisch)"),
        qz::N_("Schema Messkonfiguration (Dynamisch)"), qz::N_("Schema System (Statisch)") };
    for (int i = 0; i < 4; ++i) {
        FJsonEditors[i] = NewHalvetJsonEditor(nullptr, true);
        if (i < 2)
            FJsonEditors[i]->setWrapMode(QsciScintilla::WrapWord);
        FJsonTabs->addTab(FJsonEditors[i], qz::_(captions[i]));
    }
    lay->addWidget(FJsonTabs, 1);
    // The schema tabs start hidden, matching the unchecked action; both steps come before the
    // connect below, so JsonTabChanged does not run while the tabs are built.
    ShowSchemas(false);
    connect(FJsonTabs, &QTabWidget::currentChanged, this,
        qz::guardedSlot(pageContext(), [this](int i) { JsonTabChanged(i); }));
    FTabs->addTab(w, qz::_("JSON Konfiguration"));
}

THalvetDataCollector* TFormSetupHalvetV2::DataCollector() const
{
    return FDataCollector.data();
}

TFormHalvetModuleEditorBase* TFormSetupHalvetV2::HalvetEditor() const
{
    return FHalvetEditor.data();
}

THalvetAppV2* TFormSetupHalvetV2::HalvetApp() const
{
    // Null without an app or when its settings object is of another class. The page can exist in
    // that state, so callers test the result.
    return App() ? qobject_cast<THalvetAppV2*>(App()->SettingsObject()) : nullptr;
}

TNuvoDevice* TFormSetupHalvetV2::AppDevice() const
{
    THalvetAppV2* app = HalvetApp();
    // Null also when the app exists but has no device.
    return app ? app->Device() : nullptr;
}

void TFormSetupHalvetV2::ShowSchemas(bool aShow)
{
    // Hiding keeps the tabs and their texts, so FillJsonTab can write to the schema editors
    // whether they are shown or not.
    FJsonTabs->setTabVisible(jsonDynSchema, aShow);
    FJsonTabs->setTabVisible(jsonStatSchema, aShow);
}

// ---------------------------------------------------------------------------------------------
// Showing and filling

void TFormSetupHalvetV2::BeforeShow()
{
    TBaseSettingsForm::BeforeShow();
    // Brings the schema tabs back in line with the checkable action each time the page is shown.
    ShowSchemas(FShowSchemas->isChecked());
    THalvetAppV2* app = HalvetApp();
    if (!app)
        return;
    // A failed connection does not stop the page from showing: errors are logged, and the status
    // below then stays at UNKNOWN.
    if (!app->Connected()) {
        try {
            (void)RunWithWaitForm([app](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
                progress(nullptr, qz::_("Verbinden"), qz::_("Gerät wird mit dem PC verbunden..."), -1, false);
                try {
                    (void)app->Connect(false);
                    // Connect may return before the connection stands, so it is polled up to 500
                    // times with 1 ms sleeps, at least half a second in all when it never comes
                    // up.
                    for (int i = 0; i < 500 && !app->Connected(); ++i)
                        QThread::msleep(1);
                } catch (const std::exception& e) {
                    GlobalLogger()->Error(QString::fromUtf8(e.what()));
                }
                // The outcome is taken from the connection state, not from what Connect returned
                // or threw.
                result = app->Connected();
            });
        } catch (const std::exception& e) {
            GlobalLogger()->Error(QString::fromUtf8(e.what()));
        }
    }
    // Factories the framework reports but the program has no typed class for can be added as
    // generic modules; registered ones keep their class.
    for (int i = 0; i < app->AvailableModulesCount(); ++i)
        if (const THalvetModuleInfos* m = app->Modules(i))
            RegisterModuleClass(m->Name, m->Name, m->Description, HalvetModuleClassOf<THalvetModuleBase>());
    // Kept when the app is not connected, so the device is asked for its state only over a
    // standing connection.
    EHalvetState state = EHalvetState::UNKNOWN;
    if (app->Connected()) {
        state = app->State();
        if (state != EHalvetState::RUNNING) {
            const QString last = app->GetLastError();
            // Blank texts and texts beginning with 0 are not logged, so an answer in the SCPI
            // manner such as 0,"No error" stays out of the log.
            if (!last.startsWith(QLatin1Char('0')) && !last.trimmed().isEmpty())
                GlobalLogger()->Error(last);
        }
    }
    FStatusLabel->setText(qz::_("Halvet Status: %1").arg(THalvetTypeHelpers::StateToString(static_cast<int>(state))));
}

void TFormSetupHalvetV2::BeforeHide()
{
    TBaseSettingsForm::BeforeHide();
}

void TFormSetupHalvetV2::ReadForm()
{
    TBaseSettingsForm::ReadForm();
}

// The shell gets pointers to the app's own configurations, parser and channel list, not copies
// made here. They are the same configuration objects that FillJsonTab turns into text after an
// edit, so the app must outlive their use in the shell.
void TFormSetupHalvetV2::LoadModuleEditor()
{
    THalvetAppV2* app = HalvetApp();
    if (!FHalvetEditor || !app)
        return;
    FHalvetEditor->SetNuvoApp(app);
    FHalvetEditor->LoadConfig(&app->ConfigStat(), &app->ConfigDyn(), &app->JsonParser(), &app->ChannelList());
}

void TFormSetupHalvetV2::FillForm()
{
    TBaseSettingsForm::FillForm();
    FillOverview();
    FillHelpList();
    FillChangelog();
    LoadModuleEditor();
    // Comes after the module editor is loaded, so that a change reported during loading does not
    // leave the page marked as modified.
    SetModified(false);
    THalvetAppV2* app = HalvetApp();
    if (!app || !app->Connected())
        return;
    const EHalvetState state = app->State();
    // The state dialog is only for a device that is connected but not running; without a
    // connection the state says nothing about the Halvet.
    if (state == EHalvetState::RUNNING)
        return;
    HandleStateAnswer(ShowHalvetStateDialog(static_cast<int>(state)));
}

void TFormSetupHalvetV2::HandleStateAnswer(int aAnswer)
{
    switch (aAnswer) {
    case TFormHalvetStateMsg::ShowLog:
        ShowDeviceLogsClick();
        break;
    case TFormHalvetStateMsg::EditConfig:
        EditDynamicConfigFile();
        break;
    case TFormHalvetStateMsg::DeleteConfig: {
        TNuvoDevice* dev = AppDevice();
        // Without a device the question is not asked; without a yes nothing is deleted.
        if (!dev
            || !qz::prompts().confirm(
                this, qz::_("Sind Sie sicher, dass die aktuelle Konfiguration gelöscht werden soll?")))
            break;
        // The restart follows only a successful delete, and the user is told about it first. Its
        // outcome is not logged here, because the texts in RestartActiveApp speak of an upload.
        if (THalvetUtils::DeleteHalvetDynamicConfigFile(*dev)) {
            qz::prompts().warning(this,
                qz::_("Die dynamische Halvet Konfiguration wurde auf dem Gerät gelöscht! Der "
                      "Halvet wird jetzt neugestartet."));
            (void)RestartActiveApp(false);
        }
        break;
    }
    // Other answers leave the device as it is.
    default:
        break;
    }
}

// Builds the rows anew on each call. They are snapshots: the getter holds a copy of the value, so
// the grid shows the state at filling time until the next call.
void TFormSetupHalvetV2::FillOverview()
{
    FOverview->clear();
    THalvetAppV2* app = HalvetApp();
    if (!app)
        return;
    TNuvoDevice* dev = app->Device();
    int n = 0;
    auto text = [this, &n](const QString& category, const QString& caption, const QString& value) {
        qz::PropertyRow r;
        // Rows are named row0, row1 and so on, because captions can repeat, for instance when two
        // instances come from the same factory.
        r.name = QStringLiteral("row%1").arg(n++);
        r.caption = caption;
        r.category = category;
        r.readOnly = true;
        r.getter = [value] { return QVariant(value); };
        FOverview->addRow(std::move(r));
    };
    const QString general = qz::_("Allgemeine Infos");
    // The version is asked for only when connected; otherwise the row stays with an empty value.
    text(general, qz::_("Halvet Version:"), app->Connected() ? app->HalvetVersion() : QString());
    text(general, qz::_("Gerätename:"), dev ? dev->DeviceName() : QString());
    text(general, qz::_("Seriennummer:"), dev ? dev->Serialnumber() : QString());
    text(general, qz::_("Anzahl aktive Signale:"), QString::number(app->HalvetChannelCount()));
    // Both configurations count together: five dynamic and three static modules give 8.
    text(general, qz::_("Anzahl geladene Module:"),
        QString::number(app->ActiveDynModules().size() + app->ActiveStatModules().size()));
    const QString dyn = qz::_("Dynamische Halvet Konfiguration - Verwendete Module");
    // For modules the factory name is the caption and the instance name the value.
    for (const auto& p : app->ActiveDynModules())
        text(dyn, p->FactoryName, p->InstanceName);
    const QString stat = qz::_("Statische Halvet Konfiguration - Verwendete Module");
    for (const auto& p : app->ActiveStatModules())
        text(stat, p->FactoryName, p->InstanceName);
}

void TFormSetupHalvetV2::FillHelpList()
{
    FHelpList->clear();
    FHelpGrid->clear();
    THalvetAppV2* app = HalvetApp();
    if (!app)
        return;
    for (int i = 0; i < app->AvailableModulesCount(); ++i) {
        const THalvetModuleInfos* m = app->Modules(i);
        if (!m)
            continue;
        auto* item = new QListWidgetItem(m->Name, FHelpList);
        // The index is stored with the item because the sort below changes the row order, so a row
        // number would no longer lead to the module.
        item->setData(kInfoRole, i);
    }
    FHelpList->sortItems(Qt::AscendingOrder);
}

void TFormSetupHalvetV2::HelpRowChanged()
{
    FHelpGrid->clear();
    THalvetAppV2* app = HalvetApp();
    QListWidgetItem* item = FHelpList->currentItem();
    // There may be no current item, for example after the list was cleared; the grid then stays
    // empty.
    const THalvetModuleInfos* m = app && item ? app->Modules(item->data(kInfoRole).toInt()) : nullptr;
    if (!m)
        return;
    const QString info = qz::_("Modul-Informationen");
    const std::tuple<const char*, QString, bool> rows[]
        = { { qz::N_("Name"), m->Name, false }, { qz::N_("Beschreibung"), m->Description, false },
              { qz::N_("Version"), m->Version.toString(), true }, { qz::N_("Dateiname"), m->FileName, true } };
    // Version and file name are added as well but flagged as hidden rows.
    for (const auto& [caption, value, hidden] : rows) {
        qz::PropertyRow r;
        // The untranslated caption serves as the row's name, so the name does not depend on the
        // user's language.
        r.name = QString::fromLatin1(caption);
        r.caption = qz::_(caption);
        r.category = info;
        r.readOnly = true;
        r.hidden = hidden;
        // The init capture makes a copy for the getter: the array of values ends with this method,
        // and a structured binding cannot be captured by name before C++20.
        r.getter = [v = value] { return QVariant(v); };
        FHelpGrid->addRow(std::move(r));
    }
    QString help;
    // Help is requested only over a connection. HalvetHelpHtml is told whether the text was
    // fetched, so a failed request also gives a page.
    const bool fetched = app->Connected() && app->GetHelpText(m->Name, help);
    ShowHtmlInBrowser(FHelpBrowser, HalvetHelpHtml(fetched, help));
}

void TFormSetupHalvetV2::FillChangelog()
{
    THalvetAppV2* app = HalvetApp();
    // The changelog comes from the device, so without a connection an older text is removed
    // instead of being left to stand.
    if (!app || !app->Connected()) {
        FChangelog->clear();
        return;
    }
    ShowHtmlInBrowser(FChangelog, HalvetChangelogHtml(app->HalvetChangelog()));
}

void TFormSetupHalvetV2::TabChanged(int index)
{
    // Leaving the signal tab ends a running collection; it does not resume on return. FLastTab
    // must still hold the old tab here, so it is updated afterwards.
    if (FLastTab == tabSignals && index != tabSignals)
        StopCollect();
    FLastTab = index;
    switch (index) {
    case tabJson:
        FillJsonTab();
        break;
    case tabSignals:
        // The list is built on the first visit and kept after that, with its ticks; the reload
        // action rebuilds it on request.
        if (FChannelModel->rowCount() == 0)
            FillChannelList();
        break;
    case tabConfig:
        LoadModuleEditor();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// JSON tab

void TFormSetupHalvetV2::FillJsonTab()
{
    THalvetAppV2* app = HalvetApp();
    if (!app)
        return;
    // Without an edit the tabs show the device's own texts, member for member; after an edit the
    // configurations as they would be written.
    if (Modified()) {
        FJsonEditors[jsonDyn]->setText(app->ConfigDyn().ToJSON());
        FJsonEditors[jsonStat]->setText(app->ConfigStat().ToJSON());
    } else {
        FJsonEditors[jsonDyn]->setText(app->JSONDynConfigStr());
        FJsonEditors[jsonStat]->setText(app->JSONStatConfigStr());
    }
    // Formats only the two configurations. The schemas are set afterwards and stay as the app
    // delivers them.
    CheckAndFormatJson(false);
    FJsonEditors[jsonDynSchema]->setText(app->JSONDynSchemaStr());
    FJsonEditors[jsonStatSchema]->setText(app->JSONStatSchemaStr());
}

// Checks and formats both configurations, whichever tab is in front. The argument only chooses the
// wording of the error message; the check itself is the same for the button and for automatic
// calls.
void TFormSetupHalvetV2::CheckAndFormatJson(bool aCheckButton)
{
    const struct {
        JsonTab tab;
        const char* fill;
        const char* check;
    } steps[] = {
        { jsonStat, qz::N_("JSON-Struktur der statische Konfiguration ist nicht valide!"),
            qz::N_("JSON-Struktur der statischen Konfiguration ist nicht valide!") },
        { jsonDyn, qz::N_("JSON-Struktur der dynamische Konfiguration ist nicht valide!"),
            qz::N_("JSON-Struktur der dynamischen Konfiguration ist nicht valide!") },
    };
    for (const auto& s : steps) {
        QsciScintilla* e = FJsonEditors[s.tab];
        const QString text = e->text();
        // Only valid text is replaced by its formatted form. Invalid text stays untouched, so the
        // user can still see and find the error.
        if (THalvetUtils::IsValidHalvetConfigStr(text))
            e->setText(THalvetUtils::FormatJsonString(text));
        else
            qz::prompts().error(this, qz::_(aCheckButton ? s.check : s.fill));
    }
}

void TFormSetupHalvetV2::JsonTabChanged(int index)
{
    const bool config = index == jsonDyn || index == jsonStat;
    // Export and edit work on the text of the current tab and are not offered for the schemas.
    FExportJson->setEnabled(config);
    FEditConfig->setEnabled(config);
    if (config)
        CheckAndFormatJson(false);
}

void TFormSetupHalvetV2::ExportJsonClick()
{
    const int tab = FJsonTabs->currentIndex();
    // Besides keeping the schemas out, this guards the array access below, since currentIndex can
    // be -1.
    if (tab != jsonDyn && tab != jsonStat)
        return;
    const bool dyn = tab == jsonDyn;
    const QString path = qz::prompts().saveFileNameWithSuffix(this,
        dyn ? qz::_("Dynamische Halvet Konfiguration speichern") : qz::_("Statische Halvet Konfiguration speichern"),
        dyn ? QStringLiteral("halvet_dynamic.json") : QStringLiteral("halvet.json"), jsonFilter(),
        QStringLiteral("json"));
    if (path.isEmpty())
        return;
    // Writes the text shown in the tab, without surrounding white space, and not the app's
    // configuration object.
    if (!THalvetUtils::SaveConfigToFile(FJsonEditors[tab]->text().trimmed(), path))
        qz::prompts().error(this, qz::_("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(path));
}

void TFormSetupHalvetV2::EditConfigClick()
{
    THalvetAppV2* app = HalvetApp();
    TNuvoDevice* dev = AppDevice();
    const int tab = FJsonTabs->currentIndex();
    if (!app || !dev || (tab != jsonDyn && tab != jsonStat))
        return;
    const bool dyn = tab == jsonDyn;
    QString name = QStringLiteral("halvet.json");
    // The static file has a fixed name, while the dynamic one must be asked from the device. For
    // the static tab the test ends at dyn and no request is made.
    if (dyn && !THalvetUtils::GetHalvetDynamicFilename(*dev, name)) {
        qz::prompts().error(this, qz::_("halvet.json Datei konnte nicht von Gerät geladen werden!"));
        return;
    }
    TFormHalvetJSONEditor editor(this);
    // Editing starts from the text shown in the tab; the matching configuration object goes along
    // with it.
    editor.SetJsonString(FJsonEditors[tab]->text(), dyn ? &app->ConfigDyn() : &app->ConfigStat());
    if (editor.exec() != QDialog::Accepted)
        return;
    (void)UploadEditedConfig(editor.Text(), name);
}

// Works on the file as it lies on the device, not on the texts in the JSON tab as EditConfigClick
// does. It is reached from the state dialog, when the Halvet is not running.
void TFormSetupHalvetV2::EditDynamicConfigFile()
{
    TNuvoDevice* dev = AppDevice();
    // The downloaded file lives only as long as this object, so it must stay in scope until the
    // editor has read the file.
    QTemporaryDir tmp;
    QString local;
    if (!dev || !tmp.isValid() || !THalvetUtils::DownloadHalvetDynamicConfigFromDevice(*dev, tmp.path(), local)) {
        qz::prompts().error(this,
            qz::_("Es ist ein Fehler beim Laden vom Gerät der Halvet - Konfiguration "
                  "aufgetreten! ")
                + QStringLiteral("\r\n\r\n")
                + qz::_("Bitte prüfen sie die Geräte-Verbindung und ob eine Halvet Konfiguration auf dem Gerät "
                        "vorhanden ist!"));
        return;
    }
    TFormHalvetJSONEditor editor(this);
    // No configuration object is handed to the editor on this path, unlike in EditConfigClick, and
    // the module list is hidden.
    editor.SetModuleListVisible(false);
    if (!editor.LoadFile(local)) {
        qz::prompts().error(this, qz::_("Die Datei \"%1\" konnte nicht gelesen werden.").arg(local));
        return;
    }
    if (editor.exec() != QDialog::Accepted)
        return;
    (void)UploadEditedConfig(editor.Text(), QFileInfo(local).fileName());
}

// True only when the upload and the restart after it both succeed. False after a failed restart
// therefore does not mean that the old file is still on the device.
bool TFormSetupHalvetV2::UploadEditedConfig(const QString& aText, const QString& aFileName)
{
    TNuvoDevice* dev = AppDevice();
    if (!dev)
        return false;
    // Checked before anything is written, so a broken structure never reaches the device from
    // here.
    if (!THalvetUtils::IsValidHalvetConfigStr(aText)) {
        qz::prompts().error(this, qz::_("Konfiguration ist keine korrekte JSON-Struktur! Bitte überprüfen."));
        return false;
    }
    // The name comes from the device: only a plain name goes into the local and the remote path.
    if (!isPlainFileName(aFileName)) {
        GlobalLogger()->Error(qz::_("Ungültiger Name der dynamischen Halvet Konfig: ") + aFileName);
        qz::prompts().error(this, qz::_("Neue Konfiguration konnte nicht auf das Gerät hochgeladen werden!"));
        return false;
    }
    QTemporaryDir tmp;
    const QString local = tmp.filePath(aFileName);
    QString text = aText;
    // The pairs must go first: "a\r\nb" becomes "a\nb", whereas replacing single carriage returns
    // first would turn it into "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Each step runs only if the one before it succeeded, and all failures share one message. The
    // temporary folder is removed when the method returns.
    if (!tmp.isValid() || !THalvetUtils::SaveConfigToFile(text, local)
        || !dev->Upload(local, QString::fromLatin1(kConfigDir))) {
        qz::prompts().error(this, qz::_("Neue Konfiguration konnte nicht auf das Gerät hochgeladen werden!"));
        return false;
    }
    return RestartActiveApp(true);
}

bool TFormSetupHalvetV2::RestartActiveApp(bool aLogOutcome)
{
    TNuvoDevice* dev = AppDevice();
    // Without a device or an active app the result is false and nothing is logged.
    TNuvoApp* active = dev ? dev->ActiveApp() : nullptr;
    if (!active)
        return false;
    if (aLogOutcome)
        GlobalLogger()->Write(qz::_("App wird neu gestartet..."), lml_info);
    bool ok = false;
    try {
        ok = RunWithWaitForm([active](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
            progress(nullptr, active->Name(), qz::_("App wird neu gestartet..."), -1, false);
            // An exception from Restart is logged and becomes a false result. The outer catch
            // covers the wait form itself; ok then keeps its initial false.
            try {
                result = active->Restart();
            } catch (const std::exception& e) {
                GlobalLogger()->Error(QString::fromUtf8(e.what()));
                result = false;
            }
        });
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
    }
    // The success text mentions the upload, so only UploadEditedConfig asks for it.
    if (aLogOutcome) {
        if (ok)
            GlobalLogger()->Write(
                qz::_("Neue Konfiguration erfolgreich auf Gerät hochgeladen und Halvet neugestartet!"), lml_info);
        else
            GlobalLogger()->Error(qz::_("Die App konnte nicht neu gestartet werden!"));
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Toolbar

void TFormSetupHalvetV2::LoadSettingsClick()
{
    THalvetAppV2* app = HalvetApp();
    if (!app)
        return;
    // A connection that already stands is reused. The branch below asks for the state again, so it
    // covers both cases.
    if (!app->Connected())
        (void)app->Connect(false);
    if (app->Connected()) {
        (void)app->ReadSettings();
        // Refills the tabs with the settings just read and clears the modified mark.
        FillForm();
    } else {
        qz::prompts().warning(
            this, qz::_("Es konnte keine Verbindung zu dem Gerät aufgebaut werden! Bitte Netzwerkanbindung prüfen."));
    }
}

void TFormSetupHalvetV2::ShowDeviceLogsClick()
{
    ShowDeviceLogs(GetDeviceSSHClient(), this);
}

QString TFormSetupHalvetV2::ExportProposal(const char* aSuffix) const
{
    TNuvoDevice* dev = AppDevice();
    // For a device named Dev1 the proposal has the form
    // yyyyMMdd_hhmmss_Dev1_halvet_informations.xlsx. Passing all three values in one arg call
    // keeps a percent sign with a digit in the device name from being taken as a placeholder.
    return QStringLiteral("%1_%2_%3")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")),
            dev ? dev->DeviceName() : QString(), QString::fromLatin1(aSuffix));
}

void TFormSetupHalvetV2::ExportOverviewClick()
{
    const QString path = qz::prompts().saveFileNameWithSuffix(this, FExportOverview->text(),
        ExportProposal("halvet_informations.xlsx"), excelFilter(), QStringLiteral("xlsx"));
    if (path.isEmpty())
        return;
    try {
        qzxlsx::Workbook book(path);
        const int sheet = book.AddSheet(qz::_("Übersicht"));
        std::uint32_t row = 0;
        QString lastCategory;
        for (const QString& name : FOverview->rowNames()) {
            const qz::PropertyRow& r = FOverview->row(name);
            // A heading is written whenever the category changes, which relies on FillOverview
            // adding the rows of a category one after another. With five general rows the first
            // heading is in row 0, the values in rows 1 to 5, row 6 stays blank and the next
            // heading is in row 7.
            if (r.category != lastCategory) {
                if (row > 0)
                    ++row;
                book.WriteString(sheet, row++, 0, r.category, true);
                lastCategory = r.category;
            }
            book.WriteString(sheet, row, 0, r.caption);
            // A row without a getter gives an empty cell.
            book.WriteString(sheet, row++, 1, r.getter ? r.getter().toString() : QString());
        }
        book.SetColumnWidth(sheet, 0, 45);
        book.SetColumnWidth(sheet, 1, 40);
        // Kept inside the try block, so a qzxlsx::Error raised while finishing the file is
        // reported like one from the cells.
        book.Close();
    } catch (const qzxlsx::Error& e) {
        qz::prompts().error(this, qz::_("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(path));
        GlobalLogger()->Error(e.message() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Channel list

void TFormSetupHalvetV2::FillChannelList()
{
    THalvetAppV2* app = HalvetApp();
    // Without an app the count is 0, so the loop that uses the app pointer does not run and the
    // list ends up empty.
    const int count = app ? app->HalvetChannelCount() : 0;
    // Painting is off while the rows come in one by one. Exceptions from filling are caught below,
    // so that updates are switched on again after a failure too.
    FChannelView->setUpdatesEnabled(false);
    try {
        (void)RunWithWaitForm([this, app, count](QObject*, const TOnSetWaitProgressEvent& progress, bool&, bool&) {
            const QString caption = qz::_("Signalliste wird aufgebaut...");
            progress(nullptr, caption, qz::_("0/%1 Signale geladen...").arg(count), -1, false);
            FChannelModel->Clear();
            QCoreApplication::processEvents();
            for (int i = 0; i < count; ++i) {
                FChannelModel->AddChannel(app->HalvetChannel(i));
                // Progress is shown after every 100 signals and after the last: 250 signals report
                // at 100, 200 and 250. Handling events at these points lets the wait form repaint.
                if ((i + 1) % 100 == 0 || i + 1 == count) {
                    progress(nullptr, caption, qz::_("%1/%2 Signalen geladen.").arg(i + 1).arg(count), -1, false);
                    QCoreApplication::processEvents();
                }
            }
            progress(nullptr, qz::_("Signalliste geladen."), QString(), -1, false);
        });
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
    }
    FChannelView->setUpdatesEnabled(true);
    UpdateChannelButtons();
}

// Derives the whole state of the signal tab from whether a collector exists, so it must be called
// after every change of FDataCollector and of the list.
void TFormSetupHalvetV2::UpdateChannelButtons()
{
    const bool running = !FDataCollector.isNull();
    FStartCollect->setEnabled(!running);
    FStopCollect->setEnabled(running);
    // The collector's entries refer to model rows, so the ticks and the list have to stay as they
    // are until it stops.
    FChannelModel->SetLocked(running);
    FSelectAll->setEnabled(!running);
    FDeselectAll->setEnabled(!running);
    FReadValue->setEnabled(!running);
    FReloadChannels->setEnabled(!running);
    FExportChannels->setEnabled(!running);
    FAvailableLabel->setText(qz::_("Verfügbare Signale: %1").arg(FChannelModel->rowCount()));
    FSelectedLabel->setText(qz::_("Selektierte Signale: %1").arg(FChannelModel->CheckedCount()));
}

void TFormSetupHalvetV2::StartCollectClick()
{
    if (FChannelModel->CheckedCount() == 0) {
        GlobalLogger()->Warning(qz::_("Es sind keine Signale ausgewählt!"));
        return;
    }
    THalvetAppV2* app = HalvetApp();
    // One collector at a time; a second would replace the pointer through which StopCollect ends
    // the first.
    if (FDataCollector || !app)
        return;
    // Old values go first, so that what the list shows during the run was also read in it.
    FChannelModel->ClearValues();
    std::vector<THalvetDataCollector::Entry> entries;
    // Walks the model and not the view, so ticked signals that the search currently hides are
    // collected too. The row stored with each name is the source row that comes back as Node in
    // NewDataReceived.
    for (int row = 0; row < FChannelModel->rowCount(); ++row)
        if (FChannelModel->Checked(row))
            if (const THalvetChannel* ch = FChannelModel->Channel(row))
                entries.push_back({ row, ch->Name });
    // The guarded pointer becomes null when the page is deleted, so a late delivery does not reach
    // a page that no longer exists.
    QPointer<TFormSetupHalvetV2> self(this);
    auto* collector = new THalvetDataCollector(
        app->SCPIClient()->IPAdress(), app->SCPIClient()->Port(), [self](const THalvetDataCollectorValuesList& values) {
            if (self)
                self->NewDataReceived(values);
        });
    // Interval and signals are set before Start, so the collector does not begin without them.
    collector->SetInterval(FCollectorInterval);
    collector->SetSelectedNodes(std::move(entries));
    FDataCollector = collector;
    collector->Start();
    UpdateChannelButtons();
}

// Also called without a running collector, from the destructor for example; it then only refreshes
// the buttons.
void TFormSetupHalvetV2::StopCollect()
{
    if (THalvetDataCollector* c = FDataCollector.data()) {
        // The handler is detached before the stop request, so values of the ending run are no
        // longer passed to the page. The page drops its pointer at once, which unlocks the list
        // without waiting for the collector to finish.
        c->DetachHandler();
        c->Terminate();
        FDataCollector.clear();
    }
    UpdateChannelButtons();
}

void TFormSetupHalvetV2::NewDataReceived(const std::vector<THalvetDataCollectorValues>& aValues)
{
    for (const THalvetDataCollectorValues& v : aValues) {
        THalvetChannel* ch = FChannelModel->Channel(v.Node);
        // A row the model does not know ends the whole batch, not just this entry.
        if (!ch)
            break;
        ch->Value = v.Value;
        ch->Timestamp = v.Timestamp;
        FChannelModel->UpdateRow(v.Node);
    }
}

// Goes through the proxy and so ticks only what the search leaves visible: with 200 signals and 12
// matches, 12 are ticked. Ticks on hidden signals stay as they were.
void TFormSetupHalvetV2::SelectAllClick()
{
    for (int i = 0; i < FChannelProxy->rowCount(); ++i)
        FChannelModel->SetChecked(FChannelProxy->mapToSource(FChannelProxy->index(i, 0)).row(), true);
}

// Works on the whole model, unlike SelectAllClick, so ticks on signals hidden by the search are
// removed as well.
void TFormSetupHalvetV2::DeselectAllClick()
{
    for (int row = 0; row < FChannelModel->rowCount(); ++row)
        FChannelModel->SetChecked(row, false);
}

// The source row of the current cell, or -1 if there is none. Callers pass it to Channel as it is
// and test the channel for null.
int TFormSetupHalvetV2::FocusedChannelRow() const
{
    const QModelIndex i = FChannelView->currentIndex();
    return i.isValid() ? FChannelProxy->mapToSource(i).row() : -1;
}

void TFormSetupHalvetV2::CopyNameClick()
{
    if (const THalvetChannel* ch = FChannelModel->Channel(FocusedChannelRow()))
        QGuiApplication::clipboard()->setText(ch->Name.trimmed());
}

void TFormSetupHalvetV2::ReadSingleValueClick()
{
    THalvetAppV2* app = HalvetApp();
    const int row = FocusedChannelRow();
    THalvetChannel* ch = FChannelModel->Channel(row);
    // Not during a collection, which writes the same value fields.
    if (!app || !app->Connected() || !ch || FDataCollector)
        return;
    QVariant value;
    TDateTime t = 0;
    // A failed read leaves the value and the time shown before unchanged.
    if (!app->GetLastSignalValue(ch->Name, value, t))
        return;
    ch->Value = value;
    ch->Timestamp = t;
    FChannelModel->UpdateRow(row);
}

void TFormSetupHalvetV2::ExportChannelsClick()
{
    const QString path = qz::prompts().saveFileNameWithSuffix(
        this, FExportChannels->text(), ExportProposal("halvet_channles.xlsx"), excelFilter(), QStringLiteral("xlsx"));
    if (path.isEmpty())
        return;
    try {
        qzxlsx::Workbook book(path);
        const int sheet = book.AddSheet(qz::_("Signale"));
        // The headings start at the name column, and each model column moves one to the left, so
        // the tick column is left out of the sheet.
        for (int c = THalvetChannelListModel::colName; c < THalvetChannelListModel::colCount; ++c)
            book.WriteString(sheet, 0, static_cast<std::uint16_t>(c - 1),
                FChannelModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), true);
        // The rows in the order shown (sorted by name).
        for (int i = 0; i < FChannelProxy->rowCount(); ++i) {
            // Reading through the proxy also applies the search, so only the signals it leaves
            // visible are exported. The first goes to sheet row 1, below the headings.
            const int row = FChannelProxy->mapToSource(FChannelProxy->index(i, 0)).row();
            for (int c = THalvetChannelListModel::colName; c < THalvetChannelListModel::colCount; ++c)
                book.WriteString(sheet, static_cast<std::uint32_t>(i + 1), static_cast<std::uint16_t>(c - 1),
                    FChannelModel->CellText(row, c));
        }
        book.SetColumnWidth(sheet, 0, 35);
        book.Close();
    } catch (const qzxlsx::Error& e) {
        qz::prompts().error(this, qz::_("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(path));
        GlobalLogger()->Error(e.message() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Registration

void RegisterHalvetSettingsForms(qz::forms::SettingsFormRegistry& registry)
{
    // Registered under the class name of THalvetAppV2, the type HalvetApp casts the settings
    // object to. The factory creates a new page for the given owner on each call.
    registry.addClass(qz::forms::rowHalvetV2, THalvetAppV2::staticMetaObject.className(),
        QStringLiteral("TFormSetupHalvetV2"), [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> {
            return std::make_unique<TFormSetupHalvetV2>(owner);
        });
}
