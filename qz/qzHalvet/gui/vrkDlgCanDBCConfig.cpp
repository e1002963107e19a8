/*
 * Edits a DBC text in a memo, which a file or a stored template can replace. Showing the dialog
 * loads the shared template store and builds the menu from it. The menu entries hold plain
 * pointers into that store, so the menu has to be emptied or rebuilt whenever the store is
 * reloaded. The dialog hands out no result of its own: after it is accepted, the text is read from
 * the memo.
 */
#include "qz/qzHalvet/gui/vrkDlgCanDBCConfig.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/candb/qzCanTools.h"
#include "qz/qzHalvet/gui/qzNuvoDbcTemplateManager.h"
#include "qz/qzHalvet/gui/vrkDlgDbcTemplates.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// "  BO_ 1\n" becomes "BO_ 1\r\n\r\n", and an empty memo gives just the two line breaks. Line
// breaks inside the text stay as they are.
QString DbcContentForModule(const QString& aMemoText)
{
    return aMemoText.trimmed() + QStringLiteral("\r\n\r\n");
}

TFormDlgCanDbcConfig::TFormDlgCanDbcConfig(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setWindowTitle(qz::tr("DBC-Konfiguration"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* lay = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    QAction* load = tools->addAction(qz::tr("DBC Datei laden"));
    QAction* exportDbc = tools->addAction(qz::tr("DBC Konfiguration exportieren..."));
    tools->addSeparator();
    QAction* copy = tools->addAction(qz::tr("DBC Konfig in Zwischenablage kopieren"));
    tools->addSeparator();
    QAction* check = tools->addAction(qz::tr("DBC auf Halvet Kompatibilität prüfen"));
    tools->addSeparator();
    FTemplates = new QMenu(qz::tr("Verfügbare DBC-Vorlagen"), this);
    QAction* templates = FTemplates->menuAction();
    tools->addAction(templates);
    // The tool bar makes the button for the menu's action itself, so it has to be looked up;
    // InstantPopup opens the menu on a plain click anywhere on it.
    if (auto* b = qobject_cast<QToolButton*>(tools->widgetForAction(templates)))
        b->setPopupMode(QToolButton::InstantPopup);
    tools->addSeparator();
    QAction* edit = tools->addAction(qz::tr("DBC-Vorlagen bearbeiten"));
    lay->addWidget(tools);
    FMemo = new QPlainTextEdit(this);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lay->addWidget(FMemo, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(qz::tr("Übernehmem"), QDialogButtonBox::AcceptRole);
    buttons->addButton(qz::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    lay->addWidget(buttons);

    connect(load, &QAction::triggered, this, &TFormDlgCanDbcConfig::LoadFileClick);
    connect(exportDbc, &QAction::triggered, this, &TFormDlgCanDbcConfig::ExportClick);
    connect(copy, &QAction::triggered, this, &TFormDlgCanDbcConfig::CopyClick);
    connect(check, &QAction::triggered, this, &TFormDlgCanDbcConfig::CheckClick);
    connect(edit, &QAction::triggered, this, &TFormDlgCanDbcConfig::EditTemplatesClick);
    // The button box must not accept the dialog by itself: OkClick may refuse to close, so the
    // button's own click is connected to it instead.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(ok, &QPushButton::clicked, this, &TFormDlgCanDbcConfig::OkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(1280, 600);
}

// Fills the menu after the load even when that raised, with whatever templates the list then
// holds. The menu must not keep its former entries, as Load has freed the items they point to.
void TFormDlgCanDbcConfig::showEvent(QShowEvent* event)
{
    TLocalizedFormOf<QDialog>::showEvent(event);
    try {
        GetHalvetCanDBCTemplateManager().Load();
    } catch (const qz::Exception& e) {
        qz::prompts().error(this, e.message());
    }
    FillTemplateMenu();
}

void TFormDlgCanDbcConfig::FillTemplateMenu()
{
    FTemplates->clear();
    for (const auto& t : GetHalvetCanDBCTemplateManager().DBCTemplateList) {
        // The lambda captures the item's address and not its text. Clearing the menu deletes these
        // actions together with their connections.
        THalvetDBCConfigTempalteItem* item = t.get();
        QAction* a = FTemplates->addAction(item->Name);
        connect(a, &QAction::triggered, this, [this, item] { TemplateClick(item); });
    }
}

// setPlainText also drops the memo's undo history, so the replaced text cannot be brought back.
// That is why the question comes first and has No as its default.
void TFormDlgCanDbcConfig::TemplateClick(THalvetDBCConfigTempalteItem* aTemplate)
{
    if (!aTemplate)
        return;
    if (qz::prompts().question(this, {}, qz::tr("Wollen Sie wirklich die aktuelle DBC-Konfiguration überschreiben?"),
            qz::pbYes | qz::pbNo, qz::pbNo)
        != qz::pbYes)
        return;
    FMemo->setPlainText(aTemplate->DbcContent);
}

void TFormDlgCanDbcConfig::EditTemplatesClick()
{
    // The menu's actions point into the store, which the template dialog reloads.
    FTemplates->clear();
    ShowDbcTemplatesDialog(this);
    // Built from the list as the template dialog left it, without another load.
    FillTemplateMenu();
}

void TFormDlgCanDbcConfig::LoadFileClick()
{
    // Loaded into a separate string, so the memo keeps its text when no file is loaded.
    QString text;
    if (LoadDbcFileInto(this, qz::tr("DBC Datei laden"), qz::tr("DBC files (*.dbc);;All files (*)"), text))
        FMemo->setPlainText(text);
}

void TFormDlgCanDbcConfig::ExportClick()
{
    ExportDbcText(this, qz::tr("DBC File (*.dbc)"), FMemo->toPlainText());
}

void TFormDlgCanDbcConfig::CopyClick()
{
    // The memo copies just its selection, so everything is selected for the copy. Clearing the
    // selection afterwards leaves the cursor at the end of the text; a selection the user had is
    // lost.
    FMemo->selectAll();
    FMemo->copy();
    QTextCursor c = FMemo->textCursor();
    c.clearSelection();
    FMemo->setTextCursor(c);
}

void TFormDlgCanDbcConfig::CheckClick()
{
    CheckDbcTextWithMessage(this, FMemo->toPlainText());
}

void TFormDlgCanDbcConfig::OkClick()
{
    // A text that passes the check closes the dialog without a question. For a failing one, any
    // answer but Yes returns to the memo with the text unchanged.
    if (!TqzCanTools::CheckDbcStr(FMemo->toPlainText())
        && qz::prompts().question(this, {},
               qz::tr("In der DBC Konfiguration wurde ein Problem festgestellt! Wollen Sie wirklich den Dialog "
                      "schliessen?"),
               qz::pbYes | qz::pbNo, qz::pbNo)
            != qz::pbYes)
        return;
    accept();
}
