// The module templates in a temporary user data folder: folder names, the meta file as an outside
// reader sees it, loading, saving and deleting, a taken folder, and the editor window offscreen.

#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleTemplateEditor.h"

#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "support/testutil.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Each test works on a template manager whose files live in a fresh temporary folder, and compares
// what the manager reports with what is on disk. The fixture sets the data folder first and builds
// the manager second. Templates arrive either through AddTemplate or as files planted by hand, and
// LoadTemplateList then turns the folders into the items that the tests look up, change, save and
// delete. The last test runs the same steps through the editor window, with queued answers in
// place of dialogs.
const QString kModule = QStringLiteral(R"({"module":"gps1","factory":"gps","config":{"port":"/dev/ttyS1"}})");

// A file that does not open gives a null string, which compares equal to an empty one. A check
// that some text is absent therefore also passes when there is no file.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Plants a file without the manager, creating the template folder on the way. A failed ASSERT
// leaves only this helper; the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable must be set before the manager is built, because BasePath is expected below
        // dir as soon as the manager exists.
        env.set("QZ_LOCAL_DATA", dir.path());
        mgr = std::make_unique<THalvetTemplateManager>();
    }
    // Compares the title exactly, including case, and gives null when it is not listed. The item
    // stays owned by the manager's list, so look it up again after each LoadTemplateList.
    THalvetConfigTempalteItem* find(const QString& name)
    {
        for (const auto& t : mgr->TemplateList)
            if (t->Name == name)
                return t.get();
        return nullptr;
    }

    // Members are destroyed in reverse order: the manager goes first and the folder on disk last.
    QTemporaryDir dir;
    qztest::ScopedEnv env;
    std::unique_ptr<THalvetTemplateManager> mgr;
};

TEST_F(TemplateTest, BasePathIsThePrivateUserFolder)
{
    EXPECT_EQ(mgr->BasePath, dir.path() + "/nuvoDevices/halvet/templates/");
    // Owner bits are left out of the mask; the AND must be empty, so one group or other bit is
    // enough to fail.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(mgr->BasePath).permissions() & others, QFileDevice::Permissions());
    // The blank becomes an underscore in the folder name, and the new folder must be as private as
    // its parent.
    ASSERT_TRUE(mgr->AddTemplate("Mein GPS", "", "gps", kModule));
    EXPECT_EQ(QFileInfo(mgr->BasePath + "Mein_GPS").permissions() & others, QFileDevice::Permissions());
}

