/*
 * Browses folders for recordings, loads one at a time and lists, previews, shows and exports its
 * channels. Choosing a folder sets the root of the file views; opening a file replaces the loaded
 * reader, fills the channel list from it and may preview a channel again. The rows keep plain
 * pointers to the reader's channels, so rows and preview are cleared before the reader is
 * released. A flag mutes the selection handler while the list is rebuilt. Exports, merging and the
 * hand-over work on the files selected in the file view, not on the loaded one, and commands are
 * found by their German caption.
 */
#include "programs/sondrum/lib/FormYlfUtilMain.h"

#include "base/gui/about/qzAboutApplInfo.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzKeyState.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/xlsx/qzXlsxWriter.h"
#include "programs/sondrum/lib/FormCurve.h"
#include "programs/sondrum/lib/FormFavEditor.h"
#include "programs/sondrum/lib/FormWhitelabelingEditor.h"
#include "programs/sondrum/lib/plwConversions.h"
#include "programs/sondrum/lib/plwFormBatchConvert.h"
#include "programs/sondrum/lib/plwFormSettings.h"
#include "programs/sondrum/lib/plwGlobals.h"
#include "programs/sondrum/lib/qzWhitelabeling.h"
#include "programs/sondrum/lib/sdFileKindIconProvider.h"
#include "programs/sondrum/lib/sdTexts.h"
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_csv.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerinStreaming3.h"
#include "qz/qzData/qzDataHelper.h"
#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/qzGunzip.h"
#include "qz/qzViews/qzFormTable.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "base/localize/gui/qzFormLanguageSwitch.h"
#include "base/localize/qzLocalize.h"

using qz::N_;
using sondrum::de;

namespace {
constexpr const char* kContext = "TMainYlfUtilForm";
// The order must match the header labels set in the constructor. colCount is the number of columns
// and also bounds the loops of the workbook export.
enum Columns { colName, colUnit, colDate, colLength, colKind, colDataType, colCount };

QString channelKind(const TqzChannelBase* c)
{
    // The kind is found by class. A channel that fits none of the three classes is still listed,
    // as unknown.
    if (qobject_cast<const TqzChannelSimple*>(c))
        return qz::_("Normal");
    if (qobject_cast<const TqzChannelXY*>(c) || qobject_cast<const TqzChannelStrings*>(c))
        return qz::_("XY");
    return qz::_("Unbekannt");
}

// The number of samples shown: equidistant and XY channels, and string channels of version 4.
qint64 shownLength(const TqzChannelBase* c, bool version4)
{
    // String channels are tested first: the cast below treats them as tuples, so the general test
    // would count them for every version. The result -1 means no length is known; the list then
    // leaves the cell empty and adds nothing to the total.
    if (qobject_cast<const TqzChannelStrings*>(c))
        return version4 ? static_cast<const TqzChannelTuple*>(c)->Count() : -1;
    if (const auto* t = qobject_cast<const TqzChannelTuple*>(c))
        return t->Count();
    return -1;
}
} // namespace

