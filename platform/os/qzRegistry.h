#pragma once

// Registry values, kept in INI files through QSettings: one file for the current user and one for
// the machine. A key such as "\Software\Travenor\Locales" becomes a group path; a value name may
// be any text (the programs use a program's full path), so "/", "\" and "%" in it are encoded
// before QSettings sees them.
//
//   current user   <roaming application data>/de.Travenor/registry.ini
//                  (QZ_ROAMING_DATA, else $XDG_CONFIG_HOME, else ~/.config)
//   local machine  $QZ_MACHINE_CONFIG/de.Travenor/registry.ini, else /etc/xdg/de.Travenor/registry.ini
//
// An ordinary user may not write the machine file; such writes fail without an error, the way a
// write to the machine's registry fails without administrator rights.

#include <QString>
#include <QStringList>

namespace qz::os {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The INI file that stands for a root (empty when no folder is known).
QString registryFile(RegistryRoot root);

// Reads one text value. Returns true and sets `value` when the key and the value exist; otherwise
// `value` becomes `defaultValue` and the result is false.
[[nodiscard]] bool ReadRegistryText(
    RegistryRoot root, const QString& key, const QString& name, QString& value, const QString& defaultValue = {});

// The names of the values of a key, decoded and sorted; empty when the key is missing.
QStringList ReadRegistryValueNames(RegistryRoot root, const QString& key);

// Writes one text value, creating the key when missing. Returns false when it cannot be written.
[[nodiscard]] bool WriteRegistryText(RegistryRoot root, const QString& key, const QString& name, const QString& value);

// The QSettings key of a registry key and value name (exposed for tests).
QString registrySettingsKey(const QString& key, const QString& name);

} // namespace qz::os
