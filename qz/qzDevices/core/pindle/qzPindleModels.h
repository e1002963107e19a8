#pragma once

// The models of serial I/O modules. Each fixes its inputs (number, names, units), its default CAN
// ids, the queries of its current values, its own settings with their read and write commands, its
// settings script and its DBC text. The module class registry at the end lists them by qualified
// name ("qzPindleDevices." and the class name).

#include "qz/qzDevices/core/pindle/qzPindleDevices.h"

#include <QMetaObject>

#include <array>
#include <functional>
#include <vector>

// Eight analog inputs ("Vamo1", "Vamo3" and codes beginning with "Vamo2").
class TPindleDevice8Analog : public TPindleDevice {
    Q_OBJECT

public:
    explicit TPindleDevice8Analog(QObject* parent = nullptr);

    // Whether the module knows the "ain" commands (asked by ReadSettings).
    bool NamespaceExits_ain() const { return m_ainExists; }
    uint32_t DecimationFactor() const { return m_decimation; }
    void SetDecimationFactor(uint32_t v) { m_decimation = v; }
    EAnalog8ModulType AnalogType() const { return m_analogType; }
    void SetAnalogType(EAnalog8ModulType v) { m_analogType = v; }

    void ReadSettings() override;
    void WriteSettings() override;
    bool GetCurrentValue(int index, double& value, TDateTime& timeStamp) override;
    double GetCurrentValue(int index) override;
    QString GetDBC(bool includeHeader) override;
    QString GetScpiConfigScript() override;

private:
    QString valueQuery(int index) const;
    void applyUnits();

    bool m_ainExists = false;
    uint32_t m_decimation = 100;
    EAnalog8ModulType m_analogType = mtVamo1;
};

// Customer variant "Vamo1-TRESK": voltage on inputs 1-4, current on 5-8, whatever it reports.
class TPindleDeviceVamo1Tresk : public TPindleDevice8Analog {
    Q_OBJECT

public:
    explicit TPindleDeviceVamo1Tresk(QObject* parent = nullptr);
};

// Customer variant "Vamo2-QBN" with value message ids 140 and 141.
class TPindleDeviceVamo2QBN : public TPindleDevice8Analog {
    Q_OBJECT

public:
    explicit TPindleDeviceVamo2QBN(QObject* parent = nullptr);
};

// Eight thermocouple inputs.
class TPindleDeviceVamo4 : public TPindleDevice {
    Q_OBJECT
    Q_PROPERTY(int DefaultValue READ DefaultValue WRITE SetDefaultValue)

public:
    explicit TPindleDeviceVamo4(QObject* parent = nullptr);

    // What the module sends for an input without a valid reading.
    int DefaultValue() const { return m_defaultValue; }
    // A new value marks the module modified (an unchanged one leaves the mark as it is).
    void SetDefaultValue(int v);

    void ReadSettings() override;
    void WriteSettings() override;
    bool GetCurrentValue(int index, double& value, TDateTime& timeStamp) override;
    double GetCurrentValue(int index) override;
    QString GetDBC(bool includeHeader) override;
    QString GetScpiConfigScript() override;

private:
    int m_defaultValue = 0;
};

// Digital inputs, three relay outputs, five analog inputs and one RTD input.
class TPindleDeviceKrell : public TPindleDevice {
    Q_OBJECT

public:
    static constexpr int kThresholdCount = 5;

    explicit TPindleDeviceKrell(QObject* parent = nullptr);

    uint32_t ID_RelaisOut() const { return m_idRelaisOut; }
    void SetID_RelaisOut(uint32_t v) { m_idRelaisOut = v; }
    uint32_t ID_DigitalIN() const { return m_idDigitalIn; }
    void SetID_DigitalIN(uint32_t v) { m_idDigitalIn = v; }
    int IntervalDigitalIN() const { return m_intervalDigitalIn; }
    void SetIntervalDigitalIN(int v) { m_intervalDigitalIn = v; }
    uint32_t DecimationFactor() const { return m_decimation; }
    void SetDecimationFactor(uint32_t v) { m_decimation = v; }
    uint32_t RelaisWatchdog() const { return m_watchdog; }
    void SetRelaisWatchdog(uint32_t v) { m_watchdog = v; }
    // Thresholds 0 .. 4.
    const std::array<int32_t, kThresholdCount>& RelaisThresholds() const { return m_thresholds; }
    int32_t RelaisThreshold(int number) const;
    void SetRelaisThreshold(int number, int32_t v);

    // Switches one relay output at once ("digital:relais<n> 1" or 0).
    bool SetDOUT(int index, bool state);
    // 1000 divided by the decimation factor; 0 while the factor is 0 (before it was read).
    double GetSampleRate() const;

    void ReadSettings() override;
    void WriteSettings() override;
    bool GetCurrentValue(int index, double& value, TDateTime& timeStamp) override;
    double GetCurrentValue(int index) override;
    QString GetDBC(bool includeHeader) override;
    QString GetScpiConfigScript() override;

private:
    static QString valueQuery(int index);

