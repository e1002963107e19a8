#pragma once

// The player's connection profiles and their output lists, as stored in its settings file.
//
// A profile names the broker, the device identity, the two topics, the interval and time-outs, and
// two output lists: telemetry entries (sent on every tick) and attribute entries (sent when their
// value text changes). An entry takes its value from a channel of the loaded data file, from a
// fixed text, or from a value the player computes itself (the internal values).
//
// The access token (the MQTT user name, which is the device's credential) is kept protected in
// every file (base/qzStoredSecret.h); the password is never stored.

#include "base/qzPersistent.h"
#include "base/qzStoredSecret.h"

#include <QObject>
#include <QString>

#include <functional>

class TqzDataFiler;

namespace pellquin {
Q_NAMESPACE

enum TMQTTChannelDataType {
    mcdtChannel = 0, // a channel of the loaded data file, looked up by name
    mcdtManual = 1, // a fixed text typed by the user
    mcdtInternal = 2, // a value the player computes itself
};
Q_ENUM_NS(TMQTTChannelDataType)

} // namespace pellquin

using pellquin::TMQTTChannelDataType;
using enum pellquin::TMQTTChannelDataType;

class TMQTTInternalChannels;

// What the entries need of the player: whether it plays, the loaded file's values at the play
// time, and the internal values.
class IPellquinPlayer {
public:
    virtual ~IPellquinPlayer();
    virtual bool PlayerRunning() const = 0;
    // The value of the first channel of the loaded file whose name equals `name` ignoring case,
    // at the current play time; false when no file is loaded or it has no such channel.
    virtual bool FileValueAt(const QString& name, double& value) const = 0;
    // The text at the current play time when that channel holds texts (empty before its first
    // text); false when it is no text channel, no file is loaded or the player does not run.
    virtual bool FileTextAt(const QString& name, QString& text) const
    {
        (void)name;
        text.clear();
        return false;
    }
    virtual TMQTTInternalChannels* InternalChannels() const = 0;
};

// The text of a file value as entries send it: the shortest JSON number that reads back as the
// very same double (2654435761, 5e-324, 0.30000000000000004); NaN and the infinities, which JSON
// has no number for, as "NAN", "INF" and "-INF" (sent as strings).
QString MQTTValueText(double value);

// One output entry.
class TMQTTChannel : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(pellquin::TMQTTChannelDataType ChannelType READ ChannelType WRITE SetChannelType)
    Q_PROPERTY(QString ChannelName READ ChannelName WRITE SetChannelName)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)

public:
    explicit TMQTTChannel(QObject* parent = nullptr);

    TMQTTChannelDataType ChannelType() const { return FChannelType; }
    void SetChannelType(TMQTTChannelDataType v) { FChannelType = v; }
    // "Value_" + (index in the list + 1) until a name is given.
    QString ChannelName() const;
    void SetChannelName(const QString& v) { FChannelName = v; }
    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }
    // The value text: for a file channel "--" unless the entry is active and the player runs, else
    // the file value at the play time; a manual entry's text; an internal value's text. Computed
    // texts are kept in the stored value.
    QString Value() const;
    void SetValue(const QString& v) { FValue = v; }
    // Whether Value's last text came from a text channel: it is sent as a JSON string, whatever
    // it holds.
    bool ValueIsText() const { return FValueIsText; }
    // The text last sent (not stored).
    const QString& LastValue() const { return FLastValue; }
    void SetLastValue(const QString& v) { FLastValue = v; }

    IPellquinPlayer* Player() const;

private:
    TMQTTChannelDataType FChannelType = mcdtManual;
    QString FChannelName;
    bool FActive = true;
    mutable QString FValue;
    mutable bool FValueIsText = false;
    QString FLastValue;
};

class TMQTTChannels : public TCollection {
    Q_OBJECT
public:
    explicit TMQTTChannels(IPellquinPlayer* player = nullptr, QObject* parent = nullptr);

