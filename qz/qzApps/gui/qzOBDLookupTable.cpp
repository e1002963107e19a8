/*
 * A dialog that shows a list of signals as a table and hands back the ones the user checked.
 * SetPIDList comes first and fills the rows, then the dialog is run, and the selection is read
 * after it was accepted. The signals stay with the caller's list: rows and selection only point at
 * them, so that list must live as long as the selection is used. Highlighting and check marks are
 * separate states; only check marks count for the result, and ToggleHighlightedRows carries one
 * over to the other.
 */
#include "qz/qzApps/gui/qzOBDLookupTable.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzDesktopServices.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A role of its own keeps the signal reference apart from the cell's text and check state. The
// reference is a QPointer, which becomes null when the signal is deleted.
constexpr int kPidRole = Qt::UserRole + 1;
using PidRef = QPointer<TqzOBDPid>;

QString german(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TFormOBDLookupTable::TFormOBDLookupTable(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setObjectName(QStringLiteral("FormOBDLookupTable"));
    setWindowTitle(german(qz::N_("Auswahlliste: Vordefinierte OBD-Signale")));
    auto* lay = new QVBoxLayout(this);

    FList = new QTableWidget(this);
    FList->setObjectName(QStringLiteral("lvSignals"));
    FList->setColumnCount(6);
    FList->setHorizontalHeaderLabels(
        { german(qz::N_("PID (Dezimal)")), german(qz::N_("PID (Hex)")), german(qz::N_("Description")),
            german(qz::N_("Unit")), german(qz::N_("Scalefactor")), german(qz::N_("Offset")) });
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->verticalHeader()->hide();
    // The row height follows the font: a font height of 16 pixels gives rows of 22.
    FList->verticalHeader()->setDefaultSectionSize(FList->fontMetrics().height() + 6);
    FList->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(FList, 1);

    auto* buttons = new QHBoxLayout;
    auto* toggle = new QPushButton(german(qz::N_("Selektierte Elemente auswählen")), this);
    toggle->setObjectName(QStringLiteral("btnToggleSelected"));
    auto* take = new QPushButton(german(qz::N_("Auswahl übernehmen")), this);
    take->setObjectName(QStringLiteral("btnTakeOver"));
    // Enter takes over the checked rows, unless another button has the focus and answers the key
    // itself.
    take->setDefault(true);
    auto* cancel = new QPushButton(german(qz::N_("Abbrechen")), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(toggle);
    buttons->addStretch(1);
    buttons->addWidget(take);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(german(qz::N_("Standard OBD-II PIDs as defined by SAE J1979: ")), status));
    // Shown as a link; it opens on a double click (through the filter below), not on a click.
    FLink = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(ReferencePageUrl().toHtmlEscaped()), status);
    FLink->setTextFormat(Qt::RichText);
    FLink->setTextInteractionFlags(Qt::NoTextInteraction);
    FLink->setObjectName(QStringLiteral("lblReferenceLink"));
    FLink->setCursor(Qt::PointingHandCursor);
    FLink->setToolTip(german(qz::N_("Doppelklick öffnet die Seite im Web-Browser")));
    FLink->installEventFilter(this);
    status->addWidget(FLink, 1);
    lay->addWidget(status);

    connect(toggle, &QPushButton::clicked, this,
        [this] { qz::guarded(QStringLiteral("TFormOBDLookupTable"), [this] { ToggleHighlightedRows(); }); });
    connect(take, &QPushButton::clicked, this,
        [this] { qz::guarded(QStringLiteral("TFormOBDLookupTable"), [this] { TakeOverSelection(); }); });
    // Cancelling bypasses TakeOverSelection, so the selected list stays as it was and the caller
    // has to go by the dialog's result.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 520);
}

TFormOBDLookupTable::~TFormOBDLookupTable() = default;

QString TFormOBDLookupTable::ReferencePageUrl()
{
    return QStringLiteral("https://en.wikipedia.org/wiki/OBD-II_PIDs#Service_01");
}

void TFormOBDLookupTable::SetPIDList(const TqzOBDConfigBase* list)
{
    // Rows and selection are emptied before the null check, so no reference to a former list
    // survives and a null list leaves an empty table.
    FList->setRowCount(0);
    FSelectedPIDList.clear();
    if (!list)
        return;
    // The rows must exist before setItem is called, as QTableWidget does not take items outside
    // its size.
    FList->setRowCount(list->GetPIDCount());
    for (int i = 0; i < list->GetPIDCount(); ++i) {
        TqzOBDPid* pid = list->GetPID(i);
        auto* first = new QTableWidgetItem(QString::number(pid->PID()));
        // Only the first column carries a check box and the signal reference; the other methods
        // read both from column 0.
        first->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        first->setCheckState(Qt::Unchecked);
        first->setData(kPidRole, QVariant::fromValue(PidRef(pid)));
        FList->setItem(i, 0, first);
        // The order has to match the header labels. Column 0 is already filled, so texts[0], the
        // hexadecimal number, goes to column 1 and texts[4], the offset, to column 5.
        const QString texts[] = { qz::IntToHex(pid->PID(), 2), pid->DescriptionName(), pid->PIDUnit(),
            qz::FloatToStr(pid->ScaleFactor()), qz::FloatToStr(pid->Offset()) };
        for (int c = 0; c < 5; ++c) {
            auto* cell = new QTableWidgetItem(texts[c]);
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            FList->setItem(i, c + 1, cell);
        }
    }
    FList->resizeColumnsToContents();
}

void TFormOBDLookupTable::TakeOverSelection()
{
    // Starting from an empty list keeps a second run from adding the same signals twice. The
    // result follows the table's order, and the dialog also closes as accepted when nothing is
    // checked.
    FSelectedPIDList.clear();
    for (int r = 0; r < FList->rowCount(); ++r) {
        const QTableWidgetItem* first = FList->item(r, 0);
        if (!first || first->checkState() != Qt::Checked)
            continue;
        // A signal deleted since the table was filled reads as null here and is left out.
        if (TqzOBDPid* pid = first->data(kPidRole).value<PidRef>().data())
            FSelectedPIDList.append(pid);
    }
    accept();
}

void TFormOBDLookupTable::ToggleHighlightedRows()
{
    for (int r = 0; r < FList->rowCount(); ++r) {
        QTableWidgetItem* first = FList->item(r, 0);
        if (!first)
            continue;
        bool highlighted = false;
        // One selected cell is enough for the row to count, and the loop stops there.
        for (int c = 0; c < FList->columnCount() && !highlighted; ++c)
            highlighted = FList->item(r, c) && FList->item(r, c)->isSelected();
        // Each row flips by itself. With one checked and one unchecked row highlighted, the two
        // swap their states instead of both becoming checked.
        if (highlighted)
            first->setCheckState(first->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void TFormOBDLookupTable::OpenReferencePage()
{
    qz::desktopServices().openUrl(QUrl(ReferencePageUrl()));
}

bool TFormOBDLookupTable::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the handling of the double click. Other events of the label, single
    // clicks included, go on to the base class.
    if (watched == FLink && event->type() == QEvent::MouseButtonDblClick) {
        qz::guarded(QStringLiteral("TFormOBDLookupTable"), [this] { OpenReferencePage(); });
        return true;
    }
    return TLocalizedFormOf<QDialog>::eventFilter(watched, event);
}
