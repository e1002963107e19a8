#pragma once

// The seismic logger app ("dezodi") from main version 9 on, on the plain app base. It computes at
// two rates: a fast and a slow math matrix and a fast and a slow trigger list. The mode word
// ("FAST", "SLOW") stands directly in front of the trigger and math commands ("FASTTRIGger:COUNt?",
// "SLOWMATH:FREQ 50"). The matrices are built by running the configuration script (the line
// script language): each registered function call becomes one entry of a matrix. The script is
// stored on the device as Base64 of its Windows-1252 bytes.
//
// Versions: 10 adds script functions of two inputs; 11 drops the cloud services; 12 adds the
// length of the daily file; 14 reads the Seedlink settings (never writes them); 15 is 14 again.
//
// Reads and writes never raise: a count or entry from the device that does not fit the model ends
// the read with a logged error and false. A write reports false when any command whose reply it
// checks failed, even where the command chain goes on past it; a script text that Windows-1252
// cannot hold is refused before anything is sent.

#include "qz/qzApps/core/qzNuvoCloudServices.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoDezOdiCommon.h"
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"
#include "qz/qzApps/core/qzNuvoDezOdiTriggers.h"
#include "qz/qzApps/script/qzNuvoScriptParser.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <QMap>

#include <memory>

class TNuvoDezOdiMathMatrix9 : public TCollection {
    Q_OBJECT
    Q_PROPERTY(int SampleRate READ SampleRate WRITE SetSampleRate)
public:
    explicit TNuvoDezOdiMathMatrix9(int sampleRate = 0, QObject* parent = nullptr);
    TNuvoDezOdiMathFunction* Items(int index) const;
    TNuvoDezOdiMathFunction* Add();
    // Hz.
    int SampleRate() const { return m_sampleRate; }
    void SetSampleRate(int v) { m_sampleRate = v; }
    // The entries' ConfigStrings joined with "@" (EDezOdiConfig for a name or unit with "#"/"@").
    QString ConfigText() const;

private:
    int m_sampleRate;
};

class TNuvoDezOdiSeedlinkSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(qzApps::ESeedlinkFrequency Frequency READ Frequency WRITE SetFrequency)
    Q_PROPERTY(QString ConfigIniStr READ ConfigIniStr WRITE SetConfigIniStr)
    Q_PROPERTY(double ScaleFactor READ ScaleFactor WRITE SetScaleFactor)
    Q_PROPERTY(QString GnsChannelName READ GnsChannelName WRITE SetGnsChannelName)
public:
    explicit TNuvoDezOdiSeedlinkSettings(QObject* parent = nullptr);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    ESeedlinkFrequency Frequency() const { return m_frequency; }
    void SetFrequency(ESeedlinkFrequency v) { m_frequency = v; }
    // The device's Seedlink configuration file.
    const QString& ConfigIniStr() const { return m_configIniStr; }
    void SetConfigIniStr(const QString& v) { m_configIniStr = v; }
    double ScaleFactor() const { return m_scaleFactor; }
    void SetScaleFactor(double v) { m_scaleFactor = v; }
    QMap<quint32, QString>& ChannelNames() { return m_channelNames; }
    const QMap<quint32, QString>& ChannelNames() const { return m_channelNames; }
    const QString& GnsChannelName() const { return m_gnsChannelName; }
    void SetGnsChannelName(const QString& v) { m_gnsChannelName = v; }

private:
    bool m_enabled = false;
    ESeedlinkFrequency m_frequency = qzApps::slSLOW;
    QString m_configIniStr;
    double m_scaleFactor = 0;
    QMap<quint32, QString> m_channelNames;
    QString m_gnsChannelName;
};

