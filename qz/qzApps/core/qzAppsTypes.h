#pragma once

// Enumerations of the app models, published by name (settings files keep the value names).

#include <QObject>

namespace qzApps {
Q_NAMESPACE

enum TNuvoDezOdiSTHLTHRatioType { QUOTIENT, DIFFERENCE };
Q_ENUM_NS(TNuvoDezOdiSTHLTHRatioType)

enum TNuvoDezOdiMathOperation {
    COPY,
    DIFF,
    ABS,
    STAMLTA,
    STADLTA,
    INT,
    HP,
    TP,
    BP,
    MAG2,
    MAG3,
    ADD,
    ADDCONST,
    SUB,
    SUBCONST,
    MUL,
    MULCONST,
    ODIV, // the device's "DIV"
    DIVCONST
};
Q_ENUM_NS(TNuvoDezOdiMathOperation)

// The seismic logger's triggers and settings. On the wire each member travels as its name without
// the lower-case prefix ("sglcRMSAC" as "RMSAC").
enum TNuvoDezOdiWebProtocol { sglpHTTP, sglpHTTPS };
Q_ENUM_NS(TNuvoDezOdiWebProtocol)

enum TNuvoDezOdiTriggerAction { sglaSaveCSV, sglaSaveYLF, sglaSendMessage };
Q_ENUM_NS(TNuvoDezOdiTriggerAction)

enum TNuvoDezOdiTriggerCoupling { sglcOFF, sglcDC, sglcABSDC, sglcRMSDC, sglcAC, sglcABSAC, sglcRMSAC };
Q_ENUM_NS(TNuvoDezOdiTriggerCoupling)

enum TNuvoDezOdiTriggerSlope { sglsPOS, sglsNEG, sglsNONE };
Q_ENUM_NS(TNuvoDezOdiTriggerSlope)

enum ESeedlinkFrequency { slSLOW, slMID, slFAST };
Q_ENUM_NS(ESeedlinkFrequency)

} // namespace qzApps

using qzApps::ESeedlinkFrequency;
using qzApps::TNuvoDezOdiMathOperation;
using qzApps::TNuvoDezOdiSTHLTHRatioType;
using qzApps::TNuvoDezOdiTriggerAction;
using qzApps::TNuvoDezOdiTriggerCoupling;
using qzApps::TNuvoDezOdiTriggerSlope;
using qzApps::TNuvoDezOdiWebProtocol;
