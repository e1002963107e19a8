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

} // namespace qzApps

using qzApps::TNuvoDezOdiMathOperation;
using qzApps::TNuvoDezOdiSTHLTHRatioType;
