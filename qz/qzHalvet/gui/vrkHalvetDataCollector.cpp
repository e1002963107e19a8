/*
 * Lists the channels of a framework app as table rows with tick boxes and polls their last values
 * over the network on a worker thread. The model keeps only pointers to the channels plus two
 * flags per row, so a value cell is read from the channel whenever a view asks for it. The
 * collector loops through waiting, reading and handing over, and shares one mutex and one
 * condition variable with the GUI thread. Values reach the page through the handler, not through
 * the model, which learns of them when UpdateRow is called. Entries and interval are set before
 * Start, since the thread reads them without the lock.
 */
#include "qz/qzHalvet/gui/vrkHalvetDataCollector.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/qzHalvetParser.h"

#include <atomic>
#include <chrono>

namespace {

// Atomic because Start raises it on the caller's thread while run lowers it on the collector's
// own.
std::atomic<int> g_running { 0 };

// Indexed by Column, so texts and enum must keep the same order; the empty first entry stands for
// the check box column.
const char* const kHeaders[] = { "", qz::N_("Name"), qz::N_("Einheit"), qz::N_("Kanaltyp"), qz::N_("Datentyp"),
    qz::N_("Letzter Wert"), qz::N_("Letzter Zeitstempel (UTC)") };

} // namespace

// ---------------------------------------------------------------------------------------------
// Channel list

THalvetChannelListModel::THalvetChannelListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Emits checkedChanged as well, because the ticks vanish with the rows and a displayed count would
// otherwise stay at its old number.
void THalvetChannelListModel::Clear()
{
    beginResetModel();
    FRows.clear();
    endResetModel();
    emit checkedChanged();
}

void THalvetChannelListModel::AddChannel(THalvetChannel* aChannel)
{
    const int n = static_cast<int>(FRows.size());
    beginInsertRows({}, n, n);
    FRows.push_back(Row { aChannel, false, false });
    endInsertRows();
}

int THalvetChannelListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int THalvetChannelListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

// A value cell has three states: empty until UpdateRow has marked the row, then the channel's
// value or time, or the "no values" text in both columns while the channel's time stamp is 0.
QString THalvetChannelListModel::CellText(int row, int column) const
{
    const THalvetChannel* ch = Channel(row);
    if (!ch)
        return {};
    const Row& r = FRows[static_cast<size_t>(row)];
    switch (column) {
    case colName:
        return ch->Name;
    case colUnit:
        return ch->PhysicalUnit;
    case colChannelType:
        return THalvetTypeHelpers::ChannelTypeToStr(static_cast<int>(ch->ChannelType));
    case colDataType:
        return THalvetTypeHelpers::DataTypeToStr(static_cast<int>(ch->DataType));
    case colValue:
    case colTimestamp:
        if (!r.ValueShown)
            return {};
        if (ch->Timestamp > 0)
            return column == colValue ? ch->Value.toString()
                                      : qz::FormatDateTime(QStringLiteral("ddddd tt"), ch->Timestamp);
        return qz::_("Keine Werte vorhanden!");
    default:
        return {};
    }
}

QVariant THalvetChannelListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.column() == colCheck)
        return role == Qt::CheckStateRole
            ? QVariant(FRows[static_cast<size_t>(index.row())].Checked ? Qt::Checked : Qt::Unchecked)
            : QVariant();
    if (role == Qt::DisplayRole)
        return CellText(index.row(), index.column());
    return {};
}

bool THalvetChannelListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != colCheck || role != Qt::CheckStateRole || FLocked)
        return false;
    // Qt::Checked is 2, so a partial state (1) or a plain true, which converts to 1, unticks the
    // row.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags THalvetChannelListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == colCheck && !FLocked)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant THalvetChannelListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= colCount)
        return {};
    return section == colCheck ? QString() : qz::_(kHeaders[section]);
}

THalvetChannel* THalvetChannelListModel::Channel(int row) const
{
    return row >= 0 && row < rowCount() ? FRows[static_cast<size_t>(row)].Channel : nullptr;
}

bool THalvetChannelListModel::Checked(int row) const
{
    return row >= 0 && row < rowCount() && FRows[static_cast<size_t>(row)].Checked;
}

// Works on a locked list too, since the lock is tested only in setData and flags. An unchanged
// state emits nothing, which keeps repeated calls from causing needless recounts.
void THalvetChannelListModel::SetChecked(int row, bool aChecked)
{
    if (row < 0 || row >= rowCount() || FRows[static_cast<size_t>(row)].Checked == aChecked)
        return;
    FRows[static_cast<size_t>(row)].Checked = aChecked;
    emit dataChanged(index(row, colCheck), index(row, colCheck), { Qt::CheckStateRole });
    emit checkedChanged();
}

int THalvetChannelListModel::CheckedCount() const
{
    int n = 0;
    for (const Row& r : FRows)
        n += r.Checked ? 1 : 0;
    return n;
}

void THalvetChannelListModel::SetLocked(bool aLocked)
{
    if (FLocked == aLocked)
        return;
    FLocked = aLocked;
    // Views learn of changed flags only through dataChanged, so the whole check column is
    // reported. An empty list has no valid last index and is left out.
    if (!FRows.empty())
        emit dataChanged(index(0, colCheck), index(rowCount() - 1, colCheck));
}

// Only hides the cells; the channels keep their values, and UpdateRow brings them back.
void THalvetChannelListModel::ClearValues()
{
    for (Row& r : FRows)
        r.ValueShown = false;
    if (!FRows.empty())
        emit dataChanged(index(0, colValue), index(rowCount() - 1, colTimestamp));
}

