#pragma once

// What the DIN 4150 vibration monitor (qzNuvoDIN4150App.h) and the analog logger
// (qzNuvoAnalogApp.h) share: the channel with its trigger and trace settings, the trace files, the
// mail settings, the cloud services and the SCPI exchanges of each, with the command prefixes as
// parameters. Neither app class derives from the other; both call these pieces.
//
// Rules of every exchange here:
// - texts for the device (names, units, mail server, user, addresses, subject) go through
//   TqzSCPI::Quoted and are read back unescaped;
// - set commands form a chain (CommandChain): each is a checked send, and after the first one
//   that fails the rest of the chain is skipped;
// - a read tells whether every query got a whole reply (Reader), so a lost connection is not taken
//   for a device that answered with defaults;
// - replies that name a channel outside 1 ... channel count, or more cloud services than the
//   model holds, are logged and the surplus ignored.
//
// The mail password is plain in memory and protected in the app's settings file
// (qz::StoredSecret); the device gets and reports it in the scrambled form after "CRYP", which is
// made only when it is sent. Log lines and recorded command files show the mask instead
// (qzScpiSecrets.h).

#include "base/qzPersistent.h"
#include "base/qzStoredSecret.h"
#include "qz/qzApps/core/qzNuvoVibrationTypes.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"

#include <QString>
#include <QStringList>

class TqzNuvoTCPClient;
class TNuvoApp;

// The three trace files of the device: event, history and day.
enum class TNuvoVibrationTrace { Event, History, Day };

// ---------------------------------------------------------------------------------------------
// Channel

// The fields of a channel of both apps; each app's channel class publishes its own selection.
class TNuvoVibrationChannel : public TNuvoChannel {
    Q_OBJECT
public:
    explicit TNuvoVibrationChannel(QObject* parent = nullptr);

    // Rounded to a standard rate like the analog input channel's (TNuvoDezOdiChannel).
    double SampleRate() const { return m_sampleRate; }
    void SetSampleRate(double v);
    double TaraValue() const { return m_taraValue; }
    void SetTaraValue(double v) { m_taraValue = v; }
    TNuvoDIN4150ChannelInputType InputType() const { return m_inputType; }
    void SetInputType(TNuvoDIN4150ChannelInputType v) { m_inputType = v; }
    bool InputFilter() const { return m_inputFilter; }
    void SetInputFilter(bool v) { m_inputFilter = v; }
    bool KBFilter() const { return m_kbFilter; }
    void SetKBFilter(bool v) { m_kbFilter = v; }
    bool TriggerEnable() const { return m_triggerEnable; }
    void SetTriggerEnable(bool v) { m_triggerEnable = v; }
    TNuvoDIN4150ChannelTriggerSlope TriggerSlope() const { return m_triggerSlope; }
    void SetTriggerSlope(TNuvoDIN4150ChannelTriggerSlope v) { m_triggerSlope = v; }
    double TriggerLevel() const { return m_triggerLevel; }
    void SetTriggerLevel(double v) { m_triggerLevel = v; }
    double TriggerHysterese() const { return m_triggerHysterese; }
    void SetTriggerHysterese(double v) { m_triggerHysterese = v; }
    double TriggerHold() const { return m_triggerHold; }
    void SetTriggerHold(double v) { m_triggerHold = v; }
    bool TraceEvent() const { return m_trace[0]; }
    void SetTraceEvent(bool v) { m_trace[0] = v; }
    bool TraceHistory() const { return m_trace[1]; }
    void SetTraceHistory(bool v) { m_trace[1] = v; }
    bool TraceDay() const { return m_trace[2]; }
    void SetTraceDay(bool v) { m_trace[2] = v; }
    // Whether the channel is recorded in that trace file.
    bool Trace(TNuvoVibrationTrace t) const { return m_trace[int(t)]; }
    void SetTrace(TNuvoVibrationTrace t, bool v) { m_trace[int(t)] = v; }

private:
    double m_sampleRate = 0;
    double m_taraValue = 0;
    TNuvoDIN4150ChannelInputType m_inputType = qzVibration::citACCEL;
    bool m_inputFilter = false;
    bool m_kbFilter = false;
    bool m_triggerEnable = false;
    TNuvoDIN4150ChannelTriggerSlope m_triggerSlope = qzVibration::sglsNONE;
    double m_triggerLevel = 0;
    double m_triggerHysterese = 0;
    double m_triggerHold = 0;
    bool m_trace[3] = { false, false, false };
};

