#pragma once

// The devices the program knows. TNuvoDeviceCustom holds a device's identity and declares what
// every device offers (the serial I/O modules derive from it too); TNuvoDevice is a networked data
// logger: its addresses, its SCPI client on the device port, the login for file transfer, its
// device manager and its apps. It connects by its current address, then its other known
// addresses, then by finding its serial number again on the network, and carries the commands
// that act on the device as a whole (reboot, factory reset, file transfer, firmware installation).

#include "base/qzSettingsTargets.h"
#include "base/qzStoredSecret.h"
#include "base/qzTypes.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

#include <QStringList>

class TNuvoDevices;

class TNuvoDeviceCustom : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString DeviceName READ DeviceName WRITE SetDeviceName)
    Q_PROPERTY(QString DeviceComment READ DeviceComment WRITE SetDeviceComment)
    Q_PROPERTY(QString Manufacturer READ Manufacturer WRITE SetManufacturer)
    Q_PROPERTY(QString DeviceType READ DeviceType WRITE SetDeviceType)
    Q_PROPERTY(QString Serialnumber READ Serialnumber WRITE SetSerialnumber)
    Q_PROPERTY(QString Model READ Model WRITE SetModel)
    Q_PROPERTY(qz::DateTimeValue ProductionDate READ ProductionDate WRITE SetProductionDate)
    Q_PROPERTY(QString ProductionDateAsString READ ProductionDateAsString)
    Q_PROPERTY(int Version READ Version WRITE SetVersion)
    Q_PROPERTY(QString FirmwareVersion READ FirmwareVersion WRITE SetFirmwareVersion)
    Q_PROPERTY(QString HardwareVersion READ HardwareVersion WRITE SetHardwareVersion)
    Q_PROPERTY(qz::DateTimeValue FirmwareDate READ FirmwareDate WRITE SetFirmwareDate)
    Q_PROPERTY(QString FirmwareDateAsString READ FirmwareDateAsString WRITE SetFirmwareDateAsString)

public:
    explicit TNuvoDeviceCustom(QObject* parent = nullptr);
    ~TNuvoDeviceCustom() override;

    bool Active() const { return m_active; }
    void SetActive(bool v);
    // The stored name, or "Unbenannt" when it is empty.
    QString DeviceName() const;
    // An empty or unchanged name is ignored; a new one calls DeviceNameChanged.
    void SetDeviceName(const QString& v);
    // The name as stored (may be empty).
    const QString& StoredDeviceName() const { return m_name; }
    const QString& DeviceComment() const { return m_comment; }
    void SetDeviceComment(const QString& v);
    const QString& Manufacturer() const { return m_manufacturer; }
    void SetManufacturer(const QString& v) { m_manufacturer = v; }
    const QString& DeviceType() const { return m_deviceType; }
    void SetDeviceType(const QString& v) { m_deviceType = v; }
    const QString& Serialnumber() const { return m_serial; }
    void SetSerialnumber(const QString& v) { m_serial = v; }
    const QString& Model() const { return m_model; }
    void SetModel(const QString& v) { m_model = v; }
    qz::DateTimeValue ProductionDate() const { return m_productionDate; }
    void SetProductionDate(qz::DateTimeValue v) { m_productionDate = v; }
    QString ProductionDateAsString() const;
    int Version() const { return m_version; }
    void SetVersion(int v) { m_version = v; }
    const QString& FirmwareVersion() const { return m_firmware; }
    void SetFirmwareVersion(const QString& v) { m_firmware = v; }
    const QString& HardwareVersion() const { return m_hardware; }
    void SetHardwareVersion(const QString& v) { m_hardware = v; }
    qz::DateTimeValue FirmwareDate() const { return m_firmwareDate; }
    void SetFirmwareDate(qz::DateTimeValue v) { m_firmwareDate = v; }
    const QString& FirmwareDateAsString() const { return m_firmwareDateText; }
    void SetFirmwareDateAsString(const QString& v) { m_firmwareDateText = v; }
    bool Dirty() const { return m_dirty; }
    void SetDirty(bool v) { m_dirty = v; }

    virtual void DeviceNameChanged(const QString& oldName, const QString& newName) = 0;
    virtual void ActiveChanged() = 0;
    virtual void ReadSettings() = 0;
    virtual void WriteSettings() = 0;
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual void BeginUpdate() { }
    virtual void EndUpdate() { }

signals:
    // Identity, state or address of the device changed.
    void changed();

