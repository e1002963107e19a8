// The conversions of the file utility: the batch run over a tree where a.ylf and a.ylfz lie side by
// side (every output read by its outside reader, the plain file untouched, the packed one skipped
// with its log line, errors with their own text), the export run's progress, the CSV choice of
// absolute time, and the hand-over to the outside analysis program.

#include "programs/sondrum/lib/plwConversions.h"

#include "platform/widgets/qzDesktopServices.h"
#include "qz/qzData/qzDataUtils.h"
#include "sondrum_testutil.h"
#include "support/tdms_check.h"
#include "support/testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using sondrum::TConversionKind;

namespace {

// Runs the conversion functions on small recordings written into a temporary folder and compares
// what they report and produce. The conversions talk back only through callbacks, so Progress and
// the log and error lists collect those calls, and the checks follow once the run has returned.
// Output files are then opened by readers from outside the program, mostly Python scripts that
// answer in JSON through python(). The analysis test starts no program: it installs a recording
// desktop service and inspects the requests that reach it.
struct Progress {
    QStringList texts;
    QList<int> positions;
    // The callback holds a pointer to this object, so the Progress must stay alive and in place
    // for the whole run. Both lists grow by one entry per call, so the same index in each
    // describes the same report.
    TOnSetWaitProgressEvent fn()
    {
        return [this](QObject*, const QString&, const QString& text, int pos, bool) {
            texts << text;
            positions << pos;
        };
    }
};

void writeOther(const QString& path)
{
    // The only channel is called "Andere", while the batch test looks for "Spannung" in the
    // outputs of a.ylf. If the packed twin were converted over them, that name would be missing.
    TqzDataFilerYlf4 w(path);
    w.Add(datatest::simple(QStringLiteral("Andere"), { 9, 8, 7 }, 1.0));
    // A fatal assertion in a helper leaves only the helper; the calling test runs on and fails at
    // its later checks.
    ASSERT_TRUE(w.Save());
}

QJsonObject python(const QString& script, const QStringList& args)
{
    QByteArray out, err;
    // A non-zero exit code is reported together with the script's error output, but the function
    // goes on. Output that is not a JSON object then gives an empty object, and lookups in it
    // return empty defaults.
    EXPECT_EQ(qztest::runPython(script, args, &out, {}, &err), 0) << err.toStdString();
    return QJsonDocument::fromJson(out).object();
}

} // namespace

