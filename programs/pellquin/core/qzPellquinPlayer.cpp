/*
 * Replays the samples of a loaded data file over MQTT at recorded speed, starting again at the
 * beginning once the last sample time is passed. Connect builds a client from the current profile
 * and waits in a nested event loop for the broker's answer; Start fixes the play range and starts
 * the tick timer; Tick turns stopwatch time into a play time and publishes both output lists. The
 * lists read back through FileValueAt and FileTextAt at FPlayerTimeStamp, so the clock must move
 * before a payload is built. A lost connection leads from Tick to Reconnect, and FConnecting keeps
 * these paths from nesting.
 */
#include "programs/pellquin/core/qzPellquinPlayer.h"

#include "base/qzArgs.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "programs/pellquin/core/qzDataFilerSimpleCSV.h"
#include "programs/pellquin/mqtt/MQTT.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerin.h"

#include <QDateTime>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace pellquin {

TDateTime NowLocal()
{
    return qz::QDateTimeToDateTime(QDateTime::currentDateTime());
}

// The short options are matched as written, the long ones in any letter case: "--LANG=de" is
// dropped, while "-L=de" stays a parameter and counts towards the two that AutoStart expects.
QStringList PlainParameters(const QStringList& parameters)
{
    QStringList out;
    for (const QString& p : parameters) {
        const QString lower = p.toLower();
        if (p.startsWith(QLatin1String("-l=")) || lower.startsWith(QLatin1String("--lang=")) || p == QLatin1String("-M")
            || lower == QLatin1String("--write-machine-locale"))
            continue;
        out << p;
    }
    return out;
}

int TrustCertificatesFromEnvironmentOnce()
{
    // Parsing a bundle takes a few hundred milliseconds: only the first TLS connection pays.
    static const int added = TrustCertificatesFromEnvironment();
    return added;
}

// Has to run before the TLS socket is set up, because Qt applies a changed default configuration
// only to new connections. An unset variable or a file without certificates leaves the
// configuration as it was and gives 0.
int TrustCertificatesFromEnvironment()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (file.isEmpty())
        return 0;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(file);
    if (extra.isEmpty()) {
        GlobalLogger()->Warning(qz::_("In %s (SSL_CERT_FILE) steht kein Zertifikat."), qz::Args(file));
        return 0;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the whole list, so the system's authorities are joined in; with
    // the extra ones alone, a broker with an ordinary public certificate would be refused.
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    QSslConfiguration::setDefaultConfiguration(config);
    return int(extra.size());
}

} // namespace pellquin

