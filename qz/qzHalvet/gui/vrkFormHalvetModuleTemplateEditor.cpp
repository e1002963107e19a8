/*
 * Stores module templates on disk and lets the user edit them in a dialog. A template is a folder
 * with two files, the module's JSON and a small meta object; the manager reads these folders into
 * TemplateList, which owns the template objects. The list rows of the dialog hold raw pointers to
 * those objects, so the rows have to be rebuilt or removed whenever the manager frees templates.
 * Typing changes the selected object in memory only, and SaveClick has the manager write it to its
 * folder. Adding goes the other way: the manager creates the folder and the dialog then reads
 * everything again.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleTemplateEditor.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzJson.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/qzHalvetJsonEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using nlohmann::ordered_json;

namespace {

const QString kTemplateFile = QStringLiteral("Template.json");
const QString kMetaFile = QStringLiteral("MetaInfos.json");
// The starting point for a new template, with the "factory" and "module" entries the note in the
// dialog asks for.
const char* const kBaseModule = R"({"module":"instance1", "factory":"FactoryName", "config": {}})";

// The parser reports bad input as a discarded value, so no exception has to be handled here.
bool parsesAsJson(const QString& text)
{
    return !qz::JsonParse(text.trimmed()).is_discarded();
}

// Gives an empty string when the text does not yield the module infos, so the factory column is
// simply blank for such a template.
QString factoryOf(const QString& json)
{
    QString factory, module;
    if (THalvetUtils::GetInfosFromModulJson(json, factory, module))
        return factory;
    return {};
}

// Turns an exception from saving into false, so callers have a single way of failure to handle.
bool writeFile(const QString& text, const QString& path)
{
    try {
        return THalvetUtils::SaveConfigToFile(text, path);
    } catch (const std::exception&) {
        return false;
    }
}

// A number value of the meta object as a date-time; `fallback` when absent or no number.
TDateTime timeOf(const ordered_json& meta, const char* key, TDateTime fallback)
{
    const auto it = meta.find(key);
    if (it == meta.end() || !it->is_number())
        return fallback;
    return qz::UnixSecondsToDateTime(it->get<double>());
}

// Unlike the times, name and description are required. The exception carries the missing key, and
// LoadTemplateList writes it to the log.
QString stringOf(const ordered_json& meta, const char* key)
{
    const auto it = meta.find(key);
    if (it == meta.end() || !it->is_string())
        throw qz::EReadError(qz::tr("Vorlagen-Metadaten ohne \"%1\".").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// mkpath also succeeds for a folder that exists, so an existing base folder gets its permissions
// narrowed to the owner as well.
bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

THalvetTemplateManager::THalvetTemplateManager()
    : BasePath(GetModuleTemplatesDir())
{
}

// The folder need not exist: listing it then finds nothing, and AddTemplate creates it on first
// use.
THalvetTemplateManager::THalvetTemplateManager(QString aBasePath)
    : BasePath(std::move(aBasePath))
{
}

double THalvetTemplateManager::LocalNowUnixSeconds()
{
    return qz::DateTimeToUnixSeconds(qz::QDateTimeToDateTime(QDateTime::currentDateTime()));
}

// Writes the object on one line in the order of the assignments. Non-ASCII characters are escaped,
// and invalid UTF-8 is replaced where dump() would otherwise throw. The creation time comes in as
// a JSON value so that a number read from a file can be written back unchanged.
QString THalvetTemplateManager::MetaInfosText(const QString& aName, const QString& aDesc, const QString& aFactory,
    const ordered_json& aCreated, double aLastModified)
{
    ordered_json meta = ordered_json::object();
    meta["name"] = aName.toStdString();
    meta["description"] = aDesc.toStdString();
    meta["factory"] = aFactory.toStdString();
    meta["created"] = aCreated;
    meta["last_modified"] = aLastModified;
    return QString::fromStdString(meta.dump(-1, ' ', true, ordered_json::error_handler_t::replace));
}

int THalvetTemplateManager::LoadTemplateList()
{
    // This frees the template objects, so pointers handed out earlier are invalid from here on.
    // The count returned equals the new size of the list, because LoadTemplate appends its item as
    // the very last step before it returns true.
    TemplateList.clear();
    int n = 0;
    const QDir base(BasePath);
    for (const QFileInfo& fi : base.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // A folder that does not read is passed over (and logged); it never hides the others.
        try {
            if (LoadTemplate(fi.absoluteFilePath()))
                ++n;
        } catch (const std::exception& e) {
            GlobalLogger()->Warning(qz::tr("Vorlage in „%1“ kann nicht gelesen werden: %2")
                                        .arg(fi.absoluteFilePath(), QString::fromUtf8(e.what())));
        }
    }
    return n;
}

// There are two kinds of failure: a folder that lacks a readable file or has unparsable meta data
// gives false and is skipped silently, while meta data of the wrong shape throws and ends up in
// the log. A folder of another kind among the templates thus causes no warning.
bool THalvetTemplateManager::LoadTemplate(const QString& aFolder)
{
    const QDir dir(aFolder);
    if (!dir.exists())
        return false;
    QString metaText, json;
    if (!THalvetUtils::LoadConfigFromFile(dir.filePath(kMetaFile), metaText))
        return false;
    const ordered_json meta = qz::JsonParse(metaText);
    if (meta.is_discarded())
        return false;
    if (!THalvetUtils::LoadConfigFromFile(dir.filePath(kTemplateFile), json))
        return false;
    if (!meta.is_object())
        throw qz::EReadError(qz::tr("Vorlagen-Metadaten sind kein JSON-Objekt: ") + dir.filePath(kMetaFile));
    // Held by a unique_ptr until it is complete: if a required text is missing, the exception
    // releases the item and TemplateList is unchanged.
    auto item = std::make_unique<THalvetConfigTempalteItem>();
    item->Name = stringOf(meta, "name");
    item->Description = stringOf(meta, "description");
    item->JsonStr = json;
    item->Created = timeOf(meta, "created", 0);
    // The original JSON number is kept beside the converted time. SaveTemplate writes it back, so
    // an integer such as 1700000000 does not turn into 1700000000.0 on the way through a double.
    if (const auto it = meta.find("created"); it != meta.end() && it->is_number())
        item->FCreatedValue = *it;
    item->LastModified = timeOf(meta, "last_modified", item->Created);
    item->FAbsolutPath = dir.absolutePath();
    // Taken from the module JSON and not from the "factory" entry of the meta data, so the list
    // shows what the template really contains.
    item->Factory = factoryOf(json);
    TemplateList.push_back(std::move(item));
    return true;
}

// Knows only what is in TemplateList, so the list has to be loaded first. "Modem" and "modem"
// count as the same title.
bool THalvetTemplateManager::TemplateTitleExists(const QString& aTitle) const
{
    for (const auto& t : TemplateList)
        if (t->Name.compare(aTitle, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The folder is derived from the title only when a template is created. Renaming changes the meta
// data but not the folder: after "A" is renamed to "B", the title "A" is free while its folder is
// still occupied, which TemplateFolderTaken detects.
QString THalvetTemplateManager::TemplateFolderFor(const QString& aTitle) const
{
    return QDir(BasePath).filePath(qz::MakeValidFileName(aTitle));
}

bool THalvetTemplateManager::TemplateFolderTaken(const QString& aTitle) const
{
    return QFileInfo::exists(TemplateFolderFor(aTitle));
}

// Checks everything that can be checked before it touches the disk, then writes the meta data and
// after that the module. The new template is not put into TemplateList; the caller has to load the
// list again to see it.
bool THalvetTemplateManager::AddTemplate(
    const QString& aTitle, const QString& aDesc, const QString& aFactory, const QString& aJsonStr)
{
    if (!THalvetUtils::IsValidHalvetModulObject(aJsonStr))
        return false;
    if (aTitle.trimmed().isEmpty() || TemplateTitleExists(aTitle))
        return false;
    // The folder name of a title is not unique ("a b" and "a_b"); an existing folder belongs to
    // another template, listed or not, and is never written into.
    if (TemplateFolderTaken(aTitle))
        return false;
    const QString folder = TemplateFolderFor(aTitle);
    // The base folder comes first, so that it gets the private permissions too and is not merely
    // created along the way by mkpath.
    if (!makePrivateFolder(QDir(BasePath).absolutePath()) || !makePrivateFolder(folder))
        return false;
    const double now = LocalNowUnixSeconds();
    if (!writeFile(MetaInfosText(aTitle, aDesc, aFactory, ordered_json(now), now), QDir(folder).filePath(kMetaFile)))
        return false;
    QString formatted;
    try {
        // A template is a plain file that is shared and copied: the broker password of a cirrova
        // module is a secret of the device and stays out of it.
        ordered_json module = qz::JsonParse(aJsonStr.trimmed());
        // Each step is tested because the entries may be absent or of another type. erase() with a
        // key does nothing when the key is missing.
        if (module.is_object()) {
            const auto factory = module.find("factory");
            const auto config = module.find("config");
            if (factory != module.end() && factory->is_string()
                && QString::fromStdString(factory->get<std::string>())
                        .compare(QLatin1String("cirrova"), Qt::CaseInsensitive)
                    == 0
                && config != module.end() && config->is_object())
                config->erase("brokerUserPassword");
        }
        formatted = THalvetUtils::FormatJsonString(qz::JsonToCompactText(module));
    } catch (const std::exception&) {
        return false;
    }
    // The text is parsed once more after formatting, so a result that is no JSON is not written.
    if (!parsesAsJson(formatted))
        return false;
    return writeFile(formatted, QDir(folder).filePath(kTemplateFile));
}

bool THalvetTemplateManager::SaveTemplate(THalvetConfigTempalteItem* aTemplate)
{
    if (!aTemplate)
        return false;
    const QDir dir(aTemplate->FAbsolutPath);
    // The test for an empty path is essential: QDir with an empty string means the current working
    // directory, which exists, and the files would be written there.
    if (aTemplate->FAbsolutPath.isEmpty() || !dir.exists() || !parsesAsJson(aTemplate->JsonStr))
        return false;
    const QString templatePath = dir.filePath(kTemplateFile);
    const QString metaPath = dir.filePath(kMetaFile);
    // Both files are replaced whole (each written to a temporary file and renamed over the old).
    const bool jsonOk = writeFile(aTemplate->JsonStr, templatePath);
    const double now = LocalNowUnixSeconds();
    aTemplate->LastModified = qz::UnixSecondsToDateTime(now);
    // The user may have changed the factory in the JSON text, so it is read again before it goes
    // into the meta data and the list.
    aTemplate->Factory = factoryOf(aTemplate->JsonStr);
    if (!jsonOk)
        return false;
    ordered_json created = aTemplate->FCreatedValue;
    // Without a stored number, the creation time is computed from the date-time instead.
    if (created.is_null())
        created = qz::DateTimeToUnixSeconds(aTemplate->Created);
    return writeFile(
        MetaInfosText(aTemplate->Name, aTemplate->Description, aTemplate->Factory, created, now), metaPath);
}

// Removes the folder with all its content first and the object second, so a failed removal leaves
// the template listed. On success aTemplate is freed and the caller must not use it again.
bool THalvetTemplateManager::DeleteTemplate(THalvetConfigTempalteItem* aTemplate)
{
    if (!aTemplate)
        return false;
    QDir dir(aTemplate->FAbsolutPath);
    // As in SaveTemplate, an empty path would stand for the current directory, and here that would
    // be deleted recursively.
    if (aTemplate->FAbsolutPath.isEmpty() || !dir.exists())
        return false;
    if (!dir.removeRecursively())
        return false;
    for (auto it = TemplateList.begin(); it != TemplateList.end(); ++it)
        if (it->get() == aTemplate) {
            // erase() destroys the object and invalidates the iterator, so the loop has to be left
            // at once.
            TemplateList.erase(it);
            return true;
        }
    return false;
}

// Created on the first call, which is also when the template directory is determined, and shared
// by later callers.
THalvetTemplateManager& GetHalvetTemplateManager()
{
    static THalvetTemplateManager manager;
    return manager;
}

// ---------------------------------------------------------------------------------------------
// The editor window.

namespace {
// Role in column 0 of a list row under which the pointer to its template is stored.
constexpr int kItemRole = Qt::UserRole + 1;
}

// Builds the widgets first, connects the signals next and loads the templates last. The order
// matters: the placeholder text set in the JSON editor reaches no handler, while the first row
// selected by Reload does fill the form.
TFormHalvetTemplateEditor::TFormHalvetTemplateEditor(THalvetTemplateManager& aManager, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , FManager(aManager)
{
    setWindowTitle(qz::tr("Verwaltung: Halvet Modul-Vorlagen "));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* lay = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    QAction* close = tools->addAction(qz::tr("Schließen"));
    QAction* save = tools->addAction(qz::tr("Speichern"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Attached to the dialog as well, so that the shortcut does not depend on the toolbar alone.
    addAction(save);
    tools->addSeparator();
    QAction* add = tools->addAction(qz::tr("Neue Vorlage hinzufügen"));
    QAction* del = tools->addAction(qz::tr("Vorlage löschen"));
    tools->addSeparator();
    QAction* folder = tools->addAction(qz::tr("Template-Verzeichnis in Windows-Explorer anzeigen"));
    lay->addWidget(tools);

    auto* split = new QSplitter(Qt::Horizontal, this);
    FList = new QTreeWidget(split);
    FList->setRootIsDecorated(false);
    FList->setHeaderLabels({ qz::tr("Vorlage"), qz::tr("Factory") });
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* titleBox = new QGroupBox(qz::tr("Titel und Beschreibung"), right);
    auto* tl = new QVBoxLayout(titleBox);
    tl->addWidget(new QLabel(qz::tr("Name/Titel der Vorlage:"), titleBox));
    FTitle = new QLineEdit(titleBox);
    tl->addWidget(FTitle);
    tl->addWidget(new QLabel(qz::tr("Beschreibung:"), titleBox));
    FDesc = new QPlainTextEdit(titleBox);
    FDesc->setMaximumHeight(80);
    tl->addWidget(FDesc);
    auto* note = new QLabel(qz::tr("WICHTIG: Der Aufbau der Vorlage muss die Anforderungen an ein Halvet Modul "
                                   "erfüllen. Es müssen Eitnräge für \"factory\" und \"module\" im JSON-Text "
                                   "vorhanden sein!"),
        titleBox);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    tl->addWidget(note);
    rl->addWidget(titleBox);
    auto* jsonBox = new QGroupBox(qz::tr("JSON-Konfiguration / Modul-Vorlage"), right);
    auto* jl = new QVBoxLayout(jsonBox);
    auto* jsonTools = new QToolBar(jsonBox);
    QAction* check = jsonTools->addAction(qz::tr("JSON prüfen und formatieren"));
    jsonTools->addSeparator();
    QAction* base = jsonTools->addAction(qz::tr("Basis JSON-Strutkur für Halvet Modul einfügen"));
    jl->addWidget(jsonTools);
    FJson = NewHalvetJsonEditor(jsonBox, false);
    FJson->setWrapMode(QsciScintilla::WrapWord);
    FJson->setIndentationsUseTabs(true);
    FJson->setText(QStringLiteral("{}"));
    jl->addWidget(FJson);
    rl->addWidget(jsonBox, 1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    lay->addWidget(split, 1);
    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);
    lay->addWidget(FStatus);

    connect(close, &QAction::triggered, this, &QDialog::reject);
    connect(save, &QAction::triggered, this, &TFormHalvetTemplateEditor::SaveClick);
    connect(add, &QAction::triggered, this, &TFormHalvetTemplateEditor::AddClick);
    connect(del, &QAction::triggered, this, &TFormHalvetTemplateEditor::DeleteClick);
    connect(folder, &QAction::triggered, this, &TFormHalvetTemplateEditor::ShowFolderClick);
    connect(check, &QAction::triggered, this, &TFormHalvetTemplateEditor::CheckJsonClick);
    connect(base, &QAction::triggered, this, &TFormHalvetTemplateEditor::InsertBaseClick);
    connect(FList, &QTreeWidget::currentItemChanged, this, [this] { FillForm(GetSelectedTemplate()); });
    connect(FTitle, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (THalvetConfigTempalteItem* item = GetSelectedTemplate(); item && !FFilling)
            item->Name = t.trimmed();
    });
    // textChanged also fires when FillForm sets the text, unlike textEdited of the title. Without
    // the FFilling test, merely showing a template would overwrite its stored text with the
    // trimmed copy.
    connect(FDesc, &QPlainTextEdit::textChanged, this, [this] {
        if (THalvetConfigTempalteItem* item = GetSelectedTemplate(); item && !FFilling)
            item->Description = FDesc->toPlainText().trimmed();
    });
    connect(FJson, &QsciScintilla::textChanged, this, [this] {
        if (THalvetConfigTempalteItem* item = GetSelectedTemplate(); item && !FFilling)
            item->JsonStr = FJson->text().trimmed();
    });
    resize(1000, 640);
    Reload();
}

// The list is filled even after an error, because the rows from before point to objects that
// loading has freed. Everything is read from disk again, so what existed only in memory is
// replaced.
void TFormHalvetTemplateEditor::Reload()
{
    try {
        FManager.LoadTemplateList();
    } catch (const qz::Exception& e) {
        qz::prompts().error(this, e.message());
    }
    FillTemplateList(FManager.TemplateList);
}

void TFormHalvetTemplateEditor::FillTemplateList(
    const std::vector<std::unique_ptr<THalvetConfigTempalteItem>>& Templates)
{
    FList->setUpdatesEnabled(false);
    FList->clear();
    for (const auto& t : Templates) {
        auto* row = new QTreeWidgetItem(FList, QStringList { t->Name, t->Factory });
        // The row does not own the template; the pointer is valid until the manager reloads its
        // list or deletes that template.
        row->setData(0, kItemRole, QVariant::fromValue(static_cast<void*>(t.get())));
    }
    FList->setUpdatesEnabled(true);
    // Making the row current triggers currentItemChanged, which fills the form. With no templates
    // the form is left as it is.
    if (FList->topLevelItemCount() > 0)
        FList->setCurrentItem(FList->topLevelItem(0));
}

void TFormHalvetTemplateEditor::FillForm(THalvetConfigTempalteItem* Template)
{
    if (!Template)
        return;
    // Tells the change handlers that the texts come from the template and not from the user.
    FFilling = true;
    FTitle->setText(Template->Name);
    FDesc->setPlainText(Template->Description);
    FJson->setText(Template->JsonStr);
    FFilling = false;
    FStatus->showMessage(qz::tr("Erstellt am: %1 | Zuletzt bearbeitet: %2")
                             .arg(qz::DateTimeToStr(Template->Created), qz::DateTimeToStr(Template->LastModified)));
}

QString TFormHalvetTemplateEditor::StatusText() const
{
    return FStatus->currentMessage();
}

// Null when no row is current; callers have to expect that.
THalvetConfigTempalteItem* TFormHalvetTemplateEditor::GetSelectedTemplate() const
{
    const QTreeWidgetItem* row = FList->currentItem();
    return row ? static_cast<THalvetConfigTempalteItem*>(row->data(0, kItemRole).value<void*>()) : nullptr;
}

// With nothing selected SaveTemplate gets null and returns false, so the same error appears. After
// success the item came from the current row, so that row exists. Name and factory may have
// changed, and filling the form again shows the new modification time.
void TFormHalvetTemplateEditor::SaveClick()
{
    THalvetConfigTempalteItem* item = GetSelectedTemplate();
    if (!FManager.SaveTemplate(item)) {
        qz::prompts().error(this, qz::tr("Änderungen konnten nicht gespeichert werden!"));
        return;
    }
    QTreeWidgetItem* row = FList->currentItem();
    row->setText(0, item->Name);
    row->setText(1, item->Factory);
    FillForm(item);
}

void TFormHalvetTemplateEditor::AddClick()
{
    QString name;
    if (!qz::prompts().inputText(this, qz::tr("Name"), qz::tr("Bitte Name des Moduls eingeben:"), name))
        return;
    if (name.trimmed().isEmpty()) {
        qz::prompts().warning(this, qz::tr("Modulename darf nicht leer sein!"));
        return;
    }
    // AddTemplate makes the same checks but returns only a bool; they are repeated here so that
    // the user learns which one failed.
    if (FManager.TemplateTitleExists(name)) {
        qz::prompts().warning(this, qz::tr("Modulename exisitert bereits! Bitte anderen Name wählen."));
        return;
    }
    if (FManager.TemplateFolderTaken(name)) {
        qz::prompts().warning(this,
            qz::tr("Der Ordner dieser Vorlage ist bereits von einer anderen Vorlage belegt! Bitte anderen Name "
                   "wählen."));
        return;
    }
    // The factory given here goes only into the meta data. After Reload the list shows the factory
    // read from the JSON text.
    if (FManager.AddTemplate(name, QString(), QStringLiteral("factory"),
            THalvetUtils::FormatJsonString(QString::fromLatin1(kBaseModule))))
        Reload();
    else
        qz::prompts().error(this, qz::tr("Vorlage konnte nicht erstellt werden!"));
}

void TFormHalvetTemplateEditor::DeleteClick()
{
    THalvetConfigTempalteItem* item = GetSelectedTemplate();
    if (!item || !FManager.DeleteTemplate(item))
        return;
    // The template has already been freed and the row still holds its pointer, so the row is
    // removed before anything else. If deleting had failed, the function would have returned and
    // the row would remain.
    delete FList->currentItem();
    if (FList->topLevelItemCount() > 0)
        FList->setCurrentItem(FList->topLevelItem(0));
}

// Setting the formatted text fires textChanged, so it is also stored in the selected template. An
// invalid text and an exception while formatting both fall through to the one error message below,
// and the editor keeps its content.
void TFormHalvetTemplateEditor::CheckJsonClick()
{
    const QString text = FJson->text();
    if (THalvetUtils::IsValidHalvetConfigStr(text)) {
        try {
            FJson->setText(THalvetUtils::FormatJsonString(text));
            return;
        } catch (const std::exception&) {
        }
    }
    qz::prompts().error(this, qz::tr("JSON Struktur ist nicht valide! Bitte prüfen."));
}

void TFormHalvetTemplateEditor::InsertBaseClick()
{
    // An empty editor or the placeholder "{}", which has two characters, is replaced without
    // asking. Anything longer needs a confirmation.
    if (FJson->text().trimmed().size() > 2
        && !qz::prompts().confirm(this, qz::tr("Wollen Sie wirklich die aktuelle JSON-Konfiguration überschreiben?")))
        return;
    FJson->setText(QString::fromLatin1(kBaseModule));
    // Brings the one-line base structure into the readable layout.
    CheckJsonClick();
}

void TFormHalvetTemplateEditor::ShowFolderClick()
{
    const THalvetConfigTempalteItem* item = GetSelectedTemplate();
    // The folder may have been removed since the list was loaded, so it is tested just before
    // opening.
    if (item && QFileInfo(item->AbsolutPath()).isDir())
        qz::desktopServices().openFolder(item->AbsolutPath());
}

// Runs modally on the shared manager. The dialog loads the templates when it is constructed, so
// each opening starts from the state on disk.
void ShowTemplateEditor(QWidget* parent)
{
    TFormHalvetTemplateEditor dlg(GetHalvetTemplateManager(), parent);
    dlg.exec();
}
