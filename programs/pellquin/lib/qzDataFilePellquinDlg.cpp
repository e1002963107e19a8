/*
 * Runs the main window of the MQTT player, where the user picks a connection profile, edits it in
 * a grid, fills its two output lists and controls playback. FPlayer holds the profiles, the
 * current profile, the data file and the connection state; the widgets are views refilled from it.
 * User input arrives through actions, drops and grid setters and changes the player or its
 * profile; the player answers through callbacks, which refill lists, refresh values or call
 * UpdateControls. List rows are matched to the player's entries by index alone, so both must keep
 * the same order. The constructor builds actions, then layout, then loads the profiles.
 */
#include "programs/pellquin/lib/qzDataFilePellquinDlg.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "programs/pellquin/lib/qzFormLanguageSwitchSimple.h"
#include "programs/pellquin/lib/qzFormMQTTInfo.h"
#include "programs/pellquin/lib/qzMQTTLogbook.h"
#include "programs/pellquin/mqtt/MQTT.h"
#include "qz/qzData/gui/qzDataFileOpMath.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFiler.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// Passed to every guarded call and slot and to the grid as its error context, so that they share
// one label.
const QString kContext = QStringLiteral("MQTT Player");

// Columns of the two output lists only. The channel and internal lists have the unit in column 1
// and use plain numbers.
enum ListColumn { colName = 0, colValue = 1 };

// Draws a 14 x 14 pixel dot with a darker rim. The rim is drawn in either case, so an unfilled dot
// shows as a ring.
QIcon dotIcon(const QColor& colour, bool filled = true)
{
    QPixmap pm(14, 14);
    // A new pixmap has undefined contents; without this fill the corners around the dot would show
    // them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(filled ? colour : QColor(Qt::transparent));
    // The circle runs from 1.5 to 12.5 and the 1 pixel pen adds half a pixel on each side, so the
    // drawing covers 1 to 13 and keeps a pixel of margin.
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    return QIcon(pm);
}

// Row images of the output lists: file channel found or missing, manual entry, internal value.
QIcon entryIcon(const TMQTTChannel& c)
{
    switch (c.ChannelType()) {
    case mcdtChannel:
        // Active is the result of the last check against the data file: a green dot means the
        // channel was found, a red ring that it was not.
        return c.Active() ? dotIcon(QColor(40, 160, 60)) : dotIcon(QColor(200, 40, 40), false);
    case mcdtManual:
        return dotIcon(QColor(40, 110, 200));
    case mcdtInternal:
        return dotIcon(QColor(140, 80, 180));
    }
    // Reached only with a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new type lacks a case.
    return {};
}

// Asks for the size dotIcon draws, so the status lights look like the row images.
QPixmap lightPixmap(const QColor& colour)
{
    return dotIcon(colour).pixmap(14, 14);
}

// A list whose selected rows can be dragged as channel names.
class ChannelSourceList : public QTreeWidget {
public:
    // The source is fixed for the life of the list and becomes the first line of the dragged data,
    // by which the target tells file channels from internal values.
    ChannelSourceList(TFormPellquin::DropSource source, QWidget* parent)
        : QTreeWidget(parent)
        , m_source(source)
    {
        setDragEnabled(true);
        // Drops are off for both source lists at first; buildLayout turns them on for the channel
        // list.
        setDragDropMode(QAbstractItemView::DragOnly);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setRootIsDecorated(false);
    }
    // While this is empty the drag and drop handlers fall back to QTreeWidget, so a list without a
    // handler takes no files.
    std::function<void(const QStringList& files)> onFilesDropped;

protected:
    // Writes the drag data that OutputList::parse reads: UTF-8 text with the source kind on the
    // first line and then one name per line, taken from column 0. Dragging the file channels Temp
    // and Speed gives the lines "file", "Temp" and "Speed".
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        QStringList lines { m_source == TFormPellquin::DropSource::FileChannels ? QStringLiteral("file")
                                                                                : QStringLiteral("internal") };
        for (const QTreeWidgetItem* item : items)
            lines << item->text(0);
        // Has no parent and is not deleted here: the QDrag the view creates takes ownership of it.
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kPellquinChannelsMime), lines.join(QLatin1Char('\n')).toUtf8());
        return data;
    }
    // The channel list takes recorded files dropped from the desktop.
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (onFilesDropped && e->mimeData()->hasUrls())
            e->acceptProposedAction();
        else
            QTreeWidget::dragEnterEvent(e);
    }
    // Qt asks again on each move, so the test of dragEnterEvent is repeated; the base class alone
    // would refuse the files on the way to the drop point.
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (onFilesDropped && e->mimeData()->hasUrls())
            e->acceptProposedAction();
        else
            QTreeWidget::dragMoveEvent(e);
    }
    void dropEvent(QDropEvent* e) override
    {
        // Returns early to the base class unless there is both a handler and a list of URLs, so
        // the code below can rely on both.
        if (!onFilesDropped || !e->mimeData()->hasUrls())
            return QTreeWidget::dropEvent(e);
        QStringList files;
        // URLs that are not local files, such as a link dragged from a browser, are left out. The
        // list can therefore be empty, which DropFiles allows for.
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
        // Accepted before the handler runs, so the drop counts as taken whatever becomes of the
        // files.
        e->acceptProposedAction();
        onFilesDropped(files);
    }

private:
    TFormPellquin::DropSource m_source;
};

