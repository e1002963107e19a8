// The imc FAMOS raw writer: golden files in the C and German locale, an independent key parser in
// Python checking every length and decoding the values, file names that stay inside the export
// folder, ExportedFiles against the disk, the caller's channels left unchanged, and partial
// failures reported as such.

#include "qz/qzData/qzDataFilerImcNative.h"

#include "base/qzFormatSettings.h"
#include "base/qzLog.h"
#include "export_testutil.h"
#include "qz/qzData/qzExportCommon.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

// Saves small channels into a temporary folder for each test and judges the writer from outside:
// by bytes, by folder listing, by ExportedFiles and by what a separate parser reads back. parse
// runs the Python script on one written file and hands back its JSON object, whose keys the tests
// look up, and doubles turns its value arrays into vectors for exact comparison. A script that
// fails marks the test as failed but does not stop it, so the lookups after it then run on
// whatever object the output still gave.
QJsonObject parse(const QString& path)
{
    QByteArray out;
    QByteArray err;
    const QByteArray script = qztest::readFile(fixture(QStringLiteral("imc_keys.py")));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. The script's error output goes into the failure text.
    EXPECT_EQ(qztest::runPython(QString::fromUtf8(script), { path }, &out, {}, &err), 0) << err.toStdString();
    return QJsonDocument::fromJson(out).object();
}

// A value that is no array gives an empty vector, and an element that is no number gives 0.
std::vector<double> doubles(const QJsonValue& v)
{
    std::vector<double> r;
    for (const QJsonValue& x : v.toArray())
        r.push_back(x.toDouble());
    return r;
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList r;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so only the sorted list can be compared with a fixed one.
    r.sort();
    return r;
}

TEST(ExportImc, GoldenFilesInBothLocales)
{
    QTemporaryDir dir;
    for (const qz::FormatSettings& fs : { qz::FormatSettings::invariant(), qz::FormatSettings::german() }) {
        // In force while the channels are built and saved, so a decimal comma slipping into a key
        // would differ from the golden file, which is the same for both passes.
        qz::ScopedFormatSettings scoped(fs);
        // The name given here is only the stem: each channel gets a file of its own, run_Druck.raw
        // and run_speed.raw. The second pass writes over the files of the first.
        TqzDataFilerImcNative f(dir.filePath(QStringLiteral("run.raw")));
        auto e = equidistant(QStringLiteral("Druck"), 0.001, { 1.5, -2.25 });
        e->SetComment(QStringLiteral("Öl"));
        f.Add(std::move(e));
        f.Add(xy(QStringLiteral("speed"), { 0, 0.5, 1.25 }, { 10, 20, 30 }));
        ASSERT_TRUE(f.Save());
        expectGolden(qztest::readFile(dir.filePath(QStringLiteral("run_Druck.raw"))), QStringLiteral("run_Druck.raw"));
        expectGolden(qztest::readFile(dir.filePath(QStringLiteral("run_speed.raw"))), QStringLiteral("run_speed.raw"));
    }
    // The second number of a key is the length of what follows up to the semicolon: in |NO,1,15,
    // the 15 counts "1,8,Travenor,0,", and the 8 in it counts "Travenor". The literal holds these
    // bytes even if the golden file is made anew.
    const QByteArray start = qztest::readFile(dir.filePath(QStringLiteral("run_Druck.raw"))).left(60);
    EXPECT_TRUE(start.startsWith("|CF,2,1,1;|CK,1,3,1,1;\r\n|NO,1,15,1,8,Travenor,0,;\r\n")) << start.toStdString();
}

// Characters the code page lacks are spelled out, never "?"; one without such a form is written
// as its code point, and the program log says so once.
TEST(ExportImc, UnitsBeyondTheCodePageAreSpelledOut)
{
    struct Listener {
        Listener()
        {
            // The lambda keeps a pointer to this object, so a Listener must not be copied or moved
            // while it listens.
            l.OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel) { lines << s; };
        }
        TqzLoggerListener l;
        QStringList lines;
    } log;
    // The degree sign and the C are separate literals because a hex escape takes every hex digit
    // that follows: "\xB0C" would be read as one number too large for a char.
    const std::pair<QString, QByteArray> cases[] = {
        { QStringLiteral("Ω"), "Ohm" },
        { QStringLiteral("kΩ·m"), "kOhm\xB7m" },
        { QStringLiteral("μV"), "\xB5V" },
        { QStringLiteral("°C"),
            "\xB0"
            "C" },
        { QStringLiteral("☃/s"), "U+2603/s" },
    };
    for (const auto& [unit, bytes] : cases)
        EXPECT_EQ(qz::exporttext::imcText(unit), bytes) << unit.toStdString();
    // Five units but one message: the four with a spelling or a code page byte log nothing.
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("☃/s"))) << log.lines[0].toStdString();
}

