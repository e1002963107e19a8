#pragma once

// The sample table: the samples of chosen channels side by side, one row per sample index up to
// the longest channel, the x value of each sample shown as its index, its x value or its absolute
// time. One window for the whole program, created on first use (FrmTable).
//
// The table is lazy: a cell is computed when it is painted, and the grid holds only the rows that
// fit the window (a scroll bar of its own walks the sample indexes), so a channel of ten million
// samples costs nothing until its rows are shown. The table follows its channels: a channel that
// is freed while listed leaves the table.

#include "qz/qzData/qzVarList.h"

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QScrollBar;
class QTableView;
class TqzChannelBase;

enum EXValueViewType { xvtIndex = 0, xvtXVal = 1, xvtTimeDate = 2 };

// The cells of the listed channels; rows [First, First + WindowRows) of the samples are shown.
class TSampleTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSampleTableModel(QObject* parent = nullptr);

    void setChannels(std::vector<TqzChannelBase*> channels, EXValueViewType type);
    EXValueViewType viewType() const { return m_type; }
    int64_t totalRows() const { return m_total; }
    int64_t first() const { return m_first; }
    void setFirst(int64_t first);
    void setWindowRows(int rows);
    int windowRows() const { return m_window; }

    // The value of a cell of the whole table (sample row, not window row); invalid for an empty
    // cell. Numbers of the x-value view of x/y channels and the index view are numbers, the
    // others texts.
    QVariant cell(int64_t row, int column) const;
    // The same cell as a workbook takes it: y values and x values as doubles (texts of a text
    // channel as texts), the index as an integer and the time view as a UTC date-time to the
    // millisecond.
    QVariant exportCell(int64_t row, int column) const;
    QString caption(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TqzChannelBase*> m_channels; // not owned; the table keeps them current
    EXValueViewType m_type = xvtIndex;
    int64_t m_total = 0;
    int64_t m_first = 0;
    int m_window = 64;
};

class TFrmTable : public QWidget {
    Q_OBJECT
public:
    explicit TFrmTable(QWidget* parent = nullptr);
    ~TFrmTable() override;

    bool IsVisible() const { return isVisible(); }
    // Null does nothing; a listed channel is not added again; the grid is not refilled.
    void Add(TqzChannelBase* Channel);
    void ClearAll();
    void ShowTable(EXValueViewType ViewType);
    EXValueViewType XValueViewType() const { return FXValueViewType; }
    void SetXValueViewType(EXValueViewType Value);
    // "Nach Excel exportieren" without the dialog.
    void ExportToFile(const QString& FileName);
    void ExportCommand();

    int ChannelCount() const;
    const TqzVarList& Channels() const;
    TSampleTableModel& Model() { return *FModel; }
    QTableView& Grid() { return *FGrid; }
    QScrollBar& RowScrollBar() { return *FScroll; }
    QString StatusText(int Panel) const;
    QAction* Action(const QString& Key) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ChannelList;
    void refill();
    void updateStatus();
    void updateButtons();
    void updateWindow();
    void channelLeft();
    void focusRowChanged();

    std::unique_ptr<ChannelList> FChannels;
    TSampleTableModel* FModel = nullptr; // children of the form
    QTableView* FGrid = nullptr;
    QScrollBar* FScroll = nullptr;
    QLabel* FStatus0 = nullptr;
    QLabel* FStatus1 = nullptr;
    EXValueViewType FXValueViewType = xvtIndex;
    bool FClearing = false;
};

// The program's table, created on first use.
TFrmTable* FrmTable();
// Lists the channel, fills the table in the x-value view and brings it up.
void ShowChannelInTable(TqzChannelBase* Channel);

namespace qz {
// The table when it exists, without creating it.
TFrmTable* FrmTableIfAny();
// Program end (and tests): frees the table; a later FrmTable() creates a new one.
void freeFrmTable();
} // namespace qz
