#pragma once

// Stores of a simulated target beyond the plain "values" (simTarget.h), installable on a device's
// management port and on any app port:
//
//   "cloud": [ {"url": "...", "interval": 60, "status": "OK"} ]
//       The device's list of cloud targets ("CLOUD:COUNT?", "CLOUD<i>:URL?|INTerval?|STATUS?",
//       "CLOUD<i>:URL|INTerval|DELETE TRUE|FALSE", "CLOUD:ADD "url", n"); a deletion renumbers the
//       targets behind it, as devices do.
//   "keyed": [ { "query": "DOUT:TRIGGER?", "set": "DOUT:TRIGGER", "erase": "DOUT:ERASE",
//                "default": "0", "values": { "1,FAST": "2" } } ]
//       Values whose key is part of the argument: the query's argument fields ("1, FAST") are the
//       key; a set's fields are the key followed by the value ("1, FAST, 2"); the erase command
//       empties the store. Keys compare without regard to case and blanks around the fields; the
//       value is kept as received (quotes included).

#include "tools/devsim/simTarget.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <utility>

namespace devsim {

void installCloudList(const nlohmann::json& list, Target& target);
void installKeyedValues(const nlohmann::json& keyed, Target& target);

// Whether an argument is an address as a device takes it: one well-quoted text, or bare without
// quotes, blanks and commas.
bool isUrlArgument(const QString& t);
// The text of a quoted argument as the device stores it: quotes removed, C escapes resolved.
QString unquote(QString t);
// Splits "a,b" at the first comma outside double quotes.
std::pair<QString, QString> splitPair(const QString& t);
// The fields of an argument, split at every comma outside double quotes, each trimmed (quotes
// kept).
QStringList splitFields(const QString& t);

} // namespace devsim
