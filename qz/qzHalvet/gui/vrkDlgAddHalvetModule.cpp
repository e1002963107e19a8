/*
 * Lets the user tick module types and shows the details of the current one. FillModuleList puts
 * the address of each registry record into its list item; ShowItem and CheckedModules read it back
 * from there, so the registry must outlive the dialog. ShowAddModuleDialog sets the app before the
 * dialog runs, because ShowItem asks it for the help text.
 */
#include "qz/qzHalvet/gui/vrkDlgAddHalvetModule.h"

#include "base/qzTranslate.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/qzHalvetHelp.h"
#include "qz/qzHalvet/gui/qzHalvetJsonEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// Item data role that holds the address of the registry record.
constexpr int kRecordRole = Qt::UserRole + 1;
}

TFormDlgAddModule::TFormDlgAddModule(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setWindowTitle(qz::tr("Neue Halvet Module hinzufügen"));
    auto* lay = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new QLabel(qz::tr("Standard Halvet Module:"), left));
    FList = new QListWidget(left);
    ll->addWidget(FList);
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QFormLayout;
    FName = new QLabel(right);
    FDescription = new QLabel(right);
    FDescription->setWordWrap(true);
    grid->addRow(qz::tr("Name des Modul-Typ:"), FName);
    grid->addRow(qz::tr("Beschreibung:"), FDescription);
    rl->addLayout(grid);
    rl->addWidget(new QLabel(qz::tr("Modul-Beschreibung:"), right));
    FBrowser = new QTextBrowser(right);
    // A click on a link must not replace the help with another page.
    FBrowser->setOpenLinks(false);
    rl->addWidget(FBrowser, 3);
    rl->addWidget(new QLabel(qz::tr("Modul-JSON:"), right));
    FJson = NewHalvetJsonEditor(right, true);
    rl->addWidget(FJson, 2);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    lay->addWidget(split);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(qz::tr("Ok"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(qz::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // The current item does not change when it is clicked again, so itemClicked is connected as
    // well; such a click fetches the help anew.
    connect(FList, &QListWidget::currentItemChanged, this, [this] { ShowItem(); });
    connect(FList, &QListWidget::itemClicked, this, [this] { ShowItem(); });
    resize(900, 600);
}

void TFormDlgAddModule::FillModuleList()
{
    FList->clear();
    for (const auto& info : ModuleClassList()) {
        // Passing the list as parent both appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(info->FactoryName(), FList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Stored as const void*; the readers cast back to const THalvetModulClassInfo*, so the
        // type here and there must stay the same.
        item->setData(kRecordRole, QVariant::fromValue(static_cast<const void*>(info.get())));
    }
}

// Goes by the check marks and not by the selection: the row in focus is left out unless it is
// ticked.
THalvetModulClassInfoArray TFormDlgAddModule::CheckedModules() const
{
    THalvetModulClassInfoArray out;
    for (int i = 0; i < FList->count(); ++i) {
        const QListWidgetItem* item = FList->item(i);
        const auto* info = static_cast<const THalvetModulClassInfo*>(item->data(kRecordRole).value<const void*>());
        if (item->checkState() == Qt::Checked && info)
            out.push_back(info);
    }
    return out;
}

void TFormDlgAddModule::ShowItem()
{
    // There is no current item while the list is empty or being cleared; the fields then keep what
    // they show.
    const QListWidgetItem* item = FList->currentItem();
    if (!item)
        return;
    const auto* info = static_cast<const THalvetModulClassInfo*>(item->data(kRecordRole).value<const void*>());
    if (info) {
        QString json = info->GetJSON();
        try {
            json = THalvetUtils::FormatJsonString(json);
        } catch (const std::exception&) {
            // A default JSON that is no object is shown as it is.
        }
        FJson->setText(json);
        FName->setText(info->FactoryName());
        FDescription->setText(info->Description());
    }
    QString help;
    // Without a record or an app the device is not asked, and HalvetHelpHtml gets false and gives
    // the missing-help text.
    const bool fetched = info && FApp && FApp->GetHelpText(info->FactoryName(), help);
    FHelpHtml = HalvetHelpHtml(fetched, help);
    ShowHtmlInBrowser(FBrowser, FHelpHtml);
}

bool ShowAddModuleDialog(THalvetAppV2* aApp, THalvetModulClassInfoArray& aModules, QWidget* parent)
{
    // Cleared before the dialog opens, so a cancel leaves no entries from an earlier call. "Ok"
    // with nothing ticked gives true and an empty list.
    aModules.clear();
    TFormDlgAddModule dlg(parent);
    dlg.SetHalvetApp(aApp);
    dlg.FillModuleList();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    aModules = dlg.CheckedModules();
    return true;
}
