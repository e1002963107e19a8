// The map track view with a recording that carries GPS channels, its overlay colours and scale
// ticks, the settings dialog, and the device map pane.

#include "views_testutil.h"

#include "qz/qzViews/qzDlgMapSettings.h"
#include "qz/qzViews/qzYScaleTicksHelper.h"
#include "qz/qzViews/vrkFormBrowser.h"
#include "qz/qzViews/vrkFormMapTrack.h"

#include "base/gui/qzDragElements.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

using namespace viewtest;

namespace {

// One GPS sample at position x, in seconds from the start of the recording, with latitude and
// longitude in degrees. Latitude and longitude both exactly 0 stand for a sample without a fix.
struct Fix {
    double x, lat, lon;
};

// Each test writes its own recordings into the temporary folder and loads them through the view,
// so file reading, channel lookup and drawing are covered together.
class MapTrack : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // Drops settings left by an earlier test. Several tests change the global settings, and
        // others count on defaults such as a track width of 2.
        qz::freeGlobalSettings();
    }
    void TearDown() override
    {
        qz::freeGlobalSettings();
        ViewTest::TearDown();
    }

    // A recording with GPS channels (and an overlay when given), written by the stream writer.
    QString recording(const QString& name, const std::vector<Fix>& fixes,
        const std::vector<std::pair<double, double>>& overlay = {},
        const QString& lonName = QStringLiteral("gps_longitude"))
    {
        const QString path = dir.filePath(name);
        TqzDataFilerYlf4 w(path);
        // Latitude and longitude are separate channels sharing the same x values, so sample i of
        // one belongs to sample i of the other.
        std::vector<std::pair<double, double>> lat, lon;
        for (const Fix& f : fixes) {
            lat.push_back({ f.x, f.lat });
            lon.push_back({ f.x, f.lon });
        }
        w.Add(xy(QStringLiteral("gps_latitude"), lat));
        // The longitude name can be changed, which lets a test write valid data under a name the
        // view does not recognise.
        w.Add(xy(lonName, lon));
        // The overlay brings its own x values, which need not coincide with those of the GPS
        // samples.
        if (!overlay.empty()) {
            auto o = xy(QStringLiteral("Speed"), overlay);
            o->SetYUnit(QStringLiteral("km/h"));
            w.Add(std::move(o));
        }
        // Always added, so a recording without usable GPS data still contains an ordinary channel.
        w.Add(simple(QStringLiteral("Druck"), { 1, 2 }, 0.5));
        // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(w.Save());
        return path;
    }

    std::vector<Fix> drive()
    {
        // Two samples are special: the second has no fix, and the fourth has a longitude close to
        // 0 but a real latitude, so a check for small values on one axis would wrongly drop it.
        return { { 0, 48.10, 11.50 }, { 1, 0.0, 0.0 }, { 2, 48.12, 11.52 }, { 3, 48.14, 0.005 }, { 4, 48.16, 11.56 } };
    }

    static QRgb rgb(const qzmap::TdxMapColorGeoPoint& p) { return p.Color; }
};

} // namespace

TEST_F(MapTrack, TrackFromARecordingSkipsOnlySamplesWithoutAFix)
{
    TFormMapTrack view;
    view.resize(600, 400);
    view.AddTrackFromFile(recording(QStringLiteral("drive.ylf"), drive()));
    EXPECT_EQ(view.Channels(), (QStringList { "gps_latitude", "gps_longitude" }));
    const auto& pts = view.Track().GeoPoints();
    ASSERT_EQ(pts.size(), 4u) << "the (0, 0) sample is skipped, the one at longitude 0.005 is kept";
    // With the second sample dropped, the fourth one of the recording moves up to index 2.
    EXPECT_DOUBLE_EQ(pts[2].Longitude, 0.005);
    EXPECT_FALSE(view.Track().UseGeoPointColors());
    EXPECT_EQ(qAlpha(pts[0].Color), 150);
    // The view is not shown in this test, so plain isVisible() would be false in any case;
    // isVisibleTo() asks whether the panel would show along with its parent.
    EXPECT_FALSE(view.ScalePanel().isVisibleTo(&view));

    // The track fits the map.
    view.Map().grab();
    const QRectF visible = view.Map().VisibleMapRect();
    EXPECT_TRUE(view.Track().IsVisible(visible));
}

