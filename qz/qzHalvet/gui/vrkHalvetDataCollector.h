#pragma once

// The channel list of the framework settings page and its background value collector.
//
// THalvetChannelListModel: one row per channel the framework app read last (the channels belong to
// the app), with a check box (the only editable column), name, unit, channel and data type, and
// the last value and time stamp.
//
// THalvetDataCollector polls the last value of every checked channel on its own thread, over a
// connection of its own to the app's port (the app's line client is GUI-thread only, and a poll
// must never interleave with the GUI's exchanges). Each cycle's results go to the GUI thread by a
// queued call; the handler runs only while it is attached, and detaching happens on the GUI
// thread, so a cycle that finishes after the page stopped or destroyed the collector reaches
// nothing. The thread waits for that hand-over (or its end) before the next cycle; the GUI never
// waits on the thread. The collector frees itself when its thread ends. The results pass through a
// mailbox under the collector's std::mutex; the queued call carries nothing of them.

#include "base/qzDateTime.h"
#include "qz/qzHalvet/qzHalvetEnums.h"

#include <QAbstractTableModel>
#include <QThread>
#include <QVariant>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One value of a cycle: the row (index in the channel list model) and what the device answered.
struct THalvetDataCollectorValues {
    THalvetDataCollectorValues() = default;
    THalvetDataCollectorValues(QVariant aValue, int aNode, TDateTime aTimestamp)
        : Node(aNode)
        , Value(std::move(aValue))
        , Timestamp(aTimestamp)
    {
    }
    int Node = -1;
    QVariant Value;
    TDateTime Timestamp = 0;
};
using THalvetDataCollectorValuesList = std::vector<THalvetDataCollectorValues>;
using THalvetNewDataEvent = std::function<void(const THalvetDataCollectorValuesList& aValues)>;

class THalvetChannelListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colCheck, colName, colUnit, colChannelType, colDataType, colValue, colTimestamp, colCount };

    explicit THalvetChannelListModel(QObject* parent = nullptr);

    // Empties the list; then rows are added one by one (ticks cleared, value cells empty).
    void Clear();
    void AddChannel(THalvetChannel* aChannel);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Null outside the list.
    THalvetChannel* Channel(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool aChecked);
    int CheckedCount() const;
    // While locked, the check boxes cannot be changed by the user.
    void SetLocked(bool aLocked);
    bool Locked() const { return FLocked; }
    // Empties the value and time stamp cells of every row.
    void ClearValues();
    // Shows the row's channel as it stands (value or "Keine Werte vorhanden!").
    void UpdateRow(int row);
    // The texts of a cell as shown.
    QString CellText(int row, int column) const;

signals:
    void checkedChanged();

private:
    struct Row {
        THalvetChannel* Channel = nullptr; // the app's, not owned
        bool Checked = false;
        bool ValueShown = false;
    };
    std::vector<Row> FRows;
    bool FLocked = false;
};

class THalvetDataCollector : public QThread {
    Q_OBJECT
public:
    struct Entry {
        int Node = -1;
        QString ChannelName;
    };
    static constexpr int kDefaultInterval = 2000;

    // Suspended until Start; polls the app port at aHost:aPort.
    THalvetDataCollector(const QString& aHost, int aPort, THalvetNewDataEvent aOnNewData);
    ~THalvetDataCollector() override;

    void SetInterval(int ms) { FInterval = ms; }
    int Interval() const { return FInterval; }
    // The rows and their channel names, taken on the GUI thread before Start.
    void SetSelectedNodes(std::vector<Entry> aNodes) { FSelectedNodes = std::move(aNodes); }
    void Start();
    // GUI thread: no later cycle reaches the handler.
    void DetachHandler();
    // Flags the thread to end and wakes it (FTick); it ends after its current cycle.
    void Terminate();

    // Collectors whose threads have not ended yet (for tests and program end).
    static int Running();

protected:
    void run() override;

private:
    struct Link {
        std::mutex Lock;
        std::condition_variable Tick; // FTick: wakes the thread early (Terminate) and after a hand-over
        THalvetNewDataEvent Handler;
        THalvetDataCollectorValuesList Mailbox; // the cycle being handed over
        bool Terminated = false;
        bool Pending = false;
    };
    bool WaitTick();
    void HandOver(THalvetDataCollectorValuesList aValues);
    // GUI thread: takes the cycle out of the mailbox and runs the handler when it is attached.
    void Deliver();

    std::unique_ptr<Link> FLink;
    int FInterval = kDefaultInterval;
    QString FHost;
    int FPort = 0;
    std::vector<Entry> FSelectedNodes;
    THalvetDataCollectorValuesList FCurrentSignalData;
};
