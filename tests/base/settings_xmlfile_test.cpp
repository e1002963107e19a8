/*
 * Checks TqzXmlFile from the outside: addressing nodes by path, reading and writing values, and
 * moving content between XML, INI and text files. Each test works in its own temporary folder,
 * writes its input there, and compares results with exact bytes, exact German messages or what
 * Python's parsers read. Within a test the steps build on each other, since one TqzXmlFile object
 * carries its document from call to call, so moving a step can change what later ones find.
 */
#include "base/qzXmlFile.h"

#include "base/qzSaveFile.h"

#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class XmlFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Turns a thrown qz::Exception into its message so that it can be compared as text. Without an
// exception the fixed marker is returned, which makes the comparison fail visibly; exceptions of
// other types pass through to the test framework.
template <typename F> QString messageOf(F fn)
{
    try {
        fn();
    } catch (const qz::Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

TEST_F(XmlFileTest, PathsAreCaseInsensitiveAndSplitAtOneSeparator)
{
    TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
    const pugi::xml_node root = x.GetPathNode(QString(), false);
    EXPECT_EQ(root, x.XmlDocument().document_element());

    x.WriteValue(QStringLiteral("a/b"), QStringLiteral("v"), 1);
    const pugi::xml_node b = x.GetPathNode(QStringLiteral("A\\B"), false);
    ASSERT_TRUE(b);
    EXPECT_STREQ(b.name(), "b");
    EXPECT_STREQ(b.parent().name(), "a");
    EXPECT_EQ(x.ReadValue(QStringLiteral("a/b"), QStringLiteral("v")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(x.PathExists(QStringLiteral("a/b/")));
    // With a "\" in it, "/" is part of a name.
    EXPECT_FALSE(x.PathExists(QStringLiteral("a\\b/c")));
    EXPECT_FALSE(x.PathExists(QStringLiteral("/a")));

    // The first spelling of a node stays. DEVICES is created here, and the write to "Devices\Item"
    // must find it again instead of adding a second element.
    x.GetPathNode(QStringLiteral("DEVICES"), true);
    x.WriteValue(QStringLiteral("Devices\\Item"), QStringLiteral("n"), QStringLiteral("x"));
    EXPECT_STREQ(x.GetPathNode(QStringLiteral("devices"), false).name(), "DEVICES");
    EXPECT_STREQ(x.GetPathNode(QStringLiteral("devices/item"), false).name(), "Item");

    EXPECT_EQ(messageOf([&] { x.ReadValue(QStringLiteral("nope"), QStringLiteral("v")); }),
        QStringLiteral("Der Pfad \"nope\" existiert nicht"));
    EXPECT_EQ(messageOf([&] { x.ReadValue(QStringLiteral("a/b"), QStringLiteral("w")); }),
        QStringLiteral("Der Wert \"a/b.w\" existiert nicht!"));
    // Three ways to meet a missing value: ReadValue throws, GetValueEx returns the caller's
    // default, and ReadValueXML returns an invalid QVariant.
    EXPECT_EQ(x.GetValueEx(QStringLiteral("a/b"), QStringLiteral("w"), 42).toInt(), 42);
    EXPECT_FALSE(x.ReadValueXML(b, QStringLiteral("w")).isValid());
    EXPECT_EQ(messageOf([&] { x.WriteValueXML(pugi::xml_node(), QStringLiteral("w"), 1); }),
        QStringLiteral("INTERNAL:TxmlIniFile.WriteValueXML(aNode=nil)!"));
    EXPECT_EQ(messageOf([&] { x.WriteValue(QStringLiteral("a b"), QStringLiteral("w"), 1); }),
        QStringLiteral("Ungültiger XML-Name: \"a b\""));

    x.WriteText(QStringLiteral("t"), QStringLiteral("Text & <mehr>"));
    EXPECT_EQ(x.ReadText(QStringLiteral("T")), QStringLiteral("Text & <mehr>"));
    x.DeleteValue(QStringLiteral("a/b"), QStringLiteral("v"));
    EXPECT_FALSE(x.ValueExists(QStringLiteral("a/b"), QStringLiteral("v")));
    x.DeletePath(QStringLiteral("A"));
    EXPECT_FALSE(x.PathExists(QStringLiteral("a")));

    pugi::xml_node de = x.GetPathNode(QString(), false);
    // Position 0 puts the new node ahead of the existing children; DEVICES and t are still in the
    // document at this point.
    x.CreateXMLNode(de, QStringLiteral("first"), 0);
    EXPECT_STREQ(de.first_child().name(), "first");
    x.CreateXMLNode({}, QStringLiteral("dup"));
    // CreateXMLNode adds a node even if the name is taken, while GetXMLNode counts nodes of the
    // same name from 0. Index 1 is therefore the second "dup", with k="2", and index 2 finds
    // nothing.
    x.CreateXMLNode({}, QStringLiteral("dup")).append_attribute("k") = "2";
    EXPECT_STREQ(x.GetXMLNode({}, QStringLiteral("DUP"), 1, false).attribute("k").value(), "2");
    EXPECT_FALSE(x.GetXMLNode({}, QStringLiteral("dup"), 2, false));
}

TEST_F(XmlFileTest, JoinPathsAndMasking)
{
    EXPECT_EQ(TqzXmlFile::JoinPaths({ "a", "b" }), QStringLiteral("a/b"));
    // A separator is added only where the part lacks one, and an empty part adds none.
    EXPECT_EQ(TqzXmlFile::JoinPaths({ "a/", "b" }), QStringLiteral("a/b"));
    EXPECT_EQ(TqzXmlFile::JoinPaths({ "", "b" }), QStringLiteral("b"));

    EXPECT_EQ(TqzXmlFile::Encrypt(QString(), 0x5A), QString());
    const QString text = QStringLiteral("Grüße, Welt!");
    for (const quint8 mask : { quint8(0), quint8(0x5A), quint8(0xFF) })
        EXPECT_EQ(TqzXmlFile::Decrypt(TqzXmlFile::Encrypt(text, mask), mask), text);
    EXPECT_EQ(TqzXmlFile::Encrypt(QStringLiteral("J"), 0), QStringLiteral("4A"));
    // Hex digits are read in pairs and in either case, and an odd last digit is dropped: 4a, 4A
    // and a lone 4 give "JJ".
    EXPECT_EQ(TqzXmlFile::Decrypt(QStringLiteral("4a4A4"), 0), QStringLiteral("JJ"));

    // Only the low byte of a character survives: 0x0141 becomes "41" and comes back as 0x41.
    // StrToBuffer returns the number of characters written, 3 for six digits, and the caller's
    // array must have room for them.
    const char16_t buf[] = { 0x0141, 0x00FF, 0x0001 };
    EXPECT_EQ(TqzXmlFile::BufferToStr(buf, 3), QStringLiteral("41FF01"));
    char16_t back[3] = {};
    EXPECT_EQ(TqzXmlFile::StrToBuffer(QStringLiteral("41ff01"), back), 3);
    EXPECT_EQ(back[0], 0x41);
    EXPECT_EQ(back[1], 0xFF);
}

TEST_F(XmlFileTest, LoadChecksDocumentElementAndVersion)
{
    // The input starts with a UTF-8 byte order mark and has version 1, lower than the 2 given to
    // the constructor; both must be accepted.
    qztest::writeFile(path("v1.xml"),
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<ObjectStore version=\"1\"><a x=\"Grüße\"/></ObjectStore>");
    qztest::writeFile(path("noversion.xml"), "<ObjectStore><a x=\"1\"/></ObjectStore>");
    qztest::writeFile(path("other.xml"), "<Other version=\"3\"/>");
    qztest::writeFile(path("empty.xml"), "");
    qztest::writeFile(path("broken.xml"), "<ObjectStore version=\"2\"><a></ObjectStore>");

    TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
    // A missing file is no error: an exception here would fail the test.
    x.LoadFromFile(path("missing.xml"));
    x.LoadFromFile(path("v1.xml"));
    EXPECT_EQ(x.DocElementVersion(), 1);
    EXPECT_EQ(x.ReadValue(QStringLiteral("a"), QStringLiteral("x")).toString(), QStringLiteral("Grüße"));

    EXPECT_EQ(messageOf([&] { x.LoadFromFile(path("other.xml")); }),
        QStringLiteral("Falsches Dateiformat: Other gefunden - ObjectStore erwartet."));
    // The refused file must not replace the document, so the value from v1.xml is still there.
    EXPECT_EQ(x.ReadValue(QStringLiteral("a"), QStringLiteral("x")).toString(), QStringLiteral("Grüße"));
    EXPECT_EQ(x.DocElementVersion(), 3); // read before the name was checked
    EXPECT_EQ(messageOf([&] { x.LoadFromFile(path("empty.xml")); }),
        QStringLiteral("Die Datei %1 ist leer!").arg(path("empty.xml")));
    EXPECT_TRUE(
        messageOf([&] { x.LoadFromFile(path("broken.xml")); }).contains(QStringLiteral("keine gültige XML-Datei")));

    // A fresh object is needed, because x already holds a version from earlier loads. Without the
    // attribute the constructor's 2 applies.
    TqzXmlFile y(QStringLiteral("ObjectStore"), 2);
    y.LoadFromFile(path("noversion.xml"));
    EXPECT_EQ(y.DocElementVersion(), 2);
}

TEST_F(XmlFileTest, SavedFilesAreValidXmlThatPythonReads)
{
    TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
    x.WriteValue(QStringLiteral("vrkglobals\\paths"), QStringLiteral("Data"), QStringLiteral("/home/ä & <b>"));
    // Line breaks in an attribute have to be written as &#13;&#10;, because an XML parser turns
    // literal ones into spaces and the lines would be lost.
    x.WriteValue(QStringLiteral("vrkglobals\\paths"), QStringLiteral("Lines"), QStringLiteral("a\r\nb\r\n"));
    x.SaveToFile(path("sub/s.xml")); // creates the missing folder
    EXPECT_EQ(qztest::readFile(path("sub/s.xml")).toStdString(),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<ObjectStore version=\"2\">\n"
                   "  <vrkglobals>\n"
                   "    <paths Data=\"/home/\xC3\xA4 &amp; &lt;b>\" Lines=\"a&#13;&#10;b&#13;&#10;\" />\n"
                   "  </vrkglobals>\n"
                   "</ObjectStore>\n")
            .toStdString());
    x.SaveToUtf8File(path("bom.xml"));
    EXPECT_TRUE(qztest::readFile(path("bom.xml")).startsWith("\xEF\xBB\xBF<?xml"));

    // check=True turns an xmllint failure into a Python exception and so into a nonzero exit code.
    // repr() shows the line breaks as visible escapes, which the comparison below expects.
    for (const char* f : { "sub/s.xml", "bom.xml" }) {
        QByteArray out;
        ASSERT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, subprocess, xml.etree.ElementTree as ET
subprocess.run(['xmllint', '--noout', sys.argv[1]], check=True)
r = ET.parse(sys.argv[1]).getroot()
p = r.find('vrkglobals/paths')
sys.stdout.write(r.tag + '|' + r.get('version') + '|' + p.get('Data') + '|' + repr(p.get('Lines')))
)"),
                      { path(f) }, &out),
            0);
        EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("ObjectStore|2|/home/ä & <b>|'a\\r\\nb\\r\\n'"));
    }
    TqzXmlFile y(QStringLiteral("ObjectStore"), 2);
    y.LoadFromFile(path("bom.xml"));
    EXPECT_EQ(y.ReadValue(QStringLiteral("vrkglobals/paths"), QStringLiteral("Lines")).toString(),
        QStringLiteral("a\r\nb\r\n"));
}

