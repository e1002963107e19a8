// The MQTT player's main window while it plays a recording to a broker on loopback; the window in
// English, a failed connect and a CSV without signal columns with their messages; the language
// dialog; the logbook of a profile with send interval 0.
//
// The broker is a mosquitto of the shot's own on 127.0.0.1:1883 (the player's port for a plain
// connection). When that port is taken already, or mosquitto is missing, the window is shown
// without a connection rather than talking to a broker that is not ours.

#include "tools/qzshots/qzShots.h"

#include "base/localize/qzGettext.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/pellquin/core/qzPellquinPlayer.h"
#include "programs/pellquin/core/qzPellquinSettings.h"
#include "programs/pellquin/lib/qzDataFilePellquinDlg.h"
#include "programs/pellquin/lib/qzFormLanguageSwitchSimple.h"
#include "programs/pellquin/lib/qzMQTTLogbook.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <unistd.h>

namespace {

// Keeps the shot's files and its broker while the window lives.
class ShotFolder : public QObject {
public:
    using QObject::QObject;
    ~ShotFolder() override
    {
        if (broker) {
            broker->kill();
            broker->waitForFinished(5000);
        }
    }
    QTemporaryDir dir;
    QProcess* broker = nullptr; // a sibling under the window
};

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool portAccepts(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

// Starts mosquitto on 127.0.0.1:1883 as a child of `owner`; false when it cannot.
bool startBroker(QObject* owner, ShotFolder& folder)
{
    const QString program = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin") });
    if (program.isEmpty() || portAccepts(1883))
        return false;
    QFile conf(folder.dir.path() + QStringLiteral("/mosquitto.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write(QByteArray(::getuid() == 0 ? "user root\n" : "") + "listener 1883 127.0.0.1\nallow_anonymous true\n");
    conf.close();
    auto* broker = new QProcess(owner);
    folder.broker = broker;
    broker->setStandardOutputFile(QProcess::nullDevice());
    broker->setStandardErrorFile(QProcess::nullDevice());
    broker->start(program, { QStringLiteral("-c"), conf.fileName() });
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (portAccepts(1883))
            return true;
        wait(50);
    }
    return false;
}

// Message boxes that open without a modal loop, stacked, so that the picture shows them. They are
// shown once the window is on the screen (the tool raises the window when it shows it).
class ShowingPrompts : public qz::QtPrompts {
public:
    void message(QWidget* parent, qz::MessageKind kind, const QString& title, const QString& text) override
    {
        const auto icon = kind == qz::MessageKind::Error ? QMessageBox::Critical
            : kind == qz::MessageKind::Warning           ? QMessageBox::Warning
                                                         : QMessageBox::Information;
        auto* box = new QMessageBox(icon, title.isEmpty() ? QStringLiteral("MQTT Player") : title, text,
            QMessageBox::Ok, parent); // owned by parent, freed when closed
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        const int row = m_shown++;
        QTimer::singleShot(0, box, [box, parent, row] {
            box->show();
            box->move(parent ? parent->mapToGlobal(QPoint(260, 140 + 130 * row)) : QPoint(260, 140));
            box->raise();
        });
    }
    void reset() { m_shown = 0; }

private:
    int m_shown = 0;
};

// A settings file with one profile "Prüfstand" on 127.0.0.1 and the given interval.
QString writeProfile(const QString& dir, double interval, bool ssl = false)
{
    const QString file = dir + QStringLiteral("/default.settings.xml");
    TPellquinSettings settings;
    TPellquinSetting* s = settings.AddSetting();
    s->SetName(QStringLiteral("Prüfstand"));
    s->SetServer(QStringLiteral("127.0.0.1"));
    s->SetDeviceID(QStringLiteral("pruefstand"));
    s->SetInterval(interval);
    s->SetSSL(ssl);
    s->TelemetryChannels()->AddChannel(mcdtManual, QStringLiteral("n"), QStringLiteral("1"));
    if (!settings.SaveToFile(file))
        throw qz::EFileError(QStringLiteral("cannot write ") + file);
    return file;
}

void writeRecording(const QString& path)
{
    TqzDataFilerYlf4 writer(path);
    const TDateTime trigger = qz::UnixNsToDateTime(1706704496000000000LL);
    const struct {
        const char* name;
        const char* unit;
        double (*value)(double);
    } channels[] = {
        { "Speed", "km/h", [](double t) { return 40 + 25 * std::sin(t / 20); } },
        { "Temperatur", "°C", [](double t) { return 60 + t / 30; } },
        { "Latitude", "°", [](double t) { return 50.1 + t / 36000; } },
        { "Longitude", "°", [](double t) { return 8.6 + t / 36000; } },
    };
    for (const auto& c : channels) {
        auto ch = qz::createVariable<TqzChannelXY>();
        ch->SetName(QString::fromLatin1(c.name));
        ch->SetYUnit(QString::fromUtf8(c.unit));
        ch->SetTriggerTime(trigger);
        for (int i = 0; i <= 600; ++i)
            ch->AppendXY(i, c.value(i));
        writer.Add(std::move(ch));
    }
    if (!writer.Save())
        throw qz::EFileError(QStringLiteral("cannot write ") + path);
}

} // namespace

namespace {

// The playing window of the shots, its profile and recording in `holder`'s folder.
std::unique_ptr<QWidget> playingWindow(std::unique_ptr<ShotFolder>& holder, bool& playing)
{
    const QString dir = holder->dir.path();
    const QString settingsFile = dir + QStringLiteral("/default.settings.xml");
    {
        TPellquinSettings settings;
        TPellquinSetting* s = settings.AddSetting();
        s->SetName(QStringLiteral("Pumpe 7 Testfahrt"));
        s->SetServer(QStringLiteral("127.0.0.1"));
        s->SetDeviceID(QStringLiteral("pumpe-7"));
        s->SetInterval(1);
        for (const char* name : { "Speed", "Temperatur", "Latitude", "Longitude" })
            s->TelemetryChannels()->AddChannel(mcdtChannel, QString::fromLatin1(name));
        s->TelemetryChannels()->AddChannel(mcdtInternal, QStringLiteral("UsedMemory"));
        s->AttributeChannels()->AddChannel(mcdtManual, QStringLiteral("Standort"), QStringLiteral("Halle 3"));
        s->AttributeChannels()->AddChannel(mcdtManual, QStringLiteral("Firmware"), QStringLiteral("2.1.3"));
        settings.AddSetting()->SetName(QStringLiteral("Prüfstand"));
        if (!settings.SaveToFile(settingsFile))
            throw qz::EFileError(QStringLiteral("cannot write ") + settingsFile);
    }
    const QString recording = dir + QStringLiteral("/testfahrt.ylf");
    writeRecording(recording);

    auto window = qz::makeForm<TFormPellquin>(settingsFile);
    holder->setParent(window.get());
    const bool broker = startBroker(window.get(), *holder);
    window->LoadDataFile(recording, pellquin::DataFileType::Stream);
    window->Pages()->setCurrentIndex(1); // "Kanäle"
    playing = false;
    if (broker && window->Player().Connect(false)) {
        window->Player().Start();
        wait(1300); // one tick: values in the lists, the signal light on
        playing = window->Player().Running();
    }
    return window;
}

} // namespace

QZ_SHOT(pellquin_playing, QSize(1100, 640))
{
    auto holder = std::make_unique<ShotFolder>();
    bool playing = false;
    auto window = playingWindow(holder, playing);
    holder.release();
    return window;
}

// The broker went away while playing: the player retries every second, and "Trennen" and
// "Wiedergabe beenden" stay usable.
QZ_SHOT(pellquin_retrying, QSize(1100, 640))
{
    auto holder = std::make_unique<ShotFolder>();
    bool playing = false;
    auto window = playingWindow(holder, playing);
    if (playing && holder->broker) {
        holder->broker->kill();
        holder->broker->waitForFinished(5000);
        wait(2500); // the tick finds the connection lost; a try or two fail
    }
    holder.release();
    return window;
}

// The window in English: the groups of the settings grid are translated like their rows.
QZ_SHOT(pellquin_english, QSize(1100, 640))
{
    auto holder = std::make_unique<ShotFolder>();
    const QString settingsFile = writeProfile(holder->dir.path(), 1);
    qz::InstallTranslator();
    UseLanguage(QStringLiteral("en"));
    auto window = qz::makeForm<TFormPellquin>(settingsFile);
    holder->setParent(window.get());
    holder.release();
    // German again for the shots after this one.
    QObject::connect(window.get(), &QObject::destroyed, [] {
        UseLanguage(QStringLiteral("de"));
        qz::setTranslator({});
    });
    return window;
}

// A failed connect: the first box names host and port, the second is the player's own.
QZ_SHOT(pellquin_connect_failed, QSize(1100, 640))
{
    static ShowingPrompts prompts;
    prompts.reset();
    qz::setPrompts(&prompts);
    auto holder = std::make_unique<ShotFolder>();
    // TLS on 8883, where nothing of ours listens: refused at once.
    const QString settingsFile = writeProfile(holder->dir.path(), 1, true);
    auto window = qz::makeForm<TFormPellquin>(settingsFile);
    holder->setParent(window.get());
    holder.release();
    window->ConnectCmd();
    return window;
}

// A ","-separated CSV opened as the simple CSV: it says why nothing was loaded.
QZ_SHOT(pellquin_csv_without_signals, QSize(1100, 640))
{
    static ShowingPrompts prompts;
    prompts.reset();
    qz::setPrompts(&prompts);
    auto holder = std::make_unique<ShotFolder>();
    const QString settingsFile = writeProfile(holder->dir.path(), 1);
    const QString csv = holder->dir.path() + QStringLiteral("/fahrt.csv");
    QFile f(csv);
    if (f.open(QIODevice::WriteOnly))
        f.write("Zeit,Speed,RPM\n0,1,100\n1,2,200\n");
    f.close();
    auto window = qz::makeForm<TFormPellquin>(settingsFile);
    holder->setParent(window.get());
    holder.release();
    window->Pages()->setCurrentIndex(1); // "Kanäle": empty
    window->LoadDataFile(csv, pellquin::DataFileType::SimpleCsv);
    return window;
}

// The language dialog of the program: German is listed beside the catalogues' languages.
QZ_SHOT(pellquin_language_dialog)
{
    auto dialog = qz::makeForm<TFormLanguageSwitch>(nullptr, QCoreApplication::applicationFilePath());
    dialog->SetSelfRodezidtionOnly(true);
    return dialog;
}

// The logbook of a profile with send interval 0 that was started: one line says nothing is sent.
QZ_SHOT(pellquin_interval_zero_logbook, QSize(760, 300))
{
    auto logbook = std::make_unique<TvrkFormLogbook>();
    auto* folder = new ShotFolder(logbook.get());
    auto* player = new TPellquinPlayer(logbook.get());
    TPellquinSetting* s = player->Settings()->AddSetting();
    s->SetName(QStringLiteral("Neue Einstellung"));
    s->SetServer(QStringLiteral("127.0.0.1"));
    s->SetDeviceID(QStringLiteral("pruefstand"));
    player->SetCurrentSetting(s); // interval 0, as a new profile has it
    if (startBroker(logbook.get(), *folder) && player->Connect(false))
        player->Start();
    return logbook;
}
