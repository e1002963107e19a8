// The scan of the serial ports: live modules are found, silent ones, refusals, unknown models and
// missing ports are skipped, each with its log line.

#include "pindle_fixture.h"

#include "platform/os/qzRegistry.h"
#include "qz/qzDevices/core/pindle/qzPindleConsts.h"
#include "tests/support/testutil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using qz::os::RegistryRoot;

// Gives each test an empty port list in a temporary directory. The members are destroyed in
// reverse order, so the port lister and the environment go back before the directory they refer to
// is removed.
class ScanTest : public ::testing::Test {
protected:
    // Must run before the first registerPort, which would otherwise write to the machine's own
    // configuration.
    void SetUp() override { env.set("QZ_MACHINE_CONFIG", machine.path()); }

    // Names a port in the machine's list of serial ports (value names keep the order).
    void registerPort(const QString& valueName, const QString& port)
    {
        ASSERT_TRUE(qz::os::WriteRegistryText(
            RegistryRoot::LocalMachine, QString::fromLatin1(qz::pindle::kSerialPortsKey), valueName, port));
    }

    QTemporaryDir machine;
    qztest::ScopedEnv env;
    // Only the ports the test names: no test talks to a real port of the machine.
    qz::pindle::ScopedSerialPortLister ports { [] { return qz::pindle::configuredSerialPortNames(); } };
};

TEST_F(ScanTest, FindsLiveModulesAndSkipsTheOthers)
{
    // The five ports cover the possible outcomes: one good module, one answering ERR to the
    // identification, one with a model that has no class, one silent line and one path that does
    // not exist.
    qztest::SimulatedModule live, refusing, unknown;
    ASSERT_TRUE(live.start(QStringLiteral("Vamo5")));
    ASSERT_TRUE(refusing.start(QStringLiteral("Vamo5"), R"({"idn":"ERR"})"));
    ASSERT_TRUE(unknown.start(QStringLiteral("Vamo9")));
    qztest::PtyPair silent; // nobody on the other end
    ASSERT_TRUE(silent.start());
    const QString missing = machine.filePath(QStringLiteral("no-such-port"));
    // The good port stands behind the three that fail, so finding it also proves that a failure
    // does not end the scan.
    registerPort(QStringLiteral("\\Device\\Serial0"), missing);
    registerPort(QStringLiteral("\\Device\\Serial1"), silent.clientPath());
    registerPort(QStringLiteral("\\Device\\Serial2"), refusing.port());
    registerPort(QStringLiteral("\\Device\\Serial3"), live.port());
    registerPort(QStringLiteral("\\Device\\Serial4"), unknown.port());
    EXPECT_EQ(TPindleUtils::GetSystemCOMPorts(),
        QStringList({ missing, silent.clientPath(), refusing.port(), live.port(), unknown.port() }));
    EXPECT_TRUE(qz::pindle::defaultSerialPortNames().contains(live.port()));

    devtest::LogLines log;
    QElapsedTimer t;
    t.start();
    std::unique_ptr<TPindleDeviceList> found = TPindleUtils::ScanForPindles();
    EXPECT_GE(t.elapsed(), 1000); // the silent port costs its time-out
    ASSERT_EQ(found->Count(), 1);
    TPindleDevice* module = found->Items(0);
    // The class was chosen from the identification reply alone; a scanned device is handed over
    // disconnected.
    EXPECT_STREQ(module->metaObject()->className(), "TPindleDeviceVamo5");
    EXPECT_EQ(module->DeviceName(), "PindleVamo5-1234");
    EXPECT_EQ(module->InterfaceName(), live.port());
    EXPECT_FALSE(module->Connected());

    const QStringList debug = log.at(lml_debug);
    EXPECT_TRUE(debug.contains("No Pindle found on COM port: " + silent.clientPath()));
    EXPECT_TRUE(debug.contains("No Pindle found on COM port: " + refusing.port()));
    EXPECT_TRUE(debug.contains("Pindle found on COM port: " + live.port()));
    const QStringList errors = log.at(lml_error);
    // Only the port that cannot be opened and the unknown model count as errors, in port order.
    // Silence and a refused identification are ordinary results and appear at debug level.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("ComPort-Exception: "));
    EXPECT_EQ(errors[1], "Unbekanntes Pindle Modul! Pindle - ID: ACME,Pindle,Vamo9,1,1234,1.2.3,A1,2023-04-15");
    // A module of unknown model gets the identification query and nothing more.
    EXPECT_EQ(unknown.module.received(), QStringList({ "*idn?" }));

    // The module found opens its own copy of the port and talks over it.
    std::unique_ptr<TPindleDevice> taken = found->ExtractDevice(0);
    EXPECT_EQ(found->Count(), 0);
    ASSERT_TRUE(taken->Connect());
    auto* serial = static_cast<TPindleCommunicationSerialEx*>(taken->Comm());
    EXPECT_EQ(serial->Serial()->baudRate(), 38400);
    EXPECT_EQ(serial->COMTimeOut(), 1000);
    live.module.clearReceived();
    taken->ReadSettings();
    EXPECT_EQ(taken->Model(), "Vamo5");
    EXPECT_EQ(taken->CAN()->Baudrate(), 500u);
    // The read identifies the module again rather than relying on what the scan found.
    EXPECT_EQ(live.module.received().first(), "*idn?");
}

// Nothing is registered, so the scan has no port to try; that is neither an error nor worth a log
// line.
TEST_F(ScanTest, NoPortGivesAnEmptyList)
{
    devtest::LogLines log;
    std::unique_ptr<TPindleDeviceList> found = TPindleUtils::ScanForPindles();
    EXPECT_EQ(found->Count(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST(PindleSerialPorts, CopyTakesNameAndLineSettings)
{
    // No source gives no copy, without an exception.
    EXPECT_EQ(TPindleUtils::CopySerialComm(nullptr), nullptr);
    QSerialPort source;
    source.setPortName(QStringLiteral("/dev/ttyPindle7"));
    // Each setting differs from what a new QSerialPort has (9600 baud, 8 data bits, no parity, one
    // stop bit), so one left out of the copy shows. Neither port is opened, so the device need not
    // exist.
    source.setBaudRate(19200);
    source.setDataBits(QSerialPort::Data7);
    source.setParity(QSerialPort::EvenParity);
    source.setStopBits(QSerialPort::TwoStop);
    const std::unique_ptr<QSerialPort> copy = TPindleUtils::CopySerialComm(&source);
    EXPECT_EQ(copy->portName(), source.portName());
    EXPECT_EQ(copy->baudRate(), 19200);
    EXPECT_EQ(copy->dataBits(), QSerialPort::Data7);
    EXPECT_EQ(copy->parity(), QSerialPort::EvenParity);
    EXPECT_EQ(copy->stopBits(), QSerialPort::TwoStop);
}

} // namespace
