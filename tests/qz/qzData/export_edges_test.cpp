// One generated recording with the values and times exports lose first, exported to every file
// format and read back by outside readers only (scipy.io.loadmat, Python's csv, gpxpy, and the
// independent key and TDMS readers): every value bit-equal, every time exact to the format's
// resolution, no sample the recording does not hold, texts carried where the format has texts.

#include "export_edges_recording.h"

#include "qz/qzData/qzDataFilerGPX.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/qzFamosDat.h"

#include "base/qzFormatSettings.h"
#include "base/qzLog.h"
#include "support/testutil.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own fixture object, and so a fresh directory with a newly written recording
// and expectations. The directory and the exports in it go away with the object.
class ExportEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running on paths that do not exist.
        ASSERT_TRUE(dir.isValid());
        recording = dir.filePath(QStringLiteral("Aufnahme.ylf"));
        qztest::writeFile(recording, edges::bytes());
        expectations = dir.filePath(QStringLiteral("expected.json"));
        qztest::writeFile(expectations, edges::expectations());
    }

    // Runs the check of export_check.py; its faults become the failure message.
    void check(const char* format, const QString& file, const QString& reader = {})
    {
        const QString script = QString::fromUtf8(
            qztest::readFile(qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/export/export_check.py"))));
        // The script receives the format, the expectations, the exported file and, for some
        // formats, the path of a reader module, in this order.
        QStringList args { QLatin1String(format), expectations, file };
        if (!reader.isEmpty())
            args << reader;
        QByteArray out, err;
        // Exit code 0 means that the file passed. Otherwise both output streams go into the
        // message, since the cause can be in either.
        EXPECT_EQ(qztest::runPython(script, args, &out, {}, &err), 0) << format << ":\n"
                                                                      << out.toStdString() << err.toStdString();
    }

    static QString fixture(const char* name)
    {
        return qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/export/") + QLatin1String(name));
    }

    // EXPECT is used because ASSERT cannot return from a function with a result. A failed load is
    // therefore reported, but the caller still gets the filer and goes on.
    std::unique_ptr<TqzDataFilerYlf4> load()
    {
        auto f = std::make_unique<TqzDataFilerYlf4>(recording);
        EXPECT_TRUE(f->Load());
        return f;
    }

    QTemporaryDir dir;
    QString recording;
    QString expectations;
};

TEST_F(ExportEdges, TheRecordingReadsAsGenerated)
{
    auto f = load();
    // A missing channel or one of another type gives -1, which none of the expected values equals,
    // so the comparison fails instead of a null pointer being used.
    auto y = [&](const char* name, int i) {
        auto* c = qobject_cast<TqzChannelTuple*>(f->ChannelsByName(QLatin1String(name)));
        return c ? c->GetValueY(i) : -1;
    };
    // Read as int32 this counter would be -1640531535.
    EXPECT_EQ(y("counter", 0), 2654435761.0);
    EXPECT_EQ(y("signed", 0), -2000000100.0);
    // 5e-324 is the literal for the smallest denormal, sample 2 of the channel.
    EXPECT_EQ(y("edges", 2), 5e-324);
    EXPECT_EQ(f->ChannelsByName(QStringLiteral("resistance"))->YUnit(), QStringLiteral("Ω"));
    // The first sample of edges lies exactly at T0, so the trigger time must keep all its
    // nanoseconds.
    EXPECT_EQ(f->ChannelsByName(QStringLiteral("edges"))->TriggerTimeNs(), edges::T0);
    EXPECT_TRUE(qobject_cast<TqzChannelStrings*>(f->ChannelsByName(QStringLiteral("text"))));
    // No channel of this name is in the specs; it exists only if loading splits the gps channel.
    EXPECT_TRUE(f->ChannelsByName(QStringLiteral("gps_altitude")));
}

TEST_F(ExportEdges, MatlabHoldsDoublesAndExactTimesAndLeavesTheTextOut)
{
    TqzDataParameter p;
    p.SetYlfFilePath(recording);
    QString error;
    ASSERT_TRUE(TqzDataUtils::YlfToMat4(&p, error)) << error.toStdString();
    check("mat", p.DestFilePath());
}

TEST_F(ExportEdges, CsvHoldsEveryValueAndTextAndInventsNoRow)
{
    // The list holds one entry, so the export runs once, with the invariant settings in place
    // before it starts.
    for (const qz::FormatSettings& fs : { qz::FormatSettings::invariant() }) {
        qz::ScopedFormatSettings scoped(fs);
        TqzDataExportCSVParameter p;
        p.SetYlfFilePath(recording);
        QString error;
        ASSERT_TRUE(TqzDataUtils::YlfToCSV(&p, error)) << error.toStdString();
        check("csv", p.DestFilePath());
    }
}

TEST_F(ExportEdges, ImcRawFilesHoldTheFractionalStartAndASpelledOutUnit)
{
    TqzDataExportImcFamosParameter p;
    p.SetYlfFilePath(recording);
    QString error;
    ASSERT_TRUE(TqzDataUtils::YlfToimcRaw(&p, error)) << error.toStdString();
    // This export can produce several files, so their paths travel as one argument, separated by
    // line feeds.
    check("raw", p.ExportedFiles().join(QLatin1Char('\n')), fixture("imc_keys.py"));
}

TEST_F(ExportEdges, FamosDatHoldsTheFractionalStartAndASpelledOutUnit)
{
    auto f = load();
    // The list holds plain pointers obtained from f, which stays alive to the end of the test.
    std::vector<const TqzChannelBase*> list;
    for (int i = 0; i < f->Count(); ++i)
        list.push_back(f->Channels(i));
    const QString path = dir.filePath(QStringLiteral("all.dat"));
    QStringList lines;
    // The listener is created after load(), so messages from loading cannot enter the count below.
    // It appends to lines by reference, and lines is declared first so that it outlives the
    // listener.
    TqzLoggerListener listener;
    listener.OnAddLogMessageLevel = [&](const QString& s, TqzLogMessageLevel) { lines << s; };
    qz::SaveFamosDat(list, path);
    check("dat", path, fixture("dat_keys.py"));
    // The text channel is left out, and one line says so.
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("ausgelassen: text"))) << lines[0].toStdString();
}

TEST_F(ExportEdges, TdmsHoldsTheNanosecondStartsAndTheTexts)
{
    TqzDataParameter p;
    p.SetYlfFilePath(recording);
    QString error;
    ASSERT_TRUE(TqzDataUtils::YlfToTDMS(&p, error)) << error.toStdString();
    // This reader lies in the shared support folder, so the path is built without fixture(), which
    // prepends the export folder.
    check("tdms", p.DestFilePath(), qztest::fixturePath(QStringLiteral("support/tdms_reader.py")));
}

TEST_F(ExportEdges, GpxHoldsTheTrackToItsResolution)
{
    auto f = load();
    TqzDataFilerGPX gpx(dir.filePath(QStringLiteral("track.gpx")));
    // A missing latitude or longitude arrives as null and makes Save() throw. A null height is
    // accepted and means a track without elevations.
    gpx.SetSignalLatitude(qobject_cast<TqzChannelTuple*>(f->ChannelsByName(QStringLiteral("gps_latitude"))));
    gpx.SetSignalLongitude(qobject_cast<TqzChannelTuple*>(f->ChannelsByName(QStringLiteral("gps_longitude"))));
    gpx.SetSignalHeight(qobject_cast<TqzChannelTuple*>(f->ChannelsByName(QStringLiteral("gps_altitude"))));
    ASSERT_TRUE(gpx.Save());
    check("gpx", gpx.Filename());
}

} // namespace
