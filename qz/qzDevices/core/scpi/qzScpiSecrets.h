#pragma once

// Passwords and keys never reach a log line or a recorded command file. A command carries a
// secret when a node of its header names a password, a key, a secret or a token ("...:KEY",
// "...:WANSETTINGS:PASSWORD", "...:HOTspot:PASSword"); the arguments of such a command and the
// reply to such a query are shown as the mask instead.

#include <QString>

namespace qz::scpi {

inline constexpr const char* kSecretMask = "***";

// Whether the header of `command` (its text up to the first blank) names a secret.
bool isSecretCommand(const QString& command);
// The command with its arguments replaced by the mask when it carries a secret; else unchanged.
QString maskCommand(const QString& command);
// The reply as logs may show it: the mask for a non-empty reply to a secret query.
QString maskReply(const QString& command, const QString& reply);

} // namespace qz::scpi
