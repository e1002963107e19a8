// The GPX writer: golden files in the C and German locale and with a locale whose time separator
// is not ":", gpxpy reading every point with its time, the point rules (repeated positions, NaN
// coordinates, unequal counts) and errors that leave no file behind.

#include "qz/qzData/qzDataFilerGPX.h"

#include "base/qzFormatSettings.h"
#include "export_testutil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace exporttest;

// Owns the channels. The filer is given plain pointers to them, so a Track has to outlive the
// saving. height may stay empty for a track without elevations.
struct Track {
    std::unique_ptr<TqzChannelXY> lat;
    std::unique_ptr<TqzChannelXY> lon;
    std::unique_ptr<TqzChannelXY> height;
};

// Five samples 0.5 s apart (the second repeats the first position, the fourth has no latitude).
Track track()
{
    // With the offset of 0.25 s set below, samples 0, 2 and 4 lie at 0.25, 1.25 and 2.2509 s,
    // which fall into three successive whole seconds.
    const std::vector<double> t = { 0, 0.5, 1.0, 1.5, 2.0009 };
    Track r;
    // The first latitude has more decimals than the eight that are written, so it reads back as
    // 48.12345679. NAN makes sample 3 a point without a position.
    r.lat = xy(QStringLiteral("gps_latitude"), t, { 48.1234567891, 48.1234567891, 48.2, NAN, 48.3 });
    r.lon = xy(QStringLiteral("gps_longitude"), t, { 11.5, 11.5, -11.25, 11.0, 11.75 });
    // Heights are written with one decimal: 512.34 reads back as 512.3. The 512.36 belongs to the
    // repeated position and does not reach the file.
    r.height = xy(QStringLiteral("gps_height"), t, { 512.34, 512.36, 600, 601, 1e5 });
    r.lat->SetxOffset(0.25);
    return r;
}

// Passes the channels as plain pointers, with null for the height if none is wanted. The name
// holds &, < and >, which have to be escaped in XML, and the description has a letter outside
// ASCII.
void setTrack(TqzDataFilerGPX& f, Track& t, bool withHeight)
{
    f.SetSignalLatitude(t.lat.get());
    f.SetSignalLongitude(t.lon.get());
    f.SetSignalHeight(withHeight ? t.height.get() : nullptr);
    f.SetTrackName(QStringLiteral("Fahrt A&B <1>"));
    f.SetTrackDesc(QStringLiteral("Prüfstrecke"));
}

TEST(ExportGpx, GoldenFilesWhateverTheLocale)
{
    // A writer that took the separator from the settings would write 12.34.56 here, which is no
    // valid XML time.
    qz::FormatSettings dotted = qz::FormatSettings::german();
    dotted.TimeSeparator = QLatin1Char('.');
    QTemporaryDir dir;
    // The three settings are compared with the same golden files, so the output has to be
    // identical byte for byte. Decimal commas or a localized time would show up at once.
    for (const qz::FormatSettings& fs : { qz::FormatSettings::invariant(), qz::FormatSettings::german(), dotted }) {
        qz::ScopedFormatSettings scoped(fs);
        Track t = track();
        TqzDataFilerGPX f(dir.filePath(QStringLiteral("track.gpx")));
        setTrack(f, t, true);
        ASSERT_TRUE(f.Save());
        expectGolden(qztest::readFile(f.Filename()), QStringLiteral("track.gpx"));

        // The same track without a height has its own golden file, in which the elevation element
        // is absent rather than empty or zero.
        TqzDataFilerGPX flat(dir.filePath(QStringLiteral("track-flat.gpx")));
        setTrack(flat, t, false);
        ASSERT_TRUE(flat.Save());
        expectGolden(qztest::readFile(flat.Filename()), QStringLiteral("track-flat.gpx"));
        EXPECT_FALSE(qztest::readFile(flat.Filename()).contains("<ele>"));
    }
}

TEST(ExportGpx, GpxpyReadsEveryPointWithItsTime)
{
    QTemporaryDir dir;
    qz::FormatSettings dotted = qz::FormatSettings::german();
    dotted.TimeSeparator = QLatin1Char('.');
    // Reading back is done under the most awkward of the settings, so gpxpy has to understand a
    // file written while the time separator is a dot.
    qz::ScopedFormatSettings scoped(dotted);
    Track t = track();
    TqzDataFilerGPX f(dir.filePath(QStringLiteral("track.gpx")));
    setTrack(f, t, true);
    ASSERT_TRUE(f.Save());
    // The script prints the names and points as one JSON object for the checks below. A point
    // without a time gives null instead of an exception, so the failure is reported per point.
    const QString script = QStringLiteral(R"(
import sys, json, gpxpy
g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))
trk = g.tracks[0]
pts = [{'lat': p.latitude, 'lon': p.longitude, 'ele': p.elevation,
        'time': p.time.isoformat() if p.time else None} for p in trk.segments[0].points]
