// The framework configuration read and written as the workstation does after each device read:
// a configuration of about 1 MB (many modules of every core type, generic modules and unknown keys,
// non-ASCII texts) and one whose dbc module carries a DBC of about 5 MB as base64. Each is parsed
// into the model and written again; Python's json.loads plus json.dumps(ensure_ascii=True,
// separators=(",",":")) of the same text runs in the same benchmark (its time measured inside
// Python). Reports bytes per second; the Python rows report "times_python", our time over
// Python's (goal: at most 3).

#include "qz/qzHalvet/qzHalvetParser.h"
#include "qz/qzHalvet/qzHalvetTypes.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>

namespace {

struct Input {
    QTemporaryDir dir;
    QString path;
    QString text;
    qint64 bytes = 0;
};

void save(Input& in, const std::string& text, const char* name)
{
    in.path = in.dir.filePath(QString::fromLatin1(name));
    QFile f(in.path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.data(), qint64(text.size()));
    in.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
    in.bytes = qint64(text.size());
}

// About 1 MB: a thousand modules of the core types and generic ones, each with unknown keys.
Input& oneMegabyte()
{
    static Input in;
    if (!in.text.isEmpty())
        return in;
    std::string s = R"({"plugins":[],"timeout":10000,"log":{"loggingtype":"file","filepath":"/sdi/log/"},)"
                    R"("device_based":{"serial":"DL-1","location":"Prüfstand","limits":[1.5,2,3]},"modules":[)";
    for (int i = 0; s.size() < 1000000; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0)
            s += ',';
        switch (i % 5) {
        case 0:
            s += R"({"module":"Can)" + n + R"(","factory":"canbus","config":{"fmd":"Can)" + n + R"(","interface":)"
                + std::to_string(i % 2) + R"(,"bitrate":500000,"x-note":"Kanal für Öl/Wasser"}})";
            break;
        case 1:
            s += R"({"module":"Dbc)" + n + R"(","factory":"dbc","config":{"fmd":"Can)" + n
                + R"(","channelPrefix":"C.","dbcFileContents":"VkVSU0lPTiAiIg0KQk9fIDEgTTogOCBFQ1UNCg==",)"
                  R"("doubleChannels":["a","b"],"absoluteTolerance":0.1}})";
            break;
        case 2:
            s += R"({"module":"Auto)" + n
                + R"(","factory":"configautoload","config":{"configfilename":)"
                  R"("/sdi/config/halvet_dynamic.json","list":[1,2,3,{"deep":{"deeper":[true,false,null]}}]}})";
            break;
        case 3:
            s += R"({"module":"Vandor)" + n
                + R"(","factory":"vandor","x-top":{"by":"Werkstatt"},)"
                  R"("config":{"transport":{"type":"mqtt","host":"127.0.0.1","port":1883,"topic":"a/b/€"},)"
                  R"("values":[0.5,1e-6,123456789012345678,-7]}})";
            break;
        default:
            s += R"({"module":"Odo)" + n
                + R"(","factory":"odometer","config":{"toleranceRadius_km":0.05,)"
                  R"("distanceChannelName":"Strecke )"
                + n + R"(","timeoutMs":2000}})";
            break;
        }
    }
    s += "]}";
    save(in, s, "config-1mb.json");
    return in;
}

// A dbc module with a DBC of about 3.75 MB, about 5 MB as base64.
Input& bigDbc()
{
    static Input in;
    if (!in.text.isEmpty())
        return in;
    std::string dbc = "VERSION \"\"\r\n\r\nBU_:\r\n";
    for (int m = 0; dbc.size() < 3750000; ++m) {
        dbc += "BO_ " + std::to_string(m) + " Message" + std::to_string(m) + ": 8 ECU\r\n";
        for (int k = 0; k < 8; ++k)
            dbc += " SG_ Signal" + std::to_string(m) + "_" + std::to_string(k) + " : " + std::to_string(k * 8)
                + "|8@1+ (0.1,-40) [-40|215] \"\xC2\xB0"
                  "C\"  ECU\r\n";
    }
    const QByteArray b64 = QByteArray::fromStdString(dbc).toBase64();
    std::string s
        = R"({"plugins":["canbus","dbc"],"timeout":10000,"modules":[)"
          R"({"module":"Canbus","factory":"canbus","config":{"fmd":"Canbus","interface":0,"bitrate":500000}},)"
          R"({"module":"Dbc","factory":"dbc","config":{"fmd":"Canbus","channelPrefix":"","dbcFileContents":")";
    s.append(b64.constData(), size_t(b64.size()));
    s += R"(","separateEFFlag":false}}]})";
    save(in, s, "config-dbc.json");
    return in;
}

size_t parseAndWrite(const QString& text)
{
    THalvetJsonConfigV2 config;
    THalvetJsonParserV2 parser;
    if (!parser.ParseHalvetJsonConfig(text, config))
        return 0;
    return config.ToJSONUtf8().size();
}

void runOurs(benchmark::State& state, Input& in)
{
    size_t out = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(out = parseAndWrite(in.text));
    state.counters["out_bytes"] = double(out);
    state.SetBytesProcessed(state.iterations() * in.bytes);
}

void BM_ParseWrite_1MB(benchmark::State& state)
{
    runOurs(state, oneMegabyte());
}
BENCHMARK(BM_ParseWrite_1MB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseWrite_Dbc5MB(benchmark::State& state)
{
    runOurs(state, bigDbc());
}
BENCHMARK(BM_ParseWrite_Dbc5MB)->UseRealTime()->Unit(benchmark::kMillisecond);

double threadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Python's best of several rounds as processor time, ours the same way, so that the load of a
// shared machine counts for neither side.
void runBeside(benchmark::State& state, Input& in)
{
    const QString script
        = QStringLiteral("import json, sys, time\n"
                         "text = open(sys.argv[1], encoding='utf-8').read()\n"
                         "best = 1e9\n"
                         "for _ in range(7):\n"
                         "    t = time.process_time()\n"
                         "    out = json.dumps(json.loads(text), ensure_ascii=True, separators=(',', ':'))\n"
                         "    best = min(best, time.process_time() - t)\n"
                         "print(best, len(out))\n");
    double pythonSeconds = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, in.path });
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("python3 did not run");
            return;
        }
        pythonSeconds = p.readAllStandardOutput().trimmed().split(' ').value(0).toDouble();
        state.SetIterationTime(pythonSeconds);
    }
    double ourSeconds = 1e9;
    for (int i = 0; i < 7; ++i) {
        const double t0 = threadSeconds();
        benchmark::DoNotOptimize(parseAndWrite(in.text));
        ourSeconds = std::min(ourSeconds, threadSeconds() - t0);
    }
    state.counters["python_s"] = pythonSeconds;
    state.counters["ours_s"] = ourSeconds;
    state.counters["times_python"] = ourSeconds / pythonSeconds; // goal: at most 3
}

void BM_Python_1MB(benchmark::State& state)
{
    runBeside(state, oneMegabyte());
}
BENCHMARK(BM_Python_1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Python_Dbc5MB(benchmark::State& state)
{
    runBeside(state, bigDbc());
}
BENCHMARK(BM_Python_Dbc5MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
