/*
 * Edits a DBC module through one property grid, with two settings that are changed in dialogs
 * instead of in their rows. Small helpers in the constructor build text, number and check rows
 * from pointers to the module's fields, and each setter writes the field and marks the module
 * modified. The row for the data source opens a list of the dispatchers in the current
 * configuration, the row for the DBC text opens an editor dialog. Both dialog paths store their
 * result only on acceptance and then refresh their own row. LoadModule supplies the module that
 * all these closures reach through FModule.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorDBC.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/gui/vrkDlgCanDBCConfig.h"
#include "qz/qzHalvet/gui/vrkDlgListSelection.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"

#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

using qz::PropertyKind;
using qz::PropertyRow;

TFormHalvetModuleEditorDBC::TFormHalvetModuleEditorDBC(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FGrid = new qz::PropertyGrid(this);
    FGrid->setErrorContext(qz::tr("DBC-Einstellungen"));
    lay->addWidget(FGrid);

    // Dereferences FModule without a test, so a caller must have checked it first, as the setters
    // below do.
    const auto edited = [this] { FModule->SetModified(true); };
    // The closures copy edited and field, since both are locals that end with the constructor
    // while the rows live on. Text is stored exactly as entered, without trimming.
    const auto text = [this, edited](const char* name, const QString& caption, QString THalvetModuleDBCV2::*field) {
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.getter = [this, field]() -> QVariant { return FModule ? QVariant(FModule->*field) : QVariant(); };
        r.setter = [this, field, edited](const QVariant& v) {
            if (!FModule)
                return;
            FModule->*field = v.toString();
            edited();
        };
        FGrid->addRow(std::move(r));
    };
    // Gives the row the range from 0 to the largest int, the type of the field, so the grid is
    // told that negative sizes and times are not wanted. Input that is no number would be read as
    // 0 by toInt.
    const auto number = [this, edited](const char* name, const QString& caption, int THalvetModuleDBCV2::*field,
                            const QString& hint) {
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.hint = hint;
        r.kind = PropertyKind::Integer;
        r.minimum = 0;
        r.maximum = std::numeric_limits<int>::max();
        r.getter = [this, field]() -> QVariant { return FModule ? QVariant(FModule->*field) : QVariant(); };
        r.setter = [this, field, edited](const QVariant& v) {
            if (!FModule)
                return;
            FModule->*field = v.toInt();
            edited();
        };
        FGrid->addRow(std::move(r));
    };
    // Same pattern for bool fields; the hint may be empty, which the callers write as {}.
    const auto check = [this, edited](const char* name, const QString& caption, bool THalvetModuleDBCV2::*field,
                           const QString& hint) {
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.hint = hint;
        r.kind = PropertyKind::Check;
        r.getter = [this, field]() -> QVariant { return FModule ? QVariant(FModule->*field) : QVariant(); };
        r.setter = [this, field, edited](const QVariant& v) {
            if (!FModule)
                return;
            FModule->*field = v.toBool();
            edited();
        };
        FGrid->addRow(std::move(r));
    };
    {
        PropertyRow r;
        r.name = QStringLiteral("ModuleName");
        r.caption = qz::tr("Instanzname:");
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->ModuleName()) : QVariant(); };
        r.setter = [this, edited](const QVariant& v) {
            if (!FModule)
                return;
            // Goes through the setter, unlike the other text settings, so that the shell can
            // update the module's node in its tree.
            FModule->SetModuleName(v.toString());
            edited();
        };
        FGrid->addRow(std::move(r));
    }
    text("ChannelNamePrefix", qz::tr("Kanalnamen-Prefix:"), &THalvetModuleDBCV2::ChannelNamePrefix);
    number("BufferSize", qz::tr("Buffer-Größe:"), &THalvetModuleDBCV2::BufferSize, {});
    {
        PropertyRow r;
        r.name = QStringLiteral("FastMessageDispatcherName");
        r.caption = qz::tr("Datenquelle/CAN Bus Interface (Fmd):");
        r.hint = QStringLiteral("FastMessageDispatcher");
        // Cannot be typed into, but a click opens the chooser, so a name entered on this page
        // comes from the dispatchers of the configuration.
        r.readOnly = true;
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->FastMessageDispatcherName) : QVariant(); };
        r.onClick = [this] { ChooseDispatcher(); };
        FGrid->addRow(std::move(r));
    }
    {
        PropertyRow r;
        r.name = QStringLiteral("DbcContentString");
        r.caption = qz::tr("DBC-Konfiguration:");
        // The text is not edited in the cell; the button opens ShowDbcContent, which is the path
        // by which this page changes it.
        r.readOnly = true;
        r.buttonText = qz::tr("DBC-Inhalt anzeigen");
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->DbcContentString) : QVariant(); };
        r.onClick = [this] { ShowDbcContent(); };
        FGrid->addRow(std::move(r));
    }
    check(
        "ProduceOnChangeOnly", qz::tr("OnChange-Datenerfassung aktiv:"), &THalvetModuleDBCV2::ProduceOnChangeOnly, {});
    number("ReproductionTimeoutMs", qz::tr("OnChange-Datenerfassungsintervall (ms):"),
        &THalvetModuleDBCV2::ReproductionTimeoutMs, QStringLiteral("reproductionTimeoutMs"));
    check("SeparateEFFlag", qz::tr("EFF-Flag nicht aus CAN-ID entfernen:"), &THalvetModuleDBCV2::SeparateEFFlag,
        QStringLiteral("SeparateEFFlag"));
    check("DebugOutput", qz::tr("Debug-Output aktivieren:"), &THalvetModuleDBCV2::DebugOutput, {});
    // The captions take what they need and no more: the DBC row's button keeps its whole text.
    FGrid->tree()->resizeColumnToContents(0);
    // Nothing is editable before LoadModule has accepted a module.
    FGrid->setEnabled(false);
}

bool TFormHalvetModuleEditorDBC::LoadModule(THalvetBaseItem* AModule)
{
    // Null for an empty or foreign item; assigned before the refresh because the getters read it,
    // and kept as null so that no later edit reaches the former module.
    FModule = dynamic_cast<THalvetModuleDBCV2*>(AModule);
    FGrid->refresh();
    FGrid->setEnabled(FModule != nullptr);
    return FModule != nullptr;
}

void TFormHalvetModuleEditorDBC::ChooseDispatcher()
{
    if (!FModule)
        return;
    TFormDlgListSelection dlg(this);
    dlg.setWindowTitle(qz::tr("CAN Datenquelle für DBC-Interpreter auswählen"));
    dlg.SetColumnCaption(qz::tr("Verfügbare Fmd-Datenquellen"));
    // Each entry pairs the dispatcher's name with its module. Without a configuration the list
    // stays empty, but the dialog still opens.
    if (FConfig)
        for (THalvetFastMessageDispatcherModuleBase* fmd : FConfig->GetFastMessageDispatchModules())
            dlg.AddItem(fmd->FastMessageDispatcherName(), fmd);
    // Cancelling leaves both the setting and the modified flag untouched.
    if (dlg.exec() != QDialog::Accepted)
        return;
    QString caption;
    // Needed as an output argument only: the setting stores the dispatcher's name, so the returned
    // pointer is not used.
    void* object = nullptr;
    // FModule is tested a second time because exec runs its own event loop, during which
    // LoadModule may have cleared it. Accepting without a selected entry also ends here with
    // nothing changed.
    if (!dlg.SelectedItem(caption, object) || !FModule)
        return;
    FModule->FastMessageDispatcherName = caption;
    FModule->SetModified(true);
    // The value was written past the grid, so its row has to be told to read it again; the other
    // rows are unaffected.
    FGrid->refreshRow(QStringLiteral("FastMessageDispatcherName"));
}

void TFormHalvetModuleEditorDBC::ShowDbcContent()
{
    if (!FModule)
        return;
    // The dialog works on a copy of the text in its memo, so the module keeps its content until
    // the dialog is accepted.
    TFormDlgCanDbcConfig dlg(this);
    dlg.setWindowTitle(FModule->ModuleName());
    dlg.Memo()->setPlainText(FModule->DbcContentString);
    // As in ChooseDispatcher, the module may have gone while the dialog was open, so the pointer
    // is tested again before writing.
    if (dlg.exec() != QDialog::Accepted || !FModule)
        return;
    // The text passes through DbcContentForModule first, so what is stored is that function's
    // result and not necessarily the memo's text. Accepting marks the module modified even if the
    // text was left alone.
    FModule->DbcContentString = DbcContentForModule(dlg.Memo()->toPlainText());
    FModule->SetModified(true);
    // Shows the stored result in the row, which the grid would otherwise not notice.
    FGrid->refreshRow(QStringLiteral("DbcContentString"));
}