namespace {

// Gives the text with its quotes and escapes, ready to stand in a JSON object. The replace handler
// puts a substitute character for invalid UTF-8, where the default handler would throw and end the
// tick.
QString jsonString(const QString& text)
{
    return QString::fromStdString(
        nlohmann::json(text.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Milliseconds of a time in seconds or hours, kept within what a timer takes.
int toTimerMs(double ms)
{
    // Written as a negated test so that NaN, which fails every comparison, ends in 0 like a
    // negative value. Rounding can give 0 as well: 0.4 ms becomes 0, which the callers treat as
    // "no timer".
    if (!(ms > 0))
        return 0;
    // Clamped before rounding: a value beyond long must never reach lround.
    if (ms >= double(INT_MAX))
        return INT_MAX;
    return int(std::lround(ms));
}

// The index of the sample at x seconds after the trigger time (x as read, with the offset).
int64_t sampleIndexAt(const TqzChannelTuple& ch, double x)
{
    // An equidistant channel takes its offset off by itself; the others search their stored x.
    if (qobject_cast<const TqzChannelSimple*>(&ch))
        return ch.FindXEx(x);
    return ch.FindXEx(x - ch.xOffset());
}

} // namespace

// The timers are only set up here and none is started. The settings receive this object as their
// player, which is how the entries of a profile later reach the play time and the internal
// channels.
TPellquinPlayer::TPellquinPlayer(QObject* parent)
    : QObject(parent)
    , FInternals(std::make_unique<TMQTTInternalChannels>())
    , FSettings(std::make_unique<TPellquinSettings>(this))
    , FTickTimer(new QTimer(this))
    , FSignalTimer(new QTimer(this))
    , FReconnectTimer(new QTimer(this))
    , FRetryTimer(new QTimer(this))
{
    FInternals->CreateDefaults();
    // Qt's default coarse timers may be off by up to five percent of the interval, too much for a
    // steady send rate.
    FTickTimer->setTimerType(Qt::PreciseTimer);
    // Every tick starts this timer anew, and its single shot puts the signal light out again.
    FSignalTimer->setSingleShot(true);
    connect(
        FTickTimer, &QTimer::timeout, this, [this] { qz::guarded(QStringLiteral("MQTT Player"), [this] { Tick(); }); });
    connect(FSignalTimer, &QTimer::timeout, this, [this] {
        FSignalOn = false;
        stateChanged();
    });
    // The scheduled reconnect only renews a connection that still stands. One that is already down
    // is left to Tick, which passes lost = true and so gets the loss logged.
    connect(FReconnectTimer, &QTimer::timeout, this, [this] {
        qz::guarded(QStringLiteral("MQTT Player"), [this] {
            if (FClient && FClient->isConnected())
                Reconnect(false);
        });
    });
    // The timer repeats by itself, so Reconnect starts it once and later failures leave it
    // running; success or endRetries stops it.
    FRetryTimer->setInterval(pellquin::kRetryIntervalMs);
    connect(FRetryTimer, &QTimer::timeout, this,
        [this] { qz::guarded(QStringLiteral("MQTT Player"), [this] { Reconnect(true); }); });
}

TPellquinPlayer::~TPellquinPlayer()
{
    FTickTimer->stop();
    FRetryTimer->stop();
    if (FClient)
        FClient->Disconnect();
}

// FQuiet outranks `interactive`, so a retry never reaches OnError. An interactive message without
// a handler falls through to the log instead of getting lost.
void TPellquinPlayer::report(const QString& message, bool interactive)
{
    if (FQuiet)
        GlobalLogger()->Debug(message, QStringLiteral("MQTT Player"));
    else if (interactive && OnError)
        OnError(message);
    else
        GlobalLogger()->Error(message, QStringLiteral("MQTT Player"));
}

void TPellquinPlayer::stateChanged()
{
    if (OnStateChanged)
        OnStateChanged();
}

// Each way of losing the connection state passes through here, so the scheduled reconnect cannot
// keep running without a connection. Only Connect starts that timer again.
void TPellquinPlayer::setConnected(bool v)
{
    FConnected = v;
    if (!v)
        FReconnectTimer->stop();
}

// The profile holds seconds: 2.5 gives 2500. The result is 0 without a profile or with an interval
// that rounds to nothing, and Start then leaves the tick timer off.
int TPellquinPlayer::TickIntervalMs() const
{
    return FCurrent ? toTimerMs(FCurrent->Interval() * 1000.0) : 0;
}

// How long the light stays on after a tick: half the interval, kept between 600 and 1000 ms. A
// tick of 1000 gives 600, 1600 gives 800 and 5000 gives 1000. With ticks faster than 600 ms the
// light timer is restarted before it runs out, so the light stays on.
int TPellquinPlayer::SignalIntervalMs() const
{
    const int tick = TickIntervalMs();
    if (tick < 1200)
        return 600;
    if (tick / 2 <= 1000)
        return tick / 2;
    return 1000;
}

// One hour is 3,600,000 ms, so an int is full at about 596 hours; toTimerMs holds larger values at
// INT_MAX. A result of 0 means that no reconnect is scheduled.
int TPellquinPlayer::ReconnectIntervalMs() const
{
    return FCurrent ? toTimerMs(FCurrent->ReconnectIntervalHours() * 3600.0 * 1000.0) : 0;
}

bool TPellquinPlayer::TickTimerActive() const
{
    return FTickTimer->isActive();
}

bool TPellquinPlayer::ReconnectTimerActive() const
{
    return FReconnectTimer->isActive();
}

bool TPellquinPlayer::RetryTimerActive() const
{
    return FRetryTimer->isActive();
}

// The result tells whether a numeric channel of that name is being played, not whether it has a
// sample now: outside its samples the value is 0 and the result still true. `value` is set to 0
// first because callers such as TMQTTChannel::Value ignore the result.
bool TPellquinPlayer::FileValueAt(const QString& name, double& value) const
{
    value = 0;
    if (!FDataFile || !FRunning)
        return false;
    const auto* ch = qobject_cast<const TqzChannelTuple*>(FDataFile->ChannelsByName(name));
    if (!ch)
        return false;
    // Times are in days and sample positions in seconds: a play time 0.001 days after the trigger
    // gives x = 86.4.
    const double x = (FPlayerTimeStamp - ch->TriggerTime()) * qz::SecondsPerDay;
    const int64_t index = sampleIndexAt(*ch, x);
    if (index >= 0 && index < ch->Count())
        value = ch->GetValueY(index);
    return true;
}

// True with an empty text means that the channel exists but its first text is still to come.
// TMQTTChannel::Value relies on the result to tell text channels from numeric ones, so a missing
// text must not return false.
bool TPellquinPlayer::FileTextAt(const QString& name, QString& text) const
{
    text.clear();
    if (!FDataFile || !FRunning)
        return false;
    const auto* ch = qobject_cast<const TqzChannelStrings*>(FDataFile->ChannelsByName(name));
    if (!ch)
        return false;
    // The text in force: the last one stamped at or before the play time.
    const double x = (FPlayerTimeStamp - ch->TriggerTime()) * qz::SecondsPerDay - ch->xOffset();
    // Only positions that have both a time and a text are searched, so an index found below is
    // valid in either array.
    const int64_t n = std::min<int64_t>(ch->DataX().Count(), ch->DataStrings().size());
    const double* xs = ch->DataX().pData();
    // upper_bound finds the first time after x, and the one before it is in force; the times must
    // ascend for this. With times 0, 10, 20 and x = 10 it points at index 2, so index 1 is taken;
    // with x = -1 the result is -1 and the text stays empty.
    const int64_t index = std::upper_bound(xs, xs + n, x) - xs - 1;
    if (index >= 0)
        text = ch->DataStrings()[static_cast<qsizetype>(index)];
    return true;
}

// The old file goes first, so a failed load leaves no file instead of the previous one. Replacing
// a file therefore raises OnDataFileChanged twice, once for the release and once at the end. True
// means that a file is loaded, possibly only in part and after a reported error.
bool TPellquinPlayer::LoadDataFile(const QString& fileName, pellquin::DataFileType type, bool interactive)
{
    FreeDataFile();
    std::unique_ptr<TqzDataFiler> filer;
    try {
        switch (type) {
        case pellquin::DataFileType::Stream:
            filer = TqzDataFilerZerinFactory::CreateFiler(fileName);
            break;
        case pellquin::DataFileType::SimpleCsv:
            filer = std::make_unique<TqzDataFilerSimpleCSV>(fileName);
            break;
        case pellquin::DataFileType::GrafanaCsv:
            filer = std::make_unique<TqzDataFilerMixedCSVGrafana>(fileName);
            break;
        }
        // Load runs inside this condition. A factory that returned nothing skips to the next
        // branch, so either failure gives exactly one message.
        if (filer && !filer->Load()) {
            report(qz::_("Die Datei %1 konnte nicht geladen werden.").arg(fileName), interactive);
            filer.reset();
        } else if (!filer) {
            report(qz::_("Die Datei %1 konnte nicht geladen werden.").arg(fileName), interactive);
        } else if (const auto* stream = dynamic_cast<const TqzDataFilerZerinStreaming*>(filer.get());
                   stream && stream->Partial()) {
            // A recording cut short (a logger switched off while writing) is still worth playing:
            // keep what was read and say so (the reader logged where it stopped).
            const QString notice
                = qz::_("Die Datei %1 konnte nur teilweise gelesen werden; die gelesenen Daten werden abgespielt.")
                      .arg(fileName);
            if (interactive && OnError)
                OnError(notice);
            else
                GlobalLogger()->Warning(notice, QStringLiteral("MQTT Player"));
        }
    } catch (const std::exception& e) {
        report(qz::exceptionMessage(e), interactive);
        // A reader that stopped in the middle keeps what it read; one that never started has none.
        if (filer && filer->Count() == 0)
            filer.reset();
    }
    // The member is set before the lists are checked and the handlers called, since both look at
    // the new file through it.
    FDataFile = std::move(filer);
    CheckOutputLists();
    if (OnDataFileChanged)
        OnDataFileChanged();
    stateChanged();
    return FDataFile != nullptr;
}

// Without a loaded file nobody is notified. Otherwise the lists are checked against no file, which
// switches off the entries that read file channels.
void TPellquinPlayer::FreeDataFile()
{
    if (!FDataFile)
        return;
    FDataFile.reset();
    CheckOutputLists();
    if (OnDataFileChanged)
        OnDataFileChanged();
}

void TPellquinPlayer::SaveDataFileAs(const QString& fileName)
{
    if (!FDataFile)
        return;
    TqzDataFilerYlf4 writer(fileName);
    // The writer borrows the channels and gives them back, so the loaded file keeps them.
    std::vector<std::unique_ptr<TqzChannelBase>> channels = FDataFile->ExtractAll();
    for (auto& ch : channels)
        writer.Add(std::move(ch));
    bool ok = false;
    QString error;
    // An exception is kept as text until the channels are back in FDataFile. Let through here, it
    // would destroy them together with the writer and leave the loaded file empty.
    try {
        ok = writer.Save();
    } catch (const std::exception& e) {
        error = qz::exceptionMessage(e);
    }
    for (auto& ch : writer.ExtractAll())
        FDataFile->Add(std::move(ch));
    if (!error.isEmpty())
        throw qz::EFileError(error);
    if (!ok)
        throw qz::EFileError(qz::_("Die Datei %1 konnte nicht geschrieben werden.").arg(fileName));
}

// Only the current profile is checked, and SetCurrentSetting does not do it: whoever changes the
// profile while a file is loaded has to call this as well.
void TPellquinPlayer::CheckOutputLists()
{
    if (!FCurrent)
        return;
    FCurrent->TelemetryChannels()->CheckChannels(FDataFile.get());
    FCurrent->AttributeChannels()->CheckChannels(FDataFile.get());
}

// Builds, connects and waits, and on failure takes everything down again, so afterwards there is
// either an accepted connection or no client. A client that already exists is left alone and only
// its state returned; changed profile data takes effect after a Disconnect. A failure with a known
// reason gives two messages, the reason and then the general one.
bool TPellquinPlayer::Connect(bool interactive)
{
    // The wait below keeps events flowing, so a second command can arrive here while the first is
    // still waiting.
    if (FConnecting)
        return false;
    TPellquinSetting* setting = FCurrent;
    if (!setting)
        return false;
    if (setting->DeviceID().isEmpty()) {
        report(qz::_("DeviceID darf nicht leer sein!"), interactive);
        return false;
    }
    if (const QString problem = setting->Problem(); !problem.isEmpty()) {
        report(problem, interactive);
        return false;
    }
    if (!FClient) {
        setConnected(false);
        FRunning = false;
        if (setting->SSL())
            pellquin::TrustCertificatesFromEnvironmentOnce();
        FClient = std::make_unique<TMQTT>();
        FClient->SetHostName(setting->Server());
        FClient->SetSSL(setting->SSL());
        FClient->SetUsername(setting->UserName());
        FClient->SetPassword(QString());
        FClient->SetClientID(setting->DeviceID());
        // The limit is at least one second: 0 or 0.5 gives 1000, 5 gives 5000. It applies to the
        // client's own connecting and then again to the wait for the acknowledgement.
        const int timeoutMs = std::max(1000, toTimerMs(setting->ConnectionTimeoutSeconds() * 1000.0));
        FClient->SetConnectTimeoutMs(timeoutMs);
        // Copied, so that the callbacks keep naming the server they were made for when the profile
        // is edited later.
        const QString host = setting->Server();
        const int port = FClient->Port();
        FClient->OnConnAck = [this, host](TMQTT*, int code) {
            // Only 0 accepts the connection; every other code is a refusal with its reason.
            setConnected(code == 0);
            if (code == 0) {
                GlobalLogger()->Write(qz::_("MQTT Player mit %s verbunden"), qz::Args(host), lml_info);
            } else {
                // The refusal is only noted here. Connect reports it after the wait, when it knows
                // whether the message belongs in the window or in the log.
                FRefused = true;
                FRefusal = qz::_("Der Server hat die Verbindung abgelehnt: %1 (Rückgabewert %2)")
                               .arg(TMQTT::ConnAckReturnCodeText(code))
                               .arg(code);
            }
            if (FWaitLoop)
                FWaitLoop->quit();
            stateChanged();
        };
        FClient->OnPingResp
            = [host](TMQTT*) { GlobalLogger()->Write(qz::_("Ping Antwort von %s"), qz::Args(host), lml_info); };
        FClient->OnPublish = [](TMQTT*, const QString& topic, const QString& payload) {
            GlobalLogger()->Write(qz::_("Sende auf Topic [%s]: %s"), qz::Args(topic, payload), lml_info);
        };
        // Keeps the reason for the log line that Reconnect writes and ends a running wait.
        // FConnected is not touched: Tick learns of the loss by asking the client itself.
        FClient->OnReadError = [this](TMQTT*, const QString& message) {
            FLostReason = message;
            if (FWaitLoop)
                FWaitLoop->quit();
            stateChanged();
        };

        // From here until the flag is cleared, Tick, Reconnect and a second Connect return at
        // once, and Disconnect only asks for an abort. The two other flags are cleared so that an
        // earlier try cannot decide this one.
        FConnecting = true;
        FRefused = false;
        FAbortConnect = false;
        stateChanged(); // every control is disabled while connecting
        try {
            if (FClient->Connect()) {
                QEventLoop loop;
                FWaitLoop = &loop;
                // The loop is the timer's context object, so a shot still pending when the loop
                // goes out of scope is dropped and does not reach a dead object.
                QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
                // Calling quit before exec has no effect. An answer, an abort or a loss that came
                // before this point must therefore be seen in the flags, or the loop would wait
                // out the whole timeout.
                if (!FConnected && !FRefused && !FAbortConnect && FClient->isConnected())
                    loop.exec();
                FWaitLoop = nullptr;
            }
        } catch (const std::exception& e) {
            FWaitLoop = nullptr;
            // The client's reason alone ("Connection refused") does not say where it tried.
            report(qz::_("Verbindung zu %1:%2 fehlgeschlagen: %3")
                       .arg(host, QString::number(port), qz::exceptionMessage(e)),
                interactive);
        }
        FConnecting = false;
        // An abort outranks an acceptance: if the user disconnected while the answer was on its
        // way, the connection is closed again.
        if (FConnected && !FAbortConnect) {
            const int reconnectMs = ReconnectIntervalMs();
            if (reconnectMs > 0) {
                FReconnectTimer->setInterval(reconnectMs);
                FReconnectTimer->start();
            }
        } else {
            if (FRefused)
                report(FRefusal, interactive);
            // The client is destroyed here, after the wait, and not in its own callbacks or in
            // Disconnect, which may run while the client is still at work.
            if (FClient) {
                FClient->Disconnect();
                FClient.reset();
            }
            setConnected(false);
        }
    }
    if (!FConnected)
        report(qz::_("Verbindung zum Server konnte nicht aufgebaut werden!"), interactive);
    stateChanged();
    return FConnected;
}

// While a connection is being made this only sets the abort flag and ends the wait; Connect then
// does the clearing up itself. Otherwise the client is gone on return.
void TPellquinPlayer::Disconnect()
{
    FTickTimer->stop();
    // Must come before Stop: Stop calls Disconnect while FRetrying is set, and the two would call
    // each other without end.
    endRetries();
    if (FConnecting) {
        FAbortConnect = true;
        if (FWaitLoop)
            FWaitLoop->quit();
        return;
    }
    if (FClient) {
        Stop();
        FClient->Disconnect();
        FClient.reset();
    }
    FRunning = false;
    setConnected(false);
    stateChanged();
}

void TPellquinPlayer::computePlayRange()
{
    FPlayerStartTime = 0;
    FPlayerEndTime = 0;
    bool any = false;
    if (FDataFile) {
        // The limits start at the opposite ends of the number range, so the first channel with
        // samples replaces both.
        double start = std::numeric_limits<double>::max();
        double end = std::numeric_limits<double>::lowest();
        for (int i = 0; i < FDataFile->Count(); ++i) {
            const auto* ch = qobject_cast<const TqzChannelTuple*>(FDataFile->Channels(i));
            if (!ch || ch->Count() <= 0)
                continue;
            any = true;
            start = std::min(start, ch->TriggerTime() + ch->GetValueX(0) / qz::SecondsPerDay);
            end = std::max(end, ch->TriggerTime() + ch->GetValueX(ch->Count() - 1) / qz::SecondsPerDay);
        }
        if (any) {
            FPlayerStartTime = start;
            FPlayerEndTime = end;
        }
    }
    if (!any) {
        FPlayerStartTime = pellquin::NowLocal();
        FPlayerEndTime = FPlayerStartTime + 5.0 / (24.0 * 60.0);
    }
    FPlayerTimeStamp = FPlayerStartTime;
}

// Needs an accepted connection and does nothing when already playing. The first tick comes one
// interval after the start: at 1000 ms the first payload shows the data about one second into the
// range.
void TPellquinPlayer::Start()
{
    if (!FConnected || FRunning)
        return;
    computePlayRange();
    FSignalTimer->setInterval(SignalIntervalMs());
    const int tick = TickIntervalMs();
    if (tick > 0) {
        FTickTimer->setInterval(tick);
        FTickTimer->start();
    } else {
        // A profile without an interval publishes nothing until one is entered. No timer runs at
        // 0 ms (it would fire on every turn of the event loop); the log says so once.
        GlobalLogger()->Warning(
            qz::_("Sendeintervall 0: es werden keine Daten gesendet, bis ein Sendeintervall eingetragen ist."),
            QStringLiteral("MQTT Player"));
    }
    // Nothing assigned to the telemetry: the playback runs but sends no telemetry; the log says so.
    if (!FCurrent || !FCurrent->TelemetryChannels() || FCurrent->TelemetryChannels()->Count() == 0)
        GlobalLogger()->Warning(qz::_("Den \"Telemetrie Daten\" ist kein Kanal zugeordnet: es werden keine "
                                      "Telemetriedaten gesendet."),
            QStringLiteral("MQTT Player"));
    FRunning = true;
    FStopwatch.restart();
    stateChanged();
}

// Ends the playing but keeps the connection. This is no pause: the next Start computes the range
// anew and begins at its first sample.
void TPellquinPlayer::Stop()
{
    if (FRetrying) {
        // Stopping the playback also stops the player's tries to get the connection back.
        Disconnect();
        return;
    }
    if (!FConnected || !FRunning)
        return;
    FTickTimer->stop();
    FStopwatch.invalidate();
    FRunning = false;
    stateChanged();
}

// When called while a connection is being made, it only aborts that one: Disconnect sets the flag,
// Connect returns false and nothing is started.
void TPellquinPlayer::Restart(bool interactive)
{
    Stop();
    Disconnect();
    if (Connect(interactive))
        Start();
}

void TPellquinPlayer::Tick()
{
    if (FConnecting || !FCurrent)
        return;
    if (!FClient || !FClient->isConnected()) {
        // The connection was lost: connect again and play from the start; until that works the
        // retry timer tries again.
        Reconnect(true);
        return;
    } else if (!FRunning) {
        FTickTimer->stop(); // connected again by hand: playing waits for "Wiedergabe starten"
        return;
    }

    // The play time comes from the stopwatch and not from counting ticks, so late or skipped ticks
    // do not slow the playback.
    FPlayerTimeStamp = FPlayerStartTime + double(FStopwatch.elapsed()) / 1000.0 / qz::SecondsPerDay;
    // The time past the end is not carried over. With a range of 60 s and ticks of 25 s the
    // positions are 25, 50, 0, 25 and so on.
    if (FPlayerTimeStamp > FPlayerEndTime) {
        FPlayerTimeStamp = FPlayerStartTime;
        FStopwatch.restart();
    }
    FSignalOn = true;
    FSignalTimer->start();

    publishList(FCurrent->TelemetryChannels(), FCurrent->TelemetryURL(), false);
    // Publishing can run callbacks, and a handler of OnStateChanged may disconnect, so both
    // pointers are tested again before the second list.
    if (FCurrent && FClient)
        publishList(FCurrent->AttributeChannels(), FCurrent->AttributesURL(), true);
    if (OnTick)
        OnTick();
    stateChanged();
}

// Raises the state change only if tries were really running, so Disconnect can call it every time.
void TPellquinPlayer::endRetries()
{
    FRetryTimer->stop();
    if (FRetrying) {
        FRetrying = false;
        stateChanged();
    }
}

// Takes the old connection down, tries once and then either starts the playback or leaves the next
// try to the retry timer. That timer passes lost = true too; FRetrying, set at the first call,
// keeps the loss from being logged again.
void TPellquinPlayer::Reconnect(bool lost)
{
    if (FConnecting)
        return;
    const QString host = FCurrent ? FCurrent->Server() : QString();
    if (lost && !FRetrying) {
        FRetrying = true;
        GlobalLogger()->Warning(FLostReason.isEmpty()
                ? qz::_("Die Verbindung zu %1 ist unterbrochen; der Player versucht es weiter.").arg(host)
                : qz::_("Die Verbindung zu %1 ist unterbrochen (%2); der Player versucht es weiter.")
                      .arg(host, FLostReason),
            QStringLiteral("MQTT Player"));
    }
    FTickTimer->stop();
    FRunning = false;
    if (FClient) {
        FClient->Disconnect();
        FClient.reset();
    }
    setConnected(false);
    // The tries of the retry loop stay out of the log: one line when the connection is lost, one
    // when it is back.
    FQuiet = true;
    const bool ok = Connect(false);
    FQuiet = false;
    if (FAbortConnect) // "Trennen" or "Wiedergabe beenden" during the try
        return;
    if (ok) {
        if (FRetrying)
            GlobalLogger()->Write(qz::_("Die Verbindung zu %s besteht wieder; die Wiedergabe beginnt von vorn."),
                qz::Args(host), lml_info);
        // The reason is cleared with the retry state; otherwise the next loss could be logged with
        // the reason of this one.
        FRetryTimer->stop();
        FRetrying = false;
        FLostReason.clear();
        Start();
        return;
    }
    // Reached without FRetrying only by a scheduled reconnect that failed: the loss was not logged
    // above, so it is logged here, and the retry loop takes over.
    if (!FRetrying) {
        FRetrying = true;
        GlobalLogger()->Warning(
            qz::_("Die Verbindung zu %1 konnte nicht wieder aufgebaut werden; der Player versucht es weiter.")
                .arg(host),
            QStringLiteral("MQTT Player"));
    }
    if (!FRetryTimer->isActive())
        FRetryTimer->start();
    stateChanged();
}

// The entries noted in `sent` are plain pointers into the list, so the list must not change
// between building the payload and marking them. An empty payload sends no message at all.
void TPellquinPlayer::publishList(TMQTTChannels* list, const QString& topic, bool onlyChanged)
{
    std::vector<SentValue> sent;
    const QString payload = BuildPayload(*list, onlyChanged, this, &sent);
    if (payload.isEmpty() || !FClient)
        return;
    // An entry counts as sent only when its message went out: a change lost with the connection
    // goes out again after the reconnect.
    if (FClient->Publish(topic, payload))
        for (const SentValue& s : sent)
            s.entry->SetLastValue(s.text);
}

// Follows the JSON grammar, which is stricter than usual number parsing: "-0.5" and "1e3" match,
// while "007", "+1", ".5" and "NAN" do not and are sent in quotes.
bool TPellquinPlayer::IsJsonNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

// An entry "speed" with 12.5 and an entry "state" with ok give {"speed":12.5, "state":"ok"}. With
// no part left the result is an empty string and not "{}", which publishList takes as nothing to
// send.
QString TPellquinPlayer::BuildPayload(
    const TMQTTChannels& list, bool onlyChanged, const IPellquinPlayer* player, std::vector<SentValue>* sent)
{
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i) {
        TMQTTChannel* entry = list.Items(i);
        if (!entry->Active())
            continue;
        const QString name = entry->ChannelName();
        // Value has to be read before ValueIsText is asked below, because reading a file channel
        // is what sets that flag.
        const QString text = entry->Value();
        // Positions near 0, 0 are a receiver without a fix: left out.
        const QString lower = name.toLower();
        if (lower.contains(QLatin1String("longitude")) || lower.contains(QLatin1String("latitude"))) {
            double v = 0;
            bool known = true;
            if (entry->ChannelType() == mcdtChannel) {
                if (player)
                    player->FileValueAt(name, v);
            } else {
                known = pellquin::ParseCsvNumber(text, v);
            }
            // The limits themselves are kept: 0.05 is left out, 0.1 is sent. A file channel
            // without a value at the play time counts as 0 and is left out, while a text that is
            // no number is not judged and passes.
            if (known && v > -0.1 && v < 0.1)
                continue;
        }
        if (onlyChanged && text == entry->LastValue())
            continue;
        // A text channel's "42" stays a string in quotes although it looks like a number, so the
        // receiver sees one type throughout.
        parts << jsonString(name) + QLatin1Char(':')
                + (IsJsonNumber(text) && !entry->ValueIsText() ? text : jsonString(text));
        if (sent)
            sent->push_back({ entry, text });
    }
    if (parts.isEmpty())
        return QString();
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

bool TPellquinPlayer::AutoStart(const QStringList& parameters)
{
    const QStringList params = pellquin::PlainParameters(parameters);
    if (params.size() != 2)
        return false;
    TPellquinSetting* setting = FSettings->FindByName(params[0]);
    if (!setting) {
        report(qz::_("Die Einstellung \"%1\" gibt es nicht.").arg(params[0]), false);
        return false;
    }
    // The profile becomes current before the file is loaded, because loading checks the output
    // lists of the current profile; the other way round its entries would stay unchecked.
    FCurrent = setting;
    if (OnSelectSetting)
        OnSelectSetting(setting);
    // Nobody may be at the screen: every word goes to the log (and the logbook), none to a box.
    if (!LoadDataFile(params[1], pellquin::DataFileType::Stream, false))
        return false;
    if (!Connect(false))
        return false;
    Start();
    // Start returns nothing, so the running flag tells whether it took effect.
    return FRunning;
}