// The order of the steps matters. Actions come before the menus that look them up, menus before
// LoadSettings, which rebuilds the favourites menu and ticks the skin, and the file model before
// SetFolder, which sets its root.
TMainYlfUtilForm::TMainYlfUtilForm(TPlwGlobalSettings* settings, QWidget* parent)
    : TLocalizedFormOf<QMainWindow>(parent)
    , FSettings(settings)
    , FCsvParameter(std::make_unique<TqzDataExportCSVParameter>())
    , FIcons(std::make_unique<TFileKindIconProvider>())
    , FDirModel(new QFileSystemModel(this))
    , FFileModel(new QFileSystemModel(this))
    , FFolderTree(new QTreeView(this))
    , FFileViews(new QStackedWidget(this))
    , FFileList(new QListView(this))
    , FFileDetails(new QTreeView(this))
    , FFilterCombo(new QComboBox(this))
    , FChannelList(new QTreeWidget(this))
    , FPreviewActive(new QCheckBox(de(N_("Kanal-Vorschau aktiv")), this))
    , FPreview(new qzc::CurveWidget(this))
{
    setObjectName(QStringLiteral("MainYlfUtilForm"));
    setWindowTitle(de(N_("Travenor YLF - Tool")));
    resize(1200, 760);
    setAcceptDrops(true);

    // Icons and types by kind: no MIME look-up per listed file.
    FDirModel->setIconProvider(FIcons.get());
    FFileModel->setIconProvider(FIcons.get());
    FDirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FDirModel->setRootPath(QString());
    FFolderTree->setObjectName(QStringLiteral("ShellTreeView"));
    FFolderTree->setModel(FDirModel);
    // Column 0 is the name; size, type and date are hidden, so the tree shows names alone.
    for (int c = 1; c < FDirModel->columnCount(); ++c)
        FFolderTree->hideColumn(c);
    FFolderTree->setHeaderHidden(true);

    FFileModel->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    // Files that do not match the mask are hidden. With the default they would stay in the list,
    // greyed out.
    FFileModel->setNameFilterDisables(false);
    FFileModel->setRootPath(QString());
    FFileList->setObjectName(QStringLiteral("ShellListView"));
    FFileList->setModel(FFileModel);
    FFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FFileList->setDragEnabled(true);
    FFileList->setResizeMode(QListView::Adjust);
    FFileDetails->setObjectName(QStringLiteral("ShellDetailsView"));
    FFileDetails->setModel(FFileModel);
    // Both views share one selection, so SelectedPaths needs to ask only the list view, whichever
    // view is visible. This must follow both setModel calls, because setModel gives a view a new
    // selection model.
    FFileDetails->setSelectionModel(FFileList->selectionModel());
    FFileDetails->setRootIsDecorated(false);
    FFileDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FFileDetails->setDragEnabled(true);
    FFileDetails->header()->resizeSection(0, 250);
    FFileViews->addWidget(FFileList);
    FFileViews->addWidget(FFileDetails);

    FFilterCombo->setObjectName(QStringLiteral("Dateifilter"));
    FFilterCombo->setEditable(true);
    // The combo box is not connected yet, so filling it here does not change the mask of the
    // model.
    FFilterCombo->addItems({ QStringLiteral("*.ylf"), QStringLiteral("*.ylfz"), QStringLiteral("*.*") });
    FFilterCombo->setCurrentText(QStringLiteral("*.ylf"));

    FChannelList->setObjectName(QStringLiteral("ChannelList"));
    FChannelList->setColumnCount(colCount);
    FChannelList->setHeaderLabels({ de(N_("Kanalname")), de(N_("Einheit")), de(N_("Datum")), de(N_("Länge")),
        de(N_("Kanal - Type")), de(N_("Datentype")) });
    FChannelList->setRootIsDecorated(false);
    FChannelList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FChannelList->setUniformRowHeights(true);
    FChannelList->header()->resizeSection(colName, 220);
    FPreviewActive->setObjectName(QStringLiteral("cbPreviewActive"));
    FPreview->setObjectName(QStringLiteral("Preview"));
    FPreview->setMinimumHeight(160);

    // Layout: folders and files on the left, channels and preview on the right.
    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(FFolderTree);
    auto* files = new QWidget;
    auto* fl = new QVBoxLayout(files);
    fl->setContentsMargins(0, 0, 0, 0);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(de(N_("Dateifilter"))));
    filterRow->addWidget(FFilterCombo, 1);
    fl->addLayout(filterRow);
    fl->addWidget(FFileViews, 1);
    left->addWidget(files);
    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(FChannelList);
    auto* preview = new QWidget;
    auto* pl = new QVBoxLayout(preview);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(FPreviewActive);
    pl->addWidget(FPreview, 1);
    right->addWidget(preview);
    auto* main = new QSplitter(Qt::Horizontal);
    main->addWidget(left);
    main->addWidget(right);
    main->setStretchFactor(1, 2);
    setCentralWidget(main);

    // Panel 0 shows the folder, 1 the file name, 2 the file ID, 3 the sample total and 4 the
    // number of selected signals. ClearChannelList empties 1 to 4 and leaves the folder.
    for (int i = 0; i < 5; ++i) {
        FStatus[i] = new QLabel(this);
        FStatus[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addWidget(FStatus[i], i == 0 ? 2 : 1);
    }

    BuildActions();
    BuildMenus();

    const QString ctx = QString::fromLatin1(kContext);
    // The user's choice only: the model's background loading moves the current index around.
    connect(FFolderTree, &QTreeView::clicked, this, qz::guardedSlot(ctx, [this](const QModelIndex& index) {
        // A click on the folder already shown is ignored, so the file views keep their place.
        if (index.isValid() && FDirModel->filePath(index) != FCurrentFolder)
            SetFolder(FDirModel->filePath(index));
    }));
    connect(FFileList, &QListView::doubleClicked, this,
        qz::guardedSlot(ctx, [this](const QModelIndex& i) { FileListActivated(i); }));
    connect(FFileDetails, &QTreeView::doubleClicked, this,
        qz::guardedSlot(ctx, [this](const QModelIndex& i) { FileListActivated(i); }));
    connect(FFilterCombo, &QComboBox::currentTextChanged, this,
        qz::guardedSlot(ctx, [this](const QString& text) { SetFileMask(text); }));
    connect(FChannelList, &QTreeWidget::itemSelectionChanged, this,
        qz::guardedSlot(ctx, [this] { ChannelSelectionChanged(); }));
    connect(FChannelList, &QTreeWidget::itemDoubleClicked, this,
        qz::guardedSlot(ctx, [this](QTreeWidgetItem*, int) { ShowFocusedChannel(); }));
    connect(FPreviewActive, &QCheckBox::toggled, this, qz::guardedSlot(ctx, [this](bool on) {
        FSettings->SetPreViewActive(on);
        FPreview->setVisible(on);
    }));

    // The settings are read from their file here, so the preview switch below must be set
    // afterwards.
    LoadSettings();
    ClearPreview();
    FPreviewActive->setChecked(FSettings->PreViewActive());
    // Needed besides setChecked: toggled is not emitted when the box already has the value, so a
    // stored "off" would otherwise leave the preview visible.
    FPreview->setVisible(FSettings->PreViewActive());
    SetFolder(QDir::homePath());
    UpdateCommands();
}

TMainYlfUtilForm::~TMainYlfUtilForm()
{
    // Rows and curves are dropped first, while the loaded file and its channels still exist.
    FChannelList->clear();
    FPreview->Clear();
    // The models' gathering threads use the icon provider: they end before it goes.
    delete FDirModel;
    FDirModel = nullptr;
    delete FFileModel;
    FFileModel = nullptr;
}