TEST_F(MapTrack, CopyPutsTheMapOnTheClipboard)
{
    TFormMapTrack view;
    view.resize(500, 300);
    view.AddTrackFromFile(recording(QStringLiteral("drive.ylf"), drive()));
    // Emptied first, so a picture left by something else cannot satisfy the check.
    QApplication::clipboard()->clear();
    view.Action(QStringLiteral("actCopy"))->trigger();
    const QPixmap copied = QApplication::clipboard()->pixmap();
    EXPECT_EQ(copied.size(), view.Map().size());
}

TEST_F(MapTrack, OnePointCentresAtZoomTen)
{
    TFormMapTrack view;
    // The second sample has no fix and is skipped. The remaining single point has no extent to fit
    // the map to, so the view centres on it at a fixed zoom instead.
    view.AddTrackFromFile(recording(QStringLiteral("one.ylf"), { { 0, 10.5, 20.25 }, { 1, 0, 0 } }));
    ASSERT_EQ(view.Track().GeoPoints().size(), 1u);
    EXPECT_EQ(view.Map().ZoomLevel(), 10);
    EXPECT_NEAR(view.Map().Center().Latitude, 10.5, 1e-9);
    EXPECT_NEAR(view.Map().Center().Longitude, 20.25, 1e-9);
}

TEST_F(MapTrack, MessagesWithoutGpsAndRefusedDrops)
{
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    TFormMapTrack view;
    // The positions are valid, but the longitude channel is called "lon", so the pair is
    // incomplete and the track stays empty.
    view.AddTrackFromFile(recording(QStringLiteral("nogps.ylf"), drive(), {}, QStringLiteral("lon")));
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message), QStringList { "Keine GPS Daten gefunden!" });
    EXPECT_TRUE(view.Track().GeoPoints().empty());

    // The recorder accumulates calls; clearing it lets the next comparison see only the new
    // message.
    prompts.clear();
    // Here both channels exist but hold no samples, which has a message of its own, distinct from
    // missing channels.
    view.AddTrackFromFile(recording(QStringLiteral("empty.ylf"), {}));
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Keine GPS Werte in Datei vorhanden! Latitude und Longitude Signale enthalten keine Daten." });

    // None of these paths is written in this test, so acceptance has to be decided from the drag
    // data alone.
    TqzDragYlfFileElement one, two;
    one.Filenames() = { dir.filePath(QStringLiteral("one.ylf")) };
    two.Filenames() = { dir.filePath(QStringLiteral("a.ylf")), dir.filePath(QStringLiteral("b.ylf")) };
    EXPECT_TRUE(view.AcceptsDrag(*one.CreateMimeData()));
    EXPECT_FALSE(view.AcceptsDrag(*two.CreateMimeData())) << "a drop of two files is refused";
    // Plain text that merely looks like a file name is not a file drag.
    QMimeData text;
    text.setText(QStringLiteral("drive.ylf"));
    EXPECT_FALSE(view.AcceptsDrag(text));
}

