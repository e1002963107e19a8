// The data utilities: merging recordings, the TDMS conversion end to end (checked by the
// independent TDMS reader), file lists, the device folders and zip archives.

#include "datautils_testutil.h"

#include "qz/qzData/qzDataFolders.h"
#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/qzZipArchive.h"

#include "base/qzException.h"
#include "base/qzFormatSettings.h"
#include "support/tdms_check.h"
#include "support/testutil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using datatest::recordingStart;

// GoogleTest builds a new fixture for each test, so the folder starts empty every time and tests
// can reuse names such as a.ylf. QTemporaryDir removes the folder with everything in it when the
// fixture is destroyed, so output written beside a source disappears as well.
class DataUtils : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // A recording with the given channels.
    QString record(const QString& name, std::vector<std::unique_ptr<TqzChannelBase>> channels)
    {
        // The channels are moved into the writer, so the caller's vector holds only null pointers
        // afterwards. The save is checked with EXPECT because ASSERT needs a function that returns
        // void. After a failed save the path is still returned and the test goes on.
        const QString p = path(name);
        TqzDataFilerYlf4 w(p);
        for (auto& c : channels)
            w.Add(std::move(c));
        EXPECT_TRUE(w.Save());
        return p;
    }

    // Gives null both when the name is not found and when the channel has another type, because
    // qobject_cast passes null through. A non-null result therefore also proves that the channel
    // is an XY channel, which the merge test relies on for "U", recorded as an equidistant one.
    static TqzChannelXY* xyOf(TqzDataFilerZerinStreaming& f, const char* name)
    {
        return qobject_cast<TqzChannelXY*>(f.ChannelsByName(QLatin1String(name)));
    }
};

// Builds the vector by hand because a braced list would have to copy its elements, and unique_ptr
// cannot be copied. A missing second channel is skipped, so the recording gets no null entry.
std::vector<std::unique_ptr<TqzChannelBase>> channels(
    std::unique_ptr<TqzChannelBase> a, std::unique_ptr<TqzChannelBase> b = {})
{
    std::vector<std::unique_ptr<TqzChannelBase>> v;
    v.push_back(std::move(a));
    if (b)
        v.push_back(std::move(b));
    return v;
}

// The times of a channel's samples in s after the recording start, to the ms.
std::vector<double> times(const TqzChannelTuple& c)
{
    // A Unix time of about 1e9 s held in a double has steps of roughly 1e-7 s, so a difference of
    // two such times is rarely exact. Rounding to the ms lets the tests compare with ==:
    // 10.0000002 becomes 10000.0002 ms, then 10000, then 10.0.
    const double t0 = qz::DateTimeToUnixSeconds(recordingStart());
    std::vector<double> t;
    for (int64_t i = 0; i < c.Count(); ++i)
        t.push_back(std::round((c.ValueT(i) - t0) * 1000) / 1000);
    return t;
}

