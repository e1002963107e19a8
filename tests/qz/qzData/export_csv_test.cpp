// The CSV writer: golden files in the C and German locale, Python's csv module reading them, the
// layout rules (sorting, no invented rows, empty and text channels, quoting), and failures that must not
// report success. Also the fast number text against the formatting service.

#include "qz/qzData/qzDataFilerCSV.h"
#include "qz/qzData/qzExportCommon.h"

#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "export_testutil.h"
#include "platform/os/qzTextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace exporttest;

// A, b, c and d in the file (added as b, d, c, A): an equidistant channel starting at midnight,
// XY channels of 3 and 5 samples (one with a comment that needs quoting), and a text channel.
std::unique_ptr<TqzDataFilerCSV> fourChannels(const QString& path)
{
    auto f = std::make_unique<TqzDataFilerCSV>(path);
    f->Add(xy(QStringLiteral("b"), { 0, 0.5, 1.25 }, { 1.5, -2, 1e-5 }));
    auto strings = qz::createVariable<TqzChannelStrings>();
    strings->SetName(QStringLiteral("d"));
    strings->SetTriggerTime(afternoon());
    // The delimiter and the quote character in one text: the cell must be enclosed in quotes and
    // its inner quotes doubled, or the row would fall into extra cells.
    strings->AppendString(0.5, QStringLiteral("Ventil; \"auf\""));
    strings->AppendString(2.25, QStringLiteral("zu"));
    f->Add(std::move(strings));
    auto c = xy(QStringLiteral("c"), { 0.001, 1, 2, 3, 4 }, { 10, 20, 30, 40, 1.5e20 });
    c->SetComment(QStringLiteral("Prüf;stand \"3\""));
    c->SetYUnit(QStringLiteral("°C"));
    // An offset makes the stored x differ from the shifted one: the last sample must appear in the
    // file as 4, not 4.5. Settings come before Add, which takes the channel over.
    c->SetxOffset(0.5);
    f->Add(std::move(c));
    auto a = equidistant(QStringLiteral("A"), 0.1, { 10, 20.25, -0.75 }, midnight());
    a->SetxOffset(2);
    f->Add(std::move(a));
    return f;
}

// For saves that must succeed. EXPECT is used because ASSERT cannot leave a function that returns
// a value, so after a failed save the read still takes place.
QByteArray saveBytes(TqzDataFilerCSV& f)
{
    EXPECT_TRUE(f.Save());
    return qztest::readFile(f.Filename());
}

TEST(ExportCsv, GoldenFiles)
{
    struct Case {
        const char* golden;
        bool german;
        bool absolute;
        TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType type;
    };
    const Case cases[] = {
        { "csv-c.csv", false, false, TqzDataFilerCSV::tftSystem },
        { "csv-c-user.csv", false, true, TqzDataFilerCSV::tftUser },
        { "csv-de.csv", true, false, TqzDataFilerCSV::tftSystem },
        { "csv-de-datetime.csv", true, true, TqzDataFilerCSV::tftDateTime },
        { "csv-de-system.csv", true, true, TqzDataFilerCSV::tftSystem },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // The settings hold for one pass of the loop and must be in force when Save formats the
        // numbers; the next case starts from its own.
        qz::ScopedFormatSettings fs(c.german ? qz::FormatSettings::german() : qz::FormatSettings::invariant());
        auto f = fourChannels(dir.filePath(QString::fromLatin1(c.golden)));
        f->SetTimestampAsAbsolutTime(c.absolute);
        f->SetAbsTimeFormatType(c.type);
        expectGolden(saveBytes(*f), QString::fromLatin1(c.golden));
        // The size is asserted first because index 1 is read next. b was added first, yet stands
        // second after the save: the list has the column order, with A in front.
        ASSERT_EQ(f->ChnList().size(), 4u);
        EXPECT_EQ(f->ChnList()[1]->Name(), QStringLiteral("b"));
    }
}

