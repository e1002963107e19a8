#pragma once

// The line store of the console control, without a window: coloured lines with their prompts, and
// the wrap arithmetic that maps them to screen rows. The store keeps the row counts of all lines
// as running sums, so that finding the rows of the window (which always shows the end) costs the
// visible rows, not the number of lines: a session with a hundred thousand lines types as fast as
// an empty one.
//
// Two counts: the rows a line occupies for counting are n div W + 1 (n: characters of prompt and
// text, W: the wrap width), while a fetched line is given ceil(n / W) rows (1 when empty). A line
// of exactly W characters therefore counts two rows but shows one; the counted sum decides where
// the view starts, the fetched rows what stands in it.

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

// Font style set of a line.
enum TConsoleFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TConsoleFontStyles = int;

struct TConsoleLine {
    QColor Color = QColor(0, 0, 0);
    TConsoleFontStyles Style = 0;
    bool IsPromptLine = false;
    QString Prompt;
    QString Text;
};

class TConsoleLines {
public:
    TConsoleLines();

    int Count() const { return int(m_lines.size()); }
    const TConsoleLine& Line(int index) const { return m_lines[size_t(index)]; }
    // The last line, nullptr when there is none.
    const TConsoleLine* Last() const { return m_lines.empty() ? nullptr : &m_lines.back(); }

    void Append(TConsoleLine line);
    void Clear();
    // Replaces the last line (appends when there is none).
    void SetLast(TConsoleLine line);
    void SetLastText(const QString& text);

    // The prompt followed by the text.
    QString GetFullLineText(int index) const;
    // True for an existing line that is not a prompt line and has an empty text.
    static bool IsEmptyLine(const TConsoleLine* line) { return line && !line->IsPromptLine && line->Text.isEmpty(); }
    static int LogicalToWrappedLineIndex(int) { return 0; }

    // Characters per row (at least 1). A change recounts every line once.
    int WrapWidth() const { return m_width; }
    void SetWrapWidth(int w);

    // Sum of n div W + 1 over all lines.
    int WrappedLineCount() const { return m_counted; }
    // Sum of the fetched rows, ceil(n / W) or 1 for an empty line.
    int FetchedRowCount() const { return m_fetched; }
    // The text of fetched row `row` (0-based) and its line's colour and style, which are also
    // kept in CurrWrappedTextColor and CurrWrappedFontStyles. A row beyond the fetched rows is
    // empty. Costs the distance of the row from the end.
    QString GetWrappedLine(int row);

    // Colour and style of new lines.
    QColor CurrTextColor = QColor(0, 0, 0);
    TConsoleFontStyles CurrFontStyles = 0;
    // Of the line of the row fetched last.
    QColor CurrWrappedTextColor;
    TConsoleFontStyles CurrWrappedFontStyles = 0;

private:
    int counted(const TConsoleLine& l) const;
    int fetched(const TConsoleLine& l) const;
    void add(const TConsoleLine& l, int sign);

    std::vector<TConsoleLine> m_lines;
    int m_width = 80;
    int m_counted = 0;
    int m_fetched = 0;
};

namespace qz::console {

// Where the caret stands: its 1-based row among the counted rows and its 1-based column, for a
// current line of prompt length p and full length n, a caret column (1-based, within the text)
// and the wrap width W.
struct CaretCell {
    int row = 1;
    int column = 1;
};
CaretCell caretCell(int wrappedLineCount, int promptLength, int fullLength, int caretX, int width);

// The first row of the view (1-based): the view always shows the end.
inline int topLine(int wrappedLineCount, int linesInWindow)
{
    const int t = wrappedLineCount - linesInWindow + 2;
    return t < 1 ? 1 : t;
}

} // namespace qz::console
