#pragma once

// The behaviour of a CAN logger app's port beyond stored values (scenario member "can" of an app):
//   "cloud": [ {"url": "...", "interval": 60, "status": "OK"} ]   the app's cloud targets; a
//            deletion renumbers the ones behind it, as devices do ("CLOUD:COUNT?", "CLOUD<i>:URL?",
//            ":INTerval?", ":STATUS?", "CLOUD<i>:DELETE TRUE", "CLOUD:ADD <url>,<interval>")
//   "fdsensors": { "interfaceVersion": "2" (absent: "ERR"), "sensors": [ {"addr": 5, "prefix": "A"} ] }
//            humidity sensors ("FDSENSORS:COUNT?", "FDSENSORS<i>:ADDR?", ":PREFIX?", "FDSENSORS:ADD n",
//            "FDSENSORS:ADDPREFix n,p", "FDSENSORS:DELETEADDR n")
//   "dbc": { "file": "<a DBC file>", "buses": 2, "dump": "<folder>" }
//            the signal tree of every bus from the file's BO_ and SG_ lines ("CAN<b>:MESSAGE:COUNT?",
//            "CAN<b>:MESSAGE<j>:SIGNALS:COUNT?", "...:SIGNALS<i>:NAME?", ":UNIT?"); a DBC text sent
//            with "CAN<b>:DBC:CONFIG '<escaped>'" is unescaped, kept (and written to
//            <dump>/CAN<b>.dbc in UTF-8 when a dump folder is given) and served back by
//            "CAN<b>:DBC:CONFIG?" in double quotes with C escapes
//   "stream": { "signals": [1, 2], "samplesPerPoll": 4, "startMs": 1700000000000, "spacingMs": 10 }
//            "CAN:AIN?" answers "<count>,#<n><length><blocks>" with one CAN signal block per signal:
//            u16 id, i32 count, count x (f64 time in ms, f64 value); sample k of signal s has the
//            time startMs + k * spacingMs and the value k + 1000 * s

#include "tools/devsim/simTarget.h"

#include <nlohmann/json.hpp>

namespace devsim {

void installCanApp(const nlohmann::json& spec, Target& target);

// C escapes and their reverse as the CAN logger's DBC texts use them.
QString canUnescape(const QString& text);
QString canEscape(const QString& text);

} // namespace devsim