print(json.dumps({'name': trk.name, 'desc': trk.description, 'meta': g.name, 'points': pts}))
)");
    QByteArray out;
    // Fatal, because without the script's output there is nothing to parse.
    ASSERT_EQ(qztest::runPython(script, { f.Filename() }, &out), 0);
    const QJsonObject doc = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(doc.value(QStringLiteral("name")).toString(), QStringLiteral("Fahrt A&B <1>"));
    EXPECT_EQ(doc.value(QStringLiteral("desc")).toString(), QStringLiteral("Prüfstrecke"));
    // The name in the metadata is the file name without its directory, unlike the track name set
    // by the test.
    EXPECT_EQ(doc.value(QStringLiteral("meta")).toString(), QStringLiteral("track.gpx"));
    const QJsonArray pts = doc.value(QStringLiteral("points")).toArray();
    // Sample 1 repeats sample 0's position, sample 3 has no latitude.
    ASSERT_EQ(pts.size(), 3);
    // These times with fractions only go into the failure message; the comparison uses the whole
    // seconds below.
    const char* times[] = { "2024-01-31T12:34:56.250000+00:00", "2024-01-31T12:34:57.250000+00:00",
        "2024-01-31T12:34:58.250000+00:00" };
    // The times are written to the second, so gpxpy sees whole seconds of the trigger + x.
    const char* whole[] = { "2024-01-31T12:34:56+00:00", "2024-01-31T12:34:57+00:00", "2024-01-31T12:34:58+00:00" };
    // Expected values of samples 0, 2 and 4 after rounding to eight decimals for the latitude and
    // one for the height.
    const double lats[] = { 48.12345679, 48.2, 48.3 };
    const double eles[] = { 512.3, 600, 100000 };
    for (int i = 0; i < 3; ++i) {
        const QJsonObject p = pts[i].toObject();
        EXPECT_FALSE(p.value(QStringLiteral("time")).isNull()) << i;
        EXPECT_EQ(p.value(QStringLiteral("time")).toString().toStdString(), whole[i]) << times[i];
        EXPECT_DOUBLE_EQ(p.value(QStringLiteral("lat")).toDouble(), lats[i]);
        EXPECT_DOUBLE_EQ(p.value(QStringLiteral("ele")).toDouble(), eles[i]);
    }
}

// The part of GPX 1.1 that our files use, with its coordinate ranges: latitude -90 .. 90,
// longitude -180 up to but not including 180.
const char kTrackSchema[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns="http://www.topografix.com/GPX/1/1"
    targetNamespace="http://www.topografix.com/GPX/1/1" elementFormDefault="qualified">
  <xsd:element name="gpx">
    <xsd:complexType>
      <xsd:sequence>
        <xsd:element name="metadata"><xsd:complexType><xsd:sequence>
          <xsd:any minOccurs="0" maxOccurs="unbounded" processContents="skip"/>
        </xsd:sequence></xsd:complexType></xsd:element>
        <xsd:element name="trk"><xsd:complexType><xsd:sequence>
          <xsd:element name="name" type="xsd:string"/>
          <xsd:element name="desc" type="xsd:string"/>
          <xsd:element name="trkseg"><xsd:complexType><xsd:sequence>
            <xsd:element name="trkpt" minOccurs="0" maxOccurs="unbounded"><xsd:complexType>
              <xsd:sequence>
                <xsd:element name="ele" type="xsd:decimal" minOccurs="0"/>
                <xsd:element name="time" type="xsd:dateTime"/>
              </xsd:sequence>
              <xsd:attribute name="lat" use="required"><xsd:simpleType><xsd:restriction base="xsd:decimal">
                <xsd:minInclusive value="-90.0"/><xsd:maxInclusive value="90.0"/>
              </xsd:restriction></xsd:simpleType></xsd:attribute>
              <xsd:attribute name="lon" use="required"><xsd:simpleType><xsd:restriction base="xsd:decimal">
                <xsd:minInclusive value="-180.0"/><xsd:maxExclusive value="180.0"/>
              </xsd:restriction></xsd:simpleType></xsd:attribute>
            </xsd:complexType></xsd:element>
          </xsd:sequence></xsd:complexType></xsd:element>
        </xsd:sequence></xsd:complexType></xsd:element>
      </xsd:sequence>
      <xsd:attribute name="version" type="xsd:string" fixed="1.1"/>
      <xsd:attribute name="creator" type="xsd:string" use="required"/>
    </xsd:complexType>
  </xsd:element>
</xsd:schema>
)";

