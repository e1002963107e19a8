// The main of the benchmarks whose code needs a QCoreApplication (settings files, temporary
// folders, child processes); a benchmark lists this file with its own source.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
