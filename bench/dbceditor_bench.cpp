// The DBC editor (drabwick's main window) showing the generated 7 MB database: the time from
// opening the file to a window that is laid out and painted, against the reader's own time in the
// same run ("times_reader", goal at most 3), and the memory the open window holds against the
// file's size ("memory_ratio"). Runs on the offscreen platform.

#include "bench/candb_bench_file.h"

#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/candb/gui/qzFormShowMsgText.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

double readerSeconds(const QString& path)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        TDbcFile doc;
        doc.LoadFromFile(path);
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    return best;
}

// Opens the file in a shown editor and waits until the window is laid out and painted.
void openAndShow(TFrmDbcEditor& editor, const QString& path)
{
    if (!editor.LoadDbc(path))
        std::abort();
    QApplication::processEvents();
    editor.grab(); // lays out and paints the whole window, the tree's visible rows among it
}

void BM_EditorShowsFile(benchmark::State& state)
{
    candbbench::BigFile& f = candbbench::bigFile();
    const double reader = readerSeconds(f.path);
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<TFrmDbcEditor>();
        editor->show();
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        openAndShow(*editor, f.path);
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["reader_s"] = reader;
    state.counters["editor_s"] = best;
    state.counters["times_reader"] = best / reader; // goal: at most 3
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_EditorShowsFile)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_EditorMemory(benchmark::State& state)
{
    candbbench::BigFile& f = candbbench::bigFile();
    size_t held = 0;
    for (auto _ : state) {
        auto editor = std::make_unique<TFrmDbcEditor>();
        editor->show();
        QApplication::processEvents();
        const size_t before = mallinfo2().uordblks;
        openAndShow(*editor, f.path);
        held = mallinfo2().uordblks - before;
    }
    state.counters["memory_MB"] = double(held) / 1e6;
    state.counters["memory_ratio"] = double(held) / double(f.bytes.size());
}
BENCHMARK(BM_EditorMemory)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A database read without a fault shows no report; answer any question as cancelled.
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    SetShowMsgTextHook([](const QString&, const QStringList&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