void TMainYlfUtilForm::BuildActions()
{
    const QString ctx = QString::fromLatin1(kContext);
    // Each action is stored under its untranslated caption, while the visible text comes from
    // de(). Look-ups must therefore use the source caption letter for letter. The handler keeps
    // its own copy of fn, as the parameter is gone when the action fires.
    auto add = [&](const char* caption, auto fn) {
        auto* a = new QAction(de(caption), this);
        a->setObjectName(QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, qz::guardedSlot(ctx, [fn](bool) { fn(); }));
        FActions.insert(QString::fromUtf8(caption), a);
        return a;
    };
    add(N_("Eine Ebene höher"), [this] {
        QDir dir(FCurrentFolder);
        // cdUp fails at the top of a drive, and the current folder then stays.
        if (dir.cdUp())
            SetFolder(dir.absolutePath());
    });
    add(N_("Aktualisieren"), [this] {
        const QString folder = FCurrentFolder;
        FDirModel->setRootPath(QString());
        SetFolder(folder);
    });
    auto* styles = new QActionGroup(this);
    int style = 0;
    // The number passed on is the position in this list: 0 list, 1 symbols, 2 details, 3 small
    // symbols. SetViewStyle relies on the same order for its captions.
    for (const char* c : { N_("Liste"), N_("Symbole"), N_("Details"), N_("Kleine Symbole") }) {
        QAction* a = add(c, [this, style] { SetViewStyle(style); });
        a->setCheckable(true);
        styles->addAction(a);
        ++style;
    }
    // This only ticks the entry: setChecked does not emit triggered, so SetViewStyle does not run.
    FActions.value(QStringLiteral("Liste"))->setChecked(true);
    add(N_("Öffnen"), [this] { OpenSelectedWithDesktop(); });
    add(N_("Im Dateimanager öffnen"), [this] {
        if (QFileInfo(FCurrentFolder).isDir())
            qz::desktopServices().openFolder(FCurrentFolder);
    });
    add(N_("Verzeichnis zu Favoriten hinzufügen"), [this] { AddCurrentFolderToFavourites(); });
    add(N_("Liste bearbeiten"), [this] { EditFavourites(); });
    add(N_("Geräte-Explorer"), [this] {
        // The hook is tested at the click, so one that was assigned or removed after the form was
        // built is respected.
        if (OnShowDeviceExplorer)
            OnShowDeviceExplorer();
    });
    add(N_("Kanalliste löschen"), [this] { ClearChannelList(); });
    add(N_("YLF - Datei in Kurvenfenster anzeigen"), [this] { ShowFocusedChannel(); });
    add(N_("Tabellen - Ansicht"), [this] { ShowSelectedInTable(); });
    add(N_("Datei-Informationen anzeigen"), [this] {
        if (OnShowFileInfo && FLoaded)
            OnShowFileInfo(FLoaded.get());
    });
    add(N_("Signalliste nach Excel exportieren"), [this] {
        if (!FLoaded)
            return;
        const QString name = qz::prompts().saveFileNameWithSuffix(this, {},
            QDir(FCurrentFolder).filePath(DefaultXlsxName()), QStringLiteral("Excel (*.xlsx)"), QStringLiteral("xlsx"));
        if (!name.isEmpty())
            ExportChannelListToXlsx(name);
    });
    add(N_("Einstellungen"), [this] { ShowSettings(); });
    add(N_("Sprache..."), [this] { ChooseLanguage(); });
    add(N_("Über..."), [this] { ShowAbout(); });
    // Decided once, when the actions are built. BuildMenus finds no such action when the setting
    // is off and leaves the entry out.
    if (FSettings->EnableWhitelabelingEdit())
        add(N_("Whitelabeling"), [this] { EditBranding(); });
    add(N_("Fenstergröße für Screenshots setzen"), [this] { SetScreenshotSize(); });
    add(N_("Schliessen"), [this] { close(); });
    // The kind travels as a plain int and RunExport casts it back to the enumeration.
    add(N_("CSV - Format"), [this] { RunExport(int(sondrum::TConversionKind::CSV)); });
    add(N_("NI TDMS - Format"), [this] { RunExport(int(sondrum::TConversionKind::TDMS)); });
    add(N_("imc RAW - Format"), [this] { RunExport(int(sondrum::TConversionKind::ImcRaw)); });
    add(N_("Matlab - Format"), [this] { RunExport(int(sondrum::TConversionKind::Matlab)); });
    add(N_("Dateien verbinden"), [this] { MergeFiles(); });
    add(N_("Batch-Konvertierung"), [this] { BatchConvert(); });
    add(N_("In imc-Famos öffnen"), [this] { HandOverToAnalysis(); });
}