// An output list: takes dragged channel names from the sources it accepts.
class OutputList : public QTreeWidget {
public:
    // The telemetry list is created with true, the attribute list with false and so accepts
    // internal values only.
    OutputList(bool acceptFileChannels, QWidget* parent)
        : QTreeWidget(parent)
        , m_acceptFileChannels(acceptFileChannels)
    {
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setRootIsDecorated(false);
    }
    // Called with the source kind and the names after an accepted drop. While it is empty,
    // dropEvent refuses the data.
    std::function<void(TFormPellquin::DropSource, const QStringList&)> onDrop;

protected:
    // Takes apart the text written by ChannelSourceList::mimeData and returns whether this list
    // accepts it. The output parameters are also filled when only the kind is refused, so callers
    // must not use them after false.
    bool parse(const QMimeData* data, TFormPellquin::DropSource& source, QStringList& names) const
    {
        if (!data->hasFormat(QString::fromLatin1(kPellquinChannelsMime)))
            return false;
        names = QString::fromUtf8(data->data(QString::fromLatin1(kPellquinChannelsMime))).split(QLatin1Char('\n'));
        // Removes the kind line, so that `names` holds nothing but names. The lines after it are
        // not checked here; DropChannels skips empty ones.
        const QString kind = names.isEmpty() ? QString() : names.takeFirst();
        // Any kind other than "file" counts as internal, so a new drag source needs its own case
        // here.
        source = kind == QLatin1String("file") ? TFormPellquin::DropSource::FileChannels
                                               : TFormPellquin::DropSource::InternalChannels;
        // Internal values are accepted by both lists. A "file" drag over the attribute list gives
        // false || false and is refused; over the telemetry list the second part is true.
        return source == TFormPellquin::DropSource::InternalChannels || m_acceptFileChannels;
    }
    void dragEnterEvent(QDragEnterEvent* e) override { acceptIfOurs(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { acceptIfOurs(e); }
    // Serves both drag events, since QDragEnterEvent derives from QDragMoveEvent. The explicit
    // ignore shows the user during the drag that the list does not take the data.
    void acceptIfOurs(QDragMoveEvent* e) const
    {
        TFormPellquin::DropSource s;
        QStringList n;
        if (parse(e->mimeData(), s, n))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    // Does not call the base class, which would insert rows of its own. The handler changes the
    // profile's entries and the rows are then rebuilt from them.
    void dropEvent(QDropEvent* e) override
    {
        TFormPellquin::DropSource s;
        QStringList n;
        // The data is parsed again because the drag handlers keep nothing of what they parsed.
        if (!parse(e->mimeData(), s, n) || !onDrop)
            return e->ignore();
        e->acceptProposedAction();
        onDrop(s, n);
    }
    // Makes the widget's model name the private channel format as the only one it takes.
    QStringList mimeTypes() const override { return { QString::fromLatin1(kPellquinChannelsMime) }; }

private:
    bool m_acceptFileChannels;
};

} // namespace

// An empty `setupFile` selects the default settings file; the destructor saves to the same path.
// The four lists are held as plain tree widgets but must be created as OutputList and
// ChannelSourceList, because buildLayout casts them back to these types to set their handlers.
TFormPellquin::TFormPellquin(const QString& setupFile, QWidget* parent)
    : qz::TLocalizedFormOf<QMainWindow>(parent)
    , FSettingsFile(setupFile.isEmpty() ? pellquin::DefaultSettingsFile() : setupFile)
    , FPages(new QTabWidget(this))
    , FProfiles(new QListWidget(this))
    , FGrid(new qz::PropertyGrid(this))
    , FTelemetry(new OutputList(true, this))
    , FAttributes(new OutputList(false, this))
    , FChannels(new ChannelSourceList(DropSource::FileChannels, this))
    , FInternals(new ChannelSourceList(DropSource::InternalChannels, this))
    , FLight1(new QLabel(this))
    , FLight2(new QLabel(this))
    , FInfo(new TFormMQTTInfo(this))
{
    setObjectName(QStringLiteral("FormPellquin"));
    setWindowTitle(QString::fromUtf8(qz::N_("MQTT Player")));
    resize(1100, 680);
    // Stays hidden until ShowStatus; while it is hidden, the tick callback skips it.
    FInfo->hide();

    // Must run before buildLayout, which fetches the profile buttons by caption through Action()
    // and would get null for actions not yet made.
    buildActions();
    buildLayout();

    // The callbacks are set before the profiles are loaded and one is selected, so changes of the
    // player during these steps already reach the window.
    FPlayer.OnError = [this](const QString& m) { qz::prompts().error(this, m); };
    FPlayer.OnStateChanged = [this] { UpdateControls(); };
    // The output lists are refilled as well as the channel list, since their icons show whether an
    // entry's channel exists in the file.
    FPlayer.OnDataFileChanged = [this] {
        FillChannelList();
        FillOutputLists();
    };
    // Updates texts in place instead of refilling the lists, so selection and scroll position
    // survive each tick.
    FPlayer.OnTick = [this] {
        if (FInfo->isVisible())
            FInfo->SetTimes(FPlayer.PlayerTimeStamp(), FPlayer.PlayerStartTime(), FPlayer.PlayerEndTime());
        RefreshValues();
    };
    // Lets the player choose a profile. setCurrentRow sends its signal only when the row changes,
    // so SelectSetting is called directly too; after a change it runs twice and the second run
    // rebuilds the same views.
    FPlayer.OnSelectSetting = [this](TPellquinSetting* s) {
        const int row = FPlayer.Settings()->IndexOf(s);
        FProfiles->setCurrentRow(row);
        SelectSetting(row);
    };

    // A settings file that cannot be read leaves the list empty; the store logs why and keeps the
    // file aside at the next save.
    const bool loaded = FPlayer.Settings()->LoadFromFile(FSettingsFile);
    Q_UNUSED(loaded);
    fillProfileList();
    FillInternalList();
    if (FProfiles->count() > 0) {
        FProfiles->setCurrentRow(0);
        SelectSetting(0);
    }
    // SelectSetting has already done this when there is a profile; with an empty list this call is
    // what sets the first state of the actions.
    UpdateControls();
}

// Edits of profiles and entries stay in memory until this point, where the whole list is saved.
// The work runs guarded because an exception that leaves a destructor ends the program. A save
// that fails is logged and does not stop the closing.
TFormPellquin::~TFormPellquin()
{
    qz::guarded(kContext, [this] {
        FPlayer.Disconnect();
        if (!FPlayer.Settings()->SaveToFile(FSettingsFile))
            GlobalLogger()->Error(
                qz::_("Die Einstellungen konnten nicht in %1 gespeichert werden.").arg(FSettingsFile));
    });
    // These callbacks update widgets. FPlayer is destroyed only after this body, so they are
    // cleared to keep them from reaching a window that is being taken apart.
    FPlayer.OnStateChanged = nullptr;
    FPlayer.OnDataFileChanged = nullptr;
    FPlayer.OnTick = nullptr;
}

// Creates an action and registers it under its German source caption, the key used by Action() and
// UpdateControls. A second action with the same caption would replace the first in the map, so
// captions passed here must be unique.
QAction* TFormPellquin::makeAction(const char* caption, void (TFormPellquin::*slot)())
{
    auto* a = new QAction(QString::fromUtf8(caption), this);
    connect(a, &QAction::triggered, this, qz::guardedSlot(kContext, [this, slot](bool) { (this->*slot)(); }));
    FActions[QString::fromUtf8(caption)] = a;
    return a;
}

// Null for an unknown caption. UpdateControls tests for that, while the menu and toolbar code
// relies on the action having been made before.
QAction* TFormPellquin::Action(const QString& caption) const
{
    const auto it = FActions.find(caption);
    return it == FActions.end() ? nullptr : it->second;
}

// Makes the menu actions first, then those found only on buttons and in context menus, and the
// toolbar last, because the later parts look up actions made earlier.
void TFormPellquin::buildActions()
{
    QMenu* file = menuBar()->addMenu(QString::fromUtf8(qz::N_("Daten")));
    file->addAction(makeAction(qz::N_("Datendatei öffnen"), &TFormPellquin::OpenDataFile));
    file->addAction(makeAction(qz::N_("Daten speichern unter..."), &TFormPellquin::SaveDataAs));
    file->addAction(makeAction(qz::N_("Daten Bearbeiten"), &TFormPellquin::EditData));
    file->addAction(makeAction(qz::N_("Status und Daten anzeigen"), &TFormPellquin::ShowStatus));
    file->addAction(makeAction(qz::N_("Kommandozeile"), &TFormPellquin::CopyCommandLine));
    file->addSeparator();
    // Calls close() of the widget and so needs no slot of this class; it is entered in the map by
    // hand so that UpdateControls can find it.
    QAction* quit = new QAction(QString::fromUtf8(qz::N_("Beenden")), this);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    FActions[QStringLiteral("Beenden")] = quit;
    file->addAction(quit);
    QMenu* run = menuBar()->addMenu(QString::fromUtf8(qz::N_("MQTT")));
    // The order of this table is the order in the menu.
    for (auto [caption, slot] : std::initializer_list<std::pair<const char*, void (TFormPellquin::*)()>> {
             { qz::N_("Verbinden"), &TFormPellquin::ConnectCmd }, { qz::N_("Trennen"), &TFormPellquin::DisconnectCmd },
             { qz::N_("Wiedergabe starten"), &TFormPellquin::StartCmd },
             { qz::N_("Wiedergabe beenden"), &TFormPellquin::StopCmd },
             { qz::N_("Verbindung schließen und neu starten"), &TFormPellquin::RestartCmd } })
        run->addAction(makeAction(caption, slot));
    QMenu* view = menuBar()->addMenu(QString::fromUtf8(qz::N_("Ansicht")));
    view->addAction(makeAction(qz::N_("Logbuch"), &TFormPellquin::ShowLogbook));
    view->addAction(makeAction(qz::N_("Sprache"), &TFormPellquin::ShowLanguageDialog));

    // These actions belong to no menu of the menu bar. They have to exist before the context menus
    // below and the profile buttons in buildLayout ask for them.
    makeAction(qz::N_("Neue Einstellung"), &TFormPellquin::NewSetting);
    makeAction(qz::N_("Einstellung löschen"), &TFormPellquin::DeleteSelectedSettings);
    makeAction(qz::N_("Einstellung Exportieren"), &TFormPellquin::ExportSetting);
    makeAction(qz::N_("Einstellung importieren"), &TFormPellquin::ImportSetting);
    makeAction(qz::N_("Manuelles Attribut hinzufügen"), &TFormPellquin::AddManualAttribute);
    makeAction(qz::N_("Kanalname ändern"), &TFormPellquin::RenameChannel);
    // "Einträge löschen" exists once per output list.
    for (QTreeWidget* list : { FTelemetry, FAttributes }) {
        auto* a = new QAction(QString::fromUtf8(qz::N_("Einträge löschen")), this);
        connect(a, &QAction::triggered, this, qz::guardedSlot(kContext, [this, list](bool) { DeleteEntries(list); }));
        // Both actions show the same caption, so the key gets the list's name in front. Without it
        // the second would replace the first in the map and UpdateControls could switch only one
        // of them.
        FActions[(list == FTelemetry ? QStringLiteral("Telemetrie: ") : QStringLiteral("Attribute: "))
            + QStringLiteral("Einträge löschen")]
            = a;
        // With this policy Qt shows the widget's own actions as its context menu, so adding an
        // action to the list is all that is needed.
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
        // Only attributes can be entered by hand here: AddManualAttribute works on the attribute
        // list alone.
        if (list == FAttributes)
            list->addAction(Action(QStringLiteral("Manuelles Attribut hinzufügen")));
        list->addAction(a);
    }
    FChannels->setContextMenuPolicy(Qt::ActionsContextMenu);
    FChannels->addAction(Action(QStringLiteral("Kanalname ändern")));

    QToolBar* bar = addToolBar(QString::fromUtf8(qz::N_("Befehle")));
    bar->setObjectName(QStringLiteral("tbPellquin"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The buttons share the QAction objects of the menus, so one setEnabled call switches both.
    for (const char* caption :
        { qz::N_("Datendatei öffnen"), qz::N_("Verbinden"), qz::N_("Trennen"), qz::N_("Wiedergabe starten"),
            qz::N_("Wiedergabe beenden"), qz::N_("Status und Daten anzeigen"), qz::N_("Logbuch") })
        bar->addAction(Action(QString::fromUtf8(caption)));
}

// Arranges the widgets and then connects the lists to the methods that handle them. Drop handlers
// are wrapped in guarded because they are plain callbacks and do not pass through guardedSlot.
void TFormPellquin::buildLayout()
{
    // Left: the pages of profiles, file channels and internal values.
    auto* profilesPage = new QWidget(this);
    auto* pl = new QVBoxLayout(profilesPage);
    FProfiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pl->addWidget(FProfiles, 1);
    auto* profileButtons = new QToolBar(profilesPage);
    for (const char* caption : { qz::N_("Neue Einstellung"), qz::N_("Einstellung löschen"),
             qz::N_("Einstellung Exportieren"), qz::N_("Einstellung importieren") })
        profileButtons->addAction(Action(QString::fromUtf8(caption)));
    profileButtons->setOrientation(Qt::Vertical);
    profileButtons->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pl->addWidget(profileButtons);
    FChannels->setHeaderLabels({ QString::fromUtf8(qz::N_("Kanalname")), QString::fromUtf8(qz::N_("Einheit")) });
    FInternals->setHeaderLabels(
        { QString::fromUtf8(qz::N_("Name")), QString::fromUtf8(qz::N_("Einheit")), QString::fromUtf8(qz::N_("Wert")) });
    FPages->addTab(profilesPage, QString::fromUtf8(qz::N_("Einstellungen")));
    FPages->addTab(FChannels, QString::fromUtf8(qz::N_("Kanäle")));
    FPages->addTab(FInternals, QString::fromUtf8(qz::N_("Interne Kanäle")));

    // Right: the settings grid above the two output lists.
    for (QTreeWidget* list : { FTelemetry, FAttributes }) {
        list->setHeaderLabels({ QString::fromUtf8(qz::N_("Name")), QString::fromUtf8(qz::N_("Wert")) });
        list->setColumnWidth(colName, 200);
    }
    auto* lists = new QWidget(this);
    auto* ll = new QHBoxLayout(lists);
    ll->setContentsMargins(0, 0, 0, 0);
    for (auto [list, caption] : { std::pair<QTreeWidget*, const char*> { FTelemetry, qz::N_("Telemetrie Daten") },
             std::pair<QTreeWidget*, const char*> { FAttributes, qz::N_("Attribute") } }) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromUtf8(caption), lists));
        box->addWidget(list, 1);
        ll->addLayout(box, 1);
    }
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(FGrid);
    right->addWidget(lists);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 1);
    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(FPages);
    main->addWidget(right);
    main->setStretchFactor(0, 1);
    main->setStretchFactor(1, 2);
    // 330 + 770 is the 1100 pixel width set in the constructor. The stretch factors 1 and 2 share
    // out later changes of the width.
    main->setSizes({ 330, 770 });
    setCentralWidget(main);
    FGrid->tree()->setColumnWidth(0, 250);

