/*
 * Edits the list of channel names a module records. Fill splits the module's names in two: those
 * matching a device channel become ticks in the lower list, the rest go into the manual list.
 * WriteBack joins both halves again, or writes the single entry "*" when all channels are wanted.
 * The module stays unchanged until WriteBack, which EditYlfWriterChannels calls only after Ok.
 */
#include "qz/qzHalvet/gui/vrkDlgSelectYlfWriterSignal.h"

#include "base/qzTranslate.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormYlfWriterSelectSignal::TFormYlfWriterSelectSignal(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setWindowTitle(qz::tr("Signalliste"));
    auto* lay = new QVBoxLayout(this);
    auto* manual = new QGroupBox(qz::tr("Manuelle Eingabe"), this);
    auto* ml = new QVBoxLayout(manual);
    FManual = new QListWidget(manual);
    FManual->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ml->addWidget(FManual, 1);
    auto* entryRow = new QHBoxLayout;
    FEntry = new QLineEdit(manual);
    FAdd = new QToolButton(manual);
    FAdd->setText(QStringLiteral("+"));
    FAdd->setToolTip(qz::tr("Hinzufügen"));
    FDelete = new QToolButton(manual);
    FDelete->setText(QStringLiteral("−"));
    FDelete->setToolTip(qz::tr("Löschen"));
    entryRow->addWidget(FEntry, 1);
    entryRow->addWidget(FAdd);
    entryRow->addWidget(FDelete);
    ml->addLayout(entryRow);
    FAll = new QCheckBox(qz::tr("Alle Signale in YLF-Datei speichern?"), manual);
    ml->addWidget(FAll);
    lay->addWidget(manual, 2);

    auto* device = new QGroupBox(qz::tr("Alle verfügbaren Halvet Signale des Gerätes"), this);
    auto* dl = new QVBoxLayout(device);
    FChannelsView = new QTreeWidget(device);
    FChannelsView->setColumnCount(2);
    FChannelsView->setHeaderLabels({ qz::tr("Aktiv"), qz::tr("Signalname") });
    FChannelsView->setRootIsDecorated(false);
    FChannelsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FChannelsView->header()->setStretchLastSection(true);
    FChannelsView->setColumnWidth(0, 60);
    dl->addWidget(FChannelsView);
    lay->addWidget(device, 3);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(qz::tr("Ok"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(qz::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);

    connect(FAdd, &QToolButton::clicked, this, [this] { AddManual(); });
    connect(FDelete, &QToolButton::clicked, this, [this] { DeleteManual(); });
    connect(FAll, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    resize(460, 560);
}

// Both pointers may be null. Without channels the device list stays empty and every name lands in
// the manual list; without a module nothing is ticked. The module pointer is kept for WriteBack,
// so the module must outlive that call.
void TFormYlfWriterSelectSignal::Fill(const THalvetChannelList* aChannels, THalvetModuleYlfWriterSettingsV2* aModule)
{
    FChannels = aChannels;
    FModule = aModule;
    FManual->clear();
    FChannelsView->clear();
    const QStringList names = aModule ? aModule->ChannelNames : QStringList();
    if (aChannels) {
        for (const auto& c : *aChannels) {
            auto* item = new QTreeWidgetItem(FChannelsView);
            item->setText(1, c->Name);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Names match regardless of case. With the names "Speed" and "Foo" and a device
            // reporting "speed" and "Temp", "speed" is ticked, "Temp" is not, and "Foo" goes to
            // the manual list below.
            item->setCheckState(0, names.contains(c->Name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // "Alle Signale" stands for the single entry "*" only: a list that merely ends in an entry
    // with "*" keeps its entries (ticking it would replace them all on "Ok").
    FAll->setChecked(names.size() == 1 && names.front().trimmed() == QLatin1String("*"));
    for (const QString& n : names) {
        bool known = false;
        if (aChannels)
            for (const auto& c : *aChannels)
                known = known || QString::compare(c->Name, n, Qt::CaseInsensitive) == 0;
        // A name the device does not report is kept as a manual entry; otherwise it would be lost
        // on Ok.
        if (!known)
            FManual->addItem(n);
    }
    // setChecked emits toggled only when the state changes, so the enabled state is set here
    // explicitly for the case where it did not.
    UpdateEnabled();
}

// Disabling leaves entries and ticks in place, so unticking "all" brings the earlier choice back.
void TFormYlfWriterSelectSignal::UpdateEnabled()
{
    const bool on = !FAll->isChecked();
    FManual->setEnabled(on);
    FEntry->setEnabled(on);
    FChannelsView->setEnabled(on);
}

void TFormYlfWriterSelectSignal::AddManual()
{
    // Surrounding blanks are cut off, and an entry of blanks only is ignored.
    const QString t = FEntry->text().trimmed();
    if (!t.isEmpty())
        FManual->addItem(t);
}

void TFormYlfWriterSelectSignal::DeleteManual()
{
    // selectedItems returns a separate list, so the loop stays valid while items disappear.
    // Deleting a QListWidgetItem also takes it out of its widget.
    const auto selected = FManual->selectedItems();
    for (QListWidgetItem* item : selected)
        delete item;
}

void TFormYlfWriterSelectSignal::WriteBack()
{
    if (!FModule)
        return;
    // The names are rebuilt from scratch, so their order can change: manual entries come first,
    // then ticked channels in device order. A ticked channel is written in the device's spelling,
    // so a stored "Speed" becomes "speed" if the device reports it that way.
    FModule->ChannelNames.clear();
    if (FAll->isChecked()) {
        FModule->ChannelNames << QStringLiteral("*");
        // "*" must stand alone, since Fill recognises "all" only in a list of exactly one entry;
        // the manual entries and ticks are therefore left out.
        return;
    }
    for (int i = 0; i < FManual->count(); ++i)
        FModule->ChannelNames << FManual->item(i)->text();
    for (int i = 0; i < FChannelsView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = FChannelsView->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            FModule->ChannelNames << item->text(1);
    }
}

bool EditYlfWriterChannels(
    const THalvetChannelList* aChannels, THalvetModuleYlfWriterSettingsV2& aModule, QWidget* parent)
{
    // Without a parent the active window takes its place, so the modal dialog still belongs to a
    // window.
    TFormYlfWriterSelectSignal dlg(parent ? parent : QApplication::activeWindow());
    dlg.Fill(aChannels, &aModule);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dlg.WriteBack();
    // Set after every Ok, even when the names came out the same as before; a cancel returns
    // earlier and leaves the flag alone.
    aModule.SetModified(true);
    return true;
}