TEST_F(MapTrack, OverlayColoursByTable)
{
    // GPS at x = 0, 2, 4, 6; the overlay at 1, 3, 5: each fix takes the first overlay sample
    // after it, the last fix the last overlay sample.
    const std::vector<Fix> fixes = { { 0, 48.1, 11.5 }, { 2, 48.2, 11.6 }, { 4, 48.3, 11.7 }, { 6, 48.4, 11.8 } };
    // The expected colours are listed in the order of the fixes and without transparency, which is
    // checked separately.
    struct Row {
        const char* name;
        bool spectral;
        std::vector<std::pair<double, double>> overlay;
        std::vector<QRgb> expected;
    };
    // In "blend" the fix at x = 2 takes the overlay sample at 3, value 5 of 0 to 10, so fraction
    // 0.5: halfway from (0, 128, 0) to (255, 0, 0) is (128, 64, 0). The fix at 6 has no later
    // sample and reuses the value 10. A constant overlay has no range to divide by and uses
    // fraction 0.5 throughout.
    const std::vector<Row> rows = {
        { "blend", false, { { 1, 0 }, { 3, 5 }, { 5, 10 } },
            { qRgb(0, 128, 0), qRgb(128, 64, 0), qRgb(255, 0, 0), qRgb(255, 0, 0) } },
        { "spectrum", true, { { 1, 0 }, { 3, 5 }, { 5, 10 } },
            { qRgb(128, 0, 128), qRgb(0, 128, 0), qRgb(255, 0, 0), qRgb(255, 0, 0) } },
        { "constant overlay: middle colour", false, { { 1, 7 }, { 3, 7 } },
            { qRgb(128, 64, 0), qRgb(128, 64, 0), qRgb(128, 64, 0), qRgb(128, 64, 0) } },
    };
    int file = 0;
    for (const Row& r : rows) {
        // The colour mode is chosen in the global settings before the view is constructed.
        GlobalSettings()->Settings()->MapSettings()->SetOverlaySpectral(r.spectral);
        TFormMapTrack view;
        // The running number gives each row its own recording, so no row reads the overlay of
        // another.
        view.AddTrackFromFile(recording(QStringLiteral("o%1.ylf").arg(file++), fixes, r.overlay));
        // findText() yields -1 when the channel is not offered; the assertion on the overlay
        // channel stops the test in that case.
        view.ChooseOverlay(view.OverlayBox().findText(QStringLiteral("Speed")));
        ASSERT_TRUE(view.OverlayChannel()) << r.name;

        EXPECT_TRUE(view.Track().UseGeoPointColors());
        const auto& pts = view.Track().GeoPoints();
        ASSERT_EQ(pts.size(), r.expected.size()) << r.name;
        for (size_t i = 0; i < pts.size(); ++i) {
            // Rebuilding the colour with qRgb() drops the transparency, so the opaque table values
            // can be compared directly.
            EXPECT_EQ(qRgb(qRed(pts[i].Color), qGreen(pts[i].Color), qBlue(pts[i].Color)), r.expected[i])
                << r.name << " #" << i;
            EXPECT_EQ(qAlpha(pts[i].Color), 150);
        }
        EXPECT_TRUE(view.ScalePanel().isVisibleTo(&view));
        // The scale: maximum colour at the top of the bar, minimum at the bottom.
        const QImage scale = view.PaintScale();
        // The two probes mirror each other: nine rows of pixels lie above the upper one and nine
        // below the lower one.
        const QColor top = scale.pixelColor(20, 9), bottom = scale.pixelColor(20, scale.height() - 10);
        // OverlayColor() takes a fraction of the value range, 1.0 for the maximum. toRgb() brings
        // the colour into the form pixelColor() returns, as QColor equality also compares the
        // colour model.
        EXPECT_EQ(top, view.OverlayColor(1.0).toRgb()) << r.name;
        EXPECT_EQ(bottom, view.OverlayColor(0.0).toRgb()) << r.name;
    }
}

TEST_F(MapTrack, OverlayNameIsKeptAcrossFilesAndNotAssignedRemovesColours)
{
    const std::vector<Fix> fixes = { { 0, 48.1, 11.5 }, { 1, 48.2, 11.6 } };
    TFormMapTrack view;
    view.AddTrackFromFile(recording(QStringLiteral("a.ylf"), fixes, { { 0.5, 1 }, { 1.5, 2 } }));
    view.ChooseOverlay(view.OverlayBox().findText(QStringLiteral("Speed")));
    EXPECT_EQ(view.OverlayChannelName(), QStringLiteral("Speed"));
    // Loading another file must find the overlay again by its name, since the channel of the first
    // recording is replaced.
    view.AddTrackFromFile(recording(QStringLiteral("b.ylf"), fixes, { { 0.5, 3 }, { 1.5, 4 } }));
    EXPECT_EQ(view.OverlayBox().currentText(), QStringLiteral("Speed"));
    EXPECT_TRUE(view.Track().UseGeoPointColors());
    // Entry 0 is the "not assigned" choice; it takes away the point colours and hides the scale
    // with them.
    view.ChooseOverlay(0);
    EXPECT_FALSE(view.Track().UseGeoPointColors());
    EXPECT_FALSE(view.ScalePanel().isVisibleTo(&view));
}

