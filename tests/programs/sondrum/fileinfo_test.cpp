// The file information window of the file utility: its rows for a version 3 and a version 4
// recording, the Excel export read back by openpyxl, and the recording position handed to the
// desktop as a map address.

#include "programs/sondrum/lib/FormYlfInfos.h"

#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFilerZerin.h"
#include "support/testutil.h"
#include "tools/ylfgen/ylfGen.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using qz::ylfgen::Bytes;

// A version 4 recording with one XY channel of two single samples and the given info entries.
void writeV4(const QString& path, const QByteArray& infos)
{
    // The channel list has a single entry, which is why the window is later expected to count one
    // signal.
    std::vector<qz::ylfgen::ChannelSpec> ch { { QStringLiteral("dev/temp"), QStringLiteral("°C"),
        QStringLiteral("single"), QStringLiteral("double"), QStringLiteral("scalar"), 0, 1, 4 } };
    QByteArray bytes = qz::ylfgen::headerBytes(
        ch, QStringLiteral("2024-01-31T12:34:56Z"), QStringLiteral("SN-0042"), "<infos>" + infos + "</infos>");
    // Each sample is written as a block of its own: 20.5 at the start time and 21.5 at the start
    // time plus 1000000. The block count of 2 expected by the first test comes from here.
    for (int i = 0; i < 2; ++i)
        bytes += qz::ylfgen::block(
            1, Bytes().u8(0x08).i64(qz::ylfgen::DefaultStartNs + i * 1000000LL).f64(20.5 + i).bytes());
    // The file is closed when f goes out of scope at the end of the function, so it is completely
    // written before a test loads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::unique_ptr<TqzDataFilerZerinStreaming> load(const QString& path)
{
    auto reader = TqzDataFilerZerinFactory::CreateFiler(path);
    // The null check comes first, so Load() is not called without a reader. EXPECT is used because
    // a fatal assertion cannot stand in a function that returns a value. A reader whose Load()
    // failed is returned all the same, and the caller's null check does not catch that; the
    // failure is already recorded here.
    EXPECT_TRUE(reader && reader->Load()) << path.toStdString();
    return reader;
}

QStringList names(const TFrmYlfInfos& w)
{
    QStringList n;
    for (const auto& [name, value] : w.Rows())
        n << name;
    return n;
}

QString value(const TFrmYlfInfos& w, const QString& name)
{
    for (const auto& [n, v] : w.Rows())
        if (n == name)
            return v;
    return QStringLiteral("<none>");
}

// The latitude is written with a decimal point and the longitude with a comma; both must be
// understood as numbers. The third entry is plain text with an umlaut and shows that other infos
// become rows too.
const QByteArray kGps = "<info name=\"gps_latitude\" datatype=\"double\" value=\"48.137154\"/>"
                        "<info name=\"gps_longitude\" datatype=\"double\" value=\"11,576124\"/>"
                        "<info name=\"site\" datatype=\"string\" value=\"Prüfstand 3\"/>";

} // namespace

TEST(SondrumFileInfo, Version4RowsInOrderWithLoadTimes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.ylf"));
    writeV4(path, kGps);
    // The window receives only a bare pointer to this reader. The reader is declared before the
    // window and therefore destroyed after it.
    auto reader = load(path);
    ASSERT_TRUE(reader);
    auto w = qz::makeForm<TFrmYlfInfos>();
    w->SetInfoBlock(reader.get());
    // The entries of the info block stand in their file order between the fixed rows and the load
    // times. With three entries this makes 6 + 3 + 5 = 14 rows.
    EXPECT_EQ(names(*w),
        QStringList({ "Dateiname", "Ylf-Format Version", "Creator/Device-Serial", "Erstellungsdatum (UTC)",
            "Dateigröße", "Anzahl der Signale", "gps_latitude", "gps_longitude", "site", "Ladezeit Dateiheader",
            "Ladezeit Datenblock", "Gesamt-Ladezeit", "Anzahl Datenblöcke", "Datenblöcke ignoriert" }));
    EXPECT_EQ(value(*w, "Dateiname"), path);
    // Compared with what the reader itself reports, so the test does not fix the spelling of the
    // version.
    EXPECT_EQ(value(*w, "Ylf-Format Version"), reader->ZerinFormat());
    EXPECT_EQ(value(*w, "Creator/Device-Serial"), QStringLiteral("SN-0042"));
    EXPECT_EQ(value(*w, "Anzahl der Signale"), QStringLiteral("1"));
    EXPECT_EQ(value(*w, "site"), QStringLiteral("Prüfstand 3"));
    EXPECT_EQ(value(*w, "Anzahl Datenblöcke"), QStringLiteral("2"));
    EXPECT_EQ(value(*w, "Datenblöcke ignoriert"), QStringLiteral("0"));
    EXPECT_TRUE(value(*w, "Dateigröße").endsWith(QStringLiteral(" MB")));
    // The file is so small that its size rounds to zero with two decimals. Point and comma are
    // both accepted, since the separator depends on the language setting.
    EXPECT_TRUE(value(*w, "Dateigröße").contains(QRegularExpression(QStringLiteral("^0[.,]00 MB$"))));
    // Load times vary from run to run, so only their form is checked: seconds with exactly three
    // decimals.
    EXPECT_TRUE(value(*w, "Gesamt-Ladezeit").contains(QRegularExpression(QStringLiteral("^\\d+[.,]\\d{3} s$"))));
    // Only the year is looked for, which leaves the order and spelling of the date open.
    EXPECT_TRUE(value(*w, "Erstellungsdatum (UTC)").contains(QStringLiteral("2024")));
    EXPECT_TRUE(w->HasPosition());
}

