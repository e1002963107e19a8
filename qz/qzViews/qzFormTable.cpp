/*
 * Shows the samples of several channels side by side in a table window and exports them to a
 * spreadsheet. The model offers the grid only as many rows as fit; m_first is the sample in its
 * top row, and an external scroll bar moves it. The window keeps a non-owning channel list: when a
 * channel leaves, refill hands the model the remaining ones and updateWindow adjusts row count and
 * scroll range. ShowTable does the same after channels were added. One process-wide window is made
 * on first use and kept until freeFrmTable.
 */
#include "qz/qzViews/qzFormTable.h"

#include "qz/qzViews/vrkCurveViewExport.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzChannels.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// --- model -----------------------------------------------------------------------------------

TSampleTableModel::TSampleTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// The pointers are borrowed, so the owner of the model has to call this again as soon as a channel
// is freed.
void TSampleTableModel::setChannels(std::vector<TqzChannelBase*> channels, EXValueViewType type)
{
    beginResetModel();
    m_channels = std::move(channels);
    m_type = type;
    m_total = 0;
    // The longest channel sets the row count: lengths of 100 and 250 give 250. A channel that is
    // not a TqzChannelTuple adds no rows but still has its two columns.
    for (TqzChannelBase* ch : m_channels) {
        if (auto* t = qobject_cast<TqzChannelTuple*>(ch))
            m_total = std::max(m_total, t->Count());
    }
    // Keeps the last window full where possible: 250 rows and a window of 20 allow a first row of
    // at most 230. With no rows it is 0.
    m_first = std::clamp<int64_t>(m_first, 0, std::max<int64_t>(0, m_total - m_window));
    endResetModel();
}

// Thanks to the clamp the row count is the same for every position, namely the smaller of window
// and total. Reporting changed data is therefore enough, and the grid keeps its selection and
// current row, which a reset would drop.
void TSampleTableModel::setFirst(int64_t first)
{
    first = std::clamp<int64_t>(first, 0, std::max<int64_t>(0, m_total - m_window));
    if (first == m_first)
        return;
    m_first = first;
    const int rows = rowCount();
    if (rows > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
        // The row header shows sample numbers, which move along with the data.
        Q_EMIT headerDataChanged(Qt::Vertical, 0, rows - 1);
    }
}

void TSampleTableModel::setWindowRows(int rows)
{
    rows = std::max(rows, 1);
    if (rows == m_window)
        return;
    beginResetModel();
    m_window = rows;
    // A larger window can pull the position back: with 250 rows and first at 230, growing from 20
    // to 30 rows gives 220.
    m_first = std::clamp<int64_t>(m_first, 0, std::max<int64_t>(0, m_total - m_window));
    endResetModel();
}

int TSampleTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(std::min<int64_t>(m_window, m_total - m_first));
}

// Each channel has two columns, X at the even index and Y at the odd one after it.
int TSampleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(2 * m_channels.size());
}

// Column 4 is the X of the third channel and column 5 its Y. The column has to be below
// columnCount(), as it is not checked here.
QString TSampleTableModel::caption(int column) const
{
    const TqzChannelBase* ch = m_channels[size_t(column / 2)];
    return column % 2 == 0 ? qz::Format(QStringLiteral("%s.X [%s]"), ch->Name(), ch->xUnit())
                           : qz::Format(QStringLiteral("%s.Y [%s]"), ch->Name(), ch->YUnit());
}

