// The framework app's ReadSettings of a 5 MB configuration (a DBC carried in base64, as devices
// send it) from the device simulator, beside a python3 socket client that fetches the same
// "CONFIG:GET? DYN" reply and decodes it (base64, then JSON). The read should stay within three
// times the reference, although it sends ten queries and builds the configuration model.

#include "base/qzLog.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "tools/devsim/devsimClient.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace {

struct Setup {
    qztest::DeviceSimulator sim;
    qint64 configBytes = 0;
    bool ok = false;
};

Setup& setup()
{
    static std::unique_ptr<Setup> s = [] {
        auto st = std::make_unique<Setup>();
        nlohmann::json dyn
            = { { "plugins", { "candbc" } }, { "timeout", 10000 }, { "modules", nlohmann::json::array() } };
        std::string dbc;
        dbc.reserve(5 * 1024 * 1024);
        for (int i = 0; dbc.size() < 5u * 1024 * 1024; ++i)
            dbc += "BO_ " + std::to_string(i) + " Botschaft" + std::to_string(i) + ": 8 Vector__XXX\n";
        const QByteArray b64 = QByteArray::fromStdString(dbc).toBase64();
        dyn["modules"].push_back({ { "module", "Candbc1" }, { "factory", "candbc" },
            { "config",
                { { "dbcFileContents", b64.toStdString() }, { "interface", 0 }, { "bitrate", 500000 },
                    { "module", "can0" } } } });
        const std::string text = dyn.dump();
        st->configBytes = qint64(text.size());
        nlohmann::json h
            = { { "state", "Running" }, { "configs", { { "DYN", text }, { "STAT", R"({"modules":[]})" } } },
                  { "schemas", { { "DYN", "{}" }, { "STAT", "{}" } } } };
        nlohmann::json scenario = { { "devices",
            nlohmann::json::array({ { { "serial", "B1" },
                { "apps", nlohmann::json::array({ { { "id", "halvet" }, { "halvet", h } } }) } } }) } };
        if (!st->sim.start(QByteArray::fromStdString(scenario.dump()), false)) {
            qWarning("simulator: %s", qPrintable(st->sim.error()));
            return st;
        }
        st->ok = true;
        return st;
    }();
    return *s;
}

void BM_HalvetReadSettings5MB(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no simulator");
        return;
    }
    qz::net::ScopedLoopbackOnly loopback(true);
    GlobalLogger()->SetLogMessageLevel(lml_info);
    THalvetAppV2 app;
    app.SCPIClient()->SetIPAdress(s.sim.address());
    app.SCPIClient()->SetPort(s.sim.appPort(0, "halvet"));
    app.SCPIClient()->SetTimeout(60000);
    if (!app.SCPIClient()->Connect()) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state) {
        if (!app.ReadSettings())
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(state.iterations() * s.configBytes);
}
BENCHMARK(BM_HalvetReadSettings5MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PythonFetchDecodeReference(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no simulator");
        return;
    }
    const QString script = QStringLiteral(R"(
import base64, json, socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"CONFIG:GET? DYN\r\n")
buf = bytearray()
while not buf.endswith(b"\r\n"):
    chunk = s.recv(1 << 20)
    if not chunk:
        break
    buf += chunk
config = json.loads(base64.b64decode(bytes(buf).strip()).decode("utf-8"))
assert config["modules"][0]["factory"] == "candbc"
)");
    for (auto _ : state) {
        QProcess p;
        p.start("/usr/bin/python3", { "-c", script, QString::number(s.sim.appPort(0, "halvet")) });
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qWarning("%s", p.readAllStandardError().constData());
            state.SkipWithError("python failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * s.configBytes);
}
BENCHMARK(BM_PythonFetchDecodeReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