    TMQTTChannel* Items(int index) const { return static_cast<TMQTTChannel*>(TCollection::Items(index)); }
    TMQTTChannel* AddChannel(TMQTTChannelDataType type, const QString& name, const QString& value = {});
    // The first entry named `name` ignoring case, or null.
    TMQTTChannel* FindByName(const QString& name) const;
    // Every entry becomes active; a file-channel entry stays active only when `file` has a
    // channel of that name (ignoring case, the name without namespace).
    void CheckChannels(const TqzDataFiler* file);

    IPellquinPlayer* Player() const { return FPlayer; }
    void SetPlayer(IPellquinPlayer* p) { FPlayer = p; }

private:
    IPellquinPlayer* FPlayer; // not owned
};

// One connection profile.
class TPellquinSetting : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(QString DeviceID READ DeviceID WRITE SetDeviceID)
    // Stored protected; the plain token is UserName().
    Q_PROPERTY(QString UserName READ StoredUserName WRITE SetStoredUserName)
    // Always stored empty, whatever a file held.
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(QString TelemetryURL READ TelemetryURL WRITE SetTelemetryURL)
    Q_PROPERTY(QString AttributesURL READ AttributesURL WRITE SetAttributesURL)
    Q_PROPERTY(TMQTTChannels* TelemetryChannels READ TelemetryChannels)
    Q_PROPERTY(TMQTTChannels* AttributeChannels READ AttributeChannels)
    Q_PROPERTY(double Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool SSL READ SSL WRITE SetSSL)
    Q_PROPERTY(double ConnectionTimeoutSeconds READ ConnectionTimeoutSeconds WRITE SetConnectionTimeoutSeconds)
    Q_PROPERTY(double ReconnectIntervalHours READ ReconnectIntervalHours WRITE SetReconnectIntervalHours)

public:
    explicit TPellquinSetting(IPellquinPlayer* player = nullptr, QObject* parent = nullptr);
    ~TPellquinSetting() override;

    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    QString Server() const { return FServer; }
    void SetServer(const QString& v) { FServer = v; }
    QString DeviceID() const { return FDeviceID; }
    void SetDeviceID(const QString& v) { FDeviceID = v; }
    QString UserName() const { return FUserName.plain(); }
    void SetUserName(const QString& v) { FUserName.setPlain(v); }
    QString StoredUserName() const;
    void SetStoredUserName(const QString& v);
    QString Password() const { return QString(); }
    void SetPassword(const QString&) { }
    QString TelemetryURL() const { return FTelemetryURL; }
    void SetTelemetryURL(const QString& v) { FTelemetryURL = v; }
    QString AttributesURL() const { return FAttributesURL; }
    void SetAttributesURL(const QString& v) { FAttributesURL = v; }
    TMQTTChannels* TelemetryChannels() const { return FTelemetryChannels; }
    TMQTTChannels* AttributeChannels() const { return FAttributeChannels; }
    double Interval() const { return FInterval; }
    void SetInterval(double v) { FInterval = v; }
    bool SSL() const { return FSSL; }
    void SetSSL(bool v) { FSSL = v; }
    double ConnectionTimeoutSeconds() const { return FConnectionTimeoutSeconds; }
    void SetConnectionTimeoutSeconds(double v) { FConnectionTimeoutSeconds = v; }
    double ReconnectIntervalHours() const { return FReconnectIntervalHours; }
    void SetReconnectIntervalHours(double v) { FReconnectIntervalHours = v; }

    void SetPlayer(IPellquinPlayer* p);

    // Whether the stored access token could not be decrypted here: the profile was exported under
    // another user account (the token then is empty).
    bool UserNameUnreadable() const { return FUserName.undecryptable(); }
    // Why the profile cannot be used (empty when it can): a topic with "+" or "#" (the broker
    // drops a client that publishes to one), or an interval, connection time-out or reconnect
    // period that is negative or beyond the timer's range. 0 is allowed for all but the time-out.
    QString Problem() const;
    // The same for the numbers alone.
    QString RangeProblem() const;
    // Why a topic cannot be published to (empty when it can).
    static QString TopicProblem(const QString& topic);

