/*
 * Checks the about box against a made-up program folder: the exported text, the module list, the
 * splash picture and the memo lines. Version info and module source are global, so the fixture
 * sets them before each test and resets them afterwards; a test that needs other modules replaces
 * the source before it fills the list. The export tests compare complete texts, which works
 * because the file dates, the date format and the folder name are all fixed or replaced. Dialogs
 * are answered by scripted prompts queued before the click.
 */
#include "base/gui/about/qzAboutApplInfo.h"
#include "base/gui/about/qzProgramInfo.h"

#include "base/qzException.h"
#include "base/qzFormatSettings.h"
#include "platform/widgets/qzPrompts.h"
#include "support/testutil.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Appears in the exports as "05.03.2024 14:07:09"; the single digits show that the format pads
// with zeros.
const QDateTime kFileDate(QDate(2024, 3, 5), QTime(14, 7, 9));

// The date is set after writing, because writing would move it to the current time. ASSERT leaves
// only this function, so SetUp goes on after a failure here.
void touch(const QString& path, const QByteArray& data = "x")
{
    qztest::writeFile(path, data);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(kFileDate, QFileDevice::FileModificationTime));
}

// A program folder with a program file and one library of its own, and a module list that also
// names a library of the system and the kernel's virtual library.
class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prog = dir.filePath(QStringLiteral("prog"));
        touch(prog);
        touch(dir.filePath(QStringLiteral("libfoo.so.1.2.3")));
        // The module list names the link, whose own name holds just "1". The expected version
        // 1.2.3 appears only in the name of its target.
        ASSERT_TRUE(QFile::link(QStringLiteral("libfoo.so.1.2.3"), dir.filePath(QStringLiteral("libfoo.so.1"))));
        // No description is given, so the export has to show "Beschreibung:" with nothing after
        // the tab.
        qz::ProgramVersionInfo info;
        info.ProductName = QStringLiteral("Testprogramm");
        info.ProductVersion = QStringLiteral("1.2.3");
        info.FileVersion = QStringLiteral("1.2.3.4");
        info.CompanyName = QStringLiteral("Firma");
        info.LegalCopyright = QString::fromUtf8("\xC2\xA9 2024 M\xC3\xBCller");
        info.ProgramFile = prog;
        qz::SetProgramVersionInfo(info);
        // The function holds this and reads dir and prog when called, so it must not outlive the
        // fixture. TearDown takes it out again.
        qz::SetModuleSource([this](int) {
            return QList<qz::LoadedModule> {
                { QStringLiteral("prog"), prog },
                { QStringLiteral("libfoo.so.1"), dir.filePath(QStringLiteral("libfoo.so.1")) },
                { QStringLiteral("libc.so.6"), QStringLiteral("/usr/lib/x86_64-linux-gnu/libc.so.6") },
                { QStringLiteral("linux-vdso.so.1"), QStringLiteral("linux-vdso.so.1") },
            };
        });
    }
    void TearDown() override
    {
        qz::SetModuleSource({});
        qz::SetProgramVersionInfo({});
    }

    // The temporary folder has a different name in each run; "<dir>" makes the text comparable.
    QString withDir(QString text) const { return text.replace(dir.path(), QStringLiteral("<dir>")); }

    qz::ScopedFormatSettings german { qz::FormatSettings::german() };
    QTemporaryDir dir;
    QString prog;
};

