#pragma once

// The CAN messages of each module model as DBC text: the optional header, then one "BO_" line per
// message with its "SG_" lines and an empty line; lines end with CR LF. The ids are the module's
// current ones, written as unsigned decimal numbers (bit 31 marks an extended id).

#include "qz/qzDevices/core/pindle/qzPindleTypes.h"

#include <QString>

#include <cstdint>

namespace qz::pindle {

struct CommonDbcIds {
    uint32_t MsgID_1234 = 0;
    uint32_t MsgID_5678 = 0;
    uint32_t ID_ModulInfo = 0;
    uint32_t ID_ModulStatus = 0;
};

// The nine header lines: VERSION with an empty text, the empty symbol, bit-timing and node lists.
QString DbcHeader();

QString Analog8Dbc(bool includeHeader, const CommonDbcIds& ids, EAnalog8ModulType type);
QString Vamo4Dbc(bool includeHeader, const CommonDbcIds& ids);
QString KrellDbc(bool includeHeader, const CommonDbcIds& ids, uint32_t idDigitalIn, uint32_t idRelaisOut);
QString Vamo5Dbc(bool includeHeader, const CommonDbcIds& ids);
QString PowletDbc(bool includeHeader, const CommonDbcIds& ids, uint32_t idPowletStatus);

} // namespace qz::pindle