class TNuvoDezOdiApp9 : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(QString ScriptText READ ScriptText WRITE SetScriptText)
    Q_PROPERTY(TNuvoDezOdiTriggers* TriggerFast READ TriggerFast)
    Q_PROPERTY(TNuvoDezOdiTriggers* TriggerSlow READ TriggerSlow)
    Q_PROPERTY(int AnalogInputCount READ AnalogInputCount WRITE SetAnalogInputCount)
    Q_PROPERTY(TNuvoDezOdiMathMatrix9* MathMatrixFast READ MathMatrixFast)
    Q_PROPERTY(TNuvoDezOdiMathMatrix9* MathMatrixSlow READ MathMatrixSlow)
    Q_PROPERTY(TNuvoDezOdiFiles* MeasurementFile1 READ MeasurementFile1)
    Q_PROPERTY(TNuvoDezOdiFiles* MeasurementFile2 READ MeasurementFile2)
    Q_PROPERTY(TNuvoDezOdiDigitalIOs* DigitalOutputs READ DigitalOutputs)
    Q_PROPERTY(TNuvoCloudServices* CloudServices READ CloudServices)
    Q_PROPERTY(int SampleRate READ SampleRate WRITE SetSampleRate)
    Q_PROPERTY(int StorageInterval READ StorageInterval WRITE SetStorageInterval)
    Q_PROPERTY(QString ConfigChangedDate READ ConfigChangedDate WRITE SetConfigChangedDate)
    Q_PROPERTY(QString ConfigDescription READ ConfigDescription WRITE SetConfigDescription)
public:
    explicit TNuvoDezOdiApp9(QObject* parent = nullptr);
    ~TNuvoDezOdiApp9() override;

    // The configuration script; setting it sets the script object's text.
    const QString& ScriptText() const { return m_scriptText; }
    void SetScriptText(const QString& v);
    TqzNuvoScript* Script() const { return m_script.get(); }
    TNuvoDezOdiTriggers* TriggerFast() const { return m_triggerFast; }
    TNuvoDezOdiTriggers* TriggerSlow() const { return m_triggerSlow; }
    int AnalogInputCount() const { return m_analogInputCount; }
    void SetAnalogInputCount(int v) { m_analogInputCount = v; }
    TNuvoDezOdiMathMatrix9* MathMatrixFast() const { return m_mathFast; }
    TNuvoDezOdiMathMatrix9* MathMatrixSlow() const { return m_mathSlow; }
    TNuvoDezOdiFiles* MeasurementFile1() const { return m_file1; }
    TNuvoDezOdiFiles* MeasurementFile2() const { return m_file2; }
    TNuvoDezOdiDigitalIOs* DigitalOutputs() const { return m_digitalOutputs; }
    TNuvoCloudServices* CloudServices() const { return m_cloudServices; }
    int SampleRate() const { return m_sampleRate; }
    void SetSampleRate(int v) { m_sampleRate = v; }
    int StorageInterval() const { return m_storageInterval; }
    void SetStorageInterval(int v) { m_storageInterval = v; }
    const QString& ConfigChangedDate() const { return m_configChangedDate; }
    void SetConfigChangedDate(const QString& v) { m_configChangedDate = v; }
    const QString& ConfigDescription() const { return m_configDescription; }
    void SetConfigDescription(const QString& v) { m_configDescription = v; }

    bool ReadSettings() final;
    bool WriteSettings() final;
    bool CheckRunning() override { return true; }

    // The message that refuses a script text Windows-1252 cannot hold (naming the first such
    // character), or empty when the text can be stored.
    static QString ScriptTextError(const QString& text);
    // The script text as it travels (Base64 of its Windows-1252 bytes) and back.
    static QString EncodeScriptText(const QString& text);
    static QString DecodeScriptText(const QString& base64);

    // Compiles the script; on success empties both matrices (their rates stay) and runs it. On a
    // compile or run failure the matrices and the channel list are as they were before, and
    // RunErrorText tells why.
    bool RunScript();
    const QString& RunErrorText() const { return m_runError; }

    // The run handler of every script function.
    virtual void ExecuteScriptFunction(TqzNuvoScriptFunction* function, bool& succeeded);
    virtual void RegisterScriptFunctions();
    // Empties the script's variables and registers the analog inputs as script channels.
    virtual void RegisterScriptVariables();

