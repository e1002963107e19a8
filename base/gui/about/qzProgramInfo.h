#pragma once

// What the running program is: its version facts and the modules loaded into the process. Our
// platforms carry no version resources in their program files, so each program states its facts
// once at start (SetProgramVersionInfo); what it leaves empty comes from the application object.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace qz {

struct ProgramVersionInfo {
    QString ProductName; // empty: the application's display name, else the program's file name
    QString ProductVersion; // empty: the application's version
    QString FileVersion; // empty: the application's version
    QString CompanyName; // empty: the application's organisation name
    QString LegalCopyright;
    QString FileDescription;
    QString ProgramFile; // whose date is shown and whose folder holds "splash"; empty: the running program
};

// The facts set by SetProgramVersionInfo with the empty ones filled as stated above.
ProgramVersionInfo GetProgramVersionInfo();
void SetProgramVersionInfo(const ProgramVersionInfo& info);

// The date and time of the program file; invalid when it cannot be read.
QDateTime ProgramFileDate();

// One module (the program or a shared library) loaded into the process.
struct LoadedModule {
    QString BaseName; // the file name
    QString FileName; // the full path as loaded (the bare name where the system gives no file)
};

// The modules of the own process in the order the system gives them, at most maxCount. Raises
// ENotSupported where the platform cannot list them.
QList<LoadedModule> EnumerateLoadedModules(int maxCount);

// Replaces the enumeration (tests); an empty function restores the system's.
using ModuleSource = std::function<QList<LoadedModule>(int maxCount)>;
void SetModuleSource(ModuleSource source);

// A module of the operating system: its path contains "SYSTEM" in any case, or it lies in one of
// the system's library folders (/lib, /lib64, /usr/lib, /usr/lib64), or it is no file of its own
// (the kernel's virtual library).
bool IsSystemModule(const QString& fileName);

// The version of a shared library as its file tells it: the numbers after ".so." of the file the
// path resolves to ("libQt6Core.so.6" -> "6.4.2" when it links to "libQt6Core.so.6.4.2"); the
// program's own file version for the program file; empty when unknown.
QString ModuleVersion(const QString& fileName);

} // namespace qz