// The display value of a cell. The row is a sample index in the whole recording, not a row of the
// window; rows past the end of a shorter channel stay blank.
QVariant TSampleTableModel::cell(int64_t row, int column) const
{
    if (column < 0 || size_t(column / 2) >= m_channels.size())
        return {};
    TqzChannelBase* ch = m_channels[size_t(column / 2)];
    auto* xy = qobject_cast<TqzChannelXY*>(ch);
    auto* simple = qobject_cast<TqzChannelSimple*>(ch);
    auto* strings = qobject_cast<TqzChannelStrings*>(ch);
    if (!xy && !simple && !strings)
        return {};
    // The cast is unchecked and relies on the three kinds tested above all being tuples.
    const auto* tuple = static_cast<TqzChannelTuple*>(ch);
    if (row < 0 || row >= tuple->Count())
        return {};
    if (column % 2 == 1) {
        if (strings)
            return strings->DataStrings().value(int(row));
        return qz::FloatToStr(tuple->GetValueY(row));
    }
    const double x = strings ? strings->GetOffsetX(row) : tuple->GetValueX(row);
    switch (m_type) {
    case xvtIndex:
        return QVariant(qlonglong(row));
    case xvtXVal:
        // An XY channel hands out the number and leaves its formatting to the grid; the other
        // kinds give finished text.
        if (xy)
            return QVariant(x);
        return qz::FloatToStr(x);
    case xvtTimeDate: {
        // Whole milliseconds after the trigger, cut toward zero, on the trigger's exact instant.
        const int64_t ms = static_cast<int64_t>(std::trunc(x * 1000.0));
        // The trigger to the nearest millisecond, as its date-time text shows it.
        const int64_t ns = ch->TriggerTimeNs() + 500000;
        // Division cuts toward zero, so a negative remainder needs one less to round down: -1 ns
        // gives 0 and is corrected to -1 ms.
        int64_t trigMs = ns / 1000000;
        if (ns % 1000000 < 0)
            --trigMs;
        return QDateTime::fromMSecsSinceEpoch(trigMs + ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }
    }
    return {};
}

// The counterpart of cell for the export: numbers and times stay typed instead of becoming text.
// Times are also rounded differently. With the trigger at 0 and x = 0.0019 s, cell cuts to 1 ms,
// while here the sum is rounded once, to 2 ms.
QVariant TSampleTableModel::exportCell(int64_t row, int column) const
{
    if (column < 0 || size_t(column / 2) >= m_channels.size())
        return {};
    TqzChannelBase* ch = m_channels[size_t(column / 2)];
    auto* strings = qobject_cast<TqzChannelStrings*>(ch);
    if (!qobject_cast<TqzChannelXY*>(ch) && !qobject_cast<TqzChannelSimple*>(ch) && !strings)
        return {};
    const auto* tuple = static_cast<TqzChannelTuple*>(ch);
    if (row < 0 || row >= tuple->Count())
        return {};
    if (column % 2 == 1) {
        if (strings)
            return strings->DataStrings().value(int(row));
        return QVariant(tuple->GetValueY(row));
    }
    const double x = strings ? strings->GetOffsetX(row) : tuple->GetValueX(row);
    switch (m_type) {
    case xvtIndex:
        return QVariant(qlonglong(row));
    case xvtXVal:
        return QVariant(x);
    case xvtTimeDate: {
        // The sample's instant to the nearest millisecond.
        if (!std::isfinite(x) || std::fabs(x) > 1e12)
            return QVariant(x);
        const int64_t ns = ch->TriggerTimeNs() + std::llround(x * 1e9) + 500000;
        int64_t ms = ns / 1000000;
        if (ns % 1000000 < 0)
            --ms;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    }
    return {};
}

QVariant TSampleTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The grid counts rows from the top of the window; adding m_first makes the sample index of
    // it.
    if (role == Qt::DisplayRole)
        return cell(m_first + index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TSampleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columnCount() ? caption(section) : QVariant();
    // Counted from 1: the top row of a window that starts at sample index 230 is labelled 231.
    return QString::number(m_first + section + 1);
}

// --- window ----------------------------------------------------------------------------------

// The listed channels. The list does not own them; a channel that is freed leaves every list
// that holds it, and this one then refills the table.
class TFrmTable::ChannelList : public TqzVarList {
public:
    // Called after each removal; empty while nobody listens.
    std::function<void()> OnLeave;

protected:
    void Notify(TqzVariableBase* Item, bool Added) override
    {
        TqzVarList::Notify(Item, Added);
        if (!Added && OnLeave)
            OnLeave();
    }
};

// Builds the window, with the model set on the grid before the connections that use its selection
// model. The list's callback is attached only once model, grid, scroll bar and labels exist, since
// channelLeft uses all of them.
TFrmTable::TFrmTable(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , FChannels(std::make_unique<ChannelList>())
{
    setObjectName(QStringLiteral("FrmTable"));
    setWindowTitle(qz::_("Tabellen - Ansicht"));
    resize(852, 579);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(QStringLiteral("tbTable"), this);
    bar->setObjectName(QStringLiteral("tbTable"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);

    auto* menu = new QMenu(qz::_("Anzeige X-Werte"), this);
    menu->menuAction()->setObjectName(QStringLiteral("actXValues"));
    auto* group = new QActionGroup(this);
    const struct {
        const char* key;
        QString text;
        EXValueViewType type;
    } views[] = { { "actIndex", qz::_("Index"), xvtIndex }, { "actXVal", qz::_("X-Werte"), xvtXVal },
        { "actTime", qz::_("Zeit"), xvtTimeDate } };
    for (const auto& v : views) {
        QAction* a = menu->addAction(v.text);
        a->setObjectName(QString::fromLatin1(v.key));
        a->setCheckable(true);
        group->addAction(a);
        // A copy, because the lambda outlives the loop and its variable v.
        const EXValueViewType type = v.type;
        // Connected to triggered, which setChecked does not emit; updateButtons can therefore set
        // the check marks without switching the view again.
        connect(a, &QAction::triggered, this,
            [this, type] { qz::guarded(QStringLiteral("Table.View"), [&] { SetXValueViewType(type); }); });
    }
    bar->addAction(menu->menuAction());
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(menu->menuAction())))
        b->setPopupMode(QToolButton::InstantPopup);
    QAction* exp = bar->addAction(qz::_("Nach Excel exportieren"));
    exp->setObjectName(QStringLiteral("actExport"));
    connect(exp, &QAction::triggered, this,
        [this] { qz::guarded(QStringLiteral("Table.Export"), [this] { ExportCommand(); }); });
    QAction* clear = bar->addAction(qz::_("Angezeigte Signale entfernen"));
    clear->setObjectName(QStringLiteral("actClear"));
    connect(clear, &QAction::triggered, this, [this] { ClearAll(); });

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    FModel = new TSampleTableModel(this);
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("tlChnSamples"));
    FGrid->setModel(FModel);
    // The grid only knows the rows of the window, so its own bar could not show the position in
    // the recording; FScroll does.
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSortingEnabled(false);
    FGrid->setWordWrap(false);
    FGrid->horizontalHeader()->setSectionsMovable(false);
    // Columns fit their captions and the rows of the window (never more rows than fit), the
    // last one takes what is left.
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed height for all rows is what lets updateWindow work out how many fit.
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Wheel and resize events arrive at the viewport, key presses at the grid itself, so both are
    // watched.
    FGrid->viewport()->installEventFilter(this);
    FGrid->installEventFilter(this);
    row->addWidget(FGrid, 1);
    FScroll = new QScrollBar(Qt::Vertical, this);
    FScroll->setObjectName(QStringLiteral("sbRows"));
    row->addWidget(FScroll);
    layout->addLayout(row, 1);
    connect(FScroll, &QScrollBar::valueChanged, this, [this](int v) { FModel->setFirst(v); });
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { focusRowChanged(); });

    auto* status = new QStatusBar(this);
    FStatus0 = new QLabel(status);
    FStatus0->setFixedWidth(250);
    FStatus1 = new QLabel(status);
    FStatus1->setMinimumWidth(50);
    status->addWidget(FStatus0);
    status->addWidget(FStatus1);
    layout->addWidget(status);

    FChannels->OnLeave = [this] { channelLeft(); };
    updateButtons();
    updateStatus();
    updateWindow();
}

