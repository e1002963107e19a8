#pragma once

// How the texts that a module sends are read: the identification reply, the production date, CAN
// ids, the controller version of the battery monitor, the decimation reply of the Krell model,
// RTD sensor types and the comment. Each function takes any text: what is not a value of the
// wanted kind gives the default named.

#include "base/qzTypes.h"
#include "qz/qzDevices/core/pindle/qzPindleTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qz::pindle {

// The fields of an identification reply: "," separates, double quotes group, and characters of
// code 32 and below around a field are dropped and also end an unquoted field (so a blank inside
// one splits it in two).
QStringList SplitIdentification(const QString& reply);

// "YYMMDD" as day, month and 20YY; 0 (no date) for a text shorter than six characters or one that
// is no date. Only the first six characters count.
TDateTime ProductionDateFromText(const QString& text);

// A CAN id or another unsigned 32-bit setting as the module writes it: a decimal number from
// -2147483648 to 4294967295 (a negative one is the same 32 bits read as signed); the default
// otherwise.
uint32_t StrToUInt32Def(const QString& text, uint32_t def);

// The controller version of the battery monitor: bits 8-15 and 0-7 of n as two upper-case
// hexadecimal digits each, joined with "." (266 gives "01.0A").
QString PicVersionText(int32_t n);

// The decimation reply of the Krell model without a leading "Decimation:" and trimmed.
QString DecimationFromReply(const QString& reply);

// "pt100" and "pt1000" (exactly); anything else is unknown.
ERTDInputType RtdTypeFromReply(const QString& reply);
// The word the module takes for a known type; empty for rtdUnknwon.
QString RtdTypeWord(ERTDInputType type);

// The comment as the module answers it: without one double quote at each end, escapes undone.
QString CommentFromReply(const QString& reply);

} // namespace qz::pindle
