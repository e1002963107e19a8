// Recordings that end early stay usable: a version 1 file whose last record is cut (a logger
// switched off while writing) and a version 2 file that holds channel 0xFFFF load everything before
// the stop (Load true, Partial, the notice in the log), and every conversion, the GPX export, the
// merge and the cut keep every sample, read back by the outside readers. Also the imc export of a
// recording with a text channel: the text is left out (and logged), the numbers are listed.

#include "qz/qzData/qzDataCut.h"
#include "qz/qzData/qzDataFilerGPX.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataUtils.h"
#include "tools/ylfgen/ylfGen.h"

#include "base/qzDateTime.h"
#include "base/qzFormatSettings.h"
#include "base/qzLog.h"
#include "datautils_testutil.h"
#include "support/tdms_check.h"
#include "support/testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace qz::ylfgen;

constexpr int64_t S = DefaultStartMs;
constexpr int kSamples = 6; // per channel before the stop

double latAt(int i)
{
    return 47.25 + i * 0.001;
}
double lonAt(int i)
{
    return 8.5 + i * 0.001;
}

// Version 1: latitude, longitude and speed once a second; the last record is cut in the middle.
QByteArray cutVersion1()
{
    const std::vector<LegacyChannel> ch = { { QStringLiteral("tsv_double"), QStringLiteral("gps/latitude"), 0 },
        { QStringLiteral("tsv_double"), QStringLiteral("gps/longitude"), 1 },
        { QStringLiteral("tsv_double"), QStringLiteral("speed"), 2 } };
    QByteArray data = legacyHeaderBytes(1, ch);
    for (int i = 0; i < kSamples; ++i) {
        data += Bytes().u16(0).i64(S + i * 1000).i32(0).f64(latAt(i)).bytes();
        data += Bytes().u16(1).i64(S + i * 1000).i32(0).f64(lonAt(i)).bytes();
        data += Bytes().u16(2).i64(S + i * 1000).i32(0).f64(i * 2.5).bytes();
    }
    return data + Bytes().u16(2).i64(S + kSamples * 1000).i32(0).f64(99).bytes().left(13);
}

// Version 2: the same channels; a record naming channel 0xFFFF ends the data, records after it
// are not read.
QByteArray version2WithStop()
{
    const std::vector<LegacyChannel> ch = { { QStringLiteral("double"), QStringLiteral("gps/latitude"), 0 },
        { QStringLiteral("double"), QStringLiteral("gps/longitude"), 1 },
        { QStringLiteral("double"), QStringLiteral("speed"), 2 } };
    QByteArray data = legacyHeaderBytes(2, ch);
    for (int i = 0; i < kSamples; ++i) {
        data += Bytes().u8(0x0B).u16(0).i64(S + i * 1000).f64(latAt(i)).bytes();
        data += Bytes().u8(0x0B).u16(1).i64(S + i * 1000).f64(lonAt(i)).bytes();
        data += Bytes().u8(0x0B).u16(2).i64(S + i * 1000).f64(i * 2.5).bytes();
    }
    data += Bytes().u8(0x0B).u16(0xFFFF).i64(S + kSamples * 1000).f64(0).bytes();
    return data + Bytes().u8(0x0B).u16(2).i64(S + 99000).f64(99).bytes();
}

class LogLines {
public:
    LogLines()
    {
        m_listener.OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel) { m_lines << s; };
    }
    int count(const QString& text) const
    {
        return int(std::count_if(m_lines.begin(), m_lines.end(), [&](const QString& l) { return l.contains(text); }));
    }
    QString all() const { return m_lines.join(QLatin1Char('\n')); }

private:
    TqzLoggerListener m_listener;
    QStringList m_lines;
};

QJsonValue python(const QString& script, const QStringList& args)
{
    QByteArray out, err;
    EXPECT_EQ(qztest::runPython(script, args, &out, {}, &err), 0) << err.toStdString();
    return QJsonDocument::fromJson(out).isArray() ? QJsonValue(QJsonDocument::fromJson(out).array())
                                                  : QJsonValue(QJsonDocument::fromJson(out).object());
}

QJsonArray speeds()
{
    QJsonArray a;
    for (int i = 0; i < kSamples; ++i)
        a << i * 2.5;
    return a;
}

struct Fixture {
    const char* name;
    QByteArray (*bytes)();
    const char* notice; // what the reader logs about where it stopped
};

class CutRecording : public ::testing::TestWithParam<Fixture> { };

