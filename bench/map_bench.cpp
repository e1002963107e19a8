// Map track benchmarks:
// - building the coloured track of one million GPS samples from a loaded recording (the view's
//   RefreshTrack: no-fix test, overlay lookup, colours, projection on first use), against
//   copying the samples into points alone (the reference in the same process);
// - the first paint of the built track (screen points, duplicate drop) without tiles;
// - panning: one shift of the cached screen points, which must not recompute them.
// The build should stay under 200 ms on a development machine.

#include "qz/qzViews/vrkFormMapTrack.h"

#include "base/qzDateTime.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace {

// The benchmarks work on one map view held in a static fixture, which writes a synthetic recording
// to a temporary folder and loads it back through the view. copyAlone only reads the view's
// channels, while buildTrack, firstPaint and pan work on its one track, so the state one of them
// leaves is what the next one finds.
constexpr int kPoints = 1000000;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TFormMapTrack> view;

    Fixture()
    {
        const QString path = dir.filePath(QStringLiteral("million.ylf"));
        const TDateTime start = qz::UnixMsToDateTime(1711880400000LL);
        auto channel = [&](const QString& name) {
            auto c = qz::createVariable<TqzChannelXY>();
            c->SetName(name);
            c->SetxUnit(QStringLiteral("s"));
            // All three channels get the same trigger time, so equal x values mean the same moment
            // in each.
            c->SetTriggerTime(start);
            c->Reserve(kPoints);
            return c;
        };
        auto lat = channel(QStringLiteral("gps_latitude"));
        auto lon = channel(QStringLiteral("gps_longitude"));
        auto speed = channel(QStringLiteral("speed"));
        for (int i = 0; i < kPoints; ++i) {
            // t goes once round the circle, which gives a closed lap with small ripples. At i =
            // 250,000 t is pi/2, so the latitude is 48.1 + 0.3 + 0.01 = 48.41 and the longitude
            // 11.5.
            const double t = i * 2 * std::numbers::pi / kPoints;
            lat->AppendXY(i * 0.1, 48.1 + 0.3 * std::sin(t) + 0.01 * std::sin(97 * t));
            lon->AppendXY(i * 0.1, 11.5 + 0.5 * std::cos(t) + 0.01 * std::cos(89 * t));
            // Speed gets every tenth sample, so x steps by 1 s against 0.1 s for the position, and
            // nine of ten points have no speed sample at their own time.
            if (i % 10 == 0)
                speed->AppendXY(i * 0.1, 50 + 40 * std::sin(13 * t));
        }
        TqzDataFilerYlf4 w(path);
        w.Add(std::move(lat));
        w.Add(std::move(lon));
        w.Add(std::move(speed));
        if (!w.Save())
            std::fprintf(stderr, "cannot write the recording\n");
        view = std::make_unique<TFormMapTrack>();
        view->resize(1200, 800);
        view->AddTrackFromFile(path);
        view->ChooseOverlay(view->OverlayBox().findText(QStringLiteral("speed")));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void copyAlone(benchmark::State& state)
{
    TqzChannelXY* lon = fixture().view->LongitudeChannel();
    TqzChannelXY* lat = fixture().view->LatitudeChannel();
    for (auto _ : state) {
        std::vector<qzmap::TdxMapColorGeoPoint> pts;
        pts.reserve(kPoints);
        for (int64_t i = 0; i < lon->Count(); ++i)
            pts.push_back({ lat->DataY().pData()[i], lon->DataY().pData()[i], 0 });
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(copyAlone)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void buildTrack(benchmark::State& state)
{
    TFormMapTrack& v = *fixture().view;
    for (auto _ : state) {
        v.RefreshTrack();
        benchmark::DoNotOptimize(v.Track().MapPoints().data()); // the projection is part of the build
    }
    state.counters["points"] = double(v.Track().GeoPoints().size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(buildTrack)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void firstPaint(benchmark::State& state)
{
    TFormMapTrack& v = *fixture().view;
    for (auto _ : state) {
        state.PauseTiming();
        // A full copy is passed because the source is the track's own list. Setting the points is
        // kept out of the timing, so only grab() is measured.
        v.Track().SetGeoPoints(std::vector<qzmap::TdxMapColorGeoPoint>(v.Track().GeoPoints()));
        state.ResumeTiming();
        v.Map().grab();
    }
    state.counters["screen_points"] = double(v.Track().ScreenPoints().size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(firstPaint)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void pan(benchmark::State& state)
{
    qzmap::TdxMapColorPolyline& t = fixture().view->Track();
    qzmap::MapWidget& m = fixture().view->Map();
    const double size = m.MapSize();
    const QRectF r = m.VisibleMapRect();
    const QPointF origin(r.left() * size, r.top() * size);
    // This call at the unshifted origin comes before the counter is read, so a rebuild it causes
    // is not counted and "rebuilds" shows just those of the loop.
    t.CalculateScreenPoints(size, origin, m.rect());
    const int before = t.ScreenRebuilds();
    int k = 0;
    for (auto _ : state) {
        ++k;
        // The shift is taken from the fixed origin and does not add up: k = 49 gives (49, 19), k =
        // 50 gives (0, 20). Size and rectangle stay the same.
        t.CalculateScreenPoints(size, origin + QPointF(k % 50, k % 30), m.rect());
    }
    state.counters["rebuilds"] = double(t.ScreenRebuilds() - before);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.ScreenPoints().size()));
}
BENCHMARK(pan)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which is when the platform plugin is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built after QApplication, because it creates widgets, and before the runs, so that no
    // benchmark times it.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    // The static fixture lives past main, but a widget must not outlive QApplication, so the view
    // goes here.
    fixture().view.reset();
    benchmark::Shutdown();
    return 0;
}
