// The data-archive index on a temporary archive: what a scan finds, side files that spare the
// header reads of unchanged files, re-reads of changed ones, older side files, quarantine without
// deleting anything, restarts during a scan and look-ups while one runs.

#include "datautils_testutil.h"

#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/vrkDataFileSearchThread.h"

#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "base/qzLog.h"
#include "base/vrkGlobal.h"
#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <map>
#include <random>

namespace {

using namespace qz::archive;

// Times here are doubles counted in days, so a second is 1/86400, about 0.0000116. The second-scan
// test multiplies it by 0.001 to allow a difference of one millisecond.
constexpr double OneSecond = 1.0 / 86400;

// ------------------------------------------------------------------------------------------------
// Side files

TEST(ArchiveSideFiles, MetaLinesAreReadWithEitherSeparatorAndKeepOtherKeys)
{
    // One meta file per row, with the state expected after reading it: whether the item reports
    // itself dirty, the start time it took, and the lines kept word for word because no known
    // field used them.
    struct Row {
        const char* name;
        QStringList lines;
        bool dirty;
        double start;
        QStringList custom;
    };
    // Half and quarter days are exact in binary, so the tests can compare these values with ==
    // after parsing. 45322.5 is noon and 45322.75 is 18:00 of the same day.
    const QStringList complete { "FileType=ylf", "StartTimeUTC=45322.5", "FileTimestamp=45322.75", "FileSize=1234",
        "ChannelCount=3", "DeviceName=Halle 2", "Serialnumber=12345678901" };
    // A bad or missing number makes the item dirty without spoiling the other fields: with
    // FileTimestamp=gestern the start is still 45322.5. Leaving out FileType and DeviceName does
    // not make it dirty. A repeated known key is kept as a custom line, so STARTTIMEUTC=1 survives
    // there while the start stays 45322.5. The old key Timestamp gives the start but leaves the
    // item dirty, and 45.322,5 is refused as a whole, which leaves the start at 0.
    const Row rows[] = {
        { "complete with '.'", complete, false, 45322.5, {} },
        { "',' as separator",
            { "StartTimeUTC=45322,5", "FileTimestamp=45322,75", "FileSize=1234", "ChannelCount=3", "Serialnumber=1" },
            false, 45322.5, {} },
        { "keys in any case, first line counts, value after the first '='",
            { "x=a=b", "starttimeutc=45322.5", "STARTTIMEUTC=1", "filetimestamp=45322.75", "FILESIZE=1234",
                "channelcount=3", "SERIALNUMBER=1", "Notiz=mit = Zeichen" },
            false, 45322.5, { "x=a=b", "STARTTIMEUTC=1", "Notiz=mit = Zeichen" } },
        { "old key Timestamp",
            { "Timestamp=45322.5", "FileTimestamp=45322.75", "FileSize=1", "ChannelCount=3", "Serialnumber=1" }, true,
            45322.5, {} },
        { "a number that is none",
            { "StartTimeUTC=45322.5", "FileTimestamp=gestern", "FileSize=1", "ChannelCount=3", "Serialnumber=1" }, true,
            45322.5, {} },
        { "FileSize missing", { "StartTimeUTC=45322.5", "FileTimestamp=45322.75", "ChannelCount=3", "Serialnumber=1" },
            true, 45322.5, {} },
        { "thousands grouping is no number",
            { "StartTimeUTC=45.322,5", "FileTimestamp=45322.75", "FileSize=1", "ChannelCount=3", "Serialnumber=1" },
            true, 0, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TYLFFileItem item;
        // Most rows have no DeviceName line, so the item gets the default name before it reads
        // them.
        item.SetDeviceName(QLatin1String(DefaultDeviceName));
        item.ReadMetaLines(row.lines);
        EXPECT_EQ(item.Dirty(), row.dirty);
        EXPECT_EQ(item.StartTimeUTC(), row.start);
        EXPECT_EQ(item.CustomMeta(), row.custom);
    }
    // A fresh item without the default name, so that the device name checked below can only come
    // from the lines.
    TYLFFileItem item;
    item.ReadMetaLines(complete);
    EXPECT_EQ(item.FileType(), QStringLiteral("ylf"));
    EXPECT_EQ(item.FileTimestamp(), 45322.75);
    EXPECT_EQ(item.FileSize(), 1234);
    EXPECT_EQ(item.ChannelCount(), 3);
    EXPECT_EQ(item.DeviceName(), QStringLiteral("Halle 2"));
    EXPECT_EQ(item.SerialNumber(), QStringLiteral("12345678901"));
}

TEST(ArchiveSideFiles, MetaFileIsWrittenWithPointsInAnyLocale)
{
    const qz::FormatSettings before = qz::FormatSettings::current();
    // The format settings are shared by the whole process. German ones would write a decimal
    // comma, so the expected points show that MetaLines does not follow them.
    qz::FormatSettings::setCurrent(qz::FormatSettings::german());
    TYLFFileItem item;
    item.SetStartTimeUTC(45322.524120370371);
    item.SetFileTimestamp(45322.5);
    // Larger than 32 bits can hold, so a size cut down to an int would show in the text.
    item.SetFileSize(5000000000LL);
    item.SetChannelCount(2);
    item.SetDeviceName(QStringLiteral("Prüfstand"));
    item.SetSerialNumber(QStringLiteral("12345678901"));
    item.SetCustomMeta({ QStringLiteral("Projekt=Brücke") });
    const QByteArray bytes = SideFileBytes(item.MetaLines());
    // Put back before the first expectation, so that the comparisons and later tests do not run
    // with German settings.
    qz::FormatSettings::setCurrent(before);
    // The start is written with 15 significant digits: 45322.524120370371 becomes
    // 45322.5241203704. The seven fixed keys come first, even with an empty value as for FileType,
    // and custom lines follow. The literals are split after \xfc because a hex escape would
    // swallow the following "f" or "c" as further digits.
    EXPECT_EQ(bytes,
        QByteArray("FileType=\r\nStartTimeUTC=45322.5241203704\r\nFileTimestamp=45322.5\r\nFileSize=5000000000\r\n"
                   "ChannelCount=2\r\nDeviceName=Pr\xfc"
                   "fstand\r\nSerialnumber=12345678901\r\nProjekt=Br\xfc"
                   "cke\r\n"));
    // The round trip is compared as text, because the start read back has lost the digits beyond
    // the fifteenth. Writing the rounded value again gives the same line.
    TYLFFileItem back;
    back.ReadMetaLines(SideFileLines(bytes));
    EXPECT_FALSE(back.Dirty());
    EXPECT_EQ(back.MetaLines(), item.MetaLines());

    // A name beyond Windows-1252 is kept whole (UTF-8), and read back.
    const QStringList names { QStringLiteral("Напряжение"), QStringLiteral("Temp °C") };
    EXPECT_EQ(SideFileLines(SideFileBytes(names)), names);
    // Code-page text whose bytes would also read as UTF-8 ("Ã¤" is C3 A4, "ä" in UTF-8) is written
    // as UTF-8, so it reads back as it was.
    const QStringList lookalike { QStringLiteral("Ã¤") };
    // In UTF-8 "Ã" is C3 83 and "¤" is C2 A4, so two characters take four bytes. Written as the
    // two code-page bytes C3 A4 they would come back as the single letter "ä".
    EXPECT_EQ(SideFileBytes(lookalike), QByteArray("\xc3\x83\xc2\xa4\r\n"));
    EXPECT_EQ(SideFileLines(SideFileBytes(lookalike)), lookalike);
    // Both line ends are accepted, even mixed, and the last line end does not add an empty line.
    EXPECT_EQ(SideFileLines("a\r\nb\nc\r\n"), QStringList({ "a", "b", "c" }));
}

TEST(ArchiveSideFiles, SerialNumberFromThePath)
{
    // A serial number is a part of the path with exactly eleven digits that are not all zero.
    // Backslashes separate parts as well as slashes do, and a path without such a part gives an
    // empty string.
    const std::pair<const char*, const char*> rows[] = {
        { "/data/Archive/12345678901/20240131", "12345678901" },
        { "/data/Archive/1234567890a/98765432109", "98765432109" }, // letters are passed over
        { "/data/00000000000/12345678901", "12345678901" }, // 0 is no serial number
        { "/data/123456789012/1234567890", "" }, // 12 and 10 digits
        { "C:\\Daten\\12345678901", "12345678901" },
        { "", "" },
    };
    for (const auto& [path, serial] : rows)
        EXPECT_EQ(SerialFromPath(QLatin1String(path)), QLatin1String(serial)) << path;
}

TEST(ArchiveSideFiles, QuarantineNeverReplacesAFile)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.ylf"));
    // The contents name the order in which the files were set aside, so the checks below can tell
    // a rename from an overwrite.
    qztest::writeFile(a, "third");
    qztest::writeFile(dir.filePath(QStringLiteral("a.invalid")), "first");
    qztest::writeFile(dir.filePath(QStringLiteral("a.1.invalid")), "second");
    // a.invalid and a.1.invalid are taken, so the number goes up until a free name is found, here
    // a.2.invalid. The new path is the return value.
    EXPECT_EQ(QuarantineFile(a), dir.filePath(QStringLiteral("a.2.invalid")));
    EXPECT_EQ(qztest::readFile(dir.filePath(QStringLiteral("a.invalid"))), QByteArray("first"));
    EXPECT_EQ(qztest::readFile(dir.filePath(QStringLiteral("a.1.invalid"))), QByteArray("second"));
    EXPECT_EQ(qztest::readFile(dir.filePath(QStringLiteral("a.2.invalid"))), QByteArray("third"));
    EXPECT_FALSE(QFileInfo::exists(a));
    // The file was moved away by the first call. With nothing left to rename the result is an
    // empty string, which is how a caller sees that no file was set aside.
    EXPECT_TRUE(QuarantineFile(a).isEmpty());
}

// ------------------------------------------------------------------------------------------------
// Scans

// The start of the recording as its header gives it.
TDateTime headerStart(const QString& path)
{
    // EXPECT rather than ASSERT, because a fatal assertion may only stand in a function returning
    // void. An unreadable header therefore fails the test and yields 0.
    auto reader = TqzDataUtils::LoadYflHeader(path);
    EXPECT_TRUE(reader);
    return reader ? reader->Info().StartTimeUTC() : 0;
}

// Each test gets its own fixture object and so an empty temporary folder and an empty warning
// list. Tests either run a scan thread of their own through scan() or use the process-wide one,
// which reads its folder from the global paths.
class ArchiveIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Scan warnings are collected so that tests can count them. They are looked at only after
        // scan() has returned, when the scan thread is done adding to the list.
        listener.SetMessageLevel(lml_warning);
        listener.OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel) { warnings << s; };
    }
    // The process-wide thread outlives a test unless it is freed here. The restart test expects to
    // be handed one that was never started. TearDown also runs before the members are destroyed,
    // so the thread is gone before its folder is deleted.
    void TearDown() override { qz::freeYlfSearchThread(); }

    // Ends with a slash, so that cutting root().size() characters off a full name leaves the path
    // relative to the archive.
    QString root() const { return dir.path() + QLatin1Char('/'); }
    QString file(const QString& rel) const { return dir.filePath(rel); }
    // A recording at rel, written a minute ago.
    QString addRecording(const QString& rel)
    {
        const QString p = file(rel);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(p).path()));
        datatest::writeRecording(p);
        // Ageing matters because a scan treats a file modified just now as still being written and
        // leaves it alone if it cannot be read.
        datatest::age(p);
        return p;
    }
    QString addPacked(const QString& rel)
    {
        // The plain recording is made under another suffix, such as b.ylfz.tmp, and removed after
        // packing, so a scan meets only the packed file.
        const QString plain = addRecording(rel + QStringLiteral(".tmp"));
        const QString p = file(rel);
        datatest::gzipFile(plain, p);
        QFile::remove(plain);
        // Packing wrote a new file with the present time, so the age of the plain one does not
        // carry over and has to be set again.
        datatest::age(p);
        return p;
    }
    // Runs a whole scan on a thread separate from the process-wide one and returns when it has
    // ended. Tests keep the returned object for as long as they use item pointers taken from it.
    std::unique_ptr<TSearchYLFFilesThread> scan()
    {
        auto t = std::make_unique<TSearchYLFFilesThread>();
        t->SetRootFolder(root());
        t->Start();
        t->WaitFor();
        EXPECT_FALSE(t->Running());
        return t;
    }
    // Keyed by the bare file name in its exact case. Two files of the same name in different
    // folders would share one entry, so tests using this give their recordings different names.
    static std::map<QString, TYLFFileItem*> byName(const TSearchYLFFilesThread& t)
    {
        std::map<QString, TYLFFileItem*> m;
        for (TYLFFileItem* item : t.Results())
            m[item->Filename()] = item;
        return m;
    }
    // Marks every side file with a time of its own (half a second after its data file), so that a
    // rewrite shows.
    void markMetaFiles(const TSearchYLFFilesThread& t)
    {
        // The 500 ms offset is a time no scan would give by chance: the data files are a minute
        // old, so a meta file written again carries a clearly later time.
        for (TYLFFileItem* item : t.Results())
            datatest::setModified(item->FullMetaname(), QFileInfo(item->Fullname()).lastModified().addMSecs(500));
    }
    static bool metaRewritten(const TYLFFileItem& item)
    {
        // The mark is measured against the present time of the data file, so it holds only while
        // that file keeps its time.
        return QFileInfo(item.FullMetaname()).lastModified() != QFileInfo(item.Fullname()).lastModified().addMSecs(500);
    }

    QTemporaryDir dir;
    TqzLoggerListener listener;
    QStringList warnings;
};