void TMainYlfUtilForm::BuildMenus()
{
    // An unknown caption gives a null action. Only the branding entry may be absent and is tested
    // for that; the other captions must exist in BuildActions.
    auto act = [this](const char* c) { return FActions.value(QString::fromUtf8(c)); };
    QMenu* file = menuBar()->addMenu(de(N_("Datei")));
    for (const char* c : { N_("Öffnen"), N_("Im Dateimanager öffnen"), N_("Eine Ebene höher"), N_("Aktualisieren"),
             N_("Kanalliste löschen") })
        file->addAction(act(c));
    file->addSeparator();
    file->addAction(act(N_("Schliessen")));
    QMenu* exp = menuBar()->addMenu(de(N_("Export")));
    for (const char* c : { N_("CSV - Format"), N_("NI TDMS - Format"), N_("imc RAW - Format"), N_("Matlab - Format") })
        exp->addAction(act(c));
    exp->addSeparator();
    for (const char* c : { N_("Dateien verbinden"), N_("Batch-Konvertierung"), N_("In imc-Famos öffnen"),
             N_("Signalliste nach Excel exportieren") })
        exp->addAction(act(c));
    QMenu* view = menuBar()->addMenu(de(N_("Ansicht")));
    for (const char* c : { N_("Liste"), N_("Symbole"), N_("Details"), N_("Kleine Symbole") })
        view->addAction(act(c));
    view->addSeparator();
    for (const char* c :
        { N_("YLF - Datei in Kurvenfenster anzeigen"), N_("Tabellen - Ansicht"), N_("Datei-Informationen anzeigen") })
        view->addAction(act(c));
    FSkinMenu = view->addMenu(de(N_("Aussehen")));
    auto* skins = new QActionGroup(this);
    // The empty name stands for the standard style and comes first. Each entry keeps its name as
    // data, which ApplySkin compares to set the tick.
    QStringList names { QString() };
    names += QStyleFactory::keys();
    for (const QString& n : names) {
        QAction* a = FSkinMenu->addAction(n.isEmpty() ? de(N_("Standard")) : n);
        a->setCheckable(true);
        a->setData(n);
        skins->addAction(a);
        connect(a, &QAction::triggered, this,
            qz::guardedSlot(QString::fromLatin1(kContext), [this, n](bool) { ApplySkin(n); }));
    }
    FFavMenu = menuBar()->addMenu(de(N_("Schnellzugriff")));
    QMenu* extras = menuBar()->addMenu(de(N_("Extras")));
    for (const char* c : { N_("Einstellungen"), N_("Sprache..."), N_("Geräte-Explorer") })
        extras->addAction(act(c));
    if (QAction* a = act(N_("Whitelabeling")))
        extras->addAction(a);
    QMenu* help = menuBar()->addMenu(de(N_("Hilfe")));
    help->addAction(act(N_("Über...")));
    help->addAction(act(N_("Fenstergröße für Screenshots setzen")));
    // The screenshot entry appears only when Ctrl is held while the help menu opens, so the key is
    // asked each time the menu is about to show. Until then the line below keeps it hidden.
    connect(help, &QMenu::aboutToShow, this,
        [this] { Action(QStringLiteral("Fenstergröße für Screenshots setzen"))->setVisible(qz::isCtrlKeyDown()); });
    Action(QStringLiteral("Fenstergröße für Screenshots setzen"))->setVisible(false);

    auto* bar = addToolBar(de(N_("Befehle")));
    bar->setObjectName(QStringLiteral("tbMain"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* c : { N_("Eine Ebene höher"), N_("Aktualisieren"), N_("Liste"), N_("Details"), N_("CSV - Format"),
             N_("Batch-Konvertierung"), N_("YLF - Datei in Kurvenfenster anzeigen"), N_("Tabellen - Ansicht") })
        bar->addAction(act(c));
}

void TMainYlfUtilForm::BuildFavouritesMenu()
{
    // Clearing deletes the actions the menu itself owns, which are the folder entries. The add and
    // edit commands belong to the form, survive this and are inserted again.
    FFavMenu->clear();
    FFavMenu->addAction(Action(QStringLiteral("Verzeichnis zu Favoriten hinzufügen")));
    FFavMenu->addSeparator();
    for (const QString& f : FFavourites) {
        QAction* a = FFavMenu->addAction(f);
        // The path is captured by value, because the list may be replaced while the menu entry
        // still exists.
        connect(a, &QAction::triggered, this,
            qz::guardedSlot(QString::fromLatin1(kContext), [this, f](bool) { GoToFavourite(f); }));
    }
    FFavMenu->addSeparator();
    FFavMenu->addAction(Action(QStringLiteral("Liste bearbeiten")));
}

void TMainYlfUtilForm::UpdateCommands()
{
    // The state follows the hooks at the moment of the call. A hook assigned later enables nothing
    // until this runs again.
    Action(QStringLiteral("Datei-Informationen anzeigen"))->setEnabled(bool(OnShowFileInfo));
    Action(QStringLiteral("Geräte-Explorer"))->setEnabled(bool(OnShowDeviceExplorer));
}

void TMainYlfUtilForm::LoadSettings()
{
    const QString favFile = TPlwGlobalSettings::SettingsDir() + QString::fromLatin1(kPlwFavouritesFile);
    // Without a favourites file the list stays as it is. The menu is built either way, so its two
    // fixed commands are there from the start.
    if (QFileInfo::exists(favFile))
        FFavourites = LoadFavourites(favFile);
    BuildFavouritesMenu();
    (void)FSettings->LoadFromFile(); // a file that cannot be read is logged and kept; defaults stand
    // The trailing star also lets packed files through: "*.ylf*" matches "a.ylf" and "a.ylfz".
    // Only the model changes, not the text in the filter box.
    SetFileMask(FSettings->ShowYlfOnly() ? QStringLiteral("*.ylf*") : QStringLiteral("*"));
    ApplySkin(FSettings->SkinName());
}

// Favourites and settings are written independently, and neither result is passed on, so a failed
// write does not keep the window from closing.
void TMainYlfUtilForm::SaveSettings()
{
    (void)SaveFavourites(TPlwGlobalSettings::SettingsDir() + QString::fromLatin1(kPlwFavouritesFile), FFavourites);
    (void)FSettings->SaveToFile();
}

void TMainYlfUtilForm::showEvent(QShowEvent* e)
{
    TLocalizedFormOf<QMainWindow>::showEvent(e);
    // The flag is static, so the version is appended once for the whole process. Without it every
    // hide and show would lengthen the title. The branding follows afterwards and works on the
    // title with its version.
    static bool firstShow = true;
    if (firstShow) {
        firstShow = false;
        setWindowTitle(windowTitle() + QLatin1Char(' ')
            + qz::Format(qz::_("Version: %s"), QCoreApplication::applicationVersion()));
    }
    ApplyBranding();
    SetFileMask(FFilterCombo->currentText());
}

void TMainYlfUtilForm::closeEvent(QCloseEvent* e)
{
    SaveSettings();
    TLocalizedFormOf<QMainWindow>::closeEvent(e);
}

void TMainYlfUtilForm::dragEnterEvent(QDragEnterEvent* e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    // Accepts exactly one existing local file. The kind of file is not tested at this point;
    // OpenFile refuses what is no recording.
    if (urls.size() == 1 && urls.first().isLocalFile() && QFileInfo(urls.first().toLocalFile()).isFile())
        e->acceptProposedAction();
}

void TMainYlfUtilForm::dropEvent(QDropEvent* e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return;
    // Accepted before loading, so the drop counts as taken even when the file cannot be read.
    e->acceptProposedAction();
    qz::guarded(QString::fromLatin1(kContext), [&] { OpenFile(urls.first().toLocalFile()); });
}

// ---------------------------------------------------------------------------------------------
// Folders and files

void TMainYlfUtilForm::SetFolder(const QString& folder)
{
    // A path that is no folder is ignored without a message and the current folder stays.
    // GoToFavourite tests first because it wants to report that.
    if (!QFileInfo(folder).isDir())
        return;
    FCurrentFolder = QDir(folder).absolutePath();
    // Both views need the index that setRootPath returns, since each keeps its own root although
    // they share the model.
    const QModelIndex root = FFileModel->setRootPath(FCurrentFolder);
    FFileList->setRootIndex(root);
    FFileDetails->setRootIndex(root);
    FFileDetails->header()->resizeSection(0, 250);
    const QModelIndex dir = FDirModel->index(FCurrentFolder);
    // Setting the index from code emits no click, so the tree's handler does not call back into
    // this method.
    FFolderTree->setCurrentIndex(dir);
    FFolderTree->scrollTo(dir);
    FStatus[0]->setText(QDir::toNativeSeparators(FCurrentFolder));
}

void TMainYlfUtilForm::SetFileMask(const QString& mask)
{
    // Several patterns are separated by semicolons: "*.ylf;*.csv" gives two filters. An empty mask
    // gives an empty list, which filters nothing.
    FFileModel->setNameFilters(mask.split(QLatin1Char(';'), Qt::SkipEmptyParts));
}

QStringList TMainYlfUtilForm::FileMask() const
{
    return FFileModel->nameFilters();
}

QStringList TMainYlfUtilForm::SelectedPaths() const
{
    // The list views select single cells, the details view whole rows: each selected row once,
    // in the order of the list.
    QModelIndexList indexes = FFileList->selectionModel()->selectedIndexes();
    // Sorting puts the cells of one row next to each other, so comparing with the last row is
    // enough to drop repeats. Rows 3, 1, 1, 1 become 1, 1, 1, 3 and give two paths.
    std::sort(
        indexes.begin(), indexes.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    int lastRow = -1;
    for (const QModelIndex& i : indexes) {
        if (i.row() == lastRow)
            continue;
        lastRow = i.row();
        paths << FFileModel->filePath(i.siblingAtColumn(0));
    }
    return paths;
}

void TMainYlfUtilForm::SetSelectedPaths(const QStringList& paths)
{
    QItemSelectionModel* sel = FFileList->selectionModel();
    sel->clearSelection();
    for (const QString& p : paths) {
        const QModelIndex i = FFileModel->index(p);
        // A path the model cannot find gives an invalid index and is skipped, so fewer files than
        // asked for may end up selected.
        if (i.isValid())
            sel->select(i, QItemSelectionModel::Select);
    }
}

void TMainYlfUtilForm::FileListActivated(const QModelIndex& index)
{
    const QString path = FFileModel->filePath(index);
    if (FFileModel->isDir(index))
        SetFolder(path);
    else
        OpenFile(path);
}

void TMainYlfUtilForm::SetViewStyle(int style)
{
    // Only style 2 uses the details page. The other three reshape the same list view: 1 has large
    // icons, 3 runs from left to right, and both wrap.
    FFileViews->setCurrentWidget(style == 2 ? static_cast<QWidget*>(FFileDetails) : FFileList);
    FFileList->setViewMode(style == 1 ? QListView::IconMode : QListView::ListMode);
    FFileList->setIconSize(style == 1 ? QSize(32, 32) : QSize(16, 16));
    FFileList->setFlow(style == 3 ? QListView::LeftToRight : QListView::TopToBottom);
    FFileList->setWrapping(style == 3 || style == 1);
    static const char* captions[] = { N_("Liste"), N_("Symbole"), N_("Details"), N_("Kleine Symbole") };
    // The style indexes this array directly, so it must be 0 to 3. Ticking the action here keeps
    // the menu right when the style is set from code.
    Action(QString::fromUtf8(captions[style]))->setChecked(true);
}

void TMainYlfUtilForm::OpenSelectedWithDesktop()
{
    for (const QString& p : SelectedPaths())
        if (QFileInfo(p).isFile())
            qz::desktopServices().openFile(p);
}

// ---------------------------------------------------------------------------------------------
// Opening a file and the channel list

bool TMainYlfUtilForm::OpenFile(const QString& path)
{
    // A path that is no existing recording is refused without a message. Up to ClearChannelList a
    // failure leaves the previous file loaded; after it, a failure leaves an empty channel list.
    const QFileInfo fi(path);
    if (!fi.isFile() || !sondrum::IsYlfPath(path))
        return false;
    // A packed file goes into a private folder that is removed when this function returns, so a
    // plain file of the same name beside it is never touched.
    std::optional<QTemporaryDir> unpackDir;
    QString file = fi.absoluteFilePath();
    if (sondrum::IsPackedYlfPath(path)) {
        unpackDir.emplace(qz::GetProcessTempDir() + QStringLiteral("open-XXXXXX"));
        try {
            // An unusable temporary folder is thrown as an error, so it takes the same path as a
            // failed unpacking: the detail goes to the log and a message names the packed file.
            if (!unpackDir->isValid())
                throw qz::EFileError(unpackDir->errorString());
            file = qz::GunzipTargetName(path, unpackDir->path());
            qz::GunzipFileTo(path, file);
        } catch (const std::exception& e) {
            GlobalLogger()->Warning(QString::fromUtf8(e.what()));
            qz::prompts().error(this, qz::Format(qz::_("Datei %s konnte nicht entpackt werden!"), path));
            return false;
        }
    }
    // The old file must go before the new one is read, because the rows and the preview refer to
    // its channels.
    ClearChannelList();
    std::unique_ptr<TqzDataFilerZerinStreaming> reader;
    try {
        reader = TqzDataFilerZerinFactory::CreateFiler(file);
    } catch (const qz::Exception& e) {
        // Not a stream file: the factory's own message.
        qz::prompts().error(this, e.message());
        return false;
    }
    bool loaded = false;
    try {
        // An exception while loading is only logged here. The test below then decides whether the
        // user sees an error.
        loaded = reader && reader->Load();
    } catch (const qz::Exception& e) {
        GlobalLogger()->Error(e.message());
    }
    // A reader that failed but reports partial content is kept, so the readable part of a damaged
    // recording can still be shown. No reader at all counts as a failure.
    if (!loaded && !(reader && reader->Partial())) {
        qz::prompts().error(this, qz::_("Fehler beim laden der YLF-Datei!"));
        return false;
    }
    // The reader still carries the name in the temporary folder. It gets the name the unpacked
    // file would have beside the packed one, which the suggested workbook name and the information
    // window then use.
    if (unpackDir)
        reader->SetFilename(qz::GunzipTargetName(path, fi.absolutePath()));
    FLoaded = std::move(reader);
    FStatus[1]->setText(fi.fileName());
    FStatus[2]->setText(FLoaded->FileID());
    FillChannelList();
    // The channel previewed last is previewed again when the new file has it.
    const QString last = FLastPreviewName.trimmed();
    if (!last.isEmpty())
        for (int row = 0; row < FChannelList->topLevelItemCount(); ++row) {
            const TqzChannelBase* c = ChannelOfRow(row);
            if (c && c->Name().trimmed().compare(last, Qt::CaseInsensitive) == 0) {
                SelectChannelRows({ row });
                break;
            }
        }
    return true;
}

void TMainYlfUtilForm::OpenHandedOverFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    // The folder follows only when the file was opened. The window comes to the front in both
    // cases, so an error message is not left behind other windows.
    if (OpenFile(path))
        SetFolder(QFileInfo(path).absolutePath());
    raise();
    activateWindow();
}

void TMainYlfUtilForm::ClearChannelList()
{
    // Curves, then rows, then the reader: the first two refer to channels that may end with it.
    // The flag keeps the selection handler quiet while the rows disappear.
    ClearPreview();
    FFilling = true;
    FChannelList->clear();
    FFilling = false;
    FLoaded.reset();
    for (int i = 1; i < 5; ++i)
        FStatus[i]->clear();
}

void TMainYlfUtilForm::FillChannelList()
{
    // Expects the new reader in FLoaded already. The flag keeps the selection handler from running
    // on a half-filled list.
    FFilling = true;
    FChannelList->clear();
    qint64 total = 0;
    QList<QTreeWidgetItem*> items;
    auto addRow = [&](TqzChannelBase* c, int dataType, bool version4) {
        const qint64 length = shownLength(c, version4);
        // A length of -1 means unknown and must not lower the total.
        if (length > 0)
            total += length;
        auto* item = new QTreeWidgetItem;
        item->setText(colName, c->Name());
        item->setText(colUnit, c->YUnit());
        item->setText(colDate, qz::DateTimeToStr(c->TriggerTime()));
        item->setText(colLength, length >= 0 ? QString::number(length) : QString());
        item->setText(colKind, channelKind(c));
        item->setText(colDataType, TqzDataHelper::DataTypeToStr(TqzDataType(dataType)));
        // The row stores a plain pointer that keeps nothing alive. It is valid as long as FLoaded
        // holds the same reader, and ChannelOfRow casts it back.
        item->setData(colName, Qt::UserRole, QVariant::fromValue<QObject*>(c));
        items << item;
    };
    int channelCount = 0;
    if (const auto* v4 = qobject_cast<const TqzDataFilerYlf4*>(FLoaded.get())) {
        // In version 4 the data type belongs to the stream, so all channels of one stream show the
        // same type. GPS streams are listed as double, and channels that no longer exist are
        // skipped.
        for (const auto& [index, stream] : v4->StreamChannels()) {
            const int type = stream->DataType == odtGPS ? odtDouble : stream->DataType;
            for (const QPointer<TqzChannelTuple>& c : stream->DataChannels())
                if (c)
                    addRow(c.data(), type, true);
        }
        channelCount = FLoaded->Count();
    } else if (FLoaded) {
        // Older formats get one type for the whole file: float for the version 3 reader, double
        // for the rest.
        const int type = qobject_cast<const TqzDataFilerZerinStreaming3*>(FLoaded.get()) ? odtFloat : odtDouble;
        for (int i = 0; i < FLoaded->Count(); ++i)
            addRow(FLoaded->Channels(i), type, false);
        channelCount = FLoaded->Count();
    }
    FChannelList->addTopLevelItems(items);
    FFilling = false;
    // The signal count comes from the reader, not from the rows, so the two can differ when a
    // channel was skipped.
    FStatus[3]->setText(qz::Format(qz::_("Total samples: %d in %d signals"), total, channelCount));
}

TqzChannelBase* TMainYlfUtilForm::ChannelOfRow(int row) const
{
    const QTreeWidgetItem* item = FChannelList->topLevelItem(row);
    // A row outside the list or without a channel gives null, so callers must test the result
    // before using it.
    return item ? qobject_cast<TqzChannelBase*>(item->data(colName, Qt::UserRole).value<QObject*>()) : nullptr;
}

void TMainYlfUtilForm::SelectChannelRows(const QList<int>& rows)
{
    // Selecting rows one by one would redraw the preview for each of them. The handler is muted
    // meanwhile and called once at the end.
    FFilling = true;
    FChannelList->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem* item = FChannelList->topLevelItem(r))
            item->setSelected(true);
    if (!rows.isEmpty())
        FChannelList->setCurrentItem(FChannelList->topLevelItem(rows.first()), 0, QItemSelectionModel::NoUpdate);
    FFilling = false;
    ChannelSelectionChanged();
}