TEST(SondrumBatch, SideBySidePackedFileIsSkippedAndEveryOutputReadsOutside)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.ylf"));
    datatest::writeRecording(a);
    const QString other = dir.filePath(QStringLiteral("other.tmp"));
    writeOther(other);
    // The packed file gets the same folder and base name as a.ylf, so both would write to the same
    // output names.
    datatest::gzipFile(other, dir.filePath(QStringLiteral("a.ylfz")));
    QFile::remove(other);
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    const QString b = dir.filePath(QStringLiteral("sub/b.ylfz"));
    writeOther(dir.filePath(QStringLiteral("b.tmp")));
    datatest::gzipFile(dir.filePath(QStringLiteral("b.tmp")), b);
    QFile::remove(dir.filePath(QStringLiteral("b.tmp")));
    const QString bad = dir.filePath(QStringLiteral("bad.ylf"));
    qztest::writeFile(bad, "not a recording at all\n");
    // Content and modification time are both taken before the run, since a rewrite with identical
    // bytes would show only in the time.
    const QByteArray aBytes = qztest::readFile(a);
    const QDateTime aTime = QFileInfo(a).lastModified();

    QStringList log;
    Progress progress;
    // The kinds are given in a different order from the one expected in the log, which shows that
    // the order of the work does not follow the caller's list.
    sondrum::DoFileConversion({ a, dir.filePath(QStringLiteral("a.ylfz")), b, bad },
        { TConversionKind::ImcRaw, TConversionKind::CSV, TConversionKind::TDMS, TConversionKind::Matlab },
        [&](const QString& l) { log << l; }, progress.fn(), {});

    EXPECT_EQ(qztest::readFile(a), aBytes);
    EXPECT_EQ(QFileInfo(a).lastModified(), aTime);
    // A packed source has to be unpacked to be read, but nothing of that may remain in the user's
    // folder.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sub/b.ylf")))) << "no unpacked copy beside the source";
    EXPECT_EQ(progress.texts.first(), QStringLiteral("Gestartet!"));
    EXPECT_EQ(progress.texts.last(), QStringLiteral("Fertig!"));

    // Lines per file in the order CSV, Matlab, TDMS, imc RAW; the packed twin skipped.
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[0], QStringLiteral("CSV-Export erfolgreich: ") + a);
    EXPECT_EQ(log[1], QStringLiteral("Matlab-Export erfolgreich: ") + a);
    EXPECT_EQ(log[2], QStringLiteral("TDMS-Export erfolgreich: ") + a);
    EXPECT_EQ(log[3], QStringLiteral("imc RAW-Export erfolgreich: ") + a);
    EXPECT_TRUE(log[4].startsWith(QStringLiteral("Übersprungen, a.ylf liegt daneben: "))) << log[4].toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("CSV-Export erfolgreich: ") + b));
    // indexOf gives -1 when the line is missing, so the assertion below has to come before the
    // result is used as an index.
    const int badLine = int(log.indexOf(QStringLiteral("Fehler CSV-Export: ") + bad));
    ASSERT_GE(badLine, 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(log[badLine + 1].trimmed().isEmpty()) << "the conversion's own error text follows";
    // The failed CSV export does not end the work on this file: the last kind in the order is
    // still tried and reports its own failure.
    EXPECT_TRUE(log.contains(QStringLiteral("Fehler imc RAW-Export: ") + bad));

    // The outside readers.
    const QJsonObject csv = python(QStringLiteral("import csv,json,sys\n"
                                                  "t=open(sys.argv[1],encoding='cp1252').read()\n"
                                                  "d=csv.Sniffer().sniff(t.splitlines()[0]).delimiter\n"
                                                  "rows=list(csv.reader(t.splitlines(),delimiter=d))\n"
                                                  "print(json.dumps({'header':rows[0],'rows':len(rows)}))\n"),
        { dir.filePath(QStringLiteral("a.csv")) });
    // The script finds the delimiter from the header line itself, so the check does not depend on
    // which separator the export uses. It does depend on the text being readable as cp1252.
    EXPECT_TRUE(csv.value(QStringLiteral("header")).toArray().contains(QStringLiteral("Spannung")))
        << QJsonDocument(csv).toJson().toStdString();
    // The header is counted too, so 5 means at least four rows of data.
    EXPECT_GE(csv.value(QStringLiteral("rows")).toInt(), 5);
    const QJsonObject mat
        = python(QStringLiteral("import json,sys,scipy.io\n"
                                "m=scipy.io.loadmat(sys.argv[1])\n"
                                "print(json.dumps({'keys':[k for k in m if not k.startswith('__')]}))\n"),
            { dir.filePath(QStringLiteral("a.mat")) });
    // scipy adds entries of its own whose names begin with two underscores. The script drops them,
    // because otherwise this list would never be empty.
    EXPECT_FALSE(mat.value(QStringLiteral("keys")).toArray().isEmpty());
    bool spannung = false;
    // The channel name only has to occur within a variable name, so additions to it are accepted.
    // The TDMS check further down demands the exact name.
    for (const QJsonValue& k : mat.value(QStringLiteral("keys")).toArray())
        spannung = spannung || k.toString().contains(QStringLiteral("Spannung"));
    EXPECT_TRUE(spannung) << QJsonDocument(mat).toJson().toStdString();
    const QJsonObject tdms = qztest::readTdmsIndependently(dir.filePath(QStringLiteral("a.tdms")));
    bool tdmsChannel = false;
    for (const QJsonValue& o : tdms.value(QStringLiteral("objects")).toArray())
        tdmsChannel
            = tdmsChannel || o.toObject().value(QStringLiteral("channel")).toString() == QStringLiteral("Spannung");
    EXPECT_TRUE(tdmsChannel);
    // The names of the raw files are not assumed but listed. The listing covers the top folder
    // only and does not descend into sub.
    const QStringList raws = QDir(dir.path()).entryList({ QStringLiteral("*.raw") }, QDir::Files);
    // Without this check the loop below would pass with no file at all.
    ASSERT_FALSE(raws.isEmpty());
    const QString walker = QString::fromUtf8(
        qztest::readFile(qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/export/imc_keys.py"))));
    // The returned object is not needed here: the check is the script's exit code, which python()
    // tests.
    for (const QString& raw : raws)
        python(walker, { dir.filePath(raw) });
}

TEST(SondrumExport, ProgressCountsEveryPathAndErrorsGoToTheBox)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const char* n : { "1.ylf", "2.txt", "3.YLF", "4.ylf" }) {
        paths << dir.filePath(QString::fromLatin1(n));
        // Each path first receives a valid recording, 2.txt included, so that file can only be
        // left out because of its suffix. 3.YLF shows that the suffix counts in capitals as well.
        datatest::writeRecording(paths.last());
    }
    // Replaces the valid recording in 4.ylf, which makes it the one file whose conversion fails.
    qztest::writeFile(paths[3], "broken");
    Progress progress;
    QStringList errors;
    sondrum::RunExport(
        TConversionKind::Matlab, paths, nullptr, progress.fn(), [&](const QString& e) { errors << e; }, {});
    // The first 0 is the start message. Each converted file then reports its index in the full
    // list as a percentage: 0 of 4 gives 0, 2 of 4 gives 50, 3 of 4 gives 75. The skipped 2.txt
    // would have been 25; it reports nothing but still counts in the total.
    EXPECT_EQ(progress.positions, QList<int>({ 0, 0, 50, 75, 100 }));
    EXPECT_EQ(progress.texts.first(), QStringLiteral("Start der MatLab-Datenkonvertierung..."));
    EXPECT_EQ(progress.texts[1], QStringLiteral("Konvertierung von Datei: 1.ylf"));
    EXPECT_EQ(progress.texts.last(), QStringLiteral("Ende der MatLab-Datenkonvertierung..."));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("3.mat"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("2.mat"))));

    // Cancelled before the first file: only the start and the end.
    Progress cancelled;
    // The last argument is asked whether to stop and answers yes from the start. The closing
    // report at 100 must still come, so that a progress display reaches its end.
    sondrum::RunExport(
        TConversionKind::Matlab, paths, nullptr, cancelled.fn(), [](const QString&) {}, [] { return true; });
    EXPECT_EQ(cancelled.positions, QList<int>({ 0, 100 }));
}