TEST(SondrumFileInfo, Version3HasNoLoadTimeRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v3.ylf"));
    qz::ylfgen::Options o;
    o.shape = qz::ylfgen::Shape::Version3Packets;
    // Sets the requested size for the generated recording, 16 KiB, so the file stays small.
    o.targetBytes = 16 * 1024;
    o.channels = 2;
    qz::ylfgen::generateFile(path, o);
    auto reader = load(path);
    ASSERT_TRUE(reader);
    auto w = qz::makeForm<TFrmYlfInfos>();
    w->SetInfoBlock(reader.get());
    const QStringList n = names(*w);
    // Makes sure that the first six rows exist before they are compared. Rows after them are not
    // fixed here; they are only searched for names that belong to version 4.
    ASSERT_GE(n.size(), 6);
    EXPECT_EQ(n.mid(0, 6),
        QStringList({ "Dateiname", "Ylf-Format Version", "Creator/Device-Serial", "Erstellungsdatum (UTC)",
            "Dateigröße", "Anzahl der Signale" }));
    EXPECT_FALSE(n.contains(QStringLiteral("Gesamt-Ladezeit")));
    EXPECT_FALSE(n.contains(QStringLiteral("Anzahl Datenblöcke")));
    EXPECT_EQ(value(*w, "Creator/Device-Serial"), QStringLiteral("ylfgen"));
    EXPECT_FALSE(w->HasPosition());
}

TEST(SondrumFileInfo, ExcelExportReadByOpenpyxl)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.ylf"));
    writeV4(path, kGps);
    auto reader = load(path);
    ASSERT_TRUE(reader);
    auto w = qz::makeForm<TFrmYlfInfos>();
    w->SetInfoBlock(reader.get());
    const QString xlsx = dir.filePath(QStringLiteral("infos.xlsx"));
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    // The answer has to be queued before the click, because the export asks for the file name
    // while the click is being handled.
    prompts.answerFile(xlsx);
    w->btnExport->click();
    QByteArray out, err;
    // The script returns the sheet as a list of rows, each a list of cell values, so the cells can
    // be addressed by row and column.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import json,sys,openpyxl\n"
                                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))\n"),
                  { xlsx }, &out, {}, &err),
        0)
        << err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    const auto expected = w->Rows();
    // The sheet has one row more than the window because of the heading. The sizes must match
    // before the loop below uses them as limits.
    ASSERT_EQ(rows.size(), qsizetype(expected.size() + 1));
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Name"));
    EXPECT_EQ(rows[0].toArray()[1].toString(), QStringLiteral("Wert"));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[qsizetype(i + 1)].toArray()[0].toString(), expected[i].first);
        // toString() gives an empty string for a JSON number. The comparison therefore also
        // requires that values such as the signal count are stored in the sheet as text.
        EXPECT_EQ(rows[qsizetype(i + 1)].toArray()[1].toString(), expected[i].second);
    }
}

TEST(SondrumFileInfo, GpsPositionOpensMapOrWarns)
{
    struct Case {
        QByteArray infos;
        bool map;
    };
    // Each case is a set of info entries and whether they make up a position. The first uses the
    // entries with the mixed decimal separators.
    const Case cases[] = {
        { kGps, true },
        // Only a latitude: no position.
        { "<info name=\"gps_latitude\" datatype=\"double\" value=\"48.1\"/>", false },
        // A value of exactly -1 counts as none.
        { "<info name=\"lat_latitude\" datatype=\"double\" value=\"-1\"/>"
          "<info name=\"gps_longitude\" datatype=\"double\" value=\"11.5\"/>",
            false },
        // Keys are compared with their letter case.
        { "<info name=\"GPS_Latitude\" datatype=\"double\" value=\"48.1\"/>"
          "<info name=\"GPS_Longitude\" datatype=\"double\" value=\"11.5\"/>",
            false },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("gps.ylf"));
        // Every round writes to the same path and replaces the recording of the round before, so
        // each file is loaded only after it has been rewritten.
        writeV4(path, c.infos);
        auto reader = load(path);
        ASSERT_TRUE(reader);
        // Recorders are created anew in each round, so the counts below start at zero and refer to
        // one click only.
        qz::RecordingDesktopServices desktop;
        qz::ScopedDesktopServices scopedDesktop(desktop);
        qz::ScriptedPrompts prompts;
        qz::ScopedPrompts scoped(prompts);
        auto w = qz::makeForm<TFrmYlfInfos>();
        w->SetInfoBlock(reader.get());
        w->btnGps->click();
        if (c.map) {
            ASSERT_EQ(desktop.requests().size(), 1);
            const QUrl url(desktop.requests()[0].target);
            EXPECT_EQ(url.scheme(), QStringLiteral("https"));
            // Latitude comes first, then longitude, separated by a comma. The recorded "11,576124"
            // must appear with a decimal point here, because otherwise the address would contain
            // two commas.
            EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("query")), QStringLiteral("48.137154,11.576124"));
            EXPECT_TRUE(prompts.texts(qz::ScriptedPrompts::CallKind::Message).isEmpty());
        } else {
            // A click without a position must not open anything, and the check below expects
            // exactly one message in its place.
            EXPECT_TRUE(desktop.requests().isEmpty()) << c.infos.constData();
            EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
                QStringList({ QStringLiteral("Keine GPS-Infos gefunden!") }));
        }
    }
}
