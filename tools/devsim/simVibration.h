#pragma once

// The channel lists of the vibration monitor's and analog logger's trace files. A set command
// takes the channel numbers ("TRACe:YLFTrig:CHAN 1, 4"); the query answers them in quotes behind
// a leading field that readers skip (the count of numbers): "\"2,1,4\"". Every other setting of
// these apps is a plain stored value of the scenario ("values").
//
// Scenario member of the app entry:
//   "traceChannels": { "YLFTrig": "\"3,1,4\"", "YLFile": "\"0\"", "YLFDay": "" }   initial replies

#include "tools/devsim/simTarget.h"

#include <nlohmann/json.hpp>

namespace devsim {

void installTraceChannels(const nlohmann::json& lists, Target& target);

} // namespace devsim