void TMainYlfUtilForm::ChannelSelectionChanged()
{
    if (FFilling || !FChannelList->currentItem())
        return;
    const QList<QTreeWidgetItem*> selected = FChannelList->selectedItems();
    if (FPreviewActive->isChecked()) {
        std::vector<TqzChannelBase*> channels;
        // Walks the rows from top to bottom instead of using selectedItems, whose order is not
        // fixed, so curves appear in the order of the list. String channels have no curve and are
        // left out.
        for (int row = 0; row < FChannelList->topLevelItemCount(); ++row)
            if (FChannelList->topLevelItem(row)->isSelected()) {
                TqzChannelBase* c = ChannelOfRow(row);
                if (c && !qobject_cast<TqzChannelStrings*>(c))
                    channels.push_back(c);
            }
        PreviewChannels(channels);
    }
    // Counts the selected rows, including string channels that are not drawn, and is updated even
    // when the preview is off.
    FStatus[4]->setText(qz::Format(qz::_("Selektierte Signale: %d"), int(selected.size())));
}

void TMainYlfUtilForm::ClearPreview()
{
    FPreview->Clear();
    FPreviewNames.clear();
}

void TMainYlfUtilForm::PreviewChannels(const std::vector<TqzChannelBase*>& channels)
{
    // Each call replaces the previous curves. An empty list of channels therefore just empties the
    // preview.
    ClearPreview();
    for (TqzChannelBase* c : channels) {
        const auto* t = qobject_cast<const TqzChannelTuple*>(c);
        // A single sample makes no line, so channels with fewer than two are passed over.
        if (!t || t->Count() <= 1)
            continue;
        std::unique_ptr<qzc::Channel> exported = c->ExportAPLChannel();
        if (!exported)
            continue;
        qzc::ChannelPtr kit(std::move(exported));
        // Remembered only when one channel was asked for, so that OpenFile can select the same
        // name in the next file. With several channels the earlier name stays.
        if (channels.size() == 1)
            FLastPreviewName = kit->Name();
        qzc::Plot& plot = FPreview->AddChannel(kit, VERURI_ADD_TO_AUTO_SUB, VERURI_ADD_TO_AUTO_YAXIS);
        if (FSettings->IsStepUnit(c->YUnit()))
            plot.SetLineStyle(VERURI_LINE_STEPS);
        FPreviewNames << kit->Name();
    }
    // The axis is adjusted once, after all curves are in, and not at all when every channel was
    // passed over.
    if (FPreview->Count() > 0)
        FixCurveXAxis(*FPreview);
}