// A track across the 180th meridian: 180 (and what rounds to it) is written as -180; xmllint
// checks the ranges against the schema, and gpxpy reads every point.
TEST(ExportGpx, TrackAcrossTheDateLineStaysInRange)
{
    QTemporaryDir dir;
    const std::vector<double> t = { 0, 1, 2, 3, 4, 5 };
    Track r;
    // 90 and -90 are the outermost latitudes that the schema still accepts, so they must pass
    // unchanged.
    r.lat = xy(QStringLiteral("gps_latitude"), t, { -16.5, -16.6, -16.7, 90, -90, -16.9 });
    // With eight decimals 179.999999996 becomes 180.00000000, so a range check before rounding
    // would miss it. -179.999999996 rounds to -180 by itself, and 180.0 has to be turned into
    // -180.
    r.lon = xy(QStringLiteral("gps_longitude"), t, { 179.5, 179.999999996, 180.0, -179.999999996, -179.5, 180.0 });
    TqzDataFilerGPX f(dir.filePath(QStringLiteral("dateline.gpx")));
    // r.height was never set, so the track has to be written without heights.
    setTrack(f, r, false);
    ASSERT_TRUE(f.Save());
    const QByteArray bytes = qztest::readFile(f.Filename());
    EXPECT_FALSE(bytes.contains("lon=\"180.")) << bytes.toStdString();
    // Samples 1, 2, 3 and 5 end up at -180. The text is counted because the sign and the eight
    // decimals matter here, not just the number.
    EXPECT_EQ(bytes.count("lon=\"-180.00000000\""), 4) << bytes.toStdString();
    const QString schema = dir.filePath(QStringLiteral("track.xsd"));
    qztest::writeFile(schema, QByteArray(kTrackSchema));
    // check=True raises an exception when xmllint refuses the file, so a schema error also ends
    // the script with a non-zero exit code. Parsing starts only after the file has passed.
    const QString script = QStringLiteral(R"(
import sys, json, subprocess, gpxpy
subprocess.run(['xmllint', '--noout', '--schema', sys.argv[2], sys.argv[1]], check=True)
g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))
print(json.dumps([[p.latitude, p.longitude] for p in g.tracks[0].segments[0].points]))
)");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, { f.Filename(), schema }, &out), 0) << out.toStdString();
    const QJsonArray pts = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(pts.size(), 6);
    // Six points are expected although samples 1 to 3 share the longitude -180: their latitudes
    // differ, so none of them counts as a repeated position.
    const double lons[] = { 179.5, -180, -180, -180, -179.5, -180 };
    for (int i = 0; i < 6; ++i) {
        const double lat = pts[i].toArray()[0].toDouble();
        const double lon = pts[i].toArray()[1].toDouble();
        EXPECT_TRUE(lat >= -90 && lat <= 90) << i;
        EXPECT_TRUE(lon >= -180 && lon < 180) << i;
        EXPECT_DOUBLE_EQ(lon, lons[i]) << i;
    }

    // The schema does refuse 180, so the check above means something.
    QByteArray broken = bytes;
    // This matches sample 0 alone, since the -179.5 of sample 4 has a minus sign after the quote.
    // Nothing else changes, so the range of the longitude is the only reason left to refuse the
    // file.
    broken.replace("lon=\"179.50000000\"", "lon=\"180.00000000\"");
    const QString brokenFile = dir.filePath(QStringLiteral("broken.gpx"));
    qztest::writeFile(brokenFile, broken);
    // The script passes on the exit code of xmllint. The successful run above has already shown
    // that xmllint works and accepts the unchanged file, so a non-zero code here comes from the
    // altered longitude.
    EXPECT_NE(
        qztest::runPython(QStringLiteral("import sys, subprocess\n"
                                         "sys.exit(subprocess.run(['xmllint', '--noout', '--schema', sys.argv[2], "
                                         "sys.argv[1]]).returncode)\n"),
            { brokenFile, schema }),
        0);
}

