#pragma once

// The check behind the checker's window: one DBC file through the parser library in checked mode.
// The parser's diagnostics are collected in the result, never written to the process's standard
// error, so that a check cannot disturb or be disturbed by other output of the program.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace grelnut {

struct DbcCheckResult {
    bool ok = false;
    // What a user gets when saving the log: every diagnostic of the parser ("line 3, column 12:
    // ..."), and on failure the lines "Error: invalid DBC file '<path>'" and "Parsing error:
    // <first error>". UTF-8, one line each, ended by a line feed.
    QByteArray log;
    // The parser's errors in the order found ("line 3, column 12: ..."), or the reason the file
    // could not be read: what the failure box shows first.
    QStringList reasons;
};

// Reads the whole file and parses it. A file that cannot be read is a failure whose log says so.
DbcCheckResult checkDbc(const QString& path);

} // namespace grelnut