protected:
    virtual bool DoReadSettings();
    virtual bool DoWriteSettings();
    bool Checked(const QString& command) { return m_tracker.Checked(command); }
    dezodi::WriteTracker& Tracker() { return m_tracker; }
    // Registers one function with ExecuteScriptFunction as its run handler.
    void RegisterScriptFunction(const char* name, const char* params, const char* result, const QString& usage);
    // The usage texts' line break.
    static QString UsageText(const QString& first, const QString& second);
    // Logs the bad-mode error; the matrix of the mode word, or null.
    TNuvoDezOdiMathMatrix9* MatrixOfMode(const QString& mode);
    // Checks the output of a call (position within the channel list, name and unit that can travel)
    // and, when it passes, appends an entry with that output to the matrix; false with RunErrorText
    // set when it does not pass.
    TNuvoDezOdiMathFunction* AddOutputEntry(
        TNuvoDezOdiMathMatrix9& matrix, TqzNuvoScriptFunction& call, const QString& unit);
    // Names the output channel in the channel list and registers it as a script channel.
    void PublishOutput(const TNuvoDezOdiMathFunction& entry, const TqzNuvoScriptFunction& call);
    QString m_runError;

private:
    void registerFunctions9();
    void readTriggers(const QString& mode, TNuvoDezOdiTriggers& list);
    bool writeTriggers(const QString& mode, const TNuvoDezOdiTriggers& list);
    void readMath(const QString& mode, TNuvoDezOdiMathMatrix9& matrix);
    bool writeMath(const QString& mode, const TNuvoDezOdiMathMatrix9& matrix);
    QString fileConfigText() const;

    QString m_scriptText;
    std::unique_ptr<TqzNuvoScript> m_script;
    TNuvoDezOdiTriggers* m_triggerFast; // owned (child)
    TNuvoDezOdiTriggers* m_triggerSlow; // owned (child)
    int m_analogInputCount = 0;
    TNuvoDezOdiMathMatrix9* m_mathFast; // owned (child)
    TNuvoDezOdiMathMatrix9* m_mathSlow; // owned (child)
    TNuvoDezOdiFiles* m_file1; // owned (child)
    TNuvoDezOdiFiles* m_file2; // owned (child)
    TNuvoDezOdiDigitalIOs* m_digitalOutputs; // owned (child)
    TNuvoCloudServices* m_cloudServices; // owned (child)
    int m_sampleRate = 0;
    int m_storageInterval = 5;
    QString m_configChangedDate;
    QString m_configDescription;
    dezodi::WriteTracker m_tracker;
};

class TNuvoDezOdiApp10 : public TNuvoDezOdiApp9 {
    Q_OBJECT
public:
    explicit TNuvoDezOdiApp10(QObject* parent = nullptr);
    int GetMainVersion() const override { return 10; }
    void ExecuteScriptFunction(TqzNuvoScriptFunction* function, bool& succeeded) override;
    void RegisterScriptFunctions() override;

private:
    void registerFunctions10();
};

class TNuvoDezOdiApp11 : public TNuvoDezOdiApp10 {
    Q_OBJECT
public:
    explicit TNuvoDezOdiApp11(QObject* parent = nullptr);
    int GetMainVersion() const override { return 11; }
};

class TNuvoDezOdiApp12 : public TNuvoDezOdiApp11 {
    Q_OBJECT
    Q_PROPERTY(int DailyFileDurationMinutes READ DailyFileDurationMinutes WRITE SetDailyFileDurationMinutes)
public:
    explicit TNuvoDezOdiApp12(QObject* parent = nullptr);
    int GetMainVersion() const override { return 12; }
    int DailyFileDurationMinutes() const { return m_dailyFileDurationMinutes; }
    void SetDailyFileDurationMinutes(int v) { m_dailyFileDurationMinutes = v; }

protected:
    bool DoReadSettings() override;
    bool DoWriteSettings() override;

private:
    int m_dailyFileDurationMinutes = 60;
};

class TNuvoDezOdiApp14 : public TNuvoDezOdiApp12 {
    Q_OBJECT
public:
    explicit TNuvoDezOdiApp14(QObject* parent = nullptr);
    int GetMainVersion() const override { return 14; }
    // Read only: never written to the device.
    TNuvoDezOdiSeedlinkSettings* SeedlinkSettings() const { return m_seedlink; }

protected:
    bool DoReadSettings() override;

private:
    TNuvoDezOdiSeedlinkSettings* m_seedlink; // owned (child)
};

class TNuvoDezOdiApp15 : public TNuvoDezOdiApp14 {
    Q_OBJECT
public:
    explicit TNuvoDezOdiApp15(QObject* parent = nullptr);
    int GetMainVersion() const override { return 15; }
};
