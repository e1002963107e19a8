#pragma once

// The one gateway to the DBC parser library (platform/dbcparser) and to the checker program
// grelnut. A check writes the database to a DBC file of its own in a fresh private temporary
// folder (never a fixed name in the shared temporary folder), hands the path to the library and
// removes the file again.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TDbcFile;

class TqzCanTools {
public:
    TqzCanTools() = delete;

    // Writes the text (each line followed by CR LF, UTF-8 without byte-order mark) and checks it.
    static bool CheckDbcStr(const QString& ADbcConfigStr);
    // Writes the document with its SaveToFile (which fills empty transmitters and receivers with
    // "Vector__XXX") and checks it. `reasons` (when given) receives the library's errors, each
    // with its line and column in the written text.
    static bool CheckDbcText(TDbcFile* DbcObj, QStringList* reasons = nullptr);
    // Asks the library about a file: true when the lowest byte of its answer is not zero.
    static bool CheckDbc(const QString& ADbcFile, QStringList* reasons = nullptr);
    // Starts grelnut from the program's folder when it is there. Always false.
    static bool ShowDbcCheckerApp();

    // For tests: replaces the library call (the path of the file to check -> the library's
    // answer). An empty function restores the library.
    using Checker = std::function<int32_t(const QString& path)>;
    static void SetChecker(Checker checker);
};
