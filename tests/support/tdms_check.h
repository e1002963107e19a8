#pragma once

// Reads a TDMS file with the independent Python reader (tests/support/tdms_reader.py) and hands
// back its JSON: "segments" and "objects" (path, kind, group, channel, properties, data_type,
// values). A file the reader refuses fails the calling test with the reader's message.

#include "support/testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace qztest {

inline QJsonObject readTdmsIndependently(const QString& path)
{
    static const QString script = QString::fromUtf8(readFile(fixturePath(QStringLiteral("support/tdms_reader.py"))));
    QByteArray out;
    QByteArray err;
    const int rc = runPython(script, { path }, &out, {}, &err);
    EXPECT_EQ(rc, 0) << "independent TDMS reader: " << err.toStdString();
    return QJsonDocument::fromJson(out).object();
}

// The object of the reader's output with this path (an empty object when there is none).
inline QJsonObject tdmsObject(const QJsonObject& file, const QString& path)
{
    for (const QJsonValue& o : file.value(QStringLiteral("objects")).toArray()) {
        if (o.toObject().value(QStringLiteral("path")).toString() == path)
            return o.toObject();
    }
    return {};
}

// The property of an object as {"name", "type", "value"} (empty when missing).
inline QJsonObject tdmsProperty(const QJsonObject& object, const QString& name)
{
    for (const QJsonValue& p : object.value(QStringLiteral("properties")).toArray()) {
        if (p.toObject().value(QStringLiteral("name")).toString() == name)
            return p.toObject();
    }
    return {};
}

} // namespace qztest