TEST_F(DataUtils, MergeJoinsChannelsOfTheSameNameOnTheFirstFilesTimeLine)
{
    // TDateTime counts in days, hence the division by 86400. The sample times given to the channel
    // helpers are seconds from the channel's own trigger time, so both files use 0 and 1 although
    // they were recorded at different moments.
    const TDateTime later = recordingStart() + 10.0 / 86400; // the second file starts 10 s later
    const QString a = record(QStringLiteral("a.ylf"),
        channels(datatest::xy(QStringLiteral("Temp"), { { 0, 1 }, { 1, 2 } }),
            datatest::simple(QStringLiteral("U"), { 5, 6 }, 1.0)));
    const QString b = record(QStringLiteral("b.ylf"),
        channels(datatest::xy(QStringLiteral("TEMP"), { { 0, 3 }, { 1, 4 } }, later),
            datatest::simple(QStringLiteral("Nur_B"), { 7 }, 1.0, later)));
    const QString target = path(QStringLiteral("merged.ylf"));
    QString error;
    ASSERT_TRUE(TqzDataUtils::MergeYlfFiles(target, { a, b }, nullptr, &error)) << error.toStdString();

    auto merged = TqzDataUtils::LoadYflFile(target);
    ASSERT_TRUE(merged);
    // Four channels go in and three come out: "Temp" and "TEMP" become one because the names match
    // without regard to case, while "U" and "Nur_B" each exist in one file only and are carried
    // over.
    ASSERT_EQ(merged->Count(), 3);
    TqzChannelXY* temp = xyOf(*merged, "Temp");
    ASSERT_TRUE(temp);
    const double t0 = qz::DateTimeToUnixSeconds(recordingStart());
    // The second file's samples at 0 and 1 s move by the 10 s between the two starts and land at
    // 10 and 11 s. Index 2 is therefore the first sample of the second file, with value 3, and the
    // trigger time stays that of the first file.
    EXPECT_EQ(times(*temp), (std::vector<double> { 0, 1, 10, 11 }));
    EXPECT_EQ(temp->ValueY(2), 3);
    EXPECT_NEAR(qz::DateTimeToUnixSeconds(temp->TriggerTime()), t0, 1e-6);
    // Equidistant channels are merged as XY channels.
    TqzChannelXY* u = xyOf(*merged, "U");
    ASSERT_TRUE(u);
    EXPECT_EQ(times(*u), (std::vector<double> { 0, 1 }));
    ASSERT_TRUE(xyOf(*merged, "Nur_B"));

    // A file merged with itself adds nothing; a name list takes only its channels.
    ASSERT_TRUE(TqzDataUtils::MergeYlfFiles(target, { a, a }));
    // Both sources hold the same two samples at the same times, so the repeated ones are dropped
    // and the count is 2, not 4. The target already exists from the merge above and is replaced.
    merged = TqzDataUtils::LoadYflFile(target);
    EXPECT_EQ(xyOf(*merged, "Temp")->Count(), 2);
    // The lower case "u" has to select "U", so the name list ignores case too. Passing null, or
    // leaving the argument out as above, takes all channels.
    const QStringList only { QStringLiteral("u") };
    ASSERT_TRUE(TqzDataUtils::MergeYlfFiles(target, { a, b }, &only));
    merged = TqzDataUtils::LoadYflFile(target);
    ASSERT_EQ(merged->Count(), 1);
    EXPECT_TRUE(xyOf(*merged, "U"));
}

TEST_F(DataUtils, MergeWithASourceThatCannotBeLoadedFailsAndKeepsTheTarget)
{
    const QString a = record(QStringLiteral("a.ylf"), channels(datatest::xy(QStringLiteral("T"), { { 0, 1 } })));
    // One source exists but has the wrong content, the other does not exist at all. The error must
    // name both, so the merge may not stop at the first source that fails.
    const QString broken = path(QStringLiteral("kaputt.ylf"));
    qztest::writeFile(broken, "no stream file");
    const QString target = path(QStringLiteral("ziel.ylf"));
    qztest::writeFile(target, "older target");
    QString error;
    EXPECT_FALSE(
        TqzDataUtils::MergeYlfFiles(target, { a, broken, path(QStringLiteral("fehlt.ylf")) }, nullptr, &error));
    EXPECT_TRUE(error.contains(broken)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("fehlt.ylf")));
    // The old bytes must survive, so the target may not be opened for writing until all sources
    // have loaded.
    EXPECT_EQ(qztest::readFile(target), QByteArray("older target"));
}

// The absolute start (Unix seconds) of a TDMS channel: wf_start_time plus wf_start_offset.
double tdmsStart(const QJsonObject& channel)
{
    // TDMS counts time from the start of 1904 in UTC, as whole seconds plus a fraction in units of
    // 2^-64 s. From 1904 to 1970 there are 66 years with 17 leap days, which is 24107 days or
    // 2082844800 s. The whole seconds are subtracted as integers, before anything is turned into a
    // double. A fraction field of 2^63 would add 0.5 s.
    constexpr int64_t SecondsFrom1904To1970 = 2082844800;
    const QJsonObject t
        = qztest::tdmsProperty(channel, QStringLiteral("wf_start_time")).value(QStringLiteral("value")).toObject();
    return double(t.value(QStringLiteral("seconds")).toInteger() - SecondsFrom1904To1970)
        + t.value(QStringLiteral("fractions")).toDouble() / 0x1p64
        + qztest::tdmsProperty(channel, QStringLiteral("wf_start_offset")).value(QStringLiteral("value")).toDouble();
}

