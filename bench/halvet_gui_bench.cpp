// One cycle of the value collector of the framework settings page over 1,000 channels (1,000
// "DATA:VALUES?" queries on its own connection, then the hand-over to the GUI thread), beside a
// python3 socket client that makes the same 1,000 round trips on the same simulator replies. A
// cycle should stay within 1.5 times the reference.

#include "base/qzLog.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzHalvet/gui/vrkHalvetDataCollector.h"
#include "tools/devsim/devsimClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace {

// Both benchmarks talk to one simulated device that setup() starts on first use and keeps until
// the process ends. The collector benchmark lets the collector run freely and uses its callback as
// a signal: the callback stores the number of values and quits a local event loop, and each timed
// iteration waits in that loop. The reference starts a Python process per iteration against the
// same port. Both skip when the simulator did not start.
constexpr int kChannels = 1000;

struct Setup {
    qztest::DeviceSimulator sim;
    bool ok = false;
};

Setup& setup()
{
    // The lambda runs once, on the first call. A failed start is kept too: the pointer is still
    // set, with ok false, so later callers skip instead of trying again.
    static std::unique_ptr<Setup> s = [] {
        auto st = std::make_unique<Setup>();
        nlohmann::json channels = nlohmann::json::array();
        // Channel 7, for example, is named kanal7 and holds the single value "7.5". The
        // collector's entries and the Python script build the same names, so a change here must be
        // made in all three places.
        for (int i = 0; i < kChannels; ++i)
            channels.push_back({ { "name", "kanal" + std::to_string(i) }, { "metaData", { { "physicalunit", "V" } } },
                { "dataType", "double" }, { "bufferSize", 1 }, { "channelType", "singlevalue" },
                { "values",
                    nlohmann::json::array({ { { "v", std::to_string(i) + ".5" }, { "t", 1700000000000 } } }) } });
        nlohmann::json h = { { "state", "Running" }, { "channels", channels } };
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

void BM_CollectorCycle1000Channels(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no simulator");
        return;
    }
    qz::net::ScopedLoopbackOnly loopback(true);
    GlobalLogger()->SetLogMessageLevel(lml_warning);
    QEventLoop loop;
    size_t values = 0;
    auto* collector = new THalvetDataCollector(
        s.sim.address(), s.sim.appPort(0, "halvet"), [&loop, &values](const THalvetDataCollectorValuesList& v) {
            values = v.size();
            loop.quit();
        });
    // The interval is what the page waits between cycles, not part of a cycle's cost.
    collector->SetInterval(1);
    std::vector<THalvetDataCollector::Entry> entries;
    for (int i = 0; i < kChannels; ++i)
        entries.push_back({ i, QStringLiteral("kanal%1").arg(i) });
    collector->SetSelectedNodes(std::move(entries));
    collector->Start();
    loop.exec(); // the first cycle opens the connection
    for (auto _ : state) {
        loop.exec();
        if (values != size_t(kChannels))
            state.SkipWithError("values missing");
    }
    // The callback refers to loop and values, which live on this stack, so the function detaches
    // it and stays until Running() is 0 before they go.
    collector->DetachHandler();
    collector->Terminate();
    while (THalvetDataCollector::Running() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(BM_CollectorCycle1000Channels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PythonRoundTrips1000Reference(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no simulator");
        return;
    }
    const QString script = QStringLiteral(R"(
import base64, json, socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
f = s.makefile("rb")
for i in range(int(sys.argv[2])):
    s.sendall(b'DATA:VALUES? "kanal%d"\r\n' % i)
    pairs = json.loads(base64.b64decode(f.readline().strip()))
    assert pairs[0]["t"] > 0
)");
    for (auto _ : state) {
        QProcess p;
        // With -c, sys.argv[1] is the port and sys.argv[2] the channel count. Interpreter start,
        // imports and the connection are part of each timed iteration, whereas the collector
        // connects before its loop.
        p.start("/usr/bin/python3",
            { "-c", script, QString::number(s.sim.appPort(0, "halvet")), QString::number(kChannels) });
        // A failed start, two minutes without an end and a failed assert in the script all end
        // here.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qWarning("%s", p.readAllStandardError().constData());
            state.SkipWithError("python failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(BM_PythonRoundTrips1000Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
