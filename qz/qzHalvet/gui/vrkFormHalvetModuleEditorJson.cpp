/*
 * Edits a configuration item as raw JSON text and reports with a coloured light whether the item
 * took the text. A change in the editor runs Check, which hands the text to HalvetItemTakeJson;
 * that tries it on an empty item of the same class before the real one reads it. Text set by the
 * page itself goes through SetTextDetached, which keeps Check from running in the middle of the
 * change. LoadModule therefore calls Check itself, once the text is complete.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorJson.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/qzHalvetJsonEditor.h"
#include "qz/qzHalvet/qzHalvetParser.h"
#include "qz/qzHalvet/qzHalvetTypes.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <typeinfo>

THalvetJsonStatus::THalvetJsonStatus(QWidget* parent)
    : QWidget(parent)
    , FIndicator(new QLabel(this))
    , FText(new QLabel(this))
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    // A 14 pixel square with the 7 pixel corner radius from SetState shows as a round light.
    FIndicator->setFixedSize(14, 14);
    lay->addWidget(FIndicator);
    lay->addWidget(FText, 1);
    // Starts green without a text, until the first check reports.
    SetState(true, QString());
}

void THalvetJsonStatus::SetState(bool ok, const QString& text)
{
    FOk = ok;
    FIndicator->setStyleSheet(ok ? QStringLiteral("background: #2e9d3a; border-radius: 7px;")
                                 : QStringLiteral("background: #d23c2f; border-radius: 7px;"));
    FText->setText(text);
}

QString THalvetJsonStatus::Text() const
{
    return FText->text();
}

QString HalvetJsonOkText()
{
    return qz::tr("JSON OK!");
}

QString HalvetJsonInvalidText()
{
    return qz::tr("JSON nicht valide! Änderungen werden nicht übernommen!");
}

namespace {

// An empty item of the class of `item`, to read a text into before the item takes it.
std::unique_ptr<THalvetBaseItem> emptyItemLike(const THalvetBaseItem& item)
{
    // Modules are made through the parser chain by their factory name. Null tells the caller that
    // no empty twin can be made.
    if (const auto* module = dynamic_cast<const THalvetModuleBase*>(&item)) {
        for (const auto& row : HalvetParserChain()) {
            if (HalvetSameText(module->Factory(), QString::fromLatin1(row.factory))) {
                std::unique_ptr<THalvetModuleBase> made = row.create();
                // A matching factory name is not enough: the class must be exactly that of the
                // item, or the probe would test another reader. On a mismatch the search goes on.
                if (typeid(*made) == typeid(item))
                    return made;
            }
        }
        // A plain base module that no row produced can still be made directly.
        if (typeid(item) == typeid(THalvetModuleBase))
            return std::make_unique<THalvetModuleBase>();
        return nullptr;
    }
    if (dynamic_cast<const THalvetLogTypeSection*>(&item))
        return std::make_unique<THalvetLogTypeSection>();
    if (const auto* section = dynamic_cast<const THalvetDeviceBasedSpecificSettings*>(&item)) {
        auto made = std::make_unique<THalvetDeviceBasedSpecificSettings>();
        // An empty section has no name of its own yet, so it takes over that of the item.
        made->SetSectionName(section->SectionName());
        return made;
    }
    return nullptr;
}

// Turns both ways of failing, a false result and an exception, into false. The item may be partly
// filled by then.
bool readsInto(THalvetBaseItem& item, const QString& text)
{
    try {
        return item.FromJSON(text);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// The modified mark is set before reading, so it is set for a refused text as well.
bool HalvetItemTakeJson(THalvetBaseItem& aItem, const QString& aText)
{
    aItem.SetModified(true);
    const QString text = aText.trimmed();
    // Read into an empty item of the same class first: a text that does not read, or reads only
    // part-way, leaves the item with its whole previous content (never re-read from its own output).
    std::unique_ptr<THalvetBaseItem> probe = emptyItemLike(aItem);
    if (probe) {
        if (!readsInto(*probe, text))
            return false;
        return readsInto(aItem, text);
    }
    // A class this editor cannot make empty: it reads again what it had.
    const QString before = aItem.ToJSON();
    // The old text must be taken before this attempt, because a failed read may already have
    // changed the item.
    if (readsInto(aItem, text))
        return true;
    (void)readsInto(aItem, before);
    return false;
}

TFormModuleJsonEditor::TFormModuleJsonEditor(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* bar = new QToolBar(this);
    FFormat = bar->addAction(qz::tr("JSON prüfen und formatieren"));
    bar->addSeparator();
    FFolding = new QCheckBox(qz::tr("Code Folding aktiv?"), bar);
    bar->addWidget(FFolding);
    lay->addWidget(bar);
    FEditor = NewHalvetJsonEditor(this, false);
    FEditor->setIndentationsUseTabs(true);
    lay->addWidget(FEditor, 1);
    FStatus = new THalvetJsonStatus(this);
    lay->addWidget(FStatus);
    // Set before the connection below exists, so this first check mark does not call setFolding.
    FFolding->setChecked(true);
    connect(FFolding, &QCheckBox::toggled, this,
        [this](bool on) { FEditor->setFolding(on ? QsciScintilla::BoxedTreeFoldStyle : QsciScintilla::NoFoldStyle); });
    connect(FFormat, &QAction::triggered, this, [this] { CheckAndFormat(); });
    connect(FEditor, &QsciScintilla::textChanged, this, [this] {
        if (!FDetached)
            Check();
    });
}

bool TFormModuleJsonEditor::LoadModule(THalvetBaseItem* AModule)
{
    FSelectedModule = AModule;
    if (!AModule) {
        // Without an item the page is an empty, read-only editor.
        SetTextDetached(QString());
        FEditor->setReadOnly(true);
        return false;
    }
    FEditor->setReadOnly(false);
    QString text = AModule->ToJSON();
    try {
        text = THalvetUtils::FormatJsonString(text);
    } catch (const std::exception&) {
        // An item without content is shown as it writes itself.
    }
    // Set detached and checked once afterwards, so the item reads the finished text and no state
    // in between.
    SetTextDetached(text);
    Check();
    return true;
}

// The editor emits textChanged from within setText, so the flag has to be up before the call and
// down after it.
void TFormModuleJsonEditor::SetTextDetached(const QString& aText)
{
    FDetached = true;
    FEditor->setText(aText);
    FDetached = false;
}

void TFormModuleJsonEditor::Check()
{
    if (!FSelectedModule)
        return;
    if (HalvetItemTakeJson(*FSelectedModule, FEditor->text()))
        FStatus->SetState(true, HalvetJsonOkText());
    else
        FStatus->SetState(false, HalvetJsonInvalidText());
}

// Judges the text alone; the item is not touched.
bool TFormModuleJsonEditor::IsJsonValid() const
{
    return THalvetUtils::IsValidHalvetConfigStr(FEditor->text());
}

void TFormModuleJsonEditor::CheckAndFormat()
{
    if (!IsJsonValid()) {
        qz::prompts().error(this, qz::tr("JSON-Struktur nicht valide! Bitte prüfen."));
        return;
    }
    try {
        // Formatting changes the layout and not the content, so the item need not read it again.
        // If the formatter throws, it does so before the editor is touched and the typed text
        // stays.
        SetTextDetached(THalvetUtils::FormatJsonString(FEditor->text()));
    } catch (const std::exception&) {
        qz::prompts().error(this, qz::tr("JSON-Struktur nicht valide! Bitte prüfen."));
    }
}