    auto* lights = new QWidget(this);
    auto* lightsLayout = new QHBoxLayout(lights);
    lightsLayout->setContentsMargins(2, 0, 2, 0);
    lightsLayout->addWidget(FLight1);
    lightsLayout->addWidget(FLight2);
    statusBar()->addWidget(lights);

    FGrid->setErrorContext(kContext);
    // While fillProfileList clears and refills the list, the current row changes on its own;
    // FFilling keeps these changes from selecting a profile.
    connect(FProfiles, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!FFilling)
            qz::guarded(kContext, [&] { SelectSetting(row); });
    });
    // The cast holds because the constructor creates both output lists as OutputList.
    auto* telemetry = static_cast<OutputList*>(FTelemetry);
    telemetry->onDrop = [this](DropSource s, const QStringList& names) {
        qz::guarded(kContext, [&] { DropChannels(FTelemetry, s, names); });
    };
    auto* attributes = static_cast<OutputList*>(FAttributes);
    attributes->onDrop = [this](DropSource s, const QStringList& names) {
        qz::guarded(kContext, [&] { DropChannels(FAttributes, s, names); });
    };
    // Fires for any attribute row; EditManualAttribute itself turns away entries that are not
    // manual.
    connect(FAttributes, &QTreeWidget::itemDoubleClicked, this,
        qz::guardedSlot(kContext, [this](QTreeWidgetItem* item, int) { EditManualAttribute(item); }));
    static_cast<ChannelSourceList*>(FChannels)->onFilesDropped
        = [this](const QStringList& files) { qz::guarded(kContext, [&] { DropFiles(files); }); };
    // Replaces the drag-only mode set by the ChannelSourceList constructor, so this list can also
    // take files from the desktop. The list of internal values stays drag-only.
    FChannels->setAcceptDrops(true);
    FChannels->setDragDropMode(QAbstractItemView::DragDrop);
}