TEST_F(TemplateTest, FolderNamesAndTitles)
{
    // Both the blank and the dot turn into underscores, so "GPS v1.2" lands in GPS_v1_2.
    ASSERT_TRUE(mgr->AddTemplate("GPS v1.2", "Bahn", "gps", kModule));
    EXPECT_TRUE(QFileInfo(mgr->BasePath + "GPS_v1_2/Template.json").isFile());
    ASSERT_TRUE(mgr->AddTemplate("a_b", "zuerst", "gps", kModule));
    EXPECT_EQ(mgr->LoadTemplateList(), 2);
    ASSERT_NE(find("GPS v1.2"), nullptr); // the title keeps its dot
    EXPECT_EQ(find("GPS v1.2")->Factory, "gps");
    EXPECT_EQ(find("GPS v1.2")->JsonStr, THalvetUtils::FormatJsonString(kModule) + "\n"); // written with LF ends

    // "a b" gives the folder of "a_b": refused, and "a_b" keeps its files.
    const QString meta = readFile(mgr->BasePath + "a_b/MetaInfos.json");
    EXPECT_TRUE(mgr->TemplateFolderTaken("a b"));
    EXPECT_FALSE(mgr->AddTemplate("a b", "später", "canbus", R"({"module":"c","factory":"canbus"})"));
    EXPECT_EQ(readFile(mgr->BasePath + "a_b/MetaInfos.json"), meta);
    EXPECT_EQ(readFile(mgr->BasePath + "a_b/Template.json"), THalvetUtils::FormatJsonString(kModule) + "\n");

    // Refusals write nothing.
    EXPECT_FALSE(mgr->AddTemplate("  ", "", "gps", kModule));
    // A folder A_B would be free on a file system that respects case, so the refusal has to come
    // from comparing titles, not folders.
    EXPECT_FALSE(mgr->AddTemplate("A_B", "", "gps", kModule)); // listed title, any case
    EXPECT_FALSE(mgr->AddTemplate("kein Modul", "", "gps", R"({"module":"x"})"));
    EXPECT_FALSE(mgr->AddTemplate("kein JSON", "", "gps", "{"));
    // Only GPS_v1_2 and a_b are there, so a refused name does not leave an empty folder behind
    // either.
    EXPECT_EQ(QDir(mgr->BasePath).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(TemplateTest, MetaFileAsAnOutsideReaderSeesIt)
{
    // The umlaut and the sharp s stay in the folder name, while the file content must be pure
    // ASCII. The line feed in the description must come out escaped.
    ASSERT_TRUE(mgr->AddTemplate("Größe", "Zeile1\nÄ", "gps", kModule));
    const QString path = mgr->BasePath + "Größe/MetaInfos.json";
    const QByteArray raw = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // This has to be an ASSERT: when the file did not open, raw is empty and chopped(1) below
    // would be out of range.
    ASSERT_TRUE(raw.endsWith('\n')); // one line with its LF end
    // A raw line feed inside the text has code 10 and fails the lower bound, which proves that the
    // JSON is a single line.
    for (char c : raw.chopped(1))
        EXPECT_TRUE(static_cast<unsigned char>(c) < 128 && c >= 32) << int(c);
    QProcess py;
    // Python's reader is independent of the code under test. It keeps the member order of the
    // file, and it yields a float only if the number has a point or an exponent, so a time written
    // as a plain integer would print False.
    py.start("/usr/bin/python3",
        { "-c",
            "import json,sys,time; d=json.load(open(sys.argv[1],encoding='ascii')); "
            "print(','.join(d.keys())); print(d['name']); print(d['description']=='Zeile1\\nÄ'); "
            "print(isinstance(d['created'],float) and d['created']==d['last_modified'])",
            path });
    ASSERT_TRUE(py.waitForFinished(20000));
    // Each print ends with a line feed, so the split gives an empty last entry.
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).split('\n'),
        QStringList({ "name,description,factory,created,last_modified", "Größe", "True", "True", "" }))
        << py.readAllStandardError().toStdString();
}