class Conversion : public DataUtils {
protected:
    void SetUp() override
    {
        source = path(QStringLiteral("Aufnahme.ylf"));
        datatest::writeRecording(source);
    }
    // The packed copy has its own base name, so its output does not overwrite that of the plain
    // source, and a leftover Gepackt.ylf could only come from unpacking. It reads the file written
    // by SetUp, so it can only be called after that.
    QString packed()
    {
        const QString p = path(QStringLiteral("Gepackt.ylfz"));
        datatest::gzipFile(source, p);
        return p;
    }
    QString source;
};

TEST_F(Conversion, TdmsFromRecordedAndPackedFilesReadByTheIndependentReader)
{
    for (const QString& input : { source, packed() }) {
        SCOPED_TRACE(input.toStdString());
        TqzDataParameter p;
        p.SetYlfFilePath(input);
        QString error;
        ASSERT_TRUE(TqzDataUtils::YlfToTDMS(&p, error)) << error.toStdString();
        // With no target set, the result goes beside the source with only the last suffix
        // replaced: Gepackt.ylfz gives Gepackt.tdms. The conversion also writes this path back
        // into the parameter object, where the caller can read it.
        const QString expected = QFileInfo(input).path() + QLatin1Char('/') + QFileInfo(input).completeBaseName()
            + QStringLiteral(".tdms");
        EXPECT_EQ(p.DestFilePath(), expected);
        const QJsonObject doc = qztest::readTdmsIndependently(expected);
        const QJsonObject u = qztest::tdmsObject(doc, QStringLiteral("/'Group_1'/'Spannung'"));
        EXPECT_EQ(u.value(QStringLiteral("values")).toArray(), (QJsonArray { 1.5, 2.5, -3.0, 4.25 }));
        EXPECT_EQ(
            qztest::tdmsProperty(u, QStringLiteral("wf_increment")).value(QStringLiteral("value")).toDouble(), 0.5);
        // The x values count from the channel's own start: absolute times are checked.
        const QJsonObject tx = qztest::tdmsObject(doc, QStringLiteral("/'Group_1'/'Temperatur_X'"));
        // Only the sum of start and x value is fixed, not how the writer divides it. A start at t0
        // + 0.25 with x values 0, 0.75 and 2.25 passes just as a start at t0 with 0.25, 1.0 and
        // 2.5 does.
        const double start = tdmsStart(tx);
        const QJsonArray x = tx.value(QStringLiteral("values")).toArray();
        ASSERT_EQ(x.size(), 3);
        const double t0 = qz::DateTimeToUnixSeconds(recordingStart());
        const double xs[] = { 0.25, 1.0, 2.5 };
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(start + x[i].toDouble() - t0, xs[i], 1e-6);
        EXPECT_EQ(qztest::tdmsObject(doc, QStringLiteral("/'Group_1'/'Temperatur_Y'"))
                      .value(QStringLiteral("values"))
                      .toArray(),
            (QJsonArray { 20.0, 21.5, 19.75 }));
    }
    // The packed source was unpacked privately: nothing beside it.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Gepackt.ylf"))));
}

// Rows of a CSV file as Python's csv module reads them.
QList<QStringList> csvRows(const QString& path)
{
    // The empty newline setting leaves line ends to the csv module, as its reader expects. The
    // rows come back as JSON, which Python writes in pure ASCII by default, so umlauts from the
    // cp1252 file do not depend on the console encoding. All cells arrive as text and the callers
    // convert the numbers.
    const QString script = QStringLiteral(R"(
import csv, sys, json
with open(sys.argv[1], newline='', encoding='cp1252') as fh:
    print(json.dumps(list(csv.reader(fh, delimiter=';'))))
)");
    QByteArray out;
    EXPECT_EQ(qztest::runPython(script, { path }, &out), 0);
    QList<QStringList> rows;
    for (const QJsonValue& r : QJsonDocument::fromJson(out).array()) {
        QStringList cells;
        for (const QJsonValue& c : r.toArray())
            cells << c.toString();
        rows << cells;
    }
    return rows;
}

