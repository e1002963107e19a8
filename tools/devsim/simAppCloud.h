#pragma once

// The cloud services of an app on its own port ("CLOUD<k>", k from 0), as the vibration monitor
// keeps them: a deleted service keeps its number and reports the status "DELETED" until it is
// taken back ("CLOUD<k>:DELETE FALSE"); "CLOUD:ADD "<url>", <interval>" appends one.
//
// Scenario member of the app entry:
//   "appCloud": [ { "url": "...", "interval": 60, "status": "OK" }, ... ]

#include "tools/devsim/simTarget.h"

#include <nlohmann/json.hpp>

namespace devsim {

void installAppCloud(const nlohmann::json& services, Target& target);

} // namespace devsim