// ---------------------------------------------------------------------------------------------
// Trace files

class TNuvoVibrationTraceFile : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Enable READ Enable WRITE SetEnable)
    Q_PROPERTY(QString DirMask READ DirMask WRITE SetDirMask)
    Q_PROPERTY(QString FileMask READ FileMask WRITE SetFileMask)
    Q_PROPERTY(QString LastFile READ LastFile WRITE SetLastFile)
    Q_PROPERTY(int Quota_pc READ Quota_pc WRITE SetQuota_pc)
public:
    explicit TNuvoVibrationTraceFile(QObject* parent = nullptr);

    bool Enable() const { return m_enable; }
    void SetEnable(bool v) { m_enable = v; }
    // Folder pattern, file name pattern and newest file, as the device reports them.
    const QString& DirMask() const { return m_dirMask; }
    void SetDirMask(const QString& v) { m_dirMask = v; }
    const QString& FileMask() const { return m_fileMask; }
    void SetFileMask(const QString& v) { m_fileMask = v; }
    const QString& LastFile() const { return m_lastFile; }
    void SetLastFile(const QString& v) { m_lastFile = v; }
    // Share of the storage card in percent.
    int Quota_pc() const { return m_quota; }
    void SetQuota_pc(int v) { m_quota = v; }
    // What the device gets: the quota while the trace is enabled, else 0.
    int QuotaToSend() const { return m_enable ? m_quota : 0; }

private:
    bool m_enable = false;
    QString m_dirMask;
    QString m_fileMask;
    QString m_lastFile;
    int m_quota = 0;
};

// The event trace: how many channel events start and end an event, and how long is recorded
// before and after it.
class TNuvoVibrationTraceFileEvent : public TNuvoVibrationTraceFile {
    Q_OBJECT
    Q_PROPERTY(int NumActive READ NumActive WRITE SetNumActive)
    Q_PROPERTY(int NumStop READ NumStop WRITE SetNumStop)
    Q_PROPERTY(double TPreRec READ TPreRec WRITE SetTPreRec)
    Q_PROPERTY(double TPostRec READ TPostRec WRITE SetTPostRec)
public:
    explicit TNuvoVibrationTraceFileEvent(QObject* parent = nullptr);

    int NumActive() const { return m_numActive; }
    void SetNumActive(int v) { m_numActive = v; }
    int NumStop() const { return m_numStop; }
    void SetNumStop(int v) { m_numStop = v; }
    double TPreRec() const { return m_preRec; }
    void SetTPreRec(double v) { m_preRec = v; }
    double TPostRec() const { return m_postRec; }
    void SetTPostRec(double v) { m_postRec = v; }

private:
    int m_numActive = 1;
    int m_numStop = 0;
    double m_preRec = 1.0;
    double m_postRec = 1.0;
};

// ---------------------------------------------------------------------------------------------
// Mail settings

class TNuvoVibrationEmailConfig : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Enable READ Enable WRITE SetEnable)
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(qzVibration::TNuvoDIN4150EmailServerSecurity Security READ Security WRITE SetSecurity)
    Q_PROPERTY(QString User READ User WRITE SetUser)
    Q_PROPERTY(QString Password READ StoredPassword WRITE SetStoredPassword)
    Q_PROPERTY(QString MailFrom READ MailFrom WRITE SetMailFrom)
    Q_PROPERTY(QString MailReplyTo READ MailReplyTo WRITE SetMailReplyTo)
    Q_PROPERTY(QString MailTo READ MailTo WRITE SetMailTo)
    Q_PROPERTY(QString MailSubject READ MailSubject WRITE SetMailSubject)
    Q_PROPERTY(QStringList Options READ Options WRITE SetOptions)