TEST_F(ArchiveIndex, FindsRecordingsAndPackedOnesWithTheirFacts)
{
    addRecording(QStringLiteral("wurzel.ylf"));
    addRecording(QStringLiteral("Archive/12345678901/20240131/a.ylf"));
    const QString packed = addPacked(QStringLiteral("Archive/12345678901/b.ylfz"));
    addRecording(QStringLiteral("Archive/1234567890x/c.YLF"));
    qztest::writeFile(file(QStringLiteral("Archive/notiz.txt")), "no recording");

    auto t = scan();
    QStringList order;
    for (TYLFFileItem* item : t->Results())
        order << item->Fullname().mid(root().size());
    // The files of a folder before its subfolders.
    EXPECT_EQ(order,
        QStringList({ "wurzel.ylf", "Archive/12345678901/b.ylf", "Archive/12345678901/20240131/a.ylf",
            "Archive/1234567890x/c.YLF" }));
    EXPECT_EQ(t->CountFiles(), 4);

    auto items = byName(*t);
    TYLFFileItem& a = *items.at(QStringLiteral("a.ylf"));
    EXPECT_EQ(a.FilePath(), root() + QStringLiteral("Archive/12345678901/20240131"));
    EXPECT_EQ(a.ChannelCount(), 2);
    EXPECT_EQ(a.StartTimeUTC(), headerStart(a.Fullname()));
    EXPECT_EQ(a.SerialNumber(), QStringLiteral("12345678901"));
    EXPECT_EQ(a.DeviceName(), QStringLiteral("TK..."));
    EXPECT_EQ(a.FileSize(), QFileInfo(a.Fullname()).size());
    // A file directly in the archive has the root with its final slash as its path, while the path
    // of a subfolder has none.
    EXPECT_EQ(items.at(QStringLiteral("wurzel.ylf"))->FilePath(), root());
    // Ten digits and a letter are no serial number, so the field stays empty.
    EXPECT_EQ(items.at(QStringLiteral("c.YLF"))->SerialNumber(), QString());

    QStringList channels;
    a.GetChannels(&channels);
    EXPECT_EQ(channels, QStringList({ "Spannung", "Temperatur" }));

    // The packed file was unpacked in place and is gone; its side files are there.
    EXPECT_FALSE(QFileInfo::exists(packed));
    const TYLFFileItem& b = *items.at(QStringLiteral("b.ylf"));
    EXPECT_TRUE(QFileInfo::exists(b.Fullname()));
    EXPECT_TRUE(QFileInfo::exists(b.FullMetaname()));
    EXPECT_TRUE(QFileInfo::exists(b.FullChannelsname()));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    // Look-ups compare the whole path ignoring case.
    EXPECT_EQ(t->FindFileName(a.Fullname().toUpper()), &a);
    // The file name exists, but one folder of the path is left out, so a match on the name alone
    // would wrongly find it.
    EXPECT_EQ(t->FindFileName(root() + QStringLiteral("Archive/20240131/a.ylf")), nullptr);
}

