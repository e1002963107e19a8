#pragma once

#include <cstdint>

// The date-time value of the programs: days since 1899-12-30 00:00, the fraction being the time
// of day (1970-01-01 is 25569.0). Conversions live in base/qzDateTime.h.
using TDateTime = double;