TEST(SondrumExport, CsvAbsoluteTimeChoiceIsHonoured)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.ylf"));
    datatest::writeRecording(a);
    TqzDataExportCSVParameter p;
    p.SetTimestampAsAbsolutTime(false);
    QString error;
    ASSERT_TRUE(sondrum::ConvertFile(TConversionKind::CSV, a, &p, error)) << error.toStdString();
    // Both conversions write to the same a.csv, so the first result has to be read before the
    // second run replaces it.
    const QByteArray relative = qztest::readFile(dir.filePath(QStringLiteral("a.csv")));
    p.SetTimestampAsAbsolutTime(true);
    p.SetAbsTimeFormatType(TqzDataFilerCSV::tftUser);
    // In this format mm stands for the month and nn for the minutes, as the expected 2024-01-31
    // shows for the date part.
    p.SetUserTimeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    ASSERT_TRUE(sondrum::ConvertFile(TConversionKind::CSV, a, &p, error)) << error.toStdString();
    const QByteArray absolute = qztest::readFile(dir.filePath(QStringLiteral("a.csv")));
    EXPECT_NE(relative, absolute);
    EXPECT_TRUE(absolute.contains("2024-01-31")) << absolute.toStdString();
    EXPECT_FALSE(relative.contains("2024-01-31")) << relative.toStdString();
    EXPECT_EQ(p.YlfFilePath(), QString()) << "the caller's parameter is not changed";
}

TEST(SondrumAnalysis, EachPlainFileIsItsOwnArgumentNeverAShell)
{
    qz::RecordingDesktopServices desktop;
    // The recorder is declared before the scope that installs it, so it is still there when the
    // scope ends and gives it up.
    qz::ScopedDesktopServices scoped(desktop);
    // The path contains a quote, a semicolon and spaces. Passed through a shell it would fall
    // apart into several commands; here it has to arrive unchanged as one argument.
    const QString quoted = QStringLiteral("/data/a\"; rm -rf ~; \".ylf");
    // The command is split with respect for quotes: the program path keeps its space, "--import"
    // and "ylf" become separate arguments, and the recording's path comes last. Three paths go in
    // and two requests come out, because the packed file is left out and each plain file gets a
    // start of its own.
    EXPECT_EQ(sondrum::HandOverToAnalysis({ quoted, QStringLiteral("/data/b.ylfz"), QStringLiteral("/data/c.YLF") },
                  QStringLiteral("\"/opt/Ana lyse/bin/view\" --import ylf")),
        QString());
    ASSERT_EQ(desktop.requests().size(), 2);
    EXPECT_EQ(desktop.requests()[0].target, QStringLiteral("/opt/Ana lyse/bin/view"));
    EXPECT_EQ(
        desktop.requests()[0].arguments, QStringList({ QStringLiteral("--import"), QStringLiteral("ylf"), quoted }));
    EXPECT_EQ(desktop.requests()[1].arguments.last(), QStringLiteral("/data/c.YLF"));

    desktop.clear();
    EXPECT_EQ(sondrum::HandOverToAnalysis({ QStringLiteral("/data/b.ylfz") }, QStringLiteral("view")),
        QStringLiteral("Keine YLF Dateien zum Anzeigen ausgewählt."));
    const QString notStarted
        = QStringLiteral("FAMOS konnte nicht gestartet werden. Ist FAMOS oder der FAMOS Viewer installiert?");
    // A missing command and a start that fails give the user the same message. The second case is
    // produced by setting the recorder's result to false.
    EXPECT_EQ(sondrum::HandOverToAnalysis({ QStringLiteral("/data/a.ylf") }, QString()), notStarted);
    desktop.result = false;
    EXPECT_EQ(sondrum::HandOverToAnalysis({ QStringLiteral("/data/a.ylf") }, QStringLiteral("view")), notStarted);
}