TEST_F(XmlFileTest, IniRoundTripMatchesConfigParser)
{
    qztest::writeFile(path("in.ini"),
        "; comment\r\n[Main]\r\nName=Gerät 1\r\nPort=5025\r\n\r\n[Empty]\r\n"
        "[Net]\r\nHost = 127.0.0.1\r\nMask=\r\n");
    TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
    x.ImportIniFile(path("missing.ini"), QStringLiteral("ini"));
    EXPECT_FALSE(x.PathExists(QStringLiteral("ini")));
    x.ImportIniFile(path("in.ini"), QStringLiteral("ini"));
    const pugi::xml_node ini = x.GetPathNode(QStringLiteral("ini"), false);
    EXPECT_STREQ(ini.first_child().attribute("Section").value(), "Main");
    EXPECT_STREQ(ini.first_child().attribute("Name").value(), "Gerät 1");

    x.ExportToIniFile(QStringLiteral("ini"), path("out.ini"));
    EXPECT_EQ(qztest::readFile(path("out.ini")).toStdString(),
        QByteArray("[Main]\r\nName=Gerät 1\r\nPort=5025\r\n*=\r\n\r\n[Empty]\r\n*=\r\n\r\n"
                   "[Net]\r\nHost=127.0.0.1\r\nMask=\r\n*=\r\n\r\n")
            .toStdString());

    // optionxform = str keeps the case of the keys, which configparser would otherwise lower, and
    // sort_keys makes the comparison independent of key order.
    const QString script = QStringLiteral(R"(
import sys, configparser, json
out = []
for f in sys.argv[1:]:
    c = configparser.ConfigParser(interpolation=None)
    c.optionxform = str
    c.read(f, encoding='utf-8')
    out.append({s: dict(c[s]) for s in c.sections()})
print(json.dumps(out[0], sort_keys=True) == json.dumps(out[1], sort_keys=True), json.dumps(out[1]))
)");
    // Our reading of in.ini plus the "*" keys must equal what configparser reads from out.ini.
    qztest::writeFile(path("expected.ini"),
        "[Main]\nName=Gerät 1\nPort=5025\n*=\n[Empty]\n*=\n[Net]\nHost=127.0.0.1\n"
        "Mask=\n*=\n");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, { path("expected.ini"), path("out.ini") }, &out), 0);
    EXPECT_TRUE(out.startsWith("True")) << out.constData();

    // Export into an existing file updates it and keeps its other keys.
    qztest::writeFile(path("keep.ini"), "[Other]\r\nk=v\r\n[Main]\r\nPort=1\r\nOld=x\r\n");
    // In [Main], Port changes from 1 to 5025, Name is added and Old stays; [Other] is not in the
    // document and keeps its k.
    x.ExportToIniFile(QStringLiteral("ini"), path("keep.ini"));
    ASSERT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, configparser
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='utf-8')
print(c['Other']['k'], c['Main']['Port'], c['Main']['Old'], c['Main']['Name'])
)"),
                  { path("keep.ini") }, &out),
        0);
    EXPECT_EQ(out.trimmed(), QByteArray("v 5025 x Gerät 1"));
}