TEST_F(TemplateTest, LoadingRules)
{
    // Without "factory" in the template text: listed with an empty factory. Without "created":
    // both times are zero. A stored "created" comes back unchanged after a save.
    writeFile(mgr->BasePath + "ohne/MetaInfos.json", R"({"name":"ohne","description":"d","factory":"x"})");
    writeFile(mgr->BasePath + "ohne/Template.json", R"({"module":"m","config":{}})");
    // last_modified starts at 1 so that the save further down visibly raises it.
    writeFile(mgr->BasePath + "alt/MetaInfos.json",
        R"({"name":"alt","description":"","factory":"gps","created":1700000000.123456789,"last_modified":1})");
    writeFile(mgr->BasePath + "alt/Template.json", kModule.toUtf8());
    writeFile(mgr->BasePath + "halb/MetaInfos.json", R"({"name":"halb","description":""})"); // no Template.json
    writeFile(mgr->BasePath + "kaputt/MetaInfos.json", "{");
    writeFile(mgr->BasePath + "kaputt/Template.json", "{}");
    // Only "ohne" and "alt" count: "halb" has no template text and the meta file of "kaputt" does
    // not parse.
    EXPECT_EQ(mgr->LoadTemplateList(), 2);
    THalvetConfigTempalteItem* ohne = find("ohne");
    ASSERT_NE(ohne, nullptr);
    // The meta file says "x", yet the item's factory is empty: it is taken from the template text.
    EXPECT_EQ(ohne->Factory, QString());
    EXPECT_EQ(ohne->Created, 0.0);
    EXPECT_EQ(ohne->LastModified, 0.0);
    THalvetConfigTempalteItem* alt = find("alt");
    ASSERT_NE(alt, nullptr);
    // Created is held in another unit than the Unix seconds of the file, hence the tolerance. The
    // stored .123456789 differs from .123 by about 0.00046, which is inside 1e-3.
    EXPECT_NEAR(qz::DateTimeToUnixSeconds(alt->Created), 1700000000.123, 1e-3);

    alt->Name = "alt umbenannt";
    alt->JsonStr = R"({"module":"c","factory":"canbus","config":{}})";
    ASSERT_TRUE(mgr->SaveTemplate(alt));
    // Nobody assigned Factory; SaveTemplate derives it from the new JsonStr.
    EXPECT_EQ(alt->Factory, "canbus");
    const nlohmann::json meta = nlohmann::json::parse(readFile(mgr->BasePath + "alt/MetaInfos.json").toStdString());
    EXPECT_EQ(meta["name"], "alt umbenannt"); // renamed, the folder stays
    EXPECT_EQ(meta["factory"], "canbus");
    // Compared exactly, unlike the converted time above, so the digits after the milliseconds must
    // survive the save.
    EXPECT_EQ(meta["created"].get<double>(), 1700000000.123456789);
    EXPECT_GT(meta["last_modified"].get<double>(), 1.0);

    // A folder whose meta file does not read (no "description", not an object) is passed over;
    // it never hides the others.
    writeFile(mgr->BasePath + "zzz/MetaInfos.json", R"({"name":"zzz"})");
    writeFile(mgr->BasePath + "zzz/Template.json", "{}");
    writeFile(mgr->BasePath + "aaa/MetaInfos.json", "[1]");
    writeFile(mgr->BasePath + "aaa/Template.json", "{}");
    EXPECT_EQ(mgr->LoadTemplateList(), 2);
    EXPECT_NE(find("ohne"), nullptr);
    EXPECT_NE(find("alt umbenannt"), nullptr);
}