// The last line is closed as well, and an empty string gives a bare line break, which stands for
// the blank line between the parts.
QByteArray crlfLines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// As its own window, the box adds titles, separators and column captions to the rows. The embedded
// case further down leaves them out.
TEST_F(AboutBoxTest, ExportOfItsOwnWindowHasTitlesSeparatorsAndCaptionLines)
{
    auto dlg = std::make_unique<TqzAboutDialog>();
    TqzAboutBox* box = dlg->Dialog();
    box->FillModuleList();
    EXPECT_EQ(box->lbRodezidtion->text(), QStringLiteral("Testprogramm 1.2.3"));

    const QString eq(52, QLatin1Char('='));
    const QByteArray expected = crlfLines({
        QStringLiteral("Produktversion:"),
        eq,
        QStringLiteral("Produktname:\tTestprogramm 1.2.3"),
        QStringLiteral("Dateiversion:\t1.2.3.4"),
        QStringLiteral("Firma:\tFirma"),
        QString::fromUtf8("Copyright:\t\xC2\xA9 2024 M\xC3\xBCller"),
        QStringLiteral("Beschreibung:\t"),
        QStringLiteral("Dateidatum:\t05.03.2024 14:07:09"),
        QString(),
        QStringLiteral("Module:"),
        eq,
        QStringLiteral("Modul\tVerzeichnis\tVersion\tDatum\tFirma\tCopyright"),
        QStringLiteral("-----\t-----------\t-------\t-----\t-----\t---------"),
        QStringLiteral("prog\t<dir>/prog\t1.2.3.4\t05.03.2024 14:07:09\t\t"),
        QStringLiteral("libfoo.so.1\t<dir>/libfoo.so.1\t1.2.3\t05.03.2024 14:07:09\t\t"),
    });
    EXPECT_EQ(withDir(box->ExportText()).toUtf8(), expected);

    // "Speichern": the name without extension gets ".txt"; the file is Windows-1252.
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    // The answer has to be queued before the click, because the handler asks for the file name
    // during click.
    prompts.answerFile(dir.filePath(QStringLiteral("info")));
    box->btnSave->click();
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].filter, QStringLiteral("Textdatei (*.txt)"));
    const QByteArray written = qztest::readFile(dir.filePath(QStringLiteral("info.txt")));
    // In Windows-1252 both characters take one byte, A9 and FC, where UTF-8 needs two.
    EXPECT_TRUE(written.contains("Copyright:\t\xA9 2024 M\xFCller\r\n"));
    // Compares numbers of characters, not bytes. Decoding as Latin-1 gives one character for each
    // byte, so the file and the decoded expected text must be equally long.
    EXPECT_EQ(QString::fromLatin1(written).replace(dir.path(), QStringLiteral("<dir>")).size(),
        QString::fromUtf8(expected).size());

    // The same name again: "info.txt" exists now, so replacing it is asked; No keeps it.
    qztest::writeFile(dir.filePath(QStringLiteral("info.txt")), "alt");
    // Drops the first save's calls, so that exactly one question can be expected below.
    prompts.clear();
    // Answers are used in the order of the dialogs: first the file name without extension, then
    // the question about "info.txt", which is the name after the extension was added.
    prompts.answerFile(dir.filePath(QStringLiteral("info"))).answerQuestion(qz::pbNo);
    box->btnSave->click();
    const QStringList asked = prompts.texts(qz::ScriptedPrompts::CallKind::Question);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("info.txt"))) << asked[0].toStdString();
    EXPECT_EQ(qztest::readFile(dir.filePath(QStringLiteral("info.txt"))), QByteArray("alt"));
}

TEST_F(AboutBoxTest, EmbeddedExportHoldsOnlyTheRows)
{
    QWidget host;
    auto* box = new TqzAboutBox; // owned by host below
    // Qt::Widget makes the box a plain child. With a window flag it would still count as a window
    // despite its parent, and the export would contain the titles.
    box->setParent(&host, Qt::Widget);
    box->FillModuleList();
    ASSERT_FALSE(box->isWindow());
    const QByteArray expected = crlfLines({
        QStringLiteral("Produktname:\tTestprogramm 1.2.3"),
        QStringLiteral("Dateiversion:\t1.2.3.4"),
        QStringLiteral("Firma:\tFirma"),
        QString::fromUtf8("Copyright:\t\xC2\xA9 2024 M\xC3\xBCller"),
        QStringLiteral("Beschreibung:\t"),
        QStringLiteral("Dateidatum:\t05.03.2024 14:07:09"),
        QString(),
        QStringLiteral("prog\t<dir>/prog\t1.2.3.4\t05.03.2024 14:07:09\t\t"),
        QStringLiteral("libfoo.so.1\t<dir>/libfoo.so.1\t1.2.3\t05.03.2024 14:07:09\t\t"),
    });
    EXPECT_EQ(withDir(box->ExportText()).toUtf8(), expected);
}

TEST_F(AboutBoxTest, SystemModulesOnlyWithTheCheckBox)
{
    TqzAboutBox box;
    box.FillModuleList();
    // Two of the four modules remain, the program and libfoo.
    EXPECT_EQ(box.tl_Modules->topLevelItemCount(), 2);
    box.cbAllModules->setChecked(true); // refills
    ASSERT_EQ(box.tl_Modules->topLevelItemCount(), 4);
    EXPECT_EQ(box.tl_Modules->topLevelItem(2)->text(0), QStringLiteral("libc.so.6"));
    // The kernel's library has no file behind it, so its bare name is shown in the directory
    // column.
    EXPECT_EQ(box.tl_Modules->topLevelItem(3)->text(1), QStringLiteral("linux-vdso.so.1"));

    // A System32 folder counts wherever it stands in the path, and so does a library under /lib64.
    // A lib folder inside a program's own tree under /opt does not.
    EXPECT_TRUE(qz::IsSystemModule(QStringLiteral("/opt/x/System32/a.so")));
    EXPECT_TRUE(qz::IsSystemModule(QStringLiteral("/lib64/ld-linux-x86-64.so.2")));
    EXPECT_FALSE(qz::IsSystemModule(QStringLiteral("/opt/qzsuite/lib/libQt6Core.so.6")));
}

