/*
 * Shows channels as rows of name, unit, data type and channel type and returns the name of the
 * current one. The two free functions run the whole sequence: create the dialog, fill it, show it
 * modally and read the name. Selection and current row are separate things in Qt: the selection
 * decides whether there is a result at all, the current row supplies the name.
 */
#include "qz/qzHalvet/gui/vrkDlgSelectSignal.h"

#include "base/qzTranslate.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormDlgSelectSignal::TFormDlgSelectSignal(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setWindowTitle(qz::tr("Signalauswahl"));
    setWindowFlag(Qt::Tool);
    auto* lay = new QVBoxLayout(this);
    FList = new QTreeWidget(this);
    FList->setRootIsDecorated(false);
    FList->setHeaderLabels({ qz::tr("Signalname"), qz::tr("Einheit"), qz::tr("Datentyp"), qz::tr("Kanaltyp") });
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // With the last section stretching as well, the channel type column would compete with the
    // name column for the spare width.
    FList->header()->setStretchLastSection(false);
    lay->addWidget(FList);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(qz::tr("Ok"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(qz::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // A double click ends the dialog either way: as Ok when a row is selected, as cancel when none
    // is.
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectionCount() > 0)
            accept();
        else
            reject();
    });
    resize(560, 420);
}

void TFormDlgSelectSignal::FillSignalList(const THalvetChannelList& Signals)
{
    // Repainting is held back while the rows are replaced, and the new rows are added in one
    // batch, which keeps a long channel list from redrawing row by row.
    FList->setUpdatesEnabled(false);
    FList->clear();
    QList<QTreeWidgetItem*> rows;
    for (const auto& c : Signals)
        rows << new QTreeWidgetItem(
            QStringList { c->Name, c->PhysicalUnit, THalvetTypeHelpers::DataTypeToStr(int(c->DataType)),
                THalvetTypeHelpers::ChannelTypeToStr(int(c->ChannelType)) });
    FList->addTopLevelItems(rows);
    FList->setUpdatesEnabled(true);
}

void TFormDlgSelectSignal::SetMultiSelect(bool aMulti)
{
    FList->setSelectionMode(aMulti ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// Reads column 0, the channel name, so that column's position must match the order used in
// FillSignalList.
QString TFormDlgSelectSignal::SelectedSignal() const
{
    const QTreeWidgetItem* item = FList->currentItem();
    return item ? item->text(0) : QString();
}

int TFormDlgSelectSignal::SelectionCount() const
{
    return int(FList->selectedItems().size());
}

bool ShowSignalSelection(const THalvetChannelList& Signals, QString& aName, QWidget* parent)
{
    // Cleared up front, so after a cancel the caller finds an empty name and not the earlier one.
    aName.clear();
    TFormDlgSelectSignal dlg(parent);
    dlg.FillSignalList(Signals);
    // Ok can be pressed with nothing selected; that counts as no choice, just like a cancel.
    if (dlg.exec() != QDialog::Accepted || dlg.SelectionCount() == 0)
        return false;
    aName = dlg.SelectedSignal();
    return true;
}

bool ShowSignalSelectionMulti(const THalvetChannelList& Signals, QStringList& aList, QWidget* parent)
{
    TFormDlgSelectSignal dlg(parent);
    dlg.SetMultiSelect(true);
    dlg.FillSignalList(Signals);
    // Unlike the single form, nothing is cleared: on cancel or an empty selection the list keeps
    // its earlier entries.
    if (dlg.exec() != QDialog::Accepted || dlg.SelectionCount() == 0)
        return false;
    aList << dlg.SelectedSignal();
    return true;
}
