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

// How a live-data reply is framed: the sample count, a comma and a definite-length block, or the
// block alone.
enum TNuvoResponseFormat { srfSAMPLECOUNT, srfRAW };
Q_ENUM_NS(TNuvoResponseFormat)

// The command a live-data reader sent last.
enum TNuvoReaderCommand { srcOpen, srcClose, srcRead };
Q_ENUM_NS(TNuvoReaderCommand)

// What a virtual channel computes from its input.
enum TNuvoCalculationType {
    svtNone,
    svtButterworthLowpass,
    svtButterworthHighpass,
    svtButterworthBandpass,
    svtButterworthBandstop
};
Q_ENUM_NS(TNuvoCalculationType)

} // namespace qzDevices

using qzDevices::ECloudItemStatus;
using qzDevices::ENuvoDeviceTypes;
using qzDevices::TNuvoCalculationType;
using qzDevices::TNuvoChannelType;
using qzDevices::TNuvoClockType;
using qzDevices::TNuvoReaderCommand;
using qzDevices::TNuvoResponseFormat;
using enum qzDevices::TNuvoChannelType;
using enum qzDevices::TNuvoResponseFormat;
using enum qzDevices::TNuvoReaderCommand;
using enum qzDevices::TNuvoCalculationType;