TEST(ExportCsv, PythonCsvReadsHeaderAndValues)
{
    QTemporaryDir dir;
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    auto f = fourChannels(dir.filePath(QStringLiteral("four.csv")));
    ASSERT_TRUE(f->Save());
    // newline='' leaves the line ends to the csv module, which needs them to tell a row end from a
    // break inside a quoted cell. The texts of these channels fit into cp1252, so the file must
    // decode with it.
    const QString script = QStringLiteral(R"(
import csv, sys, json
with open(sys.argv[1], newline='', encoding='cp1252') as fh:
    rows = list(csv.reader(fh, delimiter=';'))
print(json.dumps(rows))
)");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, { f->Filename() }, &out), 0);
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    // Eight header rows, then as many data rows as the longest channel has samples: 5, from c.
    ASSERT_EQ(rows.size(), 8 + 5);
    // Column 0 holds the label. Channel i, counted from 0 in file order, has its x in column 1 +
    // 2i and its y in 2 + 2i: A in 1 and 2, b in 3 and 4, c in 5 and 6, d in 7 and 8. The
    // delimiter at the row end adds an empty cell 9, so a full row has 10.
    auto cells = [&](int r) {
        QStringList l;
        for (const QJsonValue& v : rows[r].toArray())
            l << v.toString();
        return l;
    };
    EXPECT_EQ(cells(0), QStringList({ "Name:", "time", "A", "time", "b", "time", "c", "time", "d", "" }));
    EXPECT_EQ(cells(1).mid(0, 9), QStringList({ "Channel-Typ:", "Equidistant", "", "XY", "", "XY", "", "Text", "" }));
    EXPECT_EQ(cells(2)[5], QStringLiteral("Prüf;stand \"3\"")); // one cell, quoted
    EXPECT_EQ(cells(3)[6], QStringLiteral("°C"));
    // The blank line between the header and the column titles has no delimiters, and the csv
    // module gives it as an empty row.
    EXPECT_EQ(cells(6), QStringList());
    EXPECT_EQ(cells(7),
        QStringList({ "", "X-Values", "Y-Values", "X-Values", "Y-Values", "X-Values", "Y-Values", "X-Values",
            "Y-Values", "" }));
    // Every data row has the same number of cells.
    for (int r = 8; r < 13; ++r)
        EXPECT_EQ(cells(r).size(), 10) << r;
    // The texts with their times, one cell each.
    EXPECT_EQ(cells(8).mid(7, 2), QStringList({ "0.5", "Ventil; \"auf\"" }));
    EXPECT_EQ(cells(9).mid(7, 2), QStringList({ "2.25", "zu" }));
    EXPECT_EQ(cells(10).mid(7, 2), QStringList({ "", "" }));
    // Row 10 is the third data row, the last one in which A and b still have a sample.
    EXPECT_EQ(cells(10)[2].toDouble(), -0.75);
    const QStringList last = cells(12);
    // A has ended after three samples: no invented x or repeated y.
    EXPECT_EQ(last.mid(1, 2), QStringList({ "", "" }));
    EXPECT_EQ(last[3], QString()); // b has ended
    EXPECT_EQ(last[5].toDouble(), 4.0); // stored x of c, without xOffset
    EXPECT_EQ(last[6].toDouble(), 1.5e20);
    EXPECT_EQ(cells(9)[4].toDouble(), -2.0);
}