TEST_F(Conversion, CsvMatlabAndImcFromRecordedAndPackedFilesReadByOutsideReaders)
{
    // loadmat returns each vector as a two-dimensional matrix, so flatten turns it into a plain
    // list. It also adds entries of its own whose names begin with two underscores; these are not
    // numeric data and would make the float conversion fail.
    const QString pythonMat = QStringLiteral(R"(
import sys, json, scipy.io
m = scipy.io.loadmat(sys.argv[1])
print(json.dumps({k: [float(x) for x in v.flatten()] for k, v in m.items() if not k.startswith('__')}))
)");
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant()); // "." in the CSV cells
    const QString imcKeys = QString::fromUtf8(
        qztest::readFile(qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/export/imc_keys.py"))));
    for (const QString& input : { source, packed() }) {
        SCOPED_TRACE(input.toStdString());
        const QString base = QFileInfo(input).path() + QLatin1Char('/') + QFileInfo(input).completeBaseName();
        QString error;

        TqzDataExportCSVParameter csv;
        csv.SetYlfFilePath(input);
        ASSERT_TRUE(TqzDataUtils::YlfToCSV(&csv, error)) << error.toStdString();
        EXPECT_EQ(csv.DestFilePath(), base + QStringLiteral(".csv"));
        const QList<QStringList> rows = csvRows(csv.DestFilePath());
        // Eight header rows come before the data, so the four samples of "Spannung" fill rows 8 to
        // 11 and the three of "Temperatur" rows 8 to 10. Each channel has a time column of its own
        // to the left of its values, which puts the values in columns 2 and 4.
        ASSERT_GE(rows.size(), 12);
        EXPECT_EQ(rows[0].mid(0, 5), QStringList({ "Name:", "time", "Spannung", "time", "Temperatur" }));
        EXPECT_EQ(rows[1].mid(0, 5), QStringList({ "Channel-Typ:", "Equidistant", "", "XY", "" }));
        EXPECT_EQ(rows[8][2].toDouble(), 1.5);
        EXPECT_EQ(rows[11][2].toDouble(), 4.25);
        EXPECT_EQ(rows[10][4].toDouble(), 19.75);

        TqzDataParameter mat;
        mat.SetYlfFilePath(input);
        ASSERT_TRUE(TqzDataUtils::YlfToMat4(&mat, error)) << error.toStdString();
        EXPECT_EQ(mat.DestFilePath(), base + QStringLiteral(".mat"));
        QByteArray out;
        ASSERT_EQ(qztest::runPython(pythonMat, { mat.DestFilePath() }, &out), 0);
        const QJsonObject vars = QJsonDocument::fromJson(out).object();
        EXPECT_EQ(vars.value(QStringLiteral("Spannung_y")).toArray(), (QJsonArray { 1.5, 2.5, -3.0, 4.25 }));
        EXPECT_EQ(vars.value(QStringLiteral("Temperatur_y")).toArray(), (QJsonArray { 20.0, 21.5, 19.75 }));

        TqzDataExportImcFamosParameter imc;
        imc.SetYlfFilePath(input);
        ASSERT_TRUE(TqzDataUtils::YlfToimcRaw(&imc, error)) << error.toStdString();
        EXPECT_EQ(imc.DestFilePath(), base + QStringLiteral(".raw"));
        // There is one file per channel, so the .raw path above only supplies the folder and the
        // start of the names. The list follows the channel order of the recording, which is why
        // the first entry is compared with "Spannung" and the second with "Temperatur".
        ASSERT_EQ(imc.ExportedFiles().size(), 2);
        std::vector<QJsonArray> ys;
        for (const QString& f : imc.ExportedFiles()) {
            EXPECT_TRUE(f.startsWith(base + QLatin1Char('_'))) << f.toStdString(); // the recording's name first
            QByteArray keys, err;
            ASSERT_EQ(qztest::runPython(imcKeys, { f }, &keys, {}, &err), 0) << err.toStdString();
            ys.push_back(QJsonDocument::fromJson(keys).object().value(QStringLiteral("y")).toArray());
        }
        EXPECT_EQ(ys[0], (QJsonArray { 1.5, 2.5, -3.0, 4.25 }));
        EXPECT_EQ(ys[1], (QJsonArray { 20.0, 21.5, 19.75 }));
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Gepackt.ylf"))));
}

TEST_F(Conversion, CsvWithAFixedStepResamplesXYChannels)
{
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    TqzDataExportCSVParameter p;
    p.SetYlfFilePath(source);
    p.SetFixedDeltaX(true);
    QString error;
    // NaN makes every ordered comparison false, so a plain check for "less than or equal to zero"
    // would let it through. The step must be refused before the target is created, hence the look
    // for the file in every round.
    for (double bad : { 0.0, -0.5, std::nan("") }) {
        p.SetDeltaX(bad);
        EXPECT_FALSE(TqzDataUtils::YlfToCSV(&p, error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Die Schrittweite DeltaX"))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Aufnahme.csv"))));
    }
    p.SetDeltaX(0.25);
    ASSERT_TRUE(TqzDataUtils::YlfToCSV(&p, error)) << error.toStdString();
    const QList<QStringList> rows = csvRows(p.DestFilePath());
    // The XY channel is equidistant now: 0.25 .. 2.5 s in steps of 0.25 s, values interpolated.
    EXPECT_EQ(rows[1].mid(0, 5), QStringList({ "Channel-Typ:", "Equidistant", "", "Equidistant", "" }));
    // From 0.25 to 2.5 s in steps of 0.25 s there are 2.25 / 0.25 + 1 = 10 samples, after the 8
    // header rows. The sample at 1.0 s is the fourth, in row 8 + 3 = 11, and the one at 2.5 s is
    // the tenth, in row 17.
    ASSERT_EQ(rows.size(), 8 + 10);
    EXPECT_EQ(rows[8][4].toDouble(), 20.0);
    EXPECT_EQ(rows[11][4].toDouble(), 21.5); // at 1.0 s
    EXPECT_EQ(rows[17][4].toDouble(), 19.75); // at 2.5 s
}