TEST_F(ArchiveIndex, ASecondScanOfAnUnchangedArchiveReadsNothing)
{
    const QString a = addRecording(QStringLiteral("Archive/12345678901/a.ylf"));
    addRecording(QStringLiteral("Archive/12345678901/b.ylf"));
    auto first = scan();
    ASSERT_EQ(first->CountFiles(), 2);
    // Marked before the second scan, so that a meta file written again without need would show.
    markMetaFiles(*first);
    // A header read would now fail: same size and time, but no longer a stream file.
    const QDateTime time = QFileInfo(a).lastModified();
    qztest::writeFile(a, QByteArray(int(QFileInfo(a).size()), 'x'));
    // Size and time are what a scan compares with the side file. Writing changed the time, so it
    // is put back and the file counts as unchanged despite its new content.
    datatest::setModified(a, time);

    auto second = scan();
    ASSERT_EQ(second->CountFiles(), 2);
    EXPECT_EQ(second->SumFileAccessTime(), 0);
    // No file was read, so the mean would be a division by zero; it has to come out as 0.
    EXPECT_EQ(second->MeanFileAccessTime(), 0.0);
    for (TYLFFileItem* item : second->Results()) {
        SCOPED_TRACE(item->Filename().toStdString());
        EXPECT_EQ(item->TimeForRead(), 0);
        EXPECT_FALSE(metaRewritten(*item));
        EXPECT_EQ(item->ChannelCount(), 2);
        // The first scan took the time from the file, the second from the meta text with 15
        // digits. For a value like 45322.5 the last digit is 1e-10 of a day, about 9 microseconds,
        // well within the millisecond allowed.
        EXPECT_NEAR(item->FileTimestamp(), first->FindFileName(item->Fullname())->FileTimestamp(), 0.001 * OneSecond);
    }
    // Had the header been read, the file would have been renamed as unreadable.
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(ArchiveIndex, AChangedFileIsReadAgain)
{
    // One way of making the side files of a recording out of date. The function gets the data file
    // and its channels file.
    struct Change {
        const char* name;
        std::function<void(const QString& data, const QString& channels)> apply;
    };
    const Change changes[] = {
        { "time 2 s later",
            [](const QString& data, const QString&) {
                datatest::setModified(data, QFileInfo(data).lastModified().addSecs(2));
            } },
        { "other size",
            [](const QString& data, const QString&) {
                // The time is kept and set again after appending, so that the size, 16 bytes more,
                // is the only difference a scan can notice.
                const QDateTime time = QFileInfo(data).lastModified();
                QFile f(data);
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write(QByteArray(16, '\xff'));
                f.close();
                datatest::setModified(data, time);
            } },
        { ".channels deleted", [](const QString&, const QString& channels) { QFile::remove(channels); } },
        // Cut short by a power cut after a write without sync: as good as missing.
        { ".channels empty", [](const QString&, const QString& channels) { qztest::writeFile(channels, ""); } },
        { ".meta empty",
            [](const QString& data, const QString&) {
                // completeBaseName drops only the last suffix, so a.ylf leads to a.meta in the
                // same folder.
                const QFileInfo fi(data);
                qztest::writeFile(fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".meta")), "");
            } },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const QString a = addRecording(QStringLiteral("a.ylf"));
        addRecording(QStringLiteral("b.ylf"));
        auto first = scan();
        markMetaFiles(*first);
        // The map is a temporary, but it holds pointers to items of the first scan, so the
        // reference stays usable while that scan object is alive.
        const TYLFFileItem& before = *byName(*first).at(QStringLiteral("a.ylf"));
        change.apply(a, before.FullChannelsname());

        auto second = scan();
        auto items = byName(*second);
        const TYLFFileItem& after = *items.at(QStringLiteral("a.ylf"));
        EXPECT_TRUE(metaRewritten(after));
        // The unchanged neighbour keeps its mark: one outdated file must not cause the others to
        // be read again.
        EXPECT_FALSE(metaRewritten(*items.at(QStringLiteral("b.ylf"))));
        EXPECT_EQ(after.FileSize(), QFileInfo(a).size());
        // Exact equality works here because the time was just taken from the file and has not been
        // through the text of a meta file.
        EXPECT_EQ(after.FileTimestamp(), qz::QDateTimeToDateTime(QFileInfo(a).lastModified().toLocalTime()));
        EXPECT_EQ(SideFileLines(qztest::readFile(after.FullChannelsname())), QStringList({ "Spannung", "Temperatur" }));
        // Seven fixed keys and no custom lines. An emptied meta file is thus filled again
        // completely.
        EXPECT_EQ(SideFileLines(qztest::readFile(after.FullMetaname())).size(), 7);
        // The recordings lie directly in the root, so removing its files gives the next change a
        // fresh start with new side files.
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(f));
    }
}

