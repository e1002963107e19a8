// The MATLAB level 4 writer: header bytes of the documented example, names made valid and unique,
// a golden file that is the same in the C and German locale, and scipy.io.loadmat reading names,
// shapes, types and values.

#include "qz/qzData/qzDataFilerML4.h"

#include "base/qzDateTime.h"
#include "base/qzFormatSettings.h"
#include "export_testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

// Builds expected MATLAB files by hand from le and header and compares them with what the writer
// saves, then lets scipy read the same kind of file back. mixed supplies one recording to both the
// golden test and the scipy test, so the pinned content is also what a foreign reader understands.
// Each channel becomes three variables, ending in _x, _y and _starttime, on a name that is first
// made valid and then unique. le copies a value in the machine's own byte order, so the comparison
// holds on a little-endian host.
template <typename T> QByteArray le(T v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof(T));
}

// Five 32-bit integers (type, rows, one column, no imaginary part, name length) and then the name
// with its closing null, which the length counts. For "a_x" the length is 4 and the whole header
// 20 + 4 = 24 bytes.
QByteArray header(int32_t type, int32_t rows, const char* name)
{
    const QByteArray n(name);
    return le(type) + le(rows) + le<int32_t>(1) + le<int32_t>(0) + le<int32_t>(static_cast<int32_t>(n.size() + 1)) + n
        + QByteArray(1, '\0');
}

TEST(ExportMl4, HeaderBytesOfAThreeSampleChannel)
{
    QTemporaryDir dir;
    TqzDataFilerML4 f(dir.filePath(QStringLiteral("a.mat")));
    // The trigger has no milliseconds, so x is written unshifted. The start time is the date and
    // time read as one number, 20240131235959, whose 14 digits a double holds exactly.
    f.Add(xy(QStringLiteral("a"), { 0, 0.5, 1 }, { 1.5, -2, 3 }, qz::EncodeDateTime(2024, 1, 31, 23, 59, 59, 0)));
    ASSERT_TRUE(f.Save());
    // Doubles throughout (type 0).
    const QByteArray expected = header(0, 3, "a_x") + le(0.0) + le(0.5) + le(1.0) + header(0, 3, "a_y") + le(1.5)
        + le(-2.0) + le(3.0) + header(0, 1, "a_starttime") + le(20240131235959.0);
    // The whole file is compared, so stray bytes count too: 24 + 24 for a_x, the same for a_y and
    // 32 + 8 for a_starttime make 136 bytes.
    EXPECT_EQ(qztest::readFile(f.Filename()), expected);
}

TEST(ExportMl4, MakeValidName)
{
    // Each character that is not allowed becomes one underscore, and runs are not merged: " ["
    // gives "__". A name must start with a letter: "mat" goes before an underscore and "mat_"
    // before anything else. That choice looks at the original character, so "_raw_x" gives
    // "mat_raw_x" but "#a_y" gives "mat__a_y". An empty name stays empty.
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("Speed [km/h]_x"), QStringLiteral("Speed__km_h__x") },
        { QStringLiteral("1st_y"), QStringLiteral("mat_1st_y") },
        { QStringLiteral("_raw_x"), QStringLiteral("mat_raw_x") },
        { QStringLiteral("#a_y"), QStringLiteral("mat__a_y") },
        { QStringLiteral("Öltemp_x"), QStringLiteral("mat__ltemp_x") },
        { QStringLiteral("Drück_x"), QStringLiteral("Dr_ck_x") },
        { QString(), QString() },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TML4Format::MakeValidName(in), out) << in.toStdString();
}

// XY, equidistant, empty, colliding and duplicate names, umlauts.
std::unique_ptr<TqzDataFilerML4> mixed(const QString& path)
{
    auto f = std::make_unique<TqzDataFilerML4>(path);
    auto speed = xy(QStringLiteral("Speed [km/h]"), { 0, 0.25, 0.5 }, { 1.5, 2.5, 3.5 });
    // Added to every x value on export, so that stored x and written x differ.
    speed->SetxOffset(10);
    f->Add(std::move(speed));
    // The blank here and the hyphen in the next name both turn into an underscore, so the two
    // collide only once they are made valid. The later one becomes a_b_1, with the number ahead of
    // the ending: a_b_1_x.
    f->Add(equidistant(QStringLiteral("a b"), 0.5, { 7, 8 }, qz::UnixSecondsToDateTime(1000)));
    f->Add(equidistant(QStringLiteral("a-b"), 1, { 9 }, qz::UnixSecondsToDateTime(2000)));
    // The empty channel comes first and takes the plain name Dr_ck, which leaves Dr_ck_1 to the
    // one that has a sample.
    f->Add(xy(QStringLiteral("Drück"), {}, {}));
    f->Add(xy(QStringLiteral("Drück"), { 1 }, { 0.1 }));
    return f;
}

TEST(ExportMl4, GoldenInBothLocales)
{
    QTemporaryDir dir;
    for (const qz::FormatSettings& fs : { qz::FormatSettings::invariant(), qz::FormatSettings::german() }) {
        qz::ScopedFormatSettings scoped(fs);
        // Built anew in each pass, so that building the channels also happens under the locale
        // being tested.
        auto f = mixed(dir.filePath(QStringLiteral("mixed.mat")));
        ASSERT_TRUE(f->Save());
        expectGolden(qztest::readFile(f->Filename()), QStringLiteral("mixed.mat"));
    }
}

