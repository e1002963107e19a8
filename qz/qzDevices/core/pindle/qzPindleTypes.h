#pragma once

// The enumerations of the serial I/O modules, stored by value name.

#include <QObject>

namespace qzPindle {
Q_NAMESPACE

// How a module is reached.
enum EComunicationType { comUNKNOWN, comSERIAL, comCANBUS };
Q_ENUM_NS(EComunicationType)

// The sensor on an RTD input.
enum ERTDInputType { rtdUnknwon, rtdPT100, rtdPT1000 };
Q_ENUM_NS(ERTDInputType)

// What the eight analog inputs measure: mtVamo1 voltage on all, mtVamo3 current on all, mtVamo2
// voltage on inputs 1-4 and current on 5-8.
enum EAnalog8ModulType { mtVamo1, mtVamo2, mtVamo3 };
Q_ENUM_NS(EAnalog8ModulType)

} // namespace qzPindle

using qzPindle::EAnalog8ModulType;
using qzPindle::EComunicationType;
using qzPindle::ERTDInputType;
using enum qzPindle::EComunicationType;
using enum qzPindle::ERTDInputType;
using enum qzPindle::EAnalog8ModulType;
