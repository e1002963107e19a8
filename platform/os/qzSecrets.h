#pragma once

// Stored passwords. A password is plain text in memory; in a file it is kept protected for the
// current user: encrypted with AES-256-GCM under a random key that lives in a key file only the
// user may read (mode 0600), created on first use:
//
//   <roaming application data>/de.Travenor/secret.key
//   (QZ_ROAMING_DATA, else $XDG_CONFIG_HOME, else ~/.config)
//
// The text form of a protected value is "enc:v1:" + base64(nonce[12] | ciphertext | tag[16]).
// A value without that prefix is a plain value from an older file: it is read as it stands and
// protected again at the next save. An empty password stays empty.
//
// Callers never log, show or store the plain text; error texts here never contain it either.

#include <QString>

namespace qz::os {

// The prefix that tells a protected value from a plain one.
inline constexpr const char* kProtectedSecretPrefix = "enc:v1:";

// The key file of the current user (empty when no folder is known).
QString secretKeyFile();

// True when `stored` carries the prefix of a protected value.
bool isProtectedSecret(const QString& stored);

// Protects `plain` for storing. Returns false (and sets `error` to a German text) when the key
// file cannot be read or made; `stored` is then empty. An empty `plain` gives an empty `stored`
// without touching the key.
[[nodiscard]] bool protectSecret(const QString& plain, QString& stored, QString* error = nullptr);

// Gives the plain text of a stored value: a plain (legacy) value as it stands, a protected one
// decrypted. Returns false (and an empty `plain`) when a protected value cannot be decrypted:
// a damaged value or another user's or a lost key.
[[nodiscard]] bool unprotectSecret(const QString& stored, QString& plain, QString* error = nullptr);

// Forgets the keys read so far (the next use reads the key file again). For tests that move the
// folders.
void forgetSecretKeys();

} // namespace qz::os
