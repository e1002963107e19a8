// Saved views (".curve"): exactly two members read back by Python's zipfile, the reference text in
// UTF-8 and the old Windows-1252 form, the settings applied to names that are no members, and an
// archive with "../" entries that writes nothing outside its private folder.

#include "views_testutil.h"

#include "platform/os/qzTextCodec.h"
#include "qz/qzData/qzDataFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

using namespace viewtest;

namespace {

// Checks saving and loading of a curve view's channel selection as a zip archive. Channels are
// built in memory and offered to a view, some are made visible, and the view writes or reads an
// archive in the test's temporary folder. Saved archives are checked from outside with Python,
// while archives that a view would not write itself are put together with libzip. The channels are
// declared before the views that get raw pointers to them, so they outlive those views. What a
// load did is read from the names of the selected channels.
class SavedView : public ViewTest { };

// A zip archive of the given entries (name -> bytes), names taken as they stand.
void writeZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the entries have to live until then.
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        ASSERT_GE(zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Gives full paths at any depth, so two calls before and after an action show a file that was
// added anywhere below the folder.
QStringList filesBelow(const QString& folder)
{
    QStringList r;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << it.next();
    return r;
}

TEST_F(SavedView, TwoMembersReadByPythonAndLoadedBack)
{
    auto a = ramp(QStringLiteral("Öldruck"), 100);
    auto b = ramp(QStringLiteral("Drehzahl"), 100);
    auto c = ramp(QStringLiteral("Spannung"), 100);
    const QString file = dir.filePath(QStringLiteral("ansicht.curve"));
    {
        // This view lives in its own block, so it is gone before the load below and the second
        // view can take its selection only from the file.
        TFormCurveViewBase v;
        for (auto* ch : { a.get(), b.get(), c.get() })
            v.DataChannels().AppendChannel(ch);
        v.DataChannels().SetVarVisible(QStringLiteral("Öldruck"), true);
        // "Drehzahl" stays unselected: the saved text has to list two of the three offered
        // channels.
        v.DataChannels().SetVarVisible(QStringLiteral("Spannung"), true);
        v.UpdateCurve();
        v.Curve().SetYMinMax(0, -5, 50);
        v.SaveToFile(file);
    }
    QByteArray out, err;
    // testzip reads each member and compares its checksum; None means that no member is damaged.
    const int rc = qztest::runPython(QStringLiteral("import sys, zipfile\n"
                                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                                    "assert z.testzip() is None\n"
                                                    "print('|'.join(z.namelist()))\n"
                                                    "sys.stdout.buffer.write(z.read('curveRefConfigChannels.txt'))\n"
                                                    "print(z.read('curveAPLConfig.apl')[:10].decode('ascii'))\n"),
        { file }, &out, {}, &err);
    ASSERT_EQ(rc, 0) << err.toStdString();
    const QList<QByteArray> lines = out.split('\n');
    EXPECT_EQ(lines[0], "curveRefConfigChannels.txt|curveAPLConfig.apl");
    // The reference text starts one byte after the first line, behind its line feed. "Öldruck"
    // takes 8 bytes in UTF-8 and "Spannung" 8, each followed by CR LF, which makes the 20 bytes
    // compared.
    EXPECT_EQ(out.mid(lines[0].size() + 1, 20), QByteArray("\xC3\x96ldruck\r\nSpannung\r\n"));
    EXPECT_TRUE(out.contains("DAZEDE-APD"));

    TFormCurveViewBase w;
    for (auto* ch : { a.get(), b.get(), c.get() })
        w.DataChannels().AppendChannel(ch);
    // Selected before the load and not named in the file, so it also shows that loading replaces
    // the selection instead of adding to it.
    w.DataChannels().SetVarVisible(QStringLiteral("Drehzahl"), true);
    ASSERT_TRUE(w.LoadFromFile(file));
    EXPECT_EQ(kitNames(w), (QStringList { QStringLiteral("Öldruck"), QStringLiteral("Spannung") }));
    w.UpdateCurve();
    EXPECT_EQ(w.Curve().Count(), 2);
}

TEST_F(SavedView, OldWindows1252ReferenceTextStillLoads)
{
    const QString file = dir.filePath(QStringLiteral("alt.curve"));
    // In Windows-1252 the "Ö" is the single byte D6, which followed by "l" is not valid UTF-8.
    // "unbekannt" matches no offered channel and must be dropped without failing the load.
    writeZip(file, { { "curveRefConfigChannels.txt", qz::toWindows1252(QStringLiteral("Öldruck\r\nunbekannt\r\n")) } });
    auto a = ramp(QStringLiteral("Öldruck"), 10);
    TFormCurveViewBase v;
    v.DataChannels().AppendChannel(a.get());
    ASSERT_TRUE(v.LoadFromFile(file));
    EXPECT_EQ(kitNames(v), QStringList { QStringLiteral("Öldruck") });
}

TEST_F(SavedView, MissingOrEmptyArchivesChangeNothing)
{
    TFormCurveViewBase v;
    auto a = ramp(QStringLiteral("A"), 10);
    v.DataChannels().AppendChannel(a.get());
    v.DataChannels().SetVarVisible(QStringLiteral("A"), true);
    EXPECT_FALSE(v.LoadFromFile(dir.filePath(QStringLiteral("fehlt.curve"))));
    const QString junk = dir.filePath(QStringLiteral("kaputt.curve"));
    qztest::writeFile(junk, "kein zip");
    EXPECT_FALSE(v.LoadFromFile(junk));
    EXPECT_EQ(kitNames(v), QStringList { QStringLiteral("A") });
}

TEST_F(SavedView, CraftedEntriesExtractNothingOutside)
{
    // The archive's folder holds a target the crafted entries aim at.
    QDir(dir.path()).mkpath(QStringLiteral("view"));
    const QString file = dir.filePath(QStringLiteral("view/boese.curve"));
    // The archive lies in "view", so "../opfer.txt" would land directly in the test folder, where
    // the listing below would show it.
    writeZip(file,
        { { "../../../../../../../../../../" + QFileInfo(dir.path()).fileName().toUtf8() + "/opfer.txt", "x" },
            { "../opfer.txt", "x" }, { "/tmp/opfer-absolut.txt", "x" }, { "curveRefConfigChannels.txt", "A\r\n" } });
    // Taken after the archive is written, so the archive itself stands in both listings.
    const QStringList before = filesBelow(dir.path());
    // The name "x" does not matter; the call is used only to learn the folder of temporary files.
    const QStringList tempBefore = filesBelow(QFileInfo(GetTempFileFor(QStringLiteral("x"))).absolutePath());
    auto a = ramp(QStringLiteral("A"), 10);
    TFormCurveViewBase v;
    v.DataChannels().AppendChannel(a.get());
    // The load still succeeds, because the archive also holds a proper reference text that names
    // "A".
    EXPECT_TRUE(v.LoadFromFile(file));
    EXPECT_EQ(kitNames(v), QStringList { QStringLiteral("A") });
    EXPECT_EQ(filesBelow(dir.path()), before);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/opfer-absolut.txt")));
    // The private unpacking folder is gone again.
    EXPECT_EQ(filesBelow(QFileInfo(GetTempFileFor(QStringLiteral("x"))).absolutePath()), tempBefore);
}

} // namespace
