#pragma once

// What the SCPI console and the I/O-module console do alike: a log message as a coloured console
// line, the "__DEBUG" switch of the internal log output, the exit words, the command history and
// the console's whole text.

#include "base/qzLog.h"

#include <QString>
#include <QStringList>

class TConsole;

namespace qz::devgui {

// Writes a log message with its level's caption and colour.
void writeLogLine(TConsole* console, const QString& s, TqzLogMessageLevel level);

// When `command` is "__DEBUG": switches the listener between warnings only and everything, says so
// on the console and returns true.
bool toggleInternalLog(const QString& command, TConsole* console, TqzLoggerListener* listener);

// Whether `command` is one of the exit words.
bool isExitWord(const QString& command);

// Appends the command unless it repeats the newest one; the history position goes past the end.
void rememberCommand(QStringList& history, int& lastIndex, const QString& command);

// All lines, one per line.
QString consoleText(const TConsole* console);

} // namespace qz::devgui
