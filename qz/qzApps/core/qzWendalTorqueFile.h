#pragma once

// The valve monitoring's daily event file ("torque.csv" in the device's folder of the day): lines
// of fields split at ";" (no other separator, quotes taken as they stand); the first line names
// the columns, every further line is one event. Empty lines are skipped.

#include <QByteArrayView>
#include <QList>
#include <QStringList>

struct TWendalTorqueFile {
    QStringList header;
    QList<QStringList> rows;
};

// Decodes the bytes (a byte order mark wins, else UTF-8 when valid, else Windows-1252) and splits
// them. An empty input gives no header and no rows.
TWendalTorqueFile ParseWendalTorqueFile(QByteArrayView bytes);

// The file's path on the device for a day: "/sde/data_yyyymmdd/torque.csv".
QString WendalTorqueFilePath(int year, int month, int day);
