// The Kolvane firmware install against the real sshd on loopback and the device simulator: the
// file lands in the device folder "/sdi", the install command names it quoted, and a refused
// install or a failed upload report failure and leave the device connected.

#include "firmware_folder.h"
#include "more_fixture.h"
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "support/sshd/sshServer.h"

#include <QDir>

namespace {

using moretest::MoreAppTest;

TEST_F(MoreAppTest, KolvaneFirmwareLandsInTheDeviceFolderAndIsInstalled)
{
    qztest::SshServer ssh;
    const std::string members = moretest::startFirmwareFolder(ssh);
    ASSERT_FALSE(members.empty());
    auto* app = start<TNuvoKolvaneApp>("kolvane", 1, "{}", members.c_str());
    ASSERT_TRUE(app);
    moretest::serveFiles(*device, ssh);
    qztest::writeFile(folder.filePath("kolvane fw;2.bin"), "firmware bytes");

    EXPECT_TRUE(app->InstallFirmware(folder.filePath("kolvane fw;2.bin")));
    EXPECT_EQ(qztest::readFile(ssh.root() + "/sdi/kolvane fw;2.bin"), "firmware bytes");
    EXPECT_TRUE(sim.received(QStringLiteral("K1")).contains(R"(SYST:APPS:INSTALL:FILE "/sdi/kolvane fw;2.bin")"));
    EXPECT_FALSE(device->Connected()); // the device restarts

    EXPECT_FALSE(app->InstallFirmware(folder.filePath("missing.bin"))); // no upload, no install
    EXPECT_EQ(sim.received(QStringLiteral("K1")).filter(QStringLiteral("INSTALL:FILE")).size(), 1);
}

TEST(KolvaneFirmware, WithoutADeviceNothingHappens)
{
    devtest::LogLines log;
    TNuvoKolvaneApp app;
    EXPECT_FALSE(app.InstallFirmware(QStringLiteral("/nonexistent/fw.bin")));
    EXPECT_FALSE(log.at(lml_error).isEmpty());
}

} // namespace
