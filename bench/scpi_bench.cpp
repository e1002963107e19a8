// SCPI round trips per second against the device simulator on loopback: the line client (its
// responsive wait, reply assembly and logging) beside a plain blocking socket exchange with the
// same simulator, the reference of what the machine and the simulator allow.

#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "tools/devsim/devsimClient.h"

#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Sends one query again and again to a simulator in the same process, once through
// TqzNuvoTCPClient and once through a bare QTcpSocket, and reports the round trips per second of
// each. The first call of simulator() starts it with a single device and a single canned reply,
// and both benchmarks then share it until the process ends. A failed start aborts the process, so
// callers get a running simulator. Connecting happens before the loops and is not measured.
qztest::DeviceSimulator& simulator()
{
    static std::unique_ptr<qztest::DeviceSimulator> sim = [] {
        auto s = std::make_unique<qztest::DeviceSimulator>();
        if (!s->start(R"({"devices":[{"serial":"B1","replies":{"MEAS:VALue?":"1.234500"}}]})", false))
            qFatal("simulator: %s", qPrintable(s->error()));
        return s;
    }();
    return *sim;
}

void BM_ScpiClientRoundTrip(benchmark::State& state)
{
    qz::net::ScopedLoopbackOnly loopback(true);
    GlobalLogger()->SetLogMessageLevel(lml_info);
    TqzNuvoTCPClient client;
    client.SetIPAdress(simulator().address());
    client.SetPort(simulator().scpiPort());
    if (!client.Connect()) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state) {
        const QString reply = client.Send(QStringLiteral("MEAS:VALue?"));
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the count by the measured time: 50,000 iterations in 2 s show as 25,000.
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScpiClientRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_BlockingSocketRoundTripReference(benchmark::State& state)
{
    QTcpSocket s;
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    s.connectToHost(simulator().address(), quint16(simulator().scpiPort()));
    if (!s.waitForConnected(5000)) {
        state.SkipWithError("cannot connect");
        return;
    }
    QByteArray buf;
    for (auto _ : state) {
        s.write("MEAS:VALue?\r\n");
        s.flush();
        buf.clear();
        // A reply may arrive in pieces, such as "1.23" and then "4500\r\n", so reading goes on
        // until the line end. Testing the buffer first avoids a 5 s wait after a complete reply.
        while (!buf.endsWith("\r\n") && s.waitForReadyRead(5000))
            buf += s.readAll();
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockingSocketRoundTripReference)->UseRealTime()->MinTime(2.0);

} // namespace
