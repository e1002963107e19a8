/*
 * Lets the user edit a list of folder paths in a dialog. The caller fills it with LoadList, runs
 * it and reads the result with GetFavList. The list widget is the only store, and cancelling does
 * not restore it, so the caller must check the dialog result before taking the list over.
 */
#include "programs/sondrum/lib/FormFavEditor.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/sondrum/lib/sdTexts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using qz::N_;
using sondrum::de;

TFrmFavEditor::TFrmFavEditor(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , btnAdd(new QPushButton(de(N_("Eintrag hinzufügen")), this))
    , btnDelete(new QPushButton(de(N_("Eintrag löschen")), this))
    , btnOk(new QPushButton(de(N_("Ok")), this))
    , btnCancel(new QPushButton(de(N_("Abbrechen")), this))
    , lbFavs(new QListWidget(this))
{
    setObjectName(QStringLiteral("FrmFavEditor"));
    setWindowTitle(de(N_("Favoriten bearbeiten")));
    resize(520, 320);
    lbFavs->setObjectName(QStringLiteral("lbFavs"));
    auto* side = new QVBoxLayout;
    side->addWidget(btnAdd);
    side->addWidget(btnDelete);
    side->addStretch(1);
    side->addWidget(btnOk);
    side->addWidget(btnCancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lbFavs, 1);
    layout->addLayout(side);
    btnOk->setDefault(true);
    const QString ctx = QStringLiteral("TFrmFavEditor");
    connect(btnAdd, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { AddEntry(); }));
    connect(btnDelete, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { DeleteEntry(); }));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmFavEditor::~TFrmFavEditor() = default;

// Replaces the entries without the checks that AddEntry makes, so missing folders and duplicates
// stay listed.
void TFrmFavEditor::LoadList(const QStringList& List)
{
    lbFavs->clear();
    lbFavs->addItems(List);
}

QStringList TFrmFavEditor::GetFavList() const
{
    QStringList list;
    for (int i = 0; i < lbFavs->count(); ++i)
        list << lbFavs->item(i)->text();
    return list;
}

void TFrmFavEditor::AddEntry()
{
    // path is both the preset and the answer; without a selected entry the input starts empty.
    QString path = lbFavs->currentItem() ? lbFavs->currentItem()->text() : QString();
    if (!qz::prompts().inputText(this, qz::_("Pfad hinzufügen"), qz::_("Bitte den gewünschten Pfad eingeben:"), path))
        return;
    // Refused input is dropped without a message. Duplicates are found by exact text, so "/data"
    // and "/data/" count as two entries.
    if (!QFileInfo(path).isDir() || GetFavList().contains(path))
        return;
    lbFavs->addItem(path);
}

void TFrmFavEditor::DeleteEntry()
{
    // Deleting a QListWidgetItem also takes it out of its list, and with no current entry this
    // deletes a null pointer, which does nothing.
    delete lbFavs->currentItem();
}