TEST_F(ArchiveIndex, OlderAndDamagedSideFilesAreMendedAndNeverEndTheScan)
{
    const QString a = addRecording(QStringLiteral("Archive/12345678901/a.ylf"));
    const QString b = addRecording(QStringLiteral("Archive/12345678901/b.ylf"));
    const QString c = addRecording(QStringLiteral("Archive/12345678901/c.ylf"));
    const qint64 size = QFileInfo(a).size();
    // An older side file: "Timestamp", "," decimals, no DeviceName, its own serial number and
    // lines of other keys.
    qztest::writeFile(file(QStringLiteral("Archive/12345678901/a.meta")),
        "FileType=Messung\r\nTimestamp=45322,5\r\nFileTimestamp=1,5\r\nFileSize=" + QByteArray::number(size)
            + "\r\nChannelCount=2\r\nProjekt=Br\xfc"
              "cke\r\nSerialnumber=98765432109\r\nKunde=A=B\r\n");
    // A side file of numbers that are none.
    qztest::writeFile(file(QStringLiteral("Archive/12345678901/b.meta")),
        "StartTimeUTC=x\r\nFileTimestamp=?\r\nFileSize=-\r\nChannelCount=zwei\r\nSerialnumber=1\r\n");

    auto t = scan();
    ASSERT_EQ(t->CountFiles(), 3);
    auto items = byName(*t);
    const TYLFFileItem& ia = *items.at(QStringLiteral("a.ylf"));
    EXPECT_EQ(ia.SerialNumber(), QStringLiteral("98765432109")); // the side file wins over the path
    EXPECT_EQ(ia.DeviceName(), QStringLiteral("TK..."));
    EXPECT_EQ(ia.FileType(), QStringLiteral("Messung"));
    EXPECT_EQ(ia.StartTimeUTC(), headerStart(a)); // read from the header
    EXPECT_EQ(ia.CustomMeta(), QStringList({ QStringLiteral("Projekt=Brücke"), QStringLiteral("Kunde=A=B") }));
    const QStringList rewritten = SideFileLines(qztest::readFile(ia.FullMetaname()));
    // Seven fixed lines plus Projekt and Kunde.
    ASSERT_EQ(rewritten.size(), 9);
    EXPECT_EQ(rewritten[0], QStringLiteral("FileType=Messung"));
    EXPECT_EQ(rewritten[1],
        QStringLiteral("StartTimeUTC=") + qz::FloatToStr(ia.StartTimeUTC(), qz::FormatSettings::invariant()));
    EXPECT_EQ(rewritten[5], QStringLiteral("DeviceName=TK..."));
    EXPECT_EQ(rewritten[6], QStringLiteral("Serialnumber=98765432109"));
    // Custom lines keep their order and move behind the fixed ones; Projekt stood before
    // Serialnumber in the old file.
    EXPECT_EQ(rewritten.mid(7), ia.CustomMeta());
    // The anchor is needed because the FileTimestamp line contains the same word and has to stay.
    EXPECT_TRUE(rewritten.filter(QRegularExpression(QStringLiteral("^Timestamp="))).isEmpty());

    const TYLFFileItem& ib = *items.at(QStringLiteral("b.ylf"));
    EXPECT_EQ(ib.ChannelCount(), 2);
    // The numbers of this file were useless, but its serial number is text and is kept as it
    // stands, even though it does not have eleven digits.
    EXPECT_EQ(ib.SerialNumber(), QStringLiteral("1"));
    EXPECT_TRUE(items.count(QStringLiteral("c.ylf")));
    (void)b;
    (void)c;

    // Mended side files are trusted by the next scan.
    markMetaFiles(*t);
    auto again = scan();
    for (TYLFFileItem* item : again->Results())
        EXPECT_FALSE(metaRewritten(*item)) << item->Filename().toStdString();
}

