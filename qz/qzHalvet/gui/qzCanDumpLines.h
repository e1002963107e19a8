#pragma once

// The line reader of the CAN frame capture: splits the shell output of the dump tool into lines,
// keeping a partial last line for the next chunk, so each dump line is one entry and no frame is
// lost or split at a chunk boundary. A dump line starts with its time stamp in parentheses; other
// lines (the shell prompt, the echo of the command) are passed over, and a line that says "Network
// is down" is reported. No widgets: the capture and the fuzz target use it alike.

#include <QString>
#include <QStringList>

class TCanDumpLineReader {
public:
    // A partial line longer than this is dropped (output without line ends must not grow it
    // without bound).
    static constexpr qsizetype MaxPartialLine = 64 * 1024;

    // Appends the complete dump lines of `chunk` (blanks removed at both ends) to `frames`; the
    // number of complete lines that say "Network is down".
    int Feed(QStringView chunk, QStringList& frames);
    const QString& Partial() const { return FPartial; }
    void Clear() { FPartial.clear(); }

private:
    int TakeLine(QStringView line, QStringList& frames);

    QString FPartial;
};
