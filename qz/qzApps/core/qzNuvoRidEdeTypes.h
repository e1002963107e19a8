#pragma once

// Enumerations of the CAN logger apps, published by name (settings files keep the value names).

#include <QObject>

namespace qzCanApps {
Q_NAMESPACE

// Recording mode of a CAN bus.
enum ELogFormat { LF_DBC, LF_ASC, LF_RAW_BIN, LF_OBD2 };
Q_ENUM_NS(ELogFormat)

enum EFileSplitMode { SM_SIZE, SM_TIME };
Q_ENUM_NS(EFileSplitMode)

enum ENuvoDeviceType { DevTypeTaskel, DevTypeRovik, DevTypeUnkown };
Q_ENUM_NS(ENuvoDeviceType)

// The mark a settings form puts on a humidity sensor; the write acts on it.
enum EFDSensorStatus { fdNEW, fdDELETED, fdOK };
Q_ENUM_NS(EFDSensorStatus)

} // namespace qzCanApps

using qzCanApps::EFDSensorStatus;
using qzCanApps::EFileSplitMode;
using qzCanApps::ELogFormat;
using qzCanApps::ENuvoDeviceType;