// Rebuilds the names in the order of the settings, so that row i is profile i. It selects nothing;
// the callers set the current row and call SelectSetting afterwards.
void TFormPellquin::fillProfileList()
{
    FFilling = true;
    FProfiles->clear();
    for (int i = 0; i < FPlayer.Settings()->Count(); ++i)
        FProfiles->addItem(FPlayer.Settings()->Items(i)->Name());
    FFilling = false;
}

// Makes the profile in `row` the current one and rebuilds what depends on it. The player is set
// first because the grid, the check and the lists all read its current profile; the check comes
// before the filling because the icons show its result.
void TFormPellquin::SelectSetting(int row)
{
    TPellquinSettings* settings = FPlayer.Settings();
    // A row outside the list, such as -1 when no profile is left, means no current profile.
    FPlayer.SetCurrentSetting(row >= 0 && row < settings->Count() ? settings->Items(row) : nullptr);
    fillGrid();
    FPlayer.CheckOutputLists();
    FillOutputLists();
    UpdateControls();
}

// The getters and setters of the rows hold the profile's pointer, so the grid has to be rebuilt
// whenever the current profile changes.
void TFormPellquin::fillGrid()
{
    // Cleared before the test for a profile, so that without one the grid is left empty.
    FGrid->clear();
    TPellquinSetting* s = FPlayer.CurrentSetting();
    if (!s)
        return;
    // The groups are shown in the language of the user interface, like the captions of the rows.
    const QString general = qz::_("Allgemein");
    const QString server = qz::_("Server");
    // Adds a text row by wrapping the typed getter and setter in QVariant ones. The functions are
    // captured by value because the row outlives this call.
    const auto text = [&](const char* name, const char* caption, const QString& category, std::function<QString()> get,
                          std::function<void(const QString&)> set, bool password = false) {
        qz::PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = qz::_(caption);
        r.category = category;
        r.getter = [get] { return QVariant(get()); };
        r.setter = [set](const QVariant& v) { set(v.toString()); };
        r.password = password;
        FGrid->addRow(std::move(r));
    };
    // The same for numbers, shown with one decimal and limited to min and max.
    const auto number = [&](const char* name, const char* caption, const QString& category, double min, double max,
                            double step, std::function<double()> get, std::function<void(double)> set) {
        qz::PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = qz::_(caption);
        r.category = category;
        r.kind = qz::PropertyKind::Float;
        r.minimum = min;
        r.maximum = max;
        r.step = step;
        r.decimals = 1;
        r.getter = [get] { return QVariant(get()); };
        // With a null `set` the row gets no setter, as for the reconnect period, which the grid
        // shows but never writes to the profile.
        if (set)
            r.setter = [set](const QVariant& v) { set(v.toDouble()); };
        FGrid->addRow(std::move(r));
    };
    text(
        "Name", qz::N_("Einstellung"), general, [s] { return s->Name(); },
        [this, s](const QString& v) {
            s->SetName(v);
            // Renames the row in place, which keeps the selection; item() returns null when the
            // row does not exist.
            if (QListWidgetItem* item = FProfiles->item(FPlayer.Settings()->IndexOf(s)))
                item->setText(v);
            // The command line action needs a profile with a name, so a changed name can switch it
            // on or off.
            UpdateControls();
        });
    // 0 publishes nothing: a new profile waits until an interval is entered.
    number(
        "Interval", qz::N_("Sendeintervall für Telemetrie Daten (s)"), general, 0, 20, 0.5,
        [s] { return s->Interval(); }, [s](double v) { s->SetInterval(v); });
    number(
        "ReconnectIntervalHours", qz::N_("Reconnect nach (N) Stunden"), general, 0, 1e6, 1,
        [s] { return s->ReconnectIntervalHours(); }, nullptr);
    text(
        "Server", qz::N_("Server"), server, [s] { return s->Server(); }, [s](const QString& v) { s->SetServer(v); });
    text(
        "DeviceID", qz::N_("DeviceID"), server, [s] { return s->DeviceID(); },
        [s](const QString& v) { s->SetDeviceID(v); });
    // Works on the plain token and is marked as a password row; SetUserName puts the text into the
    // protected store.
    text(
        "UserName", qz::N_("Access Token"), server, [s] { return s->UserName(); },
        [s](const QString& v) { s->SetUserName(v); }, true);
    qz::PropertyRow ssl;
    ssl.name = QStringLiteral("SSL");
    ssl.caption = qz::_("MQTTS / SSL");
    ssl.category = server;
    ssl.kind = qz::PropertyKind::Check;
    ssl.getter = [s] { return QVariant(s->SSL()); };
    ssl.setter = [s](const QVariant& v) { s->SetSSL(v.toBool()); };
    FGrid->addRow(std::move(ssl));
    text(
        "TelemetryURL", qz::N_("Pfad für Telemetrie Daten"), server, [s] { return s->TelemetryURL(); },
        [this, s](const QString& v) {
            // A refused topic never reaches the profile, which keeps its previous one.
            if (acceptTopic(v))
                s->SetTelemetryURL(v);
        });
    text(
        "AttributesURL", qz::N_("Pfad für Attribut Daten"), server, [s] { return s->AttributesURL(); },
        [this, s](const QString& v) {
            if (acceptTopic(v))
                s->SetAttributesURL(v);
        });
    // Starts at 1 because the time-out is the one number for which a profile does not allow 0.
    number(
        "ConnectionTimeoutSeconds", qz::N_("Timeout beim Verbinden (s)"), server, 1, 600, 1,
        [s] { return s->ConnectionTimeoutSeconds(); }, [s](double v) { s->SetConnectionTimeoutSeconds(v); });
}