TEST(ExportImc, KeyParserReadsEveryChannel)
{
    QTemporaryDir dir;
    TqzDataFilerImcNative f(dir.filePath(QStringLiteral("rec.ylf")));
    // 1e-300 is far below the range of a 32-bit float and would come back as 0 if the values were
    // narrowed on the way.
    auto e = equidistant(QStringLiteral("Temperatur Öl"), 0.1, { 20.5, 21, 1e-300 });
    e->SetYUnit(QStringLiteral("°C"));
    // The comma and the semicolon also separate fields and end keys, so this text only comes back
    // whole if its length field is right.
    e->SetComment(QStringLiteral("Sensor, vorne; links"));
    f.Add(std::move(e));
    auto x = xy(QStringLiteral("rpm"), { 0.001, 0.002, 10 }, { 800, 1200, -1 });
    x->SetxUnit(QStringLiteral("ms"));
    f.Add(std::move(x));
    f.Add(xy(QStringLiteral("leer"), {}, {}));
    ASSERT_TRUE(f.Save());
    ASSERT_EQ(f.ExportedFiles().size(), 3);

    const QJsonObject eq = parse(f.ExportedFiles()[0]);
    EXPECT_EQ(eq.value(QStringLiteral("kind")).toString(), QStringLiteral("equidistant"));
    // Compared as text: the delta must be written in its short form "0.1", not with the digits of
    // its binary value.
    EXPECT_EQ(eq.value(QStringLiteral("dx_text")).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(eq.value(QStringLiteral("CN")).toArray()[3].toString(), QStringLiteral("Temperatur Öl"));
    EXPECT_EQ(eq.value(QStringLiteral("CN")).toArray()[4].toString(), QStringLiteral("Sensor, vorne; links"));
    EXPECT_EQ(eq.value(QStringLiteral("CR")).toArray()[0].toArray()[4].toString(), QStringLiteral("°C"));
    // Day, month, year, hour, minute, second. The trigger is 12:34:56.250, and the array holds the
    // whole second 56.
    EXPECT_EQ(eq.value(QStringLiteral("NT")).toArray(), QJsonArray({ 31, 1, 2024, 12, 34, 56 }));
    EXPECT_EQ(doubles(eq.value(QStringLiteral("y"))), (std::vector<double> { 20.5, 21, 1e-300 }));

    const QJsonObject curve = parse(f.ExportedFiles()[1]);
    EXPECT_EQ(curve.value(QStringLiteral("kind")).toString(), QStringLiteral("xy"));
    EXPECT_EQ(doubles(curve.value(QStringLiteral("y"))), (std::vector<double> { 800, 1200, -1 }));
    EXPECT_EQ(doubles(curve.value(QStringLiteral("x"))), (std::vector<double> { 0.001, 0.002, 10 }));
    // Entry 0 of CR carries the y unit and entry 1 the x unit, so an XY file needs both.
    EXPECT_EQ(curve.value(QStringLiteral("CR")).toArray()[1].toArray()[4].toString(), QStringLiteral("ms"));

    const QJsonObject empty = parse(f.ExportedFiles()[2]);
    EXPECT_EQ(doubles(empty.value(QStringLiteral("y"))), std::vector<double>());
    // A channel without samples still gets its file. The data key then has length 2, which covers
    // just "1,", and no bytes follow.
    EXPECT_TRUE(qztest::readFile(f.ExportedFiles()[2]).endsWith("|CS,1,2,1,;"));
}

TEST(ExportImc, NamesStayInsideTheFolderAndExportedFilesAreOnDisk)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("data/run.raw"));
    TqzDataFilerImcNative f(target);
    f.SetExportToSubdir(true);
    // Slashes and the question mark are dropped and dots stay: "../../evil" becomes
    // "run_....evil.raw" and ".." becomes "run_...raw". The second "speed" would hit the first
    // one's file and gets "_1".
    for (const char* name : { "speed", "../../evil", "a/b", "x?y", "..", "speed" })
        f.Add(equidistant(QString::fromLatin1(name), 1, { 1 }));
    ASSERT_TRUE(f.Save());
    const QStringList expected = { "data/run/run_....evil.raw", "data/run/run_...raw", "data/run/run_ab.raw",
        "data/run/run_speed.raw", "data/run/run_speed_1.raw", "data/run/run_xy.raw" };
    // The listing starts two levels above data/run, so a file that had climbed out by "../../"
    // would show up here as an extra entry.
    EXPECT_EQ(filesBelow(dir.path()), expected);
    QStringList exported;
    for (const QString& p : f.ExportedFiles())
        exported << QDir(dir.path()).relativeFilePath(p);
    exported.sort();
    EXPECT_EQ(exported, expected);

    // Without the target's name in front the file names are the channel names.
    TqzDataFilerImcNative plain(dir.filePath(QStringLiteral("flat/x.raw")));
    QDir(dir.path()).mkdir(QStringLiteral("flat"));
    plain.SetIncludeYlfFileNameInStorageFile(false);
    // With no prefix the channel name starts the file name. Taken as a path it would be absolute
    // and leave the folder; without its slashes it is a plain name.
    plain.Add(equidistant(QStringLiteral("/etc/passwd"), 1, { 1 }));
    ASSERT_TRUE(plain.Save());
    EXPECT_EQ(filesBelow(dir.filePath(QStringLiteral("flat"))), QStringList({ "etcpasswd.raw" }));
}

