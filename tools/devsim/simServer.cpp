/*
 * Runs the simulated devices on real sockets: a Simulator builds Devices from the scenario, each
 * with a management Endpoint and one per app, and a UdpResponder answers discovery for them all. A
 * line received on TCP is queued per connection, handled by the endpoint's Target and answered as
 * its Response says, with delays, chunks or a closed connection, before the next line is taken.
 * Traffic goes to one shared Transcript, and the state is written at the start and again on
 * changes. It depends on the Qt event loop for sockets and timers.
 */
#include "tools/devsim/simServer.h"

#include "tools/devsim/simAppCloud.h"
#include "tools/devsim/simCanApp.h"
#include "tools/devsim/simHalvet.h"
#include "tools/devsim/simLists.h"
#include "tools/devsim/simVibration.h"

#include "tools/devsim/simStream.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace devsim {

namespace {

bool isLoopbackSender(const QHostAddress& a)
{
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    return mapped ? (v4 >> 24) == 127 : a.isLoopback();
}

// One string counts as a list of one. Entries that are not strings are skipped, and a missing key
// gives an empty list.
QStringList replyList(const nlohmann::json& j, const char* key)
{
    QStringList out;
    if (!j.is_object() || !j.contains(key))
        return out;
    const auto& v = j[key];
    if (v.is_string())
        out << QString::fromStdString(v.get<std::string>());
    else if (v.is_array())
        for (const auto& e : v)
            if (e.is_string())
                out << QString::fromStdString(e.get<std::string>());
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Transcript

bool Transcript::open(const QString& path)
{
    // The times in the transcript are milliseconds from this moment. An existing file at the path
    // is emptied.
    m_clock.start();
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// Without an open file this does nothing, so callers need not ask whether a transcript is wanted.
void Transcript::write(const QString& device, const QString& target, int conn, const char* dir, const QString& text)
{
    if (!m_file.isOpen())
        return;
    nlohmann::json j;
    j["t"] = m_clock.elapsed();
    j["dev"] = device.toStdString();
    j["target"] = target.toStdString();
    j["conn"] = conn;
    j["dir"] = dir;
    j["text"] = text.toStdString();
    // One JSON object per line; line breaks inside the text are escaped by the dump. Bytes that
    // are not valid UTF-8 are replaced, as the default would throw. The flush lets another process
    // read the line right away.
    m_file.write(QByteArray::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + '\n');
    m_file.flush();
}

// ---------------------------------------------------------------------------------------------
// Endpoint

Endpoint::Endpoint(Device& device, std::unique_ptr<Target> target, Transcript& transcript)
    : m_device(device)
    , m_target(std::move(target))
    , m_transcript(transcript)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

// With port 0 the system picks a free port, so the real one is known after this call.
bool Endpoint::listen(const QString& address, int port)
{
    return m_server.listen(QHostAddress(address), quint16(port));
}

void Endpoint::shutdown()
{
    m_server.close();
    for (const auto& c : m_connections)
        if (c->socket)
            c->socket->abort();
    m_connections.clear();
}

void Endpoint::accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied here.
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        // Turns off the gathering of small writes, which would otherwise tend to join the chunks
        // of a split reply.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto c = std::make_shared<Connection>();
        c->socket = s;
        c->id = m_nextId++;
        m_connections.push_back(c);
        m_transcript.write(m_device.serial(), m_target->name(), c->id, "open", {});
        // The slots hold the connection weakly: m_connections owns it, and once it is removed
        // there a late signal finds nothing to lock.
        std::weak_ptr<Connection> weak = c;
        connect(s, &QIODevice::readyRead, this, [this, weak] {
            if (auto c = weak.lock())
                readFrom(c);
        });
        connect(s, &QAbstractSocket::disconnected, this, [this, weak, s] {
            if (auto c = weak.lock()) {
                m_transcript.write(m_device.serial(), m_target->name(), c->id, "close", {});
                std::erase(m_connections, c);
            }
            // Deleted later because this runs inside a signal of the socket itself.
            s->deleteLater();
        });
    }
}

// Data may arrive cut anywhere: after "A\r\nB" the line "A" is queued and "B" waits in the buffer
// for its line end. A plain "\n" ends a line too.
void Endpoint::readFrom(const std::shared_ptr<Connection>& c)
{
    c->buffer += c->socket->readAll();
    qsizetype nl;
    while ((nl = c->buffer.indexOf('\n')) >= 0) {
        QByteArray line = c->buffer.left(nl);
        c->buffer.remove(0, nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        c->pending << QString::fromUtf8(line);
    }
    processNext(c);
}

// Takes one line at a time. The busy flag stays set until the reply is out, so commands sent in a
// burst are handled and answered in their order. It is called when data arrives and again when a
// reply is done.
void Endpoint::processNext(const std::shared_ptr<Connection>& c)
{
    if (c->busy || c->pending.isEmpty() || !c->socket)
        return;
    const QString line = c->pending.takeFirst();
    m_transcript.write(m_device.serial(), m_target->name(), c->id, "rx", line);
    const Response r = m_target->handle(line);
    // The device is told of a change before the reply starts, and so before any reply delay.
    if (m_target->changedByLast())
        m_device.changed();
    respond(c, r);
}

// Plays the response in a fixed order of precedence: close without a reply, silence, reply then
// close, and last the reply in chunks. The weak pointer matters for delayed replies, as the client
// may have gone by the time the timer fires.
void Endpoint::respond(const std::shared_ptr<Connection>& c, const Response& r)
{
    // Set before the delay starts, so lines that arrive meanwhile wait in the queue.
    c->busy = true;
    std::weak_ptr<Connection> weak = c;
    auto act = [this, weak, r] {
        auto c = weak.lock();
        if (!c)
            return;
        if (r.close) {
            m_transcript.write(m_device.serial(), m_target->name(), c->id, "close", {});
            c->pending.clear();
            // The local pointer keeps the connection alive here, although the disconnected slot
            // removes it from the list.
            c->socket->abort();
            return;
        }
        // Silence still ends the turn: without clearing the flag the connection would stop
        // answering for good.
        if (!r.reply) {
            c->busy = false;
            processNext(c);
            return;
        }
        // Raw bytes take the place of the text and go out exactly as given. Text gets a line end
        // unless it is to be truncated, which leaves the client waiting for the rest of the line.
        QByteArray bytes = r.raw.isEmpty() ? r.text.toUtf8() : r.raw;
        if (!r.truncate && r.raw.isEmpty())
            bytes += "\r\n";
        // The transcript holds the text even when raw bytes are sent.
        m_transcript.write(m_device.serial(), m_target->name(), c->id, "tx", r.text);
        if (r.closeAfter) {
            // disconnectFromHost lets written data go out first, whereas abort would discard it.
            // The busy flag stays set, so lines still queued are not handled.
            c->socket->write(bytes);
            c->socket->flush();
            c->socket->disconnectFromHost();
            return;
        }
        writeChunks(c, bytes, r.chunks, r.gapMs, r.text);
    };
    // The socket is the timer's context, so the timer is dropped if the socket is deleted first.
    if (r.delayMs > 0)
        QTimer::singleShot(r.delayMs, c->socket, act);
    else
        act();
}

// Sends the first chunk, then calls itself after the gap with the rest. Ten bytes with chunks 3
// and 4 go out as 3, 4 and 3; with chunks 3 and 20 they go out as 3 and 7. The busy flag is
// cleared after the last piece, so no other reply can get in between.
void Endpoint::writeChunks(
    const std::shared_ptr<Connection>& c, QByteArray bytes, std::vector<int> chunks, int gapMs, const QString& text)
{
    if (chunks.empty() || chunks.front() >= bytes.size()) {
        c->socket->write(bytes);
        c->socket->flush();
        c->busy = false;
        processNext(c);
        return;
    }
    // A size of zero or less sends nothing and just waits for one gap.
    const int n = std::max(0, chunks.front());
    chunks.erase(chunks.begin());
    c->socket->write(bytes.left(n));
    c->socket->flush();
    std::weak_ptr<Connection> weak = c;
    QTimer::singleShot(gapMs, c->socket, [this, weak, rest = bytes.mid(n), chunks, gapMs, text] {
        if (auto c = weak.lock())
            writeChunks(c, rest, chunks, gapMs, text);
    });
}

// ---------------------------------------------------------------------------------------------
// Device

Device::Device(const nlohmann::json& s, Transcript& transcript)
    : m_scenario(s)
    , m_transcript(transcript)
{
    // Builds the endpoints and their commands but opens no port; start() does that. The endpoints
    // keep a reference to this device, so it must stay at its address, which is why devices are
    // held by pointer.
    m_serial = jsonText(s, "serial", QStringLiteral("SN0001"));
    m_address = jsonText(s, "address", QStringLiteral("127.0.0.1"));
    m_port = s.value("port", 0);
    m_discovery = s.contains("discovery") ? s["discovery"] : nlohmann::json::object();
    m_lanReplies = replyList(s, "lanconfig");
    m_management = std::make_unique<Endpoint>(*this, std::make_unique<Target>(QStringLiteral("device"), s), transcript);
    if (s.contains("apps") && s["apps"].is_array()) {
        for (const auto& a : s["apps"]) {
            const QString id = jsonText(a, "id", QStringLiteral("app"));
            // One endpoint per entry, in the scenario's order; start() relies on this to find an
            // app's port by its index.
            m_apps.push_back(std::make_unique<Endpoint>(*this, std::make_unique<Target>(id, a), transcript));
            if (a.contains("stream"))
                Stream::install(std::make_shared<Stream>(a["stream"]), m_apps.back()->target());
            // An app with a second stream of its own commands (the SENT monitor).
            if (a.contains("streams") && a["streams"].is_array())
                for (const auto& st : a["streams"])
                    Stream::install(std::make_shared<Stream>(st), m_apps.back()->target());
            // Chosen by the app's id and not by a member, so it is installed with its defaults
            // even when the "halvet" member is absent.
            if (id == QLatin1String("halvet"))
                installHalvet(a, m_apps.back()->target());
            if (a.contains("appCloud"))
                installAppCloud(a["appCloud"], m_apps.back()->target());
            if (a.contains("traceChannels"))
                installTraceChannels(a["traceChannels"], m_apps.back()->target());
            if (a.contains("cloud"))
                installCloudList(a["cloud"], m_apps.back()->target());
            if (a.contains("keyed"))
                installKeyedValues(a["keyed"], m_apps.back()->target());
            if (a.contains("can"))
                installCanApp(a["can"], m_apps.back()->target());
        }
    }
    addDeviceCommands();
}

void Device::addDeviceCommands()
{
    Target& t = m_management->target();
    auto ok = [](Response& r, bool done) {
        r.text = done ? QStringLiteral("OK") : QStringLiteral("ERR");
        return true;
    };
    if (m_scenario.contains("cloud"))
        installCloudList(m_scenario["cloud"], t);
    if (m_scenario.contains("keyed"))
        installKeyedValues(m_scenario["keyed"], t);
    if (m_scenario.contains("installRoot")) {
        const QString root = jsonText(m_scenario, "installRoot");
        // What an installed package adds: values of the store that change with it (the app list).
        const nlohmann::json effects = m_scenario.value("installs", nlohmann::json::object());
        auto install = [root, ok, effects, target = &t](const Header& h, const QString&, Response& r) {
            const QString path = unquote(h.argument);
            // The root and the received path are joined as they stand, with no separator added.
            // Nothing is unpacked: the file's existence decides the answer.
            const bool done = QFileInfo::exists(root + path);
            // The effects are looked up by the unquoted path without the root, and values that are
            // not strings are skipped. A failed install changes nothing.
            if (done && effects.is_object() && effects.contains(path.toStdString()))
                for (const auto& [key, value] : effects[path.toStdString()].items())
                    if (value.is_string())
                        target->setValue(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
            return ok(r, done);
        };
        t.addHandler(QStringLiteral("SYSTem:FIRMware:INSTall:FILE"), install);
        t.addHandler(QStringLiteral("SYSTem:APPS:INSTall:FILE"), install);
    }
    if (m_scenario.contains("appRestartMs")) {
        const int ms = m_scenario.value("appRestartMs", 0);
        // Closes the app ports, answers "OK" at once and opens them again after the given time;
        // the management port stays up throughout.
        t.addHandler(QStringLiteral("SYSTem:APPS:RESTart"), [this, ms](const Header&, const QString&, Response& r) {
            for (std::size_t i = 0; i < m_apps.size(); ++i) {
                Endpoint* app = m_apps[i].get();
                // Read before the shutdown, since a closed listener has no port. Reopening on the
                // same number matters when the system had picked it, as clients know no other.
                const int port = app->port();
                app->shutdown();
                QTimer::singleShot(ms, app, [this, app, port] { app->listen(m_address, port); });
            }
            r.text = QStringLiteral("OK");
            return true;
        });
    }
}

// The management port comes first because the identification names it, and with port 0 it is not
// known earlier. The apps identify themselves with that same port and not with their own. The
// first port that cannot be opened ends the start.
bool Device::start()
{
    if (!m_management->listen(m_address, m_port))
        return false;
    m_management->target().setIdentification(identification());
    for (std::size_t i = 0; i < m_apps.size(); ++i) {
        const auto& a = m_scenario["apps"][i];
        if (!m_apps[i]->listen(m_address, a.value("port", 0)))
            return false;
        m_apps[i]->target().setIdentification(identification());
    }
    return true;
}

QString Device::identification() const
{
    QString idn = jsonText(m_scenario, "idn", QStringLiteral("Sim,nuvodevice,kolvane,2,{serial},{addresses},{port}"));
    const QString addresses = jsonText(m_scenario, "addresses", QStringLiteral("{address}"));
    idn.replace(QLatin1String("{addresses}"), addresses);
    idn.replace(QLatin1String("{address}"), m_address);
    idn.replace(QLatin1String("{serial}"), m_serial);
    idn.replace(QLatin1String("{port}"), QString::number(m_management->port()));
    return idn;
}

// Without scripted replies the device answers with its identification. The whole list is repeated,
// so replies A and B with repeat 2 give A, B, A, B, and repeat 0 gives silence.
QStringList Device::discoveryReplies() const
{
    if (!m_discovery.value("enabled", true))
        return {};
    QStringList replies = replyList(m_discovery, "reply");
    if (replies.isEmpty())
        replies << identification();
    QStringList out;
    const int repeat = m_discovery.value("repeat", 1);
    for (int i = 0; i < repeat; ++i)
        out << replies;
    return out;
}

// The targets are keyed by name, so app ids within a device must differ from each other and from
// "device"; a later one would replace an earlier one.
nlohmann::json Device::state() const
{
    nlohmann::json targets = nlohmann::json::object();
    targets["device"] = m_management->target().state();
    for (const auto& a : m_apps)
        targets[a->target().name().toStdString()] = a->target().state();
    return { { "serial", m_serial.toStdString() }, { "targets", targets } };
}

QString Device::lanConfigReply()
{
    if (m_lanReplies.isEmpty())
        return {};
    // Each request moves one reply further and the last one repeats: with A and B the requests get
    // A, B, B. The counter is not reset, so the sequence runs once per simulator run.
    const QString r = m_lanReplies[std::min<int>(m_lanAttempt, m_lanReplies.size() - 1)];
    ++m_lanAttempt;
    return r;
}

// ---------------------------------------------------------------------------------------------
// UDP responder

UdpResponder::UdpResponder(std::vector<std::unique_ptr<Device>>& devices, Transcript& transcript)
    : m_devices(devices)
    , m_transcript(transcript)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, [this] { receive(); });
}

bool UdpResponder::start(const QString& address, int port)
{
    // Sharing the address lets other sockets on this machine bind the same port as well.
    return m_socket.bind(
        QHostAddress(address), quint16(port), QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

void UdpResponder::receive()
{
    // Reads until nothing is left, since Qt does not signal again for datagrams that stay unread.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket.receiveDatagram();
        if (!d.isValid())
            break;
        // Senders outside this machine are passed over without a reply or a transcript line.
        if (!isLoopbackSender(d.senderAddress()))
            continue;
        const QString text = QString::fromUtf8(d.data());
        const QHostAddress to = d.senderAddress();
        const quint16 toPort = quint16(d.senderPort());
        if (text == QLatin1String("*IDN?")) {
            // For UDP the connection column of the transcript holds the sender's port.
            m_transcript.write({}, QStringLiteral("udp"), toPort, "rx", text);
            for (const auto& dev : m_devices) {
                // The replies are fixed when the request arrives. The lambda copies them with the
                // address and port, because a delayed send runs after the datagram object is gone.
                // Each device has its own delay, so replies can arrive in another order than the
                // devices have.
                const QStringList replies = dev->discoveryReplies();
                Device* device = dev.get();
                auto send = [this, replies, to, toPort, device] {
                    for (const QString& r : replies) {
                        m_socket.writeDatagram(r.toUtf8(), to, toPort);
                        m_transcript.write(device->serial(), QStringLiteral("udp"), toPort, "tx", r);
                    }
                };
                if (device->discoveryDelay() > 0)
                    QTimer::singleShot(device->discoveryDelay(), this, send);
                else
                    send();
            }
        } else if (text.startsWith(QLatin1String("LANCONFIG "))) {
            // The prefix with its blank is 10 characters long, so "LANCONFIG SN0001,x" gives
            // "SN0001". Devices with another serial stay silent.
            const QString serial = text.mid(10).section(QLatin1Char(','), 0, 0).trimmed();
            for (const auto& dev : m_devices) {
                if (dev->serial() != serial)
                    continue;
                m_transcript.write(dev->serial(), QStringLiteral("udp"), toPort, "rx", text);
                const QString r = dev->lanConfigReply();
                // An empty entry in the list sends nothing, which lets a scenario script an
                // unanswered attempt.
                if (!r.isEmpty()) {
                    m_socket.writeDatagram(r.toUtf8(), to, toPort);
                    m_transcript.write(dev->serial(), QStringLiteral("udp"), toPort, "tx", r);
                }
            }
        } else {
            // Other texts are recorded but get no answer.
            m_transcript.write({}, QStringLiteral("udp"), toPort, "rx", text);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Simulator

Simulator::Simulator(const nlohmann::json& scenario)
    : m_scenario(scenario)
{
}

Simulator::~Simulator() = default;

nlohmann::json Simulator::state() const
{
    nlohmann::json devices = nlohmann::json::array();
    for (const auto& d : m_devices)
        devices.push_back(d->state());
    return { { "devices", devices } };
}

void Simulator::writeState() const
{
    if (m_statePath.isEmpty())
        return;
    // The text goes to a temporary file that takes the target's place on commit, so a reader sees
    // the old state or the new one and not half of it.
    QSaveFile f(m_statePath);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QByteArray::fromStdString(state().dump(1, ' ', false, nlohmann::json::error_handler_t::replace)));
        f.commit();
    }
}

// Opens the transcript before the devices, so it holds their traffic from the start. A false
// result leaves the reason in m_error, and devices started before the failure stay in the list.
bool Simulator::start(const QString& transcriptPath, const QString& statePath)
{
    m_statePath = statePath;
    if (!transcriptPath.isEmpty() && !m_transcript.open(transcriptPath)) {
        m_error = QStringLiteral("cannot write the transcript %1").arg(transcriptPath);
        return false;
    }
    if (m_scenario.contains("devices") && m_scenario["devices"].is_array()) {
        for (const auto& d : m_scenario["devices"]) {
            auto dev = std::make_unique<Device>(d, m_transcript);
            // Set before the ports open, so no change made by a command goes unwritten.
            dev->setOnChange([this] { writeState(); });
            if (!dev->start()) {
                m_error = QStringLiteral("cannot listen on %1 for %2").arg(dev->address(), dev->serial());
                return false;
            }
            m_devices.push_back(std::move(dev));
        }
    }
    if (m_scenario.contains("udp")) {
        const auto& u = m_scenario["udp"];
        // Holds a reference to the device list and not a copy, so the list must outlive it.
        m_udp = std::make_unique<UdpResponder>(m_devices, m_transcript);
        // The default is the broadcast address of the loopback network, so one datagram reaches
        // simulators that share the port.
        if (!m_udp->start(jsonText(u, "address", QStringLiteral("127.255.255.255")), u.value("port", 0))) {
            m_error = QStringLiteral("cannot bind the UDP responder");
            return false;
        }
    }
    // Written once up front, so the state can be read before the first command.
    writeState();
    return true;
}

// Reports the ports in use, including those picked by the system for port 0, so it is useful after
// start(). A udp value of 0 means there is no responder.
QByteArray Simulator::portsLine() const
{
    nlohmann::json j;
    j["udp"] = m_udp ? m_udp->port() : 0;
    j["devices"] = nlohmann::json::array();
    for (const auto& d : m_devices) {
        nlohmann::json e;
        e["serial"] = d->serial().toStdString();
        e["address"] = d->address().toStdString();
        e["scpi"] = d->management().port();
        e["apps"] = nlohmann::json::object();
        for (const auto& a : d->apps())
            e["apps"][a->target().name().toStdString()] = a->port();
        j["devices"].push_back(e);
    }
    return QByteArray::fromStdString(j.dump());
}

} // namespace devsim
