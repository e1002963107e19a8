#pragma once

// Opening an SSH session to a device, shared by the file client and the shell client: the one
// known-hosts file of the user (TqzNuvoSFTPClient::KnownHostsFile; never ~/.ssh), trust on first
// use (the first key is stored and its fingerprint reported), a changed key refused until it is
// reset, and password login. The password is never part of any text returned. Blocking: call it
// on the thread that will own the session.

#include "qz/qzDevices/core/sftp/qzNuvoFTPClient.h"

#include <QString>

struct ssh_session_struct;
struct sftp_attributes_struct;

namespace qz::sftp {

struct SshSessionResult {
    ssh_session_struct* session = nullptr; // owned by the caller on success
    QString error; // German, empty on success
    QString notice; // the first-contact note with the key's fingerprint (to be logged)
    QString banner; // the server's login banner
};

SshSessionResult OpenSshSession(const QString& host, int port, const QString& user, const QString& password);
// Disconnects and frees a session (null is fine).
void CloseSshSession(ssh_session_struct* session);
// The kind of a listed entry from its attributes (special and unknown entries count as files).
TqzRemoteItemType RemoteItemType(const sftp_attributes_struct& a);
// The SHA-256 fingerprint of the server's key ("SHA256:...").
QString ServerKeyFingerprint(ssh_session_struct* session);

} // namespace qz::sftp
