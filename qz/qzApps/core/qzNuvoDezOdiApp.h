#pragma once

// The seismic logger app ("dezodi") of main versions 1 to 7, on the cloud app base. Version 1
// reads and writes the analog inputs, the trigger list and the trace grid; 2 is 1 again; 3 adds
// the sample rate; 4 adds three computed channels per input (short-term and long-term average
// and their ratio). Versions 5 to 7 build on 3: 5 keeps five cloud service targets (only on
// devices whose device manager is older than major version 10), 6 grows to 24 channels with
// digital outputs, the math matrix and the measurement files, 7 adds the date and description of
// the stored configuration.
//
// Reads and writes never raise: a count or entry from the device that does not fit the model
// ends the read with a logged error and false. A write reports false when any command whose reply
// it checks failed, even where the command chain itself goes on past the failure.

#include "qz/qzApps/core/qzNuvoCloudServices.h"
#include "qz/qzApps/core/qzNuvoDezOdiCommon.h"
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"
#include "qz/qzApps/core/qzNuvoDezOdiTriggers.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"

class TNuvoDezOdiApp : public TNuvoCloudApp {
    Q_OBJECT
    Q_PROPERTY(int StorageInterval READ StorageInterval WRITE SetStorageInterval)
    Q_PROPERTY(QString InternetServerURL READ InternetServerURL WRITE SetInternetServerURL)
    Q_PROPERTY(qzApps::TNuvoDezOdiWebProtocol TransferProtocol READ TransferProtocol WRITE SetTransferProtocol)
    Q_PROPERTY(int InternetLifeInterval READ InternetLifeInterval WRITE SetInternetLifeInterval)
    Q_PROPERTY(TNuvoDezOdiTriggers* Trigger READ Trigger)
public:
    explicit TNuvoDezOdiApp(QObject* parent = nullptr);

    // Minutes: the length of one trace file.
    int StorageInterval() const { return m_storageInterval; }
    void SetStorageInterval(int v) { m_storageInterval = v; }
    // Kept in the app's settings file only.
    const QString& InternetServerURL() const { return m_internetServerURL; }
    void SetInternetServerURL(const QString& v) { m_internetServerURL = v; }
    TNuvoDezOdiWebProtocol TransferProtocol() const { return m_transferProtocol; }
    void SetTransferProtocol(TNuvoDezOdiWebProtocol v) { m_transferProtocol = v; }
    int InternetLifeInterval() const { return m_internetLifeInterval; }
    void SetInternetLifeInterval(int v) { m_internetLifeInterval = v; }
    TNuvoDezOdiTriggers* Trigger() const { return m_trigger; }

    bool ReadSettings() final;
    bool WriteSettings() final;
    void RefreshDataHandler() override;
    void StartDeviceMeasurement() override;
    void StopDeviceMeasurement() override { }
    bool CheckRunning() override { return true; }

protected:
    // The read and write of the main version; they may raise (Guarded by ReadSettings and
    // WriteSettings). Checked sends go through Tracker().
    virtual bool DoReadSettings();
    virtual bool DoWriteSettings();
    dezodi::WriteTracker& Tracker() { return m_tracker; }
    bool Checked(const QString& command) { return m_tracker.Checked(command); }
    // The major version of the device manager (0 without a device).
    int DeviceManagerMajorVersion() const;
    void SetDoRefreshDataHandler(bool v) { m_doRefreshDataHandler = v; }

private:
    int m_storageInterval = 5;
    QString m_internetServerURL;
    TNuvoDezOdiWebProtocol m_transferProtocol = qzApps::sglpHTTP;
    int m_internetLifeInterval = 0;
    TNuvoDezOdiTriggers* m_trigger; // owned (child)
    bool m_doRefreshDataHandler = true;
    dezodi::WriteTracker m_tracker;
};

class TNuvoDezOdiApp2 : public TNuvoDezOdiApp {
    Q_OBJECT
public:
    explicit TNuvoDezOdiApp2(QObject* parent = nullptr);
};

class TNuvoDezOdiApp3 : public TNuvoDezOdiApp2 {
    Q_OBJECT
    Q_PROPERTY(int SampleRate READ SampleRate WRITE SetSampleRate)
public:
    explicit TNuvoDezOdiApp3(QObject* parent = nullptr);
    // Hz.
    int SampleRate() const { return m_sampleRate; }
    void SetSampleRate(int v) { m_sampleRate = v; }

protected:
    bool DoReadSettings() override;
    bool DoWriteSettings() override;

private:
    int m_sampleRate = 500;
};