TEST_P(CutRecording, EveryExportMergeAndCutKeepsTheSamplesBeforeTheStop)
{
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("fahrt.ylf"));
    qztest::writeFile(source, GetParam().bytes());
    LogLines log;

    std::unique_ptr<TqzDataFilerZerinStreaming> reader = TqzDataUtils::LoadYflFile(source);
    ASSERT_NE(reader, nullptr) << "a cut recording is no missing file";
    EXPECT_TRUE(reader->Partial());
    EXPECT_EQ(log.count(QString::fromUtf8(GetParam().notice)), 1) << log.all().toStdString();
    auto* lat = qobject_cast<TqzChannelXY*>(reader->ChannelsByName(QStringLiteral("latitude")));
    auto* lon = qobject_cast<TqzChannelXY*>(reader->ChannelsByName(QStringLiteral("longitude")));
    ASSERT_TRUE(lat && lon);
    ASSERT_EQ(lat->Count(), kSamples);
    ASSERT_EQ(lon->Count(), kSamples);
    QString error;

    // CSV, read by Python's csv module.
    TqzDataExportCSVParameter csv;
    csv.SetYlfFilePath(source);
    ASSERT_TRUE(TqzDataUtils::YlfToCSV(&csv, error)) << error.toStdString();
    const QJsonArray rows = python(QStringLiteral(R"(
import csv, sys, json
with open(sys.argv[1], newline='', encoding='cp1252') as fh:
    rows = list(csv.reader(fh, delimiter=';'))
names = rows[0]
col = names.index('speed')
print(json.dumps([float(r[col]) for r in rows[8:]]))
)"),
        { csv.DestFilePath() })
                                .toArray();
    EXPECT_EQ(rows, speeds());

    // MATLAB, read by scipy.
    TqzDataParameter mat;
    mat.SetYlfFilePath(source);
    ASSERT_TRUE(TqzDataUtils::YlfToMat4(&mat, error)) << error.toStdString();
    const QJsonObject vars = python(QStringLiteral(R"(
import sys, json, scipy.io
m = scipy.io.loadmat(sys.argv[1])
print(json.dumps({k: [float(x) for x in v.flatten()] for k, v in m.items() if not k.startswith('__')}))
)"),
        { mat.DestFilePath() })
                                 .toObject();
    EXPECT_EQ(vars.value(QStringLiteral("speed_y")).toArray(), speeds());
    EXPECT_EQ(vars.value(QStringLiteral("latitude_y")).toArray().size(), kSamples);

    // imc, read by the key walker.
    TqzDataExportImcFamosParameter imc;
    imc.SetYlfFilePath(source);
    ASSERT_TRUE(TqzDataUtils::YlfToimcRaw(&imc, error)) << error.toStdString();
    int numbers = 0; // every channel of numbers, the status channels of version 1 as well
    for (int c = 0; c < reader->Count(); ++c)
        numbers += qobject_cast<TqzChannelTuple*>(reader->Channels(c)) != nullptr;
    ASSERT_EQ(imc.ExportedFiles().size(), numbers);
    const QString imcKeys = QString::fromUtf8(
        qztest::readFile(qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/export/imc_keys.py"))));
    bool sawSpeed = false;
    for (const QString& f : imc.ExportedFiles()) {
        const QJsonObject keys = python(imcKeys, { f }).toObject();
        EXPECT_EQ(keys.value(QStringLiteral("y")).toArray().size(), kSamples) << f.toStdString();
        if (f.endsWith(QStringLiteral("speed.raw"))) {
            sawSpeed = true;
            EXPECT_EQ(keys.value(QStringLiteral("y")).toArray(), speeds());
        }
    }
    EXPECT_TRUE(sawSpeed);

    // TDMS, read by the independent reader.
    TqzDataParameter tdms;
    tdms.SetYlfFilePath(source);
    ASSERT_TRUE(TqzDataUtils::YlfToTDMS(&tdms, error)) << error.toStdString();
    const QJsonObject doc = qztest::readTdmsIndependently(tdms.DestFilePath());
    EXPECT_EQ(qztest::tdmsObject(doc, QStringLiteral("/'Group_1'/'speed_Y'")).value(QStringLiteral("values")).toArray(),
        speeds());

    // GPX, read by gpxpy.
    TqzDataFilerGPX gpx(dir.filePath(QStringLiteral("fahrt.gpx")));
    gpx.SetSignalLatitude(lat);
    gpx.SetSignalLongitude(lon);
    ASSERT_TRUE(gpx.Save());
    const QJsonArray points = python(QStringLiteral(R"(
import sys, json, gpxpy
g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))
print(json.dumps([[p.latitude, p.longitude] for p in g.tracks[0].segments[0].points]))
)"),
        { gpx.Filename() })
                                  .toArray();
    ASSERT_EQ(points.size(), kSamples);
    for (int i = 0; i < kSamples; ++i) {
        EXPECT_NEAR(points[i].toArray()[0].toDouble(), latAt(i), 1e-8) << i;
        EXPECT_NEAR(points[i].toArray()[1].toDouble(), lonAt(i), 1e-8) << i;
    }

    // Merge (with itself: nothing is added twice) and cut.
    const QString merged = dir.filePath(QStringLiteral("zusammen.ylf"));
    ASSERT_TRUE(TqzDataUtils::MergeYlfFiles(merged, { source, source }, nullptr, &error)) << error.toStdString();
    std::unique_ptr<TqzDataFilerZerinStreaming> back = TqzDataUtils::LoadYflFile(merged);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->Partial());
    ASSERT_NE(back->ChannelsByName(QStringLiteral("speed")), nullptr);
    EXPECT_EQ(static_cast<TqzChannelTuple*>(back->ChannelsByName(QStringLiteral("speed")))->Count(), kSamples);

    // The time of the first sample.
    const auto* first = static_cast<TqzChannelTuple*>(reader->ChannelsByName(QStringLiteral("speed")));
    const TDateTime start = first->TriggerTime() + first->GetValueX(0) / 86400;
    // From the sample at 1 s up to, not including, the one at 4 s.
    qz::CutChannelsToTimes(*reader, start + 1.0 / 86400, start + 4.0 / 86400);
    const QString cut = dir.filePath(QStringLiteral("ausschnitt.ylf"));
    TqzDataFilerYlf4 writer(cut);
    for (auto& c : reader->ExtractAll())
        writer.Add(std::move(c));
    ASSERT_TRUE(writer.Save());
    std::unique_ptr<TqzDataFilerZerinStreaming> piece = TqzDataUtils::LoadYflFile(cut);
    ASSERT_NE(piece, nullptr);
    const auto* speed = static_cast<TqzChannelTuple*>(piece->ChannelsByName(QStringLiteral("speed")));
    ASSERT_NE(speed, nullptr);
    ASSERT_EQ(speed->Count(), 3); // 1, 2 and 3 s
    EXPECT_EQ(speed->GetValueY(0), 2.5);
    EXPECT_EQ(speed->GetValueY(2), 7.5);
}