TEST(ExportMl4, ScipyReadsNamesShapesTypesAndValues)
{
    QTemporaryDir dir;
    auto f = mixed(dir.filePath(QStringLiteral("mixed.mat")));
    ASSERT_TRUE(f->Save());
    // loadmat adds entries of its own such as "__header__", which the script skips. The dtype
    // string includes the byte order, and the values are flattened because each variable arrives
    // as a two-dimensional array.
    const QString script = QStringLiteral(R"(
import sys, json, scipy.io
m = scipy.io.loadmat(sys.argv[1])
out = {}
for k, v in m.items():
    if k.startswith('__'):
        continue
    out[k] = {'dtype': v.dtype.str, 'shape': list(v.shape), 'values': [float(x) for x in v.flatten()]}
print(json.dumps(out))
)");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, { f->Filename() }, &out), 0);
    const QJsonObject vars = QJsonDocument::fromJson(out).object();
    const QStringList expectedNames = { "Speed__km_h__x", "Speed__km_h__y", "Speed__km_h__starttime", "a_b_x", "a_b_y",
        "a_b_starttime", "a_b_1_x", "a_b_1_y", "a_b_1_starttime", "Dr_ck_x", "Dr_ck_y", "Dr_ck_starttime", "Dr_ck_1_x",
        "Dr_ck_1_y", "Dr_ck_1_starttime" };
    QStringList names = vars.keys();
    names.sort();
    QStringList sortedExpected = expectedNames;
    sortedExpected.sort();
    EXPECT_EQ(names, sortedExpected);

    auto var = [&](const char* name) { return vars.value(QLatin1String(name)).toObject(); };
    // A name that is missing gives an empty object and so an empty vector. That is why the size is
    // asserted before single elements are read below.
    auto values = [&](const char* name) {
        std::vector<double> v;
        for (const QJsonValue& x : var(name).value(QStringLiteral("values")).toArray())
            v.push_back(x.toDouble());
        return v;
    };
    EXPECT_EQ(var("Speed__km_h__x").value(QStringLiteral("dtype")).toString(), QStringLiteral("<f8"));
    EXPECT_EQ(var("Speed__km_h__y").value(QStringLiteral("dtype")).toString(), QStringLiteral("<f8"));
    EXPECT_EQ(var("Speed__km_h__x").value(QStringLiteral("shape")).toArray(), QJsonArray({ 3, 1 }));
    // After the whole second of "_starttime" (the trigger's 0.25 s included), with xOffset.
    EXPECT_EQ(values("Speed__km_h__x"), (std::vector<double> { 10.25, 10.5, 10.75 }));
    // The quarter second cut off here is the one added to x: 0 + 10 + 0.25 = 10.25. Start time and
    // x together still give the exact moment.
    EXPECT_EQ(values("Speed__km_h__starttime"), (std::vector<double> { 20240131123456.0 }));
    EXPECT_EQ(values("Speed__km_h__y"), (std::vector<double> { 1.5, 2.5, 3.5 }));
    EXPECT_EQ(var("a_b_x").value(QStringLiteral("dtype")).toString(), QStringLiteral("<f8"));
    // Unix seconds (the trigger time is a date-time: exact to a microsecond).
    ASSERT_EQ(values("a_b_x").size(), 2u);
    EXPECT_NEAR(values("a_b_x")[0], 1000, 1e-6);
    // Sample i lies at the trigger plus i times the delta: 1000 + 1 * 0.5.
    EXPECT_NEAR(values("a_b_x")[1], 1000.5, 1e-6);
    ASSERT_EQ(values("a_b_1_x").size(), 1u);
    EXPECT_NEAR(values("a_b_1_x")[0], 2000, 1e-6);
    EXPECT_EQ(values("a_b_1_y"), (std::vector<double> { 9 }));
    // 1000 seconds after the start of 1970 is 00:16:40 on the first day.
    EXPECT_EQ(values("a_b_starttime"), (std::vector<double> { 19700101001640.0 }));
    // No samples still means a variable, with zero rows and one column, and a start time beside
    // it.
    EXPECT_EQ(var("Dr_ck_x").value(QStringLiteral("shape")).toArray(), QJsonArray({ 0, 1 }));
    EXPECT_EQ(var("Dr_ck_starttime").value(QStringLiteral("dtype")).toString(), QStringLiteral("<f8"));
    EXPECT_EQ(values("Dr_ck_1_y"), (std::vector<double> { 0.1 }));
}

TEST(ExportMl4, FailuresLeaveNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.mat"));
    qztest::writeFile(path, "old");
    TqzDataFilerML4 f(path);
    // A good channel comes first, so the failure strikes when there is already something to write.
    f.Add(xy(QStringLiteral("a"), { 0 }, { 1 }));
    auto plain = qz::createVariable<TqzChannelBase>();
    plain->SetName(QStringLiteral("plain"));
    f.Add(std::move(plain));
    EXPECT_THROW(f.Save(), qz::EConvertError);
    EXPECT_EQ(qztest::readFile(path), QByteArray("old"));
    // The listing would also show a temporary file left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ QStringLiteral("kept.mat") }));

    TqzDataFilerML4 nowhere(dir.filePath(QStringLiteral("no/folder/x.mat")));
    EXPECT_THROW(nowhere.Save(), qz::EFileError);

    // The format is only written: a load reads nothing and says so.
    QString logged;
    f.SetOnLogOutput([&](const QString& t) { logged = t; });
    EXPECT_FALSE(f.Load());
    EXPECT_EQ(logged,
        QStringLiteral("Die Datei %1 kann nicht gelesen werden: MATLAB-Dateien werden nur geschrieben.").arg(path));
    // The two channels put in before the failed save are still there: neither that save nor the
    // refused load touches the list.
    EXPECT_EQ(f.Count(), 2);
}

} // namespace