TFrmTable::~TFrmTable()
{
    // The list is destroyed after this body, when the child widgets must no longer be refilled; a
    // removal reported then finds no callback.
    FChannels->OnLeave = nullptr;
}

int TFrmTable::ChannelCount() const
{
    return FChannels->Count();
}

const TqzVarList& TFrmTable::Channels() const
{
    return *FChannels;
}

// Finds the action by its object name, for example "actExport"; null when no action has it.
QAction* TFrmTable::Action(const QString& Key) const
{
    return findChild<QAction*>(Key);
}

QString TFrmTable::StatusText(int Panel) const
{
    return Panel == 0 ? FStatus0->text() : FStatus1->text();
}

// Null and channels already listed are ignored. The new column appears only with the next refill,
// for example through ShowTable.
void TFrmTable::Add(TqzChannelBase* Channel)
{
    if (Channel && !FChannels->Contains(Channel))
        FChannels->Add(Channel);
}

void TFrmTable::ClearAll()
{
    // Keeps channelLeft from refilling the table once per removed channel; the model is emptied in
    // one go below.
    FClearing = true;
    FChannels->Clear();
    FClearing = false;
    FModel->setChannels({}, FXValueViewType);
    updateWindow();
}

// The order of the list becomes the order of the columns; entries that are not channels are
// skipped.
void TFrmTable::refill()
{
    std::vector<TqzChannelBase*> list;
    for (TqzVariableBase* v : *FChannels) {
        if (auto* ch = qobject_cast<TqzChannelBase*>(v))
            list.push_back(ch);
    }
    FModel->setChannels(std::move(list), FXValueViewType);
    updateWindow();
}

