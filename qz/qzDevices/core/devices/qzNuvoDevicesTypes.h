#pragma once

// The enumerations of the device model, stored by value name.

#include <QObject>

namespace qzDevices {
Q_NAMESPACE

enum TNuvoChannelType {
    sctAnalogInput,
    sctDigitalInput,
    sctPulseInput,
    sctCANInput,
    sctVirtualInput,
    sctAnalogOutput,
    sctDigitalOutput,
    sctPulseOutput,
    sctCANOutput,
    sctSENT
};
Q_ENUM_NS(TNuvoChannelType)

enum ECloudItemStatus { DELETED, UNKNOWN, OK, ERROR, ADDED, EDITED };
Q_ENUM_NS(ECloudItemStatus)

enum TNuvoClockType { sctNone, sctDCF77, sctNTP, sctNMEA };
Q_ENUM_NS(TNuvoClockType)

enum ENuvoDeviceTypes { GENERIC, ROVIK_S, ROVIK, BRASTEL, TASKEL };
Q_ENUM_NS(ENuvoDeviceTypes)

} // namespace qzDevices

using qzDevices::ECloudItemStatus;
using qzDevices::ENuvoDeviceTypes;
using qzDevices::TNuvoChannelType;
using qzDevices::TNuvoClockType;
using enum qzDevices::TNuvoChannelType;
