#pragma once

// The simulator's network side: one TCP server per target (a device's management port and each
// app's port), the UDP responder of discovery and LAN configuration, and the transcript of every
// exchange (JSON lines: time, device, target, connection, direction, text).
//
// Scenario (JSON):
//   { "udp": { "address": "127.255.255.255", "port": 0 },            optional: no responder
//     "devices": [ {
//        "serial": "SN0001", "address": "127.0.0.1", "port": 0,
//        "idn": "...{serial}...{addresses}...{port}...",                  "*IDN?" and discovery
//        "addresses": "127.0.0.9;{address}",                              text of {addresses}
//        "discovery": { "enabled": true, "reply": "...", "repeat": 1, "delay_ms": 0 },
//        "lanconfig": ["", "OK"],                                         reply per attempt
//        "cloud": [ ... ], "keyed": [ ... ]        lists and keyed stores (simLists.h), also in apps
//        "installRoot": "<folder>",  "...:INSTall:FILE "p"" succeeds when <folder>/p exists
//        "installs": { "p": { "<value pattern>": "<value>" } }   values stored once p is installed
//        "appRestartMs": 300,        "SYST:APPS:RESTart" closes the app ports for that long
//        ... the members of a target (simTarget.h) for the management port ...
//        "apps": [ { "id": "genericlog", "port": 0, ... members of a target, "cloud", "keyed" (simLists.h) ...,
//                    "stream": { ... the app's live data (simStream.h) ... },
//                    "streams": [ { ... further streams with commands of their own ... } ],
//                    "appCloud": [ ... cloud services that keep their numbers (simAppCloud.h) ... ],
//                    "traceChannels": { ... trace channel lists (simVibration.h) ... },
//                    "can": { ... a CAN logger app's lists, DBC texts and signals (simCanApp.h) ... } } ] } ] }
// Port 0 takes a free port. Only datagrams from loopback senders are answered.

#include "tools/devsim/simTarget.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace devsim {

class Transcript {
public:
    bool open(const QString& path);
    void write(const QString& device, const QString& target, int conn, const char* dir, const QString& text);

private:
    QFile m_file;
    QElapsedTimer m_clock;
};

class Device;

// One TCP port of a device, with its target.
class Endpoint : public QObject {
    Q_OBJECT
public:
    Endpoint(Device& device, std::unique_ptr<Target> target, Transcript& transcript);
    bool listen(const QString& address, int port);
    int port() const { return m_server.serverPort(); }
    Target& target() { return *m_target; }
    // Drops every connection and stops listening (a reboot); listen() opens again.
    void shutdown();

private:
    struct Connection {
        QTcpSocket* socket = nullptr; // owned by the server's children
        int id = 0;
        QByteArray buffer;
        QStringList pending;
        bool busy = false;
    };
    void accept();
    void readFrom(const std::shared_ptr<Connection>& c);
    void processNext(const std::shared_ptr<Connection>& c);
    void respond(const std::shared_ptr<Connection>& c, const Response& r);
    void writeChunks(const std::shared_ptr<Connection>& c, QByteArray bytes, std::vector<int> chunks, int gapMs,
        const QString& text);

    Device& m_device;
    std::unique_ptr<Target> m_target;
    Transcript& m_transcript;
    QTcpServer m_server;
    std::vector<std::shared_ptr<Connection>> m_connections;
    int m_nextId = 1;
};

class Device {
public:
    Device(const nlohmann::json& scenario, Transcript& transcript);
    bool start();
    QString serial() const { return m_serial; }
    QString address() const { return m_address; }
    Endpoint& management() { return *m_management; }
    const std::vector<std::unique_ptr<Endpoint>>& apps() const { return m_apps; }
    // The identification text with the place holders filled in.
    QString identification() const;
    // The discovery replies this device sends for one "*IDN?" (none when it stays silent).
    QStringList discoveryReplies() const;
    int discoveryDelay() const { return m_discovery.value("delay_ms", 0); }
    // The reply to the k-th LAN configuration for this device (empty: none).
    QString lanConfigReply();
    Transcript& transcript() { return m_transcript; }
    // The stored state of the management port and of every app port.
    nlohmann::json state() const;
    // Called after a line that may have changed the state.
    void setOnChange(std::function<void()> f) { m_onChange = std::move(f); }
    void changed()
    {
        if (m_onChange)
            m_onChange();
    }

private:
    void addDeviceCommands();

    nlohmann::json m_scenario;
    nlohmann::json m_discovery;
    Transcript& m_transcript;
    QString m_serial;
    QString m_address;
    int m_port = 0;
    std::unique_ptr<Endpoint> m_management;
    std::vector<std::unique_ptr<Endpoint>> m_apps;
    QStringList m_lanReplies;
    int m_lanAttempt = 0;
    std::function<void()> m_onChange;
};

class UdpResponder : public QObject {
    Q_OBJECT
public:
    UdpResponder(std::vector<std::unique_ptr<Device>>& devices, Transcript& transcript);
    bool start(const QString& address, int port);
    int port() const { return m_socket.localPort(); }

private:
    void receive();

    std::vector<std::unique_ptr<Device>>& m_devices;
    Transcript& m_transcript;
    QUdpSocket m_socket;
};

// The whole simulator of one scenario.
class Simulator {
public:
    explicit Simulator(const nlohmann::json& scenario);
    ~Simulator();
    // Opens every port; false with a message in error() when one cannot be opened. With a state
    // path, the whole stored state (JSON, see state()) is written there at the start and after
    // every set command, before its reply goes out.
    bool start(const QString& transcriptPath, const QString& statePath = {});
    // {"devices":[{"serial":..,"targets":{"device":{..},"<app id>":{..}}}]} (Target::state()).
    nlohmann::json state() const;
    // {"udp":P,"devices":[{"serial":..,"address":..,"scpi":p,"apps":{"<id>":p}}]}
    QByteArray portsLine() const;
    const QString& error() const { return m_error; }

private:
    nlohmann::json m_scenario;
    Transcript m_transcript;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::unique_ptr<UdpResponder> m_udp;
    QString m_error;
    QString m_statePath;
    void writeState() const;
};

} // namespace devsim
