#pragma once

// One identification reply ("*IDN?" by discovery or on the SCPI port) taken apart:
//
//   manufacturer, device type, model, version, serial number, addresses (";"-separated),
//   SCPI port [, firmware version [, production date YYYYMMDD [, name [, comment]]]]
//
// The reply is split with the SCPI reply splitter (commas separate, double quotes group, fields
// trimmed); fields beyond the eleventh are ignored.

#include "base/qzTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TqzNuvoIdentification {
    QString Manufacturer;
    QString DeviceType;
    QString Model;
    int Version = -1; // -1 when the field is not a number
    QString Serialnumber;
    QStringList IPAdresses; // one entry per ";"-separated part; an empty part stays empty
    int SCPIPort = 0; // 0 when the field is not a number
    QString FirmwareVersion;
    TDateTime ProductionDate = 0;
    bool HasName = false; // the reply had a name field (ten fields or more)
    QString DeviceName;
    QString DeviceComment;
    int FieldCount = 0;
};

namespace qz::scpi {

// The fields of a reply; nullopt when it has fewer than seven. A production date that is not a
// valid date raises EConvertError.
std::optional<TqzNuvoIdentification> ParseIdentification(const QString& reply);

} // namespace qz::scpi
