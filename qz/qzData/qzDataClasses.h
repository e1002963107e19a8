#pragma once

// The measurement data model: variables and variable lists, sample arrays, and the adaptive
// number text that tables, dumps and the variable conversions share.

#include "qz/qzData/qzDoubleData.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzData/qzVariable.h"

#include <QString>

// A float with a number of decimals chosen by its magnitude: 1 below 1e-12 (zero too), 5 below
// 0.01, 3 below 1, 2 below 10, 1 below 1000, else 0; above 1e9 scientific with 6 significant
// digits ("1.50000E+10"). The decimal separator is the user's.
QString FormatValueAdaptive(double Value);

namespace qz {
// Decimals by magnitude: 5 below 0.01, 3 below 1, 2 below 10, 1 below 1000, else 0.
int adaptiveDecimals(double magnitude);
// The shared rule: fixed notation with `decimals` up to 1e9, scientific above.
QString formatAdaptive(double value, int decimals);
} // namespace qz
