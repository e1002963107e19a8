/*
 * Lets the user edit name/value text pairs in a two-column table and hands them back only as a
 * complete, checked set. Fill loads the table, the toolbar adds and removes rows, and ReadPairs
 * turns the rows back into pairs. Ok runs ReadPairs once in accept as a gate, and EditKeyValueList
 * runs it again after the dialog has closed to fetch the result. The table is the only state, so
 * both reads see the same rows.
 */
#include "qz/qzHalvet/gui/vrkDlgKeyValueList.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <set>

TFormKeyValueList::TFormKeyValueList(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setWindowTitle(qz::tr("Wertepaare bearbeiten"));
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    FNew = bar->addAction(qz::tr("Neue Zeile"));
    FDelete = bar->addAction(qz::tr("Selektierten Eintrag löschen"));
    lay->addWidget(bar);
    FList = new QTableWidget(0, 2, this);
    FList->setHorizontalHeaderLabels({ qz::tr("Name"), qz::tr("Wert") });
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setShowGrid(true);
    FList->verticalHeader()->setVisible(true);
    FList->horizontalHeader()->setStretchLastSection(true);
    FList->setColumnWidth(0, 200);
    lay->addWidget(FList, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(qz::tr("Ok"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(qz::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    // accept is virtual, so naming QDialog::accept here still runs the override below with its
    // check for repeated names.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    connect(FNew, &QAction::triggered, this, [this] { AddRow(); });
    connect(FDelete, &QAction::triggered, this, [this] { DeleteSelectedRows(); });
    resize(520, 360);
}

// Replaces all rows and keeps the order of the pairs. Names are not checked here, so a repeated
// name in the input shows up as two rows and is refused on Ok.
void TFormKeyValueList::Fill(const THalvetTextMap& aPairs)
{
    FList->setRowCount(0);
    for (const auto& [name, value] : aPairs) {
        const int r = FList->rowCount();
        FList->insertRow(r);
        FList->setItem(r, 0, new QTableWidgetItem(name));
        FList->setItem(r, 1, new QTableWidgetItem(value));
    }
}

void TFormKeyValueList::AddRow()
{
    const int r = FList->rowCount();
    FList->insertRow(r);
    FList->setItem(r, 0, new QTableWidgetItem);
    FList->setItem(r, 1, new QTableWidgetItem);
}

void TFormKeyValueList::DeleteSelectedRows()
{
    // Row numbers are collected first and removed from the highest down, because removing a row
    // moves the ones below it up. With rows 1 and 3 selected, 3 goes first and 1 still means the
    // same row. The set also drops a row that occurs in more than one range.
    std::set<int, std::greater<>> rows;
    for (const auto& range : FList->selectedRanges())
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            rows.insert(r);
    for (int r : rows)
        FList->removeRow(r);
}

bool TFormKeyValueList::ReadPairs(THalvetTextMap& aPairs)
{
    // The pairs are gathered in a local list and moved out only at the end, so a repeated name
    // leaves the caller's list untouched.
    THalvetTextMap out;
    std::set<QString> names;
    for (int r = 0; r < FList->rowCount(); ++r) {
        const auto text = [this, r](int c) {
            const QTableWidgetItem* it = FList->item(r, c);
            // A cell without an item reads as empty text instead of dereferencing null.
            return it ? it->text().trimmed() : QString();
        };
        const QString name = text(0);
        // The comparison is made after trimming and is case-sensitive: "a" and " a " clash, "a"
        // and "A" do not. An empty name counts like any other, so one blank row passes and a
        // second is refused.
        if (!names.insert(name).second) {
            qz::prompts().error(
                this, qz::tr("Der Name \"%1\" kommt mehrfach vor. Jeder Name darf nur einmal vorkommen.").arg(name));
            return false;
        }
        out.emplace_back(name, text(1));
    }
    aPairs = std::move(out);
    return true;
}

void TFormKeyValueList::accept()
{
    // The pairs read here are thrown away; only the verdict counts. On failure ReadPairs has
    // already shown the error, and skipping the base call keeps the dialog open.
    THalvetTextMap check;
    if (ReadPairs(check))
        QDialog::accept();
}

bool EditKeyValueList(THalvetTextMap& aPairs, QWidget* parent)
{
    TFormKeyValueList dlg(parent ? parent : QApplication::activeWindow());
    dlg.Fill(aPairs);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    THalvetTextMap out;
    if (!dlg.ReadPairs(out))
        return false;
    aPairs = std::move(out);
    return true;
}
