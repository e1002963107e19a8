#pragma once

// Wire texts and fixed log texts of the SCPI client.

namespace qz::scpi {

inline constexpr const char* kReplyOK = "OK";
inline constexpr const char* kReplyERR = "ERR";
inline constexpr const char* kErrorQuery = "SYSTem:ERRor?";
// Appended to a namespace to ask whether the device knows it.
inline constexpr const char* kProbeSuffix = ":__?";

// Log texts that stay untranslated (formats of qz::Format).
inline constexpr const char* kLogTcpClient = "TCPClient:%s:%d";
inline constexpr const char* kLogSend = "SCPI_send[%s:%d]: %s";
inline constexpr const char* kLogReceive = "SCPI_receive[%s:%d]: %s";
inline constexpr const char* kLogTextReceived = "Text received: \"%s2";
inline constexpr const char* kLogErrorCommand = "SCPI (%s:%d): %s";

} // namespace qz::scpi