TEST_F(Conversion, FailuresGiveTheirTextAndFalse)
{
    // The same string goes through all the calls without being cleared, so the comparisons also
    // show that each failure replaces the previous text instead of adding to it.
    QString error;
    EXPECT_FALSE(TqzDataUtils::YlfToTDMS(nullptr, error));
    EXPECT_EQ(error, QStringLiteral("Fehler, Parameter - Objekt nicht gesetzt!"));

    TqzDataParameter p;
    p.SetYlfFilePath(path(QStringLiteral("fehlt.ylf")));
    EXPECT_FALSE(TqzDataUtils::YlfToTDMS(&p, error));
    EXPECT_EQ(error, QStringLiteral("YLF-Datei existiert nicht: ") + p.YlfFilePath());

    // This file does exist, so the conversion gets past the check for a missing file and fails on
    // the suffix. The packed file below has an accepted suffix but wrong content, which takes it
    // one step further, to the unpacking.
    const QString csv = path(QStringLiteral("daten.csv"));
    qztest::writeFile(csv, "a;b\r\n");
    p.SetYlfFilePath(csv);
    EXPECT_FALSE(TqzDataUtils::YlfToTDMS(&p, error));
    EXPECT_EQ(error, QStringLiteral("Die Datei %1 hat eine falsche Endung! Konvertierung nicht möglich.").arg(csv));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("daten.tdms"))));

    const QString broken = path(QStringLiteral("kaputt.ylfz"));
    qztest::writeFile(broken, "not packed");
    p.SetYlfFilePath(broken);
    EXPECT_FALSE(TqzDataUtils::YlfToTDMS(&p, error));
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Datei %1 konnte nicht entpackt und in eine Ylf - Datei umgewandelt werden!").arg(broken)));
    EXPECT_TRUE(QFileInfo::exists(broken));

    // The imc writer cannot put all channels into one file: a failure with the writer's reason.
    TqzDataExportImcFamosParameter imc;
    imc.SetYlfFilePath(source);
    imc.SetExportChannelToOneRawFile(false);
    EXPECT_FALSE(TqzDataUtils::YlfToimcRaw(&imc, error));
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Datei \"%1\" konnte nicht in das imc FAMOS - Format konvertiert werden!\n").arg(source)))
        << error.toStdString();
    EXPECT_TRUE(imc.ExportedFiles().isEmpty());

    // A save that fails (a folder holds the target's name) is a failure, not a success.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Aufnahme.tdms"))));
    // A folder cannot be opened as a file even by a user with full rights, so this failure does
    // not depend on who runs the test, as a write-protected file would.
    p.SetYlfFilePath(source);
    EXPECT_FALSE(TqzDataUtils::YlfToTDMS(&p, error));
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Datei \"%1\" konnte nicht in das TDMS - Format konvertiert werden!").arg(source)))
        << error.toStdString();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Aufnahme.mat"))));
    EXPECT_FALSE(TqzDataUtils::YlfToMat4(&p, error));
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Datei \"%1\" konnte nicht in das MatLab - Format konvertiert werden!").arg(source)));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Aufnahme.csv"))));
    EXPECT_FALSE(TqzDataUtils::YlfToCSV(&p, error));
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Datei \"%1\" konnte nicht in das CSV - Format konvertiert werden!").arg(source)));
}

