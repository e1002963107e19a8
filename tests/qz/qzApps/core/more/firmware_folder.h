#pragma once

// The device folder of the further apps on a real sshd on loopback: the simulated device installs
// firmware from it and the apps read their files through it.

#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "support/sshd/sshServer.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>

namespace moretest {

// Starts the server with the folder "sdi" the device's user may write to; the device members
// (JSON) that have the simulator install from there, empty when the server could not start.
inline std::string startFirmwareFolder(qztest::SshServer& ssh)
{
    if (!ssh.start()) {
        ADD_FAILURE() << ssh.error().toStdString();
        return {};
    }
    if (!QDir(ssh.root()).mkpath(QStringLiteral("sdi"))) {
        ADD_FAILURE() << "no folder sdi";
        return {};
    }
    ssh.handToUser(ssh.root() + QStringLiteral("/sdi"));
    return R"({"installRoot":")" + ssh.root().toStdString() + R"("})";
}

// Serves the device's files from the server.
inline void serveFiles(TNuvoDevice& device, qztest::SshServer& ssh)
{
    device.SetUsername(ssh.user());
    device.SetPassword(ssh.password());
    device.SCPIClient()->FTP()->SetSFTPPort(ssh.port());
}

} // namespace moretest