private:
    QString FName;
    QString FServer;
    QString FDeviceID;
    qz::StoredSecret FUserName;
    QString FTelemetryURL;
    QString FAttributesURL;
    TMQTTChannels* FTelemetryChannels; // child
    TMQTTChannels* FAttributeChannels; // child
    double FInterval = 0;
    bool FSSL = false;
    double FConnectionTimeoutSeconds = 5.0;
    double FReconnectIntervalHours = 12.0;
};

class TPellquinSettings : public TCollection {
    Q_OBJECT
public:
    explicit TPellquinSettings(IPellquinPlayer* player = nullptr, QObject* parent = nullptr);

    TPellquinSetting* Items(int index) const { return static_cast<TPellquinSetting*>(TCollection::Items(index)); }
    TPellquinSetting* AddSetting() { return static_cast<TPellquinSetting*>(Add()); }
    // The first profile whose name equals `name` ignoring case, or null.
    TPellquinSetting* FindByName(const QString& name) const;
    int IndexOf(const TPellquinSetting* s) const;
    void Remove(TPellquinSetting* s);

    IPellquinPlayer* Player() const { return FPlayer; }

    // The settings file: every profile under "MQTTSETTINGS". Loading a missing or unreadable file
    // leaves the list as it was (false for an unreadable one); so does a file with a profile whose
    // numbers are out of range (RangeProblem: false, the reason logged; the file stays as it is).
    // A wildcard topic loads: the connect refuses it. Saving returns false on failure.
    [[nodiscard]] bool LoadFromFile(const QString& fileName);
    [[nodiscard]] bool SaveToFile(const QString& fileName);
    // One profile alone under "MQTTSETTING" of `fileName` (raises qz::Exception when it cannot);
    // without `withToken` the access token is left out.
    static void ExportSetting(TPellquinSetting& setting, const QString& fileName, bool withToken = true);
    // A new profile read from "MQTTSETTING" of `fileName`; raises qz::Exception (and adds
    // nothing) for a file without one or with a profile that has a Problem.
    TPellquinSetting* ImportSetting(const QString& fileName);

private:
    IPellquinPlayer* FPlayer; // not owned
};

// An internal value: a name, a unit and a text computed when read.
class TMQTTInternalChannel : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString YUnit READ YUnit WRITE SetYUnit)
    Q_PROPERTY(QString Value READ Value)

public:
    explicit TMQTTInternalChannel(QObject* parent = nullptr);
    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    QString YUnit() const { return FYUnit; }
    void SetYUnit(const QString& v) { FYUnit = v; }
    QString Value() const { return FCompute ? FCompute() : QString(); }
    void SetCompute(std::function<QString()> fn) { FCompute = std::move(fn); }

private:
    QString FName;
    QString FYUnit;
    std::function<QString()> FCompute;
};

class TMQTTInternalChannels : public TCollection {
    Q_OBJECT
public:
    explicit TMQTTInternalChannels(QObject* parent = nullptr);
    TMQTTInternalChannel* Items(int index) const
    {
        return static_cast<TMQTTInternalChannel*>(TCollection::Items(index));
    }
    // The first value named `name` ignoring case, or null.
    TMQTTInternalChannel* FindByName(const QString& name) const;
    // The player's internal values: "UsedMemory" ("Bytes"), the memory the process uses.
    void CreateDefaults();
};

namespace pellquin {

// The memory the process uses now (its resident set), in bytes; 0 where the system does not say.
qint64 UsedMemoryBytes();

// A name that can serve as a variable name: characters other than letters, digits, "_", blanks
// and "." are dropped, the text is trimmed and blanks become "_".
QString MakeValidVariableName(const QString& text);

// The settings file of the player: <roaming data>/de.Travenor.pellquin/settings/default.settings.xml.
QString DefaultSettingsFile();

} // namespace pellquin