TEST_F(DataUtils, GetFilesWithABlackListAndTargetFileExits)
{
    for (const char* n : { "a.ylf", "b.YLF", "c.ylf", "d.csv" })
        qztest::writeFile(path(QLatin1String(n)), "x");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sub"))));
    qztest::writeFile(path(QStringLiteral("sub/e.ylf")), "x");
    QStringList files { QStringLiteral("before") };
    // The results are added behind what the list already holds, sorted by name and without those
    // from subfolders. The pattern and the exclusion list both ignore case: "*.ylf" finds b.YLF,
    // and B.ylf excludes it. An exclusion can be a full path, as here, or a bare file name, as in
    // the next call.
    TqzDataUtils::GetFiles(dir.path(), QStringLiteral("*.ylf"), files, { path(QStringLiteral("B.ylf")) });
    EXPECT_EQ(
        files, QStringList({ QStringLiteral("before"), path(QStringLiteral("a.ylf")), path(QStringLiteral("c.ylf")) }));
    files.clear();
    TqzDataUtils::GetFiles(dir.path(), QStringLiteral("*.ylf"), files, { QStringLiteral("A.YLF") });
    EXPECT_EQ(files, QStringList({ path(QStringLiteral("b.YLF")), path(QStringLiteral("c.ylf")) }));

    // Only the base name of the source counts, so its folder need not exist: "d" is looked up as
    // d.csv in the target folder. The folder works with or without a closing slash, and the suffix
    // with or without its dot.
    EXPECT_TRUE(TqzDataUtils::TargetFileExits(QStringLiteral("/elsewhere/d.ylfz"), dir.path(), QStringLiteral(".csv")));
    EXPECT_TRUE(TqzDataUtils::TargetFileExits(
        QStringLiteral("/elsewhere/d.ylfz"), dir.path() + QLatin1Char('/'), QStringLiteral("csv")));
    EXPECT_FALSE(
        TqzDataUtils::TargetFileExits(QStringLiteral("/elsewhere/d.ylfz"), dir.path(), QStringLiteral(".mat")));
}

