#pragma once

// The module framework as an app target of the simulator (app id "halvet"): its state machine
// (RUNNING, READY; STOP, START, RESTART), the two configurations and their schemas in base64
// ("CONFIG:SET BASE64,DYN,..." stores, "CONFIG:GET?" returns what was stored), the factories, the
// running modules, the published channels with their values, help texts and module function calls
// with scripted results. Every exchange is in the simulator's transcript like any other.
//
// Scenario member of the app entry (every member optional):
//   "halvet": { "state": "Running",              "Running" or "Ready" at start
//               "stopPolls": 0,                  state queries that still answer "Stopping" after STOP
//               "configs": { "DYN": "<json>", "STAT": "<json>" },   absent: "CONFIG:GET?" is "ERR"
//               "configsBase64": { "DYN": "<base64>" },             stored as it stands
//               "schemas": { "DYN": "<json>", "STAT": "<json>" },   absent: "ERR"
//               "factories": [ {...} ], "modules": { "DYN": {...}, "STAT": {...} },
//               "channels": [ { "name": ..., "metaData": {...}, ..., "values": [ {"v":..,"t":..} ] } ],
//               "dataCount": "<text>",           the reply to "DATA:COUNT?" (default: the number)
//               "docs": { "<factory>": "<markdown>" },
//               "calls": { "<instance>.<function>": {"result":0} | [ {...}, ... ] },  last repeats
//               "version": "...", "changelog": "..." }

#include "tools/devsim/simTarget.h"

#include <nlohmann/json.hpp>

namespace devsim {

void installHalvet(const nlohmann::json& scenario, Target& target);

} // namespace devsim
