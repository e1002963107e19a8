#pragma once

// Checks of the values that go on a command line without quotes (addresses, keywords, names), as
// the device expects them: each is checked before anything is sent, so that a blank, a separator,
// a quote or a line break in a value can never end its argument or start another command. Free
// text goes in quotes: escaped through TqzSCPI::Quoted where the device unescapes it, else as it
// stands after isQuotableText.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace qz::scpi {

// A dotted IPv4 address: four decimal numbers from 0 to 255, of one to three digits each.
bool isIPv4Address(QStringView text);
// A name of ASCII letters and digits and ".", "_", "-", ":"; not empty.
bool isPlainName(QStringView text);

// A text the device takes inside double quotes as it stands: no double quote, no backslash, no
// control character, and no blank at either end (the reply's field is trimmed). Only the texts
// whose command escapes them (TqzSCPI::Quoted) may hold more.
bool isQuotableText(QStringView text);
// A text that goes on the command line without quotes: a quotable text without blanks and commas.
bool isBareText(QStringView text);

// Each returns the value when it passes, else raises EArgumentException with a German message
// that names `what` and shows the value (control characters escaped).
const QString& requireIPv4Address(const QString& value, const QString& what);
const QString& requirePlainName(const QString& value, const QString& what);
const QString& requireQuotableText(const QString& value, const QString& what);
const QString& requireBareText(const QString& value, const QString& what);
// One of the words, compared without regard to case; the value is returned as it stands.
const QString& requireKeyword(const QString& value, const QStringList& words, const QString& what);

// The text enclosed in double quotes, unescaped (the caller checked it with isQuotableText).
QString plainQuoted(const QString& text);

// The reverse of TqzSCPI::Quoted for a reply: a reply that begins with a double quote runs to the
// next double quote that no backslash escapes, and its escapes are resolved; any other reply is
// taken as its field 0, with its escapes resolved.
QString unquoteEscaped(const QString& reply);

} // namespace qz::scpi