TEST_F(MapTrack, SetTimeMovesTheDot)
{
    TFormMapTrack view;
    view.AddTrackFromFile(recording(QStringLiteral("drive.ylf"), drive()));
    // Times count in days, so n / 86400 below is n seconds after the start of the recording.
    const TDateTime start = recordingStart();
    // The time arrives as a global signal addressed by name, not by a call on the view, so these
    // strings must match what the view listens for.
    auto setTime
        = [](TDateTime t) { GetSignals()->Fire(QStringLiteral("MapTrack"), QStringLiteral("SetTime"), { t }); };
    setTime(start - 1.0 / 86400);
    EXPECT_FALSE(view.Map().Dot().Visible) << "before the first sample: nothing";
    // The dot takes the latest sample not after the given time: 2.5 s gives the sample at 2 with
    // latitude 48.12, not a value interpolated towards 48.14.
    setTime(start + 2.5 / 86400);
    EXPECT_TRUE(view.Map().Dot().Visible);
    EXPECT_DOUBLE_EQ(view.Map().Dot().Latitude, 48.12);
    // The sample at 1 s has no fix, so the dot disappears rather than staying at the previous
    // position.
    setTime(start + 1.0 / 86400);
    EXPECT_FALSE(view.Map().Dot().Visible) << "a sample without a fix hides the dot";
    setTime(start + 3.0 / 86400);
    EXPECT_TRUE(view.Map().Dot().Visible) << "longitude 0.005 is a fix";
    // Had the first argument been used, the dot would have jumped to the first sample at longitude
    // 11.50.
    GetSignals()->Fire(QStringLiteral("MapTrack"), QStringLiteral("SetTime"), { start, 1.0 });
    EXPECT_DOUBLE_EQ(view.Map().Dot().Longitude, 0.005) << "two arguments are ignored";
}

TEST_F(MapTrack, TileHostsAndSecondLayerComeFromSettings)
{
    TMapTrackSettings* global = GlobalSettings()->Settings()->MapSettings();
    // Hosts are matched to the map list by position; only the host part of a template changes,
    // while its path and placeholders remain.
    global->SetTileHosts({ QStringLiteral("127.0.0.1:8123") });
    EXPECT_EQ(
        global->OSMMapSettings()[0].URLTemplate, QStringLiteral("http://[subdomain].127.0.0.1:8123/[z]/[x]/[y].png"));
    EXPECT_EQ(
        global->OSMMapSettings()[1].URLTemplate, QStringLiteral("http://tiles.wmflabs.org/bw-mapnik/[z]/[x]/[y].png"))
        << "the hosts not given keep their defaults";
    // Index 1 selects the second map, whose template the view must pick up when it is constructed.
    global->SetOSMMapSettingIndex(1);
    global->SetTileHosts({ {}, QStringLiteral("127.0.0.1:8124") });
    TFormMapTrack view;
    EXPECT_EQ(view.TileProvider().UrlTemplate(), QStringLiteral("http://127.0.0.1:8124/bw-mapnik/[z]/[x]/[y].png"));
    // The chosen template has no subdomain placeholder, so there is nothing to rotate through.
    EXPECT_TRUE(view.TileProvider().Subdomains().isEmpty());

    // The second layer stays off while its service key is empty.
    EXPECT_TRUE(view.Settings()->BingServiceKey().isEmpty());
    // Choosing the second provider is not enough: without a key the first layer stays on, so the
    // map is not left blank.
    view.Settings()->SetMapProvider(TMapTrackSettings::mtpBing);
    view.UpdateSettings();
    EXPECT_TRUE(view.Map().TileLayerVisible(0));
    EXPECT_FALSE(view.Map().TileLayerVisible(1));
    view.Settings()->SetBingServiceKey(QStringLiteral("Ab-9~"));
    view.Settings()->SetBingUrlTemplate(QStringLiteral("http://t[subdomain].second.test/h[quadkey].jpeg?key=[key]"));
    // The key and template set above are applied to the map here; now the two layers swap.
    view.UpdateSettings();
    EXPECT_FALSE(view.Map().TileLayerVisible(0));
    EXPECT_TRUE(view.Map().TileLayerVisible(1));
    // The quadkey interleaves the bits of column and row, the row counting double. Column 1 is 01
    // and row 2 is 10, so the digits are 0 + 2 = 2 and 1 + 0 = 1, giving "21".
    EXPECT_EQ(view.SecondProvider().TileSource().GetTileByZoomLevel(2, 1, 2),
        QStringLiteral("http://t0.second.test/h21.jpeg?key=Ab-9~"));
    // The key is stored protected, never in clear.
    EXPECT_TRUE(global->StoredBingServiceKey().startsWith(QLatin1String("enc:v1:")));
    // The key was set through the settings of the view, yet it reads back in clear from the global
    // ones.
    EXPECT_EQ(global->BingServiceKey(), QStringLiteral("Ab-9~"));

    // An index outside the list leaves the provider as it is.
    view.Settings()->SetMapProvider(TMapTrackSettings::mtpOSM);
    // Nothing in the map list has this index, so the template chosen earlier must survive the
    // update.
    view.Settings()->SetOSMMapSettingIndex(7);
    view.UpdateSettings();
    EXPECT_EQ(view.TileProvider().UrlTemplate(), QStringLiteral("http://127.0.0.1:8124/bw-mapnik/[z]/[x]/[y].png"));
}