// A scan killed at any point leaves every side file whole or absent, and the next scan makes
// the missing ones.
TEST_F(ArchiveIndex, AKilledScanLeavesNoTornSideFile)
{
    // Enough recordings that a scan takes a while and a kill can fall between or during writes.
    constexpr int Recordings = 400;
    for (int i = 0; i < Recordings; ++i)
        addRecording(QStringLiteral("Archive/12345678901/r%1.ylf").arg(i));
    const QString folder = file(QStringLiteral("Archive/12345678901"));
    // Looks only at side files that exist, since a missing one is allowed after a kill, and passes
    // over files with other suffixes. A channels file must hold both names and a meta file its
    // seven lines. A failed ASSERT leaves only this lambda, not the test.
    const auto check = [&](const char* when) {
        for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
            const QString suffix = fi.suffix();
            if (suffix == QLatin1String("channels"))
                ASSERT_EQ(SideFileLines(qztest::readFile(fi.filePath())), QStringList({ "Spannung", "Temperatur" }))
                    << when << ": " << fi.fileName().toStdString();
            else if (suffix == QLatin1String("meta"))
                ASSERT_EQ(SideFileLines(qztest::readFile(fi.filePath())).size(), 7)
                    << when << ": " << fi.fileName().toStdString();
        }
    };
    // A fixed seed repeats the same series of delays on each run, though where a kill falls still
    // depends on the speed of the machine.
    std::mt19937 random(20261218);
    int killedWhileWriting = 0;
    for (int round = 0; round < 12; ++round) {
        // Start again from nothing now and then, so that kills fall among first writes too.
        if (round % 4 == 0) {
            for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files))
                if (fi.suffix() != QLatin1String("ylf"))
                    QFile::remove(fi.filePath());
        }
        QProcess child;
        // The scan runs in a process of its own, because SIGKILL ends a whole process at once,
        // with no destructors and no flushing of buffers.
        child.start(QStringLiteral(QZ_ARCHIVE_SCAN_CHILD), { root() });
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(std::uniform_int_distribution<int>(20, 400)(random));
        // With a delay of up to 400 ms the child may already have finished. Only real kills are
        // counted.
        if (child.state() == QProcess::Running) {
            ::kill(pid_t(child.processId()), SIGKILL);
            ++killedWhileWriting;
        }
        // Waits until the process is gone, so that nothing is written while the files are checked.
        child.waitForFinished();
        check("after a kill");
    }
    // Without a single kill the rounds would have shown nothing.
    EXPECT_GT(killedWhileWriting, 0);
    auto t = scan();
    EXPECT_EQ(t->CountFiles(), Recordings);
    check("after a whole scan");
    // As many side files of each kind as recordings: the last scan filled every gap left by the
    // kills.
    EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("*.channels") }, QDir::Files).size(), Recordings);
    EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("*.meta") }, QDir::Files).size(), Recordings);
}

