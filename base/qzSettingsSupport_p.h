#pragma once

// Services of the settings store that other modules of base provide: atomic file writes, moving
// an unreadable file aside, the program log and object descriptions for trace lines.

#include <QByteArray>
#include <QString>

class QObject;

namespace qz::settings {

void writeFileAtomic(const QString& path, const QByteArray& data);
QString moveFileAside(const QString& path); // the backup's path; EFileError when it cannot be moved
void logWarning(const QString& text);
void logError(const QString& text);
QString objectName(const QObject* o); // "TClass(0x...)" or "nil"

} // namespace qz::settings
