#pragma once

// Settings of the framework's modbus module (factory "modbus"; several per configuration): the
// module-level settings, the transport (Modbus TCP or Modbus RTU) and the polled slave devices with
// their register groups and single registers.
//
// The transport object is owned and replaced whole when the connection type changes, so a holder
// of ConnectionSettings() must fetch it again after SetConnectionType. Device and register objects
// keep the JSON object they were read from and write their modelled keys into it in place, so keys
// this class does not model survive at every level; elements of "devices" that are not objects
// stay where they stood.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

enum class EHalvetModbusConnectionType { mbtTCP = 0, mbtRTU = 1 };
enum class EModbusRtuPartiy { pNONE = 0, pODD = 1, pEVEN = 2 };
enum class EHalvetModbusRegisterType {
    rtHOLDING_REGISTER = 0,
    rtINPUT_REGISTER = 1,
    rtCOIL = 2,
    rtSTATUS = 3,
    rt0x17 = 4
};
enum class EHalvetModbusDataTypes { dtI8 = 0, dtI16, dtI32, dtI64, dtUI8, dtUI16, dtUI32, dtUI64, dtREAL, dtBOOL };

class THalvetModbusConnectionSettings {
public:
    virtual ~THalvetModbusConnectionSettings() = default;
    uint32_t TimeoutMilliSecs = 200;
};

class THalvetModbusConnectionSettingsTCP : public THalvetModbusConnectionSettings {
public:
    uint32_t PortNr = 502;
    QString IpAddrress;
};

class THalvetModbusConnectionSettingsRTU : public THalvetModbusConnectionSettings {
public:
    uint32_t Baudrate() const { return FBaudrate; }
    void SetBaudrate(uint32_t v) { FBaudrate = v; }
    uint8_t DataBits() const { return FDataBits; }
    void SetDataBits(uint8_t v) { FDataBits = v; }
    uint8_t StopBits() const { return FStopBits; }
    // Only 1 or 2; another value leaves the stop bits as they are.
    void SetStopBits(uint32_t v)
    {
        if (v == 1 || v == 2)
            FStopBits = static_cast<uint8_t>(v);
    }

    EModbusRtuPartiy Parity = EModbusRtuPartiy::pEVEN;
    bool TerminationResistor = false;
    QString PortName = QStringLiteral("-1");
    QString Encoding = QStringLiteral("rtu");

private:
    uint32_t FBaudrate = 19200;
    uint8_t FStopBits = 1;
    uint8_t FDataBits = 8;
};

// One register signal.
class THalvetModbusChannel {
public:
    QString Name = QStringLiteral("MbSignal");
    int32_t BitOffset = 0;
    uint32_t Addresse = 0;
    QString ByteOrder = QStringLiteral("AB");
    double ScaleFactor = 1.0;
    QString YUnit;
    double Offset = 0.0;
    EHalvetModbusRegisterType RegisterType = EHalvetModbusRegisterType::rtHOLDING_REGISTER;
    EHalvetModbusDataTypes RegisterFormat = EHalvetModbusDataTypes::dtI16;
    // The object it was read from; a new register gets a new one. Not part of the comparison.
    THalvetJson Json = THalvetJson::object();

    bool operator==(const THalvetModbusChannel& o) const
    {
        return Name == o.Name && BitOffset == o.BitOffset && Addresse == o.Addresse && ByteOrder == o.ByteOrder
            && ScaleFactor == o.ScaleFactor && YUnit == o.YUnit && Offset == o.Offset && RegisterType == o.RegisterType
            && RegisterFormat == o.RegisterFormat;
    }
};

// An owning, ordered list of registers (one group, or a device's single registers).
using THalvetModbusChannelGroup = std::vector<std::unique_ptr<THalvetModbusChannel>>;
using THalvetModbusChannelGroups = std::vector<std::unique_ptr<THalvetModbusChannelGroup>>;

// One Modbus slave.
class THalvetModbusDevice {
public:
    bool Enabled = true;
    uint32_t DeviceAddress = 0;
    THalvetModbusChannelGroups ChannelGroups;
    THalvetModbusChannelGroup Channels;
    QString Name = QStringLiteral("Modbus_Sensor");
    // The object it was read from; a new device gets a new one.
    THalvetJson Json = THalvetJson::object();

    // The registers of all groups plus the single registers.
    int SignalCount() const;
};

class THalvetModuleModbusSettingsV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleModbusSettingsV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    // Raises EHalvetError with the German reason for a transport without a known type, an unknown
    // register format and values of the wrong kind; false when the entry has no "config" object.
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    EHalvetModbusConnectionType ConnectionType() const { return FConnectionType; }
    // A different type replaces the settings by a new object of the other class with its defaults.
    void SetConnectionType(EHalvetModbusConnectionType v);
    THalvetModbusConnectionSettings* ConnectionSettings() const { return FConnectionSettings.get(); }
    THalvetModbusConnectionSettingsTCP* TcpSettings() const;
    THalvetModbusConnectionSettingsRTU* RtuSettings() const;

    // The first "ModbusSensor_%d" name that no device holds.
    QString NextFreeDeviceName() const;

    uint32_t PollCycleInMilliseconds = 1000;
    std::vector<std::unique_ptr<THalvetModbusDevice>> Devices;
    bool Enabled = true;
    int32_t Version = 1;
    bool EnableInternalDataReduction = false; // no key and no page: kept in the object only

    static QString ConnectionTypeToText(EHalvetModbusConnectionType v);
    static bool ParityFromText(const QString& s, EModbusRtuPartiy& v);
    static QString ParityToText(EModbusRtuPartiy v);
    static bool RegisterTypeFromText(const QString& s, EHalvetModbusRegisterType& v);
    static QString RegisterTypeToText(EHalvetModbusRegisterType v);
    // Raises "Unbekannter Modbus Datentype/RegisterFormat: " with the text for an unknown format.
    static EHalvetModbusDataTypes RegisterFormatFromText(const QString& s);
    static QString RegisterFormatToText(EHalvetModbusDataTypes v);

private:
    THalvetCarriedElements FDevicesCarried; // elements of "devices" that are not objects
    void readTransport(const THalvetJson& t);
    static void readRegister(const THalvetJson& o, THalvetModbusChannel& c);
    static THalvetJson writeRegister(const THalvetModbusChannel& c);

    EHalvetModbusConnectionType FConnectionType = EHalvetModbusConnectionType::mbtTCP;
    std::unique_ptr<THalvetModbusConnectionSettings> FConnectionSettings;
};
