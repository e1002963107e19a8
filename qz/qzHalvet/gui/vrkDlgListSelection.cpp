/*
 * Offers a one-column list of captions and gives back the caption and the caller's pointer of the
 * current row. AddItem stores the pointer inside the row, and SelectedItem reads it from there
 * after the dialog has been accepted. The pointers are only carried, never dereferenced or freed.
 */
#include "qz/qzHalvet/gui/vrkDlgListSelection.h"

#include "base/qzTranslate.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The role under which a row keeps its pointer; AddItem and SelectedItem must use the same one.
constexpr int kObjectRole = Qt::UserRole + 1;
}

TFormDlgListSelection::TFormDlgListSelection(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent, Qt::Tool)
{
    auto* lay = new QVBoxLayout(this);
    FList = new QTreeWidget(this);
    FList->setColumnCount(1);
    FList->setRootIsDecorated(false);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(FList, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(qz::tr("Ok"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(qz::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FList->currentItem())
            accept();
    });
    resize(380, 320);
}

void TFormDlgListSelection::AddItem(const QString& ACaption, void* AObject)
{
    // Constructing the item with the tree as parent appends it and gives the tree ownership.
    auto* item = new QTreeWidgetItem(FList, QStringList { ACaption });
    item->setData(0, kObjectRole, QVariant::fromValue(AObject));
}

bool TFormDlgListSelection::SelectedItem(QString& ACaption, void*& AObject) const
{
    // Goes by the current row, not the selection. Without one, both output arguments keep their
    // old values.
    const QTreeWidgetItem* item = FList->currentItem();
    if (!item)
        return false;
    ACaption = item->text(0);
    // The type must match what AddItem stored: a variant holding void* yields null when asked for
    // an unrelated pointer type.
    AObject = item->data(0, kObjectRole).value<void*>();
    return true;
}

void TFormDlgListSelection::SetColumnCaption(const QString& aCaption)
{
    FList->setHeaderLabels({ aCaption });
}
