/*
 * Stores console lines and turns them into wrapped rows, with two running row sums kept beside the
 * list. Changes to a single line pass through add(), which books its rows in or out at the current
 * width, while Clear and SetWrapWidth restart the sums from zero. GetWrappedLine depends on the
 * fetched sum matching the list exactly, because it counts rows back from the end.
 */
#include "qz/qzDevices/gui/qzConsoleLines.h"

#include <algorithm>

TConsoleLines::TConsoleLines() = default;

int TConsoleLines::counted(const TConsoleLine& l) const
{
    const int n = int(l.Prompt.size() + l.Text.size());
    return n / m_width + 1;
}

int TConsoleLines::fetched(const TConsoleLine& l) const
{
    const int n = int(l.Prompt.size() + l.Text.size());
    return n == 0 ? 1 : (n + m_width - 1) / m_width;
}

void TConsoleLines::add(const TConsoleLine& l, int sign)
{
    m_counted += sign * counted(l);
    m_fetched += sign * fetched(l);
}

void TConsoleLines::Append(TConsoleLine line)
{
    // Booked before the move, since the moved-from line no longer has its text.
    add(line, +1);
    m_lines.push_back(std::move(line));
}

void TConsoleLines::Clear()
{
    m_lines.clear();
    m_counted = 0;
    m_fetched = 0;
}

void TConsoleLines::SetLast(TConsoleLine line)
{
    if (m_lines.empty()) {
        Append(std::move(line));
        return;
    }
    // The old text must be subtracted while it is still in place; afterwards its row count is
    // lost.
    add(m_lines.back(), -1);
    m_lines.back() = std::move(line);
    add(m_lines.back(), +1);
}

void TConsoleLines::SetLastText(const QString& text)
{
    if (m_lines.empty())
        return;
    add(m_lines.back(), -1);
    m_lines.back().Text = text;
    add(m_lines.back(), +1);
}

QString TConsoleLines::GetFullLineText(int index) const
{
    const TConsoleLine& l = m_lines[size_t(index)];
    return l.Prompt + l.Text;
}

void TConsoleLines::SetWrapWidth(int w)
{
    // The width is a divisor in both counts, so zero must not get through.
    w = std::max(1, w);
    if (w == m_width)
        return;
    m_width = w;
    m_counted = 0;
    m_fetched = 0;
    for (const TConsoleLine& l : m_lines)
        add(l, +1);
}

QString TConsoleLines::GetWrappedLine(int row)
{
    if (row < 0 || row >= m_fetched || m_lines.empty())
        return {};
    // Walk back from the end: the view shows the last rows, so this costs the visible rows.
    int fromEnd = m_fetched - 1 - row; // 0: the very last fetched row
    for (size_t i = m_lines.size(); i-- > 0;) {
        const TConsoleLine& l = m_lines[i];
        const int rows = fetched(l);
        if (fromEnd < rows) {
            // A line of 200 characters at width 80 has three rows; fromEnd 0 gives r = 2, and
            // mid(160, 80) returns the remaining 40 characters.
            const int r = rows - 1 - fromEnd; // row within the line
            CurrWrappedTextColor = l.Color;
            CurrWrappedFontStyles = l.Style;
            return (l.Prompt + l.Text).mid(qsizetype(r) * m_width, m_width);
        }
        fromEnd -= rows;
    }
    return {};
}

namespace qz::console {

CaretCell caretCell(int wrappedLineCount, int promptLength, int fullLength, int caretX, int width)
{
    width = std::max(1, width);
    CaretCell c;
    // Subtracting fullLength / width goes back to the current line's first row. With prompt 5,
    // full length 80 and width 80, caretX 75 gives the row before the last at column 80, caretX 76
    // the last row at column 1.
    c.row = wrappedLineCount + (promptLength + caretX - 1) / width - fullLength / width;
    const int col = (promptLength + caretX) % width;
    c.column = col == 0 ? width : col;
    return c;
}

} // namespace qz::console
