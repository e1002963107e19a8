#pragma once

// How the app tests compare the replies of a device's store.

#include <QString>
#include <QStringList>

namespace apptest {

// A reply in the form that counts for comparing the device's store: quotes dropped and every
// comma-separated field that is a number written as that number.
inline QString normalReply(const QString& reply)
{
    QStringList fields;
    for (QString f : reply.split(QLatin1Char(','))) {
        f = f.trimmed();
        f.remove(QLatin1Char('"'));
        bool ok = false;
        const double v = f.toDouble(&ok);
        fields << (ok ? QString::number(v, 'g', 15) : f);
    }
    return fields.join(QLatin1Char(','));
}

} // namespace apptest