TEST_F(ArchiveIndex, UnreadableFilesAreSetAsideWithoutDeletingAnything)
{
    // A recording that is none, next to an older quarantined file of the same name.
    const QString bad = file(QStringLiteral("kaputt.ylf"));
    qztest::writeFile(bad, "this is no stream file");
    datatest::age(bad);
    qztest::writeFile(file(QStringLiteral("kaputt.invalid")), "older");
    // A packed file that is cut off.
    const QString cut = file(QStringLiteral("abgeschnitten.ylfz"));
    const QString full = addPacked(QStringLiteral("voll.ylfz"));
    // The first 200 bytes of a valid packed file, so it begins correctly and fails only while
    // being unpacked.
    qztest::writeFile(cut, qztest::readFile(full).left(200));
    datatest::age(cut);
    QFile::remove(full);
    // The same, but still being written (modified just now): left where they are.
    const QString busy = file(QStringLiteral("neu.ylf"));
    // Not aged, unlike the files above, which is what marks this one as still being written.
    qztest::writeFile(busy, "still being written");
    const QString busyPacked = file(QStringLiteral("neu2.ylfz"));
    // Only the beginning of a gzip header. The length is given because these are bytes and not
    // text.
    qztest::writeFile(busyPacked, QByteArray("\x1f\x8b\x08", 3));
    // A packed file whose unpacked name is taken stays packed; the plain file is indexed.
    const QString taken = addRecording(QStringLiteral("doppelt.ylf"));
    const QString takenPacked = file(QStringLiteral("doppelt.ylfz"));
    qztest::writeFile(takenPacked, "would replace doppelt.ylf");

    auto t = scan();
    EXPECT_EQ(qztest::readFile(file(QStringLiteral("kaputt.invalid"))), QByteArray("older"));
    EXPECT_EQ(qztest::readFile(file(QStringLiteral("kaputt.1.invalid"))), QByteArray("this is no stream file"));
    EXPECT_FALSE(QFileInfo::exists(bad));
    EXPECT_EQ(qztest::readFile(file(QStringLiteral("abgeschnitten.invalid"))).size(), 200);
    EXPECT_FALSE(QFileInfo::exists(cut));
    // A failed unpacking must not leave a partial recording under the final name, where the next
    // scan would take it for a real one.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("abgeschnitten.ylf"))));
    EXPECT_EQ(qztest::readFile(busy), QByteArray("still being written"));
    EXPECT_EQ(qztest::readFile(busyPacked), QByteArray("\x1f\x8b\x08", 3));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("neu2.ylf"))));
    EXPECT_EQ(qztest::readFile(takenPacked), QByteArray("would replace doppelt.ylf"));

    auto items = byName(*t);
    EXPECT_TRUE(items.count(QStringLiteral("kaputt.ylf"))); // the item stays with what it had
    EXPECT_TRUE(items.count(QStringLiteral("doppelt.ylf")));
    EXPECT_EQ(items.at(QStringLiteral("doppelt.ylf"))->ChannelCount(), 2);
    EXPECT_FALSE(items.count(QStringLiteral("abgeschnitten.ylf")));
    EXPECT_EQ(t->CountFiles(), 3); // kaputt, neu, doppelt
    // One warning for each file that was renamed. The files still being written add none of these.
    EXPECT_EQ(warnings.filter(QStringLiteral("Datei wird umbenannt!")).size(), 1) << warnings.join('\n').toStdString();
    EXPECT_EQ(warnings.filter(QStringLiteral("konnte nicht entpackt werden! Datei wurde umbenannt.")).size(), 1);
    (void)taken;
}