    uint32_t m_idRelaisOut = 83;
    uint32_t m_idDigitalIn = 84;
    int m_intervalDigitalIn = 0;
    uint32_t m_decimation = 0;
    uint32_t m_watchdog = 0;
    std::array<int32_t, kThresholdCount> m_thresholds {};
};

// Four RTD inputs.
class TPindleDeviceVamo5 : public TPindleDevice {
    Q_OBJECT

public:
    explicit TPindleDeviceVamo5(QObject* parent = nullptr);

    // The resistance of an input, or an exception.
    double GetCurrentResistanceValue(int index);

    void ReadSettings() override;
    // An input whose sensor type is unknown keeps the module's type: it is not written (logged).
    void WriteSettings() override;
    bool GetCurrentValue(int index, double& value, TDateTime& timeStamp) override;
    double GetCurrentValue(int index) override;
    QString GetDBC(bool includeHeader) override;
    QString GetScpiConfigScript() override;
};

// Battery monitor with one RTD input.
class TPindleDevicePowlet : public TPindleDevice {
    Q_OBJECT

public:
    explicit TPindleDevicePowlet(QObject* parent = nullptr);

    uint32_t BootTime_sec() const { return m_bootTime; }
    void SetBootTime_sec(uint32_t v) { m_bootTime = v; }
    uint32_t VoltageThreshold_mV() const { return m_voltageThreshold; }
    void SetVoltageThreshold_mV(uint32_t v) { m_voltageThreshold = v; }
    uint32_t ShutdownTime_sec() const { return m_shutdownTime; }
    void SetShutdownTime_sec(uint32_t v) { m_shutdownTime = v; }
    uint32_t WakeuptTime_sec() const { return m_wakeupTime; }
    void SetWakeuptTime_sec(uint32_t v) { m_wakeupTime = v; }
    // The module clock in ms since 1970-01-01 UTC, as last read.
    uint64_t RTC() const { return m_rtc; }
    void SetRTC(uint64_t v) { m_rtc = v; }
    uint32_t ID_PowletStatus() const { return m_idStatus; }
    void SetID_PowletStatus(uint32_t v) { m_idStatus = v; }
    uint32_t Interval_PowletStatus() const { return m_intervalStatus; }
    void SetInterval_PowletStatus(uint32_t v) { m_intervalStatus = v; }
    uint32_t ID_RTC() const { return m_idRtc; }
    void SetID_RTC(uint32_t v) { m_idRtc = v; }
    uint32_t VoltThreshold_OFF() const { return m_thresholdOff; }
    void SetVoltThreshold_OFF(uint32_t v) { m_thresholdOff = v; }
    uint32_t VoltThreshold_ON() const { return m_thresholdOn; }
    void SetVoltThreshold_ON(uint32_t v) { m_thresholdOn = v; }
    uint32_t ID_PowletShutdown() const { return m_idShutdown; }
    void SetID_PowletShutdown(uint32_t v) { m_idShutdown = v; }
    uint32_t MeasureTime_sec() const { return m_measureTime; }
    void SetMeasureTime_sec(uint32_t v) { m_measureTime = v; }
    const QString& Pic_SWVersion() const { return m_picVersion; }
    void SetPic_SWVersion(const QString& v) { m_picVersion = v; }
    uint32_t VddTime() const { return m_vddTime; }
    void SetVddTime(uint32_t v) { m_vddTime = v; }

    // Reads the module clock into RTC; false when the module does not give it.
    bool UpdateRTC();
    // Sets the module clock (a UTC date-time).
    bool SetRTCValue(TDateTime utc);

    void ReadSettings() override;
    // Each command is followed by a pause of 100 ms, which the module needs.
    void WriteSettings() override;
    bool GetCurrentValue(int index, double& value, TDateTime& timeStamp) override;
    double GetCurrentValue(int index) override;
    QString GetDBC(bool includeHeader) override;
    // Empty: the battery monitor has no settings script.
    QString GetScpiConfigScript() override;

private:
    static QString valueQuery(int index);

    uint32_t m_bootTime = 0;
    uint32_t m_voltageThreshold = 0;
    uint32_t m_shutdownTime = 0;
    uint32_t m_wakeupTime = 0;
    uint64_t m_rtc = 0;
    uint32_t m_idStatus = 0;
    uint32_t m_intervalStatus = 0;
    uint32_t m_idRtc = 0;
    uint32_t m_thresholdOff = 0;
    uint32_t m_thresholdOn = 0;
    uint32_t m_idShutdown = 0;
    uint32_t m_measureTime = 0;
    QString m_picVersion;
    uint32_t m_vddTime = 0;
};

// ---------------------------------------------------------------------------------------------
// The module class registry

struct TPindleDeviceClassInfo {
    QString QualifiedName; // "qzPindleDevices.TPindleDeviceVamo4"
    const QMetaObject* MetaObject = nullptr;
    std::function<std::unique_ptr<TPindleDevice>()> Create;
};

// Every model class, in the order of their declaration.
const std::vector<TPindleDeviceClassInfo>& PindleDeviceClasses();
// A new object of the class with that qualified name; null when there is none.
std::unique_ptr<TPindleDevice> CreatePindleDevice(const QString& qualifiedName);