// Tests a topic when it is entered and shows the reason if it cannot be published to. A topic like
// "a/+/b" is refused for its wildcard, and the caller then stores nothing.
bool TFormPellquin::acceptTopic(const QString& topic)
{
    const QString problem = TPellquinSetting::TopicProblem(topic);
    if (problem.isEmpty())
        return true;
    qz::prompts().error(this, problem);
    return false;
}

// The number in the name is the row, counted from 0, so the first profile of an empty list becomes
// "Einstellung (0)".
void TFormPellquin::NewSetting()
{
    TPellquinSetting* s = FPlayer.Settings()->AddSetting();
    const int row = FPlayer.Settings()->Count() - 1;
    s->SetName(QStringLiteral("Einstellung (%1)").arg(row));
    fillProfileList();
    FProfiles->setCurrentRow(row);
    SelectSetting(row);
}

// Collects pointers before anything is removed, since each removal moves the rows behind it: with
// rows 0 and 2 selected, removing row 0 turns row 2 into row 1.
void TFormPellquin::DeleteSelectedSettings()
{
    QList<TPellquinSetting*> doomed;
    for (const QListWidgetItem* item : FProfiles->selectedItems())
        doomed << FPlayer.Settings()->Items(FProfiles->row(item));
    // With nothing selected, the command applies to the current profile.
    if (doomed.isEmpty() && FPlayer.CurrentSetting())
        doomed << FPlayer.CurrentSetting();
    // The player has to let go of its current profile before that profile is removed from the
    // settings.
    if (doomed.contains(FPlayer.CurrentSetting()))
        FPlayer.SetCurrentSetting(nullptr);
    for (TPellquinSetting* s : doomed)
        FPlayer.Settings()->Remove(s);
    fillProfileList();
    // Goes on with the first remaining profile; -1 makes SelectSetting clear the current one when
    // none is left.
    const int row = FPlayer.Settings()->Count() > 0 ? 0 : -1;
    FProfiles->setCurrentRow(row);
    SelectSetting(row);
}

void TFormPellquin::ExportSetting()
{
    TPellquinSetting* s = FPlayer.CurrentSetting();
    if (!s)
        return;
    const QString file = qz::prompts().saveFileNameWithSuffix(this, qz::_("Einstellung Exportieren"),
        s->Name() + QStringLiteral(".xml"), qz::_("Konfigurationen (*.xml)"), QStringLiteral("xml"));
    if (file.isEmpty())
        return;
    // Stays true for a profile without a token, where there is nothing to ask about.
    bool withToken = true;
    if (!s->UserName().isEmpty()) {
        // Yes exports the token, No writes the file without it, and Cancel writes no file at all.
        const qz::PromptButton answer = qz::prompts().question(this, qz::_("Einstellung Exportieren"),
            qz::_("Soll das Access Token mit exportiert werden? Es ist für Ihr Benutzerkonto geschützt und kann unter "
                  "einem anderen Benutzerkonto nicht gelesen werden."),
            qz::pbYes | qz::pbNo | qz::pbCancel, qz::pbNo);
        if (answer == qz::pbCancel)
            return;
        withToken = answer == qz::pbYes;
    }
    TPellquinSettings::ExportSetting(*s, file, withToken);
}