TEST(ExportImc, EarlyTriggerIsWrittenAs1980WithoutChangingTheChannel)
{
    QTemporaryDir dir;
    TqzDataFilerImcNative f(dir.filePath(QStringLiteral("old.raw")));
    const TDateTime t1970 = qz::EncodeDate(1970, 1, 1);
    f.Add(equidistant(QStringLiteral("a"), 1, { 1 }, t1970));
    ASSERT_TRUE(f.Save());
    // The filer still owns the channel after the save, so this reads the very object that was
    // exported: the later date exists in the file only.
    EXPECT_EQ(f.Channels(0)->TriggerTime(), t1970);
    EXPECT_EQ(parse(f.ExportedFiles()[0]).value(QStringLiteral("NT")).toArray(), QJsonArray({ 1, 1, 1980, 0, 0, 0 }));
}

TEST(ExportImc, FailuresAreReported)
{
    QTemporaryDir dir;
    // Position 1 has a good channel after the bad one, so a later success must not cover up the
    // failure. Position 2 ends with the bad one.
    for (int failing : { 1, 2 }) {
        const QString sub = QStringLiteral("case%1").arg(failing);
        QDir(dir.path()).mkdir(sub);
        TqzDataFilerImcNative f(dir.filePath(sub + QStringLiteral("/r.raw")));
        for (int i = 0; i < 3; ++i) {
            if (i == failing) {
                auto other = qz::createVariable<TqzChannelStrings>();
                other->SetName(QStringLiteral("text"));
                f.Add(std::move(other));
            } else {
                f.Add(equidistant(QStringLiteral("c%1").arg(i), 1, { 1 }));
            }
        }
        QString logged;
        f.SetOnLogOutput([&](const QString& t) { logged = t; });
        EXPECT_FALSE(f.Save()) << failing; // any failed channel fails the save
        EXPECT_EQ(logged, QStringLiteral("Unknown / unsupported channel type!"));
        // The channels on both sides of the failed one are still written, and the count on disk
        // agrees, so the failed channel leaves no file behind.
        EXPECT_EQ(f.ExportedFiles().size(), 2);
        EXPECT_EQ(filesBelow(dir.filePath(sub)).size(), 2);
    }
    TqzDataFilerImcNative none(dir.filePath(QStringLiteral("none.raw")));
    // Saving without any channel is a plain false, while the multi-channel mode below raises, even
    // for an empty filer.
    EXPECT_FALSE(none.Save());
    none.SetFileChannelStorage(MULTI_CHANNEL_FILE);
    EXPECT_THROW(none.Save(), qz::ENotSupported);
    EXPECT_THROW(none.Load(), qz::ENotSupported);
}

} // namespace