TEST_F(DataUtils, DeviceFoldersBelowThePublicDocuments)
{
    qztest::ScopedEnv env;
    env.set("QZ_PUBLIC_DOCS", dir.path());
    const QString root = dir.path() + QStringLiteral("/nuvoDevices/");
    EXPECT_EQ(GetConfigDir(), root + QStringLiteral("Config/"));
    EXPECT_EQ(GetDocDir(), root + QStringLiteral("Doc/"));
    EXPECT_EQ(GetScriptDir(), root + QStringLiteral("Script/"));
    EXPECT_EQ(GetDialogsDir(), root + QStringLiteral("Dialogs/"));
    env.set("QZ_LOCAL_DATA", dir.filePath(QStringLiteral("local")));
    const QString templates = dir.path() + QStringLiteral("/local/nuvoDevices/halvet/templates/");
    EXPECT_EQ(GetModuleTemplatesDir(), templates);
    // Nothing in the test creates this folder, so asking for the path must have done it. The
    // permission check below expects it to be open to its owner alone.
    EXPECT_TRUE(QFileInfo(templates).isDir());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(templates).permissions() & others, QFileDevice::Permissions());
    EXPECT_EQ(GetAppConfigFile(QStringLiteral("default"), QStringLiteral("ridede"), 3),
        GetConfigDir() + QStringLiteral("ridede/default.3.xml"));
    EXPECT_EQ(GetAppDocFile(QStringLiteral("ridede"), QStringLiteral("1.2")),
        root + QStringLiteral("Doc/ridede/ridede.1.2.xml"));
    qztest::writeFile(GetAppConfigDir(QStringLiteral("ridede")) + QStringLiteral("b.xml"), "x");
    qztest::writeFile(GetAppConfigDir(QStringLiteral("ridede")) + QStringLiteral("a.XML"), "x");
    qztest::writeFile(GetAppConfigDir(QStringLiteral("ridede")) + QStringLiteral("c.txt"), "x");
    // The suffix is matched without regard to case and the result is sorted. default.3.xml is not
    // in the list because GetAppConfigFile above only put the path together and wrote no file.
    EXPECT_EQ(FindAppConfigFiles(QStringLiteral("ridede")),
        QStringList(
            { GetConfigDir() + QStringLiteral("ridede/a.XML"), GetConfigDir() + QStringLiteral("ridede/b.xml") }));
    EXPECT_TRUE(GetTempFileFor(QStringLiteral("/x/y/z.zip")).endsWith(QStringLiteral("/z.zip")));

    // Names from devices never lead outside the folders.
    for (const char* bad : { "../x", "a/b", "a\\b", "..", "" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GetAppConfigDir(QLatin1String(bad)), qz::EArgumentException);
        EXPECT_THROW(GetAppConfigFile(QLatin1String(bad), QStringLiteral("ridede"), 1), qz::EArgumentException);
    }
    // The version becomes part of the file name, so it has to pass the same check as the
    // application name.
    EXPECT_THROW(GetAppDocFile(QStringLiteral("ridede"), QStringLiteral("../../x")), qz::EArgumentException);
}

TEST_F(DataUtils, ZipFileListIsReadByUnzipAndUnpacksAgain)
{
    qztest::writeFile(path(QStringLiteral("eins.ylf")), "first");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sub"))));
    qztest::writeFile(path(QStringLiteral("sub/zwei.txt")), QByteArray(100000, 'z'));
    qztest::writeFile(path(QStringLiteral("sub/eins.ylf")), "same name");
    const QString zip = path(QStringLiteral("paket.zip"));
    // Entries are stored under their bare file names. The missing file is skipped without making
    // the call fail, and the second eins.ylf is left out because its name is already taken, so the
    // archive holds the "first" text and zwei.txt.
    ASSERT_TRUE(ZipFileList({ path(QStringLiteral("eins.ylf")), path(QStringLiteral("sub/zwei.txt")),
                                path(QStringLiteral("fehlt.txt")), path(QStringLiteral("sub/eins.ylf")) },
        zip));

    QProcess unzip;
    // The -t option makes unzip read all entries and compare their checksums without writing
    // anything, so a tool independent of UnzipFile judges the archive.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-t"), zip });
    ASSERT_TRUE(unzip.waitForStarted()) << "the unzip tool is missing (scripts/deps.txt)";
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();

    const QString out = path(QStringLiteral("aus/tief"));
    ASSERT_TRUE(UnzipFile(zip, out));
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
        QStringList({ QStringLiteral("eins.ylf"), QStringLiteral("zwei.txt") }));
    EXPECT_EQ(qztest::readFile(out + QStringLiteral("/eins.ylf")), QByteArray("first"));
    EXPECT_EQ(qztest::readFile(out + QStringLiteral("/zwei.txt")), QByteArray(100000, 'z'));

    // Nothing packable: the archive stays as it was.
    const QByteArray before = qztest::readFile(zip);
    EXPECT_FALSE(ZipFileList({ path(QStringLiteral("fehlt.txt")) }, zip));
    EXPECT_EQ(qztest::readFile(zip), before);
}