private:
    int m_version = -1;
    QString m_serial;
    QString m_deviceType;
    QString m_manufacturer;
    QString m_model;
    qz::DateTimeValue m_productionDate;
    QString m_comment;
    QString m_firmware;
    qz::DateTimeValue m_firmwareDate;
    QString m_name;
    bool m_dirty = false;
    bool m_active = false;
    QString m_hardware;
    QString m_firmwareDateText;
};

class TNuvoDevice : public TNuvoDeviceCustom, public ISettingsDevice {
    Q_OBJECT
    Q_PROPERTY(QString IPAdress READ IPAdress WRITE SetIPAdress)
    Q_PROPERTY(QStringList IPAdresses READ IPAdresses WRITE SetIPAdresses)
    Q_PROPERTY(int SCPIPort READ SCPIPort WRITE SetSCPIPort)
    Q_PROPERTY(QString Username READ Username WRITE SetUsername)
    Q_PROPERTY(QString Password READ StoredPassword WRITE SetStoredPassword)
    Q_PROPERTY(TNuvoDeviceManager* DeviceManager READ DeviceManager)
    Q_PROPERTY(TNuvoApps* Apps READ Apps)

public:
    explicit TNuvoDevice(QObject* parent = nullptr);
    ~TNuvoDevice() override;

    TNuvoDevices* Owner() const { return m_owner; }
    void SetOwner(TNuvoDevices* v) { m_owner = v; }
    TqzNuvoTCPClient* SCPIClient() const { return m_client; }
    TNuvoDeviceManager* DeviceManager() const { return m_manager; }
    TNuvoApps* Apps() const { return m_apps; }
    const QString& IPAdress() const { return m_address; }
    void SetIPAdress(const QString& v);
    const QStringList& IPAdresses() const { return m_addresses; }
    void SetIPAdresses(const QStringList& v);
    int SCPIPort() const { return m_port; }
    void SetSCPIPort(int v);
    const QString& Username() const { return m_user; }
    void SetUsername(const QString& v) { m_user = v; }
    // Plain in memory, stored protected; never logged.
    QString Password() const { return m_password.plain(); }
    void SetPassword(const QString& v) { m_password.setPlain(v); }
    QString StoredPassword() const;
    void SetStoredPassword(const QString& v);
    bool Updating() const { return m_updating; }

    void DeviceNameChanged(const QString& oldName, const QString& newName) override;
    void ActiveChanged() override;
    void ReadSettings() override;
    void WriteSettings() override;
    // Current address, then the other known addresses, then a discovery by serial number; on
    // success the device manager's settings are read and the active app connects.
    bool Connect() override;
    bool Disconnect() override;
    bool Connected() const override;
    void SetConnected(bool v);
    // One attempt on IPAdress:SCPIPort.
    bool TryToConnect();
    void BeginUpdate() override;
    void EndUpdate() override;

    // Reboot and factory reset: true only when the device accepts the command.
    virtual bool Reset();
    virtual bool FactoryReset();
    virtual int GetStatus() { return 0; }
    void Login() { }
    virtual bool Upload(const QString& localFile, const QString& remoteDir);
    virtual bool Download(const QString& remoteFile, const QString& localDir);
    virtual bool Delete(const QString& remoteDir, const QString& fileName);
    // The device's upload folder for installations; empty when the device answers an error.
    QString GetFTPUploadpath();
    virtual bool UpdateFirmware(const QString& localFile);
    // Uploads a file into the device's upload folder and installs it with `commandFormat` (one
    // "%s" for the quoted device path): firmware bundles and app packages.
    bool InstallFile(const QString& localFile, const QString& commandFormat);

    TNuvoApp* ActiveApp() const;
    bool ActiveAppValid() const { return ActiveApp() != nullptr; }
    bool SetActiveApp(int index);
    bool SetActiveApp(const QString& appId);

    // The settings pages see the device through ISettingsDevice.
    bool IsConnected() const override { return Connected(); }
    bool ReadManagerSettings() override;
    bool WriteManagerSettings() override;
    bool StoreManagerSettings() override;
    bool HasValidActiveApp() const override { return ActiveAppValid(); }
    // The variables of the active app's channels whose Active flag is set, in channel order.
    QList<QObject*> ActiveAppChannelVariables() const override;

private:
    bool tryAddresses();

    TqzNuvoTCPClient* m_client; // owned (child)
    TNuvoDevices* m_owner = nullptr; // not owned: the list that created the device
    TNuvoDeviceManager* m_manager; // owned (child)
    QStringList m_addresses;
    QString m_address;
    int m_port;
    qz::StoredSecret m_password;
    QString m_user;
    TNuvoApps* m_apps; // owned (child)
    bool m_updating = false;
};
