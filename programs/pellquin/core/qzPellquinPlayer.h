#pragma once

// The running side of the MQTT player, without any window: the loaded data file, the profiles,
// the connection of the current profile through the MQTT client, the play clock that runs from
// the file's first to its last sample and starts again, and the tick that publishes the
// telemetry and attribute objects. The main window (and the tests) drive it and follow its
// events.
//
// Everything runs on the GUI thread. Waiting for the broker's acknowledgement keeps events
// flowing; a tick or a timer that comes while a connection is being made does nothing.
//
// Errors of the user's own commands go to OnError (the window shows them); those of the
// automatic start and of the automatic reconnects (a tick that finds the connection lost, the
// scheduled reconnect) go to the program log, so an unattended player never waits on a message
// box. One retry loop serves both reconnects: it tries every second until the broker answers,
// with one log line when the connection is lost and one when it is back.

#include "base/qzTypes.h"
#include "programs/pellquin/core/pellquinConsts.h"
#include "programs/pellquin/core/qzPellquinSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QEventLoop;
class QTimer;
class TMQTT;
class TqzDataFiler;

class TPellquinPlayer : public QObject, public IPellquinPlayer {
    Q_OBJECT
public:
    explicit TPellquinPlayer(QObject* parent = nullptr);
    ~TPellquinPlayer() override; // disconnects

    TPellquinSettings* Settings() const { return FSettings.get(); }
    TMQTTInternalChannels* InternalChannels() const override { return FInternals.get(); }
    TqzDataFiler* DataFile() const { return FDataFile.get(); }
    TMQTT* Client() const { return FClient.get(); }
    TPellquinSetting* CurrentSetting() const { return FCurrent; }
    void SetCurrentSetting(TPellquinSetting* s) { FCurrent = s; }

    bool Connected() const { return FConnected; }
    bool Running() const { return FRunning; }
    bool Connecting() const { return FConnecting; }
    // Whether the player tries to get a lost connection back (every kRetryIntervalMs); Disconnect
    // and Stop end the tries.
    bool Retrying() const { return FRetrying; }
    bool PlayerRunning() const override { return FRunning; }
    bool FileValueAt(const QString& name, double& value) const override;
    bool FileTextAt(const QString& name, QString& text) const override;

    TDateTime PlayerStartTime() const { return FPlayerStartTime; }
    TDateTime PlayerEndTime() const { return FPlayerEndTime; }
    TDateTime PlayerTimeStamp() const { return FPlayerTimeStamp; }
    int TickIntervalMs() const;
    int SignalIntervalMs() const;
    int ReconnectIntervalMs() const;
    bool TickTimerActive() const;
    bool ReconnectTimerActive() const;
    bool RetryTimerActive() const;
    bool SignalOn() const { return FSignalOn; }

    // The data file. Loading replaces the loaded file; a file that cannot be read leaves none
    // (OnError says why). A reading error in the middle keeps the channels read up to there.
    // `interactive`: errors and the notice of a recording cut short go to OnError, else to the log.
    bool LoadDataFile(const QString& fileName, pellquin::DataFileType type, bool interactive = true);
    void FreeDataFile();
    // Writes every channel of the loaded file to a new version 4 stream file.
    void SaveDataFileAs(const QString& fileName);
    // Checks both output lists of the current profile against the loaded file.
    void CheckOutputLists();

    // Connects the current profile; true when the broker accepted. `interactive`: errors go to
    // OnError, else to the log.
    bool Connect(bool interactive = true);
    void Disconnect();
    void Start();
    void Stop();
    // Stop, disconnect, connect, start ("Verbindung schließen und neu starten").
    void Restart(bool interactive = true);
    void Tick();
    // Closes the connection and connects again quietly; playing starts again from the start. On
    // failure the retry loop tries every kRetryIntervalMs until it works. `lost`: the connection
    // went away by itself (logged once), not by the scheduled reconnect.
    void Reconnect(bool lost);

    // The automatic start: with exactly two parameters (language options aside), the profile
    // named by the first (any letter case) becomes current, the second is loaded as a recorded
    // stream file, and the player connects and starts. True when it plays.
    bool AutoStart(const QStringList& parameters);

    // The payload of a list as the tick sends it: a JSON object of the active entries in list
    // order, or empty when nothing is to be sent. `onlyChanged` leaves out entries whose text
    // equals the text last sent. `sent` receives the entries and texts to mark as sent once the
    // message is out.
    struct SentValue {
        TMQTTChannel* entry;
        QString text;
    };
    static QString BuildPayload(
        const TMQTTChannels& list, bool onlyChanged, const IPellquinPlayer* player, std::vector<SentValue>* sent);

    // A text that JSON reads as a number: sent as it stands, every other text as a JSON string.
    static bool IsJsonNumber(const QString& text);

    std::function<void(const QString& Message)> OnError;
    std::function<void()> OnStateChanged; // connected, running, enabled controls, lights
    std::function<void()> OnDataFileChanged;
    std::function<void()> OnTick; // after the play time moved and the payloads went out
    std::function<void(TPellquinSetting* Setting)> OnSelectSetting; // the automatic start chose a profile

private:
    void report(const QString& message, bool interactive);
    void setConnected(bool v);
    void stateChanged();
    void endRetries();
    void computePlayRange();
    void publishList(TMQTTChannels* list, const QString& topic, bool onlyChanged);

    std::unique_ptr<TMQTTInternalChannels> FInternals;
    std::unique_ptr<TPellquinSettings> FSettings;
    std::unique_ptr<TqzDataFiler> FDataFile;
    std::unique_ptr<TMQTT> FClient;
    TPellquinSetting* FCurrent = nullptr; // owned by FSettings
    bool FConnected = false;
    bool FRunning = false;
    bool FConnecting = false;
    bool FRefused = false;
    bool FAbortConnect = false;
    bool FSignalOn = false;
    bool FRetrying = false;
    bool FQuiet = false; // a try of the retry loop: its failures go to the debug trace
    QString FLostReason;
    QString FRefusal;
    QPointer<QEventLoop> FWaitLoop; // the acknowledgement wait, while it runs
    TDateTime FPlayerStartTime = 0;
    TDateTime FPlayerEndTime = 0;
    TDateTime FPlayerTimeStamp = 0;
    QElapsedTimer FStopwatch;
    QTimer* FTickTimer; // child
    QTimer* FSignalTimer; // child
    QTimer* FReconnectTimer; // child
    QTimer* FRetryTimer; // child
};

namespace pellquin {
// The local date and time now.
TDateTime NowLocal();
// The parameters of a command line that are no language option ("-l=", "--lang=", "-M",
// "--write-machine-locale").
QStringList PlainParameters(const QStringList& parameters);
// Adds the certificates of the file named by SSL_CERT_FILE (the usual variable of TLS libraries)
// to the authorities the broker's certificate is checked against, beside the system's; the check
// itself is never switched off. Returns how many were added.
int TrustCertificatesFromEnvironment();
// The same, done once in the process: the first TLS connection calls it.
int TrustCertificatesFromEnvironmentOnce();
} // namespace pellquin