TEST_F(TemplateTest, CirrovaPasswordStaysOutOfATemplate)
{
    ASSERT_TRUE(mgr->AddTemplate(QStringLiteral("c"), QString(), QStringLiteral("cirrova"),
        QStringLiteral(
            R"({"module":"C","factory":"Cirrova","config":{"brokerUserPassword":"geheim","brokerUserId":"u"}})")));
    const QString text = readFile(mgr->BasePath + "c/Template.json");
    EXPECT_FALSE(text.contains(QStringLiteral("geheim"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("brokerUserPassword")));
    // This also proves that the file was read: the two checks above would pass on an empty text.
    EXPECT_TRUE(text.contains(QStringLiteral("brokerUserId")));
}

TEST_F(TemplateTest, SaveAndDeleteFailures)
{
    ASSERT_TRUE(mgr->AddTemplate("t", "", "gps", kModule));
    ASSERT_EQ(mgr->LoadTemplateList(), 1);
    THalvetConfigTempalteItem* t = find("t");
    t->JsonStr = "{kaputt";
    EXPECT_FALSE(mgr->SaveTemplate(t));
    // The refused save must leave the earlier text on disk, although the item in memory already
    // holds the broken one.
    EXPECT_EQ(readFile(t->AbsolutPath() + "/Template.json"), THalvetUtils::FormatJsonString(kModule) + "\n");
    EXPECT_FALSE(mgr->SaveTemplate(nullptr));
    // Do not use t after this call: the item leaves the list that owned it.
    EXPECT_TRUE(mgr->DeleteTemplate(t));
    EXPECT_TRUE(mgr->TemplateList.empty());
    EXPECT_FALSE(QFileInfo::exists(mgr->BasePath + "t"));

    ASSERT_TRUE(mgr->AddTemplate("u", "", "gps", kModule));
    ASSERT_EQ(mgr->LoadTemplateList(), 1);
    THalvetConfigTempalteItem* u = find("u");
    // The folder vanishes behind the manager's back. Saving must not recreate it, and a failed
    // delete keeps the item listed, so u remains usable.
    QDir(u->AbsolutPath()).removeRecursively();
    EXPECT_FALSE(mgr->SaveTemplate(u));
    EXPECT_FALSE(mgr->DeleteTemplate(u));
    EXPECT_EQ(mgr->TemplateList.size(), 1u);
}

TEST_F(TemplateTest, EditorAddsEditsSavesAndDeletes)
{
    // The scripted prompts and the recording desktop services are installed before the window is
    // built, and they outlive it.
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts sp(prompts);
    qz::RecordingDesktopServices desk;
    qz::ScopedDesktopServices sd(desk);
    TFormHalvetTemplateEditor w(*mgr);
    EXPECT_EQ(w.List()->topLevelItemCount(), 0);
    EXPECT_EQ(w.memoJSON()->text(), "{}");

    prompts.answerInput("Neu");
    w.AddClick();
    ASSERT_EQ(w.List()->topLevelItemCount(), 1);
    EXPECT_EQ(w.List()->topLevelItem(0)->text(1), "FactoryName"); // from the JSON text
    // The meta file's factory differs from the column on purpose, which shows that the list does
    // not read it from there.
    EXPECT_TRUE(readFile(mgr->BasePath + "Neu/MetaInfos.json").contains("\"factory\":\"factory\""));
    EXPECT_TRUE(w.StatusText().startsWith("Erstellt am: "));

    // One answer for each of the four clicks below: a blank name, a listed title in other case, a
    // taken folder, and a cancel that shows no message.
    prompts.answerInput(" ").answerInput("neu").answerInput("N.e.u").cancelInput();
    w.AddClick();
    w.AddClick();
    // Must run before the third click. The title "N_e_u" differs from "N.e.u", so only the folder
    // check can refuse it.
    mgr->AddTemplate("N_e_u", "", "gps", kModule); // takes the folder of "N.e.u" on disk
    w.AddClick();
    w.AddClick();
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList({ "Modulename darf nicht leer sein!", "Modulename exisitert bereits! Bitte anderen Name wählen.",
            "Der Ordner dieser Vorlage ist bereits von einer anderen Vorlage belegt! Bitte anderen Name wählen." }));

    w.edTitle()->setText("Neu 2");
    // setText does not emit textEdited, so the signal is sent by hand. Its text ends in a blank,
    // yet the list and the file must show "Neu 2".
    emit w.edTitle()->textEdited("Neu 2 ");
    w.memoJSON()->setText(R"({"module":"a","factory":"ylfwriter"})");
    w.SaveClick();
    EXPECT_EQ(w.List()->currentItem()->text(0), "Neu 2");
    EXPECT_EQ(w.List()->currentItem()->text(1), "ylfwriter");
    EXPECT_TRUE(readFile(mgr->BasePath + "Neu/MetaInfos.json").contains("\"name\":\"Neu 2\""));

    w.memoJSON()->setText("{xy");
    w.CheckJsonClick();
    EXPECT_EQ(
        prompts.texts(qz::ScriptedPrompts::CallKind::Message).last(), "JSON Struktur ist nicht valide! Bitte prüfen.");
    prompts.answerQuestion(qz::pbNo);
    w.InsertBaseClick();
    EXPECT_EQ(w.memoJSON()->text(), "{xy");
    prompts.answerQuestion(qz::pbYes);
    w.InsertBaseClick();
    EXPECT_TRUE(w.memoJSON()->text().contains("\"FactoryName\""));
    // A line feed shows that the base text is inserted in pretty form, not compact.
    EXPECT_TRUE(w.memoJSON()->text().contains('\n'));

    w.ShowFolderClick();
    // The folder is still "Neu" after the title became "Neu 2".
    EXPECT_EQ(desk.targets(), QStringList({ mgr->BasePath + "Neu" }));
    w.DeleteClick();
    // N_e_u is still on disk, yet the list is empty: the window has not picked up the template
    // added past it.
    EXPECT_EQ(w.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(mgr->BasePath + "Neu"));
    EXPECT_TRUE(prompts.unexpected().isEmpty()) << prompts.unexpected().join(';').toStdString();
}

} // namespace
