// The line script's compile on one core: scripts of N lines that each define a new variable from
// the one before ("v1 = 1.5", "v2 = v1", ...), so every line looks up names among all variables
// defined so far. The rate is lines per second; a compile that grows linearly with the number of
// variables shows the same rate at 1,000, 4,000 and 16,000 lines (the counter "rate_over_1000"
// compares each size's rate with the smallest one's in the same run).

#include "qz/qzApps/script/qzNuvoScriptParser.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <chrono>

namespace {

QString scriptOf(int lines)
{
    QStringList text;
    text << QStringLiteral("v0 = 1.5");
    for (int i = 1; i < lines; ++i)
        text << QStringLiteral("v%1 = v%2").arg(i).arg(i - 1);
    return text.join(QLatin1Char('\n'));
}

double compileSeconds(int lines)
{
    TqzNuvoScript script;
    script.SetText(scriptOf(lines));
    const auto start = std::chrono::steady_clock::now();
    if (!script.Compile())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScriptCompile(benchmark::State& state)
{
    const int lines = int(state.range(0));
    static double rate1000 = 0;
    double last = 0;
    for (auto _ : state) {
        const double s = compileSeconds(lines);
        if (s < 0) {
            state.SkipWithError("the script did not compile");
            return;
        }
        state.SetIterationTime(s);
        last = lines / s;
    }
    if (lines == 1000)
        rate1000 = last;
    state.SetItemsProcessed(int64_t(state.iterations()) * lines);
    if (rate1000 > 0)
        state.counters["rate_over_1000"] = last / rate1000;
}
BENCHMARK(BM_ScriptCompile)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