TEST_F(AboutBoxTest, FailedEnumerationShowsOneErrorRow)
{
    // FillModuleList has to catch the exception and turn its message into the only row, so the
    // dialog still opens.
    qz::SetModuleSource([](int) -> QList<qz::LoadedModule> { throw qz::ENotSupported(QStringLiteral("kaputt")); });
    TqzAboutBox box;
    box.FillModuleList();
    ASSERT_EQ(box.tl_Modules->topLevelItemCount(), 1);
    EXPECT_EQ(box.tl_Modules->topLevelItem(0)->text(0), QStringLiteral("kaputt"));
}

TEST_F(AboutBoxTest, ModuleListIsCappedAndTheRealProcessIsListed)
{
    // Ignores the limit it is given and returns 1100 entries, so the box itself has to cut the
    // list.
    qz::SetModuleSource([](int) {
        QList<qz::LoadedModule> many;
        for (int i = 0; i < 1100; ++i)
            many.append({ QStringLiteral("m%1").arg(i), QStringLiteral("/opt/m%1").arg(i) });
        return many;
    });
    TqzAboutBox box;
    box.FillModuleList();
    EXPECT_EQ(box.tl_Modules->topLevelItemCount(), TqzAboutBox::kMaxModules);

    // An empty source switches back to the modules of the running process.
    qz::SetModuleSource({});
    const QList<qz::LoadedModule> real = qz::EnumerateLoadedModules(TqzAboutBox::kMaxModules);
    ASSERT_GE(real.size(), 2);
    // The program itself comes first, ahead of its libraries.
    EXPECT_EQ(real[0].FileName, QCoreApplication::applicationFilePath());
    // The version check sits inside the loop and would pass unnoticed if no Qt library were
    // listed, hence the flag.
    bool qtCore = false;
    for (const auto& m : real)
        if (m.BaseName.startsWith(QStringLiteral("libQt6Core.so"))) {
            qtCore = true;
            EXPECT_TRUE(qz::ModuleVersion(m.FileName).startsWith(QStringLiteral("6."))) << m.FileName.toStdString();
        }
    EXPECT_TRUE(qtCore);
}

TEST_F(AboutBoxTest, SplashPictureFromViewerElseCommon)
{
    struct Case {
        const char* name;
        QStringList broken;
        QStringList good;
        bool shown;
    };
    // A broken viewer picture leads on to the next viewer file, but not to the common one: once a
    // viewer file exists, common is left alone, even if nothing can be shown.
    const Case cases[] = {
        { "none", {}, {}, false },
        { "good viewer after a broken one", { "viewer.bmp" }, { "viewer.png" }, true },
        { "common without viewer", {}, { "common.png" }, true },
        { "broken viewer hides common", { "viewer.png" }, { "common.png" }, false },
    };
    for (const Case& c : cases) {
        QDir splash(dir.filePath(QStringLiteral("splash")));
        // Clears the pictures of the previous row; the folder itself goes too and is created
        // again.
        splash.removeRecursively();
        QDir(dir.path()).mkdir(QStringLiteral("splash"));
        for (const QString& f : c.broken)
            qztest::writeFile(splash.filePath(f), "no picture");
        for (const QString& f : c.good) {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(Qt::red);
            ASSERT_TRUE(img.save(splash.filePath(f)));
        }
        // Built only after the files are in place, because the picture is loaded during
        // construction.
        TqzAboutBox box;
        EXPECT_EQ(!box.splashimage->pixmap().isNull(), c.shown) << c.name;
    }
}

TEST_F(AboutBoxTest, InfoAndImpressAreTheMemoLines)
{
    TqzAboutDialog dlg;
    dlg.SetInfo({ QStringLiteral("a"), QStringLiteral("b") });
    // Appends to the lines set before instead of replacing them, with %d filled from the
    // arguments.
    dlg.Dialog()->AddExtendedInfo(QStringLiteral("Zeile %d"), qz::Args(3));
    EXPECT_EQ(dlg.Info(), (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Zeile 3") }));
    // Credits go to a memo of their own and leave the info lines untouched.
    dlg.Dialog()->AddCredits(QStringLiteral("x"));
    EXPECT_EQ(dlg.Impress(), QStringList { QStringLiteral("x") });
}

} // namespace
