#pragma once

// Passwords and keys never reach a log line or a recorded command file. A command carries a
// secret when a node of its header names a password, a key, a secret or a token ("...:KEY",
// "...:WANSETTINGS:PASSWORD", "...:HOTspot:PASSword"), and the access token of the dashboard
// uplink ("THINGSBOARD:USERNAME", "DASHBOARD:USERNAME"); the arguments of such a command and the
// reply to such a query are shown as the mask instead.

#include <QString>

namespace qz::scpi {

inline constexpr const char* kSecretMask = "***";

// Whether the header of `command` (its text up to the first blank) names a secret.
bool isSecretCommand(const QString& command);
// The command with its arguments replaced by the mask when it carries a secret; else unchanged.
QString maskCommand(const QString& command);
// Recorded SCPI files leave the commands that carry a secret out, so that replaying a file never
// sets a password to a placeholder and no secret stands in the file in clear. A file that lost
// such commands starts with a note line: the comment mark, then a German text saying so.
inline constexpr const char* kCommentMark = "#";
QString recordedSecretsNote();
// Whether a line of a recorded file is a note (a comment line), not a command.
bool isRecordedNote(const QString& line);
// The commands of a recorded file's text in order (trimmed, empty lines skipped); the note lines
// go to `notes` when given, so that a replay can tell the user what the file leaves out.
QStringList recordedCommands(const QString& text, QStringList* notes = nullptr);

// The reply as logs may show it: the mask for a non-empty reply to a secret query.
QString maskReply(const QString& command, const QString& reply);

} // namespace qz::scpi