TEST(YScaleTicks, Table)
{
    // Besides the step and the tick values, each row gives the sub-ticks inside one interval and
    // their total, which may include some beyond the last tick.
    struct Row {
        const char* name;
        double vmin, vmax;
        double step;
        std::vector<double> ticks;
        int subPerInterval;
        int subTicks;
    };
    // Screen from 0 (maximum) to 300 (minimum), at most 10 ticks.
    const std::vector<Row> rows = {
        { "0-1", 0, 1, 0.1, { 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 }, 4, 40 },
        { "0-7.3", 0, 7.3, 1, { 0, 1, 2, 3, 4, 5, 6, 7 }, 4, 7 * 4 + 1 },
        { "-3-1234", -3, 1234, 200, { 0, 200, 400, 600, 800, 1000, 1200 }, 9, 6 * 9 + 1 },
    };
    for (const Row& r : rows) {
        TYScaleTicksHelper t;
        t.SetMaxTicks(10);
        t.SetScreenMin(0);
        t.SetScreenMax(300);
        t.SetValueMin(r.vmin);
        t.SetValueMax(r.vmax);
        t.Calculate();
        // The step is a round number not below the range divided by the tick limit: 7.3 / 10 =
        // 0.73 gives 1, and 1237 / 10 = 123.7 gives 200.
        EXPECT_DOUBLE_EQ(t.Step(), r.step) << r.name;
        // The range 0 to 1 yields 11 ticks despite the limit of 10, since both ends count; the
        // limit holds for the intervals. Checked before the loop, which indexes the expected list
        // by this count.
        ASSERT_EQ(t.CountTicks(), static_cast<int>(r.ticks.size())) << r.name;
        for (int i = 0; i < t.CountTicks(); ++i)
            EXPECT_NEAR(t.TickValue(i), r.ticks[i], 1e-9) << r.name << " #" << i;
        EXPECT_EQ(t.SubTicksPerInterval(), r.subPerInterval) << r.name;
        // Sub-ticks go on past the last tick while they fit the range. For 0 to 7.3 they lie 0.2
        // apart: 7 * 4 = 28, plus one at 7.2. For -3 to 1234 they lie 20 apart: 6 * 9 = 54, plus
        // one at 1220; below 0, -20 is already outside.
        EXPECT_EQ(t.CountSubTicks(), r.subTicks) << r.name;
        EXPECT_EQ(t.TickPosition(0), t.ScreenPosition(r.ticks[0]));
    }
    TYScaleTicksHelper t;
    t.SetScreenMin(0);
    t.SetScreenMax(300);
    t.SetValueMin(0);
    t.SetValueMax(1);
    // Screen coordinates grow downwards, so the largest value gets the smallest position. The
    // mapping needs only the four limits and works before Calculate().
    EXPECT_EQ(t.ScreenPosition(1), 0) << "the maximum at ScreenMin";
    EXPECT_EQ(t.ScreenPosition(0), 300);
    // f = 2: nine sub-ticks per interval when the ticks stand far apart, else one.
    t.SetMaxTicks(5);
    // 9 / 5 = 1.8 leads to step 2 and the ticks 0, 2, 4, 6, 8.
    t.SetValueMax(9);
    t.Calculate();
    EXPECT_DOUBLE_EQ(t.Step(), 2);
    EXPECT_EQ(t.CountTicks(), 5);
    EXPECT_EQ(t.SubTicksPerInterval(), 9);
    // The ticks are 2 / 9 * 300, about 67 pixels, apart. Demanding 100 makes them count as close
    // together, so only one sub-tick is left.
    t.SetMinTicksSpace(100);
    t.Calculate();
    EXPECT_EQ(t.SubTicksPerInterval(), 1);
}