QStringList TMainYlfUtilForm::PreviewedNames() const
{
    return FPreviewNames;
}

QString TMainYlfUtilForm::StatusText(int panel) const
{
    return panel >= 0 && panel < 5 ? FStatus[panel]->text() : QString();
}

void TMainYlfUtilForm::ShowFocusedChannel()
{
    // Works on the focused row, which need not be among the selected ones. Text cannot be drawn as
    // a curve, so string channels open in the table instead.
    const QTreeWidgetItem* item = FChannelList->currentItem();
    if (!item)
        return;
    TqzChannelBase* c = ChannelOfRow(FChannelList->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)));
    if (!c)
        return;
    if (qobject_cast<TqzChannelStrings*>(c)) {
        ShowChannelInTable(c);
        return;
    }
    FrmCurve()->ShowChannel(c);
}

void TMainYlfUtilForm::ShowSelectedInTable()
{
    if (!FChannelList->currentItem())
        return;
    TFrmTable* table = FrmTable();
    // A hidden table starts empty; a visible one keeps its columns, so channels can be gathered
    // from several selections.
    if (!table->IsVisible())
        table->ClearAll();
    bool any = false;
    for (int row = 0; row < FChannelList->topLevelItemCount(); ++row)
        if (FChannelList->topLevelItem(row)->isSelected()) {
            table->Add(ChannelOfRow(row));
            any = true;
        }
    if (any)
        table->ShowTable(xvtXVal);
}

