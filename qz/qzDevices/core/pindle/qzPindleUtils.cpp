/*
 * Finds the modules on the serial ports and builds the matching model object for each. The scan
 * opens one port after another with a single transport, asks for the identification and passes the
 * trimmed reply to the factory, which picks the class by the model field and fills in the
 * identity. A recognised device then receives its own transport and goes into the list that the
 * caller owns; a port that fails at one of these steps is skipped and the scan goes on.
 * Separately, default DBC text comes from a temporary model object, and settings scripts are
 * converted to and from file bytes.
 */
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"

#include "platform/os/qzTextCodec.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/pindle/qzPindleConsts.h"
#include "qz/qzDevices/core/pindle/qzPindleReplies.h"
#include "qz/qzDevices/core/pindle/qzSerialPorts.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"

using namespace qz::pindle;

namespace {

// The class of a model code, by the order of the tests: "Vamo2-QBN" before the general "Vamo2".
std::unique_ptr<TPindleDevice8Analog> analogOf(const QString& model)
{
    auto is = [&](const char* code) { return model.compare(QLatin1String(code), Qt::CaseInsensitive) == 0; };
    if (is("Vamo2-QBN"))
        return std::make_unique<TPindleDeviceVamo2QBN>();
    // "Vamo1" is compared as a whole code, not as a prefix, so "Vamo1-TRESK" still reaches its own
    // test below.
    if (is("Vamo1") || model.startsWith(QLatin1String("Vamo2")))
        return std::make_unique<TPindleDevice8Analog>();
    if (is("Vamo1-TRESK"))
        return std::make_unique<TPindleDeviceVamo1Tresk>();
    return nullptr;
}

// Sets analog for the models with eight analog inputs, which tells the caller that the reply
// carries a production date. An unknown model gives null with analog false.
std::unique_ptr<TPindleDevice> deviceOf(const QString& model, bool& analog)
{
    analog = false;
    if (auto a = analogOf(model)) {
        analog = true;
        return a;
    }
    auto is = [&](const char* code) { return model.compare(QLatin1String(code), Qt::CaseInsensitive) == 0; };
    if (is("Vamo4"))
        return std::make_unique<TPindleDeviceVamo4>();
    if (is("Vamo3")) {
        analog = true;
        return std::make_unique<TPindleDevice8Analog>();
    }
    if (is("KRELL"))
        return std::make_unique<TPindleDeviceKrell>();
    if (is("Vamo5"))
        return std::make_unique<TPindleDeviceVamo5>();
    if (is("POWLET"))
        return std::make_unique<TPindleDevicePowlet>();
    return nullptr;
}

} // namespace

std::unique_ptr<TPindleDevice> TPindleDeviceList::ExtractDevice(int index)
{
    // release() gives up ownership and the new pointer takes it over in the same expression; the
    // downcast relies on the list holding TPindleDevice objects.
    return std::unique_ptr<TPindleDevice>(static_cast<TPindleDevice*>(Extract(index).release()));
}

QStringList TPindleUtils::GetSystemCOMPorts()
{
    return serialPortNames();
}

std::unique_ptr<TPindleDevice> TPindleUtils::CreateIODevice(const QString& idnStr)
{
    if (idnStr.size() < 2)
        return nullptr;
    const QStringList fields = SplitIdentification(idnStr);
    // Model, serial number and firmware version are fields 2, 4 and 5, so a reply with fewer than
    // six fields cannot identify a module.
    if (fields.size() < 6) {
        GlobalLogger()->Error(QString::fromLatin1(kLogInvalidIdn), qz::Args(idnStr));
        return nullptr;
    }
    // A reply of six to eight fields leaves the missing ones empty.
    auto field = [&](int i) { return i < fields.size() ? fields[i] : QString(); };
    bool analog = false;
    std::unique_ptr<TPindleDevice> device = deviceOf(field(2), analog);
    if (!device) {
        GlobalLogger()->Error(
            qz::_("Unbekanntes Pindle Modul!") + QLatin1Char(' ') + field(1) + QLatin1String(" - ID: ") + idnStr);
        return nullptr;
    }
    device->SetManufacturer(field(0));
    device->SetDeviceType(field(1));
    device->SetModel(field(2));
    device->SetSerialnumber(field(4));
    // Type and model are joined without a separator: type "A", model "Vamo4" and serial number
    // "12" give "AVamo4-12".
    device->SetDeviceName(field(1) + field(2) + QLatin1Char('-') + field(4));
    device->SetFirmwareVersion(field(5));
    device->SetHardwareVersion(field(6));
    device->SetFirmwareDateAsString(field(7));
    // Field 8 is read as a date for analog models only; when it is absent, the empty text gives 0,
    // meaning no date.
    if (analog)
        device->SetProductionDate(ProductionDateFromText(field(8)));
    return device;
}

