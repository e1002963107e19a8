/*
 * Feed cuts each chunk at its line feeds and passes the pieces to TakeLine, which stores, counts
 * or ignores them; FPartial carries the unfinished tail to the next call, so chunks must arrive in
 * order.
 */
#include "qz/qzHalvet/gui/qzCanDumpLines.h"

int TCanDumpLineReader::TakeLine(QStringView line, QStringList& frames)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty())
        return 0;
    if (t.front() == QLatin1Char('(')) {
        frames.append(t.toString());
        return 0;
    }
    return t.contains(QLatin1String("Network is down")) ? 1 : 0;
}

int TCanDumpLineReader::Feed(QStringView chunk, QStringList& frames)
{
    int down = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = chunk.indexOf(QLatin1Char('\n'), start);
        if (nl < 0)
            break;
        const QStringView piece = chunk.mid(start, nl - start);
        if (FPartial.isEmpty()) {
            down += TakeLine(piece, frames);
        } else {
            FPartial.append(piece);
            down += TakeLine(FPartial, frames);
            FPartial.clear();
        }
        start = nl + 1;
    }
    // The chunk "(1) a\n(2" leaves "(2" here, which a following ") b\n" completes to "(2) b".
    FPartial.append(chunk.mid(start));
    if (FPartial.size() > MaxPartialLine)
        FPartial.clear();
    return down;
}
