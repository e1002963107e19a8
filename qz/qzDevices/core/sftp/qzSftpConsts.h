#pragma once

// Fixed names and sizes of the device file client.

namespace qz::sftp {

// The folder of the stored host keys below the user's local application data.
inline constexpr const char* kKeyFolder = "qzCert";
inline constexpr const char* kKnownHostsFile = "known_hosts";
inline constexpr int kDefaultPort = 22;
// Block size of reads and writes.
inline constexpr unsigned kBlockSize = 32768;
// Read requests kept in flight during a download, so a transfer does not wait one round trip per
// block.
inline constexpr int kReadAhead = 64;
// A transfer (or any other operation) during which nothing moves for this long fails, and its
// session is dropped: a frozen or vanished device would otherwise hold it until the kernel gives up.
inline constexpr int kInactivityTimeoutMs = 15000;
// Suffixes of the temporary names beside an upload's target: the new content, and the old file
// while the new one takes its place.
inline constexpr const char* kUploadSuffix = ".qzupload";
inline constexpr const char* kReplacedSuffix = ".qzreplaced";
// The journal of uploads in flight, beside the stored host keys.
inline constexpr const char* kUploadJournal = "pending_uploads";

} // namespace qz::sftp