TEST_F(DataUtils, UnzipRefusesEntriesThatLeadOutsideAndLinks)
{
    const QString zip = qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/zip/unsafe-entries.zip"));
    const QString out = path(QStringLiteral("ziel"));
    // A link that lies in the target folder already is not written through.
    ASSERT_TRUE(QDir().mkpath(out));
    const QString outside = path(QStringLiteral("fremd.txt"));
    qztest::writeFile(outside, "not yours");
    ASSERT_TRUE(QFile::link(outside, out + QStringLiteral("/oben.txt")));

    QStringList refused;
    // Refused entries do not make the call fail. They are skipped and reported through the list,
    // and the rest is still unpacked, as ordner/drinnen.txt shows below.
    ASSERT_TRUE(UnzipFile(zip, out, &refused));
    // The first five names lead outside by a parent step, an absolute path, a backslash or a drive
    // letter. "verweis" is a link entry. "oben.txt" has a harmless name and is refused because of
    // the link placed in the target beforehand, so the name check alone is not enough.
    EXPECT_EQ(refused,
        QStringList({ QStringLiteral("../draussen.txt"), QStringLiteral("ordner/../../draussen2.txt"),
            QStringLiteral("/tmp/qz-absolut.txt"), QStringLiteral("..\\windows.txt"), QStringLiteral("C:/laufwerk.txt"),
            QStringLiteral("verweis"), QStringLiteral("oben.txt") }));
    EXPECT_EQ(qztest::readFile(out + QStringLiteral("/ordner/drinnen.txt")), QByteArray("inside"));
    EXPECT_EQ(qztest::readFile(outside), QByteArray("not yours"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("draussen.txt"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("draussen2.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/qz-absolut.txt")));
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/verweis")).exists());
    // exists() follows links and is false for one that points nowhere, so only isSymLink shows
    // that no dangling link was left behind.
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/verweis")).isSymLink());

    // A folder in the target that links elsewhere is not followed.
    const QString elsewhere = path(QStringLiteral("anderswo"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString out2 = path(QStringLiteral("ziel2"));
    ASSERT_TRUE(QDir().mkpath(out2));
    // The name ordner/drinnen.txt was accepted in the first run, so here only a look at the
    // folders on disk can stop it. Otherwise the file would end up in the folder behind the link.
    ASSERT_TRUE(QFile::link(elsewhere, out2 + QStringLiteral("/ordner")));
    refused.clear();
    ASSERT_TRUE(UnzipFile(zip, out2, &refused));
    EXPECT_TRUE(refused.contains(QStringLiteral("ordner/drinnen.txt")));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST(ZipEntryNames, SafeAndUnsafe)
{
    for (const char* safe : { "a.txt", "a/b/c.txt", "a..b", "..a/b", "a/.../b", "dir/" })
        EXPECT_TRUE(qz::ZipEntryNameIsSafe(QLatin1String(safe))) << safe;
    // Two dots count only as a whole path part, so "..a" and "a..b" pass above. Such a part is
    // refused even where the path would stay inside, as in "a/..". Backslashes and drive letters
    // are refused on every platform, since an archive may be unpacked on a different one from
    // where it was made.
    for (const char* unsafe : { "", "..", "../a", "a/../../b", "a/..", "/a", "\\a", "a\\..\\b", "C:a", "c:/a" })
        EXPECT_FALSE(qz::ZipEntryNameIsSafe(QLatin1String(unsafe))) << unsafe;
}

} // namespace