TEST_F(ArchiveIndex, EmptyOrMissingDataFolder)
{
    auto t = scan();
    EXPECT_EQ(t->CountFiles(), 0);
    // No files, so again no division by zero.
    EXPECT_EQ(t->MeanFileAccessTime(), 0.0);
    // Set up by hand because scan() always uses the root. A folder that does not exist ends like
    // an empty one, with no files.
    TSearchYLFFilesThread missing;
    missing.SetRootFolder(file(QStringLiteral("fehlt/")));
    missing.Start();
    missing.WaitFor();
    EXPECT_EQ(missing.CountFiles(), 0);
}

// The process-wide scan over the data folder of the global paths: a restart while a scan runs
// stops it, runs its completion handler on this thread and scans again from the beginning;
// look-ups go on meanwhile.
TEST_F(ArchiveIndex, RestartDuringAScanAndLookUpsWhileItRuns)
{
    constexpr int Files = 120;
    // Numbers are padded to three digits, so the first file is r000.ylf, the one looked up below.
    for (int i = 0; i < Files; ++i)
        addRecording(QStringLiteral("Archive/12345678901/r%1.ylf").arg(i, 3, 10, QLatin1Char('0')));
    // The process-wide scan takes its folder from these global paths, so the old value is kept and
    // put back at the end.
    const QString oldDataDir = GlobalSettings()->Paths()->DataDir();
    GlobalSettings()->Paths()->SetDataDir(root());

    TSearchYLFFilesThread* unstarted = GetYlfSearchThread();
    EXPECT_FALSE(unstarted->Started());
    // What a completion handler sees at the moment it is called. It is noted then because the
    // state of the thread changes afterwards.
    struct Call {
        QObject* sender;
        bool running;
        bool onGuiThread;
        int found;
    };
    std::vector<Call> firstCalls;
    std::vector<Call> secondCalls;
    // The handlers keep a reference to their vector, so the vectors have to live until the scans
    // are over. A sender of another type is noted as not running with -1 files.
    const auto recorder = [](std::vector<Call>& calls) {
        return [&calls](QObject* sender) {
            auto* t = qobject_cast<TSearchYLFFilesThread*>(sender);
            calls.push_back(
                { sender, t && t->Running(), QThread::currentThread() == qApp->thread(), t ? t->CountFiles() : -1 });
        };
    };
    StartYlfFileSearch(recorder(firstCalls));
    TSearchYLFFilesThread* first = GetYlfSearchThread();
    EXPECT_EQ(first, unstarted); // the thread made before is the one started
    EXPECT_TRUE(first->Running());
    // Look-ups while the scan runs.
    const QString probe = root() + QStringLiteral("Archive/12345678901/r000.ylf");
    // The results are not checked, since how far the scan has come is open. The loop is there to
    // read the index while the scan thread adds to it.
    for (int i = 0; i < 20; ++i) {
        (void)first->FindFileName(probe);
        (void)first->CountFiles();
        for (TYLFFileItem* item : first->Results())
            (void)item->Fullname();
    }
    // Does not return before the first scan is stopped and its handler has run, so firstCalls can
    // be checked directly below without processing events.
    StartYlfFileSearch(recorder(secondCalls));
    TSearchYLFFilesThread* second = GetYlfSearchThread();
    // ASSERT, because the lines below read the first element. From here on only the address of the
    // first thread is compared; the pointer is not followed.
    ASSERT_EQ(firstCalls.size(), 1u);
    EXPECT_EQ(firstCalls[0].sender, static_cast<QObject*>(first));
    EXPECT_TRUE(firstCalls[0].running);
    EXPECT_TRUE(firstCalls[0].onGuiThread);
    EXPECT_LT(firstCalls[0].found, Files) << "the first scan was stopped before its end";
    EXPECT_TRUE(second->Running());
    int seen = 0;
    while (second->Running()) {
        if (second->FindFileName(probe))
            ++seen;
        // The completion handler runs on this thread, so events have to be processed for it to be
        // called while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    second->WaitFor();
    ASSERT_EQ(secondCalls.size(), 1u);
    EXPECT_EQ(secondCalls[0].sender, static_cast<QObject*>(second));
    // All files are found again, so the second scan did not carry on from where the first was
    // stopped.
    EXPECT_EQ(second->CountFiles(), Files);
    EXPECT_NE(second->FindFileName(probe), nullptr);
    (void)seen;
    GlobalSettings()->Paths()->SetDataDir(oldDataDir);
}

// A new scan started from the completion handler of the one that ends.
TEST_F(ArchiveIndex, RestartFromTheCompletionHandler)
{
    addRecording(QStringLiteral("a.ylf"));
    const QString oldDataDir = GlobalSettings()->Paths()->DataDir();
    GlobalSettings()->Paths()->SetDataDir(root());
    int restarts = 0;
    int ends = 0;
    // The inner call comes while the first scan is still in its own handler. That handler must not
    // be called again as part of stopping the old scan, or each call would start another restart.
    StartYlfFileSearch([&](QObject*) {
        ++restarts;
        StartYlfFileSearch([&](QObject*) { ++ends; });
    });
    GetYlfSearchThread()->WaitFor();
    // Waiting for a thread is not enough, as the inner handler may come only through the event
    // loop. The loop ends when it has been called.
    while (ends == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The thread is asked for again each time, because a restart can put a new one in place of the
    // one fetched before.
    GetYlfSearchThread()->WaitFor();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(GetYlfSearchThread()->CountFiles(), 1);
    GlobalSettings()->Paths()->SetDataDir(oldDataDir);
}

} // namespace
