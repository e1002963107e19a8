#pragma once

// What the device tools of the device editor send and start, apart from the windows: the folders
// and shell commands of a firmware installation, the arguments of the interactive shell window and
// the clock commands. Texts from outside (a bundle's file name, a device address from a discovery
// reply) never change what a command does: a bundle name must be a plain file name and its path
// is quoted for the device's shell; an address is one argument of its own and may not look like
// an option.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qz::shell::devicetools {

// The device's folders for a firmware bundle: the internal card when the device runs from RAM
// (an entry "run_from_ram" in the external card's folder), else the external card.
inline constexpr const char* kFolderInternal = "/sdi/";
inline constexpr const char* kFolderExternal = "/sde/";
inline constexpr const char* kRunFromRamEntry = "run_from_ram";
inline constexpr const char* kBundleSuffix = ".raucb";
// Where an edited framework configuration goes back to.
inline constexpr const char* kHalvetConfigFolder = "/sdi/config/";

QString FirmwareUploadFolder(bool runFromRam);
// The commands that remove older bundles from both folders, in this order.
QStringList RemoveOldBundlesCommands();
// A name that stays one file in the folder: not empty, not "." or "..", no separator ("/" or
// "\") and no control character (a line break would end the shell command).
bool IsPlainBundleName(const QString& name);
// One word for a POSIX shell: a text of letters, digits and "/._-+:@%," stays as it is, any other
// goes in single quotes (a single quote as '\'').
QString ShellQuote(const QString& text);
// "rauc install " and the bundle's device path (folder, "/", name; the folder ends with "/" so
// the path holds "//"), quoted for the shell. The name must be plain (IsPlainBundleName).
QString FirmwareInstallCommand(const QString& folder, const QString& bundleName);

// The interactive shell window: the terminal program's arguments that run the system's ssh as
// root on the device, with "-i" and the key file when one is given. False (arguments empty) for
// an address that is empty, starts with "-" or holds a blank or control character.
bool IsUsableShellAddress(const QString& address);
bool ShellWindowArguments(const QString& address, const QString& keyFile, QStringList& arguments);

// The device clock is set in UTC: the local time minus the zone's offset at that moment.
struct ClockCommands {
    QString date; // "SYST:DATE year,month,day"
    QString time; // "SYST:TIME hour,minute,second"
};
ClockCommands DeviceClockCommands(const QDateTime& localNow);

} // namespace qz::shell::devicetools