// ---------------------------------------------------------------------------------------------
// Favourites

void TMainYlfUtilForm::SetFavourites(const QStringList& list)
{
    // Changes the list and the menu only. The file is written by SaveSettings, at the latest when
    // the window closes.
    FFavourites = list;
    BuildFavouritesMenu();
}

void TMainYlfUtilForm::AddCurrentFolderToFavourites()
{
    // Folders are compared as exact text, so a different spelling of the same folder counts as a
    // new favourite.
    if (FCurrentFolder.isEmpty() || FFavourites.contains(FCurrentFolder))
        return;
    FFavourites << FCurrentFolder;
    SaveSettings();
    // Reading back rebuilds the favourites menu from the saved file. It also applies the file mask
    // and the skin from the settings again.
    LoadSettings();
}

void TMainYlfUtilForm::GoToFavourite(const QString& folder)
{
    // A favourite whose folder is gone is reported but stays in the list, for example for a drive
    // that is not connected at the moment.
    if (!QFileInfo(folder).isDir()) {
        qz::prompts().error(this, qz::_("Verzeichnis-Pfad existiert nicht! Bitte überprüfen."));
        return;
    }
    SetFolder(folder);
}

void TMainYlfUtilForm::EditFavourites()
{
    auto editor = qz::makeForm<TFrmFavEditor>(this);
    editor->LoadList(FFavourites);
    // The edited list is taken over only when the dialog is accepted; cancelling leaves favourites
    // and menu alone.
    if (editor->exec() == QDialog::Accepted)
        SetFavourites(editor->GetFavList());
}

// ---------------------------------------------------------------------------------------------
// Commands

QString TMainYlfUtilForm::DefaultXlsxName() const
{
    const QString name = FLoaded ? QFileInfo(FLoaded->Filename()).fileName() : QString();
    // The time down to the second keeps suggested names apart. With "run.ylf" loaded the name ends
    // in "_run.ylf_channels.xlsx".
    return qz::Format(QStringLiteral("%s_%s_channels.xlsx"),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")), name);
}

void TMainYlfUtilForm::ExportChannelListToXlsx(const QString& fileName)
{
    try {
        qzxlsx::Workbook book(fileName);
        const int sheet = book.AddSheet(QStringLiteral("Kanalliste"));
        for (int c = 0; c < colCount; ++c) {
            book.WriteString(sheet, 0, std::uint16_t(c), FChannelList->headerItem()->text(c), true);
            book.SetColumnWidth(sheet, std::uint16_t(c), c == colName ? 32 : 16);
        }
        for (int r = 0; r < FChannelList->topLevelItemCount(); ++r) {
            const QTreeWidgetItem* item = FChannelList->topLevelItem(r);
            for (int c = 0; c < colCount; ++c) {
                // Known lengths are written as numbers so that the workbook can calculate with
                // them. An unknown length stays an empty text cell instead of turning into 0.
                if (c == colLength && !item->text(c).isEmpty())
                    book.WriteNumber(sheet, std::uint32_t(r + 1), std::uint16_t(c), item->text(c).toDouble());
                else
                    book.WriteString(sheet, std::uint32_t(r + 1), std::uint16_t(c), item->text(c));
            }
        }
        book.Close();
    } catch (const qzxlsx::Error& e) {
        // Callers need to know only the program's own file error. When the workbook error carries
        // no message, its what() text is used.
        throw qz::EFileError(e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message());
    }
}

void TMainYlfUtilForm::RunExport(int kind)
{
    const QStringList paths = SelectedPaths();
    // Joining the paths catches an empty selection as well as one whose paths are blank.
    if (paths.join(QString()).trimmed().isEmpty()) {
        qz::prompts().warning(this, qz::_("Es ist keine Datei zum Konvertieren ausgwählt!"));
        return;
    }
    const auto k = sondrum::TConversionKind(kind);
    if (k == sondrum::TConversionKind::CSV) {
        // The dialog starts with the stored choices. Cancelling ends the whole export here, before
        // the parameters or the settings are changed.
        auto dlg = qz::makeForm<TFormCSVExportSettings>(this);
        dlg->cbCSVExcludeZeroSignals->setChecked(FSettings->ExcludeZeroLengthSignals());
        dlg->cbCSVXyToNormalSignal->setChecked(FSettings->FixedDeltaX());
        dlg->SetDeltaX(FSettings->DeltaX());
        dlg->cbAbsTime->setChecked(FSettings->CSVAbsTime());
        dlg->cbTimeFormatType->setCurrentIndex(int(FSettings->CSVAbsTimeFormatType()));
        dlg->edUserTimeFormat->setText(FSettings->CSVUserTimeFormat());
        if (dlg->exec() != QDialog::Accepted)
            return;
        FCsvParameter->SetExcludeZeroLengthSignals(dlg->cbCSVExcludeZeroSignals->isChecked());
        FCsvParameter->SetFixedDeltaX(dlg->cbCSVXyToNormalSignal->isChecked());
        FCsvParameter->SetDeltaX(dlg->DeltaX());
        FCsvParameter->SetTimestampAsAbsolutTime(dlg->cbAbsTime->isChecked());
        FCsvParameter->SetAbsTimeFormatType(
            TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType(qMax(0, dlg->cbTimeFormatType->currentIndex())));
        FCsvParameter->SetUserTimeFormat(dlg->edUserTimeFormat->text());
        // The settings take their values from the parameter object, not from the dialog, so what
        // is stored is what the export uses.
        FSettings->SetExcludeZeroLengthSignals(FCsvParameter->ExcludeZeroLengthSignals());
        FSettings->SetFixedDeltaX(FCsvParameter->FixedDeltaX());
        FSettings->SetDeltaX(FCsvParameter->DeltaX());
        FSettings->SetCSVAbsTime(FCsvParameter->TimestampAsAbsolutTime());
        FSettings->SetCSVAbsTimeFormatType(FCsvParameter->AbsTimeFormatType());
        FSettings->SetCSVUserTimeFormat(FCsvParameter->UserTimeFormat());
    }
    QStringList written;
    // The list is declared outside and filled by reference, because the work runs inside the wait
    // window and its outcome is needed after that has closed.
    RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool& canceled) {
        written = sondrum::RunExport(
            k, paths, FCsvParameter.get(), progress, [this](const QString& error) { qz::prompts().error(this, error); },
            [&canceled] {
                // The export runs in this thread, so events are processed at each query. Otherwise
                // a click on cancel would not arrive and the flag would never change.
                QApplication::processEvents();
                return canceled;
            });
        // Counts as done in every case: single failures were already reported through the error
        // callback, and the list of written files shows what came out.
        result = true;
    });
    if (!written.isEmpty())
        qz::prompts().information(this, sondrum::WrittenFilesMessage(written));
}