class TNuvoDezOdiApp4 : public TNuvoDezOdiApp3 {
    Q_OBJECT
public:
    explicit TNuvoDezOdiApp4(QObject* parent = nullptr);

protected:
    bool DoReadSettings() override;
    bool DoWriteSettings() override;
};

class TNuvoDezOdiApp5 : public TNuvoDezOdiApp3 {
    Q_OBJECT
    Q_PROPERTY(TNuvoCloudServices* CloudServices READ CloudServices)
public:
    explicit TNuvoDezOdiApp5(QObject* parent = nullptr);
    TNuvoCloudServices* CloudServices() const { return m_cloudServices; }

protected:
    bool DoReadSettings() override;
    bool DoWriteSettings() override;

private:
    TNuvoCloudServices* m_cloudServices; // owned (child)
};

class TNuvoDezOdiDigitalOutput : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ResetInput READ ResetInput WRITE SetResetInput)
    Q_PROPERTY(int ResetTime READ ResetTime WRITE SetResetTime)
public:
    explicit TNuvoDezOdiDigitalOutput(QObject* parent = nullptr);
    // The number of the input that resets the output (0 to 4).
    int ResetInput() const { return m_resetInput; }
    void SetResetInput(int v) { m_resetInput = v; }
    // As the device counts it.
    int ResetTime() const { return m_resetTime; }
    void SetResetTime(int v) { m_resetTime = v; }

private:
    int m_resetInput = 0;
    int m_resetTime = 0;
};

class TNuvoDezOdiDigitalIOs : public TCollection {
    Q_OBJECT
public:
    // Four outputs.
    explicit TNuvoDezOdiDigitalIOs(QObject* parent = nullptr);
    TNuvoDezOdiDigitalOutput* Items(int index) const;
};

class TNuvoDezOdiApp6 : public TNuvoDezOdiApp5 {
    Q_OBJECT
    Q_PROPERTY(int AnalogInputCount READ AnalogInputCount WRITE SetAnalogInputCount)
    Q_PROPERTY(TNuvoDezOdiMathMatrix* MathMatrix READ MathMatrix)
    Q_PROPERTY(TNuvoDezOdiFiles* MeasurementFile1 READ MeasurementFile1)
    Q_PROPERTY(TNuvoDezOdiFiles* MeasurementFile2 READ MeasurementFile2)
    Q_PROPERTY(TNuvoDezOdiDigitalIOs* DigitalOutputs READ DigitalOutputs)
public:
    explicit TNuvoDezOdiApp6(QObject* parent = nullptr);

    int AnalogInputCount() const { return m_analogInputCount; }
    void SetAnalogInputCount(int v) { m_analogInputCount = v; }
    // Indexes count channels from 1 here; the device counts from 0.
    TNuvoDezOdiMathMatrix* MathMatrix() const { return m_mathMatrix; }
    TNuvoDezOdiFiles* MeasurementFile1() const { return m_file1; }
    TNuvoDezOdiFiles* MeasurementFile2() const { return m_file2; }
    TNuvoDezOdiDigitalIOs* DigitalOutputs() const { return m_digitalOutputs; }

    // The texts behind "MATH:CONFIG " and "FILE:CONFIG " (EDezOdiConfig for a name or unit that
    // holds "#" or "@").
    QString MathConfigText() const;
    QString FileConfigText() const;

protected:
    bool DoReadSettings() override;
    bool DoWriteSettings() override;

private:
    int m_analogInputCount = 0;
    TNuvoDezOdiMathMatrix* m_mathMatrix; // owned (child)
    TNuvoDezOdiFiles* m_file1; // owned (child)
    TNuvoDezOdiFiles* m_file2; // owned (child)
    TNuvoDezOdiDigitalIOs* m_digitalOutputs; // owned (child)
};

class TNuvoDezOdiApp7 : public TNuvoDezOdiApp6 {
    Q_OBJECT
public:
    explicit TNuvoDezOdiApp7(QObject* parent = nullptr);

    // As the device reports it.
    const QString& ConfigChangedDate() const { return m_configChangedDate; }
    void SetConfigChangedDate(const QString& v) { m_configChangedDate = v; }
    const QString& ConfigDescription() const { return m_configDescription; }
    void SetConfigDescription(const QString& v) { m_configDescription = v; }

protected:
    bool DoReadSettings() override;
    bool DoWriteSettings() override;

private:
    QString m_configChangedDate;
    QString m_configDescription;
};