// Runs when a single channel leaves, possibly because it is being freed: the model has to drop its
// pointer before the grid next asks for a cell.
void TFrmTable::channelLeft()
{
    if (FClearing)
        return;
    refill();
    updateStatus();
}

void TFrmTable::ShowTable(EXValueViewType ViewType)
{
    // Set before refill, which passes it on to the model.
    FXValueViewType = ViewType;
    refill();
    updateButtons();
    updateStatus();
    show();
    raise();
}

void TFrmTable::SetXValueViewType(EXValueViewType Value)
{
    // With channels listed, a changed type refills the table and brings the window to the front;
    // otherwise the type is only remembered for the next ShowTable.
    if (FChannels->Count() > 0 && Value != FXValueViewType)
        ShowTable(Value);
    FXValueViewType = Value;
    updateButtons();
    updateStatus();
}

void TFrmTable::updateButtons()
{
    // The order has to follow the values of EXValueViewType from 0 on, and the names have to be
    // those given in the constructor.
    const char* keys[] = { "actIndex", "actXVal", "actTime" };
    for (int i = 0; i < 3; ++i)
        Action(QString::fromLatin1(keys[i]))->setChecked(i == int(FXValueViewType));
}

void TFrmTable::updateStatus()
{
    FStatus0->setText(qz::Format(qz::_("Max. Zeilen: %d | Signalanzahl: %d"), FModel->totalRows(), FChannels->Count()));
}

void TFrmTable::focusRowChanged()
{
    const QModelIndex cur = FGrid->currentIndex();
    if (!cur.isValid())
        return;
    // The same number as in the row header: window position plus row, counted from 1.
    FStatus1->setText(qz::Format(qz::_("Zeilen-Index: %d"), FModel->first() + cur.row() + 1));
}

// Fits the model's window and the scroll bar to the height of the grid. It has to run after every
// change of the total row count or the size.
void TFrmTable::updateWindow()
{
    const int rowHeight = std::max(1, FGrid->verticalHeader()->defaultSectionSize());
    // One more than the full rows, to cover the partly visible one: a height of 400 with rows of
    // 22 gives 18 + 1 = 19.
    const int rows = std::max(1, FGrid->viewport()->height() / rowHeight + 1);
    FModel->setWindowRows(rows);
    const int64_t maxFirst = std::max<int64_t>(0, FModel->totalRows() - rows);
    // The scroll bar works with int, so larger positions are capped.
    FScroll->setRange(0, int(std::min<int64_t>(maxFirst, INT32_MAX)));
    // One row less than the window, so that a page shares a row with the one before.
    FScroll->setPageStep(std::max(1, rows - 1));
    // Read after setWindowRows, which may have moved the position.
    FScroll->setValue(int(std::min<int64_t>(FModel->first(), INT32_MAX)));
}