// The extremes of the double range read back exactly, and a unit that Windows-1252 cannot hold
// makes the file UTF-8 with a byte order mark; plain files stay Windows-1252 without one.
TEST(ExportCsv, ExtremeValuesAndTextBeyondWindows1252ReadBackWithPython)
{
    QTemporaryDir dir;
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    const double max = std::numeric_limits<double>::max();
    // With 15 digits the largest double becomes 1.79769313486232E308, which is beyond the range
    // and reads back as infinity. The last value rounds to the same text, so it needs its further
    // digits too, although it is not the maximum itself.
    const std::vector<double> values
        = { max, -max, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
              4.9406564584124654e-324 * 12345, std::numeric_limits<double>::min(), 1.7976931348623155e308 };
    std::vector<double> x(values.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<double>(i);
    TqzDataFilerCSV f(dir.filePath(QStringLiteral("extreme.csv")));
    auto ohm = xy(QStringLiteral("R"), x, values);
    ohm->SetYUnit(QStringLiteral("Ω"));
    // These characters would fit into Windows-1252, but the Ω in the unit decides for the whole
    // file, so they must be written as UTF-8 as well.
    ohm->SetComment(QStringLiteral("Widerstand über 20 °C"));
    f.Add(std::move(ohm));
    const QByteArray bytes = saveBytes(f);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte order mark";
    EXPECT_TRUE(bytes.contains(";1.7976931348623157E308;")) << bytes.toStdString();
    // utf-8-sig drops the byte order mark, which would otherwise stick to the first cell. The
    // comment is in the x column of the channel and the unit in its y column. repr gives enough
    // digits to restore a double exactly, so the trip through JSON loses nothing.
    const QString script = QStringLiteral(R"(
import csv, sys, json
with open(sys.argv[1], newline='', encoding='utf-8-sig') as fh:
    rows = list(csv.reader(fh, delimiter=';'))
print(json.dumps({'unit': rows[3][2], 'comment': rows[2][1], 'y': [repr(float(r[2])) for r in rows[8:]]}))
)");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, { f.Filename() }, &out), 0);
    const QJsonObject got = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(got.value(QStringLiteral("unit")).toString(), QStringLiteral("Ω"));
    EXPECT_EQ(got.value(QStringLiteral("comment")).toString(), QStringLiteral("Widerstand über 20 °C"));
    const QJsonArray y = got.value(QStringLiteral("y")).toArray();
    ASSERT_EQ(y.size(), static_cast<qsizetype>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        const double back = y[static_cast<qsizetype>(i)].toString().toDouble();
        EXPECT_FALSE(std::isinf(back)) << i;
        // 2.2250738585072014E-308 is written as 2.2250738585072E-308, a relative error below
        // 1e-15. The denormals carry so few significant bits that 15 digits identify them.
        if (i == 5) // the smallest normal double: 15 digits, as every other value
            EXPECT_NEAR(back / values[i], 1.0, 1e-14) << i;
        else // the largest doubles and the denormals read back as they were
            EXPECT_EQ(back, values[i]) << i << ": " << y[static_cast<qsizetype>(i)].toString().toStdString();
    }

    TqzDataFilerCSV plain(dir.filePath(QStringLiteral("plain.csv")));
    auto c = xy(QStringLiteral("t"), { 0 }, { 1 });
    c->SetYUnit(QStringLiteral("°C"));
    plain.Add(std::move(c));
    const QByteArray plainBytes = saveBytes(plain);
    EXPECT_FALSE(plainBytes.startsWith("\xEF\xBB\xBF"));
    // The literal is split because a hex escape takes every hex digit that follows: "\xB0C" would
    // be read as one escape, not as the degree sign and a C.
    EXPECT_TRUE(plainBytes.contains(";\xB0"
                                    "C;"))
        << "Windows-1252";
}

TEST(ExportCsv, EdgeLayouts)
{
    QTemporaryDir dir;
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    // Without channels the eight header lines remain, with one delimiter after each label, and no
    // data row follows.
    const QByteArray emptyFile = "Name:;\r\nChannel-Typ:;\r\nComment:;\r\nUnit:;\r\nStart-Timestamp:;\r\n"
                                 "Last-Timestamp:;\r\n\r\n;\r\n";
    TqzDataFilerCSV none(dir.filePath(QStringLiteral("none.csv")));
    EXPECT_EQ(saveBytes(none), emptyFile);

    TqzDataFilerCSV others(dir.filePath(QStringLiteral("others.csv")));
    auto s = qz::createVariable<TqzChannelStrings>();
    s->SetName(QStringLiteral("t"));
    others.Add(std::move(s));
    const QByteArray bytes = saveBytes(others);
    EXPECT_TRUE(bytes.endsWith(";;\r\n\r\n;X-Values;Y-Values;\r\n")) << bytes.toStdString(); // no data rows

    // An equidistant channel without values: its cells stay empty.
    TqzDataFilerCSV empty(dir.filePath(QStringLiteral("empty.csv")));
    empty.Add(equidistant(QStringLiteral("e"), 1, {}));
    empty.Add(xy(QStringLiteral("f"), { 0, 1 }, { 5, 6 }));
    // e adds no rows of its own, so f sets the number to two. Its two cells stay empty in each
    // row, which keeps 0;5 and 1;6 under the titles of f.
    EXPECT_TRUE(saveBytes(empty).endsWith(";;;0;5;\r\n;;;1;6;\r\n"));
}

TEST(ExportCsv, FailuresAreNotReportedAsSuccess)
{
    QTemporaryDir dir;
    TqzDataFilerCSV missingFolder(dir.filePath(QStringLiteral("no/such/folder/x.csv")));
    missingFolder.Add(xy(QStringLiteral("a"), { 0 }, { 1 }));
    QString logged;
    missingFolder.SetOnLogOutput([&](const QString& t) { logged = t; });
    EXPECT_FALSE(missingFolder.Save());
    // The return value alone would not tell the user why, so a failed save must also send a text
    // to the log handler.
    EXPECT_FALSE(logged.isEmpty());

    // A target that cannot be replaced stays as it was.
    const QString folderTarget = dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    TqzDataFilerCSV onFolder(folderTarget);
    onFolder.Add(xy(QStringLiteral("a"), { 0 }, { 1 }));
    EXPECT_FALSE(onFolder.Save());
    EXPECT_TRUE(QFileInfo(folderTarget).isDir());
    // The failed replacement must not leave a temporary file in the folder either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());

    TqzDataFilerCSV reader(dir.filePath(QStringLiteral("missing.csv")));
    // A missing file raises, while an existing one, below, makes Load return false with a message.
    // Callers have to handle both.
    EXPECT_THROW(reader.Load(), qz::EFileError);

    // The format is only written: a load of an existing file reads nothing and says so.
    const QString existing = dir.filePath(QStringLiteral("existing.csv"));
    qztest::writeFile(existing, "Name:;time;a;\r\n");
    TqzDataFilerCSV csvReader(existing);
    csvReader.SetOnLogOutput([&](const QString& t) { logged = t; });
    EXPECT_FALSE(csvReader.Load());
    EXPECT_EQ(csvReader.Count(), 0);
    // The variable still holds the text of the failed save above, so the exact comparison also
    // shows that a new message arrived.
    EXPECT_EQ(logged,
        QStringLiteral("Die Datei %1 kann nicht gelesen werden: CSV-Dateien werden nur geschrieben.").arg(existing));
}

TEST(ExportCsv, ManyRowsAreWrittenInOrder)
{
    // More rows than one formatting block, so the blocks of several threads meet in the file.
    QTemporaryDir dir;
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    std::vector<double> y(50000);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<double>(i);
    TqzDataFilerCSV f(dir.filePath(QStringLiteral("many.csv")));
    f.Add(equidistant(QStringLiteral("n"), 1, y));
    const QList<QByteArray> lines = saveBytes(f).split('\n');
    // Splitting at the line feed gives 8 header lines, 50000 rows and an empty piece after the
    // last line end. The carriage return stays at the end of each piece, hence the \r in the
    // expected row.
    ASSERT_EQ(lines.size(), 8 + 50000 + 1);
    // x and y both equal the row index, so a row in the wrong place gives itself away. The step
    // samples 51 rows, from 0 to 49850, without falling on round positions.
    for (int i = 0; i < 50000; i += 997)
        EXPECT_EQ(lines[8 + i], QByteArray(";%1;%1;\r").replace("%1", QByteArray::number(i))) << i;
}

TEST(ExportText, NumbersMatchTheFormattingService)
{
    // Chosen around the points where the text changes shape: rounded to 15 digits,
    // 999999999999999.4 keeps 15 places before the point, while 999999999999999.6 becomes
    // 1000000000000000 with 16.
    std::vector<double> values = { 0.0, -0.0, 1, -1, 0.1, 1e-5, 1.5e20, 123456789012345.0, 1234567890123456.0,
        999999999999999.4, 999999999999999.6, 0.0001, 0.001, 0.00099999999999999, 1e15, 1e16, 1e-4, 9.5e-5,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), 4.9406564584124654e-324 * 12345, 2.5, 0.3, 1.0 / 3, 2.0 / 3,
        static_cast<double>(0.1f), static_cast<double>(1.7f), 45322.524259259, NAN, INFINITY, -INFINITY };
    // The fixed seed repeats the same values in every run, so a reported mismatch can be found
    // again.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> uniform(-1000, 1000);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(uniform(rng));
        // A float widened to double has a long decimal tail: 0.1f becomes 0.100000001490116. The
        // raw bits in the next line reach every exponent, including denormals, infinities and NaN,
        // and the rounded values stand for short decimals.
        values.push_back(static_cast<double>(static_cast<float>(uniform(rng))));
        values.push_back(std::bit_cast<double>(rng()));
        values.push_back(std::round(uniform(rng) * 1000) / 1000);
    }
    for (const qz::FormatSettings& fs : { qz::FormatSettings::invariant(), qz::FormatSettings::german() }) {
        // appendFloat writes bytes, so it gets the separator already encoded; the result is
        // therefore compared as Latin-1.
        const std::string sep = qz::toWindows1252(QString(fs.DecimalSeparator)).toStdString();
        int failures = 0;
        for (double v : values) {
            std::string s;
            qz::exporttext::appendFloat(s, v, sep);
            // Only a value that 15 digits would push past the double range gets more.
            QString expected = qz::FloatToStr(v, fs);
            double back = 0;
            // The expected text is parsed back: if that fails or gives infinity, the exact form is
            // what the writer must produce. Infinities and NaN in the input skip this, since they
            // have no digits to extend.
            if (std::isfinite(v) && (!qz::TryStrToFloat(expected, back, fs) || std::isinf(back)))
                expected = qz::FloatToStrExact(v, fs);
            // Mismatches are counted for each locale and the first nine are printed, so a general
            // fault does not flood the log with 80000 lines.
            if (QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())) != expected && ++failures < 10)
                ADD_FAILURE() << std::hexfloat << v << ": " << s << " != " << expected.toStdString();
        }
    }
}

TEST(ExportText, QuoteCell)
{
    const QChar sep = QLatin1Char(';');
    EXPECT_EQ(qz::exporttext::quoteCell(QStringLiteral("plain text"), sep), QStringLiteral("plain text"));
    EXPECT_EQ(qz::exporttext::quoteCell(QStringLiteral("a;b"), sep), QStringLiteral("\"a;b\""));
    // The three quotes at the end are the doubled inner quote and the closing one.
    EXPECT_EQ(qz::exporttext::quoteCell(QStringLiteral("say \"hi\""), sep), QStringLiteral("\"say \"\"hi\"\"\""));
    // A line break stays as it is inside the quotes; it is not replaced or escaped.
    EXPECT_EQ(qz::exporttext::quoteCell(QStringLiteral("two\r\nlines"), sep), QStringLiteral("\"two\r\nlines\""));
}

} // namespace