// Keys repeat without regard to case (the last value wins, the first spelling stays), a key
// "Section" replaces the section's name, and a key that can be no attribute refuses the file
// with its name before the element loses what it held.
TEST_F(XmlFileTest, IniImportKeysAndRefusal)
{
    qztest::writeFile(
        path("keys.ini"), "[A]\r\nPort=1\r\nport=2\r\nPORT=3\r\nx=1\r\n[b]\r\nSection=B2\r\n[a]\r\nX=9\r\n");
    TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
    x.ImportIniFile(path("keys.ini"), QStringLiteral("ini"));
    const pugi::xml_node ini = x.GetPathNode(QStringLiteral("ini"), false);
    // Port=1, port=2 and PORT=3 end as one attribute Port="3". Section [a] joins [A], so X=9
    // overwrites x=1, and three sections leave two elements.
    const pugi::xml_node a = ini.first_child();
    EXPECT_STREQ(a.attribute("Section").value(), "A");
    EXPECT_STREQ(a.attribute("Port").value(), "3");
    EXPECT_FALSE(a.attribute("port"));
    EXPECT_STREQ(a.attribute("x").value(), "9");
    EXPECT_STREQ(a.next_sibling().attribute("Section").value(), "B2");
    EXPECT_FALSE(a.next_sibling().next_sibling());

    qztest::writeFile(path("bad.ini"), "[A]\r\nok=1\r\nkein Name=2\r\n");
    // Caught by hand, since messageOf would accept any qz::Exception and the type EReadError
    // matters here.
    try {
        x.ImportIniFile(path("bad.ini"), QStringLiteral("ini"));
        ADD_FAILURE() << "a key with a blank was taken";
    } catch (const qz::EReadError& e) {
        EXPECT_TRUE(e.message().contains(path("bad.ini"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("kein Name"))) << e.message().toStdString();
    }
    // The valid ok=1 stood before the bad key, yet the element still has its old Port.
    EXPECT_STREQ(x.GetPathNode(QStringLiteral("ini"), false).first_child().attribute("Port").value(), "3");
}

TEST_F(XmlFileTest, FileContentAsElementText)
{
    // The input has bare line feeds and no final one; the import makes each line end in CR LF, the
    // last included.
    qztest::writeFile(path("in.txt"), "zeile 1\nzeile 2");
    TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
    x.ImportFile(path("in.txt"), QStringLiteral("files/a"));
    EXPECT_EQ(x.ReadText(QStringLiteral("files/a")), QStringLiteral("zeile 1\r\nzeile 2\r\n"));
    x.ExportToFile(QStringLiteral("files/a"), path("out.txt"));
    EXPECT_EQ(qztest::readFile(path("out.txt")), QByteArray("zeile 1\r\nzeile 2\r\n"));

    // A write that fails (a full disk) keeps the old file: the target is never deleted first.
    x.WriteText(QStringLiteral("files/a"), QStringLiteral("neu"));
    // The simulated failure stays set until it is reset to 0. EXPECT_THROW does not leave the
    // test, so the reset below is reached.
    qz::setSaveFileFailureForTests(ENOSPC);
    EXPECT_THROW(x.ExportToFile(QStringLiteral("files/a"), path("out.txt")), qz::EFileError);
    qz::setSaveFileFailureForTests(0);
    EXPECT_EQ(qztest::readFile(path("out.txt")), QByteArray("zeile 1\r\nzeile 2\r\n"));
    // No value: no file.
    x.ExportToFile(QStringLiteral("files/leer"), path("out.txt"));
    // The file from the earlier export existed until now, so exporting a path without a value
    // removes it.
    EXPECT_FALSE(QFile::exists(path("out.txt")));
}