void TFrmTable::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    updateWindow();
}

bool TFrmTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGrid->viewport() && event->type() == QEvent::Resize)
        updateWindow(); // the rows that fit follow the grid's height
    if (watched == FGrid->viewport() && event->type() == QEvent::Wheel) {
        // A usual wheel notch reports 120 and so moves three rows; turning it up gives a positive
        // value and lowers the position.
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 40;
        FScroll->setValue(FScroll->value() - steps);
        // The event ends here, so the grid does not scroll its own few rows as well.
        return true;
    }
    if (watched == FGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex cur = FGrid->currentIndex();
        const int last = FModel->rowCount() - 1;
        // Down scrolls by one only when the current row is the last of the window; the current row
        // stays there while the samples move under it. Anywhere else the grid moves the row
        // itself. The scroll bar stops at the end of its range.
        if (key == Qt::Key_PageDown || (key == Qt::Key_Down && cur.isValid() && cur.row() >= last)) {
            FScroll->setValue(FScroll->value() + (key == Qt::Key_Down ? 1 : FScroll->pageStep()));
            return true;
        }
        if (key == Qt::Key_PageUp || (key == Qt::Key_Up && cur.isValid() && cur.row() == 0)) {
            FScroll->setValue(FScroll->value() - (key == Qt::Key_Up ? 1 : FScroll->pageStep()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Writes all samples of all listed channels, not just the visible window. Cells are fetched one at
// a time through the callback, and errors pass on to the caller.
void TFrmTable::ExportToFile(const QString& FileName)
{
    QStringList captions;
    for (int c = 0; c < FModel->columnCount(); ++c)
        captions << FModel->caption(c);
    qz::curveview::SaveSheet(FileName, captions, FModel->totalRows(),
        [this](int64_t row, int column) { return FModel->exportCell(row, column); });
}

void TFrmTable::ExportCommand()
{
    // The dialog opens in the data folder, where the recorded files are, not the working folder.
    const QString file = qz::prompts().saveFileName(this, {},
        QDir(GlobalSettings()->Paths()->DataDir()).filePath(QStringLiteral("*.xlsx")),
        qz::_("Excel-Format") + QStringLiteral(" (*.xlsx)"));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    QString path = file;
    // Case does not matter: "a.XLSX" stays as it is, "a" becomes "a.xlsx".
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    try {
        ExportToFile(path);
    } catch (const std::exception& e) {
        qz::prompts().error(this, qz::exceptionMessage(e));
    }
}

// --- the process-wide table ------------------------------------------------------------------

namespace {
// The single owner of the process-wide window, shared by the functions below; empty until FrmTable
// fills it.
std::unique_ptr<TFrmTable>& tableSlot()
{
    static std::unique_ptr<TFrmTable> table;
    return table;
}
} // namespace

// Creates the window on the first call, and again on the first call after freeFrmTable.
TFrmTable* FrmTable()
{
    std::unique_ptr<TFrmTable>& t = tableSlot();
    if (!t)
        t = std::make_unique<TFrmTable>();
    return t.get();
}

// Adds the channel to those already listed and switches to the X value view, whichever was chosen
// before.
void ShowChannelInTable(TqzChannelBase* Channel)
{
    TFrmTable* t = FrmTable();
    t->Add(Channel);
    t->ShowTable(xvtXVal);
    t->activateWindow();
}

namespace qz {
// Never creates the window, so it suits callers that only want to update an open one.
TFrmTable* FrmTableIfAny()
{
    return tableSlot().get();
}

// Has to run while the QApplication still exists, because a widget must not outlive it; the static
// slot itself is cleared only at the end of the process.
void freeFrmTable()
{
    tableSlot().reset();
}
} // namespace qz