public:
    explicit TNuvoVibrationEmailConfig(QObject* parent = nullptr);

    bool Enable() const { return m_enable; }
    void SetEnable(bool v) { m_enable = v; }
    const QString& Server() const { return m_server; }
    void SetServer(const QString& v) { m_server = v; }
    int Port() const { return m_port; }
    void SetPort(int v) { m_port = v; }
    TNuvoDIN4150EmailServerSecurity Security() const { return m_security; }
    void SetSecurity(TNuvoDIN4150EmailServerSecurity v) { m_security = v; }
    const QString& User() const { return m_user; }
    void SetUser(const QString& v) { m_user = v; }
    const QString& MailFrom() const { return m_from; }
    void SetMailFrom(const QString& v) { m_from = v; }
    const QString& MailReplyTo() const { return m_replyTo; }
    void SetMailReplyTo(const QString& v) { m_replyTo = v; }
    const QString& MailTo() const { return m_to; }
    void SetMailTo(const QString& v) { m_to = v; }
    const QString& MailSubject() const { return m_subject; }
    void SetMailSubject(const QString& v) { m_subject = v; }
    // Option words: "DEBUG", "SMTP", "VHOST", "VPEER", "SUBJ8".
    const QStringList& Options() const { return m_options; }
    QStringList& OptionsList() { return m_options; }
    void SetOptions(const QStringList& v) { m_options = v; }

    // The plain password (never logged or shown by the model).
    QString Password() const { return m_password.plain(); }
    void SetPassword(const QString& plain);
    // The scrambled form the device gets and reports: made from the plain password, or the text
    // the device (or an older settings file) gave while the password is unchanged.
    QString DevicePassword() const;
    // Takes the scrambled form: the plain password is recovered from it. A text that does not
    // unscramble leaves the plain password empty (logged, without the text) and is kept as it is
    // for the device, so that writing the settings back does not change the device's password.
    void SetDevicePassword(const QString& scrambled);
    // False while the password is unknown: a protected value in the settings file that cannot be
    // decrypted here; the device's password is then left as it is.
    bool PasswordKnown() const { return !m_password.undecryptable(); }
    // The settings file's form: protected (a kept device form too). A value without the protected
    // prefix comes from an older file, which held the scrambled form: it is unscrambled once.
    QString StoredPassword() const;
    void SetStoredPassword(const QString& stored);

private:
    bool m_enable = false;
    QString m_server;
    int m_port = 0;
    TNuvoDIN4150EmailServerSecurity m_security = qzVibration::mssNONE;
    QString m_user;
    qz::StoredSecret m_password;
    QString m_devicePassword; // the scrambled form as received, while the password is unchanged
    QString m_from;
    QString m_replyTo;
    QString m_to;
    QString m_subject;
    QStringList m_options;
};

// ---------------------------------------------------------------------------------------------
// Cloud services

namespace qzVibration {

// One cloud service of the device ("CLOUD<k>", k from 0). Setting Activated, LifeInterval or
// Status marks the item modified; ServerAddr only when it changes. A successful write of the item
// clears the marks, and so does a read.
class TNuvoCloudServiceItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString ServerAddr READ ServerAddr WRITE SetServerAddr)
    Q_PROPERTY(int LifeInterval READ LifeInterval WRITE SetLifeInterval)
    Q_PROPERTY(QString Status READ Status WRITE SetStatus)
    Q_PROPERTY(bool Activated READ Activated WRITE SetActivated)
public:
    explicit TNuvoCloudServiceItem(QObject* parent = nullptr);

    QString ServerAddr() const;
    void SetServerAddr(const QString& v);
    // Minutes between life signals.
    int LifeInterval() const { return m_lifeInterval; }
    void SetLifeInterval(int v);
    const QString& Status() const { return m_status; }
    void SetStatus(const QString& v);
    bool Activated() const { return m_activated; }
    void SetActivated(bool v);
    bool Modified() const { return m_modified; }
    bool IsNew() const { return m_isNew; }

    // As the device reported the service: not new, not modified.
    void SetFromDevice(const QString& addr, int interval, const QString& status);
    // After the device took every command of the item.
    void MarkWritten();