namespace {

// Clicks a button of the modal dialog as soon as it shows.
void clickInModal(const char* button)
{
    // The dialog blocks its caller, so the click has to be queued beforehand; the timer fires once
    // the event loop of the dialog runs.
    QTimer::singleShot(0, [button] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_TRUE(dlg);
        // The fields are edited whichever button is pressed, so Cancel is tested with changes that
        // really have to be discarded.
        if (auto* w = dlg->findChild<QSpinBox*>(QStringLiteral("TrackLineWidth")))
            w->setValue(5);
        if (auto* p = dlg->findChild<QComboBox*>(QStringLiteral("Provider")))
            p->setCurrentIndex(2);
        if (auto* n = dlg->findChild<QCheckBox*>(QStringLiteral("NavigationPanelVisible")))
            n->setChecked(false);
        dlg->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    });
}

} // namespace

TEST_F(MapTrack, SettingsDialogOkWritesAndCancelKeeps)
{
    TFormMapTrack view;
    // Queued before the dialog is opened, because the next call returns only after the dialog has
    // closed.
    clickInModal("btnCancel");
    EXPECT_FALSE(ShowMapSettingsDialog(&view));
    // Neither the settings of the view nor the global ones may have taken the 5 that was entered.
    EXPECT_EQ(view.Settings()->TrackLineWidth(), 2);
    EXPECT_EQ(GlobalSettings()->Settings()->MapSettings()->TrackLineWidth(), 2);

    clickInModal("btnOk");
    // This time the dialog is opened through the action of the view, which also covers applying
    // the result to the map.
    view.Action(QStringLiteral("actSettings"))->trigger();
    EXPECT_EQ(view.Settings()->TrackLineWidth(), 5);
    // The entry chosen in the provider box becomes the index into the map list.
    EXPECT_EQ(view.Settings()->OSMMapSettingIndex(), 2);
    EXPECT_FALSE(view.Map().NavigationPanelVisible());
    const TMapTrackSettings* global = GlobalSettings()->Settings()->MapSettings();
    EXPECT_EQ(global->TrackLineWidth(), 5);
    EXPECT_EQ(global->OSMMapSettingIndex(), 2);
    EXPECT_FALSE(global->NavigationPanelVisible());
    EXPECT_EQ(global->TrackColor(), TMapTrackSettings::clRed) << "unchanged values are written back as they were";

    // "Bing Map" chooses the second layer.
    TFormMapSettings dlg;
    dlg.LoadFrom(*global);
    dlg.Provider()->setCurrentText(QStringLiteral("Bing Map"));
    // Written into fresh settings, so the provider can only come from the dialog and the global
    // settings stay untouched.
    TMapTrackSettings s;
    dlg.SaveTo(s);
    EXPECT_EQ(s.MapProvider(), TMapTrackSettings::mtpBing);
}

TEST_F(MapTrack, BrowserShowsOneDeviceAtZoomTwelve)
{
    TFormBrowser browser;
    // The receiver reacts only to signals fired under this exact name, so its spelling must be the
    // same here and in the calls below.
    browser.SignalReceiver().SetSignal(QStringLiteral("onlinebrower"));
    auto navigate = [](const TqzSignalArgs& a) {
        GetSignals()->Fire(QStringLiteral("onlinebrower"), QStringLiteral("navigate"), a);
    };
    navigate({ 1.0, 2.0, QStringLiteral("Logger 0") });
    // A second position replaces the first instead of adding a pointer, so one device is shown at
    // a time.
    navigate({ 10.5, 20.25, QStringLiteral("Logger 1") });
    ASSERT_EQ(browser.Map().Pointers().size(), 1u);
    EXPECT_EQ(browser.Map().Pointers()[0].Text, QStringLiteral("Logger 1"));
    EXPECT_DOUBLE_EQ(browser.Map().Pointers()[0].Latitude, 10.5);
    EXPECT_DOUBLE_EQ(browser.Map().Pointers()[0].Longitude, 20.25);
    EXPECT_EQ(browser.Map().ZoomLevel(), 12);
    EXPECT_NEAR(browser.Map().Center().Latitude, 10.5, 1e-9);
    EXPECT_NEAR(browser.Map().Center().Longitude, 20.25, 1e-9);

    // The coordinates are usable but the text is missing; the call is dropped as a whole and the
    // old pointer stays.
    navigate({ 30.0, 40.0 });
    EXPECT_EQ(browser.Map().Pointers()[0].Text, QStringLiteral("Logger 1")) << "two arguments do nothing";
    // Complete arguments under another event name must have no effect either.
    GetSignals()->Fire(QStringLiteral("onlinebrower"), QStringLiteral("other"), { 30.0, 40.0, QStringLiteral("x") });
    EXPECT_EQ(browser.Map().Pointers()[0].Text, QStringLiteral("Logger 1"));
}
