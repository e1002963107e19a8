// Parse and check speed of the DBC parser on a generated database of about 7 MB: thousands of
// messages with signals, comments, value descriptions and attributes, in the layout other tools
// write. Reports bytes per second.

#include "platform/dbcparser/qzDbcParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

const std::string& bigDbc()
{
    static const std::string text = [] {
        std::string t;
        t.reserve(8 << 20);
        t += "VERSION \"\"\n\n\nNS_ : \n\tNS_DESC_\n\tCM_\n\tBA_DEF_\n\tBA_\n\tVAL_\n\tSIG_VALTYPE_\n\nBS_:\n\n"
             "BU_: Engine Gateway Body Chassis\n\n";
        t += "VAL_TABLE_ OnOff 0 \"Off\" 1 \"On\" ;\n\n";
        char line[256];
        const int messages = 8000;
        for (int m = 0; m < messages; ++m) {
            // Standard ids first, then extended ones (bit 31) once the 11-bit range is used up.
            const unsigned id = m < 2000 ? unsigned(m) : 0x80000000u + 0x18F00000u + unsigned(m);
            std::snprintf(line, sizeof line, "BO_ %u Message_%d: 8 Engine\n", id, m);
            t += line;
            for (int s = 0; s < 8; ++s) {
                const bool motorola = (s & 1) != 0;
                const int start = motorola ? s * 8 + 7 : s * 8;
                std::snprintf(line, sizeof line,
                    " SG_ Signal_%d_%d : %d|8@%d%c (0.%03d,-%d) [-%d|%d.5] \"%s\" Gateway,Body\n", m, s, start,
                    motorola ? 0 : 1, (s & 2) ? '-' : '+', s + 1, s * 10, s * 10, 200 + s,
                    s % 3 == 0 ? "km/h"
                               : (s % 3 == 1 ? "\xC2\xB0"
                                               "C"
                                             : "%"));
                t += line;
            }
            t += "\n";
        }
        for (int m = 0; m < messages; ++m) {
            const unsigned id = m < 2000 ? unsigned(m) : 0x80000000u + 0x18F00000u + unsigned(m);
            std::snprintf(line, sizeof line, "CM_ BO_ %u \"Message %d sent by the engine unit\";\n", id, m);
            t += line;
            std::snprintf(line, sizeof line,
                "CM_ SG_ %u Signal_%d_0 \"First signal of message %d,\nwith a second line\";\n", id, m, m);
            t += line;
        }
        t += "BA_DEF_ BO_  \"GenMsgCycleTime\" INT 0 65535;\nBA_DEF_DEF_  \"GenMsgCycleTime\" 100;\n";
        for (int m = 0; m < messages; ++m) {
            const unsigned id = m < 2000 ? unsigned(m) : 0x80000000u + 0x18F00000u + unsigned(m);
            std::snprintf(line, sizeof line, "BA_ \"GenMsgCycleTime\" BO_ %u %d;\n", id, 10 * (m % 100));
            t += line;
            std::snprintf(
                line, sizeof line, "VAL_ %u Signal_%d_1 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"Not available\" ;\n", id, m);
            t += line;
        }
        return t;
    }();
    return text;
}

void parse(benchmark::State& state, bool checked)
{
    const std::string& text = bigDbc();
    dbc::Parser parser;
    parser.setLog(nullptr);
    for (auto _ : state) {
        auto db = parser.parse(std::string_view(text), checked);
        if (!db) {
            state.SkipWithError(parser.lastError().c_str());
            break;
        }
        benchmark::DoNotOptimize(db.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
}

void BM_DbcParseGrammar(benchmark::State& state)
{
    parse(state, false);
}
void BM_DbcParseChecked(benchmark::State& state)
{
    parse(state, true);
}

// The plain entry point the editor calls: read the file and parse it checked.
void BM_DbcCheckFile(benchmark::State& state)
{
    const std::string& text = bigDbc();
    const std::filesystem::path path
        = std::filesystem::temp_directory_path() / ("qz-dbcparser-bench-" + std::to_string(::getpid()) + ".dbc");
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    for (auto _ : state) {
        if ((checkDbcFile(path.c_str()) & 0xFF) == 0) {
            state.SkipWithError("the generated file was rejected");
            break;
        }
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_DbcParseGrammar)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbcParseChecked)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbcCheckFile)->UseRealTime()->Unit(benchmark::kMillisecond);
