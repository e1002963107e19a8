/*
 * Splits the valve monitoring's event file into header and rows, and builds its path.
 */
#include "qz/qzApps/core/qzWendalTorqueFile.h"

#include "platform/os/qzTextCodec.h"

#include <QString>

TWendalTorqueFile ParseWendalTorqueFile(QByteArrayView bytes)
{
    TWendalTorqueFile file;
    bool first = true;
    for (const QString& line : qz::textLines(qz::decodeUtf8OrAnsi(bytes))) {
        if (line.isEmpty())
            continue;
        // Empty fields are kept, so "a;;b" gives three fields and columns stay aligned.
        QStringList fields = line.split(QLatin1Char(';'));
        // Blank lines before the header do not use up this flag.
        if (first)
            file.header = std::move(fields);
        else
            file.rows.append(std::move(fields));
        first = false;
    }
    return file;
}

// Zero padding turns 2024, 3, 7 into "/sde/data_20240307/torque.csv".
QString WendalTorqueFilePath(int year, int month, int day)
{
    return QStringLiteral("/sde/data_%1%2%3/torque.csv")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}
