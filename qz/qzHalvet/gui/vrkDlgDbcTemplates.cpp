/*
 * Edits the DBC templates of one store in a modal dialog and holds the file and check helpers it
 * shares with another dialog. A showing starts a pool task that loads the store; its queued
 * hand-over fills the list, and the first row becomes current. A change of the current row goes
 * through GetSelectedTemplate to ShowItem, which points FShown at the item the inspector rows read
 * and write. The editor holds a separate copy of the DBC text, which returns to the item when the
 * user saves. FLoading and the widgets belong to the GUI thread; the task touches just the store.
 */
#include "qz/qzHalvet/gui/vrkDlgDbcTemplates.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/candb/qzCanTools.h"
#include "qz/qzHalvet/gui/qzNuvoDbcTemplateManager.h"

#include <Qsci/qscilexerproperties.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QSplitter>
#include <QStatusBar>
#include <QThreadPool>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Data role under which a list row keeps the raw address of its template. The pointer is not owned
// and is good only while the manager holds the item, so the rows are rebuilt after an add, a
// delete or a load.
constexpr int kItemRole = Qt::UserRole + 1;

QsciScintilla* newDbcEditor(QWidget* parent)
{
    auto* e = new QsciScintilla(parent);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // setLexer takes no ownership, so the editor is made the parent and frees the lexer. The font
    // goes to the lexer because its styles override the widget's own font.
    auto* lexer = new QsciLexerProperties(e);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    e->setLexer(lexer);
    e->setMarginsFont(font);
    e->setMarginType(0, QsciScintilla::NumberMargin);
    // The margin is as wide as this sample text, which leaves room for five digits of line number.
    e->setMarginWidth(0, QStringLiteral("00000"));
    e->setMarginLineNumbers(0, true);
    e->setUtf8(true);
    return e;
}
} // namespace

QString ReadDbcTextFile(const QString& aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(f.errorString() + QStringLiteral(": ") + aPath);
    // The encoding named here is the fallback: a byte-order mark at the start of the data wins
    // over it.
    return qz::decodeTextWithBom(f.readAll(), qz::TextEncoding::Windows1252);
}

void WriteDbcTextFile(const QString& aText, const QString& aPath)
{
    qz::writeFileAtomic(aPath, aText.toUtf8());
}

bool CheckDbcTextWithMessage(QWidget* parent, const QString& aText)
{
    if (TqzCanTools::CheckDbcStr(aText)) {
        qz::prompts().information(
            parent, qz::tr("Die Struktur der DBC Konfiguration ist OK und kann im Halvet verwendet werden!"));
        return true;
    }
    qz::prompts().error(parent, qz::tr("Die Struktur der DBC Konfiguration ist fehlerhaft! Bitte prüfen."));
    return false;
}

bool LoadDbcFileInto(QWidget* parent, const QString& aTitle, const QString& aFilter, QString& aText)
{
    // An empty path means the user cancelled. `aText` is assigned only after a successful read, so
    // the caller's text survives a cancel or an error.
    const QString path = qz::prompts().openFileName(parent, aTitle, {}, aFilter);
    if (path.isEmpty())
        return false;
    try {
        aText = ReadDbcTextFile(path);
        return true;
    } catch (const qz::Exception& e) {
        qz::prompts().error(parent, e.message());
        return false;
    }
}

void ExportDbcText(QWidget* parent, const QString& aFilter, const QString& aText)
{
    const QString path = qz::prompts().saveFileNameWithSuffix(parent, {}, {}, aFilter, QStringLiteral("dbc"));
    if (path.isEmpty())
        return;
    // The write error is shown here and goes no further, so a caller cannot tell a failed export
    // from a cancelled one.
    try {
        WriteDbcTextFile(aText, path);
    } catch (const qz::Exception& e) {
        qz::prompts().error(parent, e.message());
    }
}