void TFormPellquin::ImportSetting()
{
    const QString file = qz::prompts().openFileName(
        this, qz::_("Einstellung importieren"), QString(), qz::_("Konfigurationen (*.xml)"));
    if (file.isEmpty())
        return;
    // Raises an exception for a file it cannot use and adds nothing then; the guarded slot of the
    // action receives it and the rest is skipped.
    TPellquinSetting* s = FPlayer.Settings()->ImportSetting(file);
    // The profile is already in the list at this point. Cancelling the prompt therefore does not
    // undo the import: the profile stays with an empty token and a warning is logged.
    if (s->UserNameUnreadable()) {
        // Exported under another user account: its token is protected for that account.
        QString token;
        if (qz::prompts().inputText(this, qz::_("Einstellung importieren"),
                qz::_("Das Access Token der Einstellung „%1“ wurde unter einem anderen Benutzerkonto geschützt und "
                      "kann hier nicht gelesen werden. Access Token:")
                    .arg(s->Name()),
                token, true))
            s->SetUserName(token);
        else
            GlobalLogger()->Warning(qz::_("Die Einstellung „%1“ wurde ohne Access Token importiert.").arg(s->Name()));
    }
    fillProfileList();
    const int row = FPlayer.Settings()->IndexOf(s);
    FProfiles->setCurrentRow(row);
    SelectSetting(row);
}

void TFormPellquin::OpenDataFile()
{
    const QString file = qz::prompts().openFileName(this, qz::_("Datendatei öffnen"), QString(),
        qz::_("YLF-Dateien (*.ylf);;CSV-Dateien (*.csv);;CSV-Grafana-Dateien (*.csv)"));
    if (file.isEmpty())
        return;
    // Both CSV dialects end in ".csv": a Grafana export declares its separator in its first line.
    pellquin::DataFileType type = pellquin::DataFileType::Stream;
    // Ignores case, so "RUN.CSV" counts too. Other suffixes are read as Stream.
    if (QFileInfo(file).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        type = pellquin::DataFileType::SimpleCsv;
        QFile f(file);
        // Reads at most 4096 bytes, enough for the declaration without taking in a huge first
        // line. A first line "sep=;" selects the Grafana dialect; a file that cannot be opened
        // stays SimpleCsv and is left to the loader.
        if (f.open(QIODevice::ReadOnly) && f.readLine(4096).contains("sep="))
            type = pellquin::DataFileType::GrafanaCsv;
    }
    LoadDataFile(file, type);
    FPages->setCurrentWidget(FChannels);
}

// Refills nothing itself; the lists follow through the player's OnDataFileChanged callback.
bool TFormPellquin::LoadDataFile(const QString& fileName, pellquin::DataFileType type)
{
    return FPlayer.LoadDataFile(fileName, type);
}

// Loads only the first of several dropped files, as Stream. The list is empty when the drop held
// no local file.
void TFormPellquin::DropFiles(const QStringList& paths)
{
    if (!paths.isEmpty())
        LoadDataFile(paths.first(), pellquin::DataFileType::Stream);
}

void TFormPellquin::SaveDataAs()
{
    TqzDataFiler* f = FPlayer.DataFile();
    if (!f)
        return;
    // Suggests the loaded file's name without its last suffix: "run.1.csv" becomes "run.1.ylf".
    const QString file = qz::prompts().saveFileNameWithSuffix(this, qz::_("Daten speichern unter..."),
        QFileInfo(f->Filename()).completeBaseName() + QStringLiteral(".ylf"), qz::_("YLF Dateien (*.ylf)"),
        QStringLiteral("ylf"));
    if (file.isEmpty())
        return;
    FPlayer.SaveDataFileAs(file);
}

void TFormPellquin::EditData()
{
    TqzDataFiler* f = FPlayer.DataFile();
    // The dialog works on the loaded file itself, which must not change while it is being played.
    if (!f || FPlayer.Running())
        return;
    if (qz::dataops::ShowCutDialogOnLoaded(f)) {
        FillChannelList();
        FPlayer.CheckOutputLists();
    }
}

// Renames the channel in the loaded data, not in a file on disk; SaveDataAs writes the data out.
void TFormPellquin::RenameChannel()
{
    TqzDataFiler* f = FPlayer.DataFile();
    const QList<QTreeWidgetItem*> selected = FChannels->selectedItems();
    if (!f || selected.size() != 1)
        return;
    // The row serves as the channel index, which holds because FillChannelList adds one row per
    // channel in file order.
    TqzChannelBase* ch = f->Channels(FChannels->indexOfTopLevelItem(selected.first()));
    QString name = ch->Name();
    if (!qz::prompts().inputText(this, qz::_("Wert ändern"), qz::_("Kanalname"), name))
        return;
    // Typing "Temp (1) x" gives "Temp_1_x". A text with no usable character, such as "()", becomes
    // empty and the rename is dropped.
    name = pellquin::MakeValidVariableName(name);
    if (name.isEmpty())
        return;
    ch->SetName(name);
    selected.first()->setText(0, name);
    // Entries find their channel by name, so a rename can part an entry from its channel or give
    // it one. The check sets the active flags anew before the icons are drawn.
    FPlayer.CheckOutputLists();
    FillOutputLists();
}

// Maps an output list to the entries of the current profile that it shows. Returns null without a
// profile or for any other widget, so callers have to test the result. The entries belong to the
// profile.
TMQTTChannels* TFormPellquin::entriesOf(QTreeWidget* list) const
{
    TPellquinSetting* s = FPlayer.CurrentSetting();
    if (!s)
        return nullptr;
    return list == FTelemetry ? s->TelemetryChannels() : list == FAttributes ? s->AttributeChannels() : nullptr;
}

