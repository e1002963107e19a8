/*
 * Shows a configuration as JSON text beside a list of its module names and lets the user check,
 * reformat, load and save that text. SetJsonString fills both sides. After that the toolbar
 * actions work on the text in FMemo alone, and edits do not flow back into the THalvetJsonConfigV2
 * object. A click in the list passes through ModuleClicked to JumpToModule, which finds the module
 * by searching the text for its name.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetJSONEditor.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/qzHalvetJsonEditor.h"
#include "qz/qzHalvet/qzHalvetTypes.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kModuleRole = Qt::UserRole + 1;

QString fileFilter()
{
    return qz::_("Halvet JSON Konfig") + QStringLiteral(" (*.json)");
}

} // namespace

TFormHalvetJSONEditor::TFormHalvetJSONEditor(QWidget* AOwner)
    : qz::TLocalizedFormOf<QDialog>(AOwner)
{
    setObjectName(QStringLiteral("FormHalvetJSONEditor"));
    setWindowTitle(qz::_("Halvet Konfigurations-Editor"));
    resize(1150, 640);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FOk = bar->addAction(qz::_("Konfig auf Gerät speichern und schliessen"));
    FCheck = bar->addAction(qz::_("JSON Struktur prüfen"));
    FFormat = bar->addAction(qz::_("JSON formatieren"));
    FSaveAs = bar->addAction(qz::_("Speichern unter..."));
    FLoad = bar->addAction(qz::_("Halvet Konfiguration laden"));
    FCancel = bar->addAction(qz::_("Abbrechen und Schliessen"));
    lay->addWidget(bar);
    auto* split = new QSplitter(this);
    FList = new QListWidget(split);
    FList->setObjectName(QStringLiteral("lbModuleInstances"));
    FMemo = NewHalvetJsonEditor(split, false);
    FMemo->setObjectName(QStringLiteral("memoJSON"));
    split->addWidget(FList);
    split->addWidget(FMemo);
    // The factor goes by position, so it relies on the list having been added first and the editor
    // second. The editor takes the extra width when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({ 180, 720 });
    lay->addWidget(split, 1);

    // Accepting closes the dialog without looking at the text, so text that CheckClick would
    // reject can leave the window too.
    connect(FOk, &QAction::triggered, this, [this] { accept(); });
    connect(FCancel, &QAction::triggered, this, [this] { reject(); });
    connect(FCheck, &QAction::triggered, this,
        qz::guardedSlot(qz::tr("Halvet Konfigurations-Editor"), [this](bool) { CheckClick(); }));
    connect(FFormat, &QAction::triggered, this,
        qz::guardedSlot(qz::tr("Halvet Konfigurations-Editor"), [this](bool) { FormatClick(); }));
    connect(FSaveAs, &QAction::triggered, this,
        qz::guardedSlot(qz::tr("Halvet Konfigurations-Editor"), [this](bool) { SaveAsClick(); }));
    connect(FLoad, &QAction::triggered, this,
        qz::guardedSlot(qz::tr("Halvet Konfigurations-Editor"), [this](bool) { LoadClick(); }));
    connect(FList, &QListWidget::itemClicked, this,
        qz::guardedSlot(
            qz::tr("Halvet Konfigurations-Editor"), [this](QListWidgetItem* item) { ModuleClicked(item); }));
}

// Calling it again replaces both the text and the list. A null aConfig is allowed: the text is
// still shown and the list stays empty.
void TFormHalvetJSONEditor::SetJsonString(const QString& aJson, THalvetJsonConfigV2* aConfig)
{
    FConfig = aConfig;
    FMemo->setText(aJson);
    FList->clear();
    if (!FConfig)
        return;
    for (const auto& m : FConfig->Modules()) {
        // The entry's text must remain the bare module name, because ModuleClicked passes it on as
        // the search term.
        auto* item = new QListWidgetItem(m->ModuleName(), FList);
        item->setData(kModuleRole, QVariant::fromValue(static_cast<void*>(m.get())));
    }
}

QString TFormHalvetJSONEditor::Text() const
{
    return FMemo->text();
}

void TFormHalvetJSONEditor::SetText(const QString& aText)
{
    FMemo->setText(aText);
}

// An exception from the formatter arises before setText runs, which is why the old text survives
// it. The lines "{", "  \"a\": 1" and "}" are joined to {"a": 1} before they are laid out again.
void TFormHalvetJSONEditor::FormatJsonString()
{
    // JSON strings never span lines, so joining the trimmed lines removes only layout.
    QString joined;
    for (qsizetype i = 0, n = FMemo->lines(); i < n; ++i)
        joined += FMemo->text(static_cast<int>(i)).trimmed();
    FMemo->setText(THalvetUtils::FormatJsonString(joined));
}

bool TFormHalvetJSONEditor::LoadFile(const QString& aPath)
{
    // The file is read into a local string first, so neither a false result nor an exception can
    // leave the editor half changed. Both end as false, which lets LoadClick show one message for
    // either case.
    QString text;
    try {
        if (!THalvetUtils::LoadConfigFromFile(aPath, text))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    FMemo->setText(text);
    return true;
}

void TFormHalvetJSONEditor::JumpToModule(const QString& aInstanceName)
{
    // The quotes make the whole name count: "log" in quotes does not match a line that holds
    // "logger". Both sides are lowered, so a module SCPI is found in the line "module": "scpi".
    const QString term = (QLatin1Char('"') + aInstanceName + QLatin1Char('"')).toLower();
    for (int i = 0, n = FMemo->lines(); i < n; ++i) {
        const QString line = FMemo->text(i).toLower();
        // Name and key must stand on the same line, so text with a line break between them is not
        // found. If two modules share a name, the first one in the text is selected.
        if (line.contains(term) && line.contains(QLatin1String("module"))) {
            // The whole line selected, the caret at its first column (so the view stays at the left).
            const int len = static_cast<int>(FMemo->text(i).remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).size());
            // The length was taken without the line end characters, so the selection stops before
            // the line break and does not reach into the next line.
            FMemo->setSelection(i, len, i, 0);
            FMemo->ensureLineVisible(i);
            return;
        }
    }
}

void TFormHalvetJSONEditor::SetModuleListVisible(bool aVisible)
{
    FList->setVisible(aVisible);
}

void TFormHalvetJSONEditor::CheckClick()
{
    if (THalvetUtils::IsValidHalvetConfigStr(FMemo->text()))
        qz::prompts().information(this, qz::_("Kein Fehler in JSON-Struktur!"));
    else
        qz::prompts().error(this, qz::_("Fehler in JSON-Struktur! Bitte prüfen."));
}

void TFormHalvetJSONEditor::FormatClick()
{
    FormatJsonString();
}

// The text is written as it stands, without the structure check, so unfinished work can be stored
// as well. An empty path means that no file was chosen.
void TFormHalvetJSONEditor::SaveAsClick()
{
    const QString path = qz::prompts().saveFileNameWithSuffix(
        this, FSaveAs->text(), QStringLiteral("halvet.json"), fileFilter(), QStringLiteral("json"));
    if (path.isEmpty())
        return;
    if (!THalvetUtils::SaveConfigToFile(FMemo->text(), path))
        qz::prompts().error(this, qz::_("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(path));
}

void TFormHalvetJSONEditor::LoadClick()
{
    const QString path = qz::prompts().openFileName(this, FLoad->text(), QString(), fileFilter());
    // The test for an empty path comes first, so a cancelled dialog neither calls LoadFile nor
    // shows an error.
    if (!path.isEmpty() && !LoadFile(path))
        qz::prompts().error(this, qz::_("Die Datei \"%1\" konnte nicht gelesen werden.").arg(path));
}

void TFormHalvetJSONEditor::ModuleClicked(QListWidgetItem* aItem)
{
    if (aItem)
        JumpToModule(aItem->text());
}