TFormDlgDbcTemplates::TFormDlgDbcTemplates(THalvetCanDBCTemplateManager& aManager, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , FManager(aManager)
{
    setWindowTitle(qz::tr("Vorlagen: DBC Konfigurationen"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* lay = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    QAction* close = tools->addAction(qz::tr("Schließen"));
    QAction* save = tools->addAction(qz::tr("Speichern"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Adding the action to the dialog as well lets Ctrl+S work wherever the focus is in the
    // window, not just through the tool bar.
    addAction(save);
    tools->addSeparator();
    QAction* add = tools->addAction(qz::tr("Template hinzufügen"));
    QAction* del = tools->addAction(qz::tr("Löschen"));
    lay->addWidget(tools);

    auto* split = new QSplitter(Qt::Horizontal, this);
    FList = new QTreeWidget(split);
    FList->setRootIsDecorated(false);
    FList->setHeaderLabels({ qz::tr("DBC-Vorlagen") });
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* descBox = new QGroupBox(qz::tr("DBC-Template Beschreibung"), right);
    auto* dl = new QVBoxLayout(descBox);
    FInspector = new qz::PropertyGrid(descBox);
    FInspector->tree()->setColumnWidth(0, 140);
    // Builds one inspector row from a pointer to a member. The accessors look at FShown when they
    // are called, so the same three rows serve whichever template is shown: with `&...::Name` the
    // row reads FShown->Name, and with no template it shows an empty value.
    const auto textRow = [this](const char* name, QString THalvetDBCConfigTempalteItem::*field, bool readOnly) {
        qz::PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.readOnly = readOnly;
        r.getter = [this, field]() -> QVariant { return FShown ? QVariant(FShown->*field) : QVariant(); };
        if (!readOnly)
            r.setter = [this, field](const QVariant& v) {
                // An edit lands in the item in memory at once; it is handed to the manager's Save
                // only by SaveClick.
                if (FShown)
                    FShown->*field = v.toString();
            };
        FInspector->addRow(std::move(r));
    };
    textRow("Name", &THalvetDBCConfigTempalteItem::Name, false);
    textRow("Description", &THalvetDBCConfigTempalteItem::Description, false);
    textRow("AbsolutPath", &THalvetDBCConfigTempalteItem::AbsolutPath, true);
    FInspector->setMaximumHeight(110);
    dl->addWidget(FInspector);
    rl->addWidget(descBox);
    auto* dbcBox = new QGroupBox(qz::tr("DBC-Konfig"), right);
    auto* bl = new QVBoxLayout(dbcBox);
    auto* dbcTools = new QToolBar(dbcBox);
    QAction* exportDbc = dbcTools->addAction(qz::tr("DBC exportieren"));
    QAction* loadDbc = dbcTools->addAction(qz::tr("DBC laden"));
    dbcTools->addSeparator();
    QAction* check = dbcTools->addAction(qz::tr("DBC auf Halvet Kompatibilität prüfen"));
    bl->addWidget(dbcTools);
    FEditor = newDbcEditor(dbcBox);
    bl->addWidget(FEditor, 1);
    rl->addWidget(dbcBox, 1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    lay->addWidget(split, 1);
    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);
    lay->addWidget(FStatus);

    // The close action is left out on purpose of this list, as SetActionsEnabled greys out what is
    // in it: the user can still leave while the store loads.
    FStoreActions = { save, add, del, exportDbc, loadDbc, check };
    connect(close, &QAction::triggered, this, &QDialog::reject);
    connect(save, &QAction::triggered, this, &TFormDlgDbcTemplates::SaveClick);
    connect(add, &QAction::triggered, this, &TFormDlgDbcTemplates::AddClick);
    connect(del, &QAction::triggered, this, &TFormDlgDbcTemplates::DeleteClick);
    connect(exportDbc, &QAction::triggered, this, &TFormDlgDbcTemplates::ExportDbcClick);
    connect(loadDbc, &QAction::triggered, this, &TFormDlgDbcTemplates::LoadDbcClick);
    connect(check, &QAction::triggered, this, &TFormDlgDbcTemplates::CheckDbcClick);
    // The handler ignores the signal's arguments and asks the list for its current row, so it also
    // copes with there being none.
    connect(FList, &QTreeWidget::currentItemChanged, this, [this] { ShowItem(GetSelectedTemplate()); });
    resize(1000, 640);
}

TFormDlgDbcTemplates::~TFormDlgDbcTemplates()
{
    // The future is invalid if the dialog was never shown, and waiting on an invalid future is
    // undefined. Otherwise the wait keeps `this` and the store reference usable for the task until
    // it has queued its hand-over.
    if (FLoadTask.valid())
        FLoadTask.wait();
}

void TFormDlgDbcTemplates::showEvent(QShowEvent* event)
{
    TLocalizedFormOf<QDialog>::showEvent(event);
    StartLoad();
}

void TFormDlgDbcTemplates::SetActionsEnabled(bool on)
{
    for (QAction* a : FStoreActions)
        a->setEnabled(on);
    FInspector->setEnabled(on);
    FEditor->setEnabled(on);
}

void TFormDlgDbcTemplates::StartLoad()
{
    // FLoading stays set until the hand-over has run, so closing and reopening the dialog during a
    // load joins the running load instead of starting a second one on the same store.
    if (FLoading)
        return;
    FLoading = true;
    SetActionsEnabled(false);
    // The rows and FShown hold raw pointers into the store, which the task is about to reload, so
    // they are dropped before it starts. The refresh then reads empty values.
    FList->clear();
    FShown = nullptr;
    FInspector->refresh();
    // The pool takes a copyable function, but a promise can only be moved; the shared pointer
    // makes the lambda copyable and keeps the promise alive until the task ends.
    auto promise = std::make_shared<std::promise<void>>();
    FLoadTask = promise->get_future();
    THalvetCanDBCTemplateManager* store = &FManager;
    QThreadPool::globalInstance()->start([this, store, promise] {
        QString error;
        try {
            // The defaults are made only if Load returns 0 and the list is empty as well; any
            // other result leaves the store as loaded.
            if (store->Load() == 0 && store->Count() == 0)
                store->CreateDefaultTemplates();
        } catch (const std::exception& e) {
            // The text is carried to the GUI thread, since an exception must not leave a pool task
            // and a message box must not be opened from one.
            error = QString::fromUtf8(e.what());
        }
        // Delivered on the GUI thread; dropped when the dialog is gone first (the destructor waits
        // for this task, so `this` is valid here).
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                // Cleared before the list is filled and before a message opens, so the actions
                // work again even after a failed load; the list then shows whatever the store
                // holds.
                FLoading = false;
                SetActionsEnabled(true);
                FillList();
                if (!error.isEmpty())
                    qz::prompts().error(this, error);
                emit Loaded();
            },
            Qt::QueuedConnection);
        // Set after the hand-over is queued: the destructor may go on from here, and the task does
        // not use `this` any more.
        promise->set_value();
    });
}

void TFormDlgDbcTemplates::FillList()
{
    // Holds back repainting while the rows are replaced.
    FList->setUpdatesEnabled(false);
    FList->clear();
    for (const auto& t : FManager.DBCTemplateList) {
        auto* row = new QTreeWidgetItem(FList, QStringList { t->Name });
        row->setData(0, kItemRole, QVariant::fromValue(static_cast<void*>(t.get())));
    }
    FList->setUpdatesEnabled(true);
    // Making the first row current shows its template through currentItemChanged. An empty list
    // has no row to select, so the inspector and the editor are emptied directly.
    if (FList->topLevelItemCount() > 0)
        FList->setCurrentItem(FList->topLevelItem(0));
    else
        ShowItem(nullptr);
}

THalvetDBCConfigTempalteItem* TFormDlgDbcTemplates::GetSelectedTemplate() const
{
    const QTreeWidgetItem* row = FList->currentItem();
    return row ? static_cast<THalvetDBCConfigTempalteItem*>(row->data(0, kItemRole).value<void*>()) : nullptr;
}

void TFormDlgDbcTemplates::ShowItem(THalvetDBCConfigTempalteItem* item)
{
    FShown = item;
    FInspector->refresh();
    // Replaces the whole editor text, so text typed for the previous template and not saved is
    // gone once another row is chosen.
    FEditor->setText(item ? item->DbcContent : QString());
}

void TFormDlgDbcTemplates::AddClick()
{
    if (FLoading)
        return;
    QString name;
    if (!qz::prompts().inputText(this, qz::tr("DBC-Name"), qz::tr("Bitte Namen der DBC-Vorlage eingeben:"), name))
        return;
    try {
        // Starts the template with two empty strings besides its name. The list is rebuilt only if
        // the manager reports success, and the first row is then current, not necessarily the new
        // one.
        if (FManager.Add(name, QString(), QString()))
            FillList();
    } catch (const qz::Exception& e) {
        qz::prompts().error(this, e.message());
    }
}

void TFormDlgDbcTemplates::DeleteClick()
{
    if (FLoading)
        return;
    THalvetDBCConfigTempalteItem* item = GetSelectedTemplate();
    if (!item)
        return;
    // Detached before the manager removes the item, so that an inspector getter or setter cannot
    // follow the pointer to it.
    FShown = nullptr;
    if (FManager.Delete(item))
        FillList();
}

void TFormDlgDbcTemplates::SaveClick()
{
    if (FLoading)
        return;
    THalvetDBCConfigTempalteItem* item = GetSelectedTemplate();
    if (!item)
        return;
    // The one place where editor text reaches the template; name and description are already there
    // through the inspector's setters.
    item->DbcContent = FEditor->text();
    try {
        // The row's caption is a copy of the name made by FillList, so a name changed in the
        // inspector shows up in the list only here.
        if (FManager.Save(item))
            FList->currentItem()->setText(0, item->Name);
    } catch (const qz::Exception& e) {
        qz::prompts().error(this, e.message());
    }
}

void TFormDlgDbcTemplates::LoadDbcClick()
{
    QString text;
    // Only the editor changes; the template takes the loaded text over with the next save.
    if (LoadDbcFileInto(this, {}, qz::tr("DBC file (*.dbc)"), text))
        FEditor->setText(text);
}

void TFormDlgDbcTemplates::ExportDbcClick()
{
    // Exports what the editor shows, including changes not saved yet; the check below works on the
    // same text.
    ExportDbcText(this, qz::tr("DBC file (*.dbc)"), FEditor->text());
}

void TFormDlgDbcTemplates::CheckDbcClick()
{
    CheckDbcTextWithMessage(this, FEditor->text());
}

namespace {
std::unique_ptr<TFormDlgDbcTemplates>& keptDialog()
{
    // Built on the first call and reached only through this function, so opening and freeing work
    // on the same pointer.
    static std::unique_ptr<TFormDlgDbcTemplates> dlg;
    return dlg;
}
} // namespace

void ShowDbcTemplatesDialog(QWidget*)
{
    auto& dlg = keptDialog();
    if (!dlg) {
        // No parent: the dialog outlives the window that opened it first.
        dlg = std::make_unique<TFormDlgDbcTemplates>(GetHalvetCanDBCTemplateManager());
        // A window must go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { FreeDbcTemplatesDialog(); });
    }
    dlg->exec();
}

void FreeDbcTemplatesDialog()
{
    // Harmless when no dialog was made or it is already gone; a later ShowDbcTemplatesDialog would
    // build a new one.
    keptDialog().reset();
}