void TMainYlfUtilForm::MergeFiles()
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty()) {
        qz::prompts().warning(this, qz::_("Es sind keine Dateien zum Verbinden ausgewählt!"));
        return;
    }
    const QString target = qz::prompts().saveFileNameWithSuffix(
        this, {}, FCurrentFolder, QStringLiteral("Ylf Datei (*.ylf)"), QStringLiteral("ylf"));
    if (target.isEmpty())
        return;
    // Declared outside the wait window's work, which fills both, so the message can be shown after
    // the window has closed.
    QString error;
    bool ok = true;
    RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
        const QString caption = qz::_("YLF Merge");
        progress(nullptr, caption, qz::_("Start YLF-Datei verbinden..."), -1, false);
        ok = TqzDataUtils::MergeYlfFiles(target, paths, nullptr, &error);
        progress(nullptr, caption, qz::_("Ende von YLF-Datei verbinden..."), -1, false);
        result = ok;
    });
    if (!ok)
        qz::prompts().error(this, error);
    else
        qz::prompts().information(this, sondrum::WrittenFilesMessage({ target }));
}

void TMainYlfUtilForm::BatchConvert()
{
    auto dlg = qz::makeForm<TFormBatchConvert>(this);
    dlg->edRoot->setText(QDir::toNativeSeparators(FCurrentFolder));
    dlg->cbSubfolders->setChecked(FSettings->SearchInSubfolders());
    dlg->exec();
    // The subfolder choice is kept however the dialog was closed, as the result of exec is not
    // looked at.
    FSettings->SetSearchInSubfolders(dlg->cbSubfolders->isChecked());
}

void TMainYlfUtilForm::HandOverToAnalysis()
{
    const QStringList paths = SelectedPaths();
    if (paths.join(QString()).trimmed().isEmpty()) {
        qz::prompts().error(this, qz::_("Es ist keine Datei ausgewählt."));
        return;
    }
    // An empty text means success, so only a failure shows a message.
    const QString error = sondrum::HandOverToAnalysis(paths, FSettings->AnalysisCommand());
    if (!error.isEmpty())
        qz::prompts().error(this, error);
}

QString TMainYlfUtilForm::ProgramPath() const
{
    return QCoreApplication::applicationFilePath();
}

void TMainYlfUtilForm::ShowSettings()
{
    auto dlg = std::make_unique<TFormPlwSettings>(FSettings, ProgramPath(), this);
    // The form is built directly with its extra arguments, and AfterConstruction is called by hand
    // before it is shown.
    dlg->AfterConstruction();
    if (dlg->exec() == QDialog::Accepted)
        SetFileMask(FSettings->ShowYlfOnly() ? QStringLiteral("*.ylf*") : FFilterCombo->currentText());
}

void TMainYlfUtilForm::ApplySkin(const QString& name)
{
    // An empty or unknown name sets no style, so the running one stays. The name is stored in any
    // case.
    if (!name.isEmpty() && QStyleFactory::keys().contains(name, Qt::CaseInsensitive))
        QApplication::setStyle(name);
    FSettings->SetSkinName(name);
    if (FSkinMenu)
        for (QAction* a : FSkinMenu->actions())
            a->setChecked(a->data().toString() == name);
}

void TMainYlfUtilForm::ChooseLanguage()
{
    // Only a language of the installed catalogues can be chosen.
    const QString lang = qz::SelectProgramLanguage(this);
    if (lang.isEmpty())
        return;
    // Stored before the switch, so the choice also holds for the next start.
    SaveUILanguage(lang);
    SwitchLanguage(lang);
}

void TMainYlfUtilForm::AfterTranslate(bool initial)
{
    TLocalizedFormOf<QMainWindow>::AfterTranslate(initial);
    FIcons->Retranslate();
    // Translating sets the captions anew, so the branding is applied again on top. The first time
    // it is left to showEvent.
    if (!initial)
        ApplyBranding();
}

void TMainYlfUtilForm::ApplyBranding()
{
    WhitelabelSettings()->ApplyToMainWindow(this);
}

void TMainYlfUtilForm::EditBranding()
{
    TFormWhitelabelingEditor::Execute(WhitelabelSettings(), this);
    // The editor writes into the settings at once, so the window is updated however the editor was
    // closed.
    ApplyBranding();
}

void TMainYlfUtilForm::ShowAbout()
{
    TqzAboutDialog about;
    // Must come before Execute, which shows the dialog.
    WhitelabelSettings()->ApplyToAbout(*about.Dialog());
    about.Execute(this);
}

void TMainYlfUtilForm::SetScreenshotSize()
{
    // A maximised window is restored first, because the new size would otherwise not show.
    showNormal();
    resize(1280, 720);
}
