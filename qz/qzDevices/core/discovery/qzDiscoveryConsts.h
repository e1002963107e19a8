#pragma once

// Datagrams and defaults of discovery and of the LAN configuration broadcast.

namespace qz::discovery {

// The discovery datagram: these five characters, no line end.
inline constexpr const char* kIdnQuery = "*IDN?";
// "LANCONFIG <serial>, <ip>, <mask>, <gateway>, TRUE|FALSE", no line end.
inline constexpr const char* kLanConfigFormat = "LANCONFIG %s, %s, %s, %s, %s";
// A LAN configuration succeeded when the collected replies contain this (case-sensitive).
inline constexpr const char* kLanConfigOK = "OK";
// The limited broadcast address: the default destination of the broadcasts.
inline constexpr const char* kDefaultBroadcastAddress = "255.255.255.255";
// The address of one socket on all adapters.
inline constexpr const char* kAnyAddress = "0.0.0.0";

} // namespace qz::discovery
