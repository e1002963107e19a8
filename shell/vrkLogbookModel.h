#pragma once

// The rows of the logbook: number, level, time stamp (as shown) and text, at most a fixed number
// of them (the oldest leave first), so that memory stays bounded under any burst of messages.
//
// Between BeginUpdate and EndUpdate appended rows wait in a batch (itself bounded) and go into the
// model at EndUpdate with one insertion, so a view repaints once per batch.

#include "base/qzTypes.h"

#include <QAbstractTableModel>

#include <deque>

class TvrkLogbookModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colID = 0, colType = 1, colDate = 2, colText = 3, ColumnCount = 4 };
    // The level as a number (for tests and exports), under Qt::UserRole.
    static constexpr int LevelRole = Qt::UserRole + 1;

    struct Row {
        qint64 Nr = 0;
        int Level = 0;
        TDateTime Time = 0; // local time, as shown
        QString Text;
    };

    explicit TvrkLogbookModel(int maxRows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends a row numbered after the last one; in an update it waits for EndUpdate.
    void Append(int level, TDateTime time, const QString& text);
    void BeginUpdate();
    // Moves the batch into the model: drops the oldest rows beyond the limit, inserts the batch.
    void EndUpdate();
    bool Updating() const { return m_updating > 0; }
    void Clear();

    int MaxRows() const { return m_maxRows; }
    const Row& At(int row) const { return m_rows.at(size_t(row)); }
    // The level's icon and text colour as the list shows them.
    static QVariant LevelIcon(int level);
    static QVariant LevelColor(int level);
    // "dd.mm.yy hh:nn:ss.zzz".
    static QString TimeText(TDateTime t);
    static QString LevelName(int level);

private:
    int m_maxRows;
    int m_updating = 0;
    qint64 m_counter = 0;
    std::deque<Row> m_rows;
    std::deque<Row> m_pending;
};
