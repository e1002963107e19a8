// The simple and the Grafana CSV readers: fields, numbers, blank lines, headers, separators and
// errors with their line.

#include "programs/pellquin/core/qzDataFilerSimpleCSV.h"

#include "qz/qzData/qzChannels.h"
#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using pellquin::ParseCsvNumber;
using pellquin::SplitCsvLine;

// "name: x=y x=y ..." per channel, in file order.
QStringList describe(const TqzDataFiler& f)
{
    QStringList out;
    for (int i = 0; i < f.Count(); ++i) {
        const auto* ch = qobject_cast<const TqzChannelXY*>(f.Channels(i));
        QString line = ch->Name() + QLatin1Char(':');
        // A channel without values gives just "A:". The numbers go through QString::arg, so 0.5
        // prints as "0.5" and 1.0 as "1", which is why the expected texts in the tables carry no
        // trailing zeros.
        for (int64_t k = 0; k < ch->Count(); ++k)
            line += QStringLiteral(" %1=%2").arg(ch->GetValueX(k)).arg(ch->GetValueY(k));
        out << line;
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty directory of its
// own and file numbers from 0.
class CsvReaders : public ::testing::Test {
protected:
    // Writes the bytes unchanged, so a case controls its line ends and encoding, and returns the
    // path. The running number (f0.csv, f1.csv) keeps the cases of one test from overwriting each
    // other.
    QString file(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.csv").arg(m_n++));
        qztest::writeFile(path, content);
        return path;
    }
    // Removed with its files when the fixture goes.
    QTemporaryDir m_dir;
    int m_n = 0;
};

// Blanks around an unquoted field are dropped, those inside it stay. Quotes protect a separator,
// and a doubled quote inside them stands for one. An empty field keeps its place, even at the end
// ("a;" gives two fields), while a blank line gives no field at all rather than one empty one.
TEST(CsvSplit, FieldsTable)
{
    const struct {
        const char* line;
        char sep;
        QStringList fields;
    } cases[] = {
        { "Zeit;A;B", ';', { "Zeit", "A", "B" } },
        { "  0,5 ; 1 ;2  ", ';', { "0,5", "1", "2" } },
        { "Zeit;A;;B", ';', { "Zeit", "A", "", "B" } },
        { "a;", ';', { "a", "" } },
        { "Zeit;Kanal 1", ';', { "Zeit", "Kanal 1" } },
        { "\"Kanal 1\";\"a;b\";\"say \"\"hi\"\"\"", ';', { "Kanal 1", "a;b", "say \"hi\"" } },
        { "\"A\",\"2024-01-31 12:00:00\",1.5", ',', { "A", "2024-01-31 12:00:00", "1.5" } },
        { "", ';', {} },
        { " \t ", ';', {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCsvLine(QString::fromUtf8(c.line), QLatin1Char(c.sep)), c.fields) << c.line;
}

TEST(CsvSplit, NumbersTable)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        { "0,5", true, 0.5 },
        { " 1.25 ", true, 1.25 },
        { "-3", true, -3 },
        { "+4", true, 4 },
        { "1e3", true, 1000 },
        { ".5", true, 0.5 },
        { "", false, 0 },
        { "x", false, 0 },
        { "1.2.3", false, 0 },
        { "inf", false, 0 },
        { "nan", false, 0 },
        { "-", false, 0 },
        { "1 2", false, 0 },
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(ParseCsvNumber(QString::fromUtf8(c.text), v), c.ok) << c.text;
        // After a refusal the content of v is left open; the table's 0 is only a filler there.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// The first column is the time and gives the x values; each named column after it becomes a
// channel. In "Zeit;A;;B" with the row "0;1;9;2" the 9 belongs to no channel and B still gets 2,
// so values go by column position, not by channel index.
TEST_F(CsvReaders, SimpleTable)
{
    const struct {
        const char* name;
        // Some literals are split after a hex escape because C++ would otherwise read the
        // following "C" as one more hex digit.
        QByteArray content;
        QStringList channels;
    } cases[] = {
        { "two channels, comma decimals", "Zeit;A;B\r\n0,5;1;2\r\n1;3;4\r\n", { "A: 0.5=1 1=3", "B: 0.5=2 1=4" } },
        { "an unnamed column is no channel and B keeps its own column", "Zeit;A;;B\n0;1;9;2\n",
            { "A: 0=1", "B: 0=2" } },
        { "blank lines are skipped", "\n\nZeit;A\n\n0;1\n   \n1;2\n\n", { "A: 0=1 1=2" } },
        { "headers with blanks stay one channel", "Zeit;Kanal 1;\"Kanal 2\"\n0;1;2\n",
            { "Kanal 1: 0=1", "Kanal 2: 0=2" } },
        { "a short row adds nothing to the missing columns", "Zeit;A;B\n0;1\n1;;5\n", { "A: 0=1", "B: 1=5" } },
        { "Windows code page",
            "Zeit;Temperatur \xB0"
            "C\n0;20\n",
            { "Temperatur °C: 0=20" } },
        { "UTF-8 with byte order mark",
            "\xEF\xBB\xBFZeit;Temperatur \xC2\xB0"
            "C\n0;20\n",
            { "Temperatur °C: 0=20" } },
    };
    for (const auto& c : cases) {
        TqzDataFilerSimpleCSV reader(file(c.content));
        EXPECT_TRUE(reader.Load()) << c.name;
        EXPECT_EQ(describe(reader), c.channels) << c.name;
    }

    TqzDataFilerSimpleCSV reader(file("Zeit;A\n0;1\n"));
    ASSERT_TRUE(reader.Load());
    auto* ch = qobject_cast<TqzChannelXY*>(reader.Channels(0));
    EXPECT_EQ(ch->xUnit(), QStringLiteral("s"));
    EXPECT_TRUE(ch->YUnit().isEmpty());
    // Only a lower bound, since the value differs from run to run.
    EXPECT_GT(ch->TriggerTime(), 40000.0) << "the load time";
}

TEST_F(CsvReaders, SimpleFailures)
{
    // A missing file and a file without a header make Load return false; a bad value throws
    // instead.
    EXPECT_FALSE(TqzDataFilerSimpleCSV(m_dir.filePath(QStringLiteral("missing.csv"))).Load());
    EXPECT_FALSE(TqzDataFilerSimpleCSV(file("\n  \n")).Load()) << "no header";

    const struct {
        const char* name;
        QByteArray content;
        const char* message;
        // What was read before the error stays in the reader. In "1;3;x" column A already has its
        // 3 when column 3 fails, so A keeps two values and B one.
        QStringList kept;
    } cases[] = {
        { "value", "Zeit;A;B\n0;1;2\n1;3;x\n", "Zeile 3, Spalte 3: 'x' ist kein gültiger Gleitkommawert",
            { "A: 0=1 1=3", "B: 0=2" } },
        { "time", "Zeit;A\n0;1\n\nzwei;3\n", "Zeile 4, Spalte 1: 'zwei' ist kein gültiger Gleitkommawert",
            { "A: 0=1" } },
    };
    for (const auto& c : cases) {
        TqzDataFilerSimpleCSV reader(file(c.content));
        try {
            reader.Load();
            // ADD_FAILURE records the failure without leaving the test, so the channels are still
            // compared.
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const qz::EConvertError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
        }
        EXPECT_EQ(describe(reader), c.kept) << c.name;
    }

    // No column after the time (another separator, or the time alone): refused with the reason.
    for (const QByteArray& content : { QByteArray("Zeit,Speed\n0,1\n"), QByteArray("Zeit;\n0;\n") }) {
        // Kept in a variable because the expected message names the file.
        const QString path = file(content);
        TqzDataFilerSimpleCSV reader(path);
        try {
            reader.Load();
            ADD_FAILURE() << content.constData() << ": loaded";
        } catch (const qz::EConvertError& e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("Die Datei %1 enthält keine Signalspalte: die erste Zeile nennt die Zeit und die "
                               "Signale, getrennt durch \";\".")
                    .arg(path));
        }
        EXPECT_EQ(reader.Count(), 0);
    }
}

// Rows are sorted into channels by the series name, ignoring case: "b" goes to B, whose spelling
// came first. Times become seconds since the channel's own first row, so B, starting at 12:00:01,
// gets 3 for 12:00:04. Date and time may be joined by "T" or a blank.
TEST_F(CsvReaders, GrafanaTable)
{
    const struct {
        const char* name;
        QByteArray content;
        QStringList channels;
    } cases[] = {
        { "three series interleaved, each from its own first time",
            "sep=;\nSeries;Time;Value\nA;2024-01-31T12:00:00;1\nB;2024-01-31T12:00:01;5\n"
            "A;2024-01-31T12:00:02;2\nC;2024-01-31 12:00:03;7\nb;2024-01-31T12:00:04;6\n",
            { "A: 0=1 2=2", "B: 0=5 3=6", "C: 0=7" } },
        { "the declared separator is used", "sep=,\n\"Series\",\"Time\",\"Value\"\n\"A\",\"2024-01-31 12:00:00\",1.5\n",
            { "A: 0=1.5" } },
        { "other field counts and blank lines are skipped",
            "sep=;\nSeries;Time;Value\n\nA;2024-01-31T12:00:00;1;extra\nA;2024-01-31T12:00:01\n"
            "A;2024-01-31T12:00:02;3\n;;\n",
            { "A: 0=3" } },
    };
    for (const auto& c : cases) {
        TqzDataFilerMixedCSVGrafana reader(file(c.content));
        EXPECT_TRUE(reader.Load()) << c.name;
        EXPECT_EQ(describe(reader), c.channels) << c.name;
    }
}

TEST_F(CsvReaders, GrafanaFailures)
{
    EXPECT_FALSE(TqzDataFilerMixedCSVGrafana(m_dir.filePath(QStringLiteral("missing.csv"))).Load());
    const struct {
        const char* name;
        QByteArray content;
        const char* message;
        // A series whose very first value is unreadable leaves no channel behind, not even an
        // empty one.
        QStringList kept;
    } cases[] = {
        { "no separator line", "Series;Time;Value\nA;2024-01-31T12:00:00;1\n", "Kein Grafana-CSV Format", {} },
        { "empty file", "", "Kein Grafana-CSV Format", {} },
        { "unreadable time", "sep=;\nSeries;Time;Value\nA;2024-01-31T12:00:00;1\nA;gestern;2\n",
            "Zeile 4: 'gestern' ist keine gültige Zeit", { "A: 0=1" } },
        { "value", "sep=;\nS;T;V\nA;2024-01-31T12:00:00;eins\n",
            "Zeile 3, Spalte 3: 'eins' ist kein gültiger Gleitkommawert", {} },
    };
    for (const auto& c : cases) {
        TqzDataFilerMixedCSVGrafana reader(file(c.content));
        try {
            reader.Load();
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const qz::EConvertError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
        }
        EXPECT_EQ(describe(reader), c.kept) << c.name;
    }
}

} // namespace
