/*
 * Keeps the logbook's messages as table rows, oldest first, and drops the oldest once the row
 * limit is reached. Append() adds a row at once, or parks it in a pending queue while an update is
 * open; the outermost EndUpdate() then moves the queue into the table with one removal and one
 * insertion. Views get text, icon, colour and level through data(), which relies on the static
 * level helpers.
 */
#include "shell/vrkLogbookModel.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QStyle>

#include <algorithm>

// A limit of at least 1 ensures that Append() has a row to remove when the table is full.
TvrkLogbookModel::TvrkLogbookModel(int maxRows, QObject* parent)
    : QAbstractTableModel(parent)
    , m_maxRows(std::max(1, maxRows))
{
}

int TvrkLogbookModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TvrkLogbookModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TvrkLogbookModel::TimeText(TDateTime t)
{
    return qz::FormatDateTime(QStringLiteral("dd.mm.yy hh:nn:ss.zzz"), t);
}

QString TvrkLogbookModel::LevelName(int level)
{
    static const char* const names[]
        = { qz::N_("Fataler Fehler"), qz::N_("Error"), qz::N_("Alarm"), qz::N_("Warning"), qz::N_("Service"),
              qz::N_("Benutzereingabe"), qz::N_("Information"), qz::N_("Debug"), qz::N_("Debug 1"), qz::N_("Debug 2") };
    // A level outside 0 to 9 shows as its number, 12 as "12", which also keeps the array access in
    // range.
    return level >= 0 && level <= 9 ? qz::_(names[level]) : QString::number(level);
}

QVariant TvrkLogbookModel::LevelIcon(int level)
{
    QStyle* style = QApplication::style();
    if (!style)
        return {};
    if (level <= 1)
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    if (level <= 4)
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    if (level <= 6)
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    return style->standardIcon(QStyle::SP_FileDialogContentsView);
}

QVariant TvrkLogbookModel::LevelColor(int level)
{
    if (level <= 1)
        return QColor(Qt::red);
    if (level <= 4)
        return QColor(0x80, 0, 0); // maroon
    if (level >= 7)
        return QColor(Qt::gray);
    // Levels 5 and 6 set no colour, so the view uses its default.
    return {};
}

QVariant TvrkLogbookModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colID:
            return QString::number(r.Nr);
        case colDate:
            return TimeText(r.Time);
        case colText:
            return r.Text;
        // The type column lands here: it has no text and shows its level by icon and tooltip.
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return index.column() == colType ? QVariant(LevelName(r.Level)) : QVariant();
    case Qt::DecorationRole:
        return index.column() == colType ? LevelIcon(r.Level) : QVariant();
    case Qt::ForegroundRole:
        return LevelColor(r.Level);
    case LevelRole:
        return r.Level;
    default:
        return {};
    }
}

QVariant TvrkLogbookModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colID:
        return qz::_("Nr");
    case colType:
        return qz::_("Typ");
    case colDate:
        return qz::_("Zeit");
    default:
        return QString();
    }
}

void TvrkLogbookModel::Append(int level, TDateTime time, const QString& text)
{
    // Numbered before queueing, so numbers follow the order of the calls. A dropped row's number
    // is not reused, and Clear() does not restart the count.
    Row row { ++m_counter, level, time, text };
    if (m_updating > 0) {
        m_pending.push_back(std::move(row));
        // More than the limit could never be shown, so the queue keeps just the newest rows;
        // EndUpdate() relies on this bound.
        if (int(m_pending.size()) > m_maxRows)
            m_pending.pop_front();
        return;
    }
    if (int(m_rows.size()) >= m_maxRows) {
        beginRemoveRows({}, 0, 0);
        m_rows.pop_front();
        endRemoveRows();
    }
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void TvrkLogbookModel::BeginUpdate()
{
    ++m_updating;
}

void TvrkLogbookModel::EndUpdate()
{
    // An EndUpdate() without a matching begin is ignored, and an inner one just lowers the count.
    if (m_updating == 0 || --m_updating > 0 || m_pending.empty())
        return;
    // With a limit of 100, 90 rows and 30 pending, drop is 20: 70 rows stay and the new ones
    // become rows 70 to 99.
    const int drop = int(m_rows.size() + m_pending.size()) - m_maxRows;
    if (drop > 0) {
        const int fromRows = std::min(drop, int(m_rows.size()));
        if (fromRows > 0) {
            beginRemoveRows({}, 0, fromRows - 1);
            m_rows.erase(m_rows.begin(), m_rows.begin() + fromRows);
            endRemoveRows();
        }
    }
    const int first = int(m_rows.size());
    const int last = first + int(m_pending.size()) - 1;
    // The range is announced before the rows move, as Qt's model protocol demands.
    beginInsertRows({}, first, last);
    std::move(m_pending.begin(), m_pending.end(), std::back_inserter(m_rows));
    m_pending.clear();
    endInsertRows();
}

void TvrkLogbookModel::Clear()
{
    // Pending rows go too, but an open update stays open.
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    endResetModel();
}