TEST(ExportGpx, PointRules)
{
    QTemporaryDir dir;
    // Builds both channels from plain lists and counts the points in the document in memory; no
    // file is written. The lists may differ in length.
    auto points = [&](const std::vector<double>& lat, const std::vector<double>& lon) {
        // The times 0, 1, 2 and so on are made for the longer list, and each channel takes as many
        // from the front as it has values. Samples with the same index thus have the same time.
        std::vector<double> t(std::max(lat.size(), lon.size()));
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<double>(i);
        auto la = xy(QStringLiteral("lat"), std::vector<double>(t.begin(), t.begin() + lat.size()), lat);
        auto lo = xy(QStringLiteral("lon"), std::vector<double>(t.begin(), t.begin() + lon.size()), lon);
        TqzDataFilerGPX f(dir.filePath(QStringLiteral("p.gpx")));
        f.SetSignalLatitude(la.get());
        f.SetSignalLongitude(lo.get());
        return f.DocumentBytes().count("<trkpt ");
    };
    EXPECT_EQ(points({ 1, 1, 1, 1, 2 }, { 5, 5, 5, 5, 6 }), 2); // samples 1 to 3 repeat sample 0
    // Samples 0 and 2 are written, so the track keeps its end time even when the position does not
    // change.
    EXPECT_EQ(points({ 1, 1, 1 }, { 5, 5, 5 }), 2); // the last one is always written
    std::vector<double> ten(10, 0.0);
    std::vector<double> eight(8, 0.0);
    // Rising values make each position differ from the one before. No point is dropped as a
    // repeat, and the 8 below comes from the shorter channel alone.
    for (int i = 0; i < 10; ++i)
        ten[static_cast<size_t>(i)] = i;
    for (int i = 0; i < 8; ++i)
        eight[static_cast<size_t>(i)] = i;
    EXPECT_EQ(points(eight, ten), 8);
    // Only sample 1 is left. Being last does not save a sample whose coordinate is infinite.
    EXPECT_EQ(points({ NAN, 1, INFINITY }, { 1, 2, 3 }), 1);
    // Empty channels are no error; they give a document without points.
    EXPECT_EQ(points({}, {}), 0);
}

TEST(ExportGpx, ErrorsLeaveNoBrokenFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.gpx"));
    // The target exists beforehand with known content, so the test can tell a file left alone from
    // one that was emptied or partly written.
    qztest::writeFile(path, "old");
    Track t = track();
    // This channel has evenly spaced samples instead of a time for each, a kind the filer refuses
    // for latitude and longitude.
    auto simple = equidistant(QStringLiteral("lon"), 1, { 1, 2 });
    // One height against five positions, to provoke the error for a height channel that is too
    // short.
    auto shortHeight = xy(QStringLiteral("h"), { 0 }, { 1 });
    // The pointers refer to the channels created above and own nothing. Null stands for a signal
    // that is not set.
    struct Case {
        const char* name;
        TqzChannelTuple* lat;
        TqzChannelTuple* lon;
        TqzChannelTuple* height;
    };
    const Case cases[] = {
        { "no latitude", nullptr, t.lon.get(), nullptr },
        { "no longitude", t.lat.get(), nullptr, nullptr },
        { "equidistant longitude", t.lat.get(), simple.get(), nullptr },
        { "equidistant latitude", simple.get(), t.lon.get(), nullptr },
        { "short height", t.lat.get(), t.lon.get(), shortHeight.get() },
    };
    // All cases write to the same path, each with a new filer, so nothing set in one case carries
    // over to the next.
    for (const Case& c : cases) {
        TqzDataFilerGPX f(path);
        f.SetSignalLatitude(c.lat);
        f.SetSignalLongitude(c.lon);
        f.SetSignalHeight(c.height);
        EXPECT_THROW(f.Save(), qz::Exception) << c.name;
        // Checked after each case, so a damaged file is reported with the name of the case that
        // caused it.
        EXPECT_EQ(qztest::readFile(path), QByteArray("old")) << c.name;
    }
    // The directory must hold nothing but the old file, which also rules out a temporary file left
    // behind by a failed Save().
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ QStringLiteral("kept.gpx") }));
    // The class only writes GPX. The file exists at this point, so the exception cannot come from
    // a missing file.
    TqzDataFilerGPX f(path);
    EXPECT_THROW(f.Load(), qz::ENotSupported);
}

} // namespace