private:
    QString m_serverAddr;
    int m_lifeInterval = 1;
    QString m_status = QStringLiteral("UNKNOWN");
    bool m_activated = false;
    bool m_modified = false;
    bool m_isNew = true;
};

} // namespace qzVibration

// ---------------------------------------------------------------------------------------------
// The exchanges

namespace NuvoVibration {

// The cloud services of the model.
inline constexpr int kCloudServices = 5;
// More inputs than any of these devices has (they have up to eight): a larger count in a reply
// is logged and cut, so a wrong reply cannot make the read go on for millions of queries.
inline constexpr int kMaxChannels = 64;

// Queries of a read; remembers whether every reply arrived whole.
class Reader {
public:
    explicit Reader(TqzNuvoTCPClient& client)
        : m_client(client)
    {
    }
    QString Ask(const QString& query);
    QString Ask(const QString& format, int number);
    bool Complete() const { return m_complete; }
    TqzNuvoTCPClient& Client() { return m_client; }

private:
    TqzNuvoTCPClient& m_client;
    bool m_complete = true;
};

// Checked set commands until the first one fails.
class CommandChain {
public:
    explicit CommandChain(TqzNuvoTCPClient& client, bool ok = true)
        : m_client(client)
        , m_ok(ok)
    {
    }
    // Sends the command while the chain holds; false when it was skipped or failed.
    bool Send(const QString& command);
    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    TqzNuvoTCPClient& Client() { return m_client; }

private:
    TqzNuvoTCPClient& m_client;
    bool m_ok;
};

// "AINput:Count?" into the app's channel count (at most kMaxChannels).
void ReadChannelCount(Reader& r, TNuvoApp& app);
// The queries of channel `number` (from 1); `filters` adds the input type and filter queries of
// the vibration monitor.
void ReadChannel(Reader& r, TNuvoVibrationChannel& ch, int number, bool filters);
void WriteChannel(CommandChain& c, const TNuvoVibrationChannel& ch, int number, bool filters);

// The numbers (from 1) of the channels recorded in the trace, joined with ", ".
QString ChannelList(const TNuvoChannels& channels, TNuvoVibrationTrace trace);
// A "...:CHAN?" reply: dequoted; its first field is skipped, each further field names a channel
// (a field that is no number names channel 1) whose trace flag is set; the flags of the channels
// it does not name are cleared (the reply is the whole list).
void ApplyChannelList(const QString& reply, TNuvoChannels& channels, TNuvoVibrationTrace trace);

// The queries of a trace file under `prefix` ("TRACe:YLFTrig"); an event trace adds its four
// event settings before the channel list.
void ReadTrace(Reader& r, const QString& prefix, TNuvoVibrationTraceFile& file, TNuvoChannels& channels,
    TNuvoVibrationTrace trace);
// "ENABle", "CHAN" and "QUOTA" of a trace file.
void WriteTrace(CommandChain& c, const QString& prefix, const TNuvoVibrationTraceFile& file,
    const TNuvoChannels& channels, TNuvoVibrationTrace trace);
// The four event settings.
void WriteEventSettings(CommandChain& c, const QString& prefix, const TNuvoVibrationTraceFileEvent& file);

void ReadMail(Reader& r, TNuvoVibrationEmailConfig& mail);
// Drops empty options, then sends the mail commands.
void WriteMail(CommandChain& c, TNuvoVibrationEmailConfig& mail);

// "CLOUD:COUNt?" and the services it names (at most kCloudServices).
void ReadCloud(Reader& r, TCollection& services);
// The commands of every modified service, whatever the chain's state; a service whose commands
// all succeeded is clean afterwards. False when an address was refused (CloudUrlCommand) and not
// sent; refused replies alone do not fail it.
bool WriteCloud(TqzNuvoTCPClient& client, TCollection& services);

// The test mail as one command line: subject and body in single quotes (inner single quotes
// doubled), line breaks as the escapes \r and \n.
QString TestMailCommand();
QString QuotedMailText(const QString& text);

} // namespace NuvoVibration