void TFormPellquin::DropChannels(QTreeWidget* target, DropSource source, const QStringList& names)
{
    TMQTTChannels* entries = entriesOf(target);
    // Keeps the rule that attributes take internal values only, also for calls that do not come
    // from OutputList, which has already refused such a drag.
    if (!entries || (target == FAttributes && source != DropSource::InternalChannels))
        return;
    for (const QString& name : names) {
        // Names are compared ignoring case, so "speed" is skipped when "Speed" is in the list. A
        // name repeated within one drop is caught too, because each is added before the next
        // lookup.
        if (name.isEmpty() || entries->FindByName(name))
            continue;
        entries->AddChannel(source == DropSource::FileChannels ? mcdtChannel : mcdtInternal, name);
    }
    FPlayer.CheckOutputLists();
    FillOutputLists();
}

// Nothing is changed until both prompts are answered, so cancelling either one leaves the list as
// it was.
void TFormPellquin::AddManualAttribute()
{
    TMQTTChannels* entries = entriesOf(FAttributes);
    if (!entries)
        return;
    // Only a suggestion: with two entries in the list it is "Attribut_3", and the user may type
    // another.
    QString name = QStringLiteral("Attribut_%1").arg(entries->Count() + 1);
    if (!qz::prompts().inputText(this, qz::_("Neues Attribut anlegen"), qz::_("Name des Attributs"), name))
        return;
    QString value = QStringLiteral("--");
    if (!qz::prompts().inputText(this, qz::_("Neues Attribut anlegen"), qz::_("Wert"), value))
        return;
    // Tested after the prompts, since the name is free text until then. As with drops, case makes
    // no difference.
    if (entries->FindByName(name)) {
        qz::prompts().error(this, qz::_("Das Attribut ist bereits vorhanden!"));
        return;
    }
    entries->AddChannel(mcdtManual, name, value);
    FillOutputLists();
}

void TFormPellquin::EditManualAttribute(QTreeWidgetItem* item)
{
    TMQTTChannels* entries = entriesOf(FAttributes);
    if (!entries || !item)
        return;
    // Row and entry index agree because fillOutputList adds the rows in entry order.
    TMQTTChannel* entry = entries->Items(FAttributes->indexOfTopLevelItem(item));
    // Other entries compute their text when it is read, so a typed value would be overwritten by
    // the next reading.
    if (entry->ChannelType() != mcdtManual)
        return;
    QString value = entry->Value();
    if (!qz::prompts().inputText(this, qz::_("Wert ändern"), qz::_("Neuer Wert"), value))
        return;
    entry->SetValue(value);
    FillOutputLists();
}

void TFormPellquin::DeleteEntries(QTreeWidget* list)
{
    TMQTTChannels* entries = entriesOf(list);
    if (!entries)
        return;
    QList<int> rows;
    for (QTreeWidgetItem* item : list->selectedItems())
        rows << list->indexOfTopLevelItem(item);
    // Deletes from the highest row down so that the remaining indexes stay valid. For rows 1 and
    // 3, deleting 1 first would move entry 4 to index 3 and remove the wrong one.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (const int row : rows)
        entries->Delete(row);
    FillOutputLists();
}

// Rebuilds a list so that row i shows entry i, which editing, deleting and RefreshValues rely on.
// It has to be called after entries are added or removed. Without entries the list is just
// emptied.
void TFormPellquin::fillOutputList(QTreeWidget* list, TMQTTChannels* entries)
{
    list->clear();
    if (!entries)
        return;
    for (int i = 0; i < entries->Count(); ++i) {
        TMQTTChannel* c = entries->Items(i);
        auto* item = new QTreeWidgetItem(list);
        item->setText(colName, c->ChannelName());
        item->setText(colValue, c->Value());
        item->setIcon(colName, entryIcon(*c));
    }
}

void TFormPellquin::FillOutputLists()
{
    fillOutputList(FTelemetry, entriesOf(FTelemetry));
    fillOutputList(FAttributes, entriesOf(FAttributes));
}

// Called on each tick and writes only the value texts. Reading Value() also computes it anew, so
// the rows show the state at the current play time.
void TFormPellquin::RefreshValues()
{
    for (QTreeWidget* list : { FTelemetry, FAttributes }) {
        TMQTTChannels* entries = entriesOf(list);
        // With unequal counts the rows do not match the entries, so the list is passed over until
        // it has been refilled.
        if (!entries || entries->Count() != list->topLevelItemCount())
            continue;
        for (int i = 0; i < entries->Count(); ++i)
            list->topLevelItem(i)->setText(colValue, entries->Items(i)->Value());
    }
    // Bounded by both counts, so neither side is read past its end. The value is in column 2 here,
    // behind the unit.
    for (int i = 0; i < FInternals->topLevelItemCount() && i < FPlayer.InternalChannels()->Count(); ++i)
        FInternals->topLevelItem(i)->setText(2, FPlayer.InternalChannels()->Items(i)->Value());
}

// One row per channel in file order, the order RenameChannel uses to find the channel again.
// Without a file the list is left empty.
void TFormPellquin::FillChannelList()
{
    FChannels->clear();
    const TqzDataFiler* f = FPlayer.DataFile();
    if (!f)
        return;
    for (int i = 0; i < f->Count(); ++i) {
        auto* item = new QTreeWidgetItem(FChannels);
        item->setText(0, f->Channels(i)->Name());
        item->setText(1, f->Channels(i)->YUnit());
    }
}

// Called once by the constructor; afterwards RefreshValues keeps the value column current.
void TFormPellquin::FillInternalList()
{
    FInternals->clear();
    const TMQTTInternalChannels* internals = FPlayer.InternalChannels();
    for (int i = 0; i < internals->Count(); ++i) {
        auto* item = new QTreeWidgetItem(FInternals);
        item->setText(0, internals->Items(i)->Name());
        item->setText(1, internals->Items(i)->YUnit());
        item->setText(2, internals->Items(i)->Value());
    }
}

// This and the four commands below only pass the order on to the player. They do not touch the
// controls, which follow when the player reports a new state through OnStateChanged.
void TFormPellquin::ConnectCmd()
{
    FPlayer.Connect(true);
}

void TFormPellquin::DisconnectCmd()
{
    FPlayer.Disconnect();
}

void TFormPellquin::StartCmd()
{
    FPlayer.Start();
}

