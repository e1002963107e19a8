#pragma once

// Sizes, waits and wire texts of the live-data reader.

namespace livedata {

// Bytes per half of a reader's buffer, and the most one socket read takes.
inline constexpr int kBufferSize = 4000000;
inline constexpr int kReceiveBufferSize = 500000;

// Waits, in ms.
inline constexpr int kDefaultReadTimeOutMs = 10000;
inline constexpr int kOpenReplyWaitMs = 500; // after the open command, before the first poll
inline constexpr int kDefaultRefreshMs = 200; // a reader of an app without a device list
inline constexpr int kDefaultConnectTimeoutMs = 500;
inline constexpr int kStopDrainMs = 1000; // at most, for the last replies when a reader stops

// Framing: the "#" of a block lies within the first bytes of a reply, and a reply's text before
// its payload is short.
inline constexpr int kBlockSearchBytes = 25;
inline constexpr int kMaxHeaderBytes = 64;
inline constexpr int kMaxOpenReplyBytes = 256;

// Sent through the app when a poll is answered with an error.
inline constexpr const char* kErrorQuery = "SYST:ERR?";

} // namespace livedata