INSTANTIATE_TEST_SUITE_P(Files, CutRecording,
    ::testing::Values(Fixture { "Version1LastRecordCut", cutVersion1, "abgeschnitten" },
        Fixture { "Version2Channel0xFFFF", version2WithStop, "ungültiger Kanalindex" }),
    [](const auto& info) { return std::string(info.param.name); });

// Every channel kind into imc: the text channel is left out and named in the log, the numbers
// are written and listed.
TEST(ImcConversion, TextChannelsAreLeftOutAndTheWrittenFilesListed)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("alles.ylf"));
    {
        TqzDataFilerYlf4 w(source);
        w.Add(datatest::simple(QStringLiteral("Spannung"), { 1.5, 2.5 }, 0.5));
        w.Add(datatest::xy(QStringLiteral("Temperatur"), { { 0.25, 20 }, { 1, 21.5 } }));
        auto text = qz::createVariable<TqzChannelStrings>();
        text->SetName(QStringLiteral("Meldung"));
        text->SetTriggerTime(datatest::recordingStart());
        text->AppendString(0.5, QStringLiteral("Start"));
        w.Add(std::move(text));
        ASSERT_TRUE(w.Save());
    }
    LogLines log;
    TqzDataExportImcFamosParameter imc;
    imc.SetYlfFilePath(source);
    QString error;
    ASSERT_TRUE(TqzDataUtils::YlfToimcRaw(&imc, error)) << error.toStdString();
    ASSERT_EQ(imc.ExportedFiles().size(), 2) << imc.ExportedFiles().join(' ').toStdString();
    for (const QString& f : imc.ExportedFiles())
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Meldung")), 1) << log.all().toStdString();

    // TDMS holds texts: nothing is left out.
    TqzDataParameter tdms;
    tdms.SetYlfFilePath(source);
    ASSERT_TRUE(TqzDataUtils::YlfToTDMS(&tdms, error)) << error.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Meldung")), 1) << log.all().toStdString();

    TqzDataParameter mat;
    mat.SetYlfFilePath(source);
    ASSERT_TRUE(TqzDataUtils::YlfToMat4(&mat, error)) << error.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Meldung")), 2) << "the MATLAB export says so once";
}

} // namespace