// Carries no value itself: the caller first stores the new value in the channel, then calls this
// to show it.
void THalvetChannelListModel::UpdateRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    FRows[static_cast<size_t>(row)].ValueShown = true;
    emit dataChanged(index(row, colName), index(row, colTimestamp));
}

// ---------------------------------------------------------------------------------------------
// Collector

THalvetDataCollector::THalvetDataCollector(const QString& aHost, int aPort, THalvetNewDataEvent aOnNewData)
    : FLink(std::make_unique<Link>())
    , FHost(aHost)
    , FPort(aPort)
{
    FLink->Handler = std::move(aOnNewData);
    // The thread frees itself once it has ended (deleted on the GUI thread, where it lives).
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

THalvetDataCollector::~THalvetDataCollector()
{
    // Deleted only after the thread ended (finished); wait() returns at once then.
    wait();
}

int THalvetDataCollector::Running()
{
    return g_running.load();
}

void THalvetDataCollector::Start()
{
    // Counted before the thread starts, so that even a thread that ends at once finds its own
    // count to take back.
    ++g_running;
    start();
}

void THalvetDataCollector::DetachHandler()
{
    std::lock_guard<std::mutex> lock(FLink->Lock);
    FLink->Handler = nullptr;
}

void THalvetDataCollector::Terminate()
{
    {
        std::lock_guard<std::mutex> lock(FLink->Lock);
        // Set under the lock, so the thread cannot test the flag, miss the change and then fall
        // asleep past the notification.
        FLink->Terminated = true;
    }
    FLink->Tick.notify_all();
}

// Sleeps for one interval. The notification after a hand-over may wake it too, but the predicate
// then is still false and it sleeps on for the rest of the time.
bool THalvetDataCollector::WaitTick()
{
    std::unique_lock<std::mutex> lock(FLink->Lock);
    // True when the interval passed without Terminate.
    return !FLink->Tick.wait_for(lock, std::chrono::milliseconds(FInterval), [this] { return FLink->Terminated; });
}

void THalvetDataCollector::HandOver(THalvetDataCollectorValuesList aValues)
{
    {
        std::lock_guard<std::mutex> lock(FLink->Lock);
        // Without a handler nothing is queued and there is nothing to wait for; the thread goes on
        // to its next tick until Terminate.
        if (FLink->Terminated || !FLink->Handler)
            return;
        FLink->Mailbox = std::move(aValues);
        FLink->Pending = true;
    }
    // The collector object lives on the GUI thread; a call still queued when it is deleted is
    // dropped by Qt.
    QMetaObject::invokeMethod(this, &THalvetDataCollector::Deliver, Qt::QueuedConnection);
    // Wait for the page's handler (or the end) before the next cycle; the GUI never waits here.
    std::unique_lock<std::mutex> lock(FLink->Lock);
    // Terminated must end this wait too: the queued call may never run once the GUI thread is
    // itself waiting for this thread in the destructor.
    FLink->Tick.wait(lock, [this] { return !FLink->Pending || FLink->Terminated; });
}

void THalvetDataCollector::Deliver()
{
    THalvetDataCollectorValuesList values;
    THalvetNewDataEvent handler;
    {
        std::lock_guard<std::mutex> lock(FLink->Lock);
        if (!FLink->Pending)
            return;
        values = std::move(FLink->Mailbox);
        FLink->Mailbox.clear();
        // The handler is copied and then called without the lock, so it may itself call
        // DetachHandler or Terminate; the mutex is not recursive and would deadlock.
        handler = FLink->Handler;
    }
    // Detaching happens on this (the GUI) thread, so the handler cannot go while it runs.
    if (handler)
        handler(values);
    {
        std::lock_guard<std::mutex> lock(FLink->Lock);
        // Cleared only after the handler has returned, which is what holds the thread back from
        // polling faster than the page can take the values.
        FLink->Pending = false;
    }
    FLink->Tick.notify_all();
}

// The first poll comes one interval after the start, since the loop waits before it reads. The
// inner block destroys client and parser before the count falls, so Running() no longer counts a
// collector whose connection is gone.
void THalvetDataCollector::run()
{
    {
        TqzNuvoTCPClient client;
        client.SetIPAdress(FHost);
        client.SetPort(FPort);
        // The time-out follows the interval but stays between 500 ms and the client's default: an
        // interval of 200 gives 500.
        client.SetTimeout(std::max(500, std::min(FInterval, TqzNuvoTCPClient::kDefaultTimeout)));
        std::unique_ptr<THalvetJsonParserBase> parser = THalvetJsonParserFactory::CreateParser(2);
        while (WaitTick()) {
            FCurrentSignalData.clear();
            // A connection that failed or was dropped after a time-out is opened again.
            if (!client.Connected())
                (void)client.Connect();
            for (const Entry& e : FSelectedNodes) {
                {
                    std::lock_guard<std::mutex> lock(FLink->Lock);
                    // Tested before each channel, with the lock released during the exchange, so
                    // Terminate waits for one read at most and not for the rest of the list. After
                    // the break HandOver returns at once and WaitTick ends the loop.
                    if (FLink->Terminated)
                        break;
                }
                QVariant value;
                TDateTime t = 0;
                // A channel that cannot be read is left out, so a cycle may hold fewer values than
                // there are ticked rows, or none; Node tells which row each value belongs to.
                if (HalvetGetLastSignalValue(client, *parser, e.ChannelName, value, t))
                    FCurrentSignalData.emplace_back(value, e.Node, t);
            }
            HandOver(FCurrentSignalData);
        }
    }
    --g_running;
}