void TFormPellquin::StopCmd()
{
    FPlayer.Stop();
}

void TFormPellquin::RestartCmd()
{
    FPlayer.Restart(true);
}

void TFormPellquin::ShowStatus()
{
    FInfo->show();
    FInfo->raise();
    FInfo->ShowData(FPlayer.DataFile());
    // Sets the times at once, so that the window does not have to wait for the next tick to show
    // them.
    FInfo->SetTimes(FPlayer.PlayerTimeStamp(), FPlayer.PlayerStartTime(), FPlayer.PlayerEndTime());
}

void TFormPellquin::CopyCommandLine()
{
    const TqzDataFiler* f = FPlayer.DataFile();
    const TPellquinSetting* s = FPlayer.CurrentSetting();
    if (!f || !s || s->Name().isEmpty())
        return;
    const auto quoted = [](const QString& t) { return QLatin1Char('"') + t + QLatin1Char('"'); };
    QApplication::clipboard()->setText(quoted(QCoreApplication::applicationFilePath()) + QLatin1Char(' ')
        + quoted(s->Name()) + QLatin1Char(' ') + quoted(f->Filename()));
    qz::prompts().information(this, qz::_("Die Kommandozeile wurde in die Zwischenablage kopiert."));
}

void TFormPellquin::ShowLogbook()
{
    // Created at the first call and then reused, so closing and reopening shows the same window.
    if (!FLogbook)
        FLogbook = qz::makeForm<TvrkFormLogbook>(this).release(); // a child of the window from now on
    FLogbook->show();
    FLogbook->raise();
}

void TFormPellquin::ShowLanguageDialog()
{
    // Held by a smart pointer on the stack: exec() blocks until the dialog closes, and it is
    // destroyed on return.
    auto dialog = qz::makeForm<TFormLanguageSwitch>(this);
    dialog->exec();
}

// Hands the parameters to the player and returns whether it plays. The views are refilled in
// either case, because the player may have changed its file or profile before giving up.
bool TFormPellquin::AutoStart(const QStringList& parameters)
{
    const bool playing = FPlayer.AutoStart(parameters);
    FillChannelList();
    FillOutputLists();
    UpdateControls();
    return playing;
}

// The one place that decides what is enabled. It works out everything from the player's present
// state and keeps none itself, so it may be called at any time and has to be called after a change
// the player does not report.
void TFormPellquin::UpdateControls()
{
    // While the player retries a lost connection, its tries do not lock the window: "Trennen" and
    // "Wiedergabe beenden" end them, everything else waits as while connected.
    const bool retrying = FPlayer.Retrying();
    // Counts only a connect that is not a retry. During retries `connecting` is false and
    // `connected` true, so "Verbinden" stays off while "Trennen" can be used.
    const bool connecting = FPlayer.Connecting() && !retrying;
    const bool connected = FPlayer.Connected() || retrying;
    const bool running = FPlayer.Running();
    const bool file = FPlayer.DataFile() != nullptr;
    const TPellquinSetting* s = FPlayer.CurrentSetting();
    const bool current = s != nullptr;
    // A connect in progress switches off all actions, whatever `on` says. Captions must match the
    // keys in FActions exactly; an unknown one is skipped without notice.
    const auto enable = [&](const char* caption, bool on) {
        if (QAction* a = Action(QString::fromUtf8(caption)))
            a->setEnabled(on && !connecting);
    };
    enable("Datendatei öffnen", !connected);
    enable("Daten speichern unter...", !connected && file);
    // Needs playback to be stopped but no disconnect, unlike opening or saving a file.
    enable("Daten Bearbeiten", !running && file);
    enable("Status und Daten anzeigen", file);
    enable("Kommandozeile", file && current && !s->Name().isEmpty());
    enable("Verbinden", !connected && current);
    // While playing, "Trennen" is off and "Wiedergabe beenden" is on, so playback is ended before
    // the connection. While retrying both are on, as either ends the tries.
    enable("Trennen", retrying || (connected && !running));
    enable("Wiedergabe starten", !retrying && connected && !running);
    enable("Wiedergabe beenden", retrying || (connected && running));
    enable("Verbindung schließen und neu starten", !retrying && connected && running);
    // Adding, importing and deleting profiles needs a closed connection; exporting only reads the
    // profile and stays available.
    enable("Neue Einstellung", !connected);
    enable("Einstellung importieren", !connected);
    enable("Einstellung löschen", !connected && current);
    enable("Einstellung Exportieren", current);
    // Entries are not added or deleted during playback.
    enable("Manuelles Attribut hinzufügen", !running && current);
    enable("Telemetrie: Einträge löschen", !running && current);
    enable("Attribute: Einträge löschen", !running && current);
    enable("Kanalname ändern", !running && file);
    enable("Logbuch", true);
    enable("Sprache", true);
    enable("Beenden", true);
    // The profile in use cannot be switched or edited while the player is connected or retrying.
    FProfiles->setEnabled(!connecting && !connected);
    FGrid->setEnabled(!connecting && !connected && current);
    FTelemetry->setEnabled(!connecting && !running && current);
    // Unlike the telemetry list, this one stays usable during playback, so a manual value can
    // still be changed by double-click. New drops cannot come in, because both source lists are
    // disabled then.
    FAttributes->setEnabled(!connecting && current);
    FChannels->setEnabled(!connecting && !running);
    FInternals->setEnabled(!connecting && !running);

    // First light: off, green while connected, red while playing; second: on after each tick.
    FLight1->setPixmap(lightPixmap(!FPlayer.Connected() ? QColor(170, 170, 170)
            : running                                   ? QColor(220, 40, 40)
                                                        : QColor(40, 170, 60)));
    FLight2->setPixmap(lightPixmap(FPlayer.SignalOn() ? QColor(250, 200, 0) : QColor(170, 170, 170)));
    // Retrying is tested first because `connected` is true then as well. The first light asks the
    // player directly and so is grey during the retries.
    FLight1->setToolTip(retrying ? qz::_("Verbindung unterbrochen; neuer Versuch jede Sekunde")
            : !connected         ? qz::_("Nicht verbunden")
            : running            ? qz::_("Wiedergabe läuft")
                                 : qz::_("Verbunden"));
}
