// The console control: one keystroke at the prompt (the character typed and the control painted
// into an image) in a console holding 1,000 lines and in one holding 100,000 lines. The rate of the
// large console against the small one in the same run ("times_small", goal about 1) shows that a
// keystroke costs the visible rows, not the stored lines. Runs on the offscreen platform.

#include "qz/qzDevices/gui/qzConsole.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<TConsole> consoleWith(int lines)
{
    auto c = std::make_unique<TConsole>();
    c->resize(800, 600);
    c->Boot();
    c->BeginExternalOutput();
    c->BeginUpdate();
    for (int i = 0; i < lines; ++i)
        c->Writeln(QStringLiteral("SCPI 127.0.0.1:5025> MEAS:VALUE? %1 -> 12.345678,0.000001,OK").arg(i));
    c->EndUpdate();
    c->EndExternalOutput();
    return c;
}

// Seconds per keystroke (best of several rounds of 200 keys).
double keystroke(TConsole& c, QImage& image)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 200; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(&c, &press);
            c.render(&image);
        }
        best = std::min(best, double(t.nsecsElapsed()) / 1e9 / 200);
        c.SetCurrLineText(QString());
    }
    return best;
}

void BM_ConsoleKeystroke(benchmark::State& state)
{
    auto small = consoleWith(1000);
    auto large = consoleWith(100000);
    QImage image(small->size(), QImage::Format_RGB32);
    double s = 0;
    double l = 0;
    for (auto _ : state) {
        s = keystroke(*small, image);
        l = keystroke(*large, image);
    }
    state.counters["small_us"] = s * 1e6;
    state.counters["large_us"] = l * 1e6;
    state.counters["times_small"] = l / s; // goal: about 1
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ConsoleKeystroke)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