std::unique_ptr<QSerialPort> TPindleUtils::CopySerialComm(const QSerialPort* source)
{
    if (!source)
        return nullptr;
    // A separate object is needed because the scan reuses its own port for the next name. Flow
    // control is not copied and stays at Qt's default, none.
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(source->portName());
    port->setBaudRate(source->baudRate());
    port->setDataBits(source->dataBits());
    port->setStopBits(source->stopBits());
    port->setParity(source->parity());
    return port;
}

std::unique_ptr<TPindleDeviceList> TPindleUtils::ScanComPorts(QSerialPort::BaudRate baudrate,
    QSerialPort::DataBits dataBits, QSerialPort::Parity parity, QSerialPort::StopBits stopBits, bool, bool)
{
    auto result = std::make_unique<TPindleDeviceList>();
    const QStringList ports = GetSystemCOMPorts();
    if (ports.isEmpty())
        return result;
    TPindleCommunicationSerialEx scan;
    QSerialPort* port = scan.Serial();
    for (const QString& name : ports) {
        // A port opened in the previous pass is still open here, since neither a skip nor a hit
        // closes it. It has to be closed before the name and line settings change.
        if (scan.Connected())
            scan.Close();
        port->setPortName(name);
        scan.SetCOMTimeOut(kDefaultTimeoutMs);
        port->setBaudRate(baudrate);
        port->setDataBits(dataBits);
        port->setStopBits(stopBits);
        port->setParity(parity);
        if (!scan.Open())
            continue;
        // Trimming comes first, so a reply of nothing but line ends counts as empty and the
        // comparison with the error text can be exact.
        const QString reply = qz::scpi::trimControls(scan.Send(QString::fromLatin1(kIdentify)));
        if (reply.isEmpty() || reply == QLatin1String(kReplyERR)) {
            GlobalLogger()->Debug(QString::fromLatin1(kLogNotFound), qz::Args(name));
            continue;
        }
        std::unique_ptr<TPindleDevice> device = CreateIODevice(reply);
        if (!device)
            continue;
        // The device gets a fresh port object with the settings just probed, so it does not depend
        // on the scan's transport, which ends with this function.
        device->SetComm(std::make_unique<TPindleCommunicationSerialEx>(CopySerialComm(port)));
        result->Add(std::move(device));
        GlobalLogger()->Debug(QString::fromLatin1(kLogFound), qz::Args(name));
    }
    return result;
}

std::unique_ptr<TPindleDeviceList> TPindleUtils::ScanForPindles()
{
    return ScanComPorts(
        QSerialPort::Baud38400, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop, false, false);
}

bool TPindleDBCTools::GetDBC(const QMetaObject& modelClass, QString& dbc)
{
    // The registry is keyed by qualified name, so the prefix is put before the bare class name
    // from the meta object. A class that is not registered gives null.
    const std::unique_ptr<TPindleDevice> device
        = CreatePindleDevice(QString::fromLatin1(kClassPrefix) + QLatin1String(modelClass.className()));
    if (!device)
        return false;
    const QString text = device->GetDBC(true);
    if (text.isEmpty())
        return false;
    dbc = text;
    return true;
}

namespace qz::pindle {

QByteArray ScriptFileBytes(const QString& script)
{
    return script.toUtf8();
}

QStringList ScriptFileCommands(QByteArrayView bytes)
{
    QStringList out;
    // The bytes are decoded as a whole before splitting, because the choice of encoding applies to
    // the entire file and not to single lines.
    for (const QString& line : qz::textLines(qz::decodeUtf8OrAnsi(bytes))) {
        const QString command = line.trimmed();
        if (!command.isEmpty())
            out << command;
    }
    return out;
}

} // namespace qz::pindle
